// Heat transfer across contact interfaces: the conductance of slave nodes and segments on a
// rigid die of fixed temperature, the node flags that keep contacting edges out of the
// environment exchange, a thin slab on a cold die that cools at the lumped rate, and two
// slabs in contact whose interface temperature jumps by the flux over the conductance, and
// that jump's derivative in the conductance as design variable; in a deformation run's pass
// the change of the moving pairs and of a coefficient over the contact pressure.
#include "fem2d/thermal/interface_heat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "fem2d/common/blocks.h"
#include "fem2d/common/object_record.h"
#include "fem2d/common/optimisation_blocks.h"
#include "fem2d/common/solver_blocks.h"
#include "fem2d/contact/contact_update.h"
#include "fem2d/contact/interface_coefficients.h"
#include "fem2d/material/blocks.h"
#include "fem2d/solver/equation_numbering.h"
#include "fem2d/thermal/blocks.h"
#include "lib2d/process.h"
#include "tests/support/stop_capture.h"

namespace kal {
namespace {

// A strip of width W and thickness H on a die (object 2, boundary 2, temperature Td):
// closed boundary 1 runs along the bottom (nodes 1..n+1, x = x0 .. x0 + W) and back along
// the top; every bottom segment touches the die (type-5 pairs) with coefficient h.
struct StripOnDie {
  int n, N;
  std::vector<double> rz, tn, bndry = std::vector<double>(20, 0.0), objrec, ifpair, A, F;
  std::vector<std::int32_t> bndnod, bndseg, cnpair, objtbl = std::vector<std::int32_t>(40, 0);
  std::vector<std::int32_t> eqn, diag, flags, nodctn, tabdir = {1, 0};
  std::vector<double> tabdat = {0.0};
  InterfaceHeatArgs a;
  static constexpr int kNW = 40;

