// User damage criteria: the dispatcher USRDMG and user damage routines 1 to 5.
#include "user_routine/user_hooks.h"

// Marks this source as the kit's own (userKitAsDelivered, user_routine/kit.cpp). The build
// compiles the mark only while the file is byte for byte the delivered one
// (kit_sources.sha256): once routines of your own go in, the element and node packers
// fill the whole user channel again.
#ifdef KAL_KIT_SOURCE_AS_DELIVERED
extern "C" const char kal_kit_usr_dmg = 1;
#endif

namespace kal {

void USRDMG(double* stress, double& sigma, double& rate, double& damage, double& threshold,
            double& dt, std::int32_t& num) {
  switch (hookRoutine(Hook::DMG, num)) {
    case 2: USRDMG2(stress, sigma, rate, damage, threshold, dt); return;
    case 3: USRDMG3(stress, sigma, rate, damage, threshold, dt); return;
    case 4: USRDMG4(stress, sigma, rate, damage, threshold, dt); return;
    case 5: USRDMG5(stress, sigma, rate, damage, threshold, dt); return;
    default: USRDMG1(stress, sigma, rate, damage, threshold, dt); return;
  }
}

// A routine adds its damage increment to `damage` (or sets it); an empty routine leaves
// the damage unchanged.
// User damage routine 1: delivered empty.
void USRDMG1(KAL_USRDMG_ARGS) {
  (void)stress, (void)sigma, (void)rate, (void)damage, (void)threshold, (void)dt;
}

// User damage routine 2: delivered empty.
void USRDMG2(KAL_USRDMG_ARGS) {
  (void)stress, (void)sigma, (void)rate, (void)damage, (void)threshold, (void)dt;
}

// User damage routine 3: delivered empty.
void USRDMG3(KAL_USRDMG_ARGS) {
  (void)stress, (void)sigma, (void)rate, (void)damage, (void)threshold, (void)dt;
}

// User damage routine 4: delivered empty.
void USRDMG4(KAL_USRDMG_ARGS) {
  (void)stress, (void)sigma, (void)rate, (void)damage, (void)threshold, (void)dt;
}

// User damage routine 5: delivered empty.
void USRDMG5(KAL_USRDMG_ARGS) {
  (void)stress, (void)sigma, (void)rate, (void)damage, (void)threshold, (void)dt;
}

}  // namespace kal
