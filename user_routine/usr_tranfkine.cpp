// User transformation kinetics: the dispatcher USRTFK and user kinetics routines 1 and 2.
#include "user_routine/user_hooks.h"

// Marks this source as the kit's own (userKitAsDelivered, user_routine/kit.cpp). The build
// compiles the mark only while the file is byte for byte the delivered one
// (kit_sources.sha256): once routines of your own go in, the element and node packers
// fill the whole user channel again.
#ifdef KAL_KIT_SOURCE_AS_DELIVERED
extern "C" const char kal_kit_usr_tranfkine = 1;
#endif

namespace kal {

void USRTFK(std::int32_t& num, double& temp, double& s3, double& s4, double& s5, void* a6,
            double& frac, double& dfrac, double& incub, double& incubNew, double& dt,
            std::int32_t& flag, void* a13, void* a14, void* a15, void* a16) {
  (void)a6, (void)a13, (void)a14;
  switch (hookRoutine(Hook::TFK, num)) {
    case 0: return;  // routine numbers 3 to 10 compute nothing
    case 2: USRTFK2(temp, s3, s4, s5, frac, dfrac, incub, incubNew, dt, flag, a15, a16); return;
    default: USRTFK1(temp, s3, s4, s5, frac, dfrac, incub, incubNew, dt, flag, a15, a16); return;
  }
}

// User kinetics routine 1: delivered empty.
void USRTFK1(KAL_USRTFK_ARGS) {
  (void)temp, (void)s3, (void)s4, (void)s5, (void)frac, (void)dfrac, (void)incub, (void)incubNew,
      (void)dt, (void)flag, (void)a15, (void)a16;
}

// User kinetics routine 2: delivered empty.
void USRTFK2(KAL_USRTFK_ARGS) {
  (void)temp, (void)s3, (void)s4, (void)s5, (void)frac, (void)dfrac, (void)incub, (void)incubNew,
      (void)dt, (void)flag, (void)a15, (void)a16;
}

}  // namespace kal
