// Newton-Raphson and BFGS iteration of the velocity field on a small in-memory upsetting
// model (axisymmetric and plane strain, with the top held radially so that the flow is not
// homogeneous): the solution after the hand-over equals that of the direct iteration and
// the residual decays quadratically; the direct-start type swap, the clearing of free
// velocities and the right-hand-side-only assembly.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "fem2d/common/blocks.h"
#include "fem2d/common/items.h"
#include "fem2d/driver/damping.h"
#include "fem2d/driver/die_blocks.h"
#include "fem2d/driver/driver_blocks.h"
#include "fem2d/driver/step_arrays.h"
#include "fem2d/driver/step_setup.h"
#include "fem2d/element/blocks.h"
#include "fem2d/element/object_table.h"
#include "fem2d/material/blocks.h"
#include "fem2d/solver/assembly.h"
#include "fem2d/solver/bfgs.h"
#include "fem2d/solver/blocks.h"
#include "fem2d/solver/iterations.h"
#include "fem2d/solver/newton.h"
#include "fem2d/solver/norms.h"
#include "lib2d/format.h"
#include "lib2d/process.h"
#include "lib2d/units.h"

namespace kal {
namespace {

// Builds a small upsetting model in the solver's shared global blocks, runs DIRITR or CNRITR on it
// and checks the velocities, result codes and printed iteration tables. Constructing an UpsetModel
// resets those blocks and points WORK at the model's own vectors, so the newest model is the one
// the item views refer to. For that reason a reference solution is copied out before the next
// model is made, and tolerances, method and limits are set after construction. The fixture
// collects the listing in a string, from which tableAfter reads the iteration rows. The last tests
// call ITRASM, OBJSWP and NFXZRO directly.
constexpr double kK = 100.0, kM = 0.1;

// A block of nx x ny elements, width W (radius in axisymmetric runs), height H; bottom
// held axially, top moving down at V, the axis (x = 0) held radially; no friction.
struct UpsetModel {
  int nx, ny, numnp, numel;
  double W, H, V;
  // WORK keeps raw pointers into these four vectors, and A holds views of two of them. Resizing
  // one, or using the items after the model is gone, would leave dangling pointers.
  std::vector<double> rw, rs;
  std::vector<std::int32_t> iw, is;
  StepArrays A;

