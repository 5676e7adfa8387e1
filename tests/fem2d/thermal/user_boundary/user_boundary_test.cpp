// User routines of the thermal boundary conditions: this test program links its own build of
// the boundary-value hooks (in place of the kit's usr_bcc, as a user of the engine does),
// whose routine 1 returns a value for each thermal quantity. A bar conducting along its
// length, held at T1 at one end, must reach the steady closed forms with the routine's
// convection coefficient, environment temperature and heat flux at the other end; the
// routine's emissivity and the routine of a boundary-condition record must give the terms
// of the same values stated in the model; and the routine must receive the edge.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "fem2d/boundary/view_factors.h"
#include "fem2d/common/blocks.h"
#include "fem2d/common/driver_blocks.h"
#include "fem2d/thermal/blocks.h"
#include "fem2d/thermal/thermal_boundary.h"
#include "lib2d/units.h"
#include "tests/support/listing.h"
#include "user_routine/user_hooks.h"

namespace kal {

namespace {
// The values routine 1 returns per thermal quantity (1 environment temperature, 2 convection
// coefficient, 3 emissivity, 4 heat flux), and what its last call received.
struct Routine {
  double values[5] = {0, 0, 0, 0, 0};
  int count = 0;
  std::int32_t num = 0, domain = 0, quantity = 0, ndof = 0;
  std::int32_t n1 = 0, n2 = 0, element = 0, work = 0, status = 0;
  double xy[4] = {0, 0, 0, 0}, bcv[4] = {0, 0, 0, 0}, T0[2] = {0, 0}, T1[2] = {0, 0};
  double time = 0.0;
} user;
}  // namespace

// The test build of the hook family: the kit's dispatch, a routine 1 of the user's own.
void USRBCC(double& result, void* a2, void* a3, void* a4, void* a5, void* a6, void* a7, void* a8,
            void* a9, void* a10, void* a11, void* a12, void* a13, void* time, std::int32_t& num,
            std::int32_t& domain, std::int32_t& quantity, void* a18) {
  user.num = num;
  if (hookRoutine(Hook::BCC, num) == 2) {
    USRBCC2(result, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, time, domain, quantity,
            a18);
    return;
  }
  USRBCC1(result, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, time, domain, quantity, a18);
}

void USRBCC1(KAL_USRBCC_ARGS) {
  auto i32 = [](void* p) { return *static_cast<std::int32_t*>(p); };
  auto f64 = [](void* p, int k) { return static_cast<double*>(p)[k]; };
  ++user.count;
  user.n1 = i32(a2), user.n2 = i32(a3), user.element = i32(a4);
  user.work = i32(a5), user.status = i32(a6);
  void* xy[4] = {a7, a8, a9, a10};
  for (int k = 0; k < 4; ++k) user.xy[k] = f64(xy[k], 0), user.bcv[k] = f64(a11, k);
  for (int k = 0; k < 2; ++k) user.T0[k] = f64(a12, k), user.T1[k] = f64(a13, k);
  user.time = f64(time, 0);
  user.domain = domain, user.quantity = quantity, user.ndof = i32(a18);
  result = domain == 2 && quantity >= 1 && quantity <= 4 ? user.values[quantity] : -1.0;
}

void USRBCC2(KAL_USRBCC_ARGS) {
  (void)a2, (void)a3, (void)a4, (void)a5, (void)a6, (void)a7, (void)a8, (void)a9, (void)a10,
      (void)a11, (void)a12, (void)a13, (void)time, (void)domain, (void)quantity, (void)a18;
  result = 0.0;
}

void USRBC2(double& result, void* a2, void* a3, void* a4, void* a5, void* a6, void* a7, void* a8,
            void* a9, void* a10, void* a11, void* a12, void* a13, void* time, std::int32_t& num,
            std::int32_t& domain, std::int32_t& quantity, void* a18, void* a19) {
  (void)result, (void)a2, (void)a3, (void)a4, (void)a5, (void)a6, (void)a7, (void)a8, (void)a9,
      (void)a10, (void)a11, (void)a12, (void)a13, (void)time, (void)num, (void)domain,
      (void)quantity, (void)a18, (void)a19;
}

namespace {

constexpr double kSigma = 5.67e-8;

// A plane bar of n x 1 square-ended elements, length L and height 1, conductivity k:
// nodes 1..n+1 along the bottom, n+2..2n+2 along the top; one closed boundary record
// running bottom, right end (position n+1), top, left end. Every node starts at T1.
struct Bar {
  int n = 4;
  double L = 2.0, k = 3.0, T1 = 100.0;
  int N = 2 * n + 2;
  std::vector<double> rz, tn = std::vector<double>(N, T1), dt = std::vector<double>(N, 0.0);
  std::vector<std::int32_t> elmcon, elmmat = std::vector<std::int32_t>(n, 1), bndnod;
  std::vector<double> bndry = std::vector<double>(10);
  std::vector<std::int32_t> objtbl = std::vector<std::int32_t>(20);
  std::vector<std::int32_t> edgtyp = std::vector<std::int32_t>(2 * n + 3),
                            edgcod = std::vector<std::int32_t>(2 * n + 3);
  std::vector<double> edgval = std::vector<double>(2 * n + 3);
  std::vector<std::int32_t> nodthc = std::vector<std::int32_t>(N), eqn, diag;
  std::vector<double> A, F = std::vector<double>(N), matrec = std::vector<double>(100);
  std::vector<double> tabdat = {0.0};
  std::vector<std::int32_t> tabdir = {1, 0, 1, 0};
  ThermalBoundaryArgs a;
  int right = n + 1;  // position of the right end's edge

