// Element matrices of the temperature system against hand-computed values: the unit square
// in plane and axisymmetric geometry, the centre gradient, the deformation heat of one
// element, the time integration of an assembled matrix and the property mixing.
#include "fem2d/thermal/heat_matrices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "fem2d/common/blocks.h"
#include "fem2d/common/optimisation_blocks.h"
#include "fem2d/material/blocks.h"
#include "fem2d/thermal/property_mixing.h"
#include "tests/support/stop_capture.h"

namespace kal {
namespace {

const double kUnitSquare[8] = {0, 0, 1, 0, 1, 1, 0, 1};

void setProperties(double k, double c) {
  PTYT = {};
  PTYT.CONDK = k;
  PTYT.HEATCP = c;
  SMTP = {};
}

TEST(HeatElement, UnitSquarePlaneGivesTheTextbookConductionAndCapacity) {
  setProperties(1.0, 1.0);
  double KE[10], FE[4], CE[4];
  HTCELM(kUnitSquare, KE, FE, CE, 1.0, 2, 1, 1);
  const double row1[4] = {2.0 / 3.0, -1.0 / 6.0, -1.0 / 3.0, -1.0 / 6.0};
  for (int d = 0; d < 4; ++d) EXPECT_NEAR(KE[d], row1[d], 1e-12) << d;
  // The rest of the packed triangle: (2,2), (2,3), (2,4), (3,3), (3,4), (4,4).
  const double rest[6] = {2.0 / 3.0, -1.0 / 6.0, -1.0 / 3.0, 2.0 / 3.0, -1.0 / 6.0, 2.0 / 3.0};
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(KE[4 + i], rest[i], 1e-12) << i;
  for (int n = 0; n < 4; ++n) {
    EXPECT_NEAR(CE[n], 0.25, 1e-12);
    EXPECT_EQ(FE[n], 0.0);
  }
}

TEST(HeatElement, PropertiesScaleTheMatricesAndDensityScalesTheCapacity) {
  setProperties(45.0, 3.6e6);
  double KE[10], FE[4], CE[4];
  HTCELM(kUnitSquare, KE, FE, CE, 1.0, 2, 1, 1);
  EXPECT_NEAR(KE[0], 45.0 * 2.0 / 3.0, 1e-10);
  EXPECT_NEAR(CE[0], 3.6e6 / 4.0, 1e-6);
  // A porous element (density 0.8): k times the porosity factor, c times the density.
  HTCELM(kUnitSquare, KE, FE, CE, 0.8, 2, 1, 1);
  const double s = std::pow(0.2, double(0.3333333432674408f));
  const double F = 1.0 / ((1.0 + s / ((1.0 - s * s) * (1.0 - s))) * (1.0 - s));
  EXPECT_NEAR(KE[0], 45.0 * F * 2.0 / 3.0, 1e-10);
  EXPECT_NEAR(CE[0], 0.8 * 3.6e6 / 4.0, 1e-6);
  // The two switches turn the porosity factor and the density scaling off.
  PTYT.ICONDA = 1;
  PTYT.IHCAPA = 1;
  HTCELM(kUnitSquare, KE, FE, CE, 0.8, 2, 1, 1);
  EXPECT_NEAR(KE[0], 30.0, 1e-10);
  EXPECT_NEAR(CE[0], 9.0e5, 1e-6);
}

TEST(HeatElement, AxisymmetricTermsAreWeightedByTheRadius) {
  setProperties(1.0, 1.0);
  const double ring[8] = {1, 0, 2, 0, 2, 1, 1, 1};
  double KE[10], FE[4], CE[4];
  HTCELM(ring, KE, FE, CE, 1.0, 1, 1, 1);
  // Total capacity = integral of r over the square = 1.5; the nodes at r = 2 carry more.
  EXPECT_NEAR(CE[0] + CE[1] + CE[2] + CE[3], 1.5, 1e-12);
  EXPECT_NEAR(CE[0], 1.0 / 3.0, 1e-12);  // integral of N1 r = 1/3
  EXPECT_NEAR(CE[1], 5.0 / 12.0, 1e-12);
  // A uniform temperature carries no flux: every row of the full matrix sums to zero.
  auto K = [&](int n, int d) {
    constexpr int start[4] = {0, 4, 7, 9};
    return n <= d ? KE[start[n] + d - n] : KE[start[d] + n - d];
  };
  for (int n = 0; n < 4; ++n) EXPECT_NEAR(K(n, 0) + K(n, 1) + K(n, 2) + K(n, 3), 0.0, 1e-12);
  // K(1,1) = integral of ((1 - y)^2 + (2 - x)^2) r over the ring = 1/2 + 5/12.
  EXPECT_NEAR(K(0, 0), 11.0 / 12.0, 1e-12);
}

TEST(HeatElement, CentreGradientOfALinearFieldAndOfAUniformOne) {
  double g[2];
  const double Tx[4] = {0, 1, 1, 0};
  FLXELM(kUnitSquare, g, Tx, 1, 1, 2);
  EXPECT_NEAR(g[0], -1.0, 1e-12);
  EXPECT_NEAR(g[1], 0.0, 1e-12);
  const double Tu[4] = {300, 300, 300, 300};
  FLXELM(kUnitSquare, g, Tu, 1, 1, 2);
  EXPECT_NEAR(g[0], 0.0, 1e-12);
  EXPECT_NEAR(g[1], 0.0, 1e-12);
  // A 2 x 3 element with T = y: gradient (0, -1) times its area 6.
  const double box[8] = {0, 0, 2, 0, 2, 3, 0, 3};
  const double Ty[4] = {0, 0, 3, 3};
  FLXELM(box, g, Ty, 1, 1, 2);
  EXPECT_NEAR(g[0], 0.0, 1e-12);
  EXPECT_NEAR(g[1], -6.0, 1e-12);
}

TEST(HeatElement, DeformationHeatIsTheWorkRateOverTheElement) {
  PTYP.FLWCOF(1) = 0.9;
  double QE[4];
  const double box[8] = {0, 0, 2, 0, 2, 3, 0, 3};
  HGNELM(box, 100.0, 0.5, QE, 2, 1, 1, 1.0);
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(QE[k], 0.9 * 100.0 * 0.5 * 6.0 / 4.0, 1e-10);
  // A negative work rate still heats.
  HGNELM(box, 100.0, -0.5, QE, 2, 1, 1, 1.0);
  EXPECT_NEAR(QE[0], 0.9 * 100.0 * 0.5 * 6.0 / 4.0, 1e-10);
}

TEST(HeatElement, DeformationHeatFollowsTheLimitingRateAndTheObjectType) {
  PTYP.FLWCOF(1) = 1.0;
  // Object 1: two unit elements (nodes 1..6); object 2 the same, rigid.
  std::vector<double> rz = {0, 0, 1, 0, 2, 0, 0, 1, 1, 1, 2, 1};
  std::vector<std::int32_t> elmcon = {1, 2, 5, 4, 2, 3, 6, 5};
  std::vector<std::int32_t> objtbl(40);
  objtbl[1] = 1;  // plastic
  objtbl[6] = 1, objtbl[7] = 2;
  objtbl[20 + 1] = 0;  // rigid
  objtbl[20 + 6] = 1, objtbl[20 + 7] = 2;
  std::vector<double> objrec = {0, 0, 0.01, 0, 0, 0, 0, 0, 0.01, 0};
  std::vector<double> sigma = {10.0, 10.0}, rate = {0.01, 0.0099999};
  std::vector<double> q(6);
  WRKHGN(View<double>(q.data(), 1, 6), View<double>(sigma.data(), 1, 2),
         View<double>(rate.data(), 1, 2), View<double>(rz.data(), 2, 12),
         View<std::int32_t>(objtbl.data(), 20, 40), View<std::int32_t>(elmcon.data(), 4, 8),
         View<double>(objrec.data(), 5, 10), 1, 2, 1.0);
  // Only element 1 (exactly at the limit) heats: 0.1 per unit area, a quarter per node.
  EXPECT_NEAR(q[0], 0.025, 1e-12);
  EXPECT_NEAR(q[1], 0.025, 1e-12);
  EXPECT_EQ(q[2], 0.0);
  std::vector<double> q2(6);
  objtbl[1] = 0;  // the same object rigid: nothing
  WRKHGN(View<double>(q2.data(), 1, 6), View<double>(sigma.data(), 1, 2),
         View<double>(rate.data(), 1, 2), View<double>(rz.data(), 2, 12),
         View<std::int32_t>(objtbl.data(), 20, 40), View<std::int32_t>(elmcon.data(), 4, 8),
         View<double>(objrec.data(), 5, 10), 1, 2, 1.0);
  for (double v : q2) EXPECT_EQ(v, 0.0);
}

// The design derivative of the deformation heat in a sensitivity pass equals the central
// difference of the heat of two meshes and states moved along the design change: the nodes
// along their design velocities, the rate and the strain along their element sensitivities
// (the flow stress following with R1 drate + R2 dstrain).
TEST(HeatElement, DeformationHeatDesignDerivativeIsTheDifferenceOfTheHeat) {
  struct Case {
    const char* name;
    int igeo;
    double moveNodes, moveRate, moveStrain;
  };
  const Case cases[] = {{"nodes, plane", 2, 1, 0, 0},
                        {"nodes, axisymmetric", 1, 1, 0, 0},
                        {"rate, plane", 2, 0, 1, 0},
                        {"strain, axisymmetric", 1, 0, 0, 1},
                        {"all, axisymmetric", 1, 1, 1, 1}};
  PTYP.FLWCOF(1) = 0.9;
  const std::vector<double> rz0 = {0.2, 0, 1, 0, 2.1, 0, 0.2, 1, 1.1, 1.2, 2, 1};
  std::vector<std::int32_t> elmcon = {1, 2, 5, 4, 2, 3, 6, 5};
  std::vector<std::int32_t> objtbl(20);
  objtbl[1] = 1;  // plastic
  objtbl[6] = 1, objtbl[7] = 2;
  std::vector<double> objrec = {0, 0, 0.01, 0, 0};
  const std::vector<double> sigma0 = {10.0, 12.0}, rate0 = {0.5, 0.3};
  // Design data of one variable: nodal rows of 7 (design velocities in 1, 2, the heat in 7),
  // element rows (dstrain, drate), the coefficients R1, R2.
  std::vector<double> dvel = {0.1, -0.2, 0.3, 0.1, -0.1, 0.2, 0.05, 0.15, -0.2, 0.1, 0.1, -0.3};
  const double dstrain[2] = {0.4, -0.7}, drate[2] = {-0.3, 0.6}, R[2][2] = {{5, 2}, {3, 4}};
  auto heat = [&](int igeo, double t, const Case& c) {
    std::vector<double> rz = rz0, sigma = sigma0, rate = rate0, q(6, 0.0);
    for (int i = 0; i < 12; ++i) rz[i] += t * c.moveNodes * dvel[i];
    for (int e = 0; e < 2; ++e) {
      const double dr = c.moveRate * drate[e], de = c.moveStrain * dstrain[e];
      rate[e] += t * dr;
      sigma[e] += t * (R[e][0] * dr + R[e][1] * de);
    }
    WRKHGN(View<double>(q.data(), 1, 6), View<double>(sigma.data(), 1, 2),
           View<double>(rate.data(), 1, 2), View<double>(rz.data(), 2, 12),
           View<std::int32_t>(objtbl.data(), 20, 20), View<std::int32_t>(elmcon.data(), 4, 8),
           View<double>(objrec.data(), 5, 5), 1, igeo, 1.0);
    return q;
  };
  const SmtpBlock smtp = SMTP;
  SMTP.IRUNTP = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const double h = 1e-5;
    const std::vector<double> up = heat(c.igeo, h, c), down = heat(c.igeo, -h, c);
    std::vector<double> sennod(7 * 6, 0.0), senelm(4, 0.0), ec(38, 0.0);
    for (int n = 0; n < 6; ++n) {
      sennod[7 * n] = c.moveNodes * dvel[2 * n];
      sennod[7 * n + 1] = c.moveNodes * dvel[2 * n + 1];
      sennod[7 * n + 6] = 1.0;  // added to
    }
    for (int e = 0; e < 2; ++e) {
      senelm[2 * e] = c.moveStrain * dstrain[e];
      senelm[2 * e + 1] = c.moveRate * drate[e];
      ec[19 * e] = R[e][0], ec[19 * e + 1] = R[e][1];
    }
    DeformationHeatDesign d{View<double>(sennod.data(), 7, 42), View<double>(senelm.data(), 2, 4),
                            View<double>(ec.data(), 19, 38)};
    std::vector<double> rz = rz0, sigma = sigma0, rate = rate0, q(6, 0.0);
    OPTIM1 = {};
    OPTIM1.IOPT(3) = 1;
    OPTIM1.IOPT(4) = 1;
    OPTIM1.ISENS = 1;
    OPTIM1.IDV = 1;
    WRKHGN(View<double>(q.data(), 1, 6), View<double>(sigma.data(), 1, 2),
           View<double>(rate.data(), 1, 2), View<double>(rz.data(), 2, 12),
           View<std::int32_t>(objtbl.data(), 20, 20), View<std::int32_t>(elmcon.data(), 4, 8),
           View<double>(objrec.data(), 5, 5), 1, c.igeo, 1.0, &d);
    OPTIM1 = {};
    for (int n = 0; n < 6; ++n) {
      EXPECT_EQ(q[n], 0.0);  // the heat itself is not added in the pass
      const double fd = (up[n] - down[n]) / (2.0 * h);
      EXPECT_NEAR(sennod[7 * n + 6] - 1.0, fd, 1e-7 * std::max(1.0, std::fabs(fd))) << n;
    }
  }
  SMTP = smtp;
}

TEST(HeatElement, TimeIntegrationScalesTheProfileAndAddsCapacityOverTime) {
  // Two equations, full profile: (1,1)=4, (1,2)=-1, (2,2)=4 stored as 4 | 4, -1.
  std::vector<double> A = {4.0, 4.0, -1.0};
  std::vector<std::int32_t> diag = {1, 2, 4};
  std::vector<double> C = {2.0, 5.0, 7.0};
  std::vector<std::int32_t> eq = {1, 0, 2};  // node 2 has no equation
  SKYSCL(View<double>(A.data(), 1, 3), View<double>(C.data(), 1, 3),
         View<std::int32_t>(diag.data(), 1, 3), 2, 3, View<std::int32_t>(eq.data(), 1, 3), 1.0,
         1.0);
  EXPECT_DOUBLE_EQ(A[0], 6.0);
  EXPECT_DOUBLE_EQ(A[1], 11.0);
  EXPECT_DOUBLE_EQ(A[2], -1.0);
  SKYSCL(View<double>(A.data(), 1, 3), View<double>(C.data(), 1, 3),
         View<std::int32_t>(diag.data(), 1, 3), 2, 3, View<std::int32_t>(eq.data(), 1, 3), 0.5,
         0.5);
  EXPECT_DOUBLE_EQ(A[0], 3.0 + 4.0);
  EXPECT_DOUBLE_EQ(A[1], 5.5 + 14.0);
  EXPECT_DOUBLE_EQ(A[2], -0.5);
}

TEST(HeatElement, RotationOfAPlaneVector) {
  const double cs[2] = {0.0, 1.0};  // 90 degrees
  double v[2] = {1.0, 0.0};
  ROTCSV(v, cs, 1);
  EXPECT_NEAR(v[0], 0.0, 1e-15);
  EXPECT_NEAR(v[1], 1.0, 1e-15);
  ROTCSV(v, cs, 2);
  EXPECT_NEAR(v[0], 1.0, 1e-15);
  EXPECT_NEAR(v[1], 0.0, 1e-15);
}

// --- Property mixing -------------------------------------------------------------------

constexpr int kMat = 120;

struct Materials {
  std::vector<double> matrec = std::vector<double>(4 * kMat);
  std::vector<double> tabdat = {1.0, 2.0, 3.0};
  std::vector<std::int32_t> tabdir = {1, 0, 4, 0};
  View<double> MATREC() { return View<double>(matrec.data(), kMat, 4 * kMat); }
  View<double> TABDAT() { return View<double>(tabdat.data(), 1, 3); }
  View<std::int32_t> TABDIR() { return View<std::int32_t>(tabdir.data(), 1, 4); }
  double& word(int m, int w) { return matrec[(m - 1) * kMat + (w - 1)]; }
  Materials() {
    const double k[3] = {10.0, NAN, 30.0}, c[3] = {1.0, NAN, 3.0};
    for (int m = 1; m <= 3; ++m) {
      word(m, 39) = k[m - 1];
      word(m, 41) = c[m - 1];
    }
    word(4, 94) = 3;
    word(4, 95) = 1;
  }
};

TEST(PropertyMixing, PlainMaterialAndMixtureSkippingZeroFractions) {
  Materials mt;
  std::int32_t mout = 0;
  std::vector<double> vf = {0.3, 0.0, 0.7, 0.0};
  THPMIX(500.0, 1.0, 0.0, mt.MATREC(), mout, 1, mt.TABDAT(), mt.TABDIR(),
         View<double>(vf.data(), 4, 4));
  EXPECT_EQ(mout, 1);
  EXPECT_DOUBLE_EQ(PTYT.CONDK, 10.0);
  THPMIX(500.0, 1.0, 0.0, mt.MATREC(), mout, 4, mt.TABDAT(), mt.TABDIR(),
         View<double>(vf.data(), 4, 4));
  EXPECT_EQ(PHSMTR.NPHASE, 3);
  EXPECT_EQ(PHSMTR.IPHASE(3), 3);
  EXPECT_NEAR(PTYT.CONDK, 0.3 * 10.0 + 0.7 * 30.0, 1e-12);  // phase 2 (NaN) not evaluated
  EXPECT_NEAR(PTYT.HEATCP, 0.3 * 1.0 + 0.7 * 3.0, 1e-12);
}

TEST(PropertyMixing, EffectiveCapacityAcrossTheMushyZone) {
  Materials mt;
  mt.word(1, 41) = 700.0;
  ENTHW = {};
  ENTHW.TSOL = 1400.0;
  ENTHW.TLIQ = 1450.0;
  ENTHW.SLDLHT = 2.7e5;
  std::int32_t mout = 0;
  ENTHCP(1440.0, 1.0, 1460.0, 0.0, mt.MATREC(), mout, 1, mt.TABDAT(), mt.TABDIR(), View<double>(),
         1);
  const double Hold = 50.0 * 700.0 + 1460.0 * 700.0 + 2.7e5;
  const double Hnew = 700.0 * 1440.0 + 40.0 * 2.7e5 / 50.0;
  EXPECT_NEAR(PTYT.HEATCP, (Hold - Hnew) / 20.0, 1e-9);
  EXPECT_EQ(ENTHW.LHUSED[0], 1);
  // A change below 1e-10 gives the plain capacity.
  ENTHCP(1440.0, 1.0, 1440.0 + 5.0e-11, 0.0, mt.MATREC(), mout, 1, mt.TABDAT(), mt.TABDIR(),
         View<double>(), 1);
  EXPECT_DOUBLE_EQ(PTYT.HEATCP, 700.0);
}

TEST(PropertyMixing, ElasticConstantsCapPoissonForTheBulkModulus) {
  Materials mt;
  mt.word(1, 33) = 2.0e5;
  mt.word(1, 35) = 0.5;
  std::int32_t last = 0;
  ELPROP(20.0, 1.0, 0.0, mt.MATREC(), last, 1, mt.TABDAT(), mt.TABDIR());
  EXPECT_EQ(last, 1);
  EXPECT_NEAR(PTYE.GMOD, 2.0e5 / 3.0, 1e-9);
  EXPECT_NEAR(PTYE.BMOD, 2.0e5 / (1.0 - 2.0 * double(0.49999f)) / 3.0, 1e-3);
  EXPECT_DOUBLE_EQ(PTYE.POISNU, 0.5);
}

// --- Assembly ---------------------------------------------------------------------------

TEST(HeatAssembly, NegativeUndefinedOrMissingPropertiesStopWithANumberedMessage) {
  Materials mt;
  mt.word(1, 39) = -5.0;
  std::vector<double> rz(kUnitSquare, kUnitSquare + 8), dt(4), tn(4, 20.0), cap(4), F(4), A(10);
  std::vector<std::int32_t> elmcon = {1, 2, 3, 4}, eqn = {1, 2, 3, 4}, diag = {1, 2, 4, 7, 11},
                            elmmat = {1}, objtbl(20);
  objtbl[3] = 1, objtbl[4] = 1, objtbl[5] = 4, objtbl[6] = 1, objtbl[7] = 1;
  HeatElementArgs a;
  a.A =
      MatrixStore::profile(View<double>(A.data(), 1, 10), View<std::int32_t>(diag.data(), 1, 5), 4);
  a.F = View<double>(F.data(), 1, 4);
  a.NEQ = 4;
  a.RZ = View<double>(rz.data(), 2, 8);
  a.DT = View<double>(dt.data(), 1, 4);
  a.TN = View<double>(tn.data(), 1, 4);
  a.ELMCON = View<std::int32_t>(elmcon.data(), 4, 4);
  a.EQN = View<std::int32_t>(eqn.data(), 1, 4);
  a.CAP = View<double>(cap.data(), 1, 4);
  a.MATREC = mt.MATREC();
  a.TABDAT = mt.TABDAT();
  a.TABDIR = mt.TABDIR();
  a.ELMMAT = View<std::int32_t>(elmmat.data(), 1, 1);
  a.OBJTBL = View<std::int32_t>(objtbl.data(), 20, 20);
  a.NUMOBJ = 1;
  a.NUMNP = 4;
  // A sound material first: the assembled profile is the element matrix.
  mt.word(1, 39) = 1.0;
  mt.word(1, 41) = 1.0;
  HTCSTF(a);
  EXPECT_NEAR(A[0], 2.0 / 3.0, 1e-12);
  EXPECT_NEAR(A[2], -1.0 / 6.0, 1e-12);  // (1,2)
  EXPECT_NEAR(cap[3], 0.25, 1e-12);
  struct Case {
    double k, c;
    const char* text;
  };
  const Case cases[] = {{-5.0, 1.0, "has conductivity -5"},
                        {1.0, NAN, "and heat capacity nan"},
                        {0.0, 0.0, "has neither conductivity nor heat capacity"}};
  for (const Case& c : cases) {
    mt.word(1, 39) = c.k;
    mt.word(1, 41) = c.c;
    test::StopCapture stop(3);
    EXPECT_THROW(HTCSTF(a), ProcessEnd);
    EXPECT_NE(stop.listing.find(c.text), std::string::npos) << stop.listing;
    EXPECT_NE(stop.listing.find("MOXT1012"), std::string::npos) << stop.listing;
  }
}

}  // namespace
}  // namespace kal
