// The 2.5D rolling mode through the engine binary: a wide flat strip (a quarter of its cross
// section, 2 h0 thick) through a pass of two flat rolls of radius R closing d each, so the
// gap is 2 (h0 - d) and the draft 2 d. Compared with the bite geometry of the circular roll,
// the slab (von Karman) estimate of the roll force with Coulomb friction, the roll gap and
// the constancy of the volume flow through the sections.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "fem2d/common/item_names.h"
#include "tests/support/engine_run.h"
#include "tests/support/model_builder.h"
#include "tests/support/scratch.h"
#include "tests/support/stored_step.h"

namespace kal::test {
namespace {

constexpr int kRollObject = 2;
constexpr int kHeaderFixed = 34, kHeaderRow = 102;  // step-header layout of a pass
constexpr int kRunSections = 88;                    // run-control word: sections still to run

// The values that follow each occurrence of `label` on the listing, in order.
std::vector<double> listed(const std::string& listing, const std::string& label) {
  std::vector<double> v;
  for (std::size_t at = listing.find(label); at != std::string::npos;
       at = listing.find(label, at + 1)) {
    std::istringstream in(listing.substr(at + label.size(), 80));
    double x = 0.0;
    if (in >> x) v.push_back(x);
  }
  return v;
}

// Roll force per unit width and roll of a plane-strain pass (flow stress S in plane strain,
// entry and exit thickness h1, h2, radius R, Coulomb friction mu): the slab equation
// h dp/dx = S dh/dx +- 2 mu p integrated from both ends of the arc of contact (the pressure
// is the lower of the two branches; they meet at the neutral point).
double slabForcePerWidth(double R, double h1, double h2, double S, double mu) {
  const int n = 20000;
  const double L = std::sqrt(R * R - (R - (h1 - h2) / 2.0) * (R - (h1 - h2) / 2.0));
  const double dx = L / n;
  auto h = [&](double x) { return h2 + 2.0 * (R - std::sqrt(R * R - x * x)); };
  auto dh = [&](double x) { return 2.0 * x / std::sqrt(R * R - x * x); };
  // Fourth-order Runge-Kutta over x from the exit (sign +1) or from the entry (sign -1).
  auto branch = [&](int sign) {
    std::vector<double> p(n + 1);
    double q = S;
    auto f = [&](double x, double pv) { return (S * dh(x) + sign * 2.0 * mu * pv) / h(x); };
    for (int k = 0; k <= n; ++k) {
      const int i = sign > 0 ? k : n - k;
      p[std::size_t(i)] = q;
      if (k == n) break;
      const double x = i * dx, s = sign * dx;
      const double k1 = f(x, q), k2 = f(x + s / 2, q + s / 2 * k1),
                   k3 = f(x + s / 2, q + s / 2 * k2), k4 = f(x + s, q + s * k3);
      q += s / 6.0 * (k1 + 2 * k2 + 2 * k3 + k4);
    }
    return p;
  };
  const std::vector<double> exitSide = branch(+1), entrySide = branch(-1);
  double F = 0.0;
  for (int i = 0; i <= n; ++i) {
    const double p = std::min(exitSide[std::size_t(i)], entrySide[std::size_t(i)]);
    F += (i == 0 || i == n ? 0.5 : 1.0) * p * dx;
  }
  return F;
}

// Area of the strip's quarter section in a stored step.
double sectionArea(const StoredStep& s, const ModelSetup& setup) {
  const std::vector<double> rz = s.real(item::RZ);
  double a = 0.0;
  for (int i = 0; i < setup.nx; ++i)
    for (int j = 0; j < setup.ny; ++j) {
      const int n[4] = {blockNode(setup, i, j), blockNode(setup, i + 1, j),
                        blockNode(setup, i + 1, j + 1), blockNode(setup, i, j + 1)};
      for (int k = 0; k < 4; ++k) {
        const std::size_t p = std::size_t(2 * (n[k] - 1)),
                          q = std::size_t(2 * (n[(k + 1) % 4] - 1));
        a += 0.5 * (rz[p] * rz[q + 1] - rz[q] * rz[p + 1]);
      }
    }
  return a;
}

// Word `word` of an object's row of a stored step header: the builder's rows of 100 values
// are widened by the run to the 102 of the rolling force and torque (values 10 and 13 of the
// header name the layout).
double headerWord(const StoredStep& s, int object, int word) {
  EXPECT_EQ(s.header[9], kHeaderRow);
  EXPECT_EQ(s.header[12], kHeaderFixed);
  return s.header[std::size_t(kHeaderFixed + (object - 1) * kHeaderRow + word - 1)];
}

struct Pass {
  RollingPass p;
  ModelSetup setup;
  ScratchDir dir{ScratchDir::kStay};
  EngineResult run;
  // The pass run in a fresh folder, with the control files given (name, content).
  explicit Pass(const RollingPass& pass,
                const std::vector<std::pair<std::string, std::string>>& files = {})
      : p(pass), setup(rollingSetup(pass)) {
    if (!writeDatabase((dir / "FOR003").string(), setup)) return;
    for (const auto& [name, text] : files) dir.write(name, text);
    run = runEngine(dir.path());
  }
  StoredStep step(int index) const { return readStep(dir / "FOR003", index); }
};

// The first contact and the sections of the pass: the roll first touches the strip where the
// circle of radius R reaches d into it, L = sqrt((2R - d) d) ahead of the plane of the roll
// axes (sqrt(R x draft) within the mesh spacing); section i ends where the contact angle is
// theta0 - i dtheta, and its time step closes the roll along the circle at constant speed.
TEST(RollingE2E, BiteGeometryAndSections) {
  RollingPass p;
  const Pass run(p);
  ASSERT_EQ(run.run.exitCode, 0) << run.run.listing;
  const std::string& listing = run.run.listing;
  ASSERT_NE(listing.find("Simulation is completed"), std::string::npos) << listing;
  const double R = p.R, d = p.draft, h0 = p.halfThickness;
  const double L = std::sqrt((2.0 * R - d) * d);
  const std::vector<double> start = listed(listing, "PLATE STARTING POSITION :");
  ASSERT_EQ(start.size(), 1u);
  EXPECT_NEAR(start[0], L, 1e-9 * L);
  EXPECT_NEAR(start[0], std::sqrt(R * 2.0 * d), p.halfWidth / p.nx);
  EXPECT_NEAR(listed(listing, "ROLL RADIUS :")[0], R, 1e-12 * R);
  EXPECT_NEAR(listed(listing, "PLATE INITIAL THICKNESS :")[0], h0, 1e-12);
  EXPECT_NEAR(listed(listing, "PLATE TARGET REDUCTION :")[0], d, 1e-12);
  // Sections: time steps along the circle, distances ZC from the roll-axis plane (stored
  // negated with the roll) and slice lengths.
  const double theta0 = std::atan(L / (R - d)), ztime = theta0 / p.omega, v = d / ztime;
  const double dth = theta0 / p.sections;
  auto Y = [&](double th) { return h0 - (std::cos(th) - std::cos(theta0)) * R; };
  const std::vector<double> dt = listed(listing, " * Time step has been ASSIGNED:");
  const std::vector<double> slice = listed(listing, " SLAB THICKNESS :");
  ASSERT_EQ(int(dt.size()), p.sections);
  ASSERT_EQ(int(slice.size()), p.sections);
  double total = 0.0, length = 0.0;
  for (int i = 1; i <= p.sections; ++i) {
    SCOPED_TRACE(i);
    const double a = theta0 - (i - 1) * dth, b = theta0 - i * dth;
    EXPECT_NEAR(dt[std::size_t(i - 1)], std::fabs(Y(a) - Y(b)) / v, 1e-9 * ztime);
    EXPECT_NEAR(slice[std::size_t(i - 1)], R * (std::sin(a) - std::sin(b)), 1e-9 * L);
    const double zc = R * std::sin(b);
    const StoredStep s = run.step(i + 1);
    ASSERT_EQ(s.stepNo, i);
    EXPECT_NEAR(-headerWord(s, kRollObject, 24), zc, 1e-6 * L);
    total += dt[std::size_t(i - 1)];
    length += slice[std::size_t(i - 1)];
  }
  EXPECT_NEAR(total, ztime, 1e-9 * ztime);
  EXPECT_NEAR(length, L, 1e-9 * L);
}

// Roll force per width of the wide strip (accumulated over the sections and stored with the
// roll) within 10 % of the slab estimate for the friction given, exit thickness the roll gap,
// and the volume flow (area x section speed, the section speed growing at the Z-rate)
// constant through the sections within 0.5 %.
TEST(RollingE2E, FlatPassForceGapAndVolumeFlow) {
  for (const double mu : {0.05, 0.1}) {
    SCOPED_TRACE(mu);
    RollingPass p;
    p.friction = mu;
    const Pass run(p);
    ASSERT_EQ(run.run.exitCode, 0) << run.run.listing;
    const std::string& listing = run.run.listing;
    ASSERT_NE(listing.find("Simulation is completed"), std::string::npos) << listing;
    const StoredStep last = run.step(0);
    ASSERT_EQ(last.stepNo, p.sections);

    const double S = 2.0 * p.K / std::sqrt(3.0);
    const double h1 = 2.0 * p.halfThickness, h2 = h1 - 2.0 * p.draft;
    const double slab = slabForcePerWidth(p.R, h1, h2, S, mu);
    const double force = headerWord(last, kRollObject, 101) / p.halfWidth;
    EXPECT_NEAR(force, slab, 0.10 * slab) << "slab " << slab;

    // Exit: the strip's top surface is the roll's at the end of the pass.
    const std::vector<double> rz = last.real(item::RZ);
    const double gap = p.halfThickness - p.draft;
    for (int i = 0; i <= p.nx; ++i) {
      const double y = rz[std::size_t(2 * blockNode(run.setup, i, p.ny) - 1)];
      EXPECT_NEAR(y, gap, 2e-3 * gap) << i;
    }

    // Volume flow: A(i) exp(sum of Z dt) stays A(0).
    const std::vector<double> dt = listed(listing, " * Time step has been ASSIGNED:");
    ASSERT_EQ(int(dt.size()), p.sections);
    const double a0 = p.halfWidth * p.halfThickness;
    double lnSpeed = 0.0;
    for (int i = 1; i <= p.sections; ++i) {
      SCOPED_TRACE(i);
      const StoredStep s = run.step(i + 1);
      ASSERT_EQ(s.stepNo, i);
      const double z = s.real(item::OBJREC)[19];
      lnSpeed += z * dt[std::size_t(i - 1)];
      EXPECT_NEAR(sectionArea(s, run.setup) * std::exp(lnSpeed), a0, 5e-3 * a0);
    }
    EXPECT_GT(lnSpeed, 0.1);  // the strip elongates: the Z-rate carries the draft
  }
}

// A section whose Z-rate does not settle within the solutions a section may take is kept, and
// the listing says so (high friction: the out-of-plane force jumps as the strip leaves the roll);
// a pass whose sections settle has no such line.
TEST(RollingE2E, AnUnsettledSectionIsNamedInTheListing) {
  const std::string warning = "WARNING: THE Z-RATE OF SECTION";
  for (const double mu : {0.1, 0.3}) {
    SCOPED_TRACE(mu);
    RollingPass p;
    p.friction = mu;
    const Pass run(p);
    ASSERT_EQ(run.run.exitCode, 0) << run.run.listing;
    const bool named = run.run.listing.find(warning) != std::string::npos;
    EXPECT_EQ(named, mu > 0.2) << run.run.listing;
  }
}

// A pass restarted from a stored section: the start step made from step 4 of the pass (its
// state, with the roll's outline from the database) runs the six sections that step names,
// counted from 1, the remaining arc of the same circle in the same slices with the same
// rolling forces, and ends at the roll gap.
TEST(RollingE2E, RestartFromAStoredSectionRunsTheSectionsItNames) {
  RollingPass p;
  const Pass whole(p);
  ASSERT_EQ(whole.run.exitCode, 0) << whole.run.listing;
  const int at = 4;
  // Every stored step names the sections still to run; the last keeps its 1.
  for (int i = 1; i <= p.sections; ++i) {
    const StoredStep s = whole.step(i + 1);
    ASSERT_EQ(s.stepNo, i);
    EXPECT_EQ(s.integer(item::RUNCTI, kRunSections)[kRunSections - 1],
              i < p.sections ? p.sections - i : 1)
        << i;
  }
  const StoredStep from = whole.step(at + 1);
  DatabaseImage db = modelDatabase(whole.setup);
  db.steps[0].stepNo = -(at + 1);  // the state before step 5
  db.steps[0].header = from.header;
  db.steps[0].iwork = from.iw;
  db.steps[0].rwork = from.rw;
  ScratchDir dir(ScratchDir::kStay);
  ASSERT_TRUE(writeDatabaseFile((dir / "FOR003").string(), db));
  const EngineResult r = runEngine(dir.path());
  ASSERT_EQ(r.exitCode, 0) << r.listing;
  ASSERT_NE(r.listing.find("Simulation is completed"), std::string::npos) << r.listing;
  const int rest = p.sections - at;
  EXPECT_NE(r.listing.find("*INFO: NUMBER OF SECTIONS:           " + std::to_string(rest)),
            std::string::npos);
  EXPECT_NE(r.listing.find("SECTION INFORMATION NO:           1 ****"), std::string::npos);
  EXPECT_EQ(r.listing.find("SECTION INFORMATION NO:           " + std::to_string(rest + 1)),
            std::string::npos);
  // The first contact is the end of section 4: R sin(theta4) from the roll-axis plane.
  const double theta0 = std::atan(std::sqrt((2.0 * p.R - p.draft) * p.draft) / (p.R - p.draft));
  const double zc = p.R * std::sin(theta0 * (p.sections - at) / p.sections);
  const std::vector<double> start = listed(r.listing, "PLATE STARTING POSITION :");
  ASSERT_EQ(start.size(), 1u);
  EXPECT_NEAR(start[0], zc, 0.01 * zc);
  const std::vector<double> slices = listed(r.listing, " SLAB THICKNESS :");
  const std::vector<double> slicesWhole = listed(whole.run.listing, " SLAB THICKNESS :");
  ASSERT_EQ(int(slices.size()), rest);
  for (int i = 0; i < rest; ++i)
    EXPECT_NEAR(slices[std::size_t(i)], slicesWhole[std::size_t(at + i)], 0.01 * slicesWhole[0]);
  ASSERT_EQ(int(storedStepNumbers(dir / "FOR003").size()), 1 + rest);
  // Every restarted section carries the rolling force of that section of the uninterrupted
  // pass, the first too: its contact with the roll starts afresh from the first contact node
  // and grows over several increments, which together count the section's force once.
  for (int i = 1; i <= rest; ++i) {
    SCOPED_TRACE(i);
    auto force = [&](const StoredStep& s) { return headerWord(s, kRollObject, 101); };
    const double wholeSection = force(whole.step(at + i + 1)) - force(whole.step(at + i));
    const double restarted =
        force(readStep(dir / "FOR003", i + 1)) - force(readStep(dir / "FOR003", i));
    EXPECT_NEAR(restarted, wholeSection, 0.01 * wholeSection);
  }
  const StoredStep last = lastStep(dir / "FOR003");
  const std::vector<double> rz = last.real(item::RZ);
  const double gap = p.halfThickness - p.draft;
  for (int i = 0; i <= p.nx; ++i)
    EXPECT_NEAR(rz[std::size_t(2 * blockNode(whole.setup, i, p.ny) - 1)], gap, 2e-3 * gap) << i;
}

// The debug switch of the module: the first-contact search and the control roll on the
// listing, and the roll's profile as cut for the first section (one line per entity: its
// number and start) in the debug file; the pass itself is the same.
TEST(RollingE2E, DebugSwitchListsTheSearchAndTheFirstCut) {
  RollingPass p;
  const Pass run(p, {{"KAL_25DBUG.DAT", ""}});
  ASSERT_EQ(run.run.exitCode, 0) << run.run.listing;
  const std::string& listing = run.run.listing;
  EXPECT_NE(listing.find("*INFO: KAL_25DBUG.DAT exists"), std::string::npos);
  EXPECT_NE(listing.find("Searching 1st contact with           2"), std::string::npos);
  EXPECT_NE(listing.find("Control Roll is :           2"), std::string::npos);
  const std::vector<double> node = listed(listing, "1st Contact node=");
  ASSERT_EQ(node.size(), 1u);
  // The last of the equal top nodes in the boundary list (counter-clockwise: x = 0).
  EXPECT_EQ(node[0], blockNode(run.setup, 0, p.ny));
  std::istringstream cut(run.dir.read("KAL_25DBUG.OUT"));
  int entity = 0;
  double x = 0.0, y = 0.0;
  ASSERT_TRUE(cut >> entity >> x >> y);
  EXPECT_EQ(entity, 1);
  EXPECT_NEAR(x, -0.1 * p.halfWidth, 1e-12);
  EXPECT_NEAR(y, p.halfThickness, 1e-9);  // the roll at the plate's surface
  EXPECT_FALSE(cut >> entity);
  EXPECT_EQ(listed(listing, " SLAB THICKNESS :").size(), std::size_t(p.sections));
}

// Passes the module cannot run stop on the error before their first step (stop state 5): an
// elasto-plastic strip, and a roll outline with an arc and no point list to replace it.
TEST(RollingE2E, UnsupportedPassesStopOnTheError) {
  struct Case {
    const char* name;
    std::function<void(ModelSetup&)> change;
    const char* line;
  };
  const std::vector<Case> cases = {
      {"elasto-plastic strip",
       [](ModelSetup& s) {
         s.objectType = 3;
         s.objectWords.erase({1, 19});  // a rate of its own stops it earlier
       },
       " *2.5D ROLLING ERROR ; Not supported Object types"},
      {"arc in the roll's outline",
       [](ModelSetup& s) {
         s.curves[0].arcs = {{{60.0, 4.0, 60.0, 104.0, 0.1}}};
         s.dynamic.clear();
       },
       " DATA FORMT ERROR FOR DIE GEO"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModelSetup setup = rollingSetup(RollingPass{});
    c.change(setup);
    ScratchDir dir(ScratchDir::kStay);
    ASSERT_TRUE(writeDatabase((dir / "FOR003").string(), setup));
    const EngineResult r = runEngine(dir.path());
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.listing.find(c.line), std::string::npos) << r.listing;
    EXPECT_EQ(r.listing.find(" STEP NUMBER"), std::string::npos);
    EXPECT_EQ(dir.read("REMESH.SCR").substr(0, 7), "      5");
  }
}

}  // namespace
}  // namespace kal::test
