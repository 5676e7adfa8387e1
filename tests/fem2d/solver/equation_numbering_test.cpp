// Equation numbering, column heights and the pair node lists on small hand-checked models.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "fem2d/common/object_table.h"
#include "fem2d/common/solver_blocks.h"
#include "fem2d/common/view.h"
#include "fem2d/element/object_table.h"
#include "fem2d/solver/equation_numbering.h"

namespace kal {
namespace {

using IVec = std::vector<std::int32_t>;
View<std::int32_t> vw(IVec& v) {
  return View<std::int32_t>(v.data(), 1, static_cast<std::int64_t>(v.size()));
}

constexpr int kBdyRow = 50;

// Eleven nodes: a plastic block of two elements (nodes 1-6), a rigid die (7-8, record 1,
// load-controlled in y with a rotation unknown), a one-node rigid object (9), and a rigid
// die that floats (10-11, record 2, floating flag 1).
struct Fixture {
  static constexpr int NUMNP = 11, NUMBDY = 2, C = 2;
  IVec objtbl = IVec(4 * kObjRowLength, 0);
  std::vector<double> bndry = std::vector<double>(kBdyRow * NUMBDY, 0.0);
  IVec bndlst{4, 5, 6, 4};
  IVec elmcon{1, 2, 5, 4, 2, 3, 6, 5};
  IVec nodcod = IVec(C * NUMNP + (C + 1) * NUMBDY, 0);
  IVec eqn = IVec(C * NUMNP + (C + 1) * NUMBDY, -7);
  IVec nodord = IVec(NUMNP + NUMBDY, 0);
  IVec cnpair = IVec(7, 0);
  double& R(int w, int k) { return bndry[(k - 1) * kBdyRow + (w - 1)]; }
  View<double> B() {
    return View<double>(bndry.data(), kBdyRow, static_cast<std::int64_t>(bndry.size()));
  }
  void object(int o, std::vector<std::int32_t> w) {
    for (std::size_t i = 0; i < w.size(); ++i)
      objWord(vw(objtbl), o, static_cast<ObjWord>(i + 1)) = w[i];
  }
  Fixture() {
    //        state type por therm n1 n2  e1 e2 b1 b2
    object(1, {1, kPlastic, 0, 1, 1, 6, 1, 2, 0, 0});
    object(2, {1, kRigid, 0, 0, 7, 8, 0, 0, 1, 1});
    object(3, {1, kRigid, 0, 0, 9, 9, 0, 0, 0, 0});
    object(4, {1, kRigid, 0, 1, 10, 11, 0, 0, 2, 2});
    R(1, 1) = 0.0;
    R(2, 1) = 1.0;
    R(3, 1) = 4.0;  // boundary list of record 1: nodes 4, 5, 6 (closed)
    R(4, 1) = 1.0;
    R(8, 1) = 1.0;      // moving
    R(24, 1) = -100.0;  // load in y
    R(31, 1) = 0.0;     // rotation unknown
    R(2, 2) = 1.0;
    R(8, 2) = 0.0;
    R(11, 2) = 0.6;
    R(12, 2) = 0.8;
    R(31, 2) = 1.0;
    nodcod[0] = nodcod[1] = 1;  // node 1 prescribed: the numbering ignores it
    for (int n : {4, 5, 6}) nodcod[C * (n - 1) + 1] = 3;  // bound to die 1 in y
    for (int i = 1; i <= NUMNP; ++i) nodord[i - 1] = i;
    FLTFLG = {};
    FLTFLG(4) = 1;
    SPRW = {};
    IFNM = {};
    CNEQ = {};
  }
  void number(int mode) {
    const int c = mode == 1 ? C : 1;
    View<std::int32_t> e = vw(eqn);
    EQNUMB(vw(nodord), e, e.tail(C * NUMNP + 1, 1), vw(nodcod), vw(nodcod).tail(C * NUMNP + 1, 1),
           B(), c, NUMNP, mode == 1 ? NUMNP + NUMBDY : NUMNP, vw(objtbl), vw(bndlst), vw(cnpair), 4,
           mode);
  }
};

TEST(EquationNumbering, MechanicalNumberingOfTheFixture) {
  Fixture f;
  f.number(1);
  const IVec expected{1,  2,  3,  4, 5, 6, 7, 8, 9, 10, 11, 12,  // block
                      0,  0,  0,  0,                             // rigid die
                      13, 14,                                    // one-node object keeps its slots
                      0,  0,  0,  0,                             // floating die's mesh nodes
                      0,  15, 16,                                // record 1: load in y, rotation
                      17, 18, 0};                                // record 2 floats with flag 1
  EXPECT_EQ(f.eqn, expected);
  EXPECT_EQ(CNEQ.NEQ(), 18);
  EXPECT_EQ(f.R(11, 2), 0.0);  // direction cosines of the floating die cleared
  EXPECT_EQ(f.R(12, 2), 0.0);
  EXPECT_EQ(f.nodord[11], 12);
  EXPECT_EQ(f.nodord[12], 13);

  IVec diag(30, 0);
  COLHGT(vw(f.nodcod), f.B(), vw(f.bndlst), vw(f.elmcon), 2, vw(f.eqn), vw(diag), vw(f.cnpair),
         Fixture::NUMNP, Fixture::NUMBDY, Fixture::C);
  // Heights 1,2,3,4,3,4,7,8,9,10,9,10 (elements), 1,1 (one-node object), 8 (die coupled to
  // the bound nodes' y equations 8, 10, 12), then 1,1,1.
  const IVec expectedDiag{1, 2, 4, 7, 11, 14, 18, 25, 33, 42, 52, 61, 71, 72, 73, 81, 82, 83, 84};
  EXPECT_EQ(IVec(diag.begin(), diag.begin() + 19), expectedDiag);
  EXPECT_EQ(CNEQ.NEQ(), 18);  // agrees with the numbering
  EXPECT_EQ(CNEQ.MAXHGT(), 10);
  EXPECT_EQ(CNEQ.PRFLEN(), 83);
}

TEST(EquationNumbering, FloatingFlagTwoAndOrderAndThermalMode) {
  {
    Fixture f;
    FLTFLG(4) = 2;  // floats without translation unknowns
    f.number(1);
    EXPECT_EQ(IVec(f.eqn.begin() + 25, f.eqn.end()), (IVec{0, 0, 0}));
    EXPECT_EQ(CNEQ.NEQ(), 16);
  }
  {
    Fixture f;
    std::reverse(f.nodord.begin(), f.nodord.begin() + Fixture::NUMNP);  // renumbered order
    f.number(1);
    EXPECT_EQ(f.eqn[16], 1);  // node 9 comes first
    EXPECT_EQ(f.eqn[17], 2);
    EXPECT_EQ(f.eqn[10], 3);  // then node 6
    EXPECT_EQ(f.eqn[0], 13);  // node 1 last among the mesh
  }
  {
    Fixture f;
    f.number(2);
    // Thermal: the block (1-6), the one-node object (9) and the thermal rigid die (10-11).
    EXPECT_EQ(IVec(f.eqn.begin(), f.eqn.begin() + 11), (IVec{1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9}));
    EXPECT_EQ(f.eqn[22], -7);  // reference slots keep what they held
    EXPECT_EQ(CNEQ.NEQ(), 9);
    IVec diag(12, 0);
    COLHGT(vw(f.nodcod), f.B(), vw(f.bndlst), vw(f.elmcon), 2, vw(f.eqn), vw(diag), vw(f.cnpair),
           Fixture::NUMNP, Fixture::NUMBDY, 1);
    EXPECT_EQ(IVec(diag.begin(), diag.begin() + 10), (IVec{1, 2, 4, 6, 10, 15, 20, 21, 22, 23}));
    EXPECT_EQ(CNEQ.NEQ(), 9);
  }
}

// Two boundaries: slave 1 (nodes 21, 22, 23, open) and master 2 (31..34, closed: 31 repeated).
struct PairFixture {
  std::vector<double> bndry = std::vector<double>(kBdyRow * 3, 0.0);
  IVec bndlst{21, 22, 23, 31, 32, 33, 34, 31};
  PairFixture() {
    bndry[2] = 3.0, bndry[3] = 1.0;                      // boundary 1: 3 entries from 1
    bndry[kBdyRow + 2] = 5.0, bndry[kBdyRow + 3] = 4.0;  // boundary 2: 5 entries from 4
    IFVL = {};
  }
  View<double> B() {
    return View<double>(bndry.data(), kBdyRow, static_cast<std::int64_t>(bndry.size()));
  }
  IVec pn() { return IVec(IFVL.pn.begin(), IFVL.pn.begin() + IFVL.NPNLST); }
  IVec ps() { return IVec(IFVL.ps.begin(), IFVL.ps.begin() + IFVL.NPSLST); }
};

TEST(PairNodes, ListsByPairType) {
  const struct {
    IVec pair;
    IVec pn, ps;
  } cases[] = {
      {{1, 1, 2, 3, 1, 2, 0}, {23, 31, 32}, {23}},
      {{2, 1, 2, 1, 2, 2, 4}, {21, 22, 32, 33, 34}, {21, 33, 22}},
      {{3, 1, 2, 1, 2, 4, 2}, {21, 22, 34, 31, 32}, {21, 31, 22}},  // wraps: 4..L-1, 1..2
      {{4, 1, 2, 2, 0, 0, 0}, {22, 100 + 2}, {22}},
      {{5, 1, 2, 2, 3, 0, 0}, {22, 23, 100 + 2}, {22, 23}},
  };
  for (const auto& c : cases) {
    PairFixture f;
    IVec pair = c.pair;
    PAIRND(vw(pair), f.B(), vw(f.bndlst), 100);
    EXPECT_EQ(f.pn(), c.pn) << "type " << pair[0];
    EXPECT_EQ(f.ps(), c.ps) << "type " << pair[0];
  }
  PairFixture f;
  IFVL.NPSLST = 4;
  IVec skipped{-1, 1, 2, 1, 2, 2, 0};
  PAIRND(vw(skipped), f.B(), vw(f.bndlst), 100);
  EXPECT_EQ(IFVL.NPNLST, 0);
  EXPECT_EQ(IFVL.NPSLST, 4);
}

TEST(PairNodes, LongMasterRunDoesNotOverflow) {
  std::vector<double> bndry(kBdyRow * 2, 0.0);
  IVec bndlst{7, 8};
  for (int i = 0; i < 120; ++i) bndlst.push_back(1000 + i);
  bndry[2] = 2.0, bndry[3] = 1.0;
  bndry[kBdyRow + 2] = 120.0, bndry[kBdyRow + 3] = 3.0;
  IFVL = {};
  IVec pair{2, 1, 2, 1, 2, 1, 110};
  PAIRND(vw(pair), View<double>(bndry.data(), kBdyRow, 100), vw(bndlst), 5000);
  ASSERT_EQ(IFVL.NPNLST, 112);
  EXPECT_EQ(IFVL.PNLIST(3), 1000);
  EXPECT_EQ(IFVL.PNLIST(112), 1109);
  ASSERT_EQ(IFVL.NPSLST, 110);
  EXPECT_EQ(IFVL.PSLIST(1), 7);
  EXPECT_EQ(IFVL.PSLIST(2), 1001);
  EXPECT_EQ(IFVL.PSLIST(110), 8);
}

TEST(ColumnHeights, ContactPairCouplesItsNodes) {
  // Two separate one-element blocks (nodes 1-4 and 5-8) coupled by a type-1 pair.
  IVec elmcon{1, 2, 3, 4, 5, 6, 7, 8};
  IVec eqn(16);
  for (int i = 0; i < 16; ++i) eqn[i] = i + 1;
  IVec nodcod(16, 0), diag(17, 0), bndlst{3, 4, 5, 6};
  std::vector<double> bndry(kBdyRow * 2, 0.0);
  bndry[2] = 2.0, bndry[3] = 1.0;
  bndry[kBdyRow + 2] = 2.0, bndry[kBdyRow + 3] = 3.0;
  IVec cnpair{1, 1, 2, 1, 1, 2, 0};  // node 3 against the segment 5-6
  IFNM = {};
  SPRW = {};
  IFNM.NIFREC = 1;
  COLHGT(vw(nodcod), View<double>(bndry.data(), kBdyRow, 100), vw(bndlst), vw(elmcon), 2, vw(eqn),
         vw(diag), vw(cnpair), 8, 0, 2);
  // Equations 9-12 (nodes 5, 6) reach up to equation 5 (node 3).
  EXPECT_EQ(diag[9] - diag[8], 5);    // height of column 9: rows 5..9
  EXPECT_EQ(diag[12] - diag[11], 8);  // column 12: rows 5..12
  EXPECT_EQ(diag[13] - diag[12], 5);  // column 13 (node 7): its element only
  EXPECT_EQ(CNEQ.NEQ(), 16);
  IFNM = {};
}

TEST(ObjectTable, ElementTreatment) {
  IVec t(kObjRowLength * 1, 0);
  auto treat = [&](int state, int type, int porous, int hyp) {
    objWord(vw(t), 1, kObjState) = state;
    objWord(vw(t), 1, kObjType) = type;
    objWord(vw(t), 1, kObjPorous) = porous;
    return elementTreatment(vw(t), 1, hyp);
  };
  EXPECT_EQ(treat(1, kRigid, 0, 0), ElementTreatment::None);
  EXPECT_EQ(treat(2, kPlastic, 0, 0), ElementTreatment::None);
  EXPECT_EQ(treat(1, kPlastic, 0, 0), ElementTreatment::RigidViscoplastic);
  EXPECT_EQ(treat(1, kPlastic, 1, 0), ElementTreatment::Porous);
  EXPECT_EQ(treat(1, kPlastic, 2, 0), ElementTreatment::None);
  EXPECT_EQ(treat(1, kElastoPlastic, 1, 0), ElementTreatment::ElastoPlastic);
  EXPECT_EQ(treat(1, kUserObject, 1, 0), ElementTreatment::UserObject);
  EXPECT_EQ(treat(1, kElastic, 0, 0), ElementTreatment::ElasticStiffness);
  EXPECT_EQ(treat(1, kElastic, 0, 1), ElementTreatment::Hyperelastic);
}

}  // namespace
}  // namespace kal
