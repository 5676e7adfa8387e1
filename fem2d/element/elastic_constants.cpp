/*
 * Evaluates the elastic properties at the start and end temperatures of a step and turns them into
 * step values and temperature rates. ELPSTP reads either one material through props or a phase
 * mixture, which calls props per phase; every load goes through the shared block PTYE, so props
 * copies the values out at once. PHSMTR and, for mixtures, the phase fractions in MATCUR must be
 * set beforehand.
 */
#include "fem2d/element/elastic_constants.h"

#include <cmath>
#include <cstdlib>

#include "fem2d/common/blocks.h"
#include "fem2d/common/driver_blocks.h"
#include "fem2d/common/plasticity_blocks.h"
#include "fem2d/common/run_stop.h"
#include "fem2d/element/state_update.h"
#include "fem2d/material/blocks.h"

namespace kal {

namespace {

constexpr double kTinySp = 9.999999682655225e-21;

struct Props {
  double E = 0.0, nu = 0.0, alpha = 0.0;
};

// Properties of material m at (T, x2, x3), always freshly loaded.
Props props(std::int32_t m, double T, double x2, double x3, View<double> MATREC,
            View<double> TABDAT, View<std::int32_t> TABDIR) {
  // A zero here keeps elasticProperties from reusing an earlier load.
  std::int32_t cached = 0;
  elasticProperties(T, x2, x3, MATREC, cached, m, TABDAT, TABDIR);
  return {PTYE.EMOD, PTYE.POISNU, PTYE.TEXPAN};
}

[[noreturn]] void elasticStop(std::int32_t code) {
  STOPC.ISTOP = 6;
  STOPC.ISTCOD = code;
  STOPRM();
  std::abort();
}

// Volume-fraction mixture of the phases at temperature T.
Props mixture(double T, double x2, double x3, View<double> MATREC, View<double> TABDAT,
              View<std::int32_t> TABDIR) {
  // Half of E 100, nu 0.3 and half of E 300, nu 0.2 give fE = 0.00667, so E = 150 and nu = 0.275.
  // The expansion sum is not divided by f.
  double f = 0.0, af = 0.0, fE = 0.0, nufE = 0.0;
  for (int i = 1; i <= PHSMTR.NPHASE && i <= 100; ++i) {
    const std::int32_t mp = PHSMTR.IPHASE(i);
    const double frac = MATCUR.phaseFraction(mp);
    if (frac == 0.0) continue;
    const Props p = props(mp, T, x2, x3, MATREC, TABDAT, TABDIR);
    f += frac, af += p.alpha * frac, fE += frac / p.E, nufE += p.nu * frac / p.E;
  }
  if (f <= 0.0) elasticStop(1008);
  return {1.0 / fE, nufE / fE, af};
}

}  // namespace

void ELPSTP(std::int32_t m, double Ts, double Te, double Tx, double x2, double x3,
            View<double> MATREC, View<double> TABDAT, View<std::int32_t> TABDIR,
            std::int32_t objType) {
  ElpBlock& B = ELPBLK;
  B.DADX3 = 0.0;
  Props p0, p1;
  double alpha = 0.0;
  if (PHSMTR.NPHASE <= 0) {
    B.ALPREF = props(m, Tx, x2, x3, MATREC, TABDAT, TABDIR).alpha;
    // Backward difference over DX3 for the x3-rate of the expansion coefficient.
    const double x3p = x3 - B.DX3;
    const double a1 = props(m, Te, x2, x3p, MATREC, TABDAT, TABDIR).alpha;
    const double a2 = props(m, Te, x2, x3, MATREC, TABDAT, TABDIR).alpha;
    p0 = props(m, Ts, x2, x3, MATREC, TABDAT, TABDIR);
    p1 = props(m, Te, x2, x3, MATREC, TABDAT, TABDIR);
    double h = x3 - x3p;
    if (std::fabs(h) < kTinySp) h = 1.0;
    B.DADX3 = (a2 - a1) / h;
    alpha = objType == 2 ? p1.alpha : (p0.alpha + p1.alpha) / 2;
  } else {
    p0 = mixture(Ts, x2, x3, MATREC, TABDAT, TABDIR);
    p1 = mixture(Te, x2, x3, MATREC, TABDAT, TABDIR);
    alpha = (p0.alpha + p1.alpha) / 2;
  }
  double dT = Te - Ts;
  // Avoids dividing by zero in an isothermal step: both ends then have equal properties and the
  // rates become 0.
  if (std::fabs(dT) < (PHSMTR.NPHASE <= 0 ? kTinySp : 1e-20)) dT = 1.0;
  B.DE = (p1.E - p0.E) / dT;
  B.DNU = (p1.nu - p0.nu) / dT;
  B.DALPHA = (p1.alpha - p0.alpha) / dT;
  B.ALPHA = alpha;
  const bool endValues = DRVSW.ISYNC == 1;
  B.E = endValues ? p1.E : (p0.E + p1.E) / 2;
  B.NU = endValues ? p1.nu : (p0.nu + p1.nu) / 2;
  const double Echeck = PHSMTR.NPHASE <= 0 ? p1.E : B.E;
  if (Echeck <= 0.0) elasticStop(1004);
  // PTYE still holds whatever was loaded last, an end value or a single phase, so the step values
  // must replace it for later users.
  PTYE.EMOD = B.E;
  PTYE.POISNU = B.NU;
  PTYE.TEXPAN = B.ALPHA;
}

}  // namespace kal
