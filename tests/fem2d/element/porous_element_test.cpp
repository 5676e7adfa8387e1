// The porous plastic element: its dense limit against the rigid-viscoplastic element, the
// tangent against a finite difference of the residual, and homogeneous die compaction of a
// powder column (axial stress by the porous yield function, densification and mass).
#include "fem2d/element/porous_element.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "fem2d/common/items.h"
#include "fem2d/common/object_table.h"
#include "fem2d/element/rvp_element.h"
#include "fem2d/element/state_blocks.h"
#include "fem2d/element/state_update.h"
#include "fem2d/iteration/iterations.h"
#include "rvp_test_support.h"
#include "tests/support/upsetting_model.h"

namespace kal {
namespace {

using test::ElementTest;
using test::ObjectRecord;
using test::OneMaterial;

// One distorted element evaluated by the porous and the rigid-viscoplastic routines.
struct Quad {
  double xy[8] = {0.5, 0.0, 1.7, 0.1, 1.6, 1.0, 0.6, 0.9};
  double vel[8] = {0.01, -0.02, 0.03, 0.01, -0.02, -0.05, 0.015, -0.03};
  double efstn[4] = {0.2, 0.2, 0.2, 0.2};
  double temp[4] = {20, 20, 20, 20};
  double K[64] = {}, R[8] = {}, erate[4] = {}, iprate[4] = {};
  double efstr = 0, efrate = 0;
  std::vector<double> ipstrs = std::vector<double>(16, 0.0);

