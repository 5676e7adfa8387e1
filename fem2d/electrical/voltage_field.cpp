/*
 * Solves for the nodal electric potential with the matrix, right-hand side and numbering of
 * another system, so it overwrites what those arrays held. ELVOLT drives the sequence: ELCASM
 * clears the system and adds the element matrices, ELCCNT adds the contact pairs, ELVBND and
 * ELSBND add edge currents to the right-hand side, and the solution goes to NODPOT. With segment
 * conditions the potential may then be shifted and current densities formed from it. Resistivity
 * travels through the shared word EMPRW.RESIST, which ELCOND must set for an element before ELCELM
 * or ELCDEN reads it.
 */
#include "fem2d/electrical/voltage_field.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "fem2d/boundary/edge_kernels.h"
#include "fem2d/common/blocks.h"
#include "fem2d/common/object_table.h"
#include "fem2d/common/run_stop.h"
#include "fem2d/common/solver_blocks.h"
#include "fem2d/common/stored_words.h"
#include "fem2d/common/table_helpers.h"
#include "fem2d/contact/contact_tables.h"
#include "fem2d/contact/interface_coefficients.h"
#include "fem2d/contact/interface_elements.h"
#include "fem2d/element/jacobian.h"
#include "fem2d/element/scalar_kernels.h"
#include "fem2d/material/blocks.h"
#include "fem2d/material/material_record.h"
#include "fem2d/material/tables.h"
#include "fem2d/solver/cg.h"
#include "fem2d/solver/equation_numbering.h"
#include "fem2d/solver/skyline.h"
#include "lib2d/format.h"
#include "lib2d/units.h"

