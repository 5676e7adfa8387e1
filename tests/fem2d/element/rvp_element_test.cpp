#include "fem2d/element/rvp_element.h"
#include "fem2d/common/object_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "fem2d/element/jacobian.h"
#include "fem2d/element/object_table.h"
#include "rvp_test_support.h"

namespace kal {
namespace {

using test::ElementTest;
using test::ObjectRecord;
using test::OneMaterial;

constexpr double kC = kPointC1;   // stored 2/3 of the point kernels
constexpr double kC4 = kPointC4;  // stored 1/3

// One element evaluation with its inputs and outputs.
struct Element {
  double xy[8] = {0, 0, 1, 0, 1, 1, 0, 1};
  double xyref[8] = {0, 0, 1, 0, 1, 1, 0, 1};
  double vel[8] = {};
  double efstn[4] = {0.5, 0.5, 0.5, 0.5};
  double temp[4] = {20, 20, 20, 20};
  double K[64] = {}, R[8] = {}, erate[4] = {}, iprate[4] = {};
  double efstr = 0, efrate = 0;
  std::vector<double> ipstrs = std::vector<double>(32, -7.0);  // two elements
  int nefstn = 1;

  void run(OneMaterial& m, ObjectRecord& o, int igeo, int itform, int ireson = 0,
           double volrt = 0) {
    RvpElementArgs a;
    a.ESTIF = K, a.ERES = R, a.TABDAT = m.TABDAT(), a.XY = xy, a.VEL = vel, a.ERATE = erate;
    a.EFSTR = &efstr, a.EFRATE = &efrate, a.EFSTN = efstn, a.OBJREC = o.view(), a.TEMP = temp;
    a.IGEOTP = igeo, a.ITFORM = itform, a.IOBJ = 3, a.NEL = 12, a.IRESON = ireson;
    a.TABDIR = m.TABDIR(), a.MATREC = m.MATREC(), a.VOLRT = volrt, a.IPRATE = iprate;
    a.IPSTRS = View<double>(ipstrs.data(), 1, 32), a.IELM = 2, a.NEFSTN = nefstn, a.NSTRCP = 4;
    a.XYREF = xyref;
    RVPELM(a);
  }
  double k(int m, int n) const { return K[(n - 1) * 8 + m - 1]; }
  // Stress component i of point q of the element (its index is 2).
  double stress(int q, int i) const { return ipstrs[(4 + q - 1) * 4 + i - 1]; }
};

class RvpElementTest : public ElementTest {
 protected:
  OneMaterial mat;
  ObjectRecord obj{1e-6, 1000.0};
  void SetUp() override {
    ElementTest::SetUp();
    mat.powerLaw(0.0, 0.0, 0.0, 100.0);  // constant flow stress 100
  }
};

// Uniform extension u = x of the unit square: element vector and matrix entries against
// values integrated by hand (sigma = 100, no hardening, no rate dependence).
TEST_F(RvpElementTest, UnitSquareHandValuesForEachGeometry) {
  const double sig = 100.0, pen = 1000.0;
  struct Case {
    const char* name;
    int igeo;
    double rate;   // point effective strain rate
    double resU2;  // ERES(3): u of node 2, Newton-Raphson form
    int kIndex;    // checked diagonal entry of the direct-form matrix
    double kValue;
    double erate[4];  // centre strain rates
    double efrate;
    double s1;  // first stress of every point
  } cases[] = {
      // plane strain: deviatoric rates (2/3, -1/3, -1/3, 0), integrals of BDEV(u2) = (1/3,
      // -1/6, -1/6, -1/2); penalty with CBAR(u2) = 1/2 and CBAR(u1) = -1/2
      {"plane strain",
       2,
       std::sqrt(2 * kC / 3),
       -(sig / std::sqrt(2 * kC / 3)) * kC / 3 - pen / 2,
       1,
       (sig / std::sqrt(2 * kC / 3)) * (2 * kC / 9 + kC4 / 3) + pen / 4,
       {1, 0, 0, 0},
       std::sqrt(2.0 / 3.0),
       0.6666666865348816 * sig / std::sqrt(2 * kC / 3) * (2.0 / 3.0)},
      // axisymmetric: rates (1, 0, 1) with deviator (1/3, -2/3, 1/3); volume 1/2, mean
      // volumetric rate 2, CBAR(u2) = 1; integrals of BDEV(u2)·r give 1/6
      {"axisymmetric",
       1,
       std::sqrt(2 * kC / 3),
       -(sig / std::sqrt(2 * kC / 3)) * kC / 6 - pen,
       3,
       (sig / std::sqrt(2 * kC / 3)) * (kC / 9 + kC4 / 4) + pen / 2,
       {1, 0, 1, 0},
       std::sqrt(4.0 / 3.0),
       0.6666666865348816 * sig / std::sqrt(2 * kC / 3) / 3.0},
      // plane stress: rates (1, 0, -1), weighted rates (4/3, 2/3); no penalty
      {"plane stress",
       4,
       std::sqrt(2 * kC),
       -(sig / std::sqrt(2 * kC)) * (4.0 / 3.0) / 2,
       1,
       (sig / std::sqrt(2 * kC)) * (4.0 / 9.0 + kC4 / 3),
       {1, 0, -1, 0},
       std::sqrt(1.3333333730697632),
       2 * 0.6666666865348816 * sig / std::sqrt(2 * kC)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RVPW = {};
    Element nr;
    nr.vel[2] = nr.vel[4] = 1.0;  // u = x
    nr.run(mat, obj, c.igeo, 1);
    EXPECT_NEAR(nr.R[2], c.resU2, 1e-10 * std::fabs(c.resU2));
    EXPECT_NEAR(nr.R[4], c.resU2, 1e-10 * std::fabs(c.resU2));  // node 3 as node 2
    for (int q = 0; q < 4; ++q) EXPECT_NEAR(nr.iprate[q], c.rate, 1e-14);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(nr.erate[i], c.erate[i], 1e-13);
    EXPECT_NEAR(nr.efrate, c.efrate, 1e-14);
    EXPECT_DOUBLE_EQ(nr.efstr, sig);
    for (int q = 1; q <= 4; ++q) EXPECT_NEAR(nr.stress(q, 1), c.s1, 1e-10);
    EXPECT_EQ(nr.ipstrs[0], -7.0);  // the slice of another element is untouched
    EXPECT_EQ(RVPW.IRIGID, 0);
    EXPECT_EQ(RVPW.IPNUM, 5);
    EXPECT_DOUBLE_EQ(RVPW.IPCOOR(1), 0.5);
    EXPECT_NEAR(RVPW.FLWVOL, c.igeo == 1 ? 0.5 : 1.0, 1e-15);
    EXPECT_NEAR(RVPW.FLWSGV, sig * RVPW.FLWVOL, 1e-12);

    Element direct;
    direct.vel[2] = direct.vel[4] = 1.0;
    direct.run(mat, obj, c.igeo, 2);
    EXPECT_NEAR(direct.k(c.kIndex, c.kIndex), c.kValue, 1e-10 * c.kValue);
    for (int m = 1; m <= 8; ++m) {
      EXPECT_EQ(direct.R[m - 1], 0.0);  // no VOLRT, no prescribed rate
      for (int n = 1; n <= 8; ++n) EXPECT_EQ(direct.k(m, n), direct.k(n, m));
    }
  }
}

// Newton-Raphson tangent against the central difference of the element vector on a
// distorted element with a strain- and rate-hardening material.
TEST_F(RvpElementTest, TangentIsDerivativeOfResidual) {
  mat.powerLaw(150.0, 0.2, 0.1, 20.0);
  ObjectRecord o(1e-6, 50.0);
  SSTU.DTSTEP(1) = 0.05;
  for (int igeo : {2, 1, 4}) {
    SCOPED_TRACE(igeo);
    Element e;
    const double xy[8] = {0.3, 0.1, 1.4, 0.0, 1.6, 1.2, 0.5, 0.9};
    const double v[8] = {0.1, -0.2, 0.5, -0.1, 0.7, 0.3, 0.05, 0.4};
    std::copy(xy, xy + 8, e.xy);
    std::copy(v, v + 8, e.vel);
    e.run(mat, o, igeo, 1, 0, 0.2);
    double scale = 0;
    for (double x : e.K) scale = std::max(scale, std::fabs(x));
    const double h = 1e-6;
    for (int j = 0; j < 8; ++j) {
      Element p = e, m = e;
      std::copy(xy, xy + 8, p.xy);
      std::copy(xy, xy + 8, m.xy);
      p.vel[j] += h;
      m.vel[j] -= h;
      p.run(mat, o, igeo, 1, 0, 0.2);
      m.run(mat, o, igeo, 1, 0, 0.2);
      for (int i = 0; i < 8; ++i) {
        const double fd = -(p.R[i] - m.R[i]) / (2 * h);
        EXPECT_NEAR(e.K[j * 8 + i], fd, 1e-6 * scale) << "entry " << i + 1 << "," << j + 1;
      }
    }
  }
}

// Rigid-body motions: no force, no flow, the rate floored, the floor keeps the tangent
// term out, and the direct matrix has the motion in its null space.
TEST_F(RvpElementTest, RigidBodyModesGiveNoForce) {
  const double xy[8] = {0.3, 0.1, 1.4, 0.0, 1.6, 1.2, 0.5, 0.9};
  struct Case {
    const char* name;
    int igeo;
    bool rotation;
  } cases[] = {{"translation, plane strain", 2, false},
               {"rotation, plane strain", 2, true},
               {"rotation, plane stress", 4, true},
               {"axial translation, axisymmetric", 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RVPW = {};
    RVPW.IRIGID = 1;
    Element nr, direct;
    for (Element* e : {&nr, &direct}) {
      std::copy(xy, xy + 8, e->xy);
      for (int k = 0; k < 4; ++k) {
        if (c.rotation) {
          e->vel[2 * k] = -0.3 * xy[2 * k + 1];
          e->vel[2 * k + 1] = 0.3 * xy[2 * k];
        } else {
          e->vel[2 * k] = c.igeo == 1 ? 0.0 : 0.4;
          e->vel[2 * k + 1] = -0.7;
        }
      }
    }
    nr.run(mat, obj, c.igeo, 1);
    direct.run(mat, obj, c.igeo, 2);
    EXPECT_EQ(RVPW.IRIGID, 1);
    EXPECT_NEAR(nr.efstr, 0.0, 1e-6);  // sigma(EPSLIM) x (round-off rate) / EPSLIM
    for (int i = 0; i < 8; ++i) {
      EXPECT_NEAR(nr.R[i], 0.0, 1e-7);  // forces of the element are of order 100
      double kv = 0;
      for (int j = 0; j < 8; ++j) kv += direct.K[j * 8 + i] * direct.vel[j];
      EXPECT_NEAR(kv, 0.0, 1e-6 * 1e8);  // relative to |K| ~ 1e8 (sigma / EPSLIM)
    }
    for (int i = 0; i < 64; ++i) EXPECT_EQ(nr.K[i], direct.K[i]);
    EXPECT_EQ(RVPW.FLWVOL, 0.0);
  }
}

// The prescribed out-of-plane rate Z enters the penalty once, and the points' deviator takes
// its share of the mean rate: at rest in plane (v = 0) the point deviator is (-Z/3, -Z/3,
// 2Z/3), the point rate sqrt(c 2/3) Z, and both iterations load the element with
// sigma c (Z/3) / rate x DV vol(m) = sigma / 3 x CBAR(m) on the unit square.
TEST_F(RvpElementTest, PrescribedOutOfPlaneRateEntersOnce) {
  obj.word(19) = 1.0;
  obj.word(20) = 0.01;
  const double pen = 1000.0, sig = 100.0;
  const double load = sig * kC * (0.01 / 3.0) / (std::sqrt(kC * 2.0 / 3.0) * 0.01);
  Element direct;
  direct.run(mat, obj, 2, 2);
  // CBAR of the unit square: u2, u3 = +1/2, u1, u4 = -1/2; v3, v4 = +1/2, v1, v2 = -1/2.
  const double cbar[8] = {-0.5, -0.5, 0.5, -0.5, 0.5, 0.5, -0.5, 0.5};
  for (int m = 0; m < 8; ++m)
    EXPECT_NEAR(direct.R[m], -0.01 * pen * cbar[m] + load * cbar[m], 1e-10);
  EXPECT_DOUBLE_EQ(direct.erate[2], 0.01);
  for (int q = 0; q < 4; ++q)
    EXPECT_NEAR(direct.iprate[q], std::sqrt(kC * 2.0 / 3.0) * 0.01, 1e-16);
  Element nr;
  nr.run(mat, obj, 2, 1);
  for (int m = 0; m < 8; ++m) EXPECT_NEAR(nr.R[m], direct.R[m], 1e-10);
  EXPECT_EQ(RVPW.IRIGID, 0);

  // Mode 2 with the stock user hook: the rate is 0, as without a prescribed rate for an
  // isochoric flow (u = x, v = -y), whose plane-strain third rate is 0 as well.
  Element mode0, mode2;
  for (Element* e : {&mode0, &mode2}) {
    e->vel[2] = e->vel[4] = 1.0;
    e->vel[5] = e->vel[7] = -1.0;
  }
  obj.word(19) = 0.0;
  mode0.run(mat, obj, 2, 1);
  obj.word(19) = 2.0;
  mode2.run(mat, obj, 2, 1);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(mode2.R[i], mode0.R[i]);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(mode2.K[i], mode0.K[i]);
  EXPECT_EQ(RVPW.ZRATE, 0.0);
}

TEST_F(RvpElementTest, ResidualOnlyStartOptionAndMidStep) {
  Element full, res;
  for (Element* e : {&full, &res}) {
    e->vel[2] = e->vel[4] = 1.0;
    e->vel[5] = 0.3;
  }
  full.run(mat, obj, 2, 1, 0);
  res.run(mat, obj, 2, 1, 1);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(res.R[i], full.R[i]);
  for (double k : res.K) EXPECT_EQ(k, 0.0);

  // Start option 2: every point takes |word 2| as its rate.
  SOLD.ISTRTO = 2;
  obj.word(2) = -0.25;
  Element s;
  s.run(mat, obj, 2, 2);
  for (double r : s.iprate) EXPECT_DOUBLE_EQ(r, 0.25);
  SOLD.ISTRTO = 0;

  // Mid-step geometry: XY becomes x + dt v / 2.
  RVPW.MIDON = 1;
  RVPW.FLWVOL = 0.0;
  SSTU.DTSTEP(1) = 0.5;
  Element mid;
  mid.vel[2] = mid.vel[4] = 1.0;
  mid.run(mat, obj, 2, 2);
  EXPECT_DOUBLE_EQ(mid.xy[2], 1.25);
  EXPECT_DOUBLE_EQ(mid.xy[4], 1.25);
  EXPECT_DOUBLE_EQ(mid.xy[0], 0.0);
  EXPECT_NEAR(RVPW.FLWVOL, 1.25, 1e-15);
}

// Hill coefficients of an isotropic material reproduce the isotropic element, and an
// isotropic material evaluated after an anisotropic one gets its own coefficients.
TEST_F(RvpElementTest, AnisotropyTablesFollowTheMaterial) {
  auto evaluate = [&](int iso) {
    Element e;
    const double v[8] = {0.1, -0.2, 0.5, -0.1, 0.7, 0.3, 0.05, 0.4};
    std::copy(v, v + 8, e.vel);
    ANISO.IANISO = iso;
    e.run(mat, obj, 2, 1);
    return e;
  };
  const Element iso = evaluate(0);
  const double hill[6] = {0.5, 0.5, 0.5, 3.0, 3.0, 3.0};
  for (int k = 1; k <= 6; ++k) ANISO.ANICOF(k) = hill[k - 1];
  const Element ani = evaluate(1);
  for (int i = 0; i < 8; ++i) EXPECT_NEAR(ani.R[i], iso.R[i], 1e-9 * std::fabs(iso.R[i]) + 1e-9);
  for (int i = 0; i < 64; ++i) EXPECT_NEAR(ani.K[i], iso.K[i], 1e-9 * std::fabs(iso.K[i]) + 1e-6);
  const double strong[6] = {0.2, 0.9, 0.4, 2.0, 3.5, 1.0};
  for (int k = 1; k <= 6; ++k) ANISO.ANICOF(k) = strong[k - 1];
  const Element other = evaluate(1);
  EXPECT_GT(std::fabs(other.R[2] - iso.R[2]), 1.0);
  const Element again = evaluate(0);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(again.R[i], iso.R[i]);
}

TEST_F(RvpElementTest, FoldedElementsStopWithRemeshRequest) {
  struct Case {
    const char* name;
    double xy[8];
    std::string text;
  } cases[] = {
      {"clockwise",
       {0, 0, 0, 1, 1, 1, 1, 0},
       "\n SORRY, NEGATIVE JACOBIAN DETECTED AT ELEMENT NO.    12 OF OBJECT    3\n"
       " DXJ,S,T  =        0.2500000     -0.5773503     -0.5773503\n"},
      {"re-entrant",
       {0, 0, 2, 0, 0.9, 0.9, 0, 2},
       "\n SORRY, NEGATIVE JACOBIAN DETECTED AT ELEMENT NO.    12 OF OBJECT    3\n"
       " DXJ,S,T  =        0.2500000     -0.5773503     -0.5773503\n"},
      {"collapsed",
       {0, 0, 1, 0, 1, 0, 0, 0},
       "\n SORRY, NEGATIVE JACOBIAN DETECTED AT ELEMENT NO.    12 OF OBJECT    3\n"
       " DXJ,S,T  =       -0.0000000     -0.5773503     -0.5773503\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Element valid;
    valid.run(mat, obj, 2, 2);  // leaves the determinant 0.25 of its centre
    STOPC = {};
    listing.clear();
    Element e;
    std::copy(c.xy, c.xy + 8, e.xy);
    EXPECT_TRUE(ends([&] { e.run(mat, obj, 2, 1); }));
    EXPECT_EQ(listing, c.text);
    expectRemeshOf(3);
  }
}

// An axisymmetric element reaching across the axis has positive plane determinants but
// a negative volume: it is stopped as folded instead of dividing by its volume.
TEST_F(RvpElementTest, ElementAcrossTheAxisStopsInsteadOfDividing) {
  Element e;
  const double xy[8] = {-1.0, 0, 0.5, 0, 0.5, 1, -1.0, 1};
  std::copy(xy, xy + 8, e.xy);
  EXPECT_TRUE(ends([&] { e.run(mat, obj, 1, 2); }));
  expectRemeshOf(3);
  for (double k : e.K) EXPECT_TRUE(std::isfinite(k));
}

TEST_F(RvpElementTest, LimitingRateCheckRejectsNonPositiveValues) {
  std::vector<std::int32_t> tbl(4 * kObjRowLength, 0);
  const int types[4] = {kPlastic, kPlastic, kRigid, kPlastic};
  for (int o = 1; o <= 4; ++o)
    objWord(View<std::int32_t>(tbl.data(), 1, 80), o, kObjType) = types[o - 1];
  std::vector<double> rec(4 * 86, 0.0);
  rec[0 * 86 + 2] = 1e-3;  // object 1 fine
  rec[1 * 86 + 2] = 0.0;   // object 2 rejected
  rec[2 * 86 + 2] = 0.0;   // object 3 rigid: not checked
  rec[3 * 86 + 2] = -1.0;  // object 4 rejected
  EXPECT_EQ(checkLimitingRates(View<double>(rec.data(), 86, 4 * 86),
                               View<std::int32_t>(tbl.data(), 1, 80), 4),
            2);
  EXPECT_EQ(listing,
            "\n ERROR: LIMITING STRAIN RATE OF OBJECT    2 IS NOT POSITIVE:  0.00000E+00\n"
            "\n ERROR: LIMITING STRAIN RATE OF OBJECT    4 IS NOT POSITIVE: -1.00000E+00\n");
}

}  // namespace
}  // namespace kal
