// BFGS quasi-Newton iteration of the velocity field: one factorisation serves several
// iterations whose search directions are corrected by quasi-Newton updates (BFGSIT, the
// loop BFGSLP, the line search BLSSTP / BLSBRK and the update variants BFGUP1 (BFGS in the
// product form of Matthies and Strang), BFGUP2 (Davidon-Fletcher-Powell) and BFGUP3
// (symmetric rank one)).
//
// The iteration works on vectors of n = NEQ values in equation order. What it needs of
// the velocity problem (residual at a trial point, contact update, solves with the
// factor, the force error) it asks of a BfgsSystem, so that the engine's assembly and a
// small dense system drive the same loop.
#pragma once
#include <cstdint>
#include <vector>

#include "fem2d/common/step_arrays.h"
#include "fem2d/common/view.h"

namespace kal {

// The velocity problem as the BFGS iteration sees it.
class BfgsSystem {
 public:
  virtual ~BfgsSystem() = default;
  // BFGRES: r := the right-hand side at the trial velocities u (both n values, equation
  // order); with matrix true the system matrix is assembled there too (refactorisation).
  virtual void residual(View<double> u, View<double> r, bool matrix) = 0;
  // BFGCNT: contact and friction update at the trial velocities u.
  virtual void contactUpdate(View<double> u) = 0;
  // BFGSOL: v := K^-1 v. Mode word 3 solves with the stored factor; any other value
  // factorises the matrix last assembled and solves.
  virtual void solve(View<double> v, std::int32_t modeWord) = 0;
  // RESNRM kind 1 with the right-hand side r of the point last evaluated.
  virtual double forceError(View<double> r) = 0;
};

inline constexpr int kBfgsMaxPairs = 10;

// The update area of a pass: pair j (1..10) of 2 n values at offset 2 n (j - 1), the
// right-hand side of the last accepted point right behind the last pair, the per-pair
// scalars, and n words of scratch.
struct BfgsUpdateArea {
  std::int64_t n = 0;
  std::int32_t m = 0;                 // stored pairs
  std::vector<double> area;           // 21 n
  std::vector<double> scratch;        // n
  Words<double, kBfgsMaxPairs> A, B;  // per-pair scalars (variant 2: a_j, b_j; variant 3: e_j in A)

  explicit BfgsUpdateArea(std::int64_t neq)
      : n(neq),
        area(static_cast<std::size_t>(21 * neq), 0.0),
        scratch(static_cast<std::size_t>(neq), 0.0) {}
  View<double> first(int j) { return slice(2 * n * (j - 1)); }
  View<double> second(int j) { return slice(2 * n * (j - 1) + n); }
  View<double> rhs() { return slice(2 * n * m); }  // right-hand side behind the pairs
  View<double> work() { return View<double>(scratch.data(), 1, n); }

 private:
  View<double> slice(std::int64_t offset) { return View<double>(area.data() + offset, 1, n); }
};

// The three update variants. On entry d is the direction just searched (d_old) and r the
// right-hand side at the accepted point s d_old; the right-hand side where the search
// started lies behind the pairs of the area. On return d is the new direction, the pair
// (if any) is stored and r lies behind the pairs.
void BFGUP1(BfgsUpdateArea& area, View<double> r, View<double> d, double s, BfgsSystem& sys);
void BFGUP2(BfgsUpdateArea& area, View<double> r, View<double> d, double s, BfgsSystem& sys);
void BFGUP3(BfgsUpdateArea& area, View<double> r, View<double> d, double s, BfgsSystem& sys);

// The largest squared norm of the trial velocities at convergence, kept for the run.
struct BfgsRunWords {
  double UMAXSQ = 0.0;
};
inline BfgsRunWords BFGRUN;

// Settings of one pass.
struct BfgsSettings {
  std::int32_t BFGVAR = 1;         // update variant 1..3
  std::int32_t refactorLimit = 5;  // refactorisations allowed per pass
  double TOLVEL = 0.0;
  double TOLFRC = 1.0;
};

// The vectors and counts of a pass (n values each, equation order).
struct BfgsPass {
  explicit BfgsPass(std::int64_t neq);
  std::int64_t n;
  std::vector<double> rud;  // r, u, d one after the other (3 n)
  std::vector<double> u0, c;
  BfgsUpdateArea upd;
  View<double> r() { return View<double>(rud.data(), 1, n); }
  View<double> u() { return View<double>(rud.data() + n, 1, n); }
  View<double> d() { return View<double>(rud.data() + 2 * n, 1, n); }
  View<double> base() { return View<double>(u0.data(), 1, n); }
  View<double> correction() { return View<double>(c.data(), 1, n); }
  double ferrFirst = 0.0;           // force error of the start point (printed by iteration 2)
  std::int32_t iterations = 0;      // line searches of the pass
  std::int32_t factorisations = 0;  // factorisations of the pass (the first one included)
  std::int32_t refactorisations = 0;
};

// BLSSTP: with modeWord other than 1 evaluates r at u0 + c + s d and returns G(s) = d . r
// (u left at that point); with modeWord 1 evaluates r (and the matrix) at the current u.
double BLSSTP(BfgsPass& p, BfgsSystem& sys, double s, std::int32_t modeWord);

// BLSBRK: the search of s in (0, 1] between G0 = G(0) and G1 = G(1) (s = 1 when both have
// the same sign; 0 after ten evaluations).
double BLSBRK(BfgsPass& p, BfgsSystem& sys, double G0, double G1);

// The iteration loop from the first direction (in c) and the start right-hand side (in
// r). contactUpdates: the contact-update count of the call (in and out). Result 1
// converged (the pass correction in c), 2 not.
std::int32_t BFGSLP(BfgsPass& p, BfgsSystem& sys, const BfgsSettings& set,
                    std::int32_t& contactUpdates);

// A whole pass over a system whose velocities in equation order are u0 at entry: the
// assembly of matrix and right-hand side, the first factorisation and direction, the
// first line of the iteration table, and BFGSLP. vnorm0 / verr0 of the first line are
// computed by the caller's norm (firstNorms) from the first solution.
struct BfgsFirstNorms {
  virtual ~BfgsFirstNorms() = default;
  virtual void norms(View<double> solution, double& vnorm, double& verr) = 0;
};
std::int32_t bfgsPass(BfgsPass& p, BfgsSystem& sys, BfgsFirstNorms& first, const BfgsSettings& set,
                      std::int32_t& contactUpdates);

// The engine pass called by CNRITR (built with it in newton.cpp): result 1 converged (URZ advanced
// by the pass correction), 2 not. epFlag: 1 when elasto-plastic or user objects exist.
void BFGSIT(StepArrays& A, std::int32_t& result, std::int32_t NDOF, std::int32_t epFlag,
            std::int32_t& contactUpdates);

// VELEQN: mode 1 v(EQNNUM(i)) := s(i); any other mode s(i) := v(EQNNUM(i)); only slots
// with a positive equation number, i = 1..nslots.
void VELEQN(View<double> s, View<double> v, View<std::int32_t> EQNNUM, std::int64_t nslots,
            std::int32_t mode);

}  // namespace kal
