// Flow stress of the rigid-viscoplastic materials: the checked entry FLWCHK, the
// dispatcher FLWSTR and the model routines (analytic and tabulated).
#pragma once
#include <cstdint>

#include "fem2d/common/view.h"

namespace kal {

// Derivative value returned where a derivative is unbounded at zero rate.
inline constexpr double kUnboundedSlope = 10000000000.0;
// Single-precision values used by the flow-stress routines.
inline constexpr double kFlowFloor = 0.0010000000474974513;    // 0.001f
inline constexpr double kTinyStress = 1.000000013351432e-10;   // 1.0e-10f
inline constexpr double kStrainFloor = 9.999999747378752e-05;  // 0.0001f
// Records of a zero exponent in models 4 and 5 (the run stops after them).
inline constexpr const char* kZeroExponentF4 =
    "(/,' STOPPED BECAUSE EXPONENT IS ZERO',         'IN F4 FLOW STRESS DESCRIPTION')";
inline constexpr const char* kZeroExponentF5 =
    "(/,' STOPPED BECAUSE EXPONENT IS ZERO',         'IN F5 FLOW STRESS DESCRIPTION')";

// Flow stress SIG with dSIG/dEPS and dSIG/dRATE at the current element's material
// (MATCUR.CURMAT, or its phases PHSMTR), fracture softening and the illegal-value report.
// EPS may be changed by model 9 and 10 (strain floor).
void FLWCHK(double& SIG, double& DSDE, double& DSDR, double& EPS, double RATE, double TEMP,
            double RATLIM, View<double> TABDAT, View<std::int32_t> TABDIR, View<double> MATREC);

// Table positions of the material loaded into PTYP (FLWSTA.IPTAB, and the yield and
// hardening tables of model 6). Only the models that read a table look one up: the
// coefficient c4 of the analytic models is not a table number.
void findFlowTables(View<std::int32_t> TABDIR);

// Flow stress of the material loaded into PTYP (MATLOD selector 1). TABLE is the table
// store from the first position of the material's flow-stress table.
void FLWSTR(double& SIG, double& DSDE, double& DSDR, double& EPS, double RATE, double TEMP,
            double RATLIM, View<double> TABLE, View<double> MATREC, View<std::int32_t> TABDIR);

// Analytic models: (s, ds/de, ds/dr, strain, rate copy, temperature, limiting rate).
void FLWF01(double& S, double& DSDE, double& DSDR, double& E, double& R, double T, double RATLIM);
void FLWF04(double& S, double& DSDE, double& DSDR, double& E, double& R, double T, double RATLIM);
void FLWF05(double& S, double& DSDE, double& DSDR, double& E, double& R, double T, double RATLIM);
void FLWF09(double& S, double& DSDE, double& DSDR, double& E, double& R, double T, double RATLIM);
void FLWF10(double& S, double& DSDE, double& DSDR, double& E, double& R, double T, double RATLIM);
void FLWF11(double& S, double& DSDE, double& DSDR, double& E, double& R, double T, double RATLIM);
void FLWF14(double& S, double& DSDE, double& DSDR, double& E, double& R, double T, double RATLIM,
            View<double> TABLE);

// Tabulated models: TABLE from the first position of the flow-stress table.
void FLWF02(double& S, double& DSDE, double& DSDR, double& E, double& R, double T, double RATLIM,
            View<double> TABLE);
void FLWF03(double& S, double& DSDE, double& DSDR, double& E, double& R, double T, double RATLIM,
            View<double> TABLE);
void FLWF07(double& S, double& DSDE, double& DSDR, double& E, double& R, double T, double RATLIM,
            View<double> TABLE);
void FLWF08(double& S, double& DSDE, double& DSDR, double& E, double& R, double T, double RATLIM,
            View<double> TABLE);
// Model 6: yield stress plus linear hardening; YLD and HRD from the first positions of the
// yield-stress and hardening tables (FLWSTA.LYLD0 / LHRD0).
void FLWF06(double& S, double& DSDE, double& E, double T, View<double> YLD, View<double> HRD);
// Grain-size dependent tables, mode 1 (model 13) or 2 (model 15).
void FLWF13(double& S, double& DSDE, double& DSDR, double& E, double& R, double T, double RATLIM,
            std::int32_t MODE, View<double> MATREC, View<double> TABDAT, View<std::int32_t> TABDIR);

// Table interpolation of the tabulated models. x1 strain, x2 rate (or state value), x3
// temperature, fl1 and fl2 the floors of x1 and x2; axes and values V(i, j, k) with the
// strain index fastest. IDNFLW interpolates logarithmically and may set NR to 1 (a table
// that does not depend on the rate); FLWTB3 interpolates linearly.
void IDNFLW(double& S, double& DSDX1, double& DSDX2, double X1, double X2, double X3, double FL1,
            double FL2, const double* AX1, const double* AX2, const double* AX3, const double* V,
            std::int32_t NE, std::int32_t& NR, std::int32_t NT);
void FLWTB3(double& S, double& DSDX1, double& DSDX2, double X1, double X2, double X3, double FL1,
            double FL2, const double* AX1, const double* AX2, const double* AX3, const double* V,
            std::int32_t NE, std::int32_t NR, std::int32_t NT);

}  // namespace kal
