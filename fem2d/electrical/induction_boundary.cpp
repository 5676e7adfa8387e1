// The driver of the boundary-element induction variant (declared in induction_boundary.h):
// numbering, the frequency passes with power control and field iteration, superposition.
#include "fem2d/electrical/induction_boundary.h"

#include <algorithm>
#include <vector>

#include "fem2d/common/blocks.h"
#include "fem2d/common/driver_blocks.h"
#include "fem2d/common/run_stop.h"
#include "fem2d/common/solver_blocks.h"
#include "fem2d/electrical/induction_objects.h"
#include "fem2d/material/blocks.h"
#include "fem2d/solver/complex_skyline.h"
#include "lib2d/format.h"
#include "lib2d/units.h"

namespace kal {

namespace {

constexpr int kMaxSolves = 100;  // counted solves of one call

template <class T>
View<T> vw(std::vector<T>& v) {
  return View<T>(v.data(), 1, static_cast<std::int64_t>(v.size()));
}

// The work of one call: numbering, the two profile arrays and the iteration state.
struct CoilRun {
  const BoundaryInductionArgs& a;
  // Entries are 1-based: eqn gives a node's equation, with zero or less meaning none, and diag
  // gives the address of each column's diagonal.
  std::vector<std::int32_t> eqn, diag;
  std::vector<Zval> A, AL, B, ZEL, saved, ZELSV;
  InductionSolves solves = {};
  double unorm = 0.0, dnorm = 0.0;

  // The order matters: COILMI copies A into AL before adding the closure block to both, so element
  // terms and edge loads must already be assembled.
  void solvePass(int k) {
    const std::int32_t N = a.NUMNP, neq = CNEQ.NEQ();
    std::fill(PTYI.PWRTGT.begin(), PTYI.PWRTGT.end(), 0.0);
    std::fill(PTYI.OBJPWR.begin(), PTYI.OBJPWR.end(), Zval(0.0));
    COILAS(a, vw(A), vw(B), vw(eqn), vw(diag), vw(ZEL));
    BEDSRC(a, vw(A), vw(B), vw(eqn), vw(diag));
    COILMI(a, vw(A), vw(AL), vw(eqn), vw(diag));
    ZUCLSOL(vw(A), vw(AL), vw(B), vw(diag), neq, 0);
    ZSKYBS(vw(ZEL), vw(B), vw(eqn), unorm, dnorm, N);
    // With field iteration on, this second call gets the same unorm and dnorm but compares against
    // saved, so it must precede the loop that overwrites saved.
    if (EMPRW.FLDITR == 1) ZSKYBS(vw(saved), vw(B), vw(eqn), unorm, dnorm, N);
    for (std::int32_t n = 1; n <= N; ++n) {
      const std::int32_t e = eqn[std::size_t(n - 1)];
      // A node without an equation gets zero; equation 5 reads B[4].
      ZEL[std::size_t(n - 1)] = saved[std::size_t(n - 1)] = e > 0 ? B[std::size_t(e - 1)] : 0.0;
    }
    solves.list(k, "(/,' VOLTAGE CALCULATION DONE ',/)", unorm, dnorm);
    COILEL(a, vw(ZEL));
    storePassModuli(a, k);
  }

  // The field test runs only once the power is on target. The limit flag is still true at counter
  // 100 and false at 101.
  bool repeat() const {
    return inductionPowerOffTarget(solves.counter <= kMaxSolves) ||
           inductionFieldUnconverged(dnorm, solves.counter);
  }
};

void COILIT(CoilRun& r) {
  const BoundaryInductionArgs& a = r.a;
  const std::int32_t N = a.NUMNP;
  for (std::int32_t n = 1; n <= N; ++n) a.ZELABS(n) = 0.0;
  // COILEL adds to ZELELM, so it has to start from zero.
  for (std::int32_t e = 1; e <= a.NUMEL; ++e) a.ZELELM(e) = 0.0;
  InductionPassSteps steps;
  steps.solve = [&r](int k) { r.solvePass(k); };
  steps.repeat = [&r] { return r.repeat(); };
  steps.evaluate = [&r] { COILEL(r.a, vw(r.ZEL)); };
  runInductionPasses(a, boundaryInductionFirstSolution, r.ZEL, r.ZELSV, steps);
}

}  // namespace

void INDCOIL(const BoundaryInductionArgs& a) {
  startInductionSolution(a);
  CoilRun r{a, {}, {}, {}, {}, {}, {}, {}, {}};
  numberInductionEquations(a, r.eqn, r.diag);
  const std::int32_t neq = CNEQ.NEQ();
  // This is DIAG(neq + 1), one past the last entry: full columns of heights 1, 2, 3 give diagonals
  // 1, 2, 4 and end 7, so entries 1 to 6 are used.
  const std::size_t plen = std::size_t(r.diag[std::size_t(neq)]);
  r.A.assign(plen, Zval(0.0));
  r.AL.assign(plen, Zval(0.0));
  r.B.assign(std::size_t(std::max(a.NUMNP, neq)), Zval(0.0));
  r.ZEL.assign(std::size_t(a.NUMNP), Zval(0.0));
  r.saved.assign(std::size_t(a.NUMNP), Zval(0.0));
  COILIT(r);
}

}  // namespace kal
