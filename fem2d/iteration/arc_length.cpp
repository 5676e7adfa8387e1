// Arc-length second solve ARCSOL.
#include "fem2d/iteration/arc_length.h"

#include <cmath>
#include <vector>

#include "fem2d/solver/mumps.h"
#include "fem2d/solver/skyline.h"
#include "fem2d/solver/solver_instance.h"
#include "fem2d/solver/solver_words.h"

namespace kal {

namespace {

double dot(const double* x, const double* y, std::int32_t n) {
  double s = 0.0;
  for (std::int32_t i = 0; i < n; ++i) s += x[i] * y[i];
  return s;
}

// The equation of slot i, 0 when the slot has none.
std::int32_t equationOf(const ArcLengthArgs& a, std::int64_t i) {
  const std::int32_t e = a.EQNNUM(i);
  return (e >= 1 && e <= a.NEQ) ? e : 0;
}

// Step 6: the root taken as the load-factor increment.
double chooseRoot(const ArcLengthArgs& a, const std::vector<double>& q, double r1, double r2) {
  const std::int32_t n = a.NEQ;
  const double* d = a.DELTA.at(1);
  if (a.ITERNO == 1) {
    const double* P = a.PREF.at(1);
    const double pd = dot(P, d, n), pq = dot(P, q.data(), n);
    const double g1 = pd + r1 * pq, g2 = pd + r2 * pq;
    if (g1 == 0.0 && g2 == 0.0) return std::fabs(r2) > std::fabs(r1) ? r1 : r2;
    return g1 > g2 ? r1 : r2;
  }
  const double* D = a.ACCUM.at(1);
  const double Dd = dot(D, d, n), Dq = dot(D, q.data(), n);
  return Dd + r1 * Dq > Dd + r2 * Dq ? r1 : r2;
}

}  // namespace

void ARCSOL(const ArcLengthArgs& a) {
  const std::int32_t n = a.NEQ;
  const double dt = a.DT;
  const bool scale = a.IDSPSW != 1;
  // 1. The load vector of the free equations; the accumulated increment brought up to the
  //    correction actually applied.
  std::vector<double> q(static_cast<std::size_t>(n > 0 ? n : 1), 0.0);
  double loadSq = 0.0;
  for (std::int64_t i = 1; i <= a.NVTOT; ++i) {
    const std::int32_t e = equationOf(a, i);
    if (e == 0) continue;
    a.ACCUM(e) -= (1.0 - a.ACOEF) * a.LASTCORR(i) * dt;
    const std::int32_t code = a.NODCOD(i);
    if (code == 0 || code == 2 || code == 13) {
      double f = 0.0;
      if (!a.LOAD16.empty()) f += a.LOAD16(i);
      if (!a.LOAD131.empty()) f += a.LOAD131(i);
      q[static_cast<std::size_t>(e - 1)] += f;
    }
  }
  for (std::int32_t e = 0; e < n; ++e)
    loadSq += q[static_cast<std::size_t>(e)] * q[static_cast<std::size_t>(e)];
  // 2. No load on the free equations: arc-length control ends.
  if (loadSq < kArcNoLoad) {
    *a.ARCLN = 0;
    return;
  }
  double* d = a.DELTA.at(1);
  // 3. Velocity to displacement.
  if (scale)
    for (std::int32_t e = 0; e < n; ++e) d[e] *= dt;
  // 4. The second solve.
  View<double> Q(q.data(), 1, n);
  if (a.MSOLVR == 0 || a.MSOLVR == 1) {
    SKYSOL(skylineProfile(a.MATRIX), Q, a.MATRIX.diagad(), n, 0);
  } else if (a.MSOLVR == 3) {
    SolverInstance fresh;
    SolverInstance& solver = a.solver != nullptr ? *a.solver : fresh;
    if (a.MUMPS == 1)
      MPSSOL(solver, a.MATRIX, Q);
    else
      SPRSOL(solver, a.MATRIX, Q);
  }
  if (scale)
    for (double& v : q) v *= dt;
  // 5. The quadratic in the load-factor increment.
  double* D = a.ACCUM.at(1);
  const double a1 = dot(q.data(), q.data(), n);
  const double a2 = 2.0 * (dot(d, q.data(), n) + dot(D, q.data(), n));
  const double a3 = 2.0 * dot(d, D, n) + dot(d, d, n) + dot(D, D, n) - a.ARCLEN * a.ARCLEN * n;
  const double disc = a2 * a2 - 4.0 * a1 * a3;
  if (disc < 0.0) return;
  // 6. The two roots and the choice.
  const double p = -0.5 * (a2 + (a2 < 0.0 ? -std::sqrt(disc) : std::sqrt(disc)));
  const double r1 = a3 / p, r2 = p / a1;
  const double dl = chooseRoot(a, q, r1, r2);
  // 7. The combined correction, the accumulated and the reference increments.
  double* P = a.PREF.at(1);
  for (std::int32_t e = 0; e < n; ++e) {
    d[e] += dl * q[static_cast<std::size_t>(e)];
    D[e] += d[e];
    P[e] = D[e];
  }
  // 8. The load factor.
  *a.LAMBDA += dl;
  *a.LAMINC += dl;
  // 9. Back to a velocity correction.
  if (scale)
    for (std::int32_t e = 0; e < n; ++e) d[e] /= dt;
  // 10. The first iteration corrects from the current velocities.
  if (a.ITERNO == 1)
    for (std::int64_t i = 1; i <= a.NVTOT; ++i) {
      const std::int32_t e = equationOf(a, i);
      if (e != 0) d[e - 1] -= a.URZ(i);
    }
}

}  // namespace kal
