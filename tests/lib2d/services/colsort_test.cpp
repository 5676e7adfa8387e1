#include "lib2d/colsort.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "lib2d/units.h"

namespace kal {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

class StreamPoolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FSPOOL = {};
    setListingSink(&out);
  }
  void TearDown() override {
    setListingSink(nullptr);
    FSPOOL = {};
  }
  std::string out;
};

TEST_F(StreamPoolTest, LowestFreeNumberAndExhaustion) {
  int s = 0;
  FUT_ALLOC_FS(s, 0);
  EXPECT_EQ(s, 80);
  FUT_ALLOC_FS(s, 0);
  EXPECT_EQ(s, 81);
  FUT_FREE_FS(80, 0);
  FUT_ALLOC_FS(s, 0);
  EXPECT_EQ(s, 80);
  for (int k = 3; k <= 21; ++k) FUT_ALLOC_FS(s, 0);
  EXPECT_EQ(s, 100);
  s = -5;
  FUT_ALLOC_FS(s, 1);  // the 22nd call: every number in use
  EXPECT_EQ(s, -5);
  EXPECT_EQ(out, "");
}

TEST_F(StreamPoolTest, TraceLinesAndNumbersOutsideThePool) {
  int s = 0;
  FUT_ALLOC_FS(s, 1);
  FUT_FREE_FS(79, 1);
  FUT_FREE_FS(101, 1);
  FUT_FREE_FS(80, 1);
  EXPECT_EQ(out,
            " FUT_ALLOC_FS : Allocating stream           80\n"
            " FUT_FREE_FS : Freeing stream           80\n");
  FUT_ALLOC_FS(s, 0);
  EXPECT_EQ(s, 80);
}

std::vector<std::vector<int>> columns(const std::vector<int>& t, int lda, int ncol) {
  std::vector<std::vector<int>> c;
  for (int j = 0; j < ncol; ++j) c.emplace_back(t.begin() + j * lda, t.begin() + (j + 1) * lda);
  return c;
}

TEST(ColumnSort, IntegerColumnsByKeyRows) {
  struct Case {
    std::vector<int> table;
    int lda;
    int nkey;
    int ncol;
    std::vector<std::vector<int>> sorted;
  };
  const Case cases[] = {
      // Only the key rows decide what repeats.
      {{2, 1, 1, 5, 2, 1, 1, 3}, 2, 1, 4, {{1, 5}, {2, 1}}},
      // Final order by the last key row, ties by the rows before.
      {{2, 1, 1, 5, 2, 1, 1, 3}, 2, 2, 4, {{2, 1}, {1, 3}, {1, 5}}},
      {{3, 9, 1, 8, 2, 7, 1, 6}, 2, 1, 4, {{1, 8}, {2, 7}, {3, 9}}},  // first of a run stays
      {{4, 4, 4, 4}, 1, 1, 4, {{4}}},
      // Nothing is done for one column, NKEY below 1 or above LDA.
      {{5, 1}, 2, 1, 1, {{5, 1}}},
      {{2, 1, 1, 5}, 2, 0, 2, {{2, 1}, {1, 5}}},
      {{2, 1, 1, 5}, 2, 3, 2, {{2, 1}, {1, 5}}},
  };
  for (const Case& c : cases) {
    std::vector<int> t = c.table;
    int ncol = c.ncol;
    SRTCLI(t.data(), c.lda, c.nkey, ncol);
    EXPECT_EQ(ncol, static_cast<int>(c.sorted.size()));
    EXPECT_EQ(columns(t, c.lda, ncol), c.sorted);
  }
}

TEST(ColumnSort, RealColumnsWithNaN) {
  // Exchange passes on a NaN key: "not greater than or equal" exchanges whenever a NaN
  // takes part; the passes still end, and NaN columns are never repeats.
  std::vector<double> t = {3.0, 0.5, kNaN, 1.0, 1.5, 2.0, kNaN, 4.0, 1.5, 2.0};
  int ncol = 5;
  SRTCLR(t.data(), 2, 1, ncol);
  ASSERT_EQ(ncol, 5);
  const double second[] = {2.0, 4.0, 2.0, 1.0, 0.5};
  const double first[] = {1.5, kNaN, 1.5, kNaN, 3.0};
  for (int j = 0; j < 5; ++j) {
    EXPECT_EQ(t[2 * j + 1], second[j]) << j;
    if (std::isnan(first[j])) {
      EXPECT_TRUE(std::isnan(t[2 * j])) << j;
    } else {
      EXPECT_EQ(t[2 * j], first[j]) << j;
    }
  }
  std::vector<double> same = {kNaN, 1.0, kNaN, 1.0};
  ncol = 2;
  SRTCLR(same.data(), 2, 2, ncol);
  EXPECT_EQ(ncol, 2);

  std::vector<double> r = {2.0, 0.0, -1.0, 9.0, 2.0, 0.0, -0.0, 1.0};
  ncol = 4;
  SRTCLR(r.data(), 2, 2, ncol);
  EXPECT_EQ(ncol, 3);
  EXPECT_EQ(r[0], 2.0);
  EXPECT_EQ(r[1], 0.0);
  EXPECT_EQ(r[2], 0.0);  // -0.0 with row 2 = 1
  EXPECT_EQ(r[3], 1.0);
  EXPECT_EQ(r[4], -1.0);
  EXPECT_EQ(r[5], 9.0);
}

