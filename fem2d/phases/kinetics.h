// Kinetics of the first transformation manager: the per-transformation data that KINSET
// builds from the transformation records of an element's material, the dispatcher KINDRV
// with its eight built-in models and the user kinetics hook, the incubation sum INCUBS and
// the conversion of TTT times into JMAK coefficients TTTJMK.
//
// Fractions here are relative to the parent's reference fraction. The kinetics state S of
// a nucleation-and-growth model (1, 3, 4, 7) is the incubation sum below 1, growing in
// [1, 2) and stopped at 2; the threshold models (2, 5, 6) use 0 (not started) and 1.
#pragma once
#include <array>
#include <cstdint>

#include "fem2d/common/view.h"
#include "fem2d/phases/phase_data.h"

namespace kal {

// The kinetics data of one transformation (the transformation part of block PHSMTR).
struct TransformationKinetics {
  static constexpr int kCoefficients = 500;  // coefficient record and spline points
  std::int32_t model = 0;                 // KINMOD: 1..8 built in, negative: user routine |model|
  std::int32_t tttMode = 0;               // TTT mode of model 1 (word 9)
  std::int32_t ntemp = 0;                 // tabulated temperatures (word 12)
  double ng = 0.0;                        // Avrami exponent of TTT mode 1 (word 13)
  double Xs = 0.0, Xf = 0.0;              // start fraction, second reference fraction
  double Tlo = 0.0, Thi = 0.0;            // window of models 1, 3, 4; T1, T2 of model 6
  std::array<double, kCoefficients> C{};  // coefficient record C(1..500) at C[0..499]
  // Spline of models 1 (start and finish log10 times) and 4 (rate values) over x.
  std::int32_t m = 0;
  std::array<double, kCoefficients> x{}, ys{}, ys2{}, yf{}, yf2{};
  double c(int k) const { return C[static_cast<std::size_t>(k - 1)]; }
};

// PHSKIN: the kinetics data of every transformation number (1..20), rebuilt by KINSET for
// each element before KINDRV runs.
struct KineticsBlock {
  std::array<TransformationKinetics, kMaxTransformations> trn;
  TransformationKinetics& operator()(std::int32_t k) {
    return trn[static_cast<std::size_t>(k - 1)];
  }
};
inline KineticsBlock PHSKIN;

// The arrays KINSET reads.
struct KinsetArgs {
  View<double> TRNREC, TABDAT;
  View<std::int32_t> TABDIR;
  double c = 0.0, se = 0.0, sm = 0.0, T = 0.0;  // element state at the sub-step
  std::int32_t substep = 1;
};
// Builds the kinetics data of every active pair (word 1 = 1) of the phases listed in PHSMTR
// (MATPHS of the element's material): models 1, 2 and 8 at every call, the others at the
// first sub-step only.
void KINSET(const KinsetArgs& a);

// Increment dX of transformation k over one sub-step and its new state Snew. started is
// set to 0 on entry and to 1 when the transformation starts in this sub-step; dX and Snew
// keep the caller's presets (0 and S) when the model has nothing to do.
void KINDRV(std::int32_t k, ElementState& s, double X, double& dX, double S, double& Snew,
            std::int32_t& started);

// Incubation sum: Snew = S + dt / tau, tau the time to the start fraction Xs at the
// current rate coefficients (nothing when b or n is not positive). A sum that jumps from 0
// to 2 or more within one sub-step stops the run.
void INCUBS(double dt, double b, double n, double S, double& Snew, double Xs);

// Pieces of the models that the second manager's kinetics evaluate in the same form.
// Model 1: the TTT times at the tabulated temperatures (carbon c, mean stress sm), their
// splines over the temperature axis (x, ys and, in mode 2, yf), Tlo/Thi the first and last
// tabulated temperature, Xs and Xf the two fractions as stored. k names the transformation
// in the error of a data list that is too short.
void tttTables(TransformationKinetics& K, const DataList& d, View<double> record, double c,
               double sm, std::int32_t k);
// Model 3: b = C1 ((T - C2)/C3)^C4 ((C5 - T)/C6)^C7 exp(C8 sm) exp(C9 (c - C10)), C[0] = C1.
double analyticRate(const double* C, double T, double sm, double c);
// Model 5: the exponent C1 T + C2 (c - C6) + C3 sm + C4 se + C5 of X = 1 - exp(E).
double diffusionlessExponent(const double* C, double T, double c, double sm, double se);
// Model 6: 1 - exp(C1 ((T - T1)/(T2 - T1))^C2).
double windowFraction(double C1, double C2, double T, double T1, double T2);

// JMAK coefficients b, n (X = 1 - exp(-b t^n)) from the log10 times ts, tf of a TTT
// diagram: mode 2 the times to Xs and Xf (b = n = 0 when ts >= tf), mode 1 the time to Xf
// with the exponent ng; any other mode b = n = 0.
void TTTJMK(double& b, double& n, double ts, double tf, std::int32_t mode, double ng, double Xs,
            double Xf);

}  // namespace kal
