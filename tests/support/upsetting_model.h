// An in-memory upsetting model for the velocity iterations, without a database: a block
// of nx x ny elements (a cylinder of radius W in axisymmetric runs) of one plastic object
// with flow stress K rate^m, its bottom held axially, its top moving down at V, the axis
// (x = 0) held radially and no friction. The frictionless field is homogeneous, so the
// answer is known: effective strain rate V/H (axisymmetric) or (2/sqrt 3) V/H (plane
// strain), axial force R^2 sigma / 2 per radian, plane-strain pressure (2/sqrt 3) sigma.
//
// Prescribed velocities are imposed by penalty (100 x the interface penalty number), so
// the stored reactions carry a relative error of about 0.5 x (volumetric penalty) /
// (boundary penalty) on top of the iteration error: the defaults keep that ratio at 1e-6.
//
// The equations are numbered through the engine's own set-up of an increment (node
// renumbering for profile reduction when numberEquations(1) asks for it, equation
// numbering, column heights, solver vector).
//
// Used by the unit tests of the iterations and solvers and by the upsetting benchmark.
#pragma once
#include <cmath>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "fem2d/common/blocks.h"
#include "fem2d/common/die_blocks.h"
#include "fem2d/common/driver_blocks.h"
#include "fem2d/common/items.h"
#include "fem2d/common/object_table.h"
#include "fem2d/common/solver_blocks.h"
#include "fem2d/common/step_arrays.h"
#include "fem2d/driver/increment_steps.h"
#include "fem2d/driver/step_setup.h"
#include "fem2d/driver/step_start.h"
#include "fem2d/element/blocks.h"
#include "fem2d/element/object_table.h"
#include "fem2d/iteration/bfgs.h"
#include "fem2d/iteration/damping.h"
#include "fem2d/iteration/iterations.h"
#include "fem2d/iteration/newton.h"
#include "fem2d/iteration/norms.h"
#include "fem2d/material/blocks.h"

namespace kal::test {

struct UpsetSetup {
  int nx = 3, ny = 3;
  double W = 1.0, H = 1.0, V = 0.1;
  int igeo = 1;                    // 1 axisymmetric, 2 plane strain
  double K = 100.0, m = 0.1;       // flow stress K rate^m (material model 1)
  double epslim = 1e-4;            // limiting strain rate (object word 3)
  double volPenalty = 1e8;         // volumetric penalty (object word 4)
  double interfacePenalty = 1e12;  // interface penalty number (prescribed velocities: x 100)
  double tolvel = 1e-6, tolfrc = 1e-5;
  int maxitr = 150;
  double dt = 0.001;
  // Start from the homogeneous field scaled by this factor (0: all velocities zero except
  // the prescribed ones, as at the first step of a run).
  double startField = 0.0;
  int ndmg = 1;  // words of the damage record of an element (real item 39)
};
// Owns the work arrays of the model and points the engine's item directories at them.
// One model is live at a time (the directories and blocks are global).
struct UpsetModel {
  UpsetSetup s;
  int numnp = 0, numel = 0;
  std::vector<double> rw, rs, ip, ips;
  std::vector<std::int32_t> iw, is;
  StepArrays A;