  // igeo is 1 for axisymmetric and 2 for plane strain. Storage and pointer tables come first,
  // because the item views used further down to fill in mesh and material find their data through
  // them.
  UpsetModel(int nx_, int ny_, double W_, double H_, double V_, int igeo)
      : nx(nx_), ny(ny_), W(W_), H(H_), V(V_) {
    numnp = (nx + 1) * (ny + 1);
    numel = nx * ny;
    const int nv = 2 * numnp;
    // Item number to length and row length. The loop below lays the items end to end from position
    // 1 in key order: item 1 has length 1, so item 2 starts at 2, and its 160 words put item 3 at
    // 162 and item 4 at 163.
    std::map<int, std::pair<int, int>> ri = {
        {1, {1, 1}},  {2, {160, 160}}, {3, {1, 1}},     {4, {80, 1}},     {6, {100, 100}},
        {12, {nv, 2}}, {13, {nv, 2}},  {14, {nv, 2}},   {16, {nv, 1}},    {17, {nv, 2}},
        {20, {numnp, 1}}, {21, {numnp, 1}}, {27, {numnp, 1}}, {30, {4 * numel, 4}},
        {31, {4 * numel, 4}}, {33, {numel, 1}}, {34, {numel, 1}}, {35, {numel, 1}},
        {36, {numel, 1}}, {39, {numel, 1}}, {59, {numnp, 1}}};
    std::map<int, std::pair<int, int>> ii = {{3, {2, 2}}, {4, {20, 20}}, {7, {4 * numel, 4}},
                                             {8, {numel, 1}}, {10, {nv, 2}}, {11, {nv, 2}}};
    ADS1 = {};
    ADS2 = {};
    int pos = 1;
    for (auto& [k, s] : ri) {
      ADS2.RPTRTB(k) = pos;
      ADS2.RPTRTB(140 + k) = s.second;
      pos += s.first;
    }
    // pos is now one past the last item, so the array has one spare word. The zero fill matters:
    // velocities that are not set below start at 0.
    rw.assign(static_cast<std::size_t>(pos), 0.0);
    // Four scratch arrays of nv words each lie back to back, at 1, 1 + nv, 1 + 2nv and 1 + 3nv,
    // which is why RSCR gets 4nv words.
    ADS2.RPTRTB(131) = 1;
    ADS2.RPTRTB(132) = 1 + nv;
    ADS2.RPTRTB(140 + 131) = ADS2.RPTRTB(140 + 132) = 1;
    ADS2.RPTRTB(137) = 1 + 2 * nv;
    ADS2.RPTRTB(138) = 1 + 3 * nv;
    ADS2.RPTRTB(140 + 137) = ADS2.RPTRTB(140 + 138) = 1;
    rs.assign(static_cast<std::size_t>(4 * nv), 0.0);
    pos = 1;
    for (auto& [k, s] : ii) {
      ADS1.IPTRTB(k) = pos;
      ADS1.IPTRTB(70 + k) = s.second;
      pos += s.first;
    }
    iw.assign(static_cast<std::size_t>(pos), 0);
    // Scratch: 64 EQNNUM, 65 SKYDIA.
    ADS1.IPTRTB(64) = 1;
    // Item 64 takes nv words and item 65 takes nv + 1, since the diagonal table needs an end entry
    // after the last column.
    ADS1.IPTRTB(65) = 1 + nv;
    is.assign(static_cast<std::size_t>(2 * nv + 2), 0);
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
    ADS2.RPTRTB(154) = 2;
    GETP = {};
    GETP.IGEOTP = igeo;
    STPLP = {};
    STPLP.NSTR = 4;
    SOLD = {};
    // Only defaults: a test that needs another limit, tolerance or method must assign it after the
    // constructor has run.
    SOLD.MAXITR = 150;
    SOLD.MSOLVR = 0;
    SOLCTL = {};
    SOLCTL.TOLVEL() = 1e-6;
    SOLCTL.TOLFRC() = 1e-5;
    SOLCTL.PENVAL() = 1e8;
    DMPCTL = {};
    DMPCTL.DMPMOD = 0;
    DMPDAT = {};
    SSTU = {};
    SSTU.DTSTEP(1) = 0.001;
    RVPW = {};
    MATCUR = {};
    PTYP = {};
    PHSMTR = {};
    FLWSTA = {};
    FLWSNS = {};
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

    View<double> MAT = ritem(2);
    MAT(12) = 1;
    MAT(13) = kK;
    MAT(14) = 0.0;
    MAT(15) = kM;
    MAT(16) = 0.0;
    ritem(4)(11) = 1e8;
    View<double> OREC = ritem(6);
    OREC(3) = 1e-4;  // limiting strain rate
    OREC(4) = 1e8;   // volumetric penalty
    iitem(3)(1) = 1;
    iitem(3)(2) = 1;
    View<std::int32_t> OT = iitem(4);
    objWord(OT, 1, kObjState) = 1;
    objWord(OT, 1, kObjType) = kPlastic;
    objWord(OT, 1, kObjFirstNode) = 1;
    objWord(OT, 1, kObjLastNode) = numnp;
    objWord(OT, 1, kObjFirstElem) = 1;
    objWord(OT, 1, kObjLastElem) = numel;
    View<double> RZ = ritem(12), URZ = ritem(14), REL = ritem(36);
    View<std::int32_t> CON = iitem(7), MATN = iitem(8), COD = iitem(10);
    // Nodes are numbered from 1, row by row from the bottom. With nx = 4 the second row starts at
    // node 6, and the top right node of a 4 x 4 block is 25.
    auto node = [&](int i, int j) { return j * (nx + 1) + i + 1; };
    for (int j = 0; j <= ny; ++j)
      for (int i = 0; i <= nx; ++i) {
        const int n = node(i, j);
        // W is a double, so W * i / nx is no integer division: W = 1, i = 1, nx = 4 gives 0.25.
        RZ(1, n) = W * i / nx;
        RZ(2, n) = H * j / ny;
        // Component 2n - 1 of node n is radial and 2n is axial; code 1 marks a prescribed
        // component. The corner on the axis at the bottom gets both.
        if (i == 0) COD(2 * n - 1) = 1;
        if (j == 0) COD(2 * n) = 1;
        if (j == ny) {
          COD(2 * n) = 1;
          URZ(2 * n) = -V;
        }
      }
    int e = 0;
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i) {
        ++e;
        // Corners run counter-clockwise from the bottom left: with nx = 4 the first element is 1,
        // 2, 7, 6.
        CON(4 * e - 3) = node(i, j);
        CON(4 * e - 2) = node(i + 1, j);
        CON(4 * e - 1) = node(i + 1, j + 1);
        CON(4 * e) = node(i, j + 1);
        MATN(e) = 1;
        REL(e) = 1.0;
      }
    // Equations in node order; skyline heights from the elements.
    View<std::int32_t> EQ = iitem(64), SD = iitem(65);
    // Prescribed components keep an equation too, so NEQ equals nv and equation s is always
    // component s.
    for (int s = 1; s <= nv; ++s) EQ(s) = s;
    std::vector<int> low(static_cast<std::size_t>(nv + 1));
    // low(s) becomes the smallest equation that shares an element with s. It starts at s itself,
    // which leaves a column of height 1 if nothing lower couples to it.
    for (int s = 1; s <= nv; ++s) low[static_cast<std::size_t>(s)] = s;
    for (int el = 1; el <= numel; ++el) {
      int mn = nv;
      // The lowest equation of an element is the radial one of its lowest node. For nodes 1, 2, 7,
      // 6 that is 1, so the columns of equations 13 and 14 reach up to row 1.
      for (int k = 0; k < 4; ++k) mn = std::min(mn, 2 * CON(4 * (el - 1) + k + 1) - 1);
      for (int k = 0; k < 4; ++k)
        for (int d = 1; d <= 2; ++d) {
          const int s = 2 * (CON(4 * (el - 1) + k + 1) - 1) + d;
          low[static_cast<std::size_t>(s)] = std::min(low[static_cast<std::size_t>(s)], mn);
        }
    }
    SD(1) = 1;
    // SD(j) is the start of column j, whose height counts the diagonal. Equations 1 and 2 both
    // reach row 1, with heights 1 and 2, so SD begins 1, 2, 4; the entry after the last column
    // gives the profile length plus one.
    for (int j = 1; j <= nv; ++j) SD(j + 1) = SD(j) + (j - low[static_cast<std::size_t>(j)] + 1);
    CNEQ.NEQ() = nv;
    CNEQ.PRFLEN() = SD(nv + 1) - 1;
    // The solver array holds the right-hand side, then the skyline matrix, then three work vectors
    // of nv words. LENGTH is the position of the last word, 4nv + PRFLEN. PRFLEN has to be known
    // before W1 can be placed.
    SOLLAY.NVTOT = nv;
    SOLLAY.R = 1;
    SOLLAY.SKYMAT = nv + 1;
    SOLLAY.W1 = SOLLAY.SKYMAT + CNEQ.PRFLEN();
    SOLLAY.W2 = SOLLAY.W1 + nv;
    SOLLAY.W3 = SOLLAY.W2 + nv;
    SOLLAY.LENGTH = SOLLAY.W3 + nv - 1;
    solver.assign(static_cast<std::size_t>(SOLLAY.LENGTH), 0.0);
    A = StepArrays{};
    // Views are taken only after assign has sized the vectors, since assign may move their
    // storage.
    A.SOLWRK = View<double>(solver.data(), 1, SOLLAY.LENGTH);
    ip.assign(static_cast<std::size_t>(4 * numel), 0.0);
    ips.assign(static_cast<std::size_t>(16 * numel), 0.0);
    A.SA_IP1 = View<double>(ip.data(), 4, 4 * numel);
    A.SA_IPS1 = View<double>(ips.data(), 4, 16 * numel);
    A.RWORK = View<double>(rw.data(), 1, static_cast<std::int64_t>(rw.size()));
    A.IWORK = View<std::int32_t>(iw.data(), 1, static_cast<std::int64_t>(iw.size()));
  }
  // Backing storage for the solver and integration point views in A. Members are constructed
  // before the constructor body runs, so declaring them down here does not harm their use above.
  std::vector<double> solver, ip, ips;

