// A stop path under test: a fresh working folder (for the stop report), the listing
// captured, the process end turned into an exception (ProcessEnd) and the number of steps
// still to run set, so that a stop keeps its state in the report.
#pragma once
#include <functional>
#include <string>

#include "fem2d/common/database_blocks.h"
#include "lib2d/process.h"
#include "lib2d/units.h"
#include "tests/support/scratch.h"

namespace kal::test {

struct StopCapture {
  ScratchDir dir;
  std::string listing;
  explicit StopCapture(int stepsLeft) {
    setListingSink(&listing);
    previousEnd = setEndHandler([](int code) { throw ProcessEnd{code}; });
    DBIS = {};
    DBIS.NSTPLF() = stepsLeft;
  }
  ~StopCapture() {
    setListingSink(nullptr);
    setEndHandler(previousEnd);
  }
  std::function<void(int)> previousEnd;
  StopCapture(const StopCapture&) = delete;
  StopCapture& operator=(const StopCapture&) = delete;
};

}  // namespace kal::test
