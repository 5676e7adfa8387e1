/*
 * Checks the transfer of element values from an old mesh to a shifted one, and the inversion of 4
 * x 4 matrices. Transfer samples a known field at the old element centres, run passes both node
 * sets to SSELTR, and the tests compare the result with the field or with the old values. The
 * state outlives each run, so mode 2 depends on an earlier run of the same Transfer.
 */
#include "fem2d/steady/element_transfer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/fem2d/steady/mesh_support.h"
#include "tests/support/listing.h"

namespace kal {
namespace {

using test::GridMesh;

double field(double x, double y, int c) {
  return c == 1 ? 2.0 + 3.0 * x - y + 0.5 * x * y : -1.0 + 0.25 * x * y - 2.0 * y;
}

struct Transfer {
  GridMesh oldMesh{6, 5, 6.0, 3.5};
  std::vector<double> newXY, oldValues, newValues;
  LeastSquaresState state;

  explicit Transfer(double dx, double dy) {
    newXY = oldMesh.xy;
    for (std::size_t i = 0; i < newXY.size(); i += 2) {
      newXY[i] += dx;
      newXY[i + 1] += dy;
    }
    // The mean of the four corners is the centre of these rectangular elements. Element 1 has its
    // centre at (0.5, 0.35), so its first value is 2 + 1.5 - 0.35 + 0.0875 = 3.2375.
    for (int e = 1; e <= oldMesh.elements(); ++e) {
      double cx = 0, cy = 0;
      for (int k = 0; k < 4; ++k) {
        const int n = oldMesh.con[4 * static_cast<std::size_t>(e - 1) + k];
        cx += 0.25 * oldMesh.x(n);
        cy += 0.25 * oldMesh.y(n);
      }
      oldValues.push_back(field(cx, cy, 1));
      oldValues.push_back(field(cx, cy, 2));
    }
    newValues.assign(oldValues.size(), 0.0);
  }
  void run(std::int32_t mode) {
    TransferArgs a;
    a.oldXY = oldMesh.X();
    a.newXY = View<double>(newXY.data(), 2, static_cast<std::int64_t>(newXY.size()));
    a.oldValues = View<double>(oldValues.data(), 2, static_cast<std::int64_t>(oldValues.size()));
    a.newValues = View<double>(newValues.data(), 2, static_cast<std::int64_t>(newValues.size()));
    a.ncomp = 2;
    a.numnp = oldMesh.nodes();
    a.numel = a.newCount = oldMesh.elements();
    a.ELMCON = oldMesh.ELMCON();
    a.mode = mode;
    SSELTR(a, state);
  }
};

// A bilinear field is reproduced by the bilinear fit: every element whose four neighbours
// surround its moved centre takes the field's value there.
TEST(ElementTransfer, BilinearFieldIsTransferredExactly) {
  test::ListingCapture cap;
  const double dx = 0.1, dy = 0.07;  // a tenth of the element size, towards the upper right
  Transfer t(dx, dy);
  t.run(0);
  int checked = 0;
  // The last column and the top row are left out because their moved centres pass the outermost
  // old centres: x = 5.6 against 5.5, y = 3.22 against 3.15. That leaves 5 x 4 = 20 elements.
  for (int j = 0; j < t.oldMesh.ny - 1; ++j)
    for (int i = 0; i < t.oldMesh.nx - 1; ++i) {
      const int e = t.oldMesh.element(i, j);
      const double cx = i + 0.5 + dx, cy = 0.7 * j + 0.35 + dy;
      for (int c = 1; c <= 2; ++c)
        EXPECT_NEAR(t.newValues[2 * static_cast<std::size_t>(e - 1) + c - 1], field(cx, cy, c),
                    1e-10)
            << e;
      ++checked;
    }
  EXPECT_EQ(checked, 20);
  EXPECT_NE(cap.listing.find(" dist_min_cntr ="), std::string::npos);
  // A second transfer without set-up uses the centres and containing elements of the first.
  std::fill(t.newValues.begin(), t.newValues.end(), 0.0);
  // The values were zeroed above, so this run itself has to write element 1.
  t.run(2);
  EXPECT_NEAR(t.newValues[0], field(0.5 + dx, 0.35 + dy, 1), 1e-10);
}

TEST(ElementTransfer, UnmovedNodesKeepEveryElementsOwnValues) {
  test::ListingCapture cap;
  Transfer t(0.0, 0.0);
  t.run(1);
  EXPECT_EQ(t.newValues, t.oldValues);
}

TEST(ElementTransfer, MatinvInvertsWithFullPivotingAndRefusesASingularMatrix) {
  // Three of the four diagonal entries are zero, the first among them, so elimination cannot start
  // without exchanging rows or columns.
  const double m[16] = {0, 2, 1, 0, 1, 0, 0, 3, 4, 1, 0, 0, 0, 0, 5, 1};
  double inv[16];
  std::copy(m, m + 16, inv);
  ASSERT_TRUE(MATINV(inv, 4));
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      double s = 0;
      for (int k = 0; k < 4; ++k) s += m[4 * i + k] * inv[4 * k + j];
      EXPECT_NEAR(s, i == j ? 1.0 : 0.0, 1e-14);
    }
  // The second row is twice the first.
  double singular[16] = {1, 2, 0, 0, 2, 4, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  EXPECT_FALSE(MATINV(singular, 4));
}

}  // namespace
}  // namespace kal
