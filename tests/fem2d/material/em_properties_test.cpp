// Electromagnetic properties of a material row and of a phase mixture, and the
// two-variable table lookup they share with the other property routines.
#include <gtest/gtest.h>

#include <vector>

#include "fem2d/material/em_properties.h"
#include "fem2d/material/tables.h"
#include "material_fixture.h"

namespace kal::test {
namespace {

class EmPropertiesTest : public MaterialTest {
 protected:
  void SetUp() override {
    MaterialTest::SetUp();
    EMPRW = {};
    steel = model.addMaterial();
    model.word(steel, 102) = 100.0, model.word(steel, 104) = 2.0, model.word(steel, 53) = 1.5;
  }
  void props(int m, const EmState& s, std::vector<double> vf = {}) {
    vf.resize(8, 0.0);
    EMPROP(s, model.MATREC(), remembered, m, model.TABDAT(), model.TABDIR(),
           View<double>(vf.data(), 1, static_cast<std::int64_t>(vf.size())));
  }
  MaterialModel model;
  int steel = 0, remembered = 0;
};

TEST_F(EmPropertiesTest, PlainMaterialByKind) {
  // Kinds 0: the words themselves, whatever the state.
  props(steel, {900.0, 3.0, 0.8, 5.0});
  EXPECT_EQ(EMPRW.PMEAB, 100.0);
  EXPECT_EQ(EMPRW.PERMIT, 2.0);
  EXPECT_EQ(EMPRW.RESIST, 1.5);
  EXPECT_EQ(remembered, steel);
  // Tables: permeability over the state value, permittivity over (temperature, carbon),
  // resistivity over temperature for any non-zero kind.
  const int overState = model.addTable({0.0, 10.0, 10.0, 30.0});
  const int grid = model.addTable({0.0, 1000.0, 0.0, 1.0, 1.0, 3.0, 5.0, 7.0});
  const int overT = model.addTable({0.0, 1.0, 1000.0, 2.0, 5.0});  // 2.5 pairs: 2 are read
  model.word(steel, 101) = 2, model.word(steel, 102) = overState;
  model.word(steel, 103) = 3, model.word(steel, 104) = grid;
  model.word(steel, 87) = 2, model.word(steel, 88) = 2;
  model.word(steel, 53) = overT;
  for (double kind : {1.0, 2.0, -1.0}) {
    model.word(steel, 52) = kind;
    props(steel, {500.0, 5.0, 0.5, 0.0});
    EXPECT_DOUBLE_EQ(EMPRW.PMEAB, 20.0);
    EXPECT_DOUBLE_EQ(EMPRW.PERMIT, 4.0);
    EXPECT_DOUBLE_EQ(EMPRW.RESIST, 1.5);
  }
  EXPECT_EQ(EMPRW.FLDITR, 0);
  // Kind 4: over (temperature, field strength), and the field iteration is asked for.
  model.word(steel, 101) = 4, model.word(steel, 102) = grid;
  model.word(steel, 132) = 2, model.word(steel, 133) = 2;
  props(steel, {1000.0, 0.0, 0.0, 0.25});
  EXPECT_DOUBLE_EQ(EMPRW.PMEAB, 3.0 + 0.25 * 4.0);
  EXPECT_EQ(EMPRW.FLDITR, 1);
}

TEST_F(EmPropertiesTest, MixtureSumsItsPhasesByFraction) {
  const int ferrite = model.addMaterial(), austenite = model.addMaterial();
  const int mix = model.addMaterial();
  model.word(ferrite, 53) = 1.0, model.word(austenite, 53) = 2.0;
  model.word(ferrite, 102) = 500.0, model.word(austenite, 102) = 1.0;
  model.word(mix, 94) = 2, model.word(mix, 95) = model.addTable({2.0, 3.0});
  std::vector<double> vf(8, 0.0);
  vf[ferrite - 1] = 0.3, vf[austenite - 1] = 0.7;
  props(mix, {20.0, 0.0, 0.0, 0.0}, vf);
  EXPECT_DOUBLE_EQ(EMPRW.RESIST, 1.7);
  EXPECT_DOUBLE_EQ(EMPRW.PMEAB, 150.7);
  EXPECT_EQ(remembered, mix);
  // All fractions 0: every property 0.
  props(mix, {20.0, 0.0, 0.0, 0.0});
  EXPECT_EQ(EMPRW.RESIST, 0.0);
  EXPECT_EQ(EMPRW.PMEAB, 0.0);
  // The phases read the state value as 0; a kind-4 phase asks for the field iteration.
  model.word(ferrite, 101) = 2, model.word(ferrite, 102) = model.addTable({0.0, 40.0, 10.0, 60.0});
  props(mix, {20.0, 10.0, 0.0, 0.0}, vf);
  EXPECT_DOUBLE_EQ(EMPRW.PMEAB, 0.3 * 40.0 + 0.7 * 1.0);
  model.word(austenite, 101) = 4;
  model.word(austenite, 102) = model.addTable({0.0, 1.0, 0.0, 1.0, 1.0, 1.0, 1.0, 1.0});
  model.word(austenite, 132) = 2, model.word(austenite, 133) = 2;
  props(mix, {20.0, 0.0, 0.0, 0.0}, vf);
  EXPECT_EQ(EMPRW.FLDITR, 1);
}

// The two-variable table (the engine's TBLIN2): arguments below the first axis point are
// raised to it, beyond the last extrapolated from the last cell; an interior axis point gives
// its tabulated value; one-point axes reduce the table.
TEST(TwoVariableTable, ClampingAndExtrapolation) {
  const double X[2] = {0.0, 1.0}, Y[2] = {0.0, 1.0};
  const double T[4] = {0.0, 10.0, 0.0, 10.0};  // 10 X
  EXPECT_DOUBLE_EQ(interpGrid2(2.0, 0.5, X, Y, T, 2, 2), 20.0);
  EXPECT_DOUBLE_EQ(interpGrid2(-3.0, 0.5, X, Y, T, 2, 2), 0.0);
  const double X3[3] = {0.0, 1.0, 2.0}, V3[3] = {1.0, 7.0, 3.0};
  EXPECT_EQ(interpGrid2(1.0, 0.0, X3, Y, V3, 3, 1), 7.0);
  const double one = 4.5;
  EXPECT_EQ(interpGrid2(-9.0, 99.0, X, Y, &one, 1, 1), 4.5);
}

// The slope over the second variable against the central difference of the table: inside the
// cells, beyond the last point (extrapolated), 0 below the first point (raised to it) and
// along a one-point axis.
TEST(TwoVariableTable, SlopeOverTheSecondVariable) {
  // Table 1: x axis 0, 2; y axis 0, 1, 3; values x fastest.
  std::vector<double> dat = {0.0, 2.0, 0.0, 1.0, 3.0, 1.0, 5.0, 4.0, 2.0, 6.0, 12.0};
  std::vector<std::int32_t> dir = {1, 0, 12, 0};
  const View<double> D(dat.data(), 1, 11);
  const View<std::int32_t> T(dir.data(), 1, 4);
  const double h = 1e-6;
  for (double x : {0.5, 1.7, 2.5})
    for (double y : {0.4, 2.2, 3.5}) {
      SCOPED_TRACE(x * 100 + y);
      const double fd =
          (tableValue2(D, T, 1, x, y + h, 2, 3) - tableValue2(D, T, 1, x, y - h, 2, 3)) / (2 * h);
      EXPECT_NEAR(tableSlope2(D, T, 1, x, y, 2, 3), fd, 1e-8);
    }
  EXPECT_EQ(tableSlope2(D, T, 1, 0.5, -1.0, 2, 3), 0.0);
  EXPECT_EQ(tableSlope2(D, T, 1, 0.5, 0.4, 5, 1), 0.0);
}

}  // namespace
}  // namespace kal::test
