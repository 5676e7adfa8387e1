// A strip of axisymmetric induction elements along r, the fixture of the induction tests,
// with the Bessel functions of the long-cylinder solution (tests/support/bessel.h).
#pragma once
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <vector>

#include "fem2d/common/blocks.h"
#include "fem2d/common/driver_blocks.h"
#include "fem2d/common/object_record.h"
#include "fem2d/common/object_table.h"
#include "fem2d/electrical/induction_fem.h"
#include "fem2d/electrical/induction_objects.h"
#include "fem2d/material/blocks.h"
#include "tests/support/bessel.h"

namespace kal::test {

constexpr double kMu0 = 4e-7 * M_PI, kEps0 = 8.854187817e-12;
constexpr int kMatWords = 170, kObjWords = 86;

template <class T>
View<T> view(std::vector<T>& v, std::int64_t ld = 1) {
  return View<T>(v.data(), ld, static_cast<std::int64_t>(v.size()));
}

// A strip of elements along r (one element high, 0 <= z <= h) over columns of two nodes;
// the nodes of column c (bottom, top) are 2c + 1 and 2c + 2 with the same equation numbers.
// Regions of elements form the objects: a region of material m (resistivity), optionally a
// coil. A region may start a new body: a new column at the same radius whose nodes are tied
// to the previous body by contact pairs (the two nodes of the new body's first column, each
// a slave node on the last edge of the previous body).
struct Strip {
  double h = 0.01;
  std::vector<double> r;      // column radii
  std::vector<int> elemLeft;  // left column of each element (0-based)
  std::vector<int> bodyFirst{0};
  std::vector<double> rz, tn, matrec, tabdat{0.0}, objrec, zelabs, habs, zmag, bndry;
  std::vector<std::int32_t> elmcon, elmmat, objtbl, tabdir{1, 0, 2}, eqn, diag, inf, bdynod, cnpair;
  std::vector<Zval> zelelm;
  int nmat = 0;

  int material(double rho, double mur = 1.0) {
    matrec.resize(std::size_t(kMatWords * ++nmat), 0.0);
    matrec[std::size_t(kMatWords * (nmat - 1) + 52)] = rho;
    matrec[std::size_t(kMatWords * (nmat - 1) + 101)] = mur;
    matrec[std::size_t(kMatWords * (nmat - 1) + 103)] = 1.0;
    return nmat;
  }
  // Elements over [r0, r1] in n equal steps, material m, as object k (appended to its range).
  void region(double r0, double r1, int n, int m, int k, bool newBody = false) {
    if (r.empty() || newBody) {
      if (!r.empty()) bodyFirst.push_back(int(r.size()));
      r.push_back(r0);
    }
    for (int i = 1; i <= n; ++i) {
      r.push_back(r0 + (r1 - r0) * i / n);
      elemLeft.push_back(int(r.size()) - 2);
      elmmat.push_back(m);
      const int e = int(elmmat.size()), c = elemLeft.back();
      objtbl.resize(std::size_t(20 * std::max(k, int(objtbl.size() / 20))), 0);
      std::int32_t* o = &objtbl[std::size_t(20 * (k - 1))];
      o[kObjState - 1] = 1, o[kObjType - 1] = kPlastic, o[kObjThermal - 1] = 1;
      if (o[kObjFirstElem - 1] == 0) o[kObjFirstElem - 1] = e, o[kObjFirstNode - 1] = 2 * c + 1;
      o[kObjLastElem - 1] = e, o[kObjLastNode - 1] = 2 * c + 4;
    }
  }
  // Object k a coil of frequency f with source kind `kind` and value v.
  void coil(int k, double f, double kind, double v) {
    objrec.resize(std::size_t(kObjWords * std::max<std::size_t>(k, objrec.size() / kObjWords)),
                  0.0);
    double* w = &objrec[std::size_t(kObjWords * (k - 1))];
    w[orec::frequency - 1] = f, w[orec::coilSourceKind - 1] = kind, w[orec::heatingSource - 1] = v;
  }
  // The closed node loop of every body (bottom nodes outward, top nodes back) and the pairs
  // that tie each body's first column to the last edge of the body before it.
  void boundaries() {
    const int nb = int(bodyFirst.size()), nc = int(r.size());
    bndry.assign(std::size_t(60 * nb), 0.0), bdynod.clear(), cnpair.clear();
    for (int b = 0; b < nb; ++b) {
      const int c0 = bodyFirst[std::size_t(b)];
      const int c1 = b + 1 < nb ? bodyFirst[std::size_t(b + 1)] - 1 : nc - 1;
      double* row = &bndry[std::size_t(60 * b)];
      row[0] = 3.0, row[3] = double(bdynod.size() + 1);
      for (int c = c0; c <= c1; ++c) bdynod.push_back(2 * c + 1);
      for (int c = c1; c >= c0; --c) bdynod.push_back(2 * c + 2);
      bdynod.push_back(2 * c0 + 1);
      row[2] = double(2 * (c1 - c0 + 1) + 1);
      if (b == 0) continue;
      // The master's last edge: its top (position m + 1) and bottom (m + 2) right nodes,
      // m + 1 = the previous body's column count.
      const int m = c0 - 1 - bodyFirst[std::size_t(b - 1)];
      const int last = 2 * (c1 - c0 + 1);  // slave positions: 1 (bottom), last (top)
      cnpair.insert(cnpair.end(), {1, b + 1, b, 1, m + 1, m + 2, 0});
      cnpair.insert(cnpair.end(), {1, b + 1, b, last, m + 1, m + 2, 0});
    }
    for (int k = 1; k <= int(objtbl.size() / 20); ++k) {
      // Each object's boundary: the body of its first element.
      const int c =
          elemLeft[std::size_t(objtbl[std::size_t(20 * (k - 1) + kObjFirstElem - 1)] - 1)];
      int b = 0;
      while (b + 1 < nb && bodyFirst[std::size_t(b + 1)] <= c) ++b;
      objtbl[std::size_t(20 * (k - 1) + kObjFirstBdy - 1)] = b + 1;
      objtbl[std::size_t(20 * (k - 1) + kObjLastBdy - 1)] = b + 1;
    }
  }

