/*
 * Computes the volume that two phase changes move from parent to product over one sub-step. DIFFKN
 * interpolates two compositions at the current temperature, derives a supersaturation from them
 * and the fraction already formed, gets the growth constant by bisection and enlarges the
 * element's stored radius. SLTRNS works from a temperature interval and shares the SOLID block
 * with its callers. The radius carries over between calls, so DIFFKN needs its sub-steps in time
 * order.
 */
#include "fem2d/phases/diffusion_kinetics.h"

#include <algorithm>
#include <cmath>

#include "fem2d/common/blocks.h"
#include "fem2d/common/control_blocks.h"
#include "fem2d/common/solidification_blocks.h"
#include "fem2d/common/stored_words.h"
#include "fem2d/common/table_helpers.h"
#include "fem2d/material/properties.h"
#include "fem2d/phases/phase_data.h"
#include "lib2d/format.h"
#include "lib2d/units.h"

namespace kal {

namespace {

constexpr double kSqrtPi = 1.7724538509055159;  // sqrt(3.1415926535898)

double growthResidual(double lambda, double omega) {
  const double l2 = lambda * lambda;
  return l2 * (1.0 - kSqrtPi * lambda * std::exp(l2) * std::erfc(lambda)) - 0.5 * omega;
}

}  // namespace

double growthConstant(double omega) {
  double lo = 1e-6, hi = 10.000001;
  double flo = growthResidual(lo, omega);
  const double fhi = growthResidual(hi, omega);
  // At the bracket's upper end the residual is about 0.4927 - omega / 2, so a root exists for
  // omega from about 2e-12 to 0.985.
  if (flo * fhi > 0.0) return flo > 0.0 ? 0.0 : hi;
  double m = 0.5 * (lo + hi);
  for (int k = 0; k < 200; ++k) {
    m = 0.5 * (lo + hi);
    const double fm = growthResidual(m, omega);
    if (std::fabs(fm) < double(1.0e-8f)) break;
    if (flo * fm > 0.0) {
      lo = m;
      flo = fm;
    } else {
      hi = m;
    }
  }
  return m;
}

void DIFFKN(const DiffusionArgs& a, std::int32_t i, std::int32_t j, std::int32_t e, double Ts,
            double dTs, double Fp, double Fq, double& Q, double dt, std::int32_t s,
            std::int32_t pass) {
  (void)Fp;
  Q = 0.0;
  View<double> rec = pairRecord(a.TRNREC, i, j, a.NMSZLS);
  if (nearestWord(rec(kPairActive)) < 1) return;
  // Stands before the data and temperature checks, so the radius restarts even when this sub-step
  // grows nothing.
  if (pass == 1 && s == 1) a.RADIUS(e) = 5.0;
  const DataList d = dataList(rec, a.TABDAT, a.TABDIR);
  const std::int32_t NA = std::max(nearestWord(rec(kPairAxisA)), 1);
  const std::int32_t NB = std::max(nearestWord(rec(kPairAxisB)), 1);
  const std::int32_t NC = std::max(nearestWord(rec(kPairAxisC)), 1);
  const std::int32_t tables = NA + NB + NC + 2 * NA * NB * NC;
  if (d.len < tables + 2) return;
  const double* A = d.at(1);
  const double* Z = A + NA + NB;
  const double Tlo = *std::min_element(Z, Z + NC), Thi = *std::max_element(Z, Z + NC);
  // Growth only while cooling inside the tabulated temperatures.
  if (Ts < Tlo || Ts > Thi || !(dTs < 0.0)) return;
  double Cb = 0.0, Ca = 0.0;
  TBLIN3(Cb, Ca, 0.0, 0.0, Ts, A, A + NA, Z, Z + NC, NA, NB, NC, 2);
  // Matrix composition after the precipitate already formed (lever rule).
  const double C0 = d(1);
  const double Cm = (C0 - Cb * Fq) / (1.0 - Fq);
  // With Cb = 6, Ca = 1, C0 = 2 and Fq = 0.1, Cm is 1.4 / 0.9 = 1.556 and omega 0.111.
  double omega = (Cm - Ca) / (Cb - Ca);
  if (omega < 0.0) {
    if (e == 1) {
      writeFree(IOUT, {"SUPERSATURATION IS NEGATIVE ", omega, "NEL ", e});
      writeFree(IOUT, {"Please Check Phase Composition Input Data "});
    }
    omega = std::fabs(omega);
  }
  const double lambda = growthConstant(omega);
  const double D0 = d(tables + 1), Qd = d(tables + 2);
  const double D = ADS2.IUNITS == 1 ? D0 * std::exp(-Qd / (Ts + 273.0)) : D0 * std::exp(-Qd / Ts);
  const double R = a.RADIUS(e);
  if (!(R > 0.0)) return;
  // Differentiating R = 2 lambda sqrt(D t) gives dR/dt = 2 lambda^2 D / R; this is one explicit
  // step of it.
  const double Rnew = R + 2.0 * lambda * lambda * D * dt / R;
  a.RADIUS(e) = Rnew;
  const double g = Rnew / R;
  // Volume follows the cube of the radius: g = 1.01 moves 0.0303 Fq. With Fq = 0 nothing moves, so
  // the product must already be present.
  Q = Fq * (g * g * g - 1.0);
}

void SLTRNS(const double* C, double Ts, double dTs, double Fp, double Fq, double& Q) {
  Q = 0.0;
  const double A = C[0] != 0.0 ? C[0] : 1.0, B = C[1] != 0.0 ? C[1] : 1.0;
  double Ta = C[2], Tb = C[3];
  // A pure material: the interval is widened by the mushy range.
  if (std::fabs(Tb - Ta) < double(1.0e-10f)) {
    // Ta = Tb = 1500 with AMZRNG 0 becomes 1498 to 1502, reversed when LHTDIR is 1, and the width
    // 4 is stored for later calls.
    double w = SOLID.AMZRNG > 0.0 ? SOLID.AMZRNG : 4.0;
    if (SOLID.LHTDIR == 1) w = -w;
    Tb += 0.5 * w;
    Ta -= 0.5 * w;
    if (SOLID.AMZRNG == 0.0) SOLID.AMZRNG = std::fabs(w);
  }
  const bool solidifying = SOLID.LHTDIR == 1 || Ta >= Tb;
  const double lo = solidifying ? Tb : Ta, hi = solidifying ? Ta : Tb;
  const bool away = solidifying ? dTs > 0.0 : dTs < 0.0;
  if (away || Ts < lo || Ts > hi) {
    // All of the parent beyond the interval's far end.
    if (solidifying ? Ts < Tb : Ts > Tb) Q = Fp;
  } else {
    double X = 0.0;
    if (MODEPR.LHMODE == 3 && std::fabs(SOLID.SLDLHE) > 0.0)
      X = Fq + dTs / SOLID.SLDLHE;
    else
      X = A * (1.0 - std::pow((Ts - Tb) / (Ta - Tb), B));
    // For Ta = 1500, Tb = 1400, Ts = 1450 and A = B = 1, X is 0.5; with Fq = 0.3 that moves 0.2.
    if (X >= 0.0 && X <= 1.0) {
      if (X > double(0.999f)) X = 1.0;
      Q = X - Fq > 0.0 ? X - Fq : 0.0;
    }
  }
  if (Q > 0.0) SOLID.NSLCHG = 1;
}

}  // namespace kal
