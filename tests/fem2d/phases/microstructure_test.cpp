// The microstructure update driver: the coefficient sets of the recrystallisation model (one
// row, rows over temperature or strain rate, exact keys, no extrapolation), the grain-boundary
// energy record, the growth-rate table model with its first step, the two-population model in
// its sub-steps, and the objects and elements the driver visits.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "fem2d/phases/microstructure.h"
#include "fem2d/phases/recrystallisation.h"
#include "tests/fem2d/phases/grain_fixture.h"
#include "tests/support/listing.h"
#include "tests/support/scratch.h"

namespace kal::test {
namespace {

class MicrostructureTest : public ListingTest {};

// Three rows of three columns (key, a, b) from position 1.
const std::vector<double> kRows = {100.0, 1.0, 10.0, 300.0, 3.0, 30.0, 200.0, 2.0, 50.0};

TEST_F(MicrostructureTest, CoefficientSetsOverTheirKeys) {
  std::vector<double> store = kRows;
  const View<double> TABDAT(store.data(), 1, static_cast<std::int64_t>(store.size()));
  double r[2] = {-1.0, -1.0};
  // One row: its coefficients whatever the type and the values.
  for (int type : {0, 1, 2}) {
    EXPECT_EQ(GRNSET(TABDAT, type, 1, 4, 3, 1.0e6, -5.0, r), 3);
    EXPECT_EQ(r[0], 3.0);
    EXPECT_EQ(r[1], 30.0);
  }
  // Type 1 over the temperature: linear between the nearest keys below and above (the rows
  // need not be ordered), the nearest row outside, an exact key at once.
  struct Case {
    double x, a, b;
  };
  for (const Case& c : {Case{150.0, 1.5, 30.0}, Case{250.0, 2.5, 40.0}, Case{50.0, 1.0, 10.0},
                        Case{400.0, 3.0, 30.0}, Case{200.0, 2.0, 50.0}}) {
    SCOPED_TRACE(c.x);
    EXPECT_EQ(GRNSET(TABDAT, 1, 3, 1, 3, c.x, 0.0, r), 9);
    EXPECT_DOUBLE_EQ(r[0], c.a);
    EXPECT_DOUBLE_EQ(r[1], c.b);
  }
  // Type 2 takes the strain rate as its key.
  GRNSET(TABDAT, 2, 3, 1, 3, 0.0, 250.0, r);
  EXPECT_DOUBLE_EQ(r[0], 2.5);
  // Type 0 with several rows: nothing is evaluated, the set is passed over; another type
  // is not even passed over.
  r[0] = r[1] = -1.0;
  EXPECT_EQ(GRNSET(TABDAT, 0, 3, 1, 3, 250.0, 0.0, r), 9);
  EXPECT_EQ(GRNSET(TABDAT, 3, 3, 1, 3, 250.0, 0.0, r), 0);
  EXPECT_EQ(r[0], -1.0);
}

TEST_F(MicrostructureTest, GrainBoundaryEnergyRecord) {
  const double temps[3] = {500.0, 700.0, 900.0}, energies[3] = {1.0, 0.8, 0.4};
  EXPECT_EQ(GRNTAB(3, temps, energies, 400.0), 1.0);
  EXPECT_EQ(GRNTAB(3, temps, energies, 1000.0), 0.4);
  EXPECT_DOUBLE_EQ(GRNTAB(3, temps, energies, 800.0), 0.6);
  EXPECT_DOUBLE_EQ(GRNTAB(3, temps, energies, 600.0), 0.9);
  // The record of material word 160 through GRNPRM: mode 0 a constant at every
  // temperature; mode 1 the points; a negative mode keeps the last value.
  GrainModel g(1, 1);
  g.word(1, kSetTable) = g.addTable({0.0, 0.0, 0.0, 0.0, 0.0});
  std::vector<double> record(20, 0.0);
  record[1] = 0.0, record[3] = 0.5;
  const int t = g.addTable(record);
  g.word(1, kBoundaryEnergy) = t;
  g.rows();
  for (double T : {100.0, 900.0}) {
    GRNPRM(g.args(1.0), 1, T, 0.0, 0.0, 0.0);
    EXPECT_EQ(GRNDAT.GBENRG, 0.5);
  }
  // Mode 1 with two points (temperature i at s + 8 + 2i, energy at s + 9 + 2i).
  record[1] = 1.0, record[3] = 2.0;
  record[10] = 500.0, record[11] = 1.0, record[12] = 900.0, record[13] = 0.2;
  g.tables[static_cast<std::size_t>(t - 1)] = record;
  GRNPRM(g.args(1.0), 1, 700.0, 0.0, 0.0, 0.0);
  EXPECT_DOUBLE_EQ(GRNDAT.GBENRG, 0.6);
  g.tables[static_cast<std::size_t>(t - 1)][1] = -1.0;
  GRNPRM(g.args(1.0), 1, 900.0, 0.0, 0.0, 0.0);
  EXPECT_DOUBLE_EQ(GRNDAT.GBENRG, 0.6);
}

// Model 4 on two objects (elements 1-2 and 3-4): the second object's elements use their own
// rows and rates; on the first step d = d0, then d^3 grows by K dt with K over (T, rate). An
// object whose word 1 is not 1 is passed over.
TEST_F(MicrostructureTest, GrowthRateTableModelFromItsFirstStep) {
  GrainModel g(2, 4);
  g.obj = std::vector<std::int32_t>(40, 0);
  for (int o = 0; o < 2; ++o) {
    std::int32_t* w = &g.obj[static_cast<std::size_t>(20 * o)];
    w[0] = 1, w[4] = 1, w[5] = g.nn, w[6] = 2 * o + 1, w[7] = 2 * o + 2;
  }
  RSCE.NUMOBJ() = 2;
  g.objrec.assign(200, 0.0);
  g.elm = {1, 1, 2, 2};
  g.word(2, kGrainModel) = 4;
  g.word(2, 111) = 2, g.word(2, 112) = 2;
  g.word(2, 113) = g.addTable({0.0, 1000.0, 0.0, 10.0, 100.0, 300.0, 1100.0, 1300.0});
  g.grnRow = 4;
  g.rows();
  g.T.assign(g.T.size(), 500.0);
  g.rate = {0.0, 0.0, 0.0, 5.0};
  for (int e = 1; e <= 4; ++e) g.state(4, e) = 50.0;
  g.state(3, 4) = 0.0;
  g.state(3, 3) = 40.0;
  GRNUPD(g.args(2.0));
  EXPECT_EQ(g.state(3, 1), 0.0);
  EXPECT_EQ(g.state(3, 2), 0.0);
  EXPECT_NEAR(g.state(3, 3), std::cbrt(64000.0 + 2.0 * 200.0), 1e-5);
  EXPECT_EQ(g.state(3, 4), 50.0);  // the first step starts from d0
  GRNUPD(g.args(2.0));
  // The cube root in single precision: about 1e-8 ln(d^3) of d.
  EXPECT_NEAR(std::pow(g.state(3, 4), 3), 125000.0 + 2.0 * 700.0, 1e-6 * 126400.0);
  const double before = g.state(3, 3);
  g.obj[20] = 2;  // the second object is not active
  GRNUPD(g.args(2.0));
  EXPECT_EQ(g.state(3, 3), before);
}

// Model 5 advances in sub-steps of 0.01: a step of 0.035 is the same as steps of 0.01, 0.01,
// 0.01 and 0.005; a non-positive state value leaves the row alone.
TEST_F(MicrostructureTest, TwoPopulationModelInSubSteps) {
  auto model = [] {
    GrainModel g(1, 1);
    g.word(1, kGrainModel) = 5;
    const double C[6] = {0.5, 2.0, 0.3, 40.0, 2.0e4, 8.0};
    for (int k = 0; k < 6; ++k) g.word(1, 111 + k) = C[k];
    g.grnRow = 4;
    g.rows();
    g.T.assign(g.T.size(), 900.0);
    g.state(1) = 10.0, g.state(2) = 12.0, g.state(3) = 11.0, g.state(4) = 0.3;
    return g;
  };
  GrainModel a = model(), b = model();
  GRNUPD(a.args(0.035));
  for (double dt : {0.01, 0.01, 0.01, 0.005}) GRNUPD(b.args(dt));
  for (int w = 1; w <= 4; ++w) EXPECT_EQ(a.state(w), b.state(w)) << w;
  EXPECT_GT(a.state(2), 12.0);
  GrainModel c = model();
  c.state(3) = 0.0;
  GRNUPD(c.args(0.035));
  EXPECT_EQ(c.state(1), 10.0);
  EXPECT_EQ(c.state(2), 12.0);
}

// A model-1 element whose state rows are shorter than its 16 words stops as a damaged
// model, naming the item.
TEST_F(MicrostructureTest, StateRowsTooShortStop) {
  GrainModel g(1, 1);
  g.word(1, kGrainModel) = 1;
  g.grnRow = 10;
  g.rows();
  ScratchDir scratch;
  EXPECT_THROW(GRNUPD(g.args(1.0)), ProcessEnd);
  EXPECT_NE(listing.find("the microstructure state (real item 46)"), std::string::npos) << listing;
}

}  // namespace
}  // namespace kal::test
