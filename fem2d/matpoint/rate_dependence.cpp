/*
 * Decides whether the flow stress of the materials in use depends on strain rate. RATCHK goes
 * through the active plastic, elasto-plastic and user objects, RATMAT resolves a material or the
 * phases of a mixture, and the test of a single record may compare the values of a table through
 * TBLVAR. The answers end up in the DRVSW switches that the stress returns read.
 */
#include "fem2d/matpoint/rate_dependence.h"
#include "fem2d/material/properties.h"

#include <algorithm>
#include <cmath>

#include "fem2d/common/blocks.h"
#include "fem2d/common/driver_blocks.h"
#include "fem2d/common/object_table.h"
#include "fem2d/common/stored_words.h"
#include "fem2d/material/material_record.h"
#include "fem2d/material/tables.h"

namespace kal {

namespace {

// A result preset to this value is a fixed choice that the scan leaves alone.
constexpr std::int32_t kForced = 10;

// The tests of one material record; a user model (below 0) answers 1 and ends the
// mixture scan (returns true).
bool testRecord(View<double> row, View<double> TABDAT, View<std::int32_t> TABDIR,
                std::int32_t& result) {
  const std::int32_t c = nearestWord(row(12));
  if (c < 0) {
    result = 1;
    return true;
  }
  if (c == 2 || c == 3) {
    const std::int32_t Ns = nearestWord(row(13)), Nr = nearestWord(row(14)),
                       Nt = nearestWord(row(15)), t = nearestWord(row(16));
    if (t >= 1 && tableExists(TABDIR, t)) {
      const std::int32_t s = tableStart(TABDIR, t);
      std::int32_t flag = 0;
      // The table values follow the three axes, hence the offset Ns + Nr + Nt. Counts below 1 are
      // read as 1.
      TBLVAR(nullptr, nullptr, nullptr, TABDAT.at(s + Ns + Nr + Nt), std::max(Ns, 1),
             std::max(Nr, 1), std::max(Nt, 1), flag);
      // Sets the result but never clears it, so over the phases of a mixture one rate-dependent
      // phase is enough.
      if (std::max(Nr, 1) > 1 && flag == 0) result = 1;
    }
  } else if ((c == 1 || c == 9) && row(15) > 0.0) {
    result = 1;
  } else if (c == 10 && row(16) > 0.0) {
    result = 1;
  } else if (c > 10) {
    result = 1;
  }
  return false;
}

}  // namespace

void TBLVAR(const double* strainAxis, const double* rateAxis, const double* tempAxis,
            const double* V, std::int32_t Ns, std::int32_t Nr, std::int32_t Nt,
            std::int32_t& flag) {
  (void)strainAxis, (void)rateAxis, (void)tempAxis;
  flag = 0;
  // A single rate column cannot show any dependence, so it counts as constant.
  if (Nr <= 1 || Nt < 1) {
    flag = 1;
    return;
  }
  const std::int64_t ns = Ns, nr = Nr;
  auto v = [&](std::int64_t i, std::int64_t j, std::int64_t k) {
    return V[(i - 1) + ns * (j - 1) + ns * nr * (k - 1)];
  };
  // Compares each rate column with the one before it. Equality throughout means that all columns
  // are the same, and the first difference leaves with flag still 0.
  for (std::int64_t k = 1; k <= Nt; ++k)
    for (std::int64_t j = 2; j <= Nr; ++j)
      for (std::int64_t i = 1; i <= Ns; ++i)
        if (!(v(i, j - 1, k) == v(i, j, k))) return;  // a NaN differs too
  flag = 1;
}

void RATMAT(std::int32_t m, View<double> MATREC, View<double> TABDAT, View<std::int32_t> TABDIR,
            std::int32_t& result) {
  View<double> row = materialRow(MATREC, m);
  const std::int32_t phases = nearestWord(row(kMixturePhases));
  if (result == kForced) return;
  result = 0;
  if (phases < 1) {
    testRecord(row, TABDAT, TABDIR, result);
    return;
  }
  const std::int32_t t = nearestWord(row(kPhaseListTable));
  // A mixture without a usable phase list keeps the result 0 set above.
  if (t < 1 || !tableExists(TABDIR, t)) return;
  const std::int32_t s = tableStart(TABDIR, t);
  for (std::int32_t p = 0; p < phases; ++p) {
    const std::int32_t pm = nearestWord(TABDAT(s + p));
    if (testRecord(materialRow(MATREC, pm), TABDAT, TABDIR, result)) return;
  }
}

void RATCHK(View<double> MATREC, View<double> TABDAT, View<std::int32_t> TABDIR,
            View<std::int32_t> OBJTBL, View<std::int32_t> ELMMAT) {
  // Once ICNVR2 is 1 it stays so, and later calls return at once.
  if (DRVSW.ICNVR2 == 1) return;
  DRVSW.ICNVR2 = 0;
  if (DRVSW.ICNVAR == kForced) return;
  for (std::int32_t obj = 1; obj <= RSCE.NUMOBJ(); ++obj) {
    if (objWord(OBJTBL, obj, kObjState) != 1) continue;
    const std::int32_t type = objWord(OBJTBL, obj, kObjType);
    if (type != kPlastic && type != kElastoPlastic && type != kUserObject) continue;
    // The material of the first element stands for the whole object.
    const std::int32_t m = ELMMAT(objWord(OBJTBL, obj, kObjFirstElem));
    // RATMAT rewrites ICNVAR for each object, while ICNVR2 keeps a 1 found at any of them.
    RATMAT(m, MATREC, TABDAT, TABDIR, DRVSW.ICNVAR);
    if (DRVSW.ICNVAR == 1) DRVSW.ICNVR2 = 1;
  }
}

}  // namespace kal
