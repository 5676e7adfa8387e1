/*
 * Cuts single rows out of the material table, lists the materials whose word 67 is 1, 6, 7 or 10,
 * loads a row into the shared blocks PTYP and PTYE, and checks the table data. The check first
 * marks the materials named by the elements and by their phase lists, then tests only those for
 * zero divisors, unusable tables and axes that do not ascend. Faults are written to the listing
 * and counted, and the pass goes on, so one call can report several. A table's words are read only
 * after its existence and length have been tested.
 */
#include "fem2d/material/material_record.h"
#include "fem2d/material/properties.h"

#include <cmath>
#include <limits>
#include <vector>

#include "fem2d/common/blocks.h"
#include "fem2d/common/driver_blocks.h"
#include "fem2d/common/stored_words.h"
#include "fem2d/material/blocks.h"
#include "fem2d/material/flow_stress.h"
#include "fem2d/material/tables.h"
#include "lib2d/format.h"

namespace kal {

namespace {

// Single-precision value of 0.49999: the largest Poisson's ratio used for the bulk modulus.
constexpr double kPoissonCap = 0.49998998641967773;

}  // namespace

// The view starts at word 1 + (m - 1) * ld, so with rows of 200 words material 3 begins at word
// 401. No upper bound is tested here; the caller must pass an m that lies in the table.
View<double> materialRow(View<double> MATREC, std::int32_t m) {
  const std::int64_t ld = MATREC.ld() > 0 ? MATREC.ld() : 0;
  return MATREC.tail(1 + (static_cast<std::int64_t>(m) - 1) * ld, ld > 0 ? ld : 1);
}

// Word 1 of a record is the material number and word 67 its kind. MSZLST is indexed by material
// number and holds a running position among the listed kinds, not the record index; 0 means not
// listed.
void MSZCHK(View<double> MATREC) {
  const std::int32_t nmat = RSCE.NMSZLS();
  if (nmat > MszlBlock::kMaxMaterials) {
    writeFree(IOUT, {"*ERROR: MSZLST ARRAY IS BIGGER THAN 500"});
    return;
  }
  for (std::int32_t i = 1; i <= nmat; ++i) MSZL.MSZLST(i) = 0;
  std::int32_t counter = 0;
  for (std::int32_t i = 1; i <= nmat; ++i) {
    const std::int32_t m = nearestWord(MATREC(1, i));
    const std::int32_t c = nearestWord(MATREC(67, i));
    if (c != 1 && c != 6 && c != 7 && c != 10) continue;
    // Counted before the range test below, so a record with an unusable number still takes a
    // position. Of three listed records numbered 2, 900 and 5, material 2 gets position 1 and
    // material 5 gets position 3.
    ++counter;
    // A material number outside the list cannot be entered; the running numbers of the
    // other materials stay as they are.
    if (m < 1 || m > MszlBlock::kMaxMaterials) continue;
    MSZL.MSZLST(m) = counter;
    if (c != 1) MSZL.MSZTYP(m) = c;
  }
}

void MATLOD(View<double> row, std::int32_t selector) {
  // Word 12 holds the model number, so words 13 to 22 (c1 to c10 in the checks below) go to
  // FLWCOF(2) to FLWCOF(11): coefficient ck is FLWCOF(k + 1).
  if (selector == 1) {
    PTYP.FLWCOF(1) = row(11);
    PTYP.FLWMDL = truncWord(row(12));
    for (int k = 2; k <= 11; ++k) PTYP.FLWCOF(k) = row(k + 11);
    PTYP.FLWCOF(12) = row(23);
    PTYP.FLWCOF(13) = row(79);
    PTYP.FLWCOF(14) = row(80);
    PTYP.FLWCOF(15) = row(81);
  }
  PTYE.EMOD = row(33);
  PTYE.POISNU = row(35);
  PTYE.TEXPAN = row(37);
  // These are table numbers, not values: elasticProperties replaces the constant loaded above by a
  // table value when the number is not 0.
  PTYE.IEMODT = truncWord(row(34));
  PTYE.IPOIST = truncWord(row(36));
  PTYE.ITEXPT = truncWord(row(38));
  PTYE.GMOD = 0.5 * PTYE.EMOD / (1.0 + PTYE.POISNU);
  // Only the bulk modulus uses the capped ratio; POISNU and GMOD keep the stored one. Without the
  // cap, a ratio of 0.5 would divide by zero; with it BMOD stays at or below about 16,644 times a
  // positive EMOD.
  const double nu = PTYE.POISNU > kPoissonCap ? kPoissonCap : PTYE.POISNU;
  PTYE.BMOD = PTYE.EMOD / (1.0 - 2.0 * nu) / 3.0;
}

// ---------------------------------------------------------------------------------------
// Load-time checks of the material table.

namespace {

// The arguments must follow the order of the fields: material, model, coefficient number.
constexpr const char* kCoefLine =
    "(/,' ERROR: material',I5,', flow stress model',I3,': coefficient c',I2,"
    "' is zero and is used as a divisor')";
constexpr const char* kEpModelLine =
    "(/,' ERROR: material',I5,': elasto-plastic model',I11,' is not 0 or 1')";
// Fields in order: material, use of the table, table number, fault text.
constexpr const char* kTableLine = "(/,' ERROR: material',I5,', ',A,' table',I5,': ',A)";

// Writes one listing line per fault and counts it in faults. Checks that need their own loops in
// checkMaterialData raise the same counter, so it holds the total for the whole pass.
class MaterialChecker {
 public:
  MaterialChecker(View<double> tabdat, View<std::int32_t> tabdir)
      : tabdat_(tabdat), tabdir_(tabdir) {}
  int faults = 0;

