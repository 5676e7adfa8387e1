/*
 * Builds packed symmetric matrices that couple a slave node or slave segment to a master run or a
 * rigid die, and their directional derivatives when the points move. The IFGEO routines turn point
 * coordinates into jump vectors N; OUTPRD then adds the outer product at a point, while SEGSMP
 * integrates it along a piece of the slave segment. The DX variants repeat the geometry of their
 * counterparts and apply the product rule to N, the weight and the end points. The element
 * builders clear their output before filling it, so summing over pairs is left to the caller.
 */
#include "fem2d/contact/interface_elements.h"

#include <vector>

#include "fem2d/contact/friction_terms.h"

namespace kal {

// Walks the upper triangle row by row, so for n = 3 the words are (1,1), (1,2), (1,3), (2,2),
// (2,3), (3,3). It adds to K, hence callers clear K first and may stack several products.
void OUTPRD(double* K, int n, double c, const double* v, double w) {
  int k = 0;
  for (int i = 0; i < n; ++i)
    for (int j = i; j < n; ++j) K[k++] += c * w * v[i] * v[j];
}

// With h = 2, w = 3 and xi = 0, N = (1, -0.5, -0.5) and K = (6, -3, -3, 1.5, 1.5, 1.5). Each full
// row sums to zero, so a uniform field gives no exchange.
bool HTCTP1(double h, double w, const double P[6], double K[6]) {
  for (int i = 0; i < 6; ++i) K[i] = 0.0;
  double N[3];
  if (!IFGEO1(P, View<double>(N, 1, 3), 3, 1)) return false;
  OUTPRD(K, 3, h, N, w);
  return true;
}

namespace {

// The local coordinate xi = 2 (X - A).(B - A) / L^2 - 1 of point X on the segment A -> B and
// its derivative when the three points move by dX, dA, dB.
double localXiDX(const double* X, const double* A, const double* B, const double* dX,
                 const double* dA, const double* dB) {
  const double e[2] = {B[0] - A[0], B[1] - A[1]}, x[2] = {X[0] - A[0], X[1] - A[1]};
  const double de[2] = {dB[0] - dA[0], dB[1] - dA[1]}, dx[2] = {dX[0] - dA[0], dX[1] - dA[1]};
  // L2 is a divisor below and is not tested here, so A and B must be distinct points.
  const double L2 = e[0] * e[0] + e[1] * e[1], xe = x[0] * e[0] + x[1] * e[1];
  const double dxe = dx[0] * e[0] + dx[1] * e[1] + x[0] * de[0] + x[1] * de[1];
  const double dL2 = 2.0 * (e[0] * de[0] + e[1] * de[1]);
  // Quotient rule on 2 xe / L2; the constant -1 of xi drops out.
  return 2.0 * dxe / L2 - 2.0 * xe * dL2 / (L2 * L2);
}

}  // namespace

// A failed geometry leaves dK at zero, matching the zero K of HTCTP1, but is not reported.
void HTCTP1DX(double h, double w, double dw, const double P[6], const double dP[6], double dK[6]) {
  for (int i = 0; i < 6; ++i) dK[i] = 0.0;
  double N[3];
  if (!IFGEO1(P, View<double>(N, 1, 3), 3, 1)) return;
  const double dxi = localXiDX(P, P + 2, P + 4, dP, dP + 2, dP + 4);
  // h dw N N^T + h w (dN N^T + N dN^T), the second as the difference of (N +- dN)(N +- dN)^T.
  const double up[3] = {N[0], N[1] + 0.5 * dxi, N[2] - 0.5 * dxi};
  // The squares of dN cancel in the difference, so the result is exact for a dxi of any size, not
  // a finite-difference estimate.
  const double down[3] = {N[0], N[1] - 0.5 * dxi, N[2] + 0.5 * dxi};
  OUTPRD(dK, 3, h, N, dw);
  OUTPRD(dK, 3, h, up, 0.5 * w);
  OUTPRD(dK, 3, h, down, -0.5 * w);
}

void HTCTP2DX(double h, const double P[8], const double dP[8], bool radial, double dK[10]) {
  for (int i = 0; i < 10; ++i) dK[i] = 0.0;
  double G[8];
  if (!IFGEO2(P, View<double>(G, 1, 8), 4, 1)) return;
  // The columns of the two slave nodes change with their local coordinates on the master.
  double up[8], down[8];
  // Column k belongs to slave node k + 1; its slave entries are constant, so only the master rows
  // 3 and 4 move.
  for (int k = 0; k < 2; ++k) {
    const double dxi = localXiDX(P + 2 * k, P + 4, P + 6, dP + 2 * k, dP + 4, dP + 6);
    for (int i = 0; i < 4; ++i) up[4 * k + i] = down[4 * k + i] = G[4 * k + i];
    up[4 * k + 2] += 0.5 * dxi, up[4 * k + 3] -= 0.5 * dxi;
    down[4 * k + 2] -= 0.5 * dxi, down[4 * k + 3] += 0.5 * dxi;
  }
  // This term moves the end points with the columns held; the loop at the end adds the change of
  // the columns with the end points held.
  SEGSMPDX(dK, &G[0], &G[4], 4, h, P, P + 2, dP, dP + 2, radial);
  double Kup[10] = {}, Kdown[10] = {};
  SEGSMP(Kup, &up[0], &up[4], 4, h, P, P + 2, radial);
  SEGSMP(Kdown, &down[0], &down[4], 4, h, P, P + 2, radial);
  for (int i = 0; i < 10; ++i) dK[i] += 0.5 * (Kup[i] - Kdown[i]);
}

void HTCTP3DX(double h, const double* P, const double* dP, int n, bool radial, double* dK) {
  const int e = n - 2;
  for (int i = 0; i < n * (n + 1) / 2; ++i) dK[i] = 0.0;
  std::vector<double> G(std::size_t(n * e), 0.0), xi(std::size_t(e), 0.0);
  if (!IFGEO3(P, n, View<double>(G.data(), 1, n * e), n, xi.data(), 1)) return;
  // The breakpoints (master nodes 4 .. n - 1 on the slave segment) and the columns move: the
  // end columns with the slave nodes' local coordinates on the first and the last master
  // segment, the inner ones with their breakpoints.
  std::vector<double> dxi(std::size_t(e), 0.0), dG(G.size(), 0.0);
  // The first and last entries of dxi stay 0 because those breakpoints are the slave nodes
  // themselves, at fixed xi. For n = 5 there are three breakpoints and only the middle one, master
  // node 4, slides.
  for (int i = 4; i <= n - 1; ++i)
    dxi[std::size_t(i - 3)] = localXiDX(P + 2 * (i - 1), P, P + 2, dP + 2 * (i - 1), dP, dP + 2);
  const double da1 = localXiDX(P, P + 4, P + 6, dP, dP + 4, dP + 6);
  const double da2 = localXiDX(P + 2, P + 2 * (n - 2), P + 2 * (n - 1), dP + 2, dP + 2 * (n - 2),
                               dP + 2 * (n - 1));
  auto d = [&](int col, int row) -> double& { return dG[std::size_t(n * (col - 1) + row - 1)]; };
  d(1, 3) += 0.5 * da1, d(1, 4) -= 0.5 * da1;
  d(e, n - 1) += 0.5 * da2, d(e, n) -= 0.5 * da2;
  // An inner breakpoint sits on a master node, so its master entry is constant and only the slave
  // shape functions (1 - xi)/2 and (1 + xi)/2 change.
  for (int k = 2; k <= e - 1; ++k)
    d(k, 1) -= 0.5 * dxi[std::size_t(k - 1)], d(k, 2) += 0.5 * dxi[std::size_t(k - 1)];
  const int m = n * (n + 1) / 2;
  std::vector<double> part(static_cast<std::size_t>(m), 0.0), up(G), down(G);
  for (std::size_t i = 0; i < G.size(); ++i) up[i] += dG[i], down[i] -= dG[i];
  for (int r = 1; r <= e - 1; ++r) {
    double A[2], B[2], dA[2], dB[2];
    for (int c = 0; c < 2; ++c) {
      const double xa = xi[std::size_t(r - 1)], xb = xi[std::size_t(r)];
      const double ea = dxi[std::size_t(r - 1)], eb = dxi[std::size_t(r)];
      A[c] = P[c] * 0.5 * (1 - xa) + P[2 + c] * 0.5 * (1 + xa);
      B[c] = P[c] * 0.5 * (1 - xb) + P[2 + c] * 0.5 * (1 + xb);
      // The last term is the breakpoint sliding along the slave segment: with ea = 0.2 and a
      // segment 10 long, the point shifts by 1.
      dA[c] = dP[c] * 0.5 * (1 - xa) + dP[2 + c] * 0.5 * (1 + xa) + 0.5 * ea * (P[2 + c] - P[c]);
      dB[c] = dP[c] * 0.5 * (1 - xb) + dP[2 + c] * 0.5 * (1 + xb) + 0.5 * eb * (P[2 + c] - P[c]);
    }
    const std::size_t a = std::size_t(n * (r - 1)), b = std::size_t(n * r);
    SEGSMPDX(part.data(), &G[a], &G[b], n, h, A, B, dA, dB, radial);
    // part is reused without clearing between pieces, so this sum relies on SEGSMPDX overwriting
    // its output, whereas SEGSMP adds to it and needs the fresh zeros of Kup and Kdown.
    for (int i = 0; i < m; ++i) dK[i] += part[std::size_t(i)];
    // The columns' change: half the difference of the elements of the columns moved both ways.
    std::vector<double> Kup(std::size_t(m), 0.0), Kdown(std::size_t(m), 0.0);
    SEGSMP(Kup.data(), &up[a], &up[b], n, h, A, B, radial);
    SEGSMP(Kdown.data(), &down[a], &down[b], n, h, A, B, radial);
    for (int i = 0; i < m; ++i) dK[i] += 0.5 * (Kup[std::size_t(i)] - Kdown[std::size_t(i)]);
  }
}

bool HTCTP2(double h, int type, const double* P, int n, bool radial, double* K) {
  for (int i = 0; i < n * (n + 1) / 2; ++i) K[i] = 0.0;
  const int e = n - 2;
  std::vector<double> G(std::size_t(n * e), 0.0), xi(std::size_t(e), 0.0);
  const View<double> g(G.data(), 1, n * e);
  if (type == cnp::segmentOnSegment) {
    if (n != 4 || !IFGEO2(P, g, n, 1)) return false;
    // The single piece spans the whole slave segment; with n = 4 the loop below runs once.
    xi[0] = -1.0, xi[1] = 1.0;
  } else if (!IFGEO3(P, n, g, n, xi.data(), 1)) {
    return false;
  }
  auto at = [&](double x, double* Q) {
    Q[0] = P[0] * 0.5 * (1 - x) + P[2] * 0.5 * (1 + x);
    Q[1] = P[1] * 0.5 * (1 - x) + P[3] * 0.5 * (1 + x);
  };
  // Neighbouring pieces share the column at their common breakpoint, so e columns give e - 1
  // pieces.
  for (int r = 1; r <= e - 1; ++r) {
    double A[2], B[2];
    at(xi[std::size_t(r - 1)], A);
    at(xi[std::size_t(r)], B);
    SEGSMP(K, &G[std::size_t(n * (r - 1))], &G[std::size_t(n * r)], n, h, A, B, radial);
  }
  return true;
}

void HTCTP4(double h, double w, double Tr, double K[3], double F[2]) {
  const double N[2] = {1.0, -1.0};
  K[0] = K[1] = K[2] = 0.0;
  OUTPRD(K, 2, h, N, w);
  // The known die value moves to the right-hand side: h = 2, w = 3, Tr = 100 give K = (6, -6, 6)
  // and F[0] = 600. The die's own row gets no load.
  F[0] = -K[1] * Tr;
  F[1] = 0.0;
}

void HTCTP5(double h, const double P1[2], const double P2[2], bool radial, double Tr, double K[6],
            double F[3]) {
  for (int i = 0; i < 6; ++i) K[i] = 0.0;
  const double Va[3] = {1.0, 0.0, -1.0}, Vb[3] = {0.0, 1.0, -1.0};
  SEGSMP(K, Va, Vb, 3, h, P1, P2, radial);
  F[0] = -K[2] * Tr;  // K(1,3)
  F[1] = -K[4] * Tr;  // K(2,3)
  F[2] = 0.0;
}

namespace {

// The nodes before and after the slave node at position q of boundary S.
void neighbours(const BoundaryRows& B, View<std::int32_t> BNDNOD, std::int32_t S, std::int32_t q,
                std::int64_t& a, std::int64_t& b) {
  // The closed list repeats its first node at the end. With n = 5, positions 1 and 5 both get the
  // entries 4 and 2, hence the same weight.
  const std::int32_t n = B.nodeCount(S), f = B.firstNode(S);
  const std::int32_t prev = q == 1 ? n - 1 : q - 1, next = q + 1 > n ? 2 : q + 1;
  a = BNDNOD(f + prev - 1), b = BNDNOD(f + next - 1);
}

}  // namespace

double slaveNodeWeight(const BoundaryRows& B, View<std::int32_t> BNDNOD, View<double> RZ,
                       std::int32_t S, std::int32_t q, bool radial) {
  std::int64_t a = 0, b = 0;
  neighbours(B, BNDNOD, S, q, a, b);
  // Node a keeps its coordinates at words 2a - 1 and 2a. The slave node's own position does not
  // enter the weight.
  return SEGWGT(RZ(2 * a - 1), RZ(2 * a), RZ(2 * b - 1), RZ(2 * b), radial);
}

double slaveNodeWeightDX(const BoundaryRows& B, View<std::int32_t> BNDNOD, View<double> RZ,
                         View<double> dXY, std::int32_t S, std::int32_t q, bool radial) {
  std::int64_t a = 0, b = 0;
  neighbours(B, BNDNOD, S, q, a, b);
  const double A[2] = {RZ(2 * a - 1), RZ(2 * a)}, Bp[2] = {RZ(2 * b - 1), RZ(2 * b)};
  const double dA[2] = {dXY(2 * a - 1), dXY(2 * a)}, dB[2] = {dXY(2 * b - 1), dXY(2 * b)};
  return SEGWGTDX(A, Bp, dA, dB, radial);
}

}  // namespace kal
