// The rigid-viscoplastic element of four and six strain-rate components: RVPELM, RVPTR3,
// RVPTR5 and their kernels RVPGPT, RVPGP6, RVPCTR, RVPCT6. The passes of an element (Gauss
// points, mean dilatation, point kernels, centre kernel) and of each kernel are written once
// over the two layouts (FourComponents, SixComponents); a layout holds only what differs:
// the effective-rate weights and their sums, and (four components) anisotropy, plane stress
// and the out-of-plane rate.
#include "fem2d/element/rvp_element.h"

#include <algorithm>
#include <cmath>

#include "fem2d/common/blocks.h"
#include "fem2d/common/object_record.h"
#include "fem2d/common/object_table.h"
#include "fem2d/common/optimisation_blocks.h"
#include "fem2d/common/run_stop.h"
#include "fem2d/common/stored_words.h"
#include "fem2d/element/blocks.h"
#include "fem2d/element/jacobian.h"
#include "fem2d/element/object_table.h"
#include "fem2d/material/blocks.h"
#include "fem2d/material/flow_stress.h"
#include "lib2d/format.h"
#include "user_routine/user_hooks.h"

namespace kal {

namespace {

// Column-major N x N matrix entry (m, n), 1-based.
template <int N>
inline double& at(double* K, int m, int n) {
  return K[(n - 1) * N + (m - 1)];
}

// Entry (i, m) of a column-major NC x N matrix, 1-based.
template <int NC>
inline double& bij(double* B, int i, int m) {
  return B[(m - 1) * NC + (i - 1)];
}
template <int NC>
inline double bij(const double* B, int i, int m) {
  return B[(m - 1) * NC + (i - 1)];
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

// The temperature at the point of the shape functions SHP.
double pointTemperature(const RvpKernelArgs& a) {
  const double* SHP = a.SHP;
  return SHP[0] * a.TEMP[0] + SHP[1] * a.TEMP[1] + SHP[2] * a.TEMP[2] + SHP[3] * a.TEMP[3];
}

// Flow state of an integration point: the squared rate (replaced by the stored element rate
// with start option 2) floored at the limiting rate, the point's unfloored rate (IPRATE,
// out), the effective strain over the step and the flow stress with its derivatives.
struct PointFlow {
  double sq = 0.0, lim2 = 0.0, rate = 0.0;
  double sig = 0.0, H = 0.0, R = 0.0;
};

PointFlow pointFlow(double sq, double& IPRATE, const RvpKernelArgs& a) {
  PointFlow f;
  if (SOLD.ISTRTO == 2) sq = a.OBJREC(orec::referenceRate) * a.OBJREC(orec::referenceRate);
  IPRATE = std::sqrt(sq);
  const double epslim = a.OBJREC(orec::limitRate);
  f.lim2 = epslim * epslim;
  if (sq < f.lim2) {
    f.rate = std::fabs(epslim);
    sq = f.lim2;
  } else {
    f.rate = std::sqrt(sq);
  }
  f.sq = sq;
  double deps = 0.0;
  if (f.rate > epslim) {
    RVPW.IRIGID = 0;
    deps = a.DT * f.rate;
  }
  double ebar = a.EFSTN + deps;
  const double T = pointTemperature(a);
  FLWCHK(f.sig, f.H, f.R, ebar, f.rate, T, epslim, a.TABDAT, a.TABDIR, a.MATREC);
  return f;
}

// Flow state of the element centre from its rate EFRATE: the floored rate (returned), the
// flow stress and the element flow stress EFSTR (scaled below the limiting rate), and the
// flowing volume and flow-stress sums of the object. dS: the derivatives of the flow stress
// with respect to the rate and the strain (out).
double centreFlow(double EFRATE, double& EFSTR, double VOLUME, const RvpKernelArgs& a,
                  double dS[2]) {
  const double epslim = a.OBJREC(orec::limitRate);
  const double ratef = EFRATE < epslim ? epslim : EFRATE;
  double ebar = a.DT * EFRATE + a.EFSTN;
  const double T = pointTemperature(a);
  double sig = 0.0, H = 0.0, R = 0.0;
  FLWCHK(sig, H, R, ebar, ratef, T, epslim, a.TABDAT, a.TABDIR, a.MATREC);
  dS[0] = R;
  dS[1] = H;
  if (ratef <= epslim) {
    EFSTR = (sig * EFRATE) / epslim;
  } else {
    EFSTR = sig;
    RVPW.FLWVOL += VOLUME;
    RVPW.FLWSGV += sig * VOLUME;
  }
  return ratef;
}

// The point's terms: with CB(i, m) the rate weights and P = rate x d(rate)/dv, the residual
// (Newton-Raphson form) and the upper stiffness A sum CB BDEV with A = DV sig / rate, the
// tangent term when the floor is not active, and the mirrored matrix.
template <int NC, int N>
void addPointForm(const RvpKernelArgs& a, const double* CB, const double* BDEV, const double* P,
                  const PointFlow& f, double DV) {
  const double A = DV * f.sig / f.rate;
  const bool direct = a.ITFORM == 2;
  if (!direct) {
    for (int m = 1; m <= N; ++m) a.ERES[m - 1] -= A * P[m - 1];
  }
  if (direct || a.IRESON != 1) {
    for (int n = 1; n <= N; ++n)
      for (int m = 1; m <= n; ++m) {
        double s = 0.0;
        for (int i = 1; i <= NC; ++i) s += bij<NC>(CB, i, m) * bij<NC>(BDEV, i, n);
        at<N>(a.ESTIF, m, n) += A * s;
      }
    if (!direct && f.sq != f.lim2) {
      const double G = ((f.H * a.DT + f.R) - f.sig / f.rate) / (f.rate * f.rate) * DV;
      addOuterUpper<N>(a.ESTIF, G, P);
    }
    mirror<N>(a.ESTIF);
  }
}

// Where a design pass subtracts its design load: apart from the element vector when the
// element collects it.
inline double* designLoad(const RvpKernelArgs& a) { return a.DLOAD != nullptr ? a.DLOAD : a.ERES; }

// Design-sensitivity pass (Newton-Raphson form): the derivative of the point's residual
// DV sig / rate P with respect to the design variable through the flow stress, subtracted
// from ERES: the start-of-step strain through its design derivative DEPSDP, the flow-stress
// coefficient named by the design kind and, when the temperature sensitivities are carried,
// the temperature through the nodal design derivatives DTDNOD.
template <int N>
void subtractDesignLoad(const RvpKernelArgs& a, const double* P, const PointFlow& f, double DV) {
  if (a.ITFORM == 2) return;
  const std::int32_t kind = OPTIM1.IOPT(2);
  double ds = f.H * RVPSNS.DEPSDP;  // the strain the earlier steps left
  if (kind == 11 || kind == 12 || kind == 15 || kind == 16) ds += FLWSNS.SFLWDP;
  if (OPTIM1.IOPT(9) == 1) {
    double dT = 0.0;
    for (int j = 0; j < 4; ++j) dT += a.SHP[j] * RVPSNS.DTDNOD[j];
    ds += FLWSNS.SFLWDT * dT;
  }
  const double h = ds / f.rate * DV;
  double* load = designLoad(a);
  for (int m = 0; m < N; ++m) load[m] -= h * P[m];
}

// Volumetric penalty PV = OBJREC word 4 x VOLUME on the mean rate ev (Newton-Raphson form) and
// the prescribed volume rate VOLRT, with an extra out-of-plane rate term (0: none), and its
// matrix PV CBAR CBAR^T.
template <int N>
void addVolumetricPenalty(const RvpKernelArgs& a, const double* CBAR, double PV, double ev,
                          double VOLRT, double extraRate) {
  const double F = a.ITFORM == 1 ? (ev + VOLRT) * PV : VOLRT * PV;
  for (int m = 0; m < N; ++m) a.ERES[m] -= F * CBAR[m];
  if (extraRate != 0.0) {
    for (int m = 0; m < N; ++m) a.ERES[m] -= extraRate * PV * CBAR[m];
  }
  if (a.IRESON != 1) {
    addOuterUpper<N>(a.ESTIF, PV, CBAR);
    mirror<N>(a.ESTIF);
  }
}

// Effective-strain-rate weights of a point: the coefficients c(1..6) and, where the rate is
// a quadratic form with cross terms (anisotropic or plane stress), its matrix D (1-based).
struct PointWeights {
  double c[7] = {};
  double D[5][5] = {};
  bool aniso = false, pstress = false;
  bool useD() const { return aniso || pstress; }
};

// The stresses of a point from its rates e(1..NC) and flow state: the deviator of the rates
// (through D when anisotropic, the plane-stress form in plane stress) and the shears; the
// components beyond NC of the NSTRCP stored ones are 0.
template <int NC>
void pointStresses(const PointWeights& w, const double* e, const PointFlow& f, double* STRS,
                   std::int32_t NSTRCP) {
  const double sig = f.sig, rate = f.rate;
  const double k = (sig * kStressTwoThirds) / rate;
  const double em = (e[1] + e[2] + e[3]) / 3.0;
  if (w.pstress) {
    STRS[0] = (e[2] - em) * k + (e[1] - em) * k * 2.0;
    STRS[1] = (e[1] - em) * k + (e[2] - em) * k * 2.0;
    STRS[2] = 0.0;
  } else if (w.aniso) {
    for (int i = 1; i <= 3; ++i) {
      double s = 0.0;
      for (int j = 1; j <= 3; ++j) s += (e[j] - em) * w.D[i][j] * k;
      STRS[i - 1] = s;
    }
  } else {
    for (int i = 1; i <= 3; ++i) STRS[i - 1] = (e[i] - em) * k;
  }
  const int nc = NSTRCP < NC ? NSTRCP : NC;
  for (int i = 4; i <= nc; ++i)
    STRS[i - 1] = w.useD() ? sig * w.D[4][4] * e[i] / rate : ((sig * e[i]) / rate) / 3.0;
  for (int i = NC + 1; i <= NSTRCP; ++i) STRS[i - 1] = 0.0;
}

// Anisotropic coefficients from the six anisotropy values of the current material.
inline void anisotropicTable(double* c) {
  const double a1 = ANISO.ANICOF(1), a2 = ANISO.ANICOF(2), a3 = ANISO.ANICOF(3);
  const double s = a1 * a3 + a2 * a3 + a1 * a2;
  c[1] = a1 / s;
  c[2] = a2 / s;
  c[3] = a3 / s;
  c[4] = 1.0 / ANISO.ANICOF(4);
  c[5] = 1.0 / ANISO.ANICOF(5);
  c[6] = 1.0 / ANISO.ANICOF(6);
}

// Out-of-plane rate mode of the object record (rounded).
inline std::int32_t outOfPlaneMode(View<double> OBJREC) {
  return nearestWord(OBJREC(orec::gpsMode));
}

// The out-of-plane strain rate e3 of a point: the prescribed rate of the step (mode 1) or
// the user routine's (mode 2); other modes leave e3. Returns the mode.
std::int32_t outOfPlaneRate(View<double> OBJREC, double& e3) {
  const std::int32_t mode = outOfPlaneMode(OBJREC);
  if (mode == 1) {
    e3 = RVPW.ZRATE;
  } else if (mode == 2) {
    USRZRT(RVPW.ZRATE);
    e3 = RVPW.ZRATE;
  }
  return mode;
}

// Four strain-rate components over eight unknowns: anisotropy (ANISO), plane stress
// (IGEOTP 4) and the prescribed or user out-of-plane rate (OBJREC word 19).
struct FourComponents {
  static constexpr int NC = 4, N = 8;

  static bool planeStress(std::int32_t IGEOTP) { return IGEOTP == 4; }

  // The coefficient table and D follow the anisotropy word of the current material, so an
  // isotropic material after an anisotropic one gets its own values. Row 3 of BDEV is
  // zeroed in plane stress.
  static PointWeights pointWeights(const RvpPointArgs& a) {
    PointWeights w;
    w.aniso = ANISO.IANISO == 1;
    w.pstress = planeStress(a.IGEOTP);
    double* c = w.c;
    auto& D = w.D;
    if (w.aniso) {
      anisotropicTable(c);
      D[1][1] = (2.0 * c[1] + c[2] + c[3]) / 3.0;
      D[2][2] = (2.0 * c[2] + c[1] + c[3]) / 3.0;
      D[3][3] = (2.0 * c[3] + c[1] + c[2]) / 3.0;
      D[1][2] = D[2][1] = c[3] / 3.0;
      D[1][3] = D[3][1] = c[2] / 3.0;
      D[2][3] = D[3][2] = c[1] / 3.0;
      D[4][4] = c[4];
    } else {
      c[1] = c[2] = c[3] = kPointC1;
      c[4] = c[5] = c[6] = kPointC4;
    }
    if (w.pstress) {
      for (auto& row : D)
        for (double& d : row) d = 0.0;
      D[1][1] = D[2][2] = 1.3333333333333333;
      D[1][2] = D[2][1] = 0.6666666666666666;
      D[4][4] = c[4];
      for (int m = 1; m <= N; ++m) bij<NC>(a.BDEV, 3, m) = 0.0;
    }
    return w;
  }

  // The out-of-plane rate, or in plane stress the rate of incompressibility. In generalized
  // plane strain the prescribed out-of-plane rate takes its share of the mean rate, so that
  // the point's rates are the deviator; z (out) is the part of it that the velocities do not
  // give, which loads the direct iteration (true when there is one).
  static bool pointRates(const RvpPointArgs& a, const PointWeights& w, double* e, double* z) {
    const double inPlaneMean = e[3];  // -(in-plane volumetric rate)/3 where the hoop row is 0
    const std::int32_t mode = outOfPlaneRate(a.OBJREC, e[3]);
    if (w.pstress) e[3] = -(e[1] + e[2]);
    if (mode == 0 || a.IGEOTP != 2) return false;
    const double rate3 = e[3];
    z[1] = z[2] = -rate3 / 3.0;
    z[3] = 2.0 * rate3 / 3.0;
    e[1] += z[1], e[2] += z[2];
    e[3] = inPlaneMean + z[3];
    return true;
  }

  static double pointSquare(const PointWeights& w, const double* e) {
    const double* c = w.c;
    double sq;
    if (!w.pstress) {
      sq = c[3] * e[3] * e[3] + c[2] * e[2] * e[2] + c[1] * e[1] * e[1];
    } else {
      sq = c[1] * 2.0 * (e[1] * e[2] + e[2] * e[2] + e[1] * e[1]);
    }
    return sq + c[4] * e[4] * e[4];
  }

  // Weighted rates W, P(m) = sum_i W(i) BDEV(i, m), and the matrix weights CB(i, m) such that
  // S(m, n) = sum_i CB(i, m) BDEV(i, n).
  static void pointProducts(const PointWeights& w, const double* e, const double* BDEV, double* CB,
                            double* P) {
    double W[NC + 1];
    if (!w.useD()) {
      for (int i = 1; i <= NC; ++i) W[i] = e[i] * w.c[i];
      for (int m = 1; m <= N; ++m)
        for (int i = 1; i <= NC; ++i) bij<NC>(CB, i, m) = w.c[i] * bij<NC>(BDEV, i, m);
    } else {
      for (int i = 1; i <= NC; ++i) {
        double s = 0.0;
        for (int j = 1; j <= NC; ++j) s += w.D[i][j] * e[j];
        W[i] = s;
      }
      for (int m = 1; m <= N; ++m)
        for (int j = 1; j <= NC; ++j) {
          double s = 0.0;
          for (int i = 1; i <= NC; ++i) s += w.D[i][j] * bij<NC>(BDEV, i, m);
          bij<NC>(CB, j, m) = s;
        }
    }
    for (int m = 1; m <= N; ++m) {
      double p = 0.0;
      for (int i = 1; i <= NC; ++i) p += W[i] * bij<NC>(BDEV, i, m);
      P[m - 1] = p;
    }
  }

  // The out-of-plane rate of the centre (in plane stress the rate of incompressibility,
  // which the mean volumetric rate ev takes in); returns the out-of-plane mode.
  static std::int32_t centreRates(const RvpCentreArgs& a, double* e, double& ev) {
    const std::int32_t mode = outOfPlaneRate(a.OBJREC, e[3]);
    if (planeStress(a.IGEOTP)) {
      e[3] = -(e[1] + e[2]);
      ev += e[3];
    }
    return mode;
  }

  static double centreSquare(const RvpCentreArgs& a, const double* e) {
    double c[7];
    const bool aniso = ANISO.IANISO == 1;
    if (aniso) {
      anisotropicTable(c);
    } else {
      c[1] = c[2] = c[3] = 2.0 / 3.0;
      c[4] = c[5] = c[6] = 1.0 / 3.0;
    }
    if (planeStress(a.IGEOTP))
      return e[4] * e[4] * 0.3333333432674408 +
             (e[2] * e[1] + e[1] * e[1] + e[2] * e[2]) * 1.3333333730697632;
    if (aniso)
      return c[4] * e[4] * e[4] + c[3] * e[3] * e[3] + c[1] * e[1] * e[1] + c[2] * e[2] * e[2];
    return c[4] * e[4] * e[4] + (e[3] * e[3] + e[1] * e[1] + e[2] * e[2]) * c[1];
  }

  // The out-of-plane accumulators of the object (generalized plane strain).
  static void centreAccumulators(const RvpCentreArgs& a, const double* e, double ratef) {
    const double pen = a.OBJREC(orec::rateScale);
    const double k = *a.EFSTR * kStressTwoThirds / ratef;
    const double em = planeStress(a.IGEOTP) ? 0.0 : (e[2] + e[1] + RVPW.ZRATE) / 3.0;
    const double s33 = (RVPW.ZRATE - em) * k;
    RVPW.ZACCK += a.VOLUME * k;
    RVPW.ZACCS += a.VOLUME * s33;
    RVPW.ZACCF += (em * pen * RVPW.ZFACT + s33) * a.VOLUME;
  }
};

// Six strain-rate components over twelve unknowns: isotropic, no plane stress, no
// out-of-plane rate of the object record.
struct SixComponents {
  static constexpr int NC = 6, N = 12;

  static bool planeStress(std::int32_t) { return false; }

  static PointWeights pointWeights(const RvpPointArgs&) {
    PointWeights w;
    w.c[1] = w.c[2] = w.c[3] = kPointC1;
    w.c[4] = w.c[5] = w.c[6] = kPointC4;
    return w;
  }

  static bool pointRates(const RvpPointArgs&, const PointWeights&, double*, double*) {
    return false;
  }

  static double pointSquare(const PointWeights& w, const double* e) {
    const double* c = w.c;
    return c[6] * e[6] * e[6] + c[5] * e[5] * e[5] + c[4] * e[4] * e[4] + c[3] * e[3] * e[3] +
           c[2] * e[2] * e[2] + c[1] * e[1] * e[1];
  }

  // CB(i, m) = c(i) BDEV(i, m) and P(m) = sum_i e(i) CB(i, m).
  static void pointProducts(const PointWeights& w, const double* e, const double* BDEV, double* CB,
                            double* P) {
    for (int m = 1; m <= N; ++m) {
      double p = 0.0;
      for (int i = 1; i <= NC; ++i) {
        const double cb = w.c[i] * bij<NC>(BDEV, i, m);
        bij<NC>(CB, i, m) = cb;
        p += e[i] * cb;
      }
      P[m - 1] = p;
    }
  }

  static std::int32_t centreRates(const RvpCentreArgs&, double*, double&) { return 0; }

  static double centreSquare(const RvpCentreArgs&, const double* e) {
    return (e[6] * e[6] + e[5] * e[5] + e[4] * e[4]) * (1.0 / 3.0) +
           (e[3] * e[3] + e[2] * e[2] + e[1] * e[1]) * (2.0 / 3.0);
  }

  static void centreAccumulators(const RvpCentreArgs&, const double*, double) {}
};

// The rate conventions of the out-of-plane component for a change de of the rates: a rate
// prescribed by the object stays, a plane-stress rate follows incompressibility.
template <int NC>
void rateChangeConventions(View<double> OBJREC, bool pstress, double* de) {
  if constexpr (NC == 4) {
    if (outOfPlaneMode(OBJREC) != 0) de[3] = 0.0;
    if (pstress) de[3] = -(de[1] + de[2]);
  }
}

// Half the change of a quadratic form Q at e along de: (Q(e + de) - Q(e - de)) / 4.
template <int NC, class Square>
double halfChange(const double* e, const double* de, Square sq) {
  double ep[NC + 1], em[NC + 1];
  for (int i = 1; i <= NC; ++i) ep[i] = e[i] + de[i], em[i] = e[i] - de[i];
  return 0.25 * (sq(ep) - sq(em));
}

// The weighted rates W (c(i) e(i), or D e) of the point products.
template <int NC>
void weightedRates(const PointWeights& w, const double* e, double* W) {
  for (int i = 1; i <= NC; ++i) {
    if (!w.useD()) {
      W[i] = w.c[i] * e[i];
      continue;
    }
    double s = 0.0;
    for (int j = 1; j <= NC; ++j) s += w.D[i][j] * e[j];
    W[i] = s;
  }
}

// Design pass with moving node coordinates: the derivative of the point's residual
// DV sig / rate P along the design velocities (the derivative dBDEV of the deviatoric matrix
// and dDV of the weight), subtracted from ERES: A dP, the change of sig / rate with the
// rate (tangent part, not below the limiting rate) and the change of the weight.
template <class L>
void subtractShapeLoad(const RvpPointArgs& a, const PointWeights& w, const double* e,
                       const double* P, const PointFlow& f) {
  constexpr int NC = L::NC, N = L::N;
  if (a.ITFORM == 2) return;
  const double* dB = a.dgeo->dBDEV[a.point];
  const double dDV = a.dgeo->dDV[a.point];
  double de[NC + 1];
  matVec<NC, N>(dB, a.VEL, de + 1);
  rateChangeConventions<NC>(a.OBJREC, w.pstress, de);
  double W[NC + 1], dW[NC + 1];
  weightedRates<NC>(w, e, W);
  weightedRates<NC>(w, de, dW);
  const double half = halfChange<NC>(e, de, [&](const double* x) { return L::pointSquare(w, x); });
  const double c0 = f.sig / f.rate;
  const double A = a.DV * c0;
  const double G = f.sq != f.lim2 ? ((f.H * a.DT + f.R) - c0) / (f.rate * f.rate) * a.DV : 0.0;
  double* load = designLoad(a);
  for (int m = 1; m <= N; ++m) {
    double dP = 0.0;
    for (int i = 1; i <= NC; ++i) dP += dW[i] * bij<NC>(a.BDEV, i, m) + W[i] * bij<NC>(dB, i, m);
    load[m - 1] -= A * dP + (half * G + dDV * c0) * P[m - 1];
  }
}

// The integration-point kernel: the point's rates, its flow state and stresses, and its
// terms in the element matrix and vector.
template <class L>
void pointKernel(const RvpPointArgs& a) {
  constexpr int NC = L::NC, N = L::N;
  const PointWeights w = L::pointWeights(a);
  double e[NC + 1];
  matVec<NC, N>(a.BDEV, a.VEL, e + 1);
  double z[NC + 1] = {};
  const bool outOfPlane = L::pointRates(a, w, e, z);
  const PointFlow f = pointFlow(L::pointSquare(w, e), *a.IPRATE, a);
  pointStresses<NC>(w, e, f, a.STRS, a.NSTRCP);
  double CB[NC * N], P[N];
  L::pointProducts(w, e, a.BDEV, CB, P);
  addPointForm<NC, N>(a, CB, a.BDEV, P, f, a.DV);
  if (outOfPlane && a.ITFORM == 2) {
    // The direct iteration's load of the prescribed out-of-plane rate.
    const double A = a.DV * f.sig / f.rate;
    for (int m = 1; m <= N; ++m) {
      double p = 0.0;
      for (int i = 1; i <= 3; ++i) p += bij<NC>(CB, i, m) * z[i];
      a.ERES[m - 1] -= A * p;
    }
  }
  if (a.designTerms) {
    subtractDesignLoad<N>(a, P, f, a.DV);
    if constexpr (NC == 4) {
      if (a.dgeo != nullptr) subtractShapeLoad<L>(a, w, e, P, f);
    }
  }
}

// The centre words of a design pass: CTRDSG = (dS/drate, dS/dstrain, dS/dT) and DEFRDX, the
// derivatives of the element's effective rate (over the floored rate) with respect to the
// eight node coordinates (from the B-bar derivatives a.unit) and to the velocities.
template <class L>
void centreDesignWords(const RvpCentreArgs& a, const double* e, double ratef, const double dS[2]) {
  constexpr int NC = L::NC, N = L::N;
  RVPSNS.CTRDSG[0] = dS[0];
  RVPSNS.CTRDSG[1] = dS[1];
  RVPSNS.CTRDSG[2] = FLWSNS.SFLWDT;
  for (double& d : RVPSNS.DEFRDX) d = 0.0;
  const bool pstress = L::planeStress(a.IGEOTP);
  auto sq = [&](const double* x) { return L::centreSquare(a, x); };
  double de[NC + 1];
  for (int m = 1; m <= N && m <= 8; ++m) {
    for (int i = 1; i <= NC; ++i) de[i] = bij<NC>(a.BMAT, i, m);
    rateChangeConventions<NC>(a.OBJREC, pstress, de);
    RVPSNS.DEFRDX[7 + m] = halfChange<NC>(e, de, sq) / ratef;
  }
  if constexpr (NC == 4) {
    if (a.unit == nullptr) return;
    for (int k = 0; k < 8; ++k) {
      matVec<NC, N>(a.unit[k].dBBAR, a.VEL, de + 1);
      rateChangeConventions<NC>(a.OBJREC, pstress, de);
      RVPSNS.DEFRDX[k] = halfChange<NC>(e, de, sq) / ratef;
    }
  }
}

// Design pass with moving node coordinates: the derivative of the volumetric penalty
// (F CBAR with F = (ev + VOLRT + out-of-plane rate) PV, PV = penalty x volume) along the
// design velocities, subtracted from ERES.
template <class L>
void subtractPenaltyShapeLoad(const RvpCentreArgs& a, double ev, double extraRate) {
  constexpr int NC = L::NC, N = L::N;
  if (a.ITFORM == 2) return;
  const RvpGeometryDerivative& g = *a.dgeo;
  const double pen = a.OBJREC(orec::rateScale);
  const double PV = pen * a.VOLUME, dPV = pen * g.dVolume;
  double dev = 0.0;
  for (int m = 0; m < N; ++m) dev += g.dCBAR[m] * a.VEL[m];
  if (L::planeStress(a.IGEOTP)) {
    double de[NC + 1];
    matVec<NC, N>(g.dBBAR, a.VEL, de + 1);
    dev -= de[1] + de[2];
  }
  const double rate = ev + a.VOLRT + extraRate;
  double* load = designLoad(a);
  for (int m = 0; m < N; ++m)
    load[m] -= (dev * PV + rate * dPV) * a.CBAR[m] + rate * PV * g.dCBAR[m];
}

// The centre kernel: B-bar, the element's rates and flow state, and the volumetric penalty.
template <class L>
void centreKernel(const RvpCentreArgs& a) {
  constexpr int NC = L::NC, N = L::N;
  const bool pstress = L::planeStress(a.IGEOTP);
  double* BMAT = a.BMAT;
  for (int m = 1; m <= N; ++m) {
    const double volc =
        pstress ? 0.0 : bij<NC>(BMAT, 1, m) + bij<NC>(BMAT, 2, m) + bij<NC>(BMAT, 3, m);
    const double g = (a.CBAR[m - 1] - volc) / 3.0;
    for (int i = 1; i <= 3; ++i) bij<NC>(BMAT, i, m) += g;
    if (pstress) bij<NC>(BMAT, 3, m) = 0.0;
  }
  double ev = 0.0;
  for (int m = 0; m < N; ++m) ev += a.CBAR[m] * a.VEL[m];
  double e[NC + 1];
  matVec<NC, N>(BMAT, a.VEL, e + 1);
  const std::int32_t mode = L::centreRates(a, e, ev);
  // A design pass leaves the element results as the velocity solution left them.
  double kept[NC + 2] = {};
  if (a.designTerms) {
    for (int i = 0; i < NC; ++i) kept[i] = a.ERATE[i];
    kept[NC] = *a.EFRATE;
    kept[NC + 1] = *a.EFSTR;
  }
  for (int i = 1; i <= NC; ++i) a.ERATE[i - 1] = e[i];
  const double sq = L::centreSquare(a, e);
  *a.EFRATE = sq > 0.0 ? std::sqrt(sq) : 0.0;
  double dS[2] = {0.0, 0.0};
  const double ratef = centreFlow(*a.EFRATE, *a.EFSTR, a.VOLUME, a, dS);
  L::centreAccumulators(a, e, ratef);
  if (a.designTerms) {
    centreDesignWords<L>(a, e, ratef, dS);
    for (int i = 0; i < NC; ++i) a.ERATE[i] = kept[i];
    *a.EFRATE = kept[NC];
    *a.EFSTR = kept[NC + 1];
  }
  const double PV = a.OBJREC(orec::rateScale) * a.VOLUME;
  addVolumetricPenalty<N>(a, a.CBAR, PV, ev, a.VOLRT, mode != 0 ? RVPW.ZRATE : 0.0);
  if constexpr (NC == 4) {
    if (a.designTerms && a.dgeo != nullptr)
      subtractPenaltyShapeLoad<L>(a, ev, mode != 0 ? RVPW.ZRATE : 0.0);
  }
}

// The kernel arguments every point and the centre of element a share.
void kernelArgs(const RvpElementArgs& a, double dt, RvpKernelArgs& k) {
  k.ERES = a.ERES, k.ESTIF = a.ESTIF, k.TABDAT = a.TABDAT, k.MATREC = a.MATREC;
  k.TABDIR = a.TABDIR, k.OBJREC = a.OBJREC, k.VEL = a.VEL, k.TEMP = a.TEMP, k.DT = dt;
  k.IGEOTP = a.IGEOTP, k.ITFORM = a.ITFORM, k.IRESON = a.IRESON;
  k.designTerms = false;
}

// What an element's geometry derivative starts from: the coordinates, and at the four points
// and the centre the shape functions, the Jacobian's matrix before the deviatoric split and
// its (radius-weighted) determinant; the point weights, the volume and CBAR.
struct ElementGeometry {
  const double* XY = nullptr;
  std::int32_t IGEOTP = 2;
  bool pstress = false;
  double SHP[5][4] = {};
  double B[5][32] = {};
  double DXJ[5] = {};
  double DV[4] = {};
  double volume = 0.0;
  const double* CBAR = nullptr;
};

// The change of the Jacobian's outputs at one point along dX: with G(m, j) = sum_k
// dN_k/dj dX(m, k), d(dN_i/dj) = -sum_m dN_i/dm G(m, j) and d(det) = det (G(x, x) + G(y, y));
// radius-weighted, DXJ = r det and the hoop entries N_k / r change with r. A point on the
// axis keeps no change.
void jacobianChange(const ElementGeometry& g, int q, const double* dX, double& dDXJ, double* dB) {
  const double* B = g.B[q];
  const double* SHP = g.SHP[q];
  double gxx = 0.0, gxy = 0.0, gyx = 0.0, gyy = 0.0;
  for (int k = 0; k < 4; ++k) {
    const double nx = B[8 * k], ny = B[8 * k + 3];
    gxx += nx * dX[2 * k], gxy += ny * dX[2 * k];
    gyx += nx * dX[2 * k + 1], gyy += ny * dX[2 * k + 1];
  }
  for (int i = 0; i < 32; ++i) dB[i] = 0.0;
  for (int k = 0; k < 4; ++k) {
    const double nx = B[8 * k], ny = B[8 * k + 3];
    const double dnx = -(nx * gxx + ny * gyx), dny = -(nx * gxy + ny * gyy);
    dB[8 * k] = dnx, dB[8 * k + 3] = dny, dB[8 * k + 5] = dny, dB[8 * k + 7] = dnx;
  }
  const double trace = gxx + gyy;
  dDXJ = g.DXJ[q] * trace;
  if (!radiusWeighted(g.IGEOTP)) return;
  double r = 0.0, dr = 0.0;
  for (int k = 0; k < 4; ++k) r += SHP[k] * g.XY[2 * k], dr += SHP[k] * dX[2 * k];
  if (r == 0.0) {
    dDXJ = 0.0;
    return;
  }
  const double det = g.DXJ[q] / r;
  dDXJ = dr * det + r * det * trace;
  for (int k = 0; k < 4; ++k) dB[8 * k + 2] = -SHP[k] * dr / (r * r);
}

// The volumetric entries of column m of a Jacobian matrix (0 in plane stress).
inline double volumetric(const double* B, int m, bool pstress) {
  return pstress ? 0.0 : bij<4>(B, 1, m) + bij<4>(B, 2, m) + bij<4>(B, 3, m);
}

// The geometry derivative of the element along dX (four components).
RvpGeometryDerivative geometryChange(const ElementGeometry& g, const double* dX) {
  RvpGeometryDerivative d;
  double dnum[8] = {};
  for (int q = 0; q < 4; ++q) {
    double dxj = 0.0;
    double* dB = d.dBDEV[q];
    jacobianChange(g, q, dX, dxj, dB);
    d.dDV[q] = kGaussWt * dxj * kGaussWt;
    d.dVolume += d.dDV[q];
    for (int m = 1; m <= 8; ++m) {
      const double dvol = volumetric(dB, m, g.pstress);
      if (g.pstress) {
        bij<4>(dB, 3, m) = 0.0;
      } else {
        for (int i = 1; i <= 3; ++i) bij<4>(dB, i, m) -= dvol / 3.0;
      }
      dnum[m - 1] += d.dDV[q] * volumetric(g.B[q], m, g.pstress) + g.DV[q] * dvol;
    }
  }
  for (int m = 0; m < 8; ++m) d.dCBAR[m] = (dnum[m] - g.CBAR[m] * d.dVolume) / g.volume;
  double dxj = 0.0;
  jacobianChange(g, 4, dX, dxj, d.dBBAR);
  for (int m = 1; m <= 8; ++m) {
    const double gm = (d.dCBAR[m - 1] - volumetric(d.dBBAR, m, g.pstress)) / 3.0;
    for (int i = 1; i <= 3; ++i) bij<4>(d.dBBAR, i, m) += gm;
    if (g.pstress) bij<4>(d.dBBAR, 3, m) = 0.0;
  }
  return d;
}

// The geometry derivatives of a design pass: along the design velocities DVEL (the shape
// loads, only when some are not zero) and along each node coordinate (DEFRDX).
struct DesignGeometry {
  RvpGeometryDerivative along;
  RvpGeometryDerivative unit[8];
  bool moving = false;
  void form(const ElementGeometry& g, const double* DVEL) {
    moving = false;
    for (int i = 0; i < 8 && DVEL != nullptr; ++i) moving = moving || DVEL[i] != 0.0;
    if (moving) along = geometryChange(g, DVEL);
    for (int k = 0; k < 8; ++k) {
      double dX[8] = {};
      dX[k] = 1.0;
      unit[k] = geometryChange(g, dX);
    }
  }
};

// The element: the four Gauss points (S outer, T inner) with their deviatoric matrices and
// the mean volumetric vector CBAR, the point kernels, then the centre kernel. jac(S, T, DXJ,
// SHP, BMAT) is the layout's Jacobian; VOLRT the prescribed mean volumetric rate.
template <class L, class Jacobian>
void elementKernel(const RvpElementArgs& a, double VOLRT, Jacobian jac, bool design = false) {
  constexpr int NC = L::NC, N = L::N;
  const bool pstress = L::planeStress(a.IGEOTP);
  const double* XY = a.XY;
  const double dt = SSTU.DTSTEP(1);
  for (int i = 0; i < N * N; ++i) a.ESTIF[i] = 0.0;
  for (int i = 0; i < N; ++i) a.ERES[i] = 0.0;
  double CBAR[N] = {};
  double volume = 0.0;

  const double gp[2] = {-kGaussPt, kGaussPt};
  double SHP[4][4];
  double BDEV[4][NC * N];
  double DV[4];
  double XQ[4], YQ[4];
  double dxj = 0.0;
  ElementGeometry geo;  // design pass (four components): what the derivatives start from
  for (int is = 0; is < 2; ++is) {
    for (int it = 0; it < 2; ++it) {
      const int q = 2 * is + it;
      jac(gp[is], gp[it], dxj, SHP[q], BDEV[q]);
      if constexpr (NC == 4) {
        if (design) {
          std::copy(SHP[q], SHP[q] + 4, geo.SHP[q]);
          std::copy(BDEV[q], BDEV[q] + 32, geo.B[q]);
          geo.DXJ[q] = dxj;
        }
      }
      DV[q] = kGaussWt * dxj * kGaussWt;
      volume += DV[q];
      XQ[q] = SHP[q][0] * XY[0] + SHP[q][1] * XY[2] + SHP[q][2] * XY[4] + SHP[q][3] * XY[6];
      YQ[q] = SHP[q][0] * XY[1] + SHP[q][1] * XY[3] + SHP[q][2] * XY[5] + SHP[q][3] * XY[7];
      double* B = BDEV[q];
      for (int m = 1; m <= N; ++m) {
        double vol = bij<NC>(B, 1, m) + bij<NC>(B, 2, m) + bij<NC>(B, 3, m);
        if (pstress) {
          vol = 0.0;
          bij<NC>(B, 3, m) = 0.0;
        } else {
          const double v3 = vol / 3.0;
          bij<NC>(B, 1, m) -= v3;
          bij<NC>(B, 2, m) -= v3;
          bij<NC>(B, 3, m) -= v3;
        }
        CBAR[m - 1] += DV[q] * vol;
      }
    }
  }

  // An element whose (radius-weighted) volume is not positive has no mean volumetric
  // rate: it is folded across the axis and gets the folded-element stop.
  if (!(volume > 0.0)) negativeJacobianStop(a.NEL, a.IOBJ, volume, 0.0, 0.0, true);
  for (int m = 0; m < N; ++m) CBAR[m] /= volume;

  static DesignGeometry dgeo;  // large; the element routines are not re-entrant
  if constexpr (NC == 4) {
    if (design) {
      geo.XY = XY, geo.IGEOTP = a.IGEOTP, geo.pstress = pstress;
      std::copy(DV, DV + 4, geo.DV);
      geo.volume = volume, geo.CBAR = CBAR;
      double dxjc = 0.0;
      jac(0.0, 0.0, dxjc, geo.SHP[4], geo.B[4]);
      geo.DXJ[4] = dxjc;
      dgeo.form(geo, a.DVEL);
    }
  }

  const double* EFSTN = a.EFSTN;
  const std::int64_t base = (static_cast<std::int64_t>(a.IELM) - 1) * 4;
  RvpPointArgs p;
  kernelArgs(a, dt, p);
  p.designTerms = design;
  double dload[N] = {};
  if (design) p.DLOAD = dload;
  p.NSTRCP = a.NSTRCP;
  for (int q = 0; q < 4; ++q) {
    RVPW.IPNUM = q + 1;
    RVPW.IPCOOR(1) = XQ[q];
    RVPW.IPCOOR(2) = YQ[q];
    p.EFSTN = a.NEFSTN == 4 ? EFSTN[q] : EFSTN[0];
    p.SHP = SHP[q], p.DV = DV[q], p.BDEV = BDEV[q], p.IPRATE = &a.IPRATE[q];
    p.STRS = a.IPSTRS.at((base + q) * a.NSTRCP + 1);
    p.dgeo = design && dgeo.moving ? &dgeo.along : nullptr;
    p.point = q;
    pointKernel<L>(p);
  }

  RVPW.IPNUM = 5;
  double SHPC[4];
  double BC[NC * N];
  jac(0.0, 0.0, dxj, SHPC, BC);
  RVPW.IPCOOR(1) = (XY[0] + XY[2] + XY[4] + XY[6]) / 4.0;
  RVPW.IPCOOR(2) = (XY[1] + XY[3] + XY[5] + XY[7]) / 4.0;
  RvpCentreArgs c;
  kernelArgs(a, dt, c);
  c.designTerms = design;
  c.EFSTN = a.NEFSTN == 4 ? 0.25 * (EFSTN[0] + EFSTN[1] + EFSTN[2] + EFSTN[3]) : EFSTN[0];
  c.SHP = SHPC, c.VOLUME = volume, c.BMAT = BC, c.CBAR = CBAR, c.VOLRT = VOLRT;
  c.ERATE = a.ERATE, c.EFSTR = a.EFSTR, c.EFRATE = a.EFRATE;
  c.dgeo = design && dgeo.moving ? &dgeo.along : nullptr;
  c.unit = design ? dgeo.unit : nullptr;
  if (design) c.DLOAD = dload;
  centreKernel<L>(c);
  if (!design) return;
  for (int m = 0; m < N; ++m) a.ERES[m] += dload[m];
  std::fill(RVPSNS.DLOAD, RVPSNS.DLOAD + 12, 0.0);
  std::copy(dload, dload + N, RVPSNS.DLOAD);
}

}  // namespace

void RVPGPT(const RvpPointArgs& a) { pointKernel<FourComponents>(a); }
void RVPGP6(const RvpPointArgs& a) { pointKernel<SixComponents>(a); }
void RVPCTR(const RvpCentreArgs& a) { centreKernel<FourComponents>(a); }
void RVPCT6(const RvpCentreArgs& a) { centreKernel<SixComponents>(a); }

void RVPELM(const RvpElementArgs& a) {
  // A design-sensitivity pass forms the design loads of the flow stress and of the node
  // coordinates moving with the design velocities a.DVEL.
  const bool design = OPTIM1.formingDerivatives();
  double* XY = a.XY;
  const double dt = SSTU.DTSTEP(1);
  // Mid-step geometry.
  if (RVPW.MIDON == 1) {
    for (int i = 0; i < FourComponents::N; ++i) {
      const double xr = a.XYREF[i];
      XY[i] = ((XY[i] - xr) + (dt * a.VEL[i] + xr)) - 0.5 * dt * a.VEL[i];
    }
  }
  // Prescribed out-of-plane rate.
  RVPW.ZRATE = outOfPlaneMode(a.OBJREC) == 1 ? a.OBJREC(orec::gpsValue) : 0.0;
  const View<double> noDU;
  elementKernel<FourComponents>(
      a, a.VOLRT,
      [&](double S, double T, double& DXJ, double* SHP, double* B) {
        JACOBJ(XY, noDU, S, T, DXJ, SHP, B, a.IGEOTP, 1, a.IOBJ, a.NEL);
      },
      design);
}

void RVPTR3(const RvpElementArgs& a) {
  const View<double> noDU;
  elementKernel<SixComponents>(a, 0.0,
                               [&](double S, double T, double& DXJ, double* SHP, double* B) {
                                 JACTR3(a.XY, noDU, S, T, DXJ, SHP, B, 3, 1, a.IOBJ, a.NEL);
                               });
}

void RVPTR5(const RvpElementArgs& a) {
  const View<double> noDU;
  elementKernel<SixComponents>(a, a.VOLRT,
                               [&](double S, double T, double& DXJ, double* SHP, double* B) {
                                 JACTR5(a.XY, noDU, S, T, DXJ, SHP, B, 5, 1, a.IOBJ, a.NEL);
                               });
}

int checkLimitingRates(View<double> OBJREC, View<std::int32_t> OBJTBL, std::int32_t NUMOBJ) {
  int rejected = 0;
  const std::int64_t ld = OBJREC.ld();
  for (std::int32_t o = 1; o <= NUMOBJ; ++o) {
    if (objWord(OBJTBL, o, kObjType) != kPlastic) continue;
    const double epslim = OBJREC(orec::limitRate + (o - 1) * ld);
    if (epslim > 0.0) continue;
    ++rejected;
    writeFmt(IOUT, "(/,' ERROR: LIMITING STRAIN RATE OF OBJECT ',I4,' IS NOT POSITIVE:',1PE13.5)",
             {o, epslim});
  }
  return rejected;
}

}  // namespace kal
