// The die wear on a small plane model: a die block (object 1, four elements) under one or
// two workpiece blocks sliding over its top at a uniform pressure. The die nodes between
// the workpiece nodes take the workpiece's pressure and sliding speed, and wear by the
// model of the pair record of (die, workpiece).
#include "fem2d/contact/die_wear.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "contact_fixture.h"
#include "fem2d/common/object_table.h"
#include "fem2d/contact/wear_record.h"
#include "lib2d/units.h"

namespace kal {
namespace {

constexpr double kP = 80.0, kV = 2.0, kDt = 0.01;
constexpr int kPairRow = 40;

class DieWear : public ::testing::Test {
 protected:
  // Die: bottom nodes 1..5 at (i, 0), top nodes 6..10 at (i, 1), i = 0..4. Each workpiece
  // block: a bottom row at y = 1 from x0 to x0 + n - 1, a top row at y = 2, sliding along x
  // at kV; each bottom node (contact area 1, the corners half from the side) pressed down by
  // kP.
  void SetUp() override {
    for (int j = 0; j <= 1; ++j)
      for (int i = 0; i <= 4; ++i) f_.node(i, j);
    f_.meshBoundary({1, 2, 3, 4, 5, 10, 9, 8, 7, 6, 1});
    for (int k = 1; k <= 4; ++k) elmcon_.insert(elmcon_.end(), {k, k + 1, k + 6, k + 5});
    f_.object(kPlastic, 1, 1);
    objWord(objtbl(), 1, kObjFirstElem) = 1;
    objWord(objtbl(), 1, kObjLastElem) = 4;
    hardness_ = {200.0, 0.0, 200.0, 0.0, 200.0, 0.0, 200.0, 0.0};
  }
  View<std::int32_t> objtbl() {
    return View<std::int32_t>(f_.objtbl.data(), kObjRowLength, std::int64_t(f_.objtbl.size()));
  }
  // A workpiece block of n bottom nodes from x0; returns its boundary.
  int workpiece(double x0, int n) {
    std::vector<int> bottom, top;
    for (int i = 0; i < n; ++i) bottom.push_back(f_.node(x0 + i, 1.0));
    for (int i = 0; i < n; ++i) top.push_back(f_.node(x0 + i, 2.0));
    std::vector<int> run = bottom;
    run.insert(run.end(), top.rbegin(), top.rend());
    run.push_back(bottom.front());
    const int b = f_.meshBoundary(run);
    f_.object(kPlastic, b, b);
    for (int n1 : bottom) f_.code(n1, 2) = -1;
    for (int n1 : bottom) f_.vx(n1) = kV;
    for (int n1 : top) f_.vx(n1) = kV;
    loaded_.insert(loaded_.end(), bottom.begin(), bottom.end());
    return b;
  }
  // Die object 1 wears against object `obj` by this model and coefficient table.
  void wearPair(int obj, int model, std::vector<double> c) {
    const std::size_t nb = f_.rows.size();
    ifpair_.resize(kPairRow * nb * nb, 0.0);
    double* r = &ifpair_[kPairRow * nb * std::size_t(obj - 1)];
    r[0] = 2.0, r[31] = model, r[32] = static_cast<double>(tabdir_.size() / 2 + 1);
    tabdir_.push_back(static_cast<std::int32_t>(tabdat_.size() + 1));
    tabdir_.push_back(0);
    tabdat_.insert(tabdat_.end(), c.begin(), c.end());
  }
  // Contact record, then the wear of one step.
  void run(double offset = 0.0) {
    WearArgs a;
    a.M = f_.data();
    a.M.IFPAIR = View<double>(ifpair_.data(), kPairRow, std::int64_t(ifpair_.size()));
    a.M.pairWords = kPairRow;
    for (int n : loaded_) f_.nodfrc[2 * std::size_t(n) - 1] = -kP;
    const std::int64_t N = a.M.NUMNP;
    if (tmp_.size() != std::size_t(N)) tmp_.assign(std::size_t(N), 0.0);
    rec_.assign(5 * std::size_t(N), 0.0);
    if (wrs_.size() != 5 * std::size_t(N)) wrs_.assign(5 * std::size_t(N), 0.0);
    a.R = View<double>(rec_.data(), 5, 5 * N);
    a.NODTMP = View<double>(tmp_.data(), 1, N);
    a.W = View<double>(wrs_.data(), 5, 5 * N);
    std::vector<std::int32_t> dir = tabdir_;
    dir.push_back(static_cast<std::int32_t>(tabdat_.size() + 1));
    dir.push_back(0);
    tabdirRun_ = dir;
    a.TABDAT = View<double>(tabdat_.data(), 1, std::int64_t(tabdat_.size()));
    a.TABDIR = View<std::int32_t>(tabdirRun_.data(), 1, std::int64_t(tabdirRun_.size()));
    a.hardness = View<double>(hardness_.data(), 2, std::int64_t(hardness_.size()));
    a.ELMCON = View<std::int32_t>(elmcon_.data(), 4, std::int64_t(elmcon_.size()));
    a.numel = 4;
    a.dt = kDt;
    a.offset = offset;
    WEARAR(a.M, a.R, 2);
    WearRecordInputs in;
    in.NODTMP = a.NODTMP;
    a.partner = wearContactValues(a.M, in, a.R);
    WEARCK(a);
  }
  double W(int word, int node) const { return wrs_[5 * std::size_t(node - 1) + word - 1]; }

