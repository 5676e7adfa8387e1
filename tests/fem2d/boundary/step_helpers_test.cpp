// Step helpers around the velocity and temperature solutions: contact-traction clearing,
// die loads, the change norm of a nodal field and nodal values from time tables.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

#include "fem2d/boundary/step_helpers.h"
#include "fem2d/boundary/trapped_gas.h"
#include "fem2d/common/blocks.h"
#include "fem2d/common/die_blocks.h"
#include "fem2d/common/driver_blocks.h"
#include "fem2d/common/object_table.h"
#include "fem2d/common/view.h"
#include "fem2d/element/object_table.h"
#include "lib2d/process.h"
#include "lib2d/units.h"

namespace kal {
namespace {

using Vec = std::vector<double>;
using IVec = std::vector<std::int32_t>;

View<double> vw(Vec& v, std::int64_t ld = 1) {
  return View<double>(v.data(), ld, static_cast<std::int64_t>(v.size()));
}
View<std::int32_t> vw(IVec& v, std::int64_t ld = 1) {
  return View<std::int32_t>(v.data(), ld, static_cast<std::int64_t>(v.size()));
}

constexpr double kTwoPi = 2.0 * 3.1415926535898;
constexpr double kUntouched = -9.0;

// Runs in a scratch directory (a stop writes its stop report there) with the listing
// captured and stops thrown.
struct StepHelpers : ::testing::Test {
  void SetUp() override {
    ADS2 = {};
    GETP = {};
    RSCE = {};
    STOPC = {};
    TIMTAB.NPTS = 0;
    old_ = std::filesystem::current_path();
    dir_ = std::filesystem::temp_directory_path() /
           ("kal_step_helpers_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    std::filesystem::current_path(dir_);
    setListingSink(&listing);
    throwOnEnd();
  }
  void TearDown() override {
    setListingSink(nullptr);
    setEndHandler({});
    TIMTAB.NPTS = 0;
    std::filesystem::current_path(old_);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  // An object table of rows {type, thermal flag, first node, last node}.
  struct Obj {
    std::int32_t type, thermal, first, last;
  };
  static IVec objects(std::initializer_list<Obj> rows) {
    IVec t(rows.size() * kObjRowLength, 0);
    int o = 0;
    for (const Obj& r : rows) {
      ++o;
      objWord(vw(t), o, kObjState) = 1;
      objWord(vw(t), o, kObjType) = r.type;
      objWord(vw(t), o, kObjThermal) = r.thermal;
      objWord(vw(t), o, kObjFirstNode) = r.first;
      objWord(vw(t), o, kObjLastNode) = r.last;
    }
    return t;
  }
  std::string listing;
  std::filesystem::path old_, dir_;
};

// Three tables: 1 the line (0, 0)-(10, 100), 2 the single pair (0, 7), 3 no pair.
struct Tables {
  Vec dat{0.0, 0.0, 10.0, 100.0, 0.0, 7.0};
  IVec dir{1, 0, 5, 0, 7, 0, 7};
};

TEST_F(StepHelpers, NcnzroClearsOnlyNodesOutOfDieContact) {
  // Codes (dof 1, dof 2) per node; values three per node (the item's row length).
  IVec codes{0, 0, -1, 0, 0, -3, 5, 1};
  Vec values{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  NCNZRO(vw(values, 3), vw(codes, 2), 4);
  EXPECT_EQ(values, (Vec{0, 0, 3, 4, 5, 6, 7, 8, 9, 0, 0, 12}));
}

TEST_F(StepHelpers, DielodStoresReactionsScaledInAxisymmetricRuns) {
  struct Case {
    std::int32_t igeotp, ndof;
    double f;
  };
  for (const Case& c : {Case{1, 2, kTwoPi}, Case{3, 3, kTwoPi}, Case{2, 2, 1.0}, Case{4, 2, 1.0},
                        Case{5, 3, 1.0}}) {
    SCOPED_TRACE(c.igeotp);
    GETP.IGEOTP = c.igeotp;
    RSCE.NUMBDY() = 2;
    Vec bndry(2 * 40, kUntouched);
    Vec forces;
    for (int k = 0; k < 2 * (c.ndof + 1); ++k) forces.push_back(1.0 + k);
    Vec unused(forces.size(), 0.0);
    DIELOD(vw(bndry, 40), vw(unused), vw(forces), vw(unused), c.ndof, 0);
    const int g = c.ndof + 1;
    for (int k = 1; k <= 2; ++k) {
      const double* row = &bndry[static_cast<std::size_t>(40 * (k - 1))];
      EXPECT_DOUBLE_EQ(row[22], c.f * forces[static_cast<std::size_t>(g * (k - 1))]);
      EXPECT_DOUBLE_EQ(row[23], c.f * forces[static_cast<std::size_t>(g * (k - 1) + 1)]);
      EXPECT_EQ(row[32], forces[static_cast<std::size_t>(g * (k - 1) + 2)]);  // never scaled
      int touched = 0;
      for (int w = 0; w < 40; ++w) touched += row[w] != kUntouched;
      EXPECT_EQ(touched, 3);
    }
  }
  EXPECT_EQ(listing, "");
}

TEST_F(StepHelpers, DielodAddsTheGasForcesOfThePockets) {
  RSCE.NUMBDY() = 2;
  GETP.IGEOTP = 2;
  Vec bndry(80, 0.0), forces{1, 2, 3, 4, 5, 6}, unused(6, 0.0);
  View<double> gas = gasForces(2);
  gas(1, 2) = 0.25, gas(2, 2) = -0.5;
  DIELOD(vw(bndry, 40), vw(unused), vw(forces), vw(unused), 2, 1);
  EXPECT_EQ(bndry[40 + 22], 4.0 + 0.25);
  EXPECT_EQ(bndry[40 + 23], 5.0 - 0.5);
  EXPECT_EQ(bndry[22], 1.0);
  GASBLK = GasBlock{};
  GETP = {};
  EXPECT_EQ(listing, "");
}

TEST_F(StepHelpers, TmpnrmNormsAndTheSinglePrecisionThreshold) {
  // norm = |T + dT| = |(1.5, 2, 0)| = 2.5; change over the nodes with an equation.
  Vec T{1.0, 2.0, -1.0}, dT{0.5, 0.0, 1.0}, X{4.0, 3.0};
  IVec index{2, 0, 1};
  double norm = 0.0, change = 0.0;
  TMPNRM(vw(T), vw(X), vw(dT), vw(index), norm, change, 3);
  EXPECT_DOUBLE_EQ(norm, 2.5);
  EXPECT_DOUBLE_EQ(change, std::sqrt(4.0 + 25.0) / 2.5);

  // A field of zeros: the change is not divided.
  Vec z(3, 0.0);
  TMPNRM(vw(z), vw(X), vw(z), vw(index), norm, change, 3);
  EXPECT_EQ(norm, 0.0);
  EXPECT_DOUBLE_EQ(change, std::sqrt(9.0 + 16.0));

  // The threshold is the single-precision 1e-5 (9.99999974737875e-6): 1e-5 itself divides,
  // 9.9999e-6 does not.
  IVec one{1};
  Vec x1{0.0}, zero1{0.0};
  for (auto [t, divided] : {std::pair{1.0e-5, true}, {9.9999e-6, false}}) {
    Vec t1{t};
    TMPNRM(vw(t1), vw(x1), vw(zero1), vw(one), norm, change, 1);
    EXPECT_DOUBLE_EQ(change, divided ? 1.0 : t) << t;
  }
  // n = 0: both norms 0.
  TMPNRM(vw(T), vw(X), vw(dT), vw(index), norm, change, 0);
  EXPECT_EQ(norm, 0.0);
  EXPECT_EQ(change, 0.0);
}

TEST_F(StepHelpers, MbctabRoutesTableValuesByKindAndObjectType) {
  Tables tb;
  // Objects: 1 plastic (nodes 1-2), 2 elastic (3-4), 3 rigid (5).
  IVec objtbl = objects({{kPlastic, 0, 1, 2}, {kElastic, 0, 3, 4}, {kRigid, 0, 5, 5}});
  // Per node (dof 1, dof 2): table number and value kind.
  IVec table{1, 2, /**/ 1, 3, /**/ 1, 1, /**/ 0, 2, /**/ 1, 1};
  IVec kind{0, 1, /**/ 2, 0, /**/ 1, 3, /**/ 0, 0, /**/ 0, 1};
  auto run = [&](Vec& nodbcv, Vec& urz, Vec& prs, Vec& it18) {
    nodbcv.assign(10, kUntouched);
    urz.assign(10, kUntouched);
    prs.assign(10, kUntouched);
    it18.assign(15, kUntouched);
    MBCTAB(vw(nodbcv, 2), vw(urz, 2), vw(prs, 2), vw(it18, 3), vw(tb.dat), vw(table, 2),
           vw(kind, 2), vw(tb.dir), vw(objtbl), 3);
  };
  Vec nodbcv, urz, prs, it18;
  const double u = kUntouched;
  ADS2.TIMNOW = 2.5;  // table 1: 25
  run(nodbcv, urz, prs, it18);
  EXPECT_EQ(nodbcv,
            (Vec{25, u, u, u, u, u, u, 7, u, u}));       // kind 0; the empty table 3 writes nothing
  EXPECT_EQ(urz, (Vec{u, 7, u, u, u, u, u, u, u, u}));   // kind 1, plastic
  EXPECT_EQ(prs, (Vec{u, u, u, u, 25, u, u, u, u, u}));  // kind 1, elastic
  EXPECT_EQ(it18,
            (Vec{u, u, u, u, 25, u, u, u, u, u, u, u, u, u, u}));  // kind 2: second value of node 2

  // Tables read at the second clock when the time-mode word is 1.
  ADS2.ILOCTM = 1;
  ADS2.TLOCAL = 5.0;
  run(nodbcv, urz, prs, it18);
  EXPECT_EQ(nodbcv[0], 50.0);
  EXPECT_EQ(prs[4], 50.0);
}

TEST_F(StepHelpers, TbctabKindsAtTheNewTimeAndSkippedObjects) {
  Tables tb;
  // Objects: 1 thermal (nodes 1-4), 2 thermal with one node (5), 3 not thermal (6-7).
  IVec objtbl = objects({{kPlastic, 1, 1, 4}, {kRigid, 1, 5, 5}, {kPlastic, 0, 6, 7}});
  IVec table{1, 0, 1, 2, 1, 0, 1};
  IVec kind{1, 1, 0, 3, 1, 1, 0};
  Vec T{10, 20, 30, 40, 50, 60, 70};
  Vec P, Q, S;
  auto run = [&](double dt) {
    P.assign(7, kUntouched);
    Q.assign(7, kUntouched);
    S.assign(7, kUntouched);
    TBCTAB(vw(T), vw(P), vw(Q), vw(tb.dat), vw(S), vw(table), vw(kind), vw(tb.dir), vw(objtbl), 3,
           dt);
  };
  const double u = kUntouched;
  ADS2.TIMNOW = 1.0;
  run(1.5);                                   // t = 2.5: table 1 gives 25
  EXPECT_EQ(S, (Vec{15, 0, u, u, u, u, u}));  // prescribed increment; 0 without a table
  EXPECT_EQ(P, (Vec{u, u, 25, u, u, u, u}));
  EXPECT_EQ(Q, (Vec{u, u, u, 7, u, u, u}));
  ADS2.ILOCTM = 1;
  ADS2.TLOCAL = 0.0;
  run(1.5);  // t = 1.5: 15
  EXPECT_EQ(S[0], 5.0);
  EXPECT_EQ(T, (Vec{10, 20, 30, 40, 50, 60, 70}));  // no global time history: temperatures kept
  EXPECT_EQ(listing, "");
}

// With a global time history that has a temperature column, the nodes first take the
// history's temperature at the new time, and the prescribed increments are measured from it.
TEST_F(StepHelpers, TbctabTakesTheTemperaturesOfTheGlobalTimeHistoryFirst) {
  Tables tb;
  IVec objtbl = objects({{kPlastic, 1, 1, 2}});
  IVec table{1, 0}, kind{1, 1};
  Vec T{1, 2}, P(2), Q(2), S(2);
  RSCE.NUMOBJ() = 1;
  TIMTAB.NPTS = 2;
  TIMTAB.TIMES[0] = 0.0, TIMTAB.TIMES[1] = 1.0;
  TIMTAB.TEMP[0] = 100.0, TIMTAB.TEMP[1] = 300.0;
  TIMTAB.HASTMP = true;
  ADS2.TIMNOW = 0.25;
  TBCTAB(vw(T), vw(P), vw(Q), vw(tb.dat), vw(S), vw(table), vw(kind), vw(tb.dir), vw(objtbl), 1,
         0.25);  // t = 0.5: the history gives 200, table 1 gives 5
  TIMTAB.HASTMP = false;
  EXPECT_EQ(T, (Vec{200, 200}));
  EXPECT_EQ(S, (Vec{5 - 200, 0}));
  EXPECT_EQ(listing, "");
}

}  // namespace
}  // namespace kal
