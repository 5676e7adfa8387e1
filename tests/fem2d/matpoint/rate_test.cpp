// Strain-rate dependence of the materials and the rate-dependent return.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "ep_point.h"
#include "fem2d/common/object_table.h"
#include "fem2d/matpoint/rate_dependence.h"

namespace kal::test {
namespace {

// Builds small materials in the fixture's model and checks how RATMAT classifies them, how RATCHK
// turns that into a flag for the run, and what stresses EPRETR returns. The helpers add a material
// and give back its number; rateOf then passes that number to RATMAT with the model's arrays. The
// scan and return tests also work through shared blocks such as RSCE, DRVSW, SSTU and GETP, so
// each sets the words it depends on before calling.
class RateTest : public EpPointTest {
 protected:
  void SetUp() override {
    EpPointTest::SetUp();
    model.addTable({0.0});
  }
  std::int32_t rateOf(int mat) {
    // Starts at -1, which is neither expected answer, so a call that leaves the result unwritten
    // fails the comparison.
    std::int32_t r = -1;
    RATMAT(mat, model.MATREC(), model.TABDAT(), model.TABDIR(), r);
    return r;
  }
  // A flow-stress table (model 2) with 2 strains, nr rates, 1 temperature.
  int tableMaterial(int nr, const std::vector<double>& values) {
    // Table layout: strains, rates 1 to nr, one temperature, then the stresses with strain running
    // fastest. With nr = 2, {100, 120, 100, 121} means 100 and 120 at the first rate, 100 and 121
    // at the second.
    std::vector<double> words{0.0, 1.0};
    for (int j = 0; j < nr; ++j) words.push_back(j + 1.0);
    words.push_back(20.0);
    words.insert(words.end(), values.begin(), values.end());
    const int t = model.addTable(words);
    const int mm = model.addMaterial();
    // Words 13 to 15 hold the counts of strains, rates and temperatures, and must match the
    // table's layout; word 16 is the table number.
    model.word(mm, 12) = 2, model.word(mm, 13) = 2, model.word(mm, 14) = nr;
    model.word(mm, 15) = 1, model.word(mm, 16) = t;
    return mm;
  }
  int analytic(double flow, double w15, double w16 = 0.0) {
    const int mm = model.addMaterial();
    // Word 15 is the rate exponent for the power law, whereas a table material keeps its
    // temperature count there. The model 10 case puts its exponent in word 16 instead.
    model.word(mm, 12) = flow, model.word(mm, 15) = w15, model.word(mm, 16) = w16;
    return mm;
  }
};

TEST_F(RateTest, MaterialsAreRateDependentByModelAndData) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    int mat;
    std::int32_t expect;
  } cases[] = {
      {"table, one rate", tableMaterial(1, {100, 120}), 0},
      {"table, equal rows", tableMaterial(2, {100, 120, 100, 120}), 0},
      {"table, one differing value", tableMaterial(2, {100, 120, 100, 121}), 1},
      {"table, NaN", tableMaterial(2, {100, 120, nan, 120}), 1},
      {"power law m = 0", analytic(1, 0.0), 0},
      {"power law m > 0", analytic(1, 0.1), 1},
      {"power law m < 0", analytic(1, -0.1), 0},
      {"model 9", analytic(9, 0.2), 1},
      {"model 10", analytic(10, 0.0, 0.3), 1},
      {"model 0 with an exponent", analytic(0, 0.3), 0},
      {"user model", analytic(-2, 0.0), 1},
      {"model 12", analytic(12, 0.0), 1},
  };
  for (const Case& c : cases) EXPECT_EQ(rateOf(c.mat), c.expect) << c.what;
  // Material 5 is the power law with m > 0, which would give 1; a result preset to 10 must survive
  // the call.
  std::int32_t forced = 10;
  RATMAT(cases[5].mat, model.MATREC(), model.TABDAT(), model.TABDIR(), forced);
  EXPECT_EQ(forced, 10);
}

TEST_F(RateTest, MixtureIsRateDependentWhenAnyPhaseIs) {
  const int a = analytic(1, 0.0), b = analytic(1, 0.2);
  auto mixture = [&](std::vector<double> phases) {
    const int t = model.addTable(phases);
    const int mm = model.addMaterial();
    // Word 94 is the phase count and word 95 the table listing the phases' material numbers. In
    // the {a, b} mixture the dependent phase comes last, so stopping after the first would miss
    // it.
    model.word(mm, 94) = static_cast<double>(phases.size()), model.word(mm, 95) = t;
    return mm;
  };
  EXPECT_EQ(rateOf(mixture({double(a), double(a)})), 0);
  EXPECT_EQ(rateOf(mixture({double(a), double(b)})), 1);
}

