// Stress re-evaluation of the elasto-plastic objects over a shortened increment: every
// element of the object is integrated again from the committed state with the converged
// velocities and the final increment, and the object means of the elastic constants are
// formed.
#include "fem2d/element/substepping.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fem2d/common/plasticity_blocks.h"
#include "fem2d/common/run_stop.h"
#include "fem2d/element/plastic_stiffness.h"
#include "fem2d/matpoint/ep_storage.h"
#include "lib2d/process.h"
#include "tests/support/stop_capture.h"
#include "tests/support/upsetting_model.h"

namespace kal::test {
namespace {

constexpr double kE = 2.0e5, kNu = 0.3;

// A homogeneous plane-strain field u = dt A X on a 2 x 2 block of one elasto-plastic
// object whose yield stress is not reached.
// A 2 x 2 plane-strain block of one elasto-plastic object (yield stress Y, hardening H of
// the linear flow stress), its elasto-plastic storage behind the model's step scratch and a
// homogeneous velocity field u = A X.
struct EpBlock {
  UpsetModel m;
  std::vector<double> rs;
  std::int64_t n = 0;
  static constexpr double A[4] = {2e-4, 0.0, 0.0, -3e-4};  // 11, 12, 21, 22 per unit time
  static UpsetSetup spec() {
    UpsetSetup s;
    s.nx = s.ny = 2, s.igeo = 2;
    return s;
  }
  EpBlock(double Y, double H) : m(spec()) {
    objWord(iitem(item::OBJTBL), 1, kObjType) = kElastoPlastic;
    View<double> MAT = ritem(item::MATREC);
    MAT(11) = 0.9, MAT(12) = 6, MAT(13) = MAT(14) = MAT(16) = 0.0, MAT(15) = Y, MAT(17) = H,
    MAT(33) = kE, MAT(35) = kNu;
    n = 4 * m.numel;
    rs = m.rs;
    const std::int32_t b = static_cast<std::int32_t>(rs.size()) + 1;
    rs.resize(rs.size() + 28 * n, 0.0);
    WORK.RSCR = rs.data(), WORK.nRSCR = static_cast<std::int64_t>(rs.size());
    std::int32_t rwfree = b;
    EPSTOR(1, 0, rwfree);
    EXPECT_EQ(rwfree, b + 28 * n);
    View<double> RZ = ritem(item::RZ), URZ = ritem(item::URZ);
    for (int k = 1; k <= m.numnp; ++k) {
      URZ(2 * k - 1) = A[0] * RZ(1, k) + A[1] * RZ(2, k);
      URZ(2 * k) = A[2] * RZ(1, k) + A[3] * RZ(2, k);
    }
  }
  ~EpBlock() { WORK = {}; }
};

TEST(EpSubsteppingTest, ShortenedIncrementGivesHookesLawOfItsStrain) {
  EpBlock blk(1.0e6, 0.0);
  const double* A = EpBlock::A;
  const std::int64_t n = blk.n;
  const double dt = 0.4;
  SSTU.DTSTEP(1) = dt;
  std::int32_t flag = 0;
  EPSUBS(1.0, View<double>(), View<double>(), View<double>(), View<double>(), flag);
  EXPECT_EQ(flag, 1);
  const double g11 = dt * A[0], g22 = dt * A[3];
  const double e11 = g11 / (1 + g11 / 2), e22 = g22 / (1 + g22 / 2);
  const double lam = kE * kNu / ((1 + kNu) * (1 - 2 * kNu)), G = kE / (2 * (1 + kNu));
  const double s[4] = {lam * (e11 + e22) + 2 * G * e11, lam * (e11 + e22) + 2 * G * e22,
                       lam * (e11 + e22), 0.0};
  const View<double> IPSIGN =
      ritem(item::IPSTRS).tail(EPSTRG.IPSIGN() - itemStart(item::IPSTRS) + 1, 1);
  for (std::int64_t i = 0; i < 4 * n; ++i)
    EXPECT_NEAR(IPSIGN(i + 1), s[i % 4], 1e-9 * kE * 1e-4) << i;
  // The committed stresses are not touched; the object means are the constants.
  for (std::int64_t i = 1; i <= 4 * n; ++i) EXPECT_EQ(ritem(item::IPSTRS)(i), 0.0);
  EXPECT_DOUBLE_EQ(OBJEPM.OBJEMN[0], kE);
  EXPECT_DOUBLE_EQ(OBJEPM.OBJNMN[0], kNu);
}

// A re-evaluation whose stress return does not converge (a softening far beyond the
// elastic stiffness) is never committed: the run ends through the error stop of a failed
// stress calculation.
TEST(EpSubsteppingTest, ReturnThatFailsOverTheShortenedIncrementStopsTheRun) {
  EpBlock blk(1.0, -3.0e6);
  SSTU.DTSTEP(1) = 0.4;
  EPRUN = {};
  test::StopCapture capture(1);
  std::int32_t flag = 0;
  EXPECT_THROW(EPSUBS(1.0, View<double>(), View<double>(), View<double>(), View<double>(), flag),
               ProcessEnd);
  EXPECT_GT(EPRUN.NOCONV, 0);
  EXPECT_EQ(STOPC.ISTOP, kErrorStopState);
  EXPECT_EQ(STOPC.ISTCOD, kStopStressFailure);
  EXPECT_NE(capture.listing.find("could not be re-evaluated"), std::string::npos)
      << capture.listing;
  EPRUN = {};
}

}  // namespace
}  // namespace kal::test
