// The deformation sensitivity solve through the engine binary with rigid dies: a cylinder (or
// a plane-strain block of half-width R) upset between flat dies in an optimisation run of one
// shape variable, its radius R (every node moves with x / R; the dies do not move with it) or
// its start height H (every node moves with y / H; the top die, at y = H, moves along its own
// normal with it). The sensitivity of the bottom die load stored with the last record equals
// the central difference of two full runs of the perturbed design, and the optimisation run
// stores the steps of a run without sensitivities bit for bit; between frictionless dies
// the flow is homogeneous and the load goes as R^2 (R in plane strain) and as H h^(-1-m), h the
// height of the last step's start. Friction on the die pairs makes the flow barrel: the shear
// stress of the shear-factor law moves with the flow stress of the slave element, that of the
// Coulomb law with the nodal forces, and the regularising velocity of both with the largest
// sliding speed of the step before. The friction value of a die's interface as the design
// variable, and stacked blocks whose slave segments lie on runs of master segments, against
// two full runs likewise.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "fem2d/common/die_words.h"
#include "fem2d/common/item_names.h"
#include "tests/support/engine_run.h"
#include "tests/support/error_stop.h"
#include "tests/support/keyed_file.h"
#include "tests/support/listing.h"
#include "tests/support/model_builder.h"
#include "tests/support/optimisation_run.h"
#include "tests/support/stored_step.h"

