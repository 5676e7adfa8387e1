// The plastic object stiffness driver on the in-memory upsetting model: fracture state from
// the damage records in both storage forms, the user channel during the assembly, and the
// publication of the object for the user routines.
#include "fem2d/element/plastic_stiffness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "fem2d/common/blocks.h"
#include "fem2d/common/items.h"
#include "fem2d/common/solver_blocks.h"
#include "fem2d/element/state_blocks.h"
#include "fem2d/element/user_channel.h"
#include "fem2d/iteration/iteration_steps.h"
#include "fem2d/iteration/iterations.h"
#include "fem2d/material/blocks.h"
#include "lib2d/format.h"
#include "lib2d/process.h"
#include "lib2d/units.h"
#include "tests/support/upsetting_model.h"
#include "user_routine/user_blocks.h"

namespace kal {
namespace {

using test::UpsetModel;
using test::UpsetSetup;

class PlasticStiffnessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    throwOnEnd();
    setListingSink(&listing);
    STFW = {};
    PLADRV = {};
    ELMCOM = {};
    ANISO = {};
  }
  void TearDown() override { setListingSink(nullptr); }

  // One assembly of the direct iteration over the model's solver vector.
  static void assemble(UpsetModel& m) {
    View<double> R(m.A.SOLWRK.at(SOLLAY.R), 1, SOLLAY.NVTOT);
    STFPLA(plasticStiffnessArgs(m.A, R, velocityMatrix(m.A), 2));
  }
  static UpsetSetup homogeneous(int ndmg) {
    UpsetSetup s;
    s.startField = 1.0;  // the analytic field: every element flows at the same rate
    s.ndmg = ndmg;
    return s;
  }
  std::string listing;
};

TEST_F(PlasticStiffnessTest, FractureSofteningHitsTheElementsWhoseDamageReachedTheLimit) {
  // Damaged elements 2, 3 and 4 (damage 1.0 against a critical damage of 0.5) flow at 10 %
  // of the flow stress; the others at the full value. Damage per element (four words per
  // element record) or per integration point (four records of one word per element).
  const std::set<int> damaged = {2, 3, 4};
  for (int dmgsto : {0, 3}) {
    SCOPED_TRACE(dmgsto);
    UpsetModel m(homogeneous(4));
    ADS2.FEATUR(8) = dmgsto;
    View<double> MAT = ritem(item::MATREC);
    MAT(75) = 0.5;    // critical damage
    MAT(150) = 10.0;  // flow stress of a fractured element in percent
    View<double> D = ritem(item::DAMAGE);
    for (int e : damaged) {
      if (dmgsto == 3) {
        for (int p = 1; p <= 4; ++p) D(4 * (e - 1) + p) = 1.0;  // record 4(e-1)+p, one word
      } else {
        D(4 * (e - 1) + 1) = 1.0;  // word 1 of the element's record
      }
    }
    assemble(m);
    const double sigma = m.sigma();
    for (int e = 1; e <= m.numel; ++e) {
      const double expected = damaged.count(e) ? 0.1 * sigma : sigma;
      EXPECT_NEAR(ritem(item::EFSTRS)(e), expected, 1e-9 * sigma) << "element " << e;
    }
  }
}

TEST_F(PlasticStiffnessTest, PointDamageIsTheMeanOfTheElementsFourPoints) {
  // Per-point damage 0.9, 0.9, 0.2, 0.2 (mean 0.55) fractures against 0.55 but not 0.56.
  for (double critical : {0.55, 0.56}) {
    UpsetModel m(homogeneous(4));
    ADS2.FEATUR(8) = 3;
    ritem(item::MATREC)(75) = critical;
    ritem(item::MATREC)(150) = 10.0;
    View<double> D = ritem(item::DAMAGE);
    const double point[4] = {0.9, 0.9, 0.2, 0.2};
    for (int p = 1; p <= 4; ++p) D(4 * (5 - 1) + p) = point[p - 1];
    assemble(m);
    const double factor = critical == 0.55 ? 0.1 : 1.0;
    EXPECT_NEAR(ritem(item::EFSTRS)(5), factor * m.sigma(), 1e-9 * m.sigma()) << critical;
    EXPECT_NEAR(ritem(item::EFSTRS)(4), m.sigma(), 1e-9 * m.sigma());
  }
}

