// The initial-stress file: export then import restores the point stresses and plastic
// strains of every elasto-plastic object bit for bit; the step-number rule; a file of
// another mesh, a truncated file and the objects of other types.
#include "fem2d/element/stress_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "fem2d/common/object_table.h"
#include "lib2d/units.h"
#include "tests/support/scratch.h"

namespace kal {
namespace {

// Objects: 1 plastic (elements 1-2), 2 elasto-plastic (3-5), 3 elasto-plastic (6-7).
class StressFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setListingSink(&listing);
    objtbl.assign(60, 0);
    set(1, 1, 1, 2), set(2, 3, 3, 5), set(3, 3, 6, 7);
    fill(sig, eqp, 1.0);
  }
  void TearDown() override { setListingSink(nullptr); }
  void set(int o, int type, int e1, int e2) {
    objtbl[20 * (o - 1) + kObjType - 1] = type;
    objtbl[20 * (o - 1) + kObjFirstElem - 1] = e1;
    objtbl[20 * (o - 1) + kObjLastElem - 1] = e2;
  }
  // Values that need all 17 digits.
  static void fill(std::vector<double>& s, std::vector<double>& q, double scale) {
    for (std::size_t i = 0; i < s.size(); ++i) s[i] = scale * std::sin(1.0 + 0.7 * i) * 123.456789;
    for (std::size_t i = 0; i < q.size(); ++i) q[i] = scale * std::exp(-0.3 * i) / 7.0;
  }
  View<std::int32_t> table() { return View<std::int32_t>(objtbl.data(), 20, 60); }
  View<double> v(std::vector<double>& x) {
    return View<double>(x.data(), 1, static_cast<std::int64_t>(x.size()));
  }
  void write(int step) { writeStressFile(v(sig), v(eqp), table(), 3, step, nc); }
  // Import into arrays that start from other values; returns them.
  void read(int step, std::vector<double>& s, std::vector<double>& q) {
    s.assign(sig.size(), 0.0), q.assign(eqp.size(), 0.0);
    fill(s, q, -2.0);
    readStressFile(v(s), v(q), table(), 3, step, nc);
  }

  test::ScratchDir dir;
  std::string listing;
  const int nc = 4;
  std::vector<std::int32_t> objtbl;
  std::vector<double> sig = std::vector<double>(7 * 4 * 4), eqp = std::vector<double>(7 * 4);
};

TEST_F(StressFileTest, ExportThenImportRestoresTheElastoPlasticObjectsBitForBit) {
  write(10);
  std::vector<double> s, q;
  read(11, s, q);
  EXPECT_NE(listing.find(" The Stress values at int. point will be imported from STRS.DAT."),
            std::string::npos)
      << listing;
  std::vector<double> s0(sig.size()), q0(eqp.size());
  fill(s0, q0, -2.0);
  for (std::size_t i = 0; i < s.size(); ++i)
    EXPECT_EQ(s[i], i < 2 * 16 ? s0[i] : sig[i]) << i;  // the plastic object keeps its values
  for (std::size_t i = 0; i < q.size(); ++i) EXPECT_EQ(q[i], i < 2 * 4 ? q0[i] : eqp[i]) << i;
  // The file: step number, then per object a header with the component count.
  std::ifstream in("STRS.DAT");
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "10");
  std::getline(in, line);
  EXPECT_EQ(line, "2 3 1 4");
  std::ifstream tmp("STRS.DAT.tmp");
  EXPECT_FALSE(tmp.good());
}

TEST_F(StressFileTest, StepNumbersDecideWhetherTheFileIsUsed) {
  struct Case {
    int written, start;
    bool used;
  } cases[] = {{10, 0, true}, {10, 11, true}, {10, -11, true}, {11, -11, false}, {10, 12, false}};
  for (const Case& c : cases) {
    listing.clear();
    write(c.written);
    std::vector<double> s, q, s0(sig.size()), q0(eqp.size());
    fill(s0, q0, -2.0);
    read(c.start, s, q);
    EXPECT_EQ(s[2 * 16], c.used ? sig[2 * 16] : s0[2 * 16]) << c.written << " " << c.start;
    EXPECT_EQ(listing.find("was not saved for the current step.") != std::string::npos, !c.used)
        << listing;
  }
}

// A file written for another mesh: the object whose element count differs keeps its start
// values (with a warning), the other one is imported; a truncated file is not used at all.
TEST_F(StressFileTest, FileOfAnotherMeshOrTruncatedIsRefused) {
  write(10);
  set(2, 3, 3, 4), set(3, 3, 5, 6);  // object 2 now has two elements
  std::vector<double> s, q;
  read(11, s, q);
  EXPECT_NE(listing.find("*WARNING: STRS.DAT holds object    2"), std::string::npos) << listing;
  std::vector<double> s0(sig.size()), q0(eqp.size());
  fill(s0, q0, -2.0);
  for (int i = 2 * 16; i < 4 * 16; ++i) EXPECT_EQ(s[i], s0[i]) << i;
  for (int i = 0; i < 2 * 16; ++i) EXPECT_EQ(s[4 * 16 + i], sig[5 * 16 + i]) << i;

  set(2, 3, 3, 5), set(3, 3, 6, 7);
  std::string text;
  {
    std::ifstream in("STRS.DAT");
    text.assign(std::istreambuf_iterator<char>(in), {});
  }
  std::ofstream("STRS.DAT") << text.substr(0, text.size() - 40);
  listing.clear();
  read(11, s, q);
  EXPECT_NE(listing.find("STRS.DAT is not readable"), std::string::npos) << listing;
  for (std::size_t i = 0; i < s.size(); ++i) EXPECT_EQ(s[i], s0[i]) << i;
}

}  // namespace
}  // namespace kal
