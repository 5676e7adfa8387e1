// Trapped pockets on a synthetic boundary: a block whose top surface has dents, closed by a
// flat rigid die (a line entity at y = 1). Pocket areas and volumes against closed forms,
// the pressure law through successive passes (Boyle; merging and splitting conserve
// p V / T) and the pocket file read back at the first step of a run.
#include "fem2d/contact/trapped_pockets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fem2d/boundary/pocket_file.h"
#include "fem2d/boundary/trapped_gas.h"
#include "fem2d/common/blocks.h"
#include "fem2d/common/control_blocks.h"
#include "fem2d/common/die_words.h"
#include "fem2d/common/object_table.h"
#include "fem2d/common/run_stop.h"
#include "fem2d/geometry/blocks.h"
#include "lib2d/process.h"
#include "tests/support/scratch.h"
#include "tests/support/small_disk.h"
#include "tests/support/stop_capture.h"

namespace kal {
namespace {

constexpr std::int32_t kDie = 2;  // the die's boundary record
constexpr int kBndLd = 80;

// The work arrays of a pocket model and the views of them the pocket search reads: the
// object table and records of `numobj` objects, one pair record.
struct PocketArrays {
  std::vector<double> rz, urz, bndry, crv, tmp, objrec, pktrl;
  std::vector<std::int32_t> objtbl, nodcod, bndnod, pktnd, cnpair;
  PocketModel M;

  PocketModel& views(std::int32_t numobj) {
    M = PocketModel{};
    M.OBJTBL = View<std::int32_t>(objtbl.data(), 1, 20 * numobj);
    M.NODCOD = View<std::int32_t>(nodcod.data(), 2, static_cast<std::int64_t>(nodcod.size()));
    M.BNDNOD = View<std::int32_t>(bndnod.data(), 1, static_cast<std::int64_t>(bndnod.size()));
    M.RZ = View<double>(rz.data(), 2, static_cast<std::int64_t>(rz.size()));
    M.URZ = View<double>(urz.data(), 2, static_cast<std::int64_t>(urz.size()));
    M.BNDRY = View<double>(bndry.data(), kBndLd, static_cast<std::int64_t>(bndry.size()));
    M.CRVARR = View<double>(crv.data(), 1, static_cast<std::int64_t>(crv.size()));
    M.NODTMP = View<double>(tmp.data(), 1, static_cast<std::int64_t>(tmp.size()));
    M.OBJREC = View<double>(objrec.data(), 100, 100 * numobj);
    M.CNPAIR = PairTable{View<std::int32_t>(cnpair.data(), 1, 7)};
    M.NIFREC = 0;
    M.NUMOBJ = numobj;
    M.pk =
        pocketArrays(View<std::int32_t>(pktnd.data(), 1, static_cast<std::int64_t>(pktnd.size())),
                     View<double>(pktrl.data(), 1, static_cast<std::int64_t>(pktrl.size())));
    return M;
  }
};

// A block [0, W] x [0, 1]: its boundary counter-clockwise from (0, 0) through (W, 0) and
// back along the top from x = W to 0 through the given top nodes. Bottom nodes are held in
// y, the axis nodes (x = 0) in x in axisymmetric runs; top nodes on y = 1 touch the die
// unless listed as free. The die is a line entity at y = 1, or (nodeDie) the node outline of
// the rectangle [-1, 5] x [1, 2] above the block (a boundary of kind 3).
struct DentModel : PocketArrays {
  bool nodeDie = false;
  std::vector<std::pair<double, double>> top;  // from x = W down to x = 0
  std::vector<bool> onDie;                     // per top node
  int numnp = 0;

  explicit DentModel(std::vector<std::pair<double, double>> topNodes) : top(std::move(topNodes)) {
    for (const auto& p : top) onDie.push_back(p.second == 1.0);
  }
  int npos() const { return numnp + 1; }  // positions of the block's list
  int dieNodes() const { return nodeDie ? 4 : 0; }
  int allPos() const { return npos() + (nodeDie ? 5 : 0); }

