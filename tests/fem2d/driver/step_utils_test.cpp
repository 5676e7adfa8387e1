#include "fem2d/driver/step_utils.h"
#include "fem2d/common/items.h"
#include "fem2d/geometry/element_area.h"
#include "fem2d/iteration/step_helpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fem2d/common/blocks.h"
#include "fem2d/common/database_blocks.h"
#include "lib2d/units.h"

namespace kal {
namespace {

template <class T>
View<T> view(std::vector<T>& v, std::int64_t ld = 1) {
  return View<T>(v.data(), ld, static_cast<std::int64_t>(v.size()));
}

constexpr double kPiSingle = 3.141590118408203;

TEST(Trigeo, UnitSquareAreaAndVolume) {
  const double square[8] = {0, 0, 1, 0, 1, 1, 0, 1};
  double r = 0;
  for (int type : {2, 4, 5}) {
    TRIGEO(square, r, type);
    EXPECT_DOUBLE_EQ(r, 1.0) << type;
  }
  for (int type : {1, 3}) {
    TRIGEO(square, r, type);
    EXPECT_DOUBLE_EQ(r, kPiSingle) << type;  // area 1 x radius 0.5 x 2 x pi
  }
}

TEST(Trigeo, TrapezoidRingFollowsPappus) {
  // Cross-section r in [1, 3 - z], z in [0, 1]: area 1.5, first moment about the axis 8/3,
  // so the ring's volume is 2 pi x 8/3 (Pappus) with the single-precision pi.
  const double trapezoid[8] = {1, 0, 3, 0, 2, 1, 1, 1};
  double area = 0, volume = 0;
  TRIGEO(trapezoid, area, 2);
  TRIGEO(trapezoid, volume, 1);
  EXPECT_NEAR(area, 1.5, 1e-14);
  EXPECT_NEAR(volume, 2.0 * kPiSingle * 8.0 / 3.0, 1e-13);
  // Every starting node of the same element gives the same measures.
  const double rotated[8] = {3, 0, 2, 1, 1, 1, 1, 0};
  double v2 = 0;
  TRIGEO(rotated, v2, 1);
  EXPECT_NEAR(v2, volume, 1e-13);
  // Far from the axis the volume is the area times the circle of the centroid radius.
  const double far[8] = {101, 0, 103, 0, 102, 1, 101, 1};
  TRIGEO(far, v2, 3);
  EXPECT_NEAR(v2, 2.0 * kPiSingle * 1.5 * (100.0 + 16.0 / 9.0), 1e-10);
}

TEST(Alcerr, Message) {
  std::string listing;
  setListingSink(&listing);
  ALCERR(12);
  setListingSink(nullptr);
  EXPECT_EQ(listing, " memory allocation failed\nallocation error number is    12\n");
}

TEST(Velupd, PrescribedDegreesOfFreedom) {
  ADS2 = {};
  rowLength(item::URZ) = 2;
  // Three nodes, two DOFs each; DOF 1 of node 1 prescribed, DOF 2 of node 2 prescribed with
  // an item-11 flag, DOF 1 of node 3 prescribed on a node freed by item 20.
  std::vector<std::int32_t> eq = {1, 2, 3, 4, 5, 0};
  std::vector<std::int32_t> code = {1, 0, 0, 1, 1, 0};
  std::vector<std::int32_t> i11 = {0, 0, 0, 1, 0, 0};
  std::vector<double> i20 = {0.0, 0.0, 2e-9};
  std::vector<double> sol = {10, 20, 30, 40, 50};
  std::vector<double> urz = {-1, -2, -3, -4, -5, -6};

  std::vector<double> s1 = sol;
  VELUPD(view(s1), view(eq), view(code), view(urz), view(i20), view(i11), 6, 1);
  EXPECT_EQ(s1, (std::vector<double>{0, 20, 30, 40, 0}));  // node 3 is freed only in mode 2
  EXPECT_EQ(urz[0], -1.0);

  VELUPD(view(sol), view(eq), view(code), view(urz), view(i20), view(i11), 6, 0);
  EXPECT_EQ(urz, (std::vector<double>{-1, 20, 30, 40, 50, -6}));
  // An item-20 value of exactly the single-precision 1e-9 keeps the node prescribed.
  i20[2] = static_cast<double>(1e-9f);
  urz[4] = -5;
  VELUPD(view(sol), view(eq), view(code), view(urz), view(i20), view(i11), 6, 0);
  EXPECT_EQ(urz[4], -5.0);
}

TEST(Calmsh, ObjectsWithoutNodesOrElementsAreSkipped) {
  struct Case {
    std::int32_t active, n1, n2, e1, e2;
    bool taken;
  };
  const Case cases[] = {{1, 1, 4, 1, 2, true},  {2, 1, 1, 3, 3, true},  {0, 1, 4, 1, 2, false},
                        {1, 5, 4, 1, 2, false}, {1, 1, 4, 0, 2, false}, {1, 1, 4, 2, 0, false},
                        {1, 1, 4, 3, 2, false}};
  for (const Case& c : cases) {
    std::vector<std::int32_t> tbl(20, 0);
    tbl[0] = c.active;
    tbl[4] = c.n1, tbl[5] = c.n2, tbl[6] = c.e1, tbl[7] = c.e2;
    EXPECT_EQ(meshHookTakesObject(view(tbl), 1), c.taken)
        << c.active << " " << c.n1 << " " << c.n2 << " " << c.e1 << " " << c.e2;
  }
}

TEST(Calmsh, TheStepArraysOfTheLoopReachTheHook) {
  std::vector<double> els(8), nd1(3), ip1(8), nd2(3), ndc(3), nds(12);
  StepArrays A;
  A.SA_ELS = view(els, 4), A.SA_ND1 = view(nd1), A.SA_IP1 = view(ip1, 4), A.SA_ND2 = view(nd2);
  A.SA_NDC = view(ndc), A.SA_NDS = view(nds, 4);
  DBIS.StepNo() = 42;
  const MeshHookArrays m = meshHookArrays(A);
  EXPECT_EQ(m.ELMSEP.data(), els.data());
  EXPECT_EQ(m.ELMSEP.extent(), 8);
  EXPECT_EQ(m.STPA23, nd1.data());
  EXPECT_EQ(m.STPA50, ip1.data());
  EXPECT_EQ(m.STPA55, nd2.data());
  EXPECT_EQ(m.STPA56, ndc.data());
  EXPECT_EQ(m.STPW57, 42);
  EXPECT_EQ(m.STPA58, nds.data());
}

TEST(StepHeader, ObjectRowsStartAfterTheFixedPart) {
  HEAD = {};
  std::vector<double> hw(34 + 2 * 100);
  for (std::size_t i = 0; i < hw.size(); ++i) hw[i] = static_cast<double>(i + 1);
  View<double> rows = objectHeaderRows(view(hw));
  EXPECT_EQ(rows(1, 1), 35.0);
  EXPECT_EQ(rows(18, 2), 34.0 + 100.0 + 18.0);
  // Another layout of the start step.
  HEAD.NFIX = 20;
  HEAD.NPOBJ = 50;
  rows = objectHeaderRows(view(hw));
  EXPECT_EQ(rows(3, 2), 20.0 + 50.0 + 3.0);
  // A header without object rows.
  std::vector<double> shortHw(20);
  EXPECT_TRUE(objectHeaderRows(view(shortHw)).empty());
}

}  // namespace
}  // namespace kal
