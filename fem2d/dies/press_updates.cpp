#include "fem2d/dies/press_updates.h"

#include <algorithm>
#include <cmath>

#include "fem2d/common/blocks.h"
#include "fem2d/common/database_blocks.h"
#include "fem2d/common/items.h"
#include "fem2d/common/object_table.h"
#include "fem2d/common/run_stop.h"
#include "fem2d/dies/blocks.h"
#include "fem2d/dies/die_record.h"
#include "lib2d/format.h"
#include "lib2d/units.h"

namespace kal {

namespace {

template <class Pred>
bool anyDie(View<double> BNDRY, Pred pred) {
  (void)BNDRY;  // the predicate reads the records
  const std::int32_t nb = RSCE.NUMBDY();
  for (std::int32_t k = 1; k <= nb; ++k)
    if (pred(k)) return true;
  return false;
}

}  // namespace

void PSTRCH(View<double> BNDRY, std::int32_t mode) {
  // Without a stretched die the dies move over the full increment of the step.
  DIES.DTMOVE = DIES.DTFULL;
  if (mode == 0) DIES.DTFULL = SSTU.DTSTEP(1);
  if (anyDie(BNDRY, [&](std::int32_t k) {
        return nearestWord(BNDRY(dw::kind, k)) != 3 && BNDRY(dw::stretchStiffness, k) >= 1e-10;
      }))
    stopNotAvailable("The press stretch");
}

void YROTBD(View<double> BNDRY) {
  if (anyDie(BNDRY, [&](std::int32_t k) { return BNDRY(dw::driveSw, k) != 0.0; }))
    stopNotAvailable("The rotary drive");
}

void DRVENG(View<double> BNDRY, std::int32_t& flag) {
  flag = 0;
  if (anyDie(BNDRY, [&](std::int32_t k) { return BNDRY(dw::driveSw, k) != 0.0; }))
    stopNotAvailable("The rotary drive");
}

void DTSLID(std::int32_t mode, std::int32_t NDOF, double subStep) {
  (void)subStep;  // the sub-step word is not read
  const View<std::int32_t> codes = iitem(item::NODCOD);
  View<std::int32_t> NODCOD(codes.data(), NDOF > 0 ? NDOF : 2, codes.extent());
  View<std::int32_t> NODBDY = iitem(item::NODBDY), OBJTBL = iitem(item::OBJTBL);
  View<double> DTNODE = ritem(item::DTNODE);
  const std::int32_t numobj = RSCE.NUMOBJ(), numnp = RSCE.NUMNP();
  if (NODBDY.extent() < numnp || DTNODE.extent() < numnp) return;  // no node times this pass

  // 1. The smallest time: in mode 1 the smallest positive node time below the increment.
  double dmin = SSTU.DTSTEP(1);
  if (mode == 1)
    for (std::int32_t n = 1; n <= numnp; ++n)
      if (DTNODE(n) > 0.0 && DTNODE(n) < dmin) dmin = DTNODE(n);
  const bool sliding = DBIS.DTCODE() == 3;
  const double tol = sliding ? 1e-10 : double(0.01f);

  for (std::int32_t j = 1; j <= numobj; ++j) {
    if (objWord(OBJTBL, j, kObjState) != 1 || (mode == 1 && objWord(OBJTBL, j, kObjType) == 0))
      continue;
    const std::int32_t n1 = objWord(OBJTBL, j, kObjFirstNode),
                       n2 = objWord(OBJTBL, j, kObjLastNode);
    if (n1 == 0 && n2 == 0) continue;
    for (std::int32_t n = std::max(n1, 1); n <= std::min(n2, numnp); ++n) {
      const double r = dmin != 0.0 ? std::fabs((DTNODE(n) - dmin) / dmin) : 0.0;
      const bool hit = (mode == -1 && DTNODE(n) <= 0.0) || (mode == 1 && r <= tol);
      if (!(sliding || NODBDY(n) != 0) || !hit) continue;
      const std::int32_t local = n - n1 + 1;
      if (sliding) {
        writeLine(IOUT, "");
        writeFmt(
            IOUT,
            "(' TIME STEP IS DETERMINED BY SLIDING ERROR ',' OF NODAL POINT ',I5,' OF OBJECT ',I5)",
            {local, j});
        continue;
      }
      SOLD.ISTRTO = 1;
      const std::int32_t c = NODBDY(n);
      std::int32_t owner = 0;
      for (std::int32_t k = 1; k <= numobj && owner == 0; ++k)
        if (objWord(OBJTBL, k, kObjFirstBdy) > 0 && c >= objWord(OBJTBL, k, kObjFirstBdy) &&
            c <= objWord(OBJTBL, k, kObjLastBdy))
          owner = k;
      writeLine(IOUT, "");
      writeFmt(IOUT, "(' NODAL POINT ',I5,' OF OBJECT ',I5,' HAS CONTACTED WITH BOUNDARY',I5)",
               {local, j, owner});
      if (NODCOD(2, n) == 0) {
        NODCOD(2, n) = -c;
      } else if (NODCOD(1, n) == 0) {
        NODCOD(1, n) = -c;
      } else if (NODCOD(1, n) < 0 && NODCOD(1, n) == NODCOD(2, n)) {
        NODCOD(2, n) = -c;
      }
    }
  }
}

}  // namespace kal
