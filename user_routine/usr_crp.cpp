// User creep laws: the dispatcher USRCRP and user creep routines 1 to 5.
#include "user_routine/user_hooks.h"

// Marks this source as the kit's own (userKitAsDelivered, user_routine/kit.cpp). The build
// compiles the mark only while the file is byte for byte the delivered one
// (kit_sources.sha256): once routines of your own go in, the element and node packers
// fill the whole user channel again.
#ifdef KAL_KIT_SOURCE_AS_DELIVERED
extern "C" const char kal_kit_usr_crp = 1;
#endif

namespace kal {

void USRCRP(std::int32_t& num, double& rate, double& drate, double& sigma, double& temp,
            double& state2) {
  switch (hookRoutine(Hook::CRP, num)) {
    case 2: USRCRP2(rate, drate, sigma, temp, state2); return;
    case 3: USRCRP3(rate, drate, sigma, temp, state2); return;
    case 4: USRCRP4(rate, drate, sigma, temp, state2); return;
    case 5: USRCRP5(rate, drate, sigma, temp, state2); return;
    default: USRCRP1(rate, drate, sigma, temp, state2); return;
  }
}

// The caller sets the creep rate and its derivative to 0 before the call; an empty
// routine leaves them so.
// User creep routine 1: delivered empty.
void USRCRP1(KAL_USRCRP_ARGS) { (void)rate, (void)drate, (void)sigma, (void)temp, (void)state2; }

// User creep routine 2: delivered empty.
void USRCRP2(KAL_USRCRP_ARGS) { (void)rate, (void)drate, (void)sigma, (void)temp, (void)state2; }

// User creep routine 3: delivered empty.
void USRCRP3(KAL_USRCRP_ARGS) { (void)rate, (void)drate, (void)sigma, (void)temp, (void)state2; }

// User creep routine 4: delivered empty.
void USRCRP4(KAL_USRCRP_ARGS) { (void)rate, (void)drate, (void)sigma, (void)temp, (void)state2; }

// User creep routine 5: delivered empty.
void USRCRP5(KAL_USRCRP_ARGS) { (void)rate, (void)drate, (void)sigma, (void)temp, (void)state2; }

}  // namespace kal
