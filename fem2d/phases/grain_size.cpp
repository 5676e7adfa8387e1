/*
 * Brings the stored grain and particle sizes of the elements up to date from the temperatures,
 * strain rates and phase fractions of a step. sizeRowLayout has to run first, since a size can
 * only be found through the row position it works out for each material. GRSIZE then walks the
 * objects and their elements, sending type 6 phases of a mixture to GRPHAS and a single-phase type
 * 1 material to GRGROW. Both overwrite the size in PRTRAD, so growth starts from the value left
 * there before, and calling GRSIZE twice in a step would apply the growth twice.
 */
#include "fem2d/phases/grain_size.h"

#include <cmath>
#include <string>

#include "fem2d/common/blocks.h"
#include "fem2d/common/object_record.h"
#include "fem2d/common/object_table.h"
#include "fem2d/common/run_stop.h"
#include "fem2d/common/stored_words.h"
#include "fem2d/common/table_helpers.h"
#include "fem2d/material/blocks.h"
#include "fem2d/material/material_record.h"
#include "fem2d/material/properties.h"
#include "fem2d/material/tables.h"
#include "fem2d/phases/phase_data.h"
#include "lib2d/format.h"

namespace kal {

namespace {

constexpr double kCubeRootF = 0.3333333432674408;   // 0.33333334 in single precision
constexpr double kThirdF = 0.3333300054073334;      // 0.33333 in single precision
constexpr double kPercentF = 0.009999999776482582;  // 0.01 in single precision

// Rounds to single precision and back. GRPHAS stores its sizes this way, while GRGROW keeps the
// full double.
double toFloat(double v) { return static_cast<double>(static_cast<float>(v)); }

std::int32_t sizeModel(View<double> MATREC, std::int32_t m) {
  return nearestWord(materialRow(MATREC, m)(kSizeModel));
}

// Words of the size row that a block of each size type takes.
std::int32_t blockWords(std::int32_t type) {
  // Indexed directly by the type, so the caller must have limited it to 0..6.
  constexpr std::int32_t words[7] = {0, 1, 3, 3, 2, 4, 1};
  return words[type];
}

[[noreturn]] void rowTooShort(std::int64_t need, std::int64_t have) {
  writeFmt(
      IOUT, "(/,' *** ERROR: ',A)",
      {"the grain sizes of the materials need " + std::to_string(need) +
       " values per element; the grain-size row (real item 47) holds " + std::to_string(have)});
  stopOnError(kStopDamagedDatabase);
}

}  // namespace

// Blocks follow each other in material order, and P holds the last word of each. Types 1, 0, 3, 6
// take 1, 0, 3 and 1 words, which gives P = 1, 0, 4, 5 and a total of 5. For types 1 and 6 the
// block is a single word, so P is the position of the size itself.
bool sizeRowLayout(const GrainSizeArgs& a, std::vector<std::int32_t>& P) {
  P.assign(static_cast<std::size_t>(a.NMSZLS) + 1, 0);
  std::int32_t total = 0;
  for (std::int32_t M = 1; M <= a.NMSZLS; ++M) {
    const std::int32_t type = sizeModel(a.MATREC, M);
    if (type == 0) continue;
    if (type < 1 || type > 6) {
      writeFree(IOUT, {"ERROR:Unrecognised SIZEMD type:", type});
      return false;
    }
    total += blockWords(type);
    P[static_cast<std::size_t>(M)] = total;
  }
  // Checked before any size is written, so that no position in P points past the end of an
  // element's row.
  if (total > a.PRTRAD.ld()) rowTooShort(total, a.PRTRAD.ld());
  return true;
}

void GRSIZE(const GrainSizeArgs& a) {
  std::vector<std::int32_t> P;
  if (!sizeRowLayout(a, P)) return;
  for (std::int32_t obj = 1; obj <= a.NUMOBJ; ++obj) {
    if (objWord(a.OBJTBL, obj, kObjState) != 1) continue;
    const double threshold = a.OBJREC((obj - 1) * a.OBJREC.ld() + orec::limitRate);
    const std::int32_t e1 = objWord(a.OBJTBL, obj, kObjFirstElem);
    const std::int32_t e2 = objWord(a.OBJTBL, obj, kObjLastElem);
    // A first element below 1 ends the loop at once, so such an object is passed over.
    for (std::int32_t e = e1; e >= 1 && e <= e2; ++e) {
      const std::int32_t F = a.ELMMAT(e);
      if (F < 1 || F > a.NMSZLS) continue;
      const View<double> row = materialRow(a.MATREC, F);
      if (row(kMixturePhases) != 0.0) {
        const std::int32_t n = MATPHS(row, a.TABDIR, a.TABDAT);
        for (std::int32_t i = 1; i <= n; ++i) {
          const std::int32_t U = PHSMTR.IPHASE(i);
          // Type 6 implies a block of one word, so P(U) is at least 1 here.
          if (U >= 1 && U <= a.NMSZLS && sizeModel(a.MATREC, U) == 6)
            GRPHAS(a, e, U, P[static_cast<std::size_t>(U)]);
        }
      } else if (sizeModel(a.MATREC, F) == 1) {
        const double T = cornerMean(a.NODTMP, a.ELMCON, e);
        double rate = a.EPSRAT(e);
        // Strain rates up to and including the object's limit count as no deformation, and the
        // growth table is then read at rate 0.
        if (threshold >= rate) rate = 0.0;
        GRGROW(a, F, e, T, rate, P[static_cast<std::size_t>(F)]);
      }
    }
  }
}

void GRGROW(const GrainSizeArgs& a, std::int32_t M, std::int32_t e, double T, double rate,
            std::int32_t p) {
  const std::int32_t t = nearestWord(materialRow(a.MATREC, M)(kGrowthTable));
  if (t < 1 || !tableExists(a.TABDIR, t)) return;
  const std::int32_t s = tableStart(a.TABDIR, t);
  // Only a data list whose first value is 1 describes growth; with any other the size stays as it
  // is.
  if (a.TABDAT(s) != 1.0) return;
  const std::int32_t kind = nearestWord(a.TABDAT(s + 2));
  double K = 0.0;
  if (kind == 0) {
    K = a.TABDAT(s + 3);
  } else if (kind == 5) {
    // For kind 5 the second value names another table, which holds the grid of NX temperatures by
    // NY strain rates.
    const std::int32_t grid = nearestWord(a.TABDAT(s + 1));
    const std::int32_t NX = nearestWord(a.TABDAT(s + 3)), NY = nearestWord(a.TABDAT(s + 4));
    if (NX < 1 || NY < 1 || grid < 1 || !tableExists(a.TABDIR, grid)) return;
    K = tableValue2(a.TABDAT, a.TABDIR, grid, T, rate, NX, NY);
  } else {
    return;
  }
  if (K <= 0.0) return;
  double& d = a.PRTRAD(p, e);
  // The cube of the size grows linearly in time: d = 10 with K dt = 331 gives 1331, hence d = 11.
  d = std::pow(d * d * d + K * a.dt, kCubeRootF);
}

void GRPHAS(const GrainSizeArgs& a, std::int32_t e, std::int32_t U, std::int32_t p) {
  if (a.VFRACT.empty()) {
    writeFmt(IOUT, "(/,' *** ERROR: ',A)",
             {"the model follows the particle size of phase " + std::to_string(U) +
              ", but holds no phase fractions (real item 41)"});
    stopOnError(kStopDamagedDatabase);
  }
  double& d = a.PRTRAD(p, e);
  const double F = a.VFRACT(U, e);
  const std::int32_t t = nearestWord(materialRow(a.MATREC, U)(kReferenceTable));
  const double dref =
      t >= 1 && tableExists(a.TABDIR, t) ? toFloat(a.TABDAT(tableStart(a.TABDIR, t) + 2)) : 0.0;
  if (dref != 0.0) {
    // The size depends on the present fraction alone, not on the old size: F = 0.08 is 8 times the
    // reference fraction and gives about 2 dref.
    d = toFloat(dref * std::pow(F / kPercentF, kThirdF));
    return;
  }
  // Without a reference size the volume moved by each transformation of the step scales the
  // size, in pair order; a phase that appears in the step (no volume before it) keeps its size.
  const std::int64_t slots = a.TRNINC.ld();
  if (slots < 1 || a.TRNINC.empty()) return;
  for (std::int32_t i = 1; i <= a.NMSZLS; ++i) {
    for (std::int32_t j = 1; j <= a.NMSZLS; ++j) {
      // Only pairs with U as parent (i) or product (j) can change its volume.
      if (U != i && U != j) continue;
      const View<double> rec = pairRecord(a.TRNREC, i, j, a.NMSZLS);
      const std::int32_t active = nearestWord(rec(kPairActive));
      if (active != 1 && active != 2) continue;
      const std::int32_t k = transformationNumber(rec, i, j, slots);
      const double w = a.TRNINC(k, e);
      if (!(w > 0.0)) continue;
      // F already contains the gain w, so F - w is the fraction before it. With F = 0.08 and w =
      // 0.07 the volume grew 8 times and d about doubles.
      if (U == j && F - w > 0.0) d = toFloat(d * std::pow(F / (F - w), kThirdF));
      // For a loss the fraction before it was F + w, so the factor is below 1 and the particles
      // shrink.
      if (U == i) d = toFloat(d * std::pow(F / (F + w), kThirdF));
    }
  }
}

}  // namespace kal
