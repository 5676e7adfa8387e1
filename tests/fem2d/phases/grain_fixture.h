// A small model for the grain-size, microstructure and carbon routines: NM materials of 170
// words, the pair records, the table store (tables numbered in the order they are added),
// one object of `ne` elements in a row of unit squares (nodes 1..2 ne + 2, bottom row first)
// and the per-element and per-node arrays of the routines.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "fem2d/common/blocks.h"
#include "fem2d/common/view.h"
#include "fem2d/material/blocks.h"
#include "fem2d/phases/grain_size.h"
#include "fem2d/phases/microstructure.h"
#include "tests/support/table_store.h"

namespace kal::test {

// Owns every array a grain-size or microstructure routine reads or writes, and hands them over as
// views. A test sets material words, tables and row lengths, calls rows() to size the state
// arrays, fills in starting values, then passes sizeArgs() or args() to the routine. Results come
// back in the same vectors, so state() and size() read them directly. The accessors take 1-based
// numbers, as the routines do. Views point into the vectors, so a fresh argument set is needed
// after any vector is resized.
struct GrainModel {
  static constexpr int kMatWords = 170, kPairWords = 60;
  int NM, ne, nn;
  std::vector<double> mat, trn, tab, objrec, T, rate, eps, sig, vf, inc;
  std::vector<double> grn, prt, nodusv, elmusv;
  std::vector<std::int32_t> dir, con, elm, obj;
  std::vector<std::vector<double>> tables;
  int grnRow = 16, prtRow = 1, incRow = 2, nodRow = 75, elmRow = 4;
  std::string title;

  GrainModel(int nm, int elements) : NM(nm), ne(elements), nn(2 * elements + 2) {
    mat.assign(static_cast<std::size_t>(kMatWords * NM), 0.0);
    for (int m = 1; m <= NM; ++m) word(m, 1) = m;
    trn.assign(static_cast<std::size_t>(kPairWords * NM * NM), 0.0);
    objrec.assign(100, 0.0);
    obj.assign(20, 0);
    // Word 1 marks the object active; words 5 and 6 are its first and last node, words 7 and 8 its
    // first and last element.
    obj[0] = 1, obj[3] = 1, obj[4] = 1, obj[5] = nn, obj[6] = 1, obj[7] = ne;
    for (int e = 1; e <= ne; ++e) {
      // Corners (counter-clockwise): bottom e, e + 1, top e + 1, e.
      const int b = e, t = ne + 1 + e;
      con.insert(con.end(), {b, b + 1, t + 1, t});
      elm.push_back(1);
    }
    T.assign(static_cast<std::size_t>(nn), 20.0);
    rate.assign(static_cast<std::size_t>(ne), 0.0);
    eps = sig = rate;
    vf.assign(static_cast<std::size_t>(NM * ne), 0.0);
    // These blocks are global: constructing a model resets them for every model, and the counts
    // stay those of the one built last. A test that adds objects must raise NUMOBJ here as well as
    // lengthen obj.
    RSCE = {};
    RSCE.NMSZLS() = NM;
    RSCE.NUMEL() = ne;
    RSCE.NUMNP() = nn;
    RSCE.NUMOBJ() = 1;
    GRNDAT = {};
    PHSMTR = {};
    MATCUR = {};
  }
  double& word(int m, int w) { return mat[static_cast<std::size_t>(kMatWords * (m - 1) + w - 1)]; }
  // The first index runs fastest: with NM = 3, pair (2, 3) is record 2 * 3 + 2 = 8.
  double& pair(int i, int j, int w) {
    return trn[static_cast<std::size_t>(kPairWords * ((j - 1) * NM + i - 1) + w - 1)];
  }
  // Returns the 1-based number that material and pair words store as a reference. Later edits to
  // tables take effect at the next argument call, which rebuilds the store.
  int addTable(const std::vector<double>& v) {
    tables.push_back(v);
    return static_cast<int>(tables.size());
  }
  // Material 1 a mixture of the given phases.
  void mixture(const std::vector<double>& phases) {
    word(1, 94) = double(phases.size());
    word(1, 95) = addTable(phases);
  }
  double& fraction(int m, int e = 1) { return vf[static_cast<std::size_t>(NM * (e - 1) + m - 1)]; }
  // Allocates the state rows (call after choosing the row lengths).
  void rows() {
    // A state row belongs to a node in some models and to an element in others, so the larger
    // count serves both: one element has four nodes and gets four rows.
    grn.assign(static_cast<std::size_t>(grnRow * std::max(ne, nn)), 0.0);
    prt.assign(static_cast<std::size_t>(prtRow * ne), 0.0);
    inc.assign(static_cast<std::size_t>(incRow * ne), 0.0);
    nodusv.assign(static_cast<std::size_t>(nodRow * nn), 0.0);
    elmusv.assign(static_cast<std::size_t>(elmRow * ne), 0.0);
  }
  double& state(int w, int r = 1) {
    return grn[static_cast<std::size_t>(grnRow * (r - 1) + w - 1)];
  }
  double& size(int w, int e = 1) { return prt[static_cast<std::size_t>(prtRow * (e - 1) + w - 1)]; }