TEST_F(PlasticStiffnessTest, FlowStressRoutinesSeeTheElementInTheUserChannel) {
  // The object starts at element 4; model 12 leaves the flow stress at 0, so the check
  // message of the dispatcher names the first element evaluated through the user channel.
  // With a user routine linked the whole element is packed; with the kit as delivered only
  // the words the engine reads, and the corners stay as they were.
  for (bool packAll : {true, false}) {
    SCOPED_TRACE(packAll ? "user routine linked" : "kit as delivered");
    userChannelPackAll = packAll;
    ELMCOM = {};
    listing.clear();
    UpsetModel m(homogeneous(1));
    objWord(iitem(item::OBJTBL), 1, kObjFirstElem) = 4;
    ritem(item::MATREC)(12) = 12;
    assemble(m);
    userChannelPackAll = false;
    EXPECT_NE(listing.find("Check the Flow Stress of Element number :        4\n"
                           "                   Local element number :        1\n"),
              std::string::npos)
        << listing;
    // After the assembly the channel holds the object's last element, packed without a
    // user update: its numbers, corners, coordinates and velocities.
    const int e = m.numel;
    EXPECT_EQ(ELMCOM.IELEM, e);
    EXPECT_EQ(ELMCOM.ILOCAL, e - 3);
    EXPECT_EQ(ELMCOM.IOBJ, 1);
    EXPECT_EQ(ELMCOM.IMAT, 1);
    EXPECT_EQ(ELMCOM.INODE, 0);
    EXPECT_EQ(ELMCOM.IUPDRQ, 0);
    EXPECT_EQ(ELMCOM.NCOMP, packAll ? 4 : 0);
    for (int k = 1; k <= 4; ++k) {
      const int n = iitem(item::ELMCON)(4 * (e - 1) + k);
      EXPECT_EQ(ELMCOM.CNODE(k), packAll ? n : 0);
      EXPECT_EQ(ELMCOM.CXY(2 * k - 1), packAll ? ritem(item::RZ)(1, n) : 0.0);
      EXPECT_EQ(ELMCOM.CXY(2 * k), packAll ? ritem(item::RZ)(2, n) : 0.0);
      EXPECT_EQ(ELMCOM.CVEL(2 * k), packAll ? ritem(item::URZ)(2 * n) : 0.0);
    }
    // The homogeneous field: the axial velocity gradient is -V/H at every point.
    for (int q = 0; q < 5; ++q)
      EXPECT_NEAR(ELMCOM.VELGRD(4 * q + 4), packAll ? -m.s.V / m.s.H : 0.0, 1e-12) << q;
  }
}

TEST_F(PlasticStiffnessTest, ObjectPublicationForTheUserRoutines) {
  // Three nodes and two dies of two degrees of freedom (three slots per die group).
  ADS2.TIMNOW = 2.5;
  SSTU = {};
  SSTU.DTSTEP(1) = 0.25;
  const double rz[6] = {1.0, -2.0, 4.0, 0.5, -3.0, 7.0};
  std::vector<double> dies = {0.5, -1.0, 9.0, 0.0, 2.0, 9.0};
  OBJPUB(View<double>(dies.data(), 3, 6), rz, 3, 2, 2);
  EXPECT_EQ(PLADRV.PUBTIM, 2.5);
  EXPECT_EQ(PLADRV.PUBDT, 0.25);
  const double bounds[4] = {-3.0, 4.0, -2.0, 7.0};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(PLADRV.PUBBND[i], bounds[i]) << i;
  EXPECT_EQ(PLADRV.PUBDVL, (std::vector<double>{0.5, -1.0, 0.0, 2.0}));
  // No nodes: the start values of the bounds.
  OBJPUB(View<double>(), rz, 0, 0, 2);
  EXPECT_EQ(PLADRV.PUBBND[0], 10000.0);
  EXPECT_EQ(PLADRV.PUBBND[1], -10000.0);
  EXPECT_TRUE(PLADRV.PUBDVL.empty());
}

TEST_F(PlasticStiffnessTest, AssemblyPublishesTheObjectsBounds) {
  UpsetModel m(homogeneous(1));
  assemble(m);
  const double bounds[4] = {0.0, m.s.W, 0.0, m.s.H};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(PLADRV.PUBBND[i], bounds[i]) << i;
  EXPECT_TRUE(PLADRV.PUBDVL.empty());  // the model has no dies
}

}  // namespace
}  // namespace kal
