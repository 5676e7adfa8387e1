// The Joule heat of a step: the heat density of a uniform field in one element with the
// power-unit, English-unit and alternating-field factors, the power control by
// "POWER.DAT" (plane and axisymmetric, one point, extrapolation), and the objects that
// produce no heat.
#include "fem2d/electrical/joule_heat.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "fem2d/common/blocks.h"
#include "lib2d/units.h"
#include "tests/fem2d/electrical/electric_mesh.h"
#include "tests/support/scratch.h"

namespace kal {
namespace {

using test::ElectricMesh;

double total(const ElectricMesh& m) {
  double s = 0.0;
  for (double q : m.hgn) s += q;
  return s;
}

// One plane element of unit area, resistivity r, the potential phi = g x at its nodes (an
// induction field: the same nodal values, interpolated at the centre to E = g / 2).
TEST(JouleHeat, UniformFieldInOneElementWithItsFactors) {
  struct Case {
    const char* name;
    int IHEATK, IUNIT;
    double PWRSCL, FREQCY, r, sum;
  };
  const double g = 2.0;
  const Case cases[] = {
      {"resistance", 1, 1, 0.0, 0.0, 0.5, 1000.0 * g * g / 0.5},
      {"power unit", 1, 1, 250.0, 0.0, 0.5, 250.0 * g * g / 0.5},
      {"English units", 1, 2, 0.0, 0.0, 0.5, 1000.0 * g * g / 0.5 * 9.47867298578199e-07},
      {"alternating field", 1, 1, 0.0, 50.0, 0.5, 0.5 * 1000.0 * g * g / 0.5},
      {"induction", 2, 1, 0.0, 0.0, 0.5, 0.5 * 1000.0 * 1.0 / 0.5},
      {"coil rings", 3, 1, 0.0, 0.0, 0.5, 0.5 * 1000.0 * 1.0 / 0.5},
      {"zero resistivity", 1, 1, 0.0, 0.0, 0.0, 0.0},
      {"negative resistivity", 1, 1, 0.0, 0.0, -0.5, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::ScratchDir dir;
    resetPowerTable();
    ElectricMesh m(c.r);
    m.block(0.0, 0.0, 1.0, 1.0, 1, 1);
    for (int n = 1; n <= 4; ++n) m.pot[std::size_t(n - 1)] = g * m.rz[std::size_t(2 * n - 2)];
    JouleHeatArgs a = m.jouleArgs();
    a.IHEATK = c.IHEATK, a.IUNIT = c.IUNIT, a.PWRSCL = c.PWRSCL, a.FREQCY = c.FREQCY;
    ELPOWR(a);
    EXPECT_NEAR(total(m), c.sum, 1e-12 * (1.0 + c.sum));
    for (double q : m.hgn) EXPECT_NEAR(q, 0.25 * c.sum, 1e-12 * (1.0 + c.sum));
  }
}

// Dual-frequency induction: mode 1 weights the squared pass moduli (uniform v1 = 2, v2 = 4
// with weights 0.7 and 0.3), mode 0 sums them, mode 2 keeps the density of the nodal field
// (1); a single-frequency list (NFRQD 0) also keeps it.
TEST(JouleHeat, DualFrequencyDensityFromThePasses) {
  const struct {
    const char* name;
    int NFRQD, DUALMD;
    double E2;
  } cases[] = {{"weighted", 2, 1, 0.7 * 4.0 + 0.3 * 16.0},
               {"summed", 2, 0, 4.0 + 16.0},
               {"mode 2", 2, 2, 1.0},
               {"single list", 0, 1, 1.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::ScratchDir dir;
    resetPowerTable();
    ElectricMesh m(0.5);
    m.block(0.0, 0.0, 1.0, 1.0, 1, 1);
    for (int n = 1; n <= 4; ++n) m.pot[std::size_t(n - 1)] = 1.0;
    std::vector<double> zelfrq{2.0, 2.0, 2.0, 2.0, 4.0, 4.0, 4.0, 4.0}, frqw{0.7, 0.3};
    JouleHeatArgs a = m.jouleArgs();
    a.IHEATK = 2, a.NFRQ = 2, a.NFRQD = c.NFRQD, a.DUALMD = c.DUALMD;
    a.ZELFRQ = test::view(zelfrq), a.FRQW = test::view(frqw);
    ELPOWR(a);
    EXPECT_NEAR(total(m), 0.5 * 1000.0 * c.E2 / 0.5, 1e-9);
  }
}

// The printed power: kW in SI units, Btu/s and kW otherwise, times 2 pi when axisymmetric.
TEST(JouleHeat, ThePrintedTotal) {
  struct Case {
    int IGEOTP, IUNIT;
    const char* text;
  };
  const Case cases[] = {
      {2, 1, "TOTAL AMOUNT POWER LOSS IS =  0.80000E-02 kW"},
      {1, 1, "TOTAL AMOUNT POWER LOSS IS =  0.75398E-01 kW"},
      {2, 2, "TOTAL AMOUNT POWER LOSS IS =  0.75829E-02 Btu/s ( 0.80000E-02 kW)"}};
  for (const Case& c : cases) {
    test::ScratchDir dir;
    resetPowerTable();
    std::string listing;
    setListingSink(&listing);
    ElectricMesh m(0.5);
    m.IGEOTP = c.IGEOTP;
    m.block(1.0, 0.0, 1.0, 1.0, 1, 1);
    for (int n = 1; n <= 4; ++n) m.pot[std::size_t(n - 1)] = 2.0 * m.rz[std::size_t(2 * n - 1)];
    JouleHeatArgs a = m.jouleArgs();
    a.IUNIT = c.IUNIT;
    ELPOWR(a);
    setListingSink(nullptr);
    EXPECT_NE(listing.find(c.text), std::string::npos) << listing;
  }
}

// "POWER.DAT": the total is scaled to the target at the current time whatever the
// resistivity (halving it doubles the heat only without the file); axisymmetric heat per
// radian integrates to the target over the circle; one point holds at every time; beyond
// the last point the target extrapolates from the last two.
TEST(JouleHeat, PowerControlReachesTheTarget) {
  struct Case {
    const char* name;
    int IGEOTP;
    const char* file;  // nullptr: no file
    double time, target;
  };
  const Case cases[] = {
      {"no file", 2, nullptr, 0.0, 0.0},
      {"plane", 2, "3\n0 100\n1 200\n2 400\n", 1.5, 300.0},
      {"axisymmetric", 1, "3\n0 100\n1 200\n2 400\n", 0.5, 150.0},
      {"one point", 2, "1\n5.0 70.0\n", 9.0, 70.0},
      {"beyond the last point", 2, "2\n0 100\n1 200\n", 3.0, 400.0},
      {"before the first point", 2, "2\n1 100\n2 200\n", 0.0, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    double sums[2] = {0.0, 0.0};
    for (int k = 0; k < 2; ++k) {
      test::ScratchDir dir;
      resetPowerTable();
      if (c.file != nullptr) std::ofstream("POWER.DAT") << c.file;
      std::string listing;
      setListingSink(&listing);
      ElectricMesh m(k == 0 ? 2.0e-6 : 1.0e-6);  // the second run at half the resistivity
      m.IGEOTP = c.IGEOTP;
      m.block(0.01, 0.0, 0.02, 0.05, 2, 3);
      for (int n = 1; n <= m.nodes(); ++n) m.pot[std::size_t(n - 1)] = m.rz[std::size_t(2 * n - 1)];
      m.TIMNOW = c.time;
      ELPOWR(m.jouleArgs());
      setListingSink(nullptr);
      sums[k] = total(m);
      const bool scaled = c.target > 1.0e-9;
      EXPECT_EQ(listing.find("Scaling Factor : ") != std::string::npos, scaled) << listing;
      if (scaled) {
        EXPECT_NEAR(sums[k] / (c.IGEOTP == 1 ? c.target / (2.0 * 3.14159) : c.target), 1.0, 1e-6);
      }
    }
    if (c.target > 1.0e-9) {
      EXPECT_NEAR(sums[1] / sums[0], 1.0, 1e-12);
    } else {
      EXPECT_NEAR(sums[1] / sums[0], 2.0, 1e-12);
    }
  }
}

// A source object (object record word 66) makes no heat and records 0; a coil (induction
// role 1) makes none and its record is left; a conductor's record holds its heat in kW.
TEST(JouleHeat, SourceObjectsAndCoilsMakeNoHeat) {
  test::ScratchDir dir;
  resetPowerTable();
  ElectricMesh m(1.0);
  for (int k = 0; k < 3; ++k) m.block(2.0 * k, 0.0, 1.0, 1.0, 1, 1);
  for (int n = 1; n <= m.nodes(); ++n) m.pot[std::size_t(n - 1)] = m.rz[std::size_t(2 * n - 1)];
  JouleHeatArgs a = m.jouleArgs();
  m.objrec[std::size_t(ElectricMesh::kObjWords + 65)] = 1.0;  // object 2: a source
  std::vector<std::int32_t> roles = {0, 0, 1};                // object 3: a coil
  a.INDFLG = test::view(roles);
  for (int k = 1; k <= 3; ++k) m.bndry[std::size_t(ElectricMesh::kBndWords * (k - 1) + 47)] = -7.0;
  ELPOWR(a);
  for (int n = 1; n <= 4; ++n) EXPECT_NEAR(m.hgn[std::size_t(n - 1)], 250.0, 1e-9);
  for (int n = 5; n <= 12; ++n) EXPECT_EQ(m.hgn[std::size_t(n - 1)], 0.0);
  EXPECT_NEAR(m.bndry[47], 1.0e-3, 1e-15);
  EXPECT_EQ(m.bndry[std::size_t(ElectricMesh::kBndWords + 47)], 0.0);
  EXPECT_EQ(m.bndry[std::size_t(2 * ElectricMesh::kBndWords + 47)], -7.0);
}

}  // namespace
}  // namespace kal