  // The argument zero is a tolerance on the absolute value; with 0.0 only an exact zero is
  // rejected.
  void coef(std::int32_t m, std::int32_t model, int k, double c, double zero) {
    if (std::fabs(c) <= zero) {
      writeFmt(IOUT, kCoefLine, {m, model, k});
      ++faults;
    }
  }

  // The exponent test of models 4 and 5, with the record of the model itself.
  void exponent(const char* record, double n) {
    if (std::fabs(n) < 1.0e-10) {
      writeFmt(IOUT, record);
      ++faults;
    }
  }

  // Table t of at least `words` words inside the store; reports and returns false otherwise.
  bool table(std::int32_t m, const char* what, std::int32_t t, std::int64_t words) {
    const char* fault = nullptr;
    // Existence comes first, because the start and length of a table mean something only when the
    // directory has it. Positions are 1-based, so the last word is start + len - 1.
    if (!tableExists(tabdir_, t)) {
      fault = "the table does not exist";
    } else {
      const std::int64_t start = tableStart(tabdir_, t);
      const std::int64_t len = tableLength(tabdir_, t);
      if (start < 1 || start + len - 1 > tabdat_.extent())
        fault = "the table lies outside the table store";
      else if (len < words)
        fault = "the table is too short";
    }
    if (fault) {
      writeFmt(IOUT, kTableLine, {m, what, t, fault});
      ++faults;
    }
    return fault == nullptr;
  }

  // Axis of n points from position pos: strictly ascending when it has more than one point.
  void ascending(std::int32_t m, const char* what, std::int32_t t, std::int64_t pos,
                 std::int32_t n) {
    for (std::int32_t i = 1; i < n; ++i) {
      // The negated comparison rejects equal neighbours, which would give an interval of width
      // zero, and also a NaN. The first bad pair ends the test, so an axis gives at most one line.
      if (!(tabdat_(pos + i) > tabdat_(pos + i - 1))) {
        writeFmt(IOUT, kTableLine, {m, what, t, "axis values do not ascend"});
        ++faults;
        return;
      }
    }
  }

  void count(std::int32_t m, const char* what, std::int32_t t, std::int32_t n) {
    if (n < 0) {
      writeFmt(IOUT, kTableLine, {m, what, t, "a point count is negative"});
      ++faults;
    }
  }

