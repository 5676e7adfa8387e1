/*
 * Advances the recrystallisation state of one element, a row of 16 words, by one time step. MSVUPD
 * loads the row, lets RXSTRN add the step to the strain history, has GRNPRM evaluate the
 * coefficients at the resulting means, and then RXUPDT applies the kinetics before the row is
 * stored. RXUPDT splits on the strain rate: a deforming element goes to RXKDEF, a resting one to
 * RXKPS1 or RXKPS2 and, if it is wholly or not at all recrystallised, to grain growth. The
 * coefficients reach these functions through GRNDAT, so GRNPRM has to run before them.
 */
#include "fem2d/phases/recrystallisation.h"

#include <algorithm>
#include <cmath>

#include "fem2d/common/blocks.h"
#include "fem2d/common/stored_words.h"
#include "fem2d/material/blocks.h"
#include "fem2d/material/material_record.h"
#include "fem2d/material/properties.h"
#include "fem2d/phases/grain_size.h"
#include "fem2d/phases/phase_data.h"
#include "lib2d/format.h"
#include "lib2d/units.h"

namespace kal {

namespace {

constexpr double kStaticRateF = 0.009999999776482582;  // 0.01 in single precision
constexpr double kFullF = 0.949999988079071;           // 0.95 in single precision
constexpr double kSmallestTransition = 1.0e-6;
constexpr double kSlowTransition = 10000.0;
constexpr double kFirstGrain = 0.1;   // first recrystallised size of pinned growth
constexpr int kInterfaceEnergy = 48;  // pair-record word: interface energy
constexpr int kMatrixPhase = 2;       // the matrix phase of the precipitates
constexpr const char* kUncappedFile = "PCG.DAT";

double c(int k, int j) { return GRNDAT.c(k, j); }
std::int32_t type(int k) { return GRNDAT.ITYPE(k); }

// The strain rate below which an element counts as static: 0.01, or half the object's
// limiting strain rate when that is positive.
double staticRate() { return GRNDAT.OBJRAT > 0.0 ? 0.5 * GRNDAT.OBJRAT : kStaticRateF; }

// Power law of sets 2, 7 and 8: C(1) d0^C(2) eps^C(3) rate^C(4) exp(C(5) / (R T)) + C(6)
// (set 2 without the strain term).
double powerLaw(int k, double d0, double eps, double rate, double Ta, bool withStrain) {
  const double strain = withStrain ? std::pow(eps, c(k, 3)) : 1.0;
  // Without the strain term the later coefficients move down by one. That leaves C(6) of set 2
  // free, and it serves as the factor that turns the strain `ep` into the critical strain.
  const int r = withStrain ? 4 : 3, q = withStrain ? 5 : 4, add = withStrain ? 6 : 5;
  return c(k, 1) * std::pow(d0, c(k, 2)) * strain * std::pow(rate, c(k, r)) *
             std::exp(c(k, q) / (GRNDAT.RGAS * Ta)) +
         c(k, add);
}

// One mechanism after deformation: the kinetics of set `kin`, the grain size of set `size`,
// the mechanism's fraction and size words and its code.
struct Mechanism {
  // RXKPS1 and RXKPS2 fill this by position, so the order of the members matters. The member
  // pointers let one routine work on either pair of state words.
  int kin, size;
  double RxState::*fraction;
  double RxState::*grain;
  std::int32_t code;
  bool capUnlessFile;  // metadynamic: the cap at d0 only without "PCG.DAT"
};

void afterDeformation(const RxContext& x, RxState& s, double Ta, std::int32_t& code,
                      const Mechanism& m) {
  // Nothing is left to transform, or the element is too cold. Setting X to exactly 1.0 further
  // down is what makes this equality test work.
  if (s.X == 1.0 || GRNDAT.TABSMN > Ta) {
    code = 0;
    return;
  }
  if (type(m.kin) == 0 || s.eps <= 0.0 || x.dt <= 0.0) return;
  code = m.code;
  const double X0 = s.X, F0 = s.*m.fraction, g0 = s.*m.grain;
  // A mean rate of 0 with a negative exponent would give infinity, so the factor is dropped.
  const double f = s.rbar > 0.0 ? std::pow(s.rbar, c(m.kin, 4)) : 1.0;
  const double half = c(m.kin, 1) * std::pow(s.d0, c(m.kin, 2)) * std::pow(s.eps, c(m.kin, 3)) * f *
                      std::exp(c(m.kin, 5) / (GRNDAT.RGAS * Ta));
  const double r = x.dt / half;
  const double n = c(m.kin, 7), k = c(m.kin, 6);
  // The normalised time at which the Avrami law reaches X, and its rate at the middle of
  // the increment.
  const double tau = std::pow(-std::log(1.0 - s.X) / k, 1.0 / n);
  // Taking the rate at mid-increment matters at X = 0, where tau is 0: for n > 1 the starting rate
  // is zero and nothing would ever begin, for n < 1 it is infinite. With k = 0.693, n = 2 and r =
  // 0.5, dX = 0.693 * 2 * 0.25 * 0.5 = 0.173.
  double dX = k * (1.0 - s.X) * n * std::pow(tau + 0.5 * r, n - 1.0) * r;
  // Written this way round so that a NaN also leaves the state unchanged.
  if (!(dX > 0.0)) return;
  const std::int32_t t = type(m.size);
  // pinnedGrowth divides by the size, so the first grains need one before it is called.
  if (F0 == 0.0 && t == 3) s.*m.grain = kFirstGrain;
  s.X += dX;
  // The tail of the curve is cut off and dX takes up the rest: X0 = 0.90 with dX = 0.08 passes
  // 0.95, so X becomes 1 and dX 0.10.
  if (s.X > kFullF) {
    s.X = 1.0;
    dX = 1.0 - X0;
  }
  if (t == 3) s.*m.grain = pinnedGrowth(x, s.*m.grain, Ta);
  s.*m.fraction = F0 + dX;
  double dn = s.*m.grain;
  if (t <= 0) {
    dn = c(m.size, 1);
  } else if (t <= 2) {
    const double fs = s.rbar > 0.0 ? std::pow(s.rbar, c(m.size, 4)) : 1.0;
    dn = c(m.size, 1) * std::pow(s.d0, c(m.size, 2)) * std::pow(s.eps, c(m.size, 3)) * fs *
             std::exp(c(m.size, 5) / (GRNDAT.RGAS * Ta)) +
         c(m.size, 6);
  }
  if (m.capUnlessFile && fileExists(kUncappedFile))
    writeFree(IOUT, {"PCG.DAT detected"});
  else
    dn = std::min(dn, s.d0);
  // Averages old and new grains by fraction: 0.2 at size 20 and 0.1 at size 14 give (4 + 1.4) /
  // 0.3 = 18.
  if (s.*m.fraction > 0.0) s.*m.grain = (F0 * g0 + dX * dn) / (s.*m.fraction);
  // The part dX changes from size d0 to dn, which shifts the mean by that share.
  s.d += (dn - s.d0) * dX;
}

// The fractions of the mechanisms never exceed X: the one just updated gives up the excess.
void capFraction(RxState& s, double RxState::*fraction) {
  const double excess = s.Xd + s.Xm + s.Xs - s.X;
  if (excess > 0.0) s.*fraction = std::max(0.0, s.*fraction - excess);
}

}  // namespace

// The order of this list is the layout of the stored row and must match the one in store. GRNUPD
// has checked that the row holds 16 words.
void RxState::load(const double* row) {
  double* w[16] = {&X,  &d,    &d0,   &Xd,  &Xm,   &Xs,   &dd,   &dm,
                   &ds, &code, &flag, &eps, &tdef, &rbar, &Tbar, &ep};
  for (int i = 0; i < 16; ++i) *w[i] = row[i];
}

void RxState::store(double* row) const {
  const double w[16] = {X, d, d0, Xd, Xm, Xs, dd, dm, ds, code, flag, eps, tdef, rbar, Tbar, ep};
  for (int i = 0; i < 16; ++i) row[i] = w[i];
}

void MSVUPD(const MicrostructureArgs& a, std::int32_t e, std::int32_t m) {
  RxContext x;
  x.a = &a;
  x.e = e;
  x.dt = a.dt;
  const View<double> row = materialRow(a.MATREC, m);
  x.NPH = MATPHS(row, a.TABDIR, a.TABDAT);
  const double T = cornerMean(a.NODTMP, a.ELMCON, e);
  const double rate = a.EPSRAT(e);
  double* words = a.GRNSTA.at(std::int64_t(e - 1) * a.GRNSTA.ld() + 1);
  RxState s;
  s.load(words);
  // The retention of the element's own material (GRNPRM sets it only after the history).
  GRNDAT.STRRET = row(kStrainRetention);
  double Tbar = 0.0, rbar = 0.0;
  // Has to come before GRNPRM, which looks up sets 2, 7 and 8 at the means returned here.
  RXSTRN(x, s, rate, T, Tbar, rbar);
  GRNPRM(a, m, T, rate, Tbar, rbar);
  RXUPDT(x, s, rate, T);
  s.store(words);
}

void RXSTRN(const RxContext& x, RxState& s, double rate, double T, double& Tbar, double& rbar) {
  Tbar = s.Tbar;
  rbar = s.rbar;
  // A resting element adds no strain, and the caller gets the stored means.
  if (rate < staticRate() || x.dt <= 0.0) return;
  double W = s.eps;
  // Flag 0 means the last update was static, so a share STRRET of the old strain is taken off
  // first. Strain 0.4 with STRRET = 0.25 enters with weight 0.3, and a new increment of 0.1 then
  // counts for a quarter of the means.
  if (nearestWord(s.flag) == 0) W *= 1.0 - GRNDAT.STRRET;
  const double de = rate * x.dt, Wn = W + de;
  Tbar = (Tbar * W + T * de) / Wn;
  rbar = (rbar * W + rate * de) / Wn;
  s.tdef += x.dt;
  s.eps = Wn;
  s.Tbar = Tbar;
  s.rbar = rbar;
}

void RXUPDT(const RxContext& x, RxState& s, double rate, double T) {
  const double emin = staticRate();
  const bool option2 = type(9) == 3;
  std::int32_t code = 0;
  // A row without an initial grain size is left without an update, its code word included.
  if (s.d0 <= 0.0) return;
  const double Ta = T + GRNDAT.OFFSET, Tba = s.Tbar + GRNDAT.OFFSET;
  double transition = c(1, 1) * std::exp(c(1, 2) - c(1, 3) * s.d0 - c(1, 4) / Ta);
  // A vanishing transition rate is replaced by a very high one, which in practice sends the
  // element to RXKPS2.
  if (transition < kSmallestTransition) transition = kSlowTransition;
  if (rate >= emin) {
    // Applies when deformation resumes after a rest and the last cycle was complete.
    if (nearestWord(s.flag) == 0 && s.X >= 1.0) {
      // A new cycle from the mean size; the strain of this update goes with the history.
      s.X = s.Xd = s.Xm = s.Xs = s.dd = s.dm = s.ds = 0.0;
      s.eps = s.tdef = s.rbar = s.Tbar = 0.0;
      s.d0 = s.d;
    }
    // Kept in the row because the static branch of later steps compares the strain with it.
    s.ep = powerLaw(2, s.d0, 0.0, s.rbar, Tba, false);
    RXKDEF(x, s, Tba, code);
    capFraction(s, &RxState::Xd);
    // Mean over old and new grains by fraction: half at 100 and half at 20 give 60. The static
    // branch instead adds its change to d inside afterDeformation.
    s.d = (1.0 - s.X) * s.d0 + s.Xd * s.dd + s.Xm * s.dm + s.Xs * s.ds;
    s.flag = 1.0;
  } else {
    if (s.rbar > transition && s.eps >= c(2, 6) * s.ep) {
      RXKPS1(x, s, Ta, code);
      capFraction(s, &RxState::Xm);
    } else {
      RXKPS2(x, s, Ta, code);
      capFraction(s, &RxState::Xs);
    }
    // Partly recrystallised elements do not coarsen. The exact comparisons hold because X is set
    // to 0 or 1 outright.
    if (s.X == 1.0 || s.X == 0.0) {
      if (option2)
        RXGGR2(x, s, Ta, code);
      else
        RXGGR1(x, s, Ta, code);
    }
    s.flag = 0.0;
  }
  s.code = code;
}

void RXKDEF(const RxContext& x, RxState& s, double Tba, std::int32_t& code) {
  const double critical = c(2, 6) * s.ep;
  if (s.X == 1.0 || GRNDAT.TABSMN > Tba || critical <= 0.0 || critical >= s.eps) {
    code = 0;
    return;
  }
  if (type(7) == 0) return;
  code = 3;
  const double half = powerLaw(7, s.d0, s.eps, s.rbar, Tba, true);
  // This is the total fraction at the present strain, not an increment, so Xd is subtracted next.
  // A strain below C(9) * ep can make the power NaN, which the following test turns into no
  // change.
  const double Xdyn = 1.0 - std::exp(-c(7, 7) * std::pow((s.eps - c(7, 9) * s.ep) / half, c(7, 8)));
  double dX = Xdyn - s.Xd;
  if (!(dX > 0.0)) return;
  const std::int32_t t = type(8);
  if (s.X == 0.0 && t == 3) s.dd = kFirstGrain;
  const double X0 = s.X;
  s.X += dX;
  if (s.X > kFullF) {
    s.X = 1.0;
    dX = 1.0 - X0;
  }
  if (t == 3) s.dd = pinnedGrowth(x, s.dd, Tba);
  s.Xd += dX;
  if (t <= 0) {
    // A constant size returns here and so is not capped at d0.
    s.dd = c(8, 1);
    return;
  }
  if (t <= 2) s.dd = powerLaw(8, s.d0, s.eps, s.rbar, Tba, true);
  s.dd = std::min(s.dd, s.d0);
}

void RXKPS1(const RxContext& x, RxState& s, double Ta, std::int32_t& code) {
  afterDeformation(x, s, Ta, code, {5, 6, &RxState::Xm, &RxState::dm, 2, true});
}

void RXKPS2(const RxContext& x, RxState& s, double Ta, std::int32_t& code) {
  afterDeformation(x, s, Ta, code, {3, 4, &RxState::Xs, &RxState::ds, 1, false});
}

void RXGGR1(const RxContext& x, RxState& s, double Ta, std::int32_t& code) {
  if (Ta < GRNDAT.TABSMN) {
    code = 0;
    return;
  }
  if (type(9) == 0 || x.dt <= 0.0) return;
  code = 4;
  const double n = c(9, 1);
  const double G = c(9, 2) * x.dt * std::exp(-c(9, 3) / (GRNDAT.RGAS * Ta));
  if (s.X == 1.0) {
    // With n = 2, d = 30 and G = 700 the new size is sqrt(900 + 700) = 40. Here d0 can stay, since
    // the next cycle starts from d.
    s.d = std::pow(std::pow(s.d, n) + G, 1.0 / n);
  } else if (s.X == 0.0) {
    // Nothing has recrystallised, so the initial size itself grows and later kinetics start from
    // it.
    s.d0 = std::pow(std::pow(s.d0, n) + G, 1.0 / n);
    s.d = s.d0;
  }
}

void RXGGR2(const RxContext& x, RxState& s, double Ta, std::int32_t& code) {
  if (Ta < GRNDAT.TABSMN) {
    code = 0;
    return;
  }
  if (x.dt <= 0.0) return;
  code = 4;
  s.d = pinnedGrowth(x, s.d, Ta);
  s.d0 = s.d;
  MATCUR.ELMGRN = s.d;
}

// Moves the boundary by velocity times dt when the driving pressure exceeds the pinning by
// particles. The size must be positive, and is scaled by 1e-6 here and back on return. An energy
// of 0.5 and size 10 drive with 150000; particles of size 0.1, fraction 0.02 and the same energy
// pin with 300000, so nothing grows.
double pinnedGrowth(const RxContext& x, double s, double theta) {
  const MicrostructureArgs& a = *x.a;
  const float size = 1.0e-6f * static_cast<float>(s);
  float pinning = 0.0f;
  for (std::int32_t k = 1; k <= x.NPH - 1; ++k) {
    const std::int32_t p = k + 2;
    // Particle k belongs to material k + 2 and needs both a size column and phase fractions.
    if (p > a.NMSZLS || k > a.PRTRAD.ld() || a.VFRACT.empty()) break;
    if (nearestWord(materialRow(a.MATREC, p)(kSizeModel)) != 6) continue;
    const float r = 1.0e-6f * static_cast<float>(a.PRTRAD(k, x.e));
    if (!(r > 0.0f)) continue;
    // The energy may stand in the record of either direction of the pair, so the larger one
    // counts.
    const float gamma = static_cast<float>(
        std::max(pairRecord(a.TRNREC, kMatrixPhase, p, a.NMSZLS)(kInterfaceEnergy),
                 pairRecord(a.TRNREC, p, kMatrixPhase, a.NMSZLS)(kInterfaceEnergy)));
    pinning += 3.0f * static_cast<float>(a.VFRACT(p, x.e)) * gamma / r;
  }
  const float drive = 3.0f * static_cast<float>(GRNDAT.GBENRG) / size;
  float grown = size;
  if (drive > pinning) {
    const double v = static_cast<double>(drive - pinning) * GRNDAT.GBMOB0 *
                     std::exp(-GRNDAT.GBQMOB / (GRNDAT.RGAS * theta));
    if (v > 0.0) grown = static_cast<float>(grown + x.dt * v);
  }
  return static_cast<double>(1.0e6f * grown);
}

}  // namespace kal
