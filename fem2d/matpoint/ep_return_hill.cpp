// EPRETH: rate-independent return with Hill's quadratic yield function, isotropic and
// kinematic (Armstrong-Frederick or linear) hardening and the consistent tangent.
#include <cmath>

#include "fem2d/common/blocks.h"
#include "fem2d/common/driver_blocks.h"
#include "fem2d/common/plasticity_blocks.h"
#include "fem2d/material/blocks.h"
#include "fem2d/matpoint/creep.h"
#include "fem2d/matpoint/ep_kernels.h"
#include "fem2d/matpoint/ep_returns.h"
#include "fem2d/matpoint/ep_step.h"

namespace kal {

namespace {

// Relative tolerance for both f / sy^2 and the last multiplier change over the total. Since f is a
// difference of squares, 1e-12 corresponds to about 5e-13 in the stress itself.
constexpr double kYieldTol = 1e-12;
constexpr int kMaxPass = 300;

// Hill coefficients and the elastic operators of the point.
struct Hill {
  // With these defaults phi is the squared von Mises stress: a single normal stress of 100 gives
  // 10000, a shear of 100 in x[3] gives 3 x 100^2 = 30000.
  double F = 0.5, G = 0.5, H = 0.5, L = 3.0, M = 3.0, N = 3.0;
  double a = 0, b = 0, b3 = 0, mu = 0;  // stiffness: diagonal, 1-2 coupling, 3 coupling
  double ci = 0, cn = 0, cn3 = 0;       // compliance: diagonal, 1-2, with 3
  bool ps = false;