  PorousElementArgs porous(OneMaterial& m, ObjectRecord& o, int igeo, int itform, double rel) {
    PorousElementArgs a;
    a.ESTIF = K, a.ERES = R, a.TABDAT = m.TABDAT(), a.TABDIR = m.TABDIR(), a.XY = xy;
    a.VEL = vel, a.ERATE = erate, a.EFSTR = &efstr, a.EFRATE = &efrate, a.EFSTN = efstn;
    a.RELDEN = rel, a.TEMP = temp, a.OBJREC = o.view(), a.IGEOTP = igeo, a.ITFORM = itform;
    a.IOBJ = 1, a.NEL = 1, a.IPRATE = iprate, a.IPSTRS = View<double>(ipstrs.data(), 1, 16);
    a.IELM = 1, a.MATREC = m.MATREC();
    return a;
  }
  void rvp(OneMaterial& m, ObjectRecord& o, int igeo, int itform) {
    double xyc[8];
    std::copy(xy, xy + 8, xyc);
    RvpElementArgs a;
    a.ESTIF = K, a.ERES = R, a.TABDAT = m.TABDAT(), a.XY = xyc, a.VEL = vel, a.ERATE = erate;
    a.EFSTR = &efstr, a.EFRATE = &efrate, a.EFSTN = efstn, a.OBJREC = o.view(), a.TEMP = temp;
    a.IGEOTP = igeo, a.ITFORM = itform, a.IOBJ = 1, a.NEL = 1, a.TABDIR = m.TABDIR();
    a.MATREC = m.MATREC(), a.IPRATE = iprate, a.IPSTRS = View<double>(ipstrs.data(), 1, 16);
    a.IELM = 1, a.XYREF = xy;
    RVPELM(a);
  }
};

double maxAbs(const double* v, int n) {
  double m = 0.0;
  for (int i = 0; i < n; ++i) m = std::max(m, std::fabs(v[i]));
  return m;
}

// The dense limit of the porous coefficients: c = 1, no volumetric term.
void denseLimit() {
  PORW = {};
  PORW.RDENS = 1.0;
  PORW.PORA1 = 3.0;
  PORW.PORA2 = PORW.PORA3 = 1.0;
  PORW.PORA4 = 0.0;
}

class PorousElementTest : public ElementTest {
 protected:
  void SetUp() override {
    ElementTest::SetUp();
    PORW = {};
  }
};

TEST_F(PorousElementTest, DenseLimitEqualsTheRigidViscoplasticElement) {
  // With the coefficients at R = 1 (and the plastic element's volumetric penalty 0) both
  // elements describe the same von Mises material: matrix, vector, point stresses and the
  // point rates agree to 1e-8 relative (the centre results differ by design on a field
  // that changes volume: the plastic element's centre rate includes the volumetric rate). The
  // secant form of the porous element adds the flow-stress slopes to its weight, so it is compared
  // on a constant flow stress; the tangent form on a rate-sensitive one (no strain hardening: the
  // plastic element reads the strain at the end of the step, the porous one at its start).
  struct Case {
    int igeo, itform;
    double K, m, Y;
  } cases[] = {{1, 2, 0, 0, 100}, {2, 2, 0, 0, 100}, {1, 1, 100, 0.1, 0}, {2, 1, 100, 0.1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE("geometry " + std::to_string(c.igeo) + " form " + std::to_string(c.itform));
    OneMaterial mat;
    mat.powerLaw(c.K, 0.0, c.m, c.Y);
    ObjectRecord obj(1e-6, 0.0);
    Quad p, r;
    denseLimit();
    porousElementTerms(p.porous(mat, obj, c.igeo, c.itform, 1.0));
    r.rvp(mat, obj, c.igeo, c.itform);
    const double kmax = maxAbs(r.K, 64), rmax = maxAbs(r.R, 8), smax = maxAbs(r.ipstrs.data(), 16);
    ASSERT_GT(kmax, 0.0);
    for (int i = 0; i < 64; ++i) EXPECT_NEAR(p.K[i], r.K[i], 1e-8 * kmax) << "matrix " << i;
    if (c.itform == 1) {
      ASSERT_GT(rmax, 0.0);
      for (int i = 0; i < 8; ++i) EXPECT_NEAR(p.R[i], r.R[i], 1e-8 * rmax) << "vector " << i;
    } else {
      for (int i = 0; i < 8; ++i) EXPECT_EQ(p.R[i], 0.0);  // no sintering stress
    }
    // The plastic element's stresses carry its single-precision 2/3 (3e-8 relative).
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(p.ipstrs[i], r.ipstrs[i], 1e-7 * smax) << i;
    for (int q = 0; q < 4; ++q) EXPECT_NEAR(p.iprate[q], r.iprate[q], 1e-8 * r.iprate[q]);
  }
}

TEST_F(PorousElementTest, CoefficientsTendToTheDenseLimit) {
  // c - 1 = (1 - R') / 1.44 with R' capped at 0.9999 (single precision): the coefficients
  // approach (3, 1, 1) and the volumetric coefficient grows like 0.16 / (1 - R').
  OneMaterial mat;
  double last = 0.0;
  for (double R : {0.9, 0.99, 0.999, 0.9999}) {
    PORW.RDENS = R;
    PORCOF(mat.MATREC());
    const double c = 1.0 + (1.0 - std::min(R, 0.9998999834060669)) / 1.44;
    EXPECT_NEAR(PORW.PORA1, 3.0 / c, 1e-12);
    EXPECT_NEAR(PORW.PORA3, std::sqrt(std::pow(R, 5) / c), 1e-12);
    EXPECT_GT(PORW.PORA4, 9.0 * last);
    last = PORW.PORA4;
  }
  EXPECT_NEAR(PORW.PORA1, 3.0, 3e-4);
  EXPECT_NEAR(PORW.PORA3, 1.0, 3e-4);
}

TEST_F(PorousElementTest, TangentIsTheDerivativeOfTheResidual) {
  // Newton-Raphson form at R = 0.8 on a rate-sensitive material: column j of the matrix
  // equals -d(ERES)/d(v_j) by central differences; a sintering stress (model 2) only
  // shifts the vector.
  for (int igeo : {1, 2, 4}) {
    SCOPED_TRACE(igeo);
    OneMaterial mat;
    mat.powerLaw(100.0, 0.0, 0.15, 0.0);
    mat.matrec[154] = 2.0;  // sintering model 2: R^2 3 P1 / P2
    mat.matrec[155] = 1.5;
    mat.matrec[156] = 3.0;
    ObjectRecord obj(1e-6, 0.0);
    Quad q;
    PORELM(q.porous(mat, obj, igeo, 1, 0.8));
    EXPECT_NEAR(PORW.SINTST, 0.64 * 1.5, 1e-14);
    const std::vector<double> K(q.K, q.K + 64);
    const double kmax = maxAbs(K.data(), 64);
    for (int j = 0; j < 8; ++j) {
      const double h = 1e-6;
      Quad a, b;
      a.vel[j] += h;
      b.vel[j] -= h;
      PORELM(a.porous(mat, obj, igeo, 1, 0.8));
      PORELM(b.porous(mat, obj, igeo, 1, 0.8));
      for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(K[j * 8 + i], -(a.R[i] - b.R[i]) / (2 * h), 1e-6 * kmax)
            << "entry " << i + 1 << "," << j + 1;
    }
  }
}

TEST_F(PorousElementTest, EverySlowElementStillCountsInTheFlowingVolume) {
  // Every porous element adds to the flowing volume, whatever its rate; the point rates
  // keep their unfloored values.
  OneMaterial mat;
  mat.powerLaw(0.0, 0.0, 0.0, 50.0);
  ObjectRecord obj(1.0, 0.0);  // a limit above every rate of the element
  Quad q;
  RVPW.IRIGID = 1;
  PORELM(q.porous(mat, obj, 2, 1, 0.7));
  EXPECT_EQ(RVPW.IRIGID, 1);
  EXPECT_GT(RVPW.FLWVOL, 0.9);
  EXPECT_NEAR(RVPW.FLWSGV, 50.0 * RVPW.FLWVOL, 1e-9);
  for (double r : q.iprate) EXPECT_LT(r, 0.5);
  EXPECT_LT(q.efrate, 0.5);
}

// ---------------------------------------------------------------------------------------
// Die compaction of a powder column: the upsetting block with its outer wall held radially
// (uniaxial strain), porous, at relative density R0 in every element.

struct Compaction {
  test::UpsetModel m;
  std::vector<double> avs, iprate, ipefep, nodeps, nodsts, hyipst, resinc, elmres;
  std::vector<std::int32_t> nodect, vcflag;

  static test::UpsetSetup setup(int igeo) {
    test::UpsetSetup s;
    s.igeo = igeo;
    s.interfacePenalty = 1e10;
    s.tolvel = 1e-9;
    s.tolfrc = 1e-8;
    return s;
  }
  Compaction(int igeo, double R0) : m(setup(igeo)) {
    objWord(iitem(item::OBJTBL), 1, kObjPorous) = 1;
    View<std::int32_t> COD = iitem(item::NODCOD);
    View<double> URZ = ritem(item::URZ);
    for (int j = 0; j <= m.s.ny; ++j) {
      const int n = m.node(m.s.nx, j);
      COD(2 * n - 1) = 1;
      URZ(2 * n - 1) = 0.0;
    }
    for (int e = 1; e <= m.numel; ++e) ritem(item::RELDEN)(e) = R0;
    const int ne = m.numel;
    avs.assign(4 * ne, 0.0), iprate.assign(4 * ne, 0.0), ipefep.assign(4 * ne, 0.0);
    nodeps.assign(m.numnp, 0.0), nodsts.assign(4 * m.numnp, 0.0);
    hyipst.assign(16 * ne, 0.0), resinc.assign(ne, 0.0), elmres.assign(ne, 0.0);
    nodect.assign(m.numnp, 1), vcflag.assign(ne, 0);
  }
  bool solve() {
    std::int32_t result = 2;
    SOLD.ITRMTH = 1;
    CNRITR(m.A, result, 2, 1, 0);
    return result == 1;
  }
  // The post-step update of the porous object and the geometry update of the step.
  void update() {
    ElementState st;
    st.MATREC = ritem(item::MATREC), st.TABDAT = ritem(item::TABDAT);
    st.OBJREC = ritem(item::OBJREC), st.RZ = ritem(item::RZ), st.URZ = ritem(item::URZ);
    st.ELMSTS = ritem(item::ELMSTS), st.ELMSRC = ritem(item::ELMSRC);
    st.EFSTRS = ritem(item::EFSTRS), st.EPSRAT = ritem(item::EPSRAT);
    st.EFEPS = ritem(item::EFEPS), st.RELDEN = ritem(item::RELDEN);
    st.NODTMP = ritem(item::NODTMP), st.OBJTBL = iitem(item::OBJTBL);
    st.TABDIR = iitem(item::TABDIR), st.ELMCON = iitem(item::ELMCON);
    st.ELMMAT = iitem(item::ELMMAT);
    st.IPRATE = View<double>(iprate.data(), 4, static_cast<std::int64_t>(iprate.size()));
    st.IPEFEP = View<double>(ipefep.data(), 4, static_cast<std::int64_t>(ipefep.size()));
    st.NODEPS = View<double>(nodeps.data(), 1, static_cast<std::int64_t>(nodeps.size()));
    st.NODSTS = View<double>(nodsts.data(), 4, static_cast<std::int64_t>(nodsts.size()));
    st.NODECT = View<std::int32_t>(nodect.data(), 1, static_cast<std::int64_t>(nodect.size()));
    st.VCFLAG = View<std::int32_t>(vcflag.data(), 1, static_cast<std::int64_t>(vcflag.size()));
    st.ELMAVS = View<double>(avs.data(), 4, static_cast<std::int64_t>(avs.size()));
    st.IPSTRS = m.A.SA_IPS1;
    st.HYIPST = View<double>(hyipst.data(), 4, static_cast<std::int64_t>(hyipst.size()));
    st.ELMRES = View<double>(elmres.data(), 1, static_cast<std::int64_t>(elmres.size()));
    st.RESINC = View<double>(resinc.data(), 1, static_cast<std::int64_t>(resinc.size()));
    PORUPD(st, 1);
    View<double> RZ = ritem(item::RZ), URZ = ritem(item::URZ);
    for (int i = 1; i <= 2 * m.numnp; ++i) RZ(i) += SSTU.DTSTEP(1) * URZ(i);
  }
  // The object's mass in units of the dense density: sum of R x element volume (per radian
  // in axisymmetric runs), the volume of the homogeneous column from its height.
  double mass(double H) const {
    double R = 0.0;
    for (int e = 1; e <= m.numel; ++e) R += ritem(item::RELDEN)(e);
    R /= m.numel;
    return R * H * (m.s.igeo == 1 ? 0.5 * m.s.W * m.s.W : m.s.W);
  }
};

TEST_F(PorousElementTest, DieCompactionFollowsThePorousYieldFunction) {
  // Uniaxial strain at the rate e = -V/H: the porous rate squared is (2/A1)(2/3) e^2 +
  // A4 e^2, the matrix rate A3 rate / R, and the axial stress s_z = A3 sigma rate / e; the
  // top force is s_z times the top area (per radian in axisymmetric runs).
  const double R0 = 0.7;
  for (int igeo : {1, 2}) {
    SCOPED_TRACE(igeo);
    Compaction c(igeo, R0);
    ASSERT_TRUE(c.solve()) << listing;
    PORW.RDENS = R0;
    MATCUR.CURMAT = 1;
    PORCOF(ritem(item::MATREC));
    const double ez = -c.m.s.V / c.m.s.H;
    const double rate = std::fabs(ez) * std::sqrt(2.0 / PORW.PORA1 * 2.0 / 3.0 + PORW.PORA4);
    const double sigma = c.m.s.K * std::pow(PORW.PORA3 * rate / R0, c.m.s.m);
    const double sz = PORW.PORA3 * sigma * rate / ez;
    const double area = igeo == 1 ? 0.5 * c.m.s.W * c.m.s.W : c.m.s.W;
    EXPECT_NEAR(c.m.topForce(), sz * area, 1e-6 * std::fabs(sz * area));
    for (int e = 1; e <= c.m.numel; ++e) {
      EXPECT_NEAR(ritem(item::EPSRAT)(e), rate, 1e-7 * rate);
      EXPECT_NEAR(ritem(item::EFSTRS)(e), PORW.PORA3 * sigma, 1e-7 * sigma);
      EXPECT_NEAR(ritem(item::ELMSRC)(2, e), ez, 1e-7 * std::fabs(ez));
      EXPECT_NEAR(ritem(item::ELMSRC)(1, e), 0.0, 1e-7 * std::fabs(ez));
    }
  }
}

TEST_F(PorousElementTest, DieCompactionDensifiesAsTheHeightFallsAndKeepsTheMass) {
  // 30 % of the height pressed out in n steps: R = R0 H0 / H in closed form (mass
  // conservation of the homogeneous column). The step's exponential update differs from it
  // by a first-order time-integration error: bounded by the sum of the squared step
  // strains, and a quarter of it with four times the steps.
  const double R0 = 0.6;
  double err[2] = {};
  int k = 0;
  for (int steps : {10, 40}) {
    Compaction c(1, R0);
    const double H0 = c.m.s.H;
    const double dt = 0.3 * H0 / c.m.s.V / steps;
    SSTU.DTSTEP(1) = dt;
    const double m0 = c.mass(H0);
    double H = H0, bound = 0.0;
    for (int s = 0; s < steps; ++s) {
      ASSERT_TRUE(c.solve()) << "step " << s;
      bound += std::pow(c.m.s.V * dt / H, 2);
      c.update();
      H -= c.m.s.V * dt;
      // The prescribed top velocity acts on the current height.
      for (int i = 0; i <= c.m.s.nx; ++i) ritem(item::URZ)(2 * c.m.node(i, c.m.s.ny)) = -c.m.s.V;
    }
    const double top = ritem(item::RZ)(2, c.m.node(0, c.m.s.ny));
    EXPECT_NEAR(top, 0.7 * H0, 1e-9);
    for (int e = 1; e <= c.m.numel; ++e) {
      const double R = ritem(item::RELDEN)(e);
      EXPECT_LT(std::fabs(std::log(R * H / (R0 * H0))), bound) << "element " << e;
      EXPECT_GT(R, R0 / 0.75);
    }
    EXPECT_LT(std::fabs(c.mass(H) / m0 - 1.0), bound);
    err[k++] = std::fabs(c.mass(H) / m0 - 1.0);
  }
  EXPECT_NEAR(err[1] / err[0], 0.25, 0.05);
}

}  // namespace
}  // namespace kal
