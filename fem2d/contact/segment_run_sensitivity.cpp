#include "fem2d/contact/segment_run_sensitivity.h"

#include <cmath>

namespace kal {

namespace {

// A segment a -> b of the element's points with the design derivatives of its start, its
// length and its unit tangent.
struct MovingSegment {
  double a[2] = {0, 0}, da[2] = {0, 0}, L = 0, dL = 0, t[2] = {0, 0}, dt[2] = {0, 0};

  // The local coordinate of X (design derivative dX) on the segment and its derivative.
  void local(const double X[2], const double dX[2], double& xi, double& dxi) const {
    const double rx = X[0] - a[0], ry = X[1] - a[1], sp = rx * t[0] + ry * t[1];
    const double dsp = (dX[0] - da[0]) * t[0] + (dX[1] - da[1]) * t[1] + rx * dt[0] + ry * dt[1];
    xi = 2.0 * sp / L - 1.0;
    dxi = 2.0 * dsp / L - 2.0 * sp * dL / (L * L);
  }
  // The unit normal (-t_y, t_x) and its derivative.
  void normal(double n[2], double dn[2]) const {
    n[0] = -t[1], n[1] = t[0], dn[0] = -dt[1], dn[1] = dt[0];
  }
};

// Points a and b (0-based) of X with derivatives dX; false for a length IFGEO3 rejects.
bool movingSegment(const double (*X)[2], const double (*dX)[2], int a, int b, MovingSegment& s) {
  const double ex = X[b][0] - X[a][0], ey = X[b][1] - X[a][1];
  s.L = std::hypot(ex, ey);
  if (!(s.L > static_cast<double>(1.0e-15f))) return false;
  const double dex = dX[b][0] - dX[a][0], dey = dX[b][1] - dX[a][1];
  s.a[0] = X[a][0], s.a[1] = X[a][1], s.da[0] = dX[a][0], s.da[1] = dX[a][1];
  s.t[0] = ex / s.L, s.t[1] = ey / s.L;
  s.dL = s.t[0] * dex + s.t[1] * dey;
  s.dt[0] = (dex - s.t[0] * s.dL) / s.L, s.dt[1] = (dey - s.t[1] * s.dL) / s.L;
  return true;
}

// The design derivatives dG of the columns of IFGEO3 (N rows each; the tangential columns of
// the e breakpoints, then their normal columns) from the points X of the element and their
// derivatives dX, and the breakpoints xi with their derivatives dxi. G holds the columns
// themselves (the pair builder's). False for a zero-length segment (the columns are 0).
class RunColumns {
 public:
  RunColumns(const double (*X)[2], const double (*dX)[2], int m, const double* G, double* dG)
      : X_(X), dX_(dX), m_(m), e_(m - 2), N_(2 * m), G_(G), dG_(dG) {}

  bool build(double* xi, double* dxi) {
    MovingSegment s1, s2, ss;
    if (!movingSegment(X_, dX_, 2, 3, s1) || !movingSegment(X_, dX_, m_ - 2, m_ - 1, s2) ||
        !movingSegment(X_, dX_, 0, 1, ss))
      return false;
    xi[0] = -1.0, xi[e_ - 1] = 1.0, dxi[0] = dxi[e_ - 1] = 0.0;
    for (int i = 4; i <= m_ - 1; ++i) ss.local(X_[i - 1], dX_[i - 1], xi[i - 3], dxi[i - 3]);
    // The slave nodes on the run's first and last segments (tangential and normal columns).
    double n1[2], dn1[2], n2[2], dn2[2];
    s1.normal(n1, dn1), s2.normal(n2, dn2);
    endColumn(1, 1, 3, s1, X_[0], dX_[0], s1.t, s1.dt);
    endColumn(e_, 2, m_ - 1, s2, X_[1], dX_[1], s2.t, s2.dt);
    endColumn(e_ + 1, 1, 3, s1, X_[0], dX_[0], n1, dn1);
    endColumn(2 * e_, 2, m_ - 1, s2, X_[1], dX_[1], n2, dn2);
    // The inner master nodes against the slave segment; their normal columns lose the parts
    // of the end columns that the turn of the master segments against the slave gives.
    double sn[2], dsn[2];
    ss.normal(sn, dsn);
    const double c1 = ss.t[0] * s1.t[1] - ss.t[1] * s1.t[0];
    const double dc1 =
        ss.dt[0] * s1.t[1] + ss.t[0] * s1.dt[1] - ss.dt[1] * s1.t[0] - ss.t[1] * s1.dt[0];
    const double c2 = ss.t[0] * s2.t[1] - ss.t[1] * s2.t[0];
    const double dc2 =
        ss.dt[0] * s2.t[1] + ss.t[0] * s2.dt[1] - ss.dt[1] * s2.t[0] - ss.t[1] * s2.dt[0];
    for (int k = 2; k <= e_ - 1; ++k) {
      const double Ns1 = 0.5 * (1 - xi[k - 1]), Ns2 = 0.5 * (1 + xi[k - 1]);
      const double dNs1 = -0.5 * dxi[k - 1], dNs2 = 0.5 * dxi[k - 1];
      for (int c = 0; c < 2; ++c) {
        const double* v = c == 0 ? ss.t : sn;
        const double* dv = c == 0 ? ss.dt : dsn;
        const int col = k + c * e_;
        add(col, 1, Ns1, dNs1, v, dv);
        add(col, 2, Ns2, dNs2, v, dv);
        add(col, k + 2, -1.0, 0.0, v, dv);
      }
      double* d = dG_ + N_ * (e_ + k - 1);
      const double *g1 = G_, *ge = G_ + N_ * (e_ - 1), *dg1 = dG_, *dge = dG_ + N_ * (e_ - 1);
      for (int i = 0; i < N_; ++i)
        d[i] -= (dc1 * Ns1 + c1 * dNs1) * g1[i] + c1 * Ns1 * dg1[i] +
                (dc2 * Ns2 + c2 * dNs2) * ge[i] + c2 * Ns2 * dge[i];
    }
    return true;
  }

