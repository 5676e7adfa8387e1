#include "fem2d/element/rvp_element.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "rvp_test_support.h"

namespace kal {
namespace {

using test::ElementTest;
using test::ObjectRecord;
using test::OneMaterial;

// One evaluation of a six-component element (geometry 3 or 5).
struct Element6 {
  double xy[8] = {1, 0, 2, 0, 2, 1, 1, 1};  // [1,2] x [0,1], away from the axis
  double vel[12] = {};
  double efstn[4] = {0.5, 0.5, 0.5, 0.5};
  double temp[4] = {20, 20, 20, 20};
  double K[144] = {}, R[12] = {}, erate[6] = {}, iprate[4] = {};
  double efstr = 0, efrate = 0;
  std::vector<double> ipstrs = std::vector<double>(24, 0.0);

  void run(OneMaterial& m, ObjectRecord& o, int igeo, int itform, int ireson = 0,
           double volrt = 0) {
    RvpElementArgs a;
    a.ESTIF = K, a.ERES = R, a.TABDAT = m.TABDAT(), a.XY = xy, a.VEL = vel, a.ERATE = erate;
    a.EFSTR = &efstr, a.EFRATE = &efrate, a.EFSTN = efstn, a.OBJREC = o.view(), a.TEMP = temp;
    a.IGEOTP = igeo, a.ITFORM = itform, a.IOBJ = 4, a.NEL = 21, a.IRESON = ireson;
    a.TABDIR = m.TABDIR(), a.MATREC = m.MATREC(), a.VOLRT = volrt, a.IPRATE = iprate;
    a.IPSTRS = View<double>(ipstrs.data(), 1, 24), a.IELM = 1, a.NEFSTN = 1, a.NSTRCP = 6;
    if (igeo == 3)
      RVPTR3(a);
    else
      RVPTR5(a);
  }
  double stress(int q, int i) const { return ipstrs[(q - 1) * 6 + i - 1]; }
  // Sets w = f(x, y) at the nodes.
  template <class F>
  void setW(F f) {
    for (int k = 0; k < 4; ++k) vel[3 * k + 2] = f(xy[2 * k], xy[2 * k + 1]);
  }
};

class RvpTorsionTest : public ElementTest {
 protected:
  OneMaterial mat;
  ObjectRecord obj{1e-6, 1000.0};
  void SetUp() override {
    ElementTest::SetUp();
    mat.powerLaw(0.0, 0.0, 0.0, 100.0);  // constant flow stress 100
  }
};

// Fully plastic shear: the shear stress is sigma/sqrt(3) at every point (the stored
// coefficient 0.333333333333333 is 1/3 to 15 digits), with hand-integrated forces.
TEST_F(RvpTorsionTest, FullyPlasticShearGivesSigmaOverRootThree) {
  const double sig = 100.0, c4 = kPointC4;
  struct Case {
    const char* name;
    int igeo;
    int comp;      // the shear component that flows
    double rateC;  // centre shear rate
    int dof;       // checked element-vector entry (1-based)
    double force;  // its value in the Newton-Raphson form
    double k11;    // direct-form matrix entry (w1, w1)
  } cases[] = {
      // torsion w = kappa r z (kappa = 0.2): gamma_z.theta = kappa r, gamma_r.theta = 0;
      // node 3 force sigma sqrt(c4) * int (r - 1) r dA = 5/6 sigma sqrt(c4)
      {"torsion, geometry 3", 3, 5, 0.2 * 1.5, 9, -sig * std::sqrt(c4) * 5.0 / 6.0, 0.0},
      // out-of-plane shear w = 0.2 x: gamma_xz = 0.2; node 2 force sigma sqrt(c4) / 2;
      // matrix (w1, w1) = sigma / rate * (2 c4 / 3)
      {"out-of-plane shear, geometry 5", 5, 6, 0.2, 6, -sig * std::sqrt(c4) / 2.0,
       sig / (std::sqrt(c4) * 0.2) * (2 * c4 / 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Element6 e;
    if (c.igeo == 3) {
      e.setW([](double r, double z) { return 0.2 * r * z; });
    } else {
      e.setW([](double x, double) { return 0.2 * x; });
    }
    e.run(mat, obj, c.igeo, 1);
    for (int q = 1; q <= 4; ++q) {
      EXPECT_NEAR(e.stress(q, c.comp), sig / std::sqrt(3.0), 1e-12 * sig);
      for (int i = 1; i <= 6; ++i) {
        if (i != c.comp) {
          EXPECT_NEAR(e.stress(q, i), 0.0, 1e-12 * sig);
        }
      }
    }
    EXPECT_NEAR(e.erate[c.comp - 1], c.rateC, 1e-15);
    EXPECT_NEAR(e.efrate, c.rateC / std::sqrt(3.0), 1e-15);
    EXPECT_DOUBLE_EQ(e.efstr, sig);
    EXPECT_NEAR(e.R[c.dof - 1], c.force, 1e-12 * sig);
    EXPECT_EQ(RVPW.IRIGID, 0);
    if (c.k11 != 0.0) {
      Element6 d = e;
      d.run(mat, obj, c.igeo, 2);
      EXPECT_NEAR(d.K[2 * 12 + 2], c.k11, 1e-12 * c.k11);
      for (double r : d.R) EXPECT_EQ(r, 0.0);
    }
  }
}

// Newton-Raphson tangent against the central difference of the element vector.
TEST_F(RvpTorsionTest, TangentIsDerivativeOfResidual) {
  mat.powerLaw(150.0, 0.2, 0.1, 20.0);
  ObjectRecord o(1e-6, 50.0);
  SSTU.DTSTEP(1) = 0.05;
  const double xy[8] = {1.3, 0.1, 2.4, 0.0, 2.6, 1.2, 1.5, 0.9};
  const double v[12] = {0.1, -0.2, 0.3, 0.5, -0.1, -0.2, 0.7, 0.3, 0.4, 0.05, 0.4, 0.1};
  for (int igeo : {3, 5}) {
    SCOPED_TRACE(igeo);
    Element6 e;
    std::copy(xy, xy + 8, e.xy);
    std::copy(v, v + 12, e.vel);
    e.run(mat, o, igeo, 1, 0, 0.2);
    double scale = 0;
    for (double x : e.K) scale = std::max(scale, std::fabs(x));
    const double h = 1e-6;
    for (int j = 0; j < 12; ++j) {
      Element6 p = e, m = e;
      p.vel[j] += h;
      m.vel[j] -= h;
      p.run(mat, o, igeo, 1, 0, 0.2);
      m.run(mat, o, igeo, 1, 0, 0.2);
      for (int i = 0; i < 12; ++i) {
        EXPECT_NEAR(e.K[j * 12 + i], -(p.R[i] - m.R[i]) / (2 * h), 1e-6 * scale)
            << "entry " << i + 1 << "," << j + 1;
        EXPECT_EQ(e.K[j * 12 + i], e.K[i * 12 + j]);
      }
    }
  }
}

TEST_F(RvpTorsionTest, RigidBodyModesGiveNoForce) {
  const double xy[8] = {1.3, 0.1, 2.4, 0.0, 2.6, 1.2, 1.5, 0.9};
  struct Case {
    const char* name;
    int igeo;
    double u, v;
    bool wTimesR;  // w = 0.3 r (rotation about the axis) or w = 0.3
  } cases[] = {{"rotation about the axis", 3, 0.0, -0.4, true},
               {"uniform out-of-plane velocity", 5, 0.2, -0.4, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RVPW = {};
    RVPW.IRIGID = 1;
    Element6 e;
    std::copy(xy, xy + 8, e.xy);
    for (int k = 0; k < 4; ++k) {
      e.vel[3 * k] = c.u;
      e.vel[3 * k + 1] = c.v;
      e.vel[3 * k + 2] = c.wTimesR ? 0.3 * xy[2 * k] : 0.3;
    }
    e.run(mat, obj, c.igeo, 1);
    for (double r : e.R) EXPECT_NEAR(r, 0.0, 1e-7);
    for (double r : e.erate) EXPECT_NEAR(r, 0.0, 1e-15);
    EXPECT_EQ(RVPW.IRIGID, 1);
    EXPECT_NEAR(e.efstr, 0.0, 1e-6);
    EXPECT_EQ(RVPW.FLWVOL, 0.0);
  }
}

TEST_F(RvpTorsionTest, VolumetricRateTermOnlyInGeometryFive) {
  Element6 d5, n5, d3;
  d5.xy[0] = d5.xy[6] = 0.0;  // the unit square
  d5.xy[2] = d5.xy[4] = 1.0;
  n5 = d5;
  d5.run(mat, obj, 5, 2, 0, 0.1);
  n5.run(mat, obj, 5, 1, 0, 0.1);
  // CBAR(u2) = 1/2, volume 1: -VOLRT pen volume CBAR in both forms (zero velocities).
  EXPECT_NEAR(d5.R[3], -0.1 * 1000.0 * 0.5, 1e-12);
  EXPECT_NEAR(n5.R[3], -0.1 * 1000.0 * 0.5, 1e-12);
  EXPECT_EQ(d5.R[2], 0.0);  // w has no volumetric part
  d3.run(mat, obj, 3, 2);
  for (double r : d3.R) EXPECT_EQ(r, 0.0);
}

TEST_F(RvpTorsionTest, ClockwiseElementStopsInBothGeometries) {
  for (int igeo : {3, 5}) {
    SCOPED_TRACE(igeo);
    Element6 valid;
    valid.run(mat, obj, igeo, 2);
    STOPC = {};
    listing.clear();
    Element6 e;
    const double cw[8] = {1, 0, 1, 1, 2, 1, 2, 0};
    std::copy(cw, cw + 8, e.xy);
    EXPECT_TRUE(ends([&] { e.run(mat, obj, igeo, 1); }));
    EXPECT_EQ(listing,
              "\n SORRY, NEGATIVE JACOBIAN DETECTED AT ELEMENT NO.    21 OF OBJECT    4\n"
              " DXJ,S,T  =        0.2500000     -0.5773503     -0.5773503\n");
    expectRemeshOf(4);
  }
}

}  // namespace
}  // namespace kal
