// Velocities to incremental displacements and back: the converted words, the divisor, a
// die that does not move by speed, and the guard against a zero time increment.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fem2d/common/blocks.h"
#include "fem2d/element/initial_stress.h"
#include "fem2d/element/plastic_stiffness.h"
#include "lib2d/process.h"
#include "lib2d/units.h"
#include "tests/support/scratch.h"

namespace kal {
namespace {

class SolutionVariableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RSCE = {};
    RSCE.NUMNP() = 2;
    RSCE.NUMBDY() = 2;
    SSTU = {};
    SSTU.DTSTEP(1) = 0.25;
    PLADRV = {};
    for (std::size_t i = 0; i < bndry.size(); ++i) bndry[i] = 1.0 + 0.5 * i;
    for (std::size_t i = 0; i < urz.size(); ++i) urz[i] = -3.0 + i;
    for (std::size_t i = 0; i < pair.size(); ++i) pair[i] = 7.0 + i;
    for (std::size_t i = 0; i < nod.size(); ++i) nod[i] = 0.1 * i;
    bndry[7] = 1.0;       // die 1 moves by speed: word 10 converted
    bndry[40 + 7] = 2.0;  // die 2 does not
    setListingSink(&listing);
  }
  void TearDown() override { setListingSink(nullptr); }
  void convert(int flag) {
    VDCONV(View<double>(bndry.data(), 40, 80), View<double>(urz.data(), 1, 10),
           View<double>(pair.data(), 20, 80), View<double>(nod.data(), 1, 4), 2, flag);
  }
  std::vector<double> bndry = std::vector<double>(80), urz = std::vector<double>(4 + 2 * 3);
  std::vector<double> pair = std::vector<double>(80), nod = std::vector<double>(4);
  std::string listing;
};

TEST_F(SolutionVariableTest, ConversionThereAndBackRestoresTheVelocities) {
  const auto b0 = bndry, u0 = urz, p0 = pair, n0 = nod;
  convert(0);
  EXPECT_EQ(PLADRV.DSPSCL, 4.0);
  EXPECT_EQ(bndry[9], 0.25 * b0[9]);         // die 1, word 10
  EXPECT_EQ(bndry[40 + 9], b0[40 + 9]);      // die 2, word 10 untouched
  EXPECT_EQ(bndry[40 + 20], 0.25 * b0[60]);  // word 21
  EXPECT_EQ(bndry[31], 0.25 * b0[31]);       // word 32
  EXPECT_EQ(urz[4 + 3 + 2], 0.25 * u0[9]);   // third value of die row 2
  EXPECT_EQ(pair[11], 0.25 * p0[11]);        // pair (1, 1)
  EXPECT_EQ(pair[20 + 11], 0.25 * p0[31]);   // pair (1, 2)
  EXPECT_EQ(pair[40 + 11], p0[51]);          // pair (2, 1) is not converted
  EXPECT_EQ(pair[60 + 11], 0.25 * p0[71]);   // pair (2, 2)
  EXPECT_EQ(nod[3], 0.25 * n0[3]);
  convert(1);
  EXPECT_EQ(PLADRV.DSPSCL, 1.0);
  for (std::size_t i = 0; i < bndry.size(); ++i) EXPECT_DOUBLE_EQ(bndry[i], b0[i]) << i;
  for (std::size_t i = 0; i < urz.size(); ++i) EXPECT_DOUBLE_EQ(urz[i], u0[i]) << i;
  for (std::size_t i = 0; i < pair.size(); ++i) EXPECT_DOUBLE_EQ(pair[i], p0[i]) << i;
  for (std::size_t i = 0; i < nod.size(); ++i) EXPECT_DOUBLE_EQ(nod[i], n0[i]) << i;
}

// A zero time increment would turn every increment into zero and back into infinities:
// the run stops with a message instead.
TEST_F(SolutionVariableTest, ZeroTimeIncrementStopsTheRun) {
  test::ScratchDir dir;  // the stop report of the error stop
  SSTU.DTSTEP(1) = 0.0;
  throwOnEnd();
  const auto u0 = urz;
  EXPECT_THROW(convert(1), ProcessEnd);
  EXPECT_NE(listing.find("does not allow incremental displacements"), std::string::npos) << listing;
  EXPECT_EQ(urz, u0);
  setEndHandler({});
}

}  // namespace
}  // namespace kal