namespace kal::test {
namespace {

constexpr int kN = 3;  // elements across and up
constexpr int kNodes = (kN + 1) * (kN + 1);
constexpr int kRow = 10;  // values per node: coordinates, velocities, temperatures, forces
constexpr double kK = 100.0, kM = 0.1, kV = 0.1;
constexpr double kDt = 0.05;  // time per step

enum class Design { radius, height };
// How the block is held: by flat dies, or (no dies) by prescribed velocities that also hold
// its top and bottom faces radially, the sticking limit of the dies.
enum class Hold { dies, heldFaces };

struct Case {
  const char* name;
  int geometry;  // 1 axisymmetric, 2 plane strain
  Design design;
  Hold hold;
  double friction;  // friction value of the die pairs
  int steps;
  int law = 1;     // friction law of the die pairs: 1 shear factor, 2 Coulomb
  int solver = 1;  // the velocity solver: 1 skyline, 3 sparse (SPOOLES)
};

// The design velocity of every node: x / R (the radius) or y / H (the height).
DesignRecord designRecord(Design d) {
  std::vector<double> nodal(kRow * kNodes, 0.0);
  for (int j = 0; j <= kN; ++j)
    for (int i = 0; i <= kN; ++i) {
      const std::size_t at = static_cast<std::size_t>(kRow * (j * (kN + 1) + i));
      if (d == Design::radius) nodal[at] = double(i) / kN;
      if (d == Design::height) nodal[at + 1] = double(j) / kN;
    }
  return sensitivityRecord(1, nodal, kRow, kN * kN);
}

struct Upset {
  double load = 0.0;   // sum of the axial nodal forces of the bottom nodes
  double dload = 0.0;  // its sensitivity from the last record
  std::string listing;
  std::vector<double> coordinates, velocities, forces;  // of the last stored step
};

// The load of the last step stored in `dir` (which must be step `steps`): the sum of the axial
// nodal forces of `nodes`; and its sensitivity from the last record of an optimisation run:
// the sum of the nodes' values in column `column` of section 99 (record layout r).
Upset storedLoad(const ScratchDir& dir, const OptimisationRun& o, const DesignRecord& r, int steps,
                 const std::vector<int>& nodes, int column) {
  Upset u;
  u.listing = o.run.listing;
  const StoredStep last = lastStep(dir / "FOR003");
  EXPECT_EQ(last.stepNo, steps) << o.run.listing;
  const std::vector<double> f = last.real(item::NODFRC);
  u.coordinates = last.real(item::RZ), u.velocities = last.real(item::URZ), u.forces = f;
  for (int n : nodes) {
    u.load += f[static_cast<std::size_t>(2 * n - 1)];
    if (!o.last.empty()) u.dload += DesignRecord::realValue(o.last, r, 99, kRow * (n - 1) + column);
  }
  return u;
}

// The bottom nodes of the block of the upsetting cases.
std::vector<int> bottomNodes() {
  std::vector<int> nodes;
  for (int i = 1; i <= kN + 1; ++i) nodes.push_back(i);
  return nodes;
}

// The block of radius (half width) R and height H of case c.
ModelSetup upsetModel(const Case& c, double R, double H) {
  ModelSetup s = upsettingSetup(c.geometry, kN, kN, R, H, kV, kK, kM);
  s.stepsToRun = c.steps;
  s.friction = c.friction;
  s.frictionType = c.law;
  s.runcti[16] = c.solver;
  s.iterationMethod = 1;
  // Newton-Raphson to a tight tolerance; a flow that is not homogeneous stalls near 1e-10.
  const bool homogeneous = c.hold == Hold::dies && c.friction == 0.0;
  s.velocityTolerance = s.forceTolerance = homogeneous ? 1e-11 : 1e-9;
  s.maxIterations = 100;
  if (c.hold == Hold::dies) {
    touchFlatDies(s);
    flatDies(s, -1.0, 3.0, H, kV);  // the same die lines for every radius
  } else {
    for (int i = 1; i <= kN; ++i) {
      s.velocities.push_back({blockNode(s, i, 0), 1, 0.0, 1, 0});
      s.velocities.push_back({blockNode(s, i, kN), 1, 0.0, 1, 0});
    }
  }
  return s;
}

Upset upset(const Case& c, double R, double H, bool optimise) {
  ScratchDir dir(ScratchDir::kStay);
  EXPECT_TRUE(writeDatabase((dir / "FOR003").string(), upsetModel(c, R, H)));
  const DesignRecord r = designRecord(c.design);
  const OptimisationRun o = runOptimisation(dir, r, optimise);
  return storedLoad(dir, o, r, c.steps, bottomNodes(), kRow);
}

// The analytic sensitivity and the central difference of two full runs.
void checkCase(const Case& c, bool analytic) {
  const double R = 1.0, H = 1.0, dp = 1e-3;
  const Upset base = upset(c, R, H, true);
  EXPECT_EQ(base.listing.find("not available"), std::string::npos) << base.listing;
  const double dR = c.design == Design::radius ? dp : 0.0;
  const double dH = c.design == Design::height ? dp : 0.0;
  const Upset up = upset(c, R + dR, H + dH, false);
  const Upset down = upset(c, R - dR, H - dH, false);
  const double fd = (up.load - down.load) / (2.0 * dp);
  ASSERT_NE(base.load, 0.0);
  EXPECT_NEAR(base.dload, fd, 1e-4 * std::fabs(fd)) << "load " << base.load;
  // The passes leave the steps of the run as a run without them stores them, bit for bit.
  const Upset plain = upset(c, R, H, false);
  EXPECT_EQ(base.coordinates, plain.coordinates);
  EXPECT_EQ(base.velocities, plain.velocities);
  EXPECT_EQ(base.forces, plain.forces);
  if (!analytic) return;
  const double h = H - kV * kDt * (c.steps - 1);
  const double expected =
      c.design == Design::radius ? (c.geometry == 1 ? 2.0 : 1.0) / R : 1.0 / H - (1.0 + kM) / h;
  EXPECT_NEAR(base.dload / base.load, expected, 5e-4);
}

TEST(DieSensitivityE2E, SensitivityOfTheDieLoadEqualsTheDifferenceOfTwoRuns) {
  const Case cases[] = {
      {"axisymmetric, radius", 1, Design::radius, Hold::dies, 0.0, 4},
      {"plane strain, radius", 2, Design::radius, Hold::dies, 0.0, 4},
      {"axisymmetric, height", 1, Design::height, Hold::dies, 0.0, 4},
      {"plane strain, height", 2, Design::height, Hold::dies, 0.0, 4},
      {"axisymmetric, radius, held faces", 1, Design::radius, Hold::heldFaces, 0.0, 1},
      {"plane strain, height, held faces", 2, Design::height, Hold::heldFaces, 0.0, 1},
      {"axisymmetric, radius, m 0.3", 1, Design::radius, Hold::dies, 0.3, 1},
      {"plane strain, radius, m 0.3", 2, Design::radius, Hold::dies, 0.3, 1},
      {"axisymmetric, height, m 0.3", 1, Design::height, Hold::dies, 0.3, 1},
      {"plane strain, height, m 0.3", 2, Design::height, Hold::dies, 0.3, 1},
      {"axisymmetric, radius, m 0.3, 4 steps", 1, Design::radius, Hold::dies, 0.3, 4},
      {"plane strain, height, m 0.3, 4 steps", 2, Design::height, Hold::dies, 0.3, 4},
      {"axisymmetric, height, m 0.3, 4 steps", 1, Design::height, Hold::dies, 0.3, 4},
      {"plane strain, radius, m 0.3, 4 steps", 2, Design::radius, Hold::dies, 0.3, 4},
      {"axisymmetric, radius, Coulomb 0.1", 1, Design::radius, Hold::dies, 0.1, 1, 2},
      {"plane strain, radius, Coulomb 0.1", 2, Design::radius, Hold::dies, 0.1, 1, 2},
      {"axisymmetric, height, Coulomb 0.1", 1, Design::height, Hold::dies, 0.1, 1, 2},
      {"plane strain, height, Coulomb 0.1", 2, Design::height, Hold::dies, 0.1, 1, 2},
      {"axisymmetric, radius, Coulomb 0.1, 4 steps", 1, Design::radius, Hold::dies, 0.1, 4, 2},
      {"plane strain, radius, Coulomb 0.1, 4 steps", 2, Design::radius, Hold::dies, 0.1, 4, 2},
      {"axisymmetric, height, Coulomb 0.1, 4 steps", 1, Design::height, Hold::dies, 0.1, 4, 2},
      {"plane strain, height, Coulomb 0.1, 4 steps", 2, Design::height, Hold::dies, 0.1, 4, 2},
      {"axisymmetric, radius, m 0.3, 4 steps, sparse solver", 1, Design::radius, Hold::dies, 0.3, 4,
       1, 3},
      {"plane strain, height, Coulomb 0.1, sparse solver", 2, Design::height, Hold::dies, 0.1, 1, 2,
       3},
  };
  const bool sparse = !is32BitProgram(testEngine());  // the 32-bit program has no SPOOLES
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.solver == 3 && !sparse) continue;
    checkCase(c, c.hold == Hold::dies && c.friction == 0.0);
  }
}

