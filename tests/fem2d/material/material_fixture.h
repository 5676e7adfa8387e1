// Small material tables and table stores for the material tests.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "fem2d/common/blocks.h"
#include "fem2d/common/view.h"
#include "fem2d/material/blocks.h"
#include "lib2d/process.h"
#include "lib2d/units.h"
#include "tests/support/scratch.h"

namespace kal::test {

inline constexpr int kRowLength = 160;

// Material rows (kRowLength words each) and a table store with its directory.
struct MaterialModel {
  std::vector<double> matrec;
  std::vector<double> tabdat;
  std::vector<std::int32_t> tabdir{1, 0};  // closing entry of "table 1"

  // Appends a material row and returns its number.
  int addMaterial() {
    matrec.resize(matrec.size() + kRowLength, 0.0);
    return static_cast<int>(matrec.size() / kRowLength);
  }
  double& word(int m, int w) { return matrec[(m - 1) * kRowLength + (w - 1)]; }
  // Coefficient ck of the flow-stress data of material m.
  double& coef(int m, int k) {
    static const int words[15] = {0, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 79, 80, 81};
    return word(m, words[k]);
  }
  // Appends a table (its words) and returns its number.
  int addTable(const std::vector<double>& words) {
    const int t = static_cast<int>(tabdir.size() / 2);
    tabdat.insert(tabdat.end(), words.begin(), words.end());
    tabdir.push_back(static_cast<std::int32_t>(tabdat.size()) + 1);  // start of the next table
    tabdir.push_back(0);
    return t;
  }
  View<double> MATREC() {
    return View<double>(matrec.data(), kRowLength, static_cast<std::int64_t>(matrec.size()));
  }
  View<double> TABDAT() {
    if (tabdat.empty()) return View<double>(&empty_, 1, 0);
    return View<double>(tabdat.data(), 1, static_cast<std::int64_t>(tabdat.size()));
  }
  double empty_ = 0.0;
  View<std::int32_t> TABDIR() {
    return View<std::int32_t>(tabdir.data(), 2, static_cast<std::int64_t>(tabdir.size()));
  }
};

// Resets the shared blocks of the material routines, captures the listing and turns the
// end of the process into an exception.
class MaterialTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PTYP = {};
    PTYE = {};
    PTYT = {};
    PHSMTR = {};
    MATCUR = {};
    FLWSTA = {};
    FLWRAT = {};
    FLWSNS = {};
    OPTIM1 = {};
    CRPDAT = {};
    ANISO = {};
    ADS2 = {};
    STOPC = {};
    RSCE = {};
    listing.clear();
    setListingSink(&listing);
    throwOnEnd();
  }
  void TearDown() override { setListingSink(nullptr); }

  // Lines of the captured listing.
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    std::string cur;
    for (char ch : listing) {
      if (ch == '\n') {
        out.push_back(cur);
        cur.clear();
      } else {
        cur += ch;
      }
    }
    if (!cur.empty()) out.push_back(cur);
    return out;
  }

  std::string listing;
};

}  // namespace kal::test