  explicit UpsetModel(const UpsetSetup& setup) : s(setup) {
    const int nx = s.nx, ny = s.ny;
    numnp = (nx + 1) * (ny + 1);
    numel = nx * ny;
    const int nv = 2 * numnp;
    // Real items: (size, row length).
    const std::map<item::RealItem, std::pair<int, int>> ri = {
        {item::TABDAT, {1, 1}},         {item::MATREC, {160, 160}},
        {item::TRNREC, {1, 1}},         {item::RUNCTR, {80, 1}},
        {item::OBJREC, {100, 100}},     {item::RZ, {nv, 2}},
        {item::NODBCV, {nv, 2}},        {item::URZ, {nv, 2}},
        {item::NODPRF, {nv, 1}},        {item::NODFRC, {nv, 2}},
        {item::NODANG, {numnp, 1}},     {item::NODTMP, {numnp, 1}},
        {item::NODST2, {numnp, 1}},     {item::ELMSTS, {4 * numel, 4}},
        {item::ELMSRC, {4 * numel, 4}}, {item::EFSTRS, {numel, 1}},
        {item::EPSRAT, {numel, 1}},     {item::EFEPS, {numel, 1}},
        {item::RELDEN, {numel, 1}},     {item::DAMAGE, {s.ndmg * numel, s.ndmg}},
        {item::NODDTM, {numnp, 1}}};
    const std::map<item::IntItem, std::pair<int, int>> ii = {
        {item::TABDIR, {2, 2}},     {item::OBJTBL, {20, 20}}, {item::ELMCON, {4 * numel, 4}},
        {item::ELMMAT, {numel, 1}}, {item::NODCOD, {nv, 2}},  {item::NODTBL, {nv, 2}}};
    ADS1 = {};
    ADS2 = {};
    int pos = 1;
    for (const auto& [k, sz] : ri) {
      itemStart(k) = pos;
      rowLength(k) = sz.second;
      pos += sz.first;
    }
    rw.assign(static_cast<std::size_t>(pos), 0.0);
    // Scratch reals: 131 (second load vector, zero), 132 (previous nodal forces), 137 and
    // 138 (last correction and saved residual of the Newton-Raphson iteration).
    const item::RealItem scratch[4] = {item::NODPF2, item::FRCPRV, item::DULAST, item::RHSSAV};
    for (int k = 0; k < 4; ++k) {
      itemStart(scratch[k]) = 1 + k * nv;
      rowLength(scratch[k]) = 1;
    }
    rs.assign(static_cast<std::size_t>(4 * nv), 0.0);
    pos = 1;
    for (const auto& [k, sz] : ii) {
      itemStart(k) = pos;
      rowLength(k) = sz.second;
      pos += sz.first;
    }
    iw.assign(static_cast<std::size_t>(pos), 0);
    // Scratch integers: 64 EQNNUM, 65 SKYDIA, 63 NODORD (node order of the numbering).
    itemStart(item::EQNNUM) = 1;
    itemStart(item::SKYDIA) = 1 + nv;
    itemStart(item::NODORD) = 2 + 2 * nv;
    rowLength(item::NODORD) = rowLength(item::EQNNUM) = rowLength(item::SKYDIA) = 1;
    is.assign(static_cast<std::size_t>(2 * nv + 1 + numnp), 0);
    WORK = {};
    WORK.RWORK = rw.data();
    WORK.nRWORK = static_cast<std::int64_t>(rw.size());
    WORK.IWORK = iw.data();
    WORK.nIWORK = static_cast<std::int64_t>(iw.size());
    WORK.RSCR = rs.data();
    WORK.nRSCR = static_cast<std::int64_t>(rs.size());
    WORK.ISCR = is.data();
    WORK.nISCR = static_cast<std::int64_t>(is.size());

    RSCE = {};
    RSCE.NUMNP() = numnp;
    RSCE.NUMEL() = numel;
    RSCE.NUMOBJ() = 1;
    RSCE.NUMBDY() = 0;
    rowLength(item::URZ) = 2;
    GETP = {};
    GETP.IGEOTP = s.igeo;
    STPLP = {};
    STPLP.NSTR = 4;
    SOLD = {};
    SOLD.MAXITR = s.maxitr;
    SOLD.MSOLVR = 0;
    SOLCTL = {};
    SOLCTL.TOLVEL() = s.tolvel;
    SOLCTL.TOLFRC() = s.tolfrc;
    SOLCTL.PENVAL() = s.interfacePenalty;
    DMPCTL = {};
    DMPCTL.DMPMOD = 0;
    DMPDAT = {};
    SSTU = {};
    SSTU.DTSTEP(1) = s.dt;
    RVPW = {};
    MATCUR = {};
    PTYP = {};
    PHSMTR = {};
    FLWSTA = {};
    FLWSNS = {};
    OPTIM1 = {};
    ITRW = {};
    RIGFLG = {};
    OBJFLG.reset(1);
    CNEQ = {};
    IFNM = {};
    SPRW = {};
    NRWD = {};
    DITR = {};
    LPSW = {};
    DBGW = {};
    ARCL = {};
    BFGRUN = {};

    View<double> MAT = ritem(item::MATREC);
    MAT(12) = 1;
    MAT(13) = s.K;
    MAT(14) = 0.0;
    MAT(15) = s.m;
    MAT(16) = 0.0;
    ritem(item::RUNCTR)(11) = s.interfacePenalty;
    View<double> OREC = ritem(item::OBJREC);
    OREC(3) = s.epslim;
    OREC(4) = s.volPenalty;
    iitem(item::TABDIR)(1) = 1;
    iitem(item::TABDIR)(2) = 1;
    View<std::int32_t> OT = iitem(item::OBJTBL);
    objWord(OT, 1, kObjState) = 1;
    objWord(OT, 1, kObjType) = kPlastic;
    objWord(OT, 1, kObjFirstNode) = 1;
    objWord(OT, 1, kObjLastNode) = numnp;
    objWord(OT, 1, kObjFirstElem) = 1;
    objWord(OT, 1, kObjLastElem) = numel;
    View<double> RZ = ritem(item::RZ), URZ = ritem(item::URZ), REL = ritem(item::RELDEN);
    View<std::int32_t> CON = iitem(item::ELMCON), MATN = iitem(item::ELMMAT),
                       COD = iitem(item::NODCOD);
    const double axial = s.V / s.H;
    const double radial = s.igeo == 1 ? 0.5 * axial : axial;
    for (int j = 0; j <= ny; ++j)
      for (int i = 0; i <= nx; ++i) {
        const int n = node(i, j);
        RZ(1, n) = s.W * i / nx;
        RZ(2, n) = s.H * j / ny;
        URZ(2 * n - 1) = s.startField * radial * RZ(1, n);
        URZ(2 * n) = -s.startField * axial * RZ(2, n);
        if (i == 0) {
          COD(2 * n - 1) = 1;
          URZ(2 * n - 1) = 0.0;
        }
        if (j == 0) {
          COD(2 * n) = 1;
          URZ(2 * n) = 0.0;
        }
        if (j == ny) {
          COD(2 * n) = 1;
          URZ(2 * n) = -s.V;
        }
      }
    int e = 0;
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i) {
        ++e;
        CON(4 * e - 3) = node(i, j);
        CON(4 * e - 2) = node(i + 1, j);
        CON(4 * e - 1) = node(i + 1, j + 1);
        CON(4 * e) = node(i, j + 1);
        MATN(e) = 1;
        REL(e) = 1.0;
      }
    ip.assign(static_cast<std::size_t>(4 * numel), 0.0);
    ips.assign(static_cast<std::size_t>(16 * numel), 0.0);
    A = StepArrays{};
    A.SA_IP1 = View<double>(ip.data(), 4, 4 * numel);
    A.SA_IPS1 = View<double>(ips.data(), 4, 16 * numel);
    A.RWORK = View<double>(rw.data(), 1, static_cast<std::int64_t>(rw.size()));
    A.IWORK = View<std::int32_t>(iw.data(), 1, static_cast<std::int64_t>(iw.size()));
    // Every slot has an equation (prescribed ones are held by penalty): in node order.
    numberEquations(0);
  }

