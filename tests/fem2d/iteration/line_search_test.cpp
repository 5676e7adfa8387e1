// Line search of the Newton-Raphson iteration: the search table with a stub residual
// that depends on the step coefficient only, the trial listing and the diagnostic scan.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "fem2d/iteration/line_search.h"
#include "lib2d/units.h"

namespace kal {
namespace {

constexpr int kUnchanged = 7;  // status word the caller passes in

// One search: a0 the coefficient at entry, RR1 the accepted norm, the residual norm at
// each coefficient the search may visit (the entry at a0 is RR(2)), and the outcome.
struct Case {
  const char* name;
  double a0;
  double RR1;
  std::map<double, double> norm;
  std::vector<double> trials;  // coefficients evaluated, in order
  double acoef;                // coefficient at return
  int status;                  // -1, 0 or kUnchanged
};

struct Outcome {
  std::vector<double> trials;
  double acoef = 0.0, u = 0.0, rr1 = 0.0;
  int status = kUnchanged;
};

// u is one velocity at u0 = 0; d = a0 so that u equals the step coefficient.
Outcome runSearch(const Case& c, std::int32_t debug = 0) {
  std::vector<double> u{c.a0}, d{c.a0};
  View<double> uv(u.data(), 1, 1), dv(d.data(), 1, 1);
  Outcome out;
  ResidualList RR;
  RR(1) = c.RR1;
  RR(2) = c.norm.at(c.a0);
  double ACOEF = c.a0;
  std::int32_t status = kUnchanged;
  LINSRC(uv, dv, RR, ACOEF, 1, status, debug, [&]() {
    const double at = u[0];
    out.trials.push_back(at);
    auto it = c.norm.find(at);
    EXPECT_NE(it, c.norm.end()) << c.name << ": unexpected trial at " << at;
    return it == c.norm.end() ? 1e30 : it->second;
  });
  out.acoef = ACOEF;
  out.u = u[0];
  out.rr1 = RR(1);
  out.status = status;
  return out;
}

const std::vector<Case>& cases() {
  // clang-format off
  static const std::vector<Case> table = {
      // No decrease.
      {"equal norm starts halving", 1.0, 1.0, {{1.0, 1.0}, {0.5, 0.5}}, {0.5}, 0.5, 0},
      {"halving to the floor fails", 1.0, 1.0,
       {{1.0, 2.0}, {0.5, 1.9}, {0.25, 1.8}, {0.125, 1.7}, {0.0625, 1.6}, {0.03125, 1.5}, {0.015625, 1.4}},
       {0.5, 0.25, 0.125, 0.0625, 0.03125, 0.015625}, 0.015625, -1},
      {"floor reached at the old norm stands", 1.0, 1.0,
       {{1.0, 2.0}, {0.5, 1.9}, {0.25, 1.8}, {0.125, 1.7}, {0.0625, 1.6}, {0.03125, 1.5}, {0.015625, 1.0}},
       {0.5, 0.25, 0.125, 0.0625, 0.03125, 0.015625}, 0.015625, 0},
      {"near the old norm one more halving is kept", 1.0, 1.0, {{1.0, 3.0}, {0.5, 0.9}, {0.25, 0.5}},
       {0.5, 0.25}, 0.25, 0},
      {"near the old norm one more halving is undone", 1.0, 1.0, {{1.0, 3.0}, {0.5, 0.95}, {0.25, 0.95}},
       {0.5, 0.25}, 0.5, 0},
      // Decrease with a full step.
      {"slow decrease: the halving is kept", 1.0, 1.0, {{1.0, 0.8}, {0.5, 0.6}}, {0.5}, 0.5, 0},
      {"slow decrease: the halving is undone", 1.0, 1.0, {{1.0, 0.8}, {0.5, 0.8}}, {0.5}, 1.0, kUnchanged},
      {"good decrease stands", 1.0, 1.0, {{1.0, 0.7}}, {}, 1.0, kUnchanged},
      // Decrease with a short step: doublings.
      {"doublings up to the full step", 0.25, 1.0, {{0.25, 0.5}, {0.5, 0.4}, {1.0, 0.3}}, {0.5, 1.0}, 1.0, 0},
      {"an equal norm stays", 0.25, 1.0, {{0.25, 0.5}, {0.5, 0.5}, {1.0, 0.3}}, {0.5, 1.0}, 1.0, 0},
      {"a rising norm undoes the doubling", 0.25, 1.0, {{0.25, 0.5}, {0.5, 0.4}, {1.0, 0.45}}, {0.5, 1.0}, 0.5,
       0},
      {"no doubling survives, the point stands", 0.25, 1.0, {{0.25, 0.5}, {0.5, 0.6}}, {0.5}, 0.25, kUnchanged},
      {"no doubling survives, a near norm halves", 0.25, 1.0, {{0.25, 0.95}, {0.5, 0.97}, {0.125, 0.9}},
       {0.5, 0.125}, 0.125, 0},
      {"no doubling survives, the halving is undone", 0.25, 1.0, {{0.25, 0.95}, {0.5, 0.97}, {0.125, 0.96}},
       {0.5, 0.125}, 0.25, kUnchanged},
  };
  // clang-format on
  return table;
}

TEST(LineSearch, CaseTable) {
  for (const Case& c : cases()) {
    const Outcome o = runSearch(c);
    EXPECT_EQ(o.trials, c.trials) << c.name;
    EXPECT_EQ(o.acoef, c.acoef) << c.name;
    EXPECT_EQ(o.status, c.status) << c.name;
    // The velocities stand at the chosen point, exactly (halvings and doublings of d).
    EXPECT_EQ(o.u, c.acoef) << c.name;
    // An unchanged status leaves RR(1) at the norm of the chosen point.
    if (c.status == kUnchanged) {
      EXPECT_EQ(o.rr1, c.norm.at(c.acoef)) << c.name;
    } else {
      EXPECT_EQ(o.rr1, c.RR1) << c.name;
    }
  }
}

TEST(LineSearch, NearFactorIsTheSinglePrecisionLiteral) {
  // 0.9 x RR(1) uses 0.8999999761581421: a norm of 0.89999999 lies above it and asks for
  // the extra halving, 0.8999999 lies below it and does not.
  Case above{"above", 1.0, 1.0, {{1.0, 3.0}, {0.5, 0.89999999}, {0.25, 0.5}}, {0.5, 0.25}, 0.25, 0};
  EXPECT_EQ(runSearch(above).trials, above.trials);
  Case below{"below", 1.0, 1.0, {{1.0, 3.0}, {0.5, 0.8999999}}, {0.5}, 0.5, 0};
  EXPECT_EQ(runSearch(below).trials, below.trials);
}

TEST(LineSearch, DebugWordListsTheTrials) {
  std::string listing;
  setListingSink(&listing);
  const Case c{"undone", 1.0, 1.0, {{1.0, 0.8}, {0.5, 0.8}}, {0.5}, 1.0, kUnchanged};
  runSearch(c, 10);
  setListingSink(nullptr);
  EXPECT_EQ(listing,
            "   ACOEF,RR(1),RC  = 1.00000 0.10000000E+01 0.80000000E+00\n"
            "   ACOEF,RR(2),RR(3)  =  0.50000 0.80000000E+00 0.80000000E+00\n"
            "   ACOEF  =  1.00000\n");
}

TEST(LineSearch, RangeScanPrintsNinePointsAndRestores) {
  std::vector<double> u{3.0, 5.0}, d{1.0, 2.0};
  View<double> uv(u.data(), 1, 2), dv(d.data(), 1, 2);
  std::vector<double> seen;
  std::string listing;
  setListingSink(&listing);
  LSRNGE(uv, dv, 2, 1.0, [&]() {
    seen.push_back(u[0]);
    return u[1];
  });
  setListingSink(nullptr);
  ASSERT_EQ(seen.size(), 9u);
  for (int j = 0; j < 9; ++j) EXPECT_DOUBLE_EQ(seen[j], 2.0 + j / 8.0);
  EXPECT_EQ(u, (std::vector<double>{3.0, 5.0}));
  EXPECT_EQ(d, (std::vector<double>{1.0, 2.0}));
  EXPECT_EQ(listing.substr(0, 30), " RANGE  O TO  1.0000000\n\n     ");
  EXPECT_NE(listing.find("         9    0.5000000000E+01\n"), std::string::npos) << listing;
}

}  // namespace
}  // namespace kal