  PocketModel& build(double temperature = 20.0) {
    const double W = top.front().first;
    std::vector<std::pair<double, double>> nodes = {{0, 0}, {W, 0}};
    nodes.insert(nodes.end(), top.begin(), top.end());
    numnp = static_cast<int>(nodes.size());
    rz.clear();
    for (const auto& p : nodes) rz.insert(rz.end(), {p.first, p.second});
    if (nodeDie) rz.insert(rz.end(), {-1, 1, 5, 1, 5, 2, -1, 2});
    urz.assign(rz.size(), 0.0);
    nodcod.assign(rz.size(), 0);
    const bool axi = GETP.IGEOTP == 1;
    for (int n = 1; n <= numnp; ++n) {
      const double x = nodes[n - 1].first, y = nodes[n - 1].second;
      if (y == 0.0) nodcod[2 * n - 1] = 1;
      if (axi && x == 0.0) nodcod[2 * n - 2] = 1;
      if (n > 2 && onDie[n - 3]) nodcod[2 * n - 1] = -kDie;
    }
    bndnod.clear();
    for (int n = 1; n <= numnp; ++n) bndnod.push_back(n);
    bndnod.push_back(1);
    for (int k : {1, 2, 3, 4, 1})
      if (nodeDie) bndnod.push_back(numnp + k);
    bndry.assign(2 * kBndLd, 0.0);
    bndry[dw::kind - 1] = 3;
    bndry[dw::nodeCount - 1] = npos();
    bndry[dw::firstNode - 1] = 1;
    bndry[kBndLd + dw::kind - 1] = 1;
    bndry[kBndLd + dw::entityCount - 1] = 1;
    bndry[kBndLd + dw::firstEntity - 1] = 1;  // the word of its first entity
    if (nodeDie) {
      bndry[kBndLd + dw::kind - 1] = 3;
      bndry[kBndLd + dw::nodeCount - 1] = 5;
      bndry[kBndLd + dw::firstNode - 1] = npos() + 1;
    }
    crv = {1.0, W + 1.0, 1.0, -1.0, 1.0, 0.0};
    tmp.assign(static_cast<std::size_t>(numnp + dieNodes()), temperature);
    objrec.assign(200, 0.0);
    objrec[0] = temperature;
    objrec[100] = temperature;  // the die's temperature
    objtbl.assign(40, 0);
    objtbl[kObjState - 1] = 1, objtbl[kObjType - 1] = kPlastic;
    objtbl[kObjFirstBdy - 1] = objtbl[kObjLastBdy - 1] = 1;
    objtbl[20 + kObjState - 1] = 1, objtbl[20 + kObjType - 1] = kRigid;
    objtbl[20 + kObjFirstBdy - 1] = objtbl[20 + kObjLastBdy - 1] = kDie;
    if (pktnd.size() != 4u * allPos()) {
      pktnd.assign(4u * allPos(), 0);
      pktrl.assign(6u * allPos(), 0.0);
    }
    cnpair.assign(7, 0);
    return views(2);
  }
  // The pocket numbers of this pass and the row (segment) of each.
  std::vector<std::int32_t> pockets() const {
    std::vector<std::int32_t> p;
    for (std::int32_t r = 1; r <= npos() - 1; ++r) {
      const std::int32_t q = M.pk.ND(pnd::pocket, r);
      if (q != 0 && (p.empty() || p.back() != q)) p.push_back(q);
    }
    return p;
  }
  std::int32_t firstRow(std::int32_t P) const {
    for (std::int32_t r = 1; r <= M.pk.rows() - 1; ++r)
      if (M.pk.ND(pnd::pocket, r) == P) return r;
    return 0;
  }
  double V(std::int32_t P) const { return M.pk.RL(prl::V, firstRow(P)); }
  double p(std::int32_t P) const { return M.pk.RL(prl::p, firstRow(P)); }
  double T(std::int32_t P) const { return M.pk.RL(prl::T, firstRow(P)); }
};

class TrappedPockets : public ::testing::Test {
 protected:
  void SetUp() override {
    GETP.IGEOTP = 2;
    SMTP.IRUNTP = 1;
    ADS2.IUNITS = 1;
    GLMT = {};
    STEP.CNTTOL() = 0.0;
    GASBLK = GasBlock{};
  }
  void TearDown() override {
    GETP = {};
    SMTP = {};
    ADS2 = {};
    GASBLK = GasBlock{};
  }
  test::ScratchDir dir;  // the pocket file is written into the working folder
};

// A trapezoid dent of depth d between x = 1 and 3 with its floor from 1.5 to 2.5.
std::vector<std::pair<double, double>> trapezoid(double d) {
  return {{4, 1}, {3, 1}, {2.5, 1 - d}, {1.5, 1 - d}, {1, 1}, {0, 1}};
}

TEST_F(TrappedPockets, ADentClosedByAFlatDieIsOnePocketOfTheClosedFormSize) {
  // Trapezoid area (2 + 1) / 2 d; its centroid lies at x = 2, so the volume per radian
  // (Pappus) is 2 x the area.
  struct Case {
    int geometry;
    double depth, expected;
  };
  for (const Case& c :
       {Case{2, 0.4, 0.6}, Case{1, 0.4, 1.2}, Case{2, 0.123, 0.1845}, Case{1, 0.123, 0.369}}) {
    SCOPED_TRACE(c.geometry);
    GETP.IGEOTP = c.geometry;
    DentModel m(trapezoid(c.depth));
    GASINI(m.build(), 3, 1, 7);
    const std::vector<std::int32_t> p = m.pockets();
    ASSERT_EQ(p.size(), 1u);
    EXPECT_NEAR(m.V(p[0]), c.expected, 1e-6 * c.expected);
    EXPECT_EQ(m.T(p[0]), 300.0);         // isothermal run
    EXPECT_NEAR(m.p(p[0]), 0.1, 1e-15);  // newly closed: ambient
    EXPECT_EQ(GASBLK.entry(p[0]).A, 4);  // anchors: positions of (3, 1), (1, 1)
    EXPECT_EQ(GASBLK.entry(p[0]).B, 7);
    EXPECT_EQ(GASBLK.die(p[0]), kDie);
    // The pocket file: one pocket of the four stretch nodes at the ambient pressure.
    std::ifstream in(kPocketFile);
    std::string line;
    std::vector<std::string> lines;
    while (std::getline(in, line)) lines.push_back(line);
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "    1         7");
    EXPECT_EQ(lines[1], "    1    4    1");
    EXPECT_EQ(lines[2], "  0.3000000E+01  0.1000000E+01  0.1000000E+00");
  }
}

// A pocket file that cannot be written (a folder in its place, or a full disk) ends the run
// through the error stop instead of losing the pocket pressures without a word; no partial
// file is left for a restart.
TEST_F(TrappedPockets, APocketFileThatCannotBeWrittenStopsTheRun) {
  GETP.IGEOTP = 2;
  for (const bool fullDisk : {false, true}) {
    SCOPED_TRACE(fullDisk);
    test::SmallDisk disk(256 * 1024);
    if (fullDisk && !disk.mounted()) continue;  // no right to mount a small disk
    DentModel m(trapezoid(0.4));
    test::StopCapture capture(1);
    std::optional<test::ScratchDir> onDisk;
    if (fullDisk) {
      onDisk.emplace(test::ScratchDir::kEnter, disk.path());
      disk.fillLeaving(0);
    } else {
      std::filesystem::create_directory(kPocketFile);
    }
    STOPC = {};
    EXPECT_THROW(GASINI(m.build(), 3, 1, 7), ProcessEnd);
    EXPECT_NE(capture.listing.find(" ***ERROR: The pocket file KAL_GAS.INI could not be written"),
              std::string::npos)
        << capture.listing;
    EXPECT_EQ(STOPC.ISTOP, kErrorStopState);
    EXPECT_EQ(STOPC.ISTCOD, kStopFileWrite);
    if (fullDisk) {
      EXPECT_FALSE(std::filesystem::exists(kPocketFile));
    }
  }
}

TEST_F(TrappedPockets, ANodeDieClosesThePocketAndCarriesItsPressure) {
  for (int geometry : {1, 2}) {
    SCOPED_TRACE(geometry);
    GETP.IGEOTP = geometry;
    DentModel m(trapezoid(0.4));
    m.nodeDie = true;
    GASINI(m.build(), 3, 1, 7);
    const std::vector<std::int32_t> p = m.pockets();
    ASSERT_EQ(p.size(), 1u);
    const double expected = geometry == 1 ? 1.2 : 0.6;
    EXPECT_NEAR(m.V(p[0]), expected, 1e-12 * expected);
    // The die's first segment (-1, 1) -> (5, 1) borders the pocket; its others do not.
    const std::int32_t first = m.npos() + 1;
    EXPECT_EQ(m.M.pk.ND(pnd::dieSide, first), p[0]);
    for (std::int32_t r = first + 1; r <= first + 3; ++r) EXPECT_EQ(m.M.pk.ND(pnd::dieSide, r), 0);
  }
}

TEST_F(TrappedPockets, APocketAgainstTheAxisIsClosedByTheDieAndTheAxis) {
  // Axisymmetric: the top face from (4, 1) and (3, 1) on the die down to (2, 0.7) and along
  // y = 0.7 to the axis, where the node is held radially; the die line crosses the axis at
  // y = 1. The pocket is the trapezoid 0 < x < 2 + (y - 0.7) / 0.3, 0.7 < y < 1: its volume
  // per radian is 0.3 (3^3 - 2^3) / 6 = 0.95.
  GETP.IGEOTP = 1;
  SMTP.IRUNTP = 2;
  DentModel m({{4, 1}, {3, 1}, {2, 0.7}, {0, 0.7}});
  GASINI(m.build(27.0), 3, 1, 7);
  const std::vector<std::int32_t> p = m.pockets();
  ASSERT_EQ(p.size(), 1u);
  EXPECT_NEAR(m.V(p[0]), 0.95, 1e-12);
  EXPECT_NEAR(m.T(p[0]), 300.0, 1e-12);  // 27 degrees everywhere
  EXPECT_EQ(GASBLK.die(p[0]), kDie);
  // In plane strain nothing holds the line x = 0: no pocket.
  GETP.IGEOTP = 2;
  DentModel plane({{4, 1}, {3, 1}, {2, 0.7}, {0, 0.7}});
  GASINI(plane.build(27.0), 3, 1, 7);
  EXPECT_TRUE(plane.pockets().empty());
}

TEST_F(TrappedPockets, MoreThanAHundredPocketsOnOneBoundary) {
  // 150 dents of depth 0.1 and width 1: pocket numbers run past 150 (the open stretches at
  // the sides take numbers too), every pocket is kept in the table and the file.
  std::vector<std::pair<double, double>> top;
  for (int k = 150; k >= 1; --k) top.push_back({double(k), 1.0}), top.push_back({k - 0.5, 0.9});
  top.push_back({0.0, 1.0});
  DentModel m(top);
  GASINI(m.build(), 1, 1, 7);
  const std::vector<std::int32_t> p = m.pockets();
  ASSERT_EQ(p.size(), 150u);
  EXPECT_EQ(p.back(), 151);
  for (std::int32_t P : p) EXPECT_NEAR(m.V(P), 0.05, 1e-12);
  EXPECT_EQ(GASBLK.entry(151).object, 1);
  std::ifstream in(kPocketFile);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line.substr(0, 5), "  150");
}

