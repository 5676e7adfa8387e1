// Contact terms of the velocity iterations: the friction and penalty terms of every contact
// pair (IFCSTF), the ties of boundary nodes to their object's motion (ROTCON) and the
// automatic penalty number (PENNUM).
#include "fem2d/contact/contact_terms.h"

#include <array>
#include <cmath>
#include <utility>
#include <vector>

#include "fem2d/common/blocks.h"
#include "fem2d/common/contact_blocks.h"
#include "fem2d/common/die_words.h"
#include "fem2d/common/items.h"
#include "fem2d/common/run_stop.h"
#include "fem2d/common/solver_blocks.h"
#include "fem2d/common/stored_words.h"
#include "fem2d/contact/contact_sensitivity.h"
#include "fem2d/contact/contact_update.h"
#include "fem2d/contact/friction_tangent.h"
#include "fem2d/contact/interface_coefficients.h"
#include "fem2d/contact/pair_data.h"
#include "fem2d/contact/rigid_pair_terms.h"
#include "fem2d/contact/segment_run_sensitivity.h"
#include "fem2d/solver/skyline.h"
#include "lib2d/format.h"
#include "lib2d/units.h"

namespace kal {

// Ties each node coded 3 to its boundary's reference velocity with a penalty spring of stiffness
// PENVAL between two unknowns, the reference component and the node's own. Returns at once when
// there are no boundaries or no nodal codes; boundaries whose kind word is not 3 are passed over.
void ROTCON(StepArrays& A, const MatrixStore& SKYMAT, View<double> RHS, std::int32_t ITKIND,
            std::int32_t rhsOnly) {
  const std::int32_t numbdy = RSCE.NUMBDY(), numnp = RSCE.NUMNP();
  if (numbdy <= 0 || itemStart(item::NODCOD) <= 0) return;
  const std::int32_t ndof = rowLength(item::URZ) > 0 ? rowLength(item::URZ) : 2;
  View<double> RZ = ritem(item::RZ), URZ = ritem(item::URZ);
  View<std::int32_t> NODCOD = iitem(item::NODCOD), EQNNUM = iitem(item::EQNNUM),
                     BNDNOD = iitem(item::BNDNOD);
  const std::int64_t nmesh = std::int64_t(ndof) * numnp;
  const double P = SOLCTL.PENVAL();
  const bool tangent = ITKIND == 1;
  for (std::int32_t b = 1; b <= numbdy; ++b) {
    if (truncWord(A.BNDRY(dw::kind, b)) != 3) continue;
    const std::int32_t mode = nearestWord(A.BNDRY(dw::rotKind, b)),
                       f = truncWord(A.BNDRY(dw::firstNode, b)),
                       n = truncWord(A.BNDRY(dw::nodeCount, b));
    // In mode 0 only one component is tied, the one along the larger part of the direction: (0.9,
    // 0.1) gives 1, while equal parts give 2 because the comparison is strict.
    const int kStar = std::fabs(A.BNDRY(dw::dirY, b)) < std::fabs(A.BNDRY(dw::dirX, b)) ? 1 : 2;
    const double omega = GETP.IROL25() != 0 ? 0.0 : A.BNDRY(dw::omega, b);
    // Reference velocities follow the mesh velocities in URZ, ndof + 1 words per boundary. With 2
    // components and 100 nodes, boundary 2 starts after word 203, so its x velocity is word 204.
    const std::int64_t ref = nmesh + std::int64_t(ndof + 1) * (b - 1);
    // The loop ends one position before the end of the boundary's node list, so the last entry
    // gets no tie of its own.
    for (std::int32_t q = f; q <= f + n - 2; ++q) {
      const std::int32_t i = BNDNOD(q);
      const std::int64_t row = std::int64_t(ndof) * (i - 1);
      // Code 3 in either of the first two components is enough; which components are then tied
      // depends on the mode, not on which of them holds the 3.
      if (NODCOD(row + 1) != 3 && NODCOD(row + 2) != 3) continue;
      const double d[2] = {RZ(1, i) - A.BNDRY(dw::refX, b), RZ(2, i) - A.BNDRY(dw::refY, b)};
      // Velocity of the node from turning about the reference point: omega = 2 and an offset of
      // (3, 1) give (-2, 6). It enters the target V only when the mode is not 0.
      const double u[2] = {-omega * d[1], omega * d[0]};
      for (int k = 1; k <= 2; ++k) {
        if (mode == 0 && k != kStar) continue;
        const double V = URZ(ref + k) + (mode != 0 ? u[k - 1] : 0.0), v = URZ(row + k);
        std::array<std::int32_t, 2> LM = {EQNNUM(ref + k), EQNNUM(row + k)};
        std::array<double, 4> K = {P, -P, -P, P};
        std::array<double, 2> r{};
        if (tangent) {
          // Tangent iterations take minus the spring force at the current velocities: P = 100, V =
          // 2 and v = 1.5 give -50 on the reference and +50 on the node, which pulls the node
          // towards V.
          r = {-P * (V - v), P * (V - v)};
        } else {  // prescribed velocities (no equation) to the right-hand side
          // Otherwise the solve is for the velocities themselves, so only a component without an
          // equation contributes. A prescribed V = 2 with P = 100 puts +200 on the row of a free
          // node, which balances its stiffness P at v = 2.
          const double w[2] = {LM[0] != 0 ? 0.0 : V, LM[1] != 0 ? 0.0 : v};
          r = {-(K[0] * w[0] + K[2] * w[1]), -(K[1] * w[0] + K[3] * w[1])};
        }
        SKYMAT.add(RHS, View<double>(K.data(), 1, 4), View<double>(r.data(), 1, 2),
                   View<std::int32_t>(LM.data(), 1, 2), 2, rhsOnly);
      }
    }
  }
}

namespace {

// Edge nodes: the slave nodes that close a chain of contacting segments on rigid curves (the
// ends of segment pairs whose nodes are both in contact, met by only one segment).
std::vector<std::int32_t> edgeNodes(const ContactData& M, const PairTable& P) {
  std::vector<std::int32_t> list;
  // Every component is tested because the first code may be 100 for imposed sticking, which is
  // positive, while another component still holds the negative boundary number.
  auto inContact = [&](std::int32_t n) {
    for (int k = 1; k <= M.NDOF; ++k)
      if (M.code(n, k) < 0) return true;
    return false;
  };
  // Only the first NIFREC records are read; the derived records behind them would otherwise enter
  // the same nodes again.
  for (std::int32_t r = 1; r <= IFNM.NIFREC; ++r) {
    const std::int32_t t = P(r, cnp::type);
    if (t != cnp::segmentOnSegment && t != cnp::segmentOnRun && t != cnp::segmentOnRigid) continue;
    const std::int32_t S = P(r, cnp::slave);
    const std::int32_t a = M.node(S, P(r, 4)), b = M.node(S, P(r, 5));
    if (inContact(a) && inContact(b)) list.push_back(a), list.push_back(b);
  }
  std::vector<std::int32_t> edges;
  std::vector<char> mark(list.size(), 0);
  // Equal entries cancel two by two. Segments 1-2 and 2-3 give the list 1, 2, 2, 3; the two 2s are
  // marked, and 1 and 3 remain as edges. A node listed three times keeps one unmarked entry.
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (mark[i] == 1) continue;
    for (std::size_t j = i + 1; j < list.size(); ++j)
      if (list[j] == list[i]) {
        mark[i] = mark[j] = 1;
        break;
      }
  }
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (mark[i] == 1) continue;
    // From the 3500th edge on, further nodes are dropped with one message each and the run goes
    // on, so the list handed to the pair builders is then incomplete.
    if (edges.size() >= 3500) {
      writeFmt(IOUT, "(' NEDGND IS GREATER THAN 3500')");
      continue;
    }
    edges.push_back(list[i]);
  }
  return edges;
}

