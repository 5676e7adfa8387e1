// The elasto-plastic element: patch tests on a distorted element (a linear field gives one
// stress at every point, a rigid rotation none), the element matrix against a central
// difference of the residual, and the inverted-element stop.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "../matpoint/ep_point.h"
#include "fem2d/common/database_blocks.h"
#include "fem2d/common/object_record.h"
#include "fem2d/common/object_table.h"
#include "fem2d/common/run_stop.h"
#include "fem2d/common/solver_blocks.h"
#include "fem2d/element/blocks.h"
#include "fem2d/element/damping_reference.h"
#include "fem2d/element/ep_commit.h"
#include "fem2d/element/ep_element.h"
#include "fem2d/element/state_blocks.h"
#include "lib2d/process.h"
#include "one_element.h"
#include "tests/support/scratch.h"
#include "user_routine/user_blocks.h"

namespace kal::test {
namespace {

// A rectangle in the same place as kX0.
constexpr double kRect[8] = {12.0, 11.0, 10.0, 11.0, 10.0, 9.0, 12.0, 9.0};

class EpElementTest : public EpPointTest {
 protected:
  void SetUp() override {
    EpPointTest::SetUp();
    model.addTable({0.0});
    GPSTAB = {};
    RVPW = {};
  }
  void place(OneElement& el, const double* A, double dt, const double* X = kX0) {
    // Velocities of the linear field v = A X (A: 11, 12, 21, 22) over the step dt.
    SSTU.DTSTEP(1) = dt;
    for (int k = 0; k < 4; ++k) {
      el.xy[2 * k] = X[2 * k], el.xy[2 * k + 1] = X[2 * k + 1];
      el.vel[2 * k] = A[0] * X[2 * k] + A[1] * X[2 * k + 1];
      el.vel[2 * k + 1] = A[2] * X[2 * k] + A[3] * X[2 * k + 1];
    }
  }
};

// Stress of Hooke's law for the strain increment e (11, 22, 33, engineering 12).
void hooke(const double* e, double* s) {
  const double lam = kE * kNu / ((1 + kNu) * (1 - 2 * kNu)), G = kE / (2 * (1 + kNu));
  const double tr = e[0] + e[1] + e[2];
  for (int i = 0; i < 3; ++i) s[i] = lam * tr + 2 * G * e[i];
  s[3] = G * e[3];
}

// A linear displacement field (symmetric gradient) gives the same stress at the four
// points, and that stress is Hooke's law of the mid-step strain increment of the field,
// in plane strain and (with u_r proportional to r) in axisymmetry.
TEST_F(EpElementTest, LinearFieldOnDistortedElementGivesUniformStress) {
  struct Case {
    std::int32_t igeotp;
    double A[4];
  };
  const Case cases[] = {{2, {2e-4, 1e-4, 1e-4, -1.5e-4}}, {1, {1.5e-4, 0.0, 0.0, -2.5e-4}}};
  for (const Case& c : cases) {
    OneElement el;
    el.igeotp = c.igeotp;
    place(el, c.A, 1.0);
    ASSERT_TRUE(el.run(model));
    // Mid-step strain of the field: A (I + A/2)^-1, symmetric here.
    const double m11 = 1 + c.A[0] / 2, m12 = c.A[1] / 2, m21 = c.A[2] / 2, m22 = 1 + c.A[3] / 2;
    const double det = m11 * m22 - m12 * m21;
    const double i11 = m22 / det, i12 = -m12 / det, i21 = -m21 / det, i22 = m11 / det;
    const double e11 = c.A[0] * i11 + c.A[1] * i21, e22 = c.A[2] * i12 + c.A[3] * i22;
    const double e12 = c.A[0] * i12 + c.A[1] * i22, e21 = c.A[2] * i11 + c.A[3] * i21;
    const double eh = c.igeotp == 1 ? c.A[0] / (1 + c.A[0] / 2) : 0.0;
    const double e[4] = {e11, e22, eh, e12 + e21};
    double s[4];
    hooke(e, s);
    for (int p = 1; p <= 4; ++p)
      for (int k = 1; k <= 4; ++k)
        EXPECT_NEAR(el.sigma(p, k), s[k - 1], 1e-9 * kS0)
            << "geometry " << c.igeotp << " point " << p << " component " << k;
  }
}

// The point loop leaves the element averages of the deformation gradient for the user
// routines: on a homogeneous field with the accumulated displacement u = B X0 and the
// velocity v = A x, FAVGN = I + B (current coordinates over the reference ones) and
// FAVGE = (I + dt A)(I + B) (end of the step), in the in-plane part of the 3 x 3 layout.
TEST_F(EpElementTest, ElementAveragesOfTheDeformationGradient) {
  const double B[4] = {4e-4, 1e-4, -2e-4, -3e-4};  // 11, 12, 21, 22
  const double A[4] = {2e-4, 1e-4, 3e-4, -4e-4};
  const double dt = 0.5;
  for (std::int32_t igeotp : {2, 1}) {
    SCOPED_TRACE(igeotp);
    OneElement el;
    el.igeotp = igeotp;
    SSTU.DTSTEP(1) = dt;
    for (int k = 0; k < 4; ++k) {
      const double X = kX0[2 * k], Y = kX0[2 * k + 1];
      el.du[2 * k] = B[0] * X + B[1] * Y, el.du[2 * k + 1] = B[2] * X + B[3] * Y;
      const double x = X + el.du[2 * k], y = Y + el.du[2 * k + 1];
      el.xy[2 * k] = x, el.xy[2 * k + 1] = y;
      el.vel[2 * k] = A[0] * x + A[1] * y, el.vel[2 * k + 1] = A[2] * x + A[3] * y;
    }
    FAVG.FAVGN(9) = FAVG.FAVGE(9) = 7.0;  // cleared by the element
    ASSERT_TRUE(el.run(model));
    const double F[4] = {1 + B[0], B[1], B[2], 1 + B[3]};  // 11, 12, 21, 22
    const double G[4] = {1 + dt * A[0], dt * A[1], dt * A[2], 1 + dt * A[3]};
    const double E[4] = {G[0] * F[0] + G[1] * F[2], G[0] * F[1] + G[1] * F[3],
                         G[2] * F[0] + G[3] * F[2], G[2] * F[1] + G[3] * F[3]};
    const int at[4] = {1, 4, 2, 5};  // F(i, j) at i + 3 (j - 1)
    for (int i = 0; i < 4; ++i) {
      EXPECT_NEAR(FAVG.FAVGN(at[i]), F[i], 1e-13) << i;
      EXPECT_NEAR(FAVG.FAVGE(at[i]), E[i], 1e-13) << i;
    }
    for (int i : {3, 6, 7, 8, 9}) {
      EXPECT_EQ(FAVG.FAVGN(i), 0.0) << i;
      EXPECT_EQ(FAVG.FAVGE(i), 0.0) << i;
    }
  }
  FAVG = {};
}

// The out-of-plane strain increment of generalized plane strain is that of the element's
// own object, also for object numbers beyond 100.
TEST_F(EpElementTest, GeneralizedPlaneStrainOfTheElementsObject) {
  OneElement el;
  const double A[4] = {0.0, 0.0, 0.0, 0.0};
  place(el, A, 1.0);
  el.orow[orec::gpsMode - 1] = 1.0;
  GPSTAB.GPSDEL(100) = 5e-3;
  GPSTAB.GPSTOT(150) = 0.02, GPSTAB.GPSDEL(150) = 1e-3;
  EpElementArgs a = el.args(model);
  a.IOBJ = 150;
  ASSERT_TRUE(EPSTF(a));
  const double E = 1.02, D = 1e-3, M = E + D / 2;
  EXPECT_NEAR(IPKIN.DEPS(3), 0.5 * ((E + D) * (E + D) / (M * M) - E * E / (M * M)), 1e-15);
}

// A rigid rotation of the element over the step leaves no strain and no stress; the
// end-of-step rotation is the rotation of the step.
TEST_F(EpElementTest, RigidRotationGivesNoStrain) {
  OneElement el;
  const double th = 0.3, c = std::cos(th), s = std::sin(th);
  const double A[4] = {c - 1, -s, s, c - 1};
  place(el, A, 1.0);
  ASSERT_TRUE(el.run(model));
  for (int p = 1; p <= 4; ++p)
    for (int k = 1; k <= 4; ++k) EXPECT_NEAR(el.sigma(p, k), 0.0, 1e-9) << p << " " << k;
  for (int k = 1; k <= 4; ++k) EXPECT_NEAR(IPKIN.DEPS(k), 0.0, 1e-14);
  EXPECT_NEAR(IPKIN.ROTE(1), c, 1e-13);
  EXPECT_NEAR(IPKIN.ROTE(2), c, 1e-13);
  EXPECT_NEAR(IPKIN.ROTE(3), -s, 1e-13);
  EXPECT_NEAR(IPKIN.ROTE(4), s, 1e-13);
  for (double r : el.re) EXPECT_NEAR(r, 0.0, 1e-8);
}

// The element matrix is the derivative of the internal force with respect to the nodal
// velocities: central differences of the residual, elastic on the distorted element and
// plastic on the rectangle, plane and axisymmetric. (The point tangent keeps the normal
// block and the shear diagonal only, so it is exact where the points carry no shear.) The
// residual-only mode returns the same residual and no matrix.
TEST_F(EpElementTest, MatrixEqualsCentralDifferenceOfResidual) {
  struct Case {
    std::int32_t igeotp;
    double start11;  // committed stress 11 of the points
    double A[4];
    const double* X;
  };
  // The matrix leaves out the terms of the stress on the changing geometry (of the order of
  // stress / modulus): the plastic cases have a small yield stress and no volume change.
  const double sy = 2.0;
  const Case cases[] = {{2, 0.0, {2e-4, 1e-4, -0.5e-4, -1e-4}, kX0},
                        {1, 0.0, {1e-4, 0.5e-4, 0.2e-4, -2e-4}, kX0},
                        {2, sy, {4e-4, 0.0, 0.0, -4e-4}, kRect},
                        {1, sy, {3e-4, 0.0, 0.0, -6e-4}, kRect}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "geometry " << c.igeotp << " start " << c.start11);
    model.coef(m, 3) = c.start11 > 0.0 ? sy : kS0;
    OneElement el;
    el.igeotp = c.igeotp;
    for (int p = 0; p < 4; ++p) el.st[4 * p] = c.start11;
    place(el, c.A, 0.5, c.X);
    ASSERT_TRUE(el.run(model));
    expectMatrixIsResidualDerivative(el, 8, [&](OneElement& e) { e.run(model); });
    if (c.start11 > 0.0) {
      EXPECT_GT(el.st[36], 0.0) << "the case yields";
    }
    OneElement residualOnly = el;
    residualOnly.flag = 1;
    residualOnly.run(model);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(residualOnly.re[i], el.re[i]);
    for (double v : residualOnly.ek) EXPECT_EQ(v, 0.0);
  }
}

// An element turned inside out over the step stops the run with the remesh request of
// the negative-Jacobian stop instead of computing with a negative weight.
TEST_F(EpElementTest, InvertedElementStopsWithRemeshRequest) {
  test::ScratchDir dir;
  OneElement el;
  const double A[4] = {-3.0, 0.0, 0.0, 0.0};  // every x mirrored over the step
  place(el, A, 1.0);
  STOPC = {};
  DBIS.NSTPLF() = 5;  // steps still to run: the stop keeps its remesh state
  EXPECT_THROW(el.run(model), ProcessEnd) << listing;
  EXPECT_NE(listing.find("NEGATIVE JACOBIAN DETECTED AT ELEMENT NO.     1 OF OBJECT    1"),
            std::string::npos)
      << listing;
  EXPECT_EQ(STOPC.ISTOP, 3);
  EXPECT_EQ(STOPC.IRMLST[0], 1);
  EXPECT_EQ(STOPC.IRMLST[1], 1);
}

// The user-object element with the empty hook of the kit: over a rigid rotation the stored
// stress turns with the element and is otherwise unchanged, the element matrix is zero,
// the user state keeps its values and the effective strain rate is the square root of the
// guard 1e-20.
TEST_F(EpElementTest, UserElementWithTheEmptyHookOnlyRotatesTheStress) {
  OneElement el;
  const double th = 0.2, c = std::cos(th), s = std::sin(th);
  const double A[4] = {c - 1, -s, s, c - 1};
  place(el, A, 1.0);
  for (int p = 0; p < 4; ++p) el.st[4 * p] = 100.0, el.st[4 * p + 2] = 50.0;
  double state[3] = {1.5, -2.0, 7.0}, rows[8] = {};
  EpUserArgs u;
  u.base.ek = el.ek, u.base.re = el.re, u.base.MATREC = model.MATREC();
  u.base.TABDAT = model.TABDAT(), u.base.TABDIR = model.TABDIR(), u.base.XY = el.xy;
  u.base.DU = el.du, u.base.VEL = el.vel, u.base.OBJREC = View<double>(el.orow.data(), 1, 100);
  u.base.TEMP = el.temp, u.base.DTEMP = el.dtemp, u.base.EFSTR = &el.efs, u.base.EFRATE = &el.efr;
  u.base.S = el.arrays(), u.base.IGEOTP = 2;
  u.state = state, u.L = 3, u.nodeRows = rows, u.L25 = 2, u.angle = 90.0;
  ASSERT_TRUE(EPSTFU(u));
  for (int p = 1; p <= 4; ++p) {
    EXPECT_NEAR(el.sigma(p, 1), 100.0 * c * c, 1e-9) << p;
    EXPECT_NEAR(el.sigma(p, 2), 100.0 * s * s, 1e-9) << p;
    EXPECT_NEAR(el.sigma(p, 3), 50.0, 1e-12) << p;
    EXPECT_NEAR(el.sigma(p, 4), 100.0 * c * s, 1e-9) << p;
  }
  for (double k : el.ek) EXPECT_EQ(k, 0.0);
  EXPECT_EQ(state[0], 1.5);
  EXPECT_EQ(state[2], 7.0);
  EXPECT_DOUBLE_EQ(el.efr, 1e-10);
}

// The damping calibration of elasto-plastic objects on the unit element: the element forces
// of a unit rigid translation summed over the x-equations are the damping force 4 c alone in
// plane geometry, so c = 1e-10 x 2^k with the smallest k whose 4 c reaches 0.00225 / n (10 / n
// with IUNITS 1), n the object's node count; both coefficients equal. Axisymmetric: no
// x-damping, and the hoop stiffness of the radial translation passes the threshold at once.
TEST_F(EpElementTest, DampingCalibrationOnTheUnitElement) {
  struct Case {
    std::int32_t igeotp, iunits, nodes;
    double cx, cy, E = kE;  // the element's Young's modulus (ELPBLK)
  };
  const Case cases[] = {
      {2, 0, 121, 6.5536e-6, 6.5536e-6},        // 0.00225 / 121 / 4 = 4.65e-6: 2^16
      {2, 0, 25, 2.62144e-5, 2.62144e-5},       // 2.25e-5: 2^18
      {2, 0, 5000, 2.048e-7, 2.048e-7},         // 1.125e-7: 2^11
      {2, 0, 100000000, 1e-10, 1e-10},          // below 4e-10: the first test passes
      {4, 0, 121, 6.5536e-6, 6.5536e-6},        // plane stress
      {2, 1, 121, 0.0268435456, 0.0268435456},  // 10 / 121 / 4 = 0.0207: 2^28
      {1, 0, 121, 0.0, 1e-10},
      {2, 0, 121, 6.5536e-6, 6.5536e-6, 0.0},  // no elastic constants: no element stiffness
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.igeotp << " " << c.iunits << " " << c.nodes);
    GETP.IGEOTP = c.igeotp;
    ADS2.IUNITS = c.iunits;
    ELPBLK.E = c.E;
    std::int32_t row[kObjRowLength] = {};
    row[kObjFirstNode - 1] = 7, row[kObjLastNode - 1] = 7 + c.nodes - 1;
    std::vector<double> orow(100, 0.0);
    DMPKEP(View<std::int32_t>(row, kObjRowLength, kObjRowLength), View<double>(orow.data(), 1, 100),
           model.TABDAT(), model.TABDIR(), model.MATREC(), 20.0);
    EXPECT_NEAR(DMPDAT.DMPCX, c.cx, 1e-12 * c.cx);
    EXPECT_NEAR(DMPDAT.DMPCY, c.cy, 1e-12 * c.cy);
  }
  ADS2.IUNITS = 0;
  ELPBLK.E = kE;
  // Through the reference set-up: an elasto-plastic object takes this calibration and the
  // clamp of the reference (at most 1e-5) applies to it.
  GETP.IGEOTP = 2;
  DMPDAT = {};
  DMPCTL = {};
  RSCE.NUMOBJ() = 1;
  std::int32_t tbl[kObjRowLength] = {};
  tbl[kObjType - 1] = kElastoPlastic, tbl[kObjFirstNode - 1] = 1, tbl[kObjLastNode - 1] = 25;
  std::vector<double> orow(100, 0.0);
  DMPREF(View<double>(orow.data(), 1, 100), View<std::int32_t>(tbl, kObjRowLength, kObjRowLength),
         model.TABDIR(), model.TABDAT(), 1, model.MATREC());
  EXPECT_EQ(DMPDAT.DMPBX, 1e-5);
  EXPECT_EQ(DMPDAT.DMPBY, 1e-5);
  RSCE.NUMOBJ() = 0;
  DMPDAT = {};
}

