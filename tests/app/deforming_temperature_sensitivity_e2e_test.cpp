// The temperature sensitivity solve of a coupled run through the engine binary: a billet upset
// by prescribed velocities (frictionless, no dies), heated by its plastic work and cooling by
// convection to the environment over its whole outline, in an optimisation run whose design
// variable is either the start height H (a shape variable: every node moves with y / H, so the
// element matrices, the boundary edges and the deformation heat change with it) or the
// constant convection coefficient h. The accumulated temperature sensitivities stored with
// the last record equal the central difference of two full runs with the variable moved up
// and down, and the optimisation run stores every step bit for bit as the plain run does.
// Between flat dies with friction the start radius R joins the shape variables, and the
// friction heat of the slave segments joins the deformation heat. Between frictionless dies
// the conductivity may follow the temperature and the dies' interface coefficient the contact
// pressure; a die coefficient of a user routine stops the pass.
#include <gtest/gtest.h>

#include <algorithm>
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
constexpr int kSteps = 6;
constexpr double kK = 100.0, kM = 0.1, kV = 0.1;
constexpr double kT0 = 100.0, kDie = 20.0;

// The design point: start radius (half width), start height, convection coefficient,
// environment temperature, the friction value of the pair of the billet and the die of
// boundary 2 (negative: the case's); the top die's speed, from a speed table against time with
// `tabledSpeed`, and its direction.
struct Design {
  double R = 1.0, H = 1.0, h = 1.0, Tinf = 20.0;
  double mu2 = -1.0;
  double V = kV;
  bool tabledSpeed = false;
  double aslant = 0.0;  // the top die moves along (aslant, -sqrt(1 - aslant^2))
  bool punch = false;   // the top die ends at x 0.1: it presses the billet's axis node alone
  int punchNodes = 1;   // with `punch`, the top nodes under it (more: it ends half past them)
};

constexpr int kTopDie = 2;  // die-control row and object of the top die

// Friction of the die pairs: its value and law (1 shear factor, 2 Coulomb).
struct Friction {
  double value = 0.0;
  int law = 1;
};

// The upset billet of height H with temperature equations: conductivity k, rho c = 4, heat
// fraction 0.9, deformation heat, theta; convection h to Tinf on every edge of its outline and,
// with `dieConductance`, upset by frictionless flat dies at kDie that take its heat through
// that interface conductance where they touch it; with `friction` the dies also rub it, and
// its friction heat joins the deformation heat; with `emissivity` its outline also radiates to
// the environment (Stefan-Boltzmann constant 5.67e-8).
ModelSetup heatedUpset(int geometry, const Design& p, double k, double theta, double dieConductance,
                       double allowed, Friction friction = {}, double emissivity = 0.0) {
  const double H = p.H;
  ModelSetup s = upsettingSetup(geometry, kN, kN, p.R, H, kV, kK, kM);
  s.friction = friction.value;
  s.frictionType = friction.law;
  s.stepsToRun = kSteps;
  s.keepInterval = 1;
  s.iterationMethod = 1;
  // Newton-Raphson to a tight tolerance; with friction the flow barrels and the iteration
  // stalls near 1e-10.
  s.velocityTolerance = s.forceTolerance = friction.value > 0.0 ? 1e-9 : 1e-11;
  s.maxIterations = 100;
  s.temperature = kT0;
  s.thermalBlocks = true;
  s.objectTemperatures = {kT0};
  s.runcti[45] = 1;  // heat transfer in the deformation run
  s.runcti[46] = 1;  // deformation heat
  s.runcti[22] = 1;  // linear temperature problem
  s.runcti[24] = 30;
  s.runctr[16] = theta, s.runctr[17] = 1.0;  // theta, heat conversion factor
  s.runctr[18] = p.Tinf, s.runctr[19] = p.h;
  s.runctr[34] = allowed;
  std::vector<double> material(170, 0.0);
  material[10] = 0.9, material[11] = 1, material[12] = kK, material[14] = kM;
  material[32] = s.youngs, material[33] = s.poisson, material[81] = s.density;
  material[38] = k, material[40] = 4.0;
  if (emissivity > 0.0) material[45] = emissivity, s.runctr[23] = 5.67e-8;
  s.realItems[item::MATREC] = material;
  if (dieConductance > 0.0) {
    touchFlatDies(s);
    flatDies(s, -1.0, 3.0, H, p.V);  // the top die moves with the start height
    if (p.aslant != 0.0) s.top.dirX = p.aslant, s.top.dirY = -std::sqrt(1.0 - p.aslant * p.aslant);
    if (p.punch) {
      s.top.x2 = p.punchNodes == 1 ? 0.1 : (p.punchNodes - 0.5) / kN;
      const int last = blockNode(s, p.punchNodes - 1, kN);
      std::erase_if(s.velocities, [&](const NodeVelocity& v) {
        return v.code == -kTopDie && (v.node < blockNode(s, 0, kN) || v.node > last);
      });
      // The bottom stands on its prescribed velocities: no node leaves a die there.
      for (NodeVelocity& v : s.velocities)
        if (v.code == -(kTopDie + 1)) v.code = 1;
    }
    if (p.tabledSpeed) {
      s.realItems[item::TABDAT] = {0.0, p.V, 10.0, p.V};  // speed against time
      s.intItems[item::TABDIR] = {1, 0, 5, 0};
      s.dieWords[{kTopDie, dw::source}] = 1;
      s.dieWords[{kTopDie, dw::tableArg}] = 2;
      s.dieWords[{kTopDie, dw::table}] = 1;
    }
    s.contactPairs = {{1, 2, 1.0, 0, 0, dieConductance, 0, p.mu2},
                      {1, 3, 1.0, 0, 0, dieConductance}};
    s.objectTemperatures = {kT0, kDie, kDie};
  }
  s.intItems[item::BNDSEG] = std::vector<std::int32_t>(2 * (kN + kN) + 1, 2);
  return s;
}

