// VELUPD: the transfer of a solved velocity correction (fem2d/iteration/iteration_steps.h).
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "fem2d/common/blocks.h"
#include "fem2d/common/items.h"
#include "fem2d/common/view.h"
#include "fem2d/iteration/iteration_steps.h"

namespace kal {
namespace {

template <class T>
View<T> view(std::vector<T>& v, std::int64_t ld = 1) {
  return View<T>(v.data(), ld, static_cast<std::int64_t>(v.size()));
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

}  // namespace
}  // namespace kal