  Bar() {
    for (int j = 0; j <= 1; ++j)
      for (int i = 0; i <= n; ++i) rz.push_back(L * i / n), rz.push_back(j);
    for (int i = 1; i <= n; ++i)
      for (int c : {i, i + 1, n + 2 + i, n + 1 + i}) elmcon.push_back(c);
    for (int i = 1; i <= n + 1; ++i) bndnod.push_back(i);
    for (int i = 2 * n + 2; i >= n + 2; --i) bndnod.push_back(i);
    bndnod.push_back(1);
    bndry[2] = 2 * n + 3, bndry[3] = 1;
    objtbl[0] = 1, objtbl[3] = 1, objtbl[4] = 1, objtbl[5] = N, objtbl[6] = 1, objtbl[7] = n,
    objtbl[8] = 1, objtbl[9] = 1;
    for (int i = 1; i <= N; ++i) eqn.push_back(i), diag.push_back(i * (i - 1) / 2 + 1);
    diag.push_back(N * (N + 1) / 2 + 1);
    A.assign(N * (N + 1) / 2, 0.0);
    a.A = MatrixStore::profile(View<double>(A.data(), 1, A.size()),
                               View<std::int32_t>(diag.data(), 1, diag.size()),
                               static_cast<std::int32_t>(diag.size()) - 1);
    a.F = View<double>(F.data(), 1, N);
    a.BNDRY = View<double>(bndry.data(), 10, 10);
    a.BNDNOD = View<std::int32_t>(bndnod.data(), 1, bndnod.size());
    a.RZ = View<double>(rz.data(), 2, rz.size());
    a.TN = View<double>(tn.data(), 1, N);
    a.DT = View<double>(dt.data(), 1, N);
    a.TABDAT = View<double>(tabdat.data(), 1, 1);
    a.TABDIR = View<std::int32_t>(tabdir.data(), 1, tabdir.size());
    a.MATREC = View<double>(matrec.data(), 100, 100);
    a.ELMMAT = View<std::int32_t>(elmmat.data(), 1, n);
    a.ELMCON = View<std::int32_t>(elmcon.data(), 4, elmcon.size());
    a.EQN = View<std::int32_t>(eqn.data(), 1, N);
    a.OBJTBL = View<std::int32_t>(objtbl.data(), 20, 20);
    a.EDGTYP = View<std::int32_t>(edgtyp.data(), 1, edgtyp.size());
    a.EDGCOD = View<std::int32_t>(edgcod.data(), 1, edgcod.size());
    a.EDGVAL = View<double>(edgval.data(), 1, edgval.size());
    a.NODTHC = View<std::int32_t>(nodthc.data(), 1, N);
    a.NUMOBJ = 1;
    a.NUMEL = n;
    a.IGEOTP = 2;
    a.t = 2.5, a.dt = 0.5;
    HTBC = {};
    HTBC.THETA = 1.0;
    ADS2.IUNITS = 1;
    DRVSW = {};
    user = {};
  }
  // The boundary matrix entry (i, j), i <= j, of the skyline.
  double S(int i, int j) const { return A[diag[j - 1] - 1 + (j - i)]; }

