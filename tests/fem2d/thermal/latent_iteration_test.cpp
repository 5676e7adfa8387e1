// The release store of the latent heat of transformations in the source-based temperature
// iteration: every iteration of a substep starts from the store of the substep start (the
// pending energy is released once per substep, not once per iteration), and a refinement
// returns to the store of the step start.
#include "fem2d/thermal/latent_iteration.h"

#include <gtest/gtest.h>

#include <vector>

#include "fem2d/common/blocks.h"
#include "fem2d/common/control_blocks.h"
#include "fem2d/common/solidification_blocks.h"
#include "tests/support/item_run.h"

namespace kal {
namespace {

// One unit-square element of material 1, a mixture of the phases 2 and 3 (table 1).
struct OneElementRun {
  test::ItemRun run{{{item::TABDAT, {2, 1}},
                     {item::MATREC, {300, 100}},
                     {item::TRNREC, {360, 40}},
                     {item::RZ, {8, 2}},
                     {item::NODTMP, {4, 1}},
                     {item::NODHGN, {4, 1}},
                     {item::NODHSP, {4, 1}}},
                    {{item::TABDIR, {4, 1}},
                     {item::OBJTBL, {20, 20}},
                     {item::ELMCON, {4, 4}},
                     {item::ELMMAT, {1, 1}}}};
  OneElementRun() {
    RSCE = {};
    RSCE.NUMNP() = 4, RSCE.NUMEL() = 1, RSCE.NUMOBJ() = 1, RSCE.NMSZLS() = 3;
    MODEPR = {};
    MODEPR.LHMODE = 1;
    SOLID = {};
    SOLID.TLIQ = 1450.0, SOLID.TSOL = 1400.0;
    SSTU = {};
    SSTU.DTSTEP(1) = 0.5;
    GETP.IGEOTP = 2;
    const double rz[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    for (int k = 1; k <= 8; ++k) run.r(item::RZ, k) = rz[k - 1];
    run.r(item::TABDAT, 1) = 2, run.r(item::TABDAT, 2) = 3;
    run.i(item::TABDIR, 1) = 1, run.i(item::TABDIR, 3) = 3;
    run.rr(item::MATREC, 94, 1) = 2, run.rr(item::MATREC, 95, 1) = 1;
    run.i(item::OBJTBL, 7) = 1, run.i(item::OBJTBL, 8) = 1, run.i(item::OBJTBL, 13) = 1;
    for (int c = 1; c <= 4; ++c) run.i(item::ELMCON, c) = c, run.r(item::NODTMP, c) = 800.0;
    run.i(item::ELMMAT, 1) = 1;
    // 50 waiting in the store, released 25 per call over a release time of 4 dt.
    LTNH = {};
    LTNH.started = true;
    LTNH.LTNRTM = 2.0;
    LTNH.LTNSTO = {50.0, 25.0};
  }
  ~OneElementRun() { LTNH = {}; }
  double released(LatentIteration& L) {  // heat of the working source over dt
    double s = 0.0;
    for (double q : L.workSource) s += q;
    return s * 0.5;
  }
};

TEST(LatentIteration, StoreReleasesOncePerSubstepAndRestartsWithTheStep) {
  OneElementRun m;
  LatentIteration L;
  View<double> TN = ritem(item::NODTMP);
  std::vector<double> dt(4, 0.0);
  View<double> DT(dt.data(), 1, 4);
  L.begin(4, 1);
  L.beginSubstep(TN, 0.0, 1.0);
  for (int k = 1; k <= 3; ++k) {
    L.beforeAssembly(k, TN, DT);
    EXPECT_NEAR(m.released(L), 25.0, 1e-12) << k;  // not 25, 25, 0
    EXPECT_NEAR(LTNH.pending(1), 25.0, 1e-12) << k;
  }
  L.commit();
  EXPECT_NEAR(ritem(item::NODHGN)(1) * 4 * 0.5, 25.0, 1e-12);
  L.beginSubstep(TN, 0.0, 1.0);
  L.beforeAssembly(1, TN, DT);
  EXPECT_NEAR(LTNH.pending(1), 0.0, 1e-12);
  L.restart();  // a refinement: the step starts again with its own store and sources
  EXPECT_NEAR(LTNH.pending(1), 50.0, 1e-12);
  EXPECT_EQ(ritem(item::NODHGN)(1), 0.0);
}

}  // namespace
}  // namespace kal
