// Multi-variable flow-stress tables (models 13 and 15) and the grain-size creep table: a
// Hall-Petch table over grain size and strain, a power law reproduced exactly by the
// logarithmic form, the table edges, the mixture of phases and the creep table.
#include "fem2d/material/grain_tables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "fem2d/common/driver_blocks.h"
#include "fem2d/common/run_stop.h"
#include "fem2d/material/flow_stress.h"
#include "fem2d/material/material_record.h"
#include "lib2d/format.h"
#include "material_fixture.h"
#include "tests/support/scratch.h"
#include "user_routine/user_blocks.h"

namespace kal {
namespace {

using test::MaterialModel;
using test::MaterialTest;

struct Var {
  int kind, index;
  std::vector<double> axis;
};

class GrainTableTest : public MaterialTest {
 protected:
  // A material of flow model `model` over the variables with the values (first variable
  // fastest).
  int material(int model, const std::vector<Var>& vars, const std::vector<double>& values) {
    const int m = mm.addMaterial();
    std::vector<double> def, axes;
    for (const Var& v : vars) {
      def.insert(def.end(), {double(v.axis.size()), double(v.kind), double(v.index)});
      if (v.axis.size() > 1) axes.insert(axes.end(), v.axis.begin(), v.axis.end());
    }
    if (axes.empty()) axes.push_back(0.0);
    mm.word(m, 12) = model;
    mm.word(m, 13) = double(vars.size());
    mm.word(m, 16) = mm.addTable(def);
    mm.word(m, 17) = mm.addTable(axes);
    mm.word(m, 18) = mm.addTable(values);
    return m;
  }
  struct Out {
    double s = -7, dsde = -7, dsdr = -7;
  };
  Out flow(int m, double e, double r = 1.0, double T = 20.0, double ratlim = 0.01) {
    MATCUR.CURMAT = m;
    Out o;
    FLWCHK(o.s, o.dsde, o.dsdr, e, r, T, ratlim, mm.TABDAT(), mm.TABDIR(), mm.MATREC());
    return o;
  }
  MaterialModel mm;
};

// Hall-Petch: s = s0 + k / sqrt(d), hardening by (1 + 0.5 e).
double hallPetch(double d, double e) { return (50.0 + 300.0 / std::sqrt(d)) * (1.0 + 0.5 * e); }

TEST_F(GrainTableTest, HallPetchTableIsReproducedAndNeverExtrapolated) {
  const std::vector<double> sizes = {4, 9, 16, 25, 100}, strains = {0, 1};
  std::vector<double> values;
  for (double d : sizes)
    for (double e : strains) values.push_back(hallPetch(d, e));
  const int m = material(13, {{2, 0, strains}, {6, 0, sizes}}, values);
  // The strain slope is taken at the lowest grain size of the cell, and a tabulated size
  // lies in the cell that it closes (the first cell whose upper point is at or above it).
  for (std::size_t i = 0; i < sizes.size(); ++i)
    for (double e : strains) {
      const double d = sizes[i], low = sizes[i == 0 ? 0 : i - 1];
      MATCUR.ELMGRN = d;
      const Out o = flow(m, e);
      EXPECT_NEAR(o.s, hallPetch(d, e), 1e-12) << d << " " << e;
      EXPECT_NEAR(o.dsde, 0.5 * hallPetch(low, 0), 1e-12) << d;
      EXPECT_EQ(o.dsdr, 0.0);  // no rate variable
    }
  // Linear between the tabulated sizes and strains.
  MATCUR.ELMGRN = 12.5;
  EXPECT_NEAR(flow(m, 0.5).s, 0.5 * (hallPetch(9, 0.5) + hallPetch(16, 0.5)), 1e-12);
  // Beyond the largest size: the value at the largest size, the slope of the last cell.
  MATCUR.ELMGRN = 400;
  const Out big = flow(m, 0.5);
  EXPECT_NEAR(big.s, hallPetch(100, 0.5), 1e-12);
  EXPECT_NEAR(big.dsde, 0.5 * hallPetch(25, 0), 1e-12);
  // Below the smallest size and strain: the first point.
  MATCUR.ELMGRN = 1;
  EXPECT_NEAR(flow(m, -0.2).s, hallPetch(4, 0), 1e-12);
  EXPECT_EQ(MATCUR.CURMAT, m);
  EXPECT_TRUE(listing.empty()) << listing;
}

TEST_F(GrainTableTest, LogarithmicFormIsExactForAPowerLaw) {
  // s = 500 e^0.2 rate^0.1 d^-0.5 on a coarse grid: model 15 reproduces it anywhere
  // inside the grid; its slopes are those of the logarithms (the exponents).
  auto law = [](double e, double r, double d) {
    return 500.0 * std::pow(e, 0.2) * std::pow(r, 0.1) / std::sqrt(d);
  };
  const std::vector<double> E = {0.1, 1.0}, R = {0.01, 10.0}, D = {4, 100};
  std::vector<double> values;
  for (double d : D)
    for (double r : R)
      for (double e : E) values.push_back(law(e, r, d));
  const int m = material(15, {{2, 0, E}, {5, 0, R}, {6, 0, D}}, values);
  MATCUR.ELMGRN = 25.0;
  const Out o = flow(m, 0.5, 0.3);
  EXPECT_NEAR(o.s, law(0.5, 0.3, 25.0), 1e-10 * o.s);
  EXPECT_NEAR(o.dsde, 0.2, 1e-12);
  EXPECT_NEAR(o.dsdr, 0.1, 1e-12);
  // The rate variable is floored at the limiting rate.
  EXPECT_NEAR(flow(m, 0.5, 0.001, 20.0, 0.02).s, law(0.5, 0.02, 25.0), 1e-10 * o.s);
}

TEST_F(GrainTableTest, EdgeCasesOfTheTables) {
  // A zero value in the logarithmic form counts as 0.0001.
  const int m0 = material(15, {{2, 0, {0.0, 1.0}}}, {0.0, 1.0});
  const double t = (std::log(0.5) - std::log(kLogFloor)) / -std::log(kLogFloor);
  EXPECT_NEAR(flow(m0, 0.5).s, std::exp((1.0 - t) * std::log(kLogFloor)), 1e-12);
  // One point in every variable: the single value, no slopes.
  const int m1 = material(13, {{2, 0, {0.3}}, {1, 0, {800.0}}}, {123.0});
  const Out one = flow(m1, 0.7);
  EXPECT_EQ(one.s, 123.0);
  EXPECT_EQ(one.dsde, 0.0);
  EXPECT_EQ(one.dsdr, 0.0);
  // Temperature and time axes; kinds 8 and 9 read 0.
  ADS2.TIMNOW = 3.0;
  const int m2 =
      material(13, {{1, 0, {0, 100}}, {4, 0, {0, 10}}, {8, 0, {0}}}, {100.0, 200.0, 300.0, 400.0});
  EXPECT_NEAR(flow(m2, 0.0, 1.0, 25.0).s, 100.0 + 25.0 + 0.3 * 200.0, 1e-12);
  // A non-positive interpolated value: the floor, no slopes.
  const int m3 = material(13, {{2, 0, {0, 1}}}, {-5.0, -1.0});
  MATCUR.CURMAT = m3;
  double s = 0, dsde = 9, dsdr = 9, e = 0.5, r = 1.0;
  PHSMTR.NPHASE = 0;
  MATLOD(View<double>(mm.matrec.data() + (m3 - 1) * test::kRowLength, 1, test::kRowLength), 1);
  FLWSTR(s, dsde, dsdr, e, r, 20.0, 0.01, mm.TABDAT(), mm.MATREC(), mm.TABDIR());
  EXPECT_EQ(s, kTableFloor);
  EXPECT_EQ(dsde, 0.0);
}

TEST_F(GrainTableTest, UserStateVariablesAndTheUndefinedStateList) {
  ELMCOM = {};
  ELMCOM.SVOELM(2) = 0.25;
  const int m = material(13, {{3, 2, {0, 1}}}, {10.0, 20.0});
  EXPECT_NEAR(flow(m, 0.0).s, 12.5, 1e-12);
  // Kind 7: the grain size of material slot `index`, found through the material list in
  // the element's grain-size row. Material 4 is the second material with a grain size, so
  // its size is word 2 of the row.
  MSZL = {};
  MSZL.MSZLST(4) = 2;
  std::vector<double> row = {30.0, 60.0};
  MATCUR.GRNROW = View<double>(row.data(), 1, 2);
  const int m7 = material(13, {{7, 4, {0, 100}}}, {10.0, 20.0});
  EXPECT_NEAR(flow(m7, 0.0).s, 10.0 + 0.6 * 10.0, 1e-12);
  // A slot without an entry, or one beyond the row, is not defined: the listing names it and
  // the run ends on the model error (its stop report goes to a scratch folder).
  for (int slot : {4, 5}) {
    SCOPED_TRACE(slot);
    MSZL.MSZLST(4) = slot == 4 ? 3 : 2;
    test::ScratchDir scratch;
    const int m = material(13, {{7, slot, {0, 100}}}, {10.0, 20.0});
    listing.clear();
    bool ended = false;
    try {
      flow(m, 0.0);
    } catch (const ProcessEnd&) {
      ended = true;
    }
    EXPECT_TRUE(ended);
    const FmtArg line[2] = {"*ERROR : SIZE IS NOT DEFINED FOR MATERIAL ", slot};
    EXPECT_NE(listing.find(freeLine(line)), std::string::npos) << listing;
    EXPECT_EQ(STOPC.ISTCOD, kStopInvalidValue);
  }
  MATCUR.GRNROW = View<double>();
  MSZL = {};
}

TEST_F(GrainTableTest, PhasesOfAMixtureUseTheirOwnTables) {
  // Two phases with Hall-Petch tables of their own; the element's mixture 0.7 / 0.3 flows at
  // the fraction-weighted sum, and the element's material is current again afterwards.
  const std::vector<double> sizes = {4, 100};
  const int p1 = material(13, {{6, 0, sizes}}, {hallPetch(4, 0), hallPetch(100, 0)});
  const int p2 = material(13, {{6, 0, sizes}}, {2 * hallPetch(4, 0), 2 * hallPetch(100, 0)});
  const int mix = mm.addMaterial();
  MATCUR.ELMGRN = 50.0;
  const double s1 = flow(p1, 0.0).s, s2 = flow(p2, 0.0).s;
  MATCUR.PHSFRC.assign(3, 0.0);
  MATCUR.PHSFRC[p1 - 1] = 0.7;
  MATCUR.PHSFRC[p2 - 1] = 0.3;
  PHSMTR.NPHASE = 2;
  PHSMTR.IPHASE(1) = p1;
  PHSMTR.IPHASE(2) = p2;
  const Out o = flow(mix, 0.0);
  EXPECT_NEAR(o.s, 0.7 * s1 + 0.3 * s2, 1e-12);
  EXPECT_NEAR(o.s, 1.3 * (hallPetch(4, 0) + (hallPetch(100, 0) - hallPetch(4, 0)) * 46 / 96),
              1e-12);
  EXPECT_EQ(MATCUR.CURMAT, mix);
}

TEST_F(GrainTableTest, CreepTableGivesValueAndStrainSlope) {
  // Creep block: variable count word 59, tables words 62, 63, 64; values supplied by the
  // caller. Variables: grain size (kind 6) and strain (kind 2).
  const int m = mm.addMaterial();
  mm.word(m, 59) = 2;
  mm.word(m, 62) = mm.addTable({2, 6, 0, 2, 2, 0});
  mm.word(m, 63) = mm.addTable({10, 20, 0, 1});
  mm.word(m, 64) = mm.addTable({1.0, 2.0, 3.0, 5.0});  // (d, e): (10,0) (20,0) (10,1) (20,1)
  MATCUR.CURMAT = m;
  const double X[2] = {15.0, 0.5};
  double v = 0, dv = 0;
  GSZTAB(v, dv, 1, mm.TABDAT(), mm.TABDIR(), mm.MATREC(), X);
  EXPECT_NEAR(v, 0.25 * (1 + 2 + 3 + 5), 1e-12);
  EXPECT_NEAR(dv, 3.0 - 1.0, 1e-12);  // slope at the cell's lowest grain size
  GSZTAB(v, dv, 2, mm.TABDAT(), mm.TABDIR(), mm.MATREC(), X);
  EXPECT_GT(v, 0.0);
}

}  // namespace
}  // namespace kal
