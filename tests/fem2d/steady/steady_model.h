// An in-memory model for the steady temperature step: one meshed object over a grid of
// 4-node elements (tests/fem2d/steady/mesh_support.h) with one closed boundary record,
// constant conductivity k and volumetric heat capacity rc, a uniform velocity field and the
// words of a plane-strain machining run. Temperatures and their codes are set per node; the
// steady system is numbered by the engine's own set-up.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "fem2d/common/blocks.h"
#include "fem2d/common/control_blocks.h"
#include "fem2d/common/database_blocks.h"
#include "fem2d/common/die_words.h"
#include "fem2d/common/items.h"
#include "fem2d/common/object_table.h"
#include "fem2d/common/solver_blocks.h"
#include "fem2d/common/steady_blocks.h"
#include "fem2d/material/blocks.h"
#include "fem2d/steady/steady_temperature.h"
#include "fem2d/thermal/blocks.h"
#include "tests/fem2d/steady/mesh_support.h"
#include "tests/support/item_run.h"

namespace kal::test {

struct SteadyModel {
  static constexpr int kMatWords = 170, kObjWords = 100, kBndWords = 71;
  GridMesh mesh;
  std::unique_ptr<ItemRun> run;
  SteadyRun steady;
  SteadySystem S;

  // nx x ny elements over w x h (interior nodes shaken by `shake`), object type `type`,
  // conductivity k, capacity rc, velocity (vx, vy) at every node.
  SteadyModel(int nx, int ny, double w, double h, double k, double rc, double vx, double vy,
              int type = 2, double shake = 0.0)
      : mesh(nx, ny, w, h, shake, 5) {
    const int nn = mesh.nodes(), ne = mesh.elements(), nb = 2 * (nx + ny) + 1;
    run = std::make_unique<ItemRun>(
        std::map<item::RealItem, std::pair<int, int>>{{item::TABDAT, {2, 1}},
                                                      {item::MATREC, {kMatWords, kMatWords}},
                                                      {item::OBJREC, {kObjWords, kObjWords}},
                                                      {item::BNDRY, {kBndWords, kBndWords}},
                                                      {item::IFPAIR, {1, 1}},
                                                      {item::RZ, {2 * nn, 2}},
                                                      {item::URZ, {2 * nn, 2}},
                                                      {item::NODTMP, {nn, 1}},
                                                      {item::NODHGN, {nn, 1}},
                                                      {item::EFSTRS, {ne, 1}},
                                                      {item::EPSRAT, {ne, 1}},
                                                      {item::NODDTM, {nn, 1}}},
        std::map<item::IntItem, std::pair<int, int>>{{item::TABDIR, {2, 1}},
                                                     {item::OBJTBL, {kObjRowLength, 20}},
                                                     {item::BNDNOD, {nb, 1}},
                                                     {item::ELMCON, {4 * ne, 4}},
                                                     {item::ELMMAT, {ne, 1}},
                                                     {item::NODCOD, {2 * nn, 2}},
                                                     {item::NODHCD, {nn, 1}},
                                                     {item::BNDSEG, {nb, 1}}});
    resetWords();
    RSCE.NUMNP() = nn, RSCE.NUMEL() = ne, RSCE.NUMOBJ() = 1, RSCE.NUMBDY() = 1;
    for (std::size_t i = 0; i < mesh.xy.size(); ++i)
      run->r(item::RZ, std::int64_t(i) + 1) = mesh.xy[i];
    for (int n = 1; n <= nn; ++n) velocity(n, vx, vy);
    for (std::size_t i = 0; i < mesh.con.size(); ++i)
      run->i(item::ELMCON, std::int64_t(i) + 1) = mesh.con[i];
    for (int e = 1; e <= ne; ++e) run->i(item::ELMMAT, e) = 1;
    run->r(item::MATREC, 39) = k;
    run->r(item::MATREC, 41) = rc;
    View<std::int32_t> OBJTBL = iitem(item::OBJTBL);
    objWord(OBJTBL, 1, kObjState) = 1;
    objWord(OBJTBL, 1, kObjType) = type;
    objWord(OBJTBL, 1, kObjThermal) = 1;
    objWord(OBJTBL, 1, kObjFirstNode) = 1, objWord(OBJTBL, 1, kObjLastNode) = nn;
    objWord(OBJTBL, 1, kObjFirstElem) = 1, objWord(OBJTBL, 1, kObjLastElem) = ne;
    objWord(OBJTBL, 1, kObjFirstBdy) = 1, objWord(OBJTBL, 1, kObjLastBdy) = 1;
    // The closed outline, counter-clockwise from the bottom-left corner.
    std::vector<int> outline;
    for (int i = 0; i <= nx; ++i) outline.push_back(mesh.node(i, 0));
    for (int j = 1; j <= ny; ++j) outline.push_back(mesh.node(nx, j));
    for (int i = nx - 1; i >= 0; --i) outline.push_back(mesh.node(i, ny));
    for (int j = ny - 1; j >= 0; --j) outline.push_back(mesh.node(0, j));
    for (std::size_t p = 0; p < outline.size(); ++p)
      run->i(item::BNDNOD, std::int64_t(p) + 1) = outline[p];
    run->rr(item::BNDRY, dw::kind, 1) = 3.0;
    run->rr(item::BNDRY, dw::nodeCount, 1) = nb;
    run->rr(item::BNDRY, dw::firstNode, 1) = 1.0;
  }
  ~SteadyModel() { resetWords(); }

  static void resetWords() {
    RSCE = {}, SMTP = {}, GETP = {}, SOLT = {}, SOLCTL = {}, HTBC = {}, TMIT = {}, SSTU = {};
    ADS2.TIMNOW = 0.0;
    DBIS = {}, IFNM = {}, PTYT = {}, HTTM = {};
    SMTP.IPRMOD = 3;
    GETP.IGEOTP = 2;
    SOLT.ITHPRP() = 1;  // linear material data
    SOLT.words(4) = 60;
    SOLCTL.words(1) = 1.0e-12;
    HTBC.LOADED = 1;
    SSTU.DTSTEP(1) = 1.0;
  }
  void velocity(int n, double vx, double vy) {
    run->r(item::URZ, 2 * n - 1) = vx;
    run->r(item::URZ, 2 * n) = vy;
  }
  // A prescribed temperature at node n.
  void fix(int n, double T) {
    run->i(item::NODHCD, n) = 1;
    run->r(item::NODTMP, n) = T;
  }
  double T(int n) const { return ritem(item::NODTMP)(n); }
  // Edge type t on the outline segments from position p1 to p2.
  void edges(int p1, int p2, std::int32_t t) {
    for (int p = p1; p <= p2; ++p) run->i(item::BNDSEG, p) = t;
  }
  // Numbers the equations and solves one steady step.
  void solve() {
    S = SteadySystem{};
    S.sys.CNPAIR = View<std::int32_t>();
    steadySystemSetup(S);
    SSTITR(S, 1, steady);
  }
};

}  // namespace kal::test