// Work arrays of the contact terms in one place.
struct ContactArrays {
  ContactData M;
  PairTable P;
  // NODTRC, NODTAN hold two words per node and NODCTW one; EFSTRS and EPSRAT are read by element
  // number.
  View<double> NODTRC{}, NODTAN{}, NODCTW{}, EFSTRS{}, EPSRAT{}, TABDAT{};
  View<std::int32_t> NODCTN{}, BNDELM{}, TABDIR{}, EQNNUM{}, SKYDIA{};
  // Number of mesh velocity words; the reference velocities and their equation numbers start at
  // the word after it.
  std::int64_t nmesh = 0;
};

ContactArrays contactArrays(StepArrays& A) {
  ContactArrays c{contactData(A), PairTable{A.RUNA}};
  c.NODTRC = ritem(item::NODTRC);
  c.NODTAN = ritem(item::NODTAN);
  c.NODCTW = ritem(item::NODCTW);
  c.EFSTRS = ritem(item::EFSTRS);
  c.EPSRAT = ritem(item::EPSRAT);
  c.TABDAT = ritem(item::TABDAT);
  c.NODCTN = iitem(item::NODCTN);
  c.BNDELM = iitem(item::BNDELM);
  c.TABDIR = iitem(item::TABDIR);
  c.EQNNUM = iitem(item::EQNNUM);
  c.SKYDIA = iitem(item::SKYDIA);
  c.nmesh = std::int64_t(c.M.NDOF) * c.M.NUMNP;
  return c;
}