// One design variable, temperature sensitivities carried (word 9): the start height (kind 1,
// design velocity y / H), the start radius (kind 1 with `radius`, design velocity x / R), the
// environment temperature (8), the constant convection coefficient (21), the friction value
// of the pair of the billet and the die of boundary 2 (14) or the top die's speed (31, 32).
// With `shape` the nodes' design velocities of kind 1 (x, y per node) are those.
DesignRecord designRecord(int kind, bool radius = false, const std::vector<double>& shape = {}) {
  std::vector<double> nodal(kRow * kNodes, 0.0);
  if (kind == 1)
    for (int j = 0; j <= kN; ++j)
      for (int i = 0; i <= kN; ++i)
        nodal[static_cast<std::size_t>(kRow * (j * (kN + 1) + i) + (radius ? 0 : 1))] =
            double(radius ? i : j) / kN;
  for (std::size_t n = 0; kind == 1 && n < shape.size() / 2; ++n)
    nodal[kRow * n] = shape[2 * n], nodal[kRow * n + 1] = shape[2 * n + 1];
  DesignRecord r = sensitivityRecord(kind, nodal, kRow, kN * kN);
  if (kind == 31 || kind == 32) {
    // The top die's speed table: both points of speed sensitivity 1.
    r.opt(19, 1);
    r.intSection(13, {double(kTopDie), 0.0, 2.0});
    r.realSection(17, {1.0, 1.0});
  }
  if (kind == 21) {
    r.opt(12, 1);
    r.intSection(7, {0, 0, 0, 0});  // the constant coefficient
  }
  if (kind == 14) {
    r.opt(17, 1);
    r.intSection(12, {1.0, 2.0, 0.0, 0.0, 0.0, 0.0});
  }
  return r;
}

// Every step the database stores, in order.
std::vector<StoredStep> storedSteps(const std::filesystem::path& db) {
  std::vector<StoredStep> steps;
  const std::vector<int> numbers = storedStepNumbers(db);
  for (std::size_t i = 1; i <= numbers.size(); ++i)
    steps.push_back(readStep(db, static_cast<int>(i)));
  return steps;
}

struct Heated {
  std::vector<StoredStep> steps;  // every stored step
  std::vector<double> dTdp;       // accumulated temperature sensitivities of the last record
  std::vector<double> dXY;        // accumulated coordinate sensitivities, two per node
  std::string listing;
};

struct Case {
  const char* name;
  int geometry, kind;
  double k, theta;
  double h = 1.0;             // convection coefficient (0: insulated)
  double dies = 0.0;          // interface conductance to flat dies (0: no dies)
  double allowed = 0.0;       // allowed temperature change of a substep (0: one substep a step)
  Friction friction{};        // friction of the die pairs
  bool radius = false;        // the shape variable is the start radius (else the height)
  double emissivity = 0.0;    // of the outline radiating to the environment (0: no radiation)
  bool tabled = false;        // the conductivity follows the temperature (0.2 at 0 to 2.2 at 200)
  bool overPressure = false;  // the dies' coefficient over the contact pressure (table 2)
  double aslant = 0.0;        // the top die's direction (Design::aslant)
  bool punch = false;         // the top die a punch on the axis node (Design::punch)
  int punchNodes = 1;         // the top nodes under the punch (Design::punchNodes)
  bool arc = false;           // the top die an arc, the billet's top nodes on it (arcTopDie)
  double step = 0.0;          // the step of the difference (0: the kind's)
};

Heated run(const Case& c, const Design& p, bool optimise) {
  ScratchDir dir(ScratchDir::kStay);
  ModelSetup s =
      heatedUpset(c.geometry, p, c.k, c.theta, c.dies, c.allowed, c.friction, c.emissivity);
  if (c.tabled || c.overPressure) {
    if (c.tabled) s.runctr[8] = 1.0e-13;  // the temperature iteration's tolerance
    if (c.tabled) s.realItems[item::MATREC][39] = 1;
    s.realItems[item::TABDAT] = {0.0, 0.2, 200.0, 2.2, 0.0, 0.1, 50.0, 0.5, 200.0, 2.0, 0.0};
    s.intItems[item::TABDIR] = {1, 0, 5, 0, 11, 0};
  }
  if (c.overPressure) {
    for (ContactPair& pair : s.contactPairs) pair.heatCode = 2;
    s.pairWords[8] = 2;
  }
  const std::vector<double> shape =
      c.arc ? arcTopDie(s, 3.0, -1.0, 3.0, p.V) : std::vector<double>{};
  // With friction on the arc the force error of the iteration stalls near 3e-8.
  if (c.arc) s.forceTolerance = 1e-7;
  EXPECT_TRUE(writeDatabase((dir / "FOR003").string(), s));
  const DesignRecord r = designRecord(c.kind, c.radius, shape);
  const OptimisationRun o = runOptimisation(dir, r, optimise);
  Heated u;
  u.listing = o.run.listing;
  u.steps = storedSteps(dir / "FOR003");
  EXPECT_EQ(lastStep(dir / "FOR003").stepNo, kSteps) << o.run.listing;
  for (int n = 1; n <= kNodes && !o.last.empty(); ++n)
    u.dTdp.push_back(DesignRecord::realValue(o.last, r, 99, kRow * (n - 1) + 4 + 1));
  for (int n = 1; n <= kNodes && !o.last.empty(); ++n)
    for (int c = 1; c <= 2; ++c)
      u.dXY.push_back(DesignRecord::realValue(o.last, r, 99, kRow * (n - 1) + c));
  return u;
}

// The sensitivity passes change nothing the run stores (but the timer statistics).
void expectSameSteps(const Heated& base, const Heated& plain) {
  ASSERT_EQ(base.steps.size(), plain.steps.size());
  for (std::size_t i = 0; i < base.steps.size(); ++i) {
    SCOPED_TRACE("step record " + std::to_string(i + 1));
    EXPECT_EQ(base.steps[i].iw, plain.steps[i].iw);
    EXPECT_EQ(base.steps[i].header, plain.steps[i].header);
    EXPECT_EQ(base.steps[i].rw.size(), plain.steps[i].rw.size());
    for (int k = item::TABDAT; k <= item::IPSTRS; ++k) {
      if (k != item::TMRSTA) {
        EXPECT_EQ(base.steps[i].real(item::RealItem(k)), plain.steps[i].real(item::RealItem(k)))
            << "item " << k;
      }
    }
  }
}

