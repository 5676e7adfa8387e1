// Grain growth through the engine binary in heat-treatment runs at a constant temperature:
// the static growth of the grain-size row (d^3 - d0^3 = K t) and the growth of the
// recrystallisation model (d^n - d0^n = k t exp(-Q / R T)), each against its law and the same
// in steps of half the length.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "fem2d/common/item_names.h"
#include "tests/support/engine_run.h"
#include "tests/support/model_builder.h"
#include "tests/support/stored_step.h"
#include "tests/support/table_store.h"
#include "tests/support/thermal_model.h"

namespace kal::test {
namespace {

constexpr double kT = 1000.0;
constexpr int kElements = 4;

// A 2 x 2 block at kT run for `steps` steps of dt, with the tables of the store (table k
// from the directory position of its values).
ThermalModel grainRun(double dt, int steps, const std::vector<std::vector<double>>& tables) {
  ThermalModel m(2, 2, 1.0, 1.0, 1.0, 1.0, kT, dt, steps);
  std::vector<double> store;
  std::vector<std::int32_t> dir;
  tableStore(tables, store, dir);
  m.spec.realItems[item::TABDAT] = store;
  m.spec.intItems[item::TABDIR] = dir;
  return m;
}

std::vector<double> lastItem(const std::filesystem::path& db, item::RealItem k) {
  return lastStep(db).real(k);
}

// Size type 1 (material word 67), its growth data in table 1: K constant.
TEST(MicrostructureE2E, StaticGrowthOfTheGrainSizeRow) {
  const double K = 300.0, d0 = 12.0, t = 2.0;
  std::vector<double> d[2];
  for (int h = 0; h < 2; ++h) {
    ScratchDir dir(ScratchDir::kStay);
    ThermalModel m = grainRun(t / (4 << h), 4 << h, {{1, 0, 0, K}});
    m.material[66] = 1, m.material[65] = 1;
    m.spec.realRowLengths[item::PRTRAD] = 1;
    m.spec.realItems[item::PRTRAD] = std::vector<double>(kElements, d0);
    EngineResult r = m.run(dir);
    ASSERT_EQ(r.exitCode, 0) << r.listing;
    d[h] = lastItem(dir / "FOR003", item::PRTRAD);
    ASSERT_EQ(d[h].size(), static_cast<std::size_t>(kElements));
  }
  const double exact = std::cbrt(d0 * d0 * d0 + K * t);
  for (int e = 0; e < kElements; ++e) {
    // The exponent 1/3 is a single-precision constant: parts in 1e7.
    EXPECT_NEAR(d[0][e], exact, 1e-6 * exact);
    EXPECT_NEAR(d[1][e], d[0][e], 1e-6 * exact);
  }
}

// Microstructure switch on, model 1 with only its growth set (option 1): an element at rest
// and not recrystallised grows d and d0 together.
TEST(MicrostructureE2E, RecrystallisationModelGrowsItsGrains) {
  const double n = 2.5, k = 3.0e5, Q = 9.0e4, d0 = 15.0, t = 4.0;
  // Nine sets of one row (key 0): columns 5, 7, 8, 7, 8, 7, 10, 7, 4; set 9 the growth law.
  std::vector<double> sets;
  const int columns[9] = {5, 7, 8, 7, 8, 7, 10, 7, 4};
  for (int c : columns) sets.insert(sets.end(), static_cast<std::size_t>(c), 0.0);
  const std::size_t growth = sets.size() - 4;
  sets[growth + 1] = n, sets[growth + 2] = k, sets[growth + 3] = Q;
  std::vector<double> d[2];
  for (int h = 0; h < 2; ++h) {
    ScratchDir dir(ScratchDir::kStay);
    ThermalModel m = grainRun(t / (3 << h), 3 << h, {sets});
    m.spec.runcti[51] = 1;
    m.material[109] = 1;                                                                // model 1
    for (int s = 0; s < 9; ++s) m.material[static_cast<std::size_t>(111 + 2 * s)] = 1;  // one row
    m.material[126] = 1;                                                                // set 9 on
    m.material[130] = 1;  // the sets' table
    std::vector<double> state(16 * kElements, 0.0);
    for (int e = 0; e < kElements; ++e) state[16 * e + 1] = state[16 * e + 2] = d0;
    m.spec.realRowLengths[item::GRNSTA] = 16;
    m.spec.realItems[item::GRNSTA] = state;
    EngineResult r = m.run(dir);
    ASSERT_EQ(r.exitCode, 0) << r.listing;
    EXPECT_EQ(r.listing.find("not available"), std::string::npos);
    const std::vector<double> s = lastItem(dir / "FOR003", item::GRNSTA);
    ASSERT_EQ(s.size(), state.size());
    for (int e = 0; e < kElements; ++e) {
      d[h].push_back(s[16 * e + 1]);
      EXPECT_EQ(s[16 * e + 2], s[16 * e + 1]);  // d0 grows with d
      EXPECT_EQ(s[16 * e + 9], 4.0);            // grain growth
    }
  }
  const double law = k * t * std::exp(-Q / (8.314000129699707 * (kT + 273.1400146484375)));
  for (int e = 0; e < kElements; ++e) {
    EXPECT_NEAR(std::pow(d[0][e], n) - std::pow(d0, n), law, 1e-10 * law);
    EXPECT_NEAR(d[1][e], d[0][e], 1e-12 * d0);
  }
  std::printf("recrystallisation model: d grows from %g to %.6f in %g\n", d0, d[0][0], t);
}

}  // namespace
}  // namespace kal::test
