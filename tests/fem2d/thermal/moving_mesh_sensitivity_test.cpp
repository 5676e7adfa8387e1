// The design derivatives of the temperature terms of a run with deformation, each against the
// central difference of the same quantity along the design change: the nodes move along their
// design velocities (and the start temperatures along their derivatives). Rows: the element
// residual of the conduction and capacity (HTCSTF in a pass), the moving boundary edge of the
// convection and of a prescribed flux (EDGINTDW) and of radiation to the environment (EDGHTMDW),
// the interface conductance against a rigid die (SEGSMPDX, SEGWGTDX) and between meshes (HTCTP1DX,
// HTCTP2DX), the deformation heat (WRKHGN in a pass).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "fem2d/boundary/edge_kernels.h"
#include "fem2d/common/blocks.h"
#include "fem2d/common/optimisation_blocks.h"
#include "fem2d/contact/friction_terms.h"
#include "fem2d/contact/interface_elements.h"
#include "fem2d/material/blocks.h"
#include "fem2d/solver/skyline.h"
#include "fem2d/thermal/edge_integration.h"
#include "fem2d/thermal/heat_matrices.h"

namespace kal {
namespace {

constexpr int kMatWords = 120;

// Two elements of six nodes (a skewed strip), their design velocities, and the temperatures.
struct Strip {
  std::vector<double> rz = {0.2, 0, 1, 0, 2.1, 0, 0.2, 1, 1.1, 1.2, 2, 1};
  std::vector<double> dxy = {0.1, -0.2, 0.3, 0.1, -0.1, 0.2, 0.05, 0.15, -0.2, 0.1, 0.1, -0.3};
  std::vector<double> tn = {100, 120, 90, 80, 110, 95};
  std::vector<double> dt = {-3, 2, -1, 4, -2, 1};
  std::vector<double> dtn = {0.5, -0.2, 0.1, 0.3, -0.4, 0.2};
  std::vector<std::int32_t> elmcon = {1, 2, 5, 4, 2, 3, 6, 5};
  std::vector<std::int32_t> objtbl = std::vector<std::int32_t>(20, 0);
};

// The element arrays of the strip over a full profile of six equations; conductivity k and
// capacity c (material words 39 and 41).
struct HeatStrip {
  Strip s;
  std::vector<double> matrec = std::vector<double>(kMatWords, 0.0);
  std::vector<double> tabdat = {0.0};
  std::vector<std::int32_t> tabdir = {0, 0};
  std::vector<std::int32_t> eqn = {1, 2, 3, 4, 5, 6}, diag = {1, 2, 4, 7, 11, 16, 22};
  std::vector<std::int32_t> elmmat = {1, 1};
  std::vector<double> A = std::vector<double>(21), F = std::vector<double>(6),
                      cap = std::vector<double>(6);
  HeatStrip(double k, double c) {
    matrec[38] = k, matrec[40] = c;
    s.objtbl[3] = 1, s.objtbl[4] = 1, s.objtbl[5] = 6, s.objtbl[6] = 1, s.objtbl[7] = 2;
  }
  HeatElementArgs args(std::vector<double>& rz, std::vector<double>& tn, int igeo, double theta) {
    HeatElementArgs a;
    a.A = MatrixStore::profile(View<double>(A.data(), 1, 21), View<std::int32_t>(diag.data(), 1, 7),
                               6);
    a.F = View<double>(F.data(), 1, 6);
    a.NEQ = 6;
    a.RZ = View<double>(rz.data(), 2, 12);
    a.DT = View<double>(s.dt.data(), 1, 6);
    a.TN = View<double>(tn.data(), 1, 6);
    a.ELMCON = View<std::int32_t>(s.elmcon.data(), 4, 8);
    a.EQN = View<std::int32_t>(eqn.data(), 1, 6);
    a.CAP = View<double>(cap.data(), 1, 6);
    a.MATREC = View<double>(matrec.data(), kMatWords, kMatWords);
    a.TABDAT = View<double>(tabdat.data(), 1, 1);
    a.TABDIR = View<std::int32_t>(tabdir.data(), 1, 2);
    a.ELMMAT = View<std::int32_t>(elmmat.data(), 1, 2);
    a.OBJTBL = View<std::int32_t>(s.objtbl.data(), 20, 20);
    a.NUMOBJ = 1;
    a.NUMNP = 6;
    a.IGEOTP = igeo;
    a.THETA = theta;
    return a;
  }
  // The element part of the substep's residual, -K (TN + theta DT) - C DT / dt, with the
  // nodes moved by t along the design velocities and the start temperatures along theirs.
  std::vector<double> residual(double t, int igeo, double theta, double step) {
    std::vector<double> rz = s.rz, tn = s.tn, w(6);
    for (int i = 0; i < 12; ++i) rz[i] += t * s.dxy[i];
    for (int i = 0; i < 6; ++i) tn[i] += t * s.dtn[i];
    HTCSTF(args(rz, tn, igeo, theta));
    for (int i = 0; i < 6; ++i) w[i] = tn[i] + theta * s.dt[i], F[i] = 0.0;
    SKYMVP(View<double>(A.data(), 1, 21), View<double>(w.data(), 1, 6),
           View<double>(F.data(), 1, 6), View<std::int32_t>(diag.data(), 1, 7), 6, 2);
    std::vector<double> r(F);
    for (int i = 0; i < 6; ++i) r[i] -= cap[i] * s.dt[i] / step;
    return r;
  }
  // The pseudo-load of HTCSTF in a pass of a run with deformation.
  std::vector<double> pseudoLoad(int igeo, double theta, double step) {
    std::vector<double> rz = s.rz, tn = s.tn;
    HeatElementArgs a = args(rz, tn, igeo, theta);
    a.SENSDT = View<double>(s.dtn.data(), 1, 6);
    a.SENSXY = View<double>(s.dxy.data(), 2, 12);
    a.SENSDTS = step;
    std::fill(A.begin(), A.end(), 7.0);  // the pass leaves the matrix alone
    HTCSTF(a);
    for (double v : A) EXPECT_EQ(v, 7.0);
    return F;
  }
};

// The convective load of an edge with the matrix term of the increments U, and a flux load:
// F - theta S U + M q.
std::vector<double> edgeLoad(int igeo, const double* XY, const double* A, const double* TE,
                             const double* T0, const double* U, double q, double theta) {
  double S[3], F[2], P[3], G[2];
  EDGINT(igeo, XY, A, TE, TE, T0, S, F, theta);
  const double Q[2] = {q, q};
  EDGLOD(igeo, XY, Q, P, G);
  return {F[0] - theta * (S[0] * U[0] + S[1] * U[1]) + G[0],
          F[1] - theta * (S[1] * U[0] + S[2] * U[1]) + G[1]};
}

struct Row {
  std::string name;
  std::function<std::vector<double>(double)> value;  // the quantity at the design change t
  std::function<std::vector<double>()> derivative;   // its analytic derivative
};

std::vector<Row> rows() {
  std::vector<Row> r;
  for (int igeo : {2, 1})
    for (double theta : {1.0, 0.5}) {
      const std::string name = std::string("conduction and capacity, ") +
                               (igeo == 1 ? "axisymmetric" : "plane") + ", theta " +
                               std::to_string(theta);
      r.push_back({name,
                   [=](double t) { return HeatStrip(3.0, 5.0).residual(t, igeo, theta, 0.02); },
                   [=] { return HeatStrip(3.0, 5.0).pseudoLoad(igeo, theta, 0.02); }});
    }
  const double XY[4] = {0.3, 0.1, 1.2, 0.8}, dXY[4] = {0.2, -0.1, -0.3, 0.4};
  const double A[4] = {2.0, 3.0, 2.5, 4.0}, TE[2] = {20.0, 20.0}, T0[2] = {300.0, 250.0},
               U[2] = {-5.0, 3.0};
  for (int igeo : {2, 1})
    for (double q : {0.0, 7.0}) {
      const std::string name = std::string("moving edge, ") +
                               (igeo == 1 ? "axisymmetric" : "plane") +
                               (q != 0.0 ? ", with flux" : "");
      r.push_back({name,
                   [=](double t) {
                     double xy[4];
                     for (int i = 0; i < 4; ++i) xy[i] = XY[i] + t * dXY[i];
                     return edgeLoad(igeo, xy, A, TE, T0, U, q, 0.5);
                   },
                   [=] {
                     double F[2] = {0.0, 0.0};
                     const double Q[2] = {q, q};
                     EDGINTDW(igeo, XY, dXY, A, TE, TE, T0, U, Q, F, 0.5);
                     return std::vector<double>{F[0], F[1]};
                   }});
    }
  // The moving edge radiating to the environment (emissivity times the Stefan-Boltzmann
  // constant per node, absolute temperatures by the units' offset).
  for (int igeo : {2, 1})
    for (double theta : {1.0, 0.5}) {
      const double E[2] = {0.4e-8, 0.7e-8}, TR[4] = {20.0, 20.0, 60.0, 60.0},
                   T1[2] = {T0[0] + U[0], T0[1] + U[1]};
      const std::string name = std::string("moving radiating edge, ") +
                               (igeo == 1 ? "axisymmetric" : "plane") + ", theta " +
                               std::to_string(theta);
      r.push_back({name,
                   [=](double t) {
                     double xy[4], F[2] = {0.0, 0.0};
                     for (int i = 0; i < 4; ++i) xy[i] = XY[i] + t * dXY[i];
                     EDGHTM(igeo, xy, E, theta, TR, T0, T1, F, 0.0, nullptr, 0.0);
                     return std::vector<double>{F[0], F[1]};
                   },
                   [=] {
                     double F[2] = {0.0, 0.0};
                     EDGHTMDW(igeo, XY, dXY, E, theta, TR, T0, T1, F);
                     return std::vector<double>{F[0], F[1]};
                   }});
    }
  // The interface conductance against a rigid die: a slave segment (Simpson's rule of h N N^T,
  // the die's reference node third) and the weight of a slave node between its neighbours.
  for (bool radial : {false, true}) {
    const double P1[2] = {0.4, 0.2}, P2[2] = {1.1, 0.5}, dP1[2] = {0.3, -0.2}, dP2[2] = {-0.1, 0.4};
    const double Va[3] = {1.0, 0.0, -1.0}, Vb[3] = {0.0, 1.0, -1.0};
    const std::string geo = radial ? "axisymmetric" : "plane";
    r.push_back({"segment on a rigid die, " + geo,
                 [=](double t) {
                   const double a[2] = {P1[0] + t * dP1[0], P1[1] + t * dP1[1]},
                                b[2] = {P2[0] + t * dP2[0], P2[1] + t * dP2[1]};
                   std::vector<double> K(6, 0.0);
                   SEGSMP(K.data(), Va, Vb, 3, 2.5, a, b, radial);
                   return K;
                 },
                 [=] {
                   std::vector<double> dK(6, 0.0);
                   SEGSMPDX(dK.data(), Va, Vb, 3, 2.5, P1, P2, dP1, dP2, radial);
                   return dK;
                 }});
    r.push_back({"node on a rigid die, " + geo,
                 [=](double t) {
                   return std::vector<double>{SEGWGT(P1[0] + t * dP1[0], P1[1] + t * dP1[1],
                                                     P2[0] + t * dP2[0], P2[1] + t * dP2[1],
                                                     radial)};
                 },
                 [=] { return std::vector<double>{SEGWGTDX(P1, P2, dP1, dP2, radial)}; }});
  }
  // The interface conductance between meshes: a slave node on a master segment (weight w
  // changing by dw) and a slave segment on a master segment, the points moving apart.
  {
    const double P[8] = {0.42, 0.51, 0.1, 0.48, 0.95, 0.55, 1.3, 0.6},
                 dP[8] = {0.2, -0.1, -0.3, 0.05, 0.1, 0.2, -0.15, 0.3};
    r.push_back({"node on a meshed segment",
                 [=](double t) {
                   double p[6], K[6];
                   for (int i = 0; i < 6; ++i) p[i] = P[i] + t * dP[i];
                   HTCTP1(3.0, 0.7 + t * 0.4, p, K);
                   return std::vector<double>(K, K + 6);
                 },
                 [=] {
                   double dK[6];
                   HTCTP1DX(3.0, 0.7, 0.4, P, dP, dK);
                   return std::vector<double>(dK, dK + 6);
                 }});
    for (bool radial : {false, true}) {
      // The slave segment (points 1, 2) over the master segment (points 3, 4).
      const double Q[8] = {0.3, 0.5, 0.9, 0.52, 0.1, 0.49, 1.2, 0.51};
      r.push_back(
          {std::string("segment on a meshed segment, ") + (radial ? "axisymmetric" : "plane"),
           [=](double t) {
             double p[8], K[10];
             for (int i = 0; i < 8; ++i) p[i] = Q[i] + t * dP[i];
             HTCTP2(3.0, cnp::segmentOnSegment, p, 4, radial, K);
             return std::vector<double>(K, K + 10);
           },
           [=] {
             double dK[10];
             HTCTP2DX(3.0, Q, dP, radial, dK);
             return std::vector<double>(dK, dK + 10);
           }});
    }
  }
  // A slave segment on a run of three master segments (the breakpoints at the inner master
  // nodes), every point moving.
  for (bool radial : {false, true}) {
    const double Q[12] = {0.3, 0.5, 1.4, 0.52, 0.1, 0.49, 0.6, 0.5, 1.1, 0.53, 1.7, 0.51};
    const double dQ[12] = {0.2, -0.1, -0.3, 0.05, 0.1, 0.2, -0.15, 0.3, 0.25, -0.2, 0.1, 0.1};
    r.push_back(
        {std::string("segment on a run of master segments, ") + (radial ? "axisymmetric" : "plane"),
         [=](double t) {
           double p[12], K[21];
           for (int i = 0; i < 12; ++i) p[i] = Q[i] + t * dQ[i];
           HTCTP2(3.0, cnp::segmentOnRun, p, 6, radial, K);
           return std::vector<double>(K, K + 21);
         },
         [=] {
           double dK[21];
           HTCTP3DX(3.0, Q, dQ, 6, radial, dK);
           return std::vector<double>(dK, dK + 21);
         }});
  }
  // The deformation heat of the strip, its rate and flow stress along their sensitivities.
  r.push_back({"deformation heat, axisymmetric",
               [](double t) {
                 Strip s;
                 std::vector<double> sigma = {10.0, 12.0}, rate = {0.5, 0.3}, q(6, 0.0);
                 const double drate[2] = {-0.3, 0.6}, dstrain[2] = {0.4, -0.7};
                 for (int i = 0; i < 12; ++i) s.rz[i] += t * s.dxy[i];
                 for (int e = 0; e < 2; ++e) {
                   rate[e] += t * drate[e];
                   sigma[e] += t * (5.0 * drate[e] + 2.0 * dstrain[e]);
                 }
                 s.objtbl[1] = 1, s.objtbl[6] = 1, s.objtbl[7] = 2;
                 std::vector<double> objrec = {0, 0, 0.01, 0, 0};
                 WRKHGN(View<double>(q.data(), 1, 6), View<double>(sigma.data(), 1, 2),
                        View<double>(rate.data(), 1, 2), View<double>(s.rz.data(), 2, 12),
                        View<std::int32_t>(s.objtbl.data(), 20, 20),
                        View<std::int32_t>(s.elmcon.data(), 4, 8),
                        View<double>(objrec.data(), 5, 5), 1, 1, 1.0);
                 return q;
               },
               [] {
                 Strip s;
                 std::vector<double> sigma = {10.0, 12.0}, rate = {0.5, 0.3}, q(6, 0.0);
                 s.objtbl[1] = 1, s.objtbl[6] = 1, s.objtbl[7] = 2;
                 std::vector<double> objrec = {0, 0, 0.01, 0, 0};
                 // Nodal rows of 7 (design velocities in 1, 2, the heat in 7); element rows
                 // (dstrain, drate); the coefficients R1 = 5, R2 = 2.
                 std::vector<double> sennod(42, 0.0), senelm = {0.4, -0.3, -0.7, 0.6}, ec(38, 0.0);
                 for (int n = 0; n < 6; ++n)
                   sennod[7 * n] = s.dxy[2 * n], sennod[7 * n + 1] = s.dxy[2 * n + 1];
                 for (int e = 0; e < 2; ++e) ec[19 * e] = 5.0, ec[19 * e + 1] = 2.0;
                 const DeformationHeatDesign d{View<double>(sennod.data(), 7, 42),
                                               View<double>(senelm.data(), 2, 4),
                                               View<double>(ec.data(), 19, 38)};
                 WRKHGN(View<double>(q.data(), 1, 6), View<double>(sigma.data(), 1, 2),
                        View<double>(rate.data(), 1, 2), View<double>(s.rz.data(), 2, 12),
                        View<std::int32_t>(s.objtbl.data(), 20, 20),
                        View<std::int32_t>(s.elmcon.data(), 4, 8),
                        View<double>(objrec.data(), 5, 5), 1, 1, 1.0, &d);
                 for (double v : q) EXPECT_EQ(v, 0.0);  // the heat itself is not added
                 std::vector<double> dq(6);
                 for (int n = 0; n < 6; ++n) dq[n] = sennod[7 * n + 6];
                 return dq;
               }});
  return r;
}

TEST(MovingMeshSensitivity, AnalyticDerivativesMatchCentralDifferences) {
  const SmtpBlock smtp = SMTP;
  const PtypBlock ptyp = PTYP;
  SMTP = {};
  SMTP.IRUNTP = 1;  // a run with deformation
  PTYP.FLWCOF(1) = 0.9;
  for (const Row& row : rows()) {
    SCOPED_TRACE(row.name);
    OPTIM1 = {};
    const double h = 1e-5;
    const std::vector<double> up = row.value(h), down = row.value(-h);
    OPTIM1.IOPT(3) = 1;
    OPTIM1.IOPT(4) = 1;
    OPTIM1.ISENS = 1;
    OPTIM1.IDV = 1;
    const std::vector<double> d = row.derivative();
    OPTIM1 = {};
    ASSERT_EQ(d.size(), up.size());
    double scale = 0.0;
    for (std::size_t i = 0; i < d.size(); ++i) scale = std::max(scale, std::fabs(d[i]));
    ASSERT_GT(scale, 0.0);
    for (std::size_t i = 0; i < d.size(); ++i) {
      const double fd = (up[i] - down[i]) / (2.0 * h);
      EXPECT_NEAR(d[i], fd, 1e-6 * std::max(std::fabs(fd), 1e-3 * scale)) << "entry " << i + 1;
    }
  }
  SMTP = smtp;
  PTYP = ptyp;
}

}  // namespace
}  // namespace kal
