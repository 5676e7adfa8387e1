/*
 * Evaluates thermal and elastic material properties and leaves the results in shared blocks: PTYT
 * for thermal values, PTYE for elastic ones, ENTHW for enthalpies. ENTHAV calls ENTHCP per node,
 * which calls THPMIX at one or more temperatures, which in turn calls THMPRP per phase. Since a
 * further call overwrites PTYT, a caller must take its values out before asking for the next
 * state.
 */
#include "fem2d/thermal/property_mixing.h"

#include <cmath>

#include "fem2d/common/stored_words.h"
#include "fem2d/material/blocks.h"
#include "fem2d/material/material_record.h"
#include "fem2d/material/parameters.h"
#include "fem2d/material/properties.h"
#include "fem2d/material/tables.h"

namespace kal {

namespace {

// Volume fraction of material p (0 outside the row).
double fraction(View<double> VF, std::int32_t p) {
  return p >= 1 && p <= VF.extent() ? VF(p) : 0.0;
}

}  // namespace

void THPMIX(double T, double X2, double X3, View<double> MATREC, std::int32_t& mout, std::int32_t m,
            View<double> TABDAT, View<std::int32_t> TABDIR, View<double> VF) {
  View<double> row = materialRow(MATREC, m);
  const std::int32_t n = MATPHS(row, TABDIR, TABDAT);
  if (n == 0) {
    THMPRP(T, X2, X3, row, TABDAT, TABDIR);
    mout = m;
    return;
  }
  // The sums stay in locals because THMPRP overwrites PTYT for the next phase. The fractions are
  // not normalised: 0.25 and 0.75 with conductivities 20 and 40 give 35, and a row that sums to
  // less than 1 gives a smaller result.
  double k = 0.0, c = 0.0, p3 = 0.0;
  for (std::int32_t i = 1; i <= n; ++i) {
    const std::int32_t ph = PHSMTR.IPHASE(i);
    const double f = fraction(VF, ph);
    if (f == 0.0) continue;
    THMPRP(T, X2, X3, materialRow(MATREC, ph), TABDAT, TABDIR);
    k += f * PTYT.CONDK;
    c += f * PTYT.HEATCP;
    p3 += f * PTYT.THPRP3;
  }
  PTYT.CONDK = k;
  PTYT.HEATCP = c;
  PTYT.THPRP3 = p3;
}

void ENTHCP(double Tnew, double X2, double Told, double X3, View<double> MATREC, std::int32_t& mout,
            std::int32_t m, View<double> TABDAT, View<std::int32_t> TABDIR, View<double> VF,
            std::int32_t latent) {
  if (std::fabs(Tnew - Told) > double(1.0e-10f) && latent == 1) {
    const double Tl = ENTHW.TLIQ, Ts = ENTHW.TSOL, L = std::fabs(ENTHW.SLDLHT);
    auto cap = [&](double T) {
      THPMIX(T, X2, X3, MATREC, mout, m, TABDAT, TABDIR, VF);
      return PTYT.HEATCP;
    };
    double cm = 0.0;
    if (Tl != Ts) cm = 0.5 * (cap(Tl) + cap(Ts));
    auto H = [&](double T) {
      const double c = cap(T);
      if (T <= Ts) return T * c;
      // Inside the interval the latent heat enters in proportion: with Ts 600, Tl 650 and L 1000,
      // T = 625 carries 500 of it. The test Tl != Ts keeps the division defined.
      if (Tl != Ts && T <= Tl) return cm * T + (T - Ts) * L / (Tl - Ts);
      return (Tl - Ts) * cm + (T * c + L);
    };
    ENTHW.HOLD = H(Told);
    ENTHW.HNEW = H(Tnew);
    if (ENTHW.HOLD - ENTHW.HNEW != 0.0) {
      THPMIX(Tnew, X2, X3, MATREC, mout, m, TABDAT, TABDIR, VF);  // conductivity at Tnew
      // Both differences are old minus new, so enthalpies 1000 at 500 and 1600 at 600 give (-600)
      // / (-100) = 6.
      PTYT.HEATCP = (ENTHW.HOLD - ENTHW.HNEW) / (Told - Tnew);
      ENTHW.LHUSED[0] = ENTHW.LHUSED[1] = 1;
      return;
    }
  }
  THPMIX(Tnew, X2, X3, MATREC, mout, m, TABDAT, TABDIR, VF);
}

double ENTHAV(const double* Tnew, double X2, const double* Told, const double* X3,
              View<double> MATREC, std::int32_t& mout, std::int32_t m, View<double> TABDAT,
              View<std::int32_t> TABDIR, View<double> VF, const std::int32_t* latent, double* CAP,
              double* HOLD, double* HNEW) {
  double sum = 0.0;
  for (int k = 0; k < 4; ++k) {
    // Cleared so that a node for which ENTHCP takes the plain path reports 0 instead of the
    // preceding node's enthalpies.
    ENTHW.HOLD = ENTHW.HNEW = 0.0;
    ENTHCP(Tnew[k], X2, Told[k], X3[k], MATREC, mout, m, TABDAT, TABDIR, VF, latent[k]);
    CAP[k] = PTYT.HEATCP;
    HOLD[k] = ENTHW.HOLD;
    HNEW[k] = ENTHW.HNEW;
    sum += CAP[k];
  }
  PTYT.HEATCP = 0.25 * sum;
  return PTYT.HEATCP;
}

void ELPROP(double T, double X2, double X3, View<double> MATREC, std::int32_t& last, std::int32_t m,
            View<double> TABDAT, View<std::int32_t> TABDIR) {
  View<double> row = materialRow(MATREC, m);
  if (m != last) {
    MATLOD(row, 3);
    last = m;
  }
  // Kind 1 looks the table up at X2, kind 2 at X3, another kind below 3 at T; from 3 on the table
  // runs over T and X3. Table number 0 keeps the value already in PTYE.
  auto lookup = [&](double& value, std::int32_t table, int kindWord) {
    if (table == 0) return;
    const std::int32_t k = nearestWord(row(kindWord));
    if (k < 3) {
      const double x = k == 1 ? X2 : (k == 2 ? X3 : T);
      value = tableValue(TABDAT, TABDIR, table, x);
    } else {
      value = tableValue2(TABDAT, TABDIR, table, T, X3, nearestWord(row(kindWord + 1)),
                          nearestWord(row(kindWord + 2)));
    }
  };
  lookup(PTYE.EMOD, PTYE.IEMODT, 24);
  lookup(PTYE.POISNU, PTYE.IPOIST, 27);
  lookup(PTYE.TEXPAN, PTYE.ITEXPT, 30);
  const double E = PTYE.EMOD;
  double nu = PTYE.POISNU;
  PTYE.GMOD = E / (nu + 1.0) * 0.5;
  // Capped after GMOD has used the ratio as it stands; at nu = 0.5 the divisor 1 - 2 nu below
  // would be 0.
  if (nu > double(0.49999f)) nu = double(0.49999f);
  PTYE.BMOD = E / (1.0 - 2.0 * nu) / 3.0;
}

}  // namespace kal
