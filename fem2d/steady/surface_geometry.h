// Small plane routines of the free-surface corrections: division points of a segment, the
// strict point-in-rectangle test and the normalisation of a vector.
#pragma once
#include <cstdint>

namespace kal {

// The point O that divides A->B in the ratio I : J: O = (B - A) I / (J + I) + A.
void SSIPTN(double& XO, double& YO, double XA, double YA, double XB, double YB, std::int32_t I,
            std::int32_t J);
// The same with real weights: O = (B - A) WA / (WB + WA) + A; O = A when the weights add up
// to zero (A and B coincide in every use).
void SSIPTR(double& XO, double& YO, double XA, double YA, double XB, double YB, double WA,
            double WB);
// FLAG = 1 when XMIN < X < XMAX and YMIN < Y < YMAX, else 0.
void SSINBX(double XMIN, double XMAX, double YMIN, double YMAX, double X, double Y,
            std::int32_t& FLAG);
// Scales the N values of V to unit length; a zero (or undefined) length gives zeros.
void VNRMLZ(double* V, std::int32_t N);

// The unit vector turned +90 degrees (counter-clockwise) from d (zero for a zero d).
void unitNormal(const double* d, double* n);

}  // namespace kal
