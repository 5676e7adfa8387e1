// The field objectives over the plastic objects: effective strain (codes 2, 21-23) and
// temperature (3, 31-33) by volume integration or extreme values, optionally inside a target
// outline, and the die filling (11).
#include <algorithm>
#include <cmath>
#include <vector>

#include "fem2d/common/blocks.h"
#include "fem2d/common/die_words.h"
#include "fem2d/common/object_table.h"
#include "fem2d/common/optimisation_blocks.h"
#include "fem2d/common/stored_words.h"
#include "fem2d/geometry/intersections.h"
#include "fem2d/geometry/projections.h"
#include "fem2d/geometry/searches.h"
#include "fem2d/optimisation/objectives.h"
#include "lib2d/format.h"

namespace kal {

namespace {

constexpr double kGauss = 0.57735026918963;
constexpr double kTargetSearch = 1.0e6;

// The closed target outline of object p (p > 0) and the outside test: right of its direction
// of travel (NEARPT side +1). With p < 1 there is no target and nothing lies outside.
class TargetOutline {
 public:
  TargetOutline(const ObjectiveModel& m, std::int32_t p) : active_(p > 0) {
    if (active_) pts_ = outlinePolyline(outlineEntities(m, firstBoundaryOf(m, p)));
  }
  bool active() const { return active_; }
  bool outside(const double* P) const {
    const std::int32_t n = static_cast<std::int32_t>(pts_.size() / 2);
    if (!active_ || n < 2) return false;
    double foot[2] = {0.0, 0.0}, dist = kTargetSearch;
    std::int32_t seg = 0, side = 0;
    NEARPT(pts_.data(), P, foot, dist, seg, n - 1, side, 1, nullptr, 0);
    return side == 1;
  }

 private:
  bool active_;
  std::vector<double> pts_;
};

// A Gauss point of a 4-node element: shape functions, position, weight J r and, on request,
// the design derivative of the weight from the nodal coordinate sensitivities.
struct GaussPoint {
  double x[4], y[4];
  std::int32_t node[4];
  double xi = 0.0, eta = 0.0, N[4] = {}, pos[2] = {}, w = 0.0, J = 0.0, r = 1.0;
  bool radius = false;

