// The user-object element with a user elastic-material routine linked in, as a user of the
// kit would build it: this program's USRMAT replaces the kit's empty one and returns
// Hooke's law (stress += D x strain increment, D the isotropic elastic matrix). The user
// element must then give the elasto-plastic element's elastic answer: the same stresses,
// residual and matrix on a distorted element (dense comparison), and its matrix is the
// derivative of its residual.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "../../matpoint/ep_point.h"
#include "../one_element.h"
#include "fem2d/element/blocks.h"
#include "fem2d/element/ep_element.h"
#include "fem2d/element/state_blocks.h"
#include "user_routine/user_blocks.h"
#include "user_routine/user_hooks.h"

namespace kal {

namespace {

// What the hook saw at its last call.
struct HookSeen {
  int calls = 0;
  std::int32_t n3 = 0, n4 = 0, nc = 0, elem = 0, point = 0, step = 0;
  std::int32_t kitElem = 0, kitPoint = 0, kitStep = 0;
  double dt = 0.0, orient[4] = {};
};
HookSeen seen;

}  // namespace

// The user's elastic material: isotropic Hooke's law with the modulus and Poisson's ratio of
// the test material, in the element's unrotated frame.
void USRMAT(double* d1, double* d2, std::int32_t& n3, std::int32_t& n4, void* a5, void* a6,
            void* a7, void* a8, void* a9, void* a10, void* a11, void* a12, void* a13, void* a14,
            void* a15, void* a16, void* a17, void* a18, double& dt, void* a20, void* a21, void* a22,
            void* a23, void* a24, void* a25, void* a26, void* a27, void* a28, void* a29, void* a30,
            void* a31, void* a32) {
  (void)d1, (void)d2, (void)a9, (void)a10, (void)a11, (void)a13, (void)a14, (void)a15, (void)a16;
  (void)a18, (void)a20, (void)a21, (void)a22, (void)a23, (void)a24, (void)a25, (void)a27;
  (void)a29, (void)a30, (void)a31, (void)a32;
  const double E = test::kE, nu = test::kNu;
  const double lam = E * nu / ((1 + nu) * (1 - 2 * nu)), G = E / (2 * (1 + nu));
  const double* de = static_cast<const double*>(a8);
  double* s = static_cast<double*>(a12);
  double* D = static_cast<double*>(a17);
  std::fill(D, D + 16, 0.0);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) D[j * 4 + i] = lam + (i == j ? 2 * G : 0.0);
  D[15] = G;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) s[i] += D[j * 4 + i] * de[j];
  ++seen.calls;
  seen.n3 = n3, seen.n4 = n4, seen.nc = *static_cast<std::int32_t*>(a5);
  seen.elem = *static_cast<std::int32_t*>(a6), seen.point = *static_cast<std::int32_t*>(a7);
  seen.step = *static_cast<std::int32_t*>(a26), seen.dt = dt;
  seen.kitElem = UOBJPT.IELEM, seen.kitPoint = UOBJPT.IPOINT, seen.kitStep = UOBJPT.ISTEP;
  std::copy(static_cast<double*>(a28), static_cast<double*>(a28) + 4, seen.orient);
}