  // Sum of the stored axial nodal forces over the top nodes.
  double topForce() {
    double f = 0.0;
    for (int i = 0; i <= nx; ++i) f += ritem(17)(2 * (ny * (nx + 1) + i + 1));
    return f;
  }
};

// The top held radially as well (sticking top): the flow barrels.
void holdTopRadially(UpsetModel& m) {
  // Only the code changes: the radial velocity of the top stays at its initial 0 and is now
  // prescribed at that value. The codes are written to the live items, so m must be the model
  // built last.
  View<std::int32_t> COD = iitem(10);
  for (int i = 0; i <= m.nx; ++i) COD(2 * (m.ny * (m.nx + 1) + i + 1) - 1) = 1;
}

class NewtonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    throwOnEnd();
    setListingSink(&listing);
  }
  // The sink points at a member of the fixture and has to be detached before that string is
  // destroyed.
  void TearDown() override { setListingSink(nullptr); }
  std::string listing;
};

struct Row {
  int it;
  double vnorm, verr, ferr;
};

// The rows of the first iteration table that follows the heading text.
std::vector<Row> tableAfter(const std::string& listing, const std::string& heading) {
  std::vector<Row> rows;
  auto p = listing.find(heading);
  // A missing heading gives an empty result, so callers check for rows before they use back().
  if (p == std::string::npos) return rows;
  std::istringstream in(listing.substr(p));
  std::string line;
  bool started = false;
  while (std::getline(in, line)) {
    Row r{};
    // A line counts as a row only if it begins with four numbers. Captions before the first row
    // are skipped, and the first other line after a row ends the table.
    if (std::sscanf(line.c_str(), "%d %lf %lf %lf", &r.it, &r.vnorm, &r.verr, &r.ferr) == 4) {
      rows.push_back(r);
      started = true;
    } else if (started) {
      break;
    }
  }
  return rows;
}