  InductionFieldArgs args() {
    const int ne = int(elmmat.size()), nc = int(r.size()), nn = 2 * nc,
              no = int(objtbl.size() / 20);
    rz.clear(), elmcon.clear(), eqn.clear();
    for (int c = 0; c < nc; ++c) {
      rz.insert(rz.end(), {r[std::size_t(c)], 0.0, r[std::size_t(c)], h});
      eqn.insert(eqn.end(), {2 * c + 1, 2 * c + 2});
    }
    for (int c : elemLeft)
      elmcon.insert(elmcon.end(), {2 * c + 1, 2 * c + 3, 2 * c + 4, 2 * c + 2});
    tn.assign(std::size_t(nn), 20.0);
    objrec.resize(std::size_t(kObjWords * no), 0.0);
    zelabs.assign(std::size_t(nn), 0.0), habs.assign(std::size_t(ne), 0.0);
    zmag.assign(std::size_t(2 * ne), 0.0), zelelm.assign(std::size_t(ne), 0.0);
    inf.assign(std::size_t(ne), 0);
    diag.assign(std::size_t(nn + 1), 0);
    boundaries();
    ComplexProfileArgs p;
    p.BNDRY = view(bndry, 60), p.BDYNOD = view(bdynod), p.ELMCON = view(elmcon);
    p.NUMEL = ne, p.EQN = view(eqn), p.DIAG = view(diag), p.NUMNP = nn;
    p.NUMBDY = int(bodyFirst.size());
    ZCOLHT(p);
    InductionFieldArgs a;
    a.RZ = view(rz, 2), a.OBJREC = view(objrec, kObjWords), a.NODTMP = view(tn);
    a.MATREC = view(matrec, kMatWords), a.TABDAT = view(tabdat);
    a.ELMCON = view(elmcon), a.ELMMAT = view(elmmat), a.OBJTBL = view(objtbl, 20);
    a.TABDIR = view(tabdir), a.INFFLG = view(inf), a.EQNNUM = view(eqn), a.SKYDIA = view(diag);
    a.ZELABS = view(zelabs), a.ZELELM = view(zelelm), a.HABS = view(habs), a.ZMAG = view(zmag, 2);
    a.BNDRY = view(bndry, 60), a.BDYNOD = view(bdynod), a.CNPAIR = view(cnpair);
    a.NIFREC = int(cnpair.size() / 7), a.NUMBDY = int(bodyFirst.size());
    a.NUMNP = nn, a.NUMEL = ne, a.NUMOBJ = no, a.IGEOTP = 1, a.AMU0 = kMu0, a.EPS0 = kEps0;
    PTYI.reserveObjects(no);
    for (int k = 1; k <= no; ++k) {
      const bool isCoil = objrec[std::size_t(kObjWords * (k - 1) + orec::frequency - 1)] != 0.0;
      INDFLG[std::size_t(k - 1)] = isCoil ? kCoil : kConductor;
    }
    return a;
  }
};

// Power per length of the billet [0, R] (nw elements) from the nodal moduli of the strip.
inline double powerPerLength(const Strip& s, int nw, double rho) {
  double p = 0.0;
  for (int e = 0; e < nw; ++e)
    for (double g : {-kInductionGauss, kInductionGauss}) {
      const double r0 = s.r[std::size_t(e)], r1 = s.r[std::size_t(e + 1)];
      const double t = (1.0 + g) / 2.0, r = r0 + t * (r1 - r0);
      const double u =
          (1.0 - t) * s.zelabs[std::size_t(2 * e)] + t * s.zelabs[std::size_t(2 * e + 2)];
      p += u * u / (2.0 * rho) * 2.0 * M_PI * r * (r1 - r0) / 2.0;
    }
  return p;
}

// The object table (20 words per object) of a conductor of elements 1..e1 and a coil of
// elements e1 + 1..ne sharing the nodes 1..nn, both in the temperature solution.
inline std::vector<std::int32_t> conductorAndCoilTable(int nn, int e1, int ne) {
  std::vector<std::int32_t> t(40, 0);
  for (int k = 0; k < 2; ++k) {
    t[std::size_t(20 * k + kObjState - 1)] = 1;
    t[std::size_t(20 * k + kObjType - 1)] = kPlastic;
    t[std::size_t(20 * k + kObjThermal - 1)] = 1;
    t[std::size_t(20 * k + kObjFirstNode - 1)] = 1;
    t[std::size_t(20 * k + kObjLastNode - 1)] = nn;
  }
  t[kObjFirstElem - 1] = 1, t[kObjLastElem - 1] = e1;
  t[20 + kObjFirstElem - 1] = e1 + 1, t[20 + kObjLastElem - 1] = ne;
  return t;
}

// A single current loop in free space: a coil of one square element (side d) at radius
// a = 5 d in a grid of air r in [0, L], z in [-L, L] (L = 6 a), optionally closed by a layer of
// infinite elements along the outer edges (each marked node twice as far from the origin as
// its inner node; the marked nodes are there without the layer too, unless `marked` is off). The
// grid's outer path (bottom outward, right side up, top inward) and, as a closed boundary loop,
// that path followed by the axis back down to its start.
struct CurrentLoopModel {
  static constexpr int na = 5, nr = 6 * na, nz = 12 * na, ci = na, cj = nz / 2;
  static constexpr double d = 0.01, a = na * d, L = nr * d, f = 50.0, Jc = 1e6, I = Jc * d * d;
  std::vector<double> rz, tn, matrec, tabdat{0.0}, objrec, zelabs, habs, zmag, bndry;
  std::vector<std::int32_t> elmcon, inf, elmmat, objtbl, tabdir{1, 0, 2}, nodord, eqn, diag;
  std::vector<std::int32_t> bdynod{0}, path;
  std::vector<Zval> zelelm;
  int grid = 0;

