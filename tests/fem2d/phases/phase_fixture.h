// A one-element model of a mixture material for the transformation managers and their
// kinetics: material 1 lists phases 2..NM, every ordered pair has a record of 40 words, the
// tables are numbered in the order they are added (table 1 is the phase list).
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "fem2d/common/blocks.h"
#include "fem2d/common/control_blocks.h"
#include "fem2d/common/solidification_blocks.h"
#include "fem2d/common/view.h"
#include "fem2d/material/blocks.h"
#include "fem2d/phases/first_manager.h"
#include "fem2d/phases/kinetics.h"
#include "tests/support/table_store.h"

namespace kal::test {

struct PhaseFixture {
  static constexpr int kMatWords = 170, kPairWords = 40, kTrnRow = 4;
  int NM;
  std::vector<double> mat, trn, tab;
  std::vector<std::int32_t> dir, con{1, 2, 3, 4}, elm{1}, obj = std::vector<std::int32_t>(20, 0);
  std::vector<std::vector<double>> tables;
  std::vector<double> T = std::vector<double>(4, 0.0), DT = std::vector<double>(4, 0.0);
  std::vector<double> vf, ref, grn, inc = std::vector<double>(kTrnRow, 0.0),
                                    sta = std::vector<double>(kTrnRow, 0.0);
  std::vector<double> se{0.0}, sm{0.0}, eps{0.0}, radius{5.0};

  explicit PhaseFixture(int nm) : NM(nm) {
    mat.assign(static_cast<std::size_t>(kMatWords * NM), 0.0);
    trn.assign(static_cast<std::size_t>(kPairWords * NM * NM), 0.0);
    vf.assign(static_cast<std::size_t>(NM), 0.0);
    ref = vf, grn = vf;
    mat[93] = NM - 1, mat[94] = 1;
    std::vector<double> list;
    for (int p = 2; p <= NM; ++p) list.push_back(p);
    tables.push_back(list);
    obj[0] = 1, obj[6] = 1, obj[7] = 1;
    RSCE = {};
    RSCE.NMSZLS() = NM;
    MODEPR = {};
    SOLID = {};
    PHSKIN = {};
    ADS2.IUNITS = 1;
  }
  // Record word w (1-based) of the pair (i, j).
  double& word(int i, int j, int w) {
    return trn[static_cast<std::size_t>(kPairWords * ((j - 1) * NM + i - 1) + w - 1)];
  }
  // An active pair: transformation k by kinetics model `model` with its data list.
  void pair(int i, int j, int k, int model, const std::vector<double>& data, double active = 1) {
    word(i, j, 1) = active, word(i, j, 7) = model, word(i, j, 31) = k;
    word(i, j, 8) = addTable(data);
  }
  int addTable(const std::vector<double>& v) {
    tables.push_back(v);
    return static_cast<int>(tables.size());
  }
  // The element's four nodes at Tend, changed by dT over the step.
  void temperature(double Tend, double dT) {
    T.assign(4, Tend);
    DT.assign(4, dT);
  }
  PhaseStepArgs args(double t0, double dt) {
    tableStore(tables, tab, dir);
    PhaseStepArgs a;
    a.T = v(T), a.DT = v(DT);
    a.SE = v(se), a.SM = v(sm), a.EPS = v(eps);
    a.VFRACT = View<double>(vf.data(), NM, NM);
    a.TRNINC = View<double>(inc.data(), kTrnRow, kTrnRow);
    a.VFRREF = View<double>(ref.data(), NM, NM);
    a.TRNSTA = View<double>(sta.data(), kTrnRow, kTrnRow);
    a.GRNSTA = View<double>(grn.data(), NM, NM);
    a.RADIUS = v(radius);
    a.MATREC = View<double>(mat.data(), kMatWords, static_cast<std::int64_t>(mat.size()));
    a.TRNREC = View<double>(trn.data(), kPairWords, static_cast<std::int64_t>(trn.size()));
    a.TABDAT = v(tab);
    a.TABDIR = View<std::int32_t>(dir.data(), 1, static_cast<std::int64_t>(dir.size()));
    a.ELMCON = View<std::int32_t>(con.data(), 1, 4);
    a.OBJTBL = View<std::int32_t>(obj.data(), 1, 20);
    a.ELMMAT = View<std::int32_t>(elm.data(), 1, 1);
    a.NUMOBJ = 1, a.NMSZLS = NM, a.IPHASE = 1;
    a.t0 = t0, a.dt = dt;
    return a;
  }
  double& F(int m) { return vf[static_cast<std::size_t>(m - 1)]; }
  double& R(int m) { return ref[static_cast<std::size_t>(m - 1)]; }
  double& S(int k) { return sta[static_cast<std::size_t>(k - 1)]; }
  double& moved(int k) { return inc[static_cast<std::size_t>(k - 1)]; }

 private:
  static View<double> v(std::vector<double>& x) {
    return View<double>(x.data(), 1, static_cast<std::int64_t>(x.size()));
  }
};

}  // namespace kal::test
