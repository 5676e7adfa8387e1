// Temperature-window accumulators on a small in-memory model: object 1 (nodes 1-4,
// elements 1-2, thermal), object 2 (a single node 5).
#include "fem2d/thermal/temperature_windows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib2d/process.h"
#include "tests/support/stop_capture.h"

namespace kal {
namespace {

// Runs the node accumulators TMWND1 and TMWND2 and the element accumulator TMWELM over a five-node
// model and checks what each window collects. The fixture owns the arrays and hands them out as
// views, so the routines write straight into its result array. A test first puts the table number
// into the control word its routine reads, then makes the call and reads the sums back by window
// and node. The listing sink is shared by all fixtures, and the one built last receives the text.
struct Windows {
  // Table 1: header of ten values (3: nw, 4: nb), then per window its type and two bounds.
  std::vector<double> tabdat;
  std::vector<std::int32_t> tabdir;
  std::vector<std::int32_t> objtbl = std::vector<std::int32_t>(40),
                            runcti = std::vector<std::int32_t>(90);
  // Node 2 lies 0.005 above the 500 bound to probe the margin; node 5, at 900, would count in
  // window 1 if its object were not skipped.
  std::vector<double> T = {500.0, 500.005, 600.0, 800.0, 900.0};
  std::vector<double> R;
  std::vector<double> rate = {0.5, 2.0};
  std::vector<std::int32_t> elmcon = {1, 2, 3, 4, 1, 2, 3, 4};
  std::string listing;

