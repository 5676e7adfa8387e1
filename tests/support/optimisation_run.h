// An optimisation run of the engine binary in a scratch folder: "KALTRO.OPT" and the design
// record as the only entry of FOR015 (when the run optimises), the engine run, and the data of
// the last record the run wrote back.
#pragma once
#include <gtest/gtest.h>

#include <vector>

#include "tests/support/engine_run.h"
#include "tests/support/keyed_file.h"
#include "tests/support/scratch.h"

namespace kal::test {

struct OptimisationRun {
  EngineResult run;
  std::vector<double> last;  // the last record of FOR015 (empty when there is none after it)
};

// Runs the engine in `dir` (the database written already); with `optimise` as an optimisation
// run of record r. A run that does not end with exit code 0, or an optimisation run that
// writes no record back, fails the calling test.
inline OptimisationRun runOptimisation(ScratchDir& dir, const DesignRecord& r, bool optimise) {
  if (optimise) {
    dir.write("KALTRO.OPT", "");
    EXPECT_TRUE(writeKeyedFile((dir / "FOR015").string(), {{0, r.v}}));
  }
  OptimisationRun o;
  o.run = runEngine(dir.path());
  EXPECT_EQ(o.run.exitCode, 0) << o.run.listing;
  if (!optimise) return o;
  const KeyedFile f = readKeyedFile((dir / "FOR015").string());
  EXPECT_GE(f.count, 2);
  if (f.count >= 2) o.last = f.entries.back().data;
  return o;
}

}  // namespace kal::test
