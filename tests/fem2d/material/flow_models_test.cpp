// Analytic flow-stress models: hand values for every model and case, derivatives
// against central finite differences.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>

#include "fem2d/common/run_stop.h"
#include "fem2d/material/flow_stress.h"
#include "material_fixture.h"
#include "tests/support/scratch.h"

namespace kal::test {
namespace {

struct Result {
  double s, dsde, dsdr, e;
};

class FlowModelTest : public MaterialTest {
 protected:
  void setModel(int model, std::initializer_list<double> coefs) {
    PTYP = {};
    PTYP.FLWMDL = model;
    int k = 2;
    for (double v : coefs) PTYP.FLWCOF(k++) = v;
  }
  Result eval(double e, double r, double T, double ratlim) {
    Result out{0.0, 0.0, 0.0, e};
    double dummy = 0.0;
    View<double> none(&dummy, 1, 1);
    FLWSTR(out.s, out.dsde, out.dsdr, out.e, r, T, ratlim, none, none, View<std::int32_t>());
    return out;
  }
  // Central differences of the flow stress in strain and rate.
  double fdE(double e, double r, double T, double ratlim) {
    const double h = 1e-6 * std::fabs(e);
    return (eval(e + h, r, T, ratlim).s - eval(e - h, r, T, ratlim).s) / (2 * h);
  }
  double fdR(double e, double r, double T, double ratlim) {
    const double h = 1e-6 * std::fabs(r);
    return (eval(e, r + h, T, ratlim).s - eval(e, r - h, T, ratlim).s) / (2 * h);
  }
  void expectSlopes(double e, double r, double T, double ratlim) {
    const Result x = eval(e, r, T, ratlim);
    EXPECT_NEAR(x.dsde, fdE(e, r, T, ratlim), 1e-5 * (std::fabs(x.dsde) + 1e-3))
        << "ds/de at " << e << ", " << r;
    EXPECT_NEAR(x.dsdr, fdR(e, r, T, ratlim), 1e-5 * (std::fabs(x.dsdr) + 1e-3))
        << "ds/dr at " << e << ", " << r;
  }
};

TEST_F(FlowModelTest, PowerLawCasesGiveHandValues) {
  struct Case {
    const char* name;
    double n, m, e, r, ratlim;
    int epeval;
    double s, dsde, dsdr;
  };
  const double tiny = 1.000000013351432e-10;
  const Case cases[] = {
      {"zero rate, n = m = 0", 0.0, 0.0, 0.5, 0.0, 0.0, 0, 110.0 + tiny, 0.0, 1e10},
      {"zero rate, n = m = 0, EP evaluation", 0.0, 0.0, 0.5, 0.0, 0.0, 1, 110.0 + tiny, 0.0, 0.0},
      {"zero rate, n = 0, m > 0", 0.0, 0.1, 0.5, 0.0, 0.0, 0, 10.0 + tiny, 0.0, 0.0},
      {"zero rate, m = 0, n > 0", 0.2, 0.0, 0.5, 0.0, 0.0, 0, 97.05505632961241, 34.822022531844965,
       0.0},
      {"zero rate, other exponents", 0.2, 0.1, 0.5, 0.0, 0.0, 1, 10.0 + tiny, 0.0, 1e10},
      {"zero strain and rate", 0.2, 0.1, 0.0, 0.0, 0.01, 0, 10.0, 0.0, 1e10},
      {"on the curve", 0.2, 0.1, 0.5, 2.0, 0.01, 0, 103.30329915368074, 37.321319661472295,
       4.665164957684037},
      {"rate below the limit", 0.2, 0.1, 0.5, 0.001, 0.01, 0, 64.92802716530588, 0.0, 0.0},
      {"strain below 0.02: tangent", 0.2, 0.1, 0.01, 2.0, 0.01, 0, 54.111467704554094,
       490.12741893949, -1.0},
      {"strain and rate below their floors", 0.2, 0.1, 0.01, 0.001, 0.01, 0, 38.853998118144276,
       0.0, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setModel(1, {100.0, c.n, c.m, 10.0});
    MATCUR.EPEVAL = c.epeval;
    const Result x = eval(c.e, c.r, 20.0, c.ratlim);
    EXPECT_NEAR(x.s, c.s, 1e-12 * c.s);
    EXPECT_NEAR(x.dsde, c.dsde, 1e-12 * (std::fabs(c.dsde) + 1));
    if (c.dsdr >= 0.0) {
      EXPECT_NEAR(x.dsdr, c.dsdr, 1e-12 * (std::fabs(c.dsdr) + 1));
    }
  }
  // Model 0 is the same law; the tangent below 0.02 and the curve have exact slopes.
  MATCUR.EPEVAL = 0;
  setModel(0, {100.0, 0.2, 0.1, 10.0});
  expectSlopes(0.5, 2.0, 20.0, 0.01);
  expectSlopes(0.01, 2.0, 20.0, 0.01);
  // Below 0.02 the value lies on the tangent at 0.02, not on the curve.
  EXPECT_LT(eval(0.01, 2.0, 20.0, 0.01).s,
            100.0 * std::pow(0.01, 0.2) * std::pow(2.0, 0.1) + 10.0 + 50.0);
  EXPECT_NEAR(eval(0.01, 2.0, 20.0, 0.01).s,
              eval(0.02, 2.0, 20.0, 0.01).s - 0.01 * eval(0.02, 2.0, 20.0, 0.01).dsde, 1e-9);
}

TEST_F(FlowModelTest, PowerLawDesignDerivativeFollowsActiveCoefficients) {
  setModel(1, {100.0, 0.2, 0.1, 10.0});
  OPTIM1.IOPT(3) = 1;
  OPTIM1.ISENS = 1;
  OPTIM1.IOPT(2) = 11;
  FLWSNS.IDVACT(1) = 0;  // K inactive: n is design variable 1, m is 2
  FLWSNS.IDVACT(2) = 1;
  FLWSNS.IDVACT(3) = 1;
  OPTIM1.IDV = 2;
  eval(0.5, 2.0, 20.0, 0.01);
  EXPECT_NEAR(FLWSNS.SFLWDP, 100.0 * std::pow(0.5, 0.2) * std::pow(2.0, 0.1) * std::log(2.0),
              1e-12);
  OPTIM1.ISENS = 0;
  eval(0.5, 2.0, 20.0, 0.01);
  EXPECT_EQ(FLWSNS.SFLWDP, 0.0);
}

TEST_F(FlowModelTest, OtherAnalyticModelsGiveHandValuesAndTheirSlopes) {
  struct Case {
    const char* name;
    int model;
    std::initializer_list<double> coefs;
    int units;
    double e, r, T, ratlim, s;
  };
  const Case cases[] = {
      {"hyperbolic sine",
       4,
       {0.01, 300000.0, 1e10, 5.0, 8.314},
       1,
       0.3,
       2.0,
       1000.0,
       0.01,
       191.75264694005065},
      {"Zener-Hollomon power",
       5,
       {300000.0, 1e10, 5.0, 8.314},
       1,
       0.3,
       2.0,
       1000.0,
       0.01,
       3.328568710659569},
      {"Zener-Hollomon, English units",
       5,
       {300000.0, 1e10, 5.0, 8.314},
       2,
       0.3,
       2.0,
       100.0,
       0.01,
       4602.350986926108},
      {"log-rate hardening",
       9,
       {200, 300, 0.02, 1, 1, 0.3, 1.0, 0.0, 0, 1.0, 20, 1500, 0, 0},
       1,
       0.3,
       10.0,
       500.0,
       0.01,
       289.11538965386495},
      {"additive exponential",
       10,
       {50, 100, 0.001, 0.0002, 200, 0.4},
       1,
       0.3,
       2.0,
       800.0,
       0.01,
       213.24303862561845},
      {"pre-strain power law",
       11,
       {300, 0.05, 0.25, 0.01, 100},
       1,
       0.3,
       2.0,
       800.0,
       0.01,
       254.38293078124153},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setModel(c.model, c.coefs);
    ADS2.IUNITS = c.units;
    EXPECT_NEAR(eval(c.e, c.r, c.T, c.ratlim).s, c.s, 1e-11 * c.s);
    expectSlopes(c.e, c.r, c.T, c.ratlim);
  }
  // Model 11 below 0.02 of total strain extrapolates along the tangent.
  setModel(11, {300, 0.05, 0.25, 0.005, 0});
  expectSlopes(0.01, 2.0, 800.0, 0.01);
}

TEST_F(FlowModelTest, Model9RateSlopeCountsEachLogarithmFromOne) {
  // ds/dr = (c8 g + c3 g + L1 - L2) w with g = rr^(c8-1) / c10^c8, w = u (c1 + c2 e^c6),
  // L1 = ln(rr) c3 c8 g only when rr >= 1 and L2 = ln(c10) c3 c8 g only when c10 >= 1.
  // w is recovered from the flow stress: s = (1 + c3 ln(rr/c10)) (rr/c10)^c8 w above c10,
  // s = w below it.
  ADS2.IUNITS = 1;
  const double c3 = 0.02, c8 = 0.05;
  struct Case {
    const char* name;
    double c10, r;
  };
  const Case cases[] = {
      {"rate and reference rate below 1", 0.001, 0.5},
      {"rate above 1, reference rate below 1", 0.001, 20.0},
      {"rate below a reference rate above 1", 4.0, 2.0},
      {"rate below 1 and below a reference rate of 1", 1.0, 0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setModel(9, {200, 300, c3, 1, 1, 0.3, 1.0, c8, 0.5, c.c10, 20, 1500, 0, 0.2});
    const Result x = eval(0.3, c.r, 500.0, 0.0001);
    const double ratio = c.r / c.c10;
    const double w = c.r >= c.c10 ? x.s / ((1 + c3 * std::log(ratio)) * std::pow(ratio, c8)) : x.s;
    const double g = std::pow(c.r, c8 - 1) / std::pow(c.c10, c8);
    const double L1 = c.r >= 1 ? std::log(c.r) * c3 * c8 * g : 0.0;
    const double L2 = c.c10 >= 1 ? std::log(c.c10) * c3 * c8 * g : 0.0;
    EXPECT_NEAR(x.dsdr, (c8 * g + c3 * g + L1 - L2) * w, 1e-12 * std::fabs(x.dsdr) + 1e-14);
    EXPECT_NE(x.dsdr, 0.0);
  }
  // With rate and reference rate both at least 1 and the rate above the reference, the
  // formula is the exact slope of the flow stress.
  setModel(9, {200, 300, c3, 1, 1, 0.3, 1.0, c8, 0.5, 2.0, 20, 1500, 0, 0.2});
  expectSlopes(0.3, 20.0, 500.0, 0.0001);
  // Rate below the limit with the strain at its floor: no slopes.
  const Result x = eval(0.01, 0.00001, 500.0, 0.0001);
  EXPECT_EQ(x.dsdr, 0.0);
  EXPECT_EQ(x.dsde, 0.0);
}

TEST_F(FlowModelTest, StrainFloorsAndTemperatureLimits) {
  ADS2.IUNITS = 1;
  // Model 9 with e = 0.015: the caller's strain becomes 0.0001 (single precision).
  setModel(9, {200, 300, 0.02, 1, 1, 0.3, 1.0, 0.0, 0, 1.0, 20, 1500, 0, 0});
  Result x = eval(0.015, 10.0, 500.0, 0.01);
  EXPECT_EQ(x.e, 9.999999747378752e-05);
  EXPECT_NEAR(x.s, eval(9.999999747378752e-05, 10.0, 500.0, 0.01).s, 1e-12);
  // Above 0.99 of the melting temperature the temperature is held there.
  EXPECT_EQ(eval(0.3, 10.0, 1490.0, 0.01).s, eval(0.3, 10.0, 1485.0, 0.01).s);
  // Model 10: strain floor and absolute temperature T + 459.4 in English units.
  ADS2.IUNITS = 2;
  setModel(10, {50, 100, 0.001, 0.0002, 200, 0.4});
  x = eval(0.01, 2.0, 100.0, 0.01);
  EXPECT_EQ(x.e, 9.999999747378752e-05);
  const double Ta = 559.4;
  const double q = 0.0002 * Ta * std::log(2.0) - 0.001 * Ta;
  EXPECT_NEAR(x.s, 100 * std::exp(q) + 50 + 200 * std::pow(9.999999747378752e-05, 0.4), 1e-12);
  // Model 4 in English units: T + 459.3999938964844.
  setModel(4, {0.01, 300000.0, 1e10, 5.0, 8.314});
  const double E = std::exp((300000.0 / 8.314) / 559.3999938964844);
  const double xx = std::pow(E * 2.0 / 1e10, 0.2);
  EXPECT_NEAR(eval(0.3, 2.0, 100.0, 0.01).s, std::log(xx + std::sqrt(xx * xx + 1)) / 0.01, 1e-9);
  // Rate below the limit: evaluated at the limit, no slopes.
  ADS2.IUNITS = 1;
  x = eval(0.3, 0.001, 1000.0, 0.01);
  EXPECT_NEAR(x.s, 98.59198207777771, 1e-10);
  EXPECT_EQ(x.dsdr, 0.0);
}

TEST_F(FlowModelTest, ZeroExponentOfModels4And5StopsTheRun) {
  for (int model : {4, 5}) {
    SCOPED_TRACE(model);
    ScratchDir dir;  // the stop report of the error stop
    listing.clear();
    if (model == 4)
      setModel(4, {0.01, 300000.0, 1e10, 0.0, 8.314});
    else
      setModel(5, {300000.0, 1e10, 0.0, 8.314});
    try {
      eval(0.3, 2.0, 1000.0, 0.01);
      FAIL() << "no stop";
    } catch (const ProcessEnd& end) {
      EXPECT_EQ(end.code, 0);
    }
    const std::string expect =
        model == 4 ? "\n STOPPED BECAUSE EXPONENT IS ZEROIN F4 FLOW STRESS DESCRIPTION\n"
                   : "\n STOPPED BECAUSE EXPONENT IS ZEROIN F5 FLOW STRESS DESCRIPTION\n";
    EXPECT_EQ(listing.rfind(expect, 0), 0u) << listing;
    EXPECT_EQ(STOPC.ISTOP, kErrorStopState);
    EXPECT_EQ(STOPC.ISTCOD, kStopInvalidValue);
  }
}

TEST_F(FlowModelTest, ThermallyActivatedModel) {
  ADS2.IUNITS = 1;
  MATCUR.ELMGRN = 0.05;
  setModel(14, {5e4, 2.5e-7, 1e-3, 0.5, 0.0, 3.0});
  EXPECT_NEAR(eval(0.3, 2.0, 900.0, 0.01).s, 13179.452386240515, 1e-8);
  expectSlopes(0.3, 2.0, 900.0, 0.01);
  EXPECT_EQ(eval(0.3, 2.0, 900.0, 0.01).dsde, 0.0);
  // q from the parameter table: rates 1, 10 with q 2, 4; at rate 5.5, q = 3.
  std::vector<double> table(10, 0.0);
  table[3] = 2;
  for (double v : {1.0, 10.0, 2.0, 4.0}) table.push_back(v);
  setModel(14, {5e4, 2.5e-7, 1e-3, 0.5, 1.0, 99.0});
  double s = 0, dsde = 0, dsdr = 0, e = 0.3, r = 5.5;
  FLWF14(s, dsde, dsdr, e, r, 900.0, 0.01,
         View<double>(table.data(), 1, static_cast<std::int64_t>(table.size())));
  setModel(14, {5e4, 2.5e-7, 1e-3, 0.5, 0.0, 3.0});
  EXPECT_NEAR(s, eval(0.3, 5.5, 900.0, 0.01).s, 1e-9);
  // q not positive: zeros.
  setModel(14, {5e4, 2.5e-7, 1e-3, 0.5, 0.0, 0.0});
  s = dsde = dsdr = 7;
  FLWF14(s, dsde, dsdr, e, r, 900.0, 0.01, View<double>());
  EXPECT_EQ(s, 0.0);
  EXPECT_EQ(dsdr, 0.0);
}

}  // namespace
}  // namespace kal::test
