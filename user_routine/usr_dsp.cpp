// User die movement: the dispatcher USRDSP and user movement routines 1 to 10.
#include "user_routine/user_hooks.h"

// Marks this source as the kit's own (userKitAsDelivered, user_routine/kit.cpp). The build
// compiles the mark only while the file is byte for byte the delivered one
// (kit_sources.sha256): once routines of your own go in, the element and node packers
// fill the whole user channel again.
#ifdef KAL_KIT_SOURCE_AS_DELIVERED
extern "C" const char kal_kit_usr_dsp = 1;
#endif

namespace kal {

void USRDSP(std::int32_t num, double time, double stroke, double vx, double vy, double ux,
            double uy, double fx, double fy, double p1, double p2, double p3, double& speed,
            double& load, double& dt) {
  switch (hookRoutine(Hook::DSP, num)) {
    case 2: USRDSP2(time, stroke, vx, vy, ux, uy, fx, fy, p1, p2, p3, speed, load, dt); return;
    case 3: USRDSP3(time, stroke, vx, vy, ux, uy, fx, fy, p1, p2, p3, speed, load, dt); return;
    case 4: USRDSP4(time, stroke, vx, vy, ux, uy, fx, fy, p1, p2, p3, speed, load, dt); return;
    case 5: USRDSP5(time, stroke, vx, vy, ux, uy, fx, fy, p1, p2, p3, speed, load, dt); return;
    case 6: USRDSP6(time, stroke, vx, vy, ux, uy, fx, fy, p1, p2, p3, speed, load, dt); return;
    case 7: USRDSP7(time, stroke, vx, vy, ux, uy, fx, fy, p1, p2, p3, speed, load, dt); return;
    case 8: USRDSP8(time, stroke, vx, vy, ux, uy, fx, fy, p1, p2, p3, speed, load, dt); return;
    case 9: USRDSP9(time, stroke, vx, vy, ux, uy, fx, fy, p1, p2, p3, speed, load, dt); return;
    case 10: USRDSP10(time, stroke, vx, vy, ux, uy, fx, fy, p1, p2, p3, speed, load, dt); return;
    default: USRDSP1(time, stroke, vx, vy, ux, uy, fx, fy, p1, p2, p3, speed, load, dt); return;
  }
}

// The caller sets the speed (speed-controlled call) or the load (load-controlled call) to 0
// before the call; a non-zero dt returned becomes the new DTMAX. An empty routine leaves
// all of them unchanged.
// User die-movement routine 1: delivered empty.
void USRDSP1(KAL_USRDSP_ARGS) {
  (void)time, (void)stroke, (void)vx, (void)vy, (void)ux, (void)uy, (void)fx, (void)fy, (void)p1,
      (void)p2, (void)p3, (void)speed, (void)load, (void)dt;
}

// User die-movement routine 2: delivered empty.
void USRDSP2(KAL_USRDSP_ARGS) {
  (void)time, (void)stroke, (void)vx, (void)vy, (void)ux, (void)uy, (void)fx, (void)fy, (void)p1,
      (void)p2, (void)p3, (void)speed, (void)load, (void)dt;
}

// User die-movement routine 3: delivered empty.
void USRDSP3(KAL_USRDSP_ARGS) {
  (void)time, (void)stroke, (void)vx, (void)vy, (void)ux, (void)uy, (void)fx, (void)fy, (void)p1,
      (void)p2, (void)p3, (void)speed, (void)load, (void)dt;
}

// User die-movement routine 4: delivered empty.
void USRDSP4(KAL_USRDSP_ARGS) {
  (void)time, (void)stroke, (void)vx, (void)vy, (void)ux, (void)uy, (void)fx, (void)fy, (void)p1,
      (void)p2, (void)p3, (void)speed, (void)load, (void)dt;
}

// User die-movement routine 5: delivered empty.
void USRDSP5(KAL_USRDSP_ARGS) {
  (void)time, (void)stroke, (void)vx, (void)vy, (void)ux, (void)uy, (void)fx, (void)fy, (void)p1,
      (void)p2, (void)p3, (void)speed, (void)load, (void)dt;
}

// User die-movement routine 6: delivered empty.
void USRDSP6(KAL_USRDSP_ARGS) {
  (void)time, (void)stroke, (void)vx, (void)vy, (void)ux, (void)uy, (void)fx, (void)fy, (void)p1,
      (void)p2, (void)p3, (void)speed, (void)load, (void)dt;
}

// User die-movement routine 7: delivered empty.
void USRDSP7(KAL_USRDSP_ARGS) {
  (void)time, (void)stroke, (void)vx, (void)vy, (void)ux, (void)uy, (void)fx, (void)fy, (void)p1,
      (void)p2, (void)p3, (void)speed, (void)load, (void)dt;
}

// User die-movement routine 8: delivered empty.
void USRDSP8(KAL_USRDSP_ARGS) {
  (void)time, (void)stroke, (void)vx, (void)vy, (void)ux, (void)uy, (void)fx, (void)fy, (void)p1,
      (void)p2, (void)p3, (void)speed, (void)load, (void)dt;
}

// User die-movement routine 9: delivered empty.
void USRDSP9(KAL_USRDSP_ARGS) {
  (void)time, (void)stroke, (void)vx, (void)vy, (void)ux, (void)uy, (void)fx, (void)fy, (void)p1,
      (void)p2, (void)p3, (void)speed, (void)load, (void)dt;
}

// User die-movement routine 10: delivered empty.
void USRDSP10(KAL_USRDSP_ARGS) {
  (void)time, (void)stroke, (void)vx, (void)vy, (void)ux, (void)uy, (void)fx, (void)fy, (void)p1,
      (void)p2, (void)p3, (void)speed, (void)load, (void)dt;
}

}  // namespace kal
