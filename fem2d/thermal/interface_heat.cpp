#include "fem2d/thermal/interface_heat.h"

#include <cmath>
#include <string>

#include "fem2d/boundary/edge_kernels.h"
#include "fem2d/common/blocks.h"
#include "fem2d/common/die_words.h"
#include "fem2d/common/object_record.h"
#include "fem2d/common/object_table.h"
#include "fem2d/common/optimisation_blocks.h"
#include "fem2d/common/run_stop.h"
#include "fem2d/common/solver_blocks.h"
#include "fem2d/common/stored_words.h"
#include "fem2d/common/table_helpers.h"
#include "fem2d/contact/contact_sensitivity.h"
#include "fem2d/contact/contact_tables.h"
#include "fem2d/contact/contact_update.h"
#include "fem2d/contact/friction_terms.h"
#include "fem2d/contact/interface_coefficients.h"
#include "fem2d/contact/interface_elements.h"
#include "fem2d/contact/pair_data.h"
#include "fem2d/material/blocks.h"
#include "fem2d/solver/equation_numbering.h"
#include "fem2d/solver/skyline.h"
#include "fem2d/thermal/blocks.h"
#include "fem2d/thermal/property_mixing.h"
#include "lib2d/format.h"

namespace kal {

namespace {

std::int32_t boundaryCount(const InterfaceHeatArgs& a, std::int32_t b) {
  return BoundaryRows{a.BNDRY}.nodeCount(b);
}
std::int32_t boundaryFirst(const InterfaceHeatArgs& a, std::int32_t b) {
  return BoundaryRows{a.BNDRY}.firstNode(b);
}
// Node at position p of boundary b.
std::int32_t nodeAt(const InterfaceHeatArgs& a, std::int32_t b, std::int32_t p) {
  return a.BNDNOD(boundaryFirst(a, b) + p - 1);
}

void markNode(const InterfaceHeatArgs& a, std::int32_t n, std::int32_t partner) {
  if (n >= 1 && n <= a.NUMNP && a.IFNFLG(n) == 2) a.IFNFLG(n) = -partner;
}

// The object that owns boundary b (the first in object order), 0 when none does.
std::int32_t ownerOf(const InterfaceHeatArgs& a, std::int32_t b) {
  for (std::int32_t j = 1; j <= a.NUMOBJ; ++j)
    if (objWord(a.OBJTBL, j, kObjFirstBdy) <= b && b <= objWord(a.OBJTBL, j, kObjLastBdy)) return j;
  return 0;
}

// The absolute contact pressure of the slave node(s).
double slavePressure(const InterfaceHeatArgs& a, const std::int32_t* nodes, int count) {
  double p = 0.0;
  for (int i = 0; i < count; ++i) {
    const std::int64_t w = 2 * std::int64_t(nodes[i]);
    if (w <= a.NODTRC.extent()) p += a.NODTRC(w) / count;
  }
  return std::fabs(p);
}

void xyOf(View<double> RZ, std::int32_t n, double* P) {
  P[0] = RZ(2 * std::int64_t(n) - 1);
  P[1] = RZ(2 * std::int64_t(n));
}

// Packed position of (i, j), i <= j (1-based), in the upper triangle of an n x n matrix.
int packed(int n, int i, int j) { return (i - 1) * n - (i - 1) * (i - 2) / 2 + (j - i); }

// Adds the element to A and F. Mesh nodes without a temperature equation keep their
// temperature: their couplings move to the right-hand side of the rows that have one.
void assemble(const InterfaceHeatArgs& a, InterfaceElement& E) {
  const int n = static_cast<int>(E.nodes.size());
  std::vector<std::int32_t> LM(static_cast<std::size_t>(n), 0);
  for (int i = 0; i < n; ++i) {
    const std::int32_t node = E.nodes[std::size_t(i)];
    LM[std::size_t(i)] = node >= 1 && node <= a.NUMNP ? a.EQN(node) : 0;
  }
  for (int j = 1; j <= n; ++j) {
    const std::int32_t node = E.nodes[std::size_t(j - 1)];
    if (LM[std::size_t(j - 1)] > 0 || node < 1 || node > a.NUMNP) continue;
    for (int i = 1; i <= n; ++i)
      if (LM[std::size_t(i - 1)] > 0)
        E.F[std::size_t(i - 1)] -=
            E.K[std::size_t(packed(n, std::min(i, j), std::max(i, j)))] * a.TN(node);
  }
  const View<double> K(E.K.data(), 1, std::int64_t(E.K.size()));
  const View<std::int32_t> lm(LM.data(), 1, n);
  a.A.addPacked(a.F, K, View<double>(E.F.data(), 1, n), lm, n);
  if (a.A2.empty()) return;
  // The second profile takes the matrix alone (the loads are in F already).
  std::vector<double> none(static_cast<std::size_t>(n), 0.0);
  SKYASM(a.A2, a.F, K, View<double>(none.data(), 1, n), a.A.diagad(), lm, n);
}

// F of the element's nodes with an equation -= K v, K packed over the element's node list and
// v(node) the value of a node of the list.
template <class Value>
void subtractPacked(const InterfaceHeatArgs& a, const InterfaceElement& E,
                    const std::vector<double>& K, Value v) {
  const int n = static_cast<int>(E.nodes.size());
  for (int i = 1; i <= n; ++i) {
    const std::int32_t node = E.nodes[std::size_t(i - 1)];
    const std::int32_t eq = node >= 1 && node <= a.NUMNP ? a.EQN(node) : 0;
    if (eq <= 0) continue;
    double f = 0.0;
    for (int j = 1; j <= n; ++j)
      f -= K[std::size_t(packed(n, std::min(i, j), std::max(i, j)))] *
           v(E.nodes[std::size_t(j - 1)]);
    a.F(eq) += f;
  }
}

// A design-sensitivity pass: -K dT of the element into F (the matrix stays); the reference
// node of a rigid die keeps its temperature (derivative 0).
void assembleDesignLoad(const InterfaceHeatArgs& a, const InterfaceElement& E) {
  subtractPacked(a, E, E.K, [&](std::int32_t node) {
    return node >= 1 && node <= a.NUMNP ? a.SENSDT(node) : 0.0;
  });
}

// The pass of a run with deformation: a node of the pair moves with the design variable, or,
// for a pair of one slave node (on a die or a master segment), a neighbour that spans its
// weight does (a node held on the axis under a punch keeps its place while its weight grows).
bool movingPair(const InterfaceHeatArgs& a, const PairTable& P, std::int32_t k,
                const InterfaceElement& E) {
  if (a.SENSXY.empty()) return false;
  for (std::int32_t node : E.nodes)
    if (node >= 1 && node <= a.NUMNP &&
        (a.SENSXY(2 * std::int64_t(node) - 1) != 0.0 || a.SENSXY(2 * std::int64_t(node)) != 0.0))
      return true;
  const std::int32_t t = P(k, cnp::type);
  if (t == cnp::segmentOnRigid || t == cnp::segmentOnSegment || t == cnp::segmentOnRun)
    return false;
  return slaveNodeWeightDX(BoundaryRows{a.BNDRY}, a.BNDNOD, a.RZ, a.SENSXY, P(k, cnp::slave),
                           P(k, 4), edge::radiusWeighted(a.IGEOTP)) != 0.0;
}

// The element of a side: the BNDELM entry at position p (p - back) of boundary b, positions
// wrapped on the boundary count n (p >= n: p - n + 1; then p <= 1: n + 1); one past the
// boundary's own entries takes its first segment's element, an entry 0 the first entry.
std::int32_t sideElement(BoundaryRows B, View<std::int32_t> BNDELM, std::int32_t b, std::int32_t p,
                         int back) {
  const std::int32_t n = B.nodeCount(b), f = B.firstNode(b);
  if (p >= n) p = p - n + 1;
  if (p <= 1) p = n + 1;
  std::int32_t q = p - back;
  if (q > n || q < 1) q = 1;
  const std::int32_t e = BNDELM(f + q - 1);
  return e != 0 ? e : BNDELM(f);
}

// Interpolation of the master side at the contact point: (TM, X3) from the master nodes of
// the node list in IFVL (entries m0..n) at the projection of point P on the axis of the run.
bool masterValues(View<double> RZ, View<double> TN, View<double> X3, const double P[2], int m0,
                  double& TM, double& XM) {
  const int n = IFVL.NPNLST;
  const std::int32_t first = IFVL.PNLIST(m0), last = IFVL.PNLIST(n);
  double A[2], B[2];
  xyOf(RZ, first, A);
  xyOf(RZ, last, B);
  const double L = std::hypot(B[0] - A[0], B[1] - A[1]);
  if (!(L > 0.0)) return false;
  const double t[2] = {(B[0] - A[0]) / L, (B[1] - A[1]) / L};
  auto proj = [&](const double* Q) { return (Q[0] - A[0]) * t[0] + (Q[1] - A[1]) * t[1]; };
  const double s = proj(P);
  auto x3 = [&](std::int32_t k) { return k <= X3.extent() ? X3(k) : 0.0; };
  auto between = [&](std::int32_t i, std::int32_t j, double si, double sj) {
    const double f = sj != si ? (s - si) / (sj - si) : 0.0;
    TM = TN(i) * (1 - f) + TN(j) * f;
    XM = x3(i) * (1 - f) + x3(j) * f;
  };
  if (n == m0 + 1) {  // one master segment: xi = 2 s / L - 1
    between(first, last, 0.0, L);
    return true;
  }
  double sPrev = 0.0;
  for (int k = m0 + 1; k <= n; ++k) {
    double Q[2];
    xyOf(RZ, IFVL.PNLIST(k), Q);
    const double sk = proj(Q);
    if ((sPrev <= s && s <= sk) || (sk <= s && s <= sPrev)) {
      between(IFVL.PNLIST(k - 1), IFVL.PNLIST(k), sPrev, sk);
      return true;
    }
    sPrev = sk;
  }
  return false;
}

// Conductivity and heat capacity of element e at temperature T and nodal argument x3.
void sideProperty(const SideMaterials& m, std::int32_t e, double T, double x3, double& K,
                  double& C) {
  const double rel = e <= m.RELDEN.extent() ? m.RELDEN(e) : 1.0;
  View<double> VF;
  const std::int64_t ld = m.VFRACT.ld();
  if (!m.VFRACT.empty() && std::int64_t(e) * ld <= m.VFRACT.extent())
    VF = View<double>(m.VFRACT.at(1 + (e - 1) * ld), ld, ld);
  std::int32_t mout = 0;
  THPMIX(T, rel, x3, m.MATREC, mout, m.ELMMAT(e), m.TABDAT, m.TABDIR, VF);
  K = PTYT.CONDK * (PTYT.ICONDA == 1 ? 1.0 : rel);
  C = PTYT.HEATCP * (PTYT.IHCAPA == 1 ? 1.0 : rel);
}

}  // namespace

void InterfaceElement::resize(int n) {
  nodes.assign(std::size_t(n), 0);
  K.assign(std::size_t(n * (n + 1) / 2), 0.0);
  F.assign(std::size_t(n), 0.0);
}

void IFMARK(const InterfaceHeatArgs& a) {
  for (std::int32_t b = 1; b <= a.NUMBDY; ++b) {
    const std::int32_t n = boundaryCount(a, b), f = boundaryFirst(a, b);
    if (n <= 0) continue;
    for (std::int32_t p = f; p <= f + n - 2; ++p) {
      if (p > a.BNDSEG.extent() || (a.BNDSEG(p) != 2 && a.BNDSEG(p) != 4)) continue;
      for (std::int32_t q : {p, p + 1}) {
        std::int32_t& flag = a.IFNFLG(a.BNDNOD(q));
        if (flag != 1) flag = 2;
      }
    }
  }
  for (std::int32_t i = 1; i <= a.NUMNP && i <= a.NODCTN.extent(); ++i) a.NODCTN(i) = 0;
  const PairTable P{a.CNPAIR};
  for (std::int32_t k = 1; k <= a.NIFREC; ++k) {
    const std::int32_t t = P(k, cnp::type), S = P(k, cnp::slave), M = P(k, cnp::master);
    if (t == cnp::derivedRun) continue;
    if (t < 2 || t == cnp::nodeOnRigid) {
      markNode(a, nodeAt(a, S, P(k, 4)), M);
    } else if (t == cnp::segmentOnSegment || t == cnp::segmentOnRun) {
      markNode(a, nodeAt(a, S, P(k, 4)), M);
      markNode(a, nodeAt(a, S, P(k, 5)), M);
      const std::int32_t n = boundaryCount(a, M), first = P(k, 6), last = P(k, 7);
      const std::int32_t count = last >= first ? last - first + 1 : last + n - first;
      for (std::int32_t i = 0, p = first; i<count; ++i, p = p + 1> n - 1 ? 1 : p + 1)
        markNode(a, nodeAt(a, M, p), S);
    } else if (t == cnp::segmentOnRigid) {
      markNode(a, nodeAt(a, S, P(k, 4)), M);
      markNode(a, nodeAt(a, S, P(k, 5)), M);
    }
  }
}

namespace {

// The side properties with the slave element at position pS (back 1: the entry before it)
// and the master element at position pM of their boundaries.
SideProperties sides(View<double> RZ, View<double> TN, View<std::int32_t> pair, View<double> BNDRY,
                     const SideMaterials& mat, std::int32_t pS, int back, std::int32_t pM) {
  SideProperties s;
  const std::int32_t t = pair(1), S = pair(2), M = pair(3);
  const BoundaryRows B{BNDRY};
  const bool rigid = t == cnp::nodeOnRigid || t == cnp::segmentOnRigid;
  const bool segment = t == cnp::segmentOnSegment || t == cnp::segmentOnRun;
  if (!mat.BNDELM.empty()) s.slaveElement = sideElement(B, mat.BNDELM, S, pS, back);
  // Slave temperature and nodal argument: the slave node, or the mean of the two.
  const int slaves = segment || t == cnp::segmentOnRigid ? 2 : 1;
  double TS = 0.0, XS = 0.0, P[2] = {0.0, 0.0};
  for (int i = 1; i <= slaves; ++i) {
    const std::int32_t n = IFVL.PNLIST(i);
    double Q[2];
    xyOf(RZ, n, Q);
    TS += TN(n) / slaves;
    XS += (n <= mat.X3.extent() ? mat.X3(n) : 0.0) / slaves;
    P[0] += Q[0] / slaves, P[1] += Q[1] / slaves;
  }
  s.TM = TS;
  if (rigid || mat.MATREC.empty() || mat.BNDELM.empty()) return s;
  sideProperty(mat, s.slaveElement, TS, XS, s.KS, s.CS);
  const std::int32_t em = sideElement(B, mat.BNDELM, M, pM, 0);
  double XM = XS;
  masterValues(RZ, TN, mat.X3, P, segment ? 3 : 2, s.TM, XM);
  sideProperty(mat, em, s.TM, XM, s.KM, s.CM);
  return s;
}

}  // namespace

SideProperties IFTPRP(View<double> RZ, View<double> TN, View<std::int32_t> pair, View<double> BNDRY,
                      const SideMaterials& mat) {
  const std::int32_t t = pair(1);
  const bool segment = t == cnp::segmentOnSegment || t == cnp::segmentOnRun;
  std::int32_t pS = segment ? std::min(pair(4), pair(5)) : pair(4);
  if (t == cnp::segmentOnRigid) pS = pair(5);
  const std::int32_t pM = segment ? std::min(pair(6), pair(7)) : std::min(pair(5), pair(6));
  const bool rigid = t == cnp::nodeOnRigid || t == cnp::segmentOnRigid;
  return sides(RZ, TN, pair, BNDRY, mat, pS, rigid ? 1 : 0, pM);
}

double IFPROP(View<double> RZ, View<double> TN, View<std::int32_t> pair, View<double> BNDRY,
              const SideMaterials& mat) {
  const std::int32_t t = pair(1);
  if (t == cnp::nodeOnRigid || t == cnp::segmentOnRigid) return 0.5;
  const bool segment = t == cnp::segmentOnSegment || t == cnp::segmentOnRun;
  const SideProperties s =
      sides(RZ, TN, pair, BNDRY, mat, segment ? pair(5) : pair(4), 1, segment ? pair(6) : pair(5));
  return s.KS + s.KM > 0.0 ? s.KS / (s.KS + s.KM) : 0.5;
}

namespace {

double nodeWeight(const InterfaceHeatArgs& a, std::int32_t S, std::int32_t q, bool radial) {
  return slaveNodeWeight(BoundaryRows{a.BNDRY}, a.BNDNOD, a.RZ, S, q, radial);
}

// The temperature of the rigid die of boundary M: word 1 of its owner's object record.
bool dieTemperature(const InterfaceHeatArgs& a, std::int32_t M, double& Tr) {
  const std::int32_t owner = ownerOf(a, M);
  if (owner == 0) return false;
  Tr = a.OBJREC(orec::temperature + a.OBJREC.ld() * (owner - 1));
  return true;
}

// Builds the element of pair k (node list in IFVL); false when it adds nothing.
bool buildElement(const InterfaceHeatArgs& a, const PairTable& P, std::int32_t k, double h,
                  double Tr, InterfaceElement& E) {
  const std::int32_t t = P(k, cnp::type), S = P(k, cnp::slave);
  const bool radial = edge::radiusWeighted(a.IGEOTP);
  const int n = IFVL.NPNLST;
  E.resize(n);
  for (int i = 1; i <= n; ++i) E.nodes[std::size_t(i - 1)] = IFVL.PNLIST(i);
  std::vector<double> xy(std::size_t(2 * n), 0.0);
  for (int i = 1; i <= n; ++i)
    if (IFVL.PNLIST(i) <= a.NUMNP) xyOf(a.RZ, IFVL.PNLIST(i), &xy[std::size_t(2 * i - 2)]);
  if (t == cnp::nodeOnRigid) {
    HTCTP4(h, nodeWeight(a, S, P(k, 4), radial), Tr, E.K.data(), E.F.data());
    return true;
  }
  if (t == cnp::segmentOnRigid) {
    HTCTP5(h, &xy[0], &xy[2], radial, Tr, E.K.data(), E.F.data());
    return true;
  }
  if (t == cnp::segmentOnSegment || t == cnp::segmentOnRun)
    return n >= 4 && HTCTP2(h, t, xy.data(), n, radial, E.K.data());
  if (n != 3) return false;
  return HTCTP1(h, nodeWeight(a, S, P(k, 4), radial), xy.data(), E.K.data());
}

// The pass of a run with deformation, pair k whose nodes move: -dK T* into F, dK the change of
// the conductance with the geometry (weights, the slave points' local coordinates on a meshed
// master; the coefficient held), T* the theta level TN + theta DT of the mesh nodes and the
// die's temperature Tr at a die's reference node.
void movingPairLoad(const InterfaceHeatArgs& a, const PairTable& P, std::int32_t k, double h,
                    double Tr, const InterfaceElement& E) {
  const std::int32_t t = P(k, cnp::type), S = P(k, cnp::slave);
  const bool radial = edge::radiusWeighted(a.IGEOTP);
  const int n = static_cast<int>(E.nodes.size());
  std::vector<double> dK(std::size_t(n * (n + 1) / 2), 0.0);
  // The points of the list (the reference node of a die none) and their design velocities.
  std::vector<double> xy(std::size_t(2 * n), 0.0), dxy(std::size_t(2 * n), 0.0);
  for (int i = 0; i < n; ++i) {
    const std::int64_t node = E.nodes[std::size_t(i)];
    if (node < 1 || node > a.NUMNP) continue;
    xyOf(a.RZ, E.nodes[std::size_t(i)], &xy[std::size_t(2 * i)]);
    dxy[std::size_t(2 * i)] = a.SENSXY(2 * node - 1),
                        dxy[std::size_t(2 * i + 1)] = a.SENSXY(2 * node);
  }
  const auto weight = [&] {
    return slaveNodeWeightDX(BoundaryRows{a.BNDRY}, a.BNDNOD, a.RZ, a.SENSXY, S, P(k, 4), radial);
  };
  if (t == cnp::segmentOnSegment) {
    HTCTP2DX(h, xy.data(), dxy.data(), radial, dK.data());
  } else if (t == cnp::segmentOnRun) {
    HTCTP3DX(h, xy.data(), dxy.data(), n, radial, dK.data());
  } else if (t != cnp::nodeOnRigid && t != cnp::segmentOnRigid) {
    HTCTP1DX(h, nodeWeight(a, S, P(k, 4), radial), weight(), xy.data(), dxy.data(), dK.data());
  } else if (t == cnp::nodeOnRigid) {
    const double N[2] = {1.0, -1.0};
    OUTPRD(dK.data(), 2, h, N, weight());
  } else {
    const double Va[3] = {1.0, 0.0, -1.0}, Vb[3] = {0.0, 1.0, -1.0};
    SEGSMPDX(dK.data(), Va, Vb, 3, h, &xy[0], &xy[2], &dxy[0], &dxy[2], radial);
  }
  subtractPacked(a, E, dK, [&](std::int32_t node) {
    if (node < 1 || node > a.NUMNP) return Tr;
    return a.TN(node) + HTBC.THETA * (node <= a.DT.extent() ? a.DT(node) : 0.0);
  });
}

// The change of the heat-transfer coefficient of the pair of boundaries S and M with the
// design variable of a pass: with the interface coefficient as design variable (kind 22),
// 1 when row IDV of the interface design table names S and M (in either order) and the
// coefficient is the constant of their interface record; else 0. A coefficient of a table,
// a user routine or a window so named stops as not available: the design data name no
// derivatives of their values.
double coefficientChange(const InterfaceHeatArgs& a, std::int32_t S, std::int32_t M,
                         const InterfaceRecord& R, const ContactPoint& C) {
  OptTable& T = OPTIM1.DVIFC1;
  const std::int32_t k = OPTIM1.IDV;
  if (OPTIM1.IOPT(2) != 22 || k < 1 || k > T.rows) return 0.0;
  const std::int32_t b1 = T(3, k), b2 = T(4, k);
  if (!((S == b1 && M == b2) || (S == b2 && M == b1))) return 0.0;
  if (R.code(ifw::heatCode) < 0 || (a.windows.count > 0 && heatTransferWindow(a.windows, C) != 0))
    stopNotAvailable(
        "The design sensitivity of interface coefficients of user routines and windows");
  if (R.code(ifw::heatTable) != 0)
    stopNotAvailable("The design sensitivity of tabled interface heat-transfer coefficients");
  return 1.0;
}

// Whether the coefficient of record R reads the contact pressure (no user routine, window or
// table over the time).
bool readsPressure(const InterfaceHeatArgs& a, const InterfaceRecord& R, const ContactPoint& C) {
  const std::int32_t code = R.code(ifw::heatCode);
  return code < 0 || (R.code(ifw::heatTable) != 0 && code != 1) ||
         heatTransferWindow(a.windows, C) != 0;
}

// The SEGGAU weights' derivatives of the segment i -> j along SENSXY into dW.
void addWeightChange(const InterfaceHeatArgs& a, std::int32_t i, std::int32_t j,
                     std::vector<double>& dW) {
  double seg[4], dseg[4];
  xyOf(a.RZ, i, seg);
  xyOf(a.RZ, j, seg + 2);
  for (int k = 0; k < 2; ++k) {
    dseg[k] = a.SENSXY(2 * std::int64_t(i) - 1 + k);
    dseg[2 + k] = a.SENSXY(2 * std::int64_t(j) - 1 + k);
  }
  double dw1 = 0.0, dw2 = 0.0;
  SEGGAUDX(seg, dseg, dw1, dw2, a.IGEOTP);
  dW[std::size_t(i)] += dw1;
  dW[std::size_t(j)] += dw2;
}

// The pass of a run with deformation: the design derivatives of the contact weights of the
// nodes (NODCTW), as the contact update sums them: the Gauss weights (SEGGAU) of every slave
// segment of a pair on a rigid die whose interface flag is on go to its two nodes, once a
// segment but for a chain's closing one. Empty when a pair between meshes adds weights of its
// master run (not formed).
std::vector<double> contactWeightDerivatives(const InterfaceHeatArgs& a) {
  const PairTable P{a.CNPAIR};
  const BoundaryRows B{a.BNDRY};
  std::vector<double> dW(std::size_t(a.NUMNP) + 1, 0.0);
  std::vector<std::int32_t> counts(std::size_t(a.NUMNP) + 1, 0);
  const View<std::int32_t> count(counts.data() + 1, 1, a.NUMNP);
  for (std::int32_t r = 1; r <= a.NIFREC; ++r) {
    const std::int32_t t = P(r, cnp::type), S = P(r, cnp::slave);
    if (t == cnp::segmentOnSegment || t == cnp::segmentOnRun) return {};
    if (t != cnp::segmentOnRigid) continue;
    if (interfaceRecord(a.IFPAIR, a.pairWords, a.NUMBDY, S, P(r, cnp::master)).code(ifw::flag) == 0)
      continue;
    const std::int32_t s1 = nodeAt(a, S, P(r, 4)), s2 = nodeAt(a, S, P(r, 5));
    const std::int32_t nodes[2] = {s1, s2};
    weightSegments(s1, s2, nodes, 2, true, a.BNDNOD(B.firstNode(S)), count,
                   [&](std::int32_t i, std::int32_t j) { addWeightChange(a, i, j, dW); });
  }
  return dW;
}

// The design derivative of the normal traction NODTRC(2 s) = (t x F) / w of slave node s, w
// its weight and dw its design derivative (w 0: the plain force): the tangent t (NODTAN)
// turns by dt, the force F = w (Tt t + Tn n) (n = t turned a quarter, Tt and Tn its
// tractions) follows SENSFN.
double tractionDerivative(const InterfaceHeatArgs& a, double w, double dw, std::int32_t s,
                          const double dt[2]) {
  const std::int64_t j = 2 * std::int64_t(s);
  const double tx = a.NODTAN(j - 1), ty = a.NODTAN(j);
  const double Tt = a.NODTRC(j - 1), Tn = a.NODTRC(j), W = w != 0.0 ? w : 1.0;
  const double Fx = W * (Tt * tx - Tn * ty), Fy = W * (Tt * ty + Tn * tx);
  const double dFn = tx * a.SENSFN(j) - ty * a.SENSFN(j - 1) + (dt[0] * Fy - dt[1] * Fx);
  if (w == 0.0) return dFn;
  return (dFn - Tn * dw) / w;
}

// The entity words of entity e of die boundary b.
const double* dieEntity(const InterfaceHeatArgs& a, std::int32_t b, std::int32_t e) {
  return a.CRVENT.at(6 * std::int64_t(BoundaryRows{a.BNDRY}.firstEntity(b) - 1 + e - 1) + 1);
}

// Whether every entity of die boundary b is a line or an arc.
bool linesAndArcs(const InterfaceHeatArgs& a, std::int32_t b) {
  for (std::int32_t e = 1; e <= BoundaryRows{a.BNDRY}.entityCount(b); ++e)
    if (dieEntity(a, b, e)[0] != 1.0 && dieEntity(a, b, e)[0] != 2.0) return false;
  return true;
}

// The design derivative of the tangent of slave node s on entity e of die boundary b: an arc's
// turns as the node moves across it relative to the die (its design translation taken off); a
// line's holds.
void dieTangentDerivative(const InterfaceHeatArgs& a, std::int32_t b, std::int32_t e,
                          std::int32_t s, double dt[2]) {
  dt[0] = dt[1] = 0.0;
  if (e < 1 || e > BoundaryRows{a.BNDRY}.entityCount(b)) return;
  const double* ent = dieEntity(a, b, e);
  if (ent[0] != 2.0) return;
  const std::int64_t j = 2 * std::int64_t(s);
  const double X[2] = {a.RZ(j - 1), a.RZ(j)};
  const double dX[2] = {a.SENSXY(j - 1) - OPTIM1.DIEMOT.translationOf(OPTIM1.IDV, b, 1),
                        a.SENSXY(j) - OPTIM1.DIEMOT.translationOf(OPTIM1.IDV, b, 2)};
  arcTangentDerivative(ent, X, dX, dt);
}

// The design derivative of the normal traction of slave node i (0 or 1) of pair k on a rigid
// die: a node a segment pair gave a contact weight (NODCTW) has its force over that weight
// (dW); the node of a node pair without one its force over the weight of its node pair
// (nodePairWeight: the segments to its free neighbours). Its tangent is that of the entity
// the pair gives it.
double pairTractionDerivative(const InterfaceHeatArgs& a, const PairTable& P, std::int32_t k, int i,
                              std::int32_t s, const std::vector<double>& dW) {
  const bool node = P(k, cnp::type) == cnp::nodeOnRigid;
  double dt[2];
  dieTangentDerivative(a, P(k, cnp::master), node ? P(k, 5) : P(k, 6 + i), s, dt);
  if (!node || a.NODCTW(s) != 0.0)
    return tractionDerivative(a, a.NODCTW(s), dW[std::size_t(s)], s, dt);
  const NodePairWeight nw =
      nodePairWeight(BoundaryRows{a.BNDRY}, a.BNDNOD, a.RZ, a.user.NDCODE, a.user.NDOF,
                     P(k, cnp::slave), P(k, 4), a.IGEOTP, a.SENSXY);
  return tractionDerivative(a, nw.w > 0.0 ? nw.w : 0.0, nw.dw, s, dt);
}

// The pass of a run with deformation, pair k: the change of the record's coefficient tabled
// over the contact pressure of a slave segment s1 -> s2 (p = |(NODTRC(2 s1) + NODTRC(2 s2)) /
// 2|) or a slave node s (p = |NODTRC(2 s)|) on a rigid die of lines and arcs: the table's slope
// times the design derivative of p. Any other pair whose coefficient reads the pressure, a window
// or a user routine stops the pass.
double pressureChange(const InterfaceHeatArgs& a, const PairTable& P, std::int32_t k,
                      const InterfaceRecord& R, const ContactPoint& C,
                      const std::vector<double>*& dW, std::vector<double>& weights) {
  const std::int32_t code = R.code(ifw::heatCode), table = R.code(ifw::heatTable);
  const std::int32_t type = P(k, cnp::type);
  const bool node = type == cnp::nodeOnRigid;
  const bool built = code >= 0 && heatTransferWindow(a.windows, C) == 0 &&
                     (type == cnp::segmentOnRigid || (node && !a.user.NDCODE.empty())) &&
                     !a.SENSFN.empty() && !a.NODCTW.empty() && !a.NODTAN.empty() &&
                     !a.CRVENT.empty() && linesAndArcs(a, P(k, cnp::master));
  if (built && dW == nullptr) {
    weights = contactWeightDerivatives(a);
    dW = &weights;
  }
  if (!built || dW->empty())
    stopNotAvailable(
        "The design sensitivity of interface heat-transfer coefficients over the pressure, "
        "windows and user routines in runs with deformation");
  // As the coefficient reads it: a node past the tractions has none.
  double p = 0.0, dp = 0.0;
  const int count = node ? 1 : 2;
  for (int i = 0; i < count; ++i) {
    const std::int32_t s = C.nodes[i];
    if (2 * std::int64_t(s) > a.NODTRC.extent()) continue;
    p += a.NODTRC(2 * std::int64_t(s)) / count;
    dp += pairTractionDerivative(a, P, k, i, s, *dW) / count;
  }
  const double sign = (p > 0.0) - (p < 0.0);
  return tableSlope(a.TABDAT, a.TABDIR, table, std::fabs(p)) * sign * dp;
}

// A pass: the element of the coefficient's change dK into F as -dK T* (T* = TN + THETA DT at
// the mesh nodes), its die term (the element load) added.
void assembleCoefficientLoad(const InterfaceHeatArgs& a, const InterfaceElement& E) {
  const int n = static_cast<int>(E.nodes.size());
  auto Tstar = [&](int j) {
    const std::int32_t node = E.nodes[std::size_t(j - 1)];
    if (node < 1 || node > a.NUMNP) return 0.0;  // the die's share is in the element load
    const double dt = node <= a.DT.extent() ? a.DT(node) : 0.0;
    return a.TN(node) + HTBC.THETA * dt;
  };
  for (int i = 1; i <= n; ++i) {
    const std::int32_t node = E.nodes[std::size_t(i - 1)];
    const std::int32_t eq = node >= 1 && node <= a.NUMNP ? a.EQN(node) : 0;
    if (eq <= 0) continue;
    double f = E.F[std::size_t(i - 1)];
    for (int j = 1; j <= n; ++j)
      f -= E.K[std::size_t(packed(n, std::min(i, j), std::max(i, j)))] * Tstar(j);
    a.F(eq) += f;
  }
}

}  // namespace

void IFCHTC(const InterfaceHeatArgs& a) {
  const bool design = !a.SENSDT.empty();
  // The boundary conditions spend the node flags after every assembly: a sensitivity pass
  // marks its contact edges again from the same pairs, so that they exchange heat with their
  // partner and do not convect, as in the assembly it follows.
  IFMARK(a);
  const PairTable P{a.CNPAIR};
  InterfaceElement E;
  bool warned = false;
  // The contact weights' design derivatives, formed at the first pair that needs them.
  const std::vector<double>* dW = nullptr;
  std::vector<double> weights;
  for (std::int32_t k = 1; k <= a.NIFREC; ++k) {
    const std::int32_t t = P(k, cnp::type), S = P(k, cnp::slave), M = P(k, cnp::master);
    if (t == cnp::derivedRun || t < 1 || t > cnp::segmentOnRigid) continue;
    const bool rigid = t == cnp::nodeOnRigid || t == cnp::segmentOnRigid;
    double Tr = 0.0;
    if (rigid && !dieTemperature(a, M, Tr)) {
      if (!warned && !design)
        writeFmt(IOUT,
                 "(' *** WARNING: no object holds die boundary',I5,'; its interface heat "
                 "transfer is left out')",
                 {M});
      warned = true;
      continue;
    }
    const View<std::int32_t> pair(&P(k, 1), 1, cnp::kWords);
    PAIRND(pair, a.BNDRY, a.BNDNOD, a.NUMNP);
    const SideProperties side = IFTPRP(a.RZ, a.TN, pair, a.BNDRY, a.mat);
    const int slaves =
        t == cnp::segmentOnRigid || t == cnp::segmentOnSegment || t == cnp::segmentOnRun ? 2 : 1;
    const std::int32_t slaveNodes[2] = {IFVL.PNLIST(1), IFVL.PNLIST(slaves)};
    ContactPointState st;
    st.time = a.time;
    st.pressure = slavePressure(a, slaveNodes, slaves);
    // The contact point as a user heat-transfer routine receives it.
    ContactPoint C;
    C.b1 = S;
    C.b2 = M;
    C.count = slaves;
    for (int i = 0; i < slaves; ++i) {
      C.nodes[i] = slaveNodes[i];
      xyOf(a.RZ, slaveNodes[i], C.xy[i]);
    }
    // The partner segment nearest the contact point, which the segment windows look up.
    if (a.windows.count > 0) {
      const double mid[2] = {0.5 * (C.xy[0][0] + C.xy[slaves - 1][0]),
                             0.5 * (C.xy[0][1] + C.xy[slaves - 1][1])};
      partnerSegment(BoundaryRows{a.BNDRY}, a.BNDNOD, a.RZ, M, mid, C.partner);
    }
    UserPointData user = a.user;
    user.pairEntry = &P(k, 1);
    user.element = side.slaveElement;
    C.user = &user;
    const InterfaceRecord R = interfaceRecord(a.IFPAIR, a.pairWords, a.NUMBDY, S, M);
    const HeatTransferCoefficient c = IFCOHT(R, a.TABDAT, a.TABDIR, st, C, a.windows);
    if (c.flag == 0) continue;
    if (!buildElement(a, P, k, c.h, Tr, E)) continue;
    if (design) {
      // In a run with deformation a coefficient over the pressure, a window or a user routine
      // changes with the design (the contact pressure and the geometry do); a constant one and
      // one over the time do not.
      double dh = 0.0;
      if (!a.SENSXY.empty() && readsPressure(a, R, C))
        dh = pressureChange(a, P, k, R, C, dW, weights);
      if (movingPair(a, P, k, E)) movingPairLoad(a, P, k, c.h, Tr, E);
      assembleDesignLoad(a, E);
      dh += coefficientChange(a, S, M, R, C);
      if (dh != 0.0 && buildElement(a, P, k, dh, Tr, E)) assembleCoefficientLoad(a, E);
    } else {
      assemble(a, E);
    }
  }
}

void IFCNOP(const MatrixStore& A, View<double> F, View<double> RZ) { (void)A, (void)F, (void)RZ; }

}  // namespace kal
