// The external back end: row split, command, exchange files byte for byte, a round trip
// through the stand-in solver program (tests/tools/fake_solver.cpp), and its failures.
#include <cstdlib>
#include <cstring>

#include "fem2d/solver/external_solver.h"
#include "tests/fem2d/solver/sparse/sparse_fixture.h"

namespace kal::test {
namespace {

namespace fs = std::filesystem;

// Bytes of native 32-bit integers and 64-bit reals, as the exchange files hold them.
struct Bytes {
  std::string s;
  // Appends the object representation with no padding or separators and returns the object, so a
  // chain of calls spells out a file from left to right.
  Bytes& i(std::int32_t v) {
    s.append(reinterpret_cast<const char*>(&v), sizeof v);
    return *this;
  }
  Bytes& r(double v) {
    s.append(reinterpret_cast<const char*>(&v), sizeof v);
    return *this;
  }
  // One matrix entry takes 4 + 4 + 8 = 16 bytes. The tests pass row and column counted from 0,
  // whereas Dense is indexed from 1.
  Bytes& e(std::int32_t row, std::int32_t col, double v) { return i(row).i(col).r(v); }
};

// Sets an environment variable for the lifetime of the object.
class ScopedEnv {
 public:
  // The old value is copied into a string because the setenv below may invalidate the pointer that
  // getenv returned. The name is kept as a pointer, so it must outlive the object; the callers
  // pass literals.
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) {
      had_ = true;
      old_ = old;
    }
    ::setenv(name, value.c_str(), 1);
  }
  // A variable that was unset before is removed again rather than left empty. Nested objects for
  // the same name restore correctly as long as they are destroyed in reverse order.
  ~ScopedEnv() {
    if (had_) {
      ::setenv(name_, old_.c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  bool had_ = false;
  std::string old_;
};

fs::path fakeSolver() { return fs::read_symlink("/proc/self/exe").parent_path() / "fake_solver"; }

class ExternalSolverTest : public SparseFixture {
 protected:
  void SetUp() override {
    SparseFixture::SetUp();
    ASSERT_TRUE(fs::exists(fakeSolver())) << fakeSolver();
    fs::create_directories(path("kal/EXE"));
    fs::create_directories(path("bin"));
    fs::create_symlink(fakeSolver(), path("kal/EXE/KAL_SOL.EXE"));
    fs::create_symlink(fakeSolver(), path("kal/EXE/KAL_MPI.EXE"));
    fs::create_symlink(fakeSolver(), path("bin/mpirun"));
    const char* p = std::getenv("PATH");
    kaldir_ = std::make_unique<ScopedEnv>("KALTRO3_DIR", path("kal").string());
    path_ = std::make_unique<ScopedEnv>("PATH", path("bin").string() + ":" + (p ? p : "/usr/bin"));
  }
  void TearDown() override {
    ::unsetenv("FAKE_SOLVER_MODE");
    path_.reset();
    kaldir_.reset();
    SparseFixture::TearDown();
  }
  // One argument per line, the program name first. Without the file the result is empty, and at()
  // then throws in the calling test.
  std::vector<std::string> args() {
    std::vector<std::string> out;
    std::ifstream in(path("fake_solver.args"));
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }

  // Solves a random SPD system of order n (column heights up to height) through SPRSOL
  // and returns the relative error against a dense reference solve.
  double randomRoundTrip(int n, int height) {
    std::vector<int> top;
    const Dense m = randomProfileSpd(n, height, 21u, top);
    Skyline s = toSkyline(m, top);
    std::vector<double> f = rhsFor(n, 2u);
    // The reference has to be computed before SPRSOL, which overwrites f with the solution.
    const std::vector<double> ref = denseSolve(m, f);
    SPRSOL(solver, s.a(), viewOf(f), s.d(), n);
    return relError(f, ref);
  }

  // Held by pointer so that the variables change in SetUp and are restored in TearDown, not at
  // construction and destruction of the fixture.
  std::unique_ptr<ScopedEnv> kaldir_, path_;
};

// The 5 x 5 system of the file test: explicit zeros at (3, 4) and (2, 5) inside the profile.
Dense fiveByFive() {
  Dense m(5);
  m(1, 1) = 4.0;
  m(2, 2) = 5.0;
  m(3, 3) = 6.0;
  m(4, 4) = 7.0;
  m(5, 5) = 8.0;
  m.setSym(1, 2, 1.0);
  m.setSym(2, 3, 2.0);
  m.setSym(4, 5, 3.0);
  m.setSym(3, 5, 1.0);
  m.setSym(1, 5, 0.5);
  return m;
}

TEST(ExchangeRowPart, SplitsRowsWithRemainderInLastPart) {
  struct Case {
    int N, P;
    std::vector<int> counts;
  };
  for (const Case& c :
       {Case{10, 3, {3, 3, 4}}, Case{5, 2, {2, 3}}, Case{7, 1, {7}}, Case{2, 4, {0, 0, 0, 2}}}) {
    // Running first row: the parts must be contiguous and together cover all rows. For 10 rows in
    // 3 parts the first rows are 0, 3 and 6. For 2 rows in 4 parts the quotient is 0, so the first
    // three parts are empty and the last takes both rows.
    int next = 0;
    for (int p = 0; p < c.P; ++p) {
      const RowPart rp = exchangeRowPart(c.N, c.P, p);
      EXPECT_EQ(rp.first, next) << c.N << "/" << c.P;
      EXPECT_EQ(rp.count, c.counts[static_cast<std::size_t>(p)]) << c.N << "/" << c.P;
      next += rp.count;
    }
    EXPECT_EQ(next, c.N);
  }
}

TEST(ExternalSolverArguments, CommandForOneAndSeveralProcesses) {
  EXPECT_EQ(externalSolverArguments(1, "/opt/k"),
            (std::vector<std::string>{"/opt/k/EXE/KAL_SOL.EXE", "0", "test.msg", "1", "0", "0",
                                      "10101"}));
  EXPECT_EQ(externalSolverArguments(4, "/opt/k"),
            (std::vector<std::string>{"mpirun", "-np", "4", "/opt/k/EXE/KAL_MPI.EXE", "0",
                                      "test.msg", "1", "0", "0", "10101"}));
}

TEST_F(ExternalSolverTest, ExchangeFilesAreByteExactAndRoundTripSolves) {
  write("KAL_MPI.DAT", "2\n");
  const Dense m = fiveByFive();
  // The first stored row of each column, counted from 1. The column heights are 1, 2, 2, 2 and 5,
  // hence the 12 stored values.
  Skyline s = toSkyline(m, {1, 1, 2, 3, 1});
  ASSERT_EQ(s.A.size(), 12u);  // two zeros stored inside the profile
  std::vector<double> f = {1.0, -2.0, 3.0, 0.25, 5.0};
  const std::vector<double> b = f;
  const std::vector<double> ref = denseSolve(m, f);
  SPRSOL(solver, s.a(), viewOf(f), s.d(), 5);

  // Rows 0-1 in part 0, rows 2-4 in part 1; each row from its diagonal leftward, zeros dropped.
  Bytes m0, m1, r0, r1;
  // The header holds the order twice and then the number of entries in this part. The parts hold 3
  // + 7 = 10 entries, the 12 stored values less the two zeros. Only the lower triangle is written.
  m0.i(5).i(5).i(3).e(0, 0, 4.0).e(1, 1, 5.0).e(1, 0, 1.0);
  m1.i(5).i(5).i(7).e(2, 2, 6.0).e(2, 1, 2.0).e(3, 3, 7.0).e(4, 4, 8.0).e(4, 3, 3.0).e(4, 2, 1.0).e(
      4, 0, 0.5);
  // The number of rows in the part, a 1, and then each row's index in the whole system with its
  // right-hand side value.
  r0.i(2).i(1).i(0).r(b[0]).i(1).r(b[1]);
  r1.i(3).i(1).i(2).r(b[2]).i(3).r(b[3]).i(4).r(b[4]);
  EXPECT_EQ(readFile(path("matrix.0.input")), m0.s);
  EXPECT_EQ(readFile(path("matrix.1.input")), m1.s);
  EXPECT_EQ(readFile(path("rhs.0.input")), r0.s);
  EXPECT_EQ(readFile(path("rhs.1.input")), r1.s);
  EXPECT_LT(relError(f, ref), 1e-13);

  // The same when the profile's couplings (the in-process pattern) take in the two zeros.
  CouplingRecorder rec;
  // The difference of neighbouring diag values is the column height. Column 4 has height 2, so i
  // runs over 4 and 3 and the zero at (3, 4) is recorded as a coupling too.
  for (int j = 1; j <= 5; ++j)
    for (int i = j; i > j - (s.diag[j] - s.diag[j - 1]); --i) rec.pair(i, j);
  rec.finish(s.diag.data(), 5);
  solver.release();
  // The first solve left the solution in f. The right-hand side must be put back, or the rhs files
  // and the result would differ.
  f = b;
  SPRSOL(solver, s.a(), viewOf(f), s.d(), 5);
  EXPECT_EQ(readFile(path("matrix.0.input")), m0.s);
  EXPECT_EQ(readFile(path("matrix.1.input")), m1.s);
  // The couplings are global, so they are cleared to keep them from reaching a later test.
  PROFILE_COUPLINGS = {};

  EXPECT_LT(relError(f, ref), 1e-13);
  EXPECT_FALSE(fs::exists(path("sol.output")));  // read and deleted
  EXPECT_EQ(args(), (std::vector<std::string>{"mpirun", "-np", "2",
                                              path("kal").string() + "/EXE/KAL_MPI.EXE", "0",
                                              "test.msg", "1", "0", "0", "10101"}));
}

TEST_F(ExternalSolverTest, SingleProcessRoundTripAlsoUnderDamping) {
  write("KAL_MPI.DAT", "1");
  for (int dmpmod : {0, 2}) {
    DMPCTL.DMPMOD = dmpmod;
    EXPECT_LT(randomRoundTrip(40, 8), 1e-12) << dmpmod;
    EXPECT_EQ(args().at(0), path("kal").string() + "/EXE/KAL_SOL.EXE");
    EXPECT_EQ(DMPCTL.PIVFLG, 0);
  }
}

TEST_F(ExternalSolverTest, FailuresOfTheProgramAreReportedAndStop) {
  write("KAL_MPI.DAT", "1");
  struct Case {
    const char* mode;
    const char* text;
  };
  for (const Case& c :
       {Case{"fail", "ended with exit status 7"}, Case{"nosol", "\"sol.output\" is missing"},
        Case{"short", "\"sol.output\" is short: 4 of 5 values"},
        Case{"count", "\"sol.output\" holds 6 values for 5 equations"},
        Case{"nan", "\"sol.output\" holds a value that is not a finite number (equation 5)"},
        Case{"link", "\"sol.output\" is not a regular file"}}) {
    ::setenv("FAKE_SOLVER_MODE", c.mode, 1);
    // A solution left from an earlier solve is never taken for this one.
    Bytes stale;
    // A complete, well-formed solution for 5 equations. If it survived until the program had run,
    // the "nosol" case would read it and end without an error.
    stale.i(5).r(1).r(2).r(3).r(4).r(5);
    // The temporary stream is closed at the end of the statement, so the file is complete on disk
    // before the solve starts.
    std::ofstream(path("sol.output"), std::ios::binary) << stale.s;
    // Cleared for each mode, so that a message found below cannot come from the mode before.
    listing.clear();
    Skyline s = toSkyline(fiveByFive(), {1, 1, 2, 3, 1});
    std::vector<double> f(5, 1.0);
    EXPECT_EQ(endCode([&] { SPRSOL(solver, s.a(), viewOf(f), s.d(), 5); }), -1) << c.mode;
    EXPECT_NE(listing.find(" ERROR in the external equation solver: "), std::string::npos)
        << listing;
    EXPECT_NE(listing.find(c.text), std::string::npos) << listing;
    EXPECT_FALSE(fs::exists(path("sol.output"))) << c.mode;
  }
}

TEST_F(ExternalSolverTest, ExchangeFilesReplaceLinksAndNeverWriteThroughThem) {
  write("KAL_MPI.DAT", "2");
  write("FOR003", "the database");
  // The relative target is resolved in the folder of the link, so opening this name for writing in
  // the ordinary way would overwrite FOR003. Through the dangling link below it would create
  // lost.dat.
  fs::create_symlink("FOR003", path("matrix.0.input"));
  fs::create_symlink("FOR003", path("rhs.1.input"));
  fs::create_symlink("lost.dat", path("matrix.1.input"));  // dangling
  const Dense m = fiveByFive();
  Skyline s = toSkyline(m, {1, 1, 2, 3, 1});
  std::vector<double> f = {1.0, -2.0, 3.0, 0.25, 5.0};
  const std::vector<double> ref = denseSolve(m, f);
  SPRSOL(solver, s.a(), viewOf(f), s.d(), 5);

  EXPECT_EQ(readFile(path("FOR003")), "the database");
  EXPECT_FALSE(fs::exists(path("lost.dat")));
  for (const char* name : {"matrix.0.input", "matrix.1.input", "rhs.0.input", "rhs.1.input"}) {
    // symlink_status does not follow links; status would report a regular file even for a link to
    // FOR003 that was left in place.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path(name)))) << name;
  }
  EXPECT_LT(relError(f, ref), 1e-13);
}

TEST_F(ExternalSolverTest, ProcessCountIsCutBeforeAnyFileIsWritten) {
  write("KAL_MPI.DAT", "1000");
  // With 300 equations no part is empty after the cut to 256: parts 0 to 254 get one row each and
  // part 255 gets the other 45.
  const double error = randomRoundTrip(300, 6);

  // Argument 2 is the value after "mpirun" and "-np".
  EXPECT_EQ(args().at(2), "256");
  EXPECT_TRUE(fs::exists(path("matrix.255.input")));
  EXPECT_FALSE(fs::exists(path("matrix.256.input")));
  EXPECT_FALSE(fs::exists(path("rhs.256.input")));
  EXPECT_LT(error, 1e-12);
  EXPECT_NE(listing.find(" The external equation solver runs 256 processes in place of the 1000 "
                         "of KAL_MPI.DAT"),
            std::string::npos)
      << listing;
}

TEST_F(ExternalSolverTest, MissingFolderOrProgramIsReported) {
  write("KAL_MPI.DAT", "1");
  Skyline s = toSkyline(fiveByFive(), {1, 1, 2, 3, 1});
  std::vector<double> f(5, 1.0);
  {
    // Overrides the fixture's value for this block only; an empty value must be reported like a
    // missing one.
    ScopedEnv dir("KALTRO3_DIR", "");
    EXPECT_EQ(endCode([&] { SPRSOL(solver, s.a(), viewOf(f), s.d(), 5); }), -1);
    EXPECT_NE(listing.find("KALTRO3_DIR is not set"), std::string::npos) << listing;
  }
  listing.clear();
  // Destroyed at the end of the test body, before TearDown restores the value from before the
  // fixture, so the two restores run in the right order.
  ScopedEnv dir("KALTRO3_DIR", path("nowhere").string());
  EXPECT_EQ(endCode([&] { SPRSOL(solver, s.a(), viewOf(f), s.d(), 5); }), -1);
  EXPECT_NE(listing.find("cannot start \"" + path("nowhere").string() + "/EXE/KAL_SOL.EXE\""),
            std::string::npos)
      << listing;
}

}  // namespace
}  // namespace kal::test
