// The deformation sensitivity solve of an optimisation run: after the velocity field of a
// step has converged, for each design variable the sensitivity load is assembled by the
// element, contact and boundary routines in a sensitivity pass and solved with the matrix
// of the converged field; the velocity sensitivities go to the nodal sensitivities and
// the effective-rate sensitivities of the elements to the element sensitivities. For the
// kinds of OPTIM1.secondPass() a second assembly turns the velocity sensitivities into
// nodal force sensitivities. The die-velocity kinds take their die speeds from SENLOD, which
// the contact pairs on those dies turn into their die-speed load. With
// friction on contact pairs the solution is corrected to the exact tangent, whose friction
// terms of rank one the pass's assembly collects (fem2d/contact/friction_tangent.h). Pressure
// loads on edges that move with the design add their design derivative in the pass's
// assembly (BCPRES).
#include <cstdint>
#include <optional>
#include <vector>

#include "fem2d/common/blocks.h"
#include "fem2d/common/database_blocks.h"
#include "fem2d/common/driver_blocks.h"
#include "fem2d/common/items.h"
#include "fem2d/common/object_table.h"
#include "fem2d/common/optimisation_blocks.h"
#include "fem2d/common/run_stop.h"
#include "fem2d/common/solver_blocks.h"
#include "fem2d/common/step_arrays.h"
#include "fem2d/contact/contact_sensitivity.h"
#include "fem2d/contact/friction_tangent.h"
#include "fem2d/element/object_table.h"
#include "fem2d/iteration/assembly.h"
#include "fem2d/iteration/iteration_steps.h"
#include "fem2d/iteration/norms.h"
#include "fem2d/optimisation/objective_tools.h"
#include "fem2d/optimisation/step_objectives.h"
#include "fem2d/solver/skyline.h"
#include "fem2d/solver/solver_instance.h"
#include "lib2d/format.h"
#include "lib2d/units.h"

