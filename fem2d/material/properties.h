// Thermal, density, latent-heat and transformation properties of materials and phase pairs.
#pragma once
#include <cstdint>

#include "fem2d/common/blocks.h"
#include "fem2d/common/stored_words.h"
#include "fem2d/common/table_helpers.h"
#include "fem2d/common/view.h"

namespace kal {

// Thermal properties of one material row at the state (X1 = temperature, X2, X3) into
// PTYT (CONDK, HEATCP, THPRP3 and the integer words); with a volumetric heat capacity
// (word 100 not 0) also the density into PHSMTR.DENSTY / IDENST.
void THMPRP(double X1, double X2, double X3, View<double> ROW, View<double> TABDAT,
            View<std::int32_t> TABDIR);
// Density from the table PHSMTR.IDENST at the argument chosen by word 84 into PHSMTR.DENSTY.
void DENPRP(double X1, double X2, double X3, View<double> ROW, View<double> TABDAT,
            View<std::int32_t> TABDIR);

// Elastic constants of material m at temperature T with the second and third table
// arguments q and r into PTYE (EMOD, POISNU, TEXPAN, then GMOD and BMOD with Poisson's
// ratio capped at 0.49999 for BMOD); `cached` names the material whose elastic data PTYE
// holds and is reloaded (MATLOD selector 3) when m differs.
void elasticProperties(double T, double q, double r, View<double> MATREC, std::int32_t& cached,
                       std::int32_t m, View<double> TABDAT, View<std::int32_t> TABDIR);

// Transformation records TRNREC (one row per ordered pair of phases; pair (I, J) is row
// (J - 1) * NM + I). TRNLAT takes NM from the material count NMSZLS.
// The record of pair (I, J) among NM materials.
View<double> pairRecord(View<double> TRNREC, std::int32_t I, std::int32_t J, std::int32_t NM);

// Words of a transformation record and of a mixture material's row.
inline constexpr int kPairActive = 1, kPairModel = 7, kPairTable = 8, kPairPhase = 31;
inline constexpr int kSolidLiquidModel = 14;
inline constexpr int kMixturePhases = 94, kPhaseListTable = 95;

// The phase list of the material whose row is `row` into PHSMTR: NPHASE := word 94
// (rounded); for a mixture IPHASE(1..n) := the rounded values of the table of word 95
// (at most 100). Returns the phase count, capped at 100.
std::int32_t MATPHS(View<double> row, View<std::int32_t> TABDIR, View<double> TABDAT);

// Damage property of material m at X (DMGPRP) with the current phase list of PHSMTR: when
// the list is not empty, the fraction-weighted sum (fractions VF by material number) of
// the listed phases' values replaces a plain value that is not positive, when the sum is
// positive. mout := m.
void PRPMIX(double X, View<double> MATREC, std::int32_t& mout, std::int32_t m, View<double> TABDAT,
            View<std::int32_t> TABDIR, View<double> VF, double& value);

// Calls fn(i, j, record) for every ordered pair (i, j) of different phases of the mixture
// material whose row is `row` and whose record transforms (word 1 > 0); a plain material
// has none.
template <class Fn>
void forEachActivePhasePair(View<double> row, View<double> TRNREC, View<double> TABDAT,
                            View<std::int32_t> TABDIR, Fn fn) {
  const std::int32_t n = nearestWord(row(kMixturePhases));
  if (n <= 0) return;
  const std::int32_t list = tableStart(TABDIR, nearestWord(row(kPhaseListTable)));
  const std::int32_t NM = RSCE.NMSZLS();
  for (std::int32_t ii = 1; ii <= n; ++ii)
    for (std::int32_t jj = 1; jj <= n; ++jj) {
      if (ii == jj) continue;
      const std::int32_t i = nearestWord(TABDAT(list + ii - 1));
      const std::int32_t j = nearestWord(TABDAT(list + jj - 1));
      View<double> rec = pairRecord(TRNREC, i, j, NM);
      if (rec(kPairActive) > 0.0) fn(i, j, rec);
    }
}

void TRNLAT(double X1, double X2, View<double> TRNREC, std::int32_t I, std::int32_t J,
            View<double> TABDAT, View<std::int32_t> TABDIR, double& HL);
void TRNPRA(double X1, double X2, View<double> TRNREC, std::int32_t I, std::int32_t J,
            View<double> TABDAT, View<std::int32_t> TABDIR, std::int32_t NM, double& P);
void TRNPRB(double X1, double X2, View<double> TRNREC, std::int32_t I, std::int32_t J,
            View<double> TABDAT, View<std::int32_t> TABDIR, std::int32_t NM, std::int32_t& ICODE,
            double& P);

}  // namespace kal
