// Numerical damping of the velocity iterations: its set-up from "KAL_DAMP.DAT" (DMPSET),
// the damping terms on the stiffness diagonal of the direct iteration (ITRDMP) and of the
// Newton-type iteration (NRDAMP), and the per-step activation STPRST. The one-time
// reference coefficients (DMPREF) are calibrated by the element routines
// (fem2d/element/damping_reference.h).
//
// The damping mode IDMPMD and the forced-damping word IDMPFC are the words DMPCTL.DMPMOD
// and DMPCTL.PIVFLG, the other damping words DMPDAT (fem2d/common/solver_blocks.h).
#pragma once
#include <cstdint>

#include "fem2d/common/solver_blocks.h"
#include "fem2d/common/view.h"
#include "fem2d/solver/matrix_store.h"

namespace kal {

// Set-up once per deformation run, before the first step: defaults, "KAL_DAMP.DAT" (unit
// 20), per-object element sizes and mean temperatures. OBJTBL: the object table (20 words
// per object, RSCE NUMOBJ objects); RZ: node coordinates (2 per node); ELMCON: element
// connectivity (4 per element); NODTMP: node temperatures. Reads GETP.IGEOTP, SOLD.ITRMTH.
void DMPSET(View<std::int32_t> OBJTBL, View<double> RZ, View<std::int32_t> ELMCON,
            View<double> NODTMP);

// True when the iterations add damping: IDMPMD not 0, and in mode 2 only when IDMPFC or
// IDMPLV is non-zero.
bool dampingActive();

// Damping of the direct iteration, after the assembly of iteration ITERNO: escalation of
// the coefficients, the "DAMPING IS ADDED" line at iteration 1, and DMPCX (first DOF) or
// DMPCY (second DOF) added on the diagonal of every nodal DOF that has an equation.
//   SKYMAT: the system matrix; RHS: right-hand side (not used); EQNNUM: equation number per
//   slot (scratch item 64); NNODAL: the nodal slots NUMNP x NDOF; NDOF from the item
//   directory.
void ITRDMP(const MatrixStore& SKYMAT, View<double> RHS, View<std::int32_t> EQNNUM,
            std::int32_t NNODAL, std::int32_t ITERNO);

// Damping of the Newton-type iteration: the same diagonal terms (scaled by the
// velocity-displacement conversion factor when that switch is on) and the matching force
// c x v taken off the residual RESID of every nodal DOF with an equation.
void NRDAMP(const MatrixStore& SKYMAT, View<double> RESID, std::int32_t NNODAL, View<double> URZ,
            View<std::int32_t> EQNNUM, std::int32_t ITERNO);

// Damping activation of the coming solution (damping mode 2 and above).
//   kind: 0 at the start of a step number, 1 at the start of an increment;
//   incCount: the increment count of the step loop (in and out); ISTEPR: the loop's step
//   counter (1 for the first step of the run); OBJTBL; RZ, ELMCON (not read); URZ nodal
//   and die velocities; BNDRY die-control records; BNDLST boundary node lists (IWORK item
//   5); NODCOD node codes; unused (not read); EFRATE element effective strain rates (RWORK
//   item 34); OBJREC the objects' real records (one row per object, row length
//   OBJREC.ld()).
void STPRST(std::int32_t kind, std::int32_t& incCount, std::int32_t ISTEPR,
            View<std::int32_t> OBJTBL, View<double> RZ, View<std::int32_t> ELMCON, View<double> URZ,
            View<double> BNDRY, View<std::int32_t> BNDLST, View<std::int32_t> NODCOD,
            View<double> unused, View<double> EFRATE, View<double> OBJREC);

// The stop of an iteration whose sixth damping restart is reached (a singular matrix that
// damping did not cure): two empty lines, "******ERROR******", "STIFFNESS MATRIX STAYS
// SINGULAR AFTER 5 DAMPING RESTARTS", then the outcome of a velocity solution that cannot
// be cured: stop state 4, stop code 1010, the remesh list and the run stop. Called by
// DIRITR and CNRITR in place of their sixth restart; never returns.
[[noreturn]] void dampingRestartLimit();

// The stop code of that stop.
inline constexpr std::int32_t kDampingRestartStopCode = 1010;

// The velocity-displacement conversion of the elasto-plastic subsystem as NRDAMP reads it
// (set by that subsystem when its switch is on; off until then).
struct DampingConversion {
  bool active = false;
  double factor = 1.0;
};
inline DampingConversion dampingConversion;

}  // namespace kal
