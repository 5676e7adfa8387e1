// The end of an engine run through the error stop, as the end-to-end tests check it.
#pragma once
#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "tests/support/engine_run.h"
#include "tests/support/stored_step.h"

namespace kal::test {

inline constexpr const char* kJobStatusFileName = "KALTRO_RUNNING_JOB_STATUS.TXT";

// The run in the folder ended through the error stop: exit code 0, nothing on standard
// error, the message in the listing and no completed run, a stop report of this run that
// begins with `report` (its first record: state and code), the job status "Failed", and
// the start step the only one stored (or `storedSteps` steps, for a stop after the first
// step); never a plain process end that deletes the reserved report and leaves a blank status.
inline void expectErrorStop(const ScratchDir& dir, const EngineResult& r,
                            const std::string& message, const std::string& report,
                            std::size_t storedSteps = 1) {
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_TRUE(r.errors.empty()) << r.errors;
  EXPECT_NE(r.listing.find(message), std::string::npos) << r.listing;
  EXPECT_EQ(r.listing.find("Simulation is completed"), std::string::npos) << r.listing;
  EXPECT_EQ(dir.read("REMESH.SCR").rfind(report, 0), 0u) << dir.read("REMESH.SCR");
  EXPECT_NE(dir.read(kJobStatusFileName).find("status=Failed\n"), std::string::npos)
      << dir.read(kJobStatusFileName);
  EXPECT_EQ(storedStepNumbers(dir / "FOR003").size(), storedSteps);
}

}  // namespace kal::test
