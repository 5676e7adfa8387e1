// The sparse solver driver: thread settings from "KAL_PROC.DAT", the "KAL_MPI.DAT" checks,
// the ordering parameters, and the status of a failed factorisation.
#include "tests/fem2d/solver/sparse/sparse_fixture.h"

namespace kal::test {
namespace {

using SparseDriverTest = SparseFixture;

// The tests compare the whole listing, so the carriage returns, tabs and padding count. The three
// numbers are the processors, the available processors and the threads used, in that order.
const char* kResetMsg =
    "\r\n\tResetting number of threads for solving from KAL_PROC.DAT\r\n\t...number of processors"
    "           : %d\r\n\t...number of available processors : %d\r\n\t...number of processors"
    " used      : %d\r\n";
const char* kMultiMsg =
    "\r\n\tKALTRO equation solver initialization for multiple processors\r\n\t...number of "
    "processors           : %d\r\n\t...number of available processors : %d\r\n\t...number of "
    "processors used      : %d\r\n";

// The format must take exactly three ints; text beyond 511 characters would be cut without notice.
std::string fmt3(const char* f, int a, int b, int c) {
  char buf[512];
  std::snprintf(buf, sizeof buf, f, a, b, c);
  return buf;
}

// The values fit N / 32 from 32 equations on, with 100 below that, and N / 100 in whole numbers
// but at least 1000: 50000 gives 500, raised to 1000, and 100100 is the first size above the
// floor.
TEST_F(SparseDriverTest, OrderingParameters) {
  EXPECT_EQ(sparseMaxDomainSize(31), 100);
  EXPECT_EQ(sparseMaxDomainSize(32), 1);
  EXPECT_EQ(sparseMaxDomainSize(64), 2);
  EXPECT_EQ(sparseMaxZeros(50000), 1000);
  EXPECT_EQ(sparseMaxZeros(100099), 1000);
  EXPECT_EQ(sparseMaxZeros(100100), 1001);
}

TEST_F(SparseDriverTest, ThreadCountFromProcFile) {
  struct Case {
    int processors;
    const char* file;  // nullptr: no file
    int threads;
    bool resetMessage;
  };
  // Without the file there is one thread. With it the count starts at the smaller of the
  // processors and 4, and only a number from 1 to below that start lowers it and prints the reset
  // message. On 8 processors "2" gives 2 with the message, while "16", "abc" and "0" leave 4
  // without it.
  const Case cases[] = {
      {8, nullptr, 1, false}, {8, "2", 2, true},    {8, "4", 4, false}, {8, "16", 4, false},
      {8, "abc", 4, false},   {8, "0", 4, false},   {2, "4", 2, false}, {1, "3", 1, false},
      {3, "3", 3, false},     {8, " 1\n", 1, true},
  };
  for (const Case& c : cases) {
    // The driver remembers its count between initialisations, as the second half of the loop
    // checks, so each row needs a reset. The processor count is passed in, which keeps the
    // expected numbers independent of the machine.
    resetSparseDriver(c.processors);
    std::filesystem::remove(path("KAL_PROC.DAT"));
    if (c.file) write("KAL_PROC.DAT", c.file);
    listing.clear();
    cfnSOLVE_INIT(solver.driver, 4);
    cfnSOLVE_FREE(solver.driver);
    const std::string what =
        std::string(c.file ? c.file : "(none)") + " on " + std::to_string(c.processors);
    EXPECT_EQ(solver.driver.threadCount(), c.threads) << what;
    std::string expected;
    // The two messages are independent and come in this order: "2" on 8 prints both, " 1\n" only
    // the reset, "3" on 1 neither.
    if (c.resetMessage) expected += fmt3(kResetMsg, c.processors, c.processors, c.threads);
    if (c.threads > 1) expected += fmt3(kMultiMsg, c.processors, c.processors, c.threads);
    EXPECT_EQ(listing, expected) << what;

    // Later initialisations keep the count and print nothing.
    listing.clear();
    cfnSOLVE_INIT(solver.driver, 4);
    cfnSOLVE_FREE(solver.driver);
    EXPECT_EQ(solver.driver.threadCount(), c.threads) << what;
    EXPECT_EQ(listing, "") << what;
  }
}

TEST_F(SparseDriverTest, ProcFileRemovedLaterFallsBackToOneThread) {
  write("KAL_PROC.DAT", "2");
  cfnSOLVE_INIT(solver.driver, 4);
  EXPECT_EQ(solver.driver.threadCount(), 2);
  std::filesystem::remove(path("KAL_PROC.DAT"));
  // The remembered count holds only while the file exists: its absence at a later initialisation
  // brings the count back to 1.
  cfnSOLVE_INIT(solver.driver, 4);  // objects of the earlier system are freed here
  EXPECT_EQ(solver.driver.threadCount(), 1);
  cfnSOLVE_FREE(solver.driver);
}

TEST_F(SparseDriverTest, MpiFileWithoutUsableCountStopsInOrder) {
  for (const char* text : {"", "four", "0", "-2"}) {
    write("KAL_MPI.DAT", text);
    listing.clear();
    EXPECT_EQ(endCode([&] { cfnSOLVE_INIT(solver.driver, 10); }), 0) << text;
    // rfind with position 0 matches only at the start, so the message must open the listing; what
    // follows it is left open.
    EXPECT_EQ(listing.rfind("\n\tYou need to include number of processor in KAL_MPI.DAT\n"
                            " Program stopped by ERROR MOXT1012\n",
                            0),
              0u)
        << text << listing;
  }
}

TEST_F(SparseDriverTest, MpiFileSelectsExternalProgram) {
  write("KAL_MPI.DAT", "3\n");
  cfnSOLVE_INIT(solver.driver, 10);
  EXPECT_TRUE(solver.driver.external());
  EXPECT_EQ(solver.driver.threadCount(), 3);
  EXPECT_EQ(listing,
            "\n\tResetting number of threads for solving from KAL_MPI.DAT\n\n\t...number of "
            "processors used      : 3\n\n");
  listing.clear();
  cfnSOLVE_INIT(solver.driver, 10);
  EXPECT_EQ(listing, "");
  cfnSOLVE_FREE(solver.driver);  // nothing to free
}

TEST_F(SparseDriverTest, MpiProcessCountIsCutToMaximumAndEquations) {
  const std::string cut = " The external equation solver runs ";
  struct Case {
    const char* text;
    int N, used;
    const char* message;  // the cut line, or "" when the count is not cut
  };
  // The count used is the smallest of the file's number, 256 and N. The last two rows sit exactly
  // on a limit (256 processes, 3 equations) and must not be reported as cut.
  for (const Case& c :
       {Case{"1340000", 100000, 256,
             "runs 256 processes in place of the 1340000 of KAL_MPI.DAT (at most 256, and no "
             "more than the 100000 equations)"},
        Case{"8", 5, 5,
             "runs 5 processes in place of the 8 of KAL_MPI.DAT (at most 256, and no more than "
             "the 5 equations)"},
        Case{"256", 1000, 256, ""}, Case{"3", 3, 3, ""}}) {
    // The 8 processors given here do not limit the external program: two rows still expect 256
    // processes.
    resetSparseDriver(8);
    write("KAL_MPI.DAT", c.text);
    listing.clear();
    cfnSOLVE_INIT(solver.driver, c.N);
    EXPECT_EQ(solver.driver.threadCount(), c.used) << c.text;
    if (*c.message) {
      EXPECT_NE(listing.find(cut), std::string::npos) << listing;
      EXPECT_NE(listing.find(c.message), std::string::npos) << listing;
    } else {
      EXPECT_EQ(listing.find(cut), std::string::npos) << listing;
    }
    // The same cut is listed once, not at every solve.
    listing.clear();
    cfnSOLVE_INIT(solver.driver, c.N);
    EXPECT_EQ(solver.driver.threadCount(), c.used) << c.text;
    EXPECT_EQ(listing, "") << c.text;
  }
}

// The CSR form of [[1, 1], [1, 1]] (lower triangle by rows) with a third, regular row.
struct Csr {
  // Row r holds the entries from ends[r - 1] (0 for the first row) up to but not including
  // ends[r], with columns counted from 0. The diagonal comes first in its row: row 1 is entries 1
  // and 2, columns 1 and 0.
  std::vector<std::int32_t> ends{1, 3, 4};
  std::vector<std::int32_t> cols{0, 1, 0, 2};
  std::vector<double> vals{1.0, 1.0, 1.0, 5.0};
  std::vector<std::int32_t> rows{0, 1, 2};
  std::vector<double> b{1.0, 2.0, 3.0};
};

TEST_F(SparseDriverTest, SolveStatusReportsSingularMatrix) {
  for (int threads : {1, 2}) {
    std::filesystem::remove(path("KAL_PROC.DAT"));
    if (threads > 1) write("KAL_PROC.DAT", "2");
    listing.clear();
    Csr c;
    cfnSOLVE_INIT(solver.driver, 3);
    cfnSOLVE_MATRIX(solver.driver, 3, c.ends.data(), c.cols.data(), c.vals.data());
    cfnSOLVE_RHS(solver.driver, 3, c.rows.data(), c.b.data());
    // Both start at -1, so the checks below show that the call wrote a time and a status.
    float t = -1.0f;
    int status = -1;
    cfnSOLVE_SOLVE_STATUS(solver.driver, t, status);
    cfnSOLVE_FREE(solver.driver);
    EXPECT_GE(t, 0.0f);
    // The exact zero pivot stops the factorisation: a singular matrix or an error at its front.
    const std::string front =
        threads > 1 ? "\n\n fatal error at front " : "\n\n error encountered at front ";
    // Eliminating row 0 leaves 1 - 1 * 1 = 0 as the second pivot. Either status is accepted for
    // it, each with its own message. Only the end of the listing, or a part of it, is checked,
    // because the start-up messages of a threaded run may stand before it.
    if (status == kSparseSingular) {
      EXPECT_TRUE(listing.ends_with("\n\n matrix found to be singular\n")) << listing;
    } else {
      EXPECT_EQ(status, kSparseFrontError) << threads;
      EXPECT_NE(listing.find(front), std::string::npos) << listing;
    }
  }
}

TEST_F(SparseDriverTest, SolveEndsProcessOnSingularMatrix) {
  Csr c;
  cfnSOLVE_INIT(solver.driver, 3);
  cfnSOLVE_MATRIX(solver.driver, 3, c.ends.data(), c.cols.data(), c.vals.data());
  cfnSOLVE_RHS(solver.driver, 3, c.rows.data(), c.b.data());
  float t = 0.0f;
  // Unlike the status form above, this call does not return on a failed factorisation: it ends the
  // process with -1, where the stop for a bad KAL_MPI.DAT ends with 0.
  EXPECT_EQ(endCode([&] { cfnSOLVE_SOLVE(solver.driver, t); }), -1);
  EXPECT_TRUE(listing == "\n\n matrix found to be singular\n" ||
              listing.starts_with("\n\n error encountered at front "))
      << listing;
}

TEST_F(SparseDriverTest, RightHandSideRowsAreTakenFromTheCaller) {
  // x = A^{-1} b with b entered in scrambled order.
  std::vector<std::int32_t> ends{1, 2, 3};
  std::vector<std::int32_t> cols{0, 1, 2};
  std::vector<double> vals{2.0, 4.0, 8.0};
  // b[k] belongs to equation rows[k], so 8, 2, 4 go to rows 2, 0, 1 and the system reads 2x = 2,
  // 4x = 4, 8x = 8. Were the rows ignored, the solution would be 4, 0.5, 0.5. Powers of two keep
  // the division exact, hence the comparison without a tolerance.
  std::vector<std::int32_t> rows{2, 0, 1};
  std::vector<double> b{8.0, 2.0, 4.0};
  cfnSOLVE_INIT(solver.driver, 3);
  cfnSOLVE_MATRIX(solver.driver, 3, ends.data(), cols.data(), vals.data());
  cfnSOLVE_RHS(solver.driver, 3, rows.data(), b.data());
  float t = 0.0f;
  cfnSOLVE_SOLVE(solver.driver, t);
  std::vector<double> x(3);
  cfnSOLVE_SOLUTION(solver.driver, x.data());
  cfnSOLVE_FREE(solver.driver);
  EXPECT_EQ(x, (std::vector<double>{1.0, 1.0, 1.0}));
}

TEST_F(SparseDriverTest, BackwardErrorSeparatesSolutionsFromNonSolutions) {
  // [[4, 1], [1, 3]] by its lower triangle; x = (1, 2) solves b = (6, 7).
  const std::int32_t ends[] = {1, 3};
  const std::int32_t cols[] = {0, 1, 0};
  const double vals[] = {4.0, 3.0, 1.0};
  const double b[] = {6.0, 7.0};
  const double good[] = {1.0, 2.0};
  const double bad[] = {1.0, 2.001};
  // The residual is exactly zero in small integers: 4 * 1 + 1 * 2 = 6 and 1 * 1 + 3 * 2 = 7. The
  // first row needs the stored off-diagonal 1 mirrored above the diagonal, as does its row sum 4 +
  // 1 = 5 in the next check.
  EXPECT_EQ(sparseBackwardError(2, ends, cols, vals, b, good), 0.0);
  // |r| = 0.003 (second row), |A| = 5 (row sums), |x| = 2.001, |b| = 7.
  EXPECT_NEAR(sparseBackwardError(2, ends, cols, vals, b, bad), 0.003 / (5.0 * 2.001 + 7.0), 1e-15);
}

TEST_F(SparseDriverTest, RepeatedThreadedSolvesAreAllRight) {
  // The threaded factorisation is checked against the system it was given; every one of
  // a series of solves must come back right.
  write("KAL_PROC.DAT", "4");
  const Dense m = gridLaplacian(20, 20);
  const Skyline s0 = toSkyline(m);
  const std::vector<double> b = rhsFor(m.n, 3u);
  const std::vector<double> ref = denseSolve(m, b);
  for (int k = 0; k < 40; ++k) {
    // The solve overwrites f with the solution, so each round starts from fresh copies. No
    // KeptFactorScope is open, so each of the 40 calls factorises again, which is what this test
    // repeats.
    Skyline s = s0;
    std::vector<double> f = b;
    SPRSOL(solver, s.a(), viewOf(f), s.d(), s.N);
    ASSERT_LT(relError(f, ref), 1e-12) << k;
  }
  // Confirms that the solves ran on four threads; had the driver fallen back to one, the loop
  // would have passed without testing the threaded path.
  EXPECT_EQ(solver.driver.threadCount(), 4);
}

}  // namespace
}  // namespace kal::test