// The load's sensitivity dload equals the central difference of the loads of two runs with the
// design moved by +-dp within 1e-4; the relative difference goes to the test's XML report.
void expectLoadDifference(const char* name, double load, double dload, double upLoad,
                          double downLoad, double dp) {
  const double fd = (upLoad - downLoad) / (2.0 * dp);
  ASSERT_NE(load, 0.0);
  EXPECT_NEAR(dload, fd, 1e-4 * std::fabs(fd)) << "load " << load;
  char rel[32];
  std::snprintf(rel, sizeof rel, "%.3e", (dload - fd) / fd);
  ::testing::Test::RecordProperty(name, rel);
}

// A top die of one arc (radius 3 about (0, 4)) upsets the block, whose top nodes lie on it;
// the block's radius R is the design variable: its nodes move with x / R, the top ones along
// the arc (each column stretched with its top node), so that the die's tangent at each slave
// node turns as the node moves on it. The sensitivity of the bottom die load equals the
// central difference of two full runs, and the passes leave the stored steps as a plain run
// stores them.
Upset arcUpset(const Case& c, double R, bool optimise) {
  ScratchDir dir(ScratchDir::kStay);
  ModelSetup s = upsetModel(c, R, 1.0);
  const std::vector<double> dxy = arcTopDie(s, 3.0, -1.0, 3.0, kV);
  // With friction on the arc the force error of the iteration stalls near 3e-8.
  if (c.friction > 0.0) s.forceTolerance = 1e-7;
  EXPECT_TRUE(writeDatabase((dir / "FOR003").string(), s));
  std::vector<double> nodal(kRow * kNodes, 0.0);
  for (std::size_t n = 0; n < static_cast<std::size_t>(kNodes); ++n)
    nodal[kRow * n] = dxy[2 * n], nodal[kRow * n + 1] = dxy[2 * n + 1];
  const DesignRecord r = sensitivityRecord(1, nodal, kRow, kN * kN);
  const OptimisationRun o = runOptimisation(dir, r, optimise);
  return storedLoad(dir, o, r, c.steps, bottomNodes(), kRow);
}

TEST(DieSensitivityE2E, ArcDieSensitivityOfTheLoadEqualsTheDifferenceOfTwoRuns) {
  // The 32-bit program's round-off takes the perturbed runs on an arc die along other paths (other
  // iteration counts, a cut step in one of them), so their difference is no reference there.
  if (is32BitProgram(testEngine())) GTEST_SKIP() << "the runs on the arc die take other paths";
  // The step of the difference: at R - 1e-3 the axisymmetric runs with friction take another
  // path (the load jumps by 0.15 per cent off the smooth branch), at R - 1e-4 the Coulomb run.
  const struct {
    Case c;
    double dR;
  } cases[] = {
      {{"plane strain, frictionless", 2, Design::radius, Hold::dies, 0.0, 1}, 1e-3},
      {{"axisymmetric, frictionless, 4 steps", 1, Design::radius, Hold::dies, 0.0, 4}, 1e-3},
      {{"plane strain, m 0.3", 2, Design::radius, Hold::dies, 0.3, 1}, 1e-3},
      {{"plane strain, m 0.3, 4 steps", 2, Design::radius, Hold::dies, 0.3, 4}, 1e-3},
      {{"axisymmetric, m 0.3", 1, Design::radius, Hold::dies, 0.3, 1}, 1e-4},
      {{"axisymmetric, m 0.3, 4 steps", 1, Design::radius, Hold::dies, 0.3, 4}, 1e-4},
      {{"plane strain, Coulomb 0.1, 4 steps", 2, Design::radius, Hold::dies, 0.1, 4, 2}, 1e-3},
  };
  const double R = 1.0;
  for (const auto& [c, dR] : cases) {
    SCOPED_TRACE(c.name);
    const Upset base = arcUpset(c, R, true);
    EXPECT_EQ(base.listing.find("not available"), std::string::npos) << base.listing;
    const Upset up = arcUpset(c, R + dR, false), down = arcUpset(c, R - dR, false);
    expectLoadDifference(c.name, base.load, base.dload, up.load, down.load, dR);
    const Upset plain = arcUpset(c, R, false);
    EXPECT_EQ(base.coordinates, plain.coordinates);
    EXPECT_EQ(base.velocities, plain.velocities);
    EXPECT_EQ(base.forces, plain.forces);
  }
}

