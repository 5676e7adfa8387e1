// Grain sizes of the size row: static growth d^3 - d0^3 = K t of a single-phase material
// (constant K and K over temperature and strain rate), exact and the same in any number of
// steps; the particle size of a precipitate phase from its fraction and from the volume the
// step's transformations moved; the unrecognised size type.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fem2d/phases/grain_size.h"
#include "lib2d/format.h"
#include "tests/fem2d/phases/grain_fixture.h"
#include "tests/support/listing.h"
#include "tests/support/scratch.h"

namespace kal::test {
namespace {

class GrainSizeTest : public ListingTest {};

// Steps of lengths `steps` of a one-element model of material 1 (type 1) from the size d0.
double grown(GrainModel& g, double d0, const std::vector<double>& steps) {
  g.size(1) = d0;
  for (double dt : steps) GRSIZE(g.sizeArgs(dt));
  return g.size(1);
}

TEST_F(GrainSizeTest, StaticGrowthFollowsTheCubeLawInAnyNumberOfSteps) {
  const double K = 2.5e3, d0 = 20.0, t = 10.0;
  GrainModel g(1, 1);
  g.word(1, kSizeModel) = 1;
  g.word(1, kGrowthTable) = g.addTable({1, 0, 0, K});
  g.rows();
  const double exact = std::cbrt(d0 * d0 * d0 + K * t);
  const std::vector<std::vector<double>> histories = {
      {t}, std::vector<double>(10, t / 10), {1.0, 4.0, 0.5, 2.5, 2.0}};
  for (const auto& h : histories) {
    SCOPED_TRACE(h.size());
    // The exponent is 1/3 in single precision (0.33333334): each step is off by about
    // 1e-8 ln(d^3) of d, 1e-7 here.
    EXPECT_NEAR(grown(g, d0, h), exact, 1e-6 * exact);
  }
  // K 0 (or below) leaves the size as it is.
  g.tables[0][3] = 0.0;
  EXPECT_EQ(grown(g, d0, {t}), d0);
}

// Kind 5: K over (temperature, strain rate). A strain rate at or below the object's
// limiting rate reads K at the rate 0.
TEST_F(GrainSizeTest, GrowthRateTableOverTemperatureAndStrainRate) {
  GrainModel g(1, 1);
  g.word(1, kSizeModel) = 1;
  // NX = 2 temperatures, NY = 2 rates, values with the temperature running fastest.
  const int grid = g.addTable({0.0, 1000.0, 0.0, 1.0, 0.0, 1000.0, 4000.0, 5000.0});
  g.word(1, kGrowthTable) = g.addTable({1, double(grid), 5, 2, 2});
  g.rows();
  g.T.assign(g.T.size(), 500.0);
  g.rate[0] = 0.5;
  g.objrec[2] = 0.1;  // limiting strain rate
  const double K = 500.0 + 0.5 * (4500.0 - 500.0);
  EXPECT_NEAR(grown(g, 10.0, {2.0}), std::cbrt(1000.0 + 2.0 * K), 1e-6 * 18.2);
  g.objrec[2] = 0.5;  // the element's rate does not exceed it
  EXPECT_NEAR(grown(g, 10.0, {2.0}), std::cbrt(1000.0 + 2.0 * 500.0), 1e-6 * 12.6);
}

// A size type outside 1..6 anywhere in the run: the line, and no size changes in that step.
TEST_F(GrainSizeTest, UnrecognisedSizeTypeLeavesTheStep) {
  GrainModel g(2, 1);
  g.word(1, kSizeModel) = 1;
  g.word(1, kGrowthTable) = g.addTable({1, 0, 0, 100.0});
  g.word(2, kSizeModel) = 7;
  g.rows();
  EXPECT_EQ(grown(g, 10.0, {1.0}), 10.0);
  const FmtArg line[2] = {"ERROR:Unrecognised SIZEMD type:", 7};
  EXPECT_NE(listing.find(freeLine(line)), std::string::npos) << listing;
}

// The row holds a block per material with a size type: types 2 and 3 three words, 4 two,
// 5 four, 1 and 6 one. The size of type 1 is the last word of its block.
TEST_F(GrainSizeTest, BlocksOfTheSizeRow) {
  GrainModel g(4, 1);
  g.word(1, kSizeModel) = 3, g.word(2, kSizeModel) = 1, g.word(4, kSizeModel) = 5;
  g.prtRow = 8;
  g.rows();
  std::vector<std::int32_t> P;
  ASSERT_TRUE(sizeRowLayout(g.sizeArgs(1.0), P));
  EXPECT_EQ(P, (std::vector<std::int32_t>{0, 3, 4, 0, 8}));
  // A row shorter than the blocks is a damaged model.
  g.prtRow = 7;
  g.rows();
  ScratchDir scratch;
  EXPECT_THROW(sizeRowLayout(g.sizeArgs(1.0), P), ProcessEnd);
  EXPECT_NE(listing.find("need 8 values per element"), std::string::npos) << listing;
}

// A precipitate phase (type 6) of a mixture: with a reference size d = d_ref (f / 0.01)^(1/3);
// without one the size follows the volume the transformations of the step moved, product
// and parent factors in pair order.
TEST_F(GrainSizeTest, PrecipitateSizeFollowsItsFraction) {
  GrainModel g(3, 1);
  g.mixture({2, 3});
  g.word(3, kSizeModel) = 6;
  g.word(3, kReferenceTable) = g.addTable({0.0, 0.0, 10.0});
  g.rows();
  g.fraction(3) = 0.08;
  // 10 8^0.33333 (single precision), close to 20.
  EXPECT_NEAR(grown(g, 1.0, {1.0}), 19.99986267, 1e-7);
  g.tables[1][2] = 0.0;  // no reference size
  // Phase 3 gains 0.02 from phase 2 (transformation 1) and gives 0.01 back (2).
  g.pair(2, 3, 1) = 1, g.pair(2, 3, 31) = 1;
  g.pair(3, 2, 1) = 2, g.pair(3, 2, 31) = 2;
  g.inc = {0.02, 0.01};
  const double F = 0.08;
  const double d = 5.0 * std::pow(F / (F - 0.02), 0.33333) * std::pow(F / (F + 0.01), 0.33333);
  EXPECT_NEAR(grown(g, 5.0, {1.0}), d, 1e-5);
  // A phase that appears in the step (all of its volume moved in by the step) keeps its size
  // rather than growing without bound.
  g.inc = {0.08, 0.0};
  EXPECT_EQ(grown(g, 5.0, {1.0}), 5.0);
}

}  // namespace
}  // namespace kal::test
