// Creep of the elasto-plastic point: the laws by creep code (CRPDAT), their derivatives,
// the implicit creep return CRPSTR and its schemes (CRPRES for the laws with a state
// variable, CRPSCL without, CRPTBL for the tabulated laws). CRPBLK is the working block.
#pragma once
#include <cstdint>
#include <vector>

#include "fem2d/common/view.h"
#include "fem2d/matpoint/ep_kernels.h"
#include "fem2d/matpoint/ep_returns.h"

namespace kal {

// Stored constants of the schemes.
inline constexpr double kCreepResTol = 1e-5;
inline constexpr int kCreepResPasses = 200;
inline constexpr double kCreepSclTol = 1e-8;
inline constexpr int kCreepSclPasses = 2000;
inline constexpr double kCreepTblTol = 1e-6;
inline constexpr int kCreepTblPasses = 20;

double CRPLAW(double q, double k, double F);
void CRPDRV(double& DRQ, double& DRK, double q, double k, double F);
double CRPHRT(double q, double k, double rate, double HC);
void CRPHDV(double& DHQ, double& DHK, double DRQ, double DRK, double q, double k, double HC);
double CRPTH2(double theta);
void CRPEST(double& QL, double& KL);
void CRPRES(std::int32_t& ok);
void CRPSCL(std::int32_t& ok);
// Rate R and DRQ of the tabulated laws (codes 5 and 6) into CRPBLK at (Tm, q, eps).
void CRPTB3(double Tm, double q, double eps, View<double> TABDAT, View<std::int32_t> TABDIR,
            View<double> MATREC);
void CRPTBL(std::int32_t& ok, double Tm, double eps, View<double> TABDAT, View<std::int32_t> TABDIR,
            View<double> MATREC);

// Variable values of the grain-size creep table (codes 7 and 8) of the current material
// at the mean temperature Tm and the effective strain eps: X(1..count), count = word 59.
// Axis code 7 is the grain size of a material slot (grainSlotSize); when the run has grain
// sizes but the slot has none, the value stays as X held it (the run's axis vector CRPAXV
// keeps the values of the previous call).
inline std::vector<double> CRPAXV;
void CRPAXS(double Tm, double eps, View<double> MATREC, View<double> TABDAT,
            View<std::int32_t> TABDIR, std::vector<double>& X);
// Rate R and its derivative DRQ of the grain-size creep table into CRPBLK.
void grainSizeRate(double Tm, double eps, View<double> MATREC, View<double> TABDAT,
                   View<std::int32_t> TABDIR);
void CRPGSZ(std::int32_t& ok, double Tm, double eps, View<double> TABDAT, View<std::int32_t> TABDIR,
            View<double> MATREC);

// The creep return of a point. CRPBLK holds DT, QTR, Q0, K0, F, HC, G3DT on entry.
struct CreepReturn {
  View<double> MATREC, TABDAT;
  View<std::int32_t> TABDIR;
  double Tm = 0;
  double s[6] = {};         // trial deviator
  double pm = 0;            // negative mean trial stress
  double* eps = nullptr;    // effective strain, increased by the creep strain
  double* state = nullptr;  // state word, receives KN
  // out
  double theta = 1, dEc = 0, theta2 = 0;
  double stress[6] = {}, d[6] = {};
};
// A scheme that does not converge ends the run through the run stop as a failed step.
void CRPSTR(CreepReturn& c, int nc);

// Start state of the laws 1 and 2 from the start stress: Q0, K0 and the slope HC; the
// state word is seeded or read. Other codes: Q0 = K0 = the flow stress sy0.
struct EpCreepStart {
  double Q0 = 0, K0 = 0, HC = 0;
  double k = 0;  // the flow stress the start state was taken from
};
EpCreepStart epCreepStart(const double* stress, double* state, double p0, const FlowArgs& flow,
                          int nc);

// Creep path of EPRETH: the creep strain increment of the trial state into a.creep;
// true when it is positive.
bool epCreepOfTrial(EpPoint& a, const EpCreepStart& cs, const double* trial, const FlowArgs& flow);

}  // namespace kal