namespace kal {

namespace {

// 1/sqrt(3), the abscissa of the two-point Gauss rule, whose weights are 1.
constexpr double kGauss = 0.57735026918963;
// Word 53 has two meanings: the resistivity itself when word 52 rounds to zero, otherwise the
// number of a table over temperature.
constexpr int kResistKind = 52, kResist = 53;  // material row words
// Words of the boundary-pair record read by the contact-resistance law.
constexpr int kResistMode = 20, kResistValue = 21, kResistNX = 49, kResistNY = 50;
// Stands in for 1/r when the contact resistance is zero or negative, so a perfect contact stays a
// large finite coupling.
constexpr double kDefaultConductance = 100000.0;

// XY interleaves the corners as x1, y1, x2, y2 and so on. T must start at zero because the corner
// temperatures are summed into it.
struct ElementData {
  std::int32_t nodes[4];
  double XY[8];
  double T = 0.0;
};

// Every element of the objects with temperature equations, its nodes, corners and mean
// temperature, the material memory of ELCOND reset per object.
template <class Fn>
void forConductingElements(const VoltageFieldArgs& a, std::int32_t& remembered, Fn fn) {
  for (std::int32_t k = 1; k <= a.NUMOBJ; ++k) {
    const std::int32_t e1 = objWord(a.OBJTBL, k, kObjFirstElem);
    const std::int32_t e2 = objWord(a.OBJTBL, k, kObjLastElem);
    if (objWord(a.OBJTBL, k, kObjThermal) == 0 || e1 == 0 || e2 < e1) continue;
    // No material numbered from 1 matches 0, so the first element of each object reloads its row.
    // That also renews the static kind word in ELCOND, which an earlier caller may have left at
    // another material's value.
    remembered = 0;
    for (std::int32_t e = e1; e <= e2; ++e) {
      ElementData d;
      for (int i = 0; i < 4; ++i) {
        // ELMCON is read as a flat list of four nodes per element: element 3, corner i = 0 is word
        // 4*2 + 0 + 1 = 9.
        const std::int32_t n = a.ELMCON(4 * std::int64_t(e - 1) + i + 1);
        d.nodes[i] = n;
        d.XY[2 * i] = a.RZ(2 * std::int64_t(n) - 1);
        d.XY[2 * i + 1] = a.RZ(2 * std::int64_t(n));
        d.T += 0.25 * a.NODTMP(n);
      }
      // Must run before fn, since the callbacks take the resistivity of this element from
      // EMPRW.RESIST and not from an argument.
      ELCOND(d.T, a.MATREC, remembered, a.ELMMAT(e), a.TABDAT, a.TABDIR);
      fn(e, k, d);
    }
  }
}

// A node number outside 1..NUMNP gives 0, the same value as a mesh node without an equation, so
// callers need only one test.
std::int32_t equationOf(const VoltageFieldArgs& a, std::int32_t n) {
  return n >= 1 && n <= a.NUMNP ? a.EQN(n) : 0;
}

// Load on a node without an equation is dropped, as there is no right-hand side word for it.
void addLoad(const VoltageFieldArgs& a, std::int32_t n, double v) {
  const std::int32_t e = equationOf(a, n);
  if (e > 0) a.F(e) += v;
}

// The equivalent nodal currents of an edge between nodes n1 and n2 with the densities v1, v2.
void edgeCurrent(const VoltageFieldArgs& a, std::int32_t n1, std::int32_t n2, double v1,
                 double v2) {
  const double XY[4] = {a.RZ(2 * std::int64_t(n1) - 1), a.RZ(2 * std::int64_t(n1)),
                        a.RZ(2 * std::int64_t(n2) - 1), a.RZ(2 * std::int64_t(n2))};
  const double V[2] = {v1, v2};
  double P[3], Fe[2];
  EDGLOD(a.IGEOTP, XY, V, P, Fe);
  addLoad(a, n1, Fe[0]);
  addLoad(a, n2, Fe[1]);
}

// Position p counts from 1 within the list of boundary b, hence the -1.
std::int32_t listNode(const BoundaryRows& B, View<std::int32_t> BNDNOD, std::int32_t b,
                      std::int32_t p) {
  return BNDNOD(B.firstNode(b) + p - 1);
}

}  // namespace

void ELCOND(double T, View<double> MATREC, std::int32_t& remembered, std::int32_t m,
            View<double> TABDAT, View<std::int32_t> TABDIR) {
  static std::int32_t kind = 0;
  View<double> row = materialRow(MATREC, m);
  // The row is read only on a change of material. In table mode RESIST briefly holds the table
  // number here, and the lookup below replaces it on every call because T differs between
  // elements.
  if (m != remembered) {
    kind = nearestWord(row(kResistKind));
    EMPRW.RESIST = row(kResist);
    remembered = m;
  }
  if (kind != 0) EMPRW.RESIST = tableValue(TABDAT, TABDIR, nearestWord(row(kResist)), T);
}

// KE holds one triangle of the symmetric matrix, 4*5/2 = 10 words, and is accumulated over the
// four Gauss points, so it has to be cleared first. F1 and F2 stay zero: the element itself has no
// current source.
void ELCELM(const double* XY, double* KE, double* F1, double* F2, std::int32_t IGEOTP,
            std::int32_t elem, std::int32_t obj) {
  for (int i = 0; i < 10; ++i) KE[i] = 0.0;
  for (int i = 0; i < 4; ++i) F1[i] = F2[i] = 0.0;
  const double c = 1.0 / EMPRW.RESIST;
  double CE[4];
  for (double s : {-kGauss, kGauss})
    for (double t : {-kGauss, kGauss}) {
      double N[4], D[8], DXJ = 0.0;
      JACQ4(XY, s, t, elem, IGEOTP, N, D, DXJ, obj);
      HTCKRN(N, D, c, DXJ, CE, 0.0, KE);
    }
}

void ELCASM(const VoltageFieldArgs& a) {
  for (std::int32_t i = 1; i <= a.NEQ; ++i) a.F(i) = 0.0;
  // DIAGAD(NEQ + 1) is one past the last matrix word, so the loop stops before it. The guard
  // avoids reading the addresses of an empty system.
  if (a.NEQ >= 1)
    for (std::int64_t i = 1; i < a.DIAGAD(a.NEQ + 1); ++i) a.A(i) = 0.0;
  std::int32_t remembered = 0;
  forConductingElements(a, remembered, [&](std::int32_t e, std::int32_t k, const ElementData& d) {
    double KE[10], F1[4], F2[4];
    ELCELM(d.XY, KE, F1, F2, a.IGEOTP, e, k);
    std::int32_t LM[4];
    for (int i = 0; i < 4; ++i) LM[i] = equationOf(a, d.nodes[i]);
    SKYASM(a.A, a.F, View<double>(KE, 1, 10), View<double>(F1, 1, 4), a.DIAGAD,
           View<std::int32_t>(LM, 1, 4), 4);
  });
}

ContactConductance ELCRES(View<std::int32_t> pair, View<double> IFPAIR, std::int64_t pairWords,
                          std::int32_t NUMBDY, View<double> BNDRY, View<std::int32_t> BNDNOD,
                          View<double> TABDAT, View<std::int32_t> TABDIR, View<double> NODTMP,
                          View<double> pressure, std::int64_t row) {
  ContactConductance c;
  const std::int32_t type = pair(cnp::type), J = pair(cnp::slave), K = pair(cnp::master);
  const InterfaceRecord R = interfaceRecord(IFPAIR, pairWords, NUMBDY, J, K);
  c.flag = R.code(ifw::flag);
  // A zero flag leaves h at 0 and skips the law, and forConductingPairs drops such a pair.
  if (c.flag == 0) return c;
  const BoundaryRows B{BNDRY};
  const std::int32_t mode = R.code(kResistMode);
  const bool nodeType = type == cnp::nodeOnSegment || type == cnp::nodeOnRigid || type < 0;
  const bool segmentType = type == cnp::segmentOnSegment || type == cnp::segmentOnRun;
  double r = R(kResistValue);
  if (mode != 0) {
    // Contact temperature: the slave node, or with a segment pair the mean of its two slave
    // and two master nodes (a segment on a rigid die: its two slave nodes).
    double Tc = 0.0;
    if (nodeType) {
      Tc = NODTMP(listNode(B, BNDNOD, J, pair(4)));
    } else if (segmentType) {
      Tc = 0.25 *
           (NODTMP(listNode(B, BNDNOD, J, pair(4))) + NODTMP(listNode(B, BNDNOD, J, pair(5))) +
            NODTMP(listNode(B, BNDNOD, K, pair(6))) + NODTMP(listNode(B, BNDNOD, K, pair(7))));
    } else {
      Tc =
          0.5 * (NODTMP(listNode(B, BNDNOD, J, pair(4))) + NODTMP(listNode(B, BNDNOD, J, pair(5))));
    }
    // The second value in the row of the node at list position p: with row = 2 and node 5 the word
    // is 2*4 + 2 = 10. A word past the end of the array counts as zero pressure, so a short or
    // empty array is accepted.
    auto p2 = [&](std::int32_t p) {
      const std::int64_t w = row * (listNode(B, BNDNOD, J, p) - 1) + 2;
      return w <= pressure.extent() ? pressure(w) : 0.0;
    };
    const bool single = type == cnp::nodeOnSegment || type == cnp::nodeOnRigid;
    const double pc =
        single ? std::fabs(p2(pair(4))) : std::fabs(0.5 * (p2(pair(4)) + p2(pair(5))));
    // With a nonzero mode this word is a table number, not a resistance. Mode 1 looks it up by
    // temperature, mode 2 by pressure, and other modes by both.
    const std::int32_t t = nearestWord(R(kResistValue));
    if (mode == 1)
      r = tableValue(TABDAT, TABDIR, t, Tc);
    else if (mode == 2)
      r = tableValue(TABDAT, TABDIR, t, pc);
    else
      r = tableValue2(TABDAT, TABDIR, t, Tc, pc, R.code(kResistNX), R.code(kResistNY));
  }
  // The law gives a resistance while the pair elements need a conductance: r = 0.002 gives h =
  // 500, and r = 0 gives the default 100000.
  c.h = r > 0.0 ? 1.0 / r : kDefaultConductance;
  return c;
}

void forConductingPairs(const VoltageFieldArgs& a,
                        const std::function<void(View<std::int32_t>, double)>& fn) {
  const PairTable P{a.CNPAIR};
  for (std::int32_t k = 1; k <= a.NIFREC; ++k) {
    if (P(k, cnp::type) == cnp::derivedRun) continue;
    // The view covers the record inside CNPAIR itself, so it is valid only as long as that table
    // stays in place.
    const View<std::int32_t> pair(&P(k, 1), 1, cnp::kWords);
    const ContactConductance c = ELCRES(pair, a.IFPAIR, a.pairWords, a.NUMBDY, a.BNDRY, a.BNDNOD,
                                        a.TABDAT, a.TABDIR, a.NODTMP, a.pressure, a.pressureRow);
    if (c.flag != 0) fn(pair, c.h);
  }
}

bool scalarPairElement(const ScalarPairArgs& a, View<std::int32_t> pair, double h,
                       std::vector<double>& K, std::vector<std::int32_t>& LM) {
  const std::int32_t t = pair(cnp::type);
  const bool radial = edge::radiusWeighted(a.IGEOTP);
  // PAIRND leaves the node list of this pair in the shared block IFVL, so the list has to be used
  // before another call replaces it.
  PAIRND(pair, a.BNDRY, a.BNDNOD, a.NUMNP);
  const int n = IFVL.NPNLST;
  if (n < 2) return false;
  // One packed triangle of the symmetric matrix: n = 4 nodes need 4*5/2 = 10 words.
  K.assign(std::size_t(n * (n + 1) / 2), 0.0);
  LM.assign(std::size_t(n), 0);
  std::vector<double> xy(std::size_t(2 * n), 0.0), Fe(std::size_t(n), 0.0);
  for (int i = 1; i <= n; ++i) {
    const std::int32_t node = IFVL.PNLIST(i);
    const bool mesh = node >= 1 && node <= a.NUMNP;
    // A node outside the mesh gets equation 0 and keeps the coordinates (0, 0), so RZ and EQN are
    // not read beyond their nodes.
    LM[std::size_t(i - 1)] = mesh ? a.EQN(node) : 0;
    if (mesh) {
      xy[std::size_t(2 * i - 2)] = a.RZ(2 * std::int64_t(node) - 1);
      xy[std::size_t(2 * i - 1)] = a.RZ(2 * std::int64_t(node));
    }
  }
  // Evaluated only in the branches for a single slave node; the segment branches work from the
  // coordinates instead.
  auto weight = [&] {
    return slaveNodeWeight(BoundaryRows{a.BNDRY}, a.BNDNOD, a.RZ, pair(cnp::slave), pair(4),
                           radial);
  };
  if (t == cnp::segmentOnSegment || t == cnp::segmentOnRun)
    return n >= 4 && HTCTP2(h, t, xy.data(), n, radial, K.data());
  // Against a rigid die: a conductance to the value 0 (the right-hand side is not used).
  if (t == cnp::nodeOnRigid) {
    HTCTP4(h, weight(), 0.0, K.data(), Fe.data());
    return true;
  }
  if (t == cnp::segmentOnRigid) {
    HTCTP5(h, &xy[0], &xy[2], radial, 0.0, K.data(), Fe.data());
    return true;
  }
  return n == 3 && HTCTP1(h, weight(), xy.data(), K.data());
}

void ELCCNT(const VoltageFieldArgs& a) {
  // Declared outside the callback so that the storage is reused from pair to pair; each pair sets
  // the sizes and contents anew.
  std::vector<double> K, Fe;
  std::vector<std::int32_t> LM;
  forConductingPairs(a, [&](View<std::int32_t> pair, double h) {
    const ScalarPairArgs sa{a.BNDRY, a.RZ, a.BNDNOD, a.EQN, a.NUMNP, a.IGEOTP};
    if (!scalarPairElement(sa, pair, h, K, LM)) return;
    const int n = static_cast<int>(LM.size());
    // The conductances bring no load of their own, since a rigid die is coupled to the value 0, so
    // a zero vector is assembled beside the matrix.
    Fe.assign(LM.size(), 0.0);
    SKYASM(a.A, a.F, View<double>(K.data(), 1, std::int64_t(K.size())),
           View<double>(Fe.data(), 1, n), a.DIAGAD, View<std::int32_t>(LM.data(), 1, n), n);
  });
}

void ELVBND(const VoltageFieldArgs& a) {
  const BoundaryRows B{a.BNDRY};
  for (std::int32_t b = 1; b <= a.NUMBDY; ++b) {
    const std::int32_t n = B.nodeCount(b);
    for (std::int32_t i = 1; i <= n - 1; ++i) {
      const std::int32_t p = listNode(B, a.BNDNOD, b, i), q = listNode(B, a.BNDNOD, b, i + 1);
      // Both ends must carry the current code. An edge with only one such node gets no current, so
      // a lone coded node adds nothing.
      if (a.ELECCD(p) != elc::current || a.ELECCD(q) != elc::current) continue;
      edgeCurrent(a, p, q, a.ELECBV(p), a.ELECBV(q));
    }
  }
}

void ELSBND(const VoltageFieldArgs& a) {
  const BoundaryRows B{a.BNDRY};
  for (std::int32_t k = 1; k <= a.NUMOBJ; ++k) {
    if (objWord(a.OBJTBL, k, kObjState) == 0) continue;
    const std::int32_t b1 = objWord(a.OBJTBL, k, kObjFirstBdy);
    for (std::int32_t b = b1; b <= objWord(a.OBJTBL, k, kObjLastBdy); ++b) {
      if (b < 1 || B.kind(b) == 1) continue;
      // Segment words run one ahead of the node list for each earlier boundary of the object: if
      // the second boundary starts at node word 11, its first segment is word 12.
      const std::int32_t n = B.nodeCount(b), j0 = B.firstNode(b) + (b - b1);
      for (std::int32_t i = 1; i <= n - 1; ++i) {
        const std::int32_t j = j0 + i - 1;
        // The extent test comes first so that SEGECD is not read past its end; segments beyond it
        // carry no condition.
        if (j > a.SEGECD.extent() || a.SEGECD(j) != elc::segmentCurrent) continue;
        const std::int32_t tab = a.SEGETB(j);
        if (tab < 0) {
          writeLine(IOUT, " *** ERROR: boundary segment " + std::to_string(j) +
                              " has the current-density table number " + std::to_string(tab) +
                              "; it must be 0 or a table");
          stopOnError(kStopInvalidValue);
        }
        // Table 0 means the constant value of the segment. Either way one density applies to both
        // ends, unlike ELVBND, where it may vary along the edge.
        const double v = tab == 0 ? a.SEGECV(j) : tableValue(a.TABDAT, a.TABDIR, tab, a.TIMNOW);
        edgeCurrent(a, listNode(B, a.BNDNOD, b, i), listNode(B, a.BNDNOD, b, i + 1), v, v);
      }
    }
  }
}

void ELVSFT(std::int32_t NUMNP, View<double> NODPOT, View<std::int32_t> ELECCD) {
  // One electrode node fixes the level of the potential, so nothing may be shifted. Nodes coded
  // heldOnly do not stop the shift.
  for (std::int32_t n = 1; n <= NUMNP; ++n)
    if (ELECCD(n) == elc::electrode) return;
  double low = 1.0e100;
  for (std::int32_t n = 1; n <= NUMNP; ++n) low = std::min(low, NODPOT(n));
  // Subtracting one constant from all nodes leaves the gradients, and so the currents, unchanged:
  // potentials -2, 1 and 3 become 0, 3 and 5.
  for (std::int32_t n = 1; n <= NUMNP; ++n) NODPOT(n) -= low;
}

void ELCDEN(const double* XY, double* J, const double* phi, std::int32_t IGEOTP, std::int32_t elem,
            std::int32_t obj) {
  const double c = 1.0 / EMPRW.RESIST;
  double gx = 0.0, gy = 0.0;
  for (double s : {-kGauss, kGauss})
    for (double t : {-kGauss, kGauss}) {
      double N[4], D[8], DXJ = 0.0;
      JACQ4(XY, s, t, elem, IGEOTP, N, D, DXJ, obj);
      for (int i = 0; i < 4; ++i) gx += D[2 * i] * phi[i], gy += D[2 * i + 1] * phi[i];
    }
  // The gradients were summed over four points, so dividing by 4 gives their mean. DXJ is left
  // out, which makes this a plain mean and not one weighted by volume.
  J[0] = -c * gx / 4.0;
  J[1] = -c * gy / 4.0;
}

void ELCURR(const VoltageFieldArgs& a) {
  std::int32_t remembered = 0;
  // The walk sets the resistivity again for each element, because EMPRW.RESIST holds only the
  // latest one after assembly.
  forConductingElements(a, remembered, [&](std::int32_t e, std::int32_t k, const ElementData& d) {
    double phi[4], J[2];
    for (int i = 0; i < 4; ++i) phi[i] = a.NODPOT(d.nodes[i]);
    ELCDEN(d.XY, J, phi, a.IGEOTP, e, k);
    // Two words per element: element 3 fills words 5 and 6.
    a.ELMCUR(2 * std::int64_t(e) - 1) = J[0];
    a.ELMCUR(2 * std::int64_t(e)) = J[1];
  });
}

void ELVOLT(const VoltageFieldArgs& a) {
  // Has to come first, because it zeroes the matrix and right-hand side that the next calls add
  // to.
  ELCASM(a);
  ELCCNT(a);
  ELVBND(a);
  if (a.segments) ELSBND(a);
  // NODPOT still holds the prescribed potentials here. The solution overwrites them further down,
  // so the conditions must be applied before that and after all contributions are assembled.
  FIXPEN(a.A, a.F, a.DIAGAD, a.NUMNP, a.NODPOT, a.ELECCD, a.EQN, 2, 0);
  // Cleared before the solve so that a flag left by an earlier solution is not taken for a
  // singular system here.
  DMPCTL.PIVFLG = 0;
  SKYSOL(a.A, a.F, a.DIAGAD, a.NEQ, 0);
  if (DMPCTL.PIVFLG != 0) {
    // With damping on the solver reports a zero pivot and returns: no potential exists.
    DMPCTL.PIVFLG = 0;
    writeLine(IOUT, " *** ERROR: the electric potential system is singular: every conducting");
    writeLine(IOUT, "     object needs an electrode node or a conducting contact.");
    stopOnError(kStopSingularSystem);
  }
  // SKYSOL leaves the solution in F, in equation order. Nodes without an equation keep the
  // potential they came in with.
  for (std::int32_t n = 1; n <= a.NUMNP; ++n)
    if (a.EQN(n) > 0) a.NODPOT(n) = a.F(a.EQN(n));
  // Both calls read the new NODPOT, so they must follow the copy above. Without segment conditions
  // ELMCUR is left untouched.
  if (a.segments) {
    ELVSFT(a.NUMNP, a.NODPOT, a.ELECCD);
    ELCURR(a);
  }
  if (!a.quiet) writeFmt(IOUT, "(/,' VOLTAGE CALCULATION DONE ',/)");
}

}  // namespace kal
