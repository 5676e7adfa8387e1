// Constitutive kernels of the elasto-plastic material point: elastic constants and
// matrices, thermal and transformation strains, the von Mises yield function, the
// crossing of the yield surface, the radial return, the tangents and the rotations
// between the current and the unrotated frame of the step.
//
// Vectors hold nc = 4 or 6 components in the order 11, 22, 33, 12, 13, 23; strain vectors
// carry engineering shears, stress vectors tensor shears. Matrices are nc x nc doubles by
// columns. The kernels read GETP.IGEOTP (4: plane stress), MATCUR.EPMODL (1: kinematic
// hardening), CRPDAT.CRPMDL, ELPBLK, EPRUN.EXPFAC and IPKIN, and write IPKIN.DOUT33.
#pragma once
#include <cstdint>

#include "fem2d/common/plasticity_blocks.h"
#include "fem2d/common/view.h"

namespace kal {

// Single-precision literals widened to double, and the stored double roots.
inline constexpr double kThirdF = 0.3333333432674408;
inline constexpr double kTwoThirdsF = 0.6666666269302368;
inline constexpr double kSqrt23F = 0.8164966106414795;
inline constexpr double kSqrt32F = 1.2247447967529297;
inline constexpr double kTinyF = 9.999999682655225e-21;
inline constexpr double kSqrt32 = 1.22474487139159;
inline constexpr double kSqrt23 = 0.816496580927726;

// Entry (i, j) of an nc x nc matrix stored by columns.
inline double& mat(double* D, int nc, int i, int j) { return D[(j - 1) * nc + (i - 1)]; }

void ELCONS(double E, double nu, double dE, double dnu, ElasticConstants& c);

// Secant expansion coefficient and thermal strain increment of the step.
void THEXPN(double alpha, double dalpha, double Tm, double Tref, double dT, double& alphas,
            double& deT);

void ELCOMP(double invE, double mnuE, double G, const double* s, double* e, int nc);
void ELSTIF(double a, double b, double d, const double* e, double* s, int nc);
// Whole elastic matrix (other entries of rows 1..4 and columns 5, 6 cleared) and DOUT33.
void ELMATZ(double G, double lam, double lam2G, int nc, double* D);
// Normal block and shear diagonal only.
void ELMATX(double G, double lam, double lam2G, int nc, double* D);

// out = in minus s times the expansion factors on the normal components.
void THSUBS(const double* in, double s, double* out, int nc);
// Volumetric transformation strain of the element (EPTRN), taken off the normal strains.
double TRDILT(double* e, int nc);
// Transformation-plasticity strain from the deviator dev into out (nc), taken off e.
void TRPLST(const double* dev, double* e, double* out, int nc);
// trial = s + D de + q dT.
void TRIALS(const double* s, double G, double lam, double lam2G, const double* de, const double* q,
            double dT, double* trial, int nc);
// The rates of lambda + 2G, lambda and G (three-dimensional moduli) from E, nu and the
// rates dE, dnu.
void solidRates(double E, double nu, double dE, double dnu, double& r11, double& r12, double& rG);
// Adds to the trial stress the stress of the change of the phases' elastic moduli: the sum
// over the EPTRN phases p of weight(p) x PHELMO(p) on the elastic strain eS.
void PHELST(const double* eS, double Tm, double* trial, int nc);
// The stiffness of phase p at Tm (the EPTRN state arguments) as the rates of lambda + 2G,
// lambda and G about ELPBLK's E and nu, applied to e; leaves the phase's E and nu in
// ELPBLK.DE and DNU.
void PHELMO(std::int32_t p, double Tm, const double* e, double* s, int nc);

// Von Mises yield function of the (relative) stress; s may be changed in place.
struct YieldValue {
  double d[3] = {};
  double ss = 0, f = 0, pm = 0, rp = 0, re = 1;
};
void YLDFUN(double* s, const double* alpha, double c, YieldValue& y, double* Dzero, int nc);

// Crossing of the yield surface within the step and the first plastic estimate.
struct YieldCrossing {
  std::int32_t mode = 0;
  const double* trial = nullptr;
  const double* start = nullptr;
  const double* alpha = nullptr;
  double c = 0, sy = 0, H = 0, G = 0;
  // out
  double rp = 0, re = 0, s[6] = {}, seq = 0, dp = 0, G3 = 0, theta = 0;
};
void YLDCRS(YieldCrossing& x, const YieldValue& y, int nc);

// Return to the yield surface.
struct RadialReturn {
  double dp = 0, dpPlastic = 0, seq = 0, Hk = 0, G = 0, sy = 0;
  const double* s = nullptr;  // trial deviator
  double* stress = nullptr;   // trial in, returned out
  double* deps = nullptr;     // plastic strain increment (EPMODL 0)
  double* alpha = nullptr;    // back stress (EPMODL 1)
};
void RADRET(RadialReturn& r, int nc);

// Flow-stress arguments of a point, handed to FLWCHK.
struct FlowArgs {
  View<double> MATREC, TABDAT;
  View<std::int32_t> TABDIR;
  double rate = 0, temp = 0, ratlim = 0;
};
// Flow stress and its strain slope at effective strain eps.
void flowAt(const FlowArgs& a, double eps, double& sy, double& H);

// Deviator of the returned stress, kinematic plastic strain, flow-stress refresh.
struct PlasticDirection {
  double* stress = nullptr;
  const double* alpha = nullptr;
  double dp = 0, eps = 0;
  std::int32_t newton = 0;
  const FlowArgs* flow = nullptr;
  double* d = nullptr;     // deviator out (nc)
  double* deps = nullptr;  // plastic strain increment (EPMODL 1)
  double sy = 0, H = 0;    // in/out
};
void PLDIRN(PlasticDirection& p, int nc);

// Continuum tangent blended with the elastic matrix.
void EPTANC(const double* De, double* d, const double* stress, double G, double sy, double H,
            double rp, double re, double* D, int nc);
// Consistent tangent of the radial return.
void EPTANG(double seq, double H, double G, double sy, double dp, double nu, const double* s,
            double* D, int nc);
// Tangent of the creep return; returns c = 1.5/q^2.
double CRTANG(double E, double nu, double G, double theta, double q, double theta2, const double* d,
              double* D, int nc);

// Rotations between the current and the unrotated frame (IPKIN.ROTN, ROTE, DEPS, WGTIP).
void ROTSTF(double* s, double& acc);
void ROTSTB(double* s, double& acc);
void ROTSTN(double* e);
void ROTMAT(double* D);

}  // namespace kal
