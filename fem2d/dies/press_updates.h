// End-of-increment updates of the die kinematics: press stretch, screw-press energy,
// rotary drive, and the contact marking of the nodes that decided the increment. The full
// routines belong to the die-kinematics subsystem; this build holds what a model without
// these features needs and stops a model that uses them.
#pragma once
#include <cstdint>

#include "fem2d/common/view.h"

namespace kal {

// Words of the stop criteria that the press stretch reads: IPSSKP the press-stretch word
// (not 0: the pass after the geometry update is skipped). The speed-test switch of the
// stop criteria is RUNLIM.NOMOVE(), set to 1 while a stretched die cannot move.
struct PressStretchWords {
  std::int32_t IPSSKP = 0;
};
inline PressStretchWords PSTW;

// Press stretch of the stretched die (the first record of kind other than 3 with stiffness
// word 52 >= 1e-10, movement types 2, 3, 4, 7 to 10). Mode 0, before the geometry update:
// the stretch (word 54) becomes die load x g / stiffness, g = 2 pi in the axisymmetric
// geometries; the time the die speed needs to take up the change of stretch is taken off
// DTSTEP(1) (never lengthened; a change longer than the step leaves no movement and sets
// the speed-test switch). Mode 1, after it: the full increment DTFULL is restored, the
// shortened one is kept in DTMOVE and the die velocity is scaled by their ratio.
void PSTRCH(View<double> BNDRY, std::int32_t mode);
// Screw-press (movement type 3) energy update after a step, as HAMEFF for every screw
// press; flag (out) 1 when some press has used up its energy.
void SCREFF(View<double> BNDRY, std::int32_t& flag, View<double> TABDAT, View<std::int32_t> TABDIR);
// Arrays of the drive torque: the die records, the boundary-pair table, the nodal forces,
// boundary node lists, node codes and coordinates (NDOF values per node).
struct DriveTorqueArrays {
  View<double> BNDRY, BDYPAR, NODFRC, RZ;
  View<std::int32_t> BDYNOD, NODCOD;
  std::int32_t NDOF = 2;
};
// Torque (word 46) on every die with a rotary drive (word 39 not 0): the circumferential
// forces of the partner boundary's nodes held by the die in both directions (through its
// last driven interface), radius-weighted over the circle except in geometry 5.
void YROTBD(const DriveTorqueArrays& a);
// Energy and rotation update of the rotary drives: a flywheel drive (kind 2) uses
// dt x torque x speed / efficiency of its energy; every record's rotation (word 47) grows by
// speed x dt. flag (out) 1 when a flywheel has used up its energy.
void DRVENG(View<double> BNDRY, std::int32_t& flag);
// Contact marking of the nodes that decided the increment (mode 1 after an accepted
// increment); subStep: the sub-step word (not read).
void DTSLID(std::int32_t mode, std::int32_t NDOF, double subStep);

}  // namespace kal