// The temperature sensitivities of case c equal the central difference of two full runs, and
// the optimisation run stores the steps of a plain run bit for bit.
void checkCase(const Case& c) {
  SCOPED_TRACE(c.name);
  const bool speed = c.kind == 31 || c.kind == 32;
  const bool shape = c.kind == 1 || speed;
  // With friction the iteration stalls near 1e-10: a wider step keeps the difference above it.
  double d = c.kind == 8 ? 1.0 : (c.friction.value > 0.0 && shape) || speed ? 1e-3 : 1e-4;
  if (c.step > 0.0) d = c.step;
  auto moved = [&](double by) {
    Design p;
    p.h = c.h;
    p.aslant = c.aslant;
    p.punch = c.punch;
    p.punchNodes = c.punchNodes;
    if (c.kind == 1) (c.radius ? p.R : p.H) += by;
    if (c.kind == 21) p.h += by;
    if (c.kind == 8) p.Tinf += by;
    if (c.kind == 14) p.mu2 = c.friction.value + by;
    if (speed) p.V += by, p.tabledSpeed = true;
    return p;
  };
  const Heated base = run(c, moved(0.0), true);
  ASSERT_EQ(base.dTdp.size(), static_cast<std::size_t>(kNodes)) << base.listing;
  EXPECT_EQ(base.listing.find("not available"), std::string::npos) << base.listing;
  const Heated plain = run(c, moved(0.0), false);
  const Heated up = run(c, moved(d), false);
  const Heated down = run(c, moved(-d), false);
  ASSERT_FALSE(up.steps.empty());
  ASSERT_FALSE(down.steps.empty());
  const std::vector<double> Tu = up.steps.back().real(item::NODTMP),
                            Td = down.steps.back().real(item::NODTMP);
  ASSERT_EQ(Tu.size(), static_cast<std::size_t>(kNodes));
  ASSERT_EQ(Td.size(), static_cast<std::size_t>(kNodes));
  const double tolerance = shape || c.kind == 14 ? 1e-4 : 1e-6;
  for (int n = 0; n < kNodes; ++n) {
    const double fd = (Tu[n] - Td[n]) / (2.0 * d);
    EXPECT_NEAR(base.dTdp[n], fd, tolerance * std::fabs(fd)) << "node " << n + 1;
  }
  // The nodes sliding on an arc die are pulled back onto it at each step: their coordinate
  // sensitivities follow the runs' coordinates.
  if (c.arc) {
    const std::vector<double> Xu = up.steps.back().real(item::RZ),
                              Xd = down.steps.back().real(item::RZ);
    ASSERT_EQ(Xu.size(), static_cast<std::size_t>(2 * kNodes));
    ASSERT_EQ(Xd.size(), static_cast<std::size_t>(2 * kNodes));
    ASSERT_EQ(base.dXY.size(), static_cast<std::size_t>(2 * kNodes));
    for (int i = 0; i < 2 * kNodes; ++i) {
      const double fd = (Xu[i] - Xd[i]) / (2.0 * d);
      EXPECT_NEAR(base.dXY[i], fd, 1e-4 * std::fabs(fd) + 1e-6)
          << "coordinate " << i % 2 + 1 << " of node " << i / 2 + 1;
    }
  }
  expectSameSteps(base, plain);
}

TEST(DeformingTemperatureSensitivityE2E, DesignSensitivitiesEqualTheDifferenceOfTwoRuns) {
  const Case cases[] = {
      {"height, axisymmetric", 1, 1, 1.0, 1.0},
      {"height, plane strain", 2, 1, 1.0, 1.0},
      {"height, axisymmetric, slow conduction, theta 0.5", 1, 1, 0.05, 0.5},
      {"height, axisymmetric, insulated", 1, 1, 1.0, 1.0, 0.0},
      {"height, axisymmetric, substeps, theta 0.5", 1, 1, 0.05, 0.5, 1.0, 0.0, 0.2},
      {"height, axisymmetric, between dies", 1, 1, 1.0, 1.0, 0.0, 0.5},
      {"height, plane strain, between dies, theta 0.5", 2, 1, 0.2, 0.5, 0.0, 2.0},
      {"height, axisymmetric, between dies, convecting", 1, 1, 1.0, 1.0, 1.0, 0.5},
      {"coefficient, axisymmetric, between dies, convecting", 1, 21, 1.0, 1.0, 1.0, 0.5},
      {"coefficient, axisymmetric", 1, 21, 1.0, 1.0},
      {"coefficient, plane strain, theta 0.5", 2, 21, 0.05, 0.5},
      {"environment, axisymmetric", 1, 8, 1.0, 1.0}};
  for (const Case& c : cases) checkCase(c);
}

// The billet's conductivity follows its temperature while the dies upset it and take its heat
// through their interface: the element terms take the conductivity's slope beside the moving
// mesh, the interface terms the moving contact faces.
TEST(DeformingTemperatureSensitivityE2E,
     TabledConductivityBetweenDiesEqualsTheDifferenceOfTwoRuns) {
  Case cases[] = {
      {"height, axisymmetric, between dies, convecting", 1, 1, 1.0, 1.0, 1.0, 0.5},
      {"height, plane strain, between dies, theta 0.5", 2, 1, 0.2, 0.5, 0.0, 2.0},
      {"coefficient, axisymmetric, between dies, convecting", 1, 21, 1.0, 1.0, 1.0, 0.5}};
  for (Case& c : cases) {
    c.tabled = true;
    checkCase(c);
  }
}