  StripOnDie(int n_, double x0, double W, double H, double h, double Td, int IGEOTP = 2)
      : n(n_), N(2 * (n_ + 1)) {
    for (int j = 0; j <= 1; ++j)
      for (int i = 0; i <= n; ++i) rz.push_back(x0 + W * i / n), rz.push_back(H * j);
    tn.assign(N, 0.0);
    for (int i = 1; i <= n + 1; ++i) bndnod.push_back(i), bndseg.push_back(i <= n ? 2 : 0);
    for (int i = n + 1; i >= 1; --i) bndnod.push_back(n + 1 + i), bndseg.push_back(0);
    bndnod.push_back(1), bndseg.push_back(0);
    bndry[2] = static_cast<double>(bndnod.size()), bndry[3] = 1.0;
    objtbl[8] = 1, objtbl[9] = 1;            // object 1: boundary 1
    objtbl[20 + 8] = 2, objtbl[20 + 9] = 2;  // object 2 (the die): boundary 2
    objrec.assign(2 * 86, 0.0);
    objrec[86] = Td;
    ifpair.assign(kNW * 4, 0.0);
    ifpair[kNW * 2] = 1.0, ifpair[kNW * 2 + 6] = h;  // record (1, 2): flag, coefficient
    for (int q = 1; q <= n; ++q) cnpair.insert(cnpair.end(), {5, 1, 2, q, q + 1, 0, 0});
    for (int i = 1; i <= N; ++i) eqn.push_back(i), diag.push_back(i * (i - 1) / 2 + 1);
    diag.push_back(N * (N + 1) / 2 + 1);
    flags.assign(N, 0);
    nodctn.assign(N, 7);
    a.IGEOTP = IGEOTP;
    a.NUMBDY = 2, a.NUMNP = N, a.NUMOBJ = 2;
    a.pairWords = kNW;
    clear();
  }
  void clear() {
    A.assign(N * (N + 1) / 2, 0.0);
    F.assign(N, 0.0);
    a.A = MatrixStore::profile(View<double>(A.data(), 1, A.size()),
                               View<std::int32_t>(diag.data(), 1, diag.size()),
                               static_cast<std::int32_t>(diag.size()) - 1);
    a.F = View<double>(F.data(), 1, F.size());
    a.RZ = View<double>(rz.data(), 2, rz.size());
    a.TN = View<double>(tn.data(), 1, N);
    a.IFNFLG = View<std::int32_t>(flags.data(), 1, N);
    a.EQN = View<std::int32_t>(eqn.data(), 1, N);
    a.CNPAIR = View<std::int32_t>(cnpair.data(), 7, cnpair.size());
    a.NIFREC = static_cast<std::int32_t>(cnpair.size() / 7);
    a.BNDRY = View<double>(bndry.data(), 10, bndry.size());
    a.BNDNOD = View<std::int32_t>(bndnod.data(), 1, bndnod.size());
    a.BNDSEG = View<std::int32_t>(bndseg.data(), 1, bndseg.size());
    a.NODCTN = View<std::int32_t>(nodctn.data(), 1, N);
    a.IFPAIR = View<double>(ifpair.data(), 1, ifpair.size());
    a.OBJREC = View<double>(objrec.data(), 86, objrec.size());
    a.OBJTBL = View<std::int32_t>(objtbl.data(), 20, objtbl.size());
    a.TABDAT = View<double>(tabdat.data(), 1, 1);
    a.TABDIR = View<std::int32_t>(tabdir.data(), 1, 2);
  }
  double K(int I, int J) const {  // the assembled matrix, both triangles
    if (J > I) std::swap(I, J);
    return A[diag[I - 1] + I - J - 1];
  }
  // The pass of design variable 1 in a deformation run: IFCHTC with the derivatives dT of the
  // start temperatures and dXY of the coordinates, the increments inc.
  void designPass(std::vector<double>& dT, std::vector<double>& dXY, std::vector<double>& inc) {
    a.SENSDT = View<double>(dT.data(), 1, N);
    a.SENSXY = View<double>(dXY.data(), 2, 2 * N);
    a.DT = View<double>(inc.data(), 1, N);
    OPTIM1 = {};
    OPTIM1.IOPT(3) = 1, OPTIM1.IOPT(4) = 1, OPTIM1.ISENS = 1, OPTIM1.IDV = 1;
    IFCHTC(a);
  }
  // IFCHTC, then its residual F - K (TN + theta DT) at the increments inc.
  std::vector<double> residual(double theta, const std::vector<double>& inc) {
    IFCHTC(a);
    std::vector<double> r(static_cast<std::size_t>(N));
    for (int i = 1; i <= N; ++i) {
      r[i - 1] = F[i - 1];
      for (int j = 1; j <= N; ++j) r[i - 1] -= K(i, j) * (tn[j - 1] + theta * inc[j - 1]);
    }
    return r;
  }
  // Heat flowing into node i at the temperatures tn: F - K T.
  double inflow(int i) const {
    double s = F[i - 1];
    for (int j = 1; j <= N; ++j) s -= K(i, j) * tn[j - 1];
    return s;
  }
};

TEST(InterfaceHeat, SegmentsOnADieConductTheirAreaTimesH) {
  struct Case {
    int IGEOTP;
    double x0, area;  // contact area per radian for the axisymmetric strip
  };
  const double W = 0.02, h = 5000.0, Td = 200.0;
  const Case cases[] = {{2, 0.0, W}, {1, 0.0, 0.5 * W * W}, {1, 0.01, 0.5 * (0.03 * 0.03 - 1e-4)}};
  for (const Case& c : cases) {
    StripOnDie s(4, c.x0, W, 0.002, h, Td, c.IGEOTP);
    IFCHTC(s.a);
    double rows = 0.0, rhs = 0.0;
    for (int i = 1; i <= s.N; ++i) {
      for (int j = 1; j <= s.N; ++j) rows += s.K(i, j);
      rhs += s.F[i - 1];
    }
    EXPECT_NEAR(rows / (h * c.area), 1.0, 1e-12) << c.IGEOTP << " " << c.x0;
    EXPECT_NEAR(rhs / (h * c.area * Td), 1.0, 1e-12);
    // At the die temperature no heat crosses; the top nodes take no part.
    for (double& t : s.tn) t = Td;
    for (int i = 1; i <= s.N; ++i) EXPECT_NEAR(s.inflow(i), 0.0, 1e-9 * h * c.area * Td);
    for (int i = s.n + 2; i <= s.N; ++i) EXPECT_EQ(s.K(i, i), 0.0);
  }
}

// A thin hot slab on a cold die: with capacity rho c H per unit contact (tributary lengths)
// and backward Euler in time, T - Td decays as exp(-h A t / (rho c V)).
TEST(InterfaceHeat, ThinSlabCoolsAtTheLumpedRate) {
  const int n = 4;
  const double W = 0.05, H = 0.01, h = 2000.0, Td = 200.0, T0 = 1000.0;
  const double rhoc = 4.0e6;  // J / (m^3 K)
  StripOnDie s(n, 0.0, W, H, h, Td);
  for (int i = 1; i <= n + 1; ++i) s.tn[i - 1] = T0;
  const double rate = h * W / (rhoc * W * H), tEnd = 1.0 / rate, dt = tEnd / 2000.0;
  std::vector<double> C(n + 1);
  for (int i = 1; i <= n + 1; ++i) C[i - 1] = rhoc * H * W / n * (i == 1 || i == n + 1 ? 0.5 : 1);
  for (double t = 0.0; t < tEnd - 0.5 * dt; t += dt) {
    s.clear();
    IFCHTC(s.a);
    // (C/dt + K) dT = F - K T on the bottom nodes (dense elimination).
    const int m = n + 1;
    std::vector<double> M(m * m), r(m);
    for (int i = 1; i <= m; ++i) {
      for (int j = 1; j <= m; ++j) M[(i - 1) * m + j - 1] = s.K(i, j);
      M[(i - 1) * m + i - 1] += C[i - 1] / dt;
      r[i - 1] = s.inflow(i);
    }
    for (int k = 0; k < m; ++k)
      for (int i = k + 1; i < m; ++i) {
        const double f = M[i * m + k] / M[k * m + k];
        for (int j = k; j < m; ++j) M[i * m + j] -= f * M[k * m + j];
        r[i] -= f * r[k];
      }
    for (int i = m - 1; i >= 0; --i) {
      for (int j = i + 1; j < m; ++j) r[i] -= M[i * m + j] * r[j];
      r[i] /= M[i * m + i];
      s.tn[i] += r[i];
    }
  }
  const double exact = Td + (T0 - Td) * std::exp(-rate * tEnd);
  std::printf("slab on die after t = %.3f s: %.4f, lumped %.4f\n", tEnd, s.tn[0], exact);
  for (int i = 1; i <= n + 1; ++i) EXPECT_NEAR((s.tn[i - 1] - Td) / (exact - Td), 1.0, 0.01) << i;
}

// A hot strip on a cold rigid die whose first two contact segments (thermal code 4) name
// the strip's heat-transfer window of coefficient hw: their elements are those of pairs with
// hw, the segments outside keep the pair's own h; a slave node at the end of a windowed
// segment takes hw as well.
TEST(InterfaceHeat, ContactSegmentsInAHeatTransferWindowTakeItsCoefficient) {
  const double hp = 1000.0, hw = 4000.0, Td = 200.0;
  auto withWindow = [&](StripOnDie& s, std::vector<double>& row, std::vector<std::int32_t>& wnt) {
    row.assign(20, 0.0);
    row[2] = -1.0;  // no outline
    row[16] = 1.0, row[17] = hw;
    wnt.assign(s.bndseg.size(), 0);
    for (int q : {0, 1}) s.bndseg[std::size_t(q)] = 4, wnt[std::size_t(q)] = 1;
    s.objrec[orec::firstHeatWindow - 1] = s.objrec[orec::lastHeatWindow - 1] = 1.0;
    s.clear();
    BoundaryWindows& W = s.a.windows;
    W.BCWIN = View<double>(row.data(), 20, 20);
    W.NW = 20, W.count = 1;
    W.OBJREC = s.a.OBJREC, W.objRow = s.a.OBJREC.ld();
    W.BNDRY = s.a.BNDRY, W.bndRow = s.a.BNDRY.ld();
    W.BNDSEG = s.a.BNDSEG;
    W.BNDWNT = View<std::int32_t>(wnt.data(), 1, wnt.size());
    W.OBJTBL = s.a.OBJTBL, W.BNDNOD = s.a.BNDNOD, W.NUMOBJ = 2;
  };
  // Segment pairs: the windowed strip against the sum of the strips of pairs 1-2 with hw
  // and pairs 3-4 with hp.
  std::vector<double> row;
  std::vector<std::int32_t> wnt;
  StripOnDie s(4, 0.0, 0.02, 0.002, hp, Td);
  for (int i = 1; i <= s.N; ++i) s.tn[std::size_t(i - 1)] = 1000.0;
  withWindow(s, row, wnt);
  IFCHTC(s.a);
  StripOnDie in(4, 0.0, 0.02, 0.002, hw, Td), out(4, 0.0, 0.02, 0.002, hp, Td);
  in.cnpair.resize(14), out.cnpair.erase(out.cnpair.begin(), out.cnpair.begin() + 14);
  in.clear(), out.clear();
  IFCHTC(in.a);
  IFCHTC(out.a);
  for (std::size_t i = 0; i < s.A.size(); ++i)
    EXPECT_NEAR(s.A[i], in.A[i] + out.A[i], 1e-12 * hw) << i;
  for (std::size_t i = 0; i < s.F.size(); ++i)
    EXPECT_NEAR(s.F[i], in.F[i] + out.F[i], 1e-12 * hw * Td) << i;
  EXPECT_GT(s.K(2, 2), 2.0 * out.K(4, 4));  // the window's h is four times the pair's
  // Slave nodes on the die: node 3 ends the windowed segment 2 -> 3, node 4 touches only
  // segments outside.
  for (int node : {3, 4}) {
    StripOnDie t(4, 0.0, 0.02, 0.002, hp, Td);
    t.cnpair = {4, 1, 2, node, 0, 0, 0};
    withWindow(t, row, wnt);
    IFCHTC(t.a);
    const double w = 2.0 * 0.02 / 4;
    EXPECT_DOUBLE_EQ(t.K(node, node), (node == 3 ? hw : hp) * w) << node;
    EXPECT_DOUBLE_EQ(t.F[std::size_t(node - 1)], (node == 3 ? hw : hp) * w * Td) << node;
  }
}

TEST(InterfaceHeat, NodeOnDieAtTheFirstPositionTakesTheWrappedNeighbours) {
  StripOnDie s(4, 0.0, 0.02, 0.002, 1000.0, 300.0);
  s.cnpair = {4, 1, 2, 1, 0, 0, 0};
  s.clear();
  IFCHTC(s.a);
  // Neighbours of position 1 on the closed boundary: positions 2n + 2 (node 6, top left) and 2
  // (node 2): w is the full distance between them.
  const double w = std::hypot(s.rz[2] - s.rz[10], s.rz[3] - s.rz[11]);
  EXPECT_DOUBLE_EQ(s.K(1, 1), 1000.0 * w);
  EXPECT_DOUBLE_EQ(s.F[0], 1000.0 * w * 300.0);
  for (int i = 2; i <= s.N; ++i) EXPECT_EQ(s.F[i - 1], 0.0);
}

TEST(InterfaceHeat, FlagsMarkContactAndAPairWithoutInterfaceAddsNothing) {
  StripOnDie s(4, 0.0, 0.02, 0.002, 1000.0, 300.0);
  s.cnpair = {5, 1, 2, 2, 3, 0, 0, -1, 1, 2, 3, 4, 0, 0};
  s.flags[3] = 1;  // node 4: prescribed, stays 1
  s.ifpair[StripOnDie::kNW * 2] = 0.0;
  s.clear();
  IFCHTC(s.a);
  const std::vector<std::int32_t> bottom(s.flags.begin(), s.flags.begin() + 5);
  EXPECT_EQ(bottom, (std::vector<std::int32_t>{2, -2, -2, 1, 2}));
  EXPECT_EQ(s.flags[5], 0);  // top nodes: no heat-exchange segment
  EXPECT_EQ(s.nodctn, std::vector<std::int32_t>(s.N, 0));
  for (double v : s.A) EXPECT_EQ(v, 0.0);
  for (double v : s.F) EXPECT_EQ(v, 0.0);
}

// A die boundary that no object holds has no temperature: its pairs are left out with a
// warning, and the die of an earlier pair is not taken in its place.
TEST(InterfaceHeat, DieBoundaryWithoutOwnerIsLeftOutWithAWarning) {
  test::StopCapture capture(1);
  StripOnDie s(4, 0.0, 0.02, 0.002, 1000.0, 300.0);
  s.bndry.resize(30, 0.0);  // boundary 3: a die no object holds
  s.ifpair.assign(StripOnDie::kNW * 9, 0.0);
  s.ifpair[StripOnDie::kNW * 3] = 1.0, s.ifpair[StripOnDie::kNW * 3 + 6] = 1000.0;  // (1, 2)
  s.ifpair[StripOnDie::kNW * 6] = 1.0, s.ifpair[StripOnDie::kNW * 6 + 6] = 1000.0;  // (1, 3)
  s.a.NUMBDY = 3;
  s.cnpair = {5, 1, 2, 1, 2, 0, 0, 5, 1, 3, 2, 3, 0, 0};
  s.clear();
  IFCHTC(s.a);
  EXPECT_NE(capture.listing.find(" *** WARNING: no object holds die boundary    3"),
            std::string::npos)
      << capture.listing;
  EXPECT_GT(s.F[0], 0.0);  // the first segment on die 2
  EXPECT_EQ(s.F[2], 0.0);  // node 3 touches only the segment on boundary 3
  EXPECT_EQ(s.K(3, 3), 0.0);
}

// Two slabs of conductivity k, each one layer of thickness H, in contact through a
// conductance h along their whole width, the far faces held at T1 and T2. The slabs' meshes
// along the interface match (type 2) or not (type 3); each side is uniform across, so a
// column of nodes conducts k times its tributary width over H. A master without temperature
// equations keeps its temperature T2.
struct TwoSlabs {
  struct Case {
    int type, n, m;    // contact type, slave and master segments along the width
    bool masterFixed;  // the master has no temperature equations: it stays at T2
  };
  static constexpr double W = 0.06, H = 0.01, k = 40.0, T1 = 900.0, T2 = 100.0;
  Case c;
  int sI = 0, sF, mI, mF, N;  // slave interface and far rows, master interface and far rows
  std::vector<double> rz, tn, bndry = std::vector<double>(20, 0.0),
                              ifpair = std::vector<double>(40 * 4, 0.0);
  std::vector<std::int32_t> bndnod, cnpair, eqn, diag, flags;
  std::vector<double> A, F;
  InterfaceHeatArgs a;

