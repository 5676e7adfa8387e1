// Newton-Raphson and BFGS iteration of the velocity field on a small in-memory upsetting
// model (axisymmetric and plane strain, with the top held radially so that the flow is not
// homogeneous): the solution after the hand-over equals that of the direct iteration and
// the residual decays quadratically; the direct-start type swap, the clearing of free
// velocities and the right-hand-side-only assembly.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "fem2d/common/blocks.h"
#include "fem2d/common/die_blocks.h"
#include "fem2d/common/driver_blocks.h"
#include "fem2d/common/items.h"
#include "fem2d/common/solver_blocks.h"
#include "fem2d/common/step_arrays.h"
#include "fem2d/driver/step_setup.h"
#include "fem2d/element/blocks.h"
#include "fem2d/element/object_table.h"
#include "fem2d/iteration/assembly.h"
#include "fem2d/iteration/bfgs.h"
#include "fem2d/iteration/damping.h"
#include "fem2d/iteration/iteration_steps.h"
#include "fem2d/iteration/iterations.h"
#include "fem2d/iteration/newton.h"
#include "fem2d/iteration/norms.h"
#include "fem2d/material/blocks.h"
#include "lib2d/format.h"
#include "lib2d/process.h"
#include "lib2d/units.h"
#include "tests/support/upsetting_model.h"

namespace kal {
namespace {

using test::UpsetModel;
using test::UpsetSetup;

// A unit block, its top moving down at 0.1; the interface penalty number 1e8.
UpsetSetup setup(int nx, int ny, int igeo) {
  UpsetSetup s;
  s.nx = nx;
  s.ny = ny;
  s.igeo = igeo;
  s.interfacePenalty = 1e8;
  return s;
}

class NewtonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    throwOnEnd();
    setListingSink(&listing);
  }
  void TearDown() override { setListingSink(nullptr); }
  std::string listing;
};

struct Row {
  int it;
  double vnorm, verr, ferr;
};

// The rows of the first iteration table that follows the heading text.
std::vector<Row> tableAfter(const std::string& listing, const std::string& heading) {
  std::vector<Row> rows;
  auto p = listing.find(heading);
  if (p == std::string::npos) return rows;
  std::istringstream in(listing.substr(p));
  std::string line;
  bool started = false;
  while (std::getline(in, line)) {
    Row r{};
    if (std::sscanf(line.c_str(), "%d %lf %lf %lf", &r.it, &r.vnorm, &r.verr, &r.ferr) == 4) {
      rows.push_back(r);
      started = true;
    } else if (started) {
      break;
    }
  }
  return rows;
}

struct Geometry {
  const char* name;
  int igeo, nx, ny;
};
constexpr Geometry kGeometries[] = {{"axisymmetric", 1, 4, 4}, {"plane strain", 2, 4, 3}};

std::vector<double> directSolution(const Geometry& g, std::string& listing) {
  UpsetModel m(setup(g.nx, g.ny, g.igeo));
  m.holdTopRadially();
  SOLCTL.TOLVEL() = 1e-7;
  SOLCTL.TOLFRC() = 1e-6;
  SOLD.MAXITR = 400;
  std::int32_t result = 0;
  DIRITR(m.A, result, 0, 2);
  EXPECT_EQ(result, 1) << g.name << listing.substr(listing.size() > 800 ? listing.size() - 800 : 0);
  View<double> URZ = ritem(item::URZ);
  return std::vector<double>(URZ.data(), URZ.data() + 2 * m.numnp);
}

TEST_F(NewtonTest, NewtonRaphsonConvergesToTheDirectSolutionQuadratically) {
  for (const Geometry& g : kGeometries) {
    const std::vector<double> ref = directSolution(g, listing);
    listing.clear();
    UpsetModel m(setup(g.nx, g.ny, g.igeo));
    m.holdTopRadially();
    SOLCTL.TOLVEL() = 1e-8;
    SOLCTL.TOLFRC() = 1e-7;
    SOLD.ITRMTH = 1;
    std::int32_t result = 2;
    CNRITR(m.A, result, 2, 1, 0);
    ASSERT_EQ(result, 1) << g.name << listing;
    EXPECT_EQ(NRWD.LSTCNV, 1);
    View<double> URZ = ritem(item::URZ);
    for (int i = 1; i <= 2 * m.numnp; ++i)
      EXPECT_NEAR(URZ(i), ref[static_cast<std::size_t>(i - 1)], 1e-7) << g.name;
    // The direct start hands over at a velocity error below 0.1.
    const auto direct = tableAfter(listing, " DIRECT METHOD ");
    ASSERT_FALSE(direct.empty());
    EXPECT_LT(direct.back().verr, 0.1);
    // Newton-Raphson table: the force error of the last iterations falls quadratically.
    const auto nr = tableAfter(listing, " CONVENTIONAL NEWTON RAPHSON METHOD ");
    ASSERT_GE(nr.size(), 4u) << listing;
    for (std::size_t k = nr.size() - 2; k < nr.size(); ++k) {
      EXPECT_LT(nr[k].ferr, 100.0 * nr[k - 1].ferr * nr[k - 1].ferr)
          << g.name << " iteration " << nr[k].it;
      EXPECT_LT(nr[k].verr, 100.0 * nr[k - 1].verr * nr[k - 1].verr)
          << g.name << " iteration " << nr[k].it;
    }
    EXPECT_LT(nr.size(), 12u) << g.name;
  }
}

