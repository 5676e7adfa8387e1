// EPRETR: rate-dependent von Mises return; the size of the radial return is found by a
// Newton iteration on the plastic strain increment with the flow stress at the plastic
// strain rate of the step.
#include <cmath>

#include "fem2d/common/blocks.h"
#include "fem2d/common/driver_blocks.h"
#include "fem2d/common/plasticity_blocks.h"
#include "fem2d/matpoint/ep_kernels.h"
#include "fem2d/matpoint/ep_returns.h"
#include "fem2d/matpoint/ep_step.h"

namespace kal {

namespace {

// Stands in for a rate of exactly zero when the starting flow stress is evaluated.
constexpr double kRateFloor = 1e-12;
constexpr double kTinyIncrementF = 1.000000013351432e-10;
constexpr double kFlatF = 1.0000000036274937e-15;
constexpr int kMaxPasses = 500;
constexpr int kSlowPasses = 300;

struct RateIteration {
  double se = 0, s0 = 0, sf = 0, H = 0, dp = 0;
  int passes = 0;
};

// Newton iteration on dp: se - 3 mu dp = sigma_f(p0 + dp, dp/dt).
void iterate(RateIteration& it, double mu, double p0, double dt, bool frozen, double* rate,
             FlowArgs& flow) {
  it.dp = 0.0;
  it.sf = it.s0;
  int pass = 1;
  for (;;) {
    // R belongs to the dp of the previous pass. The test at the end of the loop uses this R, so
    // the dp that is handed back is one update further on than the residual tested.
    const double R = it.se - 3.0 * mu * it.dp - it.sf;
    it.dp += R / (3.0 * mu + it.H);
    if (!frozen) *rate = it.dp / dt;
    flow.rate = *rate;
    double h = 0.0;
    flowAt(flow, p0 + it.dp, it.sf, h);
    if (DRVSW.ICNVAR == 1) {
      // The secant slope divides by dp, so a dp of exactly zero is replaced by a tiny value.
      const double d = it.dp == 0.0 ? kTinyIncrementF : it.dp;
      it.H = (it.sf - it.s0) / d;
    } else {
      it.H = h;
    }
    // The second test ends a flat flow curve at once, where the first step is already exact: se
    // 300, s0 200 and mu 80000 with H = 0 give dp = 100 / 240000 = 4.17e-4, and sf is still 200.
    if (std::fabs(R) < 1e-4 * it.s0 || std::fabs(it.sf - it.s0) < kFlatF) break;
    if (pass >= kMaxPasses) break;
    ++pass;
  }
  it.passes = pass;
}

double equivalent(const double* s) {
  // Plane-stress form, which leaves out s[2]. Both forms give 173.2 for a pure shear of 100.
  if (GETP.IGEOTP >= 4) return std::sqrt(s[0] * s[0] + s[1] * s[1] - s[0] * s[1] + 3 * s[3] * s[3]);
  return std::sqrt(((s[0] - s[1]) * (s[0] - s[1]) + (s[1] - s[2]) * (s[1] - s[2]) +
                    (s[0] - s[2]) * (s[0] - s[2]) + 6 * (s[3] * s[3] + s[4] * s[4] + s[5] * s[5])) /
                   2.0);
}

}  // namespace

void EPRETR(EpPoint& a) {
  const int n = a.nc;
  a.converged = 1;
  if (n == 4) ROTSTF(a.stress, IPKIN.WORKAC);
  if (a.ipnum < 2) epElementValues(a);
  const ElasticConstants& ec = EPSTEP.EC;
  for (int k = 0; k < n * n; ++k) a.D[k] = 0.0;
  ELMATZ(ec.G, ec.lam, ec.lam2G, n, a.D);
  const bool trn = HTTM.IPHASE() != 0;
  double e0[6] = {}, kT[6] = {}, de[6] = {};
  ELCOMP(ec.invE, ec.mnuE, ec.G, a.stress, e0, n);
  ELSTIF(ec.r11, ec.r12, ec.rG, e0, kT, n);
  THSUBS(a.deps, EPSTEP.DETH, de, n);
  const bool elasticOnly = EPRUN.ELONLY(1) == 1 && EPRUN.ELONLY(2) == 1;
  if (!elasticOnly) {
    if (trn) *a.q2 = TRDILT(de, n);
    *a.ratlim = 0.0;
    *a.rate = 0.0;
    if (trn) {
      double dev[6] = {}, tp[6] = {};
      const double m = (a.stress[0] + a.stress[1] + a.stress[2]) * kThirdF;
      for (int k = 0; k < n; ++k) dev[k] = k < 3 ? a.stress[k] - m : a.stress[k];
      TRPLST(dev, de, tp, n);
      for (int k = 0; k < 3; ++k) a.o3[k] = tp[k];
      a.o3[3] = 2.0 * tp[3];
    }
  }

  const double mu = ec.G, p0 = *a.eps, dt = SSTU.DTSTEP(1);
  FlowArgs flow{a.MATREC, a.TABDAT, a.TABDIR, 0.0, EPSTEP.TM, 0.0};
  double trial[6] = {}, m[6] = {};
  RateIteration it;
  bool plastic = false, frozen = false;
  for (int attempt = 1; attempt <= 2; ++attempt) {
    TRIALS(a.stress, ec.G, ec.lam, ec.lam2G, de, kT, EPSTEP.DT, trial, n);
    if (GETP.IGEOTP == 4) trial[2] = 0.0;
    // On the first attempt with plasticity active the rate is zero and the floor applies. On the
    // second it is the rate left by the last pass, so s0 and H are then taken at that rate.
    flow.rate = *a.rate == 0.0 ? kRateFloor : *a.rate;
    flowAt(flow, p0, it.s0, it.H);
    it.se = equivalent(trial);
    for (int k = 0; k < n; ++k) a.dplas[k] = 0.0;
    plastic = !elasticOnly && it.se * it.se / (it.s0 * it.s0) - 1.0 > 0.0;
    if (!plastic) break;
    const double sm = (trial[0] + trial[1] + trial[2]) / 3.0;
    // m is the trial deviator over its equivalent stress and stays fixed during the return. A
    // uniaxial trial of 300 gives (2/3, -1/3, -1/3), so 1.5 dp m below is dp (1, -1/2, -1/2).
    for (int k = 0; k < 6; ++k) m[k] = (k < 3 ? trial[k] - sm : trial[k]) / it.se;
    iterate(it, mu, p0, dt, frozen, a.rate, flow);
    // Slow convergence comes from the rate following dp in each pass. The second attempt holds the
    // rate, leaving only the strain dependence of the flow stress to iterate on.
    if (it.passes >= kSlowPasses && attempt == 1 && DRVSW.ICNVAR == 1) {
      frozen = true;
      continue;
    }
    break;
  }

  double sig[6] = {};
  for (int k = 0; k < n; ++k) sig[k] = trial[k];
  if (plastic) {
    const double sf = it.sf, dp = it.dp;
    const double sm = (trial[0] + trial[1] + trial[2]) / 3.0;
    if (GETP.IGEOTP >= 4) {
      // Rebuilds the stress from the deviator with s33 = 0, where the mean is sf (m[0] + m[1]).
      // For m = (2/3, -1/3) this gives sf and 0, the uniaxial state again.
      sig[0] = sf * (2 * m[0] + m[1]), sig[1] = sf * (2 * m[1] + m[0]), sig[2] = 0.0;
    } else {
      for (int k = 0; k < 3; ++k) sig[k] = sm + sf * m[k];
    }
    for (int k = 3; k < n; ++k) sig[k] = sf * m[k];
    for (int k = 0; k < 3; ++k) a.dplas[k] = 1.5 * dp * m[k];
    if (GETP.IGEOTP == 4) a.dplas[2] = -(a.dplas[0] + a.dplas[1]);
    for (int k = 3; k < n; ++k) a.dplas[k] = 3.0 * dp * m[k];
    *a.eps = p0 + dp;
    if (a.mode != 3) {
      const double theta = sf / it.se, K = ELPBLK.E / (1.0 - 2.0 * ELPBLK.NU) / 3.0;
      // c corrects the stiffness along m, on top of the deviatoric part scaled by theta. With H =
      // 0 it is -3 mu theta, and since m:m = 2/3 this cancels the 2 mu theta along m: a perfectly
      // plastic point has no deviatoric stiffness left in the loading direction.
      const double c = 3.0 * mu * it.H / (3.0 * mu + it.H) - 3.0 * mu * theta;
      for (int j = 1; j <= n; ++j)
        for (int i = 1; i <= n; ++i) {
          double v = c * m[i - 1] * m[j - 1];
          if (i <= 3 && j <= 3)
            v += i == j ? K + 4.0 / 3.0 * mu * theta : K - 2.0 / 3.0 * mu * theta;
          else if (i == j)
            v += mu * theta;
          mat(a.D, n, i, j) = v;
        }
      IPKIN.DOUT33 = mat(a.D, n, 3, 3);
      if (GETP.IGEOTP == 4)
        mat(a.D, n, 1, 3) = mat(a.D, n, 3, 1) = mat(a.D, n, 2, 3) = mat(a.D, n, 3, 2) = 0.0;
    }
  } else {
    *a.rate = 0.0;
  }

  for (int k = 0; k < n; ++k) a.stress[k] = sig[k];
  // Comes before SIGNEW and the elastic strain so that both are formed from the stress in the
  // current frame.
  epRotateBack(a, false);
  for (int k = 0; k < 4; ++k) IPKIN.SIGNEW(k + 1) = a.stress[k];
  ELCOMP(ec.invE, ec.mnuE, ec.G, a.stress, a.o1, n);
  *a.q1 = EPSTEP.DETH;
}

}  // namespace kal
