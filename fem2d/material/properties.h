// Thermal, density, latent-heat and transformation properties of materials and phase pairs.
#pragma once
#include <cstdint>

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

// Transformation records TRNREC (one row per ordered pair of phases; pair (I, J) is row
// (J - 1) * NM + I). TRNLAT takes NM from the material count NMSZLS.
// The record of pair (I, J) among NM materials.
View<double> pairRecord(View<double> TRNREC, std::int32_t I, std::int32_t J, std::int32_t NM);
void TRNLAT(double X1, double X2, View<double> TRNREC, std::int32_t I, std::int32_t J,
            View<double> TABDAT, View<std::int32_t> TABDIR, double& HL);
void TRNPRA(double X1, double X2, View<double> TRNREC, std::int32_t I, std::int32_t J,
            View<double> TABDAT, View<std::int32_t> TABDIR, std::int32_t NM, double& P);
void TRNPRB(double X1, double X2, View<double> TRNREC, std::int32_t I, std::int32_t J,
            View<double> TABDAT, View<std::int32_t> TABDIR, std::int32_t NM, std::int32_t& ICODE,
            double& P);

}  // namespace kal