  static int node(int i, int j) { return i * (nz + 1) + j + 1; }

  explicit CurrentLoopModel(bool layer, bool marked = true) {
    for (int i = 0; i <= nr; ++i)
      for (int j = 0; j <= nz; ++j) rz.insert(rz.end(), {i * d, -L + j * d});
    for (int i = 0; i < nr; ++i)
      for (int j = 0; j < nz; ++j)
        if (i != ci || j != cj)
          elmcon.insert(elmcon.end(),
                        {node(i, j), node(i + 1, j), node(i + 1, j + 1), node(i, j + 1)});
    for (int i = 0; i <= nr; ++i) path.push_back(node(i, 0));
    for (int j = 1; j <= nz; ++j) path.push_back(node(nr, j));
    for (int i = nr - 1; i >= 0; --i) path.push_back(node(i, nz));
    grid = int(rz.size() / 2);
    for (std::size_t p = 0; marked && p < path.size(); ++p) {
      const int n = path[p];
      rz.insert(rz.end(), {2.0 * rz[std::size_t(2 * n - 2)], 2.0 * rz[std::size_t(2 * n - 1)]});
    }
    const int air = int(elmcon.size() / 4);
    for (std::size_t p = 0; layer && p + 1 < path.size(); ++p) {
      const int mp = grid + int(p) + 1, mq = mp + 1;
      elmcon.insert(elmcon.end(), {mp, mq, path[p + 1], path[p]});
    }
    const int ne0 = int(elmcon.size() / 4);
    inf.assign(std::size_t(ne0), 0);
    for (int e = air; e < ne0; ++e) inf[std::size_t(e)] = 1;
    elmcon.insert(elmcon.end(),
                  {node(ci, cj), node(ci + 1, cj), node(ci + 1, cj + 1), node(ci, cj + 1)});
    inf.push_back(0);
    const int ne = ne0 + 1, nn = int(rz.size() / 2);
    tn.assign(std::size_t(nn), 20.0), matrec.assign(kMatWords, 0.0);
    matrec[52] = 1e20, matrec[101] = 1.0, matrec[103] = 1.0;
    objrec.assign(2 * kObjWords, 0.0), zelabs.assign(std::size_t(nn), 0.0);
    habs.assign(std::size_t(ne), 0.0), zmag.assign(std::size_t(2 * ne), 0.0);
    bndry.assign(60, 0.0);
    objrec[kObjWords + orec::frequency - 1] = f;
    objrec[kObjWords + orec::heatingSource - 1] = Jc;
    elmmat.assign(std::size_t(ne), 1), objtbl = conductorAndCoilTable(nn, ne0, ne);
    eqn.assign(std::size_t(nn), 0), diag.assign(std::size_t(nn) + 1, 0);
    for (int n = 1; n <= nn; ++n) nodord.push_back(n);
    zelelm.assign(std::size_t(ne), 0.0);
  }

