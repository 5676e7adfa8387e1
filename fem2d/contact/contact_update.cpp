// Contact detection and update (stand-ins until the contact subsystem lands): a model
// without die-control records has nothing to detect, update or wear.
#include "fem2d/contact/contact_update.h"

#include <cmath>
#include <vector>

#include "fem2d/common/blocks.h"
#include "fem2d/common/die_words.h"
#include "fem2d/common/items.h"
#include "fem2d/common/run_stop.h"
#include "fem2d/common/stored_words.h"

namespace kal {

// A single object has no partner to touch: nothing to detect or update.
void CNTDET(StepArrays& A) {
  (void)A;
  if (RSCE.NUMOBJ() > 1) stopNotAvailable("The contact detection");
}

void CNTUPD(StepArrays& A, std::int32_t& change) {
  (void)A, (void)change;
  if (RSCE.NUMOBJ() > 1) stopNotAvailable("The contact update");
}

namespace {
std::vector<double> wearRecord;  // WEARRC of the last call
}  // namespace

View<double> wearContactRecord() {
  return View<double>(wearRecord.data(), 5, static_cast<std::int64_t>(wearRecord.size()));
}

void SEGGAU(const double seg[4], double e, double f, double& w1, double& w2, std::int32_t IGEOTP) {
  const double L = std::hypot(seg[2] - seg[0], seg[3] - seg[1]);
  w1 = 0.0;
  w2 = 0.0;
  const double g0 = 1.0 / std::sqrt(3.0);
  for (double xi : {-g0, g0}) {
    const double N1 = 0.5 * (1.0 - xi), N2 = 0.5 * (1.0 + xi);
    double g = 1.0;
    if (IGEOTP == 1 || IGEOTP == 3) g *= seg[0] * N1 + seg[2] * N2;
    const double m = e * N1 + f * N2;
    w1 += 0.5 * (1.0 - m) * g * L / 2.0;
    w2 += 0.5 * (1.0 + m) * g * L / 2.0;
  }
}

void WEARPP(StepArrays& A) {
  const std::int32_t numnp = RSCE.NUMNP(), numbdy = RSCE.NUMBDY();
  const std::int32_t ndof = rowLength(item::URZ) > 0 ? rowLength(item::URZ) : 2;
  // 1. The record of every node starts cleared.
  wearRecord.assign(static_cast<std::size_t>(5) * static_cast<std::size_t>(numnp > 0 ? numnp : 0),
                    0.0);
  View<double> R = wearContactRecord();
  if (numbdy > 0) {
    View<double> RZ = ritem(item::RZ);
    View<std::int32_t> BNDNOD = iitem(item::BNDNOD), NDCODE = iitem(item::NODCOD);
    auto firstOf = [&](std::int32_t b) { return nearestWord(A.BNDRY(dw::firstNode, b)); };
    auto countOf = [&](std::int32_t b) { return nearestWord(A.BNDRY(dw::nodeCount, b)); };
    // 2. Contact areas: the tributary length of every node of a boundary node run.
    for (std::int32_t b = 1; b <= numbdy; ++b) {
      const std::int32_t p0 = firstOf(b), n = countOf(b);
      if (p0 < 1) continue;
      for (std::int32_t p = p0; p <= p0 + n - 2; ++p) {
        const std::int32_t a = BNDNOD(p), c = BNDNOD(p + 1);
        const double seg[4] = {RZ(1, a), RZ(2, a), RZ(1, c), RZ(2, c)};
        double w1 = 0.0, w2 = 0.0;
        SEGGAU(seg, -1.0, 1.0, w1, w2, GETP.IGEOTP);
        R(1, a) += w1;
        R(1, c) += w2;
      }
    }
    // 3.-4. The contact values of nodes that touch a partner with a node run.
    for (std::int32_t b = 1; b <= numbdy; ++b) {
      const std::int32_t p0 = firstOf(b), n = countOf(b);
      if (p0 < 1) continue;
      for (std::int32_t p = p0; p <= p0 + n - 1; ++p) {
        const std::int64_t row = std::int64_t(BNDNOD(p) - 1) * ndof;
        const std::int32_t c1 = NDCODE(row + 1), c2 = NDCODE(row + 2);
        const std::int32_t partner = c1 < 0 ? -c1 : (c2 < 0 ? -c2 : 0);
        if (partner < 1 || partner > numbdy || firstOf(partner) < 1) continue;
        stopNotAvailable("The contact record of the die wear");
      }
    }
  }
  // 5. The wear itself runs only when the wear item has a row length.
  if (rowLength(item::WEARRS) > 0) stopNotAvailable("The die wear");
}

}  // namespace kal
