// Press-driven dies through the engine: the upsetting block between flat dies with the top
// die driven by a mechanical press (slider-crank), a hammer or a screw press, against the
// closed forms of their drives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "fem2d/common/die_words.h"
#include "fem2d/common/item_names.h"
#include "tests/support/engine_run.h"
#include "tests/support/listing.h"
#include "tests/support/model_builder.h"
#include "tests/support/stored_step.h"

namespace kal::test {
namespace {

constexpr double kK = 100.0, kM = 0.1, kR = 1.0, kH = 1.0;
constexpr int kTop = 2;  // die row of the top die

// The frictionless block between flat dies (the die forging model) with the top die of
// movement type `type`; its words are set by the caller.
ModelSetup pressSpec(int type) {
  ModelSetup s = upsettingSetup(1, 4, 4, kR, kH, 0.1, kK, kM);
  s.friction = 0.0;
  touchFlatDies(s);
  flatDies(s, -kR, 2.0 * kR, kH, 0.0);
  s.dieWords[{kTop, dw::movement}] = type;
  s.dieObjectState = 2;
  return s;
}

struct PressRun {
  EngineResult result;
  std::vector<StoredStep> steps;  // the stored steps after the start step
};

PressRun runSpec(const ModelSetup& spec, ScratchDir& dir, double timeLimit = 0.0) {
  PressRun r;
  EXPECT_TRUE(writeDatabase((dir / "FOR003").string(), spec));
  r.result = runEngine(dir.path(), {}, timeLimit);
  const std::vector<int> stored = storedStepNumbers(dir / "FOR003");
  for (int index = 1; index <= static_cast<int>(stored.size()); ++index) {
    StoredStep s = readStep(dir / "FOR003", index);
    if (s.stepNo >= 1) r.steps.push_back(std::move(s));
  }
  return r;
}

double word(const StoredStep& s, int w) {
  const std::vector<double> b = s.real(item::BNDRY);
  return b[static_cast<std::size_t>(80 * (kTop - 1) + w - 1)];
}

// Slider-crank with crank radius R = H / 2 and rod ratio lambda, crank angle theta from the
// bottom dead centre: ram height above it y = R (1 - cos theta) + lambda R / 2 sin^2 theta,
// ram speed dy/dt = 2 pi n R (sin theta + lambda / 2 sin 2 theta).
struct SliderCrank {
  double H, n, lambda;
  double height(double th) const {
    const double R = 0.5 * H, sn = std::sin(th);
    return R * (1.0 - std::cos(th)) + 0.5 * lambda * R * sn * sn;
  }
  // Crank angle at ram height y (bisection: the height rises over [0, pi]).
  double angle(double y) const {
    double lo = 0.0, hi = M_PI;
    for (int i = 0; i < 200; ++i) {
      const double mid = 0.5 * (lo + hi);
      (height(mid) < y ? lo : hi) = mid;
    }
    return 0.5 * (lo + hi);
  }
  double speed(double th) const {
    return 2.0 * M_PI * n * 0.5 * H * (std::sin(th) + 0.5 * lambda * std::sin(2.0 * th));
  }
};

// The stored ram speed of every step against the closed form at the crank angle of the stroke
// the step started from (10 angles checked per stroke at least); the bottom dead centre is
// reached after half a revolution, held for one pass at 0.999999 H and left along the
// reversed direction on the same speed curve. With a press stiffness K the stroke of every
// step is shortened by the change of the stretch F 2 pi / K.
TEST(PressE2E, MechanicalPressFollowsTheSliderCrankThroughTheBottomDeadCentre) {
  const double H = 0.1, n = 1.0, dt = 0.0125;
  struct Case {
    double rod, stiffness;
  } cases[] = {{0.0, 0.0}, {0.2, 0.0}, {0.0, 1.0e5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rod + c.stiffness);
    ScratchDir dir(ScratchDir::kStay);
    ModelSetup spec = pressSpec(4);
    spec.dieWords[{kTop, dw::totalStroke}] = H;
    spec.dieWords[{kTop, dw::crankSpeed}] = n;
    spec.dieWords[{kTop, dw::rodLength}] = c.rod;
    spec.dieWords[{kTop, dw::stretchStiffness}] = c.stiffness;
    spec.dieStep = 0.0;
    spec.timePerStep = dt;
    spec.stepsToRun = 48;
    spec.keepInterval = 1;
    PressRun r = runSpec(spec, dir);
    ASSERT_EQ(r.result.exitCode, 0) << r.result.listing;
    ASSERT_EQ(r.steps.size(), 48u);
    const SliderCrank crank{H, n, c.rod > 0.0 ? 0.5 * H / c.rod : 0.0};
    // Stroke from the top dead centre at the step start: 0 at the first step, which moves
    // from the warning's 1e-5 without changing the displacement words.
    double s = 0.0, stretch = 0.0;
    // The crank formula without a rod carries 2 pi as 6.28318 (8.4e-7 short).
    // Near the top dead centre the angle of a height is ill-conditioned: 1e-6 for both.
    const double rel = 1e-6;
    int checked = 0, bottom = 0;
    for (std::size_t k = 0; k < r.steps.size(); ++k) {
      const StoredStep& st = r.steps[k];
      SCOPED_TRACE(st.stepNo);
      const double disp = word(st, dw::dispY), vel = word(st, dw::velY);
      const double newStretch = word(st, dw::stretch);
      if (bottom == 0 && s + stretch >= H) {
        // The pass that finds the bottom dead centre holds the die just short of it.
        bottom = st.stepNo;
        const double s1 = 0.999999 * H;
        EXPECT_NEAR(std::fabs(vel), std::sqrt(H * s1 - s1 * s1) * double(6.28318f) * n, 1e-12);
        s = -1.0;  // turning
        stretch = newStretch;
        continue;
      }
      if (s < 0.0) {
        // The next pass turns the die: up along +y from the stroke 1e-5. The block comes
        // off the dies and the step is solved again, in a pass that adds the stretch kept
        // from the downstroke to the new stroke.
        EXPECT_GT(vel, 0.0);
        EXPECT_NEAR(disp, 1e-5 + vel * dt, 1e-12);
        EXPECT_NEAR(vel, crank.speed(crank.angle(H - 1e-5 - stretch)), rel * vel);
        s = disp;
        stretch = newStretch;
        continue;
      }
      const double stroke0 = s + stretch;  // the stretch is added to the stroke
      const double th = crank.angle(H - (stroke0 == 0.0 ? 1e-5 : stroke0));
      // The stroke of the step: the crank speed times the step, less the change of the
      // stretch (none when the change needs the whole step; an unloading stretch does not
      // lengthen it); the stored velocity is that stroke over the step.
      const double free = crank.speed(th) * dt;
      const double stroke = std::clamp(free - (newStretch - stretch), 0.0, free);
      EXPECT_NEAR(std::fabs(disp) - s, stroke, rel * crank.speed(th) * dt);
      EXPECT_NEAR(std::fabs(disp) - s, std::fabs(vel) * dt, 1e-12);
      if (c.stiffness > 0.0) {
        // The stretch is the die load (over the circle) over the stiffness.
        EXPECT_NEAR(newStretch, std::fabs(word(st, dw::loadY)) / c.stiffness, 1e-9 * newStretch);
      }
      s = std::fabs(disp);
      stretch = newStretch;
      ++checked;
    }
    // Half a revolution from the start (crank angle pi at 1e-5 of stroke) to the bottom.
    const double half = (crank.angle(H - 1e-5)) / (2.0 * M_PI * n);
    if (c.stiffness == 0.0) {
      EXPECT_NEAR(bottom * dt, half, 1.5 * dt);
    }
    EXPECT_GT(bottom, 20);
    EXPECT_GE(checked, 20);
    EXPECT_NE(r.result.listing.find(" WARNING !!  CURRENT STROKE EQUALS TO ZERO !"),
              std::string::npos);
  }
}

double rowWord(const StoredStep& s, int row, int w) {
  const std::vector<double> b = s.real(item::BNDRY);
  return b[static_cast<std::size_t>(80 * (row - 1) + w - 1)];
}

// A blow of energy E (a hammer, or the flywheel of a screw press): the dies' work on the block
// (load times the stroke of every step) adds up to the efficiency times E when the hammer stops
// (the last step is cut to the energy left), and the load of every step is the homogeneous
// upsetting load at the ram speeds. A single hammer of mass m starts at sqrt(2 E / m); the
// counterblow hammer (the bottom die a second ram of mass mB, without energy) shares the energy so
// that the momenta balance at every step: mA vA = mB vB and mA vA^2 / 2 + mB vB^2 / 2 = the energy
// left.
TEST(PressE2E, HammerAndScrewPressBlowEnergyGoesIntoTheBlock) {
  const double E = 20.0, mA = 40.0, eta = 0.8, lead = 2.0 * M_PI;
  // mB: 0 a single hammer, > 0 a counterblow hammer, < 0 a screw press of inertia mA and
  // lead 2 pi (flywheel speed w = sqrt(2 E / I), ram speed w x lead / (2 pi)).
  for (double mB : {0.0, 160.0, -1.0}) {
    SCOPED_TRACE(mB);
    ScratchDir dir(ScratchDir::kStay);
    ModelSetup spec = pressSpec(mB < 0.0 ? 3 : 2);
    if (mB < 0.0) spec.dieWords[{kTop, dw::screwLead}] = lead;
    spec.dieWords[{kTop, dw::speed}] = E;
    spec.dieWords[{kTop, dw::pressMass}] = mA;
    spec.dieWords[{kTop, dw::efficiency}] = eta;
    if (mB > 0.0) {
      spec.dieWords[{kTop + 1, dw::movement}] = 2;
      spec.dieWords[{kTop + 1, dw::pressMass}] = mB;
      spec.dieWords[{kTop + 1, dw::efficiency}] = eta;
    }
    spec.dieStep = 0.0;
    spec.timePerStep = 0.004;
    spec.stepsToRun = 40;
    spec.keepInterval = 1;
    PressRun r = runSpec(spec, dir);
    ASSERT_EQ(r.result.exitCode, 0) << r.result.listing;
    // The energy limit of the time step cuts the last step to the energy left, so that the
    // rams come to rest with (up to rounding) no energy.
    ASSERT_GT(r.steps.size(), 8u);
    double work = 0.0, last[2] = {0.0, 0.0}, lastLoad[2] = {0.0, 0.0};
    int rated = 0;
    for (const StoredStep& st : r.steps) {
      SCOPED_TRACE(st.stepNo);
      const double energyLeft = E - work / eta;
      const double h = kH - std::fabs(last[0]) - std::fabs(last[1]);  // at the step start
      const double vA = std::fabs(rowWord(st, kTop, dw::velY));
      const double vB = mB > 0.0 ? std::fabs(rowWord(st, kTop + 1, dw::velY)) : 0.0;
      // A step cut short by the energy limit goes on with the ram at rest: its stored load
      // and velocity are those of the rest; its stroke took the load of the last step.
      const bool moving = vA > 1e-6;
      if (moving) {
        const double w = mB < 0.0 ? vA * 2.0 * M_PI / lead : vA;
        EXPECT_NEAR(0.5 * mA * w * w + 0.5 * mB * vB * vB, energyLeft, 1e-9 * E);
        if (mB > 0.0) {
          EXPECT_NEAR(mA * vA, mB * vB, 1e-9 * mA * vA);
        }
        // Homogeneous upsetting: load = K (rate)^m over the section pi R^2 H / h.
        const double F = kK * std::pow((vA + vB) / h, kM) * M_PI * kR * kR * kH / h;
        EXPECT_NEAR(std::fabs(rowWord(st, kTop, dw::loadY)), F, 2e-3 * F);
        ++rated;
      }
      for (int d = 0; d < (mB > 0.0 ? 2 : 1); ++d) {
        const int row = kTop + d;
        const double disp = rowWord(st, row, dw::dispY);
        if (moving) lastLoad[d] = std::fabs(rowWord(st, row, dw::loadY));
        work += lastLoad[d] * std::fabs(disp - last[d]);
        last[d] = disp;
      }
    }
    EXPECT_GT(rated, 8);
    EXPECT_NEAR(work, eta * E, 0.01 * eta * E);
    EXPECT_LT(rowWord(r.steps.back(), kTop, dw::speed), 1e-9 * E);
    EXPECT_LT(std::fabs(rowWord(r.steps.back(), kTop, dw::velY)), 1e-6);
  }
}

// The block pressed by the top die (speed 0.1) onto a spring-loaded bottom die (axis -y, no
// preload). A stiff spring (K = 10000) gives way until its force K x balances the forming
// load, which then approaches the homogeneous upsetting load at the remaining rate; a soft
// one (K = 2000, maximum 0.05) is pushed to its maximum displacement, where the event cuts
// the step to the exact travel left and the die is blocked: it then carries the full load.
TEST(PressE2E, SpringLoadedDieBalancesTheFormingLoad) {
  const double dt = 0.02, xm = 0.05, v = 0.1;
  struct Case {
    double K;
    int method;  // 1 Newton-Raphson, 2 direct iteration
  } cases[] = {{10000.0, 1}, {2000.0, 1}, {10000.0, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.K + c.method);
    ScratchDir dir(ScratchDir::kStay);
    ModelSetup spec = pressSpec(1);
    spec.iterationMethod = c.method;
    spec.dieWords[{kTop, dw::speed}] = v;
    spec.dieWords[{kTop + 1, dw::movement}] = 5;
    spec.dieWords[{kTop + 1, dw::dirY}] = -1.0;
    spec.dieWords[{kTop + 1, dw::springStiffness}] = c.K;
    spec.dieWords[{kTop + 1, dw::maxCompression}] = xm;
    spec.dieStep = 0.0;
    spec.timePerStep = dt;
    spec.stepsToRun = 30;
    spec.keepInterval = 1;
    PressRun r = runSpec(spec, dir);
    ASSERT_EQ(r.result.exitCode, 0) << r.result.listing;
    ASSERT_EQ(r.steps.size(), 30u);
    // The spring takes up its load after the first solve.
    EXPECT_NE(r.result.listing.find("Info: Simulation repeats to enable the spring."),
              std::string::npos);
    const bool reaches = c.K * xm < 200.0;
    EXPECT_EQ(
        r.result.listing.find(" SPRING-LOADED OBJECT    3 HAS REACHED ITS MAX DISPLACEMENT.") !=
            std::string::npos,
        reaches);
    int blocked = 0;
    for (const StoredStep& st : r.steps) {
      SCOPED_TRACE(st.stepNo);
      const double x = rowWord(st, kTop + 1, dw::compression);
      const double F = rowWord(st, kTop + 1, dw::loadY), top = -rowWord(st, kTop, dw::loadY);
      EXPECT_NEAR(F, top, 1e-3 * top);  // the block carries the load from die to die
      EXPECT_NEAR(x, -rowWord(st, kTop + 1, dw::dispY), 1e-12);
      EXPECT_LE(x, xm + 1e-9);
      if (x >= xm - 1e-9) {
        // Blocked at the maximum: reached exactly, the die (held by the tie penalty) at rest.
        if (blocked++ == 0) {
          EXPECT_NEAR(x, xm, 1e-9);
        }
        EXPECT_LT(std::fabs(rowWord(st, kTop + 1, dw::velY)), 1e-6);
        continue;
      }
      if (st.stepNo > 1 && c.method == 1) {
        EXPECT_NEAR(F, c.K * x, 1e-4 * F);
      }  // spring force
    }
    EXPECT_EQ(blocked > 0, reaches);
    // The event cuts the step that reaches the maximum.
    double shortest = dt;
    for (std::size_t at = r.result.listing.find(" TIME INCREMENT     ="); at != std::string::npos;
         at = r.result.listing.find(" TIME INCREMENT     =", at + 1))
      shortest = std::min(shortest, std::stod(r.result.listing.substr(at + 21, 20)));
    EXPECT_EQ(shortest < 0.99 * dt, reaches);
    if (reaches) continue;
    // The balance at the end: the forming load of the block at the rate of the dies.
    const StoredStep& last = r.steps.back();
    const double vs = std::fabs(rowWord(last, kTop + 1, dw::velY));
    const double h = kH - std::fabs(rowWord(last, kTop, dw::dispY)) +
                     std::fabs(rowWord(last, kTop + 1, dw::dispY));
    const double Fh = kK * std::pow((v - vs) / h, kM) * M_PI * kR * kR * kH / h;
    const double x = rowWord(last, kTop + 1, dw::compression);
    EXPECT_NEAR(rowWord(last, kTop + 1, dw::loadY), Fh, 0.01 * Fh);
    if (c.method == 1) {
      EXPECT_NEAR(c.K * x, Fh, 0.01 * Fh);
    }
    EXPECT_GT(x, 0.02);
  }
}

// A speed-controlled die (type 8, speed 0.1) with the load limit L presses the block until its
// load reaches L; it then dwells: for the dwell time the die is driven by the held load L
// alone, so it moves at the speed of the homogeneous upsetting at that load,
// v = h (L h / (K pi R^2 H))^(1/m), and the stored load words stay pinned at L. The dwell
// steps take the dwell time step (run-control real word 10); the accumulated dwell time
// (word 40) grows by it until it reaches the dwell time, and the end of the dwell stops the
// run (code 112), even though the held load stands at the criterion die's load limit.
// Without a criterion die the finished dwell is not started again: the die presses on at
// its load limit to the end of the run. Without a dwell time step the dwell could never
// advance in time: the run stops at once with an error.
TEST(PressE2E, DwellHoldsTheLoadForTheDwellTime) {
  const double v = 0.1, L = 251.0, dwell = 0.09, dt = 0.02;
  const std::string stopped =
      "\n PROGRAM STOPPED!\n ***** DWELL TIME HAS REACHED THE SPECIFIED LIMIT\n";
  struct Case {
    int criterionDie;
    double dwellStep;
  } cases[] = {{kTop, dt}, {0, dt}, {kTop, 0.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.criterionDie * 10 + c.dwellStep);
    ScratchDir dir(ScratchDir::kStay);
    ModelSetup spec = pressSpec(8);
    spec.iterationMethod = 1;
    spec.dieWords[{kTop, dw::speed}] = v;
    spec.dieWords[{kTop, dw::loadLimit}] = L;
    spec.dieWords[{kTop, dw::loadLimY}] = L;
    spec.dieWords[{kTop, dw::dwellTime}] = dwell;
    spec.runcti[36] = c.criterionDie;  // the criterion die of the stop criteria
    spec.runctr[10] = c.dwellStep;     // the time step of the dwell steps
    spec.dieStep = 0.0;
    spec.timePerStep = dt;
    spec.stepsToRun = 16;
    spec.keepInterval = 1;
    PressRun r = runSpec(spec, dir, 120.0);
    ASSERT_FALSE(r.result.timedOut);
    ASSERT_EQ(r.result.exitCode, 0) << r.result.listing;
    const std::string& out = r.result.listing;
    EXPECT_EQ(occurrences(out, "Info:  Dwelling starts\n"), 1) << out;
    if (c.dwellStep == 0.0) {
      EXPECT_NE(out.find("*** ERROR: Time increment per step of the dwell should be defined!"),
                std::string::npos)
          << out;
      EXPECT_EQ(out.find("Info :  Dwelling Calculation"), std::string::npos);
      continue;
    }
    // Started at the end of one step, then four steps of 0.02 (0.02 to 0.08 accumulated,
    // below 0.09) and the fifth (0.1) ends it.
    EXPECT_EQ(occurrences(out, "Info :  Dwelling Calculation\n"), 4) << out;
    EXPECT_EQ(occurrences(out, "Infor:  Dwelling End\n"), 1) << out;
    EXPECT_LT(out.find("Info:  Dwelling starts"), out.find("Info :  Dwelling Calculation"));
    EXPECT_LT(out.find("Info :  Dwelling Calculation"), out.find("Infor:  Dwelling End"));
    const std::size_t stop = out.find(stopped);
    EXPECT_EQ(stop != std::string::npos, c.criterionDie != 0) << out;
    if (stop != std::string::npos) {
      EXPECT_GT(stop, out.find("Infor:  Dwelling End"));
    }

    double h = kH, accumulated = 0.0;
    int dwelling = 0, endStep = 0;
    bool started = false;
    for (const StoredStep& st : r.steps) {
      SCOPED_TRACE(st.stepNo);
      const std::vector<double> runctr = st.real(item::RUNCTR);
      const double load = rowWord(st, kTop, dw::loadY), vel = rowWord(st, kTop, dw::velY);
      const double td = runctr[40 - 1];  // the accumulated dwell time
      if (!started) {
        // Pressing at the set speed (or less, once the load limit acts) until the load
        // reaches L.
        EXPECT_LE(std::fabs(vel), v * (1.0 + 1e-9));
        EXPECT_EQ(td, 0.0);
        started = std::fabs(load) >= L;
      } else if (td > accumulated && dwelling < 5) {
        // A dwelling step: the time step of the dwell, the die driven by the held load.
        ++dwelling;
        EXPECT_DOUBLE_EQ(td, accumulated + dt);
        const double vL = h * std::pow(L * h / (kK * M_PI * kR * kR * kH), 1.0 / kM);
        EXPECT_NEAR(std::fabs(vel), vL, 1e-3 * vL);
        EXPECT_LT(vel, 0.0);
        if (dwelling < 5) {
          EXPECT_EQ(load, -L);  // pinned until the dwell ends
        }
        accumulated = td;
        endStep = st.stepNo;
      }
      h = kH - std::fabs(rowWord(st, kTop, dw::dispY));
    }
    EXPECT_TRUE(started);
    EXPECT_EQ(dwelling, 5);
    EXPECT_GE(accumulated, dwell);
    // With a criterion die the run ends with the step that ends the dwell; without one it
    // runs on to its last step.
    const int last = r.steps.empty() ? 0 : r.steps.back().stepNo;
    EXPECT_EQ(last, c.criterionDie != 0 ? endStep : spec.stepsToRun);
  }
}

}  // namespace
}  // namespace kal::test
