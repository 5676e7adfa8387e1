// The objectives measured along an optimisation run (die load against stroke, node
// displacement against time, cooling rate, the one-number files "KALTRO-VOLM.OBJ" and
// "KALTRO-LOAD.OBJ"), the time integration of the design sensitivities, and the stand-in of
// the deformation sensitivity solve.
#pragma once
#include <cstdint>
#include <vector>

#include "fem2d/common/step_arrays.h"
#include "fem2d/common/view.h"

namespace kal {

inline constexpr const char* kVolumeObjectiveFile = "KALTRO-VOLM.OBJ";
inline constexpr const char* kLoadObjectiveFile = "KALTRO-LOAD.OBJ";

// State the step objectives keep for the run: the cooling value and its sensitivities
// (COOLV(0..NDV), from 1.0e20 at the first call) and the reference coordinate of the
// node-displacement curves.
struct StepObjectiveState {
  std::vector<double> COOLV;
  bool coolingStarted = false;
  bool displacementStarted = false;
  double displacementRef = 0.0;
};
inline StepObjectiveState OBJSTP;

// The arrays of one step as the step objectives read them.
struct StepObjectiveArrays {
  View<double> RZ, URZ, BNDRY, CRVENT, NODFRC, NODDTM, HWORK;
  View<std::int32_t> OBJTBL, BNDNOD, NODCOD;
  View<double> SENNOD, SENELM, REC;  // sections 99, 100 (with sensitivities) and the record
  std::int32_t NDOF = 2;
  double dt = 0.0;  // the step's time increment
};

// Per step of an optimisation run (IOPT(1) != 0): advances the design sensitivities over the
// step, accumulates the objectives of codes 50, 51, 54, 55, 1000, 1050 and of the cooling
// entries 91 and 92, and rewrites "KALTRO-VOLM.OBJ" (code 1000) and "KALTRO-LOAD.OBJ"
// (code 1050, the largest die load so far).
void OBJWRT(StepArrays& A);
void OBJWRT(const StepObjectiveArrays& a);

// Load sensitivity of die b for design variable d: result(1..2).
void DIELSN(const StepObjectiveArrays& a, std::int32_t b, std::int32_t d, double* result);
// Node-displacement curves (codes 54 x, 55 y).
void OBJDSP(const StepObjectiveArrays& a);
// Cooling rate of list entries 91 and 92 (parameter q: object, 0 all).
void COOLRT(const StepObjectiveArrays& a, std::int32_t code, std::int32_t q);
// Copies the sensitivities of design variable IDV (nodal columns 2d-1, 2d, 2(NDV+d)-1,
// 2(NDV+d); element columns d, NDV+d) into arrays of the same column layout.
void SENCPY(View<double> SENNOD, View<double> SENELM, View<double> NODOUT, View<double> ELMOUT,
            std::int32_t NUMNP, std::int32_t NUMEL);
// Kind of entity `index`: 1 line, 2 arc, 0 other.
std::int32_t ENTKND(const double* CRVENT, std::int32_t index);

// What SENLOD reads: the table store and directory, the die-control records (NUMBDY rows),
// the primary die row, the object table and real section 17 of the record (the ordinate
// sensitivities of the speed tables, one column per design variable).
struct DieVelocityArgs {
  View<double> TABDAT;
  View<double> BNDRY;
  View<std::int32_t> TABDIR;
  std::int32_t NUMBDY = 0;
  std::int32_t primary = 0;
  View<std::int32_t> OBJTBL;
  View<double> S17;
};

// The die-velocity sensitivities OPTIM1.DVVEL of design variable IDV: for the design kinds 31
// and 32, a speed-controlled die whose speed comes from a table gets |direction| x the table
// of ordinate sensitivities at the die's table argument (the primary die's stroke or the
// time); every other row gets 0.
void SENLOD(const DieVelocityArgs& a);

// The dies' velocity sensitivities of design variable d (OPTIM1.DIEMOT, signed along each die's
// direction) from OPTIM1.DVVEL of SENLOD; the first call of the run sizes OPTIM1.DIEMOT and marks
// the dies that stand at their start.
void storeDieMotion(const DieVelocityArgs& a, std::int32_t d);
// The die motion of design variable d that the pass does not build stops the run as not
// available: a die whose speed moves with the design after it moved before the run began, a
// speed table read over the stroke of a primary die that stands where the design moved it,
// and increments sized by the stroke of a primary die whose speed moves with the design.
void requireBuiltDieMotion(const DieVelocityArgs& a, std::int32_t d);

// Deformation sensitivity solve of an accepted increment (optimisation runs with design
// sensitivities): for each design variable the sensitivity load of the converged field is
// assembled (ITRASM in a sensitivity pass) and solved with the velocity matrix (factorised
// anew); the velocity sensitivities go to columns 2(NDV + d) - 1, 2(NDV + d) of the nodal
// sensitivities, the effective-rate sensitivities to column NDV + d of the element
// sensitivities (the coefficient table A.OBJRCS, 19 per element, filled by the pass); for the
// kinds of OPTIM1.secondPass() a second assembly puts the nodal force sensitivities in
// columns OPTIM1.forceColumn(d) - 1 and forceColumn(d). The die velocities of kinds 31 and
// 32 come from SENLOD. The unsymmetric solver, contact, springs, trapped gas, the torsion
// geometries and objects other than dense rigid-viscoplastic ones stop as not available.
void SENDEF(StepArrays& A);

}  // namespace kal