  // The coefficient of x[0]^2 stands as 1 where Hill's form has G + H, so the coefficients must
  // come scaled to G + H = 1. The result is a squared stress and is compared with sy^2, not sy.
  double phi(const double* x) const {
    return x[0] * x[0] + (F + H) * x[1] * x[1] + (F + G) * x[2] * x[2] - 2 * H * x[0] * x[1] -
           2 * G * x[0] * x[2] - 2 * F * x[1] * x[2] + L * x[3] * x[3] + M * x[4] * x[4] +
           N * x[5] * x[5];
  }
  // Equals 2 P x for the matrix P of inverse(). Because phi is quadratic, grad . x = 2 phi. The
  // shear terms come out as engineering strains, which is what stiff() and comply() work with.
  void grad(const double* x, double* n) const {
    n[0] = 2 * (x[0] - H * x[1] - G * x[2]);
    n[1] = 2 * ((F + H) * x[1] - H * x[0] - F * x[2]);
    n[2] = 2 * ((F + G) * x[2] - G * x[0] - F * x[1]);
    n[3] = 2 * L * x[3], n[4] = 2 * M * x[4], n[5] = 2 * N * x[5];
  }
  void stiff(const double* v, double* out) const {
    out[0] = a * v[0] + b * v[1] + b3 * v[2];
    out[1] = b * v[0] + a * v[1] + b3 * v[2];
    out[2] = b3 * v[0] + b3 * v[1] + a * v[2];
    for (int k = 3; k < 6; ++k) out[k] = mu * v[k];
  }
  void comply(const double* v, double* out) const {
    out[0] = ci * v[0] + cn * v[1] + cn3 * v[2];
    out[1] = cn * v[0] + ci * v[1] + cn3 * v[2];
    out[2] = cn3 * v[0] + cn3 * v[1] + ci * v[2];
    for (int k = 3; k < 6; ++k) out[k] = v[k] / mu;
  }
  // Xi = (compliance + s P)^-1: normal block by cofactors (unit row and column 3 under
  // plane stress), shears by reciprocals.
  void inverse(double s, double X[3][3], double Xs[3]) const {
    double A[3][3] = {{ci + s, cn - s * H, cn3 - s * G},
                      {cn - s * H, ci + s * (F + H), cn3 - s * F},
                      {cn3 - s * G, cn3 - s * F, ci + s * (F + G)}};
    if (ps) A[0][2] = A[2][0] = A[1][2] = A[2][1] = 0.0, A[2][2] = 1.0;
    const double c00 = A[1][1] * A[2][2] - A[1][2] * A[2][1];
    const double c01 = A[1][2] * A[2][0] - A[1][0] * A[2][2];
    const double c02 = A[1][0] * A[2][1] - A[1][1] * A[2][0];
    const double det = A[0][0] * c00 + A[0][1] * c01 + A[0][2] * c02;
    X[0][0] = c00 / det, X[0][1] = c01 / det, X[0][2] = c02 / det;
    X[1][1] = (A[0][0] * A[2][2] - A[0][2] * A[2][0]) / det;
    X[1][2] = (A[0][2] * A[1][0] - A[0][0] * A[1][2]) / det;
    X[2][2] = (A[0][0] * A[1][1] - A[0][1] * A[1][0]) / det;
    X[1][0] = X[0][1], X[2][0] = X[0][2], X[2][1] = X[1][2];
    const double w[3] = {L, M, N};
    for (int k = 0; k < 3; ++k) Xs[k] = 1.0 / (1.0 / mu + s * w[k]);
  }
};

double dot(const double* x, const double* y) {
  double s = 0.0;
  for (int k = 0; k < 6; ++k) s += x[k] * y[k];
  return s;
}

void apply(const double X[3][3], const double Xs[3], const double* v, double* out) {
  for (int i = 0; i < 3; ++i) out[i] = X[i][0] * v[0] + X[i][1] * v[1] + X[i][2] * v[2];
  for (int k = 0; k < 3; ++k) out[3 + k] = Xs[k] * v[3 + k];
}

Hill hillOf(const ElasticConstants& ec, double nu) {
  Hill h;
  if (ANISO.IANISO == 1) {
    h.F = ANISO.ANICOF(1), h.G = ANISO.ANICOF(2), h.H = ANISO.ANICOF(3);
    // The input holds N, M, L in this order while phi puts L on x[3], so the one shear of a
    // four-component point is weighted by ANICOF(6).
    h.N = ANISO.ANICOF(4), h.M = ANISO.ANICOF(5), h.L = ANISO.ANICOF(6);
  }
  h.ps = GETP.IGEOTP == 4;
  h.mu = ec.G;
  h.ci = ec.invE, h.cn = ec.mnuE, h.cn3 = h.ps ? 0.0 : ec.mnuE;
  if (h.ps) {
    // Stiffness condensed for zero stress in direction 3; 2G / (1 - nu) is the same as E / (1 -
    // nu^2). With nu = 0.3, a is 2.857 G and b is 0.857 G.
    h.a = 2 * ec.G / (1 - nu), h.b = 2 * ec.G * nu / (1 - nu), h.b3 = 0.0;
  } else {
    h.a = ec.lam2G, h.b = ec.lam, h.b3 = ec.lam;
  }
  return h;
}

// Kinematic hardening words of the point.
struct Kinematic {
  double Hk = 0, g = 0, s0 = 0;
  bool model1 = false;
  // Under monotonic load the back stress carries (Hk/g)(1 - exp(-g p)), and what is left of the
  // flow stress is the size of the surface: sf 300, Hk 1000, g 10 and p 0.1 leave 300 - 63.2 =
  // 236.8. With CKIN zero the size stays at s0 however large p gets. The test on g also keeps it
  // out of the divisor.
  double yield(double sf, double p) const {
    if (!model1) return sf;
    if (EPRUN.CKIN == 0.0) return s0;
    if (g == 0.0) return sf;
    return sf - (Hk / g) * (1.0 - std::exp(-g * p));
  }
  // d sy / dp for the flow-curve slope h.
  double slope(double h, double p) const {
    if (!model1) return h;
    if (EPRUN.CKIN == 0.0) return 0.0;
    if (g == 0.0) return h;
    return h - Hk * std::exp(-g * p);
  }
};

}  // namespace

void EPRETH(EpPoint& a) {
  const int n = a.nc;
  a.converged = 1;
  // EPSTEP is filled at the first point only and then shared, so point 1 of an element must be run
  // before its points 2 to 4.
  if (a.ipnum < 2) epElementValues(a);
  const ElasticConstants& ec = EPSTEP.EC;
  const bool ps = GETP.IGEOTP == 4;
  const bool trn = HTTM.IPHASE() != 0;

  // Start stress in the unrotated frame, its elastic strain and temperature-rate stress.
  double e0[6] = {}, kT[6] = {}, de[6] = {}, dev[6] = {};
  if (n == 4) ROTSTF(a.stress, IPKIN.WORKAC);
  // The fills below write only the normal block and the shear diagonal; the other entries keep
  // this zero.
  for (int k = 0; k < n * n; ++k) a.D[k] = 0.0;
  ELCOMP(ec.invE, ec.mnuE, ec.G, a.stress, e0, n);
  ELSTIF(ec.r11, ec.r12, ec.rG, e0, kT, n);
  THSUBS(a.deps, EPSTEP.DETH, de, n);

  const double p0 = *a.eps;
  FlowArgs flow{a.MATREC, a.TABDAT, a.TABDIR, 0.0, EPSTEP.TM, 0.0};
  double sy0 = 0.0, h = 0.0;
  const bool elasticOnly = EPRUN.ELONLY(1) == 1 && EPRUN.ELONLY(2) == 1;
  EpCreepStart creepStart;
  if (!elasticOnly) {
    *a.q2 = 0.0;
    if (trn) *a.q2 = TRDILT(de, n);
    // A rate-dependent flow stress is taken at the element's mean effective strain rate.
    *a.rate = DRVSW.ICNVR2 == 1 ? a.elementRate : 0.0;
    // A point without plastic strain so far takes its flow stress at rate zero, whatever the
    // element mean is.
    if (p0 == 0.0) *a.rate = 0.0;
    flow.rate = *a.rate;
    if (ps && trn) a.stress[2] = 0.0;
    *a.ratlim = 0.0;
    if (CRPDAT.CRPMDL == 1 || CRPDAT.CRPMDL == 2) {
      creepStart = epCreepStart(a.stress, a.state, p0, flow, n);
    } else {
      flowAt(flow, p0, sy0, h);
      creepStart.Q0 = creepStart.K0 = sy0;
    }
    const double mean = (a.stress[0] + a.stress[1] + a.stress[2]) / 3.0;
    for (int k = 0; k < n; ++k) dev[k] = k < 3 ? a.stress[k] - mean : a.stress[k];
    for (int k = 0; k < n; ++k) a.o3[k] = 0.0;
    if (trn) {
      TRPLST(dev, de, a.o3, n);
      for (int k = 3; k < n; ++k) a.o3[k] *= 2.0;
    }
  }

  Hill hill = hillOf(ec, ELPBLK.NU);
  double alpha[6] = {};
  // Work on a copy: a.alpha is overwritten only in the write-back.
  for (int k = 0; k < n; ++k) alpha[k] = a.alpha[k];
  if (ps) alpha[2] = 0.0;

  Kinematic kin;
  kin.model1 = MATCUR.EPMODL == 1;
  if (kin.model1) {
    double sfT0, sfT1, hh;
    FlowArgs at = flow;
    at.temp = EPSTEP.T0;
    flowAt(at, p0, sfT0, hh);
    at.temp = EPSTEP.T1;
    flowAt(at, p0, sfT1, hh);
    flowAt(flow, 0.0, kin.s0, hh);
    // Heating that lowers the flow stress shrinks the back stress in proportion: a drop from 300
    // to 270 scales alpha by 0.9. Cooling leaves it as it is.
    if (EPSTEP.DT > 0.0 && sfT1 < sfT0)
      for (int k = 0; k < 6; ++k) alpha[k] *= sfT1 / sfT0;
  } else {
    for (int k = 0; k < 6; ++k) alpha[k] = 0.0;
  }

  // Elastic trial.
  double start[6] = {}, trial[6] = {};
  for (int k = 0; k < n; ++k) start[k] = a.stress[k];
  if (trn) PHELST(e0, EPSTEP.TM, start, n);
  TRIALS(start, ec.G, ec.lam, ec.lam2G, de, kT, EPSTEP.DT, trial, n);
  if (ps) trial[2] = 0.0;

  double xi[6], sig[6];
  for (int k = 0; k < 6; ++k) xi[k] = trial[k] - alpha[k], sig[k] = trial[k];
  double phi = hill.phi(xi);
  double sf = 0.0;
  flowAt(flow, p0, sf, h);
  if (kin.model1 && EPRUN.CKIN != 0.0) {
    kin.Hk = EPRUN.CKIN, kin.g = EPRUN.GKIN;
  }
  double sy = kin.yield(sf, p0);
  double f = phi - sy * sy;
  bool creepPositive = false;
  if (CRPDAT.CRPMDL != 0 && !elasticOnly)
    creepPositive = epCreepOfTrial(a, creepStart, trial, flow);
  if (ps) hill.F = hill.G = 0.0;

  double p = p0;
  // Written as a negated "less than" so that a NaN in the trial counts as plastic. It then fails
  // every convergence test below and comes out as not converged, instead of passing for an elastic
  // step.
  const bool plastic = !elasticOnly && !(f / (sy * sy) < kYieldTol);
  if (!plastic) {
    for (int i = 1; i <= 3; ++i)
      for (int j = 1; j <= 3; ++j)
        mat(a.D, n, i, j) = i == j ? hill.a : (i == 3 || j == 3 ? hill.b3 : hill.b);
    for (int k = 4; k <= n; ++k) mat(a.D, n, k, k) = hill.mu;
  } else {
    // Closest-point projection.
    if (kin.model1) {
      // Without a positive CKIN the modulus is the share BKIN of the flow-curve slope at p0, held
      // fixed through the iteration, and there is no recovery term.
      kin.Hk = EPRUN.CKIN > 0.0 ? EPRUN.CKIN : EPRUN.BKIN * h;
      kin.g = EPRUN.CKIN > 0.0 ? EPRUN.GKIN : 0.0;
    }
    const double Hk = kin.Hk, g = kin.g;
    double dl = 0.0, dm = 0.0, cPrev = 0.0, nv[6], Dnv[6];
    double X[3][3], Xs[3];
    bool done = false;
    for (int pass = 0; pass <= kMaxPass; ++pass) {
      hill.grad(xi, nv);
      hill.stiff(nv, Dnv);
      const double c = 2.0 * dot(nv, xi);
      const double kinTerm = Hk * c + 4.0 * h * sy * sy - 2.0 * g * sy * dot(nv, alpha);
      double ds[6];
      if (pass == 0) {
        // First step along the trial normal. For von Mises without hardening, with a trial stress
        // of 300, sy 200 and G 80000: f = 50000, n.Dn = 12 G 300^2 = 8.64e10, dm = 5.8e-7, so the
        // plastic strain 2 dm sy is 2.3e-4. The exact value is 100 / (3 G) = 4.2e-4, which the
        // later passes reach.
        dm = f / (dot(nv, Dnv) + kinTerm);
        for (int k = 0; k < 6; ++k) ds[k] = dm * Dnv[k];
      } else {
        double r[6], Cr[6], Xn[6], rhs[6];
        // r is the distance of sig from trial - dl D n. Setting the linearised r to zero and
        // multiplying by the compliance gives ds = X (Cr + dm n); putting that into the linearised
        // f = 0 gives dm. Both conditions are therefore driven to zero together.
        for (int k = 0; k < 6; ++k) r[k] = sig[k] - trial[k] + dl * Dnv[k];
        const double beta = 1.0 / (1.0 + dl * Hk * cPrev / sy);
        hill.inverse(2.0 * beta * dl, X, Xs);
        hill.comply(r, Cr);
        apply(X, Xs, nv, Xn);
        dm = (f - dot(Cr, Xn)) / (dot(nv, Xn) + kinTerm);
        for (int k = 0; k < 6; ++k) rhs[k] = Cr[k] + dm * nv[k];
        apply(X, Xs, rhs, ds);
      }
      cPrev = c;
      double da[6];
      const double root = std::sqrt(phi);
      for (int k = 0; k < 6; ++k) {
        // 2 dm sy is the plastic strain of this pass. The back stress grows by Hk times it along
        // xi and, when CKIN is set, recovers by g times it along alpha.
        da[k] = 2.0 * dm * sy * Hk * xi[k] / root;
        if (EPRUN.CKIN != 0.0) da[k] -= 2.0 * dm * sy * g * alpha[k];
      }
      if (ps) da[2] = 0.0;
      dl += dm;
      // On pass 0 dl equals dm, so a positive first step gives q = 1 and at least one correcting
      // pass follows.
      const double q = dl > 0.0 ? dm / dl : 0.0;
      for (int k = 0; k < 6; ++k) sig[k] -= ds[k], alpha[k] += da[k];
      if (ps) sig[2] = alpha[2] = 0.0;
      for (int k = 0; k < 6; ++k) xi[k] = sig[k] - alpha[k];
      phi = hill.phi(xi);
      // n.xi = 2 phi = 2 sy^2 on the surface, so the strain that does the same plastic work is 2
      // dl sy. The sy used here is that of the previous pass; the two agree once the passes
      // settle.
      p = p0 + 2.0 * dl * sy;
      flowAt(flow, p, sf, h);
      sy = kin.yield(sf, p);
      f = phi - sy * sy;
      // Converged on both sides of the surface: an iterate that overshoots into the
      // elastic region (f < 0) or a multiplier still falling (q < 0) is not a solution.
      if (std::fabs(f / (sy * sy)) <= kYieldTol && std::fabs(q) <= kYieldTol) {
        hill.grad(xi, nv);
        for (int k = 0; k < n; ++k) a.dplas[k] = dl * nv[k];
        // Plastic flow keeps the volume, which gives the thickness strain under plane stress.
        if (ps) a.dplas[2] = -(a.dplas[0] + a.dplas[1]);
        done = true;
        break;
      }
    }
    // After a failure only the plastic strain goes back to p0. The last iterate still runs through
    // the tangent and the write-back, so the stress and D are meaningful only while a.converged is
    // 1.
    if (!done) {
      p = p0;
      a.converged = 0;
      reportNoConvergence("EPRETH", a.ipnum);
    }
    // Consistent tangent of the projection.
    double Xn[6];
    const double c = 2.0 * dot(nv, xi);
    const double beta = 1.0 / (1.0 + dm * Hk * cPrev / sy);
    hill.inverse(2.0 * beta * dl, X, Xs);
    apply(X, Xs, nv, Xn);
    // The yield stress moves with p = p0 + 2 dl sy(p), so d sy^2 / d dl carries the factor
    // 1 / (1 - 2 dl sy'), which makes the tangent the exact derivative of the return.
    const double slope = kin.slope(h, p);
    // From dp = 2 sy d dl + 2 dl slope dp follows dp / d dl = 2 sy / (1 - 2 dl slope). With slope
    // 1000 and dl 1e-5 the divisor is 0.98, which raises this term by two percent.
    const double hard = 4.0 * slope * sy * sy / (1.0 - 2.0 * dl * slope);
    const double den = dot(nv, Xn) + Hk * c + hard - 2.0 * g * sy * dot(nv, alpha);
    for (int i = 1; i <= 3; ++i)
      for (int j = 1; j <= 3; ++j)
        mat(a.D, n, i, j) = X[i - 1][j - 1] - Xn[i - 1] * Xn[j - 1] / den;
    for (int k = 4; k <= n; ++k) mat(a.D, n, k, k) = Xs[k - 4] - Xn[k - 1] * Xn[k - 1] / den;
    if (ps) mat(a.D, n, 1, 3) = mat(a.D, n, 3, 1) = mat(a.D, n, 2, 3) = mat(a.D, n, 3, 2) = 0.0;
  }

  // Write-back.
  IPKIN.DOUT33 = mat(a.D, n, 3, 3);
  for (int k = 0; k < n; ++k) a.stress[k] = sig[k], a.alpha[k] = kin.model1 ? alpha[k] : 0.0;
  *a.eps = p;
  epRotateBack(a, creepPositive);
  double cs[6] = {}, full[6] = {};
  for (int k = 0; k < n; ++k) full[k] = a.stress[k];
  // The stress is in the current frame by now, so the elastic strain and SIGNEW are in that frame
  // too. The compliance is isotropic and needs no rotation of its own.
  hill.comply(full, cs);
  for (int k = 0; k < n; ++k) a.o1[k] = cs[k];
  for (int k = 0; k < 4; ++k) IPKIN.SIGNEW(k + 1) = a.stress[k];
  *a.q1 = EPSTEP.DETH;
  for (int k = 0; k < n; ++k) a.o2[k] = a.creep[k];
  if (ps) a.o2[2] = -(a.o2[0] + a.o2[1]);
}

}  // namespace kal
