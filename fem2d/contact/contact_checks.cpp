/*
 * Validates contact input and table sizes and turns a failure into an orderly stop of the run. For
 * a boundary that takes part in contact, the counts are tested first, then the die curve and the
 * node list, so the later checks can rely on nonnegative counts. The failure routine does not
 * return, so the code behind a failed test needs no recovery path.
 */
#include "fem2d/contact/contact_checks.h"

#include <cmath>

#include "fem2d/common/blocks.h"
#include "fem2d/common/run_stop.h"
#include "lib2d/format.h"
#include "lib2d/units.h"

namespace kal {

// STOPRM takes no arguments, so the stop state and code must stand in STOPC before the call.
void contactInputError(const std::string& text) {
  writeFree(IOUT, {});
  writeFmt(IOUT, "(' ***ERROR: ',A)", {text});
  STOPC.ISTOP = 6;
  STOPC.ISTCOD = kStopInvalidValue;
  STOPRM();
}

namespace {

std::string boundaryText(std::int32_t b) { return "Boundary " + std::to_string(b); }

void checkCurve(const ContactData& M, std::int32_t b) {
  const std::int32_t ne = M.bnd.entityCount(b);
  // With first entity 3 and 2 entities the curve fills words 13 to 24, so the store must hold at
  // least 6 (3 - 1 + 2) = 24 words.
  const std::int64_t e0 = M.bnd.firstEntity(b);  // entity e0 starts at word 6 (e0 - 1) + 1
  if (M.bnd.firstEntityWord(b) < 0 || 6LL * (e0 - 1 + ne) > M.CRVENT.extent())
    contactInputError(boundaryText(b) + ": its curve entities lie outside the entity store");
  double length = 0.0;
  for (std::int32_t e = 1; e <= ne; ++e) {
    const double* x = M.CRVENT.at(6LL * (e0 + e - 2) + 1);
    if (!std::isfinite(x[1]) || !std::isfinite(x[2]) || !std::isfinite(x[3]) ||
        !std::isfinite(x[4]) || !std::isfinite(x[5]))
      contactInputError(boundaryText(b) + ": a curve entity holds an undefined value");
    // A NaN type equals neither 1 nor 2 and so ends in the error branch; that is why x[0] is not
    // among the values tested above.
    if (x[0] == 1.0)
      length += std::hypot(x[3] - x[1], x[4] - x[2]);
    else if (x[0] == 2.0)
      length += std::fabs(x[5]) * std::hypot(x[1] - x[3], x[2] - x[4]);
    else
      contactInputError(boundaryText(b) + ": a curve entity is neither a line nor an arc");
  }
  if (!(length > 1.0E-15)) contactInputError(boundaryText(b) + ": the die curve has zero length");
}

void checkNodeList(const ContactData& M, std::int32_t b) {
  const std::int64_t first = M.bnd.firstNode(b), count = M.bnd.nodeCount(b);
  if (count == 0) return;
  if (count < 2)
    contactInputError(boundaryText(b) + ": a contact boundary needs at least two nodes");
  if (first < 1 || first + count - 1 > M.BNDNOD.extent())
    contactInputError(boundaryText(b) + ": its node list lies outside the boundary node array");
  for (std::int64_t p = first; p < first + count; ++p)
    if (M.BNDNOD(p) < 1 || M.BNDNOD(p) > M.NUMNP)
      contactInputError(boundaryText(b) + ": its node list names a node outside the mesh");
}

}  // namespace

void checkContactModel(const ContactData& M, const std::vector<std::int32_t>& partners) {
  for (std::int32_t b = 1; b <= M.NUMBDY; ++b) {
    // Boundary b takes part if partners(b) is nonzero or if some pairFlag(m, b), its own included,
    // truncates to nonzero. Other boundaries are skipped, so bad data there does not stop the run.
    bool used = partners[std::size_t(b)] != 0;
    for (std::int32_t m = 1; m <= M.NUMBDY && !used; ++m)
      used = m != b && truncWord(M.pairFlag(m, b)) != 0;
    if (!used && truncWord(M.pairFlag(b, b)) == 0) continue;
    if (M.bnd.nodeCount(b) < 0 || M.bnd.entityCount(b) < 0)
      contactInputError(boundaryText(b) + ": a negative node or entity count");
    if (M.bnd.entityCount(b) > 0) checkCurve(M, b);
    checkNodeList(M, b);
  }
}

void checkDetectionTables(const DetectionTables& T, std::int64_t s3, std::int64_t s5) {
  if (T.ENTEND.extent() < 4 * s5 || T.NODTCH.extent() < 7 * s3 || T.SEGPAR.extent() < 2 * s3)
    contactInputError("The contact detection tables are smaller than the boundaries need");
}

void appendPair(const PairTable& P, std::int32_t& count, std::int32_t type, std::int32_t slave,
                std::int32_t master, std::int32_t w4, std::int32_t w5, std::int32_t w6,
                std::int32_t w7) {
  if (count + 1 > P.capacity())
    contactInputError("The contact pair table is full (room for " + std::to_string(P.capacity()) +
                      " records); remesh with fewer boundary nodes in contact");
  count += 1;
  const std::int32_t w[cnp::kWords] = {type, slave, master, w4, w5, w6, w7};
  for (int k = 1; k <= cnp::kWords; ++k) P(count, k) = w[k - 1];
}

}  // namespace kal
