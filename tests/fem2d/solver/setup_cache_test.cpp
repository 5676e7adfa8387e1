// The kept equation set-up: its key changes with every value the set-up reads and with no
// other, a kept set-up is taken only while the key stands, and what it gives (node order,
// equation numbers, diagonal addresses, profile words, couplings, the profile report) is
// what a set-up made afresh gives, so runs with and without it agree to the last bit.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "fem2d/common/blocks.h"
#include "fem2d/common/die_words.h"
#include "fem2d/common/items.h"
#include "fem2d/common/object_table.h"
#include "fem2d/common/solver_blocks.h"
#include "fem2d/driver/increment.h"
#include "fem2d/element/object_table.h"
#include "fem2d/iteration/iterations.h"
#include "fem2d/iteration/newton.h"
#include "fem2d/solver/setup_cache.h"
#include "fem2d/solver/solver_instance.h"
#include "fem2d/solver/solver_words.h"
#include "fem2d/solver/sparse_driver.h"
#include "fem2d/solver/sparse_input.h"
#include "fem2d/thermal/temperature_iteration.h"
#include "lib2d/process.h"
#include "lib2d/units.h"
#include "tests/support/upsetting_model.h"

namespace kal {
namespace {

using IVec = std::vector<std::int32_t>;
View<std::int32_t> vw(IVec& v) {
  return View<std::int32_t>(v.data(), 1, static_cast<std::int64_t>(v.size()));
}

constexpr int kBdyRow = 50;

// Inputs of a velocity set-up: a block of two elements (nodes 1-6), a rigid die (nodes
// 7-8, record 1, its boundary list the nodes 4, 5, 6), a floating die (nodes 9-10,
// record 2) and one contact pair of type 1 between them.
struct KeyModel {
  static constexpr int NUMNP = 10, NUMBDY = 2, C = 2;
  IVec objtbl = IVec(3 * kObjRowLength, 0);
  std::vector<double> bndry = std::vector<double>(kBdyRow * NUMBDY, 0.0);
  IVec bndlst{4, 5, 6, 9, 10};
  IVec elmcon{1, 2, 5, 4, 2, 3, 6, 5};
  IVec nodcod = IVec(C * NUMNP + (C + 1) * NUMBDY, 0);
  IVec cnpair{1, 1, 2, 1, 1, 2, 0};
  int nifrec = 1;
  int renumber = 0;
  double& R(int w, int k) { return bndry[(k - 1) * kBdyRow + (w - 1)]; }
  void object(int o, std::vector<std::int32_t> w) {
    for (std::size_t i = 0; i < w.size(); ++i)
      objWord(vw(objtbl), o, static_cast<ObjWord>(i + 1)) = w[i];
  }
  KeyModel() {
    //        state type por therm n1 n2  e1 e2 b1 b2
    object(1, {1, kPlastic, 0, 1, 1, 6, 1, 2, 0, 0});
    object(2, {1, kRigid, 0, 0, 7, 8, 0, 0, 1, 1});
    object(3, {1, kRigid, 0, 1, 9, 10, 0, 0, 2, 2});
    R(dw::nodeCount, 1) = 3.0;
    R(dw::firstNode, 1) = 1.0;
    R(dw::movement, 1) = 1.0;
    R(dw::loadX + 1, 1) = -100.0;
    R(dw::nodeCount, 2) = 2.0;
    R(dw::firstNode, 2) = 4.0;
    R(dw::dirX, 2) = 0.6;
    R(dw::dirY, 2) = 0.8;
    R(dw::rotKind, 2) = 1.0;
    for (int n : {4, 5, 6}) nodcod[C * (n - 1) + 1] = 3;
    FLTFLG = {};
    FLTFLG(3) = 1;
    SPRW = {};
  }
  SetupKey key(int c = C) {
    SetupInputs in;
    in.C = c;
    in.NUMNP = NUMNP;
    in.NUMEL = static_cast<std::int32_t>(elmcon.size() / 4);
    in.NBDY = NUMBDY;
    in.NOBJ = 3;
    in.NIFREC = nifrec;
    in.renumber = renumber;
    in.ELMCON = vw(elmcon);
    in.CNPAIR = vw(cnpair);
    in.BNDLST = vw(bndlst);
    in.OBJTBL = vw(objtbl);
    in.NODCOD = vw(nodcod);
    in.BNDRY = View<double>(bndry.data(), kBdyRow, static_cast<std::int64_t>(bndry.size()));
    return setupKey(in);
  }
};

struct Change {
  const char* name;
  std::function<void(KeyModel&)> apply;
  bool velocity, temperature;  // whether the key of each system must change
};

const Change kChanges[] = {
    // The mesh (a remesh gives other corners or other counts).
    {"element corner", [](KeyModel& m) { m.elmcon[2] = 6; }, true, true},
    {"element added",
     [](KeyModel& m) {
       m.elmcon.insert(m.elmcon.end(), {4, 5, 8, 7});
     },
     true, true},
    // The contact set.
    {"new contact pair",
     [](KeyModel& m) {
       m.cnpair.insert(m.cnpair.end(), {1, 1, 2, 2, 1, 2, 0});
       m.nifrec = 2;
     },
     true, true},
    {"contact pair moved to another segment", [](KeyModel& m) { m.cnpair[4] = 2; }, true, true},
    {"contact pair released", [](KeyModel& m) { m.cnpair[0] = -1; }, true, true},
    {"boundary list entry", [](KeyModel& m) { m.bndlst[1] = 3; }, true, true},
    {"die node count", [](KeyModel& m) { m.R(dw::nodeCount, 1) = 2.0; }, true, true},
    // Nodal codes: a node released from the die, a node prescribed.
    {"node released", [](KeyModel& m) { m.nodcod[2 * 4 + 1] = 0; }, true, false},
    {"node prescribed", [](KeyModel& m) { m.nodcod[0] = 1; }, true, false},
    {"reference node code", [](KeyModel& m) { m.nodcod[2 * 10 + 1] = 1; }, true, false},
    // Die words the numbering and the die couplings test.
    {"die movement type", [](KeyModel& m) { m.R(dw::movement, 1) = 0.0; }, true, false},
    {"die load removed", [](KeyModel& m) { m.R(dw::loadX + 1, 1) = 0.0; }, true, false},
    {"preprocessor flag", [](KeyModel& m) { m.R(dw::preprocessorFlag, 1) = 1.0; }, true, false},
    {"rotation kind", [](KeyModel& m) { m.R(dw::rotKind, 2) = 0.0; }, true, false},
    {"die direction", [](KeyModel& m) { m.R(dw::dirX, 2) = 1.0; }, true, false},
    {"floating flag", [](KeyModel&) { FLTFLG(3) = 2; }, true, false},
    {"spring count", [](KeyModel&) { SPRW.SPRNUM = 1; }, true, false},
    // Objects.
    {"object type", [](KeyModel& m) { objWord(vw(m.objtbl), 2, kObjType) = kPlastic; }, true, true},
    {"object leaves the heat transfer",
     [](KeyModel& m) { objWord(vw(m.objtbl), 1, kObjThermal) = 0; }, true, true},
    {"object node range", [](KeyModel& m) { objWord(vw(m.objtbl), 3, kObjLastNode) = 9; }, true,
     true},
    {"renumbering switch", [](KeyModel& m) { m.renumber = 1; }, true, true},
    // What the set-up does not read: the key stands (the die moves, its load changes).
    {"die load value", [](KeyModel& m) { m.R(dw::loadX + 1, 1) = -50.0; }, false, false},
    {"die position words", [](KeyModel& m) { m.R(dw::movement + 1, 1) = 7.5; }, false, false},
};

TEST(SetupKey, ChangesWithEveryValueTheSetUpReadsAndWithNoOther) {
  for (const Change& c : kChanges) {
    KeyModel base;
    const SetupKey velocity = base.key(), temperature = base.key(1);
    KeyModel m;
    c.apply(m);
    EXPECT_EQ(m.key() != velocity, c.velocity) << c.name << " (velocity system)";
    EXPECT_EQ(m.key(1) != temperature, c.temperature) << c.name << " (temperature system)";
  }
  FLTFLG = {};
  SPRW = {};
}

// The set-up of the upsetting model as its outputs stand after it.
struct SetupResult {
  IVec order, eqn, diag;
  std::int32_t words[3] = {0, 0, 0};
  IVec ends, above, diagad;  // the couplings, expanded
  std::string report;
  bool operator==(const SetupResult& o) const {
    return order == o.order && eqn == o.eqn && diag == o.diag && words[0] == o.words[0] &&
           words[1] == o.words[1] && words[2] == o.words[2] && ends == o.ends && above == o.above &&
           diagad == o.diagad && report == o.report;
  }
};

class SetupCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    throwOnEnd();
    setListingSink(&listing);
    equationSetupCaching = true;
  }
  void TearDown() override {
    setListingSink(nullptr);
    equationSetupCaching = true;
    MPSFLG = {};
  }

