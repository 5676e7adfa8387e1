// A small conducting mesh for the resistance-heating tests: rectangular blocks of 4-node
// elements (one object each), open boundary node lists, contact pairs, electric codes and
// prescribed potentials, with a full-profile system of one equation per node; it hands out
// the argument blocks of the potential field and of the Joule heat.
#pragma once
#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "fem2d/common/view.h"
#include "fem2d/electrical/induction_objects.h"
#include "fem2d/electrical/joule_heat.h"
#include "fem2d/electrical/voltage_field.h"

namespace kal::test {

template <class T>
View<T> view(std::vector<T>& v, std::int64_t ld = 1) {
  return View<T>(v.data(), ld, static_cast<std::int64_t>(v.size()));
}

struct ElectricMesh {
  static constexpr int kMatWords = 170, kPairWords = 60, kBndWords = 60, kObjWords = 86;
  int IGEOTP = 2;
  std::vector<double> rz, tn, pot, elecbv, matrec = std::vector<double>(kMatWords, 0.0);
  std::vector<std::int32_t> elmcon, elmmat, objtbl, codes;
  std::vector<std::vector<std::int32_t>> lists;  // boundary node lists
  std::vector<std::int32_t> cnpair;
  std::vector<double> tabdat = {0.0};
  std::vector<std::int32_t> tabdir = {1, 0, 2};
  // Segment conditions (empty: none).
  std::vector<std::int32_t> segecd, segetb;
  std::vector<double> segecv, elmcur, pressure;
  // Contact-resistance words of the record (slave, master): flag, mode, value.
  struct PairLaw {
    int J, K;
    double flag, mode, value, nx = 0, ny = 0;
  };
  std::vector<PairLaw> laws;
  double TIMNOW = 0.0;

  // Storage handed out by the argument builders.
  std::vector<double> bndry, ifpair, A, F, objrec, hgn;
  std::vector<std::int32_t> bndnod, eqn, diag;

  explicit ElectricMesh(double resistivity) { matrec[52] = resistivity; }

  int nodes() const { return static_cast<int>(tn.size()); }
  int elements() const { return static_cast<int>(elmmat.size()); }
  int objects() const { return static_cast<int>(objtbl.size() / 20); }

  // A block of nx x ny elements over [x0, x0 + w] x [y0, y0 + h] as a new object; returns
  // the number of its first node (node (i, j) is first + j (nx + 1) + i).
  int block(double x0, double y0, double w, double h, int nx, int ny) {
    const int first = nodes() + 1, e0 = elements() + 1;
    for (int j = 0; j <= ny; ++j)
      for (int i = 0; i <= nx; ++i) {
        rz.push_back(x0 + w * i / nx), rz.push_back(y0 + h * j / ny);
        tn.push_back(20.0), pot.push_back(0.0), elecbv.push_back(0.0);
      }
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i) {
        const int a = first + j * (nx + 1) + i;
        elmcon.insert(elmcon.end(), {a, a + 1, a + nx + 2, a + nx + 1});
        elmmat.push_back(1);
      }
    std::vector<std::int32_t> row(20, 0);
    row[0] = 1, row[3] = 1, row[4] = first, row[5] = nodes(), row[6] = e0, row[7] = elements();
    objtbl.insert(objtbl.end(), row.begin(), row.end());
    return first;
  }
  // Electric code c and value v at node n (a potential for codes 1 and 9, a current density
  // for code 3).
  void code(int n, int c, double v) {
    codes.resize(std::size_t(nodes()), 0);
    codes[std::size_t(n - 1)] = c;
    (c == 3 ? elecbv : pot)[std::size_t(n - 1)] = v;
  }
  // Boundary b (1-based, in order of creation) of object `obj`.
  int boundary(int obj, std::vector<std::int32_t> list) {
    lists.push_back(std::move(list));
    const int b = static_cast<int>(lists.size());
    objtbl[std::size_t(20 * (obj - 1) + 8)] =
        objtbl[std::size_t(20 * (obj - 1) + 8)] == 0 ? b : objtbl[std::size_t(20 * (obj - 1) + 8)];
    objtbl[std::size_t(20 * (obj - 1) + 9)] = b;
    return b;
  }

  // The boundary rows, node lists and pair records of the mesh as the routines read them.
  void boundaries() {
    const int nb = static_cast<int>(lists.size()), rowsNeeded = std::max(nb, objects());
    bndry.assign(std::size_t(kBndWords * rowsNeeded), 0.0);
    bndnod.clear();
    for (int b = 1; b <= nb; ++b) {
      bndry[std::size_t(kBndWords * (b - 1) + 0)] = 3.0;
      bndry[std::size_t(kBndWords * (b - 1) + 2)] = double(lists[std::size_t(b - 1)].size());
      bndry[std::size_t(kBndWords * (b - 1) + 3)] = double(bndnod.size() + 1);
      for (std::int32_t n : lists[std::size_t(b - 1)]) bndnod.push_back(n);
    }
    if (bndnod.empty()) bndnod.push_back(0);
    ifpair.assign(std::size_t(kPairWords * std::max(nb * nb, 1)), 0.0);
    for (const PairLaw& L : laws) {
      double* r = &ifpair[std::size_t(kPairWords * (L.J - 1 + (L.K - 1) * nb))];
      r[0] = L.flag, r[19] = L.mode, r[20] = L.value, r[48] = L.nx, r[49] = L.ny;
    }
  }

