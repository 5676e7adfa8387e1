// Damage and creep parameters of a material, and the multi-row table interpolation.
#pragma once
#include <cstdint>

#include "fem2d/common/view.h"

namespace kal {

// Critical stress of damage criterion 10 at X: word 109, or table word 109 at X when
// word 108 is not 0.
void DMGPRP(double X, View<double> ROW, View<double> TABDAT, View<std::int32_t> TABDIR, double& P);

// Creep code and coefficients of a material into CRPDAT; CRPARG := (X, Y); NROWS := the
// row count of the creep table (word 59), set when the code is at least 1.
void CRPPRM(View<double> ROW, double X, View<double> TABDAT, View<std::int32_t> TABDIR,
            std::int32_t& NROWS, double Y);

// OUT(1..W-1) := the row values of the multi-row table T (NROWS rows of W words, each
// row x, y1..y(W-1), x ascending) at X; beyond the last row the last interval is
// extrapolated, at or below the first row the first row is taken.
void TBLMCL(double* OUT, double X, View<double> T, std::int32_t NROWS, std::int32_t W);

}  // namespace kal