  // Has to run before common(), because rebuilding may move the storage that the table views point
  // to.
  void store() { tableStore(tables, tab, dir); }
  GrainSizeArgs sizeArgs(double dt) {
    store();
    GrainSizeArgs a;
    a.PRTRAD = View<double>(prt.data(), prtRow, static_cast<std::int64_t>(prt.size()));
    common(a.MATREC, a.OBJREC, a.TRNREC, a.TABDAT, a.TABDIR);
    a.NODTMP = v(T), a.EPSRAT = v(rate);
    a.VFRACT = View<double>(vf.data(), NM, static_cast<std::int64_t>(vf.size()));
    a.TRNINC = View<double>(inc.data(), incRow, static_cast<std::int64_t>(inc.size()));
    a.ELMCON = iv(con), a.OBJTBL = iv(obj), a.ELMMAT = iv(elm);
    // Counted from the 20-word object rows, so 40 words give two objects.
    a.NUMOBJ = static_cast<std::int32_t>(obj.size() / 20), a.NMSZLS = NM, a.dt = dt;
    return a;
  }
  MicrostructureArgs args(double dt) {
    store();
    MicrostructureArgs a;
    a.GRNSTA = View<double>(grn.data(), grnRow, static_cast<std::int64_t>(grn.size()));
    common(a.MATREC, a.OBJREC, a.TRNREC, a.TABDAT, a.TABDIR);
    a.NODTMP = v(T), a.EFEPS = v(eps), a.EPSRAT = v(rate), a.EFSTRS = v(sig);
    a.PRTRAD = View<double>(prt.data(), prtRow, static_cast<std::int64_t>(prt.size()));
    a.VFRACT = View<double>(vf.data(), NM, static_cast<std::int64_t>(vf.size()));
    a.NODUSV = View<double>(nodusv.data(), nodRow, static_cast<std::int64_t>(nodusv.size()));
    a.ELMUSV = View<double>(elmusv.data(), elmRow, static_cast<std::int64_t>(elmusv.size()));
    a.ELMCON = iv(con), a.OBJTBL = iv(obj), a.ELMMAT = iv(elm);
    a.NUMOBJ = static_cast<std::int32_t>(obj.size() / 20), a.NUMEL = ne, a.NMSZLS = NM;
    a.IUNITS = 1, a.dt = dt;
    a.title = title;
    return a;
  }

 private:
  // Fills the five views that both argument structs share, through references because the structs
  // are unrelated types.
  void common(View<double>& MATREC, View<double>& OBJREC, View<double>& TRNREC,
              View<double>& TABDAT, View<std::int32_t>& TABDIR) {
    MATREC = View<double>(mat.data(), kMatWords, static_cast<std::int64_t>(mat.size()));
    // Each object takes 100 words, so a second object needs objrec lengthened to 200.
    OBJREC = View<double>(objrec.data(), 100, static_cast<std::int64_t>(objrec.size()));
    TRNREC = View<double>(trn.data(), kPairWords, static_cast<std::int64_t>(trn.size()));
    TABDAT = v(tab);
    TABDIR = iv(dir);
  }
  static View<double> v(std::vector<double>& x) {
    return View<double>(x.data(), 1, static_cast<std::int64_t>(x.size()));
  }
  static View<std::int32_t> iv(std::vector<std::int32_t>& x) {
    return View<std::int32_t>(x.data(), 1, static_cast<std::int64_t>(x.size()));
  }
};

}  // namespace kal::test
