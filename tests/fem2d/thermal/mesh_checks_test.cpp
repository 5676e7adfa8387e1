// The corner test of a 4-node element, the folded-element check of the deforming meshes
// (with its stop report) and the work-array size check.
#include "fem2d/thermal/mesh_checks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fem2d/common/blocks.h"
#include "fem2d/common/database_blocks.h"
#include "fem2d/common/item_names.h"
#include "fem2d/common/object_table.h"
#include "fem2d/common/solver_blocks.h"
#include "fem2d/thermal/blocks.h"
#include "lib2d/process.h"
#include "lib2d/units.h"
#include "tests/support/scratch.h"

namespace kal {
namespace {

using test::ScratchDir;
using test::slurp;

std::int32_t corner(std::vector<double> c, double limit) {
  std::int32_t flag = 7;  // left as it was when no corner fails
  CRNCHK(c.data(), limit, flag);
  return flag;
}

TEST(CornerCheck, SineOfEachCornerAgainstTheLimit) {
  const std::vector<double> ccw = {0, 0, 1, 0, 1, 1, 0, 1}, cw = {0, 0, 0, 1, 1, 1, 1, 0};
  EXPECT_EQ(corner(ccw, -0.002), 7);  // s = 1 at every corner
  EXPECT_EQ(corner(ccw, 0.999), 7);
  EXPECT_EQ(corner(ccw, 1.001), 1);
  EXPECT_EQ(corner(cw, -0.002), 1);  // s = -1: flagged with any limit above -1
  EXPECT_EQ(corner(cw, -0.999), 1);
  EXPECT_EQ(corner(cw, -1.0), 7);  // the test is strict
  // A degenerate element (nodes 1 and 2 coincide) returns at once, even though its third
  // corner would fail.
  EXPECT_EQ(corner({0, 0, 0, 0, 1, 1, 2, -5}, -0.002), 7);
  // A folded (bow-tie) element: corner 3 turns the wrong way.
  EXPECT_EQ(corner({0, 0, 1, 0, 0, 1, 1, 1}, -0.002), 1);
}

// Objects: 1 plastic (elements 1-2), 2 rigid, 3 elasto-plastic (elements 3-4), 4 elastic
// (element 5), 5 plastic but not meshed (element 6). Every element is the unit square;
// cases fold chosen elements by reversing their node order.
class FoldCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.ok());
    setListingSink(&listing);
    throwOnEnd();
    STOPC = {};
    RSCE = {};
    RSCE.NUMNP() = 4;
    RSCE.NUMOBJ() = 5;
    DBIS = {};
    DBIS.NSTPLF() = 3;
    const int type[] = {kPlastic, kRigid, kElastoPlastic, kElastic, kPlastic};
    const int state[] = {1, 1, 1, 1, 0};
    const int first[] = {1, 0, 3, 5, 6}, last[] = {2, 0, 4, 5, 6};
    for (int k = 1; k <= 5; ++k) {
      objWord(OT(), k, kObjState) = state[k - 1];
      objWord(OT(), k, kObjType) = type[k - 1];
      objWord(OT(), k, kObjFirstElem) = first[k - 1];
      objWord(OT(), k, kObjLastElem) = last[k - 1];
    }
    for (int e = 0; e < 6; ++e)
      for (int c = 0; c < 4; ++c) con[static_cast<std::size_t>(4 * e + c)] = c + 1;
  }
  void TearDown() override {
    setListingSink(nullptr);
    setEndHandler({});
  }
  View<std::int32_t> OT() { return View<std::int32_t>(objtbl.data(), kObjRowLength, 100); }
  void fold(int e) {
    for (int c = 0; c < 4; ++c) con[static_cast<std::size_t>(4 * (e - 1) + c)] = 4 - c;
  }
  // Runs the check; true when it ended the run.
  bool check() {
    std::int32_t flag = 5;
    try {
      NJACCK(View<double>(rz.data(), 2, 8), OT(), View<std::int32_t>(con.data(), 4, 24), flag);
    } catch (const ProcessEnd& e) {
      EXPECT_EQ(e.code, 0);
      return true;
    }
    EXPECT_EQ(flag, 0);
    return false;
  }

  ScratchDir dir;
  std::string listing;
  std::vector<std::int32_t> objtbl = std::vector<std::int32_t>(100),
                            con = std::vector<std::int32_t>(24);
  std::vector<double> rz = {0, 0, 1, 0, 1, 1, 0, 1};
};

TEST_F(FoldCheck, FoldedElementsOfTwoObjectsAskForTheirRemesh) {
  fold(2);
  fold(3);
  fold(4);
  STOPC.ISTPST = 12;
  ASSERT_TRUE(check());
  EXPECT_EQ(
      listing,
      " PROGRAM STOPPED!\n NEGATIVE JACOBIAN DETECTED AT ELEMENT NO.     2 OF OBJECT NO.   1.\n"
      " Please check the mesh for folds, check die \n geometry, and die-workpiece interaction.\n"
      " PROGRAM STOPPED!\n NEGATIVE JACOBIAN DETECTED AT ELEMENT NO.     1 OF OBJECT NO.   3.\n"
      " Please check the mesh for folds, check die \n geometry, and die-workpiece interaction.\n");
  EXPECT_EQ(STOPC.ISTOP, 3);
  EXPECT_EQ(slurp("REMESH.SCR"),
            "      3      0\n     12      0\n           2\n      1\n      3\n");
}

TEST_F(FoldCheck, SoundMeshesAndObjectsThatAreNotScannedPass) {
  fold(5);  // elastic
  fold(6);  // not meshed
  STOPC.IRMLST[0] = 4;
  EXPECT_FALSE(check());
  EXPECT_EQ(listing, "");
  EXPECT_EQ(STOPC.IRMLST[0], 0);
}

TEST(WorkArrayCheck, SizesThatHoldTheStepPassAndOthersEndTheRun) {
  ScratchDir dir;  // the stop report of the error stop
  std::string listing;
  setListingSink(&listing);
  throwOnEnd();
  ADS1 = {};
  ADS2 = {};
  IFNM = {};
  SOLPTR = {};
  ADS2.RPTRTB(item::kRealFreeEntry) = 1000;
  SOLPTR.words(6) = 500;
  ADS1.IPTRTB(item::kIntFreeEntry) = 300;
  IFNM.NIFREC = 10;
  ARSZ.words(1) = 1500;  // exactly the required sizes
  ARSZ.words(2) = 370;
  ARRCHK();
  EXPECT_EQ(listing, "");
  ARSZ.words(2) = 369;
  try {
    ARRCHK();
    ADD_FAILURE() << "the check returned";
  } catch (const ProcessEnd& e) {
    EXPECT_EQ(e.code, 0);
  }
  EXPECT_EQ(listing.rfind(" PROGRAM STOPPED!\n THE REQUIRED SIZE FOR INTEGER ARRAY :       370\n"
                          " THE ALLOCATED ARRAY SIZE            :       369\n"
                          " PLEASE RE-DECLARE THE DIMENSION SIZE\n"
                          " Program stopped by ERROR MOXT1015\n",
                          0),
            0u)
      << listing;
  listing.clear();
  ARSZ.words(1) = 1499;
  EXPECT_THROW(ARRCHK(), ProcessEnd);
  EXPECT_NE(listing.find(" THE REQUIRED SIZE FOR REAL ARRAY :      1500\n"), std::string::npos);
  ARSZ = {};
  setListingSink(nullptr);
  setEndHandler({});
}

}  // namespace
}  // namespace kal
