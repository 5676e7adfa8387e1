// A start step built in memory for the tests of the start-up set-up: a full stored
// directory (70 integer and 140 real items) at the head of IWORK, followed by the items.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "fem2d/common/blocks.h"
#include "fem2d/common/control_blocks.h"
#include "fem2d/common/database_blocks.h"
#include "fem2d/common/solver_blocks.h"
#include "fem2d/common/view.h"
#include "fem2d/geometry/blocks.h"
#include "lib2d/process.h"
#include "lib2d/units.h"
#include "tests/support/listing.h"

namespace kal::test {

struct MemStep {
  static constexpr int kNi = 70, kNr = 140;
  std::vector<std::int32_t> iw;
  std::vector<double> rw;
  std::int32_t ipos[kNi + 1] = {}, ild[kNi + 1] = {};
  std::int32_t rpos[kNr + 1] = {}, rld[kNr + 1] = {};

  // isize/rsize: item -> {length, row length}; items not named get one word, row length 1.
  MemStep(std::map<int, std::pair<int, int>> isize, std::map<int, std::pair<int, int>> rsize) {
    const std::int32_t p = 4, q = p + 2 * kNi, r = q + 2 * kNr;
    iw.assign(static_cast<std::size_t>(r - 1), 0);
    iw[0] = p;
    iw[1] = q;
    iw[2] = r;
    std::int32_t next = r;
    for (int k = 1; k <= kNi; ++k) {
      auto it = isize.find(k);
      const int len = it == isize.end() ? 1 : it->second.first;
      ild[k] = it == isize.end() ? 1 : it->second.second;
      ipos[k] = next;
      next += len;
      iw[static_cast<std::size_t>(p + k - 2)] = ipos[k];
      iw[static_cast<std::size_t>(p + kNi + k - 2)] = ild[k];
    }
    iw.resize(static_cast<std::size_t>(next - 1), 0);
    std::int32_t rnext = 1;
    for (int k = 1; k <= kNr; ++k) {
      auto it = rsize.find(k);
      const int len = it == rsize.end() ? 1 : it->second.first;
      rld[k] = it == rsize.end() ? 1 : it->second.second;
      rpos[k] = rnext;
      rnext += len;
      iw[static_cast<std::size_t>(q + k - 2)] = rpos[k];
      iw[static_cast<std::size_t>(q + kNr + k - 2)] = rld[k];
    }
    rw.assign(static_cast<std::size_t>(rnext - 1), 0.0);
  }

