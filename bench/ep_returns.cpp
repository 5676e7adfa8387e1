// Return-mapping calls per second of the three elasto-plastic returns (EPRETH, EPRETC
// with a Norton creep law, EPRETR with a rate-dependent power law) on one point driven by
// a cyclic strain history, so that elastic, plastic and reversed steps alternate.
// Usage: bench_ep_returns [calls per return, default 1000000]
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "fem2d/common/blocks.h"
#include "fem2d/common/driver_blocks.h"
#include "fem2d/common/plasticity_blocks.h"
#include "fem2d/material/blocks.h"
#include "fem2d/matpoint/ep_returns.h"

namespace {

using namespace kal;
using Clock = std::chrono::steady_clock;

constexpr int kRow = 160;

struct Model {
  std::vector<double> matrec = std::vector<double>(kRow, 0.0);
  std::vector<double> tabdat{0.0};
  std::vector<std::int32_t> tabdir{1, 0, 2, 0};
  double& word(int w) { return matrec[w - 1]; }
};

double run(void (*ret)(EpPoint&), Model& m, long calls) {
  double stress[6] = {}, eps = 0, state = 0, alpha[6] = {}, creep[6] = {}, D[36];
  double ratlim = 0, dplas[6] = {}, rate = 0, o1[6], o2[6], o3[6], q1 = 0, q2 = 0;
  EpPoint a;
  a.MATREC = View<double>(m.matrec.data(), kRow, kRow);
  a.TABDAT = View<double>(m.tabdat.data(), 1, 1);
  a.TABDIR = View<std::int32_t>(m.tabdir.data(), 2, 4);
  a.stress = stress, a.eps = &eps, a.state = &state, a.alpha = alpha, a.creep = creep;
  a.T0 = a.T1 = a.Tref = 20.0, a.ratlim = &ratlim, a.dplas = dplas, a.rate = &rate;
  a.o1 = o1, a.o2 = o2, a.o3 = o3, a.q1 = &q1, a.q2 = &q2, a.D = D, a.nc = 4;
  const auto t0 = Clock::now();
  for (long i = 0; i < calls; ++i) {
    const double sgn = (i / 50) % 2 == 0 ? 1.0 : -1.0;
    double de[4] = {2e-4 * sgn, -1e-4 * sgn, -1e-4 * sgn, 5e-5 * sgn};
    a.deps = de;
    a.ipnum = 1 + static_cast<int>(i % 4);
    ret(a);
  }
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
  const long calls = argc > 1 ? std::atol(argv[1]) : 1000000;
  Model m;
  GETP.IGEOTP = 1;
  ELPBLK.E = 200000.0, ELPBLK.NU = 0.3;
  SSTU.DTSTEP(1) = 0.01;
  MATCUR.CURMAT = 1;
  m.word(12) = 6, m.word(15) = 200.0, m.word(17) = 2000.0;  // linear hardening
  struct Case {
    const char* name;
    void (*ret)(EpPoint&);
    int creep, model;
  } cases[] = {{"EPRETH", EPRETH, 0, 6}, {"EPRETC", EPRETC, 4, 6}, {"EPRETR", EPRETR, 0, 1}};
  for (const Case& c : cases) {
    CRPDAT.CRPMDL = c.creep;
    CRPDAT.CRPCOF(1) = 1e-12, CRPDAT.CRPCOF(2) = 3.0, CRPDAT.CRPCOF(3) = 0.0;
    m.word(12) = c.model;
    DRVSW.ICNVAR = c.model == 1 ? 1 : 0;  // the rate-dependent material of EPRETR
    if (c.model == 1) m.word(13) = 100.0, m.word(14) = 0.0, m.word(15) = 0.1, m.word(16) = 150.0;
    const double t = run(c.ret, m, calls);
    std::printf("%-7s %10ld calls  %8.3f s  %12.0f calls/s\n", c.name, calls, t, calls / t);
  }
  return 0;
}