// The dies' interface coefficient follows the contact pressure (0.1 at 0, 0.5 at 50, 2 at
// 200): its design derivative follows the nodal forces' sensitivities and the contact weights
// (without it the height's sensitivities missed the difference by 26 per cent, 12 in plane
// strain and 55 with friction; the radius leaves the pressure of frictionless upsetting as it
// is, the force's and the weights' changes cancel).
TEST(DeformingTemperatureSensitivityE2E,
     DieCoefficientOverThePressureEqualsTheDifferenceOfTwoRuns) {
  Case cases[] = {
      {"height, axisymmetric, between dies, convecting", 1, 1, 1.0, 1.0, 1.0, 0.5},
      {"radius, axisymmetric, between dies, convecting", 1, 1, 1.0, 1.0, 1.0, 0.5},
      {"height, plane strain, between dies, theta 0.5", 2, 1, 0.2, 0.5, 0.0, 2.0},
      {"coefficient, axisymmetric, between dies, convecting", 1, 21, 1.0, 1.0, 1.0, 0.5},
      {"height, axisymmetric, dies, m 0.3", 1, 1, 1.0, 1.0, 1.0, 0.5, 0.0, {0.3, 1}}};
  cases[1].radius = true;
  for (Case& c : cases) {
    c.overPressure = true;
    checkCase(c);
  }
}

// A punch presses the billet's axis node alone (a node pair on the die, its pressure the
// nodal force over the weight of its top segment: the axis neighbour is held radially) while
// the bottom stands on prescribed velocities; the punch's coefficient follows the contact
// pressure.
TEST(DeformingTemperatureSensitivityE2E,
     PunchCoefficientOverThePressureOfANodeEqualsTheDifferenceOfTwoRuns) {
  Case cases[] = {{"height, axisymmetric, punch, convecting", 1, 1, 1.0, 1.0, 1.0, 0.5},
                  {"height, plane strain, punch, theta 0.5", 2, 1, 0.2, 0.5, 1.0, 2.0},
                  {"coefficient, axisymmetric, punch", 1, 21, 1.0, 1.0, 1.0, 0.5},
                  {"radius, axisymmetric, punch", 1, 1, 1.0, 1.0, 1.0, 0.5},
                  {"radius, plane strain, punch, theta 0.5", 2, 1, 0.2, 0.5, 1.0, 2.0}};
  cases[3].radius = cases[4].radius = true;
  for (Case& c : cases) {
    c.overPressure = true;
    c.punch = true;
    checkCase(c);
  }
}

// The start radius moves the billet's top nodes under a punch of fixed corner while the axis
// node it presses stays: that node's contact weight (spanned by its neighbours) grows with the
// radius, and so does the heat the punch takes through it (a constant coefficient). A
// wider punch presses the first two top nodes: one slave segment, its axis node held.
TEST(DeformingTemperatureSensitivityE2E, RadiusUnderAPunchEqualsTheDifferenceOfTwoRuns) {
  Case cases[] = {{"axisymmetric, punch", 1, 1, 1.0, 1.0, 1.0, 0.5},
                  {"plane strain, punch", 2, 1, 1.0, 1.0, 1.0, 0.5},
                  {"axisymmetric, punch, insulated", 1, 1, 1.0, 1.0, 0.0, 0.5},
                  {"plane strain, punch over two nodes, theta 0.5", 2, 1, 0.2, 0.5, 1.0, 2.0}};
  cases[3].punchNodes = 2;
  for (Case& c : cases) {
    c.radius = true;
    c.punch = true;
    checkCase(c);
  }
}

// Flat dies with friction (shear factor or Coulomb) upset the billet: the friction heat of its
// slave segments and nodes on the dies joins the deformation heat, and its design derivative
// follows the shape of the billet, its flow stress, sliding speeds and nodal forces.
TEST(DeformingTemperatureSensitivityE2E, FrictionHeatBetweenDiesEqualsTheDifferenceOfTwoRuns) {
  const Case cases[] = {
      {"height, axisymmetric, dies, m 0.3", 1, 1, 1.0, 1.0, 1.0, 0.5, 0.0, {0.3, 1}},
      {"radius, axisymmetric, dies, m 0.3", 1, 1, 1.0, 1.0, 1.0, 0.5, 0.0, {0.3, 1}, true},
      {"height, plane strain, dies, m 0.3, theta 0.5", 2, 1, 0.2, 0.5, 1.0, 2.0, 0.0, {0.3, 1}},
      {"radius, plane strain, dies, m 0.3", 2, 1, 1.0, 1.0, 1.0, 0.5, 0.0, {0.3, 1}, true},
      {"coefficient, axisymmetric, dies, m 0.3", 1, 21, 1.0, 1.0, 1.0, 0.5, 0.0, {0.3, 1}},
      {"coefficient, plane strain, dies, m 0.3, theta 0.5",
       2,
       21,
       0.2,
       0.5,
       1.0,
       2.0,
       0.0,
       {0.3, 1}}};
  for (const Case& c : cases) checkCase(c);
}

// The outline also radiates to the environment (emissivity 0.6): the radiated heat of the
// moving edges follows their length and, axisymmetric, their radius.
TEST(DeformingTemperatureSensitivityE2E, RadiatingOutlineEqualsTheDifferenceOfTwoRuns) {
  const Case cases[] = {
      {"height, axisymmetric, radiating", 1, 1, 1.0, 1.0, 1.0, 0.0, 0.0, {}, false, 0.6},
      {"radius, plane strain, radiating, theta 0.5", 2, 1, 0.2, 0.5, 1.0, 0.0, 0.0, {}, true, 0.6},
      {"radius, axisymmetric, radiating, dies", 1, 1, 1.0, 1.0, 1.0, 0.5, 0.0, {}, true, 0.6},
      {"coefficient, axisymmetric, radiating", 1, 21, 1.0, 1.0, 1.0, 0.0, 0.0, {}, false, 0.6}};
  for (const Case& c : cases) checkCase(c);
}

// The top die's speed as the design variable (kind 32): the deformation heat follows the
// velocity sensitivities, the heat the dies take through their interface the contact that
// moves with the die, and the friction heat the sliding speeds relative to the die and its
// regularising velocity (a die moving aslant slides along the billet's top); over six steps
// the die stands where the design moved it.
TEST(DeformingTemperatureSensitivityE2E, DieSpeedSensitivitiesEqualTheDifferenceOfTwoRuns) {
  Case cases[] = {
      {"die speed, axisymmetric, dies", 1, 32, 1.0, 1.0, 1.0, 0.5},
      {"die speed, plane strain, dies, theta 0.5", 2, 32, 0.2, 0.5, 1.0, 2.0},
      {"die speed, axisymmetric, dies, m 0.3", 1, 32, 1.0, 1.0, 1.0, 0.5, 0.0, {0.3, 1}},
      {"die speed, plane strain, dies, m 0.3", 2, 32, 1.0, 1.0, 1.0, 0.5, 0.0, {0.3, 1}},
      {"die speed, plane strain, dies, m 0.3, the die aslant",
       2,
       32,
       1.0,
       1.0,
       1.0,
       0.5,
       0.0,
       {0.3, 1}}};
  cases[4].aslant = 0.6;
  for (const Case& c : cases) checkCase(c);
}