// The friction value of the top die's interface as the design variable (kind 13; the design
// table names the block, object 1, and the top die, object 2): the sensitivity of the bottom
// die load stored with the last record equals the central difference of two full runs with
// that friction value moved, from no friction on the top die and from some; the bottom die
// stays frictionless.
Upset frictionUpset(int geometry, int law, double value, bool optimise) {
  ScratchDir dir(ScratchDir::kStay);
  const Case c{"", geometry, Design::radius, Hold::dies, 0.0, 2};
  ModelSetup s = upsetModel(c, 1.0, 1.0);
  // With friction the flow barrels: its iteration stalls near 1e-10.
  if (std::fabs(value) > 1e-3) s.velocityTolerance = s.forceTolerance = 1e-9;
  constexpr int kPairWords = 40, kBoundaries = 3;
  std::vector<double> pairs(kPairWords * kBoundaries * kBoundaries, 0.0);
  for (int die = 2; die <= kBoundaries; ++die) {
    double* w = &pairs[static_cast<std::size_t>(kPairWords * kBoundaries * (die - 1))];
    w[0] = 1.0, w[2] = law, w[3] = die == 2 ? value : 0.0;
  }
  s.realItems[item::IFPAIR] = pairs;
  EXPECT_TRUE(writeDatabase((dir / "FOR003").string(), s));
  DesignRecord r = sensitivityRecord(13, std::vector<double>(kRow * kNodes, 0.0), kRow, kN * kN);
  r.opt(17, 1);
  r.intSection(12, {1.0, 2.0, 0.0, 0.0, 0.0, 0.0});
  const OptimisationRun o = runOptimisation(dir, r, optimise);
  EXPECT_EQ(o.run.listing.find("not available"), std::string::npos) << o.run.listing;
  // The force sensitivities of the friction-value kind follow the velocity sensitivities.
  return storedLoad(dir, o, r, c.steps, bottomNodes(), 6);
}

