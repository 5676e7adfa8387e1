// MPSSET and the capacity rule of the sparse solves.
#include "tests/fem2d/solver/sparse/sparse_fixture.h"

namespace kal::test {
namespace {

using SolverWordsTest = SparseFixture;

TEST_F(SolverWordsTest, MpssetTable) {
  struct Case {
    int msolvr, tsolvr;
    bool mumpsFile;
    int msolvrOut, tsolvrOut, defFlag, tempFlag;
  };
  // Deformation code 5 and temperature code 4 both come back as 3 with their own flag set: {5, 0}
  // gives 3, 0 with flags 1, 0. The last row passes the temperature code 9 through unchanged,
  // whereas an unknown deformation code ends the run.
  const Case cases[] = {
      {3, 3, false, 3, 3, 0, 0}, {5, 0, false, 3, 0, 1, 0}, {0, 4, false, 0, 3, 0, 1},
      {1, 3, true, 1, 3, 1, 1},  {5, 4, true, 3, 3, 1, 1},  {0, 2, false, 0, 2, 0, 0},
      {0, 9, false, 0, 9, 0, 0},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(path("MUMPS.DAT"));
    // The file is written empty, so its presence alone must raise both flags: the row {1, 3, true}
    // keeps its codes and still expects 1 and 1.
    if (c.mumpsFile) write("MUMPS.DAT", "");
    SOLD.MSOLVR = c.msolvr;
    SOLT.TSOLVR() = c.tsolvr;
    // No row expects 7, so a flag that MPSSET leaves unwritten fails the row instead of passing as
    // a leftover 0.
    MPSFLG.deformation() = 7;
    MPSFLG.temperature() = 7;
    MPSSET();
    EXPECT_EQ(SOLD.MSOLVR, c.msolvrOut);
    EXPECT_EQ(SOLT.TSOLVR(), c.tsolvrOut);
    EXPECT_EQ(MPSFLG.deformation(), c.defFlag) << c.msolvr << " " << c.tsolvr;
    EXPECT_EQ(MPSFLG.temperature(), c.tempFlag) << c.msolvr << " " << c.tsolvr;
  }
  EXPECT_EQ(listing, "");
}

TEST_F(SolverWordsTest, UnknownDeformationSolverStopsWithMessage) {
  // 2 and 4 are refused here although the table above accepts both as temperature codes; the two
  // code sets must not be merged.
  for (int code : {2, 4, 6, -1}) {
    listing.clear();
    SOLD.MSOLVR = code;
    EXPECT_EQ(endCode([] { MPSSET(); }), 0) << code;
    EXPECT_NE(listing.find(" ERROR: deformation solver code"), std::string::npos) << listing;
    EXPECT_NE(listing.find(std::to_string(code) + " selects no equation solver"), std::string::npos)
        << listing;
  }
}

TEST_F(SolverWordsTest, CapacityCountsNonZerosOnlyAboveFiftyThousandEquations) {
  for (int n : {50000, 50001}) {
    // Diagonal plus a zero-filled second row in every column from 2 on.
    std::vector<double> a;
    std::vector<std::int32_t> diag{1};
    for (int j = 1; j <= n; ++j) {
      a.push_back(1.0);
      if (j > 1) a.push_back(0.0);
      diag.push_back(static_cast<std::int32_t>(a.size()) + 1);
    }
    // Up to 50000 equations the capacity is the last profile address, one past the stored entries:
    // 50000 + 49999 + 1 = 100000, zeros included. At 50001 only the non-zeros count, here the
    // diagonal, plus 100: 50101.
    const std::int64_t expected = n <= 50000 ? diag[static_cast<std::size_t>(n)] : n + 100;
    EXPECT_EQ(sparseCapacity(a.data(), diag.data(), n), expected) << n;
    EXPECT_EQ(skylineNonZeros(a.data(), diag.data(), n), n);
  }
}

TEST_F(SolverWordsTest, LargeTridiagonalSystemThroughBothLibraries) {
  // Above 50000 equations the non-zeros are counted first; a zero-filled third row of every
  // column must not reach the libraries. tridiag(-1, 4, -1) x = A 1 gives x = 1.
  const int n = 50001;
  std::vector<double> a;
  std::vector<std::int32_t> diag{1};
  for (int j = 1; j <= n; ++j) {
    a.push_back(4.0);
    if (j > 1) a.push_back(-1.0);
    if (j > 2) a.push_back(0.0);
    diag.push_back(static_cast<std::int32_t>(a.size()) + 1);
  }
  View<double> av(a.data(), 1, static_cast<std::int64_t>(a.size()));
  View<std::int32_t> dv(diag.data(), 1, static_cast<std::int64_t>(diag.size()));
  // 50001 diagonal and 50000 off-diagonal entries give 100001, plus 100; the 49999 stored zeros
  // are left out.
  EXPECT_EQ(sparseCapacity(a.data(), diag.data(), n), 2 * n - 1 + 100);
  for (int lib = 0; lib < 2; ++lib) {
    std::vector<double> f(static_cast<std::size_t>(n), 2.0);
    // Each right-hand side entry is its row's sum: 4 - 1 - 1 = 2 inside, 4 - 1 = 3 in the first
    // and last rows, which have one neighbour.
    f.front() = f.back() = 3.0;
    lib == 0 ? SPRSOL(solver, av, viewOf(f), dv, n) : MPSSOL(solver, av, viewOf(f), dv, n);
    double worst = 0.0;
    for (double v : f) worst = std::max(worst, std::fabs(v - 1.0));
    EXPECT_LT(worst, 1e-13) << lib;
  }
}

}  // namespace
}  // namespace kal::test