  // Numbers the equations by the increment's own set-up: the node order by profile
  // reduction (renumber 1) or the given order (0), the equations in that order, the
  // column heights and the solver vector (SOLLAY, A.SOLWRK).
  void numberEquations(int renumber) {
    const std::int32_t saved = STPTM.IPRFRD;
    STPTM.IPRFRD = renumber;
    equationSetup(A);
    STPTM.IPRFRD = saved;
  }

  int node(int i, int j) const { return j * (s.nx + 1) + i + 1; }

  // The top held radially as well (sticking top): the flow barrels.
  void holdTopRadially() const {
    View<std::int32_t> COD = iitem(item::NODCOD);
    for (int i = 0; i <= s.nx; ++i) COD(2 * node(i, s.ny) - 1) = 1;
  }

  // Analytic effective strain rate and flow stress of the homogeneous field.
  double rate() const { return (s.igeo == 1 ? 1.0 : 1.1547005383792515) * s.V / s.H; }
  double sigma() const { return s.K * std::pow(rate(), s.m); }

  // Sum of the stored axial nodal forces over the top nodes (per radian in axisymmetric
  // runs, per unit thickness in plane strain).
  double topForce() const {
    double f = 0.0;
    for (int i = 0; i <= s.nx; ++i) f += ritem(item::NODFRC)(2 * node(i, s.ny));
    return f;
  }
  // Analytic top force: -R^2 sigma / 2 per radian, or -(2/sqrt 3) sigma W.
  double analyticTopForce() const {
    return s.igeo == 1 ? -0.5 * s.W * s.W * sigma() : -1.1547005383792515 * sigma() * s.W;
  }
};

}  // namespace kal::test
