// The heat-transfer coefficient of a contact point with the heat-transfer windows of the
// contact segments: the pair record first, a pair window (which carries no heat-transfer
// value), then the window of the partner's segment, else of the slave's segment.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "fem2d/common/object_record.h"
#include "fem2d/common/object_table.h"
#include "fem2d/contact/interface_coefficients.h"

namespace kal {
namespace {

constexpr int NW = 20, kObjWords = 86, kBndWords = 10;

// Object 1 owns boundary 1 (slave run 1 -> 2 -> 3), object 2 boundary 2 (partner run
// 4 -> 5 -> 6), object 3 the rigid die of boundary 3. Window 1 is a kind-1 pair window over
// the unit square (friction 0.4); the objects' heat-transfer windows: object 1 from row 2,
// object 2 from row 3, each segment naming window 1 of its object. The slave segment 1 -> 2
// and the partner segment 4 -> 5 carry thermal code 4, the segments after them code 2.
struct Model {
  std::vector<double> rows = std::vector<double>(3 * NW, 0.0);
  std::vector<double> pts = {0, 0, 1, 0, 1, 1, 0, 1};
  std::vector<double> objrec = std::vector<double>(3 * kObjWords, 0.0);
  std::vector<double> bndry = std::vector<double>(3 * kBndWords, 0.0);
  std::vector<std::int32_t> bndseg = {4, 2, 0, 4, 2, 0}, wnt = {1, 1, 0, 1, 1, 0};
  std::vector<std::int32_t> objtbl = std::vector<std::int32_t>(3 * kObjRowLength, 0);
  std::vector<std::int32_t> bndnod = {1, 2, 3, 4, 5, 6};
  std::vector<double> tabdat = {0.0, 1000.0, 100.0, 2000.0};
  std::vector<std::int32_t> tabdir = {1, 0, 5, 0};
  std::vector<double> record = std::vector<double>(40, 0.0);
  BoundaryWindows W;
  ContactPoint C;
  ContactPointState S;