  // The steady nodal temperatures: the bar's conduction plus the boundary terms THBCND
  // assembled, the left end held at T1.
  std::vector<double> steady() const {
    std::vector<double> K(N * N, 0.0), r(F);
    auto at = [&](int i, int j) -> double& { return K[(i - 1) * N + (j - 1)]; };
    for (int j = 1; j <= N; ++j)
      for (int i = 1; i <= j; ++i) at(i, j) = at(j, i) = S(i, j);
    // Bilinear conduction of a dx x 1 element, nodes counter-clockwise from bottom left.
    const double dx = L / n, cx = k / (6.0 * dx), cy = k * dx / 6.0;
    const int Kx[4][4] = {{2, -2, -1, 1}, {-2, 2, 1, -1}, {-1, 1, 2, -2}, {1, -1, -2, 2}};
    const int Ky[4][4] = {{2, 1, -1, -2}, {1, 2, -2, -1}, {-1, -2, 2, 1}, {-2, -1, 1, 2}};
    for (int e = 0; e < n; ++e)
      for (int p = 0; p < 4; ++p)
        for (int q = 0; q < 4; ++q)
          at(elmcon[4 * e + p], elmcon[4 * e + q]) += cx * Kx[p][q] + cy * Ky[p][q];
    for (int d : {1, n + 2}) {  // increments of the held end: 0
      for (int j = 1; j <= N; ++j) at(d, j) = 0.0;
      at(d, d) = 1.0, r[d - 1] = 0.0;
    }
    for (int c = 0; c < N; ++c)  // Gauss elimination, no pivoting (diagonally dominant)
      for (int i = c + 1; i < N; ++i) {
        const double f = K[i * N + c] / K[c * N + c];
        for (int j = c; j < N; ++j) K[i * N + j] -= f * K[c * N + j];
        r[i] -= f * r[c];
      }
    std::vector<double> d(N), T(N);
    for (int i = N - 1; i >= 0; --i) {
      double s = r[i];
      for (int j = i + 1; j < N; ++j) s -= K[i * N + j] * d[j];
      d[i] = s / K[i * N + i];
      T[i] = tn[i] + d[i];
    }
    return T;
  }
};

// Convection at the right end with the user's coefficient and environment temperature,
// through the run's codes and through the edge's own convection code: the end reaches
// T(L) = (k T1 / L + h Te) / (k / L + h).
TEST(UserThermalBoundary, ConvectionReachesTheSteadyEndTemperature) {
  struct Case {
    const char* name;
    std::int32_t runCode, edgeCode;
  };
  for (const Case c : {Case{"run's code", -1, 0}, Case{"edge's code", 0, -3}}) {
    SCOPED_TRACE(c.name);
    Bar b;
    const double h = 4.0, Te = 20.0;
    user.values[1] = Te, user.values[2] = h;
    b.edgtyp[b.right - 1] = 2, b.edgcod[b.right - 1] = c.edgeCode;
    HTBC.HTCCOD = c.runCode;
    HTBC.HTCVAL = 99.0;
    HTBC.TENVTB = 1, b.tabdir[0] = -5;  // environment: the table of negative start, routine 5
    THBCND(b.a);
    const std::vector<double> T = b.steady();
    const double TL = (b.k * b.T1 / b.L + h * Te) / (b.k / b.L + h);
    EXPECT_NEAR(T[b.n], TL, 1e-9 * b.T1);
    EXPECT_NEAR(T[2 * b.n + 1], TL, 1e-9 * b.T1);
    EXPECT_DOUBLE_EQ(HTBC.TENV, Te);  // the routine's value is the run's environment now
    EXPECT_EQ(HTBC.HTCVAL, 99.0);     // the configured constant stays
    EXPECT_GE(HTBC.HTTBLN, 2);        // a user coefficient keeps the iteration
  }
}

// A user heat flux q into the right end gives the linear profile of slope q / k; the routine
// receives the edge, its temperatures, the time, and the thermal domain with quantity 4.
TEST(UserThermalBoundary, FluxGivesTheLinearProfileAndTheRoutineGetsTheEdge) {
  Bar b;
  const double q = 6.0;
  user.values[4] = q;
  b.edgtyp[b.right - 1] = 3, b.edgcod[b.right - 1] = -4;
  b.dt[b.n] = 1.5, b.dt[2 * b.n + 1] = -0.5;  // the current increments of the end nodes
  b.edgval[b.right - 1] = 77.0;               // the edge's own value is not used
  THBCND(b.a);
  EXPECT_EQ(user.count, 1);
  EXPECT_EQ(user.num, 4);
  EXPECT_EQ(user.domain, 2);
  EXPECT_EQ(user.quantity, 4);
  EXPECT_EQ(user.n1, b.n + 1);
  EXPECT_EQ(user.n2, 2 * b.n + 2);
  EXPECT_EQ(user.element, b.n);
  EXPECT_EQ(user.work, -4);
  EXPECT_EQ(user.status, 3);
  const double xy[4] = {b.L, 0.0, b.L, 1.0};
  for (int k = 0; k < 4; ++k) EXPECT_EQ(user.xy[k], xy[k]);
  EXPECT_EQ(user.T0[0], b.T1);
  EXPECT_EQ(user.T0[1], b.T1);
  EXPECT_EQ(user.T1[0], b.T1 + 1.5);
  EXPECT_EQ(user.T1[1], b.T1 - 0.5);
  EXPECT_EQ(user.time, 2.5);
  EXPECT_EQ(user.ndof, 2);
  b.dt.assign(b.N, 0.0);
  const std::vector<double> T = b.steady();
  for (int i = 0; i <= b.n; ++i) {
    const double x = b.L * i / b.n;
    EXPECT_NEAR(T[i], b.T1 + q / b.k * x, 1e-9 * b.T1) << "bottom node " << i + 1;
    EXPECT_NEAR(T[b.n + 1 + i], b.T1 + q / b.k * x, 1e-9 * b.T1) << "top node " << i + 1;
  }
  // Routine 2 of the kit's dispatch gives no flux.
  Bar z;
  z.edgtyp[z.right - 1] = 3, z.edgcod[z.right - 1] = -2;
  user.values[4] = q;
  THBCND(z.a);
  for (double f : z.F) EXPECT_EQ(f, 0.0);
}

// The bar's boundary terms (matrix and loads) after THBCND with radiation from every edge;
// `userValues` has the material emissivity and the environment temperature come from the
// routine (MATREC word 47 = -1, environment table of start -1), else from the model.
struct Terms {
  std::vector<double> A, F;
  int calls = 0;
};
Terms radiatingBar(bool userValues, bool viewFactors) {
  Bar b;
  const double e = 0.6, Te = 300.0;
  for (int p = 1; p <= 2 * b.n + 2; ++p) b.edgtyp[p - 1] = 2;
  HTBC.HTCVAL = 2.0;
  HTBC.SBCONS = kSigma;
  HTBC.RADSW = 1;
  HTBC.VFSW = viewFactors ? 1 : 0;
  for (double& t : b.tn) t = 800.0;
  if (userValues) {
    user.values[1] = Te, user.values[3] = e;
    b.matrec[46] = -1.0;
    HTBC.TENVTB = 1, b.tabdir[0] = -1;
  } else {
    b.matrec[45] = e;
    HTBC.TENV = Te;
  }
  resetViewFactors();
  THBCND(b.a);
  resetViewFactors();
  return {b.A, b.F, user.count};
}

// A user emissivity and environment temperature give the terms of the same constants, with
// radiation to the environment and with view factors.
TEST(UserThermalBoundary, UserEmissivityEqualsTheConstantEmissivity) {
  test::ListingCapture listing;  // the view-factor system reports its edges
  for (bool vf : {false, true}) {
    SCOPED_TRACE(vf ? "view factors" : "environment");
    const Terms ref = radiatingBar(false, vf);
    EXPECT_EQ(ref.calls, 0);
    const Terms u = radiatingBar(true, vf);
    EXPECT_GT(u.calls, 0);
    ASSERT_EQ(ref.F.size(), u.F.size());
    double scale = 0.0;
    for (double f : ref.F) scale = std::max(scale, std::fabs(f));
    EXPECT_GT(scale, 1000.0);  // the radiation load is there
    for (std::size_t i = 0; i < ref.F.size(); ++i) EXPECT_NEAR(u.F[i], ref.F[i], 1e-12 * scale);
    for (std::size_t i = 0; i < ref.A.size(); ++i) EXPECT_NEAR(u.A[i], ref.A[i], 1e-12);
  }
}

// A boundary-condition record that names a user routine (word 2) takes the environment
// temperature, coefficient, emissivity and flux from it: the terms of a record holding those
// values.
TEST(UserThermalBoundary, RecordRoutineGivesTheTermsOfTheRecordValues) {
  const double Te = 40.0, h = 5.0, e = 0.7, q = 3.0;
  auto run = [&](bool routine) {
    Bar b;
    std::vector<double> objrec(80), bcwin(16);
    objrec[75] = 1.0;
    if (routine) {
      bcwin[1] = -1.9;  // routine 1 (the magnitude, truncated)
      user.values[1] = Te, user.values[2] = h, user.values[3] = e, user.values[4] = q;
    } else {
      bcwin[7] = Te, bcwin[9] = h, bcwin[13] = e, bcwin[15] = q;
    }
    b.a.OBJREC = View<double>(objrec.data(), 80, 80);
    b.a.BCWIN = View<double>(bcwin.data(), 16, 16);
    b.edgtyp[b.right - 1] = 4, b.edgcod[b.right - 1] = 1;
    HTBC.SBCONS = kSigma;
    HTBC.RADSW = 1;
    THBCND(b.a);
    return Terms{b.A, b.F, user.count};
  };
  const Terms ref = run(false);
  const Terms u = run(true);
  EXPECT_EQ(u.calls, 4);
  EXPECT_EQ(user.num, 1);
  EXPECT_EQ(user.status, 4);
  for (std::size_t i = 0; i < ref.F.size(); ++i) EXPECT_NEAR(u.F[i], ref.F[i], 1e-9);
  for (std::size_t i = 0; i < ref.A.size(); ++i) EXPECT_NEAR(u.A[i], ref.A[i], 1e-12);
  EXPECT_NE(ref.F[4], 0.0);
}

// The edge filler that the pressure and thermal edges share hands each item at its place:
// nodes 2-3, element 4, work and status words 5-6, coordinates 7-10, the boundary values 11,
// the temperature pairs 12-13, the time array 14 and NDOF 18.
TEST(UserThermalBoundary, EdgeArgumentsStandAtTheirPlaces) {
  user = {};
  UserEdge e;
  e.nodes[0] = 7, e.nodes[1] = 9, e.element = 4, e.work = -3, e.status = 2;
  const double xy[4] = {1.5, 2.5, 3.5, 4.5};
  for (int k = 0; k < 4; ++k) e.xy[k] = xy[k], e.bcv[k] = 0.1 * (k + 1);
  e.T0[0] = 10, e.T0[1] = 11, e.T1[0] = 12, e.T1[1] = 13, e.time = 0.25, e.ndof = 3;
  user.values[2] = 8.0;
  EXPECT_EQ(userEdgeValue(e, 3, userbc::thermal, userbc::convection), 8.0);
  EXPECT_EQ(user.num, 3);
  EXPECT_EQ(user.n1, 7);
  EXPECT_EQ(user.n2, 9);
  EXPECT_EQ(user.element, 4);
  EXPECT_EQ(user.work, -3);
  EXPECT_EQ(user.status, 2);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(user.xy[k], xy[k]);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(user.bcv[k], 0.1 * (k + 1));
  EXPECT_EQ(user.T0[0], 10.0);
  EXPECT_EQ(user.T0[1], 11.0);
  EXPECT_EQ(user.T1[0], 12.0);
  EXPECT_EQ(user.T1[1], 13.0);
  EXPECT_EQ(user.time, 0.25);
  EXPECT_EQ(user.ndof, 3);
  // The mechanical domain (edge pressure) reaches the same routine; it returns -1 there.
  EXPECT_EQ(userEdgeValue(e, 1, userbc::mechanical, userbc::pressure), -1.0);
  EXPECT_EQ(user.domain, 1);
  EXPECT_EQ(user.quantity, 1);
}

}  // namespace
}  // namespace kal