  View<std::int32_t> IWORK() {
    return View<std::int32_t>(iw.data(), 1, static_cast<std::int64_t>(iw.size()));
  }
  View<double> RWORK() { return View<double>(rw.data(), 1, static_cast<std::int64_t>(rw.size())); }
  std::int32_t& iword(item::IntItem item, int w) {
    return iw[static_cast<std::size_t>(ipos[item] + w - 2)];
  }
  double& rword(item::RealItem item, int w) {
    return rw[static_cast<std::size_t>(rpos[item] + w - 2)];
  }
  std::int32_t& runcti(int w) { return iword(item::RUNCTI, w); }
  double& runctr(int w) { return rword(item::RUNCTR, w); }
  double& tmrsta(int w) { return rword(item::TMRSTA, w); }
  // Word w of row j of an item with its stored row length.
  std::int32_t& irow(item::IntItem item, int w, int j) {
    return iword(item, w + (j - 1) * ild[item]);
  }
  double& rrow(item::RealItem item, int w, int j) { return rword(item, w + (j - 1) * rld[item]); }
  void setText(const std::string& s) {
    std::string t = s;
    t.resize(800, ' ');
    std::memcpy(&iword(item::RUNTXT, 1), t.data(), 800);
  }
  std::string text() const {
    return std::string(
        reinterpret_cast<const char*>(&iw[static_cast<std::size_t>(ipos[item::RUNTXT] - 1)]), 800);
  }
  View<std::int32_t> ivw(item::IntItem item, int len) {
    return View<std::int32_t>(&iword(item, 1), ild[item], len);
  }
  View<double> rvw(item::RealItem item, int len) {
    return View<double>(&rword(item, 1), rld[item], len);
  }
};

// Sizes of a small model's items: RUNCTI 100 words, RUNCTR 70, TMRSTA 34, the run text,
// TABDIR/TABDAT, OBJTBL of nobj objects, ELMMAT of nel elements, MATREC of nmat rows of 50,
// BNDRY of nbdy rows of 60, URZ with row length ndof (RPTRTB 154), ELMSTS row length 16,
// and the node, element, boundary-list, entity and scratch items that the start-up checks
// measure against the counts (nnp nodes; every element on nodes 1..4 with material 1).
inline MemStep smallStep(int nobj = 2, int nel = 6, int nmat = 2, int nbdy = 2, int ndof = 2,
                         int nnp = 12) {
  const int nvtot = nnp * ndof + (ndof + 1) * nbdy;
  MemStep s({{item::TABDIR, {20, 1}},
             {item::OBJTBL, {20 * nobj, 20}},
             {item::BNDNOD, {nnp, 1}},
             {item::BNDELM, {nnp, 1}},
             {item::ELMCON, {4 * nel, 4}},
             {item::ELMMAT, {nel, 1}},
             {item::RUNCTI, {100, 1}},
             {item::NODCOD, {nvtot, ndof}},
             {item::NODTBL, {nnp * ndof, 1}},
             {item::RUNTXT, {200, 1}},
             {item::NODORD, {nnp + nbdy, 1}},
             {item::EQNNUM, {nvtot, 1}},
             {item::SKYDIA, {nvtot + 1, 1}},
             {item::NODCTN, {nnp, 1}},
             {item::NODBDY, {nnp, 1}},
             {item::NODSMK, {nnp, 1}}},
            {{item::TABDAT, {80, 1}},
             {item::MATREC, {50 * nmat, 50}},
             {item::RUNCTR, {70, 1}},
             {item::TMRSTA, {34, 1}},
             {item::OBJREC, {100 * nobj, 100}},
             {item::BNDRY, {60 * nbdy, 60}},
             {item::IFPAIR, {nbdy * nbdy, 1}},
             {item::CRVENT, {6 * nbdy, 6}},
             {item::RZ, {2 * nnp, 2}},
             {item::URZ, {nvtot, ndof}},
             {item::NODFRC, {nnp * ndof, ndof}},
             {item::ELMSTS, {16 * nel, 16}},
             {item::ELMSRC, {4 * nel, 4}},
             {item::ELMRES, {4 * nel, 4}},
             {item::EFSTRS, {nel, 1}},
             {item::EPSRAT, {nel, 1}},
             {item::EFEPS, {nel, 1}},
             {item::RELDEN, {nel, 1}}});
  s.runcti(27) = nnp;
  s.runcti(28) = nel;
  s.runcti(30) = nmat;
  s.runcti(31) = nobj;
  s.runcti(32) = nbdy;
  for (int e = 1; e <= nel; ++e) {
    for (int k = 1; k <= 4; ++k) s.irow(item::ELMCON, k, e) = k;
    s.iword(item::ELMMAT, e) = 1;
  }
  return s;
}

// Resets every block the start-up set-up writes.
inline void resetBlocks() {
  ADS1 = {};
  ADS2 = {};
  ADS3 = {};
  RSCE = {};
  SMTP = {};
  GETP = {};
  SOLD = {};
  SOLT = {};
  HTTM = {};
  SSTU = {};
  DBIS = {};
  GLMT = {};
  SOLCTL = {};
  STEP = {};
  RUNLIM = {};
  CLOK = {};
  IPARTB = {};
  MODEPR = {};
  RCWRDS = {};
  RUNTXT = {};
}

// A test of the start-up set-up: the blocks reset, the listing captured in `listing` and
// the process end turned into an exception.
class StartStepTest : public ListingTest {
 protected:
  void SetUp() override {
    resetBlocks();
    ListingTest::SetUp();
  }
};

}  // namespace kal::test
