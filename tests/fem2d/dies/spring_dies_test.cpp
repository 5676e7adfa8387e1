// Spring-loaded dies on records built by hand: the spring frame, the set-up, the per-pass
// states, the events of the time-step limit, the damping levels and the spring terms.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>

#include "fem2d/common/blocks.h"
#include "fem2d/common/contact_blocks.h"
#include "fem2d/common/control_blocks.h"
#include "fem2d/common/object_table.h"
#include "fem2d/common/run_stop.h"
#include "fem2d/common/solver_blocks.h"
#include "fem2d/common/step_arrays.h"
#include "fem2d/dies/die_record.h"
#include "fem2d/dies/spring_dies.h"
#include "fem2d/dies/spring_terms.h"
#include "fem2d/dies/time_step_criteria.h"
#include "tests/fem2d/driver/die_test_support.h"

namespace kal {
namespace {

using test::Arr;
using test::DieTest;

// Row 1: the boundary of the block (kind 3, nodes 1 and 2 listed, the second not visited by
// the direction check); row 2: a spring die on the axis -y (stiffness 100, maximum 0.5);
// row 3: a fixed die. Objects: 1 the block, 2 the spring die, 3 the fixed die.
class Springs : public DieTest {
 protected:
  Arr<double> bndry{80, 3}, pairs{40, 9}, crv{6, 2}, urz{3, 3}, hdr{10, 3}, dat{1, 4};
  Arr<std::int32_t> objtbl{20, 3}, codes{2, 2}, nodes{1, 2}, tdir{1, 3};
  void SetUp() override {
    DieTest::SetUp();
    SPRDAT = SpringData{};
    SPRW = {};
    TSTW = {};
    RSCE.NUMBDY() = 3, RSCE.NUMOBJ() = 3;
    bndry(dw::kind, 1) = 3, bndry(dw::nodeCount, 1) = 2, bndry(dw::firstNode, 1) = 1;
    nodes(1) = 1, nodes(2) = 2;
    bndry(dw::kind, 2) = 1, bndry(dw::movement, 2) = mt::spring, bndry(dw::dirY, 2) = -1.0;
    bndry(dw::springStiffness, 2) = 100.0, bndry(dw::maxCompression, 2) = 0.5;
    bndry(dw::kind, 3) = 1, bndry(dw::movement, 3) = mt::speed;
    objWord(objtbl.view(), 1, kObjType) = 1;
    for (int o = 1; o <= 3; ++o)
      objWord(objtbl.view(), o, kObjFirstBdy) = objWord(objtbl.view(), o, kObjLastBdy) = o;
  }
  SpringArrays arrays() {
    SpringArrays a;
    a.BNDRY = bndry.view(), a.BDYPAR = pairs.view(), a.CRVENT = crv.view();
    a.URZDIE = urz.view(), a.OBJHDR = hdr.view(), a.TABDAT = dat.view();
    a.OBJTBL = objtbl.view(), a.NODCOD = codes.view(), a.BDYNOD = nodes.view();
    a.TABDIR = tdir.view(), a.NUMBDY = 3;
    return a;
  }
  void sprupd() {
    SPRUPD(bndry.view(), pairs.view(), crv.view(), urz.view(), codes.view(), nodes.view(), 3,
           dat.view(), tdir.view(), 0);
  }
  std::int32_t state() { return SPRDAT.state(2); }
  // The spring terms with the axial velocity of die 2 as the one equation of the system:
  // (its diagonal, its right-hand side).
  std::pair<double, double> springTerms(std::int32_t residual = 0) {
    Arr<double> rhs{1, 1}, sky{1, 1};
    Arr<std::int32_t> eq{3, 3}, diag{1, 1};
    eq(2, 2) = 1, diag(1) = 1;
    SpringTermArrays t;
    t.BNDRY = bndry.view(), t.UREF = urz.view(), t.RHS = rhs.view();
    t.SKYMAT = MatrixStore::profile(sky.view(), diag.view(), 1);
    t.EQREF = eq.view(), t.DIAGAD = diag.view();
    t.residual = residual;
    SPRITR(t);
    return {sky(1), rhs(1)};
  }
};

TEST(SpringFrame, ForwardAndBackAndAxisSnapping) {
  const double axis[2] = {0.6, 0.8}, C[2] = {1.0, 2.0}, A[4] = {4.0, 6.0, 1.0, 2.0};
  double B[4], back[4];
  ROTPTS(A, B, C, axis, 2, 1);
  EXPECT_NEAR(B[0], 0.8 * 3.0 - 0.6 * 4.0, 1e-15);  // lateral
  EXPECT_NEAR(B[1], 0.6 * 3.0 + 0.8 * 4.0, 1e-15);  // axial: the distance 5 along the axis
  ROTPTS(B, back, C, axis, 2, 2);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(back[i], A[i], 1e-14);
  struct Case {
    double in[2], out[2];
  } cases[] = {{{3.0, 1e-8}, {1.0, 0.0}}, {{1e-8, -2.0}, {0.0, -1.0}}, {{0.3, 0.4}, {0.3, 0.4}}};
  for (const Case& c : cases) {
    double u[2];
    SPRAXS(c.in, u);
    EXPECT_DOUBLE_EQ(u[0], c.out[0]);
    EXPECT_DOUBLE_EQ(u[1], c.out[1]);
  }
}

// The distance of switch 0 is that of the nearest-entity search of the pair building: in a
// run with a third velocity component (geometry 3, axisymmetric) a line lying on the axis is
// no entity to come to rest on, so the points of D measure to J's horizontal line below
// (signed: they lie on its left side).
TEST(SpringDistance, SwitchZeroMeasuresToTheNearestEntityOffTheAxis) {
  const double D[6] = {1, 0.5, 5.0, 2.0, 5.0, 0.0};      // one line: both ends tested
  const double J[12] = {1, 0.0, 0.0,  0.0,  10.0, 0.0,   // on the axis
                        1, 0.0, -1.0, 10.0, -1.0, 0.0};  // y = -1
  const double dir[2] = {0.0, -1.0};
  GETP = {};
  STEP = {};
  CNTW = {};
  for (int igeo : {3, 1}) {
    SCOPED_TRACE(igeo);
    GETP.IGEOTP = igeo;
    EXPECT_DOUBLE_EQ(SPRDST(D, J, dir, 1, 2, 0), -6.0);
  }
  GETP = {};
}

TEST_F(Springs, SetUpCountsTheDiesAndPlacesTheOrigin) {
  bndry(dw::maxCompression, 2) = 0.0;
  bndry(dw::compression, 2) = 0.2, bndry(dw::dispY, 2) = -0.5;
  SPRCHK(arrays());
  EXPECT_EQ(DIES.NSPRNG, 1);
  EXPECT_EQ(SPRW.SPRNUM, 1);
  EXPECT_EQ(bndry(dw::maxCompression, 2), 100000.0);
  // The origin lies x0 behind the die along its axis: the first compression is x0.
  EXPECT_NEAR(SPRDAT.SPRORG(2, 2), -0.3, 1e-15);
  EXPECT_NEAR(springCompression(bndry.view(), 2), 0.2, 1e-15);
  for (int d = 1; d <= 3; ++d) EXPECT_EQ(SPRDAT.state(d), spr::free);
  // A carrier at rest with x0 = 0: the die starts at the carrier's displacement.
  bndry(dw::springCarrier, 2) = 3, bndry(dw::compression, 2) = 0.0;
  bndry(dw::dispX, 3) = 0.25, bndry(dw::dispY, 3) = -1.0;
  SPRCHK(arrays());
  EXPECT_EQ(bndry(dw::dispX, 2), 0.25);
  EXPECT_EQ(bndry(dw::dispY, 2), -1.0);
  EXPECT_EQ(SPRDAT.SPRMOV(2), 0);
}

TEST_F(Springs, MoreThanNinetyNineRowsStopAtTheSetUp) {
  Arr<double> many{80, 100};
  many(dw::movement, 100) = mt::spring;
  RSCE.NUMBDY() = 100;
  SpringArrays a = arrays();
  a.BNDRY = many.view(), a.NUMBDY = 100;
  EXPECT_THROW(SPRCHK(a), ProcessEnd);
  EXPECT_NE(listing_.find("PROGRAM STOPPED --THE OBJECTS/BOUNDARIES"), std::string::npos);
  EXPECT_NE(listing_.find("LOADED DIES ARE INVOLVED IN MODELING."), std::string::npos);
}

TEST_F(Springs, PassStatesFollowTouchAndCompression) {
  SPRCHK(arrays());
  // Untouched: free, at rest.
  bndry(dw::velY, 2) = -3.0;
  sprupd();
  EXPECT_EQ(state(), spr::free);
  EXPECT_EQ(bndry(dw::velY, 2), 0.0);
  EXPECT_EQ(SPRDAT.state(3), spr::none);
  // Touched with a compression above 1e-5: loaded, force K x + preload.
  codes(2, 1) = -2;
  bndry(dw::dispY, 2) = -0.1, bndry(dw::compression, 2) = 0.1, bndry(dw::springPreload, 2) = 5;
  sprupd();
  EXPECT_EQ(SPRDAT.SPRSTS(1, 2), 1);
  EXPECT_EQ(state(), spr::loaded);
  EXPECT_NEAR(SPRDAT.SPRFRC(3, 2), 100.0 * 0.1 + 5.0, 1e-12);
  EXPECT_NEAR(SPRDAT.SPRFRC(2, 2), 100.0 * 0.5 + 5.0, 1e-12);
  // At the maximum displacement: blocked, message 1002.
  bndry(dw::dispY, 2) = -0.5;
  sprupd();
  EXPECT_EQ(state(), spr::blocked);
  EXPECT_NE(listing_.find(" SPRING-LOADED OBJECT    2 HAS REACHED ITS MAX DISPLACEMENT."),
            std::string::npos);
  // Back behind its origin: free and put back on the axis, the lateral offset kept.
  bndry(dw::dispX, 2) = 0.3, bndry(dw::dispY, 2) = 0.2;
  sprupd();
  EXPECT_EQ(state(), spr::free);
  EXPECT_NEAR(bndry(dw::dispX, 2), 0.3, 1e-15);
  EXPECT_NEAR(bndry(dw::dispY, 2), 0.0, 1e-15);
  // The end-of-step update keeps the old compression and measures the new one.
  bndry(dw::dispY, 2) = -0.25;
  SPRDSP(bndry.view());
  EXPECT_EQ(SPRDAT.SPRFRC(4, 2), 0.1);
  EXPECT_NEAR(bndry(dw::compression, 2), 0.25, 1e-15);
}

TEST_F(Springs, MaximumDisplacementEventCutsTheStep) {
  SPRCHK(arrays());
  // 2.5 of travel left at axial speed 10: the event after 0.25 of a candidate 1.
  bndry(dw::maxCompression, 2) = 3.0, bndry(dw::dispY, 2) = -0.5;
  bndry(dw::compression, 2) = 0.5;
  urz(2, 2) = -10.0;  // die row 2, y velocity
  SPRDAT.SPRSTS(4, 2) = spr::loaded;
  double cand = 1.0;
  std::int32_t flag = 9;
  SPRDTS(bndry.view(), pairs.view(), objtbl.view(), crv.view(), urz.view(), 3, cand, flag);
  EXPECT_NEAR(cand, 0.25, 1e-15);
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(state(), spr::blocked);
  EXPECT_EQ(SPRDAT.SPRLIM(2), 2);
  EXPECT_NE(listing_.find(" SPRING-LOADED OBJECT    2 HAS REACHED ITS MAX DISPLACEMENT."),
            std::string::npos);
  // Beyond the maximum: an event at once; a restore keeps the event die's state.
  bndry(dw::dispY, 2) = -3.5;
  cand = 1.0;
  SPRDTS(bndry.view(), pairs.view(), objtbl.view(), crv.view(), urz.view(), 3, cand, flag);
  EXPECT_EQ(cand, 0.0);
  EXPECT_EQ(flag, -1);
  SPRSTA(bndry.view());
  EXPECT_EQ(state(), spr::blocked);
  // A blocked die at its last check has no own event; moving back it returns to the
  // origin after compression / speed.
  SPRDAT.SPRSTS(4, 2) = spr::blocked;
  cand = 1.0;
  SPRDTS(bndry.view(), pairs.view(), objtbl.view(), crv.view(), urz.view(), 3, cand, flag);
  EXPECT_EQ(flag, 0);
  SPRDAT.SPRSTS(4, 2) = spr::loaded;
  bndry(dw::dispY, 2) = -0.5, urz(2, 2) = 4.0;
  SPRDTS(bndry.view(), pairs.view(), objtbl.view(), crv.view(), urz.view(), 3, cand, flag);
  EXPECT_NEAR(cand, 0.125, 1e-15);
  EXPECT_NE(listing_.find(" SPRING-LOADED OBJECT    2 HAS RETURNED TO ITS ORIGIN."),
            std::string::npos);
}

TEST_F(Springs, DampingRisesOneLevelPerRequestAndEntersTheMatrix) {
  SPRCHK(arrays());
  SPRDAT.state(2) = spr::loaded;
  std::int32_t level = -1;
  SPRDMP(bndry.view(), 2, level);
  EXPECT_EQ(SPRDAT.state(2), 2);
  EXPECT_EQ(level, 0);  // request 2 raises a die in state 1 but sets no flag
  SPRDMP(bndry.view(), 3, level);
  EXPECT_EQ(SPRDAT.state(2), 3);
  EXPECT_EQ(level, 2);
  SPRDMP(bndry.view(), 3, level);
  EXPECT_EQ(SPRDAT.state(2), 4);
  EXPECT_EQ(level, 3);
  EXPECT_NE(listing_.find(" 3rd damping applied to spring Obj."), std::string::npos);
  // Level 4 adds 50000 K dt besides K dt on the diagonal; the force goes to the right side.
  GETP.IGEOTP = 2;
  SSTU.DTSTEP(1) = 0.1;
  SPRDAT.SPRFRC(1, 2) = 100.0, SPRDAT.SPRFRC(3, 2) = 7.0;
  const auto [sky, rhs] = springTerms();
  EXPECT_NEAR(sky, 10.0 + 50000.0 * 10.0, 1e-9);
  EXPECT_NEAR(rhs, 7.0, 1e-12);  // minus F along the axis -y
  // Release: back to state 1.
  SPRDMP(bndry.view(), -1, level);
  EXPECT_EQ(SPRDAT.state(2), spr::loaded);
  EXPECT_EQ(level, 0);
}

// A release clears the retry count of the step loop once it has run above 2 (counts of 1 and
// 2 carry over); raising requests leave it alone. The spring terms read that count: after a
// retry the damping of a shortened increment is scaled by its number of quarter cuts, also
// in a later increment whose own attempts did not fail.
TEST_F(Springs, ReleaseEndsARetryCountAboveTwo) {
  SPRCHK(arrays());
  std::int32_t level = -1;
  for (int before : {3, 2, 1}) {
    for (int request : {1, -1}) {
      STPLP.NFLSEQ = before;
      SPRDMP(bndry.view(), request, level);
      EXPECT_EQ(STPLP.NFLSEQ, request < 0 && before > 2 ? 0 : before) << before << request;
    }
  }
  GETP.IGEOTP = 2;
  SPRDAT.state(2) = 2;  // damping level 1: 10 K dt
  SPRDAT.SPRFRC(1, 2) = 100.0;
  STEP.DTREF = 1.6;
  SSTU.DTSTEP(1) = 0.1;  // two quarter cuts of the reference size
  STPLP.NFAIL = 0;
  STPLP.NFLSEQ = 1;
  const double KDT = 100.0 * 0.1;
  EXPECT_NEAR(springTerms(1).first, KDT + 10.0 * KDT * 2.0, 1e-9);
  STPLP = {};
}

// Die 2 (a spring die, object 2) one unit above die 3 (object 3), the pair switched on with
// an allowance of 0.1: moving down at 1 it touches after 0.9; the contact makes 3 its resting
// partner. Pulled apart afterwards it separates twice, then the separation is blocked.
TEST_F(Springs, ContactEventAndSeparation) {
  crv(1, 1) = 1.0, crv(2, 1) = 0.0, crv(3, 1) = 1.0, crv(4, 1) = 2.0, crv(5, 1) = 1.0;
  crv(1, 2) = 1.0, crv(2, 2) = 2.0, crv(3, 2) = 0.0, crv(4, 2) = 0.0, crv(5, 2) = 0.0;
  for (int d : {2, 3}) bndry(dw::entityCount, d) = 1, bndry(dw::firstEntity, d) = 6 * (d - 2) + 1;
  pairs(pw::contact, pairRecord(2, 3, 3)) = 1.0;
  pairs(pw::springGap, pairRecord(2, 3, 3)) = 0.1;
  SPRCHK(arrays());
  EXPECT_EQ(TSTW.NSPAIR, 1);
  EXPECT_EQ(SPRDAT.SPRCON(2), 0);  // 1 apart: no resting partner at the set-up
  EXPECT_EQ(SPRDAT.SPRGAP(3, 2), 0.1);
  urz(2, 2) = -1.0;
  double cand = 2.0;
  std::int32_t flag = 0;
  SPRDTS(bndry.view(), pairs.view(), objtbl.view(), crv.view(), urz.view(), 3, cand, flag);
  EXPECT_NEAR(cand, 0.9, 1e-12);
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(SPRDAT.SPRCON(2), -3);
  EXPECT_EQ(SPRDAT.SPRHIT(2), -3);
  EXPECT_NE(listing_.find(" SPRING-LOADED OBJECT     2 HAS CONTACTED OBJECT    3"),
            std::string::npos);
  // No separation in the step that made the contact.
  urz(2, 2) = 1.0;
  SPRSEP(bndry.view(), objtbl.view(), urz.view());
  EXPECT_EQ(SPRDAT.SPRCON(2), -3);
  // A resting die gets no new contact event with its partner.
  SPRDTS(bndry.view(), pairs.view(), objtbl.view(), crv.view(), urz.view(), 3, cand, flag);
  EXPECT_EQ(SPRDAT.SPRLIM(2), 0);
  // A tie pull of 1e-4 keeps the dies together; more separates them, twice at most.
  SPRDAT.SPRPEN = 1.0;
  urz(2, 2) = -1e-4;
  SPRSEP(bndry.view(), objtbl.view(), urz.view());
  EXPECT_EQ(SPRDAT.SPRCON(2), -3);
  urz(2, 2) = -1.0;
  for (int attempt = 1; attempt <= 3; ++attempt) {
    SPRDAT.SPRCON(2) = -3;
    SPRSEP(bndry.view(), objtbl.view(), urz.view());
    EXPECT_EQ(SPRDAT.SPRCON(2), attempt <= 2 ? 0 : -3) << attempt;
  }
  EXPECT_NE(listing_.find(" SPRING-LOADED OBJECT     2 IS SEPARATED                FROM "
                          "SPRING-LOADED OBJECT     3"),
            std::string::npos);
  EXPECT_NE(listing_.find(" REPEATEDLY TOUCHING AND SEPARATING OF SPRING-LOADED OBJECT     2 "
                          "SEPARATION IS BLOCKED."),
            std::string::npos);
}

}  // namespace
}  // namespace kal
