// The frequency list of an induction run (single, tabulated and dual frequencies, the dual
// file), the angular frequency of one object and the induction roles of the objects with the
// cross-sections of the coils.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fem2d/common/blocks.h"
#include "fem2d/common/driver_blocks.h"
#include "fem2d/common/object_record.h"
#include "fem2d/common/object_table.h"
#include "fem2d/electrical/induction_objects.h"
#include "lib2d/process.h"
#include "lib2d/units.h"
#include "tests/fem2d/electrical/electric_mesh.h"
#include "tests/support/scratch.h"

namespace kal {
namespace {

using test::view;
constexpr int kObjWords = test::ElectricMesh::kObjWords;
constexpr double kTwoPi = 2.0 * kPiFrequency;

// Object records with the frequency mode (word 68) and frequency (word 69) of each object,
// and a table store of pair tables (each a list of values).
struct FrequencyCase {
  std::vector<double> objrec;
  std::vector<double> tabdat;
  std::vector<std::int32_t> tabdir;
  int n = 0;
  void object(double mode, double f) {
    objrec.resize(std::size_t(kObjWords * ++n), 0.0);
    objrec[std::size_t(kObjWords * (n - 1) + orec::frequencyMode - 1)] = mode;
    objrec[std::size_t(kObjWords * (n - 1) + orec::frequency - 1)] = f;
  }
  void table(const std::vector<double>& values) {
    if (tabdir.empty()) tabdir.push_back(1);
    tabdat.insert(tabdat.end(), values.begin(), values.end());
    tabdir.push_back(0);
    tabdir.push_back(static_cast<std::int32_t>(tabdat.size()) + 1);
  }
  void run() {
    if (tabdat.empty()) table({0.0});
    INDFRQ(view(objrec, kObjWords), n, view(tabdat), view(tabdir));
  }
};

class InductionData : public ::testing::Test {
 protected:
  void SetUp() override {
    throwOnEnd();
    setListingSink(&listing);
    PTYI = {};
    DBGW = {};
    ADS2.TIMNOW = 0.0;
  }
  void TearDown() override {
    setListingSink(nullptr);
    DBGW = {};
  }
  std::string listing;
  test::ScratchDir dir;  // the working folder of the dual file
};

TEST_F(InductionData, FrequencyListOfSingleFrequencyObjects) {
  const struct {
    const char* name;
    std::vector<std::pair<double, double>> objects;  // (mode, word 69)
    std::vector<double> hz;                          // expected list, in Hz
  } cases[] = {
      {"two coils share 10 kHz", {{0, 1e4}, {0, 2.5e4}, {0, 1e4}}, {1e4, 2.5e4}},
      {"negative frequency is its own entry", {{0, 5000}, {0, -5000}}, {5000, -5000}},
      {"no frequency below 1e-8", {{0, 1e-9}, {0, 0.0}}, {}},
      {"frequency from a time table at TIMNOW", {{1, 1}}, {2000}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FrequencyCase f;
    for (auto [m, w] : c.objects) f.object(m, w);
    f.table({0.0, 1000.0, 10.0, 3000.0});
    ADS2.TIMNOW = 5.0;
    f.run();
    ASSERT_EQ(PTYI.NFRQ, static_cast<int>(c.hz.size()));
    for (std::size_t i = 0; i < c.hz.size(); ++i)
      EXPECT_DOUBLE_EQ(PTYI.FRQTAB[i], 2.0 * c.hz[i] * kPiFrequency);
    EXPECT_EQ(PTYI.NFRQD, 0);
    EXPECT_EQ(PTYI.DUALMD, 0);
  }
  EXPECT_EQ(listing, "");
}

// Dual-frequency objects replace the list by their two frequencies with their weights; an
// object whose second frequency is 0 adds 0; mode 3 gives dual mode 2.
TEST_F(InductionData, DualFrequencyObjects) {
  FrequencyCase f;
  f.object(0, 7000.0);
  f.object(2, 1);
  f.object(3, 2);
  f.table({1000.0, 0.25, 3000.0, 0.75});
  f.table({3000.0, 0.5, 0.0, 0.5});
  f.run();
  ASSERT_EQ(PTYI.NFRQ, 3);
  EXPECT_EQ(PTYI.NFRQD, 3);
  EXPECT_EQ(PTYI.DUALMD, 2);  // the last dual object decides
  EXPECT_EQ(std::vector<double>(PTYI.FRQTAB.begin(), PTYI.FRQTAB.begin() + 3),
            (std::vector<double>{kTwoPi * 1000.0, kTwoPi * 3000.0, 0.0}));
  EXPECT_EQ(std::vector<double>(PTYI.FRQW.begin(), PTYI.FRQW.begin() + 3),
            (std::vector<double>{0.25, 0.75, 0.5}));
  EXPECT_EQ(PTYI.DUALF[1], (std::array<double, 2>{1000.0, 3000.0}));
  EXPECT_EQ(PTYI.DUALW[2], (std::array<double, 2>{0.5, 0.5}));
}

TEST_F(InductionData, DualFrequencyFile) {
  const struct {
    const char* name;
    std::string text;
    int nfrq, nfrqd, dualmd;
    std::vector<double> hz;
  } cases[] = {
      // N = 0 still switches to the dual rebuild, which finds no dual object.
      {"no records", "0 1\n", 0, 0, 1, {}},
      {"object 2 from the file", "1 2\n2 400. 0.3 800. 0.7\n", 2, 2, 2, {400, 800}},
      // A record that cannot be read leaves the switch off; the mode and the records read
      // so far stay.
      {"short file", "2 1\n1 400. 0.3 800. 0.7\n", 1, 0, 1, {50}},
      {"bad record", "1 1\n1 x 0.3 800. 0.7\n", 1, 0, 1, {50}},
      // An object index outside the dual tables is skipped with a warning.
      {"index outside", "2 1\n1001 1. 1. 1. 1.\n2 60. 1. 0. 0.\n", 2, 2, 1, {60, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    listing.clear();
    PTYI = {};
    dir.write("KAL_DUAL_INDH.DAT", c.text);
    FrequencyCase f;
    f.object(0, 50.0);
    f.object(0, 0.0);
    f.run();
    EXPECT_EQ(PTYI.NFRQ, c.nfrq);
    EXPECT_EQ(PTYI.NFRQD, c.nfrqd);
    EXPECT_EQ(PTYI.DUALMD, c.dualmd);
    ASSERT_EQ(PTYI.NFRQ, static_cast<int>(c.hz.size()));
    for (std::size_t i = 0; i < c.hz.size(); ++i)
      EXPECT_DOUBLE_EQ(PTYI.FRQTAB[i], kTwoPi * c.hz[i]);
    EXPECT_EQ(listing.find("Warning:") != std::string::npos, std::string(c.name) == "index outside")
        << listing;
  }
}

TEST_F(InductionData, DebugLinesOfTheFrequencies) {
  DBGW.IDBGCD = 21;
  FrequencyCase f;
  f.object(0, 50.0);
  f.object(2, 1);
  f.table({100.0, 1.0, 200.0, 2.0});
  f.run();
  for (const char* label : {"FREQ  ", "NFREQ ", "IN DB ", "DFREQ "})
    EXPECT_NE(listing.find(label), std::string::npos) << label << "\n" << listing;
}

TEST_F(InductionData, AngularFrequencyOfOneObject) {
  FrequencyCase f;
  f.object(0, 50.0);
  f.object(0, 0.0);
  f.table({0.0});
  std::int32_t flag = -1;
  auto row = [&](int k) {
    return View<double>(&f.objrec[std::size_t(kObjWords * (k - 1))], 1, kObjWords);
  };
  OMEGAF(row(1), view(f.tabdat), view(f.tabdir), flag, 1);
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(PTYI.FREQCY, 2.0 * 50.0 * kPiFrequency);
  OMEGAF(row(2), view(f.tabdat), view(f.tabdir), flag, 2);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(PTYI.FREQCY, 2.0 * 50.0 * kPiFrequency);  // kept
  // In a dual list the object has a frequency only in the pass of one of its own.
  PTYI.NFRQD = 2;
  PTYI.DUALF[0] = {50.0, 150.0};
  const struct {
    double omegc, freqcy;
  } passes[] = {{kTwoPi * 50.0, kTwoPi * 50.0}, {kTwoPi * 150.0, kTwoPi * 150.0}, {7.0, 0.0}};
  for (auto p : passes) {
    PTYI.OMEGC = p.omegc;
    OMEGAF(row(1), view(f.tabdat), view(f.tabdir), flag, 1);
    EXPECT_EQ(PTYI.FREQCY, p.freqcy);
    EXPECT_EQ(flag, 1);
  }
}

// Roles: a coil by its frequency or frequency mode 1, a conductor, a non-conductor by the
// resistivity of its first element only. The deformable coil r in [1, 2], z in [0, 1]
// (counter-clockwise loop) has A = 1 and V = 2 pi 1.5; clockwise its area is negative: V
// negative and COILL 0.
TEST_F(InductionData, RolesOfTheObjectsAndCoilSections) {
  for (bool clockwise : {false, true}) {
    SCOPED_TRACE(clockwise ? "clockwise" : "counter-clockwise");
    PTYI = {};
    test::ElectricMesh m(1e-6);
    m.matrec.resize(2 * test::ElectricMesh::kMatWords, 0.0);
    m.matrec[test::ElectricMesh::kMatWords + 52] = 1e20;
    const int c = m.block(1.0, 0.0, 1.0, 1.0, 2, 2);  // object 1: coil
    m.objtbl[1] = kPlastic;                           // deformable: its node loop
    std::vector<std::int32_t> loop{c, c + 1, c + 2, c + 5, c + 8, c + 7, c + 6, c + 3, c};
    if (clockwise) std::reverse(loop.begin(), loop.end());
    m.boundary(1, loop);
    m.block(0.0, 2.0, 1.0, 1.0, 1, 1);  // object 2: conductor
    m.block(0.0, 4.0, 1.0, 1.0, 2, 1);  // object 3: first element non-conducting
    m.elmmat[std::size_t(m.elements() - 2)] = 2;
    m.block(0.0, 6.0, 1.0, 1.0, 2, 1);            // object 4: coil by frequency mode 1
    m.elmmat[std::size_t(m.elements() - 1)] = 2;  // its second element only
    m.block(0.0, 8.0, 1.0, 1.0, 2, 1);            // object 5: a later element non-conducting
    m.elmmat[std::size_t(m.elements() - 1)] = 2;
    m.objrec.assign(std::size_t(kObjWords * m.objects()), 0.0);
    m.objrec[orec::frequency - 1] = 1e4;
    m.objrec[std::size_t(kObjWords * 3 + orec::frequencyMode - 1)] = 1.0;
    InductionObjectArgs a = m.inductionArgs(2);
    INDOBJ(a);
    EXPECT_EQ(std::vector<std::int32_t>(INDFLG.begin(), INDFLG.begin() + 5),
              (std::vector<std::int32_t>{kCoil, kConductor, kNonConducting, kCoil, kConductor}));
    const double V = 2.0 * 1.5 * kPiVolume;
    EXPECT_NEAR(PTYI.COILV[0], clockwise ? -V : V, 1e-12);
    EXPECT_NEAR(PTYI.COILL[0], clockwise ? 0.0 : V, 1e-12);
    // Resistance heating: every role cleared, the coil volumes kept.
    INDOBJ(m.inductionArgs(1));
    EXPECT_EQ(std::vector<std::int32_t>(INDFLG.begin(), INDFLG.begin() + 5),
              std::vector<std::int32_t>(5, 0));
    EXPECT_EQ(PTYI.COILL[0], 0.0);
    EXPECT_NEAR(PTYI.COILV[0], clockwise ? -V : V, 1e-12);
  }
}

// Rigid coils from their outlines: a full circle of radius 0.5 about (3, 1) (Pappus: A =
// pi / 4, V = 2 pi 3 A), and two sides of the unit square at r in [1, 2] closed by the
// missing segment back to the start.
TEST_F(InductionData, RigidCoilSectionsFromOutlines) {
  const struct {
    const char* name;
    std::vector<double> ent;
    double A, V;
  } cases[] = {
      {"circle", {2.0, 3.5, 1.0, 3.0, 1.0, 2.0 * M_PI}, M_PI / 4.0, 2.0 * M_PI * 3.0 * M_PI / 4.0},
      {"open outline closed by a segment",
       {1.0, 1.0, 0.0, 2.0, 0.0, 0.0, 1.0, 2.0, 0.0, 2.0, 1.0, 0.0},
       0.5,
       2.0 * kPiVolume * (5.0 / 3.0) * 0.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PTYI = {};
    test::ElectricMesh m(1e-6);
    m.block(10.0, 10.0, 1.0, 1.0, 1, 1);
    m.objtbl[1] = 0;  // rigid
    m.boundary(1, {0});
    m.crvent = c.ent;
    m.objrec.assign(std::size_t(kObjWords), 0.0);
    m.objrec[orec::frequency - 1] = 50.0;
    InductionObjectArgs a = m.inductionArgs(3);
    m.bndry[4] = static_cast<double>(c.ent.size() / 6);
    m.bndry[5] = 1.0;
    double V = 0.0, A = 0.0;
    COILGM(a, 1, V, A);
    EXPECT_NEAR(A, c.A, 1e-6);
    EXPECT_NEAR(V, c.V, 1e-5);
    INDOBJ(a);
    EXPECT_EQ(INDFLG[0], kCoil);
    EXPECT_NEAR(PTYI.COILL[0], c.V / c.A, 1e-5);
  }
}

}  // namespace
}  // namespace kal
