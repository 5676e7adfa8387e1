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

// A record of one design variable of kind `kind` with the sensitivities on and carried
// (word 9), no objective, and the sensitivity rows: `nodal` values per node (section 99, the
// nodes' rows one after the other) and `perElement` per element of `elements`.
inline DesignRecord sensitivityRecord(int kind, const std::vector<double>& nodal, int perNode,
                                      int elements, int perElement = 2) {
  DesignRecord r;
  r.opt(1, 1);
  r.opt(2, kind);
  r.opt(3, 1);
  r.opt(4, 1);
  r.opt(9, 1);
  r.intSection(3, std::vector<double>(20, 0.0));
  r.intSection(10, std::vector<double>(30, 0.0));
  r.realSection(1, {0.0, 0.0});
  r.realSection(11, std::vector<double>(8, 0.0));
  r.realSection(99, nodal);
  r.v[300 + 99 - 1] = perNode;
  r.realSection(100, std::vector<double>(static_cast<std::size_t>(perElement * elements), 0.0));
  r.v[300 + 100 - 1] = perElement;
  return r;
}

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