TEST(Ranges, RowMinimumMaximum) {
  const double t[] = {1.0, 10.0, kNaN, -4.0, 3.0, 7.5};  // LDA 2, 3 columns
  double lo = 0.0, hi = 0.0;
  ROWMNX(t, 2, 3, 2, lo, hi, 1);
  EXPECT_EQ(lo, -4.0);
  EXPECT_EQ(hi, 10.0);
  ROWMNX(t, 2, 3, 1, lo, hi, 1);  // the NaN changes nothing
  EXPECT_EQ(lo, 1.0);
  EXPECT_EQ(hi, 3.0);
  ROWMNX(t, 2, 3, 2, lo, hi, 0);  // continues from the incoming values
  EXPECT_EQ(lo, -4.0);
  EXPECT_EQ(hi, 10.0);
  ROWMNX(t, 2, 0, 1, lo, hi, 1);
  EXPECT_EQ(lo, 1e20);
  EXPECT_EQ(hi, -1e20);
}

TEST(Ranges, VectorLengths) {
  double lo = 0.0, hi = 0.0;
  const double v2[] = {3.0, 4.0, 0.0, 0.0};
  VLNMNX(v2, 2, 2, 0, lo, hi, 1);
  EXPECT_EQ(lo, 0.0);
  EXPECT_EQ(hi, 5.0);

  const double v3[] = {1.0, 2.0, 2.0, 2.0, 3.0, 6.0};
  VLNMNX(v3, 3, 2, 0, lo, hi, 1);
  EXPECT_EQ(lo, 3.0);
  EXPECT_EQ(hi, 7.0);

  // Without reset the results of an earlier call take part as lengths.
  const double a[] = {3.0, 4.0};
  const double b[] = {1.0, 0.0};
  VLNMNX(a, 2, 1, 0, lo, hi, 1);
  VLNMNX(b, 2, 1, 0, lo, hi, 0);
  EXPECT_EQ(lo, 1.0);
  EXPECT_EQ(hi, 5.0);
  const double c[] = {0.0, 2.0};
  VLNMNX(c, 2, 1, 0, lo, hi, 0);
  EXPECT_EQ(lo, 1.0);
  EXPECT_EQ(hi, 5.0);

  // Another dimension reads no vector.
  lo = 2.0;
  hi = 3.0;
  VLNMNX(nullptr, 4, 5, 0, lo, hi, 0);
  EXPECT_EQ(lo, 2.0);
  EXPECT_EQ(hi, 3.0);
}

TEST(Arcs, SweepDegreesAndRadians) {
  double recs[12] = {2.0, 0, 0, 0, 0, 90.0, 1.0, 0, 0, 0, 0, 45.0};
  DEG2RD(recs, 2);
  EXPECT_DOUBLE_EQ(recs[5], M_PI / 2);
  EXPECT_EQ(recs[11], 0.0);  // not an arc
  RD2DEG(recs, 1);
  EXPECT_NEAR(recs[5], 90.0, 1e-12);
  double one[6] = {2.0, 0, 0, 0, 0, 1.0};
  DEG2RD(one, 0);
  EXPECT_EQ(one[5], 1.0);
}

TEST(ByteOrder, SwapNeeded) {
  struct Case {
    int code;
    int flag;
  };
  for (const Case& c : {Case{0, 1}, Case{1, 1}, Case{2, 0}, Case{3, 0}, Case{4, 0}, Case{-1, 0}}) {
    int flag = -1;
    SWPNED(c.code, flag);
    EXPECT_EQ(flag, c.flag) << c.code;
  }
}

}  // namespace
}  // namespace kal
