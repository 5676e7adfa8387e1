// A strip of axisymmetric induction elements along r, the fixture of the induction tests,
// and the Bessel functions of the long-cylinder solution.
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

namespace kal::test {

constexpr double kMu0 = 4e-7 * M_PI, kEps0 = 8.854187817e-12;
constexpr int kMatWords = 170, kObjWords = 86;

template <class T>
View<T> view(std::vector<T>& v, std::int64_t ld = 1) {
  return View<T>(v.data(), ld, static_cast<std::int64_t>(v.size()));
}

// J0 and J1 of a complex argument by their power series (|z| up to about 30).
inline Zval besselJ(int n, Zval z) {
  Zval term = n == 0 ? Zval(1.0) : z / 2.0, sum = term;
  for (int m = 1; m < 200; ++m) {
    term *= -(z * z / 4.0) / double(m * (m + n));
    sum += term;
    if (std::abs(term) < 1e-18 * std::abs(sum)) break;
  }
  return sum;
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

// The shared induction state cleared for a fresh run.
inline void resetInductionState() {
  PTYI = {};
  EMPRW = {};
  DBGW = {};
  STOPC = {};
  ZELFRQ.clear();
  inductionFirstSolution = true;
}

}  // namespace kal::test