  // The outer path and the axis as the one boundary loop of BNDRY and BDYNOD.
  void closeBoundaryLoop() {
    bdynod = path;
    for (int j = nz - 1; j >= 0; --j) bdynod.push_back(node(0, j));
    bndry[2] = double(bdynod.size()), bndry[3] = 1.0;
  }

  InductionFieldArgs args() {
    InductionFieldArgs x;
    x.RZ = view(rz, 2), x.OBJREC = view(objrec, kObjWords), x.NODTMP = view(tn);
    x.MATREC = view(matrec, kMatWords), x.TABDAT = view(tabdat), x.BNDRY = view(bndry, 60);
    x.ELMCON = view(elmcon), x.ELMMAT = view(elmmat), x.OBJTBL = view(objtbl, 20);
    x.TABDIR = view(tabdir), x.BDYNOD = view(bdynod), x.INFFLG = view(inf);
    x.NODORD = view(nodord), x.EQNNUM = view(eqn), x.SKYDIA = view(diag);
    x.ZELABS = view(zelabs), x.ZELELM = view(zelelm), x.HABS = view(habs);
    x.ZMAG = view(zmag, 2);
    x.NUMNP = int(tn.size()), x.NUMEL = int(elmmat.size()), x.NUMOBJ = 2, x.IGEOTP = 1;
    x.NUMBDY = bndry[2] > 0.0 ? 1 : 0;
    x.AMU0 = kMu0, x.EPS0 = kEps0;
    PTYI.reserveObjects(2);
    INDFLG[0] = kConductor, INDFLG[1] = kCoil;
    return x;
  }

  // The closed form of a thin loop through the coil's centre, mu0 I / (pi k) sqrt(a / r)
  // ((1 - k^2 / 2) K(k) - E(k)), k^2 = 4 a r / ((a + r)^2 + z^2).
  static double closedForm(double r, double z) {
    const double ac = a + d / 2.0, zc = d / 2.0;
    const double k2 = 4.0 * ac * r / ((ac + r) * (ac + r) + (z - zc) * (z - zc)), k = std::sqrt(k2);
    return kMu0 * I / (M_PI * k) * std::sqrt(ac / r) *
           ((1.0 - k2 / 2.0) * std::comp_ellint_1(k) - std::comp_ellint_2(k));
  }
};

// The shared induction state cleared for a fresh run.
inline void resetInductionState() {
  PTYI = {};
  EMPRW = {};
  DBGW = {};
  STOPC = {};
  ZELFRQ.clear();
  inductionFirstSolution = true;
  unpoweredCoil = 0;
}

}  // namespace kal::test
