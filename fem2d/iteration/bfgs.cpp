// BFGS quasi-Newton iteration of the velocity field: the loop, its line search and the
// three update variants.
#include "fem2d/iteration/bfgs.h"

#include <algorithm>
#include <cmath>

#include "fem2d/common/blocks.h"
#include "lib2d/format.h"

namespace kal {

namespace {

constexpr double kStepTest = double(0.001f);     // factor of the step-size test
constexpr double kSlopeTest = double(0.01f);     // factor of the directional-derivative test
constexpr double kSearchFactor = 0.75;           // line-search acceptance factor
constexpr double kSearchStart = double(0.9f);    // |G(1)| above this x |G(0)| searches
constexpr double kShortStep = double(0.05f);     // a shorter step refactorises
constexpr double kTinyStep = double(0.001f);     // the line search gives up below this
constexpr double kContactUpdate = double(0.1f);  // force error that allows a contact update
constexpr double kConditionLimit = 100000.0;     // condition estimate of a BFGS pair
constexpr double kDivergence = 1e10;             // velocity norm of a diverged pass
constexpr int kUpdateLimit = 10;                 // updates between factorisations
constexpr int kSearchEvaluations = 10;

double dot(View<double> x, View<double> y, std::int64_t n) {
  double s = 0.0;
  for (std::int64_t i = 1; i <= n; ++i) s += x(i) * y(i);
  return s;
}

void copy(View<double> from, View<double> to, std::int64_t n) {
  for (std::int64_t i = 1; i <= n; ++i) to(i) = from(i);
}

// x := x + f y
void axpy(double f, View<double> y, View<double> x, std::int64_t n) {
  for (std::int64_t i = 1; i <= n; ++i) x(i) += f * y(i);
}

// Opening of the rank-two updates: checks room for one more pair, keeps the last direction
// in the work vector and starts d from K^-1 r.
void startRankTwoUpdate(BfgsUpdateArea& area, View<double> r, View<double> d, BfgsSystem& sys) {
  const std::int64_t n = area.n;
  if (area.m >= kBfgsMaxPairs) boundsFailure("BFGS update pairs", area.m + 1, kBfgsMaxPairs);
  copy(d, area.work(), n);
  copy(r, d, n);
  sys.solve(d, 3);
}

}  // namespace

// ---------------------------------------------------------------------------------
// Update variants.

void BFGUP1(BfgsUpdateArea& area, View<double> r, View<double> d, double s, BfgsSystem& sys) {
  const std::int64_t n = area.n;
  const std::int32_t mOld = area.m;
  View<double> rOld = area.rhs();
  const double G0 = dot(d, rOld, n);
  const double Gs = dot(d, r, n);
  const double dy = s * (G0 - Gs);  // delta . y

  bool stored = false;
  if (dy > 0.0 && s * s * G0 > 0.0 && mOld < kBfgsMaxPairs) {
    const double a = 1.0 + std::sqrt(dy / G0);
    const double h = 1.0 - s * (a * G0 - Gs) / dy;  // 1 + w . v
    const double ww = (s * s * dot(d, d, n)) / (dy * dy);
    View<double> v = area.work();
    for (std::int64_t i = 1; i <= n; ++i) v(i) = a * rOld(i) - r(i);
    const double t = ww * dot(v, v, n);
    const double root = std::sqrt(std::abs(t + 4.0 * h)) + std::sqrt(t);
    const double kappa = root * root / std::abs(4.0 * h);
    if (kappa < kConditionLimit) {
      // Pair m + 1: w := -delta / (delta . y) over the old right-hand side, v behind it.
      View<double> w = area.first(mOld + 1);
      View<double> vj = area.second(mOld + 1);
      for (std::int64_t i = 1; i <= n; ++i) vj(i) = v(i);
      for (std::int64_t i = 1; i <= n; ++i) w(i) = -(s * d(i)) / dy;
      area.m = mOld + 1;
      stored = true;
    }
  }
  copy(r, area.rhs(), n);

  // d := H r with H = (I + w v') H_old (I + v w'), H_0 = K^-1.
  copy(r, d, n);
  if (stored) axpy(dot(area.first(area.m), r, n), area.second(area.m), d, n);
  for (std::int32_t j = mOld; j >= 1; --j) axpy(dot(area.first(j), d, n), area.second(j), d, n);
  sys.solve(d, 3);
  for (std::int32_t j = 1; j <= area.m; ++j) axpy(dot(area.second(j), d, n), area.first(j), d, n);
}

void BFGUP2(BfgsUpdateArea& area, View<double> r, View<double> d, double s, BfgsSystem& sys) {
  const std::int64_t n = area.n;
  const std::int32_t mOld = area.m;
  View<double> rOld = area.rhs();
  View<double> dOld = area.work();

  // d := H_old r (DFP is additive: K^-1 r plus the rank-two terms of the stored pairs).
  startRankTwoUpdate(area, r, d, sys);
  for (std::int32_t j = 1; j <= mOld; ++j) {
    const double pr = dot(area.first(j), r, n);
    const double qr = dot(area.second(j), r, n);
    axpy(-area.A(j) * pr, area.first(j), d, n);
    axpy(area.B(j) * qr, area.second(j), d, n);
  }
  // p = d_old - d = H_old y, delta = s d_old, y = r_old - r.
  double py = 0.0, dy = 0.0;
  for (std::int64_t i = 1; i <= n; ++i) {
    const double y = rOld(i) - r(i);
    py += (dOld(i) - d(i)) * y;
    dy += s * dOld(i) * y;
  }
  const double a = 1.0 / py;
  const double b = 1.0 / dy;
  View<double> p = area.first(mOld + 1);  // overwrites r_old, no longer needed
  View<double> delta = area.second(mOld + 1);
  for (std::int64_t i = 1; i <= n; ++i) {
    p(i) = dOld(i) - d(i);
    delta(i) = s * dOld(i);
  }
  const double pr = dot(p, r, n);
  const double qr = dot(delta, r, n);
  axpy(-a * pr, p, d, n);
  axpy(b * qr, delta, d, n);
  area.m = mOld + 1;
  area.A(area.m) = a;
  area.B(area.m) = b;
  copy(r, area.rhs(), n);
}

void BFGUP3(BfgsUpdateArea& area, View<double> r, View<double> d, double s, BfgsSystem& sys) {
  const std::int64_t n = area.n;
  const std::int32_t mOld = area.m;
  View<double> rOld = area.rhs();
  View<double> dOld = area.work();
  startRankTwoUpdate(area, r, d, sys);
  for (std::int32_t j = 1; j <= mOld; ++j)
    axpy(area.A(j) * dot(area.first(j), r, n), area.first(j), d, n);
  // z = delta - H_old y = s d_old - d_old + d.
  double zy = 0.0;
  for (std::int64_t i = 1; i <= n; ++i) zy += (s * dOld(i) - dOld(i) + d(i)) * (rOld(i) - r(i));
  const double e = 1.0 / zy;
  View<double> z = area.first(mOld + 1);
  View<double> delta = area.second(mOld + 1);
  for (std::int64_t i = 1; i <= n; ++i) {
    z(i) = s * dOld(i) - dOld(i) + d(i);
    delta(i) = s * dOld(i);
  }
  axpy(e * dot(z, r, n), z, d, n);
  area.m = mOld + 1;
  area.A(area.m) = e;
  copy(r, area.rhs(), n);
}

// ---------------------------------------------------------------------------------
// The loop.

BfgsPass::BfgsPass(std::int64_t neq)
    : n(neq),
      rud(static_cast<std::size_t>(3 * neq), 0.0),
      u0(static_cast<std::size_t>(neq), 0.0),
      c(static_cast<std::size_t>(neq), 0.0),
      upd(neq) {}

double BLSSTP(BfgsPass& p, BfgsSystem& sys, double s, std::int32_t modeWord) {
  View<double> u = p.u(), r = p.r(), d = p.d(), u0 = p.base(), c = p.correction();
  if (modeWord == 1) {
    sys.residual(u, r, true);
    return 0.0;
  }
  for (std::int64_t i = 1; i <= p.n; ++i) u(i) = u0(i) + c(i) + s * d(i);
  sys.residual(u, r, false);
  for (std::int64_t i = 1; i <= p.n; ++i) u(i) = u0(i) + c(i);
  return dot(d, r, p.n);
}

double BLSBRK(BfgsPass& p, BfgsSystem& sys, double G0, double G1) {
  if (G0 * G1 > 0.0) return 1.0;
  double sl = 0.0, gl = G0, sr = 1.0, gr = G1;
  for (int evaluation = 1;; ++evaluation) {
    const double s = sr - (sr - sl) * gr / (gr - gl);
    const double G = BLSSTP(p, sys, s, 3);
    gl /= 2.0;
    if (!(G * gr > 0.0)) {
      sl = sr;
      gl = gr;
    }
    sr = s;
    gr = G;
    if (evaluation == kSearchEvaluations) return 0.0;
    if (s < kTinyStep) return s;
    if (std::abs(G) <= kSearchFactor * std::abs(G0) &&
        std::abs(sl - s) <= 0.5 * kSearchFactor * (sl + s))
      return s;
  }
}

std::int32_t BFGSLP(BfgsPass& p, BfgsSystem& sys, const BfgsSettings& set,
                    std::int32_t& contactUpdates) {
  const std::int64_t n = p.n;
  View<double> r = p.r(), u = p.u(), d = p.d(), u0 = p.base(), c = p.correction();
  BfgsUpdateArea& upd = p.upd;

  std::int32_t k = 0;
  std::int32_t modeWord = 3;
  p.iterations = 0;
  p.refactorisations = 0;
  upd.m = 0;
  double reference = dot(r, r, n);
  copy(r, upd.rhs(), n);
  copy(c, d, n);
  for (std::int64_t i = 1; i <= n; ++i) c(i) = 0.0;
  double G0 = dot(d, r, n);
  const double Gfirst = G0;
  double ferrPrevious = p.ferrFirst;

  for (;;) {
    ++k;
    const std::int32_t it = ++p.iterations;
    double s = 1.0;
    const double G1 = BLSSTP(p, sys, s, modeWord);
    if (std::abs(G1) > kSearchStart * std::abs(G0)) {
      s = BLSBRK(p, sys, G0, G1);
      if (s < kShortStep) k = kUpdateLimit + 1;
    }

    axpy(s, d, c, n);
    for (std::int64_t i = 1; i <= n; ++i) u(i) = u0(i) + c(i);
    const double ferr = sys.forceError(r);
    const double uu = dot(u, u, n);
    const double dd = dot(d, d, n);
    const double vnorm = std::sqrt(uu);
    const double verr = vnorm != 0.0 ? std::sqrt(dd) / vnorm : std::sqrt(dd);
    const double T = kStepTest * std::max(uu, BFGRUN.UMAXSQ);
    if (it >= 2) writeFmt(IOUT, "1050(I5,3E20.10)", {it, vnorm, verr, ferrPrevious});
    ferrPrevious = ferr;

    // A diverging pass (or one whose velocities are no longer numbers) ends here.
    if (!(vnorm <= kDivergence)) return 2;

    const double rr = dot(r, r, n);
    if (rr <= reference) {
      if (ferr <= kContactUpdate) {
        sys.contactUpdate(u);
        ++contactUpdates;
      }
      if (dd <= T && std::abs(G0) <= kSlopeTest * std::abs(Gfirst) && verr < set.TOLVEL &&
          ferr < set.TOLFRC && contactUpdates > 1) {
        BFGRUN.UMAXSQ = std::max(BFGRUN.UMAXSQ, uu);
        p.refactorisations = 0;
        return 1;
      }
      if (k <= kUpdateLimit) {
        switch (set.BFGVAR) {
          case 2: BFGUP2(upd, r, d, s, sys); break;
          case 3: BFGUP3(upd, r, d, s, sys); break;
          default: BFGUP1(upd, r, d, s, sys); break;
        }
        copy(upd.rhs(), r, n);
        G0 = dot(d, r, n);
        continue;
      }
    } else {
      reference = rr;
    }

    // Refactorisation at the current point.
    if (++p.refactorisations > set.refactorLimit) return 2;
    k = 0;
    upd.m = 0;
    modeWord = 4;
    BLSSTP(p, sys, 0.0, 1);
    copy(r, upd.rhs(), n);
    copy(r, d, n);
    sys.solve(d, modeWord);
    ++p.factorisations;
    modeWord = 3;
    G0 = dot(d, r, n);
  }
}

std::int32_t bfgsPass(BfgsPass& p, BfgsSystem& sys, BfgsFirstNorms& first, const BfgsSettings& set,
                      std::int32_t& contactUpdates) {
  const std::int64_t n = p.n;
  View<double> r = p.r(), u0 = p.base(), c = p.correction();
  sys.residual(u0, r, true);
  p.ferrFirst = sys.forceError(r);
  copy(r, c, n);
  sys.solve(c, 0);
  p.factorisations = 1;
  double vnorm = 0.0, verr = 0.0;
  first.norms(c, vnorm, verr);
  writeFmt(IOUT, "1050(I5,3E20.10)", {1, vnorm, verr, p.ferrFirst});
  return BFGSLP(p, sys, set, contactUpdates);
}

void VELEQN(View<double> s, View<double> v, View<std::int32_t> EQNNUM, std::int64_t nslots,
            std::int32_t mode) {
  for (std::int64_t i = 1; i <= nslots; ++i) {
    const std::int32_t e = EQNNUM(i);
    if (e <= 0) continue;
    if (mode == 1) {
      v(e) = s(i);
    } else {
      s(i) = v(e);
    }
  }
}

}  // namespace kal