TEST(DieSensitivityE2E, SensitivityOfTheDieLoadToTheFrictionValueEqualsTheDifferenceOfTwoRuns) {
  const struct {
    const char* name;
    int geometry, law;
    double value;  // the top die's friction value of the base run
  } cases[] = {
      {"axisymmetric, shear factor", 1, 1, 0.0}, {"plane strain, shear factor", 2, 1, 0.0},
      {"axisymmetric, Coulomb", 1, 2, 0.0},      {"axisymmetric, shear factor 0.3", 1, 1, 0.3},
      {"plane strain, Coulomb 0.1", 2, 2, 0.1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A small step: from no friction, a friction value of 1e-3 takes the runs here off the
    // smooth branch (the pressure law's iteration stops converging, the axisymmetric
    // shear-factor load jumps).
    const double dp = 1e-4;
    const Upset base = frictionUpset(c.geometry, c.law, c.value, true);
    const Upset up = frictionUpset(c.geometry, c.law, c.value + dp, false);
    const Upset down = frictionUpset(c.geometry, c.law, c.value - dp, false);
    const double fd = (up.load - down.load) / (2.0 * dp);
    ASSERT_NE(fd, 0.0);
    EXPECT_NEAR(base.dload, fd, 1e-4 * std::fabs(fd)) << "load " << base.load;
  }
}

// Two stacked blocks between frictionless flat dies, the upper one (three elements across) a
// slave on the lower one (four across), so that its bottom segments lie on runs of two of the
// lower block's segments (type 3 records), in an optimisation run of one shape variable.
// Equal widths, their radius R as the design variable (every node moves with x / R): the
// stack deforms as one homogeneous block and the load goes as R^2. A narrower upper block
// (radius 0.6), its radius as the design variable (its nodes move with x / 0.6), on a lower
// block held at its bottom by prescribed velocities: the upper block indents the lower one,
// and the slave segments move along the master runs. The same on the bottom die: the lower
// block's outer bottom corner lifts off the die in the first increment, and the increment is
// solved again without it; with seven iterations a pass the first increment's step is also
// cut to a quarter before the release. The sensitivity of the bottom load stored with the last
// record equals the central difference of two full runs; all three runs take the same
// increments and release the same node: a run that takes other increments follows another
// path, whose load differs by far more than the step of the difference moves it. With friction
// between the blocks (the dies frictionless) the shear stress of the slave segments on the
// runs moves with the velocities: through the flow stress of the upper block's elements (the
// shear-factor law) or through the nodal forces (Coulomb's law).
struct Stack {
  const char* name;
  double lower = 1.0, upper = 0.6;  // radii of the blocks
  bool upperOnly = true;            // only the upper block's nodes move with the design
  bool heldBottom = false;  // the lower block held by prescribed velocities in place of the die
  int steps = 2;
  // Velocity and force tolerance of the Newton-Raphson iteration. After the release the
  // indented stack's solution stalls near 1e-10 (then 1e-11 cuts the step in some runs and
  // not in others).
  double tolerance = 1e-11;
  const char* released = nullptr;  // the listed release of every run (null: none)
  int maxIterations = 100;
  int increments = 0;     // increments of every run (0: one a step)
  double dR = 1e-3;       // step of the central difference
  double friction = 0.0;  // friction value between the blocks (the dies stay frictionless)
  int law = 1;            // its law: 1 shear factor, 2 Coulomb
  // The path pinned by the increments is that of the 64-bit arithmetic: with seven iterations
  // a pass the 32-bit program's first increment is cut again and again (its round-off stalls
  // the iteration elsewhere), so that its runs take another path.
  bool only64 = false;
};

// The pair words of the stack: every pair an interface, friction on the blocks' pair alone.
std::vector<double> stackPairWords(const ModelSetup& s, const Stack& c) {
  constexpr int kPairWords = 40, kBoundaries = 4;
  std::vector<double> pairs(kPairWords * kBoundaries * kBoundaries, 0.0);
  for (const ContactPair& p : s.contactPairs) {
    double* w = &pairs[static_cast<std::size_t>(kPairWords * (p.slave - 1) +
                                                kPairWords * kBoundaries * (p.master - 1))];
    w[0] = p.flag, w[2] = c.law, w[3] = p.slave == 2 && p.master == 1 ? c.friction : 0.0;
  }
  return pairs;
}

Upset stackedUpset(const Stack& c, double dR, bool optimise) {
  constexpr int kLower = 4, kUpper = 3, kUp = 2;  // elements across each block and up
  const double H = 1.0;
  ModelSetup s =
      upsettingSetup(1, kLower, kUp, c.lower + (c.upperOnly ? 0.0 : dR), 0.5 * H, kV, kK, kM);
  s.withDies = true;
  s.second = {kUpper, kUp, 0.0, 0.5 * H, c.upper + dR, 0.5 * H};
  s.velocities.clear();
  for (int j = 0; j <= kUp; ++j) {
    s.velocities.push_back({blockNode(s, 0, j), 1, 0.0, 1, 0});
    s.velocities.push_back({secondBlockNode(s, 0, j), 1, 0.0, 1, 0});
  }
  for (int i = 0; i <= kLower; ++i)
    s.velocities.push_back({blockNode(s, i, 0), 2, 0.0, c.heldBottom ? 1 : -4, 0});
  for (int i = 0; i <= kUpper; ++i) {
    s.velocities.push_back({secondBlockNode(s, i, kUp), 2, 0.0, -3, 0});
    s.velocities.push_back({secondBlockNode(s, i, 0), 2, 0.0, -1, 0});
  }
  flatDies(s, -1.0, 3.0, H, kV);
  s.contactPairs = {{2, 3, 1.0}, {2, 1, 1.0}};
  if (!c.heldBottom) s.contactPairs.push_back({1, 4, 1.0});
  if (c.friction != 0.0) s.realItems[item::IFPAIR] = stackPairWords(s, c);
  s.stepsToRun = c.steps;
  s.iterationMethod = 1;
  s.velocityTolerance = s.forceTolerance = c.tolerance;
  s.maxIterations = c.maxIterations;
  ScratchDir dir(ScratchDir::kStay);
  EXPECT_TRUE(writeDatabase((dir / "FOR003").string(), s));
  const int nodes = (kLower + 1) * (kUp + 1) + (kUpper + 1) * (kUp + 1);
  std::vector<double> nodal(static_cast<std::size_t>(kRow * nodes), 0.0);
  for (int j = 0; j <= kUp; ++j) {
    for (int i = 0; i <= kLower && !c.upperOnly; ++i)
      nodal[static_cast<std::size_t>(kRow * (blockNode(s, i, j) - 1))] = double(i) / kLower;
    for (int i = 0; i <= kUpper; ++i)
      nodal[static_cast<std::size_t>(kRow * (secondBlockNode(s, i, j) - 1))] = double(i) / kUpper;
  }
  const DesignRecord r = sensitivityRecord(1, nodal, kRow, (kLower + kUpper) * kUp);
  const OptimisationRun o = runOptimisation(dir, r, optimise);
  std::vector<int> bottom;
  for (int i = 0; i <= kLower; ++i) bottom.push_back(blockNode(s, i, 0));
  // The increments taken; the nodes released, once.
  const std::string& listing = o.run.listing;
  EXPECT_EQ(occurrences(listing, " UPDATED TIME "), c.increments > 0 ? c.increments : c.steps)
      << "dR " << dR << "\n"
      << listing;
  EXPECT_EQ(occurrences(listing, " IS SEPARATED "), c.released != nullptr ? 1 : 0) << listing;
  if (c.released != nullptr) {
    EXPECT_NE(listing.find(c.released), std::string::npos) << listing;
  }
  return storedLoad(dir, o, r, s.stepsToRun, bottom, kRow);
}

TEST(DieSensitivityE2E, StackedBlocksOnRunsOfMasterSegments) {
  const char* corner =
      " NODAL POINT     5 OF OBJECT     1 IS SEPARATED           FROM OBJECT     4";
  const Stack cases[] = {
      {.name = "equal widths, their radius", .upper = 1.0, .upperOnly = false},
      {.name = "a narrower upper block, its radius", .heldBottom = true},
      {.name = "on the die, the corner released, 1 step",
       .steps = 1,
       .tolerance = 1e-9,
       .released = corner},
      {.name = "on the die, the corner released, 2 steps", .tolerance = 1e-9, .released = corner},
      {.name = "on the die, the first step cut and the corner released, 1 step",
       .steps = 1,
       .tolerance = 1e-9,
       .released = corner,
       .maxIterations = 7,
       .increments = 4,
       .dR = 1e-4,
       .only64 = true},
      {.name = "on the die, the first step cut and the corner released, 2 steps",
       .tolerance = 1e-9,
       .released = corner,
       .maxIterations = 7,
       .increments = 5,
       .dR = 1e-4,
       .only64 = true},
      {.name = "a narrower upper block, shear factor 0.3 between the blocks",
       .heldBottom = true,
       .tolerance = 1e-9,
       .friction = 0.3},
      {.name = "a narrower upper block, Coulomb 0.1 between the blocks",
       .heldBottom = true,
       .tolerance = 1e-9,
       .friction = 0.1,
       .law = 2},
      {.name = "on the die, the corner released, shear factor 0.3 between the blocks",
       .tolerance = 1e-9,
       .released = corner,
       .friction = 0.3},
      {.name = "on the die, the corner released, Coulomb 0.1 between the blocks",
       .tolerance = 1e-9,
       .released = corner,
       .friction = 0.1,
       .law = 2},
  };
  const bool only32 = is32BitProgram(testEngine());
  for (const Stack& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.only64 && only32) continue;
    const double dR = c.dR;
    const Upset base = stackedUpset(c, 0.0, true);
    EXPECT_EQ(base.listing.find("not available"), std::string::npos) << base.listing;
    const Upset up = stackedUpset(c, dR, false), down = stackedUpset(c, -dR, false);
    const double fd = (up.load - down.load) / (2.0 * dR);
    ASSERT_NE(base.load, 0.0);
    EXPECT_NEAR(base.dload, fd, 1e-4 * std::fabs(fd)) << "load " << base.load;
    if (!c.upperOnly) {
      EXPECT_NEAR(base.dload / base.load, 2.0 / c.upper, 5e-4);
    }
  }
}