TEST_F(TrappedPockets, ClosingThePocketIsothermallyFollowsBoylesLaw) {
  for (int geometry : {1, 2}) {
    SCOPED_TRACE(geometry);
    GETP.IGEOTP = geometry;
    DentModel m(trapezoid(0.4));
    GASINI(m.build(), 1, 1, 1);
    const double V0 = m.V(m.pockets()[0]);
    double expected = 0.1;
    for (double d : {0.3, 0.2, 0.05}) {
      m.top = trapezoid(d);
      GASINI(m.build(), 2, 1, 2);
      const std::int32_t P = m.pockets()[0];
      expected = 0.1 * V0 / m.V(P);
      EXPECT_NEAR(m.p(P), expected, 1e-12 * expected) << d;
    }
    EXPECT_NEAR(expected, 0.8, 1e-12);  // an eighth of the first volume
  }
}

// Two dents (between x = 5 and 4, and 4 and 3) parted by the node at x = 4.
std::vector<std::pair<double, double>> twoDents(double mid) {
  return {{6, 1}, {5, 1}, {4.5, 0.6}, {4, mid}, {3.5, 0.5}, {3, 1}, {0, 1}};
}

double pVoverT(const DentModel& m) {
  double s = 0.0;
  for (std::int32_t P : m.pockets()) s += m.p(P) * m.V(P) / m.T(P);
  return s;
}