  // The increment's set-up of model m (renumbered for profile reduction), with or without
  // the cache, and what it left.
  SetupResult setup(test::UpsetModel& m, bool caching) {
    equationSetupCaching = caching;
    listing.clear();
    STPTM.IPRFRD = 1;
    equationSetup(m.A);
    STPTM.IPRFRD = 0;
    equationSetupCaching = true;
    SetupResult r;
    const int nv = 2 * m.numnp;
    auto take = [](item::IntItem k, std::int64_t n) {
      const View<std::int32_t> v = iitem(k);
      return IVec(v.data(), v.data() + n);
    };
    r.order = take(item::NODORD, m.numnp);
    r.eqn = take(item::EQNNUM, nv);
    r.diag = take(item::SKYDIA, CNEQ.NEQ() + 1);
    std::copy(CNEQ.words.data(), CNEQ.words.data() + 3, r.words);
    PROFILE_COUPLINGS.expand();
    r.ends = PROFILE_COUPLINGS.ends;
    r.above = PROFILE_COUPLINGS.above;
    r.diagad = PROFILE_COUPLINGS.diagad;
    r.report = listing;
    return r;
  }
  EquationSetupCache& cache(test::UpsetModel& m) { return solverIn(m.A.velocitySolver).setup; }

  std::string listing;
};

