// Ductile damage criteria (one kernel per criterion code) and the stress routines they
// are built on: maximum and minimum principal stress, the cubic of the principal
// stresses and the mean stress.
//
// Common arguments of the kernels:
//   S     stress vector (s11, s22, s33, s12[, s23, s13]) of NSTRCP components;
//   SBAR  effective stress; RATE effective strain rate; RLIM the object's limiting rate;
//   D     damage record, D(1) the damage value (criterion 11 uses D(1..4));
//   DT    time increment of the step.
// A rate-limited kernel does nothing unless RATE > RLIM. Every kernel updates D in place
// and leaves it unchanged whenever a condition fails or a divisor is zero.
// The piecewise-linear lookup LINTAB that criteria 12 and 17 use is declared in
// fem2d/material/tables.h.
#pragma once
#include <cstdint>

#include "fem2d/common/view.h"

namespace kal {

// Largest and smallest principal stress of S (six components when IGEOTP is 3, else the
// in-plane pair with the third normal stress).
void PRNMAX(const double* S, double& SMAX);
void PRNMIN(const double* S, double& SMIN);
// The three real roots of x^3 + A x^2 + B x + C = 0 (largest, middle, smallest);
// IERR 1 with zero roots when they are not all real.
void PRNCUB(double A, double B, double C, double& SMAX, double& SMID, double& SMIN,
            std::int32_t& IERR);
// Mean stress 0.3333333333 ((S1 + S2) + S3).
void MEANST(const double* S, double& SM);

// Normalized principal-stress work (code 0).
void DMGC00(const double* S, double SBAR, double RATE, double* D, double RLIM, double DT);
// Principal-stress work (code 1).
void DMGC01(const double* S, double SBAR, double RATE, double* D, double RLIM, double DT);
// Principal-stress sum and difference criterion with exponent C72 (code 2).
void DMGC02(const double* S, double SBAR, double RATE, double* D, double RLIM, double DT,
            double C72);
// Plastic work (code 3).
void DMGC03(const double* S, double SBAR, double RATE, double* D, double RLIM, double DT);
// Exponential of the stress triaxiality, constant C72 (code 4).
void DMGC04(const double* S, double SBAR, double RATE, double* D, double RLIM, double DT,
            double C72);
// Linear triaxiality criterion with constant C72; code 5 only under tension, code 15
// without conditions.
void DMGC05(const double* S, double SBAR, double RATE, double* D, double RLIM, double DT,
            double C72, std::int32_t CODE);
// Triaxiality integral; code 6 only under tension, code 16 without conditions.
void DMGC06(const double* S, double SBAR, double RATE, double* D, double RLIM, double DT,
            std::int32_t CODE);
// Mean stress and rate criterion with constants C1 (word 72) and C2 (word 73) (code 7).
void DMGC07(const double* S, double SBAR, double RATE, double* D, double RLIM, double DT, double C1,
            double C2);
// Principal over principal-deviator stress (code 8).
void DMGC08(const double* S, double SBAR, double RATE, double* D, double RLIM, double DT);
// Current rate-weighted stress ratio, set not accumulated (code 9).
void DMGC09(const double* S, double SBAR, double RATE, double* D, double RLIM, double DT);
// Maximum principal stress over the critical stress SC, never lowered (code 10).
void DMGC10(const double* S, double SBAR, double SC, double* D, double RLIM, double DT);
// Void nucleation, growth and coalescence with the parameter set of table ISET (code 11).
// W75 is accepted and not used.
void DMGC11(const double* S, double* D, double RLIM, double DT, double EPS, double RATE, double W75,
            std::int32_t ISET, View<double> TABDAT, View<std::int32_t> TABDIR);
// Tabulated damage curve of table ITAB with reduction under compression (code 12).
void DMGC12(const double* S, double* D, double SBAR, double RATE, double RLIM, double DT,
            std::int32_t ITAB, View<double> TABDAT, View<std::int32_t> TABDIR);
// Limit curve (table ITAB, NPTS pairs) over the minimum principal value of the result
// record slice that follows the switched slices (code 17).
void DMGC17(double RATE, double RLIM, double* D, const double* ELMRES, std::int32_t ITAB,
            View<double> TABDAT, View<std::int32_t> TABDIR, std::int32_t NPTS, std::int32_t NSTRCP);

}  // namespace kal