// The data of a user friction routine that stay the same for every pair of the call.
UserPointData userPointData(const ContactArrays& c) {
  // An item that the model does not hold becomes an empty view, so it is never looked up by a
  // start word that is not there.
  auto held = [](item::RealItem k) { return itemStart(k) > 0 ? ritem(k) : View<double>(); };
  UserPointData U;
  U.NDCODE = c.M.NDCODE;
  U.RZ = c.M.RZ;
  U.URZ = c.M.URZ;
  U.NODBCV = held(item::NODBCV);
  U.NODUSV = held(item::NODUSV);
  U.NODDTM = held(item::NODDTM);
  U.NODTMP = held(item::NODTMP);
  U.usvRow = static_cast<std::int32_t>(rowLength(item::NODUSV));
  U.NDOF = c.M.NDOF;
  U.time = ADS2.TIMNOW;
  return U;
}

// The slave node or nodes of record r: one for node pairs, the slave segment otherwise.
ContactPoint contactPoint(const ContactArrays& c, std::int64_t r) {
  const ContactData& M = c.M;
  ContactPoint C;
  C.b1 = c.P(r, cnp::slave);
  const std::int32_t t = c.P(r, cnp::type), q = c.P(r, 5);
  C.nodes[0] = M.node(C.b1, c.P(r, 4));
  // A record whose fifth word is not a position of the slave's list is also treated as a single
  // node, so the second node is never read from outside the boundary. The pressure below uses the
  // same test.
  const bool one = t == cnp::nodeOnRigid || t == cnp::derivedRigid || t == cnp::nodeOnSegment ||
                   q < 1 || q > M.bnd.nodeCount(C.b1);
  C.count = one ? 1 : 2;
  if (!one) C.nodes[1] = M.node(C.b1, q);
  for (int k = 0; k < C.count; ++k)
    C.xy[k][0] = M.xy(C.nodes[k])[0], C.xy[k][1] = M.xy(C.nodes[k])[1];
  return C;
}

// Contact pressure of the contact point of record r from the nodal tractions.
double pointPressure(const ContactArrays& c, std::int64_t r) {
  const ContactData& M = c.M;
  const std::int32_t S = c.P(r, cnp::slave), t = c.P(r, cnp::type);
  const std::int32_t a = M.node(S, c.P(r, 4));
  const std::int32_t q = c.P(r, 5);
  if (t == cnp::nodeOnRigid || t == cnp::derivedRigid || t == cnp::nodeOnSegment || q < 1 ||
      q > M.bnd.nodeCount(S))
    return std::fabs(c.NODTRC(2 * std::int64_t(a)));
  const std::int32_t b = M.node(S, q);
  // The absolute value is taken after averaging, so normal tractions of opposite sign cancel: 3
  // and -5 give 1, not 4.
  return std::fabs(0.5 * (c.NODTRC(2 * std::int64_t(a)) + c.NODTRC(2 * std::int64_t(b))));
}

