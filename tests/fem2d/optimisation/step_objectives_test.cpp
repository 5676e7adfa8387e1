// The objectives measured along the run (die load against stroke, the largest load and the
// volume files, the cooling rate) and the small end-of-run evaluators (loads, stresses,
// experimental points, cooling).
#include "fem2d/optimisation/step_objectives.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fem2d/common/blocks.h"
#include "fem2d/common/database_blocks.h"
#include "fem2d/common/driver_blocks.h"
#include "fem2d/common/optimisation_blocks.h"
#include "fem2d/optimisation/objectives.h"
#include "lib2d/units.h"
#include "tests/fem2d/optimisation/objective_model.h"
#include "tests/support/listing.h"
#include "tests/support/scratch.h"

namespace kal::test {
namespace {

class StepObjectiveTest : public ListingTest {
 protected:
  void SetUp() override {
    ListingTest::SetUp();
    reset();
    GETP.IGEOTP = 2;
    RSCE.NUMBDY() = 2;
    OPTIM1.IOPT(1) = 1;
  }
  void TearDown() override {
    reset();
    ListingTest::TearDown();
  }
  static void reset() {
    OPTIM1 = {};
    OBJSTP = {};
    GETP = {};
    RSCE = {};
    DBGW = {};
    HEAD = {};
    ADS2 = {};
  }
  ScratchDir dir;
  // The die part of NODFRC: two die rows of three values after two nodes.
  std::vector<double> nodfrc = std::vector<double>(4 + 6, 0.0);
  std::vector<double> bndry = std::vector<double>(2 * 80, 0.0);
  std::vector<double> rec;
  std::vector<double> header = std::vector<double>(34 + 2 * 100, 0.0);

