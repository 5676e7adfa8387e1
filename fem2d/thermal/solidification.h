// Solidification data of the run: "SOLID.DAT", the per-object solidus, liquidus and
// direction from the solid/liquid transformation pairs of the materials, and the zone
// tests of the mushy zone.
#pragma once
#include <cstdint>

#include "fem2d/common/blocks.h"
#include "fem2d/common/stored_words.h"
#include "fem2d/common/table_helpers.h"
#include "fem2d/common/view.h"
#include "fem2d/material/material_record.h"
#include "fem2d/material/properties.h"

namespace kal {

// The arrays of an element scan over the objects that take part in phase transformation.
struct SolidScanArgs {
  View<double> T;       // nodal temperatures
  View<double> DT;      // nodal increments
  View<double> DFRAC;   // transformation increments: one row per element, indexed by phase
  View<double> MATREC;  // material records
  View<std::int32_t> ELMCON, OBJTBL, ELMMAT;
  View<double> TRNREC;  // transformation records of the ordered phase pairs
  View<double> TABDAT;
  View<std::int32_t> TABDIR;
  View<double> X;  // second nodal argument of the transformation tables (may be empty)
  std::int32_t NUMOBJ = 0;
  std::int32_t object = 0;   // below 1: all objects
  std::int32_t element = 0;  // below 1: all elements
};

// Calls fn(i, j, record) for every ordered pair (i, j) of different phases of the mixture
// material m whose record transforms (word 1 > 0) by the solid/liquid model (word 7 = 14);
// a plain material has none.
template <class Fn>
void forEachSolidLiquidPair(const SolidScanArgs& a, std::int32_t m, Fn fn) {
  forEachActivePhasePair(materialRow(a.MATREC, m), a.TRNREC, a.TABDAT, a.TABDIR,
                         [&](std::int32_t i, std::int32_t j, View<double> rec) {
                           if (nearestWord(rec(kPairModel)) == kSolidLiquidModel) fn(i, j, rec);
                         });
}

// The two transformation temperatures of a pair: the second and third values of its
// parameter table (record word 8).
void pairTemperatures(const SolidScanArgs& a, View<double> record, double& first, double& second);

// Element means of the temperature and of the second table argument.
void elementMeans(const SolidScanArgs& a, std::int32_t e, double& Ta, double& Xa);

// Resets the solidification words (block SOLID) to their defaults and reads "SOLID.DAT"
// when it exists: the two transformation temperatures (ordered into liquidus and solidus,
// which also sets the transformation direction), the latent heats, the latent-heat method
// with its specific-heat option and direction, the mushy-zone range and adjustment, the
// ten options, the element word and the summary switch; prints the summary when asked.
// A line that cannot be read ends the reading with a warning; a method line whose words
// lie outside their ranges is rejected with a warning. Without the file LHMODE keeps its
// start value.
void RDSOLD();

// Per object (or the selected one) taking part in phase transformation: liquidus, solidus,
// latent heat and direction from the solid/liquid pairs of its first element that has one,
// with a listing block per object; switches a source-based run to the enthalpy method
// (option 9) for a pure material or an object with pairs of both directions.
void SOLLIQ(const SolidScanArgs& a);

// Limits of the mushy zone from TLIQ and TSOL, a pure material widened by AMZRNG (4.0 when
// it is not positive; AMZRNG itself becomes 4.0 when it was 0).
void mushyLimits(double& upper, double& lower);

// 1 when T -> T + dT changes zone against the given limits (ZCHGL) or against the widened
// solidus and liquidus in either direction (ZCHGB); 0 otherwise.
std::int32_t ZCHGL(double T, double dT, double reference, std::int32_t mode, double lower,
                   double upper, std::int32_t direction);
std::int32_t ZCHGB(double T, double dT, double reference, std::int32_t mode);

}  // namespace kal
