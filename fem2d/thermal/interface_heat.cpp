#include "fem2d/thermal/interface_heat.h"

#include <cmath>

#include "fem2d/boundary/edge_kernels.h"
#include "fem2d/common/object_record.h"
#include "fem2d/common/object_table.h"
#include "fem2d/common/run_stop.h"
#include "fem2d/contact/contact_tables.h"
#include "fem2d/contact/friction_terms.h"
#include "fem2d/contact/interface_coefficients.h"
#include "fem2d/solver/skyline.h"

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

void assemble(const InterfaceHeatArgs& a, double* K, double* F, const std::int32_t* nodes, int n) {
  std::int32_t LM[3] = {0, 0, 0};
  for (int i = 0; i < n; ++i) LM[i] = nodes[i] >= 1 && nodes[i] <= a.NUMNP ? a.EQN(nodes[i]) : 0;
  SKYASM(a.A, a.F, View<double>(K, 1, n * (n + 1) / 2), View<double>(F, 1, n), a.DIAGAD,
         View<std::int32_t>(LM, 1, n), n);
}

void xyOf(const InterfaceHeatArgs& a, std::int32_t n, double P[2]) {
  P[0] = a.RZ(2 * std::int64_t(n) - 1);
  P[1] = a.RZ(2 * std::int64_t(n));
}

}  // namespace

void OUTPRD(double* K, int n, double c, const double* v, double w) {
  int k = 0;
  for (int i = 0; i < n; ++i)
    for (int j = i; j < n; ++j) K[k++] += c * w * v[i] * v[j];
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
  const double L = std::hypot(P2[0] - P1[0], P2[1] - P1[1]);
  const double s[3] = {0.0, 0.5, 1.0}, wt[3] = {L / 6.0, 4.0 * L / 6.0, L / 6.0};
  for (int g = 0; g < 3; ++g) {
    const double N[3] = {1.0 - s[g], s[g], -1.0};
    const double r = radial ? P1[0] + s[g] * (P2[0] - P1[0]) : 1.0;
    OUTPRD(K, 3, h, N, wt[g] * r);
  }
  F[0] = -K[2] * Tr;  // K(1,3)
  F[1] = -K[4] * Tr;  // K(2,3)
  F[2] = 0.0;
}

void IFCHTC(const InterfaceHeatArgs& a) {
  const PairTable P{a.CNPAIR};
  for (std::int32_t k = 1; k <= a.NIFREC; ++k) {
    const std::int32_t t = P(k, cnp::type);
    if (t != cnp::derivedRun && t != cnp::nodeOnRigid && t != cnp::segmentOnRigid)
      stopNotAvailable("Heat transfer between meshed objects in contact");
  }
  IFMARK(a);
  const bool radial = edge::radiusWeighted(a.IGEOTP);
  std::int32_t owner = 0;
  for (std::int32_t k = 1; k <= a.NIFREC; ++k) {
    const std::int32_t t = P(k, cnp::type), S = P(k, cnp::slave), M = P(k, cnp::master);
    if (t == cnp::derivedRun) continue;
    if (const std::int32_t u = ownerOf(a, M); u > 0) owner = u;
    if (owner == 0) continue;  // no object holds the die boundary: no die temperature
    const double Tr = a.OBJREC(orec::temperature + a.OBJREC.ld() * (owner - 1));
    const std::int32_t n = boundaryCount(a, S), q = P(k, 4);
    std::int32_t nodes[3] = {nodeAt(a, S, q), 0, 0};
    const int count = t == cnp::nodeOnRigid ? 1 : 2;
    if (count == 2) nodes[1] = nodeAt(a, S, P(k, 5));
    ContactPointState st;
    st.time = a.time;
    st.pressure = slavePressure(a, nodes, count);
    const HeatTransferCoefficient c =
        IFCOHT(interfaceRecord(a.IFPAIR, a.pairWords, a.NUMBDY, S, M), a.TABDAT, a.TABDIR, st);
    if (c.flag == 0) continue;
    double K[6], F[3];
    if (t == cnp::nodeOnRigid) {
      const std::int32_t prev = q == 1 ? n - 1 : q - 1, next = q + 1 > n ? 2 : q + 1;
      double A[2], B[2];
      xyOf(a, nodeAt(a, S, prev), A);
      xyOf(a, nodeAt(a, S, next), B);
      HTCTP4(c.h, SEGWGT(A[0], A[1], B[0], B[1], radial), Tr, K, F);
    } else {
      double P1[2], P2[2];
      xyOf(a, nodes[0], P1);
      xyOf(a, nodes[1], P2);
      HTCTP5(c.h, P1, P2, radial, Tr, K, F);
    }
    nodes[count] = a.NUMNP + M;  // the die's reference node: no temperature equation
    assemble(a, K, F, nodes, count + 1);
  }
}

}  // namespace kal
