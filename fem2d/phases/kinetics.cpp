/*
 * Turns the transformation records of an element's material into rate data and uses them to
 * advance each transformation by one sub-step. KINSET fills PHSKIN for the active phase pairs, and
 * KINDRV later reads the entry of its transformation number, so KINSET must come first. From there
 * control goes one of two ways: rate models pass coefficients b and n to jmak, which first sums up
 * incubation through INCUBS and then grows the fraction, while threshold models pass a target
 * fraction to threshold. PHSKIN is shared and keeps its contents between sub-steps, which the
 * models set up only at the first one rely on.
 */
#include "fem2d/phases/kinetics.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "fem2d/common/blocks.h"
#include "fem2d/common/run_stop.h"
#include "fem2d/common/stored_words.h"
#include "fem2d/common/table_helpers.h"
#include "fem2d/material/blocks.h"
#include "fem2d/material/properties.h"
#include "lib2d/format.h"
#include "lib2d/units.h"
#include "user_routine/user_hooks.h"

namespace kal {

namespace {

constexpr double kLn2 = 0.69314718055994531;

// A data list longer than the coefficient record does not fit the kinetics data.
void checkLength(const DataList& d, std::int32_t k, std::int32_t need) {
  // Two limits apply: the list must hold all the values the model reads, and they must fit the
  // fixed arrays of 500.
  if (need <= TransformationKinetics::kCoefficients && need <= d.len) return;
  writeFmt(IOUT, "(/,' *** ERROR: ',A)",
           {"the kinetics data of transformation " + std::to_string(k) + " hold " +
            std::to_string(d.len) + " values; the model needs " + std::to_string(need) +
            " (at most 500)"});
  stopOnError(kStopInvalidValue);
}

// Model 1 of the first manager: the TTT tables with the defaults of mode 1 and the
// exponent.
void tttSetup(TransformationKinetics& K, const DataList& d, View<double> rec, const KinsetArgs& a,
              std::int32_t k) {
  tttTables(K, d, rec, a.c, a.sm, k);
  if (K.tttMode == 1) {
    // Zero means not given. Left at 0, Xs would make the incubation time zero and Xf would make b
    // zero.
    if (K.Xs == 0.0) K.Xs = double(0.001f);
    if (K.Xf == 0.0) K.Xf = 0.5;
  }
  K.ng = rec(kPairExponent);
}

// Model 2: the start temperature and the temperature of half transformation at the
// element's carbon, mean and effective stress give the two coefficients.
void martensiteSetup(TransformationKinetics& K, const DataList& d, View<double> rec,
                     const KinsetArgs& a, std::int32_t k) {
  const std::int32_t NA = std::max(nearestWord(rec(kPairAxisA)), 1);
  const std::int32_t NB = std::max(nearestWord(rec(kPairAxisB)), 1);
  const std::int32_t NC = std::max(nearestWord(rec(kPairAxisC)), 1);
  // The list holds the three axes, then one full table of Ts and one of T50.
  checkLength(d, k, NA + NB + NC + 2 * NA * NB * NC);
  const double* A = d.at(1);
  double Ts = 0.0, T50 = 0.0;
  TBLIN3(Ts, T50, a.c, a.sm, a.se, A, A + NA, A + NA + NB, A + NA + NB + NC, NA, NB, NC, 2);
  // Equal temperatures give no transformation (X_target 0).
  const double C1 = Ts != T50 ? kLn2 / (Ts - T50) : 0.0;
  // Chosen so that 1 - exp(C1 T + C2) is 0 at Ts and 0.5 at T50. Ts = 400 and T50 = 350 give C1 =
  // 0.01386 and C2 = -5.545, and at T = 300 the fraction is 0.75.
  K.C[0] = C1;
  K.C[1] = Ts != T50 ? -Ts * C1 : 0.0;
}

// Models 3 to 7 at the first sub-step: the data list is the coefficient record.
void copySetup(TransformationKinetics& K, const DataList& d, std::int32_t k) {
  // The needed length is the list's own, so only the limit of 500 is tested; the copy below
  // depends on it.
  checkLength(d, k, d.len);
  for (std::int32_t i = 1; i <= d.len; ++i) K.C[static_cast<std::size_t>(i - 1)] = d(i);
  switch (K.model) {
    case 3:
      K.Xs = double(0.001f), K.Xf = double(0.999f);
      K.Tlo = K.c(2), K.Thi = K.c(5);
      break;
    case 4: {
      K.Xs = double(0.001f), K.Xf = double(0.999f);
      // Four coefficients come first, then m temperatures, then m rate values. A list of 24 values
      // gives m = 10, with temperatures at 5..14 and rates at 15..24.
      K.m = (d.len - 4) / 2;
      for (std::int32_t i = 0; i < K.m; ++i) {
        K.x[static_cast<std::size_t>(i)] = d(5 + i);
        K.ys[static_cast<std::size_t>(i)] = d(5 + K.m + i);
      }
      if (K.m >= 1) SPLINE(K.x.data(), K.ys.data(), K.m, K.ys2.data());
      K.Tlo = K.m >= 1 ? K.x[0] : 0.0;
      K.Thi = K.m >= 1 ? K.x[static_cast<std::size_t>(K.m - 1)] : 0.0;
      break;
    }
    case 6: K.Tlo = K.c(3), K.Thi = K.c(4); break;
    case 7: K.Xs = double(0.001f), K.Xf = double(0.999f); break;
    default: break;
  }
}

// Nucleation and growth by the JMAK rate at the current fraction, after the incubation.
void jmak(const TransformationKinetics& K, const ElementState& s, double b, double n, double X,
          double& dX, double S, double& Snew, std::int32_t& started) {
  // Until the sum reaches 1 only incubation advances. The sub-step that reaches it reports the
  // start but adds no fraction; growth begins with the next one.
  if (S < 1.0) {
    INCUBS(s.dt, b, n, S, Snew, K.Xs);
    if (Snew >= 1.0 && Snew < 2.0) started = 1;
    return;
  }
  // Close to completion the increment is set to zero, which keeps the logarithm below away from 1
  // - X = 0.
  if (1.0 - X < double(1.0e-7f)) {
    dX = 0.0;
    return;
  }
  double Xp = X, start = 0.0;
  // At X = 0 the rate formula gives zero for n above 1 and growth would never begin. The rate is
  // therefore taken at X + Xs, and Xs itself is added to the increment.
  if (X < K.Xs) Xp = X + K.Xs, start = K.Xs;
  double r = 0.0;
  if (b > 0.0 && n > 0.0 && Xp < 1.0)
    r = n * std::pow(b, 1.0 / n) * (1.0 - Xp) * std::pow(-std::log(1.0 - Xp), 1.0 - 1.0 / n);
  // Written as a negation so that a rate that is not a number also becomes 0.
  if (!(r > 0.0)) r = 0.0;
  dX = r * s.dt + start;
}

// A diffusionless or window model: the fraction follows X_target, never backward once
// started.
void threshold(double target, double X, double& dX, double S, double& Snew, std::int32_t& started) {
  // Targets outside (0, 1] leave dX at the caller's preset. Once started, X = 0.6 with a target of
  // 0.5 changes nothing, while a target of 0.75 gives dX = 0.15.
  if (target > 0.0 && target <= 1.0 && (S != 1.0 || X <= target)) dX = target - X;
  if (S != 1.0 && dX > 0.0) {
    Snew = 1.0;
    started = 1;
  }
}

double splineAt(const TransformationKinetics& K, const std::array<double, 500>& y,
                const std::array<double, 500>& y2, double T) {
  double v = 0.0;
  SPLINT(K.x.data(), y.data(), y2.data(), K.m, T, v);
  return v;
}

}  // namespace

void tttTables(TransformationKinetics& K, const DataList& d, View<double> rec, double c, double sm,
               std::int32_t k) {
  const std::int32_t NA = std::max(nearestWord(rec(kPairAxisA)), 1);
  const std::int32_t NB = std::max(nearestWord(rec(kPairAxisB)), 1);
  const std::int32_t NC = std::max(nearestWord(rec(kPairAxisC)), 1);
  K.tttMode = nearestWord(rec(kPairTttMode));
  const std::int32_t mode = K.tttMode == 2 ? 2 : 1;
  // Mode 2 stores start and finish times, other modes one table. Axes of 1, 1 and 6 points in mode
  // 2 take 8 + 12 = 20 values, so Xs and Xf are values 21 and 22.
  const std::int32_t tables = NA + NB + NC + mode * NA * NB * NC;
  checkLength(d, k, std::max(tables + 2, NC));
  const double* A = d.at(1);
  const double* B = A + NA;
  const double* Z = B + NB;
  const double* T = Z + NC;
  for (std::int32_t i = 0; i < NC; ++i) {
    double ts = 0.0, tf = 0.0;
    // Evaluated exactly at the tabulated temperatures, so only carbon and stress are interpolated
    // here; the splines later cover the temperature.
    TBLIN3(ts, tf, c, sm, Z[i], A, B, Z, T, NA, NB, NC, K.tttMode);
    const std::size_t u = static_cast<std::size_t>(i);
    K.x[u] = Z[i], K.ys[u] = ts, K.yf[u] = tf;
  }
  K.m = NC;
  SPLINE(K.x.data(), K.ys.data(), NC, K.ys2.data());
  if (K.tttMode == 2) SPLINE(K.x.data(), K.yf.data(), NC, K.yf2.data());
  K.Tlo = Z[0], K.Thi = Z[NC - 1];
  K.Xs = d(tables + 1), K.Xf = d(tables + 2);
}

// Needs T between C2 and C5, as KINDRV checks: outside, a negative base with a fractional exponent
// is not a number.
double analyticRate(const double* C, double T, double sm, double c) {
  return C[0] * std::pow((T - C[1]) / C[2], C[3]) * std::pow((C[4] - T) / C[5], C[6]) *
         std::exp(C[7] * sm) * std::exp(C[8] * (c - C[9]));
}

double diffusionlessExponent(const double* C, double T, double c, double sm, double se) {
  return C[0] * T + C[1] * (c - C[5]) + C[2] * sm + C[3] * se + C[4];
}

// Works for heating and cooling, since T - T1 and T2 - T1 change sign together. T1 = 720, T2 =
// 840, T = 780, C1 = -4 and C2 = 2 give 1 - exp(-1) = 0.632.
double windowFraction(double C1, double C2, double T, double T1, double T2) {
  return 1.0 - std::exp(C1 * std::pow((T - T1) / (T2 - T1), C2));
}

void KINSET(const KinsetArgs& a) {
  for (std::int32_t ii = 1; ii <= std::min<std::int32_t>(PHSMTR.NPHASE, 100); ++ii)
    for (std::int32_t jj = 1; jj <= std::min<std::int32_t>(PHSMTR.NPHASE, 100); ++jj) {
      // Pairs are ordered: i to j and j to i have records of their own.
      const std::int32_t i = PHSMTR.IPHASE(ii), j = PHSMTR.IPHASE(jj);
      if (i == j) continue;
      View<double> rec = pairRecord(a.TRNREC, i, j, RSCE.NMSZLS());
      if (nearestWord(rec(kPairActive)) != 1) continue;
      const std::int32_t k = transformationNumber(rec, i, j, kMaxTransformations);
      TransformationKinetics& K = PHSKIN(k);
      K.model = nearestWord(rec(kPairModel));
      K.tttMode = nearestWord(rec(kPairTttMode));
      K.ntemp = nearestWord(rec(kPairAxisC));
      const DataList d = dataList(rec, a.TABDAT, a.TABDIR);
      switch (K.model) {
        // Models 1, 2 and 8 fold carbon, stress or temperature into their data, so they are redone
        // whenever the element state changes.
        case 1: tttSetup(K, d, rec, a, k); break;
        case 2: martensiteSetup(K, d, rec, a, k); break;
        case 8: {
          double f = 0.0;
          if (d.len >= 2) TABINT(f, a.T, d.at(1), d.len / 2);
          K.C[0] = f;
          break;
        }
        default:
          // These coefficients do not depend on the element state; KINDRV applies the state
          // itself.
          if (K.model >= 3 && K.model <= 7 && a.substep == 1) copySetup(K, d, k);
          break;
      }
    }
}

void KINDRV(std::int32_t k, ElementState& s, double X, double& dX, double S, double& Snew,
            std::int32_t& started) {
  started = 0;
  const TransformationKinetics& K = PHSKIN(k);
  const double T = s.T;
  switch (K.model) {
    case 1: {
      // Outside the tabulated temperatures nothing happens, so the spline is not extrapolated and
      // the incubation sum is kept.
      if (T < K.Tlo || T > K.Thi) return;
      const double ts = splineAt(K, K.ys, K.ys2, T);
      const double tf = K.tttMode == 2 ? splineAt(K, K.yf, K.yf2, T) : 0.0;
      double b = 0.0, n = 0.0;
      TTTJMK(b, n, ts, tf, K.tttMode, K.ng, K.Xs, K.Xf);
      if (b < 0.0) b = 1e-10;
      jmak(K, s, b, n, X, dX, S, Snew, started);
      return;
    }
    case 2:
      // Acts only while the temperature falls; model 5 below also acts when it holds steady.
      if (s.dT < 0.0) threshold(1.0 - std::exp(K.c(1) * T + K.c(2)), X, dX, S, Snew, started);
      return;
    case 3: {
      if (T < K.c(2) || T > K.c(5)) return;
      jmak(K, s, analyticRate(K.C.data(), T, s.sm, s.c), K.c(11), X, dX, S, Snew, started);
      return;
    }
    case 4: {
      if (K.m < 1 || T < K.Tlo || T > K.Thi) return;
      const double b =
          splineAt(K, K.ys, K.ys2, T) * std::exp(K.c(1) * s.sm) * std::exp(K.c(2) * (s.c - K.c(3)));
      jmak(K, s, b, K.c(4), X, dX, S, Snew, started);
      return;
    }
    case 5:
      if (s.dT <= 0.0)
        threshold(1.0 - std::exp(diffusionlessExponent(K.C.data(), T, s.c, s.sm, s.se)), X, dX, S,
                  Snew, started);
      return;
    case 6: {
      const double T1 = K.Tlo, T2 = K.Thi;
      // The side of T1 on which nothing happens depends on whether the window runs upward or
      // downward in temperature.
      if ((T2 > T1 && T < T1) || (T2 < T1 && T > T1)) return;
      threshold(windowFraction(K.c(1), K.c(2), T, T1, T2), X, dX, S, Snew, started);
      return;
    }
    case 7: {
      // The bracket acts as an inverse time: after a time of 1 / bracket the fraction is 1 -
      // exp(-C1), which is one half for C1 = 0.693.
      const double b = K.c(1) * std::pow(K.c(3) * std::pow(s.eps, K.c(4)) * std::pow(s.d, K.c(5)) *
                                             std::exp(K.c(6) / (K.c(7) * T)),
                                         K.c(2));
      jmak(K, s, b, K.c(2), X, dX, S, Snew, started);
      return;
    }
    // The fraction follows the tabulated value in both directions, and the state S is not touched.
    case 8: dX = K.c(1) - X; return;
    default: break;
  }
  if (K.model >= 0) return;
  std::int32_t num = -K.model;
  // The hook gets copies of X and S, so it cannot change the caller's values. The parent is 1
  // because fractions are relative to it.
  double frac = X, incub = S, parent = 1.0;
  std::int32_t rowLength = s.userLength;
  USRTFK(num, s.T, s.c, s.se, s.sm, &s.eps, frac, dX, incub, Snew, s.dt, started, &parent, &s.dT,
         &rowLength, s.userRow);
}

void INCUBS(double dt, double b, double n, double S, double& Snew, double Xs) {
  if (b <= 0.0 || n <= 0.0) return;
  // tau solves 1 - exp(-b t^n) = Xs for t. Xs = 0.001, b = 1e-5 and n = 2 give tau = 10; with dt =
  // 4 the sum runs 0.4, 0.8, 1.2 and passes 1 in the third sub-step.
  const double tau = std::pow(std::log(1.0 / (1.0 - Xs)) / b, 1.0 / n);
  Snew = S + dt / tau;
  if (S == 0.0 && Snew >= 2.0) {
    writeLine(IOUT, "STOP --- INCUBATION FRACTION IS EQUAL OR GREATER ");
    writeLine(IOUT, "THAN 2.0 AT THE ONE SUB STEP. PLEASE CHECK IF THE TIME   ");
    writeLine(IOUT, "STEP INCREMENT IS APPROPRIATE.  ");
    stopOnError(kStopInvalidValue);
  }
}

void TTTJMK(double& b, double& n, double ts, double tf, std::int32_t mode, double ng, double Xs,
            double Xf) {
  b = 0.0, n = 0.0;
  if (mode == 2) {
    if (ts >= tf) return;
    const double a = std::log(1.0 / (1.0 - Xs)), f = std::log(1.0 / (1.0 - Xf));
    // Both points satisfy b t^n = ln(1 / (1 - X)), and dividing the two equations removes b. Xs =
    // 0.01, Xf = 0.99, ts = 1 and tf = 2 give n = 2.66 and b = 2.19e-5.
    n = std::log10(a / f) / (ts - tf);
    b = a * std::pow(std::pow(10.0, ts), -n);
  } else if (mode == 1) {
    n = ng;
    // Here ts is the log time to Xf, not to Xs: Xf = 0.5, ts = 1 and ng = 2 give b = 0.693 / 100 =
    // 0.00693.
    b = std::log(1.0 / (1.0 - Xf)) * std::pow(std::pow(10.0, ts), -ng);
  }
}

}  // namespace kal
