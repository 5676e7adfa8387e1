// The acceptance and the ordered state updates of a converged increment, on plastic
// objects under a given converged velocity field (plane-strain compression).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "fem2d/common/blocks.h"
#include "fem2d/common/control_blocks.h"
#include "fem2d/common/database_blocks.h"
#include "fem2d/common/driver_blocks.h"
#include "fem2d/common/items.h"
#include "fem2d/common/object_table.h"
#include "fem2d/contact/contact_update.h"
#include "fem2d/dies/press_updates.h"
#include "fem2d/driver/increment_steps.h"
#include "fem2d/driver/step_setup.h"
#include "fem2d/driver/step_start.h"
#include "fem2d/driver/switch_files.h"
#include "fem2d/iteration/iterations.h"
#include "lib2d/process.h"
#include "lib2d/units.h"
#include "tests/support/scratch.h"

namespace kal {
namespace {

constexpr double kRate = 0.5;    // r: vx = r x, vy = -r y
constexpr double kFlow = 120.0;  // effective stress of the converged field
constexpr double kDt = 0.01;
constexpr double kTime0 = 0.1;

// A rectangular plastic object of nx x ny unit elements held in work arrays located
// through the item directories; every item has room for any row length used below.
class StateUpdates : public ::testing::Test {
 protected:
  void build(int nx, int ny) {
    nx_ = nx;
    ny_ = ny;
    N_ = (nx + 1) * (ny + 1);
    E_ = nx * ny;
    const std::int64_t slot = 160LL * (N_ + E_ + 4);
    rwork_.assign(static_cast<std::size_t>(slot * 70), 0.0);
    iwork_.assign(static_cast<std::size_t>(slot * 22), 0);
    WORK = {};
    WORK.RWORK = rwork_.data();
    WORK.nRWORK = static_cast<std::int64_t>(rwork_.size());
    WORK.IWORK = iwork_.data();
    WORK.nIWORK = static_cast<std::int64_t>(iwork_.size());
    iscr_.assign(static_cast<std::size_t>(20 * (N_ + E_)), 0);
    rscr_.assign(static_cast<std::size_t>(20 * (N_ + E_)), 0.0);
    WORK.ISCR = iscr_.data();
    WORK.nISCR = static_cast<std::int64_t>(iscr_.size());
    WORK.RSCR = rscr_.data();
    WORK.nRSCR = static_cast<std::int64_t>(rscr_.size());
    ADS1 = {};
    ADS2 = {};
    ADS3 = {};
    for (int k = 1; k <= 70; ++k) ADS2.RPTRTB(k) = static_cast<std::int32_t>(1 + (k - 1) * slot);
    for (int k = 1; k <= 22; ++k) ADS1.IPTRTB(k) = static_cast<std::int32_t>(1 + (k - 1) * slot);
    for (int k = 63; k <= 69; ++k)
      ADS1.IPTRTB(k) = static_cast<std::int32_t>(1 + (k - 63) * 2 * (N_ + E_));
    for (int k = 130; k <= 139; ++k)
      ADS2.RPTRTB(k) = static_cast<std::int32_t>(1 + (k - 130) * 2 * (N_ + E_));
    auto rlen = [](item::RealItem k, int l) { rowLength(k) = l; };
    rlen(item::MATREC, 150), rlen(item::OBJREC, 100), rlen(item::BNDRY, 100), rlen(item::RZ, 2),
        rlen(item::NODBCV, 2), rlen(item::URZ, 2), rlen(item::NODFRC, 2), rlen(item::NODTRC, 2);
    rlen(item::ELMSTS, 4), rlen(item::ELMSRC, 4), rlen(item::EFEPS, 1);
    rowLength(item::OBJTBL) = 20;
    rowLength(item::ELMCON) = 4;
    rowLength(item::NODCOD) = 2;

    RSCE = {};
    RSCE.NUMNP() = N_;
    RSCE.NUMEL() = E_;
    RSCE.NUMOBJ() = 1;
    RSCE.NMSZLS() = 1;
    GETP = {};
    GETP.IGEOTP = 2;  // plane strain

    View<std::int32_t> OBJTBL = iitem(item::OBJTBL), ELMCON = iitem(item::ELMCON),
                       ELMMAT = iitem(item::ELMMAT);
    objWord(OBJTBL, 1, kObjState) = 1, objWord(OBJTBL, 1, kObjType) = 1,
                       objWord(OBJTBL, 1, kObjFirstNode) = 1, objWord(OBJTBL, 1, kObjLastNode) = N_,
                       objWord(OBJTBL, 1, kObjFirstElem) = 1, objWord(OBJTBL, 1, kObjLastElem) = E_;
    View<double> OBJREC = ritem(item::OBJREC);
    OBJREC(1, 1) = 20.0;    // temperature
    OBJREC(3, 1) = 1.0e-4;  // limiting strain rate
    OBJREC(4, 1) = 1.0e5;   // volumetric penalty
    View<double> RZ = ritem(item::RZ), URZ = ritem(item::URZ);
    for (int j = 0; j <= ny; ++j)
      for (int i = 0; i <= nx; ++i) {
        const int n = j * (nx + 1) + i + 1;
        RZ(1, n) = i, RZ(2, n) = j;
        URZ(1, n) = kRate * i, URZ(2, n) = -kRate * j;
      }
    View<double> ELMSRC = ritem(item::ELMSRC), EPSRAT = ritem(item::EPSRAT),
                 EFSTRS = ritem(item::EFSTRS), EFEPS = ritem(item::EFEPS);
    View<double> RELDEN = ritem(item::RELDEN);
    const double rbar = 2.0 * kRate / std::sqrt(3.0);
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i) {
        const int e = j * nx + i + 1;
        const int n1 = j * (nx + 1) + i + 1;
        ELMCON(1, e) = n1, ELMCON(2, e) = n1 + 1, ELMCON(3, e) = n1 + nx + 2,
                  ELMCON(4, e) = n1 + nx + 1;
        ELMMAT(e) = 1;
        ELMSRC(1, e) = kRate, ELMSRC(2, e) = -kRate;
        EPSRAT(e) = rbar;
        EFSTRS(e) = kFlow;
        EFEPS(e) = 0.25 * e;  // the strain each element brings in
        RELDEN(e) = 1.0;
      }
    ritem(item::MATREC)(1) = 1.0;
    for (int n = 1; n <= N_; ++n) ritem(item::NODTMP)(n) = 20.0;