TEST_F(TrappedPockets, MergingAndSplittingConserveTheGasAmount) {
  SMTP.IRUNTP = 2;  // gas temperatures from the nodal and die temperatures
  for (int geometry : {1, 2}) {
    SCOPED_TRACE(geometry);
    GETP.IGEOTP = geometry;
    // Two pockets, compressed once so that they hold different pressures.
    DentModel m(twoDents(1.0));
    GASINI(m.build(100.0), 1, 1, 1);
    m.top = {{6, 1}, {5, 1}, {4.5, 0.8}, {4, 1}, {3.5, 0.6}, {3, 1}, {0, 1}};
    GASINI(m.build(150.0), 2, 1, 2);
    ASSERT_EQ(m.pockets().size(), 2u);
    const double before = pVoverT(m);
    EXPECT_GT(m.p(m.pockets()[0]), 0.1);
    // The parting node leaves the die and sinks: one pocket, two predecessors.
    m.top = twoDents(0.9);
    m.onDie[3] = false;
    GASINI(m.build(400.0), 3, 1, 3);
    ASSERT_EQ(m.pockets().size(), 1u);
    EXPECT_NEAR(m.T(m.pockets()[0]), 673.0, 1e-9);
    EXPECT_NEAR(pVoverT(m), before, 1e-12 * before);
    // It rises back onto the die: two pockets share the one predecessor.
    const double merged = pVoverT(m);
    m.top = twoDents(1.0);
    m.onDie[3] = true;
    GASINI(m.build(250.0), 4, 1, 4);
    ASSERT_EQ(m.pockets().size(), 2u);
    EXPECT_NEAR(pVoverT(m), merged, 1e-12 * merged);
    const std::vector<std::int32_t> P = m.pockets();
    EXPECT_NEAR(m.p(P[0]), m.p(P[1]), 1e-12);  // shared by volume: one pressure
  }
}