  TwoSlabs(const Case& cs, double h)
      : c(cs), sF(cs.n + 1), mI(2 * (cs.n + 1)), mF(mI + cs.m + 1), N(mF + cs.m + 1) {
    rz.assign(2 * N, 0.0), tn.assign(N, 0.0), flags.assign(N, 0);
    auto put = [&](int i, double x, double y) { rz[2 * i] = x, rz[2 * i + 1] = y; };
    for (int i = 0; i <= c.n; ++i) put(sI + i, W * i / c.n, 0.0), put(sF + i, W * i / c.n, -H);
    for (int i = 0; i <= c.m; ++i) put(mI + i, W * i / c.m, 0.0), put(mF + i, W * i / c.m, H);
    for (int i = 0; i <= c.n; ++i) bndnod.push_back(sI + i + 1);
    for (int i = 0; i <= c.m; ++i) bndnod.push_back(mI + i + 1);
    bndry[2] = c.n + 1, bndry[3] = 1, bndry[12] = c.m + 1, bndry[13] = c.n + 2;
    ifpair[40 * 2] = 1.0, ifpair[40 * 2 + 6] = h;  // record (1, 2)
    const double hm = W / c.m;
    for (int q = 1; q <= c.n; ++q) {
      const double x1 = W * (q - 1) / c.n, x2 = W * q / c.n;
      const int first = static_cast<int>(std::floor(x1 / hm + 1e-9)) + 1;
      const int last = static_cast<int>(std::ceil(x2 / hm - 1e-9)) + 1;
      cnpair.insert(cnpair.end(), {c.type, 1, 2, q, q + 1, first, last});
    }
    for (int i = 1; i <= N; ++i)
      eqn.push_back(c.masterFixed && i > mI ? 0 : i), diag.push_back(i * (i - 1) / 2 + 1);
    for (int i = mI; i < N && c.masterFixed; ++i) tn[i] = T2;
    diag.push_back(N * (N + 1) / 2 + 1);
    A.assign(N * (N + 1) / 2, 0.0), F.assign(N, 0.0);
    a.A = MatrixStore::profile(View<double>(A.data(), 1, A.size()),
                               View<std::int32_t>(diag.data(), 1, diag.size()),
                               static_cast<std::int32_t>(diag.size()) - 1);
    a.F = View<double>(F.data(), 1, N);
    a.RZ = View<double>(rz.data(), 2, rz.size());
    a.TN = View<double>(tn.data(), 1, N);
    a.IFNFLG = View<std::int32_t>(flags.data(), 1, N);
    a.EQN = View<std::int32_t>(eqn.data(), 1, N);
    a.CNPAIR = View<std::int32_t>(cnpair.data(), 7, cnpair.size());
    a.NIFREC = c.n;
    a.BNDRY = View<double>(bndry.data(), 10, bndry.size());
    a.BNDNOD = View<std::int32_t>(bndnod.data(), 1, bndnod.size());
    a.IFPAIR = View<double>(ifpair.data(), 1, ifpair.size());
    a.pairWords = 40;
    a.NUMBDY = 2, a.NUMNP = N;
  }
  // The dense steady solution with right-hand side rhs (F after IFCHTC; the slave side at 0)
  // with the interface terms of A and the conduction of the node columns, the far rows (and a
  // fixed master) held at `far` and `fixed`.
  std::vector<double> solve(std::vector<double> r, double far1, double far2, double fixed) const {
    std::vector<double> M(N * N, 0.0);
    for (int i = 1; i <= N; ++i)
      for (int j = 1; j <= N; ++j) {
        const int I = std::max(i, j), J = std::min(i, j);
        M[(i - 1) * N + j - 1] = A[diag[I - 1] + I - J - 1];
      }
    auto link = [&](int i, int j, double g) {
      M[i * N + i] += g, M[j * N + j] += g, M[i * N + j] -= g, M[j * N + i] -= g;
    };
    auto hold = [&](int i, double v) {
      for (int j = 0; j < N; ++j) M[i * N + j] = 0.0;
      M[i * N + i] = 1.0, r[i] = v;
    };
    for (int side = 0; side < 2; ++side) {
      const int cnt = side == 0 ? c.n : c.m, I = side == 0 ? sI : mI, Fr = side == 0 ? sF : mF;
      for (int i = 0; i <= cnt; ++i)
        link(I + i, Fr + i, k * W / cnt * (i == 0 || i == cnt ? 0.5 : 1.0) / H);
      for (int i = 0; i <= cnt; ++i) hold(Fr + i, side == 0 ? far1 : far2);
    }
    for (int i = mI; i < mF && c.masterFixed; ++i) hold(i, fixed);
    for (int p = 0; p < N; ++p)
      for (int i = p + 1; i < N; ++i) {
        const double f = M[i * N + p] / M[p * N + p];
        if (f == 0.0) continue;
        for (int j = p; j < N; ++j) M[i * N + j] -= f * M[p * N + j];
        r[i] -= f * r[p];
      }
    for (int i = N - 1; i >= 0; --i) {
      for (int j = i + 1; j < N; ++j) r[i] -= M[i * N + j] * r[j];
      r[i] /= M[i * N + i];
    }
    return r;
  }
};
const TwoSlabs::Case kSlabCases[] = {
    {2, 4, 4, false}, {3, 3, 4, false}, {3, 2, 5, false}, {3, 4, 7, false}, {3, 3, 4, true}};

// In the steady state the flux is q = (T1 - T2) / (2 H / k + 1 / h) and the interface
// temperature jumps by q / h; with the master held, q = (T1 - T2) / (H / k + 1 / h).
TEST(InterfaceHeat, TwoSlabsJumpByTheFluxOverTheConductance) {
  const double h = 8000.0, T1 = TwoSlabs::T1, T2 = TwoSlabs::T2, H = TwoSlabs::H, k = TwoSlabs::k;
  for (const TwoSlabs::Case& c : kSlabCases) {
    SCOPED_TRACE(c.n * 10 + c.m);
    TwoSlabs s(c, h);
    IFCHTC(s.a);
    EXPECT_EQ(s.flags[0], 0);  // no heat-exchange segments: no flags
    const std::vector<double> r = s.solve(s.F, T1, T2, T2);
    const double q = (T1 - T2) / ((c.masterFixed ? 1.0 : 2.0) * H / k + 1.0 / h);
    for (int i = 0; i <= c.n; ++i)
      for (int j = 0; j <= c.m; ++j) EXPECT_NEAR((r[s.sI + i] - r[s.mI + j]) / (q / h), 1.0, 0.01);
    const double fluxIn = k * (T1 - r[s.sI]) / H;
    EXPECT_NEAR((r[s.sI] - r[s.mI]) / (fluxIn / h), 1.0, 0.01);
    std::printf("two slabs, type %d, %d on %d: jump %.4f, q/h %.4f\n", c.type, c.n, c.m,
                r[s.sI] - r[s.mI], q / h);
  }
}

// The conductance as design variable (kind 22, the row of the two boundaries): the pass at
// the steady solution gives the load -dK T whose solve with the steady system (far rows held)
// is the derivative of that solution; the jump q / h = (T1 - T2) / (c h + 1), c = 2 H / k (H /
// k with the master held), changes by -(T1 - T2) c / (c h + 1)^2, which the columns of nodes
// give to rounding.
TEST(InterfaceHeat, ConductanceSensitivityOfTwoSlabsIsTheDerivativeOfTheJump) {
  const double h = 8000.0, T1 = TwoSlabs::T1, T2 = TwoSlabs::T2;
  for (const TwoSlabs::Case& c : kSlabCases) {
    SCOPED_TRACE(c.n * 10 + c.m);
    TwoSlabs s(c, h);
    IFCHTC(s.a);
    const std::vector<double> r = s.solve(s.F, T1, T2, T2);
    std::copy(r.begin(), r.end(), s.tn.begin());
    std::vector<double> none(s.N, 0.0);
    OPTIM1 = {};
    OPTIM1.IOPT(2) = 22, OPTIM1.IOPT(3) = 1, OPTIM1.ISENS = 1, OPTIM1.IDV = 1;
    OPTIM1.DVIFC1.reset(6, 1);
    OPTIM1.DVIFC1(3, 1) = 2, OPTIM1.DVIFC1(4, 1) = 1;
    s.a.SENSDT = View<double>(none.data(), 1, s.N);
    std::fill(s.F.begin(), s.F.end(), 0.0);
    IFCHTC(s.a);
    OPTIM1 = {};
    const std::vector<double> d = s.solve(s.F, 0.0, 0.0, 0.0);
    const double cH = (c.masterFixed ? 1.0 : 2.0) * TwoSlabs::H / TwoSlabs::k;
    const double exact = -(T1 - T2) * cH / ((cH * h + 1.0) * (cH * h + 1.0));
    for (int i = 0; i <= c.n; ++i)
      for (int j = 0; j <= c.m; ++j) EXPECT_NEAR((d[s.sI + i] - d[s.mI + j]) / exact, 1.0, 1e-6);
  }
}

// A slave node on a master segment: K = h w N N^T with N = (1, -(1 - xi)/2, -(1 + xi)/2), so
// equal temperatures exchange nothing; a master segment of zero length prints its message and
// adds nothing.
TEST(InterfaceHeat, NodeOnAMasterSegmentTakesTheInterpolatedMasterTemperature) {
  const double h = 500.0, w = 0.02;
  const double P[6] = {0.3, 0.0, 0.0, 0.0, 1.0, 0.0};  // xi = -0.4
  double K[6];
  ASSERT_TRUE(HTCTP1(h, w, P, K));
  const double N[3] = {1.0, -0.7, -0.3};
  for (int i = 0, k = 0; i < 3; ++i)
    for (int j = i; j < 3; ++j, ++k) EXPECT_NEAR(K[k], h * w * N[i] * N[j], 1e-12) << i << j;
  // Heat into the slave node at T = (400, 100, 300): h w (T_master - T_slave), T_master = 160.
  const double T[3] = {400.0, 100.0, 300.0};
  const double inflow = -(K[0] * T[0] + K[1] * T[1] + K[2] * T[2]);
  EXPECT_NEAR(inflow, h * w * (160.0 - 400.0), 1e-9);
  test::StopCapture capture(1);
  const double Q[6] = {0.3, 0.0, 1.0, 0.0, 1.0, 0.0};
  EXPECT_FALSE(HTCTP1(h, w, Q, K));
  for (double k : K) EXPECT_EQ(k, 0.0);
  EXPECT_NE(capture.listing.find(" Zero Element Length Detected :"), std::string::npos)
      << capture.listing;
}

// Side properties of a slave node (boundary 1: nodes 1, 2, 3 at x = 0, 0.5, 1) on the
// master segment of boundary 2 (nodes 4 -> 5, x = 0 .. 2, at 100 and 300 degrees): the
// master temperature interpolated at the contact point, the conductivities and capacities of
// the two side elements times their relative density, and the partition k_s / (k_s + k_m).
TEST(InterfaceHeat, SidePropertiesAndPartitionOfANodeOnAMasterSegment) {
  std::vector<double> rz = {0.0, 0.0, 0.5, 0.0, 1.0, 0.0, 0.0, 0.0, 2.0, 0.0};
  std::vector<double> tn = {500.0, 500.0, 500.0, 100.0, 300.0};
  std::vector<double> bndry(20, 0.0), matrec(2 * 170, 0.0), relden = {0.5, 1.0};
  bndry[2] = 3, bndry[3] = 1, bndry[12] = 2, bndry[13] = 4;
  std::vector<std::int32_t> bndnod = {1, 2, 3, 4, 5}, bndelm = {1, 1, 1, 2, 2}, elmmat = {1, 2};
  std::vector<std::int32_t> pair = {1, 1, 2, 2, 1, 2, 0}, tabdir = {1, 0};
  std::vector<double> tabdat = {0.0};
  matrec[38] = 20.0, matrec[40] = 3.0, matrec[170 + 38] = 60.0, matrec[170 + 40] = 5.0;
  SideMaterials m;
  m.MATREC = View<double>(matrec.data(), 170, matrec.size());
  m.TABDAT = View<double>(tabdat.data(), 1, 1);
  m.TABDIR = View<std::int32_t>(tabdir.data(), 1, 2);
  m.RELDEN = View<double>(relden.data(), 1, 2);
  m.ELMMAT = View<std::int32_t>(elmmat.data(), 1, 2);
  m.BNDELM = View<std::int32_t>(bndelm.data(), 1, 5);
  const View<double> B(bndry.data(), 10, bndry.size()), RZ(rz.data(), 2, rz.size()),
      TN(tn.data(), 1, tn.size());
  const View<std::int32_t> P(pair.data(), 1, 7), BN(bndnod.data(), 1, 5);
  PTYT = {};
  PAIRND(P, B, BN, 5);
  const SideProperties s = IFTPRP(RZ, TN, P, B, m);
  EXPECT_EQ(s.slaveElement, 1);
  EXPECT_DOUBLE_EQ(s.TM, 150.0);  // x = 0.5 on 0 .. 2
  EXPECT_DOUBLE_EQ(s.KS, 10.0);
  EXPECT_DOUBLE_EQ(s.CS, 1.5);
  EXPECT_DOUBLE_EQ(s.KM, 60.0);
  EXPECT_DOUBLE_EQ(s.CM, 5.0);
  EXPECT_DOUBLE_EQ(IFPROP(RZ, TN, P, B, m), 10.0 / 70.0);
  matrec[38] = matrec[170 + 38] = 0.0;  // no conductivity on either side: an even split
  EXPECT_DOUBLE_EQ(IFPROP(RZ, TN, P, B, m), 0.5);
  pair[0] = 4;  // the same node on a rigid die: half each, no properties
  EXPECT_DOUBLE_EQ(IFPROP(RZ, TN, P, B, m), 0.5);
  EXPECT_DOUBLE_EQ(IFTPRP(RZ, TN, P, B, m).KS, 0.0);
}

// The coefficient: the record's constant, its table over time (code 1) or over the contact
// pressure (other codes), no coefficient without an interface, a user routine's value.
TEST(InterfaceHeat, CoefficientFromConstantTimeOrPressureTable) {
  std::vector<double> tabdat = {0.0, 1000.0, 100.0, 2000.0};
  std::vector<std::int32_t> tabdir = {1, 0, 5, 0};
  const View<double> D(tabdat.data(), 1, 4);
  const View<std::int32_t> T(tabdir.data(), 1, 4);
  ContactPointState st;
  st.time = 25.0, st.pressure = -50.0;
  struct Case {
    double flag, value, table, code, h;
  };
  // Code -2: user routine 2, preset with the constant, which the kit's routine keeps.
  const Case cases[] = {{1, 300, 0, 0, 300},
                        {1, 300, 1, 1, 1250},
                        {1, 300, 1, 2, 1500},
                        {0, 300, 0, 0, 0},
                        {1, 300, 1, -2, 300}};
  for (const Case& c : cases) {
    std::vector<double> w(40, 0.0);
    w[0] = c.flag, w[6] = c.value, w[7] = c.table, w[8] = c.code;
    const HeatTransferCoefficient k = IFCOHT(InterfaceRecord{w.data()}, D, T, st);
    EXPECT_EQ(k.flag, static_cast<std::int32_t>(c.flag));
    EXPECT_DOUBLE_EQ(k.h, c.h) << c.table << " " << c.code;
  }
}

// A pass's load F against the central difference (up - down) / 2e of the residuals, within
// 1e-6 of each value (of a thousandth of the largest load near 0).
void expectDifference(const std::vector<double>& F, const std::vector<double>& up,
                      const std::vector<double>& down, double e) {
  double scale = 0.0;
  for (double v : F) scale = std::max(scale, std::fabs(v));
  ASSERT_GT(scale, 0.0);
  for (std::size_t i = 0; i < F.size(); ++i) {
    const double fd = (up[i] - down[i]) / (2.0 * e);
    EXPECT_NEAR(F[i], fd, 1e-6 * std::max(std::fabs(fd), 1e-3 * scale)) << "node " << i + 1;
  }
}

// IFCHTC stops the pass: its coefficient over the pressure is not built.
void expectPressureStop(const InterfaceHeatArgs& a) {
  test::StopCapture stop(3);
  bool stopped = false;
  try {
    IFCHTC(a);
  } catch (const ProcessEnd&) {
    stopped = true;
  }
  EXPECT_TRUE(stopped);
  EXPECT_NE(stop.listing.find("over the pressure, windows and user routines in runs with "
                              "deformation is not available"),
            std::string::npos)
      << stop.listing;
}

// A temperature sensitivity pass of a run with deformation whose strip moves along design
// velocities: the pseudo-load of the pairs on the die (segments, type 5, and nodes, type 4)
// equals the central difference of the interface residual F - K (TN + theta DT) of the moved
// strip, its start temperatures moved along their derivatives (the die's temperature held);
// a pressure table of the coefficient (without the nodal force derivatives) and a pair of two
// meshes stop the pass. A node pair whose node stays (on the axis under a punch) still changes
// with its moving neighbours, which span its weight.
TEST(InterfaceHeat, MovingPairPseudoLoadIsTheDifferenceOfTheResidual) {
  struct Case {
    const char* name;
    int type, IGEOTP;
    double theta;
    bool held = false;  // one node pair, at node 2, whose node stays while its neighbours move
  };
  const Case cases[] = {{"segments, plane", 5, 2, 1.0},
                        {"segments, axisymmetric, theta 0.5", 5, 1, 0.5},
                        {"nodes, axisymmetric", 4, 1, 1.0},
                        {"nodes, plane, theta 0.5", 4, 2, 0.5},
                        {"node held, axisymmetric", 4, 1, 1.0, true},
                        {"node held, plane, theta 0.5", 4, 2, 0.5, true}};
  const double h = 800.0, Td = 200.0;
  const HtbcBlock htbc = HTBC;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HTBC.THETA = c.theta;
    StripOnDie s(3, 0.01, 0.03, 0.01, h, Td, c.IGEOTP);
    if (c.type == 4) {
      s.cnpair.clear();
      for (int q = 1; q <= 4; ++q) s.cnpair.insert(s.cnpair.end(), {4, 1, 2, q, 0, 0, 0});
    }
    std::vector<double> dxy(2 * s.N), inc(s.N), dtn(s.N), tn0(s.N);
    for (int i = 0; i < s.N; ++i) {
      dxy[2 * i] = 0.002 * std::sin(1.0 + i), dxy[2 * i + 1] = 0.003 * std::cos(2.0 * i);
      inc[i] = 3.0 - i, dtn[i] = 0.1 * i, tn0[i] = 500.0 + 20.0 * i;
    }
    if (c.held) {
      s.cnpair = {4, 1, 2, 2, 0, 0, 0};
      dxy[2] = dxy[3] = 0.0;
    }
    const std::vector<double> rz0 = s.rz;
    auto residual = [&](double t) {
      for (int i = 0; i < 2 * s.N; ++i) s.rz[i] = rz0[i] + t * dxy[i];
      for (int i = 0; i < s.N; ++i) s.tn[i] = tn0[i] + t * dtn[i];
      s.clear();
      return s.residual(c.theta, inc);
    };
    const double e = 1e-6;
    const std::vector<double> up = residual(e), down = residual(-e);
    s.rz = rz0, s.tn = tn0;
    s.clear();
    s.designPass(dtn, dxy, inc);
    expectDifference(s.F, up, down, e);
    for (double v : s.A) EXPECT_EQ(v, 0.0);  // the matrix stays
    // A coefficient over the contact pressure changes with the design: not built.
    s.ifpair[StripOnDie::kNW * 2 + 7] = 1.0, s.ifpair[StripOnDie::kNW * 2 + 8] = 2.0;
    s.tabdat = {0.0, 1000.0, 100.0, 2000.0};
    s.tabdir = {1, 0, 5, 0};
    s.clear();
    s.a.TABDAT = View<double>(s.tabdat.data(), 1, 4);
    s.a.TABDIR = View<std::int32_t>(s.tabdir.data(), 1, 4);
    expectPressureStop(s.a);
    OPTIM1 = {};
  }
  HTBC = htbc;
}

// The die under a strip of a pressure test: the x axis (a line) or an arc of centre (0.02,
// -0.5) whose tangent at the strip's bottom nodes tilts from x (clockwise, sense -1). Sets the
// die boundary's one entity (the pairs' entity words name it) and gives the unit tangent t at
// a point X; the normal and
// tangential tractions of force f over weight w are (t x f, t . f) / w.
struct DieUnderStrip {
  bool arc;
  std::vector<double> crv;
  explicit DieUnderStrip(bool onArc)
      : arc(onArc),
        crv(onArc ? std::vector<double>{2.0, 0.5, 0.0, 0.02, -0.5, -1.0}
                  : std::vector<double>(6, 1.0)) {}
  void set(StripOnDie& s) {
    s.bndry[14] = 1.0, s.bndry[15] = 1.0;                   // boundary 2: one entity, the first
    for (std::size_t r = 0; r < s.cnpair.size(); r += 7) {  // the pairs' entities
      if (s.cnpair[r] == 5) s.cnpair[r + 5] = s.cnpair[r + 6] = 1;
      if (s.cnpair[r] == 4) s.cnpair[r + 4] = 1;
    }
    s.a.CRVENT = View<double>(crv.data(), 6, 6);
  }
  void tangent(const double* X, double* t) const {
    if (!arc) {
      t[0] = 1.0, t[1] = 0.0;
      return;
    }
    const double rx = X[0] - crv[3], ry = X[1] - crv[4], R = std::hypot(rx, ry);
    t[0] = ry / R, t[1] = -rx / R;
  }
  // Tractions of node i (1-based) of s into trc and its tangent into tan.
  void traction(const StripOnDie& s, int i, const std::vector<double>& f, double w,
                std::vector<double>& trc, std::vector<double>& tan) const {
    double* t = &tan[2 * i - 2];
    tangent(&s.rz[2 * i - 2], t);
    trc[2 * i - 2] = (t[0] * f[2 * i - 2] + t[1] * f[2 * i - 1]) / w;
    trc[2 * i - 1] = (t[0] * f[2 * i - 1] - t[1] * f[2 * i - 2]) / w;
  }
};

// A pass of strip s on its die with the coefficient tabled over the contact pressure (1000 at
// 0 to 2000 at 100): the nodes' moves, the start temperatures, their increments and design
// derivatives, the nodal forces and theirs. `weights(f)` forms the contact weights w and,
// through die.traction, the tractions of the contacting nodes at forces f.
struct PressurePass {
  StripOnDie s;
  DieUnderStrip die;
  std::vector<double> dxy, inc, dtn, tn0, f0, df, rz0, tan, w, trc;
  std::function<void(const std::vector<double>&)> weights;

