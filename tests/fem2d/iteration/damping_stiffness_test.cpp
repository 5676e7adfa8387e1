// Numerical damping on an assembled forging stiffness: the damping terms land on the
// diagonal of every nodal equation (by direction) and nowhere else, and the damped system
// solves to the undamped solution up to the relative size of the damping.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "fem2d/common/blocks.h"
#include "fem2d/common/items.h"
#include "fem2d/common/solver_blocks.h"
#include "fem2d/iteration/assembly.h"
#include "fem2d/iteration/damping.h"
#include "fem2d/iteration/iterations.h"
#include "fem2d/iteration/norms.h"
#include "fem2d/solver/skyline.h"
#include "lib2d/units.h"
#include "tests/support/upsetting_model.h"

namespace kal {
namespace {

using test::UpsetModel;
using test::UpsetSetup;

class DampingStiffness : public ::testing::Test {
 protected:
  void SetUp() override {
    setListingSink(&listing_);
    DMPDAT = {};
    DMPCTL = {};
  }
  void TearDown() override {
    DMPDAT = {};
    DMPCTL = {};
    setListingSink(nullptr);
  }
  std::string listing_;
};

TEST_F(DampingStiffness, TermsLandOnTheNodalDiagonalAndPerturbTheSolutionByTheirRelativeSize) {
  UpsetSetup setup;
  setup.nx = 4;
  setup.ny = 3;
  setup.igeo = 2;  // plane strain: both directions are damped
  setup.startField = 1.0;
  UpsetModel m(setup);
  m.holdTopRadially();
  ITRW.ITERNO = 1;
  const int ndof = 2;
  View<double> S = m.A.SOLWRK;
  View<double> R(S.at(SOLLAY.R), 1, SOLLAY.NVTOT);
  View<double> K(S.at(SOLLAY.SKYMAT), 1, CNEQ.PRFLEN());
  View<std::int32_t> EQN = iitem(item::EQNNUM), DIAG = iitem(item::SKYDIA);
  const int neq = CNEQ.NEQ();
  const int nodal = m.numnp * ndof;

  // Undamped: assemble (total-velocity form) and solve.
  const MatrixStore M = MatrixStore::profile(K, DIAG, neq);
  ITRASM(m.A, R, M, 2, 0, ndof);
  const std::vector<double> K0(K.data(), K.data() + K.extent());
  const std::vector<double> R0(R.data(), R.data() + neq);
  double dmin = 1e300;
  for (int e = 1; e <= neq; ++e) dmin = std::min(dmin, std::fabs(K(DIAG(e))));
  ASSERT_GT(dmin, 0.0);
  SKYSOL(K, R, DIAG, neq, 0);
  const std::vector<double> u0(R.data(), R.data() + neq);

  // Damped: coefficients a small fraction of the flow stiffness sigma / rate (the
  // diagonal itself is dominated by the volumetric penalty), by direction.
  const double flow = m.sigma() / m.rate();
  for (int i = 0; i < static_cast<int>(K0.size()); ++i) K(i + 1) = K0[static_cast<std::size_t>(i)];
  DMPCTL.DMPMOD = 1;
  DMPDAT.DMPCX = 1e-6 * flow;
  DMPDAT.DMPCY = 2e-6 * flow;
  ITRDMP(M, R, EQN, nodal, 2);
  std::vector<double> added(K0.size(), 0.0);
  for (std::size_t i = 0; i < K0.size(); ++i)
    added[i] = K(static_cast<std::int64_t>(i) + 1) - K0[i];
  for (int slot = 1; slot <= nodal; ++slot) {
    const std::int32_t e = EQN(slot);
    if (e <= 0) continue;
    const double c = slot % 2 == 1 ? DMPDAT.DMPCX : DMPDAT.DMPCY;
    // Exact up to the rounding of the sum with the diagonal it lands on.
    const double tol = 4.0 * 2.2e-16 * std::fabs(K0[static_cast<std::size_t>(DIAG(e) - 1)]);
    EXPECT_NEAR(added[static_cast<std::size_t>(DIAG(e) - 1)], c, tol) << "slot " << slot;
    added[static_cast<std::size_t>(DIAG(e) - 1)] = 0.0;
  }
  for (double a : added) EXPECT_EQ(a, 0.0);  // nothing off the nodal diagonal

  for (int e = 1; e <= neq; ++e) R(e) = R0[static_cast<std::size_t>(e - 1)];
  SKYSOL(K, R, DIAG, neq, 0);
  double du = 0.0, un = 0.0;
  for (int e = 1; e <= neq; ++e) {
    du = std::max(du, std::fabs(R(e) - u0[static_cast<std::size_t>(e - 1)]));
    un = std::max(un, std::fabs(u0[static_cast<std::size_t>(e - 1)]));
  }
  EXPECT_GT(du, 0.0);
  EXPECT_LT(du, 1e-4 * un);
}

}  // namespace
}  // namespace kal
