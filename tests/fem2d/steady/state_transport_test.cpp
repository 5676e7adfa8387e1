#include "fem2d/steady/state_transport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "fem2d/common/blocks.h"
#include "fem2d/common/driver_blocks.h"
#include "fem2d/common/object_table.h"
#include "tests/fem2d/steady/mesh_support.h"

namespace kal {
namespace {

using test::GridMesh;

// A row of five unit elements along x in plane strain, every node moving at (v, 0); strain,
// damage (records of two words) and two phase fractions per element, or four strain values per
// element with point storage.
struct Row {
  GridMesh mesh{5, 1, 5.0, 1.0};
  std::vector<double> urz, rate, eps, dmg, vf;
  std::vector<std::int32_t> codes, objtbl;
  int nipe = 1;
  SteadyRun run;

  Row(double v, int pointsPerElement = 1) : nipe(pointsPerElement) {
    const int nn = mesh.nodes(), ne = mesh.elements();
    for (int n = 0; n < nn; ++n) urz.insert(urz.end(), {v, 0.0});
    codes.assign(2 * static_cast<std::size_t>(nn), 0);
    rate.assign(static_cast<std::size_t>(ne), 0.0);
    for (int e = 1; e <= ne; ++e) {
      for (int p = 1; p <= nipe; ++p) eps.push_back(1.0 * e * e + 0.1 * p);
      dmg.insert(dmg.end(), {0.1 * e, -7.0});
      vf.insert(vf.end(), {0.2 * e, 1.0 - 0.2 * e});
    }
    objtbl.assign(kObjRowLength, 0);
    View<std::int32_t> OT(objtbl.data(), 1, kObjRowLength);
    objWord(OT, 1, kObjFirstElem) = 1;
    objWord(OT, 1, kObjLastElem) = ne;
    GETP = {};
    GETP.IGEOTP = 2;
    ALEW = {};
    ALEW.NALEST = 1;
    ADS2 = {};
    if (nipe == 4) ADS2.FEATUR(9) = 3;
  }
  ~Row() {
    GETP = {};
    ALEW = {};
    ADS2 = {};
  }
  TransportArgs args(double dt) {
    TransportArgs a;
    a.RZ = mesh.X();
    a.URZ = View<double>(urz.data(), 2, static_cast<std::int64_t>(urz.size()));
    a.OBJTBL = View<std::int32_t>(objtbl.data(), 1, kObjRowLength);
    a.ELMCON = mesh.ELMCON();
    a.NODCOD = View<std::int32_t>(codes.data(), 2, static_cast<std::int64_t>(codes.size()));
    a.EPSRAT = View<double>(rate.data(), 1, static_cast<std::int64_t>(rate.size()));
    a.EFEPS = View<double>(eps.data(), 1, static_cast<std::int64_t>(eps.size()));
    a.DAMAGE = View<double>(dmg.data(), 2, static_cast<std::int64_t>(dmg.size()));
    a.damageWords = 2;
    a.VFRACT = View<double>(vf.data(), 2, static_cast<std::int64_t>(vf.size()));
    a.NMSZLS = 2;
    a.DT = dt;
    return a;
  }
  int code(int i, int j, int dof) {
    return codes[2 * static_cast<std::size_t>(mesh.node(i, j) - 1) + dof - 1];
  }
  void setCode(int i, int j, int dof, int c) {
    codes[2 * static_cast<std::size_t>(mesh.node(i, j) - 1) + static_cast<std::size_t>(dof - 1)] =
        c;
  }
};

// One sub-step with Courant number c = v dt / h: u_i becomes (1 - c) u_i + c u_(i-1); the first
// element has no upstream neighbour and keeps its values.
TEST(StateTransport, OneUpwindStepMixesEachElementWithItsUpstreamNeighbour) {
  const double v = 2.0, dt = 0.15, c = v * dt / 1.0;
  for (int points : {1, 4}) {
    Row row(v, points);
    const std::vector<double> eps = row.eps, dmg = row.dmg, vf = row.vf;
    SSADVE(row.args(dt), row.run);
    for (int e = 1; e <= 5; ++e)
      for (int p = 0; p < points; ++p) {
        const std::size_t i = static_cast<std::size_t>((e - 1) * points + p);
        const double expect =
            e == 1 ? eps[i] : (1 - c) * eps[i] + c * eps[i - static_cast<std::size_t>(points)];
        EXPECT_NEAR(row.eps[i], expect, 1e-13) << "points " << points << " element " << e;
      }
    for (int e = 2; e <= 5; ++e) {
      const std::size_t w = 2 * static_cast<std::size_t>(e - 1);
      EXPECT_NEAR(row.dmg[w], (1 - c) * dmg[w] + c * dmg[w - 2], 1e-14);
      EXPECT_EQ(row.dmg[w + 1], -7.0);  // only word 1 of a damage record moves
      EXPECT_NEAR(row.vf[w], (1 - c) * vf[w] + c * vf[w - 2], 1e-14);
      EXPECT_NEAR(row.vf[w + 1], (1 - c) * vf[w + 1] + c * vf[w - 1], 1e-14);
    }
  }
}

// Elements that receive nothing keep their values but still give to their neighbours: one
// with a node of code 4, one whose inflow edge has first-direction code 1 at both nodes.
TEST(StateTransport, ExcludedElementsKeepTheirValuesAndStillGive) {
  const double v = 1.0, dt = 0.25, c = 0.25;
  struct Case {
    const char* name;
    int i, j, dof, code;  // nodes (i, 0) and (i, 1) get the code
  };
  for (const Case& k : {Case{"code 4", 2, 0, 2, 4}, Case{"code 1 inflow edge", 2, 0, 1, 1}}) {
    Row row(v);
    row.setCode(k.i, 0, k.dof, k.code);
    row.setCode(k.i, 1, k.dof, k.code);
    const std::vector<double> eps = row.eps;
    SSADVE(row.args(dt), row.run);
    // Element 3 (left edge at i = 2) is excluded; element 4 receives from it.
    EXPECT_EQ(row.eps[2], eps[2]) << k.name;
    EXPECT_NEAR(row.eps[3], (1 - c) * eps[3] + c * eps[2], 1e-13) << k.name;
    if (k.code == 1) {
      // Element 2 has that edge as its outflow edge: it receives as usual.
      EXPECT_NEAR(row.eps[1], (1 - c) * eps[1] + c * eps[0], 1e-13) << k.name;
    } else {
      EXPECT_EQ(row.eps[1], eps[1]) << k.name;  // a code-4 node at its corner too
    }
  }
}

TEST(StateTransport, SubStepsAddTheStrainIncrementAndStayWithinTheBounds) {
  Row row(4.0);
  ALEW.NALEST = 3;
  for (double& r : row.rate) r = 0.5;
  const double dt = 0.2;  // Courant number 0.8
  const std::vector<double> eps = row.eps;
  SSADVE(row.args(dt), row.run);
  // Element 1 receives nothing: it gains the increments of sub-steps 2 and 3 only.
  EXPECT_NEAR(row.eps[0], eps[0] + 2 * dt * 0.5, 1e-13);
  for (double e : row.eps) {
    EXPECT_GE(e, eps.front());
    EXPECT_LE(e, eps.back() + 2 * dt * 0.5);
  }
  // The largest strain of the call is taken over the sub-steps: element 5 after the first.
  EXPECT_NEAR(row.run.SSNORM(2), 0.2 * 25.1 + 0.8 * 16.1, 1e-13);
}

TEST(StateTransport, StrainFlagNeedsThreeAgreeingMaximaAndTheSwitch) {
  for (int check : {0, 1}) {
    Row row(0.0);
    ALEW.SSECHK = check;
    ALEW.SSETOL = 0.05;
    std::vector<int> flags;
    for (int call = 0; call < 4; ++call) {
      SSADVE(row.args(0.1), row.run);
      flags.push_back(row.run.SSCONV(2));
    }
    EXPECT_EQ(flags, check ? (std::vector<int>{0, 0, 1, 1}) : (std::vector<int>{0, 0, 0, 0}));
  }
}

}  // namespace
}  // namespace kal