  View<double> tabdat_;
  View<std::int32_t> tabdir_;
};

}  // namespace

// Marks materials from the elements first, then the phases listed by a mixture. It runs before any
// table has been checked, so it tests the directory and the end of the table store itself.
std::vector<bool> materialsInUse(View<double> MATREC, std::int32_t nmat, View<double> TABDAT,
                                 View<std::int32_t> TABDIR, View<std::int32_t> ELMMAT) {
  // One entry more than nmat, so that material numbers index the vector directly.
  std::vector<bool> used(static_cast<std::size_t>(nmat > 0 ? nmat : 0) + 1, false);
  // True only when m is valid and newly marked. The element loop relies on this to read the row
  // and phase list once, however many elements share the material.
  auto mark = [&](std::int32_t m) {
    if (m < 1 || m > nmat || used[static_cast<std::size_t>(m)]) return false;
    used[static_cast<std::size_t>(m)] = true;
    return true;
  };
  for (std::int64_t e = 1; e <= ELMMAT.extent(); ++e) {
    const std::int32_t m = ELMMAT(e);
    if (!mark(m)) continue;
    // The phases of a mixture are evaluated as materials of their own.
    View<double> row = materialRow(MATREC, m);
    const std::int32_t nphase = nearestWord(row(kMixturePhases));
    const std::int32_t t = nearestWord(row(kPhaseListTable));
    if (nphase < 1 || !tableExists(TABDIR, t)) continue;
    const std::int64_t p0 = tableStart(TABDIR, t);
    for (std::int32_t p = 1; p <= nphase && p0 + p - 1 <= TABDAT.extent(); ++p)
      mark(nearestWord(TABDAT(p0 + p - 1)));
  }
  return used;
}

int checkMaterialData(View<double> MATREC, std::int32_t nmat, View<double> TABDAT,
                      View<std::int32_t> TABDIR, View<std::int32_t> ELMMAT) {
  MaterialChecker chk(TABDAT, TABDIR);
  const std::vector<bool> used = materialsInUse(MATREC, nmat, TABDAT, TABDIR, ELMMAT);
  // Materials outside the marked set are skipped, so incomplete data in an unused row raises no
  // fault.
  for (std::int32_t m = 1; m <= nmat; ++m) {
    if (!used[static_cast<std::size_t>(m)]) continue;
    View<double> row = materialRow(MATREC, m);
    // Truncated, not rounded, as in MATLOD, so the check sees the same model number as the loaded
    // block.
    const std::int32_t model = truncWord(row(12));
    auto c = [&](int k) { return row(12 + k); };  // c1..c10
    switch (model) {
      case 4:
        // A zero exponent has its own record, the one the model writes when it stops.
        chk.exponent(kZeroExponentF4, c(4));
        chk.coef(m, model, 1, c(1), 0.0);
        chk.coef(m, model, 3, c(3), 0.0);
        chk.coef(m, model, 5, c(5), 0.0);
        break;
      case 5:
        chk.exponent(kZeroExponentF5, c(3));
        chk.coef(m, model, 2, c(2), 0.0);
        chk.coef(m, model, 4, c(4), 0.0);
        break;
      case 2:
      case 3:
      case 7:
      case 8: {
        const std::int32_t t = nearestWord(c(4));
        const std::int32_t ne = truncWord(c(1)), nr = truncWord(c(2)), nt = truncWord(c(3));
        chk.count(m, "flow stress", t, ne);
        chk.count(m, "flow stress", t, nr);
        chk.count(m, "flow stress", t, nt);
        // Leaves only the switch; the creep, elasto-plastic and anisotropy checks below still run
        // for this material.
        if (ne < 0 || nr < 0 || nt < 0) break;
        // A count of 0 or 1 multiplies the number of values by 1, but a count of 1 still takes one
        // axis word. Counts 5, 3 and 1 need 9 axis words and 15 values, 24 words in all.
        const std::int64_t values =
            static_cast<std::int64_t>(ne > 1 ? ne : 1) * (nr > 1 ? nr : 1) * (nt > 1 ? nt : 1);
        if (chk.table(m, "flow stress", t, ne + nr + nt + values)) {
          const std::int64_t p = tableStart(TABDIR, t);
          // The three axes lie one after another ahead of the values, so each one starts where the
          // previous count ends.
          chk.ascending(m, "flow stress", t, p, ne);
          chk.ascending(m, "flow stress", t, p + ne, nr);
          chk.ascending(m, "flow stress", t, p + ne + nr, nt);
        }
        break;
      }
      case 6: {
        // Yield stress (kind c1, counts c3, c4, table c7) and hardening (kind c2, counts c5, c6,
        // table c8).
        const std::int32_t kinds[2] = {truncWord(c(1)), truncWord(c(2))};
        const std::int32_t tabs[2] = {nearestWord(c(7)), nearestWord(c(8))};
        for (int q = 0; q < 2; ++q) {
          const char* what = q == 0 ? "yield stress" : "hardening";
          // Kinds 1 and 2 use a table of (x, y) pairs, so the axis values are two words apart and
          // the point count is half the table length. Kinds below 1 have no table checked.
          if (kinds[q] == 1 || kinds[q] == 2) {
            if (chk.table(m, what, tabs[q], 2)) {
              const std::int64_t p = tableStart(TABDIR, tabs[q]);
              const std::int32_t n = tableLength(TABDIR, tabs[q]) / 2;
              for (std::int32_t i = 1; i < n; ++i) {
                if (!(TABDAT(p + 2 * i) > TABDAT(p + 2 * i - 2))) {
                  writeFmt(IOUT, kTableLine, {m, what, tabs[q], "axis values do not ascend"});
                  ++chk.faults;
                  break;
                }
              }
            }
          } else if (kinds[q] > 2) {
            const std::int32_t n1 = truncWord(q == 0 ? c(3) : c(5));
            const std::int32_t n2 = truncWord(q == 0 ? c(4) : c(6));
            if (n1 < 1 || n2 < 1) {
              writeFmt(IOUT, kTableLine, {m, what, tabs[q], "a point count is below 1"});
              ++chk.faults;
            } else if (chk.table(m, what, tabs[q], n1 + n2 + static_cast<std::int64_t>(n1) * n2)) {
              const std::int64_t p = tableStart(TABDIR, tabs[q]);
              chk.ascending(m, what, tabs[q], p, n1);
              chk.ascending(m, what, tabs[q], p + n1, n2);
            }
          }
        }
        break;
      }
      case 14:
        if (nearestWord(c(5)) != 0) {
          const std::int32_t t = nearestWord(c(5));
          // Checked in two stages: the point count is word 4 of the table, so the ten leading
          // words must exist before it can be read. Only then is the full length known; a count of
          // 6 needs 22 words, with the axis starting at word 11.
          if (chk.table(m, "flow stress parameter", t, 10)) {
            const std::int64_t p = tableStart(TABDIR, t);
            const std::int32_t nr = truncWord(TABDAT(p + 3));
            if (nr < 1) {
              writeFmt(IOUT, kTableLine,
                       {m, "flow stress parameter", t, "a point count is below 1"});
              ++chk.faults;
            } else if (chk.table(m, "flow stress parameter", t,
                                 10 + 2 * static_cast<std::int64_t>(nr))) {
              chk.ascending(m, "flow stress parameter", t, p + 10, nr);
            }
          }
        }
        break;
      default: break;
    }

    // Creep coefficients: a table of at least one row.
    const std::int32_t crp = nearestWord(row(58));
    // Codes below 1, 5 and 6 read no coefficients from the table in CRPPRM, so none is required
    // here.
    if (crp >= 1 && crp != 5 && crp != 6) {
      // Coefficients per row, the same choice as in CRPPRM: five for code 3, three for code 4,
      // otherwise two. A row also holds its axis value, so code 3 with 4 rows needs 24 words and
      // has its axis values at offsets 0, 6, 12 and 18.
      const std::int32_t n = crp == 3 ? 5 : (crp == 4 ? 3 : 2);
      const std::int32_t t = nearestWord(row(65));
      const std::int32_t nrows = nearestWord(row(59));
      if (nrows < 1) {
        writeFmt(IOUT, kTableLine, {m, "creep", t, "the row count is below 1"});
        ++chk.faults;
      } else if (chk.table(m, "creep", t,
                           nrows == 1 ? 1 + n : static_cast<std::int64_t>(nrows) * (n + 1)) &&
                 nrows > 1) {
        const std::int64_t p = tableStart(TABDIR, t);
        for (std::int32_t i = 1; i < nrows; ++i) {
          if (!(TABDAT(p + static_cast<std::int64_t>(i) * (n + 1)) >
                TABDAT(p + static_cast<std::int64_t>(i - 1) * (n + 1)))) {
            writeFmt(IOUT, kTableLine, {m, "creep", t, "axis values do not ascend"});
            ++chk.faults;
            break;
          }
        }
      }
    }

    // Elasto-plastic model word: 0 isotropic, 1 kinematic hardening; no return exists for
    // any other value.
    const std::int32_t epmodl = nearestWord(row(105));
    if (epmodl != 0 && epmodl != 1) {
      writeFmt(IOUT, kEpModelLine, {m, epmodl});
      ++chk.faults;
    }

    // Anisotropy data: the values behind the first word of the table.
    const std::int32_t atype = truncWord(row(134));
    const std::int32_t aform = nearestWord(row(135));
    if (atype >= 1 && atype <= 3 && (aform == 1 || aform == 2)) {
      // Type 1 takes its count from word 136, held to 0 through 6; type 2 has three values and
      // type 3 one.
      std::int32_t n = atype == 1 ? nearestWord(row(136)) : (atype == 2 ? 3 : 1);
      if (n < 0) n = 0;
      if (n > 6) n = 6;
      const std::int32_t t = truncWord(row(139));
      if (chk.table(m, "anisotropy", t, 1 + n) && atype > 1) {
        // r-values: 1 + r0 and r90 divide the coefficients.
        const std::int64_t p = tableStart(TABDIR, t) + 1;
        const double r0 = TABDAT(p);
        // Type 2 keeps r90 as the third of its values; type 3 has a single r-value that serves for
        // both directions.
        const double r90 = atype == 2 ? TABDAT(p + 2) : r0;
        if (1.0 + r0 == 0.0 || r90 == 0.0) {
          writeFmt(IOUT, kTableLine, {m, "anisotropy", t, "an r-value makes a divisor zero"});
          ++chk.faults;
        }
      }
    }
  }
  return chk.faults;
}

}  // namespace kal
