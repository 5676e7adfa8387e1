/*
 * Adds heat loads of single boundary edges into two-value nodal vectors, and holds two helpers for
 * record lookup and nodal update. The load routines share one pattern: values given at the two
 * nodes are interpolated to each of two Gauss points, turned into a flux, and spread back with the
 * shape functions N1 and N2. Old and new time levels are blended by theta. Results are added to F,
 * so the caller must clear it first.
 */
#include "fem2d/thermal/edge_integration.h"

#include <cmath>

#include "fem2d/common/blocks.h"
#include "fem2d/common/run_stop.h"
#include "lib2d/format.h"

namespace kal {

using edge::interp;
using edge::Point;
using edge::point;

void EDGACC(std::int32_t IGEO, const double* XY, const double* V, double* F) {
  if (V[0] == 0.0 && V[1] == 0.0) return;
  double M[4];
  EDGMAT(XY, M, IGEO);
  // M is stored by columns: M[0] and M[2] form the first row.
  F[0] += M[0] * V[0] + M[2] * V[1];
  F[1] += M[1] * V[0] + M[3] * V[1];
}

namespace {

// The flux an edge radiates to the environment at point p without view factors: -[(1 - theta)
// e (Ts0^4 - Te0^4) + theta e (Ts1^4 - Te1^4)] in absolute temperatures.
double radiatedFlux(const edge::Point& p, const double* E, double theta, const double* TE,
                    const double* T0, const double* T1, double off) {
  // Temperatures are interpolated first and then shifted to the absolute scale, since the fourth
  // power has no meaning on a relative one.
  const double Ts0 = interp(p, T0) + off, Ts1 = interp(p, T1) + off;
  const double Te0 = interp(p, TE) + off, Te1 = interp(p, TE + 2) + off;
  const double e = interp(p, E);
  return -((1.0 - theta) * e * (std::pow(Ts0, 4) - std::pow(Te0, 4)) +
           theta * e * (std::pow(Ts1, 4) - std::pow(Te1, 4)));
}

}  // namespace

void EDGHTM(std::int32_t IGEO, const double* XY, const double* E, double theta, const double* TE,
            const double* T0, const double* T1, double* F, double phi, const double* J,
            double sigma, std::int32_t VFSW) {
  const double L = edge::length(XY), off = absoluteOffset();
  for (int g = 0; g < 2; ++g) {
    const Point p = point(XY, IGEO, g, L);
    double c = 0.0;
    if (VFSW != 1) {
      c = radiatedFlux(p, E, theta, TE, T0, T1, off) * p.w;
    } else if (E[0] > 0.0 || E[1] > 0.0) {
      // With view factors E only decides whether the edge takes part; the flux comes from J at the
      // old and new level. It is positive, heating the edge, when the environment term exceeds J.
      const double Te0 = interp(p, TE) + off, Te1 = interp(p, TE + 2) + off;
      c = -(1.0 - phi) *
          ((1.0 - theta) * (J[0] - sigma * std::pow(Te0, 4)) +
           theta * (J[1] - sigma * std::pow(Te1, 4))) *
          p.w;
    }
    F[0] += p.N1 * c;
    F[1] += p.N2 * c;
  }
}

void EDGHTMDW(std::int32_t IGEO, const double* XY, const double* dXY, const double* E, double theta,
              const double* TE, const double* T0, const double* T1, double* F) {
  const double L = edge::length(XY), off = absoluteOffset();
  // Written as a negated comparison so that a NaN length also returns, before dLength and dWeight
  // use it.
  if (!(L > 0.0) || (E[0] == 0.0 && E[1] == 0.0)) return;
  const double dL = edge::dLength(XY, dXY, L);
  for (int g = 0; g < 2; ++g) {
    const Point p = point(XY, IGEO, g, L);
    const double c =
        radiatedFlux(p, E, theta, TE, T0, T1, off) * edge::dWeight(p, XY, dXY, IGEO, g, L, dL);
    F[0] += p.N1 * c;
    F[1] += p.N2 * c;
  }
}

void exchangeDerivative(const EdgeExchangeDerivative& d, double* F) {
  const double L = edge::length(d.XY), off = absoluteOffset(), th = d.theta;
  for (int g = 0; g < 2; ++g) {
    const Point p = point(d.XY, d.IGEO, g, L);
    const double a1 = interp(p, d.A), a2 = interp(p, d.A + 2);
    const double da1 = interp(p, d.dA), da2 = interp(p, d.dA + 2);
    const double ta = interp(p, d.TE), tb = interp(p, d.TE + 2);
    const double dta = interp(p, d.dTE), dtb = interp(p, d.dTE + 2);
    const double T0 = interp(p, d.T0), T1 = interp(p, d.T1);
    const double dT0 = interp(p, d.dT0), dT1 = interp(p, d.dT1);
    // The new-level term subtracts dT0 rather than dT1 because the remaining part, theta a2 times
    // the derivative of the increment, is carried by the temperature matrix. Using dT1 would count
    // it twice.
    double q = (1.0 - th) * (da1 * (ta - T0) + a1 * (dta - dT0)) +
               th * (da2 * (tb - T1) + a2 * (dtb - dT0));
    const double e = interp(p, d.E), de = interp(p, d.dE);
    if (e != 0.0 || de != 0.0) {
      const double s0 = T0 + off, s1 = T1 + off, e0 = ta + off, e1 = tb + off;
      // Product rule on e (s^4 - en^4): one term for the emissivity change, one for the two
      // temperature changes. Radiation is not in the matrix part, so the new level uses the full
      // dT1.
      auto level = [&](double s, double ds, double en, double den) {
        return de * (std::pow(s, 4) - std::pow(en, 4)) +
               4.0 * e * (std::pow(s, 3) * ds - std::pow(en, 3) * den);
      };
      q -= (1.0 - th) * level(s0, dT0, e0, dta) + th * level(s1, dT1, e1, dtb);
    }
    F[0] += p.N1 * q * p.w;
    F[1] += p.N2 * q * p.w;
  }
}

std::int32_t BNDOBJ(std::int32_t IBND, View<std::int32_t> OBJTBL, std::int32_t NUMOBJ) {
  for (std::int32_t j = 1; j <= NUMOBJ; ++j) {
    // Each object has 20 words, so for j = 3 the range is read from words 49 and 50.
    const std::int64_t r = (j - 1) * std::int64_t(20);
    if (OBJTBL(r + 9) <= IBND && IBND <= OBJTBL(r + 10)) return j;
  }
  writeFmt(IOUT, "('Can not find object number for BOUNDARY ',I5)", {IBND});
  stopOnError(kStopDamagedDatabase);
}

void THTUPD(std::int32_t n, View<double> B, View<double> X, View<double> U1, View<double> U0,
            View<double> R, View<std::int32_t> IEQ, double theta) {
  for (std::int32_t i = 1; i <= n; ++i) {
    const std::int32_t e = IEQ(i);
    // Zero means the node has no equation; its X(i) is left unchanged.
    if (e == 0) continue;
    // R(e) is input and output, so calling again without refilling R builds on the last result.
    // With theta 0.5, U0 = 10, U1 = 20, B = 1 and R = 2 the value is 18.
    const double v = (1.0 - theta) * U0(i) + theta * U1(i) + B(i) + R(e);
    R(e) = v;
    X(i) = v;
  }
}

}  // namespace kal
