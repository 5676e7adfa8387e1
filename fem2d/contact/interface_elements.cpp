#include "fem2d/contact/interface_elements.h"

#include <vector>

#include "fem2d/contact/friction_terms.h"

namespace kal {

void OUTPRD(double* K, int n, double c, const double* v, double w) {
  int k = 0;
  for (int i = 0; i < n; ++i)
    for (int j = i; j < n; ++j) K[k++] += c * w * v[i] * v[j];
}

bool HTCTP1(double h, double w, const double P[6], double K[6]) {
  for (int i = 0; i < 6; ++i) K[i] = 0.0;
  double N[3];
  if (!IFGEO1(P, View<double>(N, 1, 3), 3, 1)) return false;
  OUTPRD(K, 3, h, N, w);
  return true;
}

bool HTCTP2(double h, int type, const double* P, int n, bool radial, double* K) {
  for (int i = 0; i < n * (n + 1) / 2; ++i) K[i] = 0.0;
  const int e = n - 2;
  std::vector<double> G(std::size_t(n * e), 0.0), xi(std::size_t(e), 0.0);
  const View<double> g(G.data(), 1, n * e);
  if (type == cnp::segmentOnSegment) {
    if (n != 4 || !IFGEO2(P, g, n, 1)) return false;
    xi[0] = -1.0, xi[1] = 1.0;
  } else if (!IFGEO3(P, n, g, n, xi.data(), 1)) {
    return false;
  }
  auto at = [&](double x, double* Q) {
    Q[0] = P[0] * 0.5 * (1 - x) + P[2] * 0.5 * (1 + x);
    Q[1] = P[1] * 0.5 * (1 - x) + P[3] * 0.5 * (1 + x);
  };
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
  const std::int32_t n = B.nodeCount(S), f = B.firstNode(S);
  const std::int32_t prev = q == 1 ? n - 1 : q - 1, next = q + 1 > n ? 2 : q + 1;
  a = BNDNOD(f + prev - 1), b = BNDNOD(f + next - 1);
}

}  // namespace

double slaveNodeWeight(const BoundaryRows& B, View<std::int32_t> BNDNOD, View<double> RZ,
                       std::int32_t S, std::int32_t q, bool radial) {
  std::int64_t a = 0, b = 0;
  neighbours(B, BNDNOD, S, q, a, b);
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
