// User out-of-plane strain rate.
#include "user_routine/user_hooks.h"

// Marks this source as the kit's own (userKitAsDelivered, user_routine/kit.cpp); a user's
// source in its place leaves the mark out.
extern "C" const char kal_kit_usr_zrt = 1;

namespace kal {

// The out-of-plane strain rate of plane objects; the delivered routine gives 0.
void USRZRT(double& zrate) { zrate = 0.0; }

}  // namespace kal
