#include "fem2d/contact/pair_builders.h"

#include <algorithm>
#include <cmath>

#include "fem2d/common/blocks.h"
#include "fem2d/common/contact_blocks.h"
#include "fem2d/common/optimisation_blocks.h"
#include "fem2d/contact/contact_checks.h"
#include "fem2d/contact/contact_sensitivity.h"
#include "fem2d/geometry/blocks.h"
#include "fem2d/geometry/projections.h"
#include "fem2d/geometry/searches.h"
#include "fem2d/geometry/vectors.h"
#include "lib2d/format.h"
#include "lib2d/units.h"

namespace kal {

void ADJLEN(const ContactData& M, const std::int32_t* list, std::int32_t N, std::int32_t p,
            double& length) {
  const std::int32_t prev = p == 1 ? N - 1 : p - 1;
  const std::int32_t next = p == N ? 2 : p + 1;
  const double* X = M.xy(list[p - 1]);
  const double a = pointDistance(X, M.xy(list[prev - 1]));
  const double b = pointDistance(M.xy(list[next - 1]), X);
  length = std::max(a, b);
}

bool contactsMaster(const ContactData& M, std::int32_t node, std::int32_t master, bool addBack) {
  for (int k = 1; k <= 2; ++k) {
    std::int32_t c = M.code(node, k);
    if (addBack && c < -100) c += 100;
    if (c == -master) return true;
  }
  return false;
}

namespace {

// The entity of slave position p on the master, the node moved onto it.
std::int32_t entityOf(const ContactData& M, const DetectionTables& T, std::int32_t S,
                      std::int32_t Mb, std::int32_t p, std::int32_t mode) {
  const std::int32_t* list = M.BNDNOD.at(M.bnd.firstNode(S));
  NearestEntity s;
  s.count = M.bnd.entityCount(Mb);
  s.ent = M.entities(Mb);
  s.entEnd = T.ENTEND.at(4 * std::int64_t(M.bnd.firstEntityWord(Mb) / 6) + 1);
  s.master = Mb;
  s.mode = mode;
  ADJLEN(M, list, M.bnd.nodeCount(S), p, s.Lr);
  double* X = M.xy(list[p - 1]);
  double foot[2] = {X[0], X[1]}, tangent[2] = {0.0, 0.0}, distance = 0.0;
  const std::int32_t e = NRENTS(s, foot, tangent, distance);
  // The coordinate sensitivities move with the node: in a sensitivity pass, and in the pair
  // search of an optimisation run onto an arc, where a node that slid along the tangent is
  // pulled back across it.
  const bool arc = e != 0 && entityAt(s.ent, e)[0] == 2.0;
  if (e != 0 && (contactSensitivityPass() || (arc && OPTIM1.sensitivities() && !M.SENNOD.empty())))
    footSensitivities(M, list[p - 1], Mb, e, X, foot, tangent);
  if (e != 0 && CNTW.IEPCON == 0) X[0] = foot[0], X[1] = foot[1];
  return e;
}

}  // namespace

void RIGPAR(const ContactData& M, const DetectionTables& T, const PairTable& P,
            std::int32_t& NIFREC, std::int32_t S, std::int32_t Mb, std::int32_t mode) {
  const std::int32_t N = M.bnd.nodeCount(S);
  const std::int32_t first = NIFREC + 1;
  auto contacting = [&](std::int32_t p) { return contactsMaster(M, M.node(S, p), Mb, true); };
  auto firstRecordHolds = [&](std::int32_t node) {
    if (NIFREC < first) return false;
    if (M.node(S, P(first, 4)) == node) return true;
    // Word 5 of a type 4 record is its entity, not a slave position.
    return P(first, cnp::type) == cnp::segmentOnRigid && M.node(S, P(first, 5)) == node;
  };
  std::int32_t p = N, ep = 0;
  bool known = false;      // position p has been searched (ep its entity)
  bool inSegment = false;  // p closed the last segment record
  while (p >= 1) {
    if (!known) {
      if (!contacting(p)) {
        --p;
        continue;
      }
      ep = entityOf(M, T, S, Mb, p, mode);
      known = true;
      inSegment = false;
    }
    const std::int32_t q = p - 1;
    if (q >= 1 && contacting(q)) {
      const std::int32_t eq = entityOf(M, T, S, Mb, q, mode);
      if (ep != 0 && eq != 0) {
        const std::int32_t np = M.node(S, p), nq = M.node(S, q);
        if (pointDistance(M.xy(np), M.xy(nq)) > 1.0E-15)
          appendPair(P, NIFREC, cnp::segmentOnRigid, S, Mb, p, q, ep, eq);
        else
          writeFmt(IOUT, "(' Zero Element Length Detected at Nodal Pair ',2I7)", {np, nq});
      }
      p = q, ep = eq, inSegment = true;
      continue;
    }
    if (!inSegment && ep != 0 && !firstRecordHolds(M.node(S, p)))
      appendPair(P, NIFREC, cnp::nodeOnRigid, S, Mb, p, ep, 0, 0);
    p = q;
    known = false;
  }
}

}  // namespace kal