// A top die of one arc (radius 3 about (0, 4), the billet's top nodes on it) rubs the billet:
// the die's tangent at each slave node turns as the node moves on the arc with the radius (the
// top nodes move along the arc), and the friction heat's derivative follows it. Coulomb
// friction on the arc (the traction across a node's held tangent, which turns) stops the pass
// through the error stop.
TEST(DeformingTemperatureSensitivityE2E, FrictionHeatOnAnArcDieEqualsTheDifferenceOfTwoRuns) {
  // The 32-bit program's round-off takes the perturbed runs on an arc die along other paths (other
  // iteration counts, a cut step in one of them), so their difference is no reference there.
  if (is32BitProgram(testEngine())) GTEST_SKIP() << "the runs on the arc die take other paths";
  Case cases[] = {
      {"radius, plane strain, arc die, m 0.3", 2, 1, 1.0, 1.0, 1.0, 0.5, 0.0, {0.3, 1}, true},
      {"radius, axisymmetric, arc die, m 0.3", 1, 1, 1.0, 1.0, 1.0, 0.5, 0.0, {0.3, 1}, true},
  };
  // At R - 1e-3 the axisymmetric run takes another path (its load jumps off the smooth branch).
  cases[1].step = 1e-4;
  for (Case& c : cases) {
    c.arc = true;
    checkCase(c);
  }
  const struct {
    const char* name;
    int kind;
    Friction friction;
    const char* stop;
  } stops[] = {
      {"radius, Coulomb 0.1",
       1,
       {0.1, 2},
       " The design sensitivity of the friction heat of slave segments under a pressure law on "
       "curved rigid dies is not available in this build"},
  };
  for (const auto& c : stops) {
    SCOPED_TRACE(c.name);
    ScratchDir dir(ScratchDir::kStay);
    Design p;
    p.tabledSpeed = c.kind == 32;
    ModelSetup s = heatedUpset(2, p, 1.0, 1.0, 0.5, 0.0, c.friction);
    const std::vector<double> shape = arcTopDie(s, 3.0, -1.0, 3.0, kV);
    s.forceTolerance = 1e-7;
    ASSERT_TRUE(writeDatabase((dir / "FOR003").string(), s));
    dir.write("KALTRO.OPT", "");
    ASSERT_TRUE(
        writeKeyedFile((dir / "FOR015").string(), {{0, designRecord(c.kind, true, shape).v}}));
    dir.write(kJobStatusFileName, "jobID=7\nstatus=Running\n");
    const EngineResult run = runEngine(dir.path(), {}, 60.0);
    expectErrorStop(dir, run, c.stop, "      6   1007\n");
  }
}

// The top die of one arc moving at the tabled speed of the design (kind 32), or the friction
// value of its pair (kind 14): the nodes that slide along the arc's tangent in a step are pulled
// back onto the moved arc when the next step's contact pairs are built, and their coordinate
// sensitivities with them (without it the temperatures, convecting or not, missed the
// difference of two runs by up to 1.2e-3, the top nodes' coordinates by 2e-3).
TEST(DeformingTemperatureSensitivityE2E, DieSpeedOrFrictionValueOnAnArcDieEqualsTheDifference) {
  // The 32-bit program's round-off takes the perturbed runs on an arc die along other paths (other
  // iteration counts, a cut step in one of them), so their difference is no reference there.
  if (is32BitProgram(testEngine())) GTEST_SKIP() << "the runs on the arc die take other paths";
  Case cases[] = {
      {"die speed, plane strain, arc die, convecting", 2, 32, 1.0, 1.0, 1.0, 0.5},
      {"die speed, axisymmetric, arc die, convecting", 1, 32, 1.0, 1.0, 1.0, 0.5},
      {"die speed, plane strain, arc die, insulated", 2, 32, 1.0, 1.0, 0.0, 0.5},
      {"die speed, plane strain, arc die, m 0.3", 2, 32, 1.0, 1.0, 1.0, 0.5, 0.0, {0.3, 1}},
      {"die speed, axisymmetric, arc die, m 0.3", 1, 32, 1.0, 1.0, 1.0, 0.5, 0.0, {0.3, 1}},
      {"friction value, plane strain, arc die, m 0.3", 2, 14, 1.0, 1.0, 1.0, 0.5, 0.0, {0.3, 1}},
      // Near m 0.2 to 0.3 the axisymmetric runs leave the smooth branch (their difference
      // grows as the step shrinks).
      {"friction value, axisymmetric, arc die, m 0.5", 1, 14, 1.0, 1.0, 1.0, 0.5, 0.0, {0.5, 1}},
  };
  for (Case& c : cases) {
    c.arc = true;
    checkCase(c);
  }
}

// The friction-value and die-speed kinds 13 and 31 keep their nodal force sensitivities in the
// columns of the temperature sensitivities of a deforming run (the second assembly of every
// deformation pass overwrote the accumulated dT/dp, which missed the difference of two runs
// by a factor 5): the run stops through the error stop at the first temperature sensitivity
// pass, the die speed of kind 32 going through.
TEST(DeformingTemperatureSensitivityE2E, KindsWithForcesInTheTemperatureColumnsStopThePass) {
  for (const int kind : {13, 31, 32}) {
    SCOPED_TRACE(kind);
    ScratchDir dir(ScratchDir::kStay);
    Design p;
    p.tabledSpeed = true;
    ASSERT_TRUE(
        writeDatabase((dir / "FOR003").string(), heatedUpset(1, p, 1.0, 1.0, 0.5, 0.0, {0.3, 1})));
    dir.write("KALTRO.OPT", "");
    ASSERT_TRUE(writeKeyedFile((dir / "FOR015").string(), {{0, designRecord(kind).v}}));
    dir.write(kJobStatusFileName, "jobID=7\nstatus=Running\n");
    const EngineResult run = runEngine(dir.path(), {}, 60.0);
    if (kind == 32) {
      EXPECT_EQ(run.exitCode, 0);
      EXPECT_EQ(run.listing.find("not available"), std::string::npos) << run.listing;
      EXPECT_NE(run.listing.find("Simulation is completed"), std::string::npos) << run.listing;
      continue;
    }
    expectErrorStop(dir, run,
                    " The temperature design sensitivity of design kinds 13 and 31 with "
                    "deformation is not available in this build",
                    "      6   1007\n");
  }
}

