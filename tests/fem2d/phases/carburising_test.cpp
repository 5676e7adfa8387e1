// The carbon step on one unit-square element: the diffusivity models (a table over
// temperature and carbon, D0 exp(Q c), phases of a mixture), the boundary terms of a segment
// (flux, mass transfer, a rising environment, a window of kind 4) and of the node codes,
// the prescribed carbon of a time table, and the iteration's solver choice and listing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "fem2d/common/blocks.h"
#include "fem2d/phases/carbon_surface.h"
#include "fem2d/phases/carburising.h"
#include "tests/fem2d/phases/grain_fixture.h"
#include "tests/support/listing.h"
#include "tests/support/scratch.h"

namespace kal::test {
namespace {

// Nodes 1 (0, 0), 2 (1, 0), 3 (0, 1), 4 (1, 1); the outline 1-2-4-3-1 (segments 1 to 4);
// the temperature system of four equations with a full profile.
struct CarbonModel : GrainModel {
  std::vector<double> rz = {0, 0, 1, 0, 0, 1, 1, 1}, c = std::vector<double>(4, 0.0);
  std::vector<double> dc = c, cap = c, flux = c, A = std::vector<double>(10, 0.0), F = c;
  std::vector<double> bndry = std::vector<double>(10, 0.0), segv = std::vector<double>(5, 0.0);
  std::vector<double> ctl = {0.0, 0.0, 0.0, 0.0};
  std::vector<std::int32_t> diag = {1, 2, 4, 7, 11}, eqn = {1, 2, 3, 4}, codes = {0, 0, 0, 0};
  std::vector<std::int32_t> ctb = codes, bnd = {1, 2, 4, 3, 1}, segc = {0, 0, 0, 0, 0};
  std::vector<std::int32_t> segt = segc;
  double envTable = 0.0, coefTable = 0.0;
  CarbonModel() : GrainModel(3, 1) {
    obj[8] = obj[9] = 1;
    bndry[0] = 3, bndry[2] = 5, bndry[3] = 1;
    HTTM = {};
  }
  CarbonArgs args(double dt, double theta = 1.0) {
    store();
    CarbonArgs a;
    a.A = v(A), a.F = v(F), a.DIAG = iv(diag), a.EQN = iv(eqn), a.NEQ = 4, a.maxHeight = 3;
    a.CBCONC = v(c), a.DC = v(dc), a.CAP = v(cap);
    a.NODTMP = v(T), a.RZ = v(rz);
    a.MATREC = View<double>(mat.data(), kMatWords, static_cast<std::int64_t>(mat.size()));
    a.TABDAT = v(tab), a.TABDIR = iv(dir);
    a.VFRACT = View<double>(vf.data(), NM, static_cast<std::int64_t>(vf.size()));
    a.ELMCON = iv(con), a.ELMMAT = iv(elm), a.OBJTBL = iv(obj);
    a.CODES = iv(codes), a.NODCTB = iv(ctb), a.FLUX = v(flux);
    a.BNDRY = View<double>(bndry.data(), 10, 10);
    a.OBJREC = View<double>(objrec.data(), 100, 100);
    a.SEGCBV = v(segv), a.BNDNOD = iv(bnd), a.SEGCBC = iv(segc), a.SEGCTB = iv(segt);
    a.CBNCTL = ctl.data(), a.envTable = envTable, a.coefTable = coefTable;
    a.NUMNP = 4, a.NUMEL = 1, a.NUMOBJ = 1, a.NMSZLS = NM, a.IGEOTP = 2;
    a.THETA = theta, a.dt = dt, a.t = 0.0;
    a.TSOLVR = 1, a.maxIterations = 10, a.tolerance = 1e-9, a.TLINSW = 1;
    return a;
  }
  // The boundary terms alone (the system cleared first).
  CarbonArgs surface(double theta = 1.0) {
    std::fill(A.begin(), A.end(), 0.0), std::fill(F.begin(), F.end(), 0.0);
    CarbonArgs a = args(1.0, theta);
    CBNSRF(a);
    return a;
  }
  // The entry (i, j), i <= j, of the profile.
  double entry(int i, int j) { return A[static_cast<std::size_t>(diag[j - 1] + (j - i) - 1)]; }

