// User out-of-plane strain rate.
#include "user_routine/user_hooks.h"

// Marks this source as the kit's own, unchanged (userKitAsDelivered, user_routine/kit.cpp).
// Delete the mark when routines of your own go into this source: while it stands, the
// element and node packers leave out the channel data that only user code reads.
extern "C" const char kal_kit_usr_zrt = 1;

namespace kal {

// The out-of-plane strain rate of plane objects; the delivered routine gives 0.
void USRZRT(double& zrate) { zrate = 0.0; }

}  // namespace kal