    // Step arrays as the loop set-up makes them.
    A_ = StepArrays{};
    own(A_.BNDRY, 100, 1);
    own(A_.HWORK, 1, 34 + 100);
    A_.RWORK = View<double>(rwork_.data(), 1, WORK.nRWORK);
    A_.IWORK = View<std::int32_t>(iwork_.data(), 1, WORK.nIWORK);
    A_.RSCR = View<double>(rscr_.data(), 1, WORK.nRSCR);
    A_.ISCR = View<std::int32_t>(iscr_.data(), 1, WORK.nISCR);
    own(A_.ELMSNP, 4, 4 * E_);
    own(A_.EFEPS_OLD, 1, E_);
    ownI(A_.SA_ND4, 1, N_);
    own(A_.SA_IP1, 4, 4 * E_);
    own(A_.SA_IP2, 4, 4 * E_);
    own(A_.SA_IPC, 1, 4 * E_);
    own(A_.SA_ND1, 1, N_);
    own(A_.SA_ND2, 1, N_);
    own(A_.SA_NDC, 1, N_);
    own(A_.SA_NDS, 4, 4 * N_);
    own(A_.SA_ND3, 1, N_);
    own(A_.SA_EL2, 2, 2 * E_);
    own(A_.SA_ELS, 4, 4 * E_);
    own(A_.SA_IPS1, 4, 16 * E_);
    own(A_.SA_IPS2, 4, 16 * E_);
    own(A_.SA_EL3, 1, E_);
    own(A_.SA_EL4, 1, E_);
    own(A_.SEFOLD, 1, 2 * E_);
    own(A_.URZOLD, 1, 4 * N_);
    own(A_.ELMBLK, 1, E_);
    for (int e = 1; e <= E_; ++e)
      for (int p = 1; p <= 4; ++p) A_.SA_IP1(p, e) = rbar;
    for (int e = 1; e <= E_; ++e)
      for (int k = 1; k <= 4; ++k) A_.SA_ND4(ELMCON(k, e)) += 1;

    STPLP = {};
    STPLP.NSTR = 4;
    SSTU = {};
    SSTU.DTSTEP(1) = kDt;
    SSTU.DTSTEP(5) = kDt;
    STEP = {};
    STEP.DTMAX() = 4 * kDt;
    STEP.DTREF = kDt;
    ADS2.TIMNOW = kTime0;
    ADS2.TLOCAL = kTime0;
    SOLLAY = {};
    INCW = {};
    LPSW = {};
    SWCH = {};
    SMTP = {};
    SMTP.IRUNTP = 1;  // a deformation run
    HTTM = {};
    DRVSW = {};
    ALEW = {};
    PSTW = {};
    STPTM = {};
    DBIS = {};
    HEAD.NFIX = 34;
    HEAD.NPOBJ = 100;
    oldRZ_.assign(&ritem(item::RZ)(1), &ritem(item::RZ)(1) + 2 * N_);
  }