// One element of geometry 3 (three velocities per node, six stress components).
struct TorsionElement {
  std::vector<double> st = std::vector<double>(28 * 6, 0.0);
  double ek[144] = {}, re[12] = {}, efs = 0.0, efr = 0.0;
  double xy[8] = {}, du[8] = {}, vel[12] = {}, temp[4] = {20, 20, 20, 20}, dtemp[4] = {};
  std::vector<double> orow = std::vector<double>(100, 0.0);
  const std::int32_t* sel = nullptr;  // output selection words 54..59
  double* out = nullptr;              // the output row

  View<double> arr(int off, int len) { return View<double>(st.data() + off, 1, len); }
  bool run(MaterialModel& model) {
    EpElementArgs a;
    a.sel = sel, a.EPOUT = out;
    a.ek = ek, a.re = re, a.MATREC = model.MATREC(), a.TABDAT = model.TABDAT();
    a.TABDIR = model.TABDIR(), a.XY = xy, a.DU = du, a.VEL = vel, a.ndof = 3;
    a.OBJREC = View<double>(orow.data(), 1, 100), a.TEMP = temp, a.DTEMP = dtemp;
    a.EFSTR = &efs, a.EFRATE = &efr, a.IGEOTP = 3;
    a.S = {arr(0, 24), arr(24, 6),  arr(30, 24),  arr(54, 6),   arr(60, 24),
           arr(84, 6), arr(90, 24), arr(114, 24), arr(138, 24), arr(162, 6)};
    efr = 0.0;
    return EPSTFT(a);
  }
  double sigma(int p, int c) const { return st[30 + 6 * (p - 1) + c - 1]; }
  // Velocities v_r = a r, v_z = b z, v_theta = c r z of the nodes X.
  void place(const double* X, double a, double b, double c) {
    for (int k = 0; k < 4; ++k) {
      xy[2 * k] = X[2 * k], xy[2 * k + 1] = X[2 * k + 1];
      vel[3 * k] = a * X[2 * k], vel[3 * k + 1] = b * X[2 * k + 1];
      vel[3 * k + 2] = c * X[2 * k] * X[2 * k + 1];
    }
  }
};

