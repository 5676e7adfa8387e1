// Latent heat of phase transformations as a nodal heat source: LTNHT releases, element by
// element, the latent heat of the fractions that transformed (at once, or spread over the
// release time of "KAL_LTNH.DAT" through the store of block LTNH), and LTNDST distributes
// an element's heat rate over its four nodes.
#pragma once
#include <cstdint>

#include "fem2d/common/view.h"

namespace kal {

struct LatentHeatArgs {
  View<double> T;       // nodal temperatures
  View<double> DFRAC;   // transformation increments: one row per element, indexed by phase
  View<double> MATREC;  // material records
  View<std::int32_t> ELMCON, OBJTBL;
  View<double> TRNREC;  // transformation records of the ordered phase pairs
  View<std::int32_t> ELMMAT;
  View<double> TABDAT;
  View<std::int32_t> TABDIR;
  View<double> RZ;
  View<double> SOURCE;  // nodal heat source (added to)
  View<double> X;       // second nodal argument of the transformation tables
  std::int32_t NUMOBJ = 0;
  std::int32_t NUMEL = 0;
  std::int32_t IGEO = 1;
};

// Adds the latent heat rate of the transformation increments of every element of every
// transforming object (mixture materials only) to SOURCE; a solid/liquid pair adds
// nothing in the enthalpy method (LHMODE 3).
void LTNHT(const LatentHeatArgs& a);

// F(a) = sum over the 2 x 2 Gauss points of q N_a J (J the integration factor of JACQ4 for
// the geometry, radius-weighted for axisymmetric geometry); XY the four corners.
void LTNDST(double q, const double* XY, double* F, std::int32_t IGEO, std::int32_t IOBJ,
            std::int32_t IEL);

}  // namespace kal
