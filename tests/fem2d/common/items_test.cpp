#include "fem2d/common/items.h"

#include <gtest/gtest.h>

#include <vector>

#include "fem2d/common/database_blocks.h"

namespace kal {
namespace {

// The object rows of the step header start behind its fixed part and step by the row
// length kept when the start step was loaded (34 and 100 when none was kept).
TEST(ObjectHeaderRows, FollowTheHeaderLayout) {
  struct Case {
    std::int32_t nf, np;
    std::int64_t first, ld;
  };
  const Case cases[] = {{0, 0, 35, 100}, {20, 30, 21, 30}};
  std::vector<double> h(300);
  for (std::size_t i = 0; i < h.size(); ++i) h[i] = static_cast<double>(i + 1);
  for (const Case& c : cases) {
    HEAD.NFIX = c.nf, HEAD.NPOBJ = c.np;
    View<double> rows = objectHeaderRows(View<double>(h.data(), 1, 300));
    EXPECT_EQ(rows.ld(), c.ld);
    EXPECT_EQ(rows(1, 1), static_cast<double>(c.first));               // word 1 of object 1
    EXPECT_EQ(rows(18, 2), static_cast<double>(c.first + c.ld + 17));  // word 18 of object 2
  }
  HEAD.NFIX = 20, HEAD.NPOBJ = 30;
  EXPECT_TRUE(objectHeaderRows(View<double>(h.data(), 1, 20)).empty());
  HEAD = {};
}

}  // namespace
}  // namespace kal