// Stretch and twist of a ring element: the normal stresses are Hooke's law of the
// mid-step strains, the twist shear is G times the twist strain c r at the point radius
// (the two Gauss radii of the ring), the other shear is zero.
TEST_F(EpElementTest, TorsionElementStretchAndTwistGiveHookesLaw) {
  SSTU.DTSTEP(1) = 1.0;
  TorsionElement el;
  const double a = 1e-4, b = -2e-4, c = 3e-5;
  el.place(kRect, a, b, c);
  ASSERT_TRUE(el.run(model));
  const double ea = a / (1 + a / 2), eb = b / (1 + b / 2);
  const double e[4] = {ea, eb, ea, 0.0};
  double s[4];
  hooke(e, s);
  const double G = kE / (2 * (1 + kNu));
  std::vector<double> twist;
  for (int p = 1; p <= 4; ++p) {
    for (int k = 1; k <= 3; ++k) EXPECT_NEAR(el.sigma(p, k), s[k - 1], 1e-9 * kS0) << p << k;
    EXPECT_NEAR(el.sigma(p, 4), 0.0, 1e-9 * kS0);
    EXPECT_NEAR(el.sigma(p, 6), 0.0, 1e-9 * kS0);
    twist.push_back(el.sigma(p, 5));
  }
  std::sort(twist.begin(), twist.end());
  const double g = 0.57735026918963, scale = G * c / ((1 + a / 2) * (1 + b / 2));
  const double rlo = (11.0 - g) * (1 + a / 2), rhi = (11.0 + g) * (1 + a / 2);
  EXPECT_NEAR(twist[0], scale * rlo, 1e-9 * scale * rlo);
  EXPECT_NEAR(twist[1], scale * rlo, 1e-9 * scale * rlo);
  EXPECT_NEAR(twist[2], scale * rhi, 1e-9 * scale * rhi);
  EXPECT_NEAR(twist[3], scale * rhi, 1e-9 * scale * rhi);
}

