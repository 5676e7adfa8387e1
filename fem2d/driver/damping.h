// Numerical damping of the velocity iterations: the damping data of the run, its set-up
// from "KAL_DAMP.DAT" (DMPSET), the one-time reference coefficients calibrated on a unit
// element (DMPREF with DMPKPL / DMPKEP), the damping terms on the stiffness diagonal of
// the direct iteration (ITRDMP) and of the Newton-type iteration (NRDAMP), and the per-step
// activation STPRST.
//
// The damping mode IDMPMD and the forced-damping word IDMPFC are the words DMPCTL.DMPMOD
// and DMPCTL.PIVFLG of fem2d/solver/blocks.h (the solvers read and set them there); the
// other damping words live in DMPDAT below.
#pragma once
#include <cstdint>

#include "fem2d/common/solver_blocks.h"
#include "fem2d/common/view.h"

namespace kal {

inline constexpr int kDampObjects = 100;  // per-object arrays and counters

// DMPCTL words of the damping data (beside DMPCTL.DMPMOD = IDMPMD, DMPCTL.PIVFLG = IDMPFC).
struct DampingBlock {
  std::int32_t IDMPKD = 2;  // 1: coefficient of "KAL_DAMP.DAT"; 2: calibrated on a unit element
  std::int32_t IDMPRF = 0;  // 1 once DMPREF has run
  std::int32_t IDMPOB = 0;  // object number of that DMPREF call
  std::int32_t NDMPOB = 0;  // plastic and elasto-plastic objects
  // Damping level: 0 or 1 from STPRST; the direct iteration raises it by one each time its
  // iteration limit is reached (the damping failure count), which escalates ITRDMP.
  std::int32_t IDMPLV = 0;
  // Counter pairs per object: DMPCNT(1, n) = A(n) steps seen driven, DMPCNT(2, n) = B(n) mark.
  std::int32_t DMPCNT[2 * kDampObjects] = {};
  double DMPCX = 1e-8, DMPCY = 1e-8;  // current coefficients (first, second DOF direction)
  double DMPBX = 0.0, DMPBY = 0.0;    // base coefficients fixed by DMPREF
  double DMPTMP[kDampObjects] = {};   // mean nodal temperature per object
  double DMPSIZ[kDampObjects] = {};   // mean element edge length per object

  std::int32_t& countA(int n) { return DMPCNT[2 * (n - 1)]; }
  std::int32_t& markB(int n) { return DMPCNT[2 * (n - 1) + 1]; }
};
inline DampingBlock DMPDAT;

// Set-up once per deformation run, before the first step: defaults, "KAL_DAMP.DAT" (unit
// 20), per-object element sizes and mean temperatures. OBJTBL: the object table (20 words
// per object, RSCE NUMOBJ objects); RZ: node coordinates (2 per node); ELMCON: element
// connectivity (4 per element); NODTMP: node temperatures. Reads GETP.IGEOTP, SOLD.ITRMTH.
void DMPSET(View<std::int32_t> OBJTBL, View<double> RZ, View<std::int32_t> ELMCON,
            View<double> NODTMP);

// Reference coefficients, called by the plastic stiffness for object IOBJ at every
// assembly; acts on its first call of the run only (nothing when IDMPMD is 0).
//   OBJREC: the real record of object IOBJ (word w = OBJREC(w)); OBJTBL: the object table;
//   TABDIR, TABDAT, MATREC: the flow-stress data of the object's material, as FLWCHK takes
//   them (the current material must be loaded, as for the element routine).
void DMPREF(View<double> OBJREC, View<std::int32_t> OBJTBL, View<std::int32_t> TABDIR,
            View<double> TABDAT, std::int32_t IOBJ, View<double> MATREC);

// Calibration kernels on the unit element (results in DMPDAT.DMPCX / DMPCY). OBJROW: the
// object's row of OBJTBL (word w = OBJROW(w)); OBJREC: its real record; TEMP: DMPTMP of
// the object.
void DMPKPL(View<std::int32_t> OBJROW, View<double> OBJREC, View<double> TABDAT,
            View<std::int32_t> TABDIR, View<double> MATREC, double TEMP);
void DMPKEP(View<std::int32_t> OBJROW, View<double> OBJREC, View<double> TABDAT,
            View<std::int32_t> TABDIR, View<double> MATREC, double TEMP);

// True when the iterations add damping: IDMPMD not 0, and in mode 2 only when IDMPFC or
// IDMPLV is non-zero.
bool dampingActive();

// Damping of the direct iteration, after the assembly of iteration ITERNO: escalation of
// the coefficients, the "DAMPING IS ADDED" line at iteration 1, and DMPCX (first DOF) or
// DMPCY (second DOF) added on the diagonal of every nodal DOF that has an equation.
//   SKYMAT: skyline matrix; RHS: right-hand side (not used); DIAGAD: diagonal addresses by
//   equation (scratch item 65, NEQ + 1 entries); EQNNUM: equation number per slot (scratch
//   item 64); NNODAL: the nodal slots NUMNP x NDOF; NDOF from the item directory.
void ITRDMP(View<double> SKYMAT, View<double> RHS, View<std::int32_t> DIAGAD,
            View<std::int32_t> EQNNUM, std::int32_t NNODAL, std::int32_t ITERNO);

// Damping of the Newton-type iteration: the same diagonal terms (scaled by the
// velocity-displacement conversion factor when that switch is on) and the matching force
// c x v taken off the residual RESID of every nodal DOF with an equation.
void NRDAMP(View<double> SKYMAT, View<double> RESID, View<std::int32_t> DIAGAD, std::int32_t NNODAL,
            View<double> URZ, View<std::int32_t> EQNNUM, std::int32_t ITERNO);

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
