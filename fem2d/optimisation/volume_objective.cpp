// Volume objective (code 13): the unfilled pockets between the free surface of the deformable
// objects and the dies. Every run of free boundary segments between two classified nodes (on
// a die, on the axis or held in one direction) is a candidate; one closed by the outline of
// the die both ends touch, or by the die and the line through a held end, counts with the
// signed size of the loop when that is positive.
#include <algorithm>
#include <cmath>
#include <vector>

#include "fem2d/common/blocks.h"
#include "fem2d/common/die_words.h"
#include "fem2d/common/object_table.h"
#include "fem2d/common/optimisation_blocks.h"
#include "fem2d/common/solver_blocks.h"
#include "fem2d/common/stored_words.h"
#include "fem2d/contact/contact_tables.h"
#include "fem2d/contact/pocket_status.h"
#include "fem2d/geometry/pocket_curves.h"
#include "fem2d/geometry/projections.h"
#include "fem2d/optimisation/objectives.h"

namespace kal {

namespace {

constexpr std::int32_t kFirstStretch = 10;

bool axisymmetric() { return GETP.IGEOTP == 1 || GETP.IGEOTP == 3; }

// Signed area of (origin, Q1, Q2), radius-weighted when axisymmetric, and its derivative.
double contribution(const double* Q1, const double* Q2) {
  const double A = 0.5 * (Q1[0] * Q2[1] - Q2[0] * Q1[1]);
  return axisymmetric() ? A * (Q1[0] + Q2[0]) / 3.0 : A;
}
double derivative(const double* Q1, const double* Q2, const double* d1, const double* d2) {
  const double A = 0.5 * (Q1[0] * Q2[1] - Q2[0] * Q1[1]);
  const double dA = 0.5 * (d1[0] * Q2[1] - Q1[1] * d2[0] + Q1[0] * d2[1] - Q2[0] * d1[1]);
  if (!axisymmetric()) return dA;
  return A * (d1[0] + d2[0]) / 3.0 + (Q1[0] + Q2[0]) / 3.0 * dA;
}
double pathContribution(const Polyline& pts) {
  double v = 0.0;
  for (std::size_t k = 0; k + 3 < pts.size(); k += 2) v += contribution(&pts[k], &pts[k + 2]);
  return v;
}

// One boundary: its list positions IBN .. IBN + NBN - 1 (the last repeating the first).
class Boundary {
 public:
  Boundary(const ObjectiveModel& m, std::vector<std::int32_t>& work, std::int32_t nbn,
           std::int32_t ibn)
      : m_(m), work_(work), nbn_(nbn), ibn_(ibn) {}

  // The boundary's pocket size and its design derivatives (dsum(k), k = 1..NDV).
  double evaluate(std::vector<double>& dsum);

 private:
  const ObjectiveModel& m_;
  std::vector<std::int32_t>& work_;  // segment codes and stretch numbers by list position
  std::int32_t nbn_, ibn_;
  std::vector<PocketNodeStatus> status_;  // by list position from IBN

