/*
 * Computes the creep part of a stress update at one point by an implicit return. The start stress
 * gives the start state, and the trial stress gives the deviator and its equivalent value QTR. The
 * scheme of the current law then solves q + G3DT * R = QTR, for laws 1 and 2 together with the
 * state variable k. The ratio QN / QTR scales the deviator back, and the creep strain takes its
 * direction. CRPBLK carries inputs, rates and slopes between these steps, so it must be filled
 * before the return.
 */
#include "fem2d/matpoint/creep.h"

#include <cmath>

#include "fem2d/common/blocks.h"
#include "fem2d/common/items.h"
#include "fem2d/common/plasticity_blocks.h"
#include "fem2d/common/run_stop.h"
#include "fem2d/common/stored_words.h"
#include "fem2d/material/blocks.h"
#include "fem2d/material/flow_stress.h"
#include "fem2d/material/grain_tables.h"
#include "fem2d/material/material_record.h"
#include "fem2d/material/tables.h"
#include "lib2d/format.h"
#include "user_routine/user_blocks.h"
#include "user_routine/user_hooks.h"

namespace kal {

namespace {

double P(int k) { return CRPDAT.CRPCOF(k); }
std::int32_t code() { return CRPDAT.CRPMDL; }
bool withState() { return code() == 1 || code() == 2; }

// The failed creep return: the two lines of the listing and the run stop of a failed step.
[[noreturn]] void creepFailure() {
  writeFree(IOUT, {"Program stopped -- Stress calculation failed"});
  writeFree(IOUT, {"   with the current creep model."});
  STOPC.ISTOP = kErrorStopState;
  STOPC.ISTCOD = kStopStressFailure;
  STOPRM();
}

// Newton solution of the tabulated creep return q = QTR - G3DT R(q) from q = QTR; evaluate(q)
// sets the rate R and its slope DRQ at q. ok = 0 when it does not settle within the pass
// limit, else 1 with QN = KN = q.
template <class Evaluate>
void solveTabulatedCreep(std::int32_t& ok, Evaluate evaluate) {
  CrpBlock& b = CRPBLK;
  double q = b.QTR;
  for (int pass = 1;; ++pass) {
    // Evaluating before the test makes b.R belong to the accepted q. With QTR = 100, G3DT = 2 and
    // R = 0.1 q the first residual is -20 and the slope -1.2, so q moves to 83.33, where the
    // residual is 0.
    evaluate(q);
    const double r = b.QTR - q - b.G3DT * b.R;
    if (std::fabs(r) <= kCreepTblTol) break;
    if (pass > kCreepTblPasses) {
      ok = 0;
      return;
    }
    q -= r / (-1.0 - b.G3DT * b.DRQ);
  }
  b.QN = b.KN = q;
  ok = 1;
}

}  // namespace

double CRPLAW(double q, double k, double F) {
  const std::int32_t c = code();
  if (c < 0) {
    std::int32_t num = -c;
    double rate = 0.0, drate = 0.0, sigma = q;
    double t = CRPDAT.CRPARG(1), s2 = CRPDAT.CRPARG(2);
    USRCRP(num, rate, drate, sigma, t, s2);
    // The user routine delivers rate and slope together; the slope is kept here for CRPDRV, so
    // CRPLAW has to run first at the same q.
    CRPBLK.UDRV = drate;
    return rate;
  }
  switch (c) {
    case 2: return P(1) * std::pow(q / k, P(2));
    case 3: return P(4) * std::pow(q, P(5)) + F * std::pow(q, P(2));
    case 4: return F * std::pow(q, P(2));
    // Law 1 with P(1) = 0.01, P(2) = 2 and k = 100 gives 0.01 * 0.5 * 0.5 = 0.0025 at q = 150, and
    // 0 below q = 100.
    default: return q >= k ? P(1) * std::pow(q / k - 1.0, P(2)) : 0.0;  // 1 and 9 onwards
  }
}

void CRPDRV(double& DRQ, double& DRK, double q, double k, double F) {
  const std::int32_t c = code();
  DRK = 0.0;
  if (c < 0) {
    DRQ = CRPBLK.UDRV;
    return;
  }
  switch (c) {
    case 2:
      DRQ = P(2) * P(1) * std::pow(q / k, P(2) - 1.0) / k;
      // The rate depends on q / k alone, which ties the slope over k to the slope over q.
      DRK = -(q / k) * DRQ;
      return;
    case 3:
      DRQ = P(5) * P(4) * std::pow(q, P(5) - 1.0) + P(2) * F * std::pow(q, P(2) - 1.0);
      return;
    case 4: DRQ = P(2) * F * std::pow(q, P(2) - 1.0); return;
    case 5:
    case 6: return;
    default:
      // Below the threshold the rate is 0 and so are its derivatives.
      if (q < k) {
        DRQ = 0.0;
        return;
      }
      DRQ = P(1) / k;
      DRK = -(P(1) / k) * (q / k);
      if (P(2) != 1.0) {
        const double f = P(2) * std::pow(q / k - 1.0, P(2) - 1.0);
        DRQ *= f;
        DRK *= f;
      }
  }
}

double CRPHRT(double q, double k, double rate, double HC) {
  (void)q, (void)k;
  return code() == 3 || code() == 4 ? 0.0 : HC * rate;
}

void CRPHDV(double& DHQ, double& DHK, double DRQ, double DRK, double q, double k, double HC) {
  (void)q, (void)k;
  const bool none = code() == 3 || code() == 4;
  DHQ = none ? 0.0 : HC * DRQ;
  DHK = none ? 0.0 : HC * DRK;
}

// Returns theta minus the derivative of QN over QTR, found by differentiating the return equations
// and eliminating k. DRK, DHQ and DHK count for laws 1 and 2 only, because the other schemes do
// not update all of them. With G3DT * DRQ = 0.25, no k terms and theta = 0.9 the result is 0.9 -
// 0.8 = 0.1.
double CRPTH2(double theta) {
  const CrpBlock& b = CRPBLK;
  const double drk = withState() ? b.DRK : 0.0, dhq = withState() ? b.DHQ : 0.0,
               dhk = withState() ? b.DHK : 0.0;
  return theta - 1.0 / (b.DT * dhq * (drk * b.G3DT) / (1.0 - dhk * b.DT + 1e-20) +
                        (b.G3DT * b.DRQ + 1.0) + 1e-20);
}

// Takes one Newton step for q and k from the start state by solving the linearised pair of return
// equations. R0 and H0 must already hold the rates at Q0 and K0.
void CRPEST(double& QL, double& KL) {
  CrpBlock& b = CRPBLK;
  CRPDRV(b.DRQ, b.DRK, b.Q0, b.K0, b.F);
  CRPHDV(b.DHQ, b.DHK, b.DRQ, b.DRK, b.Q0, b.K0, b.HC);
  const double h = b.QTR - b.Q0 - b.G3DT * b.R0;
  const double d =
      1.0 / ((1.0 + b.G3DT * b.DRQ) * (1.0 - b.DT * b.DHK) + b.G3DT * b.DRK * b.DT * b.DHQ + 1e-20);
  KL = (b.DT * b.DHQ * h + (1.0 + b.G3DT * b.DRQ) * b.DT * b.H0) * d + b.K0;
  QL = (h * (1.0 - b.DT * b.DHK) - b.G3DT * b.DRK * b.DT * b.H0) * d + b.Q0;
}

void CRPRES(std::int32_t& ok) {
  CrpBlock& b = CRPBLK;
  b.QN = b.QTR;
  b.KN = b.K0;
  // With a linear law 1 and constant k the return is a linear equation in q and needs no
  // iteration. K0 = 100, QTR = 150 and f = 25 give q = 100 * 175 / 125 = 140, and the drop 25 *
  // (1.4 - 1) = 10 matches QTR - q.
  if (b.HC == 0.0 && code() == 1 && P(2) == 1.0) {
    const double f = b.G3 * b.DT * P(1);
    b.QN = b.K0 * (f + b.QTR) / (b.K0 + f);
    b.R = CRPLAW(b.QN, b.KN, b.F);
    ok = 1;
    return;
  }
  double QL = 0.0, KL = 0.0;
  CRPEST(QL, KL);
  // For a positive e the start values put q / k near 1.14, so law 1 begins above its threshold
  // instead of on the branch with zero slopes.
  const double e = 0.5 * (QL + b.K0);
  b.KN = 0.699999988079071 * e;
  b.QN = 0.800000011920929 * e;
  for (int pass = 1;; ++pass) {
    b.R = CRPLAW(b.QN, b.KN, b.F);
    b.HR = CRPHRT(b.QN, b.KN, b.R, b.HC);
    const double RK = b.KN - b.K0 - b.DT * b.HR;
    const double RQ = b.QN - b.QTR + b.G3DT * b.R;
    // Both limits are relative and strict, so K0 and QTR must be positive for the loop to
    // converge.
    if (std::fabs(RK) < kCreepResTol * b.K0 && std::fabs(RQ) < kCreepResTol * b.QTR) {
      ok = 1;
      return;
    }
    if (pass >= kCreepResPasses) {
      writeFmt(IOUT, "(' <RES> DID NOT CONVERGE AT IRES=',I3)", {pass});
      ok = 0;
      return;
    }
    CRPDRV(b.DRQ, b.DRK, b.QN, b.KN, b.F);
    CRPHDV(b.DHQ, b.DHK, b.DRQ, b.DRK, b.QN, b.KN, b.HC);
    // Jacobian of (RQ, RK) over (q, k). The denominator 1e-20 - det below carries the minus sign
    // of the Newton step.
    const double J11 = 1.0 + b.G3DT * b.DRQ, J12 = b.G3DT * b.DRK;
    const double J21 = -b.DT * b.DHQ, J22 = 1.0 - b.DT * b.DHK;
    const double det = J11 * J22 - J12 * J21;
    const double dQ = (RQ * J22 - RK * J12) / (1e-20 - det);
    const double dK = (RQ * b.DT * b.DHQ + RK * J11) / (1e-20 - det);
    const double ratio = (dQ * dQ + dK * dK) / (b.Q0 * b.Q0);
    // A step of a tenth of Q0 or more is halved: Q0 = 100, dQ = 30 and dK = 40 give a ratio of
    // 0.25.
    const double factor = ratio < 0.01 ? 1.0 : 0.5;
    b.KN += factor * dK;
    b.QN += factor * dQ;
  }
}

void CRPSCL(std::int32_t& ok) {
  CrpBlock& b = CRPBLK;
  double q = b.QTR;
  for (int pass = 1;; ++pass) {
    // k has no equation of its own in this scheme, so q stands in for it. The residual limit is
    // absolute, unlike the relative ones of CRPRES.
    b.R = CRPLAW(q, q, b.F);
    const double r = b.QTR - q - b.G3DT * b.R;
    if (std::fabs(r) <= kCreepSclTol) break;
    if (pass > kCreepSclPasses) {
      ok = 0;
      return;
    }
    CRPDRV(b.DRQ, b.DRK, q, q, b.F);
    q -= r / (-1.0 - b.G3DT * b.DRQ);
  }
  b.QN = b.KN = q;
  ok = 1;
}

void CRPTB3(double Tm, double q, double eps, View<double> TABDAT, View<std::int32_t> TABDIR,
            View<double> MATREC) {
  if (code() != 5 && code() != 6) return;
  View<double> row = materialRow(MATREC, MATCUR.CURMAT);
  const std::int32_t N1 = nearestWord(row(59)), N2 = nearestWord(row(60)),
                     N3 = nearestWord(row(61)), t = nearestWord(row(65));
  // The table stores three axes one after another and then the values: strain (code 5) or time
  // (code 6), then q, then temperature.
  const std::int32_t p = tableStart(TABDIR, t);
  const double* ax1 = TABDAT.at(p);
  const double* ax2 = TABDAT.at(p + N1);
  const double* ax3 = TABDAT.at(p + N1 + N2);
  const double* v = TABDAT.at(p + N1 + N2 + N3);
  const double x1 = code() == 5 ? eps : (ADS2.ILOCTM == 1 ? ADS2.TLOCAL : ADS2.TIMNOW);
  constexpr double kTenthF = 0.10000000149011612;
  double inc1 = kTenthF * ax1[0];
  if (code() == 6 && inc1 == 0.0) inc1 = 1e-10;
  const double inc2 = kTenthF * ax2[0];
  double d1 = 0.0;
  FLWTB3(CRPBLK.R, d1, CRPBLK.DRQ, x1, q, Tm, inc1, inc2, ax1, ax2, ax3, v, N1, N2, N3);
  // The floor keeps the rate positive, and with a slope of 0 the next Newton step leads straight
  // to about QTR.
  if (CRPBLK.R <= 0.0) {
    CRPBLK.R = 1e-20;
    CRPBLK.DRQ = 0.0;
  }
}

void CRPTBL(std::int32_t& ok, double Tm, double eps, View<double> TABDAT, View<std::int32_t> TABDIR,
            View<double> MATREC) {
  solveTabulatedCreep(ok, [&](double q) { CRPTB3(Tm, q, eps, TABDAT, TABDIR, MATREC); });
}

void CRPAXS(double Tm, double eps, View<double> MATREC, View<double> TABDAT,
            View<std::int32_t> TABDIR, std::vector<double>& X) {
  View<double> row = materialRow(MATREC, MATCUR.CURMAT);
  const std::int32_t count = nearestWord(row(59));
  // A value the axis routine cannot set keeps the one of the previous call.
  X.resize(static_cast<std::size_t>(count > 0 ? count : 1), 0.0);
  if (count < 1) return;
  const std::int32_t p = tableStart(TABDIR, nearestWord(row(62)));
  for (std::int32_t j = 1; j <= count; ++j) {
    // Each axis takes three entries, the second being its code and the third the material slot:
    // for j = 3 the code is at p + 7 and the slot at p + 8.
    const std::int64_t at = p + 3 * static_cast<std::int64_t>(j - 1);
    const std::int32_t c = nearestWord(TABDAT(at + 1));
    double& x = X[static_cast<std::size_t>(j - 1)];
    switch (c) {
      case 1: x = Tm; break;
      case 2: x = eps; break;
      // The two element values of the hardness record (item 44) as the element packer
      // placed them in the user channel for the current element.
      case 3: x = ELMCOM.HRDVAL(1); break;
      case 5: x = ELMCOM.HRDVAL(2); break;
      case 4: x = ADS2.TIMNOW; break;
      case 6: x = MATCUR.ELMGRN; break;
      // The grain size of material slot m; without one the value stays as it was.
      case 7:
        if (rowLength(item::PRTRAD) > 0) grainSlotSize(truncWord(TABDAT(at + 2)), x);
        break;
      default: x = 0.0; break;
    }
  }
}

void grainSizeRate(double Tm, double eps, View<double> MATREC, View<double> TABDAT,
                   View<std::int32_t> TABDIR) {
  std::vector<double>& X = CRPAXV;
  CRPAXS(Tm, eps, MATREC, TABDAT, TABDIR, X);
  GSZTAB(CRPBLK.R, CRPBLK.DRQ, code() == 7 ? 1 : 2, TABDAT, TABDIR, MATREC, X.data());
}

void CRPGSZ(std::int32_t& ok, double Tm, double eps, View<double> TABDAT, View<std::int32_t> TABDIR,
            View<double> MATREC) {
  CrpBlock& b = CRPBLK;
  std::vector<double>& X = CRPAXV;
  // The axis values do not depend on q, so one fill serves all passes.
  CRPAXS(Tm, eps, MATREC, TABDAT, TABDIR, X);
  solveTabulatedCreep(ok, [&](double) {
    GSZTAB(b.R, b.DRQ, code() == 7 ? 1 : 2, TABDAT, TABDIR, MATREC, X.data());
  });
}

void CRPSTR(CreepReturn& c, int nc) {
  CrpBlock& b = CRPBLK;
  std::int32_t ok = 0;
  switch (code()) {
    case 1:
    case 2:
      b.R0 = CRPLAW(b.Q0, b.K0, b.F);
      b.H0 = CRPHRT(b.Q0, b.K0, b.R0, b.HC);
      CRPRES(ok);
      break;
    case 5:
    case 6: CRPTBL(ok, c.Tm, *c.eps, c.TABDAT, c.TABDIR, c.MATREC); break;
    case 7:
    case 8: CRPGSZ(ok, c.Tm, *c.eps, c.TABDAT, c.TABDIR, c.MATREC); break;
    default: CRPSCL(ok); break;
  }
  if (ok == 0) creepFailure();
  c.theta = b.QN / b.QTR;
  c.dEc = b.DT * b.R;
  *c.eps += c.dEc;
  *c.state = b.KN;
  if (GETP.IGEOTP == 4) c.s[2] = 0.0;
  for (int k = 0; k < nc; ++k) {
    c.d[k] = c.theta * c.s[k];
    // pm is the negative mean, so subtracting it puts the mean stress back: theta = 0.75, a trial
    // deviator of 80 and pm = -50 give 60 + 50 = 110.
    c.stress[k] = k < 3 ? c.theta * c.s[k] - c.pm : c.theta * c.s[k];
  }
  // The loop has put the mean stress into the third component, so it is cleared again.
  if (GETP.IGEOTP == 4) c.stress[2] = 0.0;
  // The last slopes of CRPRES belong to the iterate before the accepted one, and its closed form
  // sets none, so they are taken anew at QN and KN for CRPTH2.
  if (withState()) {
    CRPDRV(b.DRQ, b.DRK, b.QN, b.KN, b.F);
    CRPHDV(b.DHQ, b.DHK, b.DRQ, b.DRK, b.QN, b.KN, b.HC);
  }
  c.theta2 = CRPTH2(c.theta);
}

EpCreepStart epCreepStart(const double* stress, double* state, double p0, const FlowArgs& flow,
                          int nc) {
  (void)nc;
  EpCreepStart s;
  const double m = (stress[0] + stress[1] + stress[2]) * kThirdF;
  const double d1 = stress[0] - m, d2 = stress[1] - m, d3 = stress[2] - m;
  // Second invariant of the deviator: stresses 300, 0, 0 give the deviator 200, -100, -100, J =
  // 30000 and Q0 = 300.
  const double J = stress[3] * stress[3] - d1 * d2 - d2 * d3 - d1 * d3;
  double sf = 0.0, h = 0.0;
  // The negated test also catches a NaN. HC stays 0 on this path and a stored state is
  // overwritten.
  if (!(J > 0.0)) {
    flowAt(flow, 0.0, sf, h);
    s.Q0 = s.K0 = s.k = sf;
    *state = sf;
    return s;
  }
  s.Q0 = std::sqrt(3.0 * std::fabs(J));
  flowAt(flow, p0, sf, h);
  s.K0 = s.k = sf;
  s.HC = h;
  if (*state > 0.0)
    s.K0 = *state;
  else
    *state = s.K0;
  return s;
}

bool epCreepOfTrial(EpPoint& a, const EpCreepStart& cs, const double* trial, const FlowArgs& flow) {
  CrpBlock& b = CRPBLK;
  double t[6] = {};
  for (int k = 0; k < a.nc; ++k) t[k] = trial[k];
  CreepReturn c;
  c.MATREC = a.MATREC, c.TABDAT = a.TABDAT, c.TABDIR = a.TABDIR, c.Tm = flow.temp;
  const double mean = (t[0] + t[1] + t[2]) / 3.0;
  for (int k = 0; k < 6; ++k) c.s[k] = k < 3 ? t[k] - mean : t[k];
  c.pm = -mean;
  // The added 1e-20 keeps QTR above 0, since CRPSTR divides by it.
  b.QTR = std::sqrt(
      1.5 * (c.s[0] * c.s[0] + c.s[1] * c.s[1] + c.s[2] * c.s[2] + 2.0 * c.s[3] * c.s[3]) + 1e-20);
  b.G3 = 3.0 * EPSTEP.EC.G;
  b.DT = SSTU.DTSTEP(1);
  b.G3DT = b.G3 * b.DT;
  b.Q0 = cs.Q0, b.K0 = cs.K0, b.HC = cs.HC, b.F = EPSTEP.CRPF;
  double eps = *a.eps;  // the creep return's effective-strain increment is not kept
  c.eps = &eps;
  // Unlike the strain, the state word is updated in place, even when the function returns false.
  c.state = a.state;
  CRPSTR(c, a.nc);
  const double cc = 1.5 / (b.QN * b.QN);
  if (!(c.dEc > 0.0)) {
    for (int k = 0; k < 4; ++k) a.creep[k] = 0.0;
    return false;
  }
  const double hc = std::sqrt(cc) * c.dEc * kSqrt32;
  // Components from the fourth on are shear and are doubled, as engineering shear strain.
  for (int k = 0; k < a.nc; ++k) a.creep[k] = (k < 3 ? 1.0 : 2.0) * hc * c.d[k];
  return true;
}

}  // namespace kal
