/*
 * Checks the helpers around the step loop: the allocation error message, the choice of objects and
 * arrays for the mesh hook, and the location of object rows in a step header. Inputs are small
 * arrays built in place, while the step number and the header layout come from the globals DBIS
 * and HEAD, which the tests set before the call.
 */
#include "fem2d/driver/step_utils.h"
#include "fem2d/common/items.h"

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

TEST(Alcerr, Message) {
  std::string listing;
  setListingSink(&listing);
  ALCERR(12);
  // The sink points at a local string, so it is detached before that string goes out of scope.
  setListingSink(nullptr);
  EXPECT_EQ(listing, " memory allocation failed\nallocation error number is    12\n");
}

TEST(Calmsh, ObjectsWithoutNodesOrElementsAreSkipped) {
  struct Case {
    std::int32_t active, n1, n2, e1, e2;
    bool taken;
  };
  // An object is taken when its flag is nonzero (1 or 2 here) and both ranges are filled. A single
  // node or element is enough; a range such as 5 to 4, or an element bound of 0, rules it out.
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
  // Comparing addresses shows that the hook gets the step arrays themselves, not copies.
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
  // Each word holds its own 1-based position, so a value read through the rows tells where it came
  // from: row 2, word 18 is 34 + 100 + 18 = 152.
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
  // With NFIX still 20 from above, the fixed part uses up all 20 words and no object row remains.
  EXPECT_TRUE(objectHeaderRows(view(shortHw)).empty());
}

}  // namespace
}  // namespace kal