  double jacobian8(const double* X, const double* Y) const {
    auto d = [](const double* a, int i, int j) { return a[i - 1] - a[j - 1]; };
    return (d(X, 1, 3) * d(Y, 2, 4) - d(X, 2, 4) * d(Y, 1, 3)) +
           xi * (d(X, 3, 4) * d(Y, 1, 2) - d(X, 1, 2) * d(Y, 3, 4)) +
           eta * (d(X, 2, 3) * d(Y, 1, 4) - d(X, 1, 4) * d(Y, 2, 3));
  }
  void evaluate() {
    N[0] = (1 - xi) * (1 - eta) / 4;
    N[1] = (1 + xi) * (1 - eta) / 4;
    N[2] = (1 + xi) * (1 + eta) / 4;
    N[3] = (1 - xi) * (1 + eta) / 4;
    pos[0] = pos[1] = 0.0;
    for (int j = 0; j < 4; ++j) pos[0] += N[j] * x[j], pos[1] += N[j] * y[j];
    J = jacobian8(x, y) / 8.0;
    r = radius ? pos[0] : 1.0;
    w = J * r;
  }
  // d(J r)/d(design variable k): J is bilinear in the coordinate differences, so its
  // derivative is the sum of the two products with one factor differentiated. Runs without
  // deformation carry no coordinate sensitivities.
  double dweight(View<double> SENNOD, std::int32_t k) const {
    if (SMTP.IRUNTP == 2) return 0.0;
    double dx[4], dy[4];
    for (int j = 0; j < 4; ++j) {
      dx[j] = SENNOD(2 * k - 1, node[j]);
      dy[j] = SENNOD(2 * k, node[j]);
    }
    const double dJ = (jacobian8(dx, y) + jacobian8(x, dy)) / 8.0;
    double dr = 0.0;
    if (radius)
      for (int j = 0; j < 4; ++j) dr += N[j] * dx[j];
    return dJ * r + J * dr;
  }
};

bool radiusWeighted() { return GETP.IGEOTP != 2 && GETP.IGEOTP < 4; }

// Calls f(point) for every Gauss point of element e that takes part (inside the target).
template <class F>
void forEachPoint(const ObjectiveModel& m, std::int32_t e, const TargetOutline& target, F&& f) {
  GaussPoint g;
  g.radius = radiusWeighted();
  for (int j = 0; j < 4; ++j) {
    g.node[j] = m.ELMCON(j + 1, e);
    g.x[j] = m.RZ(1, g.node[j]);
    g.y[j] = m.RZ(2, g.node[j]);
  }
  for (double xi : {-kGauss, kGauss})
    for (double eta : {-kGauss, kGauss}) {
      g.xi = xi;
      g.eta = eta;
      g.evaluate();
      if (target.active() && target.outside(g.pos)) continue;
      f(g);
    }
}

bool plasticObject(const ObjectiveModel& m, std::int32_t obj) {
  return meshedOfType(m, obj, kPlastic);
}

// The volume-weighted variance of a field over one object: its value f(g, e) and design
// derivative df(g, e, k) at a Gauss point. Sets OBJVAL and returns V, the volume integral of
// f and the mean with its derivatives through the out arguments.
struct VarianceResult {
  double V = 0.0, E = 0.0, mean = 0.0;
  std::vector<double> dmean;
};
template <class F, class DF>
VarianceResult objectVariance(const ObjectiveModel& m, std::int32_t obj,
                              const TargetOutline& target, F&& f, DF&& df) {
  const std::int32_t ndv = OPTIM1.NDV();
  const bool sens = OPTIM1.sensitivities();
  const std::int32_t e1 = objWord(m.OBJTBL, obj, kObjFirstElem),
                     e2 = objWord(m.OBJTBL, obj, kObjLastElem);
  VarianceResult v;
  std::vector<double> dV(ndv + 1, 0.0), dE(ndv + 1, 0.0), dm(ndv + 1, 0.0), dQ(ndv + 1, 0.0);
  for (std::int32_t e = e1; e <= e2; ++e)
    forEachPoint(m, e, target, [&](const GaussPoint& g) {
      const double q = f(g, e);
      v.V += g.w;
      v.E += g.w * q;
      if (!sens) return;
      for (std::int32_t k = 1; k <= ndv; ++k) {
        const double dw = g.dweight(m.SENNOD, k);
        dV[k] += dw;
        dE[k] += dw * q + g.w * df(g, e, k);
      }
    });
  const double V = v.V;
  v.mean = V > 0.0 ? v.E / V : 0.0;
  if (V > 0.0)
    for (std::int32_t k = 1; k <= ndv; ++k) dm[k] = dE[k] / V - dV[k] * v.E / (V * V);
  double Q = 0.0;
  for (std::int32_t e = e1; e <= e2; ++e)
    forEachPoint(m, e, target, [&](const GaussPoint& g) {
      const double d = v.mean - f(g, e);
      Q += g.w * d * d;
      if (!sens) return;
      for (std::int32_t k = 1; k <= ndv; ++k)
        dQ[k] += g.dweight(m.SENNOD, k) * d * d + 2.0 * g.w * d * (dm[k] - df(g, e, k));
    });
  OPTIM1.OBJVAL(0) = V > 0.0 ? Q / V : 0.0;
  if (sens)
    for (std::int32_t k = 1; k <= ndv; ++k)
      OPTIM1.OBJVAL(k) = V > 0.0 ? dQ[k] / V - dV[k] * Q / (V * V) : 0.0;
  v.dmean = dm;
  return v;
}

// The extreme-value objectives (codes x1, x2, x3 of a family): the candidates' largest and
// smallest values with the derivatives A and B of the extreme candidates.
struct Extremes {
  double max, min;
  std::vector<double> A, B;
};
void extremeObjective(const ObjectiveTail& t, std::int32_t family, const Extremes& x) {
  const std::int32_t ndv = OPTIM1.NDV();
  const bool list = t.kind == 2;
  const std::int32_t which = t.code - family;
  if (which < 1 || which > 3) return;  // the family's codes 4-9 write nothing
  double value = 0.0;
  if (which == 1) value = list ? scaledBy(x.max - t.ref, t.ref) : x.max;
  if (which == 2) value = list ? scaledBy(t.ref - x.min, t.ref) : 100.0 - x.min;
  if (which == 3) value = list ? scaledBy(x.max - x.min - t.ref, t.ref) : x.max - x.min;
  OPTIM1.OBJVAL(0) = value;
  if (OPTIM1.sensitivities())
    for (std::int32_t k = 1; k <= ndv; ++k) {
      const double d = which == 1 ? x.A[k] : which == 2 ? x.B[k] : x.A[k] + x.B[k];
      OPTIM1.OBJVAL(k) = list ? scaledBy(d, t.ref) : d;
    }
  writeObjective(t);
}

// Column of SENNOD holding the temperature derivative of design variable k.
std::int32_t temperatureColumn(std::int32_t k) {
  return SMTP.IRUNTP == 2 ? k : 4 * OPTIM1.NDV() + k;
}

}  // namespace

void OBJSTN(const ObjectiveModel& m, const ObjectiveTail& t) {
  OPTIM1.zeroObjective();
  const TargetOutline target(m, t.param);
  const std::int32_t ndv = OPTIM1.NDV();
  auto strain = [&](const GaussPoint&, std::int32_t e) { return m.EFEPS(1, e); };
  auto dstrain = [&](const GaussPoint&, std::int32_t e, std::int32_t k) { return m.SENELM(k, e); };
  if (t.code < 21 || t.code > 29) {
    for (std::int32_t obj = 1; obj <= RSCE.NUMOBJ(); ++obj)
      if (plasticObject(m, obj)) objectVariance(m, obj, target, strain, dstrain);
    if (t.kind == 2) OPTIM1.OBJVAL(0) -= t.ref;
    writeObjective(t);
    return;
  }
  Extremes x{0.0, 1.0e6, std::vector<double>(ndv + 1, 0.0), std::vector<double>(ndv + 1, 0.0)};
  std::int32_t emax = 0, emin = 0;
  for (std::int32_t obj = 1; obj <= RSCE.NUMOBJ() && t.param >= 0; ++obj) {
    if (!plasticObject(m, obj)) continue;
    for (std::int32_t e = objWord(m.OBJTBL, obj, kObjFirstElem);
         e <= objWord(m.OBJTBL, obj, kObjLastElem); ++e) {
      if (target.active()) {
        bool allOutside = true;
        for (int j = 1; j <= 4 && allOutside; ++j)
          allOutside = target.outside(&m.RZ(1, m.ELMCON(j, e)));
        if (allOutside) continue;
      }
      if (emax == 0) emax = emin = e;
      const double eps = m.EFEPS(1, e);
      if (x.max <= eps) x.max = eps, emax = e;
      if (eps <= x.min) x.min = eps, emin = e;
    }
  }
  if (OPTIM1.sensitivities() && emax > 0)
    for (std::int32_t k = 1; k <= ndv; ++k) {
      x.A[k] = m.SENELM(k, emax);
      x.B[k] = -m.SENELM(k, emin);
    }
  extremeObjective(t, 20, x);
}

void OBJTMP(const ObjectiveModel& m, const ObjectiveTail& t) {
  OPTIM1.zeroObjective();
  const TargetOutline target(m, t.param);
  const std::int32_t ndv = OPTIM1.NDV();
  const bool sens = OPTIM1.sensitivities();
  auto temperature = [&](const GaussPoint& g, std::int32_t) {
    double T = 0.0;
    for (int j = 0; j < 4; ++j) T += g.N[j] * m.NODTMP(g.node[j]);
    return T;
  };
  auto dtemperature = [&](const GaussPoint& g, std::int32_t, std::int32_t k) {
    double dT = 0.0;
    for (int j = 0; j < 4; ++j) dT += g.N[j] * m.SENNOD(temperatureColumn(k), g.node[j]);
    return dT;
  };
  if (t.code < 31 || t.code > 39) {
    if (t.code != 3) return;
    for (std::int32_t obj = 1; obj <= RSCE.NUMOBJ(); ++obj) {
      if (!plasticObject(m, obj)) continue;
      const VarianceResult v = objectVariance(m, obj, target, temperature, dtemperature);
      writeFmt(kTraceUnit, "(' average temperature : ',E20.10)", {v.mean});
      if (sens)
        for (std::int32_t k = 1; k <= ndv; ++k)
          writeFmt(kTraceUnit, "(' avg. temp. sensi.   : ',E20.10)", {v.dmean[k]});
      writeFmt(kTraceUnit, "(' temp vol integ. E1  : ',E20.10)", {v.E});
      writeFmt(kTraceUnit, "(' total volume    E2  : ',E20.10)", {v.V});
    }
    if (t.kind == 2) OPTIM1.OBJVAL(0) -= t.ref;
    writeObjective(t);
    return;
  }
  Extremes x{-1.0e6, 1.0e6, std::vector<double>(ndv + 1, 0.0), std::vector<double>(ndv + 1, 0.0)};
  std::int32_t nmax = 0, nmin = 0;
  for (std::int32_t obj = 1; obj <= RSCE.NUMOBJ() && t.param >= 0; ++obj) {
    if (!plasticObject(m, obj)) continue;
    for (std::int32_t n = objWord(m.OBJTBL, obj, kObjFirstNode);
         n <= objWord(m.OBJTBL, obj, kObjLastNode); ++n) {
      if (target.active()) {
        if (target.outside(&m.RZ(1, n))) continue;
        writeFree(kTraceUnit, {n, m.NODTMP(n)});
      }
      if (nmax == 0) nmax = nmin = n;
      const double T = m.NODTMP(n);
      if (x.max <= T) x.max = T, nmax = n;
      if (T <= x.min) x.min = T, nmin = n;
    }
  }
  if (sens && nmax > 0)
    for (std::int32_t k = 1; k <= ndv; ++k) {
      x.A[k] = m.SENNOD(temperatureColumn(k), nmax);
      x.B[k] = -m.SENNOD(temperatureColumn(k), nmin);
    }
  extremeObjective(t, 30, x);
}

namespace {

// The workpiece boundary of the filling objective: the node list (first position H, K
// entries) of the last active plastic object with boundary records; K = 0 when there is none.
void fillingWorkpiece(const ObjectiveModel& m, std::int32_t& H, std::int32_t& K) {
  H = K = 0;
  for (std::int32_t obj = 1; obj <= RSCE.NUMOBJ(); ++obj) {
    if (!plasticObject(m, obj) || objWord(m.OBJTBL, obj, kObjFirstBdy) == 0 ||
        objWord(m.OBJTBL, obj, kObjLastBdy) == 0)
      continue;
    const std::int32_t wb = objWord(m.OBJTBL, obj, kObjFirstBdy);
    K = truncWord(m.BNDRY(dw::nodeCount, wb));
    H = truncWord(m.BNDRY(dw::firstNode, wb));
  }
}

// The gap at sample S of a die line (direction u, normal nv): the nearest crossing of the
// normal within 10 on either side with a workpiece segment, and its design derivatives g(k).
bool sampleGap(const ObjectiveModel& m, std::int32_t H, std::int32_t K, const double* S,
               const double* u, const double* nv, double& best, std::vector<double>& g) {
  const bool sens = OPTIM1.sensitivities();
  bool found = false;
  best = 10000.0;
  std::fill(g.begin(), g.end(), 0.0);
  for (std::int32_t j = H; j <= H + K - 2; ++j) {
    const std::int32_t na = m.BNDNOD(j), nb = m.BNDNOD(j + 1);
    const double* A = &m.RZ(1, na);
    const double* B = &m.RZ(1, nb);
    const double a = (A[0] - S[0]) * u[0] + (A[1] - S[1]) * u[1];
    const double b = (B[0] - S[0]) * u[0] + (B[1] - S[1]) * u[1];
    if (a * b > 0.0) continue;
    for (double side : {10.0, -10.0}) {
      const double Q[2] = {S[0] + side * nv[0], S[1] + side * nv[1]};
      double X[2] = {0.0, 0.0};
      std::int32_t flag = 0;
      SEGITL(A, B, S, Q, X, flag);
      if (flag != 1) continue;
      const double d = std::hypot(X[0] - S[0], X[1] - S[1]);
      found = true;
      if (!(d < best)) continue;
      best = d;
      if (!sens) continue;
      const double ab2 = (B[0] - A[0]) * (B[0] - A[0]) + (B[1] - A[1]) * (B[1] - A[1]);
      const double lam =
          std::sqrt(ab2) <= kDegenerateLength
              ? 0.0
              : ((X[0] - A[0]) * (B[0] - A[0]) + (X[1] - A[1]) * (B[1] - A[1])) / ab2;
      for (std::size_t k = 1; k < g.size(); ++k) {
        const std::int32_t c = 2 * static_cast<std::int32_t>(k) - 1;
        const double dX = (1 - lam) * m.SENNOD(c, na) + lam * m.SENNOD(c, nb);
        const double dY = (1 - lam) * m.SENNOD(c + 1, na) + lam * m.SENNOD(c + 1, nb);
        g[k] = d <= kDegenerateLength ? 0.0 : ((X[0] - S[0]) * dX + (X[1] - S[1]) * dY) / d;
      }
    }
  }
  return found;
}

// The gaps along the straight entities of the filling object's outline into OBJVAL.
void fillingGaps(const ObjectiveModel& m, const OutlineEntities& die) {
  const std::int32_t ndv = OPTIM1.NDV();
  std::int32_t H = 0, K = 0;
  fillingWorkpiece(m, H, K);
  std::vector<double> g(static_cast<std::size_t>(ndv) + 1, 0.0);
  for (std::int32_t i = 1; i <= die.count; ++i) {
    const double* E = die.ent + 6 * (i - 1);
    if (E[0] != 1.0) continue;  // arcs are passed over
    const double L = std::hypot(E[3] - E[1], E[4] - E[2]);
    if (L <= kDegenerateLength) continue;
    const double u[2] = {(E[3] - E[1]) / L, (E[4] - E[2]) / L}, nv[2] = {-u[1], u[0]};
    const double h = L / 100.0, s = L * static_cast<double>(0.01f);
    for (std::int32_t smp = 2; smp <= 100; ++smp) {
      const double S[2] = {E[1] + (smp - 1) * s * u[0], E[2] + (smp - 1) * s * u[1]};
      double best = 0.0;
      if (!sampleGap(m, H, K, S, u, nv, best, g)) continue;
      OPTIM1.OBJVAL(0) += best * h;
      writeFree(kTraceUnit, {i, smp, best});
      if (!OPTIM1.sensitivities()) continue;
      for (std::int32_t k = 1; k <= ndv; ++k) {
        OPTIM1.OBJVAL(k) += h * g[k];
        writeFree(kTraceUnit, {i, smp, k, g[k]});
      }
    }
  }
}

}  // namespace

void OBJFLL(const ObjectiveModel& m, const ObjectiveTail& t) {
  OPTIM1.zeroObjective();
  const std::int32_t p = t.param;
  if (p > 0 && p <= RSCE.NUMOBJ()) {
    if (objWord(m.OBJTBL, p, kObjLastBdy) != objWord(m.OBJTBL, p, kObjFirstBdy)) {
      writeObjective(t);
      writeFmt(IOUT, "(/,'BOUNDARY NUMBER OF FILLING OBJECT SHOULD BE 1',/)");
      return;
    }
    fillingGaps(m, outlineEntities(m, objWord(m.OBJTBL, p, kObjFirstBdy)));
  }
  if (t.kind == 2) {
    OPTIM1.OBJVAL(0) = scaledBy(OPTIM1.OBJVAL(0) - t.ref, t.ref);
    for (std::int32_t k = 1; OPTIM1.sensitivities() && k <= OPTIM1.NDV(); ++k)
      OPTIM1.OBJVAL(k) = scaledBy(OPTIM1.OBJVAL(k), t.ref);
  }
  writeObjective(t);
}

}  // namespace kal