// The output row of the torsion element with every selection word on: 6, 6, 6, 6, 1 and 1
// values (26), the fourth group the mean strain increment of the points (stretch and hoop
// at mid-step, no in-plane shear), the two scalars zero without a temperature change; with
// words 55 and 57 only, 12 values.
TEST_F(EpElementTest, TorsionElementOutputRowHoldsTheSelectedGroups) {
  SSTU.DTSTEP(1) = 1.0;
  const double a = 1e-4, b = -2e-4, c = 3e-5;
  const double ea = a / (1 + a / 2), eb = b / (1 + b / 2);
  struct Case {
    std::int32_t sel[6];
    int length, strainAt;
  };
  const Case cases[] = {{{1, 1, 1, 1, 1, 1}, 26, 18}, {{0, 1, 0, 1, 0, 0}, 12, 6}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.length);
    TorsionElement el;
    el.place(kRect, a, b, c);
    std::vector<double> row(30, -7.0);
    el.sel = k.sel, el.out = row.data();
    ASSERT_TRUE(el.run(model));
    for (int i = k.length; i < 30; ++i) EXPECT_EQ(row[static_cast<std::size_t>(i)], -7.0) << i;
    for (int i = 0; i < k.length; ++i) EXPECT_NE(row[static_cast<std::size_t>(i)], -7.0) << i;
    const double* e = row.data() + k.strainAt;
    EXPECT_NEAR(e[0], ea, 1e-12);
    EXPECT_NEAR(e[1], eb, 1e-12);
    EXPECT_NEAR(e[2], ea, 1e-12);
    EXPECT_NEAR(e[3], 0.0, 1e-12);
    if (k.length == 26) {
      EXPECT_EQ(row[24], 0.0);
      EXPECT_EQ(row[25], 0.0);
    }
  }
}

