// User out-of-plane strain rate.
#include "user_routine/user_hooks.h"

// Marks this source as the kit's own (userKitAsDelivered, user_routine/kit.cpp). The build
// compiles the mark only while the file is byte for byte the delivered one
// (kit_sources.sha256): once routines of your own go in, the element and node packers
// fill the whole user channel again.
#ifdef KAL_KIT_SOURCE_AS_DELIVERED
extern "C" const char kal_kit_usr_zrt = 1;
#endif

namespace kal {

// The out-of-plane strain rate of plane objects; the delivered routine gives 0.
void USRZRT(double& zrate) { zrate = 0.0; }

}  // namespace kal
