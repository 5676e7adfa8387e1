// Heat across contact through the engine binary, each run against a reference: a slab on a
// cold rigid die in a heat-treatment run follows the lumped and the one-dimensional
// solutions with the interface coefficient h (h = 0: insulated); two stacked blocks in a
// heat-treatment run reach the steady profile whose jump at the interface is q / h, whether
// their contact comes from the heat-transfer marks of the node codes (near contact
// included) or from the stored contact codes, and carry a resistance-heating current across
// their contact resistance; a coupled run with "KAL_SYN.DAT" exchanges
// interface heat from its first increment, as much as the heat-treatment run of its start.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fem2d/common/item_names.h"
#include "tests/support/engine_run.h"
#include "tests/support/model_builder.h"
#include "tests/support/stored_step.h"

namespace kal::test {
namespace {

// All nodes of the model (both blocks) and their temperature codes and start temperatures.
struct NodeTemperatures {
  std::vector<std::int32_t> codes;  // NODHCD, three words per node
  std::vector<double> T;            // NODTMP
  NodeTemperatures(int nodes, double T0) : codes(3 * nodes, 0), T(nodes, T0) {}
  void fix(int node, double value) {
    codes[static_cast<std::size_t>(node - 1)] = 1;
    T[static_cast<std::size_t>(node - 1)] = value;
  }
  void into(ModelSetup& s) const {
    s.intItems[item::NODHCD] = codes;
    s.realItems[item::NODTMP] = T;
  }
};

int nodeCount(const ModelSetup& s) {
  const int second = s.second.nx2 > 0 ? (s.second.nx2 + 1) * (s.second.ny2 + 1) : 0;
  return (s.nx + 1) * (s.ny + 1) + second;
}

struct RunResult {
  EngineResult result;
  std::vector<int> steps;              // stored step numbers
  std::vector<std::vector<double>> T;  // NODTMP of each stored step
};

RunResult runModel(const ModelSetup& s, const std::string& syncFile = "") {
  ScratchDir dir(ScratchDir::kStay);
  EXPECT_TRUE(writeDatabase((dir / "FOR003").string(), s));
  if (!syncFile.empty()) dir.write(syncFile, "\n");
  RunResult r;
  r.result = runEngine(dir.path());
  EXPECT_EQ(r.result.exitCode, 0) << r.result.listing;
  EXPECT_EQ(r.result.listing.find("is not available in this build"), std::string::npos)
      << r.result.listing;
  r.steps = storedStepNumbers(dir / "FOR003");
  for (std::size_t i = 0; i < r.steps.size(); ++i)
    r.T.push_back(readStep(dir / "FOR003", static_cast<int>(i) + 1).real(item::NODTMP));
  return r;
}

// --- A slab on a cold rigid die ---

constexpr double kSlabT0 = 1000.0, kDieT = 100.0;

// A plane strip 0.1 wide and L high (1 x ny elements, a meshed boundary) resting on the
// bottom die (boundary 3, at Td), its bottom nodes coded in contact with the die in the
// database; insulated elsewhere; the top die (boundary 2) is far above and not searched.
ModelSetup slabOnDie(int ny, double L, double k, double rc, double h, double dt, int steps) {
  ModelSetup s;
  s.title = "SLAB ON A COLD DIE";
  s.geometry = 2;
  s.nx = 1, s.ny = ny, s.width = 0.1, s.height = L;
  flatDies(s, -0.5, 0.6, 3.0 * L, 0.0);
  s.velocities = {{blockNode(s, 0, 0), 2, 0.0, -3, 0}, {blockNode(s, 1, 0), 2, 0.0, -3, 0}};
  s.contactPairs = {{1, 3, 1.0, 0, 0, h}};
  s.temperature = kSlabT0;
  s.objectTemperatures = {kSlabT0, kSlabT0, kDieT};
  heatTreatment(s, k, rc, dt, steps);
  NodeTemperatures(nodeCount(s), kSlabT0).into(s);
  return s;
}

// The dimensionless temperature (T - Td) / (T0 - Td) of a slab insulated at xi = 0 and
// cooled through h at xi = 1 (xi = x / L), for the Biot number Bi: the sum over the roots of
// l tan l = Bi of C_n cos(l_n xi) exp(-l_n^2 Fo), Fo the Fourier number.
class SlabSeries {
 public:
  explicit SlabSeries(double Bi) {
    for (int n = 0; n < 100; ++n) {
      double lo = n * M_PI, hi = n * M_PI + 0.5 * M_PI;
      for (int it = 0; it < 100; ++it) {
        const double mid = 0.5 * (lo + hi);
        (mid * std::tan(mid) < Bi ? lo : hi) = mid;
      }
      const double l = 0.5 * (lo + hi);
      roots_.push_back(l);
      C_.push_back(4.0 * std::sin(l) / (2.0 * l + std::sin(2.0 * l)));
    }
  }
  double operator()(double xi, double Fo) const {
    double theta = 0.0;
    for (std::size_t n = 0; n < roots_.size(); ++n)
      theta += C_[n] * std::cos(roots_[n] * xi) * std::exp(-roots_[n] * roots_[n] * Fo);
    return theta;
  }