// The 12 x 12 matrix of the torsion element against central differences of its residual
// (elastic, distorted element).
TEST_F(EpElementTest, TorsionElementMatrixEqualsCentralDifferenceOfResidual) {
  SSTU.DTSTEP(1) = 0.5;
  TorsionElement el;
  el.place(kX0, 1e-4, -2e-4, 3e-5);
  ASSERT_TRUE(el.run(model));
  expectMatrixIsResidualDerivative(el, 12, [&](TorsionElement& e) { e.run(model); });
}

// One axisymmetric element as a bar in uniaxial stress: the bottom held axially, the axis
// held radially, the top pulled by a prescribed velocity and later released (no force).
// Each step is solved by Newton iterations on the free velocities with the element matrix
// and its state is then committed.
class EpBarTest : public EpElementTest {
 protected:
  static constexpr double kX[8] = {1.0, 1.0, 0.0, 1.0, 0.0, 0.0, 1.0, 0.0};

  // Solves one step of length dt with the top velocity v (pulled) or free (released).
  void step(double dt, bool pulled, double v) {
    SSTU.DTSTEP(1) = dt;
    bool fixed[8] = {false, pulled, true, pulled, true, true, false, true};
    for (int i = 0; i < 8; ++i) bar.vel[i] = 0.0;
    if (pulled) bar.vel[1] = bar.vel[3] = v;
    for (int it = 0; it < 30; ++it) {
      ASSERT_TRUE(bar.run(model)) << listing;
      // Free equations: ek dv = re.
      int idx[8], n = 0;
      for (int i = 0; i < 8; ++i)
        if (!fixed[i]) idx[n++] = i;
      double K[8][9], norm = 0.0;
      for (int a = 0; a < n; ++a) {
        for (int b = 0; b < n; ++b) K[a][b] = bar.ek[8 * idx[b] + idx[a]];
        K[a][n] = bar.re[idx[a]];
        norm = std::max(norm, std::fabs(bar.re[idx[a]]));
      }
      if (norm < 1e-9) break;
      for (int c = 0; c < n; ++c)  // Gauss elimination without pivoting (SPD)
        for (int r = c + 1; r < n; ++r) {
          const double f = K[r][c] / K[c][c];
          for (int k = c; k <= n; ++k) K[r][k] -= f * K[c][k];
        }
      for (int r = n - 1; r >= 0; --r) {
        double x = K[r][n];
        for (int k = r + 1; k < n; ++k) x -= K[r][k] * K[k][n];
        K[r][n] = x / K[r][r];
        bar.vel[idx[r]] += K[r][n];
      }
    }
    // Commit: iterate state into the committed arrays, the nodes to their end positions.
    for (int k = 0; k < 16; ++k) bar.st[k] = bar.st[20 + k], bar.st[60 + k] = bar.st[76 + k];
    for (int k = 0; k < 4; ++k) bar.st[16 + k] = bar.st[36 + k];
    for (int i = 0; i < 8; ++i) bar.xy[i] += dt * bar.vel[i];
  }
  double height() const { return bar.xy[1] - bar.xy[7]; }

