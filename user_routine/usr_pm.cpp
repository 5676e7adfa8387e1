// User porous-material coefficients.
#include "user_routine/user_hooks.h"

// Marks this source as the kit's own (userKitAsDelivered, user_routine/kit.cpp). The build
// compiles the mark only while the file is byte for byte the delivered one
// (kit_sources.sha256): once routines of your own go in, the element and node packers
// fill the whole user channel again.
#ifdef KAL_KIT_SOURCE_AS_DELIVERED
extern "C" const char kal_kit_usr_pm = 1;
#endif

namespace kal {

// The porous yield coefficients just computed from the relative density (in and out), the
// porous-model value (in and out) and the stored relative density. The delivered routine
// changes nothing.
void USRPM(double& a, double& b, double& c, double& d, double& e, double& relden) {
  (void)a, (void)b, (void)c, (void)d, (void)e, (void)relden;
}

}  // namespace kal
