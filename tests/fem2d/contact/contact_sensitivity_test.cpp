// Design derivatives of the contact terms against central differences of the same quantity:
// each case computes a quantity at a design parameter theta (the model moved by theta times
// its design derivatives) and the analytic derivative at theta = 0 from the sensitivity pass.
#include "fem2d/contact/contact_sensitivity.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "fem2d/common/blocks.h"
#include "fem2d/common/contact_blocks.h"
#include "fem2d/common/control_blocks.h"
#include "fem2d/common/driver_blocks.h"
#include "fem2d/common/optimisation_blocks.h"
#include "fem2d/common/solver_blocks.h"
#include "fem2d/contact/pair_builders.h"
#include "fem2d/geometry/blocks.h"
#include "tests/fem2d/contact/contact_fixture.h"

namespace kal {
namespace {

using test::Arc;
using test::ContactFixture;
using test::Line;
using Values = std::vector<double>;

// One design parameter theta: nodes and die ends move with it.
struct Design {
  double x[3][2];   // the slave nodes a, b, c at theta = 0
  double dx[3][2];  // their design derivatives
  bool lineDie = true;
  Line line{0, 1, 4, 1};         // the die line at theta = 0 (lineDie)
  double dAB[4] = {0, 0, 0, 0};  // its end derivatives
  Arc arc{1, 2, 2, 2, -M_PI};    // the die arc (otherwise)
  int contacting[3] = {0, 1, 0};
};

void resetWords() {
  IFNM = {};
  GLMT = {};
  STEP = {};
  CNTW = {};
  RCWRDS = {};
  GEOOPT = {};
  OPTIM1 = {};
  GETP.IGEOTP = 2;
}

// The slave nodes after the rigid pair builder moved them; with `pass` the sensitivity pass
// runs at theta = 0 and the nodal sensitivities after it are returned instead.
Values rigidPairs(const Design& d, double theta, bool pass) {
  resetWords();
  ContactFixture f;
  int n[3];
  for (int k = 0; k < 3; ++k)
    n[k] = f.node(d.x[k][0] + theta * d.dx[k][0], d.x[k][1] + theta * d.dx[k][1]);
  f.meshBoundary({n[0], n[1], n[2], n[0]});
  Line l = d.line;
  l.x1 += theta * d.dAB[0], l.y1 += theta * d.dAB[1];
  l.x2 += theta * d.dAB[2], l.y2 += theta * d.dAB[3];
  const int die = d.lineDie ? f.curve({l}) : f.curve({}, {d.arc});
  f.object(kPlastic, 1, 1);
  f.object(kRigid, die, die);
  for (int k = 0; k < 3; ++k)
    if (d.contacting[k]) f.code(n[k], 2) = -die;
  ContactData M = f.data();
  std::vector<double> sens(6, 0.0), rows(d.dAB, d.dAB + 4);
  std::vector<std::int32_t> blocks = {1, 2, 0};
  if (pass) {
    OPTIM1.IOPT(3) = 1, OPTIM1.IOPT(4) = 1, OPTIM1.ISENS = 1, OPTIM1.IDV = 1;
    GEOOPT.NDBLK = 1, GEOOPT.NROWSN = 1;
    GEOOPT.DBLKTB = View<std::int32_t>(blocks.data(), 3, 3);
    for (int k = 0; k < 3; ++k) sens[2 * k] = d.dx[k][0], sens[2 * k + 1] = d.dx[k][1];
    M.SENNOD = View<double>(sens.data(), 2, 6);
    M.SENENT = View<double>(rows.data(), 4, 4);
  }
  std::vector<std::int32_t> pairs(7 * 8, 0);
  std::int32_t nifrec = 0;
  RIGPAR(M, f.tables(), PairTable{View<std::int32_t>(pairs.data(), 7, 56)}, nifrec, 1, die, 1);
  if (pass) return sens;
  return Values(f.rz.begin(), f.rz.end());
}

struct Case {
  std::string name;
  std::function<Values(double)> value;  // the quantity at theta
  std::function<Values()> derivative;   // its design derivative at theta = 0
};

Design lineDesign() {
  Design d{{{0.5, 0.2}, {1.5, 1.1}, {2.5, 0.3}}, {{0.1, 0.3}, {-0.4, 0.7}, {0.2, -0.1}}};
  return d;
}
Design movingLine() {
  Design d = lineDesign();
  d.line = {0, 0.9, 4, 1.3};
  d.dAB[0] = 0.3, d.dAB[1] = -0.2, d.dAB[2] = 0.1, d.dAB[3] = 0.5;
  return d;
}
Design segmentOnMovingLine() {
  Design d = movingLine();
  d.contacting[2] = 1;
  d.x[2][1] = 1.2;
  return d;
}
Design arcDesign() {
  // Node b on the upper half circle of radius 1 about (2, 2), as the builder leaves it.
  Design d = lineDesign();
  d.lineDie = false;
  const double a = 2.0;
  d.x[1][0] = 2.0 + std::cos(a), d.x[1][1] = 2.0 + std::sin(a);
  return d;
}

Case rigidCase(const std::string& name, const Design& d) {
  return {name, [d](double t) { return rigidPairs(d, t, false); },
          [d] { return rigidPairs(d, 0.0, true); }};
}

TEST(ContactSensitivity, AnalyticDerivativesMatchCentralDifferences) {
  const std::vector<Case> cases = {
      rigidCase("foot point on a fixed line", lineDesign()),
      rigidCase("foot point on a moving line", movingLine()),
      rigidCase("segment on a moving line", segmentOnMovingLine()),
      rigidCase("foot point on an arc", arcDesign()),
  };
  const double h = 1e-6;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Values p = c.value(h), m = c.value(-h), d = c.derivative();
    ASSERT_EQ(p.size(), d.size());
    double scale = 0.0;
    for (double v : d) scale = std::max(scale, std::fabs(v));
    ASSERT_GT(scale, 0.0);
    for (std::size_t i = 0; i < d.size(); ++i)
      EXPECT_NEAR(d[i], (p[i] - m[i]) / (2 * h), 1e-6 * scale) << "entry " << i;
  }
  resetWords();
}

}  // namespace
}  // namespace kal