  double& word(int w, int k) { return rows[std::size_t(NW * (w - 1) + k - 1)]; }
  double& objWord76(int k, int w) { return objrec[std::size_t(kObjWords * (k - 1) + w - 1)]; }
  Model() {
    word(1, 1) = 1, word(1, 2) = 1, word(1, 3) = 4, word(1, 7) = 2, word(1, 8) = 0.4;
    word(2, 1) = 7, word(2, 3) = -1, word(2, 17) = 1, word(2, 18) = 111.0;  // slave's
    word(3, 1) = 7, word(3, 3) = -1, word(3, 17) = 1, word(3, 18) = 222.0;  // partner's
    const View<std::int32_t> T(objtbl.data(), kObjRowLength, objtbl.size());
    for (int k = 1; k <= 3; ++k) objWord(T, k, kObjFirstBdy) = objWord(T, k, kObjLastBdy) = k;
    objWord76(1, orec::firstHeatWindow) = objWord76(1, orec::lastHeatWindow) = 2;
    objWord76(2, orec::firstHeatWindow) = objWord76(2, orec::lastHeatWindow) = 3;
    bndry[0] = 3, bndry[2] = 3, bndry[3] = 1;                                  // boundary 1
    bndry[kBndWords] = 3, bndry[kBndWords + 2] = 3, bndry[kBndWords + 3] = 4;  // boundary 2
    bndry[2 * kBndWords] = 1;                                                  // boundary 3: a die
    record[ifw::flag - 1] = 1, record[ifw::heatValue - 1] = 300.0;
    record[ifw::windowSwitch - 1] = 1, record[ifw::firstWindow - 1] = 1;
    record[ifw::lastWindow - 1] = 1;
    W.BCWIN = View<double>(rows.data(), NW, rows.size());
    W.WINPTS = View<double>(pts.data(), 2, pts.size());
    W.OBJREC = View<double>(objrec.data(), kObjWords, objrec.size());
    W.BNDRY = View<double>(bndry.data(), kBndWords, bndry.size());
    W.BNDSEG = View<std::int32_t>(bndseg.data(), 1, bndseg.size());
    W.BNDWNT = View<std::int32_t>(wnt.data(), 1, wnt.size());
    W.OBJTBL = T;
    W.BNDNOD = View<std::int32_t>(bndnod.data(), 1, bndnod.size());
    W.NW = NW, W.objRow = kObjWords, W.bndRow = kBndWords, W.count = 3, W.NUMOBJ = 3;
    // A two-node contact of the slave segment 1 -> 2 inside window 1, on partner 4 -> 5.
    C.b1 = 1, C.b2 = 2, C.count = 2;
    C.nodes[0] = 1, C.nodes[1] = 2, C.partner[0] = 5, C.partner[1] = 4;
    C.xy[0][0] = 0.2, C.xy[0][1] = 0.5, C.xy[1][0] = 0.6, C.xy[1][1] = 0.5;
    S.time = 25.0, S.pressure = -50.0;
  }
  HeatTransferCoefficient h() {
    return IFCOHT(InterfaceRecord{record.data()}, View<double>(tabdat.data(), 1, tabdat.size()),
                  View<std::int32_t>(tabdir.data(), 1, tabdir.size()), S, C, W);
  }
};

TEST(HeatTransferWindows, PairThenPartnerSegmentThenSlaveSegment) {
  struct Case {
    const char* what;
    void (*set)(Model&);
    double h;
  };
  const Case cases[] = {
      {"the partner's segment window comes first", [](Model&) {}, 222.0},
      {"the slave's, when the partner segment has no window code",
       [](Model& m) { m.bndseg[3] = 2; }, 111.0},
      {"the slave's, when the partner object has no windows",
       [](Model& m) {
         m.objWord76(2, orec::firstHeatWindow) = m.objWord76(2, orec::lastHeatWindow) = 0;
       },
       111.0},
      {"the slave's, against a rigid die (no partner nodes)",
       [](Model& m) { m.C.b2 = 3, m.C.partner[0] = m.C.partner[1] = 0; }, 111.0},
      {"the pair's, when neither object has windows (a pair window has no heat value)",
       [](Model& m) {
         for (int k : {1, 2})
           m.objWord76(k, orec::firstHeatWindow) = m.objWord76(k, orec::lastHeatWindow) = 0;
       },
       300.0},
      {"the pair's, when neither segment carries code 4",
       [](Model& m) { m.bndseg[0] = m.bndseg[3] = 2; }, 300.0},
      {"the pair's without windows in the run", [](Model& m) { m.W.count = 0; }, 300.0},
      {"a window of code 0 leaves the pair's value", [](Model& m) { m.word(3, 17) = 0; }, 300.0},
      {"a window of code 2 reads its table over time",
       [](Model& m) { m.word(3, 17) = 2, m.word(3, 18) = 1; }, 1250.0},
      {"a window of code 3 reads its table over the contact pressure",
       [](Model& m) { m.word(3, 17) = 3, m.word(3, 18) = 1; }, 1500.0},
      {"a window's user routine is preset with word 18",
       [](Model& m) { m.word(3, 2) = 2, m.word(3, 17) = 0, m.word(3, 18) = 333.0; }, 333.0},
      {"the window overrides the pair's user routine",
       [](Model& m) { m.record[ifw::heatCode - 1] = -1; }, 222.0},
      {"the window overrides the pair's pressure table",
       [](Model& m) { m.record[ifw::heatTable - 1] = 1; }, 222.0},
      {"the object's window range starts the row count",
       [](Model& m) {
         m.objWord76(2, orec::firstHeatWindow) = 2, m.objWord76(2, orec::lastHeatWindow) = 3;
       },
       111.0},
      {"a row outside the window rows is no window",
       [](Model& m) {
         m.objWord76(2, orec::firstHeatWindow) = m.objWord76(2, orec::lastHeatWindow) = 4;
       },
       300.0},
  };
  for (const Case& c : cases) {
    Model m;
    c.set(m);
    const HeatTransferCoefficient k = m.h();
    EXPECT_EQ(k.flag, 1) << c.what;
    EXPECT_DOUBLE_EQ(k.h, c.h) << c.what;
  }
  // A pair without an interface has no coefficient, windows or not.
  Model m;
  m.record[ifw::flag - 1] = 0;
  EXPECT_EQ(m.h().flag, 0);
  EXPECT_EQ(m.h().h, 0.0);
}

// One-node contacts take the first segment with the node at either end and code 4; two-node
// contacts the segment of the two nodes in either order, which must carry code 4.
TEST(HeatTransferWindows, SegmentOfTheContactNodes) {
  struct Case {
    int count, n1, n2, p1, p2;
    std::int32_t window;
  };
  const Case cases[] = {
      {2, 2, 1, 4, 5, 3},  // both segments in reverse order: the partner's window
      {2, 2, 3, 5, 6, 0},  // both on the code-2 segments: none
      {2, 2, 3, 4, 5, 3},  // the partner's segment decides
      {2, 1, 2, 5, 6, 2},  // the partner's segment has code 2: the slave's
      {1, 2, 0, 5, 0, 3},  // node 5 ends the partner's code-4 segment 4 -> 5
      {1, 2, 0, 6, 0, 2},  // node 6 touches only code 2: the slave's node 2 ends 1 -> 2
      {1, 3, 0, 6, 0, 0},  // node 3 too
  };
  for (const Case& c : cases) {
    Model m;
    m.C.count = c.count;
    m.C.nodes[0] = c.n1, m.C.nodes[1] = c.n2, m.C.partner[0] = c.p1, m.C.partner[1] = c.p2;
    EXPECT_EQ(heatTransferWindow(m.W, m.C), c.window) << c.count << c.n1 << c.n2 << c.p1 << c.p2;
  }
}

}  // namespace
}  // namespace kal
