// The checked flow stress: phase mixtures, fracture softening, the illegal-value
// reports, the dispatcher's user fallback and its once-per-run check.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fem2d/material/flow_stress.h"
#include "fem2d/material/material_record.h"
#include "material_fixture.h"
#include "user_routine/user_blocks.h"

namespace kal::test {
namespace {

class FlowCheckTest : public MaterialTest {
 protected:
  void SetUp() override {
    MaterialTest::SetUp();
    m1 = model.addMaterial();  // power law K = 100, n = 0.2, m = 0.1, Y = 10
    model.word(m1, 12) = 1;
    model.coef(m1, 1) = 100, model.coef(m1, 2) = 0.2, model.coef(m1, 3) = 0.1,
                   model.coef(m1, 4) = 10;
    m2 = model.addMaterial();  // power law K = 300, n = 0.1, m = 0.05
    model.word(m2, 12) = 1;
    model.coef(m2, 1) = 300, model.coef(m2, 2) = 0.1, model.coef(m2, 3) = 0.05;
    m3 = model.addMaterial();  // model 12: no routine
    model.word(m3, 12) = 12;
    MATCUR.PHSFRC.assign(3, 0.0);
  }
  struct Out {
    double s, dsde, dsdr;
  };
  Out check(double e = 0.5, double r = 1.0, double T = 20.0, double ratlim = 0.01) {
    Out o{-7, -7, -7};
    FLWCHK(o.s, o.dsde, o.dsdr, e, r, T, ratlim, model.TABDAT(), model.TABDIR(), model.MATREC());
    return o;
  }
  Out alone(int m, double e = 0.5, double r = 1.0) {
    PHSMTR.NPHASE = 0;
    MATCUR.CURMAT = m;
    return check(e, r);
  }

