// Direct iteration on a small in-memory model: frictionless homogeneous compression of a
// block between two flat boundaries with prescribed velocities, where the answer is known.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "fem2d/common/blocks.h"
#include "fem2d/common/items.h"
#include "fem2d/common/solver_blocks.h"
#include "fem2d/iteration/damping.h"
#include "fem2d/iteration/iterations.h"
#include "lib2d/format.h"
#include "lib2d/process.h"
#include "lib2d/units.h"
#include "tests/support/upsetting_model.h"

namespace kal {
namespace {

using test::UpsetModel;
using test::UpsetSetup;

class DirectIterationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    throwOnEnd();
    setListingSink(&listing);
  }
  void TearDown() override { setListingSink(nullptr); }
  std::string listing;
};

UpsetSetup setup(int nx, int ny, int igeo) {
  UpsetSetup s;
  s.nx = nx;
  s.ny = ny;
  s.igeo = igeo;
  return s;
}

// Homogeneous field, rate, flow stress and the stored reactions, in both geometries. The
// reactions must match the analytic force to the iteration tolerance; the free nodes
// carry no force.
struct HomogeneousCase {
  const char* name;
  int nx, ny, igeo;
};

class HomogeneousCompression : public DirectIterationTest,
                               public ::testing::WithParamInterface<HomogeneousCase> {};

TEST_P(HomogeneousCompression, FieldRateAndStoredForceAreAnalytic) {
  const HomogeneousCase& c = GetParam();
  UpsetModel m(setup(c.nx, c.ny, c.igeo));
  std::int32_t result = 0;
  DIRITR(m.A, result, 0, 2);
  ASSERT_EQ(result, 1) << listing;
  // The iterations stop when the velocity change falls below TOLVEL (1e-6) of the norm;
  // with the linear convergence of the secant iteration the remaining velocity error is a
  // few times that, and the rates (velocity differences over an element) carry it over
  // the element size.
  const double rate = m.rate(), sigma = m.sigma();
  for (int e = 1; e <= m.numel; ++e) {
    EXPECT_NEAR(ritem(item::EPSRAT)(e), rate, 3e-5 * rate) << "element " << e;
    EXPECT_NEAR(ritem(item::EFSTRS)(e), sigma, 1e-5 * sigma) << "element " << e;
  }
  // Radial velocity: rate r / 2 (axisymmetric), rate' x (plane strain, rate' = V / H).
  const double lateral = (c.igeo == 1 ? 0.5 : 1.0) * m.s.V / m.s.H;
  for (int n = 1; n <= m.numnp; ++n)
    EXPECT_NEAR(ritem(item::URZ)(2 * n - 1), lateral * ritem(item::RZ)(1, n), 1e-5 * m.s.V)
        << "node " << n;
  // Stored reactions: the analytic force to the iteration tolerance.
  const double F = m.topForce(), Fa = m.analyticTopForce();
  EXPECT_NEAR(F, Fa, 1e-5 * std::fabs(Fa));
  // Bottom reactions balance the top ones; free degrees of freedom carry no force.
  double bottom = 0.0;
  for (int i = 0; i <= m.s.nx; ++i) bottom += ritem(item::NODFRC)(2 * m.node(i, 0));
  EXPECT_NEAR(bottom, -F, 1e-5 * std::fabs(Fa));
  const double nodeScale = std::fabs(Fa) / m.s.nx;
  for (int j = 0; j <= m.s.ny; ++j)
    for (int i = 1; i <= m.s.nx; ++i)
      EXPECT_NEAR(ritem(item::NODFRC)(2 * m.node(i, j) - 1), 0.0, 1e-5 * nodeScale)
          << i << "," << j;
  for (int j = 1; j < m.s.ny; ++j)
    for (int i = 0; i <= m.s.nx; ++i)
      EXPECT_NEAR(ritem(item::NODFRC)(2 * m.node(i, j)), 0.0, 1e-5 * nodeScale) << i << "," << j;
}

