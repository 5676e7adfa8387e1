/*
 * Computes the upwind weights of the 4-node element and integrates them into element matrices and
 * heat loads. SSJAC4 and SSJAC2 both go through weightsAt and differ only in the ratio they pass
 * for the Peclet number. The matrix and heat integrals use the same 2 x 2 points, so equal k and
 * rc give both the same weights. The properties come from the shared block PTYT, which must
 * already hold the values of the element at hand.
 */
#include "fem2d/steady/steady_elements.h"

#include <algorithm>
#include <cmath>

#include "fem2d/common/items.h"
#include "fem2d/element/jacobian.h"
#include "fem2d/material/blocks.h"
#include "fem2d/thermal/blocks.h"
#include "fem2d/thermal/heat_matrices.h"

namespace kal {

namespace {

// 1/sqrt(3), the two-point Gauss abscissa; both weights of that rule are 1, so the sums below
// carry no weight factor.
constexpr double kGauss = 0.57735026918963;

// The larger side of the element's bounding box.
double elementSize(const double XY[8]) {
  double x0 = XY[0], x1 = XY[0], y0 = XY[1], y1 = XY[1];
  for (int k = 1; k < 4; ++k) {
    x0 = std::min(x0, XY[2 * k]), x1 = std::max(x1, XY[2 * k]);
    y0 = std::min(y0, XY[2 * k + 1]), y1 = std::max(y1, XY[2 * k + 1]);
  }
  return std::max(x1 - x0, y1 - y0);
}

// The velocity at the point of shape functions N.
void pointVelocity(const double N[4], const double V[8], double v[2]) {
  v[0] = v[1] = 0.0;
  for (int k = 0; k < 4; ++k) v[0] += N[k] * V[2 * k], v[1] += N[k] * V[2 * k + 1];
}

// W_i = N_i + tau (v . grad N_i), tau = alpha h / (2 |v|); W = N at rest.
void upwindWeights(const double N[4], const double DN[8], const double v[2], double h, double alpha,
                   double W[4]) {
  const double speed = std::hypot(v[0], v[1]);
  for (int i = 0; i < 4; ++i) W[i] = N[i];
  if (speed == 0.0) return;
  // The speed cancels in the added term, leaving the flow direction: with alpha = 1, h = 2 and v =
  // (4, 0), tau is 0.25 and W_i gains 0.25 * 4 * dN_i/dx = dN_i/dx.
  const double tau = alpha * h / (2.0 * speed);
  for (int i = 0; i < 4; ++i) W[i] += tau * (v[0] * DN[2 * i] + v[1] * DN[2 * i + 1]);
}

// Weights, derivatives and volume at (s, t) with the upwind factor of the Peclet number
// c h |v| / 2 (c infinite: alpha = 1).
void weightsAt(const double XY[8], const double V[8], double s, double t, std::int32_t elem,
               std::int32_t obj, std::int32_t IGEOTP, double c, double W[4], double DN[8],
               double& dV) {
  double N[4];
  JACQ4(XY, s, t, elem, IGEOTP, N, DN, dV, obj);
  double v[2];
  pointVelocity(N, V, v);
  const double h = elementSize(XY), speed = std::hypot(v[0], v[1]);
  // An infinite c is caught first because its product with a zero speed would be NaN. For finite
  // c, c = 0.5, h = 2 and speed 4 give Pe = 2 and alpha = 1.037 - 0.5 = 0.537.
  const double alpha = std::isinf(c) ? 1.0 : upwindFactor(c * h * speed / 2.0);
  upwindWeights(N, DN, v, h, alpha, W);
}

}  // namespace

void steadyElementCorners(std::int32_t e, std::int32_t nodes[4], double XY[8], double V[8]) {
  View<std::int32_t> ELMCON = iitem(item::ELMCON);
  View<double> RZ = ritem(item::RZ), URZ = ritem(item::URZ);
  const std::int64_t ndof = rowLength(item::URZ) > 0 ? rowLength(item::URZ) : 2;
  for (int k = 0; k < 4; ++k) {
    nodes[k] = ELMCON(4 * std::int64_t(e - 1) + k + 1);
    XY[2 * k] = RZ(2 * std::int64_t(nodes[k]) - 1);
    XY[2 * k + 1] = RZ(2 * std::int64_t(nodes[k]));
    // Velocity rows can be longer than two words: with ndof = 3, node 5 reads words 13 and 14 here
    // but words 9 and 10 of RZ.
    V[2 * k] = URZ((nodes[k] - 1) * ndof + 1);
    V[2 * k + 1] = URZ((nodes[k] - 1) * ndof + 2);
  }
}

double upwindFactor(double Pe) {
  // The negated test also sends a NaN to 0.
  if (!(Pe > 0.0)) return 0.0;
  if (std::isinf(Pe)) return 1.0;
  // For small Pe, coth(Pe) and 1/Pe are large and nearly equal, so subtracting them would lose
  // digits; the series gives 3.33e-5 at Pe = 1e-4.
  if (Pe < 1.0e-3) return Pe / 3.0 - Pe * Pe * Pe / 45.0;
  return 1.0 / std::tanh(Pe) - 1.0 / Pe;
}

void SSSHPF(double s, double t, double N[4]) {
  N[0] = 0.25 * (1.0 - s) * (1.0 - t);
  N[1] = 0.25 * (1.0 + s) * (1.0 - t);
  N[2] = 0.25 * (1.0 + s) * (1.0 + t);
  N[3] = 0.25 * (1.0 - s) * (1.0 + t);
}

void SSJAC4(const double XY[8], const double V[8], double s, double t, std::int32_t elem,
            std::int32_t obj, std::int32_t IGEOTP, double k, double rc, double W[4], double DN[8],
            double& dV) {
  // With k = 0 the infinite ratio selects full upwinding and avoids a division by zero.
  weightsAt(XY, V, s, t, elem, obj, IGEOTP, k > 0.0 ? rc / k : HUGE_VAL, W, DN, dV);
}

void SSTELA(const double N[4], const double W[4], const double DN[8], const double V[8], double k,
            double dV, double rc, ElementMatrix& K, ElementMatrix& C) {
  double v[2];
  pointVelocity(N, V, v);
  double a[4];
  for (int j = 0; j < 4; ++j) a[j] = v[0] * DN[2 * j] + v[1] * DN[2 * j + 1];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      K[i][j] += dV * k * (DN[2 * i] * DN[2 * j] + DN[2 * i + 1] * DN[2 * j + 1]);
      // W_i belongs to the row and a_j to the column, so C is in general unsymmetric and the
      // system needs both profiles.
      C[i][j] += W[i] * a[j] * dV * rc;
    }
}

