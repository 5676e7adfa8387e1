/*
 * Builds small object tables in memory, runs OBJKND on each and checks the flag, set here by types
 * 3 and 4, and the word 15 value.
 */
#include "fem2d/iteration/object_kind.h"

#include <gtest/gtest.h>

#include <vector>

namespace kal {
namespace {

TEST(ObjectKind, FlagAndLastPositiveWord15) {
  struct Case {
    std::vector<std::pair<std::int32_t, std::int32_t>> objects;  // type, word 15
    std::int32_t flag, value;
  };
  // In the fourth row the later -2 and 0 leave the 5 standing.
  const Case cases[] = {
      {{}, 0, 0},
      {{{1, 0}, {2, 0}, {0, 0}}, 0, 0},
      {{{3, 0}}, 1, 0},
      {{{1, 5}, {4, -2}, {2, 0}}, 1, 5},
      {{{1, 5}, {2, 7}, {0, -1}}, 0, 7},
  };
  for (const Case& c : cases) {
    // The spare column keeps the table non-empty for zero objects.
    std::vector<std::int32_t> tbl(20 * (c.objects.size() + 1), 0);
    for (std::size_t i = 0; i < c.objects.size(); ++i) {
      tbl[20 * i + 1] = c.objects[i].first;
      tbl[20 * i + 14] = c.objects[i].second;
    }
    // No case expects -9, so an unwritten result fails.
    std::int32_t flag = -9, value = -9;
    OBJKND(View<std::int32_t>(tbl.data(), 20, static_cast<std::int64_t>(tbl.size())),
           static_cast<std::int32_t>(c.objects.size()), flag, value);
    EXPECT_EQ(flag, c.flag);
    EXPECT_EQ(value, c.value);
  }
}

}  // namespace
}  // namespace kal