  void SetUp() override {
    listing_.clear();
    setListingSink(&listing_);
    throwOnEnd();
  }
  void TearDown() override {
    setListingSink(nullptr);
    setEndHandler({});
    WORK = {};
  }

  void own(View<double>& v, std::int64_t ld, std::int64_t n) {
    reals_.emplace_back(static_cast<std::size_t>(std::max<std::int64_t>(n, 1)), 0.0);
    v = View<double>(reals_.back().data(), ld, static_cast<std::int64_t>(reals_.back().size()));
  }
  void ownI(View<std::int32_t>& v, std::int64_t ld, std::int64_t n) {
    ints_.emplace_back(static_cast<std::size_t>(std::max<std::int64_t>(n, 1)), 0);
    v = View<std::int32_t>(ints_.back().data(), ld, static_cast<std::int64_t>(ints_.back().size()));
  }

  int nx_ = 0, ny_ = 0, N_ = 0, E_ = 0;
  std::vector<double> rwork_, rscr_, oldRZ_;
  std::vector<std::int32_t> iwork_, iscr_;
  std::vector<std::vector<double>> reals_;
  std::vector<std::vector<std::int32_t>> ints_;
  StepArrays A_;
  std::string listing_;
};

TEST_F(StateUpdates, PlaneStrainCompressionAdvancesGeometryStrainStressAndTime) {
  for (auto [nx, ny] : {std::pair{1, 1}, std::pair{3, 2}}) {
    SCOPED_TRACE(nx * 10 + ny);
    build(nx, ny);
    listing_.clear();
    try {
      ASSERT_EQ(acceptIncrement(A_), Acceptance::Accepted);
      EXPECT_DOUBLE_EQ(INCW.DTSOLV, kDt);
      EXPECT_DOUBLE_EQ(ADS2.TIME2, kDt);        // run-control real word 2
      EXPECT_DOUBLE_EQ(STEP.DTMAX(), 3 * kDt);  // the controller took the increment
      stateUpdates(A_);
    } catch (const ProcessEnd&) {
      FAIL() << "the run stopped:\n" << listing_;
    }

    // Coordinates advance by v dt.
    View<double> RZ = ritem(item::RZ), URZ = ritem(item::URZ);
    for (int n = 1; n <= N_; ++n)
      for (int c = 1; c <= 2; ++c)
        EXPECT_NEAR(RZ(c, n),
                    oldRZ_[static_cast<std::size_t>(2 * (n - 1) + c - 1)] + URZ(c, n) * kDt, 1e-14);

    // Effective strain grows by rate x dt; plane-strain stresses of the rigid-plastic
    // flow rule: sxx = -syy = sbar / sqrt(3), szz = sxy = 0 (the rule's 2/3 is a
    // single-precision constant: relative 1e-7).
    const double rbar = 2.0 * kRate / std::sqrt(3.0);
    View<double> EFEPS = ritem(item::EFEPS), ELMSTS = ritem(item::ELMSTS),
                 EFSTRS = ritem(item::EFSTRS);
    for (int e = 1; e <= E_; ++e) {
      EXPECT_NEAR(EFEPS(e), 0.25 * e + rbar * kDt, 1e-14);
      EXPECT_NEAR(ELMSTS(1, e), kFlow / std::sqrt(3.0), 1e-7 * kFlow);
      EXPECT_NEAR(ELMSTS(2, e), -kFlow / std::sqrt(3.0), 1e-7 * kFlow);
      EXPECT_NEAR(ELMSTS(3, e), 0.0, 1e-9);
      EXPECT_NEAR(ELMSTS(4, e), 0.0, 1e-9);
      EXPECT_DOUBLE_EQ(A_.SEFOLD(e), EFSTRS(e));  // previous effective stress := item 33
      for (int p = 1; p <= 4; ++p) EXPECT_NEAR(A_.SA_IP2(p, e), rbar * kDt, 1e-14);
    }

    // Clocks and the listing record.
    EXPECT_DOUBLE_EQ(ADS2.TIMNOW, kTime0 + kDt);
    EXPECT_DOUBLE_EQ(ADS2.TLOCAL, kTime0 + kDt);
    EXPECT_NE(
        listing_.find(
            "\n UPDATED TIME       =     0.110000E+00\n TIME INCREMENT     =     0.100000E-01\n"),
        std::string::npos)
        << listing_;
    EXPECT_EQ(HEAD.words(1), 34 + 100);  // header length of one object
    // Wear off: the nodal contact record is cleared for every node.
    EXPECT_EQ(wearContactRecord().extent(), 5 * N_);
  }
}

TEST_F(StateUpdates, StrokeControlledRunWritesRecord5070) {
  build(1, 1);
  STEP.DSTRKS() = 0.5;
  STPTM.DSPEED = 2.0;
  ASSERT_EQ(acceptIncrement(A_), Acceptance::Accepted);
  stateUpdates(A_);
  EXPECT_NE(listing_.find("\n UPDATED TIME/STROKE     =     0.110000E+00   0.000000E+00\n"
                          " TIME/STROKE INCREMENT   =     0.100000E-01   0.200000E-01\n"),
            std::string::npos)
      << listing_;
}

// The machining mode without an ALE interval: the mesh stays where it is, the clocks stay (the
// increments are iterations towards the steady state), and the effective strains come from the
// streamlines of the converged flow. The flow enters through the top face (vy = -r y), where the
// strain is held at 0, so every element takes a positive strain below the increment's own r dt
// growth of what it had; the largest is the value of the strain test.
TEST_F(StateUpdates, MachiningModeWithoutAleKeepsTheMeshAndTakesStreamlineStrains) {
  build(2, 2);
  SMTP.IPRMOD = 3;
  DRVSW.ISYNC = 1;
  View<std::int32_t> NODCOD = iitem(item::NODCOD);
  for (int i = 0; i <= nx_; ++i) NODCOD(2, ny_ * (nx_ + 1) + i + 1) = 1;
  ASSERT_EQ(acceptIncrement(A_), Acceptance::Accepted);
  stateUpdates(A_);
  EXPECT_EQ(listing_.find("is not available in this build"), std::string::npos) << listing_;
  EXPECT_DOUBLE_EQ(ADS2.TIMNOW, kTime0);
  View<double> RZ = ritem(item::RZ), EFEPS = ritem(item::EFEPS);
  for (int k = 1; k <= 2 * N_; ++k) EXPECT_EQ(RZ(k), oldRZ_[static_cast<std::size_t>(k - 1)]) << k;
  double largest = 0.0;
  for (int e = 1; e <= E_; ++e) {
    EXPECT_GT(EFEPS(e), 0.0) << e;
    EXPECT_NE(EFEPS(e), 0.25 * e + 2.0 * kRate / std::sqrt(3.0) * kDt) << e;
    largest = std::max(largest, EFEPS(e));
  }
  EXPECT_EQ(A_.steady.SSNORM(2), largest);
}

TEST_F(StateUpdates, WearResultsAreWrittenOnlyWithTheWearItem) {
  build(1, 1);
  View<double> W = ritem(item::WEARRS);
  for (int k = 1; k <= 5 * N_; ++k) W(k) = 7.0;
  WEARPP(A_);  // row length 0: the contact record is made, the results are left
  EXPECT_EQ(wearContactRecord().extent(), 5 * N_);
  for (int k = 1; k <= 5 * N_; ++k) EXPECT_EQ(W(k), 7.0) << k;
  rowLength(item::WEARRS) = 5;
  WEARPP(A_);  // no pair wears: the words of the step are cleared, the depth is kept
  for (int n = 1; n <= N_; ++n) {
    for (int w = 1; w <= 4; ++w) EXPECT_EQ(W(w + 5 * (n - 1)), 0.0) << n << " word " << w;
    EXPECT_EQ(W(5 * n), 7.0) << n;
  }
}

TEST(SegmentWeights, TributaryLengthPlaneAndAxisymmetric) {
  struct Case {
    double seg[4];
    std::int32_t igeotp;
    double w1, w2;
  } cases[] = {
      {{0.0, 0.0, 2.0, 0.0}, 2, 1.0, 1.0},  // plane, length 2
      {{0.0, 0.0, 0.0, 3.0}, 2, 1.5, 1.5},  // plane, length 3
      {{1.0, 0.0, 3.0, 0.0},
       1,
       5.0 / 3.0,
       7.0 / 3.0},  // radius-weighted: L (r1/3 + r2/6), L (r1/6 + r2/3)
  };
  for (const Case& c : cases) {
    double w1 = 0.0, w2 = 0.0;
    SEGGAU(c.seg, -1.0, 1.0, w1, w2, c.igeotp);
    EXPECT_NEAR(w1, c.w1, 1e-12);
    EXPECT_NEAR(w2, c.w2, 1e-12);
  }
}

}  // namespace
}  // namespace kal
