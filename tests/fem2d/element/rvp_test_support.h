// Shared set-up of the element tests: a one-material model, an object record, the reset
// of the shared blocks, a temporary working directory for the run stop, and a runner that
// catches the end of the process.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "fem2d/common/blocks.h"
#include "fem2d/common/database_blocks.h"
#include "fem2d/common/view.h"
#include "fem2d/element/blocks.h"
#include "fem2d/material/blocks.h"
#include "lib2d/process.h"
#include "lib2d/units.h"
#include "tests/support/listing.h"
#include "tests/support/scratch.h"

namespace kal::test {

inline constexpr int kMatRow = 160;

// One power-law material (flow model 1: s = K e^n r^m + Y) and an empty table store.
struct OneMaterial {
  std::vector<double> matrec = std::vector<double>(kMatRow, 0.0);
  std::vector<double> tabdat{0.0};
  std::vector<std::int32_t> tabdir{1, 0};
  void powerLaw(double K, double n, double m, double Y) {
    matrec[11] = 1;  // word 12: model
    matrec[12] = K;  // word 13: c1
    matrec[13] = n;
    matrec[14] = m;
    matrec[15] = Y;
  }
  View<double> MATREC() { return View<double>(matrec.data(), kMatRow, kMatRow); }
  View<double> TABDAT() { return View<double>(tabdat.data(), 1, 1); }
  View<std::int32_t> TABDIR() { return View<std::int32_t>(tabdir.data(), 2, 2); }
};

// The object's real record: words 2, 3, 4, 19, 20 set.
struct ObjectRecord {
  std::vector<double> w = std::vector<double>(86, 0.0);
  ObjectRecord(double epslim, double pen) {
    w[2] = epslim;
    w[3] = pen;
  }
  double& word(int k) { return w[k - 1]; }
  View<double> view() { return View<double>(w.data(), 86, 86); }
};

// Resets every block the element routines read or write, captures the listing and
// turns the end of the process into an exception; runs in a temporary directory so that
// the stop report of a folded element lands there.
class ElementTest : public ListingTest {
 protected:
  void SetUp() override {
    RVPW = {};
    RVPSNS = {};
    CJAC = {};
    SOLD = {};
    SSTU = {};
    SMTP = {};
    STOPC = {};
    ANISO = {};
    PTYP = {};
    PTYE = {};
    PHSMTR = {};
    MATCUR = {};
    FLWSTA = {};
    FLWSNS = {};
    OPTIM1 = {};
    DBIS = {};
    DBIS.NSTPLF() = 5;  // steps still to run: the stop keeps its remesh state
    MATCUR.CURMAT = 1;
    SSTU.DTSTEP(1) = 0.01;
    scratch_.emplace();
    ListingTest::SetUp();
  }
  void TearDown() override {
    ListingTest::TearDown();
    scratch_.reset();
  }

  // Runs f, which must end the process; returns true when it did.
  template <class F>
  bool ends(F&& f) {
    try {
      f();
    } catch (const ProcessEnd&) {
      return true;
    }
    return false;
  }

  // Checks the state a folded element leaves: remesh list = {obj}, stop state 3.
  void expectRemeshOf(int obj) {
    EXPECT_EQ(STOPC.IRMLST[0], 1);
    EXPECT_EQ(STOPC.IRMLST[1], obj);
    EXPECT_EQ(STOPC.ISTOP, 3);
  }

  std::optional<ScratchDir> scratch_;
};

}  // namespace kal::test
