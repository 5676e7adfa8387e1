// Boundary terms of the velocity iterations: edge and node-based pressures, pressure
// windows, prescribed nodal forces and the penalty imposition of prescribed velocities in
// rotated node frames. The trapped-gas loads GASLOD and GASSEG live in trapped_gas.cpp.
#include "fem2d/boundary/boundary_terms.h"

#include <cmath>

#include "fem2d/boundary/condition_windows.h"
#include "fem2d/boundary/edge_kernels.h"
#include "fem2d/boundary/user_boundary.h"
#include "fem2d/common/blocks.h"
#include "fem2d/common/die_words.h"
#include "fem2d/common/driver_blocks.h"
#include "fem2d/common/items.h"
#include "fem2d/common/object_record.h"
#include "fem2d/common/object_table.h"
#include "fem2d/common/optimisation_blocks.h"
#include "fem2d/common/run_stop.h"
#include "fem2d/common/solver_blocks.h"
#include "fem2d/common/stored_words.h"
#include "fem2d/common/table_helpers.h"
#include "fem2d/element/object_table.h"
#include "fem2d/element/plastic_stiffness.h"
#include "fem2d/solver/skyline.h"
#include "lib2d/format.h"
#include "lib2d/runsvc.h"

namespace kal {

namespace {
constexpr double kPi = 3.1415926535898;
constexpr double kAngleTol = 9.999999717180685e-10;  // 1e-9 in single precision

// Shear and normal pressure of a node whose degree of freedom carries code 2 (false when
// none does); the tabled pressure is stored back.
bool nodePressure(const PressureRecord& r, std::int32_t n, double& shear, double& pressure) {
  const std::int64_t base = static_cast<std::int64_t>(r.NDOF) * (n - 1);
  std::int64_t slot = 0;
  for (int k = 1; k <= 2; ++k)
    if (r.NODCOD(base + k) == 2) slot = base + k;
  if (slot == 0 || r.NODPRS.empty()) return false;
  const std::int32_t tb = r.NODTBN.empty() ? 0 : r.NODTBN(slot);
  if (tb != 0) r.NODPRS(2, n) = tableValue(r.TABDAT, r.TABDIR, tb, r.t);
  shear = r.NODPRS(1, n);
  pressure = r.NODPRS(2, n);
  return true;
}

// The object in contact with both nodes of an edge: both first degrees of freedom carry the
// same contact code -b, and the object is the one whose records hold boundary b; 0 else.
std::int32_t partnerObject(const PressureRecord& r, std::int32_t na, std::int32_t nb) {
  const std::int32_t ca = r.NODCOD(static_cast<std::int64_t>(r.NDOF) * (na - 1) + 1);
  const std::int32_t cb = r.NODCOD(static_cast<std::int64_t>(r.NDOF) * (nb - 1) + 1);
  if (ca >= 0 || ca != cb || r.OBJTBL.empty()) return 0;
  for (std::int32_t k = 1; k <= r.NUMOBJ; ++k)
    if (objWord(r.OBJTBL, k, kObjFirstBdy) <= -ca && -ca <= objWord(r.OBJTBL, k, kObjLastBdy))
      return k;
  return 0;
}

// Edge pressure from the user boundary routine -code (mechanical domain, quantity 1): the
// edge's nodes, its element, the partner object, the coordinates, the two nodes' boundary
// values and the time.
double userPressure(const PressureRecord& r, std::int32_t code, std::int32_t na, std::int32_t nb,
                    const double* XY) {
  UserEdge e;
  e.nodes[0] = na, e.nodes[1] = nb;
  e.element = EDGELM(na, nb, r.ELMCON, r.NUMEL);
  e.work = partnerObject(r, na, nb);
  for (int k = 0; k < 4; ++k) e.xy[k] = XY[k];
  if (!r.NODBCV.empty())
    for (int d = 1; d <= 2; ++d) e.bcv[d - 1] = r.NODBCV(d, na), e.bcv[d + 1] = r.NODBCV(d, nb);
  e.time = r.t;
  e.ndof = r.NDOF;
  return userEdgeValue(e, -code, userbc::mechanical, userbc::pressure);
}

// The values an item holds, as a view (empty when it holds none).
View<double> held(item::RealItem k) {
  const std::int64_t n = itemValues(k);
  return n > 0 ? View<double>(ritem(k).data(), rowLength(k), n) : View<double>();
}
View<std::int32_t> held(item::IntItem k) {
  const std::int64_t n = itemValues(k);
  return n > 0 ? View<std::int32_t>(iitem(k).data(), rowLength(k), n) : View<std::int32_t>();
}

// The design velocities (dr1, dz1, dr2, dz2) of the edge's nodes in a sensitivity pass; false
// outside a pass and for an edge whose nodes stay.
bool edgeDesignVelocity(const PressureRecord& r, std::int32_t na, std::int32_t nb, double* dXY) {
  if (r.IDV < 1 || r.SENNOD.empty()) return false;
  const std::int64_t c = 2 * static_cast<std::int64_t>(r.IDV) - 1;
  dXY[0] = r.SENNOD(c, na), dXY[1] = r.SENNOD(c + 1, na);
  dXY[2] = r.SENNOD(c, nb), dXY[3] = r.SENNOD(c + 1, nb);
  return dXY[0] != 0.0 || dXY[1] != 0.0 || dXY[2] != 0.0 || dXY[3] != 0.0;
}

// The design derivative of an edge's load: the nodal shear values sv and pressure values pv
// (node A, node B) stay; M, the edge's direction and its normal move with the nodes by dXY.
// Node i's load (M sv)_i t + (M pv)_i n has the derivative
// (dM sv)_i t + (M sv)_i dt + (dM pv)_i n + (M pv)_i dn.
void addEdgeLoadDerivative(const PressureRecord& r, std::int32_t na, std::int32_t nb,
                           const double* XY, const double* dXY, const double* sv,
                           const double* pv) {
  const double L = edge::length(XY);
  if (!(L > 0.0)) return;
  double M[4], dM[4];
  EDGMAT(XY, M, r.IGEO);
  EDGMATDW(XY, dXY, dM, r.IGEO);
  const double dL = edge::dLength(XY, dXY, L);
  const double t[2] = {(XY[0] - XY[2]) / L, (XY[1] - XY[3]) / L};
  const double n[2] = {(XY[3] - XY[1]) / L, (XY[0] - XY[2]) / L};
  const double dt[2] = {((dXY[0] - dXY[2]) - t[0] * dL) / L, ((dXY[1] - dXY[3]) - t[1] * dL) / L};
  const double dn[2] = {((dXY[3] - dXY[1]) - n[0] * dL) / L, ((dXY[0] - dXY[2]) - n[1] * dL) / L};
  const NodeLoadTarget to{r.RHS, r.EQNNUM, r.NODCOD, r.NODANG, r.NDOF};
  const std::int32_t node[2] = {na, nb};
  for (int i = 0; i < 2; ++i) {
    const double S = M[i] * sv[0] + M[i + 2] * sv[1], dS = dM[i] * sv[0] + dM[i + 2] * sv[1];
    const double P = M[i] * pv[0] + M[i + 2] * pv[1], dP = dM[i] * pv[0] + dM[i + 2] * pv[1];
    double f[2];
    for (int k = 0; k < 2; ++k) f[k] = dS * t[k] + S * dt[k] + dP * n[k] + P * dn[k];
    addNodeLoad(to, node[i], f[0], f[1]);
  }
}
}  // namespace

double COSGRD(double x) { return std::fabs(x) < 1e-15 ? 1.0 : std::cos(x); }

void addNodeLoad(const NodeLoadTarget& t, std::int32_t n, double fr, double fz) {
  const double a = t.NODANG.empty() ? 0.0 : t.NODANG(n) * kPi / 180.0;
  const bool rotated = std::fabs(a) > kAngleTol;
  const double f[2] = {fr, fz};
  const std::int64_t base = static_cast<std::int64_t>(t.NDOF) * (n - 1);
  for (int k = 1; k <= 2; ++k) {
    const std::int32_t e = t.EQNNUM(base + k);
    if (e <= 0 || (!rotated && t.NODCOD(base + k) == 1)) continue;
    t.RHS(e) += f[k - 1];
  }
}

double boundaryTime() { return ADS2.ILOCTM == 1 ? ADS2.TLOCAL : ADS2.TIMNOW; }

View<double> nodeFrameAngles() {
  const std::int32_t n = RSCE.NUMNP();
  if (n < 1 || itemValues(item::NODANG) < n) return {};
  return View<double>(ritem(item::NODANG).data(), 1, n);
}

void BCPSEG(const PressureRecord& r) {
  const bool windows = r.winLast >= 1 && r.winLast >= r.winFirst && r.windows.count > 0;
  for (std::int32_t j = 1; j <= r.count - 1; ++j) {
    const std::int64_t s = r.firstSlot + j - 1;
    const std::int32_t na = r.nodes(j), nb = r.nodes(j + 1);
    const double XY[4] = {r.RZ(1, na), r.RZ(2, na), r.RZ(1, nb), r.RZ(2, nb)};
    double M[4];
    double shear[2] = {0.0, 0.0}, pressure[2] = {0.0, 0.0};
    // A pressure window around the edge's midpoint gives its pressure and shear.
    std::int32_t window = 0;
    double wv[2] = {0.0, 0.0};
    if (windows) {
      const double mid[2] = {0.5 * (XY[0] + XY[2]), 0.5 * (XY[1] + XY[3])};
      PRSWIN(r.t, mid, r.windows, r.TABDAT, r.TABDIR, r.winFirst, r.winLast, window, wv);
    }
    // The nodal shear and pressure values of the edge (node A, node B).
    double sv[2] = {0.0, 0.0}, pv[2] = {0.0, 0.0};
    double dXY[4];
    const bool moving = edgeDesignVelocity(r, na, nb, dXY);
    if (window != 0) {
      EDGMAT(XY, M, r.IGEO);
      for (int i = 0; i < 2; ++i) pressure[i] = (M[i] + M[i + 2]) * wv[0];
      for (int i = 0; i < 2; ++i) shear[i] = (M[i] + M[i + 2]) * wv[1];
      sv[0] = sv[1] = wv[1], pv[0] = pv[1] = wv[0];
    } else if (s <= r.EDGBCT.extent() && r.EDGBCT(s) == 2) {
      const std::int32_t code = s <= r.EDGTBC.extent() ? r.EDGTBC(s) : 0;
      double p = r.EDGVAL(s);
      if (code < 0) {
        // With the pressure user-value switch on, the user routine still runs but the
        // stored pressure of the edge is kept.
        const double user = userPressure(r, code, na, nb, XY);
        if (PRSUSW == 0) p = user;
        if (PRSUSW == 0 && moving)
          stopNotAvailable("The design sensitivity of user-routine pressures on moving edges");
      }
      if (code > 0) p = tableValue(r.TABDAT, r.TABDIR, code, r.t);
      EDGMAT(XY, M, r.IGEO);
      for (int i = 0; i < 2; ++i) pressure[i] = (M[i] + M[i + 2]) * p;
      pv[0] = pv[1] = p;
    } else {
      double sa = 0.0, pa = 0.0, sb = 0.0, pb = 0.0;
      if (!nodePressure(r, na, sa, pa)) continue;
      const std::int32_t second = j + 1 == r.count ? r.nodes(1) : nb;
      if (!nodePressure(r, second, sb, pb)) continue;
      EDGMAT(XY, M, r.IGEO);
      for (int i = 0; i < 2; ++i) {
        shear[i] = M[i] * sa + M[i + 2] * sb;
        pressure[i] = M[i] * pa + M[i + 2] * pb;
      }
      sv[0] = sa, sv[1] = sb, pv[0] = pa, pv[1] = pb;
    }
    const double L = std::hypot(XY[2] - XY[0], XY[3] - XY[1]);
    const double tr = (XY[0] - XY[2]) / L, tz = (XY[1] - XY[3]) / L;
    const double nr = (XY[3] - XY[1]) / L, nz = (XY[0] - XY[2]) / L;
    const NodeLoadTarget to{r.RHS, r.EQNNUM, r.NODCOD, r.NODANG, r.NDOF};
    addNodeLoad(to, na, shear[0] * tr + pressure[0] * nr, shear[0] * tz + pressure[0] * nz);
    addNodeLoad(to, nb, shear[1] * tr + pressure[1] * nr, shear[1] * tz + pressure[1] * nz);
    if (moving) addEdgeLoadDerivative(r, na, nb, XY, dXY, sv, pv);
  }
}

void BCPRES(StepArrays& A, const MatrixStore& SKYMAT, View<double> RHS, std::int32_t ITKIND) {
  (void)A, (void)SKYMAT, (void)ITKIND;
  View<std::int32_t> OBJTBL = iitem(item::OBJTBL);
  View<double> BNDRY = ritem(item::BNDRY), OBJREC = ritem(item::OBJREC);
  PressureRecord r;
  r.RZ = ritem(item::RZ);
  r.NODPRS = held(item::NODBC2);
  if (r.NODPRS.extent() < 2 * static_cast<std::int64_t>(RSCE.NUMNP())) r.NODPRS = {};
  r.NODANG = nodeFrameAngles();
  r.NODCOD = iitem(item::NODCOD);
  r.NODTBN = held(item::NODTBL);
  r.EQNNUM = iitem(item::EQNNUM);
  r.EDGBCT = held(item::SEGCOD);
  r.EDGTBC = held(item::BNDWNM);
  r.EDGVAL = held(item::SEGPRS);
  r.TABDAT = ritem(item::TABDAT);
  r.TABDIR = iitem(item::TABDIR);
  r.NODBCV = held(item::NODBCV);
  r.ELMCON = iitem(item::ELMCON);
  r.NUMEL = RSCE.NUMEL();
  r.OBJTBL = OBJTBL;
  r.NUMOBJ = RSCE.NUMOBJ();
  r.RHS = RHS;
  r.NDOF = rowLength(item::URZ) > 0 ? rowLength(item::URZ) : 2;
  r.IGEO = GETP.IGEOTP;
  r.t = boundaryTime();
  r.windows = modelWindows();
  if (OPTIM1.formingDerivatives() && OPTIM1.ISENS == 1) {
    r.SENNOD = OPTIM1.PASNOD;
    r.IDV = OPTIM1.IDV;
  }
  View<std::int32_t> BNDNOD = iitem(item::BNDNOD);
  for (int k = 1; k <= RSCE.NUMOBJ(); ++k) {
    const std::int32_t b0 = objWord(OBJTBL, k, kObjFirstBdy);
    const std::int32_t last = objWord(OBJTBL, k, kObjLastBdy);
    if (b0 < 1) continue;
    r.winFirst = OBJREC.ld() >= orec::pressureLast ? truncWord(OBJREC(orec::pressureFirst, k)) : 0;
    r.winLast = OBJREC.ld() >= orec::pressureLast ? truncWord(OBJREC(orec::pressureLast, k)) : 0;
    for (std::int32_t b = b0; b <= last; ++b) {
      if (truncWord(BNDRY(dw::kind, b)) == 1) continue;
      const std::int32_t p = truncWord(BNDRY(dw::firstNode, b));
      r.count = truncWord(BNDRY(dw::nodeCount, b));
      if (r.count < 2 || p < 1) continue;
      r.nodes = BNDNOD.tail(p, 1);
      r.firstSlot = static_cast<std::int64_t>(p) + (b - b0);
      BCPSEG(r);
    }
  }
}

void BCFORC(View<double> FORCE, View<double> FORCE2, View<double> RHS, View<std::int32_t> NODCOD,
            View<std::int32_t> EQNNUM, std::int64_t n) {
  for (std::int64_t i = 1; i <= n; ++i) {
    const std::int32_t c = NODCOD(i);
    if (c != 0 && c != 2 && c != 13) continue;
    const std::int32_t e = EQNNUM(i);
    if (e == 0) continue;
    double f = FORCE(i) + (i <= FORCE2.extent() ? FORCE2(i) : 0.0);
    if (ARCL.ARCLN == 1) f *= ARCLW.ARCLAM;
    RHS(e) += f;
  }
}

void BCROTN(StepArrays& A, const MatrixStore& SKYMAT, View<double> RHS, std::int32_t mode,
            std::int32_t matrixFlag, View<double> NODANG) {
  (void)A;
  const double p = 100.0 * SOLCTL.PENVAL();
  const std::int32_t NDOF = rowLength(item::URZ) > 0 ? rowLength(item::URZ) : 2;
  const std::int32_t NUMNP = RSCE.NUMNP();
  View<std::int32_t> NODCOD = iitem(item::NODCOD), EQNNUM = iitem(item::EQNNUM);
  View<std::int32_t> NODTBN =
      itemStart(item::NODTBL) > 0 ? iitem(item::NODTBL) : View<std::int32_t>();
  View<double> URZ = ritem(item::URZ), RZ = ritem(item::RZ), TABDAT = ritem(item::TABDAT);
  View<std::int32_t> TABDIR = iitem(item::TABDIR);
  const double t = boundaryTime();
  if (NODANG.empty()) NODANG = nodeFrameAngles();
  double K[16], F[4], G[4];
  std::int32_t LMv[4];
  View<double> KV(K, 4, 16), FV(F, 1, 4);
  View<std::int32_t> LM(LMv, 1, 4);
  for (std::int32_t nd = 1; nd <= NUMNP; ++nd) {
    for (int k = 1; k <= 2; ++k) {
      const std::int64_t slot = static_cast<std::int64_t>(NDOF) * (nd - 1) + k;
      const std::int32_t code = NODCOD(slot);
      const std::int32_t eq = EQNNUM(slot);
      if (eq == 0) continue;
      if (code != 1 && code != 9 && code != 4) continue;
      if (code == 4 && SMTP.IPRMOD != 3 && ALEW.NALEST >= 1) continue;
      const std::int32_t tb = NODTBN.empty() ? 0 : NODTBN(slot);
      double v = URZ(slot);
      if (tb != 0) {
        v = tableValue(TABDAT, TABDIR, tb, t);
        if (code == 4) v = (v - RZ(k, nd)) / SSTU.DTSTEP(1);
        // With incremental displacements as the unknowns the tabled velocity becomes the
        // increment over the step (the values held in URZ are converted with the rest).
        if (PLADRV.IDSPSW == 1) v /= PLADRV.DSPSCL;
      }
      double a = 0.0;
      if (code != 4 && !NODANG.empty()) a = NODANG(nd) * kPi / 180.0;
      if (std::fabs(a) > kAngleTol)
        v = 0.0;
      else if (mode == 1)
        RHS(eq) = 0.0;
      const double c = COSGRD(a), s = std::sin(a);
      // Element (vx, vy, prescribed value of DOF 1, of DOF 2).
      const double* xy = &URZ(static_cast<std::int64_t>(NDOF) * (nd - 1) + 1);
      double u[4] = {xy[0], xy[1], 0.0, 0.0};
      if (k == 1) {
        G[0] = c;
        G[1] = s;
        G[2] = -1.0;
        G[3] = 0.0;
        u[2] = v;
      } else {
        G[0] = -s;
        G[1] = c;
        G[2] = 0.0;
        G[3] = -1.0;
        u[3] = v;
      }
      LMv[0] = EQNNUM(static_cast<std::int64_t>(NDOF) * (nd - 1) + 1);
      LMv[1] = EQNNUM(static_cast<std::int64_t>(NDOF) * (nd - 1) + 2);
      LMv[2] = 0;
      LMv[3] = 0;
      for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) K[j * 4 + i] = p * G[i] * G[j];
      if (mode == 2) {
        for (int i = 0; i < 2; ++i)
          if (LMv[i] != 0) u[i] = 0.0;
      }
      double gu = 0.0;
      for (int i = 0; i < 4; ++i) gu += G[i] * u[i];
      for (int i = 0; i < 4; ++i) F[i] = -p * gu * G[i];
      SKYMAT.add(RHS, KV, FV, LM, 4, matrixFlag == 1 ? 1 : 0);
    }
  }
  if (GETP.IGEOTP == 3 || GETP.IGEOTP >= 5) {
    for (std::int32_t nd = 1; nd <= NUMNP; ++nd) {
      const std::int64_t slot = static_cast<std::int64_t>(NDOF) * (nd - 1) + 3;
      if (NODCOD(slot) != 1) continue;
      const std::int32_t eq = EQNNUM(slot);
      if (eq == 0) continue;
      if (mode == 1) RHS(eq) = 0.0;
      double v = URZ(slot);
      const std::int32_t tb = NODTBN.empty() ? 0 : NODTBN(slot);
      if (tb != 0) v = tableValue(TABDAT, TABDIR, tb, t);
      K[0] = p;
      F[0] = mode == 2 ? p * v : 0.0;
      LMv[0] = eq;
      SKYMAT.add(RHS, View<double>(K, 1, 1), View<double>(F, 1, 1), View<std::int32_t>(LMv, 1, 1),
                 1, matrixFlag == 1 ? 1 : 0);
    }
  }
}

}  // namespace kal