 private:
  static View<double> v(std::vector<double>& x) {
    return View<double>(x.data(), 1, static_cast<std::int64_t>(x.size()));
  }
  static View<std::int32_t> iv(std::vector<std::int32_t>& x) {
    return View<std::int32_t>(x.data(), 1, static_cast<std::int64_t>(x.size()));
  }
};

class CarburisingTest : public ListingTest {};

TEST_F(CarburisingTest, DiffusivityModels) {
  CarbonModel m;
  auto D = [&](int mat, double T, double c) {
    m.store();
    return DIFFCF(View<double>(&m.word(mat, 1), 1, GrainModel::kMatWords), T, c,
                  View<double>(m.tab.data(), 1, static_cast<std::int64_t>(m.tab.size())),
                  View<std::int32_t>(m.dir.data(), 1, static_cast<std::int64_t>(m.dir.size())));
  };
  m.word(1, kDiffusivityValue) = 3.5;  // model 0: the constant
  EXPECT_EQ(D(1, 900.0, 0.4), 3.5);
  // Model 1 over (T, c); values below the first points are raised to them.
  m.word(1, kDiffusivityModel) = 1, m.word(1, kDiffusivityNX) = 2, m.word(1, kDiffusivityNY) = 2;
  m.word(1, kDiffusivityValue) = m.addTable({800, 1000, 0.2, 1.0, 1, 3, 2, 6});
  EXPECT_DOUBLE_EQ(D(1, 900.0, 0.6), 0.5 * (2.0 + 4.0));
  EXPECT_DOUBLE_EQ(D(1, 500.0, 0.0), 1.0);
  // Model 2 with one row: D0 exp(Q c) at any temperature; model 3 D0(c) exp(Q(c) / T).
  m.word(2, kDiffusivityModel) = 2, m.word(2, kDiffusivityNX) = 1, m.word(2, kDiffusivityNY) = 3;
  m.word(2, kDiffusivityValue) = m.addTable({900, 2.0, 0.5});
  for (double T : {100.0, 1500.0}) EXPECT_DOUBLE_EQ(D(2, T, 0.8), 2.0 * std::exp(0.4));
  m.word(3, kDiffusivityModel) = 3, m.word(3, kDiffusivityNX) = 2, m.word(3, kDiffusivityNY) = 3;
  m.word(3, kDiffusivityValue) = m.addTable({0.0, 1.0, -100.0, 1.0, 3.0, -300.0});
  EXPECT_DOUBLE_EQ(D(3, 1000.0, 0.5), 2.0 * std::exp(-0.2));
  // A mixture: the fraction-weighted sum over its phases; all fractions 0 give 0.
  m.mixture({2, 3});
  m.fraction(2) = 0.25, m.fraction(3) = 0.5;
  const CarbonArgs a = m.args(1.0);
  EXPECT_DOUBLE_EQ(CBNELD(a, 1, 1000.0, 0.5),
                   0.25 * 2.0 * std::exp(0.25) + 0.5 * 2.0 * std::exp(-0.2));
  m.fraction(2) = m.fraction(3) = 0.0;
  EXPECT_EQ(CBNELD(m.args(1.0), 1, 1000.0, 0.5), 0.0);
}

// Segment 1 is the bottom edge 1-2 (length 1, plane geometry).
TEST_F(CarburisingTest, SegmentTerms) {
  CarbonModel m;
  // Flux 3 of a segment without table: half of 3 times the length at each node.
  m.segc[0] = 3, m.segv[0] = 3.0;
  m.surface();
  EXPECT_DOUBLE_EQ(m.F[0], 1.5);
  EXPECT_DOUBLE_EQ(m.F[1], 1.5);
  EXPECT_EQ(m.entry(1, 1), 0.0);
  // Mass transfer h (ce - c), constants of the run-control words: h (ce - c) times the edge
  // load, h times the edge mass matrix.
  m.segc[0] = 2;
  m.ctl = {0.0, 1.2, 0.0, 4.0};
  m.c = {0.2, 0.2, 0.0, 0.0};
  m.surface();
  EXPECT_NEAR(m.F[0], 4.0 * 1.0 * 0.5, 1e-12);
  EXPECT_NEAR(m.F[1], 4.0 * 1.0 * 0.5, 1e-12);
  EXPECT_NEAR(m.entry(1, 1), 4.0 / 3.0, 1e-12);
  EXPECT_NEAR(m.entry(1, 2), 4.0 / 6.0, 1e-12);
  EXPECT_EQ(m.entry(3, 3), 0.0);
  // An environment table rising over the step, theta 0.5: the mean of its values at t and
  // t + dt (1.0 and 1.4) enters, and becomes run-control word 2.
  m.ctl = {1.0, 0.0, 0.0, 4.0};
  m.envTable = m.addTable({0.0, 1.0, 1.0, 1.4});
  const CarbonArgs a = m.surface(0.5);
  EXPECT_NEAR(m.F[0], 4.0 * (1.2 - 0.2) * 0.5, 1e-12);
  EXPECT_NEAR(m.ctl[1], 1.2, 1e-12);
  EXPECT_EQ(a.BCTLEN, 0);
  // A coefficient table over the carbon with one point: its value at both levels.
  m.ctl = {0.0, 1.2, 2.0, 0.0};
  m.coefTable = m.addTable({0.5, 7.0});
  m.surface();
  EXPECT_NEAR(m.F[0], 7.0 * 1.0 * 0.5, 1e-12);
  EXPECT_NEAR(m.entry(1, 1), 7.0 / 3.0, 1e-12);
}

// Segment code 4: the boundary-condition window that the segment names among the object's
// windows gives the environment carbon, the coefficient and an additional flux; a window the
// model does not hold stops the run.
TEST_F(CarburisingTest, WindowSegment) {
  CarbonModel m;
  m.c = {0.2, 0.2, 0.0, 0.0};
  m.segc[0] = 4, m.segt[0] = 2;
  m.objrec[77] = 1.0;  // the object's first window row
  std::vector<double> bcwin(40, 0.0);
  double* w = &bcwin[20];               // row 2
  w[7] = 1.0, w[9] = 2.0, w[13] = 0.5;  // words 8, 10, 14
  std::fill(m.A.begin(), m.A.end(), 0.0), std::fill(m.F.begin(), m.F.end(), 0.0);
  CarbonArgs a = m.args(1.0);
  a.windows.BCWIN = View<double>(bcwin.data(), 1, 40);
  a.windows.NW = 20, a.windows.count = 2;
  CBNSRF(a);
  EXPECT_NEAR(m.F[0], 2.0 * (1.0 - 0.2) * 0.5 + 0.25, 1e-12);
  EXPECT_NEAR(m.entry(1, 1), 2.0 / 3.0, 1e-12);
  m.segt[0] = 3;
  CarbonArgs b = m.args(1.0);
  b.windows = a.windows;
  ScratchDir scratch;
  EXPECT_THROW(CBNSRF(b), ProcessEnd);
  EXPECT_NE(listing.find("names boundary-condition record 3"), std::string::npos) << listing;
}

// Edges without a segment code take their terms from the carbon codes of their nodes (the
// outline cut to the edge 1-2).
TEST_F(CarburisingTest, NodeCodeTerms) {
  CarbonModel m;
  m.bndry[2] = 2;
  m.ctl = {0.0, 1.2, 0.0, 4.0};
  m.c = {0.2, 0.2, 0.2, 0.2};
  m.segc[0] = 2;
  m.surface();
  const std::vector<double> segmentF = m.F;
  // Two code-2 nodes: the same term as the transfer segment.
  m.segc[0] = 0;
  m.codes = {2, 2, 0, 0};
  m.surface();
  EXPECT_EQ(m.F, segmentF);
  // Code 2 then code 3: nothing; code 3 then code 2: the first node's flux; a code-3 node
  // next to a free node: its flux in either order.
  m.flux = {5.0, 9.0, 0.0, 0.0};
  struct Case {
    std::int32_t a, b;
    double load;  // per node of the edge
  };
  for (const Case& k : {Case{2, 3, 0.0}, Case{3, 2, 2.5}, Case{3, 0, 2.5}, Case{0, 3, 4.5}}) {
    SCOPED_TRACE(std::to_string(k.a) + " " + std::to_string(k.b));
    m.codes = {k.a, k.b, 0, 0};
    m.surface();
    EXPECT_DOUBLE_EQ(m.F[0], k.load);
    EXPECT_DOUBLE_EQ(m.F[1], k.load);
  }
}

// A node of code 1 with a table ends the step at the table's value at t; with solver code 2
// the skyline solver says so at every iteration. Without boundary terms and with a uniform
// field nothing else changes.
TEST_F(CarburisingTest, PrescribedCarbonAndTheSolverNotice) {
  CarbonModel m;
  m.word(1, kDiffusivityValue) = 1.0;
  m.c = {0.3, 0.3, 0.3, 0.3};
  m.codes = {1, 0, 0, 0};
  m.ctb = {m.addTable({0.0, 0.9, 10.0, 0.9}), 0, 0, 0};
  CarbonArgs a = m.args(0.1);
  a.TSOLVR = 2;
  a.TLINSW = 0;
  CARBSL(a);
  EXPECT_NEAR(m.c[0], 0.9, 1e-12);
  EXPECT_GT(m.c[1], 0.3);
  const std::string line = " Switching to Skyline Solver       for Carburizing Iteration";
  std::size_t count = 0;
  for (std::size_t p = listing.find(line); p != std::string::npos; p = listing.find(line, p + 1))
    ++count;
  EXPECT_GE(count, 2u);
  EXPECT_NE(listing.find(" CARBURIZING ITERATION "), std::string::npos);
  // One pass and no table with the single-pass test met.
  listing.clear();
  CarbonModel u;
  u.word(1, kDiffusivityValue) = 1.0;
  u.c = {0.3, 0.3, 0.3, 0.3};
  CarbonArgs b = u.args(0.1);
  CARBSL(b);
  EXPECT_EQ(listing, "");
  for (double v : u.c) EXPECT_NEAR(v, 0.3, 1e-15);
}

}  // namespace
}  // namespace kal::test
