// Time of one finite-element induction solve (assembly, complex profile factorisation and
// solve, field evaluation) on a grid of nr x nz elements over r in [0, 0.1], z in [0, 0.1]:
// a conducting billet r < 0.05, air, and a coil of one element column at r = 0.09 (its
// elements share the grid's nodes). Runs the sizes of 5,000 and 20,000 elements (or the one
// given) and prints the time of each, best of the repetitions, and the growth exponent.
// Usage: bench_induction [reps, default 3]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fem2d/common/object_record.h"
#include "fem2d/common/object_table.h"
#include "fem2d/common/solver_blocks.h"
#include "fem2d/electrical/induction_fem.h"
#include "fem2d/electrical/induction_objects.h"
#include "lib2d/units.h"

namespace {

using namespace kal;
using Clock = std::chrono::steady_clock;
constexpr int kMatWords = 170, kObjWords = 86;

template <class T>
View<T> view(std::vector<T>& v, std::int64_t ld = 1) {
  return View<T>(v.data(), ld, static_cast<std::int64_t>(v.size()));
}

struct Grid {
  int nr, nz;
  std::vector<double> rz, tn, matrec, tabdat{0.0}, objrec, zelabs, habs, zmag;
  std::vector<std::int32_t> elmcon, elmmat, objtbl, tabdir{1, 0, 2}, eqn, diag, inf;
  std::vector<Zval> zelelm;

  Grid(int nr_, int nz_) : nr(nr_), nz(nz_) {
    const double L = 0.1;
    // Nodes column by column (r outer), so that the profile spans one column of nodes.
    for (int i = 0; i <= nr; ++i)
      for (int j = 0; j <= nz; ++j) rz.insert(rz.end(), {L * i / nr, L * j / nz});
    auto node = [&](int i, int j) { return i * (nz + 1) + j + 1; };
    const int coilColumn = int(0.9 * nr);
    std::vector<std::int32_t> billet, coil;
    for (int i = 0; i < nr; ++i)
      for (int j = 0; j < nz; ++j) {
        const std::vector<std::int32_t> q{node(i, j), node(i + 1, j), node(i + 1, j + 1),
                                          node(i, j + 1)};
        auto& to = i == coilColumn ? coil : billet;
        to.insert(to.end(), q.begin(), q.end());
        to.push_back(L * (i + 0.5) / nr < 0.05 ? 1 : 2);
      }
    for (auto* list : {&billet, &coil})
      for (std::size_t p = 0; p < list->size(); p += 5) {
        elmcon.insert(elmcon.end(), list->begin() + long(p), list->begin() + long(p) + 4);
        elmmat.push_back((*list)[p + 4]);
      }
    const int ne = nr * nz, nn = (nr + 1) * (nz + 1), nb = int(billet.size() / 5);
    objtbl.assign(40, 0);
    for (int k = 0; k < 2; ++k) {
      objtbl[std::size_t(20 * k + kObjState - 1)] = 1;
      objtbl[std::size_t(20 * k + kObjType - 1)] = kPlastic;
      objtbl[std::size_t(20 * k + kObjThermal - 1)] = 1;
      objtbl[std::size_t(20 * k + kObjFirstNode - 1)] = 1;
      objtbl[std::size_t(20 * k + kObjLastNode - 1)] = nn;
    }
    objtbl[kObjFirstElem - 1] = 1, objtbl[kObjLastElem - 1] = nb;
    objtbl[20 + kObjFirstElem - 1] = nb + 1, objtbl[20 + kObjLastElem - 1] = ne;
    matrec.assign(2 * kMatWords, 0.0);
    for (int m = 0; m < 2; ++m) matrec[std::size_t(kMatWords * m + 101)] = 1.0;
    matrec[52] = 1e-6, matrec[kMatWords + 52] = 1e20;
    objrec.assign(2 * kObjWords, 0.0);
    objrec[kObjWords + orec::frequency - 1] = 10000.0;
    objrec[kObjWords + orec::heatingSource - 1] = 1e7;
    tn.assign(std::size_t(nn), 20.0);
    zelabs.assign(std::size_t(nn), 0.0), habs.assign(std::size_t(ne), 0.0);
    zmag.assign(std::size_t(2 * ne), 0.0), zelelm.assign(std::size_t(ne), 0.0);
    inf.assign(std::size_t(ne), 0);
    for (int n = 1; n <= nn; ++n) eqn.push_back(n);
    diag.assign(std::size_t(nn + 1), 0);
    std::vector<double> bndry(60, 0.0);
    std::vector<std::int32_t> bdy{0};
    ComplexProfileArgs p;
    p.BNDRY = View<double>(bndry.data(), 60, 60), p.BDYNOD = view(bdy), p.ELMCON = view(elmcon);
    p.NUMEL = ne, p.EQN = view(eqn), p.DIAG = view(diag), p.NUMNP = nn;
    ZCOLHT(p);
  }

  InductionFieldArgs args() {
    InductionFieldArgs a;
    a.RZ = view(rz, 2), a.OBJREC = view(objrec, kObjWords), a.NODTMP = view(tn);
    a.MATREC = view(matrec, kMatWords), a.TABDAT = view(tabdat);
    a.ELMCON = view(elmcon), a.ELMMAT = view(elmmat), a.OBJTBL = view(objtbl, 20);
    a.TABDIR = view(tabdir), a.INFFLG = view(inf), a.EQNNUM = view(eqn), a.SKYDIA = view(diag);
    a.ZELABS = view(zelabs), a.ZELELM = view(zelelm), a.HABS = view(habs), a.ZMAG = view(zmag, 2);
    a.NUMNP = int(tn.size()), a.NUMEL = int(elmmat.size()), a.NUMOBJ = 2, a.IGEOTP = 1;
    a.AMU0 = 4e-7 * M_PI, a.EPS0 = 8.854187817e-12;
    PTYI.reserveObjects(2);
    INDFLG[0] = kConductor, INDFLG[1] = kCoil;
    return a;
  }
};

double timeSolve(int nr, int nz, int reps, std::int32_t& neq, std::int32_t& plen) {
  Grid g(nr, nz);
  neq = CNEQ.NEQ(), plen = CNEQ.PRFLEN();
  double best = 1e30;
  for (int r = 0; r < reps; ++r) {
    InductionFieldArgs a = g.args();
    CNEQ.NEQ() = neq;
    const auto t0 = Clock::now();
    INDFEM(a);
    best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const int reps = argc > 1 ? std::atoi(argv[1]) : 3;
  std::string sink;
  setListingSink(&sink);
  const int sizes[2][2] = {{100, 50}, {200, 100}};
  double t[2];
  for (int s = 0; s < 2; ++s) {
    std::int32_t neq = 0, plen = 0;
    t[s] = timeSolve(sizes[s][0], sizes[s][1], reps, neq, plen);
    std::printf("elements %6d  equations %6d  profile %9d  solve %.4f s\n",
                sizes[s][0] * sizes[s][1], neq, plen, t[s]);
  }
  std::printf("growth exponent (time ~ elements^p): p = %.2f\n",
              std::log(t[1] / t[0]) / std::log(4.0));
  setListingSink(nullptr);
  return 0;
}