  OneElement bar;
};

// Pulled past yield in steps, then released: the stress returns to zero, the bar springs
// back by sigma / E (logarithmic strain), and the plastic strain of the points stays at
// (sigma - s0) / H, sigma the stress before release.
TEST_F(EpBarTest, PulledPastYieldAndReleasedSpringsBackBySigmaOverE) {
  bar.igeotp = 1;
  std::copy(kX, kX + 8, bar.xy);
  const int steps = 20;
  const double etot = 0.004, dt = 1.0;
  for (int k = 0; k < steps; ++k) {
    const double h = height();
    step(dt, true, h * (std::exp(etot / steps) - 1.0) / dt);
  }
  const double sigma = (kS0 + kH * etot) / (1.0 + kH / kE);
  for (int p = 1; p <= 4; ++p) {
    EXPECT_NEAR(bar.sigma(p, 2), sigma, 1e-3 * sigma) << p;
    EXPECT_NEAR(bar.sigma(p, 1), 0.0, 1e-6 * sigma) << p;
  }
  const double before = height();
  step(dt, false, 0.0);
  for (int p = 1; p <= 4; ++p)
    for (int c = 1; c <= 4; ++c) EXPECT_NEAR(bar.sigma(p, c), 0.0, 1e-6 * sigma) << p << c;
  const double springback = std::log(before / height());
  EXPECT_NEAR(springback, sigma / kE, 1e-3 * sigma / kE);
  for (int p = 0; p < 4; ++p)
    EXPECT_NEAR(bar.st[16 + p], (sigma - kS0) / kH, 2e-3 * (sigma - kS0) / kH);
}

}  // namespace
}  // namespace kal::test