TEST_F(NewtonTest, BfgsVariantsConvergeToTheDirectSolution) {
  const Geometry& g = kGeometries[0];
  const std::vector<double> ref = directSolution(g, listing);
  for (int method = 3; method <= 5; ++method) {
    listing.clear();
    UpsetModel m(setup(g.nx, g.ny, g.igeo));
    m.holdTopRadially();
    SOLCTL.TOLVEL() = 1e-8;
    SOLCTL.TOLFRC() = 1e-7;
    SOLD.ITRMTH = method;
    std::int32_t result = 2;
    CNRITR(m.A, result, 2, 1, 0);
    ASSERT_EQ(result, 1) << "method " << method << listing;
    EXPECT_NE(listing.find(" QUASI NEWTON METHOD (BFGS)"), std::string::npos);
    EXPECT_EQ(listing.find("CONVENTIONAL"), std::string::npos);
    View<double> URZ = ritem(item::URZ);
    for (int i = 1; i <= 2 * m.numnp; ++i)
      EXPECT_NEAR(URZ(i), ref[static_cast<std::size_t>(i - 1)], 1e-6) << "method " << method;
  }
}

TEST_F(NewtonTest, FullyDirectSwitchHandsOverAtTheStrictThreshold) {
  // "MDIR2.DAT" (DIRFLG and FULDIR 1): the direct start runs to a velocity error below
  // 0.005 before Newton-Raphson finishes the solution.
  UpsetModel m(setup(2, 2, 1));
  DITR.IFULDI = 1;
  DITR.IFULD2 = 1;  // fully direct: hand-over code 3
  SOLD.ITRMTH = 1;
  std::int32_t result = 2;
  CNRITR(m.A, result, 2, 1, 0);
  EXPECT_EQ(result, 1);
  const auto direct = tableAfter(listing, " DIRECT METHOD ");
  ASSERT_FALSE(direct.empty());
  EXPECT_LT(direct.back().verr, 0.005);
}

TEST_F(NewtonTest, IterationLimitOfAPassGivesResultTwoWithoutMessage) {
  UpsetModel m(setup(4, 4, 1));
  m.holdTopRadially();
  SOLD.ITRMTH = 1;
  SOLD.MAXITR = 3;  // the direct start needs all three; the pass stops after three
  std::int32_t result = 2;
  CNRITR(m.A, result, 2, 1, 0);
  EXPECT_EQ(result, 2);
  EXPECT_EQ(NRWD.LSTCNV, 0);
  EXPECT_EQ(tableAfter(listing, " CONVENTIONAL NEWTON RAPHSON METHOD ").size(), 3u);
  EXPECT_EQ(listing.find("DOES NOT CONVERGE"), std::string::npos);
}

// A Newton-Raphson correction that is no number (a damping coefficient that is NaN) ends
// the attempt at its first iteration with result 2, never as a converged solution.
TEST_F(NewtonTest, NonFiniteCorrectionFailsTheAttempt) {
  UpsetModel m(setup(2, 2, 1));
  SOLD.ITRMTH = 1;
  DMPCTL.DMPMOD = 1;
  DMPDAT.IDMPRF = 1;  // no calibration: the coefficients stand as given
  DMPDAT.DMPCX = DMPDAT.DMPCY = std::nan("");
  std::int32_t result = 2;
  CNRITR(m.A, result, 2, 1, 0);
  EXPECT_EQ(result, 2);
  EXPECT_EQ(NRWD.LSTCNV, 0);
  EXPECT_EQ(tableAfter(listing, " CONVENTIONAL NEWTON RAPHSON METHOD ").size(), 1u) << listing;
  EXPECT_NE(listing.find(" *** The velocity solution is not finite (NaN or infinite values):"),
            std::string::npos)
      << listing;
}

