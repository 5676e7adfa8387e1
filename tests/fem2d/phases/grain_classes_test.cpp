// The grain-class model on a one-element object (four nodes): the densities at rest and under
// deformation (storage, recovery, the floor 0.01, a class too small to evolve), the node
// averages of the element values, class-2 growth that empties the matrix and mixes the new
// volume in at density 0.01, the element density and flow stress, the twelve user
// coefficients and the title values on the listing, and a title without them.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fem2d/phases/grain_classes.h"
#include "fem2d/phases/microstructure.h"
#include "tests/fem2d/phases/grain_fixture.h"
#include "tests/support/listing.h"
#include "tests/support/scratch.h"

namespace kal::test {
namespace {

std::string titleLines(const std::vector<std::string>& lines) {
  std::string t;
  for (const std::string& l : lines) {
    std::string x = l;
    x.resize(80, ' ');
    t += x;
  }
  t.resize(800, ' ');
  return t;
}

// Material 1 of model 2 with six classes; Taylor factors 1, storage divisor 1, recovery r,
// friction stress 10, uKGV 10, the progress terms MA = MB = 1. Every node: the whole cell (volume
// 1) is class 1 with grain volume 0.001 and density 100.
struct ClassModel : GrainModel {
  std::vector<double> rec119 = std::vector<double>(66, 0.0), rec121 = rec119, rec113 = rec119,
                      rec123 = rec119;
  ClassModel(double recovery) : GrainModel(1, 1) {
    word(1, kGrainModel) = 2;
    word(1, kClassCount) = 6;
    word(1, kClassTaylorA) = word(1, kClassTaylorB) = word(1, kClassTaylorC) = 1.0;
    word(1, kClassStorage) = 1.0;
    word(1, kClassRecovery) = recovery;
    word(1, kClassFrictionMode) = 0, word(1, kClassFrictionValue) = 10.0;
    rec123[2] = 10.0;  // uKGV
    // The terms MA and MB of the progress variables: G5(6) G5(9) and G4(6) G4(9) (value j
    // of a record is at position j + 1 of its table).
    rec119[7] = rec119[10] = rec121[7] = rec121[10] = 1.0;
    grnRow = kClassRowWords;
    rows();
    for (int n = 1; n <= nn; ++n) state(1, n) = 0.001, state(3, n) = 1.0, state(10, n) = 100.0;
    title = titleLines({"0.5", "4.0", "0"});
  }
  // Class c words of node n.
  double& cls(int c, int w, int n) { return state(kClassWords * (c - 1) + w, n); }
  double& diag(int w, int n) { return nodusv[static_cast<std::size_t>(nodRow * (n - 1) + w - 1)]; }
  void update(double dt, double r) {
    tables.clear();
    word(1, kClassBoundaryTable) = addTable(rec119);
    word(1, kClassParticleTable) = addTable(rec121);
    word(1, kClassMobilityTable) = addTable(rec113);
    word(1, kClassUserTable) = addTable(rec123);
    rate[0] = r;
    GRNUPD(args(dt));
  }
};

class GrainClassTest : public ListingTest {};

TEST_F(GrainClassTest, AtRestTheDensitiesStayAndTheElementGetsItsStress) {
  ClassModel g(0.5);
  g.cls(1, 10, 2) = 0.001;                          // raised to the floor 0.01
  g.cls(3, 3, 3) = 0.005, g.cls(3, 10, 3) = 0.001;  // 0.5 % of the cell: keeps its density
  g.cls(1, 3, 3) = 0.995;
  g.eps[0] = 0.3, g.sig[0] = 120.0;
  g.update(0.1, 0.0);
  EXPECT_EQ(g.cls(1, 10, 1), 100.0);
  EXPECT_NEAR(g.cls(1, 10, 2), 0.01, 1e-9);
  EXPECT_EQ(g.cls(3, 10, 3), 0.001);
  for (int n = 1; n <= 4; ++n) {
    // The node averages of the one element's values.
    EXPECT_NEAR(g.diag(50, n), 0.3, 1e-7);
    EXPECT_EQ(g.diag(51, n), 0.0);
    EXPECT_EQ(g.diag(40, n), 0.0);  // no class-2 nucleation
  }
  // The element: the fraction-weighted density of its corners (the last node's cell) and
  // the stress sqrt(rho) + 10.
  const double rho = (100.0 + 0.01 + (0.995 * 100.0 + 0.005 * 0.001) + 100.0) / 4.0;
  EXPECT_NEAR(g.elmusv[2], rho, 1e-4);
  EXPECT_NEAR(g.elmusv[3], std::sqrt(rho) + 10.0, 1e-4);
  // The twelve user coefficients and the critical value on the listing.
  for (const char* label : {" uKGV: ", " uKCV: ", " uKNBS : ", " uKCVS: ", " ecrit: "})
    EXPECT_NE(listing.find(label), std::string::npos) << label;
  EXPECT_NE(listing.find(" uKGV:    10.000000000000000"), std::string::npos) << listing;
}

// Under deformation (strain rate 1) the density gains dt rate sqrt(rho) and loses r rho dt
// rate; a density driven below 0.01 stops there.
TEST_F(GrainClassTest, DensitiesUnderDeformation) {
  ClassModel g(0.5);
  g.update(0.1, 1.0);
  EXPECT_NEAR(g.cls(1, 10, 1), 100.0 + 0.1 * 10.0 - 0.5 * 100.0 * 0.1, 1e-4);
  EXPECT_NEAR(g.diag(2, 1), 1.0, 1e-6);   // storage
  EXPECT_NEAR(g.diag(3, 1), 5.0, 1e-5);   // recovery
  EXPECT_NEAR(g.diag(51, 1), 1.0, 1e-7);  // the node's strain rate
  ClassModel h(100.0);
  h.update(0.1, 1.0);
  EXPECT_NEAR(h.cls(1, 10, 1), 0.01, 1e-9);
}

// Class 2 (a quarter of the cell) grows faster than class 1 can give: class 1 is emptied,
// its volume goes to class 2, whose density takes the new volume at 0.01.
TEST_F(GrainClassTest, GrowthLargerThanTheMatrixEmptiesIt) {
  ClassModel g(0.5);
  g.rec119[27 + 0] = 0.0;  // P2 constant
  g.rec119[28] = 0.0;      // P3 constant ...
  g.rec119[35] = 1.0e3;    // ... of mobility 1000
  for (int n = 1; n <= 4; ++n) {
    g.cls(1, 3, n) = 0.75;
    g.cls(2, 1, n) = 0.001, g.cls(2, 3, n) = 0.25, g.cls(2, 10, n) = 50.0;
    g.state(8, n) = 2.0;  // ZB above 1
  }
  g.update(0.1, 0.0);
  for (int n = 1; n <= 4; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(g.cls(1, 3, n), 0.0);
    EXPECT_EQ(g.cls(1, 1, n), 0.0);
    EXPECT_NEAR(g.cls(2, 3, n), 1.0, 1e-6);
    EXPECT_NEAR(g.cls(2, 10, n), 50.0 * 0.25 + 0.75 * 0.01, 1e-5);
    EXPECT_EQ(g.diag(40, n), 0.0);  // growth without nucleation
    EXPECT_NEAR(g.diag(57, n), 0.0, 1e-9);
    EXPECT_NEAR(g.diag(58, n), 1.0, 1e-6);
  }
}

// Class-5 nucleation on the particle surfaces needs a node strain rate above 1.001: with
// ZA = 2, phi_A = 1 and G5(4) = 1 the term qA is the rate, and the nuclei are
// dt rate qA Spart k5 / A0 (k5 = 1, the nucleus radius 2.5 before and after), each of volume V0.
TEST_F(GrainClassTest, ParticleNucleationAboveItsStrainRate) {
  const double kPi = 3.14159265358979;
  const double V6 = 0.001, N6 = 0.1, r0 = 2.5;
  const double r6 = std::cbrt(3.0 * V6 / (4.0 * kPi)), A0 = 4.0 * kPi * r0 * r0;
  const double V0 = 4.0 / 3.0 * kPi * r0 * r0 * r0, Spart = 4.0 * kPi * r6 * r6 * N6 / V6;
  struct Case {
    double rate;
    bool nucleates;
  };
  for (const Case c : {Case{1.0, false}, Case{1.001, false}, Case{1.01, true}}) {
    SCOPED_TRACE(c.rate);
    ClassModel g(0.0);
    g.rec121[5] = 1.0;                      // G5(4)
    g.rec121[29] = r0, g.rec121[32] = 1.0;  // P4 (radius) and P5 (k5), constants
    for (int n = 1; n <= 4; ++n) {
      g.cls(1, 3, n) = 0.9;
      g.cls(6, 1, n) = V6, g.cls(6, 3, n) = N6;
      g.state(5, n) = 1.0, g.state(7, n) = 2.0;  // phi_A, ZA
    }
    g.update(0.1, c.rate);
    const double dN = c.nucleates ? 0.1 * c.rate * c.rate * Spart / A0 : 0.0;
    for (int n = 1; n <= 4; ++n) {
      SCOPED_TRACE(n);
      EXPECT_EQ(g.diag(45, n), c.nucleates ? 1.0 : 0.0);
      EXPECT_NEAR(g.diag(36, n), dN, 1e-6);
      EXPECT_NEAR(g.cls(5, 3, n), V0 * dN, 1e-5);
      EXPECT_NEAR(g.cls(1, 3, n), 0.9 - V0 * dN, 1e-5);
      EXPECT_NEAR(g.diag(7, n), (0.9 - V0 * dN) / 0.001, 1e-2);  // nu_1
      if (c.nucleates) {
        EXPECT_NEAR(g.cls(5, 1, n), V0, 1e-4);     // the nuclei's mean volume
        EXPECT_NEAR(g.cls(5, 10, n), 0.01, 1e-7);  // new volume at density 0.01
      }
    }
  }
}

// Class-5 growth on the particles that consumes all of class 1 leaves no class-1 grains:
// nu_1, N1 and V1 are 0, class 5 holds the whole available volume and mixes the volume it
// took in at density 0.01.
TEST_F(GrainClassTest, ParticleGrowthThatConsumesTheMatrixLeavesNoGrains) {
  ClassModel g(0.5);
  g.rec121[28] = 0.0, g.rec121[35] = 1.0e3;  // P6 constant: mobility 1000
  for (int n = 1; n <= 4; ++n) {
    g.cls(1, 3, n) = 0.6;
    g.cls(5, 1, n) = 0.001, g.cls(5, 3, n) = 0.3, g.cls(5, 10, n) = 50.0;
    g.state(7, n) = 2.0;  // ZA above 1
  }
  g.update(0.1, 0.0);
  for (int n = 1; n <= 4; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(g.diag(7, n), 0.0);
    EXPECT_EQ(g.cls(1, 3, n), 0.0);
    EXPECT_EQ(g.cls(1, 1, n), 0.0);
    EXPECT_NEAR(g.cls(5, 3, n), 0.9, 1e-6);
    EXPECT_NEAR(g.cls(5, 10, n), 50.0 / 3.0 + 2.0 / 3.0 * 0.01, 1e-4);
    EXPECT_EQ(g.diag(45, n), 0.0);  // growth without nucleation
  }
}

// The first three lines of the title hold the critical value and the cell volume; a title
// without them stops the run as a model error.
TEST_F(GrainClassTest, TitleWithoutTheValuesStops) {
  ClassModel g(0.5);
  g.title = titleLines({"A GRAIN CLASS MODEL"});
  ScratchDir scratch;
  EXPECT_THROW(g.update(0.1, 0.0), ProcessEnd);
  EXPECT_NE(listing.find("first three lines of the run title"), std::string::npos) << listing;
}

}  // namespace
}  // namespace kal::test
