// Phase transformation of heat-treatment runs through the engine binary: a steel cylinder
// quenched from its surface (austenite into pearlite by JMAK kinetics in a temperature window
// and into martensite below the start temperature), and a block held without heat exchange
// while it transforms, whose temperature rise closes the balance of the latent heat.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fem2d/common/item_names.h"
#include "tests/support/engine_run.h"
#include "tests/support/model_builder.h"
#include "tests/support/stored_step.h"
#include "tests/support/thermal_model.h"

namespace kal::test {
namespace {

constexpr int kMaterials = 4;  // 1 the steel, a mixture of 2 austenite, 3 pearlite, 4 martensite
constexpr int kMatWords = 170, kPairWords = 40;

// A heat-treatment block (conductivity 1 and volumetric capacity 1 in every phase) of the
// steel, all austenite at T0, with the transformations of the second manager: 2 -> 3 by the
// analytic JMAK rate (model 3) in [500, 700] (both pairs only while cooling unless told), with
// latent heat Lp; 2 -> 4 by the diffusionless model 5 below Ms = 300 (1 - exp(-0.011 (Ms - T)))
// with latent heat Lm.
struct SteelModel : ThermalModel {
  std::vector<double> pearlite;  // C1..C11 of model 3
  double direction = 2;          // record word 2 of both pairs: 2 only while cooling

  SteelModel(int nx, int ny, double w, double h, double T0, double dt, int steps)
      : ThermalModel(nx, ny, w, h, 1.0, 1.0, T0, dt, steps) {
    material.assign(kMatWords * kMaterials, 0.0);
    for (int m = 0; m < kMaterials; ++m) {
      double* row = &material[static_cast<std::size_t>(kMatWords * m)];
      row[10] = 0.9, row[11] = 1, row[12] = 100.0, row[13] = 0.2;
      row[32] = 2.0e5, row[33] = 0.3, row[81] = 1.0;
      row[38] = 1.0, row[40] = 1.0;
    }
    material[93] = 3, material[94] = 1;  // three phases, listed in table 1
    objtbl[12] = 1;                      // the object transforms
    spec.runcti[47] = 1;                 // phase transformation, second manager
    spec.runcti[30] = kMaterials;
    // b = 400 ((T - 500)/100) ((700 - T)/100), n = 2
    pearlite = {400.0, 500.0, 100.0, 1.0, 700.0, 100.0, 1.0, 0.0, 0.0, 0.0, 2.0};
  }
  void setLatentHeats(double Lp, double Lm) { latent[0] = Lp, latent[1] = Lm; }
  void write(ScratchDir& dir) {
    const int E = spec.nx * spec.ny;
    std::vector<double> trn(static_cast<std::size_t>(kPairWords * kMaterials * kMaterials), 0.0);
    auto pair = [&](int i, int j) {
      return &trn[static_cast<std::size_t>(kPairWords * ((j - 1) * kMaterials + i - 1))];
    };
    double* p = pair(2, 3);
    p[0] = 1, p[1] = direction, p[2] = 0, p[3] = latent[0], p[6] = 3, p[7] = 2, p[30] = 1;
    double* q = pair(2, 4);
    q[0] = 1, q[1] = direction, q[2] = 0, q[3] = latent[1], q[6] = 5, q[7] = 3, q[30] = 2;
    // Tables: 1 the phase list, 2 the pearlite coefficients, 3 the martensite ones.
    std::vector<double> tab = {2.0, 3.0, 4.0};
    const int t2 = static_cast<int>(tab.size()) + 1;
    tab.insert(tab.end(), pearlite.begin(), pearlite.end());
    const int t3 = static_cast<int>(tab.size()) + 1;
    tab.insert(tab.end(), {0.011, 0.0, 0.0, 0.0, -0.011 * 300.0, 0.0});
    spec.realItems[item::TABDAT] = tab;
    spec.intItems[item::TABDIR] = {1, 0, t2, 0, t3, 0, static_cast<int>(tab.size()) + 1, 0};
    spec.realItems[item::TRNREC] = trn;
    spec.realRowLengths[item::TRNREC] = kPairWords;
    std::vector<double> vf(static_cast<std::size_t>(kMaterials * E), 0.0);
    for (int e = 0; e < E; ++e) vf[static_cast<std::size_t>(kMaterials * e + 1)] = 1.0;
    spec.realItems[item::VFRACT] = vf;
    spec.realRowLengths[item::VFRACT] = kMaterials;
    spec.realItems[item::TRNINC].assign(static_cast<std::size_t>(2 * E), 0.0);
    spec.realRowLengths[item::TRNINC] = 2;
    ThermalModel::write(dir);
  }
  EngineResult run(ScratchDir& dir) {
    write(dir);
    return runEngine(dir.path());
  }