TEST_F(NewtonTest, RightHandSideOnlyAssemblyLeavesTheMatrix) {
  UpsetModel m(setup(3, 3, 1));
  m.holdTopRadially();
  ITRW.ITERNO = 1;
  View<double> S = m.A.SOLWRK;
  View<double> R(S.at(SOLLAY.R), 1, SOLLAY.NVTOT);
  View<double> K(S.at(SOLLAY.SKYMAT), 1, CNEQ.PRFLEN());
  const MatrixStore M = velocityMatrix(m.A);
  ITRASM(m.A, R, M, 1, 0, 2);
  const std::vector<double> K0(K.data(), K.data() + K.extent());
  const std::vector<double> R0(R.data(), R.data() + R.extent());
  for (int i = 1; i <= R.extent(); ++i) R(i) = 12345.0;
  ITRASM(m.A, R, M, 1, 1, 2);
  EXPECT_EQ(std::vector<double>(K.data(), K.data() + K.extent()), K0);
  EXPECT_EQ(std::vector<double>(R.data(), R.data() + R.extent()), R0);
}

TEST_F(NewtonTest, ObjectSwapForTheDirectStart) {
  UpsetModel m(setup(1, 1, 2));
  RSCE.NUMOBJ() = 4;
  std::vector<std::int32_t> ot(80, 0);
  std::vector<double> rec(4 * 70, 0.0);
  View<std::int32_t> OT(ot.data(), 20, 80);
  View<double> REC(rec.data(), 70, 280);
  const std::int32_t types[] = {1, 3, 4, 0};
  const double word67[] = {0.0, 0.4, 0.6, 0.0};
  for (int j = 1; j <= 4; ++j) {
    OT(2, j) = types[j - 1];
    OT(12, j) = 7;
    REC(67, j) = word67[j - 1];
  }
  std::int32_t res = -1;
  OBJSWP(OT, 2, REC, 1, res, 0, 0);
  EXPECT_EQ(res, 0);
  // Types 1 and 2 get saved type 0; 3 -> n + 1 = 1; 4 (word 67 = 0.6 rounds to 1) -> 2.
  EXPECT_EQ(OT(2, 1), 1);
  EXPECT_EQ(OT(12, 1), 0);
  EXPECT_EQ(OT(2, 2), 1);
  EXPECT_EQ(OT(12, 2), 3);
  EXPECT_EQ(OT(2, 3), 2);
  EXPECT_EQ(OT(12, 3), 4);
  EXPECT_EQ(OT(2, 4), 0);
  EXPECT_EQ(OT(12, 4), 7);  // an inactive object is not touched
  OBJSWP(OT, 1, REC, 1, res, 0, 0);
  EXPECT_EQ(OT(2, 2), 3);
  EXPECT_EQ(OT(2, 3), 4);
  EXPECT_EQ(OT(12, 2), 0);
  EXPECT_EQ(OT(2, 4), 7);  // a positive saved type comes back whatever the type

  // Word 67 = 2 on an elasto-plastic object: no direct start, no type changes.
  struct Case {
    std::int32_t step, restarts, fails, expect;
  };
  for (const Case& c : {Case{1, 0, 0, 1}, Case{2, 0, 0, 2}, Case{2, 1, 0, 1}, Case{3, 0, 1, 1}}) {
    OT(2, 2) = 3;
    OT(12, 2) = 0;
    REC(67, 2) = 2.0;
    OBJSWP(OT, 2, REC, c.step, res, c.restarts, c.fails);
    EXPECT_EQ(res, c.expect) << c.step << " " << c.restarts << " " << c.fails;
    EXPECT_EQ(OT(2, 2), 3);
    EXPECT_EQ(OT(12, 2), 0);
  }
}

TEST_F(NewtonTest, FreeVelocitiesCleared) {
  std::vector<double> u{1, 2, 3, 4, 5, 6};
  std::vector<std::int32_t> c{1, 0, 9, 1, -2, 1};
  NFXZRO(View<double>(u.data(), 2, 6), View<std::int32_t>(c.data(), 2, 6), 3, 2);
  EXPECT_EQ(u, (std::vector<double>{1, 0, 0, 4, 0, 6}));
}

}  // namespace
}  // namespace kal
