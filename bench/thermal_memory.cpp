// Peak memory of the temperature system of a square plate of n x n elements (the hot-edge
// plate of the thermal step benchmark): its set-up and one temperature step with the given
// temperature solver, the matrix held as the skyline profile or, with a sparse solver, in
// the solver's sparse pattern. Prints the stored matrix values, the profile length, the
// time of the step and the peak resident set of the process; run each form in a process of
// its own.
//
// Usage: bench_thermal_memory <n> <solver: 0 skyline, 3 SPOOLES, 4 MUMPS> <profile|pattern>
//        [renumber: 0 or 1, default 1]
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fem2d/common/solver_blocks.h"
#include "fem2d/solver/solver_words.h"
#include "fem2d/thermal/temperature_iteration.h"
#include "lib2d/units.h"
#include "tests/support/plate_model.h"

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s <n> <0|3|4> <profile|pattern> [renumber]\n", argv[0]);
    return 2;
  }
  const int n = std::atoi(argv[1]), code = std::atoi(argv[2]);
  const bool pattern = std::strcmp(argv[3], "pattern") == 0;
  const int renumber = argc > 4 ? std::atoi(argv[4]) : 1;
  kal::test::HotEdgePlate plate(n, 100.0);
  kal::SOLT.TSOLVR() = code == 4 ? 3 : code;
  kal::SOLT.words(5) = renumber;
  kal::MPSFLG = {};
  kal::MPSFLG.temperature() = code == 4 ? 1 : 0;
  std::string listing;
  kal::setListingSink(&listing);
  kal::ThermalSystem sys;
  sys.sparseWanted = pattern;
  std::vector<double> change;
  const auto t0 = std::chrono::steady_clock::now();
  kal::thermalSystemSetup(sys);
  kal::TMPITR(sys, 1, change);
  const double step = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  kal::setListingSink(nullptr);
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  const long long profile = sys.NEQ >= 1 ? sys.DIAG[static_cast<std::size_t>(sys.NEQ)] - 1 : 0;
  std::printf(
      "elements %d equations %d solver %d matrix %s: %lld values (profile %lld), "
      "set-up and step %.3f s, peak resident %.1f MB\n",
      n * n, sys.NEQ, code, sys.sparse ? "pattern" : "profile",
      static_cast<long long>(sys.A.size()), profile, step, u.ru_maxrss / 1024.0);
  return 0;
}
