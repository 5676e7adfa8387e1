// The ties of boundary nodes to their object's motion: in the direct form a node of code 3
// receives the penalty and the reference velocity plus the rigid rotation on its right-hand
// side, so that it moves with the object; with the rotation mode off only the dominant
// direction of the boundary's motion is tied.
#include <gtest/gtest.h>

#include <vector>

#include "fem2d/common/blocks.h"
#include "fem2d/common/items.h"
#include "fem2d/common/solver_blocks.h"
#include "fem2d/common/step_arrays.h"
#include "fem2d/contact/contact_terms.h"
#include "tests/support/item_run.h"

namespace kal {
namespace {

TEST(RotationTies, NodesFollowTheReferenceNodeAndItsRotation) {
  for (int mode : {1, 0}) {
    SCOPED_TRACE(mode);
    // Two nodes (1, 0) and (0, 2) on boundary 1 (kind 3, closed list of three positions).
    test::ItemRun run({{item::RZ, {4, 2}}, {item::URZ, {4 + 3, 2}}},
                      {{item::NODCOD, {4 + 3, 2}}, {item::BNDNOD, {3, 1}}});
    // The equation numbers and diagonal addresses live in the integer step scratch.
    std::vector<std::int32_t> iscr(7 + 5, 0);
    WORK.ISCR = iscr.data();
    WORK.nISCR = static_cast<std::int64_t>(iscr.size());
    itemStart(item::EQNNUM) = 1, rowLength(item::EQNNUM) = 2;
    itemStart(item::SKYDIA) = 8, rowLength(item::SKYDIA) = 1;
    RSCE.NUMNP() = 2;
    RSCE.NUMBDY() = 1;
    SOLCTL.PENVAL() = 1e6;
    GETP = {};
    const double xy[4] = {1.0, 0.0, 0.0, 2.0};
    for (int i = 1; i <= 4; ++i) {
      run.r(item::RZ, i) = xy[i - 1];
      run.i(item::NODCOD, i) = 3;
      run.i(item::EQNNUM, i) = i;
      run.i(item::SKYDIA, i) = i;
    }
    run.i(item::SKYDIA, 5) = 5;
    run.i(item::BNDNOD, 1) = 1, run.i(item::BNDNOD, 2) = 2, run.i(item::BNDNOD, 3) = 1;
    run.r(item::URZ, 5) = 0.5, run.r(item::URZ, 6) = -0.2;  // reference velocity
    std::vector<double> bndry(70, 0.0);
    bndry[0] = 3, bndry[2] = 3, bndry[3] = 1;
    bndry[10] = 0.0, bndry[11] = 1.0;   // moving along y
    bndry[30] = mode, bndry[31] = 2.0;  // rotation mode, angular speed 2 about (0, 0)
    StepArrays A;
    A.BNDRY = View<double>(bndry.data(), 70, 70);
    std::vector<double> K(4, 0.0), R(4, 0.0);
    ROTCON(A, MatrixStore::profile(View<double>(K.data(), 1, 4), iitem(item::SKYDIA), 4),
           View<double>(R.data(), 1, 4), 2);
    // Node velocities that the tied equations give: R / K.
    const double want[2][4] = {{0.5, -0.2 + 2.0, 0.5 - 4.0, -0.2}, {0, -0.2, 0, -0.2}};
    for (int e = 0; e < 4; ++e) {
      if (mode == 0 && e % 2 == 0) {
        EXPECT_EQ(K[std::size_t(e)], 0.0) << e;  // x is not the dominant direction
        continue;
      }
      EXPECT_EQ(K[std::size_t(e)], 1e6) << e;
      EXPECT_NEAR(R[std::size_t(e)] / K[std::size_t(e)], want[mode == 1 ? 0 : 1][e], 1e-12) << e;
    }
    WORK.ISCR = nullptr;
    WORK.nISCR = 0;
  }
}

}  // namespace
}  // namespace kal
