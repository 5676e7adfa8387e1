// Damage, creep and anisotropy parameters.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "fem2d/material/anisotropy.h"
#include "fem2d/material/parameters.h"
#include "material_fixture.h"

namespace kal::test {
namespace {

class ParametersTest : public MaterialTest {
 protected:
  View<double> row(int m) { return model.MATREC().tail(1 + (m - 1) * kRowLength, kRowLength); }
  MaterialModel model;
};

TEST_F(ParametersTest, CriticalStressConstantOrTabulated) {
  const int m = model.addMaterial();
  const int t = model.addTable({0.0, 100.0, 1000.0, 50.0});
  model.word(m, 109) = 80.0;
  double p = 0;
  DMGPRP(12345.0, row(m), model.TABDAT(), model.TABDIR(), p);
  EXPECT_EQ(p, 80.0);
  model.word(m, 108) = 1;
  model.word(m, 109) = t;
  DMGPRP(400.0, row(m), model.TABDAT(), model.TABDIR(), p);
  EXPECT_DOUBLE_EQ(p, 80.0);
}

TEST_F(ParametersTest, CreepCoefficientsFromConstantsOrRowTable) {
  const int m = model.addMaterial();
  model.word(m, 58) = 4;  // three coefficients
  model.word(m, 59) = 1;
  model.word(m, 65) = model.addTable({99.0, 1.0, 2.0, 3.0});
  CRPDAT.CRPCOF(4) = -4;
  CRPDAT.CRPCOF(5) = -5;
  std::int32_t nrows = 0;
  CRPPRM(row(m), 500.0, model.TABDAT(), model.TABDIR(), nrows, 0.2);
  EXPECT_EQ(CRPDAT.CRPMDL, 4);
  EXPECT_EQ(nrows, 1);
  EXPECT_EQ(CRPDAT.CRPARG(1), 500.0);
  EXPECT_EQ(CRPDAT.CRPARG(2), 0.2);
  EXPECT_EQ(CRPDAT.CRPCOF(1), 1.0);
  EXPECT_EQ(CRPDAT.CRPCOF(3), 3.0);
  EXPECT_EQ(CRPDAT.CRPCOF(4), -4.0);
  EXPECT_EQ(CRPDAT.CRPCOF(5), -5.0);

  // Three rows at x = 100, 200, 300 of two coefficients.
  model.word(m, 58) = 1;
  model.word(m, 59) = 3;
  model.word(m, 65) = model.addTable({100, 1, 10, 200, 2, 20, 300, 4, 40});
  struct Case {
    double x, c1, c2;
  };
  for (const Case& c : {Case{50, 1, 10}, Case{150, 1.5, 15}, Case{300, 4, 40}, Case{350, 5, 50}}) {
    CRPPRM(row(m), c.x, model.TABDAT(), model.TABDIR(), nrows, 0.0);
    EXPECT_EQ(nrows, 3);
    EXPECT_NEAR(CRPDAT.CRPCOF(1), c.c1, 1e-12) << c.x;
    EXPECT_NEAR(CRPDAT.CRPCOF(2), c.c2, 1e-12) << c.x;
  }
  // A code below 1 loads nothing else.
  model.word(m, 58) = -2;
  nrows = 77;
  CRPPRM(row(m), 150.0, model.TABDAT(), model.TABDIR(), nrows, 0.0);
  EXPECT_EQ(CRPDAT.CRPMDL, -2);
  EXPECT_EQ(nrows, 77);
}

// Hill's function with ANICOF = F, G, H, 2L, 2M, 2N, for stresses (xx, yy, zz, yz, zx, xy).
double hill(const double s[6]) {
  const Words<double, 6>& a = ANISO.ANICOF;
  return a(1) * std::pow(s[1] - s[2], 2) + a(2) * std::pow(s[2] - s[0], 2) +
         a(3) * std::pow(s[0] - s[1], 2) + a(4) * s[3] * s[3] + a(5) * s[4] * s[4] +
         a(6) * s[5] * s[5];
}

TEST_F(ParametersTest, IsotropicRValuesGiveVonMises) {
  const int t2 = model.addTable({0.0, 1.0, 1.0, 1.0});
  const int t3 = model.addTable({0.0, 1.0});
  const int m2 = model.addMaterial(), m3 = model.addMaterial();
  for (int m : {m2, m3}) {
    model.word(m, 135) = 1;
    model.word(m, 138) = 1;
  }
  model.word(m2, 134) = 2, model.word(m2, 139) = t2;
  model.word(m3, 134) = 3, model.word(m3, 139) = t3;
  std::mt19937 gen(7);
  std::uniform_real_distribution<double> u(-100.0, 100.0);
  for (int m : {m2, m3}) {
    ANIYLD(m, 0, 0, 0, model.MATREC(), model.TABDAT(), model.TABDIR());
    EXPECT_EQ(ANISO.IANISO, 1);
    EXPECT_DOUBLE_EQ(ANISO.ANICOF(1), 0.5);
    EXPECT_DOUBLE_EQ(ANISO.ANICOF(3), 0.5);
    EXPECT_DOUBLE_EQ(ANISO.ANICOF(6), 3.0);
    for (int k = 0; k < 20; ++k) {
      const double s[6] = {u(gen), u(gen), u(gen), u(gen), u(gen), u(gen)};
      const double vm2 =
          0.5 * (std::pow(s[0] - s[1], 2) + std::pow(s[1] - s[2], 2) + std::pow(s[2] - s[0], 2)) +
          3.0 * (s[3] * s[3] + s[4] * s[4] + s[5] * s[5]);
      EXPECT_NEAR(hill(s), vm2, 1e-9 * vm2);
    }
  }
}

TEST_F(ParametersTest, AnisotropySwitchStaysOnOnceSet) {
  const int t = model.addTable({0.0, 1.2, 0.9, 1.8});
  const int iso = model.addMaterial(), aniso = model.addMaterial(),
            unsupported = model.addMaterial();
  model.word(aniso, 134) = 2, model.word(aniso, 135) = 1, model.word(aniso, 138) = 1,
                    model.word(aniso, 139) = t;
  model.word(unsupported, 134) = 2, model.word(unsupported, 135) = 1,
                          model.word(unsupported, 139) = t;
  // A material without anisotropy data leaves the switch off.
  ANIYLD(iso, 0, 0, 0, model.MATREC(), model.TABDAT(), model.TABDIR());
  EXPECT_EQ(ANISO.IANISO, 0);
  ANIYLD(aniso, 0, 0, 0, model.MATREC(), model.TABDAT(), model.TABDIR());
  const double r0 = 1.2, r45 = 0.9, r90 = 1.8, tt = 1 + r0;
  EXPECT_EQ(ANISO.IANISO, 1);  // type 2, capped at 1
  EXPECT_DOUBLE_EQ(ANISO.ANICOF(1), r0 / (tt * r90));
  EXPECT_DOUBLE_EQ(ANISO.ANICOF(2), 1 / tt);
  EXPECT_DOUBLE_EQ(ANISO.ANICOF(3), r0 / tt);
  EXPECT_DOUBLE_EQ(ANISO.ANICOF(4), 2 * ((r0 + r90) / r90 * (2 * r45 + 1) / tt * 0.5));
  const Words<double, 6> before = ANISO.ANICOF;
  // Once on, the switch stays on: a later material without anisotropy data keeps the
  // coefficients loaded last, and unsupported data print the message and change nothing.
  ANIYLD(iso, 0, 0, 0, model.MATREC(), model.TABDAT(), model.TABDIR());
  EXPECT_EQ(ANISO.IANISO, 1);
  ANIYLD(unsupported, 0, 0, 0, model.MATREC(), model.TABDAT(), model.TABDIR());
  EXPECT_EQ(lines(), std::vector<std::string>{"not supportted for now"});
  EXPECT_EQ(ANISO.IANISO, 1);
  for (int k = 1; k <= 6; ++k) EXPECT_EQ(ANISO.ANICOF(k), before(k));
}

TEST_F(ParametersTest, UnsupportedDataFirstLeaveTheIsotropicCoefficients) {
  // The switch is set from the type before the data are looked at: coefficients that
  // were never loaded are the isotropic Hill values, not zeros that the element routines
  // would divide by.
  const int t = model.addTable({0.0, 1.2, 0.9, 1.8});
  const int unsupported = model.addMaterial();
  model.word(unsupported, 134) = 2, model.word(unsupported, 135) = 2,
                          model.word(unsupported, 139) = t;
  ANIYLD(unsupported, 0, 0, 0, model.MATREC(), model.TABDAT(), model.TABDIR());
  EXPECT_EQ(lines(), std::vector<std::string>{"not supportted for now"});
  EXPECT_EQ(ANISO.IANISO, 1);
  const double iso[6] = {0.5, 0.5, 0.5, 3.0, 3.0, 3.0};
  for (int k = 1; k <= 6; ++k) EXPECT_EQ(ANISO.ANICOF(k), iso[k - 1]) << k;
}

}  // namespace
}  // namespace kal::test
