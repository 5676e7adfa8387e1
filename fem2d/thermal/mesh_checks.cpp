/*
 * Guards a step in two ways: work arrays too small for what the step adds end the run, and so do
 * folded elements in deforming meshes. NJACCK gathers the four corners of an element and lets
 * CRNCHK judge them by the sine of the turning angle, then collects the affected objects in
 * STOPC.IRMLST before stopping, so that one stop covers all objects scanned.
 */
#include "fem2d/thermal/mesh_checks.h"

#include <cmath>

#include "fem2d/common/blocks.h"
#include "fem2d/common/item_names.h"
#include "fem2d/common/object_table.h"
#include "fem2d/common/run_stop.h"
#include "fem2d/common/solver_blocks.h"
#include "fem2d/thermal/blocks.h"
#include "lib2d/format.h"
#include "lib2d/units.h"

namespace kal {

namespace {

constexpr double kFoldLimit = -0.002;  // sine of a corner angle below which an element folds
constexpr int kPairRecordWords = 7;    // integers of one contact-pair record

// Lists a work array that cannot hold what a step adds and ends the run through the error
// stop.
[[noreturn]] void arrayTooSmall(const char* required, const char* allocated, std::int64_t needed,
                                std::int64_t have) {
  // The captions are pasted between single quotes of the format, so they must not contain a single
  // quote themselves.
  writeFmt(IOUT,
           std::string("(' PROGRAM STOPPED!',/,'") + required + "',I10,/,'" + allocated +
               "',I10,/,' PLEASE RE-DECLARE THE DIMENSION SIZE')",
           {needed, have});
  stopOnError(kStopNoRoom);
}

}  // namespace

void ARRCHK() {
  const std::int64_t real =
      static_cast<std::int64_t>(ADS2.RPTRTB(item::kRealFreeEntry)) + SOLPTR.words(6);
  if (ARSZ.words(1) < real)
    arrayTooSmall(" THE REQUIRED SIZE FOR REAL ARRAY :", " THE ALLOCATED ARRAY SIZE         :",
                  real, ARSZ.words(1));
  // Seven integers per pair record: 100 pairs need 700 places beyond the free position. The
  // product is formed in 64 bits.
  const std::int64_t integer = static_cast<std::int64_t>(ADS1.IPTRTB(item::kIntFreeEntry)) +
                               std::int64_t(kPairRecordWords) * IFNM.NIFREC;
  if (ARSZ.words(2) < integer)
    arrayTooSmall(" THE REQUIRED SIZE FOR INTEGER ARRAY :",
                  " THE ALLOCATED ARRAY SIZE            :", integer, ARSZ.words(2));
}

void CRNCHK(const double corners[8], double limit, std::int32_t& flag) {
  for (int b = 1; b <= 4; ++b) {
    // Neighbours wrap around, so corner 1 lies between nodes 4 and 2.
    const int a = b == 1 ? 4 : b - 1;
    const int c = b == 4 ? 1 : b + 1;
    auto x = [&](int k) { return corners[2 * (k - 1)]; };
    auto y = [&](int k) { return corners[2 * (k - 1) + 1]; };
    const double e1x = x(b) - x(a), e1y = y(b) - y(a);
    const double e2x = x(c) - x(b), e2y = y(c) - y(b);
    // The cross product is positive for a left turn: a square numbered counterclockwise gives a
    // sine of 1 at each corner, one numbered clockwise gives -1 and is flagged.
    double s = e1x * e2y - e2x * e1y;
    const double l1 = std::sqrt(e1x * e1x + e1y * e1y), l2 = std::sqrt(e2x * e2x + e2y * e2y);
    if (l1 == 0.0 || l2 == 0.0) return;
    s = s / l1 / l2;
    if (limit > s) {
      flag = 1;
      return;
    }
  }
}

void NJACCK(View<double> RZ, View<std::int32_t> OBJTBL, View<std::int32_t> ELMCON,
            std::int32_t& flag) {
  // Word 0 holds the number of listed objects and the object numbers follow from word 1.
  STOPC.IRMLST[0] = 0;
  flag = 0;
  for (std::int32_t k = 1; k <= RSCE.NUMOBJ(); ++k) {
    const std::int32_t type = objWord(OBJTBL, k, kObjType);
    if (objWord(OBJTBL, k, kObjState) != 1 || !countsAsPlastic(type)) continue;
    const std::int32_t first = objWord(OBJTBL, k, kObjFirstElem);
    // A first element of 0 means the loop does not run, so an object without elements is passed
    // over.
    for (std::int32_t e = first; e >= 1 && e <= objWord(OBJTBL, k, kObjLastElem); ++e) {
      double corners[8];
      for (int c = 1; c <= 4; ++c) {
        const std::int64_t n = ELMCON(4 * (std::int64_t(e) - 1) + c);
        corners[2 * (c - 1)] = RZ(2 * n - 1);
        corners[2 * (c - 1) + 1] = RZ(2 * n);
      }
      std::int32_t folded = 0;
      CRNCHK(corners, kFoldLimit, folded);
      if (folded == 0) continue;
      // The element is reported by its number within the object: element 105 of an object starting
      // at 101 prints as 5.
      writeFmt(IOUT,
               "(' PROGRAM STOPPED!',/,' NEGATIVE JACOBIAN DETECTED AT ELEMENT NO. ',I5,"
               "' OF OBJECT NO. ',I3,'.',/,' Please check the mesh for folds, check die ',/,"
               "' geometry, and die-workpiece interaction.')",
               {e - first + 1, k});
      // An object beyond the list's capacity still gets its message, and the run still stops
      // because the count is not zero.
      if (STOPC.IRMLST[0] < kMaxRemeshObjects) {
        STOPC.IRMLST[0] += 1;
        STOPC.IRMLST[STOPC.IRMLST[0]] = k;
      }
      break;  // the next object
    }
  }
  if (STOPC.IRMLST[0] == 0) return;
  // The stop state has to be set before STOPRM, which ends the run.
  STOPC.ISTOP = 3;
  STOPRM();
}

}  // namespace kal