struct Geometry {
  const char* name;
  int igeo, nx, ny;
};
constexpr Geometry kGeometries[] = {{"axisymmetric", 1, 4, 4}, {"plane strain", 2, 4, 3}};

std::vector<double> directSolution(const Geometry& g, std::string& listing) {
  // This model replaces whatever model was live before, so call this before building the one under
  // test.
  UpsetModel m(g.nx, g.ny, 1.0, 1.0, 0.1, g.igeo);
  holdTopRadially(m);
  // Tighter than the constructor's defaults, with more iterations allowed, so that the result can
  // serve as a reference for comparisons down to 1e-7.
  SOLCTL.TOLVEL() = 1e-7;
  SOLCTL.TOLFRC() = 1e-6;
  SOLD.MAXITR = 400;
  std::int32_t result = 0;
  DIRITR(m.A, result, 0, 2);
  // On failure just the last 800 characters of the listing are shown, where the final iterations
  // stand.
  EXPECT_EQ(result, 1) << g.name << listing.substr(listing.size() > 800 ? listing.size() - 800 : 0);
  View<double> URZ = ritem(14);
  // A copy, because the storage behind URZ dies with m. The copy counts from 0, so URZ(i)
  // corresponds to ref[i - 1].
  return std::vector<double>(URZ.data(), URZ.data() + 2 * m.numnp);
}

TEST_F(NewtonTest, NewtonRaphsonConvergesToTheDirectSolutionQuadratically) {
  for (const Geometry& g : kGeometries) {
    const std::vector<double> ref = directSolution(g, listing);
    // Drops the reference run's text; otherwise the search for the direct table below could find
    // that run's table instead.
    listing.clear();
    UpsetModel m(g.nx, g.ny, 1.0, 1.0, 0.1, g.igeo);
    holdTopRadially(m);
    SOLCTL.TOLVEL() = 1e-8;
    SOLCTL.TOLFRC() = 1e-7;
    SOLD.ITRMTH = 1;
    // CNRITR is entered with result 2 and sets it to 1 on convergence.
    std::int32_t result = 2;
    CNRITR(m.A, result, 2, 1, 0);
    ASSERT_EQ(result, 1) << g.name << listing;
    EXPECT_EQ(NRWD.LSTCNV, 1);
    View<double> URZ = ritem(14);
    for (int i = 1; i <= 2 * m.numnp; ++i) EXPECT_NEAR(URZ(i), ref[static_cast<std::size_t>(i - 1)], 1e-7) << g.name;
    // The direct start hands over at a velocity error below 0.1.
    const auto direct = tableAfter(listing, " DIRECT METHOD ");
    ASSERT_FALSE(direct.empty());
    EXPECT_LT(direct.back().verr, 0.1);
    // Newton-Raphson table: the force error of the last iterations falls quadratically.
    const auto nr = tableAfter(listing, " CONVENTIONAL NEWTON RAPHSON METHOD ");
    // The loop below looks at the last two rows and the row before each, so it needs three; the
    // fourth keeps the first row out of the check.
    ASSERT_GE(nr.size(), 4u) << listing;
    for (std::size_t k = nr.size() - 2; k < nr.size(); ++k) {
      // If the previous error was 1e-3 the next must be below 100 * 1e-6 = 1e-4, and from 1e-5 it
      // must fall below 1e-8. A merely linear decay soon breaks this bound.
      EXPECT_LT(nr[k].ferr, 100.0 * nr[k - 1].ferr * nr[k - 1].ferr) << g.name << " iteration " << nr[k].it;
      EXPECT_LT(nr[k].verr, 100.0 * nr[k - 1].verr * nr[k - 1].verr) << g.name << " iteration " << nr[k].it;
    }
    EXPECT_LT(nr.size(), 12u) << g.name;
  }
}

