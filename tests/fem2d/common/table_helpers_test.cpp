#include "fem2d/common/table_helpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "lib2d/units.h"

namespace kal {
namespace {

TEST(TableHelpers, TabintCases) {
  const std::vector<double> rising = {0, 10, 1, 20, 2, 40};
  const std::vector<double> step = {0, 0, 1, 5, 1, 7, 2, 9};
  const std::vector<double> single = {3, 42};
  struct Case {
    const std::vector<double>* table;
    double x, y;
  };
  const Case cases[] = {
      {&rising, -1.0, 0.0},  {&rising, 0.0, 10.0}, {&rising, 0.5, 15.0},   {&rising, 1.0, 20.0},
      {&rising, 1.5, 30.0},  {&rising, 2.0, 40.0}, {&rising, 3.0, 60.0},   {&step, 1.0, 7.0},
      {&step, 0.999, 4.995}, {&step, 1.5, 8.0},    {&single, -1e30, 42.0}, {&single, 1e30, 42.0},
  };
  for (const Case& c : cases) {
    double y = -123.0;
    const std::int32_t n = static_cast<std::int32_t>(c.table->size() / 2);
    TABINT(y, c.x, c.table->data(), n);
    EXPECT_DOUBLE_EQ(y, c.y) << "x = " << c.x << ", n = " << n;
  }
  double y = 0.0;
  TABINT(y, 0.999, step.data(), 4);
  EXPECT_LT(y, 5.0);
  TABINT(y, std::numeric_limits<double>::quiet_NaN(), rising.data(), 3);
  EXPECT_TRUE(std::isnan(y));
}

TEST(TableHelpers, TabcolCases) {
  // Rows of 3 values: x, a, b.
  std::vector<double> table = {0, 10, 100, 1, 20, 300, 2, 40, 700};
  const std::vector<double> before = table;
  struct Case {
    std::int32_t k, nc, n;
    double x, y;
  };
  const Case cases[] = {
      {2, 3, 3, 0.5, 15.0},   {3, 3, 3, 0.5, 200.0}, {2, 3, 3, -1.0, 0.0},
      {3, 3, 3, 3.0, 1100.0}, {3, 3, 3, 1.0, 300.0}, {1, 3, 3, 1.5, 1.5},
      {2, 1, 3, 0.5, 0.0},    {4, 3, 3, 0.5, 0.0},   {3, 3, 1, 5.0, 100.0},
  };
  for (const Case& c : cases) {
    double y = -123.0;
    std::int32_t k = c.k, nc = c.nc, n = c.n;
    TABCOL(y, k, c.x, nc, table.data(), n);
    EXPECT_DOUBLE_EQ(y, c.y) << "k = " << c.k << ", nc = " << c.nc << ", x = " << c.x;
    EXPECT_EQ(nc, c.nc);
  }
  // nc = 1 or k = nc + 1 does not read the table at all.
  double y = -1.0;
  TABCOL(y, 2, 0.5, 1, nullptr, 3);
  EXPECT_EQ(y, 0.0);
  TABCOL(y, 4, 0.5, 3, nullptr, 3);
  EXPECT_EQ(y, 0.0);
  EXPECT_EQ(table, before);
}

TEST(TableHelpers, ScatterAndNegatedGather) {
  const std::vector<std::int32_t> map = {3, 0, 1};
  const std::vector<double> src = {1.5, 2.5, 3.5};
  std::vector<double> dst = {9, 9, 9, 9};
  VSCAT(map.data(), src.data(), dst.data(), 99, 3);
  EXPECT_EQ(dst, (std::vector<double>{3.5, 9, 1.5, 9}));

  const std::vector<double> longer = {10, 20, 30};
  std::vector<double> g = {1, 2, 3};
  VGATNG(longer.data(), map.data(), g.data(), 3, 1);
  EXPECT_EQ(g, (std::vector<double>{-30, 2, -10}));  // map 0 keeps its old value in mode 1
  VGATNG(longer.data(), map.data(), g.data(), 3, 2);
  EXPECT_EQ(g, (std::vector<double>{-60, 2, -20}));

  const std::vector<std::int32_t> none = {0, 0, 0};
  std::vector<double> d2 = {4, 5, 6}, g2 = {7, 8, 9};
  VSCAT(none.data(), src.data(), d2.data(), 3, 3);
  VGATNG(longer.data(), none.data(), g2.data(), 3, 1);
  VGATNG(longer.data(), none.data(), g2.data(), 3, 0);
  EXPECT_EQ(d2, (std::vector<double>{4, 5, 6}));
  EXPECT_EQ(g2, (std::vector<double>{7, 8, 9}));
}

TEST(TableHelpers, Izero) {
  std::vector<std::int32_t> a = {1, 2, 3, 4};
  IZERO(a.data(), 0);
  IZERO(a.data(), -2);
  EXPECT_EQ(a, (std::vector<std::int32_t>{1, 2, 3, 4}));
  IZERO(a.data(), 3);
  EXPECT_EQ(a, (std::vector<std::int32_t>{0, 0, 0, 4}));
}

TEST(TableHelpers, ErrmsgCases) {
  struct Case {
    std::int32_t code;
    std::string text;  // "" for nothing printed
  };
  const Case cases[] = {
      {0, ""},
      {999, ""},
      {-101, ""},
      {101, "Direct-Access Sequential File Open Failed"},
      {113, "File Header Output Error"},
      {106, "Result sets exceeding limit (500)"},
  };
  for (const Case& c : cases) {
    std::string out;
    setListingSink(&out);
    ERRMSG(c.code);
    setListingSink(nullptr);
    if (c.text.empty()) {
      EXPECT_EQ(out, "") << c.code;
    } else {
      std::string field = c.text;
      field.resize(50, ' ');
      EXPECT_EQ(out, "\n E" + std::to_string(c.code) + ": " + field + "\n\n") << c.code;
    }
  }
}

}  // namespace
}  // namespace kal
