// Multi-variable flow-stress tables (flow models 13 and 15, FLWF13 in flow_stress.h) and the
// grain-size creep table GSZTAB: a value table over any number of state variables of the
// element (strain, rate, temperature, time, grain size, user state), interpolated
// multilinearly in the cell of the current state, linearly (mode 1) or over logarithms
// (mode 2). The table is never extrapolated.
//
// Table layout (TABDAT from its first position): the definition table holds three values
// per variable (number of axis points, kind, index); the axis table the axis points of the
// variables with more than one point, one after another; the value table one value per grid
// point, the first variable running fastest.
#pragma once
#include <cstdint>
#include <vector>

#include "fem2d/common/view.h"

namespace kal {

// Floor of a tabulated value or a variable before its logarithm (0.0001 single precision).
inline constexpr double kLogFloor = 9.999999747378752e-05;
// Result of a table whose interpolated value is not positive.
inline constexpr double kTableFloor = 1e-20;

// The values X(1..nv) of the table variables of the current material (MATCUR.CURMAT, or the
// phase FLWSTA.PHSMAT while FLWSTA.PHSMOD is 2) at strain E, rate RATE and temperature T.
// A variable of kind 7 is the grain size of material slot `index` (grainSlotSize); one the
// element does not have stops the run after the listing line (a model error, code 1012).
void MTXVAR(double E, double RATE, double T, double RATLIM, View<double> MATREC,
            View<double> TABDAT, View<std::int32_t> TABDIR, double* X);

// The grain size of material slot m for the element being evaluated: the entry of m in the
// material list MSZLST locates it in the element's grain-size row (MATCUR.GRNROW). When m has
// no entry, or the row does not reach it, the line "*ERROR : SIZE IS NOT DEFINED FOR
// MATERIAL " with m goes to the listing and the result is false (value untouched).
bool grainSlotSize(std::int32_t m, double& value);

// Positions (0-based offsets into the value table) of the 2^n corners of the cell with the
// given 1-based interval numbers and strides; corner c has variable j at its upper point
// when bit j of c is set.
void MTXCRN(int n, const int* intervals, const std::int64_t* strides, std::int64_t* corners);

// Multilinear interpolation: the sum over the 2^n corners of the corner value times the
// product over the variables of (1 - xi)/2 (lower point) or (1 + xi)/2 (upper point).
void MTXINT(int n, const double* xi, const double* values, double& result);

// Value and derivative of the grain-size creep table of the current material (variable
// count word 59, definition, axis and value tables words 62, 63, 64) at the variable values
// X supplied by the creep routine; mode 1 linear, 2 logarithmic. The derivative is the
// slope along the first variable of kind 2.
void GSZTAB(double& RESULT, double& DERIV, std::int32_t MODE, View<double> TABDAT,
            View<std::int32_t> TABDIR, View<double> MATREC, const double* X);

}  // namespace kal
