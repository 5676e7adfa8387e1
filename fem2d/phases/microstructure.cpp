/*
 * Moves the stored grain state of the elements of active objects forward by one time step, with
 * the law chosen by the material's model code. Codes 4 and 5 are worked out here on the element's
 * own state row, while codes 1 and 2 hand over to other modules. Code 1 comes back for its
 * coefficients: MSVUPD calls GRNPRM, which cuts nine sets out of one table with GRNSET and GRNROW
 * and leaves them in the global GRNDAT. That block is overwritten as the loop advances, so its
 * contents belong to the element in hand.
 */
#include "fem2d/phases/microstructure.h"

#include <cmath>
#include <string>

#include "fem2d/common/blocks.h"
#include "fem2d/common/object_record.h"
#include "fem2d/common/object_table.h"
#include "fem2d/common/run_stop.h"
#include "fem2d/common/stored_words.h"
#include "fem2d/common/table_helpers.h"
#include "fem2d/material/material_record.h"
#include "fem2d/material/tables.h"
#include "fem2d/phases/grain_classes.h"
#include "fem2d/phases/phase_data.h"
#include "fem2d/phases/recrystallisation.h"
#include "lib2d/format.h"

namespace kal {

namespace {

// Columns of the nine coefficient sets (key and coefficients).
constexpr std::int32_t kSetColumns[GrndatBlock::kSets] = {5, 7, 8, 7, 8, 7, 10, 7, 4};
// Sets evaluated at the strain-weighted means of the current deformation.
bool atDeformationMeans(int k) { return k == 2 || k == 7 || k == 8; }

// Slightly above 1/3, so the result differs from std::cbrt: with K dt = 0 a size of 10 comes back
// from GRGTB2 as about 10.0000007.
constexpr double kCubeRootF = 0.3333333432674408;  // 1/3 in single precision
constexpr double kSubStep = 0.01;                  // sub-step of model 5 (time units)
// Model 5 uses its own constants whatever the unit system.
constexpr double kArrheniusGas = 8.314510345458984;     // 8.31451 in single precision
constexpr double kArrheniusOffset = 273.1499938964844;  // 273.15 in single precision

// Minimum row lengths of the state rows of each model.
constexpr std::int64_t kModel1Words = 16, kGrowthWords = 4;
// Material words of model 4 (temperature points, rate points, rate table; truncated) and
// the first of the six coefficients of model 5.
constexpr int kRateTemps = 111, kRateRates = 112, kRateTable = 113, kArrheniusFirst = 111;

// Does not return. GRNPRM and GRGTB2 rely on that, as they use the table right after the check
// with no further test.
[[noreturn]] void missingTable(std::int32_t model, std::int32_t m, std::int32_t t) {
  writeFmt(
      IOUT, "(/,' *** ERROR: ',A)",
      {"the microstructure model " + std::to_string(model) + " of material " + std::to_string(m) +
       " names table " + std::to_string(t) + ", which the model does not hold"});
  stopOnError(kStopDamagedDatabase);
}

// The grain-boundary energy of material m at T into GRNDAT (mode 0 a constant, above 0 a
// table over temperature, below 0 the value of the last evaluation).
void boundaryEnergy(const MicrostructureArgs& a, View<double> row, double T) {
  const std::int32_t t = nearestWord(row(kBoundaryEnergy));
  // Without a table GBENRG keeps what an earlier call left there, or its initial 0.
  if (t < 1 || !tableExists(a.TABDIR, t)) return;
  const std::int64_t s = tableStart(a.TABDIR, t);
  const std::int32_t mode = nearestWord(a.TABDAT(s + 1));
  if (mode == 0) {
    GRNDAT.GBENRG = a.TABDAT(s + 3);
  } else if (mode > 0) {
    // The point count sits where mode 0 keeps its constant. The pairs start at s + 10: point 1 is
    // read from s + 10 and s + 11, point 2 from s + 12 and s + 13.
    const std::int32_t n = nearestWord(a.TABDAT(s + 3));
    if (n < 1) return;
    std::vector<double> temps(static_cast<std::size_t>(n)), energies(temps.size());
    for (std::int32_t i = 1; i <= n; ++i) {
      temps[static_cast<std::size_t>(i - 1)] = a.TABDAT(s + 8 + 2 * i);
      energies[static_cast<std::size_t>(i - 1)] = a.TABDAT(s + 9 + 2 * i);
    }
    GRNDAT.GBENRG = GRNTAB(n, temps.data(), energies.data(), T);
  }
}

}  // namespace

double grainOffset(std::int32_t IUNITS) { return IUNITS == 2 ? 460.0 : 273.1400146484375; }
double grainGasConstant(std::int32_t IUNITS) {
  return IUNITS == 2 ? 4.618888854980469 : 8.314000129699707;
}

// The last row needs `need` values, not a full row length: 16 values in each of 3 rows of length
// 20 ask for 16 + 20 * 2 = 56. GRNUPD passes the element number as `rows`, so the test reaches the
// row about to be used.
void requireRowLength(View<double> v, std::int64_t need, std::int64_t rows, const char* what,
                      std::int32_t model) {
  if (v.ld() >= need && v.extent() >= need + v.ld() * (rows - 1)) return;
  writeFmt(IOUT, "(/,' *** ERROR: ',A)",
           {"the microstructure model " + std::to_string(model) + " needs " + std::to_string(need) +
            " values in each of " + std::to_string(rows) + " rows of " + what +
            "; the model holds rows of " + std::to_string(v.ld())});
  stopOnError(kStopDamagedDatabase);
}

void GRNUPD(const MicrostructureArgs& a) {
  for (std::int32_t obj = 1; obj <= a.NUMOBJ; ++obj) {
    if (objWord(a.OBJTBL, obj, kObjState) != 1) continue;
    // Must be set before the elements are updated, because model 1 derives its static strain-rate
    // limit from it.
    GRNDAT.OBJRAT = a.OBJREC((obj - 1) * a.OBJREC.ld() + orec::limitRate);
    const std::int32_t e1 = objWord(a.OBJTBL, obj, kObjFirstElem);
    const std::int32_t e2 = objWord(a.OBJTBL, obj, kObjLastElem);
    for (std::int32_t e = e1; e >= 1 && e <= e2; ++e) {
      const std::int32_t m = a.ELMMAT(e);
      if (m < 1 || m > a.NMSZLS) continue;
      const std::int32_t code = nearestWord(materialRow(a.MATREC, m)(kGrainModel));
      GRNDAT.IELGRN = e;
      if (code == 1) {
        requireRowLength(a.GRNSTA, kModel1Words, e, "the microstructure state (real item 46)", 1);
        MSVUPD(a, e, m);
      } else if (code == 2) {
        const std::int32_t nnod =
            objWord(a.OBJTBL, obj, kObjLastNode) - objWord(a.OBJTBL, obj, kObjFirstNode) + 1;
        CAUPDT(a, e, m, e1, nnod);
        // CAUPDT serves the whole object, so going on would repeat the update. Elements before the
        // first one with code 2 have already run their own models.
        break;
      } else if (code == 4 || code == 5) {
        requireRowLength(a.GRNSTA, kGrowthWords, e, "the microstructure state (real item 46)",
                         code);
        const double T = cornerMean(a.NODTMP, a.ELMCON, e);
        if (code == 4)
          GRGTB2(a, m, e, T, a.EPSRAT(e));
        else
          GRGARR(a, m, e, T);
      }
    }
  }
}

void GRNPRM(const MicrostructureArgs& a, std::int32_t m, double T, double rate, double Tbar,
            double rbar) {
  const View<double> row = materialRow(a.MATREC, m);
  GRNDAT.GBMOB0 = row(kMobilityFactor);
  GRNDAT.GBQMOB = row(kMobilityEnergy);
  boundaryEnergy(a, row, T);
  const std::int32_t t = nearestWord(row(kSetTable));
  if (!tableExists(a.TABDIR, t)) missingTable(1, m, t);
  std::int64_t first = tableStart(a.TABDIR, t);
  for (int k = 1; k <= GrndatBlock::kSets; ++k) {
    const std::int32_t type = nearestWord(row(kSetTypeWord + 2 * (k - 1)));
    const std::int32_t rows = nearestWord(row(kSetRowsWord + 2 * (k - 1)));
    GRNDAT.ITYPE(k) = type;
    const std::int32_t N = kSetColumns[k - 1];
    const bool means = atDeformationMeans(k);
    // The sets lie back to back without an index, so the start of a set is the sum of the sizes
    // before it and the order of the loop matters. With 1 row of 5 reals in set 1 and 3 rows of 7
    // in set 2, set 3 starts 5 + 21 = 26 reals after the first.
    first += GRNSET(a.TABDAT, type, rows, first, N, means ? Tbar : T, means ? rbar : rate,
                    GRNDAT.SCRTCH.data());
    // The key column is dropped, so coefficient j comes from column j + 1. The widest set has 10
    // columns and fills the nine words exactly.
    for (int j = 1; j < N; ++j) GRNDAT.C[static_cast<std::size_t>(k - 1)](j) = GRNDAT.SCRTCH(j);
  }
  GRNDAT.STRRET = row(kStrainRetention);
  GRNDAT.OFFSET = grainOffset(a.IUNITS);
  GRNDAT.RGAS = grainGasConstant(a.IUNITS);
  // The threshold is stored on the ordinary scale and compared with absolute temperatures later,
  // so OFFSET has to be set first.
  GRNDAT.TABSMN = row(kThresholdTemp) + GRNDAT.OFFSET;
}

std::int32_t GRNSET(View<double> TABDAT, std::int32_t type, std::int32_t rows, std::int64_t first,
                    std::int32_t N, double T, double rate, double* result) {
  // A single row holds at any temperature or rate: neither its key nor the type code is looked at.
  if (rows == 1) {
    for (std::int32_t j = 1; j < N; ++j) result[j - 1] = TABDAT(first + j);
    return N;
  }
  if (rows < 1) return 0;
  if (type == 1 || type == 2) {
    GRNROW(TABDAT, rows, first, N, type == 1 ? T : rate, result);
    return N * rows;
  }
  // Type 0 is not evaluated but still reports its rows, otherwise the sets after it would be read
  // from the wrong place.
  return type == 0 ? N * rows : 0;
}

void GRNROW(View<double> TABDAT, std::int32_t rows, std::int64_t first, std::int32_t N, double x,
            double* result) {
  // The bounds start far outside the expected keys and close in on x, so the rows may stand in any
  // order. Keys 900, 1100, 1000 at x = 1050 give below = 1000, above = 1100 and a factor of 0.5.
  double below = -1.0e11, above = 1.0e11;
  std::int64_t rowBelow = 0, rowAbove = 0;
  for (std::int32_t r = 1; r <= rows; ++r) {
    const std::int64_t p = first + std::int64_t(r - 1) * N;
    const double key = TABDAT(p);
    // With duplicate keys the first matching row wins.
    if (key == x) {
      for (std::int32_t j = 1; j < N; ++j) result[j - 1] = TABDAT(p + j);
      return;
    }
    if (key < x && key > below) below = key, rowBelow = p;
    if (key > x && key < above) above = key, rowAbove = p;
  }
  if (rowBelow != 0 && rowAbove != 0) {
    const double f = (x - below) / (above - below);
    for (std::int32_t j = 1; j < N; ++j) {
      const double lo = TABDAT(rowBelow + j), hi = TABDAT(rowAbove + j);
      result[j - 1] = lo + (hi - lo) * f;
    }
    return;
  }
  // One side is missing, so x lies outside the keys and the end row is taken as it stands.
  const std::int64_t p = rowAbove != 0 ? rowAbove : rowBelow;
  if (p == 0) return;
  for (std::int32_t j = 1; j < N; ++j) result[j - 1] = TABDAT(p + j);
}

// Needs n >= 1 and rising temperatures. The two clamps also settle n = 1, so the division below
// always has two points.
double GRNTAB(std::int32_t n, const double* temps, const double* energies, double T) {
  if (T <= temps[0]) return energies[0];
  if (T >= temps[n - 1]) return energies[n - 1];
  std::int32_t k = 1;
  while (k < n - 1 && T > temps[k]) ++k;
  // Here temps[k - 1] < T <= temps[k]. For points at 20, 100 and 200 and T = 150, k stops at 2 and
  // f = (150 - 100) / 100 = 0.5.
  const double f = (T - temps[k - 1]) / (temps[k] - temps[k - 1]);
  return energies[k - 1] + (energies[k] - energies[k - 1]) * f;
}

void GRGTB2(const MicrostructureArgs& a, std::int32_t m, std::int32_t e, double T, double rate) {
  const View<double> row = materialRow(a.MATREC, m);
  const std::int32_t nT = truncWord(row(kRateTemps)), nR = truncWord(row(kRateRates));
  if (nT <= 0 || nR <= 0) return;
  const std::int32_t t = truncWord(row(kRateTable));
  if (!tableExists(a.TABDIR, t)) missingTable(4, m, t);
  const double K = tableValue2(a.TABDAT, a.TABDIR, t, T, rate, nT, nR);
  double& d = a.GRNSTA(3, e);
  const double d0 = a.GRNSTA(4, e);
  // An element without a size yet takes its initial size in this step and starts to grow in the
  // next one.
  if (d <= 1.0e-6 && d0 >= 1.0e-6) {
    d = d0;
    return;
  }
  // For d = 10, K = 2 and dt = 50 the cube goes from 1000 to 1100 and d becomes about 10.32.
  d = std::pow(d * d * d + K * a.dt, kCubeRootF);
}

void GRGARR(const MicrostructureArgs& a, std::int32_t m, std::int32_t e, double T) {
  const View<double> row = materialRow(a.MATREC, m);
  double C[7];
  for (int k = 1; k <= 6; ++k) C[k] = row(kArrheniusFirst + k - 1);
  const double TK = T + kArrheniusOffset;
  double A = a.GRNSTA(1, e), B = a.GRNSTA(2, e), Cc = a.GRNSTA(3, e), f = a.GRNSTA(4, e);
  // The four words serve as divisors or factors below, so a row that is not filled in is left as
  // it is.
  if (A <= 0.0 || B <= 0.0 || Cc <= 0.0 || f <= 0.0) return;
  const double c6 = C[6] / 20.0;
  double remaining = a.dt, h = kSubStep;
  bool last = false;
  while (remaining > 0.0 && !last) {
    // The last sub-step is cut to what remains: dt = 0.025 runs as 0.01, 0.01 and 0.005. The flag
    // ends the loop whatever rounding leaves in `remaining`.
    if (h >= remaining) {
      h = remaining;
      last = true;
    }
    const double M = C[4] * std::exp(-C[5] / (kArrheniusGas * TK));
    B += h * M / B;
    // Solves 1 / A = f / Cc + (1 - f) / B for Cc, with the new B but the old A and f. A = 10, B =
    // 20 and f = 0.5 give 0.5 / (0.1 - 0.025) = 6.67. The order of these updates is part of the
    // result.
    Cc = f / (1.0 / A - (1.0 - f) / B);
    const double g = C[1] / B - c6 * (1.0 - std::log(c6)) / Cc;
    // The factor f (1 - f) brings the change to zero as f nears 0 or 1. The logarithm in g needs a
    // positive sixth coefficient.
    f += h * C[2] * 5.0 * f * (1.0 - f) * (f * f + 1.0 - f) * g;
    A += h * (1.0 - C[3] * f * f) * M / A;
    remaining -= h;
  }
  a.GRNSTA(1, e) = A, a.GRNSTA(2, e) = B, a.GRNSTA(3, e) = Cc, a.GRNSTA(4, e) = f;
}

}  // namespace kal
