// End-of-increment updates of the die kinematics: press stretch, screw-press energy,
// rotary drive, and the contact marking of the nodes that decided the increment. The full
// routines belong to the die-kinematics subsystem; this build holds what a model without
// these features needs and stops a model that uses them.
#pragma once
#include <cstdint>

#include "fem2d/common/view.h"

namespace kal {

// Words of the stop criteria that the press stretch sets: ISPDTS the speed-test switch
// (1 while a stretched die cannot move), IPSSKP the press-stretch word (not 0: the pass
// after the geometry update is skipped).
struct PressStretchWords {
  std::int32_t ISPDTS = 0;
  std::int32_t IPSSKP = 0;
};
inline PressStretchWords PSTW;

// Press stretch of the stretched die (kind below 3, stiffness word 52 >= 1e-10): mode 0
// before the geometry update, mode 1 after it.
void PSTRCH(View<double> BNDRY, std::int32_t mode);
// Screw-press (movement type 3) energy update after a step, as HAMEFF for every screw
// press; flag (out) 1 when some press has used up its energy.
void SCREFF(View<double> BNDRY, std::int32_t& flag, View<double> TABDAT, View<std::int32_t> TABDIR);
// Torque on the dies with a rotary drive (word 39 not 0).
void YROTBD(View<double> BNDRY);
// Energy and rotation update of the rotary drives; flag (out) 1 when an energy drive has
// used up its energy.
void DRVENG(View<double> BNDRY, std::int32_t& flag);
// Contact marking of the nodes that decided the increment (mode 1 after an accepted
// increment); subStep: the sub-step word (not read).
void DTSLID(std::int32_t mode, std::int32_t NDOF, double subStep);

}  // namespace kal
