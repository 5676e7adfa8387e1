// Material properties of an element at its current state, mixed over the phases of a
// mixture material by their volume fractions: thermal properties (THPMIX), the effective
// heat capacity with latent heat of solidification (ENTHCP, ENTHAV), one damage property
// (PRPMIX) and the elastic constants (ELPROP).
#pragma once
#include <cstdint>

#include "fem2d/common/view.h"

namespace kal {

// Thermal properties of material m at (T, X2, X3) into PTYT (CONDK, HEATCP, THPRP3). A
// mixture (material word 94 > 0) sums the properties of its phases (word 95 names the table
// of their material numbers, also left in PHSMTR) weighted by VF(phase); phases of fraction
// 0 are skipped. A plain material sets mout := m.
void THPMIX(double T, double X2, double X3, View<double> MATREC, std::int32_t& mout, std::int32_t m,
            View<double> TABDAT, View<std::int32_t> TABDIR, View<double> VF);

// Solidification data that ENTHCP reads, and what it leaves: the enthalpies of the last
// node (old, new) and the latent-heat-used words.
struct EnthalpyWords {
  double TLIQ = 0.0, TSOL = 0.0, SLDLHT = 0.0;
  double HOLD = 0.0, HNEW = 0.0;
  std::int32_t LHUSED[2] = {0, 0};
  std::int32_t LHTZON = 0;  // zone state of the last element: 2 mushy range, 3 pure material
};
inline EnthalpyWords ENTHW;

// Heat capacity of one node with latent heat (latent switch 1 and a temperature change
// above 1.0e-10): the secant of the enthalpy between Told and Tnew; otherwise the plain
// properties of THPMIX at Tnew. The result is PTYT.HEATCP.
void ENTHCP(double Tnew, double X2, double Told, double X3, View<double> MATREC, std::int32_t& mout,
            std::int32_t m, View<double> TABDAT, View<std::int32_t> TABDIR, View<double> VF,
            std::int32_t latent);
// ENTHCP for the four nodes of an element: capacities CAP(4), enthalpies HOLD(4), HNEW(4);
// returns their mean, also left in PTYT.HEATCP.
double ENTHAV(const double* Tnew, double X2, const double* Told, const double* X3,
              View<double> MATREC, std::int32_t& mout, std::int32_t m, View<double> TABDAT,
              View<std::int32_t> TABDIR, View<double> VF, const std::int32_t* latent, double* CAP,
              double* HOLD, double* HNEW);

// Elastic constants of material m at (T, X2, X3) into PTYE: the material is loaded when it
// differs from `last`; tabulated Young's modulus, Poisson's ratio and expansion are looked
// up by their argument kind; G = E / (nu + 1) / 2 and K = E / (1 - 2 nu) / 3 with nu capped
// at 0.49999 for K.
void ELPROP(double T, double X2, double X3, View<double> MATREC, std::int32_t& last, std::int32_t m,
            View<double> TABDAT, View<std::int32_t> TABDIR);

}  // namespace kal
