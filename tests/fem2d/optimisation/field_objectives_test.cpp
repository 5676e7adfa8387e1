// The field objectives: variances of the effective strain and the temperature against hand
// values (plane and axisymmetric), their design derivatives against central differences,
// the extreme values with their list-entry scaling, the target outline, and the die filling.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fem2d/common/blocks.h"
#include "fem2d/common/optimisation_blocks.h"
#include "fem2d/optimisation/objectives.h"
#include "lib2d/units.h"
#include "tests/fem2d/optimisation/objective_model.h"
#include "tests/support/listing.h"
#include "tests/support/scratch.h"

namespace kal::test {
namespace {

class FieldObjectiveTest : public ListingTest {
 protected:
  void SetUp() override {
    ListingTest::SetUp();
    OPTIM1 = {};
    GETP = {};
    SMTP = {};
    SMTP.IRUNTP = 1;
    GETP.IGEOTP = 2;
  }
  void TearDown() override {
    int st = 0;
    OPNFIL(0, kObjectiveUnit, "", "KEEP", st);
    OPNFIL(0, kTraceUnit, "", "KEEP", st);
    OPTIM1 = {};
    GETP = {};
    SMTP = {};
    RSCE = {};
    ListingTest::TearDown();
  }
  // Two unit squares side by side over [0, 2] x [0, 1] (object 1, plastic), strains e1 and e2,
  // nodal temperature x; with `target`, object 2 holds the square [-0.5, 0.9] x [-0.5, 1.5].
  ObjectiveTestModel strip(double e1, double e2, bool target = false) {
    ObjectiveTestModel M;
    for (double y : {0.0, 1.0})
      for (double x : {0.0, 1.0, 2.0}) {
        const std::int32_t n = M.node(x, y);
        M.nodtmp[static_cast<std::size_t>(n - 1)] = x;
      }
    M.element({1, 2, 5, 4}, e1);
    M.element({2, 3, 6, 5}, e2);
    const std::int32_t b = M.nodeBoundary({1, 2, 3, 6, 5, 4});
    M.object(kPlastic, 1, 6, 1, 2, b, b);
    if (target) {
      const std::int32_t t = M.curveBoundary({1, -0.5, -0.5, 0.9,  -0.5, 0,  //
                                              1, 0.9,  -0.5, 0.9,  1.5,  0,  //
                                              1, 0.9,  1.5,  -0.5, 1.5,  0,  //
                                              1, -0.5, 1.5,  -0.5, -0.5, 0});
      M.object(kRigid, 0, 0, 0, 0, t, t);
    }
    return M;
  }
  double evaluate(void (*f)(const ObjectiveModel&, const ObjectiveTail&), ObjectiveTestModel& M,
                  std::int32_t code, std::int32_t param = 0, std::int32_t kind = 1,
                  double ref = 0.0) {
    TailResult r;
    f(M.view(), r.tail(code, param, kind, ref));
    return r.value;
  }
};

TEST_F(FieldObjectiveTest, VariancesAreZeroForUniformFieldsAndMatchHandValues) {
  struct Case {
    const char* name;
    int geometry;
    double e1, e2;
    std::int32_t kind;
    double ref, expected;
  };
  const Case cases[] = {
      {"uniform", 2, 1.5, 1.5, 1, 0.0, 0.0},
      {"plane", 2, 1.0, 3.0, 1, 0.0, 1.0},          // mean 2, variance 1
      {"axisymmetric", 1, 1.0, 3.0, 1, 0.0, 0.75},  // volumes 1/2, 3/2: mean 2.5
      {"list entry", 2, 1.0, 3.0, 2, 0.25, 0.75},   // only the reference is taken off
      {"list entry, axisymmetric", 1, 1.0, 3.0, 2, 1.0, -0.25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GETP.IGEOTP = c.geometry;
    ObjectiveTestModel M = strip(c.e1, c.e2);
    EXPECT_NEAR(evaluate(OBJSTN, M, 2, 0, c.kind, c.ref), c.expected, 1e-13);
  }
  // Temperature x over [0, 2]: mean 1, variance 1/3 (the 2 x 2 points are exact here); a
  // uniform temperature gives 0 and traces that temperature as the mean.
  GETP.IGEOTP = 2;
  ScratchDir dir;
  int st = 0;
  OPNFIL(2, kTraceUnit, kTraceFile, "REPLACE", st);
  ObjectiveTestModel M = strip(0.0, 0.0);
  EXPECT_NEAR(evaluate(OBJTMP, M, 3), 1.0 / 3.0, 1e-13);
  for (double& t : M.nodtmp) t = 850.0;
  EXPECT_NEAR(evaluate(OBJTMP, M, 3), 0.0, 1e-9);
  OPNFIL(0, kTraceUnit, "", "KEEP", st);
  const std::string trace = dir.read(kTraceFile);
  EXPECT_NE(trace.find(" average temperature :     0.1000000000E+01\n"), std::string::npos)
      << trace;
  EXPECT_NE(trace.find(" average temperature :     0.8500000000E+03\n"), std::string::npos)
      << trace;
  EXPECT_NE(trace.find(" total volume    E2  :     0.2000000000E+01\n"), std::string::npos)
      << trace;
  EXPECT_EQ(trace.find("avg. temp. sensi."), std::string::npos);  // no sensitivities asked
}

// Inside a target outline only the first element's points count: one uniform element.
TEST_F(FieldObjectiveTest, TheTargetOutlineKeepsThePointsInsideIt) {
  ObjectiveTestModel M = strip(1.0, 3.0, true);
  EXPECT_NEAR(evaluate(OBJSTN, M, 2, 2), 0.0, 1e-13);
  EXPECT_EQ(evaluate(OBJSTN, M, 21, 2), 1.0);  // element 2 lies wholly outside
  EXPECT_EQ(evaluate(OBJSTN, M, 21, 0), 3.0);
}

TEST_F(FieldObjectiveTest, ExtremeValuesByCodeAndKind) {
  struct Case {
    void (*f)(const ObjectiveModel&, const ObjectiveTail&);
    std::int32_t code, kind;
    double ref, expected;
  };
  // Strains 1 and 3; temperatures 0 .. 2.
  const Case cases[] = {
      {OBJSTN, 21, 1, 0.0, 3.0}, {OBJSTN, 22, 1, 0.0, 99.0},  {OBJSTN, 23, 1, 0.0, 2.0},
      {OBJSTN, 21, 2, 2.0, 0.5}, {OBJSTN, 22, 2, 4.0, 0.75},  {OBJSTN, 23, 2, 0.0, 2.0},
      {OBJTMP, 31, 1, 0.0, 2.0}, {OBJTMP, 32, 1, 0.0, 100.0}, {OBJTMP, 33, 2, 1.0, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code * 10 + c.kind);
    ObjectiveTestModel M = strip(1.0, 3.0);
    EXPECT_NEAR(evaluate(c.f, M, c.code, 0, c.kind, c.ref), c.expected, 1e-14);
  }
  // Codes 24-29 and 34-39 write nothing and return nothing.
  ObjectiveTestModel M = strip(1.0, 3.0);
  EXPECT_EQ(evaluate(OBJSTN, M, 25), -99.0);
  EXPECT_EQ(evaluate(OBJTMP, M, 35), -99.0);
}

// Equal extremes: the later element or node gives the sensitivity.
TEST_F(FieldObjectiveTest, TheLaterOfEqualExtremesGivesTheSensitivity) {
  OPTIM1.IOPT(3) = 1;
  OPTIM1.IOPT(4) = 1;
  ObjectiveTestModel M = strip(2.0, 2.0);
  M.sensitivities(1);
  M.senelm = {5.0, 0.0, 7.0, 0.0};                                // SENELM(1, e)
  M.sennod[static_cast<std::size_t>(2 * M.ldSenNod + 4)] = 11.0;  // node 3, column 5
  M.sennod[static_cast<std::size_t>(5 * M.ldSenNod + 4)] = 13.0;  // node 6
  TailResult r;
  OBJSTN(M.view(), r.tail(21, 0));
  EXPECT_EQ(r.d[0], 7.0);
  OBJTMP(M.view(), r.tail(31, 0));
  EXPECT_EQ(r.d[0], 13.0);
  OBJTMP(M.view(), r.tail(32, 0));  // nodes 1 and 4 at 0: -SENNOD of node 4 (0)
  EXPECT_EQ(r.d[0], -0.0);
}

// The design derivatives of the variances against central differences: design variable 1
// moves nodes 3 and 6 along x and y at different rates and changes the strains and
// temperatures, in both geometries.
TEST_F(FieldObjectiveTest, VarianceSensitivitiesMatchCentralDifferences) {
  const double dxy[6][2] = {{0, 0}, {0.1, 0}, {0.7, 0.2}, {0, 0}, {0.1, 0.05}, {0.4, -0.3}};
  const double dT[6] = {0.3, -0.2, 0.5, 0.0, 0.1, 1.0};
  const double de[2] = {0.4, -0.6};
  auto model = [&](double b) {
    ObjectiveTestModel M = strip(1.0 + b * de[0], 3.0 + b * de[1]);
    for (int n = 0; n < 6; ++n) {
      M.rz[2 * n] += b * dxy[n][0];
      M.rz[2 * n + 1] += b * dxy[n][1];
      M.nodtmp[static_cast<std::size_t>(n)] = 10.0 + M.rz[2 * n] * M.rz[2 * n + 1] + b * dT[n];
    }
    M.sensitivities(1);
    for (int n = 0; n < 6; ++n) {
      M.sennod[static_cast<std::size_t>(n * M.ldSenNod)] = dxy[n][0];
      M.sennod[static_cast<std::size_t>(n * M.ldSenNod + 1)] = dxy[n][1];
      // d T / d b: the explicit part and the part through the moved coordinates.
      M.sennod[static_cast<std::size_t>(n * M.ldSenNod + 4)] =
          dT[n] + dxy[n][0] * M.rz[2 * n + 1] + M.rz[2 * n] * dxy[n][1];
    }
    M.senelm = {de[0], 0.0, de[1], 0.0};
    return M;
  };
  for (int geometry : {2, 1}) {
    using Evaluator = void (*)(const ObjectiveModel&, const ObjectiveTail&);
    for (auto [f, code] :
         {std::pair<Evaluator, int>{OBJSTN, 2}, std::pair<Evaluator, int>{OBJTMP, 3}}) {
      SCOPED_TRACE(geometry * 10 + code);
      GETP.IGEOTP = geometry;
      OPTIM1 = {};
      const double h = 1e-6;
      ObjectiveTestModel p = model(h), m = model(-h), M = model(0.0);
      const double fd = (evaluate(f, p, code) - evaluate(f, m, code)) / (2 * h);
      OPTIM1.IOPT(3) = 1;
      OPTIM1.IOPT(4) = 1;
      TailResult r;
      f(M.view(), r.tail(code, 0));
      EXPECT_NEAR(r.d[0], fd, 1e-7 * std::max(1.0, std::fabs(fd)));
      EXPECT_NE(r.d[0], 0.0);
    }
  }
}

// Die filling: a die line 0.5 above the top of the workpiece gives 0.5 over 99 samples of
// L / 100; a filling object with two boundary records gets zero and the message.
TEST_F(FieldObjectiveTest, FillingGapOfADieLineAboveTheWorkpiece) {
  ObjectiveTestModel M;
  M.node(0, 0), M.node(2, 0), M.node(2, 0.5), M.node(0, 0.5);
  const std::int32_t b = M.nodeBoundary({1, 2, 3, 4});
  M.object(kPlastic, 1, 4, 0, 0, b, b);
  const std::int32_t d = M.curveBoundary({1, 0, 1, 2, 1, 0});
  M.object(kRigid, 0, 0, 0, 0, d, d);
  EXPECT_NEAR(evaluate(OBJFLL, M, 11, 2), 0.5 * 0.02 * 99, 1e-12);
  EXPECT_NEAR(evaluate(OBJFLL, M, 11, 2, 2, 0.5), (0.99 - 0.5) / 0.5, 1e-12);
  EXPECT_EQ(evaluate(OBJFLL, M, 11, 0), 0.0);
  M.objtbl[static_cast<std::size_t>(kObjRowLength + kObjLastBdy - 1)] = d + 1;
  EXPECT_EQ(evaluate(OBJFLL, M, 11, 2), 0.0);
  EXPECT_NE(listing.find("\nBOUNDARY NUMBER OF FILLING OBJECT SHOULD BE 1\n\n"), std::string::npos)
      << listing;
}

}  // namespace
}  // namespace kal::test