// Traction of a node pair: the tangential and normal force of the slave node over its
// tributary weight (the plain components when it has none).
void TRCNOD(const ContactArrays& c, std::int64_t r, View<double> NODFRC, std::int64_t frcRow) {
  const ContactData& M = c.M;
  const NodePairWeight nw = nodePairWeight(M.bnd, M.BNDNOD, M.RZ, M.NDCODE, M.NDOF,
                                           c.P(r, cnp::slave), c.P(r, 4), GETP.IGEOTP);
  const std::int32_t s = nw.node;
  const double w = nw.w;
  const double fx = NODFRC(frcRow * (s - 1) + 1), fy = NODFRC(frcRow * (s - 1) + 2);
  const double tx = c.NODTAN(2 * std::int64_t(s) - 1), ty = c.NODTAN(2 * std::int64_t(s));
  // The normal is the tangent turned a quarter turn anticlockwise, (-ty, tx). With tangent (1, 0),
  // force (3, -8) and weight 2 the stored tractions are 1.5 and -4.
  const double Tt = tx * fx + ty * fy, Tn = tx * fy - ty * fx;
  c.NODTRC(2 * std::int64_t(s) - 1) = w > 0.0 ? Tt / w : Tt;
  c.NODTRC(2 * std::int64_t(s)) = w > 0.0 ? Tn / w : Tn;
}

// Weights of a segment pair: the slave segment's Gauss weights go to both nodes once (a
// chain's closing segment is taken again); for a meshed master (types 2, 3) every segment of
// the master run adds its weights to its two nodes once.
void TRCWSG(const ContactArrays& c, std::int64_t r, const PairElement& E) {
  const ContactData& M = c.M;
  const std::int32_t S = c.P(r, cnp::slave);
  const bool rigid = c.P(r, cnp::type) == cnp::segmentOnRigid;
  // The master run is read from E.NL and E.m, so the record's element has to be built before this
  // call. NODCTN carries the counts from record to record and must be zeroed before the first one.
  weightSegments(M.node(S, c.P(r, 4)), M.node(S, c.P(r, 5)), E.NL.data(), E.m, rigid, M.node(S, 1),
                 c.NODCTN, [&](std::int32_t a, std::int32_t b) {
                   const double seg[4] = {M.xy(a)[0], M.xy(a)[1], M.xy(b)[0], M.xy(b)[1]};
                   double w1 = 0.0, w2 = 0.0;
                   // The limits -1 and 1 cover the whole segment. The weights are added up, since
                   // a node shared by two segments collects a part from each.
                   SEGGAU(seg, -1.0, 1.0, w1, w2, GETP.IGEOTP);
                   c.NODCTW(a) += w1;
                   c.NODCTW(b) += w2;
                 });
}

// Nodal tractions of the nodes that carry a contact weight.
void nodalTractions(const ContactArrays& c, View<double> NODFRC, std::int64_t frcRow) {
  for (std::int32_t i = 1; i <= c.M.NUMNP; ++i) {
    const double w = c.NODCTW(i);
    // Nodes without a summed weight keep what they have; this is how the tractions TRCNOD wrote
    // for node pairs survive this final sweep.
    if (w == 0.0) continue;
    const double fx = NODFRC(frcRow * (i - 1) + 1), fy = NODFRC(frcRow * (i - 1) + 2);
    // The count decides the meaning of the two words: below 2 they are the plain x and y
    // components, from 2 on the tangential and normal ones.
    if (c.NODCTN(i) < 2) {
      c.NODTRC(2 * std::int64_t(i) - 1) = fx / w;
      c.NODTRC(2 * std::int64_t(i)) = fy / w;
    } else {
      const double tx = c.NODTAN(2 * std::int64_t(i) - 1), ty = c.NODTAN(2 * std::int64_t(i));
      c.NODTRC(2 * std::int64_t(i) - 1) = (tx * fx + ty * fy) / w;
      c.NODTRC(2 * std::int64_t(i)) = (tx * fy - ty * fx) / w;
    }
  }
}