 private:
  std::vector<double> roots_, C_;
};

// A conductive slab (Biot 2e-4) cools as one lump, T - Td = (T0 - Td) exp(-h t / (rho c L));
// with Biot 2 every node follows the series solution; with h = 0 nothing changes.
TEST(InterfaceHeatE2E, SlabOnAColdRigidDieFollowsTheLumpedAndTheSeriesSolution) {
  struct Case {
    const char* name;
    double k, h;
    int ny, steps;
    double dt, tolerance;      // of the temperature, as a fraction of T0 - Td
    std::vector<int> checked;  // steps compared
  };
  // Backward Euler with h dt / (rho c L) = 0.01 puts the lumped decay 1 % of its exponent
  // late; the series case adds the spatial error of 40 elements next to the cooled face.
  const Case cases[] = {{"lumped", 1.0e4, 2.0, 4, 200, 0.005, 0.0025, {50, 100, 200}},
                        {"series", 1.0, 2.0, 40, 200, 0.0025, 0.004, {20, 40, 100, 200}},
                        {"insulated", 1.0, 0.0, 4, 5, 0.01, 1e-12, {1, 5}}};
  const double L = 1.0, rc = 1.0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ModelSetup s = slabOnDie(c.ny, L, c.k, rc, c.h, c.dt, c.steps);
    const RunResult r = runModel(s);
    ASSERT_EQ(r.steps.size(), static_cast<std::size_t>(c.steps + 1));
    const SlabSeries series(c.h * L / c.k);
    for (int step : c.checked) {
      const double t = step * c.dt;
      const std::vector<double>& T = r.T[static_cast<std::size_t>(step)];
      ASSERT_EQ(T.size(), static_cast<std::size_t>(2 * (c.ny + 1)));
      double worst = 0.0;
      for (int j = 0; j <= c.ny; ++j) {
        // Insulated, one lump (k large), or the series.
        const double theta =
            c.h == 0.0  ? 1.0
            : c.k > 1e3 ? std::exp(-c.h * t / (rc * L))
                        : series(1.0 - static_cast<double>(j) / c.ny, c.k * t / (rc * L * L));
        const double exact = kDieT + (kSlabT0 - kDieT) * theta;
        for (int i = 0; i <= 1; ++i)
          worst = std::max(worst, std::fabs(T[blockNode(s, i, j) - 1] - exact));
      }
      std::printf("slab on die (%s) t = %g: contact face %.4f, largest error %.4f %%\n", c.name, t,
                  T[blockNode(s, 0, 0) - 1], 100.0 * worst / (kSlabT0 - kDieT));
      EXPECT_LT(worst, c.tolerance * (kSlabT0 - kDieT)) << step;
    }
  }
}

// --- Two stacked blocks ---

constexpr double kHot = 500.0, kCold = 100.0;

// The lower block (boundary 1, 2 x 4 elements over [0, 1] x [0, 1]) held at kHot along its
// bottom and the upper block (boundary 2, the same over [0, 1] x [1 + gap, 2 + gap]) held
// at kCold along its top, insulated sides; the lower block's top face is the slave of the
// upper block's outline with coefficient h. With `marks` both outlines are node polylines
// (kind 2) and the contact comes from the heat-transfer marks; otherwise they are meshed
// boundaries (kind 3) whose interface nodes carry the contact code -2 in the database.
ModelSetup stackedBlocks(double k, double h, bool marks, double gap) {
  ModelSetup s;
  s.title = "STACKED BLOCKS";
  s.geometry = 2;
  s.nx = 2, s.ny = 4, s.width = 1.0, s.height = 1.0;
  s.second = {2, 4, 0.0, 1.0 + gap, 1.0, 1.0};
  s.withDies = false;
  s.contactPairs = {{1, 2, 1.0, 0, 0, h}};
  if (marks) {
    s.dieWords[{1, 1}] = 2.0;
    s.dieWords[{2, 1}] = 2.0;
  } else {
    for (int i = 0; i <= s.nx; ++i) s.velocities.push_back({blockNode(s, i, s.ny), 2, 0.0, -2, 0});
  }
  // A nearly steady single step: rho c / dt is 1e-7 of the conduction terms.
  heatTreatment(s, k, 1.0e-3, 1.0e4, 1);
  NodeTemperatures nt(nodeCount(s), 0.5 * (kHot + kCold));
  for (int i = 0; i <= s.nx; ++i) {
    nt.fix(blockNode(s, i, 0), kHot);
    nt.fix(secondBlockNode(s, i, s.second.ny2), kCold);
  }
  nt.into(s);
  return s;
}

// Steady conduction in series: q = (kHot - kCold) / (1 / k + 1 / h + 1 / k), linear in each
// block, and the jump q / h across the interface (no heat at all without contact or with
// h = 0). Linear elements hold the linear profiles exactly; what is left is the capacity
// term of the one long step (about 1e-8 of the temperatures).
TEST(InterfaceHeatE2E, StackedBlocksExchangeHeatAsTheJumpQOverHSays) {
  struct Case {
    const char* name;
    bool marks;
    double h, gap;
    bool contact;
  };
  const double k = 2.0;
  const Case cases[] = {{"marked polylines", true, 4.0, 0.0, true},
                        {"marked within the tolerance", true, 4.0, 0.001, true},
                        {"apart beyond the tolerance", true, 4.0, 0.01, false},
                        {"stored contact codes", false, 4.0, 0.0, true},
                        {"coefficient zero", true, 0.0, 0.0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ModelSetup s = stackedBlocks(k, c.h, c.marks, c.gap);
    const RunResult r = runModel(s);
    ASSERT_EQ(r.steps.size(), 2u);
    const std::vector<double>& T = r.T[1];
    ASSERT_EQ(T.size(), static_cast<std::size_t>(nodeCount(s)));
    const double q = c.contact ? (kHot - kCold) / (2.0 / k + 1.0 / c.h) : 0.0;
    for (int j = 0; j <= s.ny; ++j)
      for (int i = 0; i <= s.nx; ++i) {
        const double y = static_cast<double>(j) / s.ny;
        EXPECT_NEAR(T[blockNode(s, i, j) - 1], kHot - q * y / k, 1e-7 * kHot) << i << " " << j;
        EXPECT_NEAR(T[secondBlockNode(s, i, j) - 1], kCold + q * (1.0 - y) / k, 1e-7 * kHot)
            << i << " " << j;
      }
    const double lower = T[blockNode(s, 0, s.ny) - 1], upper = T[secondBlockNode(s, 0, 0) - 1];
    std::printf("stacked blocks (%s): interface %.6f / %.6f, jump %.6f (q / h %.6f)\n", c.name,
                lower, upper, lower - upper, c.h > 0.0 ? q / c.h : kHot - kCold);
  }
}

// --- A coupled run that solves the temperatures first ---

// Frictionless plane-strain upsetting (1 x 1, 2 x 4 elements, top die at speed 0.01) of a
// block at T0 on a bottom die at Td with coefficient h (the top die exchanges no heat),
// deformation and temperatures coupled (run type 3) without deformation or friction heat;
// or, without `deformation`, the same start as a run without deformation.
ModelSetup coupledSlab(bool deformation, int steps) {
  const double k = 1.0, rc = 1.0, h = 2.0, dt = 0.05;
  ModelSetup s = upsettingSetup(2, 2, 4, 1.0, 1.0, 0.01, 100.0, 0.1);
  touchFlatDies(s);
  flatDies(s, -1.0, 2.0, 1.0, 0.01);
  s.contactPairs = {{1, 2, 1.0, 0, 0, 0.0}, {1, 3, 1.0, 0, 0, h}};
  s.temperature = kSlabT0;
  s.objectTemperatures = {kSlabT0, kSlabT0, kDieT};
  heatTreatment(s, k, rc, dt, steps);
  s.runctr[17] = 0.0;  // no heat of deformation or friction
  if (deformation) s.runcti[1] = 3;
  return s;
}

TEST(InterfaceHeatE2E, CoupledRunWithTemperaturesFirstHasInterfaceHeatFromItsFirstIncrement) {
  const ModelSetup coupled = coupledSlab(true, 2);
  const RunResult first = runModel(coupled, "KAL_SYN.DAT"), after = runModel(coupled);
  const RunResult reference = runModel(coupledSlab(false, 1));
  EXPECT_NE(first.result.listing.find("*** INFO: SYNCHRONIZED VERSION"), std::string::npos);
  ASSERT_EQ(first.steps, (std::vector<int>{-1, 1, 2}));
  ASSERT_EQ(after.steps, (std::vector<int>{-1, 1, 2}));
  ASSERT_EQ(reference.steps, (std::vector<int>{-1, 1}));
  const std::vector<double>& ref = reference.T[1];
  ASSERT_EQ(ref.size(), 15u);
  const double face = ref[blockNode(coupled, 0, 0) - 1];
  EXPECT_LT(face, kSlabT0 - 100.0);  // the bottom face cooled in the step
  for (std::size_t n = 0; n < ref.size(); ++n) {
    EXPECT_NEAR(first.T[1][n], ref[n], 1e-9 * kSlabT0) << n;
    EXPECT_NEAR(after.T[1][n], ref[n], 1e-9 * kSlabT0) << n;
  }
  std::printf("coupled step 1: contact face %.6f (temperatures first %.6f, after %.6f)\n", face,
              first.T[1][blockNode(coupled, 0, 0) - 1], after.T[1][blockNode(coupled, 0, 0) - 1]);
  // The second step goes on cooling the face.
  EXPECT_LT(first.T[2][blockNode(coupled, 0, 0) - 1], first.T[1][blockNode(coupled, 0, 0) - 1]);
}

// --- Resistance heating across the contact ---

// The stacked blocks with resistance heating: the lower block's bottom at V, the upper
// block's top at 0 volts, resistivity r in both and the contact resistance Rc of the pair
// (found from the heat-transfer marks or from the stored contact codes): the current density
// j = V / (2 r + Rc) of the series circuit, the potential jump j Rc at the interface, and heat
// sources summing to 1000 V j (Joule heat of the blocks and of the interface) with the
// interface's share 1000 j^2 Rc on the listing.
TEST(InterfaceHeatE2E, ResistanceHeatingCrossesTheContactResistanceInSeries) {
  const double r = 2.0e-3, Rc = 1.0e-3, V = 0.05;
  for (bool marks : {true, false}) {
    SCOPED_TRACE(marks ? "marked polylines" : "stored contact codes");
    ModelSetup s = stackedBlocks(2.0, 4.0, marks, 0.0);
    const int N = nodeCount(s);
    s.runcti[44] = 1;
    s.pairWords[20] = 0.0, s.pairWords[21] = Rc;
    s.realItems[item::MATREC][52] = r;
    std::vector<std::int32_t> codes = s.intItems[item::NODHCD];
    std::vector<double> potential(N, 0.0);
    for (int i = 0; i <= s.nx; ++i) {
      codes[std::size_t(N + blockNode(s, i, 0) - 1)] = 1;
      potential[std::size_t(blockNode(s, i, 0) - 1)] = V;
      codes[std::size_t(N + secondBlockNode(s, i, s.second.ny2) - 1)] = 1;
    }
    s.intItems[item::NODHCD] = codes;
    s.realItems[item::NODPOT] = potential;
    s.realItems[item::NODHGN] = std::vector<double>(N, 0.0);
    s.realItems[item::ELMCUR] = std::vector<double>(2 * 16, 0.0);
    ScratchDir dir(ScratchDir::kStay);
    ASSERT_TRUE(writeDatabase((dir / "FOR003").string(), s));
    const EngineResult res = runEngine(dir.path());
    EXPECT_EQ(res.exitCode, 0) << res.listing;
    const StoredStep st = lastStep(dir / "FOR003");
    const std::vector<double> phi = st.real(item::NODPOT), Q = st.real(item::NODHGN);
    ASSERT_GE(phi.size(), std::size_t(N));
    ASSERT_GE(Q.size(), std::size_t(N));
    const double j = V / (2.0 * r + Rc);
    for (int i = 0; i <= s.nx; ++i) {
      EXPECT_NEAR(phi[std::size_t(blockNode(s, i, s.ny) - 1)], V - j * r, 1e-7 * V) << i;
      EXPECT_NEAR(phi[std::size_t(secondBlockNode(s, i, 0) - 1)], j * r, 1e-7 * V) << i;
    }
    double total = 0.0;
    for (int n = 0; n < N; ++n) total += Q[std::size_t(n)];
    std::printf(
        "resistance-heated stacked blocks: jump %.8f (j Rc %.8f), heat %.6f (1000 V j "
        "%.6f)\n",
        phi[std::size_t(blockNode(s, 0, s.ny) - 1)] -
            phi[std::size_t(secondBlockNode(s, 0, 0) - 1)],
        j * Rc, total, 1000.0 * V * j);
    EXPECT_NEAR(total / (1000.0 * V * j), 1.0, 1e-6);
    EXPECT_NE(res.listing.find(" Interface Heat Generation  = "), std::string::npos) << res.listing;
  }
}

}  // namespace
}  // namespace kal::test
