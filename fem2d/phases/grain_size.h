// Grain sizes of the size row (real item 47) after the temperature solution of a step:
// static grain growth of a single-phase material (size type 1, GRGROW) and the particle
// size of a precipitate phase of a mixture following its volume fraction (type 6, GRPHAS).
// Types 2 to 5 only reserve room in the row.
#pragma once
#include <cstdint>
#include <vector>

#include "fem2d/common/view.h"

namespace kal {

// Words of the material record read by the grain-size models.
inline constexpr int kGrowthTable = 66;      // type 1: table of the growth data list
inline constexpr int kSizeModel = 67;        // SIZEMD, the size type (rounded)
inline constexpr int kReferenceTable = 163;  // type 6: table whose value 3 is d_ref

// The arrays of GRSIZE (one row per element unless said otherwise).
struct GrainSizeArgs {
  View<double> PRTRAD;  // the size row of every element (ld: its row length)
  View<double> MATREC, OBJREC, TRNREC, TABDAT;
  View<double> NODTMP;  // nodal temperatures
  View<double> EPSRAT;  // effective strain rate per element
  View<double> VFRACT;  // phase fractions, NMSZLS per element (empty: no mixture met)
  View<double> TRNINC;  // volume moved by each transformation (ld: its row length)
  View<std::int32_t> TABDIR, ELMCON, OBJTBL, ELMMAT;
  std::int32_t NUMOBJ = 0, NMSZLS = 0;
  double dt = 0.0;  // the time increment of the step
};

// The end position P(M) of the block of every material M (0: SIZEMD 0) in the size row;
// false after the listing line of a size type outside 1..6 (then nothing is updated).
bool sizeRowLayout(const GrainSizeArgs& a, std::vector<std::int32_t>& P);

// Updates the sizes of every element of every object whose object-table word 1 is 1.
void GRSIZE(const GrainSizeArgs& a);
// Type 1, element e of material M at temperature T and strain rate `rate`: d^3 grows by
// K dt, K the constant or the tabulated value over (T, rate) of the material's data list;
// p is the position of d in the row.
void GRGROW(const GrainSizeArgs& a, std::int32_t M, std::int32_t e, double T, double rate,
            std::int32_t p);
// Type 6, phase U of element e (a mixture): d = d_ref (fraction / 0.01)^(1/3), or, without a
// reference size, d scaled by the volume the transformations of the step moved into or out
// of the phase; p is the position of d in the row.
void GRPHAS(const GrainSizeArgs& a, std::int32_t e, std::int32_t U, std::int32_t p);

}  // namespace kal