 private:
  double latent[2] = {0.0, 0.0};
};

// Fraction of phase m of element e (1-based) in a stored VFRACT of nm materials.
double fraction(const std::vector<double>& vf, int e, int m, int nm = kMaterials) {
  return vf[static_cast<std::size_t>(nm * (e - 1) + m - 1)];
}

// A cylinder of radius 1 (8 elements across, axis at r = 0) quenched from 850 into a bath of
// 20 through its mantle (h = 5; top and bottom insulated): in every element at every stored
// step the fractions lie in [0, 1] and sum to 1, and the element at the axis reaches half
// transformation later than the element at the surface.
TEST(PhaseTransformationE2E, QuenchedCylinderTransformsFromTheSurfaceInward) {
  ScratchDir dir(ScratchDir::kStay);
  const int nx = 8, steps = 60;
  SteelModel m(nx, 1, 1.0, 0.25, 850.0, 0.01, steps);
  m.spec.geometry = 1;
  m.spec.runctr[18] = 20.0;
  m.spec.runctr[19] = 5.0;
  m.edgeTypes[nx] = 2;  // the mantle (the right face of the block)
  m.setLatentHeats(100.0, 50.0);
  const EngineResult r = m.run(dir);
  ASSERT_EQ(r.exitCode, 0) << r.listing;
  EXPECT_EQ(r.listing.find("WARNING"), std::string::npos) << r.listing;
  const std::vector<int> stored = storedStepNumbers(dir / "FOR003");
  ASSERT_EQ(stored.size(), static_cast<std::size_t>(steps + 1));
  int halfAxis = 0, halfSurface = 0;
  for (int s = 1; s <= steps; ++s) {
    const StoredStep st = readStep(dir / "FOR003", s + 1);
    const std::vector<double> vf = st.real(item::VFRACT);
    ASSERT_GE(vf.size(), static_cast<std::size_t>(kMaterials * nx));
    for (int e = 1; e <= nx; ++e) {
      double sum = 0.0;
      for (int ph = 2; ph <= 4; ++ph) {
        EXPECT_GE(fraction(vf, e, ph), 0.0);
        EXPECT_LE(fraction(vf, e, ph), 1.0);
        sum += fraction(vf, e, ph);
      }
      EXPECT_NEAR(sum, 1.0, 1e-12) << "step " << s << " element " << e;
    }
    if (halfAxis == 0 && fraction(vf, 1, 2) < 0.5) halfAxis = s;
    if (halfSurface == 0 && fraction(vf, nx, 2) < 0.5) halfSurface = s;
  }
  const std::vector<double> last = readStep(dir / "FOR003", steps + 1).real(item::VFRACT);
  std::printf(
      "half transformed: surface step %d, axis step %d; axis pearlite %.4f, martensite "
      "%.4f; surface pearlite %.4f, martensite %.4f\n",
      halfSurface, halfAxis, fraction(last, 1, 3), fraction(last, 1, 4), fraction(last, nx, 3),
      fraction(last, nx, 4));
  ASSERT_GT(halfSurface, 0);
  ASSERT_GT(halfAxis, 0);
  EXPECT_LT(halfSurface, halfAxis);
  // The slower centre forms more pearlite than the surface.
  EXPECT_GT(fraction(last, 1, 3), fraction(last, nx, 3));
}

// A block at 600 without heat exchange transforms into pearlite at a constant JMAK rate
// (b = 2, n = 2): the stored fraction of every step is 1 - exp(-b t^2), and the latent heat
// L = 20 of the fractions transformed up to the step before (the step's transformation is
// released in the next step's temperature solution) raises the temperature by L F / c.
TEST(PhaseTransformationE2E, LatentHeatReleasedMatchesTheTransformedFractions) {
  ScratchDir dir(ScratchDir::kStay);
  const int steps = 10;
  const double T0 = 600.0, dt = 0.1, L = 20.0, b = 2.0;
  SteelModel m(2, 1, 1.0, 0.5, T0, dt, steps);
  m.pearlite = {b, 500.0, 100.0, 0.0, 700.0, 100.0, 0.0, 0.0, 0.0, 0.0, 2.0};
  m.direction = 0;  // the latent heat warms the block
  m.setLatentHeats(L, 0.0);
  const EngineResult r = m.run(dir);
  ASSERT_EQ(r.exitCode, 0) << r.listing;
  double previous = 0.0;
  for (int s = 1; s <= steps; ++s) {
    SCOPED_TRACE(s);
    const StoredStep st = readStep(dir / "FOR003", s + 1);
    const std::vector<double> vf = st.real(item::VFRACT);
    const std::vector<double> T = st.real(item::NODTMP);
    const double t = s * dt;
    for (int e = 1; e <= 2; ++e) EXPECT_NEAR(fraction(vf, e, 3), 1.0 - std::exp(-b * t * t), 1e-6);
    for (int n = 0; n < 6; ++n)
      EXPECT_NEAR(T[static_cast<std::size_t>(n)] - T0, L * previous, 1e-9);
    previous = fraction(vf, 1, 3);
  }
}

// The same block with the source-based latent-heat method ("SOLID.DAT": method 1, with a
// solidus and liquidus far above): the fractions advance in the temperature iteration's
// transformation update, over each substep, and still follow 1 - exp(-b t^2).
TEST(PhaseTransformationE2E, SourceBasedRunTransformsInTheTemperatureIteration) {
  ScratchDir dir(ScratchDir::kStay);
  const int steps = 6;
  const double dt = 0.1, b = 2.0;
  SteelModel m(2, 1, 1.0, 0.5, 600.0, dt, steps);
  m.pearlite = {b, 500.0, 100.0, 0.0, 700.0, 100.0, 0.0, 0.0, 0.0, 0.0, 2.0};
  m.direction = 0;
  m.spec.runcti[22] = 0;  // latent heat: a non-linear problem
  dir.write("SOLID.DAT", "1500 1400\n0 0\n1 2 0\n");
  const EngineResult r = m.run(dir);
  ASSERT_EQ(r.exitCode, 0) << r.listing;
  ASSERT_NE(r.listing.find("Simulation is completed"), std::string::npos) << r.listing;
  for (int s = 1; s <= steps; ++s) {
    const std::vector<double> vf = readStep(dir / "FOR003", s + 1).real(item::VFRACT);
    const double t = s * dt;
    for (int e = 1; e <= 2; ++e) EXPECT_NEAR(fraction(vf, e, 3), 1.0 - std::exp(-b * t * t), 1e-6);
  }
}

// An elasto-plastic cylinder (radius and height 1, 4 x 4 elements) held axially between its
// faces transforms at 20 degrees from phase 2 into phase 3 (same elastic and flow data) at
// the constant JMAK rate b = 5, n = 1, with the dilatation beta = 1e-4 per unit fraction.
// Each deformation step strains by the increment of the step before: after N steps the
// transformation strain is beta F(N - 1), and with the axial strain held and the lateral
// stresses free the cylinder carries the uniaxial stress -E beta F(N - 1) and its radius has
// grown by (1 + nu) beta F(N - 1).
TEST(PhaseTransformationE2E, TransformationStrainOfAnAxiallyHeldCylinder) {
  const double E = 2.0e5, nu = 0.3, beta = 1.0e-4, b = 5.0, dt = 0.05;
  const int steps = 6;
  ModelSetup spec = upsettingSetup(1, 4, 4, 1.0, 1.0, 0.0, 0.0, 0.0);
  spec.objectType = 3;
  spec.volumetricPenalty = 0.0;
  spec.iterationMethod = 1;
  spec.timePerStep = dt;
  spec.stepsToRun = steps;
  spec.runcti[47] = 1;
  spec.runcti[30] = 3;
  std::vector<double> mat(3 * kMatWords, 0.0);
  for (int m = 0; m < 3; ++m) {
    double* row = &mat[static_cast<std::size_t>(kMatWords * m)];
    row[10] = 0.9, row[11] = 6;  // flow model 6: s0 + H eps_p
    row[14] = 200.0, row[16] = 2000.0;
    row[32] = E, row[34] = nu, row[81] = 7.85e-9;
  }
  mat[93] = 2, mat[94] = 1;
  spec.realItems[item::MATREC] = mat;
  std::vector<double> trn(static_cast<std::size_t>(kPairWords * 9), 0.0);
  double* p = &trn[static_cast<std::size_t>(kPairWords * ((3 - 1) * 3 + 2 - 1))];
  p[0] = 1, p[5] = beta, p[6] = 3, p[7] = 2, p[30] = 1;
  spec.realItems[item::TRNREC] = trn;
  spec.realRowLengths[item::TRNREC] = kPairWords;
  spec.realItems[item::TABDAT] = {2.0,   3.0, b,   -100.0, 100.0, 0.0, 200.0,
                                  100.0, 0.0, 0.0, 0.0,    0.0,   1.0};
  spec.intItems[item::TABDIR] = {1, 0, 3, 0, 14, 0};
  std::vector<double> vf(static_cast<std::size_t>(3 * 16), 0.0);
  for (int e = 0; e < 16; ++e) vf[static_cast<std::size_t>(3 * e + 1)] = 1.0;
  spec.realItems[item::VFRACT] = vf;
  spec.realRowLengths[item::VFRACT] = 3;
  spec.realItems[item::TRNINC].assign(16, 0.0);
  spec.realRowLengths[item::TRNINC] = 1;
  ScratchDir dir(ScratchDir::kStay);
  ASSERT_TRUE(writeDatabase((dir / "FOR003").string(), spec));
  const EngineResult r = runEngine(dir.path());
  ASSERT_EQ(r.exitCode, 0) << r.listing;
  ASSERT_NE(r.listing.find("Simulation is completed"), std::string::npos) << r.listing;
  const StoredStep last = lastStep(dir / "FOR003");
  const double F = 1.0 - std::exp(-b * (steps - 1) * dt);  // the strained fraction
  EXPECT_NEAR(fraction(last.real(item::VFRACT), 1, 3, 3), 1.0 - std::exp(-b * steps * dt), 1e-9);
  const std::vector<double> sig = last.real(item::ELMSTS);
  ASSERT_EQ(sig.size(), 64u);
  for (int e = 0; e < 16; ++e) {
    SCOPED_TRACE(e + 1);
    EXPECT_NEAR(sig[4 * e + 1], -E * beta * F, 1e-6 * E * beta);
    EXPECT_NEAR(sig[4 * e], 0.0, 1e-6 * E * beta);
    EXPECT_NEAR(sig[4 * e + 2], 0.0, 1e-6 * E * beta);
  }
  const std::vector<double> rz = last.real(item::RZ);
  const double R = rz[static_cast<std::size_t>(2 * (blockNode(spec, 4, 4) - 1))];
  EXPECT_NEAR(R - 1.0, (1.0 + nu) * beta * F, 1e-3 * beta);
}

}  // namespace
}  // namespace kal::test
