/*
 * Evaluates permeability, permittivity and resistivity at an element's state and leaves them in
 * the shared block EMPRW. A caller gathers the state with elementEmState and the phase fractions
 * with fractionRow, then passes both to EMPROP. EMPROP calls EMPMAT once for a plain material, or
 * once per phase with a nonzero fraction for a mixture. As each EMPMAT call overwrites EMPRW, the
 * mixture sums are held in locals and stored last.
 */
#include "fem2d/material/em_properties.h"

#include "fem2d/common/stored_words.h"
#include "fem2d/common/table_helpers.h"
#include "fem2d/material/blocks.h"
#include "fem2d/material/material_record.h"
#include "fem2d/material/properties.h"
#include "fem2d/material/tables.h"

namespace kal {

namespace {

// Words of the material row.
constexpr int kResistKind = 52, kResist = 53;
constexpr int kPermeabKind = 101, kPermeab = 102, kPermitKind = 103, kPermit = 104;
constexpr int kPermeabNX = 85, kPermitNX = 87, kPermeabFieldNX = 132;

// A property of kind 0..3 (4: over temperature and field strength), value word w, the sizes
// of its two-variable table from word nx on.
double property(const EmState& s, View<double> row, std::int32_t kind, int w, int nx,
                View<double> TABDAT, View<std::int32_t> TABDIR) {
  const double v = row(w);
  // The same word is either the value itself or, for a table kind, the table number stored as a
  // real.
  const std::int32_t t = nearestWord(v);
  switch (kind) {
    case 1: return tableValue(TABDAT, TABDIR, t, s.temperature);
    case 2: return tableValue(TABDAT, TABDIR, t, s.state);
    case 3:
    case 4:
      return tableValue2(TABDAT, TABDIR, t, s.temperature, kind == 3 ? s.carbon : s.field,
                         nearestWord(row(nx)), nearestWord(row(nx + 1)));
    default: return v;  // 0, and kinds the stored data does not define
  }
}

}  // namespace

View<double> fractionRow(View<double> VFRACT, std::int64_t e) {
  const std::int64_t ld = VFRACT.ld();
  // The whole row must fit: with ld = 3, element 2 takes words 4 to 6 and needs an extent of at
  // least 6.
  if (VFRACT.empty() || e * ld > VFRACT.extent()) return View<double>();
  return View<double>(VFRACT.at(1 + (e - 1) * ld), 1, ld);
}

EmState elementEmState(View<std::int32_t> ELMCON, std::int32_t e, View<double> NODTMP,
                       View<double> CBCONC, View<double> STATE, View<double> HABS) {
  EmState s;
  for (int i = 1; i <= 4; ++i) {
    const std::int32_t n = ELMCON(4 * std::int64_t(e - 1) + i);
    s.temperature += 0.25 * NODTMP(n);
    // A node beyond CBCONC adds nothing but the weight stays 0.25, so two covered nodes at 0.4
    // give 0.2. NODTMP has no such test and must reach the element's nodes.
    if (n <= CBCONC.extent()) s.carbon += 0.25 * CBCONC(n);
  }
  s.state = e <= STATE.extent() ? STATE(e) : 0.0;
  s.field = e <= HABS.extent() ? HABS(e) : 0.0;
  return s;
}

void EMPMAT(const EmState& s, View<double> row, View<double> TABDAT, View<std::int32_t> TABDIR) {
  const std::int32_t k1 = nearestWord(row(kPermeabKind));
  EMPRW.PMEAB =
      property(s, row, k1, kPermeab, k1 == 4 ? kPermeabFieldNX : kPermeabNX, TABDAT, TABDIR);
  // The flag is only raised here, not cleared; resetting it is up to the caller.
  if (k1 == 4) EMPRW.FLDITR = 1;
  const std::int32_t k2 = nearestWord(row(kPermitKind));
  // Permittivity has no field-strength table, so kind 4 falls back to the constant.
  EMPRW.PERMIT = property(s, row, k2 == 4 ? 0 : k2, kPermit, kPermitNX, TABDAT, TABDIR);
  EMPRW.RESIST = row(kResist);
  if (nearestWord(row(kResistKind)) != 0)
    EMPRW.RESIST = tableValue(TABDAT, TABDIR, nearestWord(row(kResist)), s.temperature);
}

void EMPROP(const EmState& s, View<double> MATREC, std::int32_t& remembered, std::int32_t m,
            View<double> TABDAT, View<std::int32_t> TABDIR, View<double> VF) {
  View<double> row = materialRow(MATREC, m);
  const std::int32_t n = MATPHS(row, TABDIR, TABDAT);
  if (n <= 0) {
    EMPMAT(s, row, TABDAT, TABDIR);
    remembered = m;
    return;
  }
  EmState phase = s;
  phase.state = 0.0;
  // For a mixture this call's three values are overwritten; what lasts is FLDITR if the mixture's
  // own row uses a field-strength table.
  if (m != remembered) {
    EMPMAT(phase, row, TABDAT, TABDIR);  // replaced by the phase sums below
    remembered = m;
  }
  double mu = 0.0, eps = 0.0, rho = 0.0;
  for (std::int32_t i = 1; i <= n; ++i) {
    const std::int32_t p = PHSMTR.IPHASE(i);
    // A phase number outside VF counts as fraction 0 and is skipped.
    const double f = p >= 1 && p <= VF.extent() ? VF(p) : 0.0;
    if (f == 0.0) continue;
    EMPMAT(phase, materialRow(MATREC, p), TABDAT, TABDIR);
    // Fractions 0.7 and 0.3 with permeabilities 100 and 1 give 70.3; fractions that sum to less
    // than 1 lower the result accordingly.
    mu += f * EMPRW.PMEAB, eps += f * EMPRW.PERMIT, rho += f * EMPRW.RESIST;
  }
  EMPRW.PMEAB = mu, EMPRW.PERMIT = eps, EMPRW.RESIST = rho;
}

}  // namespace kal
