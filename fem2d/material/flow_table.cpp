// Tabulated flow stress: the interpolators IDNFLW (logarithmic) and FLWTB3 (linear) and
// the table models 2, 3, 6, 7 and 8.
#include <cmath>

#include "fem2d/common/blocks.h"
#include "fem2d/common/run_stop.h"
#include "fem2d/common/stored_words.h"
#include "fem2d/common/table_helpers.h"
#include "fem2d/material/blocks.h"
#include "fem2d/material/flow_stress.h"
#include "fem2d/material/material_record.h"
#include "fem2d/material/tables.h"
#include "lib2d/format.h"
#include "lib2d/units.h"

namespace kal {

namespace {

inline double c(int k) { return PTYP.FLWCOF(k + 1); }

// Interval of an ascending axis of n points (1-based lower index): 1 for one point or a
// value at or below the first point, else j - 1 for the first j >= 2 whose point is at or
// above the value, and n - 1 when there is none.
std::int32_t bracket(const double* ax, std::int32_t n, double x) {
  if (n <= 1 || x <= ax[0]) return 1;
  for (std::int32_t j = 2; j <= n; ++j) {
    if (ax[j - 1] >= x) return j - 1;
  }
  return n - 1;
}

// Zero or negative value where a logarithm is needed: run stop 6 / 1006.
[[noreturn]] void logStop() {
  STOPC.ISTOP = 6;
  STOPC.ISTCOD = 1006;
  STOPRM();
}

double safeLog(double v) {
  if (!(v > 0.0)) logStop();
  return std::log(v);
}

// One-variable rule between the points a0 < a1 with values c0, c1 at x: a power law
// between the points (ln s linear in ln x) or a straight line.
void rule1(double& s, double& dsdx, double x, double a0, double a1, double c0, double c1,
           bool logarithmic) {
  if (logarithmic) {
    if (x == 0.0) x = kTinyStress;
    const double l0 = safeLog(c0), l1 = safeLog(c1);
    const double la0 = std::log(a0), la1 = std::log(a1);
    const double slope = (l1 - l0) / (la1 - la0);
    s = std::exp(l0 + slope * (std::log(x) - la0));
    dsdx = slope * s / x;
  } else {
    const double slope = (c1 - c0) / (a1 - a0);
    s = c0 + slope * (x - a0);
    dsdx = slope;
  }
}

}  // namespace

void IDNFLW(double& S, double& DSDX1, double& DSDX2, double X1, double X2, double X3, double FL1,
            double FL2, const double* AX1, const double* AX2, const double* AX3, const double* V,
            std::int32_t NE, std::int32_t& NR, std::int32_t NT) {
  // Strides of the value block, fixed on entry.
  const std::int64_t ldE = NE, ldR = NR;
  auto v = [&](std::int32_t i, std::int32_t j, std::int32_t k) {
    return V[(i - 1) + ldE * ((j - 1) + ldR * (k - 1))];
  };
  const double x1 = X1 > FL1 ? X1 : FL1;
  const double x2 = X2 > FL2 ? X2 : FL2;
  const double x3 = X3;

  // Rate-dependence record of the object.
  const std::int32_t o = FLWRAT.IFLOBJ;
  if (o < 1 || o > FlowRateRecord::kObjects) {
    writeLine(IOUT, "** WARNING: IDNFLW CHECK FAILURE ");
  } else {
    if (FLWRAT.IFLCHK(o) == 0) {
      bool depends = false;
      if (NR > 1) {
        for (std::int32_t k = 1; k <= NT && !depends; ++k)
          for (std::int32_t j = 1; j <= NR - 1 && !depends; ++j)
            for (std::int32_t i = 1; i <= NE; ++i)
              if (v(i, j + 1, k) != v(i, j, k)) {
                depends = true;
                break;
              }
      }
      FLWRAT.IFLCHK(o) = 1;
      if (!depends) {
        FLWRAT.IFLRAT(o) = 0;
        NR = 1;
      }
    }
    if (FLWRAT.IFLCHK(o) == 1 && FLWRAT.IFLRAT(o) == 0) NR = 1;
  }

  const std::int32_t i = bracket(AX1, NE, x1);
  const std::int32_t j = bracket(AX2, NR, x2);
  const std::int32_t k = bracket(AX3, NT, x3);
  const bool hasE = NE > 1, hasR = NR > 1, hasT = NT > 1;
  DSDX1 = 0.0;
  DSDX2 = 0.0;

  // Values at the strain-rate cell corners, interpolated linearly in temperature.
  const double wt = hasT ? (x3 - AX3[k - 1]) / (AX3[k] - AX3[k - 1]) : 0.0;
  auto tv = [&](std::int32_t a, std::int32_t b) {
    if (!hasT) return v(a, b, 1);
    const double lo = v(a, b, k);
    return lo + (v(a, b, k + 1) - lo) * wt;
  };

  if (!hasE && !hasR) {
    S = tv(1, 1);  // linear in temperature, or the single value
    return;
  }

  const double e0 = AX1[i - 1], e1 = hasE ? AX1[i] : e0;
  const double r0 = AX2[j - 1], r1 = hasR ? AX2[j] : r0;
  const bool logE = hasE && !(x1 <= AX1[0] || x1 == 0.0 || e0 <= 0.0);
  const bool logR = hasR && !(x2 == 0.0 || r0 <= 0.0);

  if (hasE && !hasR) {
    const double c0 = tv(i, 1), c1 = tv(i + 1, 1);
    if (hasT && (!(c0 > 0.0) || !(c1 > 0.0))) logStop();
    rule1(S, DSDX1, x1, e0, e1, c0, c1, logE);
    return;
  }
  if (!hasE && hasR) {
    const double c0 = tv(1, j), c1 = tv(1, j + 1);
    rule1(S, DSDX2, x2, r0, r1, c0, c1, logR);
    return;
  }

  // Strain and rate (with temperature when there are several temperatures).
  const double c00 = tv(i, j), c10 = tv(i + 1, j), c01 = tv(i, j + 1), c11 = tv(i + 1, j + 1);
  if (hasT && (!(c00 > 0.0) || !(c10 > 0.0) || !(c01 > 0.0) || !(c11 > 0.0))) logStop();

  if (logE && logR) {
    const double L00 = safeLog(c00), L10 = safeLog(c10), L01 = safeLog(c01), L11 = safeLog(c11);
    const double le = std::log(e1) - std::log(e0), lr = std::log(r1) - std::log(r0);
    const double u = (std::log(x1) - std::log(e0)) / le;
    const double w = (std::log(x2) - std::log(r0)) / lr;
    const double L = (1 - u) * (1 - w) * L00 + u * (1 - w) * L10 + (1 - u) * w * L01 + u * w * L11;
    S = std::exp(L);
    DSDX1 = S * (((1 - w) * (L10 - L00) + w * (L11 - L01)) / le) / x1;
    DSDX2 = S * (((1 - u) * (L01 - L00) + u * (L11 - L10)) / lr) / x2;
    if (X2 < FL2) {
      DSDX1 = 0.0;
      DSDX2 = 0.0;
    }
  } else if (!logE && logR) {
    // Linear in strain at both rate points, then a power law in the rate.
    const double a = (x1 - e0) / (e1 - e0);
    const double cj = c00 + a * (c10 - c00), cj1 = c01 + a * (c11 - c01);
    double sr = 0.0;
    rule1(S, sr, x2, r0, r1, cj, cj1, true);
    DSDX2 = sr;
    double sLo = 0.0, sHi = 0.0, dummy = 0.0;
    rule1(sLo, dummy, x2, r0, r1, c00, c01, true);
    rule1(sHi, dummy, x2, r0, r1, c10, c11, true);
    DSDX1 = (sHi - sLo) / (e1 - e0);
  } else if (logE && !logR) {
    // A power law in strain at both rate points, then linear in the rate.
    double sj = 0.0, sj1 = 0.0, dummy = 0.0;
    rule1(sj, dummy, x1, e0, e1, c00, c10, true);
    rule1(sj1, dummy, x1, e0, e1, c01, c11, true);
    const double w = (x2 - r0) / (r1 - r0);
    S = sj + w * (sj1 - sj);
    DSDX2 = (sj1 - sj) / (r1 - r0);
    const double le = std::log(e1) - std::log(e0);
    const double gj = (std::log(c10) - std::log(c00)) / le;
    const double gj1 = (std::log(c11) - std::log(c01)) / le;
    DSDX1 = x1 == 0.0 ? kUnboundedSlope : ((1 - w) * gj + w * gj1) * S / x1;
  } else {
    const double a = (x1 - e0) / (e1 - e0);
    const double w = (x2 - r0) / (r1 - r0);
    S = (1 - a) * (1 - w) * c00 + a * (1 - w) * c10 + (1 - a) * w * c01 + a * w * c11;
    DSDX1 = ((1 - w) * (c10 - c00) + w * (c11 - c01)) / (e1 - e0);
    DSDX2 = ((1 - a) * (c01 - c00) + a * (c11 - c10)) / (r1 - r0);
  }
}

void FLWTB3(double& S, double& DSDX1, double& DSDX2, double X1, double X2, double X3, double FL1,
            double FL2, const double* AX1, const double* AX2, const double* AX3, const double* V,
            std::int32_t NE, std::int32_t NR, std::int32_t NT) {
  const std::int64_t ldE = NE, ldR = NR;
  auto v = [&](std::int32_t i, std::int32_t j, std::int32_t k) {
    return V[(i - 1) + ldE * ((j - 1) + ldR * (k - 1))];
  };
  const double x1 = X1 > FL1 ? X1 : FL1;
  const double x2 = X2 > FL2 ? X2 : FL2;
  const std::int32_t i = bracket(AX1, NE, X1);  // the raw strain is bracketed
  const std::int32_t j = bracket(AX2, NR, x2);
  const std::int32_t k = bracket(AX3, NT, X3);
  const bool hasE = NE > 1, hasR = NR > 1, hasT = NT > 1;
  const double wt = hasT ? (X3 - AX3[k - 1]) / (AX3[k] - AX3[k - 1]) : 0.0;
  auto tv = [&](std::int32_t a, std::int32_t b) {
    if (!hasT) return v(a, b, 1);
    const double lo = v(a, b, k);
    return lo + (v(a, b, k + 1) - lo) * wt;
  };
  const std::int32_t i1 = hasE ? i + 1 : i, j1 = hasR ? j + 1 : j;
  const double c00 = tv(i, j), c10 = tv(i1, j), c01 = tv(i, j1), c11 = tv(i1, j1);
  const double de = hasE ? AX1[i] - AX1[i - 1] : 1.0;
  const double dr = hasR ? AX2[j] - AX2[j - 1] : 1.0;
  const double a = hasE ? (x1 - AX1[i - 1]) / de : 0.0;
  const double w = hasR ? (x2 - AX2[j - 1]) / dr : 0.0;
  S = (1 - a) * (1 - w) * c00 + a * (1 - w) * c10 + (1 - a) * w * c01 + a * w * c11;
  DSDX1 = hasE ? ((1 - w) * (c10 - c00) + w * (c11 - c01)) / de : 0.0;
  DSDX2 = hasR ? ((1 - a) * (c01 - c00) + a * (c11 - c10)) / dr : 0.0;
}

namespace {

// The flow-stress table of models 2, 3, 7 and 8: counts c1, c2, c3 (a stored 0 counts as
// one point for the interpolation, while the blocks follow the stored counts).
struct FlowTable {
  std::int32_t ne, nr, nt;
  const double *ax1, *ax2, *ax3, *v;
};

FlowTable flowTable(View<double> TABLE) {
  const std::int32_t ne = truncWord(c(1)), nr = truncWord(c(2)), nt = truncWord(c(3));
  FlowTable t;
  t.ax1 = TABLE.at(1);
  t.ax2 = TABLE.at(1 + ne);
  t.ax3 = TABLE.at(1 + ne + nr);
  t.v = TABLE.at(1 + ne + nr + nt);
  t.ne = ne > 1 ? ne : 1;
  t.nr = nr > 1 ? nr : 1;
  t.nt = nt > 1 ? nt : 1;
  return t;
}

}  // namespace

void FLWF02(double& S, double& DSDE, double& DSDR, double& E, double& R, double T, double RATLIM,
            View<double> TABLE) {
  FlowTable t = flowTable(TABLE);
  std::int32_t nr = t.nr;
  IDNFLW(S, DSDE, DSDR, E, R, T, 0.0, RATLIM, t.ax1, t.ax2, t.ax3, t.v, t.ne, nr, t.nt);
  FLWSNS.SFLWDP = 0.0;
  if (FLWSNS.formingDerivatives()) {
    double h = 0.0010000000474974513 * T;
    if (std::fabs(h) <= 9.999999747378752e-06) h = 9.999999747378752e-06;
    double s2 = 0.0, d1 = 0.0, d2 = 0.0;
    std::int32_t nr2 = t.nr;
    IDNFLW(s2, d1, d2, E, R, T + h, 0.0, RATLIM, t.ax1, t.ax2, t.ax3, t.v, t.ne, nr2, t.nt);
    FLWSNS.SFLWDT = (s2 - S) / h;
  }
}

void FLWF07(double& S, double& DSDE, double& DSDR, double& E, double& R, double T, double RATLIM,
            View<double> TABLE) {
  (void)R, (void)RATLIM;
  FlowTable t = flowTable(TABLE);
  std::int32_t nr = t.nr;
  IDNFLW(S, DSDE, DSDR, E, MATCUR.ELMXVL, T, 0.0, 0.0, t.ax1, t.ax2, t.ax3, t.v, t.ne, nr, t.nt);
  DSDR = 0.0;
}

void FLWF03(double& S, double& DSDE, double& DSDR, double& E, double& R, double T, double RATLIM,
            View<double> TABLE) {
  FlowTable t = flowTable(TABLE);
  FLWTB3(S, DSDE, DSDR, E, R, T, 0.0, RATLIM, t.ax1, t.ax2, t.ax3, t.v, t.ne, t.nr, t.nt);
}

void FLWF08(double& S, double& DSDE, double& DSDR, double& E, double& R, double T, double RATLIM,
            View<double> TABLE) {
  (void)R, (void)RATLIM;
  FlowTable t = flowTable(TABLE);
  FLWTB3(S, DSDE, DSDR, E, MATCUR.ELMXVL, T, 0.0, 0.0, t.ax1, t.ax2, t.ax3, t.v, t.ne, t.nr, t.nt);
  DSDR = 0.0;
}

void FLWF06(double& S, double& DSDE, double& E, double T, View<double> YLD, View<double> HRD) {
  // One value by its kind: 0 the constant, 1 a table over T, 2 a table over the state
  // value, above 2 a two-variable table over (T, state value) with n1 x n2 points.
  auto value = [&](std::int32_t kind, double constant, View<double> tab, std::int32_t pairs,
                   double n1, double n2) {
    if (kind == 1 || kind == 2) {
      double y = 0.0;
      TABINT(y, kind == 1 ? T : MATCUR.ELMXVL, tab.at(1), pairs);
      return y;
    }
    if (kind > 2) {
      const std::int32_t m = truncWord(n1), o = truncWord(n2);
      const double x3 = 0.0;
      double s = 0.0, d1 = 0.0, d2 = 0.0;
      FLWTB3(s, d1, d2, T, MATCUR.ELMXVL, 0.0, 0.0, 0.0, tab.at(1), tab.at(1 + m), &x3,
             tab.at(1 + m + o), m, o, 1);
      return s;
    }
    return constant;
  };
  double s0 = value(truncWord(c(1)), c(3), YLD, (FLWSTA.LYLD1 - FLWSTA.LYLD0) / 2, c(3), c(4));
  const double H = value(truncWord(c(2)), c(5), HRD, (FLWSTA.LHRD1 - FLWSTA.LHRD0) / 2, c(5), c(6));
  if (s0 < 0.0) s0 = 0.0;
  DSDE = H;
  if (MATCUR.EPMODL == 0) {
    S = s0 + H * E;
  } else if (MATCUR.EPMODL == 1) {
    S = s0;
  }
}

}  // namespace kal