  test::ContactFixture f_;
  std::vector<double> ifpair_, tabdat_ = {0.0}, hardness_, tmp_, rec_, wrs_;
  std::vector<std::int32_t> tabdir_, tabdirRun_, elmcon_;
  std::vector<int> loaded_;
};

// Top nodes of the die at x = 1, 2, 3 lie between interior workpiece nodes.
constexpr int kInner[] = {7, 8, 9};

TEST_F(DieWear, ArchardDepthOfOneStepIsKpvDtOverH) {
  tabdat_.clear();
  workpiece(0.5, 4);  // over x = 0.5 .. 3.5
  const double K = 3.0e-4;
  wearPair(2, 1, {1.0, 1.0, 1.0, K});
  run();
  const double rate = K * kP * kV / 200.0;
  for (int n : kInner) {
    EXPECT_NEAR(W(wrs::sliding, n), kV, 1e-12) << n;
    EXPECT_NEAR(W(wrs::pressure, n), kP, 1e-12) << n;
    EXPECT_NEAR(W(wrs::rate, n), rate, 1e-12 * rate) << n;
    EXPECT_NEAR(W(wrs::depth, n), rate * kDt, 1e-12 * rate * kDt) << n;
  }
  // The depth accumulates over steps; the rate is the last step's.
  run();
  for (int n : kInner) EXPECT_NEAR(W(wrs::depth, n), 2.0 * rate * kDt, 1e-12 * rate) << n;
  // Nodes out of contact do not wear.
  for (int n : {1, 2, 3, 4, 5, 6, 10}) EXPECT_EQ(W(wrs::depth, n), 0.0) << n;
}

TEST_F(DieWear, TheNodeThatClosesItsRunWearsOnce) {
  // The die's run starts and ends at top node 8 (x = 2), which a closed run lists twice.
  f_.bndnod = {8, 7, 6, 1, 2, 3, 4, 5, 10, 9, 8};
  tabdat_.clear();
  workpiece(0.5, 4);
  const double K = 3.0e-4;
  wearPair(2, 1, {1.0, 1.0, 1.0, K});
  run();
  for (int n : kInner) EXPECT_NEAR(W(wrs::depth, n), K * kP * kV / 200.0 * kDt, 1e-15) << n;
}

TEST_F(DieWear, ArchardExponentsAndHardnessAveragedAtTheNode) {
  tabdat_.clear();
  workpiece(-0.5, 6);
  hardness_ = {100.0, 0.0, 200.0, 0.0, 300.0, 0.0, 600.0, 0.0};
  const double c[4] = {2.0, 0.5, 1.5, 1.0e-6};
  wearPair(2, 1, {c[0], c[1], c[2], c[3]});
  run();
  // Node 7 (x = 1) belongs to elements 1 and 2, node 9 (x = 3) to elements 3 and 4.
  for (auto [n, H] : {std::pair{7, 150.0}, {8, 250.0}, {9, 450.0}}) {
    const double rate = c[3] * std::pow(kP, c[0]) * std::pow(kV, c[1]) / std::pow(H, c[2]);
    EXPECT_NEAR(W(wrs::rate, n), rate, 1e-12 * rate) << n;
  }
}

TEST_F(DieWear, HardnessFallbacksGiveFiniteWear) {
  std::string listing;
  setListingSink(&listing);
  tabdat_.clear();
  workpiece(-0.5, 6);
  hardness_ = {100.0, 0.0, 0.0, 0.0, 300.0, 0.0, 600.0, 0.0};
  // Node 7 is taken out of the connectivity: it belongs to no element of the die.
  elmcon_[2] = 12;     // element 1: 1 2 7 6 -> 1 2 12 6 (node 12 is no die node)
  elmcon_[3 + 4] = 8;  // element 2: 2 3 8 7 -> 2 3 8 8
  wearPair(2, 1, {1.0, 1.0, 1.0, 1.0});
  run();
  setListingSink(nullptr);
  // The zero hardness of element 2 became 1.0, with the message; node 7 takes the mean
  // over the die's elements, node 8 the mean of elements 2 and 3.
  EXPECT_EQ(hardness_[2], 1.0);
  EXPECT_NE(listing.find(" Hardness is not defined for object            1\n"
                         " Defaults to 1.0 for the elements\n with zero hardness\n"),
            std::string::npos)
      << listing;
  const double mean = (100.0 + 1.0 + 300.0 + 600.0) / 4.0;
  EXPECT_NEAR(W(wrs::rate, 7), kP * kV / mean, 1e-12);
  EXPECT_NEAR(W(wrs::rate, 8), kP * kV / (0.5 * (1.0 + 300.0)), 1e-12);
}

TEST_F(DieWear, UsuiFollowsItsTemperatureFactor) {
  tabdat_.clear();
  workpiece(-0.5, 6);
  const double c1 = 1.0e-8, c2 = 5000.0, offset = 273.0;
  wearPair(2, 2, {c1, c2});
  for (double T : {300.0, 900.0}) {
    SCOPED_TRACE(T);
    tmp_.assign(22, T);  // die and workpiece at T: interface temperature T
    wrs_.clear();
    run(offset);
    for (int n : kInner) {
      EXPECT_NEAR(W(wrs::temperature, n), T, 1e-9) << n;
      const double rate = kP * c1 * kV * std::exp(-c2 / (T + offset));
      EXPECT_NEAR(W(wrs::rate, n), rate, 1e-12 * rate) << n;
    }
  }
}

TEST_F(DieWear, UsuiAtZeroAbsoluteTemperatureHasItsLimit) {
  workpiece(-0.5, 6);
  for (double c2 : {5000.0, 0.0}) {
    SCOPED_TRACE(c2);
    tabdat_ = {0.0};
    tabdir_.clear();
    ifpair_.clear();
    wearPair(2, 2, {1.0e-3, c2});
    wrs_.clear();
    run(0.0);  // no offset, no temperatures
    const double expected = c2 > 0.0 ? 0.0 : kP * 1.0e-3 * kV;
    for (int n : kInner) {
      EXPECT_TRUE(std::isfinite(W(wrs::depth, n))) << n;
      EXPECT_NEAR(W(wrs::rate, n), expected, 1e-15) << n;
    }
  }
}

TEST_F(DieWear, NodeWithTwoPartnersWearsOnceByItsOwnPartnersModel) {
  tabdat_.clear();
  // Two workpieces over the die: object 2 over x = -0.5..2.5 (die nodes 7, 8 between its
  // nodes), object 3 over x = 2.5..5.5 (die node 9 at x = 3).
  workpiece(-0.5, 4);
  workpiece(2.5, 4);
  const double K2 = 1.0e-4, K3 = 5.0e-4;
  wearPair(2, 1, {1.0, 1.0, 1.0, K2});
  wearPair(3, 1, {1.0, 1.0, 1.0, K3});
  run();
  EXPECT_NEAR(W(wrs::depth, 7), K2 * kP * kV / 200.0 * kDt, 1e-15);
  EXPECT_NEAR(W(wrs::depth, 8), K2 * kP * kV / 200.0 * kDt, 1e-15);
  EXPECT_NEAR(W(wrs::depth, 9), K3 * kP * kV / 200.0 * kDt, 1e-15);
}

TEST_F(DieWear, MissingCoefficientsAreReportedAndTheUserRoutineKeepsItsValues) {
  std::string listing;
  setListingSink(&listing);
  tabdat_.clear();
  workpiece(-0.5, 6);
  wearPair(2, 1, {1.0, 1.0, 0.0, 1.0});
  run();
  EXPECT_NE(listing.find(" Check the Archard s wear model\n"
                         " coefficients defined for object pair            1           2\n"),
            std::string::npos)
      << listing;
  // A delivered (empty) user wear routine leaves the rate and the depth as they were.
  ifpair_[kPairRow * f_.rows.size() + 31] = -1.0;  // pair (1, 2)
  const double depth = W(wrs::depth, 8);
  run();
  setListingSink(nullptr);
  EXPECT_EQ(W(wrs::depth, 8), depth);
  EXPECT_EQ(W(wrs::rate, 8), 0.0);
}

}  // namespace
}  // namespace kal