  std::int32_t last() const { return ibn_ + nbn_ - 2; }  // the last segment's position
  const PocketNodeStatus& at(std::int32_t p) const {
    return status_[static_cast<std::size_t>(p - ibn_)];
  }
  std::int32_t& code(std::int32_t p) { return work_[static_cast<std::size_t>(p - 1)]; }
  const double* xy(std::int32_t p) const { return &m_.RZ(1, m_.BNDNOD(p)); }
  double workpiece(std::int32_t is, std::int32_t ie, std::vector<double>& d) const;
  bool dieEnd(std::int32_t die, std::int32_t p, std::int32_t& where) const;
  double alongDie(std::int32_t is, std::int32_t ie, std::int32_t die) const;
  double alongLine(std::int32_t is, std::int32_t ie, std::int32_t die, std::int32_t iend,
                   std::int32_t line, double coord) const;
  double stretch(std::int32_t is, std::int32_t ie, std::vector<double>& dsum) const;
};

// V1: the segments of the list from IS to IE (wrapping past the last one), with the
// derivatives of their contributions in d.
double Boundary::workpiece(std::int32_t is, std::int32_t ie, std::vector<double>& d) const {
  const std::int32_t ndv = OPTIM1.NDV();
  const bool sens = OPTIM1.sensitivities();
  double v = 0.0;
  auto segment = [&](std::int32_t p) {
    const std::int32_t na = m_.BNDNOD(p), nb = m_.BNDNOD(p + 1);
    v += contribution(&m_.RZ(1, na), &m_.RZ(1, nb));
    for (std::int32_t k = 1; sens && k <= ndv; ++k)
      d[k] += derivative(&m_.RZ(1, na), &m_.RZ(1, nb), &m_.SENNOD(2 * k - 1, na),
                         &m_.SENNOD(2 * k - 1, nb));
  };
  if (is < ie) {
    for (std::int32_t p = is; p < ie; ++p) segment(p);
  } else if (is > ie) {
    for (std::int32_t p = is; p <= last(); ++p) segment(p);
    for (std::int32_t p = ibn_; p < ie; ++p) segment(p);
  }
  return v;
}

// The entity of die `die` (a curve outline) under list position p from the contact pairs
// (type 4: word 5 when word 4 holds the position; type 5: word 6 or 7 for word 4 or 5).
bool Boundary::dieEnd(std::int32_t die, std::int32_t p, std::int32_t& where) const {
  const PairTable P{m_.CNPAIR};
  const std::int32_t pos = p - ibn_ + 1;
  where = 0;
  for (std::int64_t r = 1; r <= IFNM.NIFREC && r <= P.capacity(); ++r) {
    if (P(r, cnp::master) != die) continue;
    if (P(r, cnp::type) == cnp::nodeOnRigid && P(r, 4) == pos) where = P(r, 5);
    if (P(r, cnp::type) == cnp::segmentOnRigid) {
      if (P(r, 4) == pos) where = P(r, 6);
      if (P(r, 5) == pos) where = P(r, 7);
    }
  }
  return where != 0;
}

// The segment of the node polyline of die `die` nearest to point X (ties to the later one).
std::int32_t nearestSegment(const ObjectiveModel& m, std::int32_t die, const double* X) {
  const std::int32_t nb = truncWord(m.BNDRY(dw::nodeCount, die)),
                     fd = truncWord(m.BNDRY(dw::firstNode, die));
  double best = 1.0e10;
  std::int32_t seg = 0;
  for (std::int32_t j = 1; j <= nb - 1; ++j) {
    double q[2] = {X[0], X[1]}, len = 0.0, dist = 0.0, t = 0.0;
    PRJSEG(q, &m.RZ(1, m.BNDNOD(fd + j - 1)), &m.RZ(1, m.BNDNOD(fd + j)), len, dist, t, 1);
    if (std::fabs(dist) <= best) best = std::fabs(dist), seg = j;
  }
  return seg;
}

std::int32_t dieKind(const ObjectiveModel& m, std::int32_t die) {
  if (die < 1 || die > RSCE.NUMBDY()) return 0;
  return truncWord(m.BNDRY(dw::kind, die));
}

// V2 along die `die` from the node at IE to the node at IS.
double Boundary::alongDie(std::int32_t is, std::int32_t ie, std::int32_t die) const {
  const double *PE = xy(ie), *PS = xy(is);
  const std::int32_t kind = dieKind(m_, die);
  Polyline path;
  if (kind == 1) {
    const OutlineEntities o = outlineEntities(m_, die);
    if (o.count < 1) return 0.0;
    std::int32_t eE = 0, eS = 0;
    if (!dieEnd(die, ie, eE) || !dieEnd(die, is, eS)) {
      double dist = 0.0;
      NRSTEN(o.count, o.ent, PE, eE, GETP.IGEOTP, dist);
      NRSTEN(o.count, o.ent, PS, eS, GETP.IGEOTP, dist);
    }
    if (eE == 0 || eS == 0) return 0.0;
    PKTSEG(o.ent, o.count, eE, eS, PE, PS, path);
  } else if (kind == 2 || kind == 3) {
    const std::int32_t nb = truncWord(m_.BNDRY(dw::nodeCount, die)),
                       fd = truncWord(m_.BNDRY(dw::firstNode, die));
    const std::int32_t jE = nearestSegment(m_, die, PE), jS = nearestSegment(m_, die, PS);
    if (jE == 0 || jS == 0) return 0.0;
    PKTCPY(m_.RZ, m_.BNDNOD, fd, nb, jE, jS, PE, PS, path);
  } else {
    return 0.0;
  }
  return pathContribution(path);
}

// V2 along die `die` and the line x = coord (line 1) or y = coord (line 2) through the held
// node (at IE when iend is 1, at IS when it is 2).
double Boundary::alongLine(std::int32_t is, std::int32_t ie, std::int32_t die, std::int32_t iend,
                           std::int32_t line, double coord) const {
  const double *PE = xy(ie), *PS = xy(is);
  const std::int32_t kind = dieKind(m_, die);
  const std::int32_t dieP = iend == 1 ? is : ie;  // the end on the die
  std::vector<double> own;
  const double* ent = nullptr;
  std::int32_t ne = 0, e = 0;
  if (kind == 1) {
    const OutlineEntities o = outlineEntities(m_, die);
    ent = o.ent;
    ne = o.count;
    if (ne < 1) return 0.0;
    if (!dieEnd(die, dieP, e)) {
      double dist = 0.0;
      NRSTEN(ne, ent, xy(dieP), e, GETP.IGEOTP, dist);
    }
  } else if (kind == 2 || kind == 3) {
    const std::int32_t nb = truncWord(m_.BNDRY(dw::nodeCount, die)),
                       fd = truncWord(m_.BNDRY(dw::firstNode, die));
    own = segmentEntities(m_.RZ, m_.BNDNOD, fd, nb);
    ent = own.data();
    ne = nb - 1;
    e = nearestSegment(m_, die, xy(dieP));
  } else {
    return 0.0;
  }
  if (e == 0 || ne < 1) return 0.0;
  std::int32_t hit = 0;
  PKTHIT(ne, ent, e, coord, line, iend == 1 ? 1 : 2, hit);
  if (hit == 0) return 0.0;
  Polyline path;
  if (iend == 1)
    PKTDSC(ent, ne, hit, e, PE, PS, path, coord, line, 1);
  else
    PKTDSC(ent, ne, e, hit, PE, PS, path, coord, line, 2);
  return pathContribution(path);
}

// The pocket of the stretch from IS to IE: -(V1 + V2) when positive (its derivative added to
// dsum), else 0; stretches between different dies, or without a held end on a line that meets
// the die, count nothing.
double Boundary::stretch(std::int32_t is, std::int32_t ie, std::vector<double>& dsum) const {
  const PocketNodeStatus &a = at(is), &b = at(ie);
  std::vector<double> d(dsum.size(), 0.0);
  double v1 = 0.0, v2 = 0.0;
  if (const std::int32_t die = commonDie(a, b); die != 0) {
    v1 = workpiece(is, ie, d);
    v2 = alongDie(is, ie, die);
  } else {
    const bool heldA = a.s > 0 && (b.sx < 0 || b.sy < 0);
    const bool heldB = b.s > 0 && (a.sx < 0 || a.sy < 0);
    if (!(heldA || heldB) || (a.s > 0 && b.s > 0)) return 0.0;
    const std::int32_t other = (heldA ? b : a).die();
    const std::int32_t iend = heldA ? 2 : 1;
    const std::int32_t line = (heldA ? a.s : b.s) == 1 ? 1 : 2;
    const double coord = xy(heldA ? is : ie)[line - 1];
    std::int32_t found = 0;
    PKTBND(m_.BNDNOD, m_.RZ, m_.BNDRY, m_.CRVENT, coord, other, line, found);
    if (found <= 0) return 0.0;
    v1 = workpiece(is, ie, d);
    v2 = alongLine(is, ie, other, iend, line, coord);
  }
  const double v = -(v1 + v2);
  if (v <= 0.0) return 0.0;  // no pocket: its size and derivative stay out
  for (std::size_t k = 1; k < dsum.size(); ++k) dsum[k] += d[k];
  return v;
}

double Boundary::evaluate(std::vector<double>& dsum) {
  // 1.-2. Node status; no pocket without a die, or with one die and no held node.
  const std::int32_t ndof = static_cast<std::int32_t>(m_.NODCOD.ld());
  for (std::int32_t p = ibn_; p <= ibn_ + nbn_ - 1; ++p)
    status_.push_back(pocketNodeStatus(m_.RZ, m_.URZ, m_.NODCOD, ndof, m_.BNDNOD(p)));
  if (!pocketPossible(status_)) return 0.0;
  // 3.-5. Segment codes; the free stretches numbered from the first free segment that starts
  // at a classified node.
  for (std::int32_t p = ibn_; p <= last(); ++p) code(p) = pocketSegmentStatus(at(p), at(p + 1));
  std::int32_t start = 0;
  for (std::int32_t p = ibn_; p <= last() && start == 0; ++p)
    if (code(p) == 0 && at(p).s != 0) start = p;
  if (start == 0) return 0.0;
  std::vector<std::int32_t> order;
  for (std::int32_t q = start; q <= last(); ++q) order.push_back(q);
  for (std::int32_t q = ibn_; q < start; ++q) order.push_back(q);
  std::int32_t N = kFirstStretch;
  for (std::int32_t q : order)
    if (code(q) == 0) {
      code(q) = N;
      if (at(q + 1).s != 0) ++N;
    }
  if (N - kFirstStretch < 1) return 0.0;
  // 6. Each stretch closed along a die, or along a die and a held line.
  double total = 0.0;
  for (std::int32_t s = kFirstStretch; s < N; ++s) {
    std::int32_t first = 0, lastPos = 0;
    for (std::int32_t q : order)
      if (code(q) == s) {
        if (first == 0) first = q;
        lastPos = q;
      }
    if (first != 0) total += stretch(first, lastPos == last() ? ibn_ : lastPos + 1, dsum);
  }
  return total;
}

}  // namespace

void OBJVOL(const ObjectiveModel& m, const ObjectiveTail& t) {
  OPTIM1.zeroObjective();
  const std::int32_t ndv = OPTIM1.NDV();
  std::vector<std::int32_t> work(
      static_cast<std::size_t>(std::max<std::int64_t>(m.BNDNOD.extent(), 0)), 0);
  std::vector<double> dsum(static_cast<std::size_t>(ndv) + 1, 0.0);
  double total = 0.0;
  for (std::int32_t obj = 1; obj <= RSCE.NUMOBJ(); ++obj) {
    const std::int32_t type = objWord(m.OBJTBL, obj, kObjType);
    if (objWord(m.OBJTBL, obj, kObjState) != 1 || type < kPlastic || type > kElastoPlastic)
      continue;
    for (std::int32_t ib = objWord(m.OBJTBL, obj, kObjFirstBdy);
         ib >= 1 && ib <= objWord(m.OBJTBL, obj, kObjLastBdy); ++ib) {
      const std::int32_t nbn = truncWord(m.BNDRY(dw::nodeCount, ib)),
                         ibn = truncWord(m.BNDRY(dw::firstNode, ib));
      if (nbn < 2 || ibn < 1 || ibn - 1 + nbn > m.BNDNOD.extent()) continue;
      total += Boundary(m, work, nbn, ibn).evaluate(dsum);
    }
  }
  const bool sens = OPTIM1.sensitivities();
  OPTIM1.OBJVAL(0) = total;
  for (std::int32_t k = 1; sens && k <= ndv; ++k) OPTIM1.OBJVAL(k) = -dsum[k];
  if (t.kind == 2) {
    OPTIM1.OBJVAL(0) = scaledBy(OPTIM1.OBJVAL(0) - t.ref, t.ref);
    for (std::int32_t k = 1; sens && k <= ndv; ++k)
      OPTIM1.OBJVAL(k) = scaledBy(OPTIM1.OBJVAL(k), t.ref);
  }
  writeObjective(t);
}

}  // namespace kal