  MaterialModel model;
  int m1 = 0, m2 = 0, m3 = 0;
};

TEST_F(FlowCheckTest, MixtureAddsPhasesByTheirFractionsWithoutRenormalising) {
  const Out s1 = alone(m1), s2 = alone(m2);
  PHSMTR.NPHASE = 3;
  PHSMTR.IPHASE(1) = m1;
  PHSMTR.IPHASE(2) = m2;
  PHSMTR.IPHASE(3) = m3;  // fraction 0: skipped
  MATCUR.PHSFRC = {0.3, 0.6, 0.0};
  const Out mix = check();
  EXPECT_NEAR(mix.s, 0.3 * s1.s + 0.6 * s2.s, 1e-12);
  EXPECT_NEAR(mix.dsde, 0.3 * s1.dsde + 0.6 * s2.dsde, 1e-12);
  EXPECT_NEAR(mix.dsdr, 0.3 * s1.dsdr + 0.6 * s2.dsdr, 1e-12);
  // The blocks hold the last phase with a non-zero fraction.
  EXPECT_EQ(PTYP.FLWCOF(2), 300.0);
  EXPECT_EQ(FLWSTA.PHSMAT, m2);
  EXPECT_EQ(FLWSTA.PHSMOD, 0);
  EXPECT_TRUE(listing.empty());

  // All fractions 0: illegal, reported without the strain line and replaced by 0.001.
  MATCUR.PHSFRC = {0.0, 0.0, 0.0};
  MATCUR.IELCUR = 3;
  MATCUR.IOBCUR = 1;
  const Out none = check();
  EXPECT_EQ(none.s, 0.0010000000474974513);
  EXPECT_EQ(none.dsde, 0.0);
  EXPECT_EQ(lines(),
            (std::vector<std::string>{
                "", "", " Error:--illegal flow stress detected at element #      3 of Obj.  1"}));
}

TEST_F(FlowCheckTest, FracturedElementKeepsItsShareOfStressAndSlopes) {
  const Out full = alone(m1, 0.5, 2.0);
  MATCUR.IFRACT = 1;
  struct Case {
    double pct, share;
  };
  for (const Case& c :
       {Case{10.0, 0.1}, Case{0.0, 0.05000000074505806}, Case{-3.0, 0.05000000074505806}}) {
    MATCUR.FRCPCT = c.pct;
    const Out f = alone(m1, 0.5, 2.0);
    EXPECT_DOUBLE_EQ(f.s, full.s * c.share);
    EXPECT_DOUBLE_EQ(f.dsde, full.dsde * c.share);
    EXPECT_DOUBLE_EQ(f.dsdr, full.dsdr * c.share);
  }
}

TEST_F(FlowCheckTest, IllegalFlowStressesAreReportedFiveTimesThenOnceMore) {
  FLWSTA.IFLMSG = 1;  // the dispatcher's once-per-run message is spent
  MATCUR.IELCUR = 5;
  MATCUR.IOBCUR = 2;
  const std::vector<std::string> report = {
      "", "", " Error:--illegal flow stress detected at element #      5 of Obj.  2",
      "Strain, str. rate, temp. & flow stress are:    0.500000D+00    0.100000D+01    0.200000D+02 "
      "   0.000000D+00"};
  std::vector<std::string> expected;
  for (int call = 1; call <= 8; ++call) {
    const Out o = alone(m3);  // model 12 leaves the zero of FLWCHK
    EXPECT_EQ(o.s, 0.0010000000474974513) << call;
    EXPECT_EQ(o.dsde, 0.0);
    EXPECT_EQ(o.dsdr, 0.0);
    if (call <= 5) expected.insert(expected.end(), report.begin(), report.end());
    if (call == 6) expected.push_back(" More illegal flow stresses .....");
  }
  EXPECT_EQ(lines(), expected);
  EXPECT_EQ(FLWSTA.NILLFS, 8);

  // A negative value among the first five keeps its sign but loses its slopes; after the
  // reports it never reaches the element as a negative stress.
  model.coef(m1, 4) = -1000.0;
  FLWSTA.NILLFS = 0;
  listing.clear();
  const Out neg = alone(m1);
  EXPECT_LT(neg.s, 0.0);
  EXPECT_EQ(neg.dsde, 0.0);
  EXPECT_EQ(neg.dsdr, 0.0);
  EXPECT_EQ(lines().size(), 4u);
  FLWSTA.NILLFS = 7;
  listing.clear();
  const Out late = alone(m1);
  EXPECT_EQ(late.s, 0.0010000000474974513);
  EXPECT_EQ(late.dsde, 0.0);
  EXPECT_TRUE(listing.empty());
}

TEST_F(FlowCheckTest, DispatcherReplacesTheFirstNonPositiveValueOfTheRun) {
  ELMCOM.IELEM = 42;  // the element last packed into the user channel
  ELMCOM.ILOCAL = 7;
  MATCUR.CURMAT = m3;
  const Out first = check(0.25, 2.0, 500.0);
  EXPECT_EQ(first.s, 0.0010000000474974513);
  EXPECT_EQ(lines(), (std::vector<std::string>{
                         "Check the Flow Stress of Element number :       42",
                         "                   Local element number :        7",
                         "TEMPERATURE :  0.50000000E+03",
                         "EFFECTIVE PLASTIC STRAIN :  0.25000000E+00",
                         "EFFECTIVE PLASTIC STRAIN RATE:  0.20000000E+01",
                         "FLOW STRESS :      0.00000000",
                     }));
  EXPECT_EQ(FLWSTA.NILLFS, 0);
  listing.clear();
  check(0.25, 2.0, 500.0);  // the next one passes to FLWCHK, which reports it
  EXPECT_EQ(FLWSTA.NILLFS, 1);
  EXPECT_EQ(lines().size(), 4u);
}

TEST_F(FlowCheckTest, ModelNumbersOutsideTheRangeGoToTheUserRoutines) {
  FLWSTA.IFLMSG = 1;
  model.word(m3, 12) = -3;  // user routine 3: an empty routine of the kit
  const Out empty = alone(m3);
  EXPECT_EQ(empty.s, 0.0010000000474974513);  // reported as illegal
  EXPECT_EQ(FLWSTA.NILLFS, 1);

  model.word(m3, 12) =
      16;  // beyond the numbered routines: the kit's routine 1, which returns zeros
  listing.clear();
  const Out first = alone(m3);
  EXPECT_EQ(first.s, 0.0010000000474974513);  // reported as illegal and floored
  EXPECT_EQ(FLWSTA.NILLFS, 2);
}

TEST_F(FlowCheckTest, GrainSizeOfTheElementSurvivesTheMaterialLoad) {
  const int m = model.addMaterial();
  model.word(m, 11) = 0.9;  // heat fraction: the leading word of PTYP
  model.word(m, 12) = 14;
  model.coef(m, 1) = 5e4, model.coef(m, 2) = 2.5e-7, model.coef(m, 3) = 1e-3,
                model.coef(m, 4) = 0.5;
  model.coef(m, 6) = 3.0;
  ADS2.IUNITS = 1;
  MATCUR.ELMGRN = 0.05;
  double e = 0.3;
  Out o{};
  MATCUR.CURMAT = m;
  FLWCHK(o.s, o.dsde, o.dsdr, e, 2.0, 900.0, 0.01, model.TABDAT(), model.TABDIR(), model.MATREC());
  EXPECT_NEAR(o.s, 13179.452386240515, 1e-8);
  EXPECT_EQ(PTYP.FLWCOF(1), 0.9);
}

TEST_F(FlowCheckTest, StrainFloorOfModel9ReachesTheCaller) {
  model.word(m1, 12) = 9;
  for (int k = 1; k <= 14; ++k) model.coef(m1, k) = 0.0;
  model.coef(m1, 1) = 200, model.coef(m1, 2) = 300, model.coef(m1, 4) = 1, model.coef(m1, 6) = 0.3;
  model.coef(m1, 10) = 1.0, model.coef(m1, 12) = 1500;
  MATCUR.CURMAT = m1;
  double e = 0.015, r = 10.0;
  Out o{};
  FLWCHK(o.s, o.dsde, o.dsdr, e, r, 500.0, 0.01, model.TABDAT(), model.TABDIR(), model.MATREC());
  EXPECT_EQ(e, 9.999999747378752e-05);
  EXPECT_EQ(r, 10.0);
}

}  // namespace
}  // namespace kal::test
