#include "fem2d/common/table_helpers.h"

#include <gtest/gtest.h>

#include <array>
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

namespace kal {
namespace {

// A function that trilinear interpolation reproduces exactly inside every cell.
double trilinear(double x, double y, double z) {
  return 1.0 + 2.0 * x - 3.0 * y + 0.5 * z + 0.25 * x * y - 0.125 * x * z + 0.75 * y * z +
         0.0625 * x * y * z;
}

// The three-variable table of f over the axes (first variable fastest).
struct Table3 {
  std::vector<double> xa, ya, za, t;
  Table3(std::vector<double> x, std::vector<double> y, std::vector<double> z)
      : xa(std::move(x)), ya(std::move(y)), za(std::move(z)) {
    for (double zv : za)
      for (double yv : ya)
        for (double xv : xa) t.push_back(trilinear(xv, yv, zv));
  }
  double at(double x, double y, double z, std::int32_t mode = 1, double* v2 = nullptr) const {
    double v = 0.0, second = -7.0;
    TBLIN3(v, second, x, y, z, xa.data(), ya.data(), za.data(), t.data(),
           static_cast<std::int32_t>(xa.size()), static_cast<std::int32_t>(ya.size()),
           static_cast<std::int32_t>(za.size()), mode);
    if (v2 != nullptr) *v2 = second;
    return v;
  }
};

TEST(TableHelpers, ThreeVariableTableIsTrilinearInsideItsCells) {
  const Table3 T({0.0, 1.0, 3.0}, {-1.0, 2.0}, {10.0, 20.0, 40.0, 50.0});
  // Every grid point gives its tabulated value.
  for (double x : T.xa)
    for (double y : T.ya)
      for (double z : T.za) EXPECT_NEAR(T.at(x, y, z), trilinear(x, y, z), 1e-12) << x << y << z;
  // Points between the grid points, interior points of an axis included.
  for (const auto& p : std::vector<std::array<double, 3>>{
           {0.5, 0.0, 15.0}, {2.2, 1.7, 33.0}, {1.0, -0.5, 40.0}, {2.9, 1.99, 12.5}})
    EXPECT_NEAR(T.at(p[0], p[1], p[2]), trilinear(p[0], p[1], p[2]), 1e-12);
  // By hand in the cell [0, 1] x [-1, 2] x [10, 20] at its centre: the mean of the corners.
  double mean = 0.0;
  for (double x : {0.0, 1.0})
    for (double y : {-1.0, 2.0})
      for (double z : {10.0, 20.0}) mean += trilinear(x, y, z) / 8.0;
  EXPECT_NEAR(T.at(0.5, 0.5, 15.0), mean, 1e-12);
  EXPECT_NEAR(mean, 12.984375, 1e-12);
}

TEST(TableHelpers, ThreeVariableTableClampingAndReducedDimensions) {
  const Table3 T({0.0, 1.0}, {0.0, 2.0}, {0.0, 10.0});
  // X and Y below the first point are raised to it; beyond the last point the last cell
  // extrapolates; Z below its first point extrapolates from the first cell.
  EXPECT_NEAR(T.at(-5.0, -5.0, 4.0), trilinear(0.0, 0.0, 4.0), 1e-12);
  EXPECT_NEAR(T.at(3.0, 5.0, 4.0), trilinear(3.0, 5.0, 4.0), 1e-12);
  EXPECT_NEAR(T.at(0.5, 1.0, -10.0), trilinear(0.5, 1.0, -10.0), 1e-12);
  // Only Z varies: Z below the first point is clamped (the first value).
  const Table3 Z({0.0}, {0.0}, {0.0, 10.0});
  EXPECT_EQ(Z.at(0.0, 0.0, -10.0), trilinear(0.0, 0.0, 0.0));
  EXPECT_NEAR(Z.at(0.0, 0.0, 15.0), trilinear(0.0, 0.0, 15.0), 1e-12);
  // One point in Y and Z: a one-variable table along X.
  const Table3 X({0.0, 1.0, 2.0}, {1.0}, {5.0});
  EXPECT_NEAR(X.at(1.5, 99.0, -99.0), trilinear(1.5, 1.0, 5.0), 1e-12);
  // Y constant: (X, Z) varying, Z extrapolated below.
  const Table3 XZ({0.0, 1.0}, {1.0}, {0.0, 10.0});
  EXPECT_NEAR(XZ.at(0.25, 7.0, -5.0), trilinear(0.25, 1.0, -5.0), 1e-12);
  // All constant: the single value.
  const Table3 one({2.0}, {3.0}, {4.0});
  EXPECT_EQ(one.at(-1.0, 100.0, 0.0), trilinear(2.0, 3.0, 4.0));
}

TEST(TableHelpers, ThreeVariableTablePairInModeTwo) {
  Table3 T({0.0, 1.0}, {0.0, 2.0}, {0.0, 10.0});
  const std::size_t n = T.t.size();
  for (std::size_t i = 0; i < n; ++i) T.t.push_back(-3.0 * T.t[i]);  // the second table
  double v2 = 0.0;
  const double v = T.at(0.3, 1.1, 6.0, 2, &v2);
  EXPECT_NEAR(v, trilinear(0.3, 1.1, 6.0), 1e-12);
  EXPECT_NEAR(v2, -3.0 * v, 1e-12);
  T.at(0.3, 1.1, 6.0, 1, &v2);
  EXPECT_EQ(v2, -7.0);  // mode 1 leaves it as it was
  // The store form: table 2 holds the axes (2, 2, 2 points) and then the values.
  std::vector<double> dat = {99.0, 99.0};
  for (const auto* a : {&T.xa, &T.ya, &T.za, &T.t}) dat.insert(dat.end(), a->begin(), a->end());
  std::vector<std::int32_t> dir = {1, 0, 3, 0, static_cast<std::int32_t>(dat.size()) + 1, 0};
  EXPECT_NEAR(tableValue3(View<double>(dat.data(), 1, static_cast<std::int64_t>(dat.size())),
                          View<std::int32_t>(dir.data(), 1, 6), 2, 0.3, 1.1, 6.0, 2, 2, 2),
              v, 1e-15);
}

// The slope and the ordinate weights of a pairs table against its values: the slope is the
// central difference inside a cell and in the extrapolated ends; the weights of all ordinates
// sum to 1 and rebuild the value; a one-point table has slope 0 and weight 1 at its point.
TEST(TableHelpers, SlopeAndOrdinateWeightsOfAPairsTable) {
  std::vector<double> dat = {0.0, 2.0, 1.0, 5.0, 3.0, 4.0, 7.0};
  std::vector<std::int32_t> dir = {1, 0, 7, 0, 9, 0};
  const View<double> D(dat.data(), 1, 7);
  const View<std::int32_t> T(dir.data(), 1, 6);
  const double h = 1e-6;
  for (double x : {-0.5, 0.3, 1.7, 2.9, 4.0}) {
    SCOPED_TRACE(x);
    const double fd = (tableValue(D, T, 1, x + h) - tableValue(D, T, 1, x - h)) / (2 * h);
    EXPECT_NEAR(tableSlope(D, T, 1, x), fd, 1e-8);
    double sum = 0.0, value = 0.0;
    for (int k = 1; k <= 3; ++k) {
      const double wk = tableOrdinateWeight(D, T, 1, x, k);
      sum += wk, value += wk * dat[std::size_t(2 * k - 1)];
    }
    EXPECT_NEAR(sum, 1.0, 1e-12);
    EXPECT_NEAR(value, tableValue(D, T, 1, x), 1e-12);
  }
  EXPECT_EQ(tableSlope(D, T, 2, 3.0), 0.0);
  EXPECT_EQ(tableOrdinateWeight(D, T, 2, 3.0, 1), 1.0);
  EXPECT_EQ(tableOrdinateWeight(D, T, 2, 3.0, 2), 0.0);
}

}  // namespace
}  // namespace kal
