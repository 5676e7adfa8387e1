#include "fem2d/solver/affine_fixed_point.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "fem2d/solver/vector_helpers.h"

namespace kal {

namespace {

using Vector = std::vector<double>;

double maxAbs(const Vector& v) {
  double m = 0.0;
  for (double x : v) m = std::max(m, std::fabs(x));
  return m;
}

double dot(const Vector& a, const Vector& b) {
  return dotContiguous(a.data(), b.data(), static_cast<std::int64_t>(a.size()));
}

double norm(const Vector& v) { return std::sqrt(dot(v, v)); }

// The products M v: from g alone ((g(s v) - c) / s, s about the size of the answer), or the
// caller's M.
struct Products {
  const AffineMap& g;
  const LinearMap* M;
  const Vector& c;  // g(0)
  int& count;
  double scale = 1.0;

  void product(const Vector& v, Vector& Mv) {
    ++count;
    if (M != nullptr) {
      (*M)(v, Mv);
      return;
    }
    Vector sv(v.size());
    for (std::size_t i = 0; i < v.size(); ++i) sv[i] = scale * v[i];
    g(sv, Mv);
    for (std::size_t i = 0; i < v.size(); ++i) Mv[i] = (Mv[i] - c[i]) / scale;
  }
};

// One GMRES cycle on (I - M) d = r from d = 0: at most m products, stopped early once the
// residual estimate is at most `target`. Returns the correction d; empty when the first
// direction already leaves nothing to solve with (I - M singular on it). With the caller's
// products (exact to round-off) it keeps them, and Md receives M d from them.
struct Cycle {
  Products& maps;
  std::vector<Vector> MV;  // M V_j of the cycle's directions (with the caller's products)

  // w := (I - M) v.
  void product(const Vector& v, Vector& w) {
    Vector Mv(v.size());
    maps.product(v, Mv);
    for (std::size_t i = 0; i < v.size(); ++i) w[i] = v[i] - Mv[i];
    if (maps.M != nullptr) MV.push_back(Mv);
  }

  Vector correction(const Vector& r, int m, double target, Vector& Md) {
    const double beta = norm(r);
    std::vector<Vector> V{r}, H;
    for (double& x : V[0]) x /= beta;
    Vector cs(m, 0.0), sn(m, 0.0), s(m + 1, 0.0), w(r.size());
    s[0] = beta;
    int k = 0;
    for (int j = 0; j < m; ++j) {
      product(V[j], w);
      Vector h(j + 2, 0.0);
      for (int pass = 0; pass < 2; ++pass)  // Gram-Schmidt twice: orthogonal to round-off
        for (int q = 0; q <= j; ++q) {
          const double d = dot(w, V[q]);
          h[q] += d;
          for (std::size_t i = 0; i < w.size(); ++i) w[i] -= d * V[q][i];
        }
      const double hn = norm(w);
      for (int q = 0; q < j; ++q) {
        const double t = cs[q] * h[q] + sn[q] * h[q + 1];
        h[q + 1] = -sn[q] * h[q] + cs[q] * h[q + 1];
        h[q] = t;
      }
      const double d = std::hypot(h[j], hn);
      if (d == 0.0) break;  // (I - M) maps the direction to nothing
      cs[j] = h[j] / d, sn[j] = hn / d;
      h[j] = d, h[j + 1] = 0.0;
      s[j + 1] = -sn[j] * s[j];
      s[j] *= cs[j];
      H.push_back(h);
      k = j + 1;
      if (std::fabs(s[j + 1]) <= target || hn == 0.0) break;
      V.push_back(w);
      for (double& x : V.back()) x /= hn;
    }
    if (k == 0) return {};
    Vector y(k, 0.0), x(r.size(), 0.0);
    for (int q = k - 1; q >= 0; --q) {
      double t = s[q];
      for (int l = q + 1; l < k; ++l) t -= H[l][q] * y[l];
      y[q] = t / H[q][q];
    }
    Md.assign(MV.empty() ? 0 : r.size(), 0.0);
    for (int q = 0; q < k; ++q)
      for (std::size_t i = 0; i < x.size(); ++i) x[i] += y[q] * V[q][i];
    for (int q = 0; q < k && !MV.empty(); ++q)
      for (std::size_t i = 0; i < x.size(); ++i) Md[i] += y[q] * MV[q][i];
    return x;
  }
};

}  // namespace

namespace {

AffineFixedPointResult search(const AffineFixedPoint& p, const AffineMap& g, const LinearMap* M,
                              Vector& answer) {
  const std::size_t n = static_cast<std::size_t>(std::max<std::int64_t>(p.n, 0));
  AffineFixedPointResult result;
  Vector x(n, 0.0), gx(n, 0.0), r(n);
  ++result.evaluations;
  if (!g(x, gx)) {
    answer = gx;
    result.settled = true;
    return result;
  }
  const Vector c = gx;
  Products maps{g, M, c, result.evaluations};
  double last = std::numeric_limits<double>::infinity();
  for (;;) {
    // gx = g(x): the residual of (I - M) x = c is g(x) - x.
    for (std::size_t i = 0; i < n; ++i) r[i] = gx[i] - x[i];
    const double size = norm(r);
    if (!std::isfinite(size)) return result;  // values that are no numbers settle nowhere
    if (maxAbs(r) <= p.tolerance * std::max(maxAbs(gx), p.floor)) {
      answer = gx;
      result.settled = true;
      return result;
    }
    // A cycle that did not shrink the residual, or no room for a product and the check.
    if (size >= last || result.evaluations + 2 > p.maxEvaluations) return result;
    last = size;
    maps.scale = std::max(norm(c), norm(x));
    Cycle cycle{maps, {}};
    const int m = std::min(p.restart, p.maxEvaluations - result.evaluations - 1);
    const double target =
        p.tolerance * std::max(norm(gx), p.floor * std::sqrt(static_cast<double>(n)));
    Vector Md;
    const Vector d = cycle.correction(r, m, target, Md);
    if (d.empty()) return result;
    for (std::size_t i = 0; i < n; ++i) x[i] += d[i];
    // g(x + d) = g(x) + M d: from the cycle's products when the caller gives them.
    if (M != nullptr) {
      for (std::size_t i = 0; i < n; ++i) gx[i] += Md[i];
    } else {
      ++result.evaluations;
      g(x, gx);
    }
  }
}

}  // namespace

AffineFixedPointResult solveAffineFixedPoint(const AffineFixedPoint& p, const AffineMap& g,
                                             Vector& answer) {
  return search(p, g, nullptr, answer);
}

AffineFixedPointResult solveAffineFixedPoint(const AffineFixedPoint& p, const AffineMap& g,
                                             const LinearMap& M, Vector& answer) {
  return search(p, g, &M, answer);
}

}  // namespace kal
