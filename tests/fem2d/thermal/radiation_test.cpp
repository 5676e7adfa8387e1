// Radiation between boundaries through view factors in the thermal boundary conditions: a
// hot plate over a cold die across a narrow gap exchanges the heat of two facing grey
// plates, and the view factors are computed once and reused.
#include "fem2d/thermal/radiation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "fem2d/boundary/view_factors.h"
#include "fem2d/common/blocks.h"
#include "fem2d/common/driver_blocks.h"
#include "fem2d/common/object_record.h"
#include "fem2d/common/optimisation_blocks.h"
#include "fem2d/common/run_stop.h"
#include "fem2d/thermal/blocks.h"
#include "fem2d/thermal/thermal_boundary.h"
#include "lib2d/units.h"
#include "tests/support/stop_capture.h"

namespace kal {
namespace {

constexpr double kSigma = 5.67e-8;

// Two plane plates of n x 1 elements, width W and thickness t: the hot one (object 1,
// material 1) above the gap h, the die (object 2, material 2) below it; each closed
// boundary runs counter-clockwise. Only the two faces across the gap exchange heat.
struct GapModel {
  int n;
  std::vector<double> rz, tn, dt, bndry, matrec, A, F, tabdat = {0.0};
  std::vector<std::int32_t> elmcon, elmmat, bndnod, objtbl, edgtyp, edgcod, nodthc, eqn, diag;
  std::vector<std::int32_t> tabdir = {1, 0};
  ThermalBoundaryArgs a;
  int nodesPerPlate() const { return 2 * (n + 1); }

  void plate(int obj, double y0, double t, double W, double T) {
    const int base = static_cast<int>(tn.size()), p = static_cast<int>(bndnod.size()) + 1;
    for (int j = 0; j <= 1; ++j)
      for (int i = 0; i <= n; ++i) {
        rz.push_back(W * i / n), rz.push_back(y0 + t * j);
        tn.push_back(T);
      }
    const int e0 = static_cast<int>(elmmat.size()) + 1;
    for (int i = 0; i < n; ++i) {
      const int bl = base + i + 1;
      for (int c : {bl, bl + 1, bl + n + 2, bl + n + 1}) elmcon.push_back(c);
      elmmat.push_back(obj);
    }
    for (int i = 0; i <= n; ++i) bndnod.push_back(base + i + 1);
    for (int i = n; i >= 0; --i) bndnod.push_back(base + n + 2 + i);
    bndnod.push_back(base + 1);
    std::vector<double> rec(10, 0.0);
    rec[2] = 2 * n + 3, rec[3] = p;
    bndry.insert(bndry.end(), rec.begin(), rec.end());
    std::vector<std::int32_t> row(20, 0);
    row[0] = 1, row[3] = 1, row[4] = base + 1, row[5] = base + nodesPerPlate(), row[6] = e0,
    row[7] = e0 + n - 1, row[8] = obj, row[9] = obj;
    objtbl.insert(objtbl.end(), row.begin(), row.end());
    for (int q = 0; q < 2 * n + 3; ++q) edgtyp.push_back(0);
    // The face across the gap: the bottom of the hot plate, the top of the die.
    for (int l = 1; l <= n; ++l) edgtyp[p - 1 + (obj == 1 ? l : n + 1 + l) - 1] = 2;
  }