  PressurePass(int IGEOTP, bool arc)
      : s(3, 0.01, 0.03, 0.01, 0.0, 200.0, IGEOTP),
        die(arc),
        dxy(2 * s.N),
        inc(s.N),
        dtn(s.N),
        tn0(s.N),
        f0(2 * s.N),
        df(2 * s.N),
        rz0(s.rz),
        tan(2 * s.N, 0.0),
        w(s.N + 1),
        trc(2 * s.N) {
    s.ifpair[StripOnDie::kNW * 2 + 7] = 1.0, s.ifpair[StripOnDie::kNW * 2 + 8] = 2.0;
    s.tabdat = {0.0, 1000.0, 100.0, 2000.0};
    s.tabdir = {1, 0, 5, 0};
    for (int i = 0; i < s.N; ++i) {
      dxy[2 * i] = 0.002 * std::sin(1.0 + i), dxy[2 * i + 1] = 0.003 * std::cos(2.0 * i);
      inc[i] = 3.0 - i, dtn[i] = 0.1 * i, tn0[i] = 500.0 + 20.0 * i;
      f0[2 * i] = 0.1 * i, f0[2 * i + 1] = -(0.2 + 0.05 * i) * (IGEOTP == 1 ? 0.01 : 1.0);
      df[2 * i] = 0.3, df[2 * i + 1] = 0.05 * std::sin(3.0 * i);
    }
  }
  // The Gauss weights of the segment of nodes i and j (1-based) at their ends.
  void segment(int i, int j, double& wi, double& wj) const {
    const double seg[4] = {s.rz[2 * i - 2], s.rz[2 * i - 1], s.rz[2 * j - 2], s.rz[2 * j - 1]};
    SEGGAU(seg, -1.0, 1.0, wi, wj, s.a.IGEOTP);
  }
  // The tractions at forces f and the pressure table, after every clear().
  void tractions(const std::vector<double>& f) {
    std::fill(w.begin(), w.end(), 0.0);
    std::fill(trc.begin(), trc.end(), 0.0);
    weights(f);
    die.set(s);
    s.a.NODTRC = View<double>(trc.data(), 2, 2 * s.N);
    s.a.TABDAT = View<double>(s.tabdat.data(), 1, 4);
    s.a.TABDIR = View<std::int32_t>(s.tabdir.data(), 1, 4);
  }
  // The interface residual with everything moved by t along its design derivative.
  std::vector<double> residual(double theta, double t) {
    for (int i = 0; i < 2 * s.N; ++i) s.rz[i] = rz0[i] + t * dxy[i];
    for (int i = 0; i < s.N; ++i) s.tn[i] = tn0[i] + t * dtn[i];
    std::vector<double> f(2 * s.N);
    for (int i = 0; i < 2 * s.N; ++i) f[i] = f0[i] + t * df[i];
    s.clear();
    tractions(f);
    return s.residual(theta, inc);
  }
  // The design pass equals the central difference of the residual; then the base state again.
  void expectDifferenceOfTheResidual(double theta) {
    const double e = 1e-6;
    const std::vector<double> up = residual(theta, e), down = residual(theta, -e);
    s.rz = rz0, s.tn = tn0;
    s.clear();
    tractions(f0);
    s.a.NODCTW = View<double>(w.data() + 1, 1, s.N);
    s.a.NODTAN = View<double>(tan.data(), 2, 2 * s.N);
    s.a.SENSFN = View<double>(df.data(), 2, 2 * s.N);
    s.designPass(dtn, dxy, inc);
    expectDifference(s.F, up, down, e);
    s.clear();
    tractions(f0);
  }
};

// A deformation run's pass with the strip's coefficient tabled over the contact pressure (1000
// at 0 to 2000 at 100): the pressure of a slave node is its normal force over its contact
// weight (the Gauss weights of its contact segments, SEGGAU), the forces change along their
// design derivatives as the nodes move. The pseudo-load equals the central difference of the
// interface residual F - K (TN + theta DT) with the tractions formed anew from the moved nodes
// and forces; without the force derivatives the pass stops.
TEST(InterfaceHeat, PressureTableOfAMovingStripIsTheDifferenceOfTheResidual) {
  struct Case {
    const char* name;
    int IGEOTP;
    double theta;
    bool arc = false;  // the die an arc (DieUnderStrip)
  };
  const Case cases[] = {{"plane", 2, 1.0},
                        {"axisymmetric, theta 0.5", 1, 0.5},
                        {"plane, on an arc", 2, 1.0, true},
                        {"axisymmetric, on an arc", 1, 1.0, true}};
  const HtbcBlock htbc = HTBC;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HTBC.THETA = c.theta;
    PressurePass p(c.IGEOTP, c.arc);
    // The contact weights of the bottom segments.
    p.weights = [&](const std::vector<double>& f) {
      for (int q = 1; q <= p.s.n; ++q) {
        double w1 = 0.0, w2 = 0.0;
        p.segment(q, q + 1, w1, w2);
        p.w[std::size_t(q)] += w1, p.w[std::size_t(q + 1)] += w2;
      }
      for (int i = 1; i <= p.s.n + 1; ++i)
        p.die.traction(p.s, i, f, p.w[std::size_t(i)], p.trc, p.tan);
    };
    p.expectDifferenceOfTheResidual(c.theta);
    // Without the force derivatives the pressure's change is not formed.
    p.s.a.SENSFN = View<double>();
    expectPressureStop(p.s.a);
    OPTIM1 = {};
  }
  HTBC = htbc;
}