// A numbering of another profile (a system of two equations) takes the place of the
// recorded couplings, as the temperature system's set-up does between two increments.
void recordOtherNumbering() {
  CouplingRecorder other;
  const std::int32_t eqs[2] = {1, 2}, diag[3] = {1, 2, 4};
  other.clique(eqs, 2);
  other.finish(diag, 2);
}

test::UpsetSetup wideBlock() {
  test::UpsetSetup s;
  s.nx = 8;
  s.ny = 4;
  return s;
}

TEST_F(SetupCacheTest, RepeatedSetUpIsTakenFromTheCacheAndEqualsAFreshOne) {
  test::UpsetModel m(wideBlock());
  const SetupResult first = setup(m, true);
  const std::int64_t builds = cache(m).builds;
  // Another system's numbering in between: the kept couplings are put back.
  recordOtherNumbering();
  const SetupResult again = setup(m, true);
  EXPECT_EQ(cache(m).builds, builds);
  EXPECT_EQ(cache(m).reuses, 1);
  EXPECT_TRUE(again == first);
  const SetupResult fresh = setup(m, false);
  EXPECT_TRUE(fresh == first);
  EXPECT_NE(first.report.find("PROFILE REDUCTION"), std::string::npos);
  // The renumbering took place: the kept order is not the identity.
  bool identity = true;
  for (int i = 0; i < m.numnp; ++i) identity = identity && first.order[i] == i + 1;
  EXPECT_FALSE(identity);
}

// Each change of what the set-up reads makes a new set-up, equal to one made afresh.
TEST_F(SetupCacheTest, ChangedModelIsSetUpAgain) {
  struct ModelChange {
    const char* name;
    std::function<void(test::UpsetModel&)> apply;
  };
  const ModelChange changes[] = {
      {"node released from its code", [](test::UpsetModel&) { iitem(item::NODCOD)(2) = 0; }},
      {"boundary code set", [](test::UpsetModel& m) { iitem(item::NODCOD)(2 * m.numnp - 1) = 3; }},
      {"remeshed corner",
       [](test::UpsetModel& m) {
         View<std::int32_t> CON = iitem(item::ELMCON);
         CON(3) = m.numnp;  // the first element now reaches the far corner
       }},
  };
  for (const ModelChange& c : changes) {
    test::UpsetModel m(wideBlock());
    setup(m, true);
    const std::int64_t builds = cache(m).builds;
    c.apply(m);
    const SetupResult changed = setup(m, true);
    EXPECT_EQ(cache(m).builds, builds + 1) << c.name;
    EXPECT_TRUE(changed == setup(m, false)) << c.name;
  }
  // The remeshed corner couples the first and the last nodes: a taller profile.
  test::UpsetModel m(wideBlock());
  const SetupResult before = setup(m, true);
  changes[2].apply(m);
  EXPECT_GT(setup(m, true).words[2], before.words[2]);
}