 private:
  // d/d(design) of c (vx, vy) added to the rows of node k (1-based) of column col.
  void add(int col, int k, double c, double dc, const double* v, const double* dv) {
    double* d = dG_ + N_ * (col - 1) + 2 * (k - 1);
    d[0] += dc * v[0] + c * dv[0];
    d[1] += dc * v[1] + c * dv[1];
  }
  // Column col: slave node s (1-based) on the master segment of nodes ma, ma + 1 along v.
  void endColumn(int col, int s, int ma, const MovingSegment& seg, const double X[2],
                 const double dX[2], const double* v, const double* dv) {
    double x = 0.0, dx = 0.0;
    seg.local(X, dX, x, dx);
    add(col, s, 1.0, 0.0, v, dv);
    add(col, ma, -0.5 * (1 - x), 0.5 * dx, v, dv);
    add(col, ma + 1, -0.5 * (1 + x), -0.5 * dx, v, dv);
  }

  const double (*X_)[2];
  const double (*dX_)[2];
  int m_, e_, N_;
  const double* G_;
  double* dG_;
};

}  // namespace

bool runColumnDerivatives(const double (*X)[2], const double (*dX)[2], int m, const double* G,
                          double* dG, double* xi, double* dxi) {
  return RunColumns(X, dX, m, G, dG).build(xi, dxi);
}

void runSegmentPseudoLoad(const PairTable& P, std::int64_t r, const RigidPairInputs& in,
                          const FrictionLaw& L, const PairDesign& D, PairElement& E) {
  (void)P, (void)r;
  const ContactData& M = *in.M;
  const int m = E.m, N = E.N, B = m - 2;
  for (int i = 0; i < N; ++i) E.r[std::size_t(i)] = 0.0;
  if (B < 2 || B > SegmentTerms::kMaxBreakpoints) return;
  double X[25][2], dX[25][2];
  for (int k = 0; k < m; ++k) {
    X[k][0] = M.xy(E.NL[std::size_t(k)])[0], X[k][1] = M.xy(E.NL[std::size_t(k)])[1];
    coordinateDerivative(M, E.NL[std::size_t(k)], dX[k]);
  }
  double dG[PairElement::kMax * 24] = {};
  double xi[SegmentTerms::kMaxBreakpoints], dxi[SegmentTerms::kMaxBreakpoints];
  if (!RunColumns(X, dX, m, E.G.data(), dG).build(xi, dxi)) return;
  SegmentTerms T;
  T.n = N, T.B = B, T.dG = dG;
  T.thirdBreakpoint = m == 6;
  T.sn[0] = E.NL[0], T.sn[1] = E.NL[1];
  // The pressure reads the tangents the last traction call left (held).
  for (int j = 0; j < 2; ++j)
    T.t[j][0] = in.NODTAN(2 * std::int64_t(T.sn[j]) - 1),
    T.t[j][1] = in.NODTAN(2 * std::int64_t(T.sn[j]));
  // The intervals between the breakpoints, on the slave segment.
  const double ex = X[1][0] - X[0][0], ey = X[1][1] - X[0][1];
  auto at = [&](int k, double* p, double* dp) {
    const double N1 = 0.5 * (1 - xi[k]), N2 = 0.5 * (1 + xi[k]);
    for (int c = 0; c < 2; ++c) p[c] = N1 * X[0][c] + N2 * X[1][c];
    dp[0] = N1 * dX[0][0] + N2 * dX[1][0] + 0.5 * dxi[k] * ex;
    dp[1] = N1 * dX[0][1] + N2 * dX[1][1] + 0.5 * dxi[k] * ey;
  };
  for (int k = 0; k < B - 1; ++k) {
    double p1[2], dp1[2], p2[2], dp2[2];
    at(k, p1, dp1), at(k + 1, p2, dp2);
    IntervalDesign& J = T.J[k];
    J.I = Interval{p1[0], p1[1], p2[0], p2[1]};
    J.I.radiusWeighted = in.IGEOTP != 2 && in.IGEOTP < 4;
    J.I.axisymmetric = in.IGEOTP == 1;
    J.dx1 = dp1[0], J.dy1 = dp1[1], J.dx2 = dp2[0], J.dy2 = dp2[1];
  }
  T.least = 0.0;
  segmentTermsDerivative(T, in, L, D, E);
}

void tiePseudoLoad(PairElement& E) {
  for (int i = 0; i < E.N; ++i) E.r[std::size_t(i)] = 0.0;
}

}  // namespace kal
