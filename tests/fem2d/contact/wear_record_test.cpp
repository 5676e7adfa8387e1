// The contact values of the nodal contact record of the die wear on a small two-block
// contact: the upper block's bottom nodes touch the lower block's top between its nodes.
#include "fem2d/contact/wear_record.h"

#include <gtest/gtest.h>

#include <vector>

#include "contact_fixture.h"

namespace kal {
namespace {

TEST(CommonContactCode, LaterMatchesOverwriteEarlierOnes) {
  struct Case {
    std::int32_t a1, a2, b1, b2, expected;
  };
  const Case cases[] = {
      {0, 0, 0, 0, 0},    {-2, 0, -2, 0, -2}, {0, -3, 0, -3, -3},
      {-2, 0, 0, -2, -2}, {0, -4, -4, 0, -4}, {-2, -3, -2, -3, -3},
      {-2, 5, -4, 5, 0},  {-1, 0, 0, -3, 0},  {3, 0, 3, 0, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CMNCOD(c.a1, c.a2, c.b1, c.b2), c.expected)
        << c.a1 << " " << c.a2 << " " << c.b1 << " " << c.b2;
}

class WearRecord : public ::testing::Test {
 protected:
  void SetUp() override {
    // Lower block (boundary 1): its top runs from node 3 (2,1) over node 4 (1,1) to node 5.
    for (auto [x, y] : {std::pair{0.0, 0.0}, {2.0, 0.0}, {2.0, 1.0}, {1.0, 1.0}, {0.0, 1.0}})
      f_.node(x, y);
    // Upper block (boundary 2): its bottom runs from node 6 (0.5,1) to node 7 (1.5,1).
    for (auto [x, y] : {std::pair{0.5, 1.0}, {1.5, 1.0}, {1.5, 2.0}, {0.5, 2.0}}) f_.node(x, y);
    f_.meshBoundary({1, 2, 3, 4, 5, 1});
    f_.meshBoundary({6, 7, 8, 9, 6});
    for (int n = 6; n <= 9; ++n) f_.vx(n) = 1.0;  // the upper block slides to the right
    f_.code(6, 2) = -1;
    f_.code(7, 2) = -1;
    tmp_ = {0.0, 0.0, 300.0, 100.0, 200.0, 500.0, 700.0, 0.0, 0.0};
    rec_.assign(5 * tmp_.size(), 0.0);
    rec_[5 * 5] = 0.5;  // area of node 6
    rec_[5 * 6] = 0.5;  // area of node 7
  }
  void run() {
    const ContactData M = f_.data();
    // Nodal forces of the two slave nodes.
    f_.nodfrc[10] = 0.2, f_.nodfrc[11] = -3.0;
    f_.nodfrc[12] = 0.4, f_.nodfrc[13] = -1.0;
    WearRecordInputs in;
    in.NODTMP = View<double>(tmp_.data(), 1, static_cast<std::int64_t>(tmp_.size()));
    wearContactValues(M, in, R());
  }
  View<double> R() { return View<double>(rec_.data(), 5, static_cast<std::int64_t>(rec_.size())); }

  test::ContactFixture f_;
  std::vector<double> tmp_, rec_;
};

TEST_F(WearRecord, SlaveAndPartnerNodesGetTemperatureSlidingAndStresses) {
  run();
  View<double> R = this->R();
  struct Expect {
    int node;
    double temp, slide, tangential, normal;
  };
  // Slave nodes: the partner temperature at the foot point and force / area; the partner node
  // 4 midway between them: the slave temperature and the mean of their stresses.
  const Expect cases[] = {
      {6, 150.0, 1.0, -0.4, 6.0},
      {7, 200.0, 1.0, -0.8, 2.0},
      {4, 600.0, 1.0, -0.6, 4.0},
  };
  for (const Expect& e : cases) {
    EXPECT_NEAR(R(2, e.node), e.temp, 1e-12) << e.node;
    EXPECT_NEAR(R(3, e.node), e.slide, 1e-12) << e.node;
    EXPECT_NEAR(R(4, e.node), e.tangential, 1e-12) << e.node;
    EXPECT_NEAR(R(5, e.node), e.normal, 1e-12) << e.node;
  }
  // Nodes out of contact keep a cleared record; the areas are left.
  for (int n : {1, 2, 3, 5, 8, 9})
    for (int w = 2; w <= 5; ++w) EXPECT_EQ(R(w, n), 0.0) << n << " word " << w;
  EXPECT_EQ(R(1, 6), 0.5);
}

TEST_F(WearRecord, NoAreaLeavesTheStressesAndNodesOnDifferentPartnersShareNoSegment) {
  rec_[5 * 5] = 0.0;   // node 6 without area
  f_.code(7, 2) = -3;  // node 7 touches a boundary that does not exist
  run();
  View<double> R = this->R();
  EXPECT_NEAR(R(2, 6), 150.0, 1e-12);
  EXPECT_EQ(R(4, 6), 0.0);
  EXPECT_EQ(R(5, 6), 0.0);
  for (int w = 2; w <= 5; ++w) {
    EXPECT_EQ(R(w, 7), 0.0) << w;
    EXPECT_EQ(R(w, 4), 0.0) << w;
  }
}

}  // namespace
}  // namespace kal