// The same pass with node pairs on the die: the slave nodes 1 and n + 1 at the strip's bottom
// corners touch it alone, the segment 2 -> 3 between them as a segment pair. A node pair's
// pressure is its normal force over the weight of the segments to its neighbours on the
// outline (SEGGAU at its end), leaving out a neighbour with a prescribed velocity (code 1),
// unless a segment pair gave it a contact weight, which then divides its force. The
// pseudo-load equals the central difference of the residual with the tractions formed anew.
TEST(InterfaceHeat, PressureTableOfNodesOnADieIsTheDifferenceOfTheResidual) {
  struct Case {
    const char* name;
    int IGEOTP;
    double theta;
    int fixed;         // a node whose x velocity is prescribed (0: none)
    bool alsoNode3;    // node 3 of the segment pair is a node pair's node too
    bool arc = false;  // the die an arc (DieUnderStrip)
  };
  const Case cases[] = {{"plane", 2, 1.0, 0, false},
                        {"axisymmetric, theta 0.5", 1, 0.5, 0, false},
                        {"plane, the top left corner held", 2, 1.0, 5, false},
                        {"axisymmetric, node 3 in both pairs", 1, 1.0, 0, true},
                        {"plane, on an arc, the top left corner held", 2, 1.0, 5, false, true},
                        {"axisymmetric, on an arc, node 3 in both pairs", 1, 0.5, 0, true, true}};
  const HtbcBlock htbc = HTBC;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HTBC.THETA = c.theta;
    PressurePass p(c.IGEOTP, c.arc);
    p.s.cnpair = {4, 1, 2, 1, 1, 0, 0, 5, 1, 2, 2, 3, 0, 0, 4, 1, 2, 4, 1, 0, 0};
    if (c.alsoNode3) p.s.cnpair.insert(p.s.cnpair.end(), {4, 1, 2, 3, 1, 0, 0});
    std::vector<std::int32_t> codes(2 * p.s.N, 0);
    if (c.fixed > 0) codes[2 * (c.fixed - 1)] = 1;
    p.s.a.user.NDCODE = View<std::int32_t>(codes.data(), 1, 2 * p.s.N);
    // The outline's neighbours of the corner nodes: 5 (top left) and 2 of node 1, 3 and 8 (top
    // right) of node 4; node 3's are 2 and 4.
    struct Neighbours {
      int node, prev, next;
    };
    const Neighbours nb[] = {{1, 5, 2}, {4, 3, 8}, {3, 2, 4}};
    p.weights = [&](const std::vector<double>& f) {
      p.segment(2, 3, p.w[2], p.w[3]);
      for (int i : {2, 3}) p.die.traction(p.s, i, f, p.w[std::size_t(i)], p.trc, p.tan);
      for (const Neighbours& k : nb) {
        if (k.node == 3) continue;  // its segment pair's weight holds
        double wk = 0.0, w1 = 0.0, w2 = 0.0;
        if (k.prev != c.fixed) p.segment(k.prev, k.node, w1, w2), wk += w2;
        if (k.next != c.fixed) p.segment(k.node, k.next, w1, w2), wk += w1;
        p.die.traction(p.s, k.node, f, wk, p.trc, p.tan);
      }
    };
    p.expectDifferenceOfTheResidual(c.theta);
    // Without the node codes the weights of the node pairs are not known.
    p.s.a.user.NDCODE = View<std::int32_t>();
    expectPressureStop(p.s.a);
    OPTIM1 = {};
  }
  HTBC = htbc;
}