TEST_F(RateTest, ScanSetsTheRunFlagOnceAndOnlyForDeformingObjects) {
  const int indep = analytic(1, 0.0), dep = analytic(1, 0.2);
  // Object o starts at element o, so object 1 has the independent material and objects 2 and 3 the
  // dependent one.
  std::vector<std::int32_t> objtbl(3 * kObjRowLength, 0), elmmat{indep, dep, dep};
  View<std::int32_t> O(objtbl.data(), 1, static_cast<std::int64_t>(objtbl.size()));
  View<std::int32_t> E(elmmat.data(), 1, 3);
  RSCE = {};
  RSCE.NUMOBJ() = 3;
  for (int o = 1; o <= 3; ++o) objWord(O, o, kObjState) = 1, objWord(O, o, kObjFirstElem) = o;
  objWord(O, 1, kObjType) = kPlastic;
  objWord(O, 2, kObjType) = kElastic;  // never examined
  objWord(O, 3, kObjType) = kElastoPlastic;
  objWord(O, 3, kObjState) = 0;  // not active
  RATCHK(model.MATREC(), model.TABDAT(), model.TABDIR(), O, E);
  EXPECT_EQ(DRVSW.ICNVR2, 0);
  objWord(O, 3, kObjState) = 1;
  RATCHK(model.MATREC(), model.TABDAT(), model.TABDIR(), O, E);
  EXPECT_EQ(DRVSW.ICNVR2, 1);
  objWord(O, 3, kObjType) = kRigid;
  RATCHK(model.MATREC(), model.TABDAT(), model.TABDIR(), O, E);
  EXPECT_EQ(DRVSW.ICNVR2, 1);  // stays set
  // Object 3 is active, deforming and rate dependent again, so the scan would raise the cleared
  // flag if ICNVAR were not 10.
  DRVSW = {};
  DRVSW.ICNVAR = 10;  // "KAL_RAT.DAT"
  objWord(O, 3, kObjType) = kElastoPlastic;
  RATCHK(model.MATREC(), model.TABDAT(), model.TABDIR(), O, E);
  EXPECT_EQ(DRVSW.ICNVR2, 0);
  EXPECT_EQ(DRVSW.ICNVAR, 10);
}

// At a constant deviatoric strain rate the stress settles on the rate law
// s = K rate^m + Y, and the point reports the plastic strain rate.
TEST_F(RateTest, StressAtConstantStrainRateEqualsTheRateLaw) {
  const double K = 100.0, mexp = 0.1, Y = 150.0;
  model.word(m, 12) = 1;
  // A zero second coefficient removes the strain dependence, so the target stress stays fixed
  // while strain accumulates. At rate 1 it is 100 + 150 = 250.
  model.coef(m, 1) = K, model.coef(m, 2) = 0.0, model.coef(m, 3) = mexp, model.coef(m, 4) = Y;
  DRVSW.ICNVAR = 1;
  const Return rate = [](EpPoint& a) { EPRETR(a); };
  for (double r : {0.01, 1.0, 30.0}) {
    const double dt = 2e-4 / r;  // strain 2e-4 per step
    SSTU.DTSTEP(1) = dt;
    PointState s;
    const double de[4] = {r * dt, -0.5 * r * dt, -0.5 * r * dt, 0.0};  // equivalent rate r
    PointOut o;
    // Sixty steps of 2e-4 add up to a strain of 0.012 at each rate, enough for the elastic
    // transient to die out before the stress is compared.
    for (int i = 0; i < 60; ++i) o = call(rate, s, de);
    const double* x = s.stress;
    const double q =
        std::sqrt(0.5 * ((x[0] - x[1]) * (x[0] - x[1]) + (x[1] - x[2]) * (x[1] - x[2]) +
                         (x[0] - x[2]) * (x[0] - x[2])));
    const double law = K * std::pow(r, mexp) + Y;
    EXPECT_NEAR(q, law, 2e-4 * law) << r;
    EXPECT_NEAR(o.rate, r, 1e-2 * r) << r;
  }
}

TEST_F(RateTest, PerfectPlasticityIsTheExactRadialReturn) {
  model.word(m, 12) = 1;
  model.coef(m, 1) = 0.0, model.coef(m, 4) = kS0;  // s = Y at every strain and rate
  const Return rate = [](EpPoint& a) { EPRETR(a); };
  for (int geo : {1, 4}) {
    GETP.IGEOTP = geo;
    PointState s;
    const double de[4] = {4e-3, -2e-3, -2e-3, 1e-3};
    const PointOut o = call(rate, s, de);
    const double* x = s.stress;
    // The shear increment is nonzero here, so the equivalent stress needs the 3 x[3]^2 term that
    // the previous test could omit.
    const double q =
        std::sqrt(0.5 * ((x[0] - x[1]) * (x[0] - x[1]) + (x[1] - x[2]) * (x[1] - x[2]) +
                         (x[0] - x[2]) * (x[0] - x[2])) +
                  3 * x[3] * x[3]);
    EXPECT_NEAR(q, kS0, 1e-9 * kS0) << geo;
    // Plastic flow keeps the volume, so the three normal plastic increments cancel to rounding.
    EXPECT_NEAR(o.dplas[0] + o.dplas[1] + o.dplas[2], 0.0, 1e-18) << geo;
    EXPECT_GT(s.eps, 0.0) << geo;
    if (geo == 4) {
      EXPECT_EQ(s.stress[2], 0.0);
    }
  }
  // A trial exactly on the yield surface is elastic.
  GETP.IGEOTP = 1;
  PointState s;
  // Lateral strains of -kNu e leave a single axial stress, kE e = kS0, so the trial's equivalent
  // stress equals the yield stress and no plastic strain may appear.
  const double e = kS0 / kE, de[4] = {e, -kNu * e, -kNu * e, 0.0};
  const PointOut o = call(rate, s, de);
  EXPECT_EQ(s.eps, 0.0);
  EXPECT_EQ(o.rate, 0.0);
}

}  // namespace
}  // namespace kal::test
