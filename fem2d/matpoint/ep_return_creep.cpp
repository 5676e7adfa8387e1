// EPRETC: von Mises return with creep: elastic trial with temperature-dependent moduli,
// then the elastic step, the plastic return (isotropic or kinematic, with creep on the
// yield surface for the laws without a state variable) or the creep return; the tangent
// and the rotation back to the current frame.
#include <algorithm>
#include <cmath>

#include "fem2d/common/blocks.h"
#include "fem2d/common/plasticity_blocks.h"
#include "fem2d/common/run_stop.h"
#include "fem2d/material/blocks.h"
#include "fem2d/material/material_record.h"
#include "fem2d/matpoint/creep.h"
#include "fem2d/matpoint/ep_kernels.h"
#include "fem2d/matpoint/ep_returns.h"
#include "fem2d/matpoint/ep_step.h"

namespace kal {

namespace {

constexpr double kNewtonTol = 1e-6;
constexpr int kNewtonPasses = 10;

bool stateLaw() { return CRPDAT.CRPMDL == 1 || CRPDAT.CRPMDL == 2; }
bool surfaceCreep() { return CRPDAT.CRPMDL < 0 || CRPDAT.CRPMDL >= 3; }

// Creep rate at q on the yield surface (the tabulated laws at the effective strain e; the
// grain-size table of codes 7 and 8 is evaluated afresh, never read from an earlier point).
double surfaceRate(double q, double e, const FlowArgs& flow) {
  const std::int32_t c = CRPDAT.CRPMDL;
  if (c == 7 || c == 8) {
    grainSizeRate(flow.temp, e, flow.MATREC, flow.TABDAT, flow.TABDIR);
    return CRPBLK.R;
  }
  if (c >= 5) {
    CRPTB3(flow.temp, q, e, flow.TABDAT, flow.TABDIR, flow.MATREC);
    return CRPBLK.R;
  }
  return CRPLAW(q, q, CRPBLK.F);
}

// State of the point between the steps of the algorithm.
struct CreepPoint {
  double de[6] = {}, qT[6] = {}, trial[6] = {}, saved[6] = {}, d[6] = {}, s[6] = {};
  double De[36] = {};
  double sy = 0, H = 0, c = 0, dEc = 0;
  YieldValue y;
};

// Step 9: the creep return of the trial state; tangent, creep strain increment.
void creepReturn(EpPoint& a, CreepPoint& p, const FlowArgs& flow) {
  const int n = a.nc;
  CrpBlock& b = CRPBLK;
  b.G3 = 3.0 * EPSTEP.EC.G;
  b.DT = SSTU.DTSTEP(1);
  b.G3DT = b.G3 * b.DT;
  b.QTR = std::sqrt(1.5 * p.y.ss + 1e-20);
  CreepReturn c;
  c.MATREC = a.MATREC, c.TABDAT = a.TABDAT, c.TABDIR = a.TABDIR, c.Tm = flow.temp;
  for (int k = 0; k < n; ++k) c.s[k] = k < 3 ? p.y.d[k] : p.saved[k];
  c.pm = p.y.pm;
  c.eps = a.eps;
  c.state = a.state;
  CRPSTR(c, n);
  for (int k = 0; k < n; ++k) a.stress[k] = c.stress[k];
  if (MATCUR.EPMODL == 1)
    for (int k = 0; k < n; ++k) a.stress[k] += a.alpha[k];
  p.c = CRTANG(ELPBLK.E, ELPBLK.NU, EPSTEP.EC.G, c.theta, b.QN, c.theta2, c.d, a.D, n);
  for (int k = 0; k < n; ++k) p.d[k] = c.d[k];
  p.dEc = c.dEc;
}

// Step 9e: creep strain increment from the deviator d.
void creepStrain(EpPoint& a, const CreepPoint& p) {
  const int n = a.nc;
  if (!(p.dEc > 0.0)) {
    for (int k = 0; k < n; ++k) a.creep[k] = 0.0;
  } else {
    const double h = std::sqrt(p.c) * p.dEc * kSqrt32;
    for (int k = 0; k < n; ++k) a.creep[k] = (k < 3 ? 1.0 : 2.0) * h * p.d[k];
  }
  if (n == 4) ROTMAT(a.D);
}

// Step 8: the plastic return; false when the point goes to the creep return instead.
bool plasticReturn(EpPoint& a, CreepPoint& p, const FlowArgs& flow, double* start) {
  const int n = a.nc;
  const double G = EPSTEP.EC.G;
  YieldCrossing x;
  x.mode = a.mode, x.trial = p.saved, x.start = start, x.alpha = a.alpha, x.c = p.c;
  x.sy = p.sy, x.H = p.H, x.G = G;
  YLDCRS(x, p.y, n);
  double dp = x.dp, dpPlastic = x.dp;
  std::int32_t newton = 0;
  const bool useNewton = dp > 0.0 && MATCUR.EPMODL == 0 && (EPRUN.CNSFLG == 1 || surfaceCreep());
  bool stepped = false;
  if (useNewton) {
    NewtonReturn nr;
    nr.sy = p.sy, nr.H = p.H, nr.e0 = *a.eps, nr.qtr = x.seq, nr.G = G, nr.dp = dp;
    nr.DT = SSTU.DTSTEP(1), nr.F = CRPBLK.F;
    if (surfaceCreep()) {
      EPNWTC(nr, flow);
      if (nr.flag == 0 || nr.dp == 0.0) {
        CRPBLK.Q0 = CRPBLK.K0 = p.sy;
        return false;
      }
      dpPlastic = nr.dp;
      dp = nr.dp + nr.dEc;
      p.dEc = nr.dEc;
    } else {
      EPNWTI(nr, flow);  // without convergence: the one-step estimate below
      dp = dpPlastic = nr.flag == 1 ? nr.dp : dp;
    }
    if (nr.flag == 1) {
      newton = 1;
      stepped = true;
      *a.eps = nr.eps;
      p.sy = nr.sy, p.H = nr.H;
    }
  }
  if (!stepped) *a.eps += dp;
  // The return starts from the trial stress itself; the yield test left the relative
  // shear stress in its copy, which is not a stress of the point.
  for (int k = 0; k < n; ++k) a.stress[k] = p.trial[k];
  if (GETP.IGEOTP == 4) a.stress[2] = 0.0;
  RadialReturn r;
  r.dp = dp, r.dpPlastic = dpPlastic, r.seq = x.seq, r.Hk = p.H, r.G = G, r.sy = p.sy;
  r.s = x.s, r.stress = a.stress, r.deps = a.dplas, r.alpha = a.alpha;
  RADRET(r, n);
  if (a.mode == 3) return true;
  PlasticDirection pd;
  pd.stress = a.stress, pd.alpha = a.alpha, pd.dp = dp, pd.eps = *a.eps, pd.newton = newton;
  pd.flow = &flow, pd.d = p.d, pd.deps = a.dplas, pd.sy = p.sy, pd.H = p.H;
  PLDIRN(pd, n);
  p.sy = pd.sy, p.H = pd.H;
  if (EPRUN.CNSFLG == 1)
    EPTANG(x.seq, p.H, G, p.sy, dp, ELPBLK.NU, x.s, a.D, n);
  else
    EPTANC(p.De, p.d, a.stress, G, p.sy, p.H, x.rp, x.re, a.D, n);
  creepStrain(a, p);
  return true;
}

}  // namespace

void EPNWTI(NewtonReturn& n, const FlowArgs& flow) {
  const double G2 = 2.0 * n.G;
  double x = kSqrt32 * n.dp;
  double r = kSqrt23 * (n.qtr - n.sy) - G2 * x;
  double H = n.H;
  n.flag = 0;
  for (int pass = 1; pass <= kNewtonPasses; ++pass) {
    x -= r / (-(1.0 + 0.333333333333333 / n.G * H) * G2);
    const double eT = kSqrt23 * x + n.e0;
    double sy = 0.0, h = 0.0;
    flowAt(flow, eT, sy, h);
    H = h;
    r = kSqrt23 * n.qtr - kSqrt23 * sy - G2 * x;
    if (std::fabs(r) <= kNewtonTol) {
      n.eps = eT, n.H = h, n.dp = kSqrt23 * x, n.sy = sy, n.flag = 1;
      return;
    }
  }
}

void EPNWTC(NewtonReturn& n, const FlowArgs& flow) {
  const double G2 = 2.0 * n.G;
  double x = kSqrt32 * n.dp;
  double dEc = surfaceRate(n.sy, n.e0, flow) * n.DT;
  double r = kSqrt23 * (n.qtr - n.sy) - G2 * x - kSqrt32 * G2 * dEc;
  double H = n.H, sy = n.sy;
  n.flag = 0;
  for (int pass = 1; pass <= kNewtonPasses; ++pass) {
    if (CRPDAT.CRPMDL < 5) {
      double drk = 0.0;
      CRPDRV(CRPBLK.DRQ, drk, sy, sy, n.F);
    }
    x -= r / (-(CRPBLK.DRQ * H * n.DT * kSqrt32 * G2 + (1.0 + 0.333333333333333 / n.G * H) * G2));
    const double u = kSqrt23 * x, eT = u + n.e0;
    double h = 0.0;
    flowAt(flow, eT, sy, h);
    H = h;
    dEc = surfaceRate(sy, eT, flow) * n.DT;
    r = kSqrt23 * (n.qtr - sy) - G2 * x - kSqrt32 * G2 * dEc;
    if (std::fabs(r) <= kNewtonTol) {
      n.flag = 1;
      n.dp = 0.0;
      if (u > 0.0) n.sy = sy, n.H = h, n.dp = u;
      n.dEc = dEc;
      n.eps = n.e0 + n.dp + dEc;
      return;
    }
  }
}

void EPRETC(EpPoint& a) {
  const int n = a.nc;
  a.converged = 1;
  CreepPoint p;
  if (n == 4) ROTSTF(a.stress, IPKIN.WORKAC);
  for (int k = 0; k < n * n; ++k) a.D[k] = 0.0;
  p.H = materialRow(a.MATREC, MATCUR.CURMAT)(13);
  if (a.ipnum < 2) epElementValues(a);
  const ElasticConstants& ec = EPSTEP.EC;
  CRPBLK.F = EPSTEP.CRPF;
  double eS[6] = {};
  ELCOMP(ec.invE, ec.mnuE, ec.G, a.stress, eS, n);
  ELMATZ(ec.G, ec.lam, ec.lam2G, n, a.D);
  ELSTIF(ec.r11, ec.r12, ec.rG, eS, p.qT, n);
  THSUBS(a.deps, EPSTEP.DETH, p.de, n);
  const bool trn = HTTM.IPHASE() != 0;
  const bool elasticOnly = EPRUN.ELONLY(1) == 1 && EPRUN.ELONLY(2) == 1;
  FlowArgs flow{a.MATREC, a.TABDAT, a.TABDIR, 0.0, EPSTEP.TM, 0.0};
  double start[6] = {};
  if (!elasticOnly) {
    if (trn) *a.q2 = TRDILT(p.de, n);
    *a.ratlim = 0.0;
    *a.rate = 0.0;
    if (GETP.IGEOTP == 4) a.stress[2] = 0.0;
    if (!stateLaw()) {
      flowAt(flow, *a.eps, p.sy, p.H);
      p.c = 1.5 / (p.sy * p.sy);
    } else {
      const EpCreepStart cs = epCreepStart(a.stress, a.state, *a.eps, flow, n);
      CRPBLK.Q0 = cs.Q0, CRPBLK.K0 = cs.K0, CRPBLK.HC = cs.HC;
      const double q = CRPDAT.CRPMDL == 2 ? cs.Q0 : std::max(cs.Q0, cs.k);
      p.c = 1.5 / (q * q);
    }
    if (trn) {
      double dev[6] = {}, tp[6] = {};
      const double m = (a.stress[0] + a.stress[1] + a.stress[2]) * kThirdF;
      for (int k = 0; k < n; ++k) dev[k] = k < 3 ? a.stress[k] - m : a.stress[k];
      TRPLST(dev, p.de, tp, n);
      for (int k = 0; k < n; ++k) a.o3[k] = k < 3 ? tp[k] : 2.0 * tp[k];
    }
  }
  for (int k = 0; k < n; ++k) start[k] = a.stress[k];
  TRIALS(a.stress, ec.G, ec.lam, ec.lam2G, p.de, p.qT, EPSTEP.DT, p.trial, n);
  if (trn) PHELST(eS, EPSTEP.TM, p.trial, n);

  bool creepPositive = false;
  if (elasticOnly) {
    for (int k = 0; k < n; ++k) a.stress[k] = p.trial[k];
  } else {
    for (int k = 0; k < n; ++k) p.saved[k] = p.trial[k];
    YLDFUN(p.saved, a.alpha, p.c, p.y, p.De, n);
    if (!(p.y.f > 0.0) && (CRPDAT.CRPMDL == 0 || CRPDAT.CRPMDL == 1)) {
      // Elastic step: the trial stress itself (not the relative stress of the yield test).
      for (int k = 0; k < n; ++k) a.stress[k] = p.trial[k];
      if (GETP.IGEOTP == 4) a.stress[2] = 0.0;
    } else {
      ELMATX(ec.G, ec.lam, ec.lam2G, n, p.De);
      bool done = false;
      if (!stateLaw()) {
        if (p.y.f > 0.0) {
          done = plasticReturn(a, p, flow, start);
        } else {
          CRPBLK.Q0 = CRPBLK.K0 = p.sy;
        }
      }
      if (!done) {
        creepReturn(a, p, flow);
        creepStrain(a, p);
      }
      creepPositive = p.dEc > 0.0;
    }
  }
  if (n == 4) {
    ROTSTN(a.dplas);
    ROTSTN(a.deps);
    ROTSTB(a.stress, IPKIN.WORKAC);
    if (creepPositive) ROTSTN(a.creep);
  }
  for (int k = 0; k < 4; ++k) IPKIN.SIGNEW(k + 1) = a.stress[k];
  ELCOMP(ec.invE, ec.mnuE, ec.G, a.stress, a.o1, n);
  for (int k = 0; k < n; ++k) a.o2[k] = a.creep[k];
  if (GETP.IGEOTP == 4) a.o2[2] = -(a.o2[0] + a.o2[1]);
  *a.q1 = EPSTEP.DETH;
}

}  // namespace kal
