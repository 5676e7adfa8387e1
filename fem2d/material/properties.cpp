/*
 * Evaluates thermal, density, transformation, elastic and mixture properties at the current state,
 * as constants or from one- and two-variable tables selected by kind words. Results go to the
 * shared blocks PTYT, PHSMTR and PTYE or to an output argument. MATPHS must fill the phase list in
 * PHSMTR before PRPMIX sums over it, and THMPRP sets the density table number before it calls
 * DENPRP. Several kind codes leave the output untouched, so the previous value of a block or
 * argument can matter.
 */
#include "fem2d/material/properties.h"

#include <algorithm>

#include "fem2d/common/blocks.h"
#include "fem2d/common/stored_words.h"
#include "fem2d/common/table_helpers.h"
#include "fem2d/material/blocks.h"
#include "fem2d/material/material_record.h"
#include "fem2d/material/parameters.h"
#include "fem2d/material/tables.h"

namespace kal {

namespace {

// The state value chosen by a kind word (0 first, 1 second, 2 third). Another kind keeps
// the argument of the previous call.
double chooseArgument(std::int32_t kind, double X1, double X2, double X3, double& last) {
  // The caller's memory is updated on each known kind. Conductivity and heat capacity share
  // PRPARG.thermal, while density has its own, so the order of the calls decides what an unknown
  // kind finds there.
  if (kind == 0)
    last = X1;
  else if (kind == 1)
    last = X2;
  else if (kind == 2)
    last = X3;
  return last;
}

// A tabulated thermal property: kinds below 3 a one-variable table at the chosen state
// value, kind 3 a two-variable table at (X1, X3); any other kind keeps `value`.
void thermalTable(double& value, std::int32_t table, std::int32_t kind, std::int32_t m,
                  std::int32_t o, double X1, double X2, double X3, View<double> TABDAT,
                  View<std::int32_t> TABDIR) {
  if (kind < 3) {
    const double x = chooseArgument(kind, X1, X2, X3, PRPARG.thermal);
    value = tableValue(TABDAT, TABDIR, table, x);
  } else if (kind == 3) {
    value = tableValue2(TABDAT, TABDIR, table, X1, X3, m, o);
  }
}

// A transformation property of kind 0 (constant), 1 or 2 (table over X1 or X2) or 3
// (two-variable table at (X1, X2)); any other kind leaves P unchanged.
void transformationValue(double& P, std::int32_t kind, double word, std::int32_t m, std::int32_t o,
                         double X1, double X2, View<double> TABDAT, View<std::int32_t> TABDIR) {
  if (kind == 0)
    P = word;
  else if (kind == 1 || kind == 2)
    P = tableValue(TABDAT, TABDIR, nearestWord(word), kind == 1 ? X1 : X2);
  else if (kind == 3)
    P = tableValue2(TABDAT, TABDIR, nearestWord(word), X1, X2, m, o);
}

}  // namespace

View<double> pairRecord(View<double> TRNREC, std::int32_t I, std::int32_t J, std::int32_t NM) {
  const std::int64_t ld = TRNREC.ld();
  const std::int64_t row = (static_cast<std::int64_t>(J) - 1) * NM + I;
  return TRNREC.tail(1 + (row - 1) * ld, ld);
}

std::int32_t MATPHS(View<double> row, View<std::int32_t> TABDIR, View<double> TABDAT) {
  std::int32_t n = nearestWord(row(kMixturePhases));
  // The block keeps the stored count, while the list and the returned count stop at the list's
  // capacity. PRPMIX therefore caps NPHASE again before it uses IPHASE.
  PHSMTR.NPHASE = n;
  if (n <= 0) return n;
  if (n > Words<std::int32_t, 100>::size()) n = Words<std::int32_t, 100>::size();
  const std::int32_t p = tableStart(TABDIR, nearestWord(row(kPhaseListTable)));
  for (std::int32_t k = 1; k <= n; ++k) PHSMTR.IPHASE(k) = nearestWord(TABDAT(p + k - 1));
  return n;
}

// The material's own value wins when it is positive; the phase sum replaces it only when it is
// zero or negative and the sum is positive. With no own value, fractions 0.7 and 0.3 of phases at
// 400 and 600 give 460. The fractions are not normalised.
void PRPMIX(double X, View<double> MATREC, std::int32_t& mout, std::int32_t m, View<double> TABDAT,
            View<std::int32_t> TABDIR, View<double> VF, double& value) {
  View<double> row = materialRow(MATREC, m);
  double v = 0.0;
  DMGPRP(X, row, TABDAT, TABDIR, v);
  mout = m;
  if (PHSMTR.NPHASE != 0) {
    double s = 0.0;
    const std::int32_t n = std::min<std::int32_t>(PHSMTR.NPHASE, 100);
    for (std::int32_t i = 1; i <= n; ++i) {
      const std::int32_t ph = PHSMTR.IPHASE(i);
      // A phase number outside VF counts as fraction 0, which also keeps materialRow from being
      // called with it.
      const double f = ph >= 1 && ph <= VF.extent() ? VF(ph) : 0.0;
      if (f == 0.0) continue;
      double p = 0.0;
      DMGPRP(X, materialRow(MATREC, ph), TABDAT, TABDIR, p);
      s += f * p;
    }
    if (s > 0.0 && v <= 0.0) v = s;
  }
  value = v;
}

// Constants are loaded first and tables then overwrite them, so a table kind above 3 leaves the
// constant in place.
void THMPRP(double X1, double X2, double X3, View<double> ROW, View<double> TABDAT,
            View<std::int32_t> TABDIR) {
  PTYT.CONDK = ROW(39);
  PTYT.ICONDT = nearestWord(ROW(40));
  const std::int32_t volumetric = nearestWord(ROW(100));
  if (volumetric != 0) {
    PHSMTR.DENSTY = ROW(82);
    PHSMTR.IDENST = nearestWord(ROW(83));
    // The density must be final before the next statement, which multiplies the heat capacity by
    // it.
    if (PHSMTR.IDENST > 0) DENPRP(X1, X2, X3, ROW, TABDAT, TABDIR);
    PTYT.HEATCP = PHSMTR.DENSTY * ROW(41);
  } else {
    PTYT.HEATCP = ROW(41);
  }
  PTYT.IHCAPT = nearestWord(ROW(42));
  PTYT.THPRP3 = ROW(46);
  const std::int32_t t3 = nearestWord(ROW(47));

  if (PTYT.ICONDT != 0) {
    PTYT.ICONDA = nearestWord(ROW(48));
    thermalTable(PTYT.CONDK, PTYT.ICONDT, PTYT.ICONDA, nearestWord(ROW(85)), nearestWord(ROW(86)),
                 X1, X2, X3, TABDAT, TABDIR);
  }
  if (PTYT.IHCAPT != 0) {
    PTYT.IHCAPA = nearestWord(ROW(49));
    thermalTable(PTYT.HEATCP, PTYT.IHCAPT, PTYT.IHCAPA, nearestWord(ROW(87)), nearestWord(ROW(88)),
                 X1, X2, X3, TABDAT, TABDIR);
    // A lookup overwrites the product formed from word 41, so the density is applied to the
    // tabulated value here. With word 100 at a value other than 0 or 1, the tabulated value is
    // taken as it stands.
    if (volumetric == 1) PTYT.HEATCP = PHSMTR.DENSTY * PTYT.HEATCP;
  }
  // A negative emissivity code names a user routine, which the boundary terms call.
  if (t3 > 0) PTYT.THPRP3 = tableValue(TABDAT, TABDIR, t3, X1);
}

void DENPRP(double X1, double X2, double X3, View<double> ROW, View<double> TABDAT,
            View<std::int32_t> TABDIR) {
  // IDENST must already hold the table number; only the argument is chosen here, from word 84.
  const double x = chooseArgument(nearestWord(ROW(84)), X1, X2, X3, PRPARG.density);
  PHSMTR.DENSTY = tableValue(TABDAT, TABDIR, PHSMTR.IDENST, x);
}

// Kinds other than 0, 1 and 2 leave HL as the caller set it.
void TRNLAT(double X1, double X2, View<double> TRNREC, std::int32_t I, std::int32_t J,
            View<double> TABDAT, View<std::int32_t> TABDIR, double& HL) {
  View<double> rec = pairRecord(TRNREC, I, J, RSCE.NMSZLS());
  const std::int32_t kind = nearestWord(rec(3));
  if (kind == 0)
    HL = rec(4);
  else if (kind == 1 || kind == 2)
    HL = tableValue(TABDAT, TABDIR, nearestWord(rec(4)), kind == 1 ? X1 : X2);
}

void TRNPRA(double X1, double X2, View<double> TRNREC, std::int32_t I, std::int32_t J,
            View<double> TABDAT, View<std::int32_t> TABDIR, std::int32_t NM, double& P) {
  View<double> rec = pairRecord(TRNREC, I, J, NM);
  transformationValue(P, nearestWord(rec(5)), rec(6), nearestWord(rec(29)), nearestWord(rec(30)),
                      X1, X2, TABDAT, TABDIR);
}

void TRNPRB(double X1, double X2, View<double> TRNREC, std::int32_t I, std::int32_t J,
            View<double> TABDAT, View<std::int32_t> TABDIR, std::int32_t NM, std::int32_t& ICODE,
            double& P) {
  View<double> rec = pairRecord(TRNREC, I, J, NM);
  ICODE = nearestWord(rec(15));
  transformationValue(P, nearestWord(rec(16)), rec(17), nearestWord(rec(32)), nearestWord(rec(33)),
                      X1, X2, TABDAT, TABDIR);
}

// Poisson's ratio of the bulk modulus is capped just below 1/2 (the single-precision 0.49999).
constexpr double kPoissonCap = 0.49998998641967773;

// The argument cached must name the material whose constants PTYE holds. A property without a
// table is not read again while m stays the same, so other code that loads PTYE has to invalidate
// cached.
void elasticProperties(double T, double q, double r, View<double> MATREC, std::int32_t& cached,
                       std::int32_t m, View<double> TABDAT, View<std::int32_t> TABDIR) {
  View<double> row = materialRow(MATREC, m);
  if (m != cached) {
    // Any selector but 1 loads the elastic data alone, so the flow-stress data in PTYP stays as it
    // is.
    MATLOD(row, 3);
    cached = m;
  }
  // The kind word is followed by the two axis lengths of a two-variable table: 24 with 25 and 26,
  // 27 with 28 and 29, 30 with 31 and 32. Kinds of 3 and above look up (T, r).
  auto value = [&](std::int32_t table, int kindWord, double& out) {
    if (table == 0) return;
    const std::int32_t kind = nearestWord(row(kindWord));
    if (kind < 3) {
      const double arg = kind == 1 ? q : (kind == 2 ? r : T);
      out = tableValue(TABDAT, TABDIR, table, arg);
    } else {
      out = tableValue2(TABDAT, TABDIR, table, T, r, nearestWord(row(kindWord + 1)),
                        nearestWord(row(kindWord + 2)));
    }
  };
  value(PTYE.IEMODT, 24, PTYE.EMOD);
  value(PTYE.IPOIST, 27, PTYE.POISNU);
  value(PTYE.ITEXPT, 30, PTYE.TEXPAN);
  // Recomputed on each call, because the table values above may have changed since MATLOD formed
  // the moduli. EMOD = 210000 with POISNU = 0.3 gives GMOD of about 80769 and BMOD = 175000.
  PTYE.GMOD = PTYE.EMOD / (PTYE.POISNU + 1.0) * 0.5;
  const double nu = PTYE.POISNU > kPoissonCap ? kPoissonCap : PTYE.POISNU;
  PTYE.BMOD = PTYE.EMOD / (1.0 - 2.0 * nu) / 3.0;
}

}  // namespace kal
