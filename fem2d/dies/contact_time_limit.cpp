// Contact-time limit of the time step: for every free boundary node, the time after which
// it reaches a die outline (or another boundary) of its tested pairs; the smallest time
// lowers the candidate increment, a time of 0 or below sends the pass back for another
// solve with the node put into contact.
#include <algorithm>
#include <cmath>
#include <vector>

#include "fem2d/common/blocks.h"
#include "fem2d/common/contact_blocks.h"
#include "fem2d/common/control_blocks.h"
#include "fem2d/common/object_table.h"
#include "fem2d/dies/boundary_contact_time.h"
#include "fem2d/dies/die_contact_time.h"
#include "fem2d/dies/die_record.h"
#include "fem2d/dies/press_updates.h"
#include "fem2d/dies/time_step_criteria.h"
#include "fem2d/element/object_table.h"
#include "fem2d/geometry/vectors.h"

namespace kal {

namespace {

// Turns the contact times of the boundary nodes into a limit on the time step. DTCONT first has
// AXSMRK mark nodes on the axis, then runs through the tested boundary pairs: targets of kind 1 or
// 2 go node by node through OUTTIM to DIETIM, other targets through boundaryTarget to BDYTIM. Both
// paths share DTNODE and NODBDY, where the smallest magnitude wins whichever pair it came from.
// DTNODE is not reset here, so its values on entry act as bounds and also take part in the final
// decision.
struct ContactTimeArgs {
  View<double> BNDRY, CRVENT, RZ, URZ, DTNODE;
  View<std::int32_t> BDYNOD, NODCOD, NODBDY, NODSMK;
  const std::vector<std::int32_t>& axis;
  std::int32_t axisThreshold;
};

// The outline rule of one node g of a source boundary against outline c.
void OUTTIM(const ContactTimeArgs& a, std::int32_t g, std::int32_t c, std::int32_t& flag) {
  // The marks are 0 or 1, so the threshold 2, used when the control word is 0, lets every node
  // through, while 1 drops the marked nodes.
  if (a.axis[std::size_t(g)] >= a.axisThreshold) return;
  // The list may be shorter than the node range; nodes beyond its end count as unmarked.
  if (g <= a.NODSMK.extent() && a.NODSMK(g) >= 1) return;
  const std::int32_t p = a.NODCOD(1, g), q = a.NODCOD(2, g);
  if (p == -c || q == -c) return;
  // A node with both directions coded is tested only if both hold the same negative code. Against
  // c = 3, (-4,-4) goes on, while (-4,-5), (1,-4) and (1,1) return.
  if (p != 0 && q != 0 && !(p < 0 && p == q)) return;
  DieMotion die;
  die.vel[0] = a.BNDRY(dw::velX, c), die.vel[1] = a.BNDRY(dw::velY, c);
  // With IROL25 set the outline is treated as not rotating, whatever its record holds.
  die.omega = GETP.IROL25() != 0 ? 0.0 : a.BNDRY(dw::omega, c);
  die.centre[0] = a.BNDRY(dw::refX, c), die.centre[1] = a.BNDRY(dw::refY, c);
  const std::int32_t ne = nearestWord(a.BNDRY(dw::entityCount, c));
  const std::int32_t first = nearestWord(a.BNDRY(dw::firstEntity, c));
  if (ne < 1 || first < 1) return;
  const double X[2] = {a.RZ(1, g), a.RZ(2, g)};
  const double V[2] = {a.URZ(1, g), a.URZ(2, g)};
  // The search starts from the node's current time, so outlines tested earlier already bound this
  // one.
  double t = a.DTNODE(g);
  DIETIM(ne, die, a.CRVENT.at(first), X, V, t);
  if (std::fabs(a.DTNODE(g)) > std::fabs(t)) {
    a.DTNODE(g) = t;
    a.NODBDY(g) = c;
    flag = 1;
  }
}

// True when boundary c is on the separation list of object k (NODSEP's list, SEPB): the
// object's nodes are then not tested against it.
bool separatedFrom(std::int32_t k, std::int32_t c) {
  if (SEPB.RELCNT <= 0 || SEPB.RELOBJ == 0 || k != SEPB.RELOBJ) return false;
  // Limits the search to the entries really present when RELCNT exceeds the list length.
  const std::size_t n = std::min(static_cast<std::size_t>(SEPB.RELCNT), SEPB.RELLST.size());
  return std::find(SEPB.RELLST.begin(), SEPB.RELLST.begin() + static_cast<std::ptrdiff_t>(n), c) !=
         SEPB.RELLST.begin() + static_cast<std::ptrdiff_t>(n);
}

// The boundary rule: the nodes of b against the node boundary c of a meshed body.
void boundaryTarget(const ContactTimeArgs& a, View<std::int32_t> ELMCON, View<std::int32_t> BDYELM,
                    View<std::int32_t> OBJTBL, std::int32_t NUMOBJ, std::int32_t b, std::int32_t c,
                    std::int32_t& flag) {
  // Stays 0 when no object's boundary range contains c. The element range then keeps its empty
  // default, and under self-contact BDYTIM finds no penetrated element and uses the plain scan.
  std::int32_t owner = 0;
  for (std::int32_t k = 1; k <= NUMOBJ; ++k) {
    const std::int32_t f = objWord(OBJTBL, k, kObjFirstBdy), l = objWord(OBJTBL, k, kObjLastBdy);
    if (f > 0 && c >= f && c <= l) owner = k;
  }
  BoundaryTimeArgs t;
  t.RZ = a.RZ, t.URZ = a.URZ, t.DTNODE = a.DTNODE, t.NODBDY = a.NODBDY, t.NODCOD = a.NODCOD;
  t.b = b, t.c = c;
  t.sourceCount = nearestWord(a.BNDRY(dw::nodeCount, b));
  t.targetCount = nearestWord(a.BNDRY(dw::nodeCount, c));
  const std::int32_t sPos = nearestWord(a.BNDRY(dw::firstNode, b)),
                     cPos = nearestWord(a.BNDRY(dw::firstNode, c));
  if (t.sourceCount < 2 || t.targetCount < 2 || sPos < 1 || cPos < 1) return;
  // The tails start at each boundary's first node, so entry 1 of source and target is the start of
  // its own list.
  t.source = a.BDYNOD.tail(sPos, 1);
  t.target = a.BDYNOD.tail(cPos, 1);
  t.targetElements = BDYELM.extent() >= cPos ? BDYELM.tail(cPos, 1) : View<std::int32_t>();
  t.ELMCON = View<std::int32_t>(ELMCON.data(), 4, ELMCON.extent());
  if (owner > 0) {
    t.firstElement = objWord(OBJTBL, owner, kObjFirstElem);
    t.lastElement = objWord(OBJTBL, owner, kObjLastElem);
    if (t.firstElement < 1) t.lastElement = -1;
  }
  // ELMFND reads one element entry for each target entry. If fewer exist, the element range is
  // emptied so that it returns before reading them.
  if (t.targetElements.extent() < t.targetCount) t.lastElement = -1, t.firstElement = 0;
  BDYTIM(t, flag);
}

}  // namespace

void AXSMRK(View<double> BNDRY, View<double> RZ, View<std::int32_t> OBJTBL,
            View<std::int32_t> BDYNOD, std::int32_t NUMOBJ, std::vector<std::int32_t>& marks) {
  // For geometry type 2 and for types from 4 up the marks stay as the caller set them.
  const std::int32_t igeo = GETP.IGEOTP;
  if (igeo == 2 || igeo >= 4) return;
  auto onAxis = [&](std::int32_t n) { return std::fabs(RZ(1, n)) < 1.0e-7; };
  for (std::int32_t k = 1; k <= NUMOBJ; ++k) {
    const std::int32_t first = objWord(OBJTBL, k, kObjFirstBdy),
                       last = objWord(OBJTBL, k, kObjLastBdy);
    if (first == 0 || last == 0) continue;
    for (std::int32_t b = first; b <= last; ++b) {
      if (truncWord(BNDRY(dw::kind, b)) != 3) continue;
      // The closing entry repeats the first node and is left out; the neighbours wrap around
      // instead.
      const std::int32_t cnt = nearestWord(BNDRY(dw::nodeCount, b)) - 1;
      const std::int32_t pos = nearestWord(BNDRY(dw::firstNode, b));
      if (cnt < 1 || pos < 1) continue;
      auto node = [&](std::int32_t i) { return BDYNOD(pos + i - 1); };
      for (std::int32_t i = 1; i <= cnt; ++i) {
        const std::int32_t prev = node(i == 1 ? cnt : i - 1), next = node(i == cnt ? 1 : i + 1);
        // Both neighbours must lie on the axis too, so the end nodes of an axis run stay unmarked:
        // a run of 5 nodes marks the inner 3. marks is indexed by node number and therefore needs
        // an unused entry 0.
        if (onAxis(node(i)) && onAxis(prev) && onAxis(next)) marks[std::size_t(node(i))] = 1;
      }
    }
  }
}

void DTCONT(View<double> BNDRY, View<double> BDYPAR, View<double> CRVENT, View<double> RZ,
            View<double> URZ, View<double> DTNODE, View<std::int32_t> OBJTBL,
            View<std::int32_t> BDYNOD, View<std::int32_t> NODCOD, View<std::int32_t> NODBDY,
            double& candidate, std::int32_t NUMBDY, std::int32_t NUMNP, std::int32_t NUMOBJ,
            std::int32_t& flag, std::int32_t NDOF, View<std::int32_t> NODSMK, double CTDTSW,
            View<std::int32_t> ELMCON, std::int32_t NUMEL, View<std::int32_t> BDYELM) {
  (void)NUMEL;
  flag = 0;
  // 1.-2. Axis marks.
  std::vector<std::int32_t> axis(std::size_t(NUMNP) + 1, 0);
  AXSMRK(BNDRY, RZ, OBJTBL, BDYNOD, NUMOBJ, axis);
  const std::int32_t word50 = RCWRDS.NSPWRD(2);
  const ContactTimeArgs args{BNDRY,
                             CRVENT,
                             RZ,
                             URZ,
                             DTNODE,
                             BDYNOD,
                             NODCOD,
                             NODBDY,
                             NODSMK,
                             axis,
                             word50 == 0 ? 2 : word50};
  // 3. Every tested (source, target) pair.
  std::int32_t lowered = 0;
  for (std::int32_t k = 1; k <= NUMOBJ; ++k) {
    const std::int32_t first = objWord(OBJTBL, k, kObjFirstBdy),
                       last = objWord(OBJTBL, k, kObjLastBdy);
    if (first == 0 || last == 0) continue;
    for (std::int32_t b = first; b <= last; ++b) {
      if (truncWord(BNDRY(dw::kind, b)) == 1) continue;
      const std::int32_t cnt = nearestWord(BNDRY(dw::nodeCount, b));
      const std::int32_t pos = nearestWord(BNDRY(dw::firstNode, b));
      for (std::int32_t c = 1; c <= NUMBDY; ++c) {
        const bool paired = truncWord(BDYPAR(1, pairRecord(b, c, NUMBDY))) == 1;
        // A boundary is tested against itself for any nonzero pair word, whereas two different
        // boundaries need the word to be 1.
        const bool self = c == b && nearestWord(BDYPAR(1, pairRecord(b, b, NUMBDY))) != 0;
        if (!paired && !self) continue;
        // The list belongs to one object, so the same target can still be tested against the nodes
        // of other objects.
        if (separatedFrom(k, c)) continue;
        const std::int32_t kind = truncWord(BNDRY(dw::kind, c));
        if (kind != 1 && kind != 2) {
          boundaryTarget(args, ELMCON, BDYELM, OBJTBL, NUMOBJ, b, c, lowered);
          continue;
        }
        for (std::int32_t i = 1; i <= cnt; ++i) OUTTIM(args, BDYNOD(pos + i - 1), c, lowered);
      }
    }
  }
  // 5.-6. The decision on the smallest node time.
  double value = 99999997952.0;
  // Picks the time of smallest magnitude but keeps its sign: 0.5, -0.01 and 0.02 give -0.01. The
  // loop ends at the shorter of NUMNP and the array length.
  for (std::int32_t n = 1; n <= NUMNP && n <= DTNODE.extent(); ++n)
    if (std::fabs(DTNODE(n)) < std::fabs(value)) value = DTNODE(n);
  // Contact is due now or already past: flag becomes -1 and candidate is left as it was.
  if (value <= 0.0) {
    flag = -1;
    DTSLID(-1, NDOF, CTDTSW);
  } else if (std::fabs(candidate) > std::fabs(value)) {
    // Reached only when contact comes sooner than the planned increment: candidate 0.05 and value
    // 0.02 give 0.02 and flag 1. With candidate 0.01 nothing changes and flag stays 0.
    candidate = value;
    flag = 1;
  }
}

}  // namespace kal