// The top die's speed as the design variable (kind 31): its speed table, against time, has
// the speed sensitivity 1 at both points, so that a run of speed V + dp is the perturbed
// design. The sensitivity load holds the die-speed terms of the pairs on the die: the penalty
// that ties the nodes' normal velocity to the die's and, with friction, the sliding velocity
// relative to it and the reference sliding speed that sets the regularising velocity; after
// the first step the die stands where the design moved it, and the nodes' coordinate
// sensitivities follow it. The load's and every nodal velocity's sensitivity of the last
// step equal the central differences of two full runs. Between frictionless dies the flow of
// the first step is homogeneous and scales with the die speed (the rate-power law), so that
// also dv/dV = v / V and dF/dV = m F / V.
struct SpeedRun {
  double load = 0.0, dload = 0.0;
  std::vector<double> velocities, dvelocities;  // of the mesh nodes, x and y by node
  std::vector<double> coordinates, forces;
  std::string listing;
};

constexpr int kTopDie = 2;  // die-control row and object of the top die

// The die-speed runs: the block between flat dies, the top die's speed tabled; with `aslant`
// the top die moves along (aslant, -sqrt(1 - aslant^2)), sliding along the block's top.
struct SpeedCase {
  const char* name;
  int geometry;
  double friction;
  int law, steps;
  double aslant = 0.0;
  bool arc = false;  // the top die an arc, the block's top nodes on it (arcTopDie)
};

ModelSetup dieSpeedModel(const SpeedCase& k, double speed) {
  Case c{"", k.geometry, Design::radius, Hold::dies, k.friction, k.steps, k.law};
  ModelSetup s = upsetModel(c, 1.0, 1.0);
  if (k.arc) {
    arcTopDie(s, 3.0, -1.0, 3.0, kV);
    // With friction on the arc the force error of the iteration stalls near 3e-8.
    s.forceTolerance = 1e-7;
  }
  if (k.aslant != 0.0) s.top.dirX = k.aslant, s.top.dirY = -std::sqrt(1.0 - k.aslant * k.aslant);
  s.realItems[item::TABDAT] = {0.0, speed, 10.0, speed};  // speed against time
  s.intItems[item::TABDIR] = {1, 0, 5, 0};
  s.dieWords[{kTopDie, dw::source}] = 1;
  s.dieWords[{kTopDie, dw::tableArg}] = 2;
  s.dieWords[{kTopDie, dw::table}] = 1;
  return s;
}

