// Hardness prediction: the mixture of phase hardness values and the cooling-time method
// with its tables, on a one-element object.
#include "fem2d/material/hardness.h"

#include <gtest/gtest.h>

#include <vector>

#include "fem2d/common/blocks.h"
#include "fem2d/common/object_table.h"
#include "material_fixture.h"

namespace kal {
namespace {

using test::MaterialModel;
using test::MaterialTest;

constexpr int kObjRec = 100;

class HardnessTest : public MaterialTest {
 protected:
  void SetUp() override {
    MaterialTest::SetUp();
    RSCE.NUMOBJ() = 1;
    objtbl.assign(kObjRowLength, 0);
    objWord(View<std::int32_t>(objtbl.data(), 1, kObjRowLength), 1, kObjFirstElem) = 1;
    objWord(View<std::int32_t>(objtbl.data(), 1, kObjRowLength), 1, kObjLastElem) = 1;
    objrec.assign(kObjRec, 0.0);
    objrec[58] = 300.0;  // word 59: T_low (the smaller of the two)
    objrec[59] = 800.0;  // word 60: T_high
  }
  // Method of the object, the element material and the end temperature and change of the
  // step at every node; runs HDNUPD.
  void step(int method, double T, double dT, double timnow, double dt) {
    objrec[56] = method;
    std::fill(nodtmp.begin(), nodtmp.end(), T);
    std::fill(noddtm.begin(), noddtm.end(), dT);
    HardnessArgs a;
    a.NODTMP = View<double>(nodtmp.data(), 1, 4);
    a.NODDTM = View<double>(noddtm.data(), 1, 4);
    a.NODST2 = View<double>(nodst2.data(), 1, 4);
    a.RELDEN = View<double>(&relden, 1, 1);
    a.VFRACT = View<double>(vfract.data(), 3, 3);
    a.HRDREC = View<double>(hrdrec, 2, 2);
    a.ELMCON = View<std::int32_t>(elmcon, 4, 4);
    a.OBJTBL = View<std::int32_t>(objtbl.data(), kObjRowLength, kObjRowLength);
    a.OBJREC = View<double>(objrec.data(), kObjRec, kObjRec);
    a.MATREC = mm.MATREC();
    a.ELMMAT = View<std::int32_t>(&elmmat, 1, 1);
    a.TABDAT = mm.TABDAT();
    a.TABDIR = mm.TABDIR();
    a.NMSZLS = 3;
    a.TIMNOW = timnow;
    a.DTMAX = dt;
    a.pack = [this](std::int32_t e, std::int32_t j) { packed.push_back(e * 10 + j); };
    HDNUPD(a);
  }
  MaterialModel mm;
  std::vector<std::int32_t> objtbl, packed;
  std::vector<double> objrec,
      nodtmp = std::vector<double>(4, 0.0), noddtm = std::vector<double>(4, 0.0),
      nodst2 = std::vector<double>(4, 0.5), vfract = std::vector<double>(3, 0.0);
  double relden = 1.0, hrdrec[2] = {0.0, 0.0};
  std::int32_t elmcon[4] = {1, 2, 3, 4}, elmmat = 1;
};

TEST_F(HardnessTest, MixtureOfPhasesWeighsThemByTheirFractions) {
  // Phases of constant hardness 200 and 400 at fractions 0.7 and 0.3: 260. The mixture
  // material itself has no hardness data.
  const int p1 = mm.addMaterial(), p2 = mm.addMaterial(), mix = mm.addMaterial();
  mm.word(p1, 91) = 200.0;
  mm.word(p2, 91) = 400.0;
  mm.word(mix, 94) = 2.0;
  elmmat = mix;
  vfract = {0.7, 0.3, 0.0};
  step(2, 20.0, 0.0, 1.0, 1.0);
  EXPECT_NEAR(hrdrec[0], 260.0, 1e-12);
  EXPECT_EQ(packed, std::vector<std::int32_t>{11});
  // Method 0 with a material without hardness data (kind 0, constant 0): untouched.
  hrdrec[0] = -5.0;
  step(0, 20.0, 0.0, 1.0, 1.0);
  EXPECT_EQ(hrdrec[0], -5.0);
  // Method 0 on a single material with a constant: that constant.
  elmmat = p2;
  step(0, 20.0, 0.0, 1.0, 1.0);
  EXPECT_EQ(hrdrec[0], 400.0);
}

TEST_F(HardnessTest, PhaseHardnessFromItsTables) {
  const int m = mm.addMaterial();
  mm.addMaterial();
  mm.addMaterial();
  elmmat = m;
  // Kind 2: a table over the element temperature; kind 1 over NODST2; kind 3 over RELDEN.
  const int t1 = mm.addTable({0.0, 300.0, 1000.0, 100.0});
  struct Case {
    int kind;
    double expected;
  } cases[] = {{2, 300.0 - 200.0 * 500.0 / 1000.0},
               {1, 300.0 - 200.0 * 0.5 / 1000.0},
               {3, 300.0 - 200.0 * 0.8 / 1000.0}};
  relden = 0.8;
  for (const Case& c : cases) {
    mm.word(m, 90) = c.kind;
    mm.word(m, 91) = t1;
    step(2, 500.0, 0.0, 1.0, 1.0);
    EXPECT_NEAR(hrdrec[0], c.expected, 1e-12) << c.kind;
  }
  // Kind 4: two-variable table over (temperature, NODST2).
  const int t2 = mm.addTable({0.0, 1000.0, 0.0, 1.0, 100.0, 200.0, 300.0, 400.0});
  mm.word(m, 90) = 4;
  mm.word(m, 91) = t2;
  mm.word(m, 92) = 2;
  mm.word(m, 93) = 2;
  step(2, 500.0, 0.0, 1.0, 1.0);
  EXPECT_NEAR(hrdrec[0], 250.0, 1e-12);
}

TEST_F(HardnessTest, CoolingTimeFromHighToLowGivesTheTabulatedHardness) {
  // Cooling-time table (pairs: time -> X1) followed by the two-variable hardness table over
  // (X1, NODST2): h = 600 - 3 X1 + 10 X2, bilinear and so exact.
  const int m = mm.addMaterial();
  elmmat = m;
  const int k1 = mm.addTable({0.0, 0.0, 100.0, 100.0});
  const int k2 = mm.addTable({0.0, 100.0, 0.0, 1.0, 600.0, 300.0, 610.0, 310.0});
  mm.word(m, 96) = k1;
  mm.word(m, 97) = 2;
  mm.word(m, 98) = 2;
  mm.word(m, 99) = k2;
  // Step 1 heats from 20 to 900 over 10 s: sub-step temperatures 20 + 88 i. Above T_low at
  // i = 4 (t = 4), at or above T_high at i = 9: state -2 holding the heating time 5.
  step(1, 900.0, 880.0, 10.0, 10.0);
  EXPECT_EQ(hrdrec[0], -2.0);
  EXPECT_EQ(hrdrec[1], 5.0);
  // Step 2 cools from 900 to 100 over 10 s: 900 - 80 i, t = 10 + i. At or below T_high at
  // i = 2 (t = 12), at or below T_low at i = 8 (t = 18): cooling time 6, X1 = 6.
  step(1, 100.0, -800.0, 20.0, 10.0);
  EXPECT_NEAR(hrdrec[0], 600.0 - 3.0 * 6.0 + 10.0 * 0.5, 1e-12);
  EXPECT_EQ(hrdrec[1], 6.0);
  // The hardness stays whatever the element does afterwards.
  const double h = hrdrec[0];
  step(1, 900.0, 800.0, 30.0, 10.0);
  EXPECT_EQ(hrdrec[0], h);
}

TEST_F(HardnessTest, TrackingEdgeCases) {
  const int m = mm.addMaterial();
  elmmat = m;
  // Never above T_low: state 0, no hardness.
  step(1, 250.0, 200.0, 10.0, 10.0);
  EXPECT_EQ(hrdrec[0], 0.0);
  EXPECT_EQ(hrdrec[1], 0.0);
  // Method 3 tracks only: the cooling time stays in the record with state -4.
  step(3, 900.0, 880.0, 10.0, 10.0);
  step(3, 100.0, -800.0, 20.0, 10.0);
  EXPECT_EQ(hrdrec[0], -4.0);
  EXPECT_EQ(hrdrec[1], 6.0);
  // Method 1 with no cooling-time table: the tracking starts again.
  step(1, 100.0, 0.0, 30.0, 10.0);
  EXPECT_EQ(hrdrec[0], 0.0);
  // Any other method: nothing.
  hrdrec[0] = 7.0;
  step(5, 900.0, 880.0, 10.0, 10.0);
  EXPECT_EQ(hrdrec[0], 7.0);
}

}  // namespace
}  // namespace kal
