// Resistance heating through the engine: an insulated plane bar between two electrodes
// heats uniformly at the Joule rate V^2 / R, with and without a target power from
// "POWER.DAT", and the listing reports the potential solution and the power of every step.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fem2d/common/item_names.h"
#include "tests/support/engine_run.h"
#include "tests/support/listing.h"
#include "tests/support/model_builder.h"
#include "tests/support/stored_step.h"
#include "tests/support/thermal_model.h"

namespace kal::test {
namespace {

// The stored temperatures of step number n.
std::vector<double> stepTemperatures(const std::filesystem::path& db, int n) {
  const std::vector<int> numbers = storedStepNumbers(db);
  for (std::size_t i = 0; i < numbers.size(); ++i)
    if (numbers[i] == n) return readStep(db, static_cast<int>(i) + 1).real(item::NODTMP);
  ADD_FAILURE() << "step " << n << " not stored";
  return {};
}

// A bar of L x H (mm, unit thickness), resistivity r (ohm mm), capacity rc (N/mm^2 K), its
// left column at V and its right column at 0 volts, insulated: the Joule power
// P = 1000 V^2 H / (r L) (N mm / s) raises every node by the energy E = P t over
// rc L H. With "POWER.DAT" the power follows the target at the start of each step instead:
// a constant P1 (E = P1 t), or the ramp 10 + 8 t read at t = 0, 1, ..., 9 (E = 460).
TEST(ResistanceHeatingE2E, InsulatedBarHeatsAtTheJouleRate) {
  struct Case {
    const char* name;
    std::string powerFile;  // empty: no file
    double energy;          // over the run, N mm
    bool singlePass;        // linear temperature problem: no " VOLTAGE CALCULATION DONE "
    int solver = 0;         // temperature solver code (3: the sparse pattern beside the
                            // potential's profile)
  };
  const double L = 10.0, H = 5.0, r = 1.0e-3, V = 0.01, rc = 4.0, T0 = 20.0, dt = 1.0;
  const int steps = 10;
  const double joule = 1000.0 * V * V * H / (r * L);  // 50
  const Case cases[] = {
      {"Joule power", "", joule * steps * dt, true},
      {"Joule power, iterated", "", joule * steps * dt, false},
      {"constant target", "1\n0.0 120.0\n", 1200.0, true},
      {"ramp target", "2\n0.0 10.0\n10.0, 90.0\n", 460.0, false},
      {"Joule power, iterated, sparse temperature solver", "", joule * steps * dt, false, 3}};
  const bool withSpooles = !is32BitProgram(testEngine());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.solver == 3 && !withSpooles) continue;
    ScratchDir dir(ScratchDir::kStay);
    ThermalModel m(4, 2, L, H, 30.0, rc, T0, dt, steps);
    m.spec.runcti[23] = c.solver;
    m.spec.runcti[44] = 1;               // resistance heating
    if (!c.singlePass) m.objtbl[3] = 2;  // temperature-dependent properties: iterated
    m.material[51] = 0.0, m.material[52] = r;
    const int N = 5 * 3;
    std::vector<double> potential(N, 0.0);
    for (int j = 0; j <= 2; ++j) {
      const int left = blockNode(m.spec, 0, j), right = blockNode(m.spec, 4, j);
      m.codes[std::size_t(N + left - 1)] = 1, potential[std::size_t(left - 1)] = V;
      m.codes[std::size_t(N + right - 1)] = 1;
    }
    m.spec.realItems[item::NODPOT] = potential;
    m.spec.realItems[item::NODHGN] = std::vector<double>(N, 0.0);
    // Builder models carry the segment items: the element current densities are formed.
    m.spec.realItems[item::ELMCUR] = std::vector<double>(2 * 8, 0.0);
    if (!c.powerFile.empty()) std::ofstream(dir / "POWER.DAT") << c.powerFile;
    EngineResult res = m.run(dir);
    EXPECT_EQ(res.exitCode, 0) << res.listing;
    EXPECT_EQ(occurrences(res.listing, " VOLTAGE CALCULATION DONE "), c.singlePass ? 0 : steps);
    EXPECT_EQ(occurrences(res.listing, " TOTAL AMOUNT POWER LOSS IS = "), steps);
    EXPECT_EQ(occurrences(res.listing, "Scaling Factor : "), c.powerFile.empty() ? 0 : steps);
    const double exact = T0 + c.energy / (rc * L * H);
    const std::vector<double> T = stepTemperatures(dir / "FOR003", steps);
    ASSERT_EQ(T.size(), std::size_t(N));
    double mean = 0.0;
    for (double t : T) mean += t / N;
    std::printf("resistance-heated bar (%s): mean rise %.6f, expected %.6f\n", c.name, mean - T0,
                exact - T0);
    EXPECT_NEAR((mean - T0) / (exact - T0), 1.0, 0.01);
    for (double t : T) EXPECT_NEAR(t, mean, 0.01 * (exact - T0));
  }
}

// A resistance-heating model without room for its potentials, heat sources or element
// current densities stops at start-up with the item named, before any step.
TEST(ResistanceHeatingE2E, MissingItemsStopAtStartUp) {
  struct Case {
    int item;
    std::size_t values;
    const char* text;
  };
  const Case cases[] = {
      {item::NODPOT, 3, " potentials, resistance heating needs one per node (15)"},
      {item::NODHGN, 3, " heat sources, resistance heating needs one per node (15)"},
      {item::ELMCUR, 3, " current densities, resistance heating with segment conditions"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ScratchDir dir(ScratchDir::kStay);
    ThermalModel m(4, 2, 10.0, 5.0, 30.0, 4.0, 20.0, 1.0, 2);
    m.spec.runcti[44] = 1;
    m.spec.realItems[item::NODPOT] = std::vector<double>(15, 0.0);
    m.spec.realItems[item::NODHGN] = std::vector<double>(15, 0.0);
    m.spec.realItems[item::ELMCUR] = std::vector<double>(16, 0.0);
    m.spec.realItems[c.item] = std::vector<double>(c.values, 0.0);
    EngineResult res = m.run(dir);
    EXPECT_NE(res.listing.find(c.text), std::string::npos) << res.listing;
    EXPECT_EQ(occurrences(res.listing, " TEMPERATURE CALCULATION FOR STEP"), 0);
    EXPECT_EQ(storedStepNumbers(dir / "FOR003").size(), 1u);
  }
}

}  // namespace
}  // namespace kal::test