// The master's rotation: angular speed (0 under the geometric rotation of 2.5D rolling),
// rotation flag and centre.
void masterRotation(const ContactData& M, std::int32_t b, RigidPairInputs& in) {
  const double omega = GETP.IROL25() != 0 ? 0.0 : M.bnd.rows(32, b);
  // A master counts as not rotating only when word 31 is exactly 1 and the speed is zero; any
  // other value of word 31 sets the flag even at zero speed. The centre is zeroed when the flag is
  // off.
  in.rotates = !(M.bnd.rows(31, b) == 1.0 && omega == 0.0);
  in.centre[0] = in.rotates ? M.bnd.rows(34, b) : 0.0;
  in.centre[1] = in.rotates ? M.bnd.rows(35, b) : 0.0;
}

// The element of record r by its contact type.
bool buildPair(const PairTable& P, std::int64_t r, const RigidPairInputs& in, const FrictionLaw& L,
               PairElement& E) {
  // Derived records share the builder of the pair type they stem from. A type not listed builds
  // nothing, and the caller then assembles nothing for it.
  switch (P(r, cnp::type)) {
    case cnp::nodeOnSegment:
    case cnp::derivedRun: return FRCTP1(P, r, in, L, E);
    case cnp::segmentOnSegment:
    case cnp::segmentOnRun: return FRCTP2(P, r, in, L, E);
    case cnp::nodeOnRigid:
    case cnp::derivedRigid: return FRCTP4(P, r, in, L, E);
    case cnp::segmentOnRigid: return FRCTP5(P, r, in, L, E);
    case cnp::corner: return TIEPEN(P, r, in, L, E);
    default: return false;
  }
}

// A sensitivity pass: the pair's element vector becomes the design derivative of its
// residual, with the friction's part through its regularising velocity (from the sliding
// speeds of the increment before) and the design derivatives D of the law; the friction
// terms of the exact tangent that the matrix lacks are collected for the pass's solve.
void pairDesignLoad(const PairTable& P, std::int64_t r, const RigidPairInputs& in,
                    const FrictionLaw& L, const FrictionTangentInputs& T, const PairDesign& D,
                    PairElement& E) {
  const std::int32_t type = P(r, cnp::type);
  // The friction terms are taken while E still holds the element as built; the pseudo-load calls
  // below replace E.r by the design derivative.
  FrictionPassTerms friction;
  frictionPassTerms(P, r, in, L, T, E, friction);
  // Only the term is moved out; f, gLocal and load stay in place because they are still read at
  // the end.
  if (friction.hasTerm) FTANG.terms.push_back(std::move(friction.term));
  if (type == cnp::segmentOnRun)
    runSegmentPseudoLoad(P, r, in, L, D, E);
  else if (type == cnp::corner)
    tiePseudoLoad(E);
  else if (type == cnp::segmentOnRigid)
    segmentPairPseudoLoad(P, r, in, L, D, E);
  else if (type == cnp::segmentOnSegment)
    meshedSegmentPseudoLoad(P, r, in, L, D, E);
  else if (type == cnp::nodeOnSegment || type == cnp::derivedRun)
    meshedNodePseudoLoad(P, r, in, L, D, E);
  else
    nodePairPseudoLoad(P, r, in, L, D, E);
  // This correction and the friction load add to E.r, so both must follow the pseudo-load that
  // sets it.
  dieSpeedPseudoLoad(P, r, friction.f.data(), friction.gLocal.data(), E);
  for (int i = 0; i < E.N; ++i) E.r[std::size_t(i)] += friction.load[std::size_t(i)];
}

}  // namespace

