// Time of one induction solve (assembly, complex profile factorisation and solve, field
// evaluation) on a grid of nr x nz elements over r in [0, 0.1], z in [0, 0.1]: a conducting
// billet r < 0.05, air, and a coil of one element column at r = 0.09 (its elements share the
// grid's nodes). The finite-element variant closes the grid by its natural boundary; the
// finite- and boundary-element variant closes it by the boundary elements on every node of the
// outer loop off the axis (its call numbers the equations too, with the profile that couples
// all loop nodes). Runs the sizes of 5,000 and 20,000 elements with each variant and prints
// the time of each, best of the repetitions, and the growth exponent.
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
#include "fem2d/electrical/induction_boundary.h"
#include "fem2d/electrical/induction_fem.h"
#include "fem2d/electrical/induction_objects.h"
#include "lib2d/units.h"
#include "tests/fem2d/electrical/induction_strip.h"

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
  std::vector<double> rz, tn, matrec, tabdat{0.0}, objrec, zelabs, habs, zmag, bndry, surfq;
  std::vector<std::int32_t> elmcon, elmmat, objtbl, tabdir{1, 0, 2}, eqn, diag, inf;
  std::vector<std::int32_t> bdynod, indcod, nodord;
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
    objtbl = test::conductorAndCoilTable(nn, nb, ne);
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
    // The outer loop (bottom outward, right side up, top inward, axis down to the start).
    for (int i = 0; i <= nr; ++i) bdynod.push_back(node(i, 0));
    for (int j = 1; j <= nz; ++j) bdynod.push_back(node(nr, j));
    for (int i = nr - 1; i >= 0; --i) bdynod.push_back(node(i, nz));
    for (int j = nz - 1; j >= 0; --j) bdynod.push_back(node(0, j));
    this->bndry.assign(60, 0.0);
    this->bndry[2] = double(bdynod.size()), this->bndry[3] = 1.0;
    indcod.assign(std::size_t(nn), 0);
    for (std::int32_t n : bdynod)
      if (rz[std::size_t(2 * n - 2)] > 0.0) indcod[std::size_t(n - 1)] = kBoundaryElementNode;
    for (int n = 1; n <= nn; ++n) nodord.push_back(n);
    surfq.assign(std::size_t(nn), 0.0);
  }

  BoundaryInductionArgs boundaryArgs() {
    BoundaryInductionArgs b;
    static_cast<InductionFieldArgs&>(b) = args();
    b.BNDRY = View<double>(bndry.data(), 60, 60), b.BDYNOD = view(bdynod), b.NUMBDY = 1;
    b.NODORD = view(nodord), b.SURFQ = view(surfq), b.INDCOD = view(indcod);
    return b;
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

double timeSolve(int nr, int nz, int reps, bool boundary, std::int32_t& neq, std::int32_t& plen) {
  Grid g(nr, nz);
  const std::int32_t feNeq = CNEQ.NEQ(), fePlen = CNEQ.PRFLEN();
  double best = 1e30;
  for (int r = 0; r < reps; ++r) {
    CNEQ.NEQ() = feNeq;
    const auto t0 = Clock::now();
    if (boundary) {
      BoundaryInductionArgs a = g.boundaryArgs();
      INDCOIL(a);
    } else {
      InductionFieldArgs a = g.args();
      INDFEM(a);
    }
    best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
  }
  neq = boundary ? CNEQ.NEQ() : feNeq;
  plen = boundary ? CNEQ.PRFLEN() : fePlen;
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const int reps = argc > 1 ? std::atoi(argv[1]) : 3;
  std::string sink;
  setListingSink(&sink);
  const int sizes[2][2] = {{100, 50}, {200, 100}};
  for (bool boundary : {false, true}) {
    std::printf("%s\n", boundary ? "finite and boundary elements" : "finite elements");
    double t[2];
    for (int s = 0; s < 2; ++s) {
      std::int32_t neq = 0, plen = 0;
      t[s] = timeSolve(sizes[s][0], sizes[s][1], reps, boundary, neq, plen);
      std::printf("elements %6d  equations %6d  profile %9d  solve %.4f s\n",
                  sizes[s][0] * sizes[s][1], neq, plen, t[s]);
    }
    std::printf("growth exponent (time ~ elements^p): p = %.2f\n",
                std::log(t[1] / t[0]) / std::log(4.0));
  }
  setListingSink(nullptr);
  return 0;
}
