// User porous-material coefficients.
#include "user_routine/user_hooks.h"

// Marks this source as the kit's own, unchanged (userKitAsDelivered, user_routine/kit.cpp).
// Delete the mark when routines of your own go into this source: while it stands, the
// element and node packers leave out the channel data that only user code reads.
extern "C" const char kal_kit_usr_pm = 1;

namespace kal {

// The porous yield coefficients just computed from the relative density (in and out), the
// porous-model value (in and out) and the stored relative density. The delivered routine
// changes nothing.
void USRPM(double& a, double& b, double& c, double& d, double& e, double& relden) {
  (void)a, (void)b, (void)c, (void)d, (void)e, (void)relden;
}

}  // namespace kal