// Coulomb friction on the dies: the friction heat of the slave segments follows their contact
// pressure, the nodal forces over the contact weights of the nodes, whose design derivative
// takes the nodal force sensitivities and the change of the weights with the shape.
TEST(DeformingTemperatureSensitivityE2E,
     CoulombFrictionHeatOfSegmentsEqualsTheDifferenceOfTwoRuns) {
  const Case cases[] = {
      {"height, axisymmetric, dies, Coulomb 0.1", 1, 1, 1.0, 1.0, 1.0, 0.5, 0.0, {0.1, 2}},
      {"radius, axisymmetric, dies, Coulomb 0.1", 1, 1, 1.0, 1.0, 1.0, 0.5, 0.0, {0.1, 2}, true},
      {"height, plane strain, dies, Coulomb 0.1, theta 0.5",
       2,
       1,
       0.2,
       0.5,
       1.0,
       2.0,
       0.0,
       {0.1, 2}},
      {"radius, plane strain, dies, Coulomb 0.1", 2, 1, 1.0, 1.0, 1.0, 0.5, 0.0, {0.1, 2}, true},
      {"coefficient, axisymmetric, dies, Coulomb 0.1", 1, 21, 1.0, 1.0, 1.0, 0.5, 0.0, {0.1, 2}}};
  for (const Case& c : cases) checkCase(c);
}

// The friction value of the billet's pair with one die as the design variable: the friction
// heat of that die's slave segments changes with it directly, and with the flow, the nodal
// forces and the sliding speeds it moves.
TEST(DeformingTemperatureSensitivityE2E, FrictionValueOfOneDieEqualsTheDifferenceOfTwoRuns) {
  const Case cases[] = {
      {"friction value, axisymmetric, dies, m 0.3", 1, 14, 1.0, 1.0, 1.0, 0.5, 0.0, {0.3, 1}},
      {"friction value, plane strain, dies, m 0.3", 2, 14, 1.0, 1.0, 1.0, 0.5, 0.0, {0.3, 1}},
      {"friction value, axisymmetric, dies, Coulomb 0.1", 1, 14, 1.0, 1.0, 1.0, 0.5, 0.0, {0.1, 2}},
      {"friction value, plane strain, dies, Coulomb 0.1, theta 0.5",
       2,
       14,
       0.2,
       0.5,
       1.0,
       2.0,
       0.0,
       {0.1, 2}}};
  for (const Case& c : cases) checkCase(c);
}

// With view factors the radiosities of a deforming run follow the moving edges, whose
// derivative the pass does not form: the optimisation run stops through the error stop at the
// first temperature sensitivity pass.
TEST(DeformingTemperatureSensitivityE2E, ViewFactorRadiationStopsThePass) {
  ScratchDir dir(ScratchDir::kStay);
  ModelSetup s = heatedUpset(1, Design{}, 1.0, 1.0, 0.0, 0.0, {}, 0.6);
  s.runcti[52] = 1;  // view-factor radiation
  ASSERT_TRUE(writeDatabase((dir / "FOR003").string(), s));
  dir.write("KALTRO.OPT", "");
  ASSERT_TRUE(writeKeyedFile((dir / "FOR015").string(), {{0, designRecord(1).v}}));
  dir.write(kJobStatusFileName, "jobID=7\nstatus=Running\n");
  const EngineResult run = runEngine(dir.path(), {}, 60.0);
  expectErrorStop(dir, run,
                  " The design sensitivity of view-factor radiation is not available in this build",
                  "      6   1007\n");
}

// The optimisation run of model s with design kind 1 (the height) and 21 (the coefficient)
// stops through the error stop at the first temperature sensitivity pass with `message`.
void expectPassStops(const ModelSetup& s, const std::string& message) {
  for (const int kind : {1, 21}) {
    SCOPED_TRACE(kind == 1 ? "height" : "coefficient");
    ScratchDir dir(ScratchDir::kStay);
    ASSERT_TRUE(writeDatabase((dir / "FOR003").string(), s));
    dir.write("KALTRO.OPT", "");
    ASSERT_TRUE(writeKeyedFile((dir / "FOR015").string(), {{0, designRecord(kind).v}}));
    dir.write(kJobStatusFileName, "jobID=7\nstatus=Running\n");
    const EngineResult run = runEngine(dir.path(), {}, 60.0);
    expectErrorStop(dir, run, message, "      6   1007\n");
  }
}

// The dies' interface coefficient from a user routine: it may read the contact pressure and
// the geometry, whose design derivatives it does not give; the optimisation run stops through
// the error stop at the first temperature sensitivity pass, whatever the design variable.
TEST(DeformingTemperatureSensitivityE2E, DieCoefficientOfAUserRoutineStopsThePass) {
  ModelSetup s = heatedUpset(1, Design{}, 1.0, 1.0, 0.5, 0.0);
  for (ContactPair& pair : s.contactPairs) pair.heatCode = -1;
  expectPassStops(s,
                  " The design sensitivity of interface heat-transfer coefficients over the "
                  "pressure, windows and user routines in runs with deformation is not "
                  "available in this build");
}