  VoltageFieldArgs voltageArgs() {
    const int N = nodes();
    codes.resize(std::size_t(N), 0);
    boundaries();
    eqn.clear(), diag.clear();
    for (int i = 1; i <= N; ++i) eqn.push_back(i), diag.push_back(i * (i - 1) / 2 + 1);
    diag.push_back(N * (N + 1) / 2 + 1);
    A.assign(std::size_t(N * (N + 1) / 2), 0.0);
    F.assign(std::size_t(N), 0.0);
    if (pressure.empty()) pressure.assign(std::size_t(2 * N), 0.0);
    VoltageFieldArgs a;
    a.A = view(A), a.F = view(F), a.DIAGAD = view(diag), a.EQN = view(eqn);
    a.NEQ = N;
    a.RZ = view(rz, 2), a.NODTMP = view(tn), a.NODPOT = view(pot), a.ELECBV = view(elecbv);
    a.ELECCD = view(codes);
    a.MATREC = view(matrec, kMatWords), a.TABDAT = view(tabdat), a.TABDIR = view(tabdir);
    a.ELMCON = view(elmcon), a.ELMMAT = view(elmmat), a.OBJTBL = view(objtbl, 20);
    a.BNDRY = view(bndry, kBndWords), a.BNDNOD = view(bndnod);
    a.CNPAIR = view(cnpair, 7), a.NIFREC = static_cast<std::int32_t>(cnpair.size() / 7);
    a.IFPAIR = view(ifpair), a.pairWords = kPairWords;
    a.pressure = view(pressure), a.pressureRow = 2;
    a.segments = !segecd.empty();
    if (a.segments) {
      elmcur.assign(std::size_t(2 * elements()), 0.0);
      a.SEGECD = view(segecd), a.SEGETB = view(segetb), a.SEGECV = view(segecv);
      a.ELMCUR = view(elmcur);
    }
    a.NUMNP = N, a.NUMOBJ = objects(), a.NUMBDY = static_cast<std::int32_t>(lists.size());
    a.IGEOTP = IGEOTP;
    a.TIMNOW = TIMNOW;
    return a;
  }

  JouleHeatArgs jouleArgs() {
    boundaries();
    objrec.assign(std::size_t(kObjWords * objects()), 0.0);
    hgn.assign(std::size_t(nodes()), 0.0);
    JouleHeatArgs a;
    a.RZ = view(rz, 2), a.NODPOT = view(pot), a.NODHGN = view(hgn), a.NODTMP = view(tn);
    a.ELMCON = view(elmcon), a.ELMMAT = view(elmmat), a.OBJTBL = view(objtbl, 20);
    a.TABDIR = view(tabdir), a.MATREC = view(matrec, kMatWords), a.TABDAT = view(tabdat);
    a.OBJREC = view(objrec, kObjWords), a.BNDRY = view(bndry, kBndWords);
    a.NUMNP = nodes(), a.NUMOBJ = objects(), a.IGEOTP = IGEOTP;
    a.TIMNOW = TIMNOW;
    return a;
  }

  // The arguments of the induction roles (the object records in `objrec`, sized here when
  // they do not fit the objects).
  InductionObjectArgs inductionArgs(int IHEATK) {
    boundaries();
    if (objrec.size() < std::size_t(kObjWords * objects()))
      objrec.resize(std::size_t(kObjWords * objects()), 0.0);
    InductionObjectArgs a;
    a.OBJTBL = view(objtbl, 20), a.ELMMAT = view(elmmat), a.ELMCON = view(elmcon);
    a.BDYNOD = view(bndnod), a.TABDIR = view(tabdir), a.OBJREC = view(objrec, kObjWords);
    a.TABDAT = view(tabdat), a.MATREC = view(matrec, kMatWords), a.RZ = view(rz, 2);
    a.CRVENT = view(crvent), a.BNDRY = view(bndry, kBndWords), a.NODTMP = view(tn);
    a.NUMOBJ = objects(), a.IHEATK = IHEATK;
    return a;
  }
  std::vector<double> crvent = {0.0};

  // The assembled matrix entry (i, j) of the full profile (either triangle).
  double K(int i, int j) const {
    if (j < i) std::swap(i, j);
    return A[std::size_t(diag[std::size_t(j - 1)] + (j - i) - 1)];
  }
};

}  // namespace kal::test
