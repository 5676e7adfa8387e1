// Numerical damping: escalation and cap on the diagonal, activity, per-step speed scaling.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fem2d/common/blocks.h"
#include "fem2d/common/items.h"
#include "fem2d/common/object_table.h"
#include "fem2d/common/solver_blocks.h"
#include "fem2d/element/object_table.h"
#include "fem2d/iteration/damping.h"
#include "lib2d/units.h"

namespace kal {
namespace {

class Damping : public ::testing::Test {
 protected:
  void SetUp() override {
    listing_.clear();
    setListingSink(&listing_);
    DMPDAT = {};
    DMPCTL = {};
    GETP = {};
    GETP.IGEOTP = 2;
    ADS2 = {};
    rowLength(item::URZ) = 2;
    CNEQ = {};
    RSCE = {};
  }
  void TearDown() override { setListingSink(nullptr); }
  // Two nodes, four DOFs, equations numbered in reverse (4, 3, 2, 1), diagonal of equation
  // e at address 10 e; returns the matrix after ITRDMP.
  std::vector<double> apply(int iter) {
    CNEQ.NEQ() = 4;
    std::vector<double> K(41, 0.0);
    std::vector<std::int32_t> eq = {4, 3, 2, 1}, diag = {10, 20, 30, 40, 41};
    ITRDMP(MatrixStore::profile(View<double>(K.data(), 1, 41),
                                View<std::int32_t>(diag.data(), 1, 5), 4),
           View<double>(), View<std::int32_t>(eq.data(), 1, 4), 4, iter);
    return K;
  }
  std::string listing_;
};

TEST_F(Damping, ModeTwoWithoutLevelOrPivotAddsNothing) {
  const auto K = apply(1);
  for (double v : K) EXPECT_EQ(v, 0.0);
  EXPECT_TRUE(listing_.empty());
}

TEST_F(Damping, ModeOneAddsByDirectionAndPrintsAtIterationOne) {
  DMPCTL.DMPMOD = 1;
  DMPDAT.DMPCX = 1e-6;
  DMPDAT.DMPCY = 2e-6;
  const auto K = apply(1);
  // Slot 1 (x of node 1) is equation 4, slot 2 (y) equation 3, ...
  EXPECT_DOUBLE_EQ(K[39], 1e-6);
  EXPECT_DOUBLE_EQ(K[29], 2e-6);
  EXPECT_DOUBLE_EQ(K[19], 1e-6);
  EXPECT_DOUBLE_EQ(K[9], 2e-6);
  EXPECT_EQ(K[40], 0.0);
  EXPECT_EQ(listing_, " DAMPING IS ADDED (DAMPING COEFFICIENT =  0.20000000E-05)\n\n");
  listing_.clear();
  apply(2);
  EXPECT_TRUE(listing_.empty());
}

TEST_F(Damping, EscalationByLevelAndItsCap) {
  struct Case {
    int level, iter;
    double cy, expected;
  };
  const Case cases[] = {
      {2, 1, 2e-5, 1e-4},    // x10 then capped
      {2, 101, 1e-6, 1e-5},  // level 2 escalates at 101 too
      {1, 1, 1e-6, 1e-6},    // level 1 only at 101
      {1, 101, 1e-6, 1e-5}, {3, 1, 1e-6, 1e-5}, {3, 101, 1e-6, 1e-6},
  };
  for (const Case& c : cases) {
    DMPDAT.IDMPLV = c.level;
    DMPDAT.DMPCX = DMPDAT.DMPCY = c.cy;
    apply(c.iter);
    EXPECT_DOUBLE_EQ(DMPDAT.DMPCY, c.expected) << c.level << " " << c.iter;
    EXPECT_DOUBLE_EQ(DMPDAT.DMPCX, c.expected);
  }
  // Axisymmetric: the first coefficient stays 0 under the cap.
  GETP.IGEOTP = 1;
  DMPDAT.IDMPLV = 2;
  DMPDAT.DMPCX = 0.0;
  DMPDAT.DMPCY = 2e-5;
  apply(1);
  EXPECT_DOUBLE_EQ(DMPDAT.DMPCY, 1e-4);
  EXPECT_DOUBLE_EQ(DMPDAT.DMPCX, 0.0);
}

// STPRST on one plastic object of two nodes, one element, no die-control records.
class Activation : public Damping {
 protected:
  void run(double u, double v, std::int32_t type = kPlastic, int mode = 2) {
    DMPCTL.DMPMOD = mode;
    RSCE.NUMNP() = 2;
    RSCE.NUMOBJ() = 1;
    std::vector<std::int32_t> objtbl(20, 0);
    objWord(View<std::int32_t>(objtbl.data(), 1, 20), 1, kObjState) = 1;
    objWord(View<std::int32_t>(objtbl.data(), 1, 20), 1, kObjType) = type;
    objWord(View<std::int32_t>(objtbl.data(), 1, 20), 1,
            kObjFirstNode) = 1,
            objWord(View<std::int32_t>(objtbl.data(), 1, 20), 1, kObjLastNode) = 2,
            objWord(View<std::int32_t>(objtbl.data(), 1, 20), 1, kObjFirstElem) = 1,
            objWord(View<std::int32_t>(objtbl.data(), 1, 20), 1, kObjLastElem) = 1;
    objWord(View<std::int32_t>(objtbl.data(), 1, 20), 1,
            kObjFirstBdy) = 1,
            objWord(View<std::int32_t>(objtbl.data(), 1, 20), 1, kObjLastBdy) =
                0;  // no die-control records
    std::vector<double> urz = {u, v, u, v}, rate = {0.0}, objrec(100, 0.0);
    std::vector<std::int32_t> codes(4, 0), lists(1, 0);
    std::int32_t inc = 0;
    STPRST(0, inc, 5, View<std::int32_t>(objtbl.data(), 20, 20), View<double>(),
           View<std::int32_t>(), View<double>(urz.data(), 1, 4), View<double>(),
           View<std::int32_t>(lists.data(), 1, 1), View<std::int32_t>(codes.data(), 2, 4),
           View<double>(), View<double>(rate.data(), 1, 1), View<double>(objrec.data(), 100, 100));
  }
};

TEST_F(Activation, CoefficientsFollowTheMeanSpeed) {
  struct Case {
    double u, v, cx, cy;
  };
  const Case cases[] = {
      {12.0, 0.0, 1e-7, 1e-6},      // 12 > 10: divided by 10
      {250.0, -250.0, 1e-8, 1e-8},  // capped at a division by 100
      {4.0, 5.0, 1e-6, 1e-6},       // 5 is not above 5
  };
  for (const Case& c : cases) {
    DMPDAT.DMPBX = DMPDAT.DMPBY = 1e-6;
    DMPDAT.DMPCX = DMPDAT.DMPCY = 0.0;
    run(c.u, c.v);
    EXPECT_DOUBLE_EQ(DMPDAT.DMPCX, c.cx) << c.u;
    EXPECT_DOUBLE_EQ(DMPDAT.DMPCY, c.cy) << c.v;
    EXPECT_EQ(DMPDAT.IDMPLV, 0);  // no die: never driven
  }
  // An elasto-plastic object keeps the base values; mode 1 touches nothing.
  DMPDAT.DMPBX = DMPDAT.DMPBY = 1e-6;
  run(250.0, 250.0, kElastoPlastic);
  EXPECT_DOUBLE_EQ(DMPDAT.DMPCY, 1e-6);
  DMPDAT.DMPCY = 3.0;
  DMPDAT.IDMPLV = 1;
  run(250.0, 250.0, kPlastic, 1);
  EXPECT_DOUBLE_EQ(DMPDAT.DMPCY, 3.0);
  EXPECT_EQ(DMPDAT.IDMPLV, 1);
}

}  // namespace
}  // namespace kal
