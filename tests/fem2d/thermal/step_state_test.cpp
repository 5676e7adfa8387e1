// End-of-step state update, object averages, limiting strain rate, element rotation,
// node separation, die bookkeeping and geometric update on a small in-memory model:
// object 1 a plastic unit square (nodes 1-4, element 1, boundary 2 = its top edge 3-4),
// object 2 a rigid die without mesh (boundary 1).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fem2d/common/control_blocks.h"
#include "fem2d/common/database_blocks.h"
#include "fem2d/common/items.h"
#include "fem2d/element/object_table.h"
#include "fem2d/material/blocks.h"
#include "fem2d/thermal/blocks.h"
#include "fem2d/thermal/die_bookkeeping.h"
#include "fem2d/thermal/geometry_update.h"
#include "fem2d/thermal/induction_step.h"
#include "fem2d/thermal/node_separation.h"
#include "fem2d/thermal/object_averages.h"
#include "fem2d/thermal/step_manager.h"
#include "fem2d/thermal/step_state.h"
#include "lib2d/process.h"
#include "lib2d/units.h"
#include "tests/support/item_run.h"
#include "tests/support/scratch.h"
#include "user_routine/user_blocks.h"

namespace kal {
namespace {

using test::ItemRun;
using test::ScratchDir;

struct SquareModel : ::testing::Test {
  ItemRun run{{{item::OBJREC, {200, 100}}, {item::BNDRY, {200, 100}}, {item::IFPAIR, {200, 50}},
               {item::CRVENT, {6, 6}},     {item::RZ, {8, 2}},        {item::NODBCV, {8, 2}},
               {item::URZ, {14, 2}},       {item::NODPRF, {14, 2}},   {item::NODFRC, {14, 2}},
               {item::NODTRC, {8, 2}},     {item::NODTMP, {4, 1}},    {item::NODUSV, {8, 2}},
               {item::NODPOT, {4, 1}},     {item::NODST2, {4, 1}},    {item::ELMROT, {1, 1}},
               {item::ELMSTS, {16, 4}},    {item::ELMSRC, {4, 4}},    {item::ELMRES, {4, 4}},
               {item::EFSTRS, {1, 1}},     {item::EPSRAT, {1, 1}},    {item::EFEPS, {4, 1}},
               {item::RELDEN, {1, 1}},     {item::DAMAGE, {4, 4}},    {item::ELMUSV, {2, 2}},
               {item::HRDREC, {2, 2}},     {item::NODDTM, {4, 1}},    {item::GRNSTA, {4, 4}},
               {item::PRTRAD, {3, 3}},     {item::ELTNS, {4, 4}}},
              {{item::OBJTBL, {40, 20}},
               {item::BNDNOD, {2, 1}},
               {item::BNDELM, {2, 1}},
               {item::ELMCON, {4, 4}},
               {item::ELMMAT, {1, 1}},
               {item::NODCOD, {14, 2}}}};
  std::string listing;
  View<double> BNDRY = ritem(item::BNDRY);

