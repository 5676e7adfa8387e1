// The analytic flow-stress models (model numbers 0, 1, 4, 5, 9, 10, 11 and 14).
#include <cmath>

#include "fem2d/common/blocks.h"
#include "fem2d/common/optimisation_blocks.h"
#include "fem2d/common/run_stop.h"
#include "fem2d/common/stored_words.h"
#include "fem2d/material/blocks.h"
#include "fem2d/material/flow_stress.h"
#include "fem2d/material/material_record.h"
#include "lib2d/format.h"

namespace kal {

namespace {

// Coefficient ck of the loaded material.
inline double c(int k) { return PTYP.FLWCOF(k + 1); }

// Absolute temperature: metric runs in Celsius, otherwise Fahrenheit.
inline double absoluteT(double T) { return ADS2.IUNITS == 1 ? T + 273.0 : T + 459.4; }
// Models 4 and 5 add the single-precision value of 459.4.
inline double absoluteT45(double T) { return ADS2.IUNITS == 1 ? T + 273.0 : T + 459.3999938964844; }

// An unbounded derivative, or 0 while the elasto-plastic integration evaluates.
inline double unbounded() { return MATCUR.EPEVAL == 1 ? 0.0 : kUnboundedSlope; }

// The power law s = K ee^n rr^m + Y with its cases at zero rate and small strain
// (shared by models 1 and 11; `es` is the strain that is compared with 0.02).
void powerLaw(double& S, double& DSDE, double& DSDR, double es, double r, double K, double n,
              double m, double Y, double RATLIM) {
  // Strain and rate are floored separately, and the raw es and r are still needed below to decide
  // which slopes vanish.
  const double ee = es > 0.02 ? es : 0.02;
  const double rr = r > RATLIM ? r : RATLIM;
  DSDE = 0.0;
  DSDR = 0.0;
  // Reached only when neither the rate nor RATLIM is positive. Each case avoids raising zero to a
  // negative power, and the exponents decide whether a stress or a rate slope remains.
  if (rr == 0.0) {
    if (n == 0.0 && m == 0.0) {
      S = Y + K + kTinyStress;
      DSDE = 0.0;  // n K ee^(n-1) with n = 0
      DSDR = unbounded();
    } else if (n == 0.0 && m > 0.0) {
      S = Y + kTinyStress;
    } else if (m == 0.0 && n > 0.0) {
      S = K * std::pow(ee, n) + Y;
      DSDE = n * K * std::pow(ee, n - 1.0);
    } else {
      S = Y + kTinyStress;
      DSDR = kUnboundedSlope;
    }
    return;
  }
  // At zero strain and zero rate under a positive RATLIM, the stress is just the offset Y instead
  // of the extrapolated value.
  if (r == 0.0 && es == 0.0) {
    S = Y;
    DSDR = unbounded();
    return;
  }
  const double rm = std::pow(rr, m);
  if (es >= 0.02) {
    S = K * std::pow(ee, n) * rm + Y;
    // Below RATLIM the stress is evaluated at the fixed rate rr, so it no longer depends on r;
    // both slopes are left at zero there.
    if (r >= RATLIM) {
      DSDE = n * K * std::pow(ee, n - 1.0) * rm;
      DSDR = m * K * std::pow(ee, n) * std::pow(rr, m - 1.0);
    }
    return;
  }
  // Below a strain of 0.02 the curve is replaced by its tangent at 0.02, which keeps the slope
  // finite for n < 1. With K = 100, n = 0.5, m = 0, Y = 0 and es = 0.01, s0 is 14.14, g is 353.6
  // and S is 10.61.
  const double s0 = K * std::pow(0.02, n) * rm + Y;
  if (r >= RATLIM) {
    const double g = n * K * std::pow(0.02, n - 1.0) * rm;
    S = s0 + g * (es - 0.02);
    DSDE = g;
    const double rm1 = std::pow(rr, m - 1.0);
    // The second term is the rate derivative of the tangent's own slope, needed because g also
    // scales with rr^m.
    DSDR =
        m * K * std::pow(0.02, n) * rm1 + n * m * K * std::pow(0.02, n - 1.0) * rm1 * (es - 0.02);
  } else {
    S = s0;
  }
}

}  // namespace

void FLWF01(double& S, double& DSDE, double& DSDR, double& E, double& R, double T, double RATLIM) {
  (void)T;
  const double K = c(1), n = c(2), m = c(3), Y = c(4);
  powerLaw(S, DSDE, DSDR, E, R, K, n, m, Y, RATLIM);

  // Design derivatives with respect to K, n, m or Y.
  FLWSNS.SFLWDP = 0.0;
  // Both derivatives are cleared before the early returns, so a call without design derivatives
  // does not leave values from an earlier one.
  FLWSNS.SFLWDT = 0.0;
  if (!FLWSNS.formingDerivatives()) return;
  const std::int32_t kind = OPTIM1.IOPT(2);
  if (kind != 11 && kind != 12 && kind != 15 && kind != 16) return;
  const double ee = E > 0.02 ? E : 0.02;
  const double rr = R > RATLIM ? R : RATLIM;
  std::int32_t count = 0;
  for (int v = 1; v <= 4; ++v) {
    if (FLWSNS.IDVACT(v) <= 0) continue;
    ++count;
    // IDV counts active coefficients, not positions: with flags 1, 0, 1, 1 and IDV = 2 the match
    // is v = 3, the rate exponent m. If fewer are active, the derivative stays 0.
    if (count != OPTIM1.IDV) continue;
    const double base = std::pow(ee, n) * std::pow(rr, m);
    switch (v) {
      case 1: FLWSNS.SFLWDP = base; break;
      case 2: FLWSNS.SFLWDP = ee > 0.0 ? K * base * std::log(ee) : 0.0; break;
      case 3: FLWSNS.SFLWDP = rr > 0.0 ? K * base * std::log(rr) : 0.0; break;
      default: FLWSNS.SFLWDP = 1.0; break;
    }
    return;
  }
}

void FLWF04(double& S, double& DSDE, double& DSDR, double& E, double& R, double T, double RATLIM) {
  (void)E;
  const double alpha = c(1), Q = c(2), A = c(3), n = c(4), Rg = c(5);
  // The exponent 1/n is formed below, so a vanishing n stops the run with a message first.
  if (std::fabs(n) < 1.0e-10) {
    writeFmt(IOUT, kZeroExponentF4);
    stopOnError(kStopInvalidValue);
  }
  const double Ef = std::exp((Q / Rg) / absoluteT45(T));
  DSDE = 0.0;
  if (R < RATLIM) {
    // Below the limit the stress is frozen at its value for RATLIM, which is why the rate slope is
    // zero.
    const double x = std::pow(Ef * RATLIM / A, 1.0 / n);
    S = std::log(x + std::sqrt(x * x + 1.0)) / alpha;
    DSDR = 0.0;
    return;
  }
  const double x = std::pow(Ef * R / A, 1.0 / n);
  // This is asinh(x) / alpha written out: x = 0.75 gives ln(0.75 + 1.25) = 0.693 over alpha.
  S = std::log(x + std::sqrt(x * x + 1.0)) / alpha;
  // Recovers x as sinh(alpha S), with cs the matching cosh. The slope then follows from the chain
  // rule, using x^n = Ef R / A.
  const double xs = (std::exp(alpha * S) - std::exp(-alpha * S)) / 2.0;
  const double cs = std::sqrt(xs * xs + 1.0);
  DSDR = Ef * std::pow(xs, 1.0 - n) / (A * n * alpha * cs);
}

void FLWF05(double& S, double& DSDE, double& DSDR, double& E, double& R, double T, double RATLIM) {
  (void)E;
  const double Q = c(1), A = c(2), n = c(3), Rg = c(4);
  if (std::fabs(n) < 1.0e-10) {
    writeFmt(IOUT, kZeroExponentF5);
    stopOnError(kStopInvalidValue);
  }
  const double Ef = std::exp((Q / Rg) / absoluteT45(T));
  DSDE = 0.0;
  if (R < RATLIM) {
    S = std::pow(RATLIM / A * Ef, 1.0 / n);
    DSDR = 0.0;
    return;
  }
  S = std::pow(Ef * R / A, 1.0 / n);
  // Uses S^n = Ef R / A to write the slope through S. With Ef = A = 1, n = 2 and R = 4, S is 2 and
  // the slope 0.25.
  DSDR = std::pow(S, 1.0 - n) * Ef / (A * n);
}

void FLWF09(double& S, double& DSDE, double& DSDR, double& E, double& R, double T, double RATLIM) {
  double rr = R > RATLIM ? R : RATLIM;
  // The second floor keeps the logarithm and negative powers of the rate finite even when RATLIM
  // is zero.
  if (rr < 0.0001) rr = 0.0001;
  // Temperature is held at 99 percent of c(12), so the normalised temperature Th does not run past
  // that end of its range.
  const double Tc = T < 0.99 * c(12) ? T : 0.99 * c(12);
  // E is a reference, so the caller's strain is raised as well.
  if (E <= 0.02) E = kStrainFloor;
  const double e = E;
  const double h = c(9) != 0.0 ? c(14) * std::pow(Tc - c(13) + 0.001, c(9)) : c(14);
  const double X = c(4) * std::exp(h);
  const double Th = c(12) != c(11) ? (Tc - c(11) + 0.001) / (c(12) - c(11)) : 0.0;
  const double u = X - c(5) * std::pow(Th, c(7));
  const double c3 = c(3), c8 = c(8), c10 = c(10);
  double Sr = 0.0;
  if (c10 != 0.0) {
    // Below the reference rate c10 the rate factor is 1 and the stress is u times the hardening
    // term. With c10 = 0, Sr stays 0 and so does S.
    Sr = rr >= c10 ? (1.0 + c3 * std::log(rr / c10)) * std::pow(rr / c10, c8) * u : u;
  }
  const double hard = c(1) + c(2) * std::pow(e, c(6));
  S = Sr * hard;
  DSDE = (c(6) != 0.0 && e != 0.0) ? c(2) * Sr * c(6) * std::pow(e, c(6) - 1.0) : 0.0;
  // Rate slope: one formula at every rate, with the logarithm of the rate counted only
  // from a rate of 1 and that of the reference rate only from a reference rate of 1.
  const double w = u * hard;
  const double g = (c10 != 0.0 && rr != 0.0) ? std::pow(rr, c8 - 1.0) / std::pow(c10, c8) : 0.0;
  const double L1 = rr >= 1.0 ? std::log(rr) * c3 * c8 * g : 0.0;
  const double L2 = c10 >= 1.0 ? std::log(c10) * c3 * c8 * g : 0.0;
  DSDR = (c8 * g + c3 * g + L1 - L2) * w;
  // E has already been through the floor above, so this tests the raised strain and not the one
  // passed in.
  if (R < RATLIM && E <= 0.02) {
    DSDE = 0.0;
    DSDR = 0.0;
  }
}

void FLWF10(double& S, double& DSDE, double& DSDR, double& E, double& R, double T, double RATLIM) {
  const double Ta = absoluteT(T);
  double rr = R > RATLIM ? R : RATLIM;
  if (E <= 0.02) E = kStrainFloor;
  if (rr < 0.0001) rr = 0.0001;
  // Both terms carry the absolute temperature, so the derivative of q with respect to the rate is
  // c(4) * Ta / rr, the factor used in DSDR.
  const double q = c(4) * Ta * std::log(rr) - c(3) * Ta;
  S = c(2) * std::exp(q) + c(1) + c(5) * std::pow(E, c(6));
  DSDE = c(6) * c(5) * std::pow(E, c(6) - 1.0);
  DSDR = (c(4) * Ta / rr) * c(2) * std::exp(q);
  // At the floor rate the elasto-plastic integration gets a zero slope in place of the steep one
  // that division by 0.0001 gives.
  if (MATCUR.EPEVAL == 1 && rr <= 0.0001) DSDR = 0.0;
}

void FLWF11(double& S, double& DSDE, double& DSDR, double& E, double& R, double T, double RATLIM) {
  const double beta = c(5);
  const double K = c(1) * (beta != 0.0 ? std::exp(beta / absoluteT(T)) : 1.0);
  // The offset strain c(4) + E is what powerLaw compares with 0.02: c(4) = 0.015 and E = 0.01 give
  // 0.025, on the power curve itself. The strain exponent is c(3) and the rate exponent c(2), the
  // reverse of model 1.
  powerLaw(S, DSDE, DSDR, c(4) + E, R, K, c(3), c(2), 0.0, RATLIM);
}

void FLWF14(double& S, double& DSDE, double& DSDR, double& E, double& R, double T, double RATLIM,
            View<double> TABLE) {
  (void)E;
  double q = c(6);
  if (nearestWord(c(5)) != 0) {
    // 10 leading words (word 4: row count), then the rates, then the values of q.
    const std::int32_t nr = truncWord(TABLE(4));
    // With nr = 3 the rates are words 11 to 13 and the q values words 14 to 16.
    auto rate = [&](std::int32_t i) { return TABLE(10 + i); };
    auto qv = [&](std::int32_t i) { return TABLE(10 + nr + i); };
    // Outside the tabulated rates q is held at the nearest end value, not extrapolated.
    if (nr <= 1 || R <= rate(1)) {
      q = qv(1);
    } else if (R >= rate(nr)) {
      q = qv(nr);
    } else {
      std::int32_t i = 2;
      while (i < nr && rate(i) < R) ++i;
      const double x0 = rate(i - 1), x1 = rate(i);
      // Maps the interval to -1..1; rates 1 and 3 with R = 2.5 give t = 0.5, so the upper q weighs
      // 0.75 and the lower 0.25. The tiny addend avoids division by zero for equal rates.
      const double t = 2.0 * (R - x0) / (x1 - x0 + 1.0e-20) - 1.0;
      q = 0.5 * (1.0 + t) * qv(i) + 0.5 * (1.0 - t) * qv(i - 1);
    }
  }
  S = 0.0;
  DSDE = 0.0;
  DSDR = 0.0;
  const double mu = c(1), b = c(2), lat = c(3), p = c(4);
  // The outputs are zeroed first, so a parameter that is not positive, or not a number, returns
  // zero stress and slopes.
  if (!(mu > 0.0) || !(b > 0.0) || !(lat > 0.0) || !(q > 0.0) || !(p > 0.0)) return;
  const double kT = absoluteT(T) * (ADS2.IUNITS == 1 ? 1.38e-11 : 5.66e-24);
  const double rr = R > RATLIM ? R : RATLIM;
  const double t = kT / (b * mu * lat);
  const double D = mu * std::pow(MATCUR.ELMGRN / lat, p / q);
  S = D * std::pow(rr * t, 1.0 / q);
  if (S < 0.0) {
    S = 0.0;
    DSDR = 0.0;
  } else if (rr * t == 0.0 && 1.0 / q < 1.0) {
    DSDR = unbounded();
  } else {
    DSDR = (1.0 / q) * D * std::pow(rr * t, 1.0 / q - 1.0) * t;
  }
}

}  // namespace kal
