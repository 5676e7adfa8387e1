// Rigid-viscoplastic element of plane and axisymmetric objects (geometry types 1, 2, 4):
// the element routine RVPELM, its integration-point kernel RVPGPT and centre kernel
// RVPCTR, in the direct-iteration (secant) and Newton-Raphson (tangent) forms.
//
// Matrices are column-major: ESTIF[(n-1)*8 + (m-1)] is entry (m, n); BMAT and BDEV are
// 4 x 8 with entry (i, m) at [(m-1)*4 + (i-1)]. OBJREC is the object's real record (word w
// = OBJREC(w)): 2 uniform start rate, 3 limiting strain rate EPSLIM, 4 penalty constant,
// 19 out-of-plane rate mode, 20 prescribed out-of-plane rate. The element kernels publish
// their shared words in RVPW (fem2d/element/blocks.h). Not re-entrant.
#pragma once
#include <cstdint>

#include "fem2d/common/view.h"

namespace kal {

// Effective-strain-rate coefficients of the integration-point kernels (stored values).
inline constexpr double kPointC1 = 0.66666666666667;
inline constexpr double kPointC4 = 0.333333333333333;
// 2/3 as the nearest single-precision value (deviatoric stress factor).
inline constexpr double kStressTwoThirds = 0.6666666865348816;

// The arguments of the rigid-viscoplastic element routines RVPELM, RVPTR3 and RVPTR5, by
// name (the element working set of the plastic object driver and the element's rows).
struct RvpElementArgs {
  double* ESTIF = nullptr;        // out: element matrix (8 x 8, or 12 x 12 for RVPTR3/RVPTR5)
  double* ERES = nullptr;         // out: element vector
  View<double> TABDAT;            // table store
  double* XY = nullptr;           // node coordinates; RVPELM replaces them by the mid-step ones
                                  // when RVPW.MIDON is 1
  const double* VEL = nullptr;    // node velocities, NDOF per node
  double* ERATE = nullptr;        // out: the element's strain-rate components
  double* EFSTR = nullptr;        // out: the element's flow stress
  double* EFRATE = nullptr;       // out: the element's effective strain rate
  const double* EFSTN = nullptr;  // start-of-step effective strain: one, or four (NEFSTN 4)
  View<double> OBJREC;            // the object's real record
  const double* TEMP = nullptr;   // node temperatures
  std::int32_t IGEOTP = 2;
  std::int32_t ITFORM = 2;  // 2 direct iteration, otherwise Newton-Raphson
  std::int32_t IOBJ = 0;    // object number (folded-element stop)
  std::int32_t NEL = 0;     // element index within the object (folded-element stop)
  std::int32_t IRESON = 0;  // 1: element vector only
  View<std::int32_t> TABDIR;
  View<double> MATREC;
  const double* DVEL = nullptr;  // RVPELM: nodal design velocities (sensitivity pass only)
  double VOLRT = 0.0;            // RVPELM, RVPTR5: the penalty drives the mean volumetric
                                 // rate to -VOLRT
  double* IPRATE = nullptr;      // out: the rates of the four integration points
  View<double> IPSTRS;  // integration-point stresses of the step: component i of point q of
                        // element IELM at ((IELM-1)*4 + (q-1))*NSTRCP + i
  std::int32_t IELM = 0;
  std::int32_t NEFSTN = 1;
  std::int32_t NSTRCP = 4;
  const double* XYREF = nullptr;  // RVPELM: reference node coordinates (they cancel in the
                                  // mid-step coordinates)
};

// Element routine of geometry types 1, 2 and 4: element matrix ESTIF (8 x 8, symmetric) and
// vector ERES (8) of one element, the element's strain rates ERATE (4), flow stress and
// effective strain rate, and the rates and stresses of its integration points. The
// flow-stress table arguments go to FLWCHK.
void RVPELM(const RvpElementArgs& a);

// Integration-point kernel: deviatoric terms of one Gauss point with weight x determinant
// DV, shape functions SHP and deviatoric matrix BDEV (row 3 is zeroed in place in plane
// stress). Writes the point's rate IPRATE (before the floor) and its NSTRCP stresses STRS.
void RVPGPT(double* ERES, double* ESTIF, View<double> TABDAT, const double* VEL, double EFSTN,
            const double* TEMP, double DV, const double* SHP, double* BDEV, View<double> OBJREC,
            double DT, std::int32_t IGEOTP, std::int32_t ITFORM, std::int32_t IRESON,
            View<std::int32_t> TABDIR, View<double> MATREC, double& IPRATE, double* STRS,
            std::int32_t NSTRCP);

// Centre kernel: the element's strain rates, effective rate and flow stress, the flowing
// volume words, the out-of-plane accumulators and the volumetric penalty. BMAT is the
// centre matrix, turned in place into the B-bar matrix with the mean volumetric vector CBAR.
void RVPCTR(double* ERES, double* ESTIF, View<double> TABDAT, const double* VEL, double* ERATE,
            double& EFSTR, double& EFRATE, double EFSTN, const double* TEMP, double VOLUME,
            const double* SHP, double* BMAT, const double* CBAR, View<double> OBJREC, double DT,
            std::int32_t IGEOTP, std::int32_t ITFORM, std::int32_t IRESON,
            View<std::int32_t> TABDIR, View<double> MATREC, double VOLRT);

// User hook of the out-of-plane strain rate (mode 2 of OBJREC word 19); as delivered it
// sets its argument to 0.
void USRZRT(double& ZRATE);

// Load-time check of the limiting strain rates: every plastic object (type 1) of the
// object table (20 words per object) must have OBJREC word 3 above 0, since the element
// kernels divide by rates floored at it. Writes one listing line per rejected object and
// returns their number (0: the records may be used). OBJREC: one row per object.
int checkLimitingRates(View<double> OBJREC, View<std::int32_t> OBJTBL, std::int32_t NUMOBJ);

// Building blocks shared by the element kernels of this folder (fixed sizes, no allocation).
namespace rvp {

// Column-major N x N matrix entry (m, n), 1-based.
template <int N>
inline double& at(double* K, int m, int n) {
  return K[(n - 1) * N + (m - 1)];
}

// Copies the upper triangle (n >= m) of an N x N matrix onto its lower triangle.
template <int N>
inline void mirror(double* K) {
  for (int n = 1; n <= N; ++n)
    for (int m = n + 1; m <= N; ++m) at<N>(K, m, n) = at<N>(K, n, m);
}

// Upper triangle of K += a * x x^T (n >= m).
template <int N>
inline void addOuterUpper(double* K, double a, const double* x) {
  for (int n = 1; n <= N; ++n) {
    const double axn = a * x[n - 1];
    for (int m = 1; m <= n; ++m) at<N>(K, m, n) += x[m - 1] * axn;
  }
}

// y = B v for a column-major NC x N matrix B.
template <int NC, int N>
inline void matVec(const double* B, const double* v, double* y) {
  for (int i = 0; i < NC; ++i) y[i] = 0.0;
  for (int m = 0; m < N; ++m) {
    const double vm = v[m];
    for (int i = 0; i < NC; ++i) y[i] += B[m * NC + i] * vm;
  }
}

// Flow state of an integration point: the squared rate (replaced by the stored element rate
// with start option 2) floored at the limiting rate, the point's unfloored rate (IPRATE,
// out), the effective strain over the step and the flow stress with its derivatives.
struct PointFlow {
  double sq = 0.0, lim2 = 0.0, rate = 0.0;
  double sig = 0.0, H = 0.0, R = 0.0;
};
PointFlow pointFlow(double sq, double& IPRATE, View<double> OBJREC, double DT, double EFSTN,
                    const double* SHP, const double* TEMP, View<double> TABDAT,
                    View<std::int32_t> TABDIR, View<double> MATREC);

// The point's terms: with CB(i, m) the rate weights and P = rate x d(rate)/dv, the residual
// (Newton-Raphson form) and the upper stiffness A sum CB BDEV with A = DV sig / rate, the
// tangent term when the floor is not active, and the mirrored matrix.
template <int NC, int N>
inline void addPointForm(double* ERES, double* ESTIF, const double* CB, const double* BDEV,
                         const double* P, const PointFlow& f, double DT, double DV,
                         std::int32_t ITFORM, std::int32_t IRESON) {
  const double A = DV * f.sig / f.rate;
  const bool direct = ITFORM == 2;
  if (!direct) {
    for (int m = 1; m <= N; ++m) ERES[m - 1] -= A * P[m - 1];
  }
  if (direct || IRESON != 1) {
    for (int n = 1; n <= N; ++n)
      for (int m = 1; m <= n; ++m) {
        double s = 0.0;
        for (int i = 1; i <= NC; ++i)
          s += CB[(m - 1) * NC + (i - 1)] * BDEV[(n - 1) * NC + (i - 1)];
        at<N>(ESTIF, m, n) += A * s;
      }
    if (!direct && f.sq != f.lim2) {
      const double G = ((f.H * DT + f.R) - f.sig / f.rate) / (f.rate * f.rate) * DV;
      addOuterUpper<N>(ESTIF, G, P);
    }
    mirror<N>(ESTIF);
  }
}

// Flow state of the element centre from its rate EFRATE: the floored rate (returned), the
// flow stress and the element flow stress EFSTR (scaled below the limiting rate), and the
// flowing volume and flow-stress sums of the object.
double centreFlow(double EFRATE, double& EFSTR, double VOLUME, View<double> OBJREC, double DT,
                  double EFSTN, const double* SHP, const double* TEMP, View<double> TABDAT,
                  View<std::int32_t> TABDIR, View<double> MATREC);

// Volumetric penalty PV = OBJREC word 4 x VOLUME on the mean rate ev (Newton-Raphson form) and
// the prescribed volume rate VOLRT, with an extra out-of-plane rate term (0: none), and its
// matrix PV CBAR CBAR^T.
template <int N>
inline void addVolumetricPenalty(double* ERES, double* ESTIF, const double* CBAR, double PV,
                                 double ev, double VOLRT, double extraRate, std::int32_t ITFORM,
                                 std::int32_t IRESON) {
  const double F = ITFORM == 1 ? (ev + VOLRT) * PV : VOLRT * PV;
  for (int m = 0; m < N; ++m) ERES[m] -= F * CBAR[m];
  if (extraRate != 0.0) {
    for (int m = 0; m < N; ++m) ERES[m] -= extraRate * PV * CBAR[m];
  }
  if (IRESON != 1) {
    addOuterUpper<N>(ESTIF, PV, CBAR);
    mirror<N>(ESTIF);
  }
}

}  // namespace rvp

}  // namespace kal