// Two stacked blocks (the lower at kT0, the upper at kDie) upset between frictionless dies
// that exchange no heat, the heat crossing their meshed interface (conductance 0.5), one step
// (later steps change the contact of the blocks, cut increments and release nodes, so that two
// runs of perturbed designs no longer take the same path). Design variables: the height H (every
// node moves with y / H, the interface along its own normal) and the radius R (every node moves
// with x / R: the interface grows with the element volumes, and by similarity the temperatures do
// not change, so the derivative is 0 up to the noise of the iteration tolerance in the difference).
// The sensitivities equal the central difference of two runs.
ModelSetup stackedBlocks(double R, double H) {
  ModelSetup s = stackedBlocksBetweenDies(R, H, 0.3, kK, kM);
  s.stepsToRun = 1;
  s.keepInterval = 1;
  s.iterationMethod = 1;
  // The contact of the blocks stalls the Newton-Raphson iteration near 1e-8.
  s.velocityTolerance = s.forceTolerance = 1e-7;
  s.maxIterations = 100;
  s.contactPairs = {{2, 3, 1.0}, {1, 4, 1.0}, {2, 1, 1.0, 0, 0, 0.5}};
  s.thermalBlocks = true;
  s.objectTemperatures = {kT0, kDie, kDie, kT0};
  s.runcti[45] = 1, s.runcti[46] = 1, s.runcti[22] = 1, s.runcti[24] = 30;
  s.runctr[16] = 1.0, s.runctr[17] = 1.0;
  std::vector<double> material(170, 0.0);
  material[10] = 0.9, material[11] = 1, material[12] = kK, material[14] = kM;
  material[32] = s.youngs, material[33] = s.poisson, material[81] = s.density;
  material[38] = 0.2, material[40] = 4.0;
  s.realItems[item::MATREC] = material;
  std::vector<double> T0(30, kT0);
  for (int j = 0; j <= 2; ++j)
    for (int i = 0; i <= 4; ++i) T0[static_cast<std::size_t>(secondBlockNode(s, i, j) - 1)] = kDie;
  s.realItems[item::NODTMP] = T0;
  return s;
}

// The stacked blocks' shape variable: the radius (every node moves with x / R) or the height
// (with y / H).
DesignRecord stackedDesign(const ModelSetup& s, bool radius) {
  std::vector<double> nodal(kRow * 30, 0.0);
  for (int j = 0; j <= 2; ++j)
    for (int i = 0; i <= 4; ++i) {
      const std::size_t a = static_cast<std::size_t>(kRow * (blockNode(s, i, j) - 1)),
                        b = static_cast<std::size_t>(kRow * (secondBlockNode(s, i, j) - 1));
      if (radius) nodal[a] = nodal[b] = 0.25 * i;
      if (!radius) nodal[a + 1] = 0.25 * j, nodal[b + 1] = 0.5 + 0.25 * j;
    }
  return sensitivityRecord(1, nodal, kRow, 16);
}

TEST(DeformingTemperatureSensitivityE2E, ShapeSensitivitiesAcrossTheInterfaceOfStackedBlocks) {
  constexpr int nodes = 30;
  for (const bool radius : {false, true}) {
    SCOPED_TRACE(radius ? "radius" : "height");
    auto run = [&](double by, bool optimise, std::vector<double>& dTdp) {
      ScratchDir dir(ScratchDir::kStay);
      const ModelSetup s = stackedBlocks(1.0 + (radius ? by : 0.0), 1.0 + (radius ? 0.0 : by));
      EXPECT_TRUE(writeDatabase((dir / "FOR003").string(), s));
      const DesignRecord r = stackedDesign(s, radius);
      const OptimisationRun o = runOptimisation(dir, r, optimise);
      EXPECT_EQ(o.run.listing.find("not available"), std::string::npos) << o.run.listing;
      for (int n = 1; n <= nodes && !o.last.empty(); ++n)
        dTdp.push_back(DesignRecord::realValue(o.last, r, 99, kRow * (n - 1) + 5));
      return lastStep(dir / "FOR003").real(item::NODTMP);
    };
    const double d = 1e-3;
    std::vector<double> dTdp, none;
    run(0.0, true, dTdp);
    const std::vector<double> up = run(d, false, none), down = run(-d, false, none);
    ASSERT_EQ(dTdp.size(), static_cast<std::size_t>(nodes));
    ASSERT_EQ(up.size(), static_cast<std::size_t>(nodes));
    ASSERT_EQ(down.size(), static_cast<std::size_t>(nodes));
    double largest = 0.0;
    for (int n = 0; n < nodes; ++n)
      largest = std::max(largest, std::fabs(up[n] - down[n]) / (2 * d));
    for (int n = 0; n < nodes; ++n) {
      const double fd = (up[n] - down[n]) / (2.0 * d);
      // Height: 1e-4 of the value (of 1 per cent of the largest near 0); radius: the noise.
      const double tolerance = radius ? 1e-5 : 1e-4 * std::max(std::fabs(fd), 0.01 * largest);
      EXPECT_NEAR(dTdp[n], fd, tolerance) << "node " << n + 1;
    }
  }
}