TEST_F(TrappedPockets, NoPocketWithoutAHeldLineOrASecondDie) {
  // The bottom is free: every die node touches the one die, nothing holds a line.
  DentModel m(trapezoid(0.4));
  m.build();
  for (int n = 1; n <= 2; ++n) m.nodcod[2 * n - 1] = 0;
  m.pktrl.assign(m.pktrl.size(), 5.0);
  GASINI(m.M, 1, 1, 1);
  EXPECT_TRUE(m.pockets().empty());
  for (std::int32_t r = 1; r <= m.M.pk.rows() - 1; ++r) EXPECT_EQ(m.M.pk.RL(prl::p, r), 0.0);
  std::ifstream in(kPocketFile);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line.substr(0, 5), "    0");
}

TEST_F(TrappedPockets, TheFileGivesItsPressureBackOnlyAtTheFirstStepOfItsStep) {
  DentModel m(trapezoid(0.4));
  GASINI(m.build(), 1, 1, 5);
  m.top = trapezoid(0.2);
  GASINI(m.build(), 2, 1, 5);  // Boyle: 0.2, written with step 5
  ASSERT_NEAR(m.p(m.pockets()[0]), 0.2, 1e-12);
  struct Case {
    std::int32_t startStep, stpcnt;
    double expected;
  };
  for (const Case& c : {Case{5, 1, 0.2}, Case{4, 1, 0.1}, Case{5, 2, 0.1}}) {
    // A new run: fresh pocket arrays, the same geometry.
    DentModel fresh(trapezoid(0.2));
    GASBLK.startStep = c.startStep;
    const std::string saved = [] {
      std::ifstream in(kPocketFile);
      return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    GASINI(fresh.build(), c.stpcnt, 1, 9);
    EXPECT_NEAR(fresh.p(fresh.pockets()[0]), c.expected, 1e-12) << c.startStep << c.stpcnt;
    std::ofstream(kPocketFile) << saved;  // the next case reads the same file
  }
}

// A ring [a, R] x [0, h] between an upper die (record 2) and a lower die (record 3): its
// bore (x = a, with a middle node) faces the axis, its top nodes touch the upper die and its
// bottom nodes the lower one. The dies are line entities, or (nodeDies) the node outlines
// of the rectangles [-1, R + 1] x [h, h + 1] and [-1, R + 1] x [-1, 0].
struct RingModel : PocketArrays {
  static constexpr double a = 1.0, R = 2.0, h = 0.5;
  static constexpr std::int32_t kUpper = 2, kLower = 3, kRing = 9;  // kRing: ring nodes + 1
  bool nodeDies = false;

  PocketModel& build() {
    rz = {a, 0, R, 0, R, h, a, h, a, h / 2};
    for (double y0 : {h, -1.0})
      for (double x : {-1.0, R + 1}) rz.insert(rz.end(), {x, y0, x, y0 + 1});
    // Nodes 6-9 upper die (-1,h) (-1,h+1) (R+1,h) (R+1,h+1); 10-13 lower die likewise.
    const std::int32_t numnp = static_cast<std::int32_t>(rz.size() / 2);
    urz.assign(rz.size(), 0.0);
    nodcod.assign(rz.size(), 0);
    for (std::int32_t n : {1, 2}) nodcod[2 * n - 1] = -kLower;
    for (std::int32_t n : {3, 4}) nodcod[2 * n - 1] = -kUpper;
    bndnod = {1, 2, 3, 4, 5, 1};
    if (nodeDies) bndnod.insert(bndnod.end(), {6, 8, 9, 7, 6, 10, 12, 13, 11, 10});
    bndry.assign(3 * kBndLd, 0.0);
    auto rec = [&](std::int32_t b, int w) -> double& { return bndry[(b - 1) * kBndLd + w - 1]; };
    rec(1, dw::kind) = 3, rec(1, dw::nodeCount) = 6, rec(1, dw::firstNode) = 1;
    for (std::int32_t b : {kUpper, kLower}) {
      rec(b, dw::kind) = nodeDies ? 3 : 1;
      rec(b, dw::nodeCount) = nodeDies ? 5 : 0;
      rec(b, dw::firstNode) = b == kUpper ? 7 : 12;
      rec(b, dw::entityCount) = 1;
      rec(b, dw::firstEntity) = b == kUpper ? 1 : 7;
    }
    // Both die faces run along their outline from the axis side of the upper die and
    // towards the axis on the lower one (counter-clockwise outlines).
    crv = {1.0, -1.0, h, R + 1, h, 0.0, 1.0, R + 1, 0.0, -1.0, 0.0, 0.0};
    tmp.assign(static_cast<std::size_t>(numnp), 27.0);
    objrec.assign(300, 27.0);
    objtbl.assign(60, 0);
    for (std::int32_t k = 1; k <= 3; ++k) {
      objtbl[20 * (k - 1) + kObjState - 1] = 1;
      objtbl[20 * (k - 1) + kObjType - 1] = k == 1 ? kPlastic : kRigid;
      objtbl[20 * (k - 1) + kObjFirstBdy - 1] = objtbl[20 * (k - 1) + kObjLastBdy - 1] = k;
    }
    pktnd.assign(4 * bndnod.size(), 0);
    pktrl.assign(6 * bndnod.size(), 0.0);
    cnpair.assign(7, 0);
    return views(3);
  }
};

TEST_F(TrappedPockets, ARingBoreClosedByTwoDiesAndTheAxisIsOneCylinderPocket) {
  // The bore of the ring (stretch (1, 0.5) -> (1, 0.25) -> (1, 0)) closed by the two die
  // faces and the axis: the cylinder 0 < x < a, 0 < y < h, of volume a^2 h / 2 = 0.25 per
  // radian (Pappus: area a h at the centroid radius a / 2).
  SMTP.IRUNTP = 3;
  struct Case {
    int geometry;
    bool nodeDies;
  };
  for (const Case& c : {Case{1, false}, Case{3, false}, Case{1, true}, Case{3, true}}) {
    SCOPED_TRACE(::testing::Message() << c.geometry << " " << c.nodeDies);
    GETP.IGEOTP = c.geometry;
    RingModel m;
    m.nodeDies = c.nodeDies;
    GASINI(m.build(), 3, 1, 7);
    // Rows 4 and 5 (from (1, 0.5) down to (1, 0)) form the only pocket.
    const std::int32_t P = m.M.pk.ND(pnd::pocket, 4);
    ASSERT_GT(P, 0);
    EXPECT_EQ(m.M.pk.ND(pnd::pocket, 5), P);
    for (std::int32_t r : {1, 2, 3}) EXPECT_EQ(m.M.pk.ND(pnd::pocket, r), 0);
    const double V = RingModel::a * RingModel::a * RingModel::h / 2.0;
    EXPECT_NEAR(m.M.pk.RL(prl::V, 4), V, 1e-6 * V);
    EXPECT_NEAR(m.M.pk.RL(prl::T, 4), 300.0, 1e-9);  // 27 degrees everywhere
    EXPECT_EQ(GASBLK.die(P), RingModel::kLower);
    EXPECT_EQ(GASBLK.entry(P).A, 4);
    EXPECT_EQ(GASBLK.entry(P).B, 1);
    if (c.nodeDies) {  // the die faces that border the pocket carry its number
      EXPECT_EQ(m.M.pk.ND(pnd::dieSide, 7), P);
      EXPECT_EQ(m.M.pk.ND(pnd::dieSide, 14), P);
    }
  }
  // The same sides in plane strain (called directly: the detection needs the axis of an
  // axisymmetric run): the polygon closes on the line x = 0 with the rectangle's area a h.
  GETP.IGEOTP = 2;
  RingModel m;
  const PocketModel& M = m.build();
  const PocketSide w = WPAREA(M, 6, 1, 4, 1);
  const PocketSide up = AXSARE(M, 1, 4, 1, RingModel::kUpper, LineSide{1, 1, 0.0}, 1);
  const PocketSide low = AXSARE(M, 1, 4, 1, RingModel::kLower, LineSide{2, 1, 0.0}, 1);
  EXPECT_NEAR(-(w.area + up.area + low.area), RingModel::a * RingModel::h, 1e-12);
  // The temperature sums run along the two die faces only (lengths a each).
  EXPECT_NEAR(up.wsum + low.wsum, 2.0 * RingModel::a, 1e-12);
}

TEST(PocketGeometry, StretchFacingAndInterpolationAlongANodeDie) {
  // Nodes (1, 1), (1, 0), (1, 1) and (3, 1): the chord of positions 1 -> 2 runs down (the
  // stretch faces the axis), 2 -> 3 up, 3 -> 4 across.
  std::vector<double> rz = {1, 1, 1, 0, 1, 1, 3, 1};
  std::vector<std::int32_t> bnd = {1, 2, 3, 4, 1};
  PocketModel M;
  M.RZ = View<double>(rz.data(), 2, 8);
  M.BNDNOD = View<std::int32_t>(bnd.data(), 1, 5);
  EXPECT_EQ(STRNRM(M, 5, 1, 1, 2), -1.0);
  EXPECT_EQ(STRNRM(M, 5, 1, 2, 3), 1.0);
  EXPECT_EQ(STRNRM(M, 5, 1, 3, 4), 0.0);  // horizontal chord
  EXPECT_EQ(STRNRM(M, 5, 1, 1, 3), 0.0);  // zero chord
  // Over the end of the list: positions 4 -> 5 (= 1) -> 2, chord (3, 1) -> (1, 0).
  EXPECT_NEAR(STRNRM(M, 5, 1, 4, 2), -1.0 / std::sqrt(5.0), 1e-15);
  std::vector<double> T = {10, 20, 30, 40};
  const View<double> V(T.data(), 1, 4);
  // Above the middle of segments 3 (node 3 -> 4) and 4 (node 4 -> 1), equally near: the
  // later one wins, halfway between nodes 4 and 1.
  const double mid[2] = {2.0, 1.2};
  EXPECT_NEAR(BNDINT(M.RZ, M.BNDNOD, 1, 5, V, mid), 25.0, 1e-12);
  EXPECT_EQ(BNDINT(M.RZ, M.BNDNOD, 1, 1, V, mid), 68.0);  // fewer than two positions
}

}  // namespace
}  // namespace kal