namespace test {
namespace {

// One element run through the built-in or the user element.
struct UserOneElement : OneElement {
  bool user(MaterialModel& model, double angle = 0.0, std::int32_t step = 3) {
    EpUserArgs u;
    u.base = args(model);
    u.angle = angle, u.stepNo = step;
    return EPSTFU(u);
  }
};

class UserElementTest : public EpPointTest {
 protected:
  void SetUp() override {
    EpPointTest::SetUp();
    model.addTable({0.0});
    GPSTAB = {};
    RVPW = {};
    seen = {};
  }
  // The element at X with the velocities of v = A X (A: 11, 12, 21, 22), committed
  // stresses s0 at every point, over the step dt.
  void place(UserOneElement& el, const double* A, double dt, const double* s0) {
    SSTU.DTSTEP(1) = dt;
    for (int k = 0; k < 4; ++k) {
      const double x = kX0[2 * k], y = kX0[2 * k + 1];
      el.xy[2 * k] = x, el.xy[2 * k + 1] = y;
      el.vel[2 * k] = A[0] * x + A[1] * y;
      el.vel[2 * k + 1] = A[2] * x + A[3] * y;
      for (int c = 0; c < 4; ++c) el.st[4 * k + c] = s0[c];
    }
  }
};

// Stretch with rotation on a distorted element that carries a stress from earlier steps,
// plane strain and axisymmetric, elastic: stresses, residual and matrix of the user element
// equal those of the built-in element.
TEST_F(UserElementTest, HookesLawAsUserMaterialGivesTheBuiltInElasticElement) {
  struct Case {
    std::int32_t igeotp;
    double A[4];
  };
  // (In axisymmetry a turn of the section is no rigid motion: its radial velocity strains the
  // hoop direction, so that case turns by little.)
  const Case cases[] = {{2, {2e-4, -0.03, 0.03, -1.5e-4}}, {1, {1.5e-4, 2e-5, -2e-5, -2.5e-4}}};
  const double s0[4] = {30.0, -20.0, 10.0, 15.0};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.igeotp);
    seen = {};
    UserOneElement a, b;
    a.igeotp = b.igeotp = c.igeotp;
    place(a, c.A, 0.5, s0);
    place(b, c.A, 0.5, s0);
    ASSERT_TRUE(a.run(model));
    ASSERT_TRUE(b.user(model));
    EXPECT_EQ(seen.calls, 4);
    double big = 0.0, sbig = 0.0;
    for (double v : a.ek) big = std::max(big, std::fabs(v));
    for (int p = 1; p <= 4; ++p)
      for (int k = 1; k <= 4; ++k) {
        sbig = std::max(sbig, std::fabs(a.sigma(p, k)));
        EXPECT_NEAR(b.sigma(p, k), a.sigma(p, k), 1e-9 * kS0) << "point " << p << " comp " << k;
      }
    EXPECT_GT(sbig, 40.0) << "the step changes the stress";
    EXPECT_LT(a.efs, kS0) << "the built-in element stays elastic";
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(b.re[i], a.re[i], 1e-9 * big) << i;
    for (int i = 0; i < 64; ++i) EXPECT_NEAR(b.ek[i], a.ek[i], 1e-12 * big) << i;
    EXPECT_NEAR(b.efs, a.efs, 1e-9 * kS0);
  }
}

// The user element's matrix is the derivative of its residual: central differences of the
// residual over each nodal velocity (distorted element, plane strain and axisymmetric).
TEST_F(UserElementTest, MatrixEqualsCentralDifferenceOfResidual) {
  const double s0[4] = {};
  for (std::int32_t igeotp : {2, 1}) {
    SCOPED_TRACE(igeotp);
    UserOneElement el;
    el.igeotp = igeotp;
    const double A[4] = {2e-4, 1e-4, -0.5e-4, -1e-4};
    place(el, A, 0.5, s0);
    ASSERT_TRUE(el.user(model));
    ASSERT_NO_FATAL_FAILURE(expectMatrixIsResidualDerivative(
        el, 8, [&](UserOneElement& e) { e.user(model); }, true));
  }
}

// The hook gets the counts 4, 2, 4, the element, point and step numbers (also in the kit
// words UOBJPT), the time increment and the orientation matrix (cos, -sin, sin, cos).
TEST_F(UserElementTest, HookReceivesThePointAndTheKitWords) {
  UserOneElement el;
  const double A[4] = {1e-4, 0.0, 0.0, -1e-4}, s0[4] = {};
  place(el, A, 0.25, s0);
  ASSERT_TRUE(el.user(model, 90.0, 7));
  EXPECT_EQ(seen.n3, 4);
  EXPECT_EQ(seen.n4, 2);
  EXPECT_EQ(seen.nc, 4);
  EXPECT_EQ(seen.point, 4);
  EXPECT_EQ(seen.kitPoint, 4);
  EXPECT_EQ(seen.elem, 1);
  EXPECT_EQ(seen.kitElem, 1);
  EXPECT_EQ(seen.step, 7);
  EXPECT_EQ(seen.kitStep, 7);
  EXPECT_EQ(seen.dt, 0.25);
  EXPECT_NEAR(seen.orient[0], 0.0, 1e-7);
  EXPECT_NEAR(seen.orient[1], -1.0, 1e-12);
  EXPECT_NEAR(seen.orient[2], 1.0, 1e-12);
  EXPECT_NEAR(seen.orient[3], 0.0, 1e-7);
}

}  // namespace
}  // namespace test
}  // namespace kal