// The design record of the top die's speed: one table row of two points, each of speed
// sensitivity 1; no node moves with the design.
DesignRecord dieSpeedRecord() {
  DesignRecord r = sensitivityRecord(31, std::vector<double>(kRow * kNodes, 0.0), kRow, kN * kN);
  r.opt(19, 1);
  r.intSection(13, {double(kTopDie), 0.0, 2.0});
  r.realSection(17, {1.0, 1.0});
  return r;
}

SpeedRun speedRun(const SpeedCase& c, double speed, bool optimise) {
  ScratchDir dir(ScratchDir::kStay);
  EXPECT_TRUE(writeDatabase((dir / "FOR003").string(), dieSpeedModel(c, speed)));
  const DesignRecord r = dieSpeedRecord();
  const OptimisationRun o = runOptimisation(dir, r, optimise);
  // The force sensitivities of the die-speed kind follow the velocity sensitivities
  // (column 6); the velocity sensitivities are columns 3 and 4.
  const Upset u = storedLoad(dir, o, r, c.steps, bottomNodes(), 6);
  SpeedRun s;
  s.load = u.load, s.dload = u.dload, s.listing = u.listing;
  s.coordinates = u.coordinates, s.forces = u.forces;
  s.velocities.assign(u.velocities.begin(), u.velocities.begin() + 2 * kNodes);
  for (int n = 1; n <= kNodes && !o.last.empty(); ++n)
    for (int k = 3; k <= 4; ++k)
      s.dvelocities.push_back(DesignRecord::realValue(o.last, r, 99, kRow * (n - 1) + k));
  return s;
}

TEST(DieSensitivityE2E, SensitivityToTheDieSpeedEqualsTheDifferenceOfTwoRuns) {
  const SpeedCase cases[] = {
      {"axisymmetric, frictionless", 1, 0.0, 1, 1},
      {"plane strain, frictionless", 2, 0.0, 1, 1},
      {"axisymmetric, shear factor 0.3", 1, 0.3, 1, 1},
      {"plane strain, shear factor 0.3", 2, 0.3, 1, 1},
      {"axisymmetric, Coulomb 0.1", 1, 0.1, 2, 1},
      {"axisymmetric, frictionless, 4 steps", 1, 0.0, 1, 4},
      {"plane strain, frictionless, 4 steps", 2, 0.0, 1, 4},
      {"axisymmetric, shear factor 0.3, 4 steps", 1, 0.3, 1, 4},
      {"plane strain, shear factor 0.3, 4 steps", 2, 0.3, 1, 4},
      {"plane strain, shear factor 0.3, the die aslant", 2, 0.3, 1, 1, 0.6},
      {"plane strain, shear factor 0.3, the die aslant, 4 steps", 2, 0.3, 1, 4, 0.6},
      {"plane strain, Coulomb 0.1, the die aslant", 2, 0.1, 2, 1, 0.6},
      {"plane strain, shear factor 0.3, an arc die", 2, 0.3, 1, 1, 0.0, true},
      {"plane strain, shear factor 0.3, an arc die, 4 steps", 2, 0.3, 1, 4, 0.0, true},
      {"axisymmetric, shear factor 0.3, an arc die, 4 steps", 1, 0.3, 1, 4, 0.0, true},
  };
  // A step of 1 % of the speed: the difference's own error, (m - 1)(m - 2) / 6 (dp / V)^2 of
  // the load, is 3e-5; the iterations' round-off, which the tolerance of 1e-9 leaves in the
  // barrelling runs, takes smaller steps off by more than 1e-4.
  const double V = kV, dp = 1e-3;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto run = [&](double speed, bool optimise) { return speedRun(c, speed, optimise); };
    const SpeedRun base = run(V, true);
    EXPECT_EQ(base.listing.find("not available"), std::string::npos) << base.listing;
    const SpeedRun up = run(V + dp, false), down = run(V - dp, false);
    expectLoadDifference(c.name, base.load, base.dload, up.load, down.load, dp);
    const bool homogeneous = c.friction == 0.0 && c.steps == 1;
    if (homogeneous) {
      EXPECT_NEAR(base.dload / base.load, kM / V, 5e-4 * kM / V);
    }
    ASSERT_EQ(base.dvelocities.size(), base.velocities.size());
    double largest = 0.0;
    for (double v : base.velocities) largest = std::max(largest, std::fabs(v));
    for (std::size_t i = 0; i < base.velocities.size(); ++i) {
      const double fdv = (up.velocities[i] - down.velocities[i]) / (2.0 * dp);
      EXPECT_NEAR(base.dvelocities[i], fdv, 1e-4 * largest / V) << "entry " << i;
      if (homogeneous) {
        EXPECT_NEAR(base.dvelocities[i], base.velocities[i] / V, 5e-4 * largest / V) << i;
      }
    }
    // The passes leave the step as a run without them stores it, bit for bit.
    const SpeedRun plain = run(V, false);
    EXPECT_EQ(base.coordinates, plain.coordinates);
    EXPECT_EQ(base.velocities, plain.velocities);
    EXPECT_EQ(base.forces, plain.forces);
  }
}

