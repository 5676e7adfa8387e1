/*
 * Turns one material's anisotropy words and its data table into the shared yield coefficients. The
 * switch is settled first; then type, form and table are checked, and a failed check returns with
 * the coefficients untouched. Type 1 copies coefficients from the table, types 2 and 3 derive them
 * from ratios, and both paths meet at the final doubling.
 */
#include "fem2d/material/anisotropy.h"

#include "fem2d/common/blocks.h"
#include "fem2d/common/stored_words.h"
#include "fem2d/material/blocks.h"
#include "fem2d/material/material_record.h"
#include "fem2d/material/tables.h"
#include "lib2d/units.h"

namespace kal {

void ANIYLD(std::int32_t M, double T, double XVAL, double RDEN, View<double> MATREC,
            View<double> TABDAT, View<std::int32_t> TABDIR) {
  (void)T, (void)XVAL, (void)RDEN;
  View<double> row = materialRow(MATREC, M);
  const std::int32_t type = truncWord(row(134));
  const std::int32_t form = nearestWord(row(135));
  // The switch is taken from the first material that sets it and then stays on: a later
  // material without anisotropy data keeps the coefficients loaded last.
  if (ANISO.IANISO == 0) ANISO.IANISO = type > 1 ? 1 : type;
  if (type < 1 || type > 3 || (form != 1 && form != 2)) return;  // no anisotropy data
  if ((form == 1 && nearestWord(row(138)) != 1) || (form == 2 && nearestWord(row(137)) != 1)) {
    writeLine(IOUT, "not supportted for now");
    return;
  }
  const std::int32_t t = truncWord(row(139));
  if (!tableExists(TABDIR, t)) return;
  View<double> data = TABDAT.tail(tableStart(TABDIR, t) + 1, 1);
  Words<double, 6>& a = ANISO.ANICOF;
  if (type == 1) {
    std::int32_t n = nearestWord(row(136));
    if (n > 6) n = 6;
    for (std::int32_t i = 1; i <= n; ++i) a(i) = data(i);
  } else {
    // Type 3 uses its single ratio for all three directions. With every ratio 1, tt is 2, the
    // first three coefficients are 0.5 and l is 1.5.
    const double r0 = data(1);
    const double r45 = type == 2 ? data(2) : r0;
    const double r90 = type == 2 ? data(3) : r0;
    const double tt = 1.0 + r0;
    a(1) = r0 / (tt * r90);
    a(2) = 1.0 / tt;
    a(3) = r0 / tt;
    const double l = (r0 + r90) / r90 * (2.0 * r45 + 1.0) / tt * 0.5;
    a(4) = l;
    a(5) = l;
    a(6) = l;
  }
  // The block stores the doubled shear terms; the 1.5 above becomes 3.0, equal to the isotropic
  // start value.
  a(4) *= 2.0;
  a(5) *= 2.0;
  a(6) *= 2.0;
}

}  // namespace kal