  StepObjectiveArrays arrays(double dt) {
    RSCE.NUMNP() = 2;
    StepObjectiveArrays a;
    a.NODFRC = View<double>(nodfrc.data(), 1, static_cast<std::int64_t>(nodfrc.size()));
    a.BNDRY = View<double>(bndry.data(), 80, static_cast<std::int64_t>(bndry.size()));
    a.REC = View<double>(rec.data(), 1, static_cast<std::int64_t>(rec.size()));
    a.HWORK = View<double>(header.data(), 1, static_cast<std::int64_t>(header.size()));
    a.NDOF = 2;
    a.dt = dt;
    return a;
  }
  void dieForce(int row, double fx, double fy) {
    nodfrc[static_cast<std::size_t>(4 + 3 * (row - 1))] = fx;
    nodfrc[static_cast<std::size_t>(4 + 3 * (row - 1) + 1)] = fy;
  }
  // Record with real section 11 (8 values) at RSECT(11) = 1 and section 1 behind it.
  void sections(const std::vector<double>& s6 = {}, int ld6 = 0) {
    rec.assign(8 + 3 + s6.size(), 0.0);
    OPTIM1.RSECT(11) = 1, OPTIM1.RSECTN(11) = 8;
    OPTIM1.RSECT(1) = 9, OPTIM1.RSECTN(1) = 3;
    OPTIM1.RSECT(6) = 12, OPTIM1.RSECTN(6) = ld6;
    for (std::size_t i = 0; i < s6.size(); ++i) rec[11 + i] = s6[i];
    OPTIM1.zeroObjective();
  }
};

// Code 1050: the file holds the largest load of the die so far in "(E15.7)", component y
// unless IOPT(22) is 1 or -1; axisymmetric loads per radian are taken round the circle.
TEST_F(StepObjectiveTest, LoadFileKeepsTheRunningMaximum) {
  OPTIM1.IOPT(6) = 1050;
  OPTIM1.IOPT(7) = 2;
  sections();
  for (double fy : {-30.0, -50.0, -40.0}) {
    dieForce(2, 7.0, fy);
    OBJWRT(arrays(0.1));
  }
  EXPECT_EQ(dir.read(kLoadObjectiveFile), "  0.5000000E+02\n");
  EXPECT_EQ(rec[0], 7.0);
  EXPECT_EQ(rec[1], 50.0);
  OPTIM1.IOPT(22) = -1;
  GETP.IGEOTP = 1;
  dieForce(2, 3.0, 0.0);
  OBJWRT(arrays(0.1));
  EXPECT_EQ(dir.read(kLoadObjectiveFile), "  0.1884956E+02\n");  // 2 pi 3
}

// Code 1000: word 21 of the parameter's object row of the step header, rewritten until it is
// positive.
TEST_F(StepObjectiveTest, VolumeFileIsWrittenUntilItsValueIsPositive) {
  OPTIM1.IOPT(6) = 1000;
  OPTIM1.IOPT(7) = 2;
  sections();
  auto row2word21 = [&]() -> double& { return header[34 + 100 + 20]; };
  row2word21() = -1.0;
  OBJWRT(arrays(0.1));
  EXPECT_EQ(dir.read(kVolumeObjectiveFile), " -0.1000000E+01\n");
  row2word21() = 2.5;
  OBJWRT(arrays(0.1));
  EXPECT_EQ(dir.read(kVolumeObjectiveFile), "  0.2500000E+01\n");
  row2word21() = 4.0;
  OBJWRT(arrays(0.1));
  EXPECT_EQ(dir.read(kVolumeObjectiveFile), "  0.2500000E+01\n");
}

// Code 51: the die load of each step interpolated at the measured strokes that fall in the
// step's stroke interval (a, c]; a stroke equal to the previous step's end counts there only.
TEST_F(StepObjectiveTest, LoadCurveAgainstMeasuredLoadsOverTheStroke) {
  OPTIM1.IOPT(6) = 51;
  OPTIM1.IOPT(7) = 1;
  OPTIM1.OPTI08.reset(3, 1);
  OPTIM1.OPTI08(2, 1) = 3;  // three points
  OPTIM1.OPTI08(3, 1) = 1;  // die row 1
  // (stroke, measured load, model): 0.05 and 0.1 in the first step, 0.15 in the second.
  sections({0.05, 10.0, 0.0, 0.1, 25.0, 0.0, 0.15, 20.0, 0.0}, 9);
  bndry[dw::velY - 1] = -1.0;  // die row 1 moves down at 1
  dieForce(1, 0.0, -20.0);     // load 20 at the end of step 1
  OBJWRT(arrays(0.1));
  // Loads from 0 at stroke 0 to 20 at 0.1: model 10 and 20.
  EXPECT_DOUBLE_EQ(rec[11 + 2], 10.0);
  EXPECT_DOUBLE_EQ(rec[11 + 5], 20.0);
  EXPECT_DOUBLE_EQ(OPTIM1.OBJVAL(0), (0.0 + 25.0) / 3.0);
  bndry[dw::dispY - 1] = -0.1;
  dieForce(1, 0.0, -40.0);
  OBJWRT(arrays(0.1));
  EXPECT_DOUBLE_EQ(rec[11 + 8], 30.0);
  EXPECT_DOUBLE_EQ(rec[11 + 5], 20.0);  // the point at the previous end is not taken again
  EXPECT_DOUBLE_EQ(OPTIM1.OBJVAL(0), (25.0 + 100.0) / 3.0);
  EXPECT_DOUBLE_EQ(rec[8], OPTIM1.OBJVAL(0));  // section 1
}

// The cooling rate of the list entries 91 and 92: the smallest boundary temperature rate seen,
// then the objective relative to the reference value (not divided by a zero reference).
TEST_F(StepObjectiveTest, CoolingRateAndItsObjective) {
  ObjectiveTestModel M;
  M.node(0, 0), M.node(1, 0), M.node(1, 1);
  const std::int32_t b = M.nodeBoundary({1, 2, 3});
  M.object(kPlastic, 1, 3, 0, 0, b, b);
  M.noddtm = {-4.0, -2.0, -6.0};
  const ObjectiveModel m = M.view();
  OPTIM1.OBJLST.reset(3, 1);
  OPTIM1.OBJLST(1, 1) = 92;
  OPTIM1.OBJLST(2, 1) = 1;
  StepObjectiveArrays a = arrays(0.5);
  a.RZ = m.RZ, a.BNDRY = m.BNDRY, a.BNDNOD = m.BNDNOD, a.OBJTBL = m.OBJTBL, a.NODDTM = m.NODDTM;
  RSCE.NUMNP() = 3;
  OBJWRT(a);
  EXPECT_EQ(OBJSTP.COOLV[0], 4.0);  // |-2| / 0.5
  M.noddtm[0] = -1.0, M.noddtm[1] = -1.5, M.noddtm[2] = -1.0;
  OBJWRT(a);
  EXPECT_EQ(OBJSTP.COOLV[0], 2.0);
  TailResult r;
  OBJCOL(m, r.tail(92, 1, 2, 0.0));
  EXPECT_EQ(r.value, 2.0);
  OBJCOL(m, r.tail(91, 1, 2, 4.0));
  EXPECT_EQ(r.value, 0.5);
  r.value = -9.0;
  OBJCOL(m, r.tail(91, 1, 1, 4.0));  // the main objective: nothing
  EXPECT_EQ(r.value, -9.0);
}

TEST_F(StepObjectiveTest, StressLoadAndExperimentalPointObjectives) {
  // Two objects of one element each and no boundary records: a point outside the elements
  // finds no boundary.
  ObjectiveTestModel M;
  M.node(0, 0), M.node(1, 0), M.node(1, 1), M.node(0, 1), M.node(2, 0), M.node(2, 1);
  M.element({1, 2, 3, 4});
  M.element({2, 5, 6, 3});
  M.object(kPlastic, 1, 4, 1, 1, 0, 0);
  M.object(kPlastic, 2, 6, 2, 2, 0, 0);
  M.elmsts = {1, -7, 3, 0, 2, 5, -1, 0};
  M.efstrs = {100.0, 200.0};
  // Real section 19: points (x, y, component, measured, tolerance, five spare).
  M.rec = {0.5, 0.5, 2, -6,  0.5, 0, 0, 0, 0, 0,   // element 1, component 2: -7 is 0.5 below
           1.5, 0.5, 7, 180, 10,  0, 0, 0, 0, 0,   // element 2, effective stress 200: 10 above
           5.0, 5.0, 1, 0,   0,   0, 0, 0, 0, 0};  // outside
  OPTIM1.RSECT(19) = 1;
  OPTIM1.IOPT(21) = 3;
  TailResult r;
  OBJSTS(M.view(), r.tail(44, 0));
  EXPECT_EQ(r.value, 7.0);
  OBJSTS(M.view(), r.tail(44, 2));
  EXPECT_EQ(r.value, 5.0);
  OBJSTS(M.view(), r.tail(49, 0));
  EXPECT_EQ(r.value, 0.0);
  OBJEXP(M.view(), r.tail(42, 0));
  EXPECT_DOUBLE_EQ(r.value, (0.25 + 100.0) / 3.0);
  const std::size_t at = listing.find(" EXPERIMENTAL POINT OUTSIDE BOUNDARY : ");
  ASSERT_NE(at, std::string::npos) << listing;
  EXPECT_EQ(listing.substr(listing.find('\n', at) - 2, 3), " 3\n");
  // Code 57 with no measured points: 0, written once.
  OPTIM1.OPTI08.reset(3, 1);
  OPTIM1.OPTI08(3, 1) = 1;
  OPTIM1.RSECT(6) = 1;
  OPTIM1.OBJVAL(0) = 3.0;
  OBJXYL(M.view(), r.tail(57, 0));
  EXPECT_EQ(OPTIM1.OBJVAL(0), 0.0);
}

// Codes 54 and 55: the node displacement from its first position against measured values at
// times inside the step (the first step includes its start time, later ones exclude it).
TEST_F(StepObjectiveTest, NodeDisplacementCurve) {
  OPTIM1.IOPT(6) = 55;
  OPTIM1.IOPT(7) = 1;
  OPTIM1.OPTI08.reset(3, 1);
  OPTIM1.OPTI08(2, 1) = 4;
  OPTIM1.OPTI08(3, 1) = 2;  // node 2
  sections({0.0, 0.0, 0, 0.05, -0.04, 0, 0.1, -0.1, 0, 0.15, -0.16, 0}, 12);
  std::vector<double> rz = {0, 0, 3, 1}, urz = {0, 0, 0, -1};
  StepObjectiveArrays a = arrays(0.1);
  a.RZ = View<double>(rz.data(), 2, 4);
  a.URZ = View<double>(urz.data(), 2, 4);
  OBJWRT(a);
  EXPECT_DOUBLE_EQ(rec[11 + 5], -0.05);
  EXPECT_NEAR(OPTIM1.OBJVAL(0), 0.0001 / 4, 1e-15);
  rz[3] = 0.9;
  ADS2.TIMNOW = 0.1;
  OBJWRT(a);
  EXPECT_NEAR(rec[11 + 11], -0.15, 1e-15);
  EXPECT_NEAR(OPTIM1.OBJVAL(0), 0.0002 / 4, 1e-15);
  EXPECT_EQ(rec[8], OPTIM1.OBJVAL(0));
}

// Three nodes of a plastic object, the first two on the rigid die of boundary 1 (object 2),
// with the sensitivity rows of one design variable (10 values per node).
void nodesOnADie(ObjectiveTestModel& M) {
  M.node(0, 0, -1, -1), M.node(1, 0, -1, -1), M.node(1, 1);
  M.object(kPlastic, 1, 3, 0, 0, 0, 0);
  const std::int32_t d = M.curveBoundary({1, -1, 0, 2, 0, 0});
  M.object(kRigid, 0, 0, 0, 0, d, d);
  OPTIM1.IOPT(4) = 1;
  M.sensitivities(1);
}

// The arrays DIELSN reads.
StepObjectiveArrays dieLoadArrays(const ObjectiveModel& m) {
  StepObjectiveArrays a;
  a.RZ = m.RZ, a.BNDRY = m.BNDRY, a.CRVENT = m.CRVENT, a.OBJTBL = m.OBJTBL, a.NODCOD = m.NODCOD;
  a.SENNOD = m.SENNOD;
  return a;
}

// The load sensitivity of a die: minus the force sensitivities of the nodes on it (2 pi in
// axisymmetric runs); the copy of one design variable's sensitivities; the entity kinds.
TEST_F(StepObjectiveTest, DieLoadSensitivityCopiesAndEntityKinds) {
  ObjectiveTestModel M;
  nodesOnADie(M);  // force columns 8 NDV + 1, 8 NDV + 2
  M.sennod[8] = 1, M.sennod[9] = 2, M.sennod[10 + 8] = 3, M.sennod[10 + 9] = 4;
  const ObjectiveModel m = M.view();
  const StepObjectiveArrays a = dieLoadArrays(m);
  double r[2];
  DIELSN(a, 2, 1, r);
  EXPECT_EQ(r[0], -4.0);
  EXPECT_EQ(r[1], -6.0);
  GETP.IGEOTP = 1;
  DIELSN(a, 2, 1, r);
  EXPECT_DOUBLE_EQ(r[1], -12.0 * M_PI);
  std::vector<double> nodes(30, 0.0), elements(2, 0.0);
  OPTIM1.IDV = 1;
  M.sennod[10] = 5.0, M.sennod[12] = 6.0;  // node 2: x coordinate and x velocity columns
  SENCPY(m.SENNOD, View<double>(M.senelm.data(), 2, 0), View<double>(nodes.data(), 10, 30),
         View<double>(elements.data(), 2, 2), 3, 0);
  EXPECT_EQ(nodes[10], 5.0);
  EXPECT_EQ(nodes[12], 6.0);
  EXPECT_EQ(nodes[18], 0.0);  // the force columns are not copied
  const std::vector<double> ents = {1, 0, 0, 1, 0, 0, 2, 0, 0, 1, 1, 0.5, 3, 0, 0, 0, 0, 0};
  EXPECT_EQ(ENTKND(ents.data(), 1), 1);
  EXPECT_EQ(ENTKND(ents.data(), 2), 2);
  EXPECT_EQ(ENTKND(ents.data(), 3), 0);
}

// The die-load sensitivity reads the force columns the second assembly writes: 4 NDV + 2d for
// the kinds without temperature columns (11, 13, 15 and the die velocity 31), else 8 NDV + 2d.
TEST_F(StepObjectiveTest, DieLoadSensitivityReadsTheColumnsOfTheSecondAssembly) {
  struct Case {
    std::int32_t kind;
    double x, y;  // the die's load sensitivity
  };
  const Case cases[] = {{11, -4.0, -6.0}, {31, -4.0, -6.0}, {12, -40.0, -60.0}, {1, -40.0, -60.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    ObjectiveTestModel M;
    nodesOnADie(M);
    OPTIM1.IOPT(2) = c.kind;
    M.sennod[4] = 1, M.sennod[5] = 2, M.sennod[10 + 4] = 3, M.sennod[10 + 5] = 4;
    M.sennod[8] = 10, M.sennod[9] = 20, M.sennod[10 + 8] = 30, M.sennod[10 + 9] = 40;
    double r[2];
    DIELSN(dieLoadArrays(M.view()), 2, 1, r);
    EXPECT_EQ(r[0], c.x);
    EXPECT_EQ(r[1], c.y);
  }
}

// The points of the mesh: the element holding a point and its natural coordinates; a point
// outside every element takes the element of the nearest boundary segment.
TEST(PointLocation, PointsInElementsAndOnTheNearestBoundary) {
  ObjectiveTestModel M;
  M.node(0, 0), M.node(2, 0), M.node(2, 1), M.node(0, 1), M.node(4, 0), M.node(4, 1);
  M.element({1, 2, 3, 4});
  M.element({2, 5, 6, 3});
  const std::int32_t b = M.nodeBoundary({1, 2, 5, 6, 3, 4});
  M.object(kPlastic, 1, 6, 1, 2, b, b);
  const ObjectiveModel m = M.view();
  std::vector<std::int32_t> bndelm = boundaryElements(m.ELMCON, m.BNDNOD, m.BNDRY, 2);
  EXPECT_EQ(bndelm, (std::vector<std::int32_t>{1, 2, 2, 2, 1, 1, 0}));
  std::vector<double> q = {1.5, 0.25, 0, 0, 0, 2.0, 0.5, 0, 0, 0, 3.0, 1.5, 0, 0, 0};
  const MeshPoints P{
      m.RZ, m.BNDRY, m.ELMCON, m.OBJTBL, m.BNDNOD, View<std::int32_t>(bndelm.data(), 1, 7), 2, 1};
  EXPLOC(3, View<double>(q.data(), 5, 15), P);
  EXPECT_EQ(q[2], 1.0);
  EXPECT_NEAR(q[3], 0.5, 1e-12);
  EXPECT_NEAR(q[4], -0.5, 1e-12);
  EXPECT_EQ(q[7], 1.0);  // on the shared edge: the lower-numbered element
  EXPECT_NEAR(q[8], 1.0, 1e-12);
  EXPECT_EQ(q[12], 2.0);  // above element 2: its top edge at (3, 1)
  EXPECT_NEAR(q[13], 0.0, 1e-12);
  EXPECT_NEAR(q[14], 1.0, 1e-12);
  RSCE = {};
}

}  // namespace
}  // namespace kal::test
