// Upsetting on a meshed die through the engine binary: a cylinder (object 2, the slave) is
// pushed up by a flat meshed die (object 1, the master, a material 1e4 times harder) whose
// bottom row moves at the die speed; the cylinder's top is held axially. Without friction
// this is the homogeneous upsetting between a fixed top die and a bottom die moving up, so the
// run must give the force pi R^2 sigma-bar and the velocities of the same cylinder between two
// rigid dies, whatever the die's contact nodes carry: nothing, or a prescribed velocity (the
// die's own, in both directions or radially only) on every other node.
//
// A master segment whose two nodes both carry a prescribed velocity (in either direction) is
// not searched for contact, being taken for a symmetry line or a held face; so every other
// top node is left free here, and the last test shows a die face held at every node.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "fem2d/common/item_names.h"
#include "tests/support/engine_run.h"
#include "tests/support/model_builder.h"
#include "tests/support/scratch.h"
#include "tests/support/stored_step.h"

namespace kal::test {
namespace {

constexpr double kK = 100.0, kM = 0.1;           // flow stress K rate^m
constexpr double kR = 1.0, kH = 1.0, kV = 0.02;  // billet radius, height; die speed
constexpr int kNx = 4, kNy = 2, kDieNx = 8;      // billet and die elements across
constexpr double kDieH = 0.25;                   // die height
constexpr int kSteps = 3;

// What the die's top (contact) nodes carry.
enum class Top { kFree, kEveryOtherHeld, kEveryOtherHeldRadially, kAllHeld };

ModelSetup meshedDieSpec(Top top) {
  // Object 1, the die: twice the billet's radius, its top nodes at the billet's bottom
  // nodes' radii and between; its bottom row moves up at the die speed.
  ModelSetup s = upsettingSetup(1, kDieNx, 1, 2.0 * kR, kDieH, kV, kK, kM);
  s.stepsToRun = kSteps;
  s.keepInterval = 1;
  s.velocities.clear();
  for (int i = 0; i <= kDieNx; ++i) {
    s.velocities.push_back({blockNode(s, i, 0), 1, 0.0, 1, 0});
    s.velocities.push_back({blockNode(s, i, 0), 2, kV, 1, 0});
    const bool held = (i % 2 == 0 || top == Top::kAllHeld) && top != Top::kFree;
    if (i == 0 || held) s.velocities.push_back({blockNode(s, i, 1), 1, 0.0, 1, 0});
    if (held && (top == Top::kEveryOtherHeld || top == Top::kAllHeld))
      s.velocities.push_back({blockNode(s, i, 1), 2, kV, 1, 0});
  }
  // Object 2, the billet on the die: its axis held radially, its top axially, its bottom in
  // contact with the die (boundary 1).
  s.second = {kNx, kNy, 0.0, kDieH, kR, kH};
  for (int j = 0; j <= kNy; ++j) s.velocities.push_back({secondBlockNode(s, 0, j), 1, 0.0, 1, 0});
  for (int i = 0; i <= kNx; ++i) {
    s.velocities.push_back({secondBlockNode(s, i, kNy), 2, 0.0, 1, 0});
    s.velocities.push_back({secondBlockNode(s, i, 0), 2, 0.0, -1, 0});
  }
  s.contactPairs = {{2, 1, 1.0}};
  // Material 2 of the die: the billet's with a flow stress 1e4 times higher.
  std::vector<double> mat(340, 0.0);
  mat[10] = mat[170 + 10] = 0.9;
  mat[11] = mat[170 + 11] = 1;
  const double coef[4] = {kK, 0.0, kM, 0.0};
  for (int k = 0; k < 4; ++k) mat[std::size_t(12 + k)] = mat[std::size_t(182 + k)] = coef[k];
  mat[182] = 1.0e4 * kK;
  for (int o : {0, 170})
    mat[std::size_t(o + 32)] = s.youngs, mat[std::size_t(o + 34)] = s.poisson,
                        mat[std::size_t(o + 81)] = s.density;
  s.realItems[item::MATREC] = mat;
  std::vector<std::int32_t> elmmat(std::size_t(kDieNx + kNx * kNy), 1);
  for (int e = 1; e <= kDieNx; ++e) elmmat[std::size_t(e - 1)] = 2;
  s.intItems[item::ELMMAT] = elmmat;
  s.runcti[30] = 2;  // two materials
  return s;
}

// The same billet between a fixed flat rigid top die (boundary 2) and a flat rigid bottom die
// moving up at the die speed (boundary 3).
ModelSetup rigidDieSpec() {
  ModelSetup s = upsettingSetup(1, kNx, kNy, kR, kH, kV, kK, kM);
  s.withDies = true;
  s.friction = 0.0;
  s.stepsToRun = kSteps;
  s.keepInterval = 1;
  s.velocities.clear();
  for (int j = 0; j <= kNy; ++j) s.velocities.push_back({blockNode(s, 0, j), 1, 0.0, 1, 0});
  for (int i = 0; i <= kNx; ++i) {
    s.velocities.push_back({blockNode(s, i, kNy), 2, 0.0, -2, 0});
    s.velocities.push_back({blockNode(s, i, 0), 2, 0.0, -3, 0});
  }
  s.top = DieLine{-kR, kH, 2.0 * kR, kH, 0.0, 0.0, -1.0};
  s.bottom = DieLine{2.0 * kR, 0.0, -kR, 0.0, kV, 0.0, 1.0};
  return s;
}

// One stored step of a run: the billet's velocities (node (i, j) at 2 (j (nx + 1) + i)) and
// the axial force on its top over the full circle.
struct BilletStep {
  int stepNo = 0;
  std::vector<double> urz;
  double topForce = 0.0;
};

std::vector<BilletStep> runBillet(const ModelSetup& s, bool meshed, std::string& listing) {
  ScratchDir dir(ScratchDir::kStay);
  EXPECT_TRUE(writeDatabase((dir / "FOR003").string(), s));
  const EngineResult r = runEngine(dir.path());
  listing = r.listing;
  EXPECT_EQ(r.exitCode, 0) << r.listing;
  EXPECT_EQ(r.listing.find("not available"), std::string::npos) << r.listing;
  auto node = [&](int i, int j) { return meshed ? secondBlockNode(s, i, j) : blockNode(s, i, j); };
  std::vector<BilletStep> steps;
  const std::vector<int> stored = storedStepNumbers(dir / "FOR003");
  for (int index = 1; index <= static_cast<int>(stored.size()); ++index) {
    const StoredStep st = readStep(dir / "FOR003", index);
    if (st.stepNo < 1) continue;
    const std::vector<double> urz = st.real(item::URZ), frc = st.real(item::NODFRC);
    BilletStep b;
    b.stepNo = st.stepNo;
    for (int j = 0; j <= kNy; ++j)
      for (int i = 0; i <= kNx; ++i)
        for (int c = 0; c < 2; ++c) b.urz.push_back(urz[std::size_t(2 * node(i, j) - 2 + c)]);
    for (int i = 0; i <= kNx; ++i) b.topForce += frc[std::size_t(2 * node(i, kNy) - 1)];
    b.topForce *= 2.0 * M_PI;
    steps.push_back(b);
  }
  return steps;
}

// The runs agree with the rigid-die run to a few 1e-6 (force) and 4e-6 kV (velocities), the
// iteration tolerance (1e-6) and the die's compliance; the tolerances leave a factor 5 to 40.
// Homogeneous upsetting at the step-start height h: force pi R(h)^2 K (V / h)^m with the
// volume kept, R(h)^2 = R^2 H / h.
double homogeneousForce(int stepNo) {
  const double h = kH - kV * 0.05 * (stepNo - 1);
  return M_PI * kR * kR * (kH / h) * kK * std::pow(kV / h, kM);
}

// Every billet node keeps its contact to the end.
bool staysInContact(const std::string& listing) {
  return listing.find("is released from") == std::string::npos &&
         listing.find("IS SEPARATED") == std::string::npos;
}

TEST(MeshedDieE2E, FrictionlessMeshedDieActsAsTheRigidDie) {
  std::string listing;
  const std::vector<BilletStep> rigid = runBillet(rigidDieSpec(), false, listing);
  EXPECT_TRUE(staysInContact(listing)) << listing;
  ASSERT_EQ(rigid.size(), std::size_t(kSteps));
  for (const BilletStep& b : rigid)
    EXPECT_NEAR(std::fabs(b.topForce), homogeneousForce(b.stepNo),
                5e-3 * homogeneousForce(b.stepNo))
        << "rigid, step " << b.stepNo;
  const struct {
    const char* name;
    Top top;
    int iterationMethod;  // 2 direct, 1 Newton-Raphson
  } cases[] = {{"free top", Top::kFree, 2},
               {"every other top node held in both directions", Top::kEveryOtherHeld, 2},
               {"the same under Newton-Raphson", Top::kEveryOtherHeld, 1},
               {"every other top node held radially", Top::kEveryOtherHeldRadially, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ModelSetup spec = meshedDieSpec(c.top);
    spec.iterationMethod = c.iterationMethod;
    const std::vector<BilletStep> meshed = runBillet(spec, true, listing);
    EXPECT_TRUE(staysInContact(listing)) << listing;
    if (c.iterationMethod == 1) {
      EXPECT_NE(listing.find(" CONVENTIONAL NEWTON RAPHSON METHOD "), std::string::npos);
    }
    ASSERT_EQ(meshed.size(), rigid.size());
    for (std::size_t k = 0; k < meshed.size(); ++k) {
      SCOPED_TRACE(meshed[k].stepNo);
      const double F = homogeneousForce(meshed[k].stepNo);
      EXPECT_NEAR(std::fabs(meshed[k].topForce), F, 1e-3 * F);
      EXPECT_NEAR(meshed[k].topForce, rigid[k].topForce, 1e-4 * F);
      for (std::size_t i = 0; i < rigid[k].urz.size(); ++i)
        EXPECT_NEAR(meshed[k].urz[i], rigid[k].urz[i], 2e-5 * kV) << i;
    }
  }
}

// With every top node held, each segment of the die's top has two held nodes and is not
// searched for contact (such a face is taken for a symmetry line or a held face): no pair is
// built, the billet's bottom nodes separate from the die in the start step and the billet
// stays at rest.
TEST(MeshedDieE2E, DieFaceHeldAtEveryNodeIsNoContactSurface) {
  std::string listing;
  const std::vector<BilletStep> steps = runBillet(meshedDieSpec(Top::kAllHeld), true, listing);
  ASSERT_EQ(steps.size(), std::size_t(kSteps));
  for (int i = 0; i <= kNx; ++i) {
    char line[96];
    std::snprintf(line, sizeof line, " NODAL POINT %5d OF OBJECT %5d IS SEPARATED", i + 1, 2);
    EXPECT_NE(listing.find(line), std::string::npos) << line << "\n" << listing;
  }
  for (const BilletStep& b : steps) {
    EXPECT_EQ(b.topForce, 0.0) << b.stepNo;
    for (double u : b.urz) EXPECT_EQ(u, 0.0) << b.stepNo;
  }
}

}  // namespace
}  // namespace kal::test