// Friction between the stacked blocks (the top die rubs the upper block as well, the lower block
// is held radially at mid-height, so that the upper block spreads over the lower one): the
// friction heat of the upper block's segments on the lower block, shared by the conductivities of
// the two sides, heats the blocks with the top die's (no heat of plastic work) beside the heat
// crossing the interface; its design derivative follows the shape of both blocks, the velocity
// sensitivities of both sides (held, the sliding speed leaves 4 to 5 per cent of the height's
// difference), the upper block's flow stress or contact pressure, and the friction value of the
// blocks' pair as the design variable. The sensitivities equal the central difference of two
// runs, and the optimisation run stores the steps of a plain run bit for bit.
TEST(DeformingTemperatureSensitivityE2E,
     FrictionHeatBetweenStackedBlocksEqualsTheDifferenceOfTwoRuns) {
  // The step of each difference weighs the noise of the iteration, which stalls near its
  // tolerance 1e-7 and weighs more as the step shrinks, against the curvature, which weighs more
  // as it grows (the friction value's leaves 1e-4 at 1e-3, 4e-4 at 2e-3, 1.6e-3 at 4e-3).
  struct Rubbing {
    const char* name;
    bool radius;
    Friction friction;
    double d;
    bool value = false;  // the design variable is the friction value of the blocks' pair
  };
  const Rubbing cases[] = {{"height, m 0.3", false, {0.3, 1}, 2e-3},
                           {"radius, m 0.3", true, {0.3, 1}, 1e-3},
                           {"height, Coulomb 0.2", false, {0.2, 2}, 2e-3},
                           {"friction value, m 0.3", false, {0.3, 1}, 5e-4, true}};
  constexpr int nodes = 30;
  for (const Rubbing& c : cases) {
    SCOPED_TRACE(c.name);
    auto run = [&](double by, bool optimise) {
      ScratchDir dir(ScratchDir::kStay);
      const double shape = c.value ? 0.0 : by, mu = c.friction.value + (c.value ? by : 0.0);
      ModelSetup s = stackedBlocks(1.0 + (c.radius ? shape : 0.0), 1.0 + (c.radius ? 0.0 : shape));
      s.frictionType = c.friction.law;
      s.realItems[item::MATREC][10] = 0.0;  // no heat of plastic work: friction heats alone
      // The lower block held radially at mid-height: the upper block spreads over it.
      for (int i = 1; i <= 4; ++i) s.velocities.push_back({blockNode(s, i, 1), 1, 0.0, 1, 0});
      s.contactPairs = {
          {2, 3, 1.0, 0, 0, 0.0, 0, c.friction.value}, {1, 4, 1.0}, {2, 1, 1.0, 0, 0, 0.5, 0, mu}};
      EXPECT_TRUE(writeDatabase((dir / "FOR003").string(), s));
      DesignRecord r = stackedDesign(s, c.radius);
      if (c.value) {
        r = sensitivityRecord(14, std::vector<double>(kRow * nodes, 0.0), kRow, 16);
        r.opt(17, 1);
        r.intSection(12, {2.0, 1.0, 0.0, 0.0, 0.0, 0.0});  // the upper block on the lower
      }
      const OptimisationRun o = runOptimisation(dir, r, optimise);
      Heated u;
      u.listing = o.run.listing;
      u.steps = storedSteps(dir / "FOR003");
      for (int n = 1; n <= nodes && !o.last.empty(); ++n)
        u.dTdp.push_back(DesignRecord::realValue(o.last, r, 99, kRow * (n - 1) + 5));
      return u;
    };
    const double d = c.d;
    const Heated base = run(0.0, true), plain = run(0.0, false);
    EXPECT_EQ(base.listing.find("not available"), std::string::npos) << base.listing;
    ASSERT_EQ(base.dTdp.size(), static_cast<std::size_t>(nodes)) << base.listing;
    const Heated up = run(d, false), down = run(-d, false);
    ASSERT_FALSE(up.steps.empty());
    ASSERT_FALSE(down.steps.empty());
    const std::vector<double> Tu = up.steps.back().real(item::NODTMP),
                              Td = down.steps.back().real(item::NODTMP),
                              T = plain.steps.back().real(item::NODTMP);
    ASSERT_EQ(Tu.size(), static_cast<std::size_t>(nodes));
    ASSERT_EQ(Td.size(), static_cast<std::size_t>(nodes));
    double largest = 0.0;
    for (int n = 0; n < nodes; ++n) largest = std::max(largest, std::fabs(Tu[n] - Td[n]) / (2 * d));
    for (int n = 0; n < nodes; ++n) {
      const double fd = (Tu[n] - Td[n]) / (2.0 * d);
      EXPECT_NEAR(base.dTdp[n], fd, 1e-4 * std::max(std::fabs(fd), 0.01 * largest))
          << "node " << n + 1 << " T " << T[n];
    }
    expectSameSteps(base, plain);
  }
}

// The measured-temperature objective at nodes (code 60) in the coupled run with the convection
// coefficient as design variable: two records at the billet's bottom corner on the axis (node
// 1) and one at its top outer corner (node 16), inside steps; the objective's sensitivity
// (the product of deviation and temperature sensitivity over the records, half the derivative
// of the mean squared deviation) equals half the central difference of the objectives of two
// runs.
TEST(DeformingTemperatureSensitivityE2E, MeasuredTemperatureObjectiveOfTheCoefficient) {
  const Case c{"coefficient, axisymmetric", 1, 21, 1.0, 1.0};
  auto objective = [&](double h, bool sensitivities, double& dobj) {
    ScratchDir dir(ScratchDir::kStay);
    Design p;
    p.h = h;
    EXPECT_TRUE(writeDatabase((dir / "FOR003").string(),
                              heatedUpset(c.geometry, p, c.k, c.theta, 0.0, 0.0)));
    DesignRecord r = designRecord(21);
    r.opt(3, sensitivities ? 1 : 0);
    r.opt(6, 60);
    r.opt(7, 2);   // two measuring points
    r.opt(13, 2);  // rows of the point table
    r.intSection(8, {0, 2, 1, 0, 1, kNodes});
    r.realSection(6, {0.125, 95.0, 0.0, 0.3, 90.0, 0.0, 0.2, 85.0, 0.0});
    r.v[300 + 6 - 1] = 2;  // records per point
    dir.write("KALTRO.OPT", "");
    EXPECT_TRUE(writeKeyedFile((dir / "FOR015").string(), {{0, r.v}}));
    const EngineResult run = runEngine(dir.path());
    EXPECT_EQ(run.exitCode, 0) << run.listing;
    EXPECT_EQ(run.listing.find("not available"), std::string::npos) << run.listing;
    const KeyedFile f = readKeyedFile((dir / "FOR015").string());
    EXPECT_GE(f.count, 2);
    if (f.count < 2) return 0.0;
    const std::vector<double>& fin = f.entries.back().data;
    if (sensitivities) dobj = DesignRecord::realValue(fin, r, 1, 2);
    return DesignRecord::realValue(fin, r, 1, 1);
  };
  const double h = 1.0, d = 1e-4;
  double dobj = 0.0, none = 0.0;
  const double base = objective(h, true, dobj);
  const double up = objective(h + d, false, none), down = objective(h - d, false, none);
  ASSERT_GT(base, 0.0);
  const double fd = (up - down) / (2.0 * d);
  ASSERT_NE(fd, 0.0);
  EXPECT_NEAR(dobj, 0.5 * fd, 1e-6 * std::fabs(fd));
}

}  // namespace
}  // namespace kal::test