INSTANTIATE_TEST_SUITE_P(Geometries, HomogeneousCompression,
                         ::testing::Values(HomogeneousCase{"Axisymmetric", 3, 3, 1},
                                           HomogeneousCase{"PlaneStrain", 3, 2, 2},
                                           HomogeneousCase{"AxisymmetricTall", 2, 5, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// Prescribed velocities are held by a penalty of 100 x the interface penalty number. The
// reactions then differ from the analytic force by about 0.5 x (volumetric penalty) /
// (boundary penalty): the penalty slack F_i / p of each top node differs from node to
// node, which changes the element volumetric rates by about (F_i / p) / h and so the
// penalty pressure (volumetric penalty x rate) by a fraction of sigma. The rate field
// itself is unaffected.
TEST_F(DirectIterationTest, ReactionErrorFollowsThePenaltyRatio) {
  for (double penval : {1e8, 1e9, 1e10}) {
    UpsetSetup s = setup(3, 3, 1);
    s.interfacePenalty = penval;
    UpsetModel m(s);
    std::int32_t result = 0;
    DIRITR(m.A, result, 0, 2);
    ASSERT_EQ(result, 1);
    const double ratio = s.volPenalty / (100.0 * penval);
    const double err = m.topForce() / m.analyticTopForce() - 1.0;
    EXPECT_NEAR(err, 0.5 * ratio, 0.05 * ratio) << "interface penalty " << penval;
    EXPECT_NEAR(ritem(item::EPSRAT)(1), m.rate(), 1e-5 * m.rate());
  }
}

TEST_F(DirectIterationTest, IterationTableLinesFollowTheirFormats) {
  UpsetModel m(setup(2, 2, 1));
  std::int32_t result = 0;
  DIRITR(m.A, result, 0, 2);
  ASSERT_EQ(result, 1);
  const std::string heading =
      "\n DIRECT METHOD \n\n ITERATION     VELOCITY      RELATIVE VELOCITY    RELATIVE FORCE\n"
      "  NUMBER         NORM           ERROR NORM          ERROR NORM\n\n";
  ASSERT_EQ(listing.rfind(heading, 0), 0u) << listing;
  // Every table line: I5 then three E20.10 fields.
  std::size_t p = heading.size();
  int lines = 0;
  while (p < listing.size()) {
    const std::size_t eol = listing.find('\n', p);
    const std::string line = listing.substr(p, eol - p);
    ASSERT_EQ(line.size(), 65u) << line;
    EXPECT_EQ(std::stoi(line.substr(0, 5)), ++lines);
    for (int f = 0; f < 3; ++f) {
      const std::string field = line.substr(5 + 20 * f, 20);
      EXPECT_EQ(field.substr(4, 2), "0.") << field;
      EXPECT_EQ(field[16], 'E') << field;
    }
    p = eol + 1;
  }
  EXPECT_EQ(lines, ITRW.ITERNO);
}

TEST_F(DirectIterationTest, StartFromThePreviousFieldConvergesInAFewIterations) {
  UpsetSetup s = setup(4, 4, 1);
  s.startField = 1.0;
  UpsetModel m(s);
  std::int32_t result = 0;
  DIRITR(m.A, result, 0, 2);
  EXPECT_EQ(result, 1);
  // The first iteration never converges by the tolerances, and two force errors of at
  // most 0.1 are needed: the penalty pressure builds up in the first iteration.
  EXPECT_GE(ITRW.ITERNO, 3);
  EXPECT_LE(ITRW.ITERNO, 5);
  EXPECT_NEAR(m.topForce(), m.analyticTopForce(), 1e-5 * std::fabs(m.analyticTopForce()));
}

TEST_F(DirectIterationTest, IterationLimitZeroPrintsHeadingOnly) {
  UpsetModel m(setup(1, 1, 2));
  SOLD.MAXITR = 0;
  std::int32_t result = 0;
  DIRITR(m.A, result, 0, 2);
  EXPECT_EQ(result, 2);
  EXPECT_EQ(DMPDAT.IDMPLV, 1);
  EXPECT_EQ(listing.find("    1"), std::string::npos);
}

// A solution that is no number (here through a damping coefficient that is NaN) fails the
// iteration at once: result 2, so that the increment is cut, the velocities left as they
// were and the damping level not raised; never a converged (or rigid) solution.
TEST_F(DirectIterationTest, NonFiniteSolutionFailsTheIterationAtOnce) {
  UpsetModel m(setup(2, 2, 1));
  View<double> URZ = ritem(item::URZ);
  const std::vector<double> before(URZ.data(), URZ.data() + 2 * m.numnp);
  DMPCTL.DMPMOD = 1;
  DMPDAT.IDMPRF = 1;  // no calibration: the coefficients stand as given
  DMPDAT.DMPCX = DMPDAT.DMPCY = std::nan("");
  std::int32_t result = 0;
  DIRITR(m.A, result, 0, 2);
  EXPECT_EQ(result, 2);
  EXPECT_EQ(ITRW.ITERNO, 1);
  EXPECT_EQ(DMPDAT.IDMPLV, 0);
  EXPECT_NE(listing.find(" *** The velocity solution is not finite (NaN or infinite values):\n"
                         "     the iteration has failed.\n"),
            std::string::npos)
      << listing;
  EXPECT_EQ(std::vector<double>(URZ.data(), URZ.data() + 2 * m.numnp), before);
}

TEST_F(DirectIterationTest, HandOverEndsAtThresholdWithResultTwo) {
  UpsetModel m(setup(2, 2, 1));
  std::int32_t result = 0;
  DIRITR(m.A, result, 1, 2);
  EXPECT_EQ(result, 2);
  EXPECT_LT(ITRW.VERR, 0.1);
}

}  // namespace
}  // namespace kal