TEST_F(NewtonTest, BfgsVariantsConvergeToTheDirectSolution) {
  const Geometry& g = kGeometries[0];
  const std::vector<double> ref = directSolution(g, listing);
  for (int method = 3; method <= 5; ++method) {
    listing.clear();
    // A new model for each method brings the velocities back to the same starting field, so no
    // method profits from the one before.
    UpsetModel m(g.nx, g.ny, 1.0, 1.0, 0.1, g.igeo);
    holdTopRadially(m);
    SOLCTL.TOLVEL() = 1e-8;
    SOLCTL.TOLFRC() = 1e-7;
    SOLD.ITRMTH = method;
    std::int32_t result = 2;
    CNRITR(m.A, result, 2, 1, 0);
    ASSERT_EQ(result, 1) << "method " << method << listing;
    EXPECT_NE(listing.find(" QUASI NEWTON METHOD (BFGS)"), std::string::npos);
    // No Newton-Raphson table may appear, which shows that BFGS reached the solution without
    // changing over to that method.
    EXPECT_EQ(listing.find("CONVENTIONAL"), std::string::npos);
    View<double> URZ = ritem(14);
    for (int i = 1; i <= 2 * m.numnp; ++i)
      EXPECT_NEAR(URZ(i), ref[static_cast<std::size_t>(i - 1)], 1e-6) << "method " << method;
  }
}

TEST_F(NewtonTest, FullyDirectSwitchHandsOverAtTheStrictThreshold) {
  // "MDIR2.DAT" (DIRFLG and FULDIR 1): the direct start runs to a velocity error below
  // 0.005 before Newton-Raphson finishes the solution.
  UpsetModel m(2, 2, 1.0, 1.0, 0.1, 1);
  // These switches have to follow the constructor, which clears DITR.
  DITR.IFULDI = 1;
  DITR.IFULD2 = 1;  // fully direct: hand-over code 3
  SOLD.ITRMTH = 1;
  std::int32_t result = 2;
  CNRITR(m.A, result, 2, 1, 0);
  EXPECT_EQ(result, 1);
  const auto direct = tableAfter(listing, " DIRECT METHOD ");
  ASSERT_FALSE(direct.empty());
  EXPECT_LT(direct.back().verr, 0.005);
}

TEST_F(NewtonTest, IterationLimitOfAPassGivesResultTwoWithoutMessage) {
  UpsetModel m(4, 4, 1.0, 1.0, 0.1, 1);
  holdTopRadially(m);
  SOLD.ITRMTH = 1;
  SOLD.MAXITR = 3;  // the direct start needs all three; the pass stops after three
  std::int32_t result = 2;
  CNRITR(m.A, result, 2, 1, 0);
  // Reaching the limit is reported through result 2 and LSTCNV 0 alone.
  EXPECT_EQ(result, 2);
  EXPECT_EQ(NRWD.LSTCNV, 0);
  EXPECT_EQ(tableAfter(listing, " CONVENTIONAL NEWTON RAPHSON METHOD ").size(), 3u);
  EXPECT_EQ(listing.find("DOES NOT CONVERGE"), std::string::npos);
}

TEST_F(NewtonTest, RightHandSideOnlyAssemblyLeavesTheMatrix) {
  UpsetModel m(3, 3, 1.0, 1.0, 0.1, 1);
  holdTopRadially(m);
  ITRW.ITERNO = 1;
  View<double> S = m.A.SOLWRK;
  // R and K are windows on the solver array at the places SOLLAY gives, so ITRASM writes straight
  // into the model's storage.
  View<double> R(S.at(SOLLAY.R), 1, SOLLAY.NVTOT);
  View<double> K(S.at(SOLLAY.SKYMAT), 1, CNEQ.PRFLEN());
  // With 0 as the fifth argument both matrix and right-hand side are formed; the second call
  // passes 1 for the right-hand side only.
  ITRASM(m.A, R, K, 1, 0, 2);
  const std::vector<double> K0(K.data(), K.data() + K.extent());
  const std::vector<double> R0(R.data(), R.data() + R.extent());
  // A filler in each entry shows that the second call really rebuilds R instead of leaving or
  // adding to old values.
  for (int i = 1; i <= R.extent(); ++i) R(i) = 12345.0;
  ITRASM(m.A, R, K, 1, 1, 2);
  EXPECT_EQ(std::vector<double>(K.data(), K.data() + K.extent()), K0);
  EXPECT_EQ(std::vector<double>(R.data(), R.data() + R.extent()), R0);
}

