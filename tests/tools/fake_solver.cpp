// Stand-in for the external equation solver program: reads the exchange files of the
// working directory, solves the symmetric system densely and writes "sol.output".
//
// Called as <dir>/EXE/KAL_SOL.EXE 0 test.msg 1 0 0 10101 (one part), or under the name
// "mpirun" as mpirun -np P <dir>/EXE/KAL_MPI.EXE 0 test.msg 1 0 0 10101 (P parts).
// The arguments it received are written to "fake_solver.args", one per line.
// FAKE_SOLVER_MODE chooses a misbehaviour: "fail" (exit status 7, nothing written),
// "nosol" (no solution file), "short" (fewer values than announced), "count" (one value
// too many, announced), "nan" (the last value is not a number), "link" (the solution is
// written to "elsewhere.output" and "sol.output" is a link to it).
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

bool endsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

template <class T>
bool get(std::FILE* fp, T& v) {
  return std::fread(&v, sizeof v, 1, fp) == 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  if (std::FILE* fp = std::fopen("fake_solver.args", "w")) {
    for (const std::string& a : args) std::fprintf(fp, "%s\n", a.c_str());
    std::fclose(fp);
  }
  const char* modeEnv = std::getenv("FAKE_SOLVER_MODE");
  const std::string mode = modeEnv ? modeEnv : "";
  if (mode == "fail") return 7;

  // Argument check.
  std::string base = args[0].substr(args[0].find_last_of('/') + 1);
  int P = 1;
  std::size_t first = 1;
  if (base == "mpirun") {
    if (argc < 4 || args[1] != "-np" || !endsWith(args[3], "/EXE/KAL_MPI.EXE")) return 3;
    P = std::atoi(args[2].c_str());
    first = 4;
  } else if (!endsWith(args[0], "/EXE/KAL_SOL.EXE")) {
    return 3;
  }
  const std::vector<std::string> tail = {"0", "test.msg", "1", "0", "0", "10101"};
  if (args.size() != first + tail.size()) return 3;
  for (std::size_t k = 0; k < tail.size(); ++k) {
    if (args[first + k] != tail[k]) return 3;
  }

  // Matrix parts: lower-triangle entries (row >= column), mirrored.
  int N = -1;
  std::vector<double> a;
  for (int part = 0; part < P; ++part) {
    std::FILE* fp = std::fopen(("matrix." + std::to_string(part) + ".input").c_str(), "rb");
    if (!fp) return 4;
    std::int32_t n1 = 0, n2 = 0, nent = 0;
    if (!get(fp, n1) || !get(fp, n2) || !get(fp, nent) || n1 != n2) return 4;
    if (N < 0) {
      N = n1;
      a.assign(static_cast<std::size_t>(N) * N, 0.0);
    }
    for (std::int32_t k = 0; k < nent; ++k) {
      std::int32_t r = 0, c = 0;
      double v = 0.0;
      if (!get(fp, r) || !get(fp, c) || !get(fp, v) || r < 0 || c < 0 || r >= N || c >= N) return 4;
      a[static_cast<std::size_t>(r) * N + c] += v;
      if (r != c) a[static_cast<std::size_t>(c) * N + r] += v;
    }
    std::fclose(fp);
  }
  std::vector<double> b(static_cast<std::size_t>(N), 0.0);
  for (int part = 0; part < P; ++part) {
    std::FILE* fp = std::fopen(("rhs." + std::to_string(part) + ".input").c_str(), "rb");
    if (!fp) return 5;
    std::int32_t count = 0, nrhs = 0;
    if (!get(fp, count) || !get(fp, nrhs) || nrhs != 1) return 5;
    for (std::int32_t k = 0; k < count; ++k) {
      std::int32_t r = 0;
      double v = 0.0;
      if (!get(fp, r) || !get(fp, v) || r < 0 || r >= N) return 5;
      b[static_cast<std::size_t>(r)] = v;
    }
    std::fclose(fp);
  }

  // Gaussian elimination with partial pivoting.
  for (int k = 0; k < N; ++k) {
    int p = k;
    for (int i = k + 1; i < N; ++i) {
      if (std::fabs(a[static_cast<std::size_t>(i) * N + k]) >
          std::fabs(a[static_cast<std::size_t>(p) * N + k]))
        p = i;
    }
    if (a[static_cast<std::size_t>(p) * N + k] == 0.0) return 6;
    if (p != k) {
      for (int j = 0; j < N; ++j)
        std::swap(a[static_cast<std::size_t>(p) * N + j], a[static_cast<std::size_t>(k) * N + j]);
      std::swap(b[static_cast<std::size_t>(p)], b[static_cast<std::size_t>(k)]);
    }
    for (int i = k + 1; i < N; ++i) {
      const double f =
          a[static_cast<std::size_t>(i) * N + k] / a[static_cast<std::size_t>(k) * N + k];
      for (int j = k; j < N; ++j)
        a[static_cast<std::size_t>(i) * N + j] -= f * a[static_cast<std::size_t>(k) * N + j];
      b[static_cast<std::size_t>(i)] -= f * b[static_cast<std::size_t>(k)];
    }
  }
  for (int i = N - 1; i >= 0; --i) {
    double s = b[static_cast<std::size_t>(i)];
    for (int j = i + 1; j < N; ++j)
      s -= a[static_cast<std::size_t>(i) * N + j] * b[static_cast<std::size_t>(j)];
    b[static_cast<std::size_t>(i)] = s / a[static_cast<std::size_t>(i) * N + i];
  }

  if (mode == "nosol") return 0;
  if (mode == "nan") b.back() = std::nan("");
  const char* out = mode == "link" ? "elsewhere.output" : "sol.output";
  if (mode == "link" && ::symlink(out, "sol.output") != 0) return 8;
  std::FILE* fp = std::fopen(out, "wb");
  if (!fp) return 8;
  std::int32_t n = mode == "count" ? N + 1 : N;
  std::fwrite(&n, sizeof n, 1, fp);
  if (mode == "count") b.push_back(0.0);
  if (mode == "short") b.pop_back();
  std::fwrite(b.data(), sizeof(double), b.size(), fp);
  std::fclose(fp);
  return 0;
}
