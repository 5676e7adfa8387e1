// User flow stress: the dispatcher USRMTR and user flow-stress routines 1 to 10.
#include "user_routine/user_hooks.h"

// Marks this source as the kit's own (userKitAsDelivered, user_routine/kit.cpp). The build
// compiles the mark only while the file is byte for byte the delivered one
// (kit_sources.sha256): once routines of your own go in, the element and node packers
// fill the whole user channel again.
#ifdef KAL_KIT_SOURCE_AS_DELIVERED
extern "C" const char kal_kit_usr_mtr = 1;
#endif

namespace kal {

void USRMTR(std::int32_t NUM, double& SIG, double& DSDE, double& DSDR, double& EPS, double* RATE,
            double& TEMP) {
  switch (hookRoutine(Hook::MTR, NUM)) {
    case 2: USRMTR2(SIG, DSDE, DSDR, EPS, RATE, TEMP); return;
    case 3: USRMTR3(SIG, DSDE, DSDR, EPS, RATE, TEMP); return;
    case 4: USRMTR4(SIG, DSDE, DSDR, EPS, RATE, TEMP); return;
    case 5: USRMTR5(SIG, DSDE, DSDR, EPS, RATE, TEMP); return;
    case 6: USRMTR6(SIG, DSDE, DSDR, EPS, RATE, TEMP); return;
    case 7: USRMTR7(SIG, DSDE, DSDR, EPS, RATE, TEMP); return;
    case 8: USRMTR8(SIG, DSDE, DSDR, EPS, RATE, TEMP); return;
    case 9: USRMTR9(SIG, DSDE, DSDR, EPS, RATE, TEMP); return;
    case 10: USRMTR10(SIG, DSDE, DSDR, EPS, RATE, TEMP); return;
    default: USRMTR1(SIG, DSDE, DSDR, EPS, RATE, TEMP); return;
  }
}

// User flow-stress routine 1: flow stress `sig` and its derivatives with respect to the
// effective strain (`dsde`) and strain rate (`dsdr`) at strain `eps`, strain rate `*rate`
// and temperature `temp`. The caller does not preset the outputs; the delivered routine
// returns zeros, which the flow-stress routine reports as a non-positive flow stress.
void USRMTR1(KAL_USRMTR_ARGS) {
  (void)eps, (void)rate, (void)temp;
  sig = 0.0;
  dsde = 0.0;
  dsdr = 0.0;
}

// User flow-stress routine 2: delivered empty.
void USRMTR2(KAL_USRMTR_ARGS) {
  (void)sig, (void)dsde, (void)dsdr, (void)eps, (void)rate, (void)temp;
}

// User flow-stress routine 3: delivered empty.
void USRMTR3(KAL_USRMTR_ARGS) {
  (void)sig, (void)dsde, (void)dsdr, (void)eps, (void)rate, (void)temp;
}

// User flow-stress routine 4: delivered empty.
void USRMTR4(KAL_USRMTR_ARGS) {
  (void)sig, (void)dsde, (void)dsdr, (void)eps, (void)rate, (void)temp;
}

// User flow-stress routine 5: delivered empty.
void USRMTR5(KAL_USRMTR_ARGS) {
  (void)sig, (void)dsde, (void)dsdr, (void)eps, (void)rate, (void)temp;
}

// User flow-stress routine 6: delivered empty.
void USRMTR6(KAL_USRMTR_ARGS) {
  (void)sig, (void)dsde, (void)dsdr, (void)eps, (void)rate, (void)temp;
}

// User flow-stress routine 7: delivered empty.
void USRMTR7(KAL_USRMTR_ARGS) {
  (void)sig, (void)dsde, (void)dsdr, (void)eps, (void)rate, (void)temp;
}

// User flow-stress routine 8: delivered empty.
void USRMTR8(KAL_USRMTR_ARGS) {
  (void)sig, (void)dsde, (void)dsdr, (void)eps, (void)rate, (void)temp;
}

// User flow-stress routine 9: delivered empty.
void USRMTR9(KAL_USRMTR_ARGS) {
  (void)sig, (void)dsde, (void)dsdr, (void)eps, (void)rate, (void)temp;
}

// User flow-stress routine 10: delivered empty.
void USRMTR10(KAL_USRMTR_ARGS) {
  (void)sig, (void)dsde, (void)dsdr, (void)eps, (void)rate, (void)temp;
}

}  // namespace kal