  void SetUp() override {
    setListingSink(&listing);
    throwOnEnd();
    RSCE = {};
    RSCE.NUMNP() = 4, RSCE.NUMEL() = 1, RSCE.NUMOBJ() = 2, RSCE.NUMBDY() = 2;
    GETP = {};
    GETP.IGEOTP = 2;  // plane strain: areas unweighted
    SSTU = {};
    RUNLIM = {};
    HEAD = {};
    DBIS = {};
    SMTP = {};
    SMTP.IRUNTP = 1;
    RCWRDS = {};
    SEPB = {};
    DIEA = {};
    LMTW = {};
    GEOW = {};
    USRK = {};
    ELMCOM = {};
    PHSMTR = {};
    ADS3 = {};
    ADS2.TIMNOW = 0.0;
    const double xy[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    for (int k = 1; k <= 8; ++k) run.r(item::RZ, k) = xy[k - 1];
    for (int k = 1; k <= 4; ++k) run.i(item::ELMCON, k) = k;
    run.i(item::ELMMAT, 1) = 1;
    // Object 1: plastic, meshed, thermal; nodes 1-4, element 1, boundary 2.
    const int o1[10] = {1, 1, 0, 1, 1, 4, 1, 1, 2, 2};
    for (int w = 1; w <= 10; ++w) run.ir(item::OBJTBL, w, 1) = o1[w - 1];
    // Object 2: rigid die, no mesh, boundary 1.
    run.ir(item::OBJTBL, 2, 2) = 0;
    run.ir(item::OBJTBL, 9, 2) = 1;
    run.ir(item::OBJTBL, 10, 2) = 1;
    // Boundary 2: the top edge (positions 1-2 of BNDNOD: nodes 3, 4).
    run.rr(item::BNDRY, 3, 2) = 2;
    run.rr(item::BNDRY, 4, 2) = 1;
    run.i(item::BNDNOD, 1) = 3, run.i(item::BNDNOD, 2) = 4;
    run.i(item::BNDELM, 1) = 1, run.i(item::BNDELM, 2) = 1;
  }
  void TearDown() override { setListingSink(nullptr); }
};

// --- STUPD ------------------------------------------------------------------------

TEST_F(SquareModel, StupdWritesRunWideAndPerObjectHeaderValues) {
  std::vector<double> hw(34 + 200 + 26, -7.0);
  View<double> HWORK(hw.data(), 1, static_cast<std::int64_t>(hw.size()));
  HWORK(5) = 3.0, HWORK(11) = 1.0, HWORK(12) = 2.0;
  RUNLIM.ICRDIE() = 1;
  SSTU.DTSTEP(1) = 0.5;
  // Die row 1: load, displacement, velocity, angular words.
  for (int w = 19; w <= 24; ++w) run.rr(item::BNDRY, w, 1) = w;
  run.rr(item::BNDRY, 23, 2) = 8.0;
  run.rr(item::BNDRY, 32, 1) = 0.25, run.rr(item::BNDRY, 38, 1) = 9.0,
                          run.rr(item::BNDRY, 40, 1) = 2.0, run.rr(item::BNDRY, 42, 1) = 4.5;
  // Object 1 nodal and element state.
  const double tmp[4] = {100, 400, 250, 300};
  for (int n = 1; n <= 4; ++n) {
    run.r(item::NODTMP, n) = tmp[n - 1];
    run.r(item::NODST2, n) = 20000.0 + n;  // all values above the minimum's start of 10000
    run.rr(item::URZ, 1, n) = 3.0 * n;
    run.rr(item::URZ, 2, n) = 4.0 * n;
  }
  run.r(item::EFSTRS, 1) = 50.0, run.r(item::EPSRAT, 1) = 0.8, run.r(item::EFEPS, 1) = 0.3;
  const double sig[4] = {-30.0, -10.0, -20.0, 0.0};
  for (int k = 1; k <= 4; ++k) run.rr(item::ELMSTS, k, 1) = sig[k - 1];
  run.rr(item::ELMUSV, 1, 1) = 11.0, run.rr(item::ELMUSV, 2, 1) = 12.0;
  std::int32_t len = 0;
  STUPD(HWORK, BNDRY, 2.0, 0.5, 3, len);

  EXPECT_EQ(len, 34 + 100 * 2);
  EXPECT_EQ(HEAD.words(1), 234);
  EXPECT_EQ(DBIS.SimNo(), 3);
  EXPECT_EQ(HWORK(1), 2.0);
  EXPECT_EQ(HWORK(2), 2.0);  // die row 1 belongs to object 2
  EXPECT_EQ(HWORK(3), 1.5);
  EXPECT_EQ(HWORK(4), 2.0);
  auto h = [&](int j, int p) { return HWORK(34 + (j - 1) * 100 + p); };
  // Object 2 (die row only): values 1-6, 22-24, 53; nothing of the mesh.
  EXPECT_EQ(h(2, 1), 23.0);
  EXPECT_EQ(h(2, 2), 24.0);
  EXPECT_EQ(h(2, 3), 19.0);
  EXPECT_EQ(h(2, 6), 22.0);
  EXPECT_EQ(h(2, 22), 0.25);
  EXPECT_EQ(h(2, 24), 9.0);
  EXPECT_EQ(h(2, 53), 4.5);
  EXPECT_EQ(h(2, 7), -7.0);
  EXPECT_EQ(h(1, 1), 8.0);   // object 1's own boundary row 2
  EXPECT_EQ(h(1, 7), 5.0);   // speed of node 1
  EXPECT_EQ(h(1, 8), 20.0);  // speed of node 4
  EXPECT_EQ(h(1, 11), 100.0);
  EXPECT_EQ(h(1, 12), 400.0);
  EXPECT_EQ(h(1, 13), 1.0);  // not porous
  EXPECT_EQ(h(1, 14), 1.0);
  EXPECT_EQ(h(1, 15), 0.3);
  EXPECT_EQ(h(1, 19), 50.0);
  EXPECT_EQ(h(1, 21), 1.0);  // unit square
  EXPECT_EQ(h(1, 29), 11.0);
  EXPECT_EQ(h(1, 32), 12.0);
  EXPECT_EQ(h(1, 45), 10000.0);  // no value lies below the start value
  EXPECT_EQ(h(1, 46), 20004.0);
  EXPECT_EQ(h(1, 59), 0.0);  // one qualifying centroid: x range 0
  EXPECT_DOUBLE_EQ(h(1, 60), -60.0 * double(1.0f / 3.0f));
  EXPECT_EQ(h(1, 62), -30.0);  // plane: min(in-plane minimum -30, s33 -20)
  EXPECT_EQ(h(1, 63), -10.0);
  EXPECT_EQ(h(1, 88), -30.0);
  EXPECT_EQ(h(1, 96), 0.0);  // components 5, 6 only in three dimensions
  // The user update ran for the element and kept its state variables.
  EXPECT_EQ(ELMCOM.IELEM, 1);
  EXPECT_EQ(run.rr(item::ELMUSV, 2, 1), 12.0);
  EXPECT_EQ(run.r(item::NODTMP, 3), 250.0);  // temperatures restored after the element loop
}

// The user routines of the end-of-step update see the element's grain data (its grain-size
// row and value 3 of its microstructure row) and its tensor state; a run without the
// tensor state of every element gives them zeros.
TEST_F(SquareModel, StupdHandsTheUserRoutinesTheGrainAndTensorStateRows) {
  std::vector<double> hw(34 + 200 + 26, 0.0);
  View<double> HWORK(hw.data(), 1, static_cast<std::int64_t>(hw.size()));
  for (int k = 1; k <= 3; ++k) run.r(item::PRTRAD, k) = 10.0 * k;
  for (int k = 1; k <= 4; ++k) run.r(item::GRNSTA, k) = 0.5 * k;
  for (int k = 1; k <= 4; ++k) run.r(item::ELTNS, k) = -k;
  std::int32_t len = 0;
  STUPD(HWORK, BNDRY, 1.0, 0.5, 3, len);
  EXPECT_EQ(ELMCOM.IELEM, 1);
  EXPECT_EQ(ELMCOM.GRNNRW, 3);
  for (int k = 1; k <= 3; ++k) EXPECT_EQ(ELMCOM.GRNROW(k), 10.0 * k);
  EXPECT_EQ(ELMCOM.GRNSIZ, 1.5);
  for (int k = 1; k <= 4; ++k) EXPECT_EQ(ELMCOM.ETNSTA(k), -k);
  EXPECT_EQ(ELMCOM.ETNSTA(5), 0.0);
  RSCE.NUMEL() = 2;  // four tensor values cannot hold two elements
  STVLOD(1);
  for (int k = 1; k <= 6; ++k) EXPECT_EQ(ELMCOM.ETNSTA(k), 0.0);
}

TEST_F(SquareModel, StupdLeavesObjectsWithoutMeshAndCountsDefaultLayout) {
  RSCE.NUMOBJ() = 3;
  std::vector<double> hw(34 + 300 + 26, 0.0);
  View<double> HWORK(hw.data(), 1, static_cast<std::int64_t>(hw.size()));
  std::int32_t len = 0;
  STUPD(HWORK, BNDRY, 1.0, 1.0, 3, len);
  EXPECT_EQ(len, 334);
  // A header stored shorter than its layout: only what HWORK holds is written.
  std::vector<double> shortHw(100, 0.0);
  STUPD(View<double>(shortHw.data(), 1, 100), BNDRY, 1.0, 1.0, 3, len);
  EXPECT_EQ(len, 100);
}

TEST_F(SquareModel, StupdTakesPointRecordsOfDamageAndStressesWithStorageWord3) {
  // Damage: four point records of NDMG / 4 = 1 word; stresses: four point rows of 4
  // components (the item's row of 16 per element).
  ADS2.FEATUR(8) = 3;
  ADS2.FEATUR(10) = 3;
  rowLength(item::ELMSTS) = 16;
  const double dmg[4] = {0.1, 0.4, 0.2, 0.3}, s11[4] = {-10.0, -40.0, -20.0, -30.0};
  for (int p = 1; p <= 4; ++p) {
    run.r(item::DAMAGE, p) = dmg[p - 1];
    run.r(item::ELMSTS, 4 * (p - 1) + 1) = s11[p - 1];
  }
  std::vector<double> hw(34 + 200, 0.0);
  View<double> HWORK(hw.data(), 1, static_cast<std::int64_t>(hw.size()));
  std::int32_t len = 0;
  STUPD(HWORK, BNDRY, 1.0, 0.5, 3, len);
  auto h = [&](int p) { return HWORK(34 + p); };
  EXPECT_EQ(h(33), 0.1);
  EXPECT_EQ(h(34), 0.4);
  EXPECT_EQ(h(88), -40.0);
  EXPECT_EQ(h(89), -10.0);
  EXPECT_EQ(h(62), -40.0);  // smallest principal stress of the point rows
}

// --- The user element and node channel ---------------------------------------------

TEST_F(SquareModel, ElementChannelCarriesTheElementsData) {
  // Current square (0,0)-(1,1) with u = (0.2 x, -0.1 y) and the displacements since the
  // start (x/2, 0): reference positions (x/2, y), so dx/dX = diag(2, 1); at the step start
  // (dt 0.5) the positions are (0.9 x, 1.05 y), dX-gradient diag(1.8, 1.05).
  SSTU.DTSTEP(1) = 0.5;
  DBIS.StepNo() = 17;
  for (int n = 1; n <= 4; ++n) {
    const double x = run.rr(item::RZ, 1, n), y = run.rr(item::RZ, 2, n);
    run.rr(item::URZ, 1, n) = 0.2 * x;
    run.rr(item::URZ, 2, n) = -0.1 * y;
    run.rr(item::NODBCV, 1, n) = 0.5 * x;
    run.r(item::NODTMP, n) = 100.0 + n;
    run.r(item::NODDTM, n) = 10.0 + n;
    run.r(item::NODST2, n) = 0.5 * n;
    run.rr(item::NODUSV, 1, n) = 1000.0 + n;
    run.rr(item::NODUSV, 2, n) = 2000.0 + n;
  }
  for (int i = 1; i <= 4; ++i) {
    run.rr(item::ELMSTS, i, 1) = -10.0 * i;
    run.rr(item::ELMSRC, i, 1) = 0.01 * i;
  }
  run.r(item::EPSRAT, 1) = 0.8, run.r(item::EFSTRS, 1) = 55.0, run.r(item::EFEPS, 1) = 0.3;
  run.r(item::RELDEN, 1) = 0.97, run.r(item::DAMAGE, 1) = 0.25;
  run.rr(item::HRDREC, 1, 1) = 310.0, run.rr(item::HRDREC, 2, 1) = 0.6;
  run.rr(item::ELMUSV, 1, 1) = 11.0, run.rr(item::ELMUSV, 2, 1) = 12.0;
  // Nodal copies of the effective strain (storage word 2) in the nodal item 26.
  ADS2.FEATUR(9) = 2;
  ADS3.words(1) = itemStart(item::NODPOT);
  ADS3.rowLengths(1) = 1;
  for (int n = 1; n <= 4; ++n) run.r(item::NODPOT, n) = 0.05 * n;

  userChannelPackAll = true;  // the channel as a linked user routine sees it
  USRSTV(1, 1, 1, 1, 0, 4);
  userChannelPackAll = false;
  EXPECT_EQ(ELMCOM.IELEM, 1);
  EXPECT_EQ(ELMCOM.INODE, 0);
  EXPECT_EQ(ELMCOM.ILOCAL, 1);
  EXPECT_EQ(ELMCOM.IMAT, 1);
  EXPECT_EQ(ELMCOM.IOBJ, 1);
  EXPECT_EQ(ELMCOM.ISTEP, 17);
  EXPECT_EQ(ELMCOM.IUPDRQ, 1);
  for (int i = 1; i <= 4; ++i) {
    EXPECT_EQ(ELMCOM.ESTRES(i), -10.0 * i);
    EXPECT_EQ(ELMCOM.ERATES(i), 0.01 * i);
  }
  for (int k = 1; k <= 4; ++k) {
    EXPECT_EQ(ELMCOM.CNODE(k), k);
    EXPECT_EQ(ELMCOM.CTEMP(k), 100.0 + k);
    EXPECT_EQ(ELMCOM.CDTEMP(k), 10.0 + k);
    EXPECT_EQ(ELMCOM.CSTAT2(k), 0.5 * k);
    EXPECT_EQ(ELMCOM.CXY(2 * k - 1), run.rr(item::RZ, 1, k));
    EXPECT_EQ(ELMCOM.CVEL(2 * k), -0.1 * run.rr(item::RZ, 2, k));
    EXPECT_EQ(ELMCOM.CEPS(k), 0.05 * k);
    EXPECT_EQ(ELMCOM.SVCORN((k - 1) * ElmcomBlock::kStateSize + 2), 2000.0 + k);
  }
  EXPECT_EQ(ELMCOM.ERATE, 0.8);
  EXPECT_EQ(ELMCOM.EFSTR, 55.0);
  EXPECT_EQ(ELMCOM.EFEPS, 0.3);
  EXPECT_EQ(ELMCOM.RDENS, 0.97);
  EXPECT_EQ(ELMCOM.HRDVAL(1), 310.0);
  EXPECT_EQ(ELMCOM.HRDVAL(2), 0.6);
  EXPECT_EQ(ELMCOM.DAMAGE, 0.25);
  EXPECT_EQ(ELMCOM.SVOELM(2), 12.0);
  const double F[4] = {2.0, 0.0, 0.0, 1.0}, F0[4] = {1.8, 0.0, 0.0, 1.05};
  for (int i = 1; i <= 4; ++i) {
    EXPECT_NEAR(ELMCOM.DEFGRD(i), F[i - 1], 1e-12) << i;
    EXPECT_NEAR(ELMCOM.DEFGR0(i), F0[i - 1], 1e-12) << i;
  }
  const double L[4] = {0.2, 0.0, 0.0, -0.1};
  for (int q = 0; q < 5; ++q)
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(ELMCOM.VELGRD(4 * q + i + 1), L[i], 1e-12);
  // The delivered update carries the state variables over unchanged.
  EXPECT_EQ(run.rr(item::ELMUSV, 2, 1), 12.0);
}

TEST_F(SquareModel, KitAsDeliveredGetsTheWordsTheEngineReads) {
  // With the kit as delivered the packer fills the words the engine reads (numbers, call
  // words, hardness values for the creep tables, element state variables for the flow-stress
  // tables) as the whole packing does, for both call flags, and leaves the state variables
  // as the delivered update would.
  DBIS.StepNo() = 9;
  run.rr(item::HRDREC, 1, 1) = 310.0, run.rr(item::HRDREC, 2, 1) = 0.6;
  run.rr(item::ELMUSV, 1, 1) = 11.0, run.rr(item::ELMUSV, 2, 1) = 12.0;
  for (int flag : {0, 1}) {
    SCOPED_TRACE(flag);
    std::vector<ElmcomBlock> seen;
    for (bool packAll : {true, false}) {
      ELMCOM = {};
      userChannelPackAll = packAll;
      USRSTV(1, 1, 1, flag, 0, 4);
      userChannelPackAll = false;
      seen.push_back(ELMCOM);
      EXPECT_EQ(run.rr(item::ELMUSV, 1, 1), 11.0);
      EXPECT_EQ(run.rr(item::ELMUSV, 2, 1), 12.0);
    }
    const ElmcomBlock &all = seen[0], &kit = seen[1];
    for (auto w :
         {&ElmcomBlock::IELEM, &ElmcomBlock::INODE, &ElmcomBlock::ILOCAL, &ElmcomBlock::IMAT,
          &ElmcomBlock::IOBJ, &ElmcomBlock::ISTEP, &ElmcomBlock::IUPDRQ})
      EXPECT_EQ(kit.*w, all.*w);
    EXPECT_EQ(kit.ISTEP, 9);
    EXPECT_EQ(kit.IUPDRQ, flag);
    for (int i = 1; i <= 2; ++i) {
      EXPECT_EQ(kit.HRDVAL(i), all.HRDVAL(i));
      EXPECT_EQ(kit.SVOELM(i), all.SVOELM(i));
      EXPECT_EQ(kit.SVNELM(i), all.SVNELM(i));
    }
    EXPECT_EQ(kit.HRDVAL(1), 310.0);
    EXPECT_EQ(kit.SVOELM(2), 12.0);
  }
}

TEST_F(SquareModel, NodeChannelCarriesTheNodesData) {
  DBIS.StepNo() = 4;
  run.rr(item::URZ, 1, 3) = 1.5, run.rr(item::URZ, 2, 3) = -2.5;
  run.rr(item::NODBCV, 1, 3) = 0.1, run.rr(item::NODBCV, 2, 3) = -0.2;
  run.r(item::NODTMP, 3) = 640.0, run.r(item::NODDTM, 3) = 15.0, run.r(item::NODST2, 3) = 0.4;
  run.rr(item::NODUSV, 1, 3) = 7.0;
  // With the kit as delivered the channel gets the numbers and call words only.
  ELMCOM = {};
  USRSTN(3, 1, 1, 0);
  EXPECT_EQ(ELMCOM.INODE, 3);
  EXPECT_EQ(ELMCOM.IELEM, 0);
  EXPECT_EQ(ELMCOM.IOBJ, 1);
  EXPECT_EQ(ELMCOM.ISTEP, 4);
  EXPECT_EQ(ELMCOM.IUPDRQ, 1);
  EXPECT_EQ(ELMCOM.NXY(1), 0.0);
  EXPECT_EQ(ELMCOM.SVONOD(1), 0.0);
  EXPECT_EQ(run.rr(item::NODUSV, 1, 3), 7.0);
  // As a linked user routine sees it: the node's data.
  userChannelPackAll = true;
  USRSTN(3, 1, 1, 0);
  userChannelPackAll = false;
  EXPECT_EQ(ELMCOM.INODE, 3);
  EXPECT_EQ(ELMCOM.IELEM, 0);
  EXPECT_EQ(ELMCOM.IOBJ, 1);
  EXPECT_EQ(ELMCOM.ISTEP, 4);
  EXPECT_EQ(ELMCOM.NXY(1), 1.0);
  EXPECT_EQ(ELMCOM.NXY(2), 1.0);
  EXPECT_EQ(ELMCOM.NVEL(2), -2.5);
  EXPECT_EQ(ELMCOM.NDISP(2), -0.2);
  EXPECT_EQ(ELMCOM.NTEMP, 640.0);
  EXPECT_EQ(ELMCOM.NDTEMP, 15.0);
  EXPECT_EQ(ELMCOM.NSTAT2, 0.4);
  EXPECT_EQ(ELMCOM.SVONOD(1), 7.0);
  EXPECT_EQ(run.rr(item::NODUSV, 1, 3), 7.0);
}

// --- GEOUPD -------------------------------------------------------------------------

TEST_F(SquareModel, GeoupdMovesNodesByVelocityAndFollowsReferencePoints) {
  ScratchDir dir;  // no "SHEET.DAT"
  SSTU.DTSTEP(1) = 0.5;
  for (int n = 1; n <= 4; ++n) run.rr(item::URZ, 1, n) = 1.0, run.rr(item::URZ, 2, n) = 2.0;
  // Die of object 2: moves with (0, -2); its free reference point starts at (0, 5).
  run.rr(item::BNDRY, 22, 1) = -2.0;
  run.rr(item::OBJREC, 56, 2) = 1.0, run.rr(item::OBJREC, 51, 2) = 0.0,
                           run.rr(item::OBJREC, 52, 2) = 5.0;
  // Object 1: reference node 3 of its range.
  run.rr(item::OBJREC, 56, 1) = 2.0, run.rr(item::OBJREC, 51, 1) = 3.0;
  RUNLIM.DSTCRT(1) = 1, RUNLIM.DSTCRT(2) = 2, RUNLIM.DSTCRT(3) = 2;
  RUNLIM.DSTCUR = 7.0, RUNLIM.DSTMIN = 10.0;
  GEOUPD(ritem(item::RZ), ritem(item::NODBCV), ritem(item::URZ), {}, {}, BNDRY, 2);
  const double want[8] = {0.5, 1, 1.5, 1, 1.5, 2, 0.5, 2};
  for (int k = 1; k <= 8; ++k) {
    EXPECT_DOUBLE_EQ(run.r(item::RZ, k), want[k - 1]);
    EXPECT_DOUBLE_EQ(run.r(item::NODBCV, k), k % 2 ? 0.5 : 1.0);
  }
  EXPECT_DOUBLE_EQ(run.rr(item::OBJREC, 52, 2), 4.0);
  EXPECT_DOUBLE_EQ(RUNLIM.DSTPRV, 7.0);
  EXPECT_DOUBLE_EQ(RUNLIM.DSTCUR, 2.0);  // |2 - 4|
  EXPECT_DOUBLE_EQ(RUNLIM.DSTMIN, 2.0);
}

TEST_F(SquareModel, GeoupdTurnsRigidMeshAndHonoursUpdateModes) {
  ScratchDir dir;
  SSTU.DTSTEP(1) = 1.0;
  run.ir(item::OBJTBL, 2, 1) = 0;  // object 1 rigid, turning with die row 2
  run.rr(item::BNDRY, 32, 2) = std::acos(-1.0) / 2.0;
  run.ir(item::OBJTBL, 9, 1) = 2, run.ir(item::OBJTBL, 10, 1) = 2;
  GEOUPD(ritem(item::RZ), ritem(item::NODBCV), ritem(item::URZ), {}, {}, BNDRY, 2);
  EXPECT_NEAR(run.r(item::RZ, 3), 0.0, 1e-12);  // node 2 (1, 0) -> (0, 1)
  EXPECT_NEAR(run.r(item::RZ, 4), 1.0, 1e-12);
  EXPECT_NEAR(run.r(item::RZ, 5), -1.0, 1e-12);  // node 3 (1, 1) -> (-1, 1)
  // Update mode 1: the object is not moved at all.
  run.rr(item::OBJREC, 84, 1) = 1.0;
  run.rr(item::URZ, 1, 1) = 5.0;
  const double x1 = run.r(item::RZ, 1);
  GEOUPD(ritem(item::RZ), ritem(item::NODBCV), ritem(item::URZ), {}, {}, BNDRY, 2);
  EXPECT_EQ(run.r(item::RZ, 1), x1);
}

// --- Die bookkeeping -------------------------------------------------------------------

TEST_F(SquareModel, DiefrcSumsContactForcesIntoDieLoads) {
  run.ir(item::OBJTBL, 1, 2) = 2;  // object 2 is a die
  run.rr(item::NODFRC, 1, 3) = 1.0, run.rr(item::NODFRC, 2, 3) = -10.0;
  run.rr(item::NODFRC, 1, 4) = 2.0, run.rr(item::NODFRC, 2, 4) = -20.0;
  run.rr(item::NODFRC, 2, 1) = -99.0;  // not in contact: not summed
  run.ir(item::NODCOD, 2, 3) = -1, run.ir(item::NODCOD, 2, 4) = -1;
  run.rr(item::BNDRY, 33, 1) = 7.0;  // prescribed torque (rotation switch 0)
  DIEFRC(BNDRY, 2);
  EXPECT_DOUBLE_EQ(run.rr(item::BNDRY, 23, 1), 3.0);
  EXPECT_DOUBLE_EQ(run.rr(item::BNDRY, 24, 1), -30.0);
  EXPECT_DOUBLE_EQ(dieForce(1, 3), 7.0);
}

TEST_F(SquareModel, DiedspCodesAndDtstrkStopsAtStrokeLimit) {
  // Die 1: movement type 0, direction (1, 0): free in x with load / K, held in y.
  run.rr(item::BNDRY, 11, 1) = 1.0, run.rr(item::BNDRY, 23, 1) = 6.0,
                          run.rr(item::BNDRY, 21, 1) = 2.0;
  DIEDSP(BNDRY, 2, 0);
  const std::int64_t slot = 4 * 2;  // after the nodal entries
  EXPECT_EQ(run.i(item::NODCOD, slot + 1), 0);
  EXPECT_EQ(run.i(item::NODCOD, slot + 2), 1);
  EXPECT_DOUBLE_EQ(run.r(item::NODPRF, slot + 1), 6.0);
  EXPECT_DOUBLE_EQ(run.r(item::URZ, slot + 1), 2.0);
  // Mechanical press with stretch: stroke 9, limit 10, velocity 2, stretch 0.5, dt 1 -> 0.25.
  DBIS.IPRDIE() = 1;
  run.rr(item::BNDRY, 8, 1) = 4.0, run.rr(item::BNDRY, 52, 1) = 1.0,
                         run.rr(item::BNDRY, 54, 1) = 0.5;
  run.rr(item::BNDRY, 19, 1) = 9.0, run.rr(item::BNDRY, 25, 1) = 10.0;
  SSTU.DTSTEP(1) = 1.0;
  DTSTRK(BNDRY, 2, 0);
  EXPECT_DOUBLE_EQ(SSTU.DTSTEP(1), 0.25);
  // End of step: the die advances by v dt, its outline with it.
  run.rr(item::BNDRY, 5, 1) = 1, run.rr(item::BNDRY, 6, 1) = 1;
  run.r(item::CRVENT, 1) = 1.0, run.r(item::CRVENT, 2) = 0.0, run.r(item::CRVENT, 3) = 3.0,
                      run.r(item::CRVENT, 4) = 4.0, run.r(item::CRVENT, 5) = 3.0;
  DIEUPD(BNDRY);
  EXPECT_DOUBLE_EQ(run.rr(item::BNDRY, 19, 1), 9.5);
  EXPECT_DOUBLE_EQ(run.r(item::CRVENT, 2), 0.5);
  EXPECT_DOUBLE_EQ(run.r(item::CRVENT, 4), 4.5);
}

// --- NODSEP --------------------------------------------------------------------------

TEST_F(SquareModel, NodsepReleasesAtThresholdAndStopsRepeatedSeparation) {
  run.rr(item::OBJREC, 2, 1) = 1.0, run.rr(item::OBJREC, 4, 1) = 1000.0;  // word 16 = 0 -> 1
  RCWRDS.NSPWRD(1) = 0, RCWRDS.NSPWRD(2) = 2;                             // separation limit 2
  run.ir(item::NODCOD, 2, 3) = -1, run.ir(item::NODCOD, 2, 4) = -1;
  run.rr(item::NODTRC, 2, 3) = 0.001;   // equal to the threshold: separates
  run.rr(item::NODTRC, 2, 4) = 0.0009;  // below: stays
  std::int32_t flag = 0;
  NODSEP(BNDRY, flag, 2, 0);
  EXPECT_DOUBLE_EQ(run.rr(item::OBJREC, 16, 1), 1.0);
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(run.ir(item::NODCOD, 2, 3), 0);
  EXPECT_EQ(run.ir(item::NODCOD, 2, 4), -1);
  EXPECT_NE(
      listing.find(" NODAL POINT     3 OF OBJECT     1 IS SEPARATED           FROM OBJECT     2"),
      std::string::npos);
  // Node 3 touches again and pulls again: the second release reaches the limit.
  run.ir(item::NODCOD, 2, 3) = -1;
  flag = 0;
  listing.clear();
  NODSEP(BNDRY, flag, 2, 0);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(run.ir(item::NODCOD, 2, 3), -1);
  EXPECT_NE(
      listing.find(" REPEATEDLY TOUCHING AND SEPARATING OF NODAL POINT     3 OF OBJECT     1"),
      std::string::npos);
}

// --- OBJAVG, LIMSTR, ELMROT -----------------------------------------------------------

TEST_F(SquareModel, ObjavgOfOneElementIsThatElement) {
  run.r(item::EFSTRS, 1) = 120.0, run.r(item::EPSRAT, 1) = 0.4, run.r(item::EFEPS, 1) = 0.7,
                      run.r(item::RELDEN, 1) = 0.95;
  run.rr(item::OBJREC, 3, 1) = 1.0;  // every element below 1.2 x limit: whole-object mean
  OBJAVG();
  EXPECT_DOUBLE_EQ(run.rr(item::OBJREC, 13, 1), 0.4);
  EXPECT_DOUBLE_EQ(run.rr(item::OBJREC, 15, 1), 0.7);
  EXPECT_DOUBLE_EQ(run.rr(item::OBJREC, 16, 1), 120.0);
  EXPECT_DOUBLE_EQ(run.rr(item::OBJREC, 17, 1), 0.95);
  EXPECT_EQ(run.rr(item::OBJREC, 13, 2), 0.0);  // rigid object skipped
}

TEST_F(SquareModel, LimstrAdaptsLimitAndFloorsIt) {
  ScratchDir dir;
  OBJFLG.reset(2);
  std::vector<double> hobj(200, 0.0);
  View<double> H(hobj.data(), 1, 200);
  // m = 1, lo = 0.5, hi = 2, word 13 = 1.25: q = 1.25.
  run.rr(item::OBJREC, 2, 1) = 1.0, run.rr(item::OBJREC, 3, 1) = 0.01,
                          run.rr(item::OBJREC, 4, 1) = 5.0, run.rr(item::OBJREC, 13, 1) = 1.25;
  H(17) = 0.5, H(18) = 2.0;
  LIMSTR(H);
  EXPECT_DOUBLE_EQ(run.rr(item::OBJREC, 2, 1), 1.25);
  EXPECT_DOUBLE_EQ(run.rr(item::OBJREC, 3, 1), 0.0125);
  EXPECT_DOUBLE_EQ(run.rr(item::OBJREC, 4, 1), 4.0);
  // All rates below the reference: half-way to the lowest; a limit falling to 5e-11 is floored.
  run.rr(item::OBJREC, 2, 1) = 1.0, run.rr(item::OBJREC, 3, 1) = 1.0e-10;
  H(17) = 0.0, H(18) = 0.5;
  LIMSTR(H);
  EXPECT_DOUBLE_EQ(run.rr(item::OBJREC, 2, 1), 0.5);
  EXPECT_DOUBLE_EQ(run.rr(item::OBJREC, 3, 1), 1.0e-10);
  EXPECT_NE(listing.find("Object  1. Limiting strain rate is limited to  0.100E-09"),
            std::string::npos);
}

TEST(ElementRotation, PolarRotationOfHomogeneousDeformations) {
  const double sq[8] = {0, 0, 1, 0, 1, 1, 0, 1};
  auto rotationOf = [&](double F11, double F12, double F21, double F22) {
    double du[8];
    for (int k = 0; k < 4; ++k) {
      const double x = sq[2 * k], y = sq[2 * k + 1];
      du[2 * k] = F11 * x + F12 * y - x + 0.3;  // plus a translation
      du[2 * k + 1] = F21 * x + F22 * y - y - 0.2;
    }
    double rot = 10.0;
    ELMROT(rot, sq, du);
    return rot - 10.0;
  };
  const double pi = std::acos(-1.0);
  struct Case {
    double F11, F12, F21, F22, degrees;
  } cases[] = {
      {1, 0, 0, 1, 0.0},     // translation only
      {0, -1, 1, 0, 90.0},   // quarter turn
      {0, 1, -1, 0, -90.0},  // clockwise
      {std::cos(2 * pi / 3), -std::sin(2 * pi / 3), std::sin(2 * pi / 3), std::cos(2 * pi / 3),
       120.0},
      {1.5, 0, 0, 0.6, 0.0},                         // pure stretch
      {1, 0.4, 0, 1, -std::atan(0.2) * 180.0 / pi},  // simple shear
  };
  for (const Case& c : cases) EXPECT_NEAR(rotationOf(c.F11, c.F12, c.F21, c.F22), c.degrees, 1e-5);
}

// --- HITMGR entry ----------------------------------------------------------------------

TEST(ThermalStepManager, ReturnsAtOnceWithoutFieldModulesInDeformationRuns) {
  const test::ScratchDir folder;  // the stop report goes there
  throwOnEnd();
  std::string out;
  setListingSink(&out);
  HTTM = {};
  SMTP = {};
  SMTP.IRUNTP = 1;
  std::int32_t scratch = 0;
  auto call = [&] {
    HITMGR({}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, scratch, {}, {}, {});
  };
  EXPECT_NO_THROW(call());
  // A field module on: the step manager runs (here it stops at the check of its boundary
  // values, a negative convection coefficient, before its set-up touches the model).
  HTTM.IHTSW() = 1;
  HTBC.LOADED = 1;
  HTBC.HTCVAL = -1.0;
  EXPECT_THROW(call(), ProcessEnd);
  EXPECT_NE(out.find("the convection coefficient is -1"), std::string::npos) << out;
  HTBC = {};
  setListingSink(nullptr);
}

}  // namespace
}  // namespace kal
