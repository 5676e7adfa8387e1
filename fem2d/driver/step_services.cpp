/*
 * Helpers that work on the global object and node counts and on arrays passed in. Objects are
 * chosen by the state and type words of OBJTBL. NODDIF and NDCOPY keep nothing themselves: their
 * non-saving modes need a buffer filled beforehand.
 */
#include "fem2d/driver/step_services.h"

#include <cmath>

#include "fem2d/common/blocks.h"
#include "fem2d/common/die_words.h"
#include "fem2d/common/driver_blocks.h"
#include "fem2d/common/items.h"
#include "fem2d/common/object_table.h"
#include "fem2d/common/stored_words.h"
#include "fem2d/common/table_helpers.h"
#include "fem2d/driver/setptr.h"
#include "lib2d/format.h"

namespace kal {

namespace {

constexpr int kDamageStorageWord = 8;  // feature word 8 = run-control word 60

}  // namespace

void CNTDV4(std::int32_t& n) {
  n = rowLength(item::DAMAGE);
  // The remainder is dropped: a row of 10 gives 2.
  if (ADS2.FEATUR(kDamageStorageWord) == 3) n /= 4;
}

void OBJSUM(View<std::int32_t> OBJTBL, View<double> BNDRY, View<std::int32_t> BNDNOD,
            View<double> v, View<double> S) {
  for (std::int32_t obj = 1; obj <= RSCE.NUMOBJ(); ++obj) {
    if (objWord(OBJTBL, obj, kObjState) != 1) continue;
    for (std::int32_t r = objWord(OBJTBL, obj, kObjFirstBdy);
         r <= objWord(OBJTBL, obj, kObjLastBdy); ++r) {
      const std::int32_t c = nearestWord(BNDRY(dw::nodeCount, r));
      const std::int32_t q = nearestWord(BNDRY(dw::firstNode, r));
      // A count of 5 adds entries q to q+3: the last one is left out, and counts below 2 add
      // nothing.
      for (std::int32_t j = 0; j <= c - 2; ++j) S(obj) += v(BNDNOD(q + j));
    }
  }
}

void DBCTLB(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t& status) {
  (void)a, (void)b, (void)c;
  status = 0;
}

void NODDIF(View<double> A, View<double> B, std::int32_t mode) {
  const std::int32_t n = RSCE.NUMNP();
  if (mode == 0) {
    for (std::int32_t i = 1; i <= n; ++i) A(i) = B(i);
  } else {
    // A must still hold the earlier values; the change overwrites them, so a repeated call would
    // subtract the change itself.
    for (std::int32_t i = 1; i <= n; ++i) A(i) = B(i) - A(i);
  }
}

void NDCOPY(View<std::int32_t> C, View<std::int32_t> NODCOD, std::int32_t n, std::int32_t mode) {
  const std::int64_t ndof = NODCOD.ld();
  for (std::int32_t i = 1; i <= n; ++i) {
    if (mode == 1) {
      for (std::int64_t k = 1; k <= ndof; ++k) C(k, i) = NODCOD(k, i);
      continue;
    }
    // Saved codes (-3,-3) are written back; (-3,0) or (2,2) leave NODCOD as it is.
    bool restore = C(1, i) < 0;
    for (std::int64_t k = 2; k <= ndof && restore; ++k) restore = C(k, i) == C(1, i);
    if (restore)
      for (std::int64_t k = 1; k <= ndof; ++k) NODCOD(k, i) = C(k, i);
  }
}

void SMLZER(double& v, View<std::int32_t> OBJTBL) {
  bool elastic = false;
  for (std::int32_t obj = 1; obj <= RSCE.NUMOBJ() && !elastic; ++obj) {
    const std::int32_t type = objWord(OBJTBL, obj, kObjType);
    // Objects of any state count here, unlike in ELACHK, which skips state 0.
    elastic = type == 2 || type == 3;
  }
  if (elastic && std::abs(v) <= 1e-10) v = 0.0;
}

void ELACHK(View<std::int32_t> OBJTBL) {
  IELAST = 0;
  bool elastic = false, other = false;
  for (std::int32_t obj = 1; obj <= RSCE.NUMOBJ(); ++obj) {
    if (objWord(OBJTBL, obj, kObjState) == 0) continue;
    const std::int32_t type = objWord(OBJTBL, obj, kObjType);
    if (type == 2) elastic = true;
    if (type == 1 || type > 2) other = true;
  }
  // A type 2 object beside a type 0 object gives 1; an added type 1 object that is not in state 0
  // gives 0.
  if (elastic && !other) IELAST = 1;
}

}  // namespace kal