// Pairs between meshes (types 2 and 3) whose coefficient is tabled over the contact pressure:
// the pressure's change in a deformation run's pass would need the master runs' weights and
// tangents, which the pass does not form; it stops as not available.
TEST(InterfaceHeat, PressureTableOfPairsBetweenMeshesStopsThePass) {
  for (const TwoSlabs::Case& c : kSlabCases) {
    if (c.masterFixed) continue;
    SCOPED_TRACE(c.type);
    TwoSlabs s(c, 8000.0);
    s.ifpair[40 * 2 + 7] = 1.0, s.ifpair[40 * 2 + 8] = 2.0;
    std::vector<double> tabdat = {0.0, 1000.0, 100.0, 2000.0};
    std::vector<std::int32_t> tabdir = {1, 0, 5, 0};
    s.a.TABDAT = View<double>(tabdat.data(), 1, 4);
    s.a.TABDIR = View<std::int32_t>(tabdir.data(), 1, 4);
    std::vector<double> trc(2 * s.N, -10.0), w(s.N, 0.01), tan(2 * s.N, 0.0), crv(6, 1.0);
    std::vector<double> df(2 * s.N, 0.1), dxy(2 * s.N, 0.001), dT(s.N, 0.0), inc(s.N, 0.0);
    for (int i = 0; i < s.N; ++i) tan[2 * i] = 1.0;
    s.a.NODTRC = View<double>(trc.data(), 2, 2 * s.N);
    s.a.NODCTW = View<double>(w.data(), 1, s.N);
    s.a.NODTAN = View<double>(tan.data(), 2, 2 * s.N);
    s.a.CRVENT = View<double>(crv.data(), 6, 6);
    s.a.SENSFN = View<double>(df.data(), 2, 2 * s.N);
    s.a.SENSDT = View<double>(dT.data(), 1, s.N);
    s.a.SENSXY = View<double>(dxy.data(), 2, 2 * s.N);
    s.a.DT = View<double>(inc.data(), 1, s.N);
    OPTIM1 = {};
    OPTIM1.IOPT(3) = 1, OPTIM1.IOPT(4) = 1, OPTIM1.ISENS = 1, OPTIM1.IDV = 1;
    expectPressureStop(s.a);
    OPTIM1 = {};
  }
}

}  // namespace
}  // namespace kal
