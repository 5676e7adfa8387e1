// User die wear: the dispatcher USRWER and user wear routines 1 to 10.
#include "user_routine/user_hooks.h"

// Marks this source as the kit's own (userKitAsDelivered, user_routine/kit.cpp). The build
// compiles the mark only while the file is byte for byte the delivered one
// (kit_sources.sha256): once routines of your own go in, the element and node packers
// fill the whole user channel again.
#ifdef KAL_KIT_SOURCE_AS_DELIVERED
extern "C" const char kal_kit_usr_wear = 1;
#endif

namespace kal {

void USRWER(std::int32_t& num, double& tnode, double& tpart, double& vslide, double& pres,
            double& c6, double& c7, double& dt, double& rate, double& wear) {
  switch (hookRoutine(Hook::WER, num)) {
    case 2: USRWER2(tnode, tpart, vslide, pres, c6, c7, dt, rate, wear); return;
    case 3: USRWER3(tnode, tpart, vslide, pres, c6, c7, dt, rate, wear); return;
    case 4: USRWER4(tnode, tpart, vslide, pres, c6, c7, dt, rate, wear); return;
    case 5: USRWER5(tnode, tpart, vslide, pres, c6, c7, dt, rate, wear); return;
    case 6: USRWER6(tnode, tpart, vslide, pres, c6, c7, dt, rate, wear); return;
    case 7: USRWER7(tnode, tpart, vslide, pres, c6, c7, dt, rate, wear); return;
    case 8: USRWER8(tnode, tpart, vslide, pres, c6, c7, dt, rate, wear); return;
    case 9: USRWER9(tnode, tpart, vslide, pres, c6, c7, dt, rate, wear); return;
    case 10: USRWER10(tnode, tpart, vslide, pres, c6, c7, dt, rate, wear); return;
    default: USRWER1(tnode, tpart, vslide, pres, c6, c7, dt, rate, wear); return;
  }
}

// A routine updates the wear rate and the accumulated wear; an empty routine passes them
// through unchanged.
// User wear routine 1: delivered empty.
void USRWER1(KAL_USRWER_ARGS) {
  (void)tnode, (void)tpart, (void)vslide, (void)pres, (void)c6, (void)c7, (void)dt, (void)rate,
      (void)wear;
}

// User wear routine 2: delivered empty.
void USRWER2(KAL_USRWER_ARGS) {
  (void)tnode, (void)tpart, (void)vslide, (void)pres, (void)c6, (void)c7, (void)dt, (void)rate,
      (void)wear;
}

// User wear routine 3: delivered empty.
void USRWER3(KAL_USRWER_ARGS) {
  (void)tnode, (void)tpart, (void)vslide, (void)pres, (void)c6, (void)c7, (void)dt, (void)rate,
      (void)wear;
}

// User wear routine 4: delivered empty.
void USRWER4(KAL_USRWER_ARGS) {
  (void)tnode, (void)tpart, (void)vslide, (void)pres, (void)c6, (void)c7, (void)dt, (void)rate,
      (void)wear;
}

// User wear routine 5: delivered empty.
void USRWER5(KAL_USRWER_ARGS) {
  (void)tnode, (void)tpart, (void)vslide, (void)pres, (void)c6, (void)c7, (void)dt, (void)rate,
      (void)wear;
}

// User wear routine 6: delivered empty.
void USRWER6(KAL_USRWER_ARGS) {
  (void)tnode, (void)tpart, (void)vslide, (void)pres, (void)c6, (void)c7, (void)dt, (void)rate,
      (void)wear;
}

// User wear routine 7: delivered empty.
void USRWER7(KAL_USRWER_ARGS) {
  (void)tnode, (void)tpart, (void)vslide, (void)pres, (void)c6, (void)c7, (void)dt, (void)rate,
      (void)wear;
}

// User wear routine 8: delivered empty.
void USRWER8(KAL_USRWER_ARGS) {
  (void)tnode, (void)tpart, (void)vslide, (void)pres, (void)c6, (void)c7, (void)dt, (void)rate,
      (void)wear;
}

// User wear routine 9: delivered empty.
void USRWER9(KAL_USRWER_ARGS) {
  (void)tnode, (void)tpart, (void)vslide, (void)pres, (void)c6, (void)c7, (void)dt, (void)rate,
      (void)wear;
}

// User wear routine 10: delivered empty.
void USRWER10(KAL_USRWER_ARGS) {
  (void)tnode, (void)tpart, (void)vslide, (void)pres, (void)c6, (void)c7, (void)dt, (void)rate,
      (void)wear;
}

}  // namespace kal