  GapModel(int n_, double W, double h, double t, double T1, double T2, double e1, double e2)
      : n(n_) {
    plate(1, h, t, W, T1);
    plate(2, -t, t, W, T2);
    const int N = static_cast<int>(tn.size());
    dt.assign(N, 0.0);
    edgcod.assign(edgtyp.size(), 0);
    nodthc.assign(N, 0);
    for (int i = 1; i <= N; ++i) eqn.push_back(i), diag.push_back(i * (i - 1) / 2 + 1);
    diag.push_back(N * (N + 1) / 2 + 1);
    A.assign(N * (N + 1) / 2, 0.0);
    F.assign(N, 0.0);
    matrec.assign(200, 0.0);
    matrec[45] = e1, matrec[145] = e2;
    a.A = MatrixStore::profile(View<double>(A.data(), 1, A.size()),
                               View<std::int32_t>(diag.data(), 1, diag.size()),
                               static_cast<std::int32_t>(diag.size()) - 1);
    a.F = View<double>(F.data(), 1, F.size());
    a.BNDRY = View<double>(bndry.data(), 10, bndry.size());
    a.BNDNOD = View<std::int32_t>(bndnod.data(), 1, bndnod.size());
    a.RZ = View<double>(rz.data(), 2, rz.size());
    a.TN = View<double>(tn.data(), 1, N);
    a.DT = View<double>(dt.data(), 1, N);
    a.TABDAT = View<double>(tabdat.data(), 1, 1);
    a.TABDIR = View<std::int32_t>(tabdir.data(), 1, 2);
    a.MATREC = View<double>(matrec.data(), 100, 200);
    a.ELMMAT = View<std::int32_t>(elmmat.data(), 1, elmmat.size());
    a.ELMCON = View<std::int32_t>(elmcon.data(), 4, elmcon.size());
    a.EQN = View<std::int32_t>(eqn.data(), 1, N);
    a.OBJTBL = View<std::int32_t>(objtbl.data(), 20, objtbl.size());
    a.EDGTYP = View<std::int32_t>(edgtyp.data(), 1, edgtyp.size());
    a.EDGCOD = View<std::int32_t>(edgcod.data(), 1, edgcod.size());
    a.NODTHC = View<std::int32_t>(nodthc.data(), 1, N);
    a.NUMOBJ = 2;
    a.NUMEL = static_cast<std::int32_t>(elmmat.size());
    a.IGEOTP = 2;
    a.VFCALC = 1;
    HTBC = {};
    HTBC.THETA = 1.0;
    HTBC.TENV = T2;
    HTBC.SBCONS = kSigma;
    HTBC.RADSW = 1;
    HTBC.VFSW = 1;
    ADS2.IUNITS = 1;
    DRVSW = {};
    resetViewFactors();
  }
  // Heat gained by the nodes of object `obj`.
  double gain(int obj) const {
    double s = 0.0;
    for (int i = 0; i < nodesPerPlate(); ++i) s += F[(obj - 1) * nodesPerPlate() + i];
    return s;
  }
};

TEST(ViewFactorRadiation, HotPlateOverAColdDieExchangesTheTwoPlateFlux) {
  std::string listing;
  setListingSink(&listing);
  const double W = 1.0, h = 0.005, T1 = 1000.0, T2 = 200.0, e1 = 0.8, e2 = 0.5;
  GapModel m(40, W, h, 0.1, T1, T2, e1, e2);
  THBCND(m.a);
  const double q = kSigma * (std::pow(T1 + 273.0, 4) - std::pow(T2 + 273.0, 4)) /
                   (1.0 / e1 + 1.0 / e2 - 1.0) * W;
  std::printf("gap exchange: plate loses %.2f, die gains %.2f, two-plate formula %.2f\n",
              -m.gain(1), m.gain(2), q);
  EXPECT_NEAR(-m.gain(1) / q, 1.0, 0.02);
  EXPECT_NEAR(m.gain(2) / q, 1.0, 0.02);
  EXPECT_NE(listing.find(" Calculate Viewfactor"), std::string::npos);
  // The next iteration reuses the factors and, with equal temperatures, exchanges nothing.
  for (double& t : m.tn) t = T2;
  std::fill(m.F.begin(), m.F.end(), 0.0);
  m.a.VFCALC = -1;
  listing.clear();
  THBCND(m.a);
  EXPECT_EQ(listing.find("Calculate Viewfactor"), std::string::npos);
  EXPECT_NEAR(m.gain(1), 0.0, 1e-9 * q);
  EXPECT_NEAR(m.gain(2), 0.0, 1e-9 * q);
  setListingSink(nullptr);
  resetViewFactors();
}

// A window (kind 1) of the die's range (OBJREC words 61 and 62) over the die's face across the
// gap gives that face its emissivity in the radiosity system: the exchange follows the
// two-plate formula with the window's emissivity in place of the die material's.
TEST(ViewFactorRadiation, AWindowOverTheDieFaceGivesItsEmissivity) {
  std::string listing;
  setListingSink(&listing);
  const double W = 1.0, h = 0.005, T1 = 1000.0, T2 = 200.0, e1 = 0.8, e2 = 0.5, ew = 0.3;
  GapModel m(40, W, h, 0.1, T1, T2, e1, e2);
  std::vector<double> objrec(2 * 80, 0.0), rows(20, 0.0);
  std::vector<double> pts = {-0.1, -0.01, 1.1, -0.01, 1.1, 0.001, -0.1, 0.001};
  objrec[80 + orec::exchangeFirst - 1] = objrec[80 + orec::exchangeLast - 1] = 1.0;
  rows[0] = 1, rows[1] = 1, rows[2] = 4;  // kind 1, outline points 1-4
  rows[7] = T2, rows[13] = ew;            // environment and emissivity (constants)
  m.a.OBJREC = View<double>(objrec.data(), 80, 160);
  m.a.windows.BCWIN = View<double>(rows.data(), 20, 20);
  m.a.windows.WINPTS = View<double>(pts.data(), 2, 8);
  m.a.windows.NW = 20, m.a.windows.count = 1;
  THBCND(m.a);
  setListingSink(nullptr);
  auto twoPlates = [&](double a, double b) {
    return kSigma * (std::pow(T1 + 273.0, 4) - std::pow(T2 + 273.0, 4)) /
           (1.0 / a + 1.0 / b - 1.0) * W;
  };
  const double q = twoPlates(e1, ew);
  std::printf("window over the die face: plate loses %.2f, die gains %.2f, two-plate %.2f\n",
              -m.gain(1), m.gain(2), q);
  // The plate also loses about 1000 through the open ends of the gap, as without the window.
  EXPECT_NEAR(-m.gain(1) / q, 1.0, 0.03);
  EXPECT_NEAR(m.gain(2) / q, 1.0, 0.02);
  EXPECT_GT(std::fabs(twoPlates(e1, e2) / q - 1.0), 0.3);  // the material's would differ
  resetViewFactors();
}

// The design derivatives of the exchange through the radiosities in a sensitivity pass of a
// run without deformation: a hot plate over a cooler die across a wide gap (the faces also
// see the environment through the open ends), both faces convecting. The pass's pseudo-load
// equals the central difference of the boundary inflow F - theta S DT along the design change:
// the start temperatures and increments move along their derivatives, the design variable
// by its step.
struct GapDesignCase {
  const char* name;
  std::int32_t kind;  // 8 the environment temperature, 21 the convection coefficient
  double theta, e2;   // theta and the die's emissivity (1: a black face)
  double sigma = kSigma;
  std::int32_t igeo = 2;  // 1: axisymmetric (rings about the z axis at r = 0)
};

struct GapDesign {
  const GapDesignCase& c;
  // The model at design change p with the temperatures moved by p along their derivatives.
  GapModel model(double p) const {
    GapModel m(3, 1.0, 0.3, 0.1, 800.0, 200.0, 0.7, c.e2);
    m.a.IGEOTP = c.igeo;
    HTBC.THETA = c.theta;
    HTBC.SBCONS = c.sigma;
    HTBC.HTCVAL = 2.0 + (c.kind == 21 ? p : 0.0);
    HTBC.TENV = 100.0 + (c.kind == 8 ? p : 0.0);
    for (std::size_t n = 0; n < m.tn.size(); ++n) {
      m.tn[n] += 30.0 * std::sin(double(n)) + p * dT0(n);
      m.dt[n] = -8.0 + 3.0 * std::cos(double(n)) + p * dInc(n);
    }
    return m;
  }
  static double dT0(std::size_t n) { return 1.0 + 0.5 * std::cos(2.0 * double(n)); }
  static double dInc(std::size_t n) { return 0.3 - 0.2 * std::sin(3.0 * double(n)); }
  std::vector<double> inflow(double p) const {
    GapModel m = model(p);
    THBCND(m.a);
    return withoutMatrixTerm(m, m.dt);
  }
  // F less theta S v of the model's matrix (full profile).
  std::vector<double> withoutMatrixTerm(const GapModel& m, const std::vector<double>& v) const {
    std::vector<double> r(m.F);
    const std::size_t N = m.F.size();
    for (std::size_t i = 1; i <= N; ++i)
      for (std::size_t j = 1; j <= N; ++j) {
        const std::size_t lo = std::min(i, j), hi = std::max(i, j);
        r[i - 1] -= c.theta * m.A[std::size_t(m.diag[hi - 1]) - 1 + (hi - lo)] * v[j - 1];
      }
    return r;
  }
  // The pass after a temperature solve of the unmoved model, less theta S dInc.
  std::vector<double> pass() const {
    GapModel m = model(0.0);
    THBCND(m.a);
    std::vector<double> d0(m.tn.size()), d1(m.tn.size());
    for (std::size_t n = 0; n < d0.size(); ++n) d0[n] = dT0(n), d1[n] = dInc(n);
    const std::vector<double> A = m.A;
    std::fill(m.F.begin(), m.F.end(), 0.0);
    m.a.VFCALC = -1;
    OPTIM1.IOPT(1) = 1, OPTIM1.IOPT(2) = c.kind, OPTIM1.IOPT(3) = 1, OPTIM1.IOPT(4) = 2;
    OPTIM1.ISENS = 1, OPTIM1.IDV = 1;
    OPTIM1.DVBCT1.reset(4, 1);  // the constant coefficient
    m.a.SENSDT = View<double>(d0.data(), 1, std::int64_t(d0.size()));
    m.a.SENSDI = View<double>(d1.data(), 1, std::int64_t(d1.size()));
    bool increments = false;
    m.a.incrementTerms = &increments;
    THBCND(m.a);
    OPTIM1 = {};
    EXPECT_EQ(increments, c.sigma != 0.0);  // radiation follows the increments' derivative
    EXPECT_EQ(m.A, A);                      // the pass adds no matrix
    m.A = A;
    return withoutMatrixTerm(m, d1);
  }
};

TEST(ViewFactorRadiation, DesignDerivativesThroughTheRadiositiesMatchCentralDifferences) {
  const GapDesignCase cases[] = {
      {"environment temperature, theta 1", 8, 1.0, 0.5},
      {"environment temperature, theta 0.5, black die", 8, 0.5, 1.0},
      {"convection coefficient, theta 0.5", 21, 0.5, 0.5},
      {"convection coefficient, no radiation", 21, 1.0, 0.5, 0.0},
      {"environment temperature, axisymmetric, theta 0.5", 8, 0.5, 0.5, kSigma, 1},
  };
  const std::int32_t units = ADS2.IUNITS;
  for (const GapDesignCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string listing;
    setListingSink(&listing);
    const GapDesign g{c};
    const double eps = 1e-4;
    const std::vector<double> up = g.inflow(eps), down = g.inflow(-eps), dr = g.pass();
    setListingSink(nullptr);
    double scale = 0.0;
    for (double v : dr) scale = std::max(scale, std::fabs(v));
    ASSERT_GT(scale, 0.0);
    for (std::size_t i = 0; i < dr.size(); ++i)
      EXPECT_NEAR(dr[i], (up[i] - down[i]) / (2 * eps), 1e-6 * scale) << "equation " << i + 1;
  }
  ADS2.IUNITS = units;
  HTBC = {};
  resetViewFactors();
}

// A pass of a run with deformation (design coordinates given), or with an emissivity tabled
// over the temperature (the radiosity matrix would follow the design), stops as not available.
TEST(ViewFactorRadiation, PassesTheRadiositiesCannotFollowStop) {
  struct StopCase {
    const char* name;
    const char* message;
    bool deforming;
  };
  const StopCase cases[] = {
      {"deformation", "The design sensitivity of view-factor radiation is not available", true},
      {"emissivity over the temperature",
       "The design sensitivity of view-factor radiation with emissivities or environments over "
       "the temperature is not available",
       false},
  };
  for (const StopCase& c : cases) {
    SCOPED_TRACE(c.name);
    GapModel m(3, 1.0, 0.3, 0.1, 800.0, 200.0, 0.7, 0.5);
    std::vector<double> zeros(m.tn.size(), 0.0), xy(2 * m.tn.size(), 0.0);
    if (!c.deforming) {
      m.tabdat = {0.0, 0.3, 1000.0, 0.8};
      m.tabdir = {1, 0, 5, 0};
      m.a.TABDAT = View<double>(m.tabdat.data(), 1, 4);
      m.a.TABDIR = View<std::int32_t>(m.tabdir.data(), 1, 4);
      m.matrec[46] = 1.0;  // the plate's emissivity from table 1
    }
    {
      std::string listing;
      setListingSink(&listing);
      THBCND(m.a);
      setListingSink(nullptr);
    }
    OPTIM1.IOPT(1) = 1, OPTIM1.IOPT(2) = 8, OPTIM1.IOPT(3) = 1, OPTIM1.IOPT(4) = 2;
    OPTIM1.ISENS = 1, OPTIM1.IDV = 1;
    m.a.SENSDT = View<double>(zeros.data(), 1, std::int64_t(zeros.size()));
    if (c.deforming) m.a.SENSXY = View<double>(xy.data(), 2, std::int64_t(xy.size()));
    test::StopCapture stop(3);
    bool stopped = false;
    try {
      THBCND(m.a);
    } catch (const ProcessEnd&) {
      stopped = true;
    }
    OPTIM1 = {};
    EXPECT_TRUE(stopped);
    EXPECT_NE(stop.listing.find(c.message), std::string::npos) << stop.listing;
  }
  HTBC = {};
  resetViewFactors();
}

}  // namespace
}  // namespace kal