namespace kal {

namespace {

constexpr int kCoefficientWords = 19;  // words of an element's row of the coefficient table

// A row of the nodal or element sensitivities shorter than the columns of the solve (and,
// for the flow-stress design kinds, the flow-stress derivatives of the elements) is a
// damaged design-data record.
void checkRowLengths(std::int32_t ndv) {
  const std::int32_t l99 = OPTIM1.RSECTN(99), l100 = OPTIM1.RSECTN(100);
  const std::int32_t kind = OPTIM1.IOPT(2);
  const bool flow = kind == 11 || kind == 12 || kind == 15 || kind == 16;
  const std::int64_t nodal = OPTIM1.secondPass() ? OPTIM1.forceColumn(ndv) : 4 * ndv;
  if (l99 >= nodal && l100 >= (flow ? 3 : 2) * ndv) return;
  writeFmt(IOUT,
           "(/,' *** ERROR: THE SENSITIVITY ROWS OF THE DESIGN-DATA RECORD (',I6,',',I6,"
           "' VALUES PER NODE AND ELEMENT)',/,'     ARE TOO SHORT FOR',I4,' DESIGN VARIABLES')",
           {l99, l100, ndv});
  stopOnError(kStopDamagedDatabase);
}

// The pass assembles design loads for the dense rigid-viscoplastic objects of the plane
// and axisymmetric geometries with prescribed nodal velocities; a model whose velocity
// system holds other terms stops the pass as not available.
void checkAssemblyTerms(const StepArrays& A) {
  if (GETP.IGEOTP == 3 || GETP.IGEOTP == 5)
    stopNotAvailable("The design sensitivity of the torsion geometries");
  checkContactSensitivity(PairTable{A.RUNA});
  if (SPRW.SPRNUM > 0) stopNotAvailable("The design sensitivity of die springs");
  if (GASW.GASMOD >= 1) stopNotAvailable("The design sensitivity of trapped gas");
  View<std::int32_t> OBJTBL = iitem(item::OBJTBL);
  View<std::int32_t> HYP = OBJFLG.HYPFLG();
  for (std::int32_t j = 1; j <= RSCE.NUMOBJ(); ++j) {
    if (objWord(OBJTBL, j, kObjState) != 1) continue;
    const std::int32_t type = objWord(OBJTBL, j, kObjType);
    const bool hyper = j <= HYP.extent() && HYP(j) == 1;
    if (type == kPlastic && objWord(OBJTBL, j, kObjPorous) != 1 && !hyper) continue;
    if (type == kPlastic || type == kElastic || type == kElastoPlastic || type == kUserObject)
      stopNotAvailable("The design sensitivity of elastic, porous and user objects");
  }
}

// The velocity sensitivities of design variable d from the solution R: columns 2(NDV + d) - 1
// and 2(NDV + d) of the nodes' rows; a degree of freedom without an equation keeps its value.
void storeNodal(View<double> SENNOD, View<double> R, std::int32_t d, std::int32_t ndv,
                std::int32_t NDOF) {
  View<std::int32_t> EQNNUM = iitem(item::EQNNUM);
  for (std::int32_t n = 1; n <= RSCE.NUMNP(); ++n)
    for (int k = 1; k <= 2; ++k) {
      const std::int32_t e = EQNNUM(static_cast<std::int64_t>(NDOF) * (n - 1) + k);
      if (e != 0) SENNOD(2 * (ndv + d) - 2 + k, n) = R(e);
    }
}

// The element sensitivity of design variable d (column NDV + d): the element coefficients of
// the corner nodes times their coordinate and velocity sensitivities.
void storeElement(View<double> SENNOD, View<double> SENELM, View<double> EC, std::int32_t d,
                  std::int32_t ndv) {
  View<std::int32_t> ELMCON = iitem(item::ELMCON);
  for (std::int32_t e = 1; e <= RSCE.NUMEL(); ++e) {
    double s = 0.0;
    for (int j = 1; j <= 4; ++j) {
      const std::int32_t m = ELMCON(4 * (e - 1) + j);
      s += EC(2 * j + 2, e) * SENNOD(2 * d - 1, m) + EC(2 * j + 3, e) * SENNOD(2 * d, m) +
           EC(2 * j + 10, e) * SENNOD(2 * (ndv + d) - 1, m) +
           EC(2 * j + 11, e) * SENNOD(2 * (ndv + d), m);
    }
    SENELM(ndv + d, e) = s;
  }
}

// The record carries the line-end sensitivities of the die outlines in real section 5, but no
// design blocks that assign its rows to dies and entities: dies count as fixed, and a record
// whose section 5 moves an outline stops the pass as not available.
void requireFixedDieOutlines(View<double> DESIGN) {
  const View<double> rows = realSection(DESIGN, 5, OPTIM1.RSECTN(5));
  for (std::int64_t i = 1; i <= rows.extent(); ++i)
    if (rows(i) != 0.0) stopNotAvailable("The design sensitivity of die outlines");
}

// Friction pairs whose exact tangent and design load the pass does not build stop it as not
// available: its solve would store wrong sensitivities.
void requireBuiltFrictionTerms() {
  if (FTANG.nodalPressurePairs > 0)
    stopNotAvailable("The design sensitivity of contact friction from the nodal pressure");
  if (FTANG.circumferentialPairs > 0)
    stopNotAvailable("The design sensitivity of circumferential contact friction");
}

// The friction terms the Newton matrix leaves out of the exact tangent (collected by the
// pass's assembly): their solves with the matrix, factorised by the pass's first solve.
void prepareFrictionTangent(StepArrays& A, const MatrixStore& SKYMAT, LowRankSolve& friction) {
  const std::int32_t NEQ = CNEQ.NEQ();
  const bool skyline = SOLD.MSOLVR == 0 || SOLD.MSOLVR == 1;
  friction.prepare(FTANG, NEQ, [&](View<double> x) {
    if (skyline)
      SKYSOL(skylineProfile(SKYMAT), x, SKYMAT.diagad(), NEQ, 2);
    else
      solveVelocitySystem(A, SKYMAT, x);
  });
  FTANG.clear();
}

}  // namespace

void SENDEF(StepArrays& A) {
  if (OPTIM1.IOPT(1) == 0) return;
  // The iteration words of the assembly: a first iteration.
  ITRW.ITERNO = 1;
  if (!(OPTIM1.IOPT(1) > 0 && OPTIM1.IOPT(3) == 1)) {
    OPTIM1.ISENS = 0;
    return;
  }
  const std::int32_t ndv = OPTIM1.NDV();
  const std::int32_t kind = OPTIM1.IOPT(2);
  if (ndv > 0 && SOLD.UNSYMF == 1)
    stopNotAvailable("The design sensitivity with the unsymmetric solver");
  if (ndv > 0) checkRowLengths(ndv);
  if (ndv > 0) checkAssemblyTerms(A);
  if (ndv > 0) requireFixedDieOutlines(A.DESIGN);

  const std::int32_t NDOF = rowLength(item::URZ) > 0 ? rowLength(item::URZ) : 2;
  const std::int64_t nvtot = static_cast<std::int64_t>(NDOF) * RSCE.NUMNP() +
                             static_cast<std::int64_t>(NDOF + 1) * RSCE.NUMBDY();
  const std::int64_t matlen = velocityMatrixLength();
  std::vector<double> work(static_cast<std::size_t>(nvtot + matlen), 0.0);
  View<double> R(work.data(), 1, nvtot);
  const MatrixStore SKYMAT = velocityMatrix(A, View<double>(work.data() + nvtot, 1, matlen));

  const ObjectiveModel m = objectiveModel(A.DESIGN, A.RUNA);
  View<double> EC(A.OBJRCS.data(), kCoefficientWords, A.OBJRCS.extent());
  OPTIM1.PASNOD = m.SENNOD;
  OPTIM1.PASELM = m.SENELM;
  OPTIM1.PASCOF = EC;
  OPTIM1.ISENS = 1;
  DieVelocityArgs dies;
  dies.TABDAT = ritem(item::TABDAT);
  dies.TABDIR = iitem(item::TABDIR);
  dies.BNDRY = A.BNDRY;
  dies.NUMBDY = RSCE.NUMBDY();
  dies.primary = DBIS.IPRDIE();
  dies.OBJTBL = iitem(item::OBJTBL);
  if (kind == 31 || kind == 32)
    dies.S17 = realSection(A.DESIGN, 17, std::int64_t(OPTIM1.RSECTN(17)) * ndv, OPTIM1.RSECTN(17));
  LowRankSolve friction;
  // The matrix is the same for every design variable: a sparse direct solver factorises it
  // once (the solves check that the values are those factorised).
  std::optional<KeptFactorScope> keepFactor;
  if (SOLD.MSOLVR == 3) keepFactor.emplace(solverIn(A.velocitySolver));
  for (std::int32_t d = 1; d <= ndv; ++d) {
    OPTIM1.IDV = d;
    SENLOD(dies);
    storeDieMotion(dies, d);
    requireBuiltDieMotion(dies, d);
    FTANG.clear();
    ITRASM(A, R, SKYMAT, 1, 0, NDOF);
    requireBuiltFrictionTerms();
    solveVelocitySystem(A, SKYMAT, R);
    if (d == 1) prepareFrictionTangent(A, SKYMAT, friction);
    friction.correct(R);
    storeNodal(m.SENNOD, R, d, ndv, NDOF);
    storeElement(m.SENNOD, m.SENELM, EC, d, ndv);
    if (OPTIM1.secondPass()) {
      OPTIM1.ISENS = 2;
      ITRASM(A, R, SKYMAT, 1, 0, NDOF);
      OPTIM1.ISENS = 1;
    }
  }
  FTANG.clear();
  OPTIM1.IDV = ndv + 1;
  OPTIM1.ISENS = 0;
  OPTIM1.PASNOD = OPTIM1.PASELM = OPTIM1.PASCOF = View<double>();
}

}  // namespace kal
