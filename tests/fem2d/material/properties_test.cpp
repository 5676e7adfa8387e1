// Thermal, density and transformation properties.
#include <gtest/gtest.h>

#include "fem2d/material/properties.h"
#include "material_fixture.h"

namespace kal::test {
namespace {

class PropertiesTest : public MaterialTest {
 protected:
  void SetUp() override {
    MaterialTest::SetUp();
    m = model.addMaterial();
    model.word(m, 39) = 30.0;   // conductivity
    model.word(m, 41) = 500.0;  // heat capacity
    model.word(m, 46) = 7.0;
    tk = model.addTable({0.0, 20.0, 1000.0, 40.0});                        // over 0..1000: 20..40
    tc = model.addTable({0.0, 400.0, 1000.0, 600.0});                      // 400..600
    tr = model.addTable({0.0, 7000.0, 1000.0, 8000.0});                    // density 7000..8000
    t2 = model.addTable({0.0, 1000.0, 0.0, 1.0, 10.0, 20.0, 30.0, 40.0});  // (T, X3) grid
  }
  void thermal(double x1, double x2, double x3) {
    THMPRP(x1, x2, x3, model.MATREC().tail(1, kRowLength), model.TABDAT(), model.TABDIR());
  }
  MaterialModel model;
  int m = 0, tk = 0, tc = 0, tr = 0, t2 = 0;
};

TEST_F(PropertiesTest, ConstantsAndTablesByKind) {
  thermal(500.0, 0.0, 0.0);
  EXPECT_EQ(PTYT.CONDK, 30.0);  // word 40 = 0: constant whatever the state
  EXPECT_EQ(PTYT.HEATCP, 500.0);
  EXPECT_EQ(PTYT.THPRP3, 7.0);

  model.word(m, 40) = tk;
  model.word(m, 48) = 1;  // over the second state value
  thermal(0.0, 500.0, 0.0);
  EXPECT_DOUBLE_EQ(PTYT.CONDK, 30.0);
  EXPECT_EQ(PTYT.ICONDT, tk);
  EXPECT_EQ(PTYT.ICONDA, 1);
  model.word(m, 48) = 3;  // two-variable table at (X1, X3); X2 plays no part
  model.word(m, 40) = t2;
  model.word(m, 85) = 2;
  model.word(m, 86) = 2;
  thermal(500.0, 1e6, 0.5);
  EXPECT_DOUBLE_EQ(PTYT.CONDK, 25.0);
  model.word(m, 47) = tc;
  thermal(250.0, 0, 0);
  EXPECT_DOUBLE_EQ(PTYT.THPRP3, 450.0);
}

TEST_F(PropertiesTest, VolumetricHeatCapacityUsesTheDensity) {
  model.word(m, 100) = 1;
  model.word(m, 82) = 7800.0;
  model.word(m, 42) = tc;  // heat capacity over the first state value
  model.word(m, 83) = tr;  // density over the third state value
  model.word(m, 84) = 2;
  thermal(500.0, 0.0, 200.0);
  EXPECT_DOUBLE_EQ(PHSMTR.DENSTY, 7200.0);
  EXPECT_EQ(PHSMTR.IDENST, tr);
  EXPECT_DOUBLE_EQ(PTYT.HEATCP, 7200.0 * 500.0);
  // Flag 2: the constant capacity is multiplied, the tabulated one is not.
  model.word(m, 100) = 2;
  thermal(500.0, 0.0, 200.0);
  EXPECT_DOUBLE_EQ(PTYT.HEATCP, 500.0);
  model.word(m, 42) = 0;
  thermal(500.0, 0.0, 200.0);
  EXPECT_DOUBLE_EQ(PTYT.HEATCP, 7200.0 * 500.0);
}

TEST_F(PropertiesTest, TransformationPairRecords) {
  const int ld = 40, nm = 2;
  std::vector<double> trn(ld * nm * nm, 0.0);
  auto w = [&](int i, int j, int word) -> double& {
    return trn[((j - 1) * nm + i - 1) * ld + word - 1];
  };
  View<double> TRNREC(trn.data(), ld, static_cast<std::int64_t>(trn.size()));
  RSCE.NMSZLS() = nm;
  w(1, 2, 3) = 1;  // latent heat of pair (1, 2) over the first value
  w(1, 2, 4) = tc;
  w(2, 1, 3) = 0;
  w(2, 1, 4) = 250.0;
  double hl = -1;
  TRNLAT(500.0, 0.0, TRNREC, 1, 2, model.TABDAT(), model.TABDIR(), hl);
  EXPECT_DOUBLE_EQ(hl, 500.0);
  TRNLAT(500.0, 0.0, TRNREC, 2, 1, model.TABDAT(), model.TABDIR(), hl);
  EXPECT_DOUBLE_EQ(hl, 250.0);

  w(1, 2, 5) = 3;  // two-variable table at (X1, X2)
  w(1, 2, 6) = t2;
  w(1, 2, 29) = 2;
  w(1, 2, 30) = 2;
  double p = -1;
  TRNPRA(1000.0, 1.0, TRNREC, 1, 2, model.TABDAT(), model.TABDIR(), nm, p);
  EXPECT_DOUBLE_EQ(p, 40.0);
  w(1, 2, 5) = 9;  // unknown kind: unchanged
  TRNPRA(0.0, 0.0, TRNREC, 1, 2, model.TABDAT(), model.TABDIR(), nm, p);
  EXPECT_DOUBLE_EQ(p, 40.0);

  w(2, 1, 15) = 1.6;  // the code comes back also for a constant property
  w(2, 1, 16) = 0;
  w(2, 1, 17) = 3.5e-5;
  std::int32_t code = 0;
  TRNPRB(0.0, 0.0, TRNREC, 2, 1, model.TABDAT(), model.TABDIR(), nm, code, p);
  EXPECT_EQ(code, 2);
  EXPECT_EQ(p, 3.5e-5);
}

}  // namespace
}  // namespace kal::test
