// Tabulated flow stress: logarithmic (IDNFLW) and linear (FLWTB3) tables, the
// rate-dependence record, the interpolation stop and model 6.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "fem2d/material/flow_stress.h"
#include "material_fixture.h"

namespace kal::test {
namespace {

class FlowTableTest : public MaterialTest {
 protected:
  void SetUp() override {
    MaterialTest::SetUp();
    for (int o = 1; o <= FlowRateRecord::kObjects; ++o) FLWRAT.IFLRAT(o) = 1;  // as at run start
    FLWRAT.IFLOBJ = 1;
  }
  // A material of model `mdl` with a table over the axes, values f(e, r, T).
  int tableMaterial(int mdl, const std::vector<double>& es, const std::vector<double>& rs,
                    const std::vector<double>& ts,
                    const std::function<double(double, double, double)>& f) {
    std::vector<double> w = es;
    w.insert(w.end(), rs.begin(), rs.end());
    w.insert(w.end(), ts.begin(), ts.end());
    for (double T : ts)
      for (double r : rs)
        for (double e : es) w.push_back(f(e, r, T));
    const int t = model.addTable(w);
    const int m = model.addMaterial();
    model.word(m, 12) = mdl;
    model.coef(m, 1) = static_cast<double>(es.size());
    model.coef(m, 2) = static_cast<double>(rs.size());
    model.coef(m, 3) = static_cast<double>(ts.size());
    model.coef(m, 4) = t;
    return m;
  }
  struct Out {
    double s, dsde, dsdr;
  };
  Out flow(int m, double e, double r, double T, double ratlim = 0.001) {
    MATCUR.CURMAT = m;
    Out o{};
    FLWCHK(o.s, o.dsde, o.dsdr, e, r, T, ratlim, model.TABDAT(), model.TABDIR(), model.MATREC());
    return o;
  }
  MaterialModel model;
};

TEST_F(FlowTableTest, PowerLawTableIsReproducedWithItsSlopes) {
  const double n = 0.2, mm = 0.12;
  auto law = [&](double e, double r, double T) {
    return (200.0 - 0.1 * T) * std::pow(e, n) * std::pow(r, mm);
  };
  const int m = tableMaterial(2, {0.05, 0.1, 0.5, 1.0}, {0.1, 1.0, 10.0}, {20.0, 1000.0}, law);
  struct Point {
    double e, r, T;
  };
  for (const Point& p :
       {Point{0.3, 2.0, 500.0}, Point{0.07, 0.5, 20.0}, Point{0.8, 9.0, 999.0},
        Point{1.6, 3.0, 400.0} /* beyond the last strain: power law of the last interval */}) {
    SCOPED_TRACE(p.e);
    const Out o = flow(m, p.e, p.r, p.T);
    const double s = law(p.e, p.r, p.T);
    EXPECT_NEAR(o.s, s, 1e-12 * s);
    EXPECT_NEAR(o.dsde, n * s / p.e, 1e-11 * s / p.e);
    EXPECT_NEAR(o.dsdr, mm * s / p.r, 1e-11 * s / p.r);
  }
  EXPECT_EQ(FLWRAT.IFLCHK(1), 1);
  EXPECT_EQ(FLWRAT.IFLRAT(1), 1);
  // A rate below the limit: slopes of both variables are dropped.
  const Out low = flow(m, 0.3, 0.0001, 500.0, 0.001);
  EXPECT_NEAR(low.s, law(0.3, 0.001, 500.0), 1e-12 * low.s);
  EXPECT_EQ(low.dsde, 0.0);
  EXPECT_EQ(low.dsdr, 0.0);
  // A strain below the first point lies on the straight line of the first interval.
  const Out first = flow(m, 0.02, 1.0, 20.0);
  const double s5 = law(0.05, 1.0, 20.0), s10 = law(0.1, 1.0, 20.0);
  EXPECT_NEAR(first.s, s5 + (s10 - s5) / 0.05 * (0.02 - 0.05), 1e-9);
  EXPECT_NEAR(first.dsde, (s10 - s5) / 0.05, 1e-9);
}

TEST_F(FlowTableTest, RateIndependentTableIsExaminedOncePerObject) {
  auto hard = [](double e, double, double T) { return (300.0 - 0.1 * T) * std::pow(e, 0.25); };
  const int flat = tableMaterial(2, {0.1, 0.5, 1.0}, {0.1, 1.0, 10.0}, {20.0, 800.0}, hard);
  const int rated = tableMaterial(
      2, {0.1, 0.5, 1.0}, {0.1, 1.0, 10.0}, {20.0, 800.0},
      [](double e, double r, double) { return 100 * std::pow(e, 0.2) * std::pow(r, 0.1); });
  FLWRAT.IFLOBJ = 3;
  const Out o = flow(flat, 0.3, 5.0, 400.0);
  EXPECT_EQ(FLWRAT.IFLCHK(3), 1);
  EXPECT_EQ(FLWRAT.IFLRAT(3), 0);
  EXPECT_EQ(o.dsdr, 0.0);
  EXPECT_NEAR(o.s, hard(0.3, 0, 400.0), 1e-9 * o.s);
  EXPECT_NEAR(o.dsde, 0.25 * o.s / 0.3, 1e-9 * o.s);
  // Another object keeps its own decision.
  FLWRAT.IFLOBJ = 4;
  EXPECT_GT(flow(rated, 0.3, 5.0, 400.0).dsdr, 0.0);
  EXPECT_EQ(FLWRAT.IFLRAT(4), 1);
  // An object number outside the record: the warning, and the table as stored.
  FLWRAT.IFLOBJ = 201;
  EXPECT_GT(flow(rated, 0.3, 5.0, 400.0).dsdr, 0.0);
  EXPECT_EQ(lines(), std::vector<std::string>{"** WARNING: IDNFLW CHECK FAILURE "});
}

TEST_F(FlowTableTest, NonPositiveValueInTheLogarithmicRuleStopsTheRun) {
  const int m =
      tableMaterial(2, {0.1, 0.5}, {0.1, 1.0}, {20.0, 800.0},
                    [](double e, double r, double T) { return T > 500 ? -1.0 : 100 * e * r; });
  ScratchDir dir;
  try {
    flow(m, 0.3, 0.5, 700.0);
    FAIL() << "no stop";
  } catch (const ProcessEnd& end) {
    EXPECT_EQ(end.code, 0);
  }
  EXPECT_EQ(STOPC.ISTCOD, 1006);
  EXPECT_NE(listing.find("Zero or negative value in log interpolation."), std::string::npos);
  EXPECT_NE(listing.find("Check your flow stress material properties."), std::string::npos);
}

TEST_F(FlowTableTest, LinearTableIsExactForBilinearData) {
  auto f = [](double e, double r, double T) { return 100 + 50 * e + 3 * r + 0.1 * T + 2 * e * r; };
  const int m = tableMaterial(3, {0.0, 0.5, 1.0}, {0.0, 1.0, 10.0}, {0.0, 1000.0}, f);
  for (double e : {0.2, 0.75, 1.5}) {
    const Out o = flow(m, e, 4.0, 250.0);
    EXPECT_NEAR(o.s, f(e, 4.0, 250.0), 1e-10);
    EXPECT_NEAR(o.dsde, 50 + 2 * 4.0, 1e-10);
    EXPECT_NEAR(o.dsdr, 3 + 2 * e, 1e-10);
  }
  // Model 8: the second axis is the element's mean state value; no rate slope.
  model.word(m, 12) = 8;
  MATCUR.ELMXVL = 2.0;
  const Out o8 = flow(m, 0.2, 4.0, 250.0);
  EXPECT_NEAR(o8.s, f(0.2, 2.0, 250.0), 1e-10);
  EXPECT_EQ(o8.dsdr, 0.0);
  // Model 7: the logarithmic rules over the state value.
  const int m7 = tableMaterial(7, {0.1, 1.0}, {1.0, 4.0}, {20.0},
                               [](double e, double x, double) { return 10 * e * x; });
  MATCUR.ELMXVL = 2.0;
  const Out o7 = flow(m7, 0.5, 99.0, 20.0);
  EXPECT_NEAR(o7.s, 10 * 0.5 * 2.0, 1e-10);
  EXPECT_EQ(o7.dsdr, 0.0);
}

TEST_F(FlowTableTest, YieldStressPlusLinearHardening) {
  const int m = model.addMaterial();
  model.word(m, 12) = 6;
  model.coef(m, 3) = 100.0;
  model.coef(m, 5) = 500.0;
  MATCUR.EPMODL = 0;
  Out o = flow(m, 0.1, 1.0, 20.0);
  EXPECT_DOUBLE_EQ(o.s, 150.0);
  EXPECT_DOUBLE_EQ(o.dsde, 500.0);
  EXPECT_EQ(o.dsdr, 0.0);
  MATCUR.EPMODL = 1;
  EXPECT_DOUBLE_EQ(flow(m, 0.1, 1.0, 20.0).s, 100.0);
  // Kind 1: yield stress over temperature from a table (and the table after it).
  const int ty = model.addTable({0.0, 200.0, 1000.0, 100.0});
  model.addTable({0.0, 0.0});
  model.coef(m, 1) = 1.0;
  model.coef(m, 7) = ty;
  MATCUR.EPMODL = 0;
  o = flow(m, 0.1, 1.0, 500.0);
  EXPECT_DOUBLE_EQ(o.s, 150.0 + 50.0);
  // Kind 3: two-variable table over (temperature, state value).
  const int t2 = model.addTable({0.0, 1000.0, 0.0, 1.0, 100.0, 50.0, 300.0, 250.0});
  model.addTable({0.0, 0.0});
  model.coef(m, 1) = 3.0;
  model.coef(m, 3) = 2.0;
  model.coef(m, 4) = 2.0;
  model.coef(m, 7) = t2;
  MATCUR.ELMXVL = 0.5;
  EXPECT_DOUBLE_EQ(flow(m, 0.0, 1.0, 500.0).s, 0.25 * (100 + 50 + 300 + 250));
}

}  // namespace
}  // namespace kal::test