TEST_F(NewtonTest, ObjectSwapForTheDirectStart) {
  UpsetModel m(1, 1, 1.0, 1.0, 0.1, 2);
  RSCE.NUMOBJ() = 4;
  // Own tables for four objects, 20 integer words and 70 real words each, so the model's single
  // object record is not touched.
  std::vector<std::int32_t> ot(80, 0);
  std::vector<double> rec(4 * 70, 0.0);
  View<std::int32_t> OT(ot.data(), 20, 80);
  View<double> REC(rec.data(), 70, 280);
  const std::int32_t types[] = {1, 3, 4, 0};
  const double word67[] = {0.0, 0.4, 0.6, 0.0};
  for (int j = 1; j <= 4; ++j) {
    OT(2, j) = types[j - 1];
    // Word 12 holds the saved type. The 7 is a marker that shows which objects the swap writes to.
    OT(12, j) = 7;
    REC(67, j) = word67[j - 1];
  }
  std::int32_t res = -1;
  // Second argument 2 swaps the types in for the direct start, and 1 puts them back. Object 2 has
  // word 67 = 0.4, which rounds to 0 and gives type 1; object 3 gives 1 + 1 = 2.
  OBJSWP(OT, 2, REC, 1, res, 0, 0);
  EXPECT_EQ(res, 0);
  // Types 1 and 2 get saved type 0; 3 -> n + 1 = 1; 4 (word 67 = 0.6 rounds to 1) -> 2.
  EXPECT_EQ(OT(2, 1), 1);
  EXPECT_EQ(OT(12, 1), 0);
  EXPECT_EQ(OT(2, 2), 1);
  EXPECT_EQ(OT(12, 2), 3);
  EXPECT_EQ(OT(2, 3), 2);
  EXPECT_EQ(OT(12, 3), 4);
  EXPECT_EQ(OT(2, 4), 0);
  EXPECT_EQ(OT(12, 4), 7);  // an inactive object is not touched
  OBJSWP(OT, 1, REC, 1, res, 0, 0);
  EXPECT_EQ(OT(2, 2), 3);
  EXPECT_EQ(OT(2, 3), 4);
  // Restoring also clears the saved type, so it cannot be applied a second time.
  EXPECT_EQ(OT(12, 2), 0);
  EXPECT_EQ(OT(2, 4), 7);  // a positive saved type comes back whatever the type

  // Word 67 = 2 on an elasto-plastic object: no direct start, no type changes.
  struct Case {
    std::int32_t step, restarts, fails, expect;
  };
  // Only step 2 without restarts or failures returns 2; the first step, a restart or a failure
  // each give 1.
  for (const Case& c : {Case{1, 0, 0, 1}, Case{2, 0, 0, 2}, Case{2, 1, 0, 1}, Case{3, 0, 1, 1}}) {
    OT(2, 2) = 3;
    OT(12, 2) = 0;
    REC(67, 2) = 2.0;
    OBJSWP(OT, 2, REC, c.step, res, c.restarts, c.fails);
    EXPECT_EQ(res, c.expect) << c.step << " " << c.restarts << " " << c.fails;
    EXPECT_EQ(OT(2, 2), 3);
    EXPECT_EQ(OT(12, 2), 0);
  }
}

TEST_F(NewtonTest, FreeVelocitiesCleared) {
  std::vector<double> u{1, 2, 3, 4, 5, 6};
  std::vector<std::int32_t> c{1, 0, 9, 1, -2, 1};
  // Three nodes with two components. Only code 1 keeps its value: entries 1, 4 and 6 stay, while
  // codes 0, 9 and -2 lead to zero.
  NFXZRO(View<double>(u.data(), 2, 6), View<std::int32_t>(c.data(), 2, 6), 3, 2);
  EXPECT_EQ(u, (std::vector<double>{1, 0, 0, 4, 0, 6}));
}

}  // namespace
}  // namespace kal