// Runs over all pair records: finds the friction law of each, builds its element and assembles it
// into the matrix and right-hand side. With updateCode 1 nothing is assembled; the elements then
// only serve to find contact weights and nodal tractions.
void IFCSTF(StepArrays& A, const MatrixStore& SKYMAT, View<double> RHS, std::int32_t ITKIND,
            std::int32_t updateCode, std::int32_t rhsOnly) {
  if (IFNM.NIFTOT <= 0) return;
  ContactArrays c = contactArrays(A);
  const bool traction = updateCode == 1;
  View<double> NODFRC = ritem(item::NODFRC);
  const std::int64_t frcRow = rowLength(item::NODFRC) > 0 ? rowLength(item::NODFRC) : c.M.NDOF;
  if (traction)
    for (std::int32_t i = 1; i <= c.M.NUMNP; ++i) {
      // TRCWSG adds to these arrays, so a traction call has to start them from zero.
      c.NODCTW(i) = 0.0;
      c.NODTRC(2 * std::int64_t(i) - 1) = c.NODTRC(2 * std::int64_t(i)) = 0.0;
      c.NODCTN(i) = 0;
    }
  const std::vector<std::int32_t> edges = edgeNodes(c.M, c.P);

  RigidPairInputs in;
  in.M = &c.M;
  View<double> URZ = ritem(item::URZ);
  // This view is numbered from 1 at the first reference velocity, so the pair builders index it
  // without the mesh offset; EQNref is shifted in the same way and the two must stay in step.
  in.URZref = View<double>(URZ.at(c.nmesh + 1), 1, URZ.extent() - c.nmesh);
  in.EQNNUM = c.EQNNUM;
  in.EQNref = View<std::int32_t>(c.EQNNUM.at(c.nmesh + 1), 1, c.EQNNUM.extent() - c.nmesh);
  in.NODTAN = c.NODTAN;
  in.NODFRC = NODFRC;
  in.frcRow = frcRow;
  in.edges = &edges;
  in.IGEOTP = GETP.IGEOTP;
  in.traction = traction;

  const FrictionWindows windows = modelWindows();
  PairDataInputs pdIn;
  pdIn.NODBCV = ritem(item::NODBCV);
  pdIn.NODTMP = itemStart(item::NODTMP) > 0 ? ritem(item::NODTMP) : View<double>();
  pdIn.NODTRC = c.NODTRC;
  pdIn.URZref = in.URZref;
  pdIn.IGEOTP = GETP.IGEOTP;
  UserPointData user = userPointData(c);
  const double P0 = SOLCTL.PENVAL();
  // A sensitivity pass: the pseudo-loads of the pairs in place of their residuals.
  const bool design = contactSensitivityPass();
  if (design) checkContactSensitivity(c.P);
  const View<std::int32_t> ELMCON = design ? iitem(item::ELMCON) : View<std::int32_t>();
  // One element is reused for all records and kept between calls, so two calls must not overlap,
  // and its content counts only after the builder has filled it for the current record.
  static PairElement E;
  for (std::int32_t r = 1; r <= IFNM.NIFTOT; ++r) {
    const std::int32_t type = c.P(r, cnp::type);
    // Type -1 has two meanings: among the first NIFREC records it is a pair switched off, behind
    // them it is the run end of a segment pair and is built.
    if (type == cnp::derivedRun && r <= IFNM.NIFREC) continue;
    FrictionLaw L;
    // Derived records act with a tenth of the penalty: 1e8 becomes 1e7. The reduced value lives in
    // the law only.
    L.P = r > IFNM.NIFREC ? P0 / 10.0 : P0;
    L.residualMode = ITKIND == 1 ? 1 : 2;
    L.stiffnessSwitch = rhsOnly;
    L.pressureSwitch = CNTW.IPENFR;
    const std::int32_t S = c.P(r, cnp::slave), Mb = c.P(r, cnp::master);
    const InterfaceRecord R = interfaceRecord(c.M.IFPAIR, c.M.pairWords, c.M.NUMBDY, S, Mb);
    L.a0 = regularisingVelocity(R);
    masterRotation(c.M, Mb, in);
    const bool segmentPair =
        type == cnp::segmentOnRigid || type == cnp::segmentOnSegment || type == cnp::segmentOnRun;
    // The element is looked up at the slave position in word 5 for segment pairs and in word 4 for
    // node pairs. With the first node word at 11, position 3 reads BNDELM(13).
    const std::int32_t pos = segmentPair ? c.P(r, 5) : c.P(r, 4);
    const std::int32_t e = c.BNDELM(c.M.bnd.firstNode(S) + pos - 1);
    in.sbar = c.EFSTRS(e);
    ContactPointState st;
    st.pressure = pointPressure(c, r);
    st.time = ADS2.ILOCTM == 1 ? ADS2.TLOCAL : ADS2.TIMNOW;
    st.strainRate = c.EPSRAT(e);
    // Temperature, expansion and sliding are gathered only when the friction record or the windows
    // need them; otherwise the state keeps its initial values.
    if (needsPairData(R, windows)) {
      const PairData pd = IFPDAT(c.M, c.P, r, pdIn);
      st.temperature = 0.5 * (pd.tmp1 + pd.tmp2);
      st.expansion = pd.sexp;
      st.sliding = pd.slide;
    }
    FrictionCoefficients fc;
    ContactPoint point = contactPoint(c, r);
    user.pairEntry = &c.P(r, 1);
    user.element = e;
    point.user = &user;
    frictionCoefficients(R, c.TABDAT, c.TABDIR, st, windows, point, fc);
    // A zero flag drops the record altogether, for the tractions as well as for the assembly.
    if (fc.flag == 0) continue;
    L.type = fc.type;
    L.mu = fc.value;
    L.capE = fc.second;
    L.rateFlag = CNTW.IFPWFL;
    L.rateValue = CNTW.IFPWEX;
    const bool built = buildPair(c.P, r, in, L, E);
    // The pseudo-load routines start from an element built in residual mode 1, so a sensitivity
    // pass has to come with ITKIND 1.
    if (built && design && !traction) {
      // The derivative of the regularising velocity stays 0 when there is no friction value, which
      // spares the sliding speed derivative.
      FrictionTangentInputs T{ELMCON, e, 0.0};
      if (L.mu != 0.0)
        T.da0 = regularisingVelocityDerivative(R, slidingSpeedDerivative(c.M, S, Mb));
      PairDesign D;
      D.dsbar = flowStressDerivative(ELMCON, e);
      D.dmu = frictionValueDerivative(R, S, Mb, fc.type, windows);
      pairDesignLoad(c.P, r, in, L, T, D, E);
    }
    if (traction) {
      if (segmentPair)
        TRCWSG(c, r, E);
      else if (type != cnp::corner)
        TRCNOD(c, r, NODFRC, frcRow);
      continue;
    }
    if (!built) continue;
    PRSRHS(E, L.residualMode);
    SKYMAT.add(RHS, View<double>(E.K.data(), 1, E.N * E.N), View<double>(E.r.data(), 1, E.N),
               View<std::int32_t>(E.LM.data(), 1, E.N), E.N, rhsOnly);
    // Some pairs carry a second element block with its own equation numbers; it is added
    // separately and does not pass through PRSRHS here.
    if (E.Nc > 0)
      SKYMAT.add(RHS, View<double>(E.Kc.data(), 1, E.Nc * E.Nc), View<double>(E.rc.data(), 1, E.Nc),
                 View<std::int32_t>(E.LMc.data(), 1, E.Nc), E.Nc, rhsOnly);
  }
  SOLCTL.PENVAL() = P0;
  // This runs in every call, not just traction ones: between them it divides the current nodal
  // forces by the weights left by the last traction call.
  nodalTractions(c, NODFRC, frcRow);
}

// Sets the penalty to 1e5 times the largest diagonal magnitude among the components in contact:
// diagonals of 2e4 and -3e4 give 3e9. The matrix must already be assembled, and penalty terms
// already in it would count too.
void PENNUM(const MatrixStore& SKYMAT, View<std::int32_t> EQNNUM, View<std::int32_t> NODCOD,
            std::int32_t NDOF, std::int32_t NUMNP, double& penalty) {
  double largest = 0.0;
  const std::int64_t n = static_cast<std::int64_t>(NDOF) * NUMNP;
  for (std::int64_t i = 1; i <= n; ++i) {
    if (NODCOD(i) >= 0) continue;
    const std::int32_t e = EQNNUM(i);
    // Components without an equation have no diagonal to read.
    if (e <= 0) continue;
    largest = std::max(largest, std::fabs(SKYMAT.diagonal(e)));
  }
  // With no component in contact the result is 0, not the former penalty.
  penalty = 1.0e5 * largest;
}

}  // namespace kal