  explicit Windows(const std::vector<std::vector<double>>& windows) {
    tabdat.assign(10, 0.0);
    tabdat[3] = double(windows.size());
    tabdat[4] = 2.0;
    for (const auto& w : windows) tabdat.insert(tabdat.end(), w.begin(), w.end());
    // Positions count from 1 and the third word is one past the table: one window gives 10 + 3 =
    // 13 values and the word 14.
    tabdir = {1, 0, std::int32_t(tabdat.size()) + 1, 0};
    objtbl[0] = 1, objtbl[3] = 1, objtbl[4] = 1, objtbl[5] = 4, objtbl[6] = 1, objtbl[7] = 2;
    objtbl[20 + 3] = 1, objtbl[20 + 4] = 5, objtbl[20 + 5] = 5;
    R.assign(windows.size() * 5, 0.0);
    setListingSink(&listing);
  }
  // The sink points into this object, so it must be cleared before the listing goes away.
  ~Windows() { setListingSink(nullptr); }
  View<double> TABDAT() { return View<double>(tabdat.data(), 1, std::int64_t(tabdat.size())); }
  View<std::int32_t> TABDIR() { return View<std::int32_t>(tabdir.data(), 1, 4); }
  View<double> result(std::int64_t ld) {
    return View<double>(R.data(), ld, std::int64_t(R.size()));
  }
  View<std::int32_t> RUNCTI() { return View<std::int32_t>(runcti.data(), 1, 90); }
  View<std::int32_t> OBJTBL() { return View<std::int32_t>(objtbl.data(), 20, 40); }
  View<double> NODTMP() { return View<double>(T.data(), 1, 5); }
  // Windows run fastest: with 4 windows, window 2 of node 3 is at (3 - 1) * 4 + 2 - 1 = 9.
  double r(int w, int i) { return R[std::size_t((i - 1) * (R.size() / 5) + w - 1)]; }
};

TEST(TemperatureWindows, NodeWindowsCountTheStepTimeStrictlyInsideTheirMargins) {
  // 1: above 500 (type 5); 2: rising band 550..850 (type 2); 3: reversed band (never);
  // 4: below 550 (type 4).
  Windows w({{5, 500, 0}, {2, 550, 850}, {2, 850, 550}, {4, 550, 0}});
  w.runcti[71] = 1;
  TMWND1(w.TABDAT(), w.TABDIR(), w.result(4), w.NODTMP(), w.OBJTBL(), 2, w.RUNCTI(), 0.5);
  EXPECT_EQ(w.r(1, 1), 0.0);
  EXPECT_EQ(w.r(1, 2), 0.0);  // 0.005 above the bound is not inside
  EXPECT_EQ(w.r(1, 3), 0.5);
  EXPECT_EQ(w.r(2, 3), 0.5);
  EXPECT_EQ(w.r(2, 4), 0.5);
  EXPECT_EQ(w.r(3, 3), 0.0);
  EXPECT_EQ(w.r(4, 1), 0.5);
  EXPECT_EQ(w.r(1, 5), 0.0);  // the one-node object is skipped
  EXPECT_NE(w.listing.find("temperature window     3 of table     1 has its bounds reversed"),
            std::string::npos)
      << w.listing;
  // The second accumulator counts the reversed band, and type 3 per degree of range.
  Windows v({{2, 850, 550}, {3, 800, 799.5}, {3, 850, 550}});
  // TMWND2 takes its table number from index 84, TMWND1 from 71 and TMWELM from 83; left at 0,
  // nothing accumulates.
  v.runcti[84] = 1;
  TMWND2(v.TABDAT(), v.TABDIR(), v.result(3), v.NODTMP(), v.OBJTBL(), 2, v.RUNCTI(), 0.5);
  EXPECT_EQ(v.r(1, 3), 0.5);
  EXPECT_EQ(v.r(2, 4), 0.0);  // range below 1
  EXPECT_DOUBLE_EQ(v.r(3, 3), 0.5 / 300.0);
  // No table: nothing.
  Windows n({{5, 0, 0}});
  TMWND1(n.TABDAT(), n.TABDIR(), n.result(1), n.NODTMP(), n.OBJTBL(), 2, n.RUNCTI(), 0.5);
  for (double x : n.R) EXPECT_EQ(x, 0.0);
}

TEST(TemperatureWindows, ElementWindowsAddStrainInsideTheirWindow) {
  Windows w({{1, 600, 0}, {3, 1.0, 0}});
  w.runcti[83] = 1;
  w.objtbl[20 + 3] = 0;
  std::vector<double> R(4, 0.0);
  TMWELM(w.TABDAT(), w.TABDIR(), View<double>(R.data(), 2, 4), w.NODTMP(), w.OBJTBL(), 2,
         w.RUNCTI(), 0.5, View<double>(w.rate.data(), 1, 2),
         View<std::int32_t>(w.elmcon.data(), 4, 8));
  // Mean temperature 600.00125 >= 600: window 1 for both elements; rate 2 >= 1 for window 2.
  EXPECT_DOUBLE_EQ(R[0], 0.25);
  // Two windows per element: element 1 has rate 0.5, under the bound 1, so window 2 gets nothing;
  // element 2 adds 2.0 * 0.5 = 1.0 to both.
  EXPECT_DOUBLE_EQ(R[1], 0.0);
  EXPECT_DOUBLE_EQ(R[2], 1.0);
  EXPECT_DOUBLE_EQ(R[3], 1.0);
}

TEST(TemperatureWindows, ATableTooShortOrAResultTooSmallStopsInOrder) {
  {
    Windows w({{5, 500, 0}});
    w.runcti[71] = 1;
    // Three windows need 10 + 9 = 19 values. The result has room for just one window too, yet the
    // table message is the one expected, so that check comes first.
    w.tabdat[3] = 3.0;  // three windows claimed, one stored
    test::StopCapture stop(2);
    EXPECT_THROW(
        TMWND1(w.TABDAT(), w.TABDIR(), w.result(1), w.NODTMP(), w.OBJTBL(), 2, w.RUNCTI(), 0.5),
        ProcessEnd);
    EXPECT_NE(stop.listing.find("window table 1 holds 13 values"), std::string::npos)
        << stop.listing;
    EXPECT_NE(stop.listing.find("MOXT1012"), std::string::npos);
  }
  {
    // The table is complete here and the array holds 10 values; only the leading dimension of 1 is
    // too small for two windows.
    Windows w({{5, 500, 0}, {5, 600, 0}});
    w.runcti[71] = 1;
    test::StopCapture stop(2);
    EXPECT_THROW(
        TMWND1(w.TABDAT(), w.TABDIR(), w.result(1), w.NODTMP(), w.OBJTBL(), 2, w.RUNCTI(), 0.5),
        ProcessEnd);
    EXPECT_NE(stop.listing.find("has room for 1 windows"), std::string::npos) << stop.listing;
  }
}

}  // namespace
}  // namespace kal