// Die design data the sensitivity load does not take: a die-velocity variable (kind 31) whose
// speed table gives the top die a speed sensitivity (real section 17) while the die stands
// where an earlier run moved it (its translation with the design unknown), whose table is read
// over the stroke of the primary die after the design moved that die (the speed's slope along
// the stroke is not built), or whose primary die's speed sizes the increments by its stroke;
// and line-end sensitivities of the die outlines (real section 5, which no design block
// assigns to a die). Each ends the run through the error stop, naming what is missing, instead
// of storing sensitivities without it (the steps before it stored); the same records with
// those values 0 go through.
TEST(DieSensitivityE2E, DieDesignDataNotBuiltStopsTheRun) {
  constexpr int kTop = 2;  // die-control row and object of the top die
  struct Case {
    const char* name;
    int kind;
    double speed;            // the table points' speed sensitivity
    double outline;          // a line-end sensitivity of section 5
    const char* stop;        // null: the run goes through
    std::size_t stored = 1;  // steps stored by the stop (the start step and those before it)
    double dieStep = 0.0;    // stroke per step (0: the time per step)
    double moved = 0.0;      // the top die's displacement at the start of the run
    int argument = 2;        // the speed table's argument: 1 the primary die's stroke, 2 time
  };
  constexpr const char* kMoved =
      " The die-speed design sensitivity of a die that moved before the run";
  constexpr const char* kStroke =
      " The die-speed design sensitivity of speed tables over a moving stroke";
  const Case cases[] = {
      {"die speed, moved before the run", 31, 1.0, 0.0, kMoved, 1, 0.0, -0.01},
      {"die speed 0, moved before the run", 31, 0.0, 0.0, nullptr, 1, 0.0, -0.01},
      {"die speed over the stroke", 31, 1.0, 0.0, kStroke, 2, 0.0, 0.0, 1},
      {"die speed 0 over the stroke", 31, 0.0, 0.0, nullptr, 1, 0.0, 0.0, 1},
      {"die speed, steps by the stroke", 31, 1.0, 0.0,
       " The die-speed design sensitivity of steps sized by the die's stroke", 1, 0.005},
      {"die speed 0, steps by the stroke", 31, 0.0, 0.0, nullptr, 1, 0.005},
      {"die outline", 1, 0.0, -1.0, " The design sensitivity of die outlines"},
      {"die outline 0", 1, 0.0, 0.0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir(ScratchDir::kStay);
    ModelSetup s = upsettingSetup(1, kN, kN, 1.0, 1.0, kV, kK, kM);
    s.stepsToRun = 2;
    if (c.dieStep > 0.0) s.dieStep = c.dieStep, s.timePerStep = 0.0;
    s.friction = 0.0;
    touchFlatDies(s);
    flatDies(s, -1.0, 3.0, 1.0, kV);
    s.realItems[item::TABDAT] = {0.0, kV, 10.0, kV};  // speed against time or stroke
    s.intItems[item::TABDIR] = {1, 0, 5, 0};
    s.dieWords[{kTop, dw::source}] = 1;
    s.dieWords[{kTop, dw::tableArg}] = c.argument;
    s.dieWords[{kTop, dw::table}] = 1;
    if (c.moved != 0.0) s.dieWords[{kTop, dw::dispY}] = c.moved;
    ASSERT_TRUE(writeDatabase((dir / "FOR003").string(), s));
    DesignRecord r = designRecord(Design::radius);
    r.opt(2, c.kind);
    r.opt(19, 1);
    r.intSection(13, {double(kTop), 0.0, 2.0});  // the top die's two table points
    r.realSection(17, {c.speed, c.speed});
    r.realSection(5, {0.0, c.outline, 0.0, c.outline});  // one line moving along y
    dir.write("KALTRO.OPT", "");
    ASSERT_TRUE(writeKeyedFile((dir / "FOR015").string(), {{0, r.v}}));
    dir.write(kJobStatusFileName, "jobID=7\nstatus=Running\n");
    const EngineResult run = runEngine(dir.path(), {}, 60.0);
    if (c.stop != nullptr) {
      expectErrorStop(dir, run, std::string(c.stop) + " is not available in this build",
                      "      6   1007\n", c.stored);
    } else {
      EXPECT_EQ(run.exitCode, 0);
      EXPECT_EQ(run.listing.find("not available"), std::string::npos) << run.listing;
      EXPECT_NE(run.listing.find("Simulation is completed"), std::string::npos) << run.listing;
    }
  }
}

}  // namespace
}  // namespace kal::test