void steadyProperties(double relden, double& k, double& rc) {
  k = PTYT.CONDK * porousConductivityFactor(relden);
  rc = PTYT.HEATCP * (PTYT.IHCAPA == 1 ? 1.0 : relden);
}

void SSTELM(const double XY[8], const double V[8], ElementMatrix& K, ElementMatrix& C,
            double relden, std::int32_t IGEOTP, std::int32_t elem, std::int32_t obj,
            SteadyRun& run) {
  double k = 0.0, rc = 0.0;
  steadyProperties(relden, k, rc);
  // Each call overwrites this, so after the loop in SSTASM it holds the value of the last element
  // assembled.
  run.SSCOND = k;
  for (double s : {-kGauss, kGauss})
    for (double t : {-kGauss, kGauss}) {
      double W[4], DN[8], dV = 0.0, N[4];
      SSJAC4(XY, V, s, t, elem, obj, IGEOTP, k, rc, W, DN, dV);
      SSSHPF(s, t, N);
      SSTELA(N, W, DN, V, k, dV, rc, K, C);
    }
}

void SSHGEL(const double XY[8], const double V[8], double sigma, double rate, double QE[4],
            std::int32_t IGEOTP, std::int32_t elem, std::int32_t obj, double k, double rc) {
  const double Q = std::fabs(PTYP.FLWCOF(1) * sigma * rate * HTBC.HTWFAC);
  // QE is overwritten, unlike K and C in SSTELM, which the caller must zero.
  for (int i = 0; i < 4; ++i) QE[i] = 0.0;
  for (double s : {-kGauss, kGauss})
    for (double t : {-kGauss, kGauss}) {
      double W[4], DN[8], dV = 0.0;
      SSJAC4(XY, V, s, t, elem, obj, IGEOTP, k, rc, W, DN, dV);
      for (int i = 0; i < 4; ++i) QE[i] += W[i] * dV * Q;
    }
}

void SSJAC2(const double XY[8], const double V[8], double s, double t, std::int32_t elem,
            std::int32_t obj, std::int32_t IGEOTP, double SSCOND, double W[4], double DN[8],
            double& dV) {
  weightsAt(XY, V, s, t, elem, obj, IGEOTP, SSCOND > 0.0 ? 1.0 / SSCOND : HUGE_VAL, W, DN, dV);
}

}  // namespace kal
