// User out-of-plane strain rate.
#include "user_routine/user_hooks.h"

namespace kal {

// The out-of-plane strain rate of plane objects; the delivered routine gives 0.
void USRZRT(double& zrate) { zrate = 0.0; }

}  // namespace kal
