/*
 * Gathers the model's tables, temperatures and element fields into one argument block and hands it
 * to HDNUPD, which updates the hardness record. Optional fields the model lacks are replaced by
 * zeros.
 */
#include "fem2d/thermal/field_updates.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "fem2d/common/blocks.h"
#include "fem2d/common/control_blocks.h"
#include "fem2d/common/item_values.h"
#include "fem2d/common/items.h"
#include "fem2d/common/object_record.h"
#include "fem2d/common/object_table.h"
#include "fem2d/common/run_stop.h"
#include "fem2d/common/stored_words.h"
#include "fem2d/element/user_channel.h"
#include "fem2d/material/hardness.h"
#include "fem2d/thermal/temperature_iteration.h"
#include "lib2d/format.h"

namespace kal {

namespace {

// A nodal or element field of n values: the item, or zeros when the model does not hold it.
View<double> fieldOrZeros(item::RealItem k, std::int64_t n, std::vector<double>& zeros) {
  // The returned view may point into zeros, so the caller must keep that vector alive and use a
  // separate one for each field.
  View<double> v = optionalReal(k);
  if (v.extent() >= n) return View<double>(v.data(), 1, n);
  zeros.assign(static_cast<std::size_t>(std::max<std::int64_t>(n, 1)), 0.0);
  return View<double>(zeros.data(), 1, n);
}

}  // namespace

void updateHardness() {
  const std::int32_t numnp = RSCE.NUMNP(), numel = RSCE.NUMEL();
  HardnessArgs a;
  a.OBJTBL = iitem(item::OBJTBL);
  a.OBJREC = ritem(item::OBJREC);
  a.MATREC = ritem(item::MATREC);
  a.ELMMAT = iitem(item::ELMMAT);
  View<double> HRDREC = optionalReal(item::HRDREC);
  const std::int64_t words = rowLength(item::HRDREC);
  // hardnessAsked reads the tables set above, so they must be filled before this test. A model
  // without a usable record returns quietly if no object wants hardness.
  if (words < 2 || HRDREC.extent() < words * numel) {
    if (!hardnessAsked(a)) return;
    writeFmt(IOUT, "(/,' *** ERROR: ',A)",
             {std::string("an object asks for hardness, but the model has no hardness record of "
                          "two values per element")});
    stopOnError(kStopDamagedDatabase);
  }
  std::vector<double> z1, z2, z3;
  a.HRDREC = View<double>(HRDREC.data(), words, HRDREC.extent());
  a.NODTMP = ritem(item::NODTMP);
  a.NODDTM = fieldOrZeros(item::NODDTM, numnp, z1);
  a.NODST2 = fieldOrZeros(item::NODST2, numnp, z2);
  a.RELDEN = fieldOrZeros(item::RELDEN, numel, z3);
  a.VFRACT = optionalReal(item::VFRACT);
  a.ELMCON = iitem(item::ELMCON);
  a.TABDAT = ritem(item::TABDAT);
  a.TABDIR = iitem(item::TABDIR);
  a.NMSZLS = RSCE.NMSZLS();
  a.TIMNOW = ADS2.TIMNOW;
  a.DTMAX = STEP.DTMAX();
  std::int32_t nc = 0;
  NSTRCP(nc);
  // The callback refers to a and nc by reference and is valid only while this function runs.
  a.pack = [&](std::int32_t e, std::int32_t j) {
    USRSTV(e, objWord(a.OBJTBL, j, kObjFirstElem), j, 0, truncWord(a.OBJREC(orec::userRoutine, j)),
           nc);
  };
  HDNUPD(a);
}

}  // namespace kal
