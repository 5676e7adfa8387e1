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
// sliding speed of the step before.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fem2d/common/die_words.h"
#include "fem2d/common/item_names.h"
#include "tests/support/engine_run.h"
#include "tests/support/error_stop.h"
#include "tests/support/keyed_file.h"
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
  Upset u;
  u.listing = o.run.listing;
  const StoredStep last = lastStep(dir / "FOR003");
  EXPECT_EQ(last.stepNo, c.steps) << o.run.listing;
  const std::vector<double> f = last.real(item::NODFRC);
  u.coordinates = last.real(item::RZ), u.velocities = last.real(item::URZ), u.forces = f;
  for (int i = 0; i <= kN; ++i) u.load += f[static_cast<std::size_t>(2 * i + 1)];
  if (o.last.empty()) return u;
  for (int i = 0; i <= kN; ++i) u.dload += DesignRecord::realValue(o.last, r, 99, kRow * i + kRow);
  return u;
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
  // The passes leave the steps of the run as a run without them stores them, bit for bit.
  const Upset plain = upset(c, R, H, false);
  EXPECT_EQ(base.coordinates, plain.coordinates);
  EXPECT_EQ(base.velocities, plain.velocities);
  EXPECT_EQ(base.forces, plain.forces);
  EXPECT_NEAR(base.dload, fd, 1e-4 * std::fabs(fd)) << "load " << base.load;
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
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    checkCase(c, c.hold == Hold::dies && c.friction == 0.0);
  }
}

// Die design data the sensitivity load does not take: a die-velocity variable (kind 31) whose
// speed table gives the top die a speed sensitivity (real section 17), and line-end
// sensitivities of the die outlines (real section 5, which no design block assigns to a die).
// Either ends the run through the error stop, naming what is missing, instead of storing
// sensitivities as if the dies were fixed; the same records with those values 0 go through.
TEST(DieSensitivityE2E, DieDesignDataNotBuiltStopsTheRun) {
  constexpr int kTop = 2;  // die-control row and object of the top die
  struct Case {
    const char* name;
    int kind;
    double speed;      // the table points' speed sensitivity
    double outline;    // a line-end sensitivity of section 5
    const char* stop;  // null: the run goes through
  };
  const Case cases[] = {
      {"die speed", 31, 1.0, 0.0, " The die-speed design sensitivity of the velocity solve"},
      {"die speed 0", 31, 0.0, 0.0, nullptr},
      {"die outline", 1, 0.0, -1.0, " The design sensitivity of die outlines"},
      {"die outline 0", 1, 0.0, 0.0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir(ScratchDir::kStay);
    ModelSetup s = upsettingSetup(1, kN, kN, 1.0, 1.0, kV, kK, kM);
    s.stepsToRun = 2;
    s.friction = 0.0;
    touchFlatDies(s);
    flatDies(s, -1.0, 3.0, 1.0, kV);
    s.realItems[item::TABDAT] = {0.0, kV, 10.0, kV};  // speed against time
    s.intItems[item::TABDIR] = {1, 0, 5, 0};
    s.dieWords[{kTop, dw::source}] = 1;
    s.dieWords[{kTop, dw::tableArg}] = 2;
    s.dieWords[{kTop, dw::table}] = 1;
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
                      "      6   1007\n");
    } else {
      EXPECT_EQ(run.exitCode, 0);
      EXPECT_EQ(run.listing.find("not available"), std::string::npos) << run.listing;
      EXPECT_NE(run.listing.find("Simulation is completed"), std::string::npos) << run.listing;
    }
  }
}

}  // namespace
}  // namespace kal::test
