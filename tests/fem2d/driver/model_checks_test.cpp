#include "fem2d/driver/model_checks.h"

#include <gtest/gtest.h>

#include <cmath>

#include "fem2d/common/object_table.h"
#include "fem2d/dies/die_record.h"
#include "fem2d/dies/time_step_criteria.h"
#include "fem2d/driver/step_utils.h"
#include "tests/fem2d/driver/die_test_support.h"

namespace kal {
namespace {

using test::Arr;
using test::DieTest;

constexpr int kLd = 60;
constexpr double kPiSingle = 3.141590118408203;

// ----- MODCHK -----

// Object 1 elasto-plastic (die row 1), object 2 a rigid die (die row 2) related to it.
class ModChk : public DieTest {
 public:
  Arr<std::int32_t> objtbl{20, 2};
  Arr<double> breltn{12, 4};
  Arr<double> bndry{kLd, 2};
  Arr<double> objrec{90, 2};
  std::int32_t ifuldi = -1, porous = -1, gps = -1;
  void SetUp() override {
    DieTest::SetUp();
    reset();
  }
  // The model of the fixture (also between the cases of a table).
  void reset() {
    DITR = {};
    objtbl = Arr<std::int32_t>(20, 2);
    breltn = Arr<double>(12, 4);
    bndry = Arr<double>(kLd, 2);
    objrec = Arr<double>(90, 2);
    RSCE.NUMOBJ() = 2;
    objWord(objtbl.view(), 1, kObjState) = 1, objWord(objtbl.view(), 1, kObjType) = 3,
                              objWord(objtbl.view(), 1, kObjFirstBdy) = 1,
                              objWord(objtbl.view(), 1, kObjLastBdy) = 1;
    objWord(objtbl.view(), 2, kObjState) = 1, objWord(objtbl.view(), 2, kObjType) = 0,
                              objWord(objtbl.view(), 2, kObjFirstBdy) = 2,
                              objWord(objtbl.view(), 2, kObjLastBdy) = 2;
    breltn(1, 2 + (1 - 1) * 2) = 2;  // pair (die 2, die 1)
    bndry(dw::movement, 2) = 1;
    bndry(dw::source, 2) = 0;
    bndry(dw::velX, 2) = 1.0;
  }
  void run(int numbdy = 2) {
    MODCHK(objtbl.view(), breltn.view(), bndry.view(), objrec.view(), numbdy, ifuldi, porous, gps);
  }
};

TEST_F(ModChk, MovingSpeedControlledDieAllowsDirectIteration) {
  objrec(3, 1) = 0.5;
  run();
  EXPECT_EQ(ifuldi, 1);
  EXPECT_EQ(porous, 0);
  EXPECT_EQ(gps, 0);
  EXPECT_EQ(objrec(3, 1), 1.0000000116860974e-7);
}

TEST_F(ModChk, CasesThatRuleDirectIterationOut) {
  struct Case {
    const char* name;
    void (*edit)(ModChk&);
  };
  const Case cases[] = {
      {"press die", [](ModChk& t) { t.bndry(dw::movement, 2) = 2; }},
      {"table-driven die", [](ModChk& t) { t.bndry(dw::source, 2) = 1; }},
      {"die at rest", [](ModChk& t) { t.bndry(dw::velX, 2) = 0.0; }},
      {"no relation", [](ModChk& t) { t.breltn(1, 2) = 1; }},
      {"option word set", [](ModChk& t) { objWord(t.objtbl.view(), 1, kObjCreep) = 1; }},
      {"switch file MDIR.DAT", [](ModChk&) { DITR.MDIRRQ = 0; }},
  };
  for (const Case& c : cases) {
    reset();
    c.edit(*this);
    run();
    EXPECT_EQ(ifuldi, 0) << c.name;
  }
  reset();
  // A request for direct iteration does not override the model.
  DITR.MDIRRQ = 1;
  bndry(dw::movement, 2) = 2;
  run();
  EXPECT_EQ(ifuldi, 0);
  bndry(dw::movement, 2) = 1;
  run();
  EXPECT_EQ(ifuldi, 1);
}

TEST_F(ModChk, RotatingOrLoadedDieCountsAsMoving) {
  bndry(dw::velX, 2) = 0.0;
  bndry(dw::omega, 2) = 0.1;
  run();
  EXPECT_EQ(ifuldi, 1);
  GETP.IROL25() = 1;  // rotations do not count in the 2.5D mode
  run();
  EXPECT_EQ(ifuldi, 0);
  bndry(dw::loadY, 2) = -3.0;
  run();
  EXPECT_EQ(ifuldi, 1);
}

TEST_F(ModChk, PorousPlaneStressAndPlaneStrainCodes) {
  objWord(objtbl.view(), 1, kObjPorous) = 1;
  GETP.IGEOTP = 4;
  objrec(19, 1) = 1.7;  // mode 1: elasto-plastic 11, porous overrides with 12
  run();
  EXPECT_EQ(porous, 1);
  EXPECT_EQ(gps, 12);
  objWord(objtbl.view(), 1, kObjPorous) = 0;
  run();
  EXPECT_EQ(gps, 11);
  objrec(19, 1) = 2.0;
  run();
  EXPECT_EQ(gps, 1);
}

// ----- DIRCHK -----

TEST_F(DieTest, DirchkClearsOnNodeOrSegmentCode2) {
  Arr<double> bndry{kLd, 1};
  Arr<std::int32_t> nodcod{2, 3}, segcod{1, 10}, objtbl{20, 1};
  RSCE.NUMOBJ() = 1;
  objWord(objtbl.view(), 1, kObjState) = 1, objWord(objtbl.view(), 1, kObjFirstNode) = 1,
                            objWord(objtbl.view(), 1, kObjLastNode) = 3,
                            objWord(objtbl.view(), 1, kObjFirstBdy) = 1,
                            objWord(objtbl.view(), 1, kObjLastBdy) = 1;
  bndry(dw::kind, 1) = 3;
  bndry(dw::nodeCount, 1) = 4;
  bndry(dw::firstNode, 1) = 5;  // segments 5, 6, 7
  DITR.IFULDI = 1;
  DIRCHK(bndry.view(), nodcod.view(), segcod.view(), objtbl.view());
  EXPECT_EQ(DITR.IFULDI, 1);
  segcod(7) = 2;
  DIRCHK(bndry.view(), nodcod.view(), segcod.view(), objtbl.view());
  EXPECT_EQ(DITR.IFULDI, 0);
  // A die outline (kind 1) has no pressure segments.
  DITR.IFULDI = 1;
  bndry(dw::kind, 1) = 1;
  DIRCHK(bndry.view(), nodcod.view(), segcod.view(), objtbl.view());
  EXPECT_EQ(DITR.IFULDI, 1);
  nodcod(2, 3) = 2;
  DIRCHK(bndry.view(), nodcod.view(), segcod.view(), objtbl.view());
  EXPECT_EQ(DITR.IFULDI, 0);
}

// ----- RIGROT -----

// Object 1 a rigid die rotating at w about (1, 2); object 2 deformable with three nodes.
class RigRot : public DieTest {
 protected:
  Arr<double> rz{2, 3}, urz{2, 3}, breltn{12, 4}, bndry{kLd, 2};
  Arr<std::int32_t> objtbl{20, 2}, nodcod{2, 3};
  const double w = 0.3, dt = 0.01, xc = 1.0, yc = 2.0;
  void SetUp() override {
    DieTest::SetUp();
    RSCE.NUMOBJ() = 2;
    objWord(objtbl.view(), 1, kObjState) = 1, objWord(objtbl.view(), 1, kObjType) = 0;
    objWord(objtbl.view(), 2, kObjState) = 1, objWord(objtbl.view(), 2, kObjType) = 1,
                              objWord(objtbl.view(), 2, kObjFirstNode) = 1,
                              objWord(objtbl.view(), 2, kObjLastNode) = 3;
    breltn(1, 1 + (2 - 1) * 2) = 2;  // pair (1, 2)
    bndry(dw::omega, 1) = w;
    bndry(dw::rotKind, 1) = 1;
    bndry(dw::refX, 1) = xc;
    bndry(dw::refY, 1) = yc;
    const double p[3][2] = {{4, 2}, {1, -1}, {3, 5}};
    for (int n = 1; n <= 3; ++n) rz(1, n) = p[n - 1][0], rz(2, n) = p[n - 1][1];
    nodcod(1, 1) = -1, nodcod(2, 1) = -1;  // attached in both directions
    nodcod(1, 2) = -1, nodcod(2, 2) = 0;   // attached in one direction only
    SSTU.DTSTEP(1) = dt;
  }
  std::int32_t run(std::int32_t mode) {
    RIGROT(rz.view(), urz.view(), breltn.view(), bndry.view(), objtbl.view(), nodcod.view(), 1, 2,
           mode);
    return mode;
  }
};

TEST_F(RigRot, AttachedNodeMovesOntoTheRotatedPoint) {
  EXPECT_EQ(run(0), 1);
  const double q = w * dt;
  const double x = 4.0, y = 2.0;
  const double xr = xc + std::cos(q) * (x - xc) - std::sin(q) * (y - yc);
  const double yr = yc + std::sin(q) * (x - xc) + std::cos(q) * (y - yc);
  EXPECT_NEAR(x + urz(1, 1) * dt, xr, 1e-15);
  EXPECT_NEAR(y + urz(2, 1) * dt, yr, 1e-15);
  // v = w x r to first order in the angle.
  EXPECT_NEAR(urz(1, 1), -w * (y - yc), w * w * dt * 4);
  EXPECT_NEAR(urz(2, 1), w * (x - xc), w * w * dt * 4);
  EXPECT_EQ(nodcod(1, 1), 1);
  EXPECT_EQ(nodcod(2, 1), 1);
  // (-k, 0) without sticking: not attached.
  EXPECT_EQ(nodcod(1, 2), -1);
  EXPECT_EQ(urz(1, 2), 0.0);
}

TEST_F(RigRot, StickingFrictionAttachesOneDirectionNodes) {
  breltn(4, 3) = 20.0;
  EXPECT_EQ(run(0), 2);
  EXPECT_EQ(nodcod(1, 2), 1);
  EXPECT_NEAR(urz(1, 2), -w * (-1.0 - yc), 1e-2);
  EXPECT_EQ(nodcod(1, 3), 0);  // free node
}

TEST_F(RigRot, NoRotationWithoutAngularSpeedOrWithDrive) {
  bndry(dw::driveSource, 1) = 1;
  EXPECT_EQ(run(0), 0);
  EXPECT_EQ(nodcod(1, 1), -1);
}

// RIGIFC hands its flag to the time-step control: 1 when nodes attached in both directions
// were given the rotation of the die, 2 with sticking friction, 0 without a rotating die.
TEST_F(RigRot, RotatingDieFlagReachesTheTimeStepControl) {
  struct Case {
    double omega, friction;
    std::int32_t flag;
  } cases[] = {{0.3, 0.0, 1}, {0.3, 20.0, 2}, {0.0, 0.0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flag);
    bndry(dw::omega, 1) = c.omega;
    breltn(4, 3) = c.friction;
    nodcod(1, 1) = nodcod(2, 1) = -1;
    TSTW = {};
    TSTW.IROTDF = 7;
    std::int32_t flag = -1;
    RIGIFC(rz.view(), urz.view(), breltn.view(), bndry.view(), objtbl.view(), nodcod.view(), 2,
           flag);
    EXPECT_EQ(flag, c.flag);
    EXPECT_EQ(TSTW.IROTDF, c.flag);
  }
  TSTW = {};
}

// ----- PRSSPC -----

TEST_F(DieTest, PrsspcSetsPressureBeyondTheRadius) {
  Arr<double> bndry{kLd, 1}, rz{2, 3}, segprs{1, 5};
  Arr<std::int32_t> bndnod{1, 3}, segcod{1, 5}, objtbl{20, 1};
  RSCE.NUMOBJ() = 1;
  objWord(objtbl.view(), 1, kObjFirstBdy) = 1, objWord(objtbl.view(), 1, kObjLastBdy) = 1;
  bndry(dw::kind, 1) = 3, bndry(dw::nodeCount, 1) = 3, bndry(dw::firstNode, 1) = 1;
  bndnod(1) = 1, bndnod(2) = 2, bndnod(3) = 3;
  rz(1, 1) = 5.0, rz(1, 2) = 6.0, rz(1, 3) = 1.0;
  segcod(1) = 2, segcod(2) = 2;
  segprs(1) = segprs(2) = 9.0;
  DITR.PNCHRD = 2.0;
  DITR.PNCHPR = 70.0;
  PRSSPC(bndry.view(), rz.view(), bndnod.view(), segcod.view(), segprs.view(), objtbl.view());
  EXPECT_EQ(segprs(1), 70.0);
  EXPECT_EQ(segprs(2), 0.0);  // node 3 lies inside the radius
}

// ----- PTHTGT -----

TEST_F(DieTest, PthtgtBeforeInsideAndAfterItsTable) {
  const double path[] = {1.0, 0.0, 0.0, 2.0, 4.0, 0.0, 3.0, 4.0, 3.0};  // (t, x, y)
  double cx = 0, cy = 0, v = 0;
  // Before the table: the previous target (0, 0 at start) is kept.
  PTHTGT(0.0, 3.0, 4.0, cx, cy, v, 0.5, path, 3);
  EXPECT_DOUBLE_EQ(cx, -0.6);
  EXPECT_DOUBLE_EQ(cy, -0.8);
  EXPECT_DOUBLE_EQ(v, 10.0);
  // Inside: t' = 2.5 lies half-way between (4, 0) and (4, 3).
  PTHTGT(2.0, 4.0, 0.0, cx, cy, v, 0.5, path, 3);
  EXPECT_EQ(cx, 0.0);
  EXPECT_EQ(cy, 1.0);
  EXPECT_DOUBLE_EQ(v, 3.0);
  // Before the table again: the target of the last call (4, 1.5) stays.
  PTHTGT(-5.0, 4.0, 0.5, cx, cy, v, 0.25, path, 3);
  EXPECT_EQ(cy, 1.0);
  EXPECT_DOUBLE_EQ(v, 4.0);
  // After the table: the last point; at it: no direction and no speed.
  PTHTGT(7.0, 0.0, 3.0, cx, cy, v, 1.0, path, 3);
  EXPECT_EQ(cx, 1.0);
  EXPECT_EQ(cy, 0.0);
  EXPECT_DOUBLE_EQ(v, 4.0);
  PTHTGT(7.0, 4.0, 3.0, cx, cy, v, 1.0, path, 3);
  EXPECT_EQ(cx, 0.0);
  EXPECT_EQ(v, 0.0);
}

// ----- TRIGEO, VOLCOR, NODAVG -----

TEST(Trigeo, UnitSquareAreaAndRingVolume) {
  const double sq[] = {0, 0, 1, 0, 1, 1, 0, 1};
  double a = 0;
  TRIGEO(sq, a, 2);
  EXPECT_DOUBLE_EQ(a, 1.0);
  TRIGEO(sq, a, 1);
  EXPECT_DOUBLE_EQ(a, kPiSingle);
}

// A w x h rectangle at r0..r0 + w meshed by nx x ny elements (counter-clockwise corners).
struct RectMesh {
  int nx, ny;
  Arr<double> rz;
  Arr<std::int32_t> elmcon;
  RectMesh(int nx_, int ny_, double r0, double w, double h)
      : nx(nx_), ny(ny_), rz(2, (nx_ + 1) * (ny_ + 1)), elmcon(4, nx_ * ny_) {
    auto id = [&](int i, int j) { return 1 + i + j * (nx + 1); };
    for (int j = 0; j <= ny; ++j)
      for (int i = 0; i <= nx; ++i) {
        rz(1, id(i, j)) = r0 + w * i / nx;
        rz(2, id(i, j)) = h * j / ny;
      }
    int e = 1;
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i, ++e) {
        elmcon(1, e) = id(i, j);
        elmcon(2, e) = id(i + 1, j);
        elmcon(3, e) = id(i + 1, j + 1);
        elmcon(4, e) = id(i, j + 1);
      }
  }
};

class VolCor : public DieTest {
 protected:
  RectMesh mesh{5, 2, 2.0, 3.0, 4.0};  // r from 2 to 5, z from 0 to 4, 10 elements
  Arr<std::int32_t> objtbl{20, 1}, flags{1, 10};
  Arr<double> objrec{90, 1}, rate{1, 10}, measure{1, 10};
  void SetUp() override {
    DieTest::SetUp();
    RSCE.NUMOBJ() = 1;
    objWord(objtbl.view(), 1, kObjType) = 1, objWord(objtbl.view(), 1, kObjFirstElem) = 1,
                              objWord(objtbl.view(), 1, kObjLastElem) = 10;
    objrec(3) = 0.01;
    objrec(86) = 1.0;
  }
  void run(int mode) {
    VOLCOR(mesh.rz.view(), objtbl.view(), mesh.elmcon.view(), objrec.view(), rate.view(),
           flags.view(), mode, measure.view());
  }
};

TEST_F(VolCor, ExactAreaAndPappusVolume) {
  GETP.IGEOTP = 2;
  run(1);
  EXPECT_NEAR(VOLB.VOLCUR(1), 12.0, 1e-12);
  EXPECT_EQ(VOLB.VOLREF(1), VOLB.VOLCUR(1));
  EXPECT_EQ(VOLB.VOLFRC(1), 1.0);
  EXPECT_NEAR(measure(1), 1.2, 1e-14);
  GETP.IGEOTP = 1;  // ring: 2 pi x centroid radius 3.5 x area 12
  run(1);
  EXPECT_NEAR(VOLB.VOLCUR(1), 2.0 * kPiSingle * 3.5 * 12.0, 1e-11);
}

TEST_F(VolCor, CorrectionFactorByDeformingFraction) {
  GETP.IGEOTP = 2;
  run(1);
  VOLB.VOLREF(1) = 10.0;  // the object has grown by 20 %
  for (int e = 1; e <= 2; ++e) rate(e) = 1.0;
  run(2);
  EXPECT_DOUBLE_EQ(VOLB.VOLFRC(1), 0.2);
  EXPECT_EQ(VOLB.VOLFAC(1), 0.0);
  for (int e = 1; e <= 8; ++e) rate(e) = 1.0;
  run(2);
  EXPECT_DOUBLE_EQ(VOLB.VOLFRC(1), 0.8);
  EXPECT_NEAR(VOLB.VOLFAC(1), (12.0 - 10.0) / 10.0 / 0.8, 1e-12);
  EXPECT_EQ(flags(8), 1);
  EXPECT_EQ(flags(9), 0);
  // Porous objects are not corrected.
  VOLB = {};
  objWord(objtbl.view(), 1, kObjPorous) = 1;
  run(2);
  EXPECT_EQ(VOLB.VOLCUR(1), 0.0);
}

TEST_F(DieTest, NodavgTestsTheCornerPointAndAddsTheMappedPoint) {
  Arr<std::int32_t> objtbl{20, 1}, elmcon{4, 1}, count{1, 4};
  Arr<double> objrec{90, 1}, v{4, 1}, out{1, 4};
  RSCE.NUMOBJ() = 1;
  objWord(objtbl.view(), 1, kObjType) = 1, objWord(objtbl.view(), 1, kObjFirstNode) = 1,
                            objWord(objtbl.view(), 1, kObjLastNode) = 4,
                            objWord(objtbl.view(), 1, kObjFirstElem) = 1,
                            objWord(objtbl.view(), 1, kObjLastElem) = 1;
  for (int c = 1; c <= 4; ++c) elmcon(c) = c, count(c) = 2;
  objrec(3) = 1.0;
  v(1) = 2.0, v(2) = 0.5, v(3) = 3.0, v(4) = 8.0;
  out(2) = 99.0;
  NODAVG(objtbl.view(), objrec.view(), elmcon.view(), v.view(), count.view(), out.view());
  EXPECT_EQ(out(1), 1.0);   // V(1) / 2
  EXPECT_EQ(out(2), 0.0);   // V(2) below the limit: nothing
  EXPECT_EQ(out(3), 4.0);   // tested on V(3), adds V(4) / 2
  EXPECT_EQ(out(4), 0.25);  // tested on V(4), adds V(2) / 2
}

}  // namespace
}  // namespace kal