// Increments solved with the kept set-up equal those solved with set-ups made afresh, bit
// for bit, for the skyline and the sparse solvers; between the increments another system's
// numbering (the temperature system's) replaces the recorded couplings.
TEST_F(SetupCacheTest, IncrementsWithAndWithoutTheCacheAgreeBitForBit) {
  struct Solver {
    const char* name;
    std::int32_t msolvr, mumps;
  };
  for (const Solver& sv :
       {Solver{"skyline", 0, 0}, Solver{"SPOOLES", 3, 0}, Solver{"MUMPS", 3, 1}}) {
    std::vector<double> urz[2];
    for (int caching = 0; caching < 2; ++caching) {
      test::UpsetSetup s = wideBlock();
      s.startField = 0.5;
      test::UpsetModel m(s);
      SOLD.MSOLVR = sv.msolvr;
      SOLD.ITRMTH = 1;
      MPSFLG = {};
      MPSFLG.deformation() = sv.mumps;
      for (int increment = 0; increment < 3; ++increment) {
        setup(m, caching == 1);
        std::int32_t result = 2;
        CNRITR(m.A, result, 2, 1, 0);
        ASSERT_EQ(result, 1) << sv.name;
        recordOtherNumbering();
      }
      const View<double> U = ritem(item::URZ);
      urz[caching].assign(U.data(), U.data() + 2 * m.numnp);
      if (caching == 1) {
        // One set-up in the given order when the model was made, one renumbered.
        EXPECT_EQ(cache(m).builds, 2) << sv.name;
        EXPECT_EQ(cache(m).reuses, 2) << sv.name;
      }
    }
    EXPECT_EQ(urz[0], urz[1]) << sv.name;
  }
}

}  // namespace
}  // namespace kal

namespace kal {
namespace {

// The temperature system's set-up (renumbered) of the upsetting block, with or without the
// cache: equations, diagonal addresses, largest height and the profile report.
struct ThermalSetup {
  std::vector<std::int32_t> eqn, diag;
  std::int32_t neq = 0, maxHeight = 0;
  std::string report;
  bool operator==(const ThermalSetup& o) const {
    return eqn == o.eqn && diag == o.diag && neq == o.neq && maxHeight == o.maxHeight &&
           report == o.report;
  }
};

ThermalSetup thermalSetup(SolverSlot& slot, bool caching) {
  std::string listing;
  setListingSink(&listing);
  equationSetupCaching = caching;
  SOLT.words(5) = 1;
  const auto velocityWords = CNEQ.words;
  ThermalSystem sys;
  sys.solverSlot = &slot;
  thermalSystemSetup(sys);
  EXPECT_EQ(CNEQ.words.w, velocityWords.w) << "the velocity system's words are kept";
  SOLT.words(5) = 0;
  equationSetupCaching = true;
  setListingSink(nullptr);
  return {sys.EQN, sys.DIAG, sys.NEQ, sys.maxHeight, listing};
}

TEST(ThermalSetupCache, KeptWhileTheMeshStandsAndEqualToAFreshSetUp) {
  throwOnEnd();
  test::UpsetModel m(wideBlock());
  objWord(iitem(item::OBJTBL), 1, kObjThermal) = 1;
  IFNM = {};
  SolverSlot slot;
  const ThermalSetup first = thermalSetup(slot, true);
  EXPECT_EQ(first.neq, m.numnp);
  EXPECT_NE(first.report.find("PROFILE REDUCTION"), std::string::npos);
  const ThermalSetup again = thermalSetup(slot, true);
  EXPECT_EQ(solverIn(slot).setup.builds, 1);
  EXPECT_EQ(solverIn(slot).setup.reuses, 1);
  EXPECT_TRUE(again == first);
  EXPECT_TRUE(thermalSetup(slot, false) == first);
  // A remeshed corner and an object that leaves the heat transfer are set up again.
  iitem(item::ELMCON)(3) = m.numnp;
  const std::int64_t builds = solverIn(slot).setup.builds;
  const ThermalSetup remeshed = thermalSetup(slot, true);
  EXPECT_EQ(solverIn(slot).setup.builds, builds + 1);
  EXPECT_GT(remeshed.diag.back(), first.diag.back());
  EXPECT_TRUE(remeshed == thermalSetup(slot, false));
  objWord(iitem(item::OBJTBL), 1, kObjThermal) = 0;
  EXPECT_EQ(thermalSetup(slot, true).neq, 0);
}

}  // namespace
}  // namespace kal
