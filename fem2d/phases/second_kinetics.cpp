/*
 * Works out how much volume one parent-to-product pair moves in one sub-step. NAKDRV starts from Q
 * = 0, drops pairs without parent or with the wrong sign of temperature change, settles the
 * product cap and hands over to one function per model. Models 1, 3 and 4 end in JMKSCL, which
 * gets its increment from JMKINC; models 2, 5, 6 and 8 compute a target amount and return what the
 * product still lacks. An early return anywhere therefore means that nothing transforms, and the
 * caller has to move Q between the fractions.
 */
#include "fem2d/phases/second_kinetics.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "fem2d/common/stored_words.h"
#include "fem2d/common/table_helpers.h"
#include "fem2d/material/properties.h"
#include "fem2d/material/tables.h"
#include "fem2d/phases/diffusion_kinetics.h"
#include "fem2d/phases/kinetics.h"
#include "lib2d/units.h"
#include "user_routine/user_hooks.h"

namespace kal {

namespace {

constexpr double kLn2 = 0.69314718055994531;

// The cap of the product fraction (record word 1 = 2), limited to [0, 1].
bool productCap(const PairEvaluation& p, double& cap) {
  if (nearestWord(p.record(kPairActive)) != 2) return false;
  const std::int32_t kind = nearestWord(p.record(kPairCapKind));
  const double w = p.record(kPairCapValue);
  const std::int32_t t = nearestWord(w);
  // Kind 0 takes the word itself as the cap; kinds 1 to 3 read it as a table number, looked up at
  // st.T, at st.c or at both. Any other kind gives 1 but still counts as capped.
  switch (kind) {
    case 0: cap = w; break;
    case 1: cap = tableValue(p.TABDAT, p.TABDIR, t, p.st.T); break;
    case 2: cap = tableValue(p.TABDAT, p.TABDIR, t, p.st.c); break;
    case 3:
      cap = tableValue2(p.TABDAT, p.TABDIR, t, p.st.T, p.st.c, nearestWord(p.record(kPairCapNX)),
                        nearestWord(p.record(kPairCapNY)));
      break;
    default: cap = 1.0; break;
  }
  cap = std::clamp(cap, 0.0, 1.0);
  return true;
}

// A target fraction of the product: nothing outside [0, 1], 1 above 0.999.
bool targetFraction(double& X) {
  // Written as a negated range test so that a NaN is refused as well.
  if (!(X >= 0.0 && X <= 1.0)) return false;
  if (X > double(0.999f)) X = 1.0;
  return true;
}

double atLeastZero(double v) { return v > 0.0 ? v : 0.0; }

// Model 1: JMAK from TTT data, no incubation.
void ttt(const PairEvaluation& p, const DataList& d, bool capped, double cap, double& Q) {
  // Being static, K is shared by all calls, so two threads must not be in here together.
  static TransformationKinetics K;  // large; one model-1 evaluation at a time
  tttTables(K, d, p.record, p.st.c, p.st.sm, nearestWord(p.record(kPairPhase)));
  // Scanning for the limits avoids relying on the order of the abscissas. Outside them Q stays 0,
  // so the spline is not extrapolated.
  const double lo = *std::min_element(K.x.begin(), K.x.begin() + K.m);
  const double hi = *std::max_element(K.x.begin(), K.x.begin() + K.m);
  const double T = p.st.T;
  if (T < lo || T > hi) return;
  const bool two = K.tttMode == 2;
  if (K.Xs <= 0.0) K.Xs = two ? double(0.01f) : double(0.001f);
  if (K.Xf <= 0.0) K.Xf = two ? double(0.99f) : 0.5;
  double ts = 0.0, tf = 0.0;
  SPLINT(K.x.data(), K.ys.data(), K.ys2.data(), K.m, T, ts);
  if (two) SPLINT(K.x.data(), K.yf.data(), K.yf2.data(), K.m, T, tf);
  double b = 0.0, n = 0.0;
  TTTJMK(b, n, ts, tf, K.tttMode, p.record(kPairExponent), K.Xs, K.Xf);
  JMKSCL(b, n, p.st.dt, capped ? 1 : 0, cap, p.Fp, p.Fq, Q);
}

// Model 2: start and half temperatures from the three-variable table.
void startHalf(const PairEvaluation& p, const DataList& d, double& Q) {
  // An axis length below 1 counts as 1. Lengths 3, 2 and 1 need 6 axis words plus 2 * 6 table
  // words, 18 in all.
  const std::int32_t NA = std::max(nearestWord(p.record(kPairAxisA)), 1);
  const std::int32_t NB = std::max(nearestWord(p.record(kPairAxisB)), 1);
  const std::int32_t NC = std::max(nearestWord(p.record(kPairAxisC)), 1);
  if (d.len < NA + NB + NC + 2 * NA * NB * NC) return;
  const double* A = d.at(1);
  double Ts = 0.0, T50 = 0.0;
  TBLIN3(Ts, T50, p.st.c, p.st.sm, p.st.se, A, A + NA, A + NA + NB, A + NA + NB + NC, NA, NB, NC,
         2);
  const double T = p.st.T, dT = p.st.dT;
  // Equal temperatures would divide by zero below. Ts above T50 means a transformation on cooling,
  // Ts below T50 one on heating; the wrong direction or a T short of the start gives nothing.
  if (Ts == T50) return;
  if (Ts > T50 && (dT > 0.0 || T > Ts)) return;
  if (Ts < T50 && (dT < 0.0 || T < Ts)) return;
  // With Ts = 800 and T50 = 700, T = 700 gives X = 0.5 and T = 600 gives 0.75.
  double X = 1.0 - std::exp(-kLn2 * (Ts - T) / (Ts - T50));
  if (!targetFraction(X)) return;
  Q = atLeastZero(X * (p.Fp + p.Fq) - p.Fq);
}

// Model 4: JMAK with a rate spline over interleaved (temperature, value) pairs.
void rateSpline(const PairEvaluation& p, const DataList& d, bool capped, double cap, double& Q) {
  // Words 1 to 4 are coefficients and the pairs begin at word 5, so a list of 10 words holds 3
  // pairs.
  const std::int32_t m = (d.len - 4) / 2;
  if (m < 1) return;
  std::vector<double> x(static_cast<std::size_t>(m)), y(x.size()), y2(x.size());
  for (std::int32_t i = 0; i < m; ++i) {
    x[static_cast<std::size_t>(i)] = d(5 + 2 * i);
    y[static_cast<std::size_t>(i)] = d(6 + 2 * i);
  }
  const double T = p.st.T;
  if (T < *std::min_element(x.begin(), x.end()) || T > *std::max_element(x.begin(), x.end()))
    return;
  SPLINE(x.data(), y.data(), m, y2.data());
  double r = 0.0;
  SPLINT(x.data(), y.data(), y2.data(), m, T, r);
  const double b = r * std::exp(d(1) * p.st.sm) * std::exp(d(2) * (p.st.c - d(3)));
  JMKSCL(b, d(4), p.st.dt, capped ? 1 : 0, cap, p.Fp, p.Fq, Q);
}

// Model 5: diffusionless with state values.
void diffusionless(const PairEvaluation& p, const DataList& d, bool capped, double cap, double& Q) {
  if (d.len < 6) return;
  const double E = diffusionlessExponent(d.at(1), p.st.T, p.st.c, p.st.sm, p.st.se);
  const double C1 = d(1), T = p.st.T, dT = p.st.dT;
  if (C1 != 0.0) {
    // E is taken as linear in T with slope C1: E = -1 and C1 = 0.01 at T = 300 give Ts = 400, and
    // X is then 1 - exp(-1), about 0.63. A zero C1 skips the direction test and the division.
    const double Ts = p.st.T - E / C1;  // E(Ts) = 0
    if (C1 > 0.0 && (dT > 0.0 || T > Ts)) return;
    if (C1 < 0.0 && (dT < 0.0 || T < Ts)) return;
  }
  double X = 1.0 - std::exp(E);
  if (!targetFraction(X)) return;
  double Xp = X * (p.Fp + p.Fq);
  // The cap scales the target instead of clipping it: X = 0.9 with cap 0.5 aims at 0.45 of parent
  // plus product.
  if (capped) Xp *= cap;
  Q = atLeastZero(Xp - p.Fq);
}

// Model 6: temperature window.
void window(const PairEvaluation& p, const DataList& d, bool capped, double cap, double& Q) {
  if (d.len < 4) return;
  const double T1 = d(3), T2 = d(4), dT = p.st.dT;
  if (T1 > T2 && dT > 0.0) return;
  if (T1 < T2 && dT < 0.0) return;
  // Clamping lets a step that jumps past the window still reach the fraction of its far end.
  const double T = std::clamp(p.st.T, std::min(T1, T2), std::max(T1, T2));
  double X = windowFraction(d(1), d(2), T, T1, T2);
  if (!targetFraction(X)) return;
  if (capped) X *= cap;
  // X is an absolute fraction here, compared with P6 so that product already passed on to further
  // phases is not formed again.
  Q = atLeastZero(X - p.P6);
}

// Model 8: equilibrium fraction.
void equilibrium(const PairEvaluation& p, const DataList& d, bool capped, double cap, double& Q) {
  if (d.len < 2) return;
  double f = 0.0;
  TABINT(f, p.st.T, d.at(1), d.len / 2);
  if (!(f >= 0.0 && f <= 1.0)) return;
  double Xp = f * (p.Fp + p.Fq);
  if (capped) Xp *= cap;
  Q = atLeastZero(Xp - p.Fq);
}

// Code -3 calls user routine 3. The routine gets copies of both fractions, so writing to them
// leaves p.Fp and p.Fq alone; newState starts at the old value, which survives if the routine does
// not set it.
void userKinetics(PairEvaluation& p, std::int32_t code, double& Q) {
  std::int32_t num = -code, started = 0, rowLength = p.st.userLength;
  double frac = p.Fq, parent = p.Fp, zero = 0.0;
  double* state = p.state ? p.state : &zero;
  double newState = *state;
  USRTFK(num, p.st.T, p.st.c, p.st.se, p.st.sm, &p.st.eps, frac, Q, *state, newState, p.st.dt,
         started, &parent, &p.st.dT, &rowLength, p.st.userRow);
  *state = newState;
}

}  // namespace

void NAKDRV(PairEvaluation& p, double& Q) {
  Q = 0.0;
  if (p.Fp <= 0.0) return;
  const std::int32_t direction = nearestWord(p.record(kPairDirection));
  // At constant temperature direction 2 is refused while direction 1 goes on; other values set no
  // restriction.
  if (direction == 2 && p.st.dT >= 0.0) return;
  if (direction == 1 && p.st.dT < 0.0) return;
  double cap = 1.0;
  const bool capped = productCap(p, cap);
  const std::int32_t code = nearestWord(p.record(kPairModel));
  if (code < 0) {
    userKinetics(p, code, Q);
    return;
  }
  const DataList d = dataList(p.record, p.TABDAT, p.TABDIR);
  switch (code) {
    case 1: ttt(p, d, capped, cap, Q); break;
    case 2: startHalf(p, d, Q); break;
    case 3:
      // The length is tested first because the window words 2 and 5 and the exponent in word 11
      // are read after it.
      if (d.len >= 11 && p.st.T >= d(2) && p.st.T <= d(5))
        JMKSCL(analyticRate(d.at(1), p.st.T, p.st.sm, p.st.c), d(11), p.st.dt, capped ? 1 : 0, cap,
               p.Fp, p.Fq, Q);
      break;
    case 4: rateSpline(p, d, capped, cap, Q); break;
    case 5: diffusionless(p, d, capped, cap, Q); break;
    case 6: window(p, d, capped, cap, Q); break;
    case 8: equilibrium(p, d, capped, cap, Q); break;
    case kSolidLiquidModel:
      if (d.len >= 4) SLTRNS(d.at(1), p.st.T, p.st.dT, p.Fp, p.Fq, Q);
      break;
    default: break;  // 7: no change; 9: the manager's own call
  }
}

void JMKSCL(double b, double n, double dt, std::int32_t capped, double cap, double Fp, double Fq,
            double& Q) {
  const bool unscaled = fileExists("KAL_SCL.DAT");
  Q = 0.0;
  if (capped == 1) {
    cap = std::clamp(cap, 0.0, 1.0);
    // This also keeps a zero cap out of the division below.
    if (Fq >= cap) return;
    double dX = 0.0;
    // JMAK runs on the share of the cap already filled: Fq = 0.4 under cap 0.8 enters as X = 0.5,
    // and dX = 0.1 comes back as Q = 0.08.
    JMKINC(b, n, dt, Fq / cap, dX);
    Q = dX * cap;
  } else {
    if (Fq >= 1.0) return;
    JMKINC(b, n, dt, Fq, Q);
  }
  // The growth is shared by what this parent holds of the untransformed rest: Fp = 0.3 and Fq =
  // 0.4 give a factor of 0.5. As Q was at most 1 - Fq, it ends no larger than Fp, round-off aside.
  if (!unscaled) Q = Q * Fp / (1.0 - Fq);
}

void JMKINC(double b, double n, double dt, double X, double& dX) {
  dX = 0.0;
  if (X > 1.0 || X < 0.0) return;
  if (!(b > 0.0) || !(n > 0.0)) return;  // no rate: the fictitious time is undefined
  // For tiny X the logarithm is replaced by its limit X, and Xnew below does the same in reverse,
  // which avoids cancellation near zero.
  const double g = X <= double(1.0e-5f) ? X : -std::log(1.0 - X);
  // The time at which the curve would have reached X at the present rate. With b = 0.01, n = 2 and
  // g = 0.04 it is 2; dt = 1 then gives f = 0.09, so X goes from 0.0392 to 0.0861.
  const double t = std::pow(g / b, 1.0 / n);
  const double f = b * std::pow(t + dt, n);
  double Xnew = f <= double(1.0e-5f) ? f : 1.0 - std::exp(-f);
  // The exponential only approaches 1, so the last remainder is completed here.
  if (Xnew > double(0.9999f)) Xnew = 1.0;
  dX = Xnew - X;
}

}  // namespace kal
