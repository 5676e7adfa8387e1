// Spring-die events through the engine: a spring-loaded die (a flat ring beside the block,
// axis -y) under a driving die that comes down on it, pushes it in, pulls back until the
// spring has returned to its origin and the two part, and comes down on it again. Every
// event cuts the step to the computed event time; the listing reports each transition.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fem2d/common/die_words.h"
#include "fem2d/common/item_names.h"
#include "tests/support/engine_run.h"
#include "tests/support/model_builder.h"
#include "tests/support/stored_step.h"

namespace kal::test {
namespace {

constexpr int kDriver = 4, kSpring = 5;    // die rows (and objects) of the two dies
constexpr double kDt = 0.02;               // time per step
constexpr double kGap = 0.045;             // starting gap between the two dies
constexpr double kDown = 1.0, kUp = 0.88;  // driver speeds: down, then back up, then down

// The block pressed slowly between flat dies (rows 2 and 3); beside it the driving die
// (row 4, over x 3..5 at y 1 + kGap) with its speed from a table of time, and the spring die
// (row 5, over x 3.5..4.5 at y 1, stiffness 100) paired with it for contact.
ModelSetup springEventSpec() {
  ModelSetup s = upsettingSetup(1, 2, 2, 1.0, 1.0, 0.1, 100.0, 0.1);
  s.friction = 0.0;
  touchFlatDies(s);
  s.curves = {{{{-1.0, 1.0, 2.0, 1.0}}, {}, 0.1, 0.0, -1.0},
              {{{2.0, 0.0, -1.0, 0.0}}, {}, 0.0, 0.0, 1.0},
              {{{3.0, 1.0 + kGap, 5.0, 1.0 + kGap}}, {}, 0.0, 0.0, -1.0},
              {{{4.5, 1.0, 3.5, 1.0}}, {}, 0.0, 0.0, -1.0}};
  s.contactPairs = {{1, 2, 1.0}, {1, 3, 1.0}, {kSpring, kDriver, 1.0}};
  // Driver speed along -y against time: down until 0.17, up until 0.43, then down again
  // (the steps starting at 0.165 and 0.425 still run at the old speed).
  s.realItems[item::TABDAT] = {0.0,  kDown, 0.17,   kDown, 0.1701, -kUp,
                               0.43, -kUp,  0.4301, kDown, 10.0,   kDown};
  s.intItems[item::TABDIR] = {1, 0, 13, 0};
  s.dieWords[{kDriver, dw::source}] = 1;
  s.dieWords[{kDriver, dw::tableArg}] = 2;
  s.dieWords[{kDriver, dw::table}] = 1;
  s.dieWords[{kSpring, dw::movement}] = 5;
  s.dieWords[{kSpring, dw::springStiffness}] = 100.0;
  s.dieWords[{kSpring, dw::maxCompression}] = 0.5;
  s.dieObjectState = 2;
  s.dieStep = 0.0;
  s.timePerStep = kDt;
  s.stepsToRun = 28;
  s.keepInterval = 1;
  return s;
}

double rowWord(const StoredStep& s, int row, int w) {
  const std::vector<double> b = s.real(item::BNDRY);
  return b[static_cast<std::size_t>(80 * (row - 1) + w - 1)];
}

// Gap between the driver and the spring die, and the spring compression, after a step.
double gapAfter(const StoredStep& s) {
  return kGap + rowWord(s, kDriver, dw::dispY) - rowWord(s, kSpring, dw::dispY);
}

// The listing text of each step by step number (index 0: before the first step).
std::vector<std::string> stepTexts(const std::string& listing) {
  const std::string mark = " STEP NUMBER         =";
  std::vector<std::string> texts(1);
  std::size_t from = 0;
  for (std::size_t at = listing.find(mark); at != std::string::npos;
       from = at, at = listing.find(mark, at + 1)) {
    texts.back() += listing.substr(from, at - from);
    const std::size_t n = static_cast<std::size_t>(std::stoi(listing.substr(at + mark.size(), 12)));
    if (texts.size() <= n) texts.resize(n + 1);
  }
  texts.back() += listing.substr(from);
  return texts;
}

int stepWith(const std::vector<std::string>& texts, const std::string& line, int after = 0) {
  for (int n = after + 1; n < static_cast<int>(texts.size()); ++n)
    if (texts[static_cast<std::size_t>(n)].find(line) != std::string::npos) return n;
  return -1;
}

TEST(SpringEventsE2E, ContactSeparationAndRecontactCutTheStep) {
  ScratchDir dir(ScratchDir::kStay);
  ASSERT_TRUE(writeDatabase((dir / "FOR003").string(), springEventSpec()));
  const EngineResult r = runEngine(dir.path());
  ASSERT_EQ(r.exitCode, 0) << r.listing;
  std::vector<StoredStep> steps(1);  // steps[n]: the stored step n (1-based)
  const std::vector<int> stored = storedStepNumbers(dir / "FOR003");
  for (int index = 1; index <= static_cast<int>(stored.size()); ++index) {
    StoredStep s = readStep(dir / "FOR003", index);
    if (s.stepNo >= 1) steps.push_back(std::move(s));
  }
  ASSERT_EQ(steps.size(), 29u);
  for (int n = 1; n <= 28; ++n) ASSERT_EQ(steps[static_cast<std::size_t>(n)].stepNo, n);
  auto dt = [&](int n) {
    const StoredStep& s = steps[static_cast<std::size_t>(n)];
    return s.header[3] - s.header[2];
  };
  auto word = [&](int n, int row, int w) {
    return rowWord(steps[static_cast<std::size_t>(n)], row, w);
  };
  auto gap = [&](int n) { return n == 0 ? kGap : gapAfter(steps[static_cast<std::size_t>(n)]); };

  const std::vector<std::string> texts = stepTexts(r.listing);
  const std::string contact = "\n SPRING-LOADED OBJECT     5 HAS CONTACTED OBJECT    4\n";
  const std::string origin = "\n SPRING-LOADED OBJECT    5 HAS RETURNED TO ITS ORIGIN.\n";
  const std::string parted =
      "\n SPRING-LOADED OBJECT     5 IS SEPARATED                FROM SPRING-LOADED OBJECT   "
      "  4\n";
  const int hit = stepWith(texts, contact);
  const int back = stepWith(texts, origin, hit);
  const int part = stepWith(texts, parted, back - 1);
  const int again = stepWith(texts, contact, part);
  ASSERT_GT(hit, 0) << r.listing;
  ASSERT_GT(back, hit) << r.listing;
  ASSERT_GE(part, back) << r.listing;
  ASSERT_GT(again, part) << r.listing;
  EXPECT_EQ(stepWith(texts, contact, again), -1);
  EXPECT_EQ(stepWith(texts, origin, back), -1);
  EXPECT_EQ(stepWith(texts, parted, part), -1);
  EXPECT_EQ(r.listing.find("REPEATEDLY"), std::string::npos);
  EXPECT_EQ(r.listing.find("MAX DISPLACEMENT"), std::string::npos);

  // Each event ends the first increment of its step; the rest of the step follows as a
  // second increment (the one stored with the step).
  auto eventIncrement = [&](int n) {
    const std::string& text = texts[static_cast<std::size_t>(n)];
    const std::string mark = " TIME INCREMENT     =";
    const std::size_t first = text.find(mark), second = text.find(mark, first + 1);
    EXPECT_NE(second, std::string::npos) << text;
    EXPECT_EQ(text.find(mark, second + 1), std::string::npos) << text;
    const double listed = std::stod(text.substr(first + mark.size(), 20));
    EXPECT_NEAR(listed, kDt - dt(n), 1e-6 * listed);  // E15.6 in the listing
    return kDt - dt(n);
  };

  // Contact: the increment ends when the gap at its start closes at the driver's speed (the
  // spring die stands until then); the two dies then move as one.
  for (int n : {hit, again}) {
    SCOPED_TRACE(n);
    EXPECT_EQ(word(n - 1, kSpring, dw::velY), 0.0);
    EXPECT_NEAR(word(n, kDriver, dw::velY), -kDown, 1e-12);
    const double te = eventIncrement(n);
    EXPECT_NEAR(te, gap(n - 1) / kDown, 1e-12);
    EXPECT_GT(te, 1e-3);
    EXPECT_NEAR(gap(n), 0.0, 1e-12);
    EXPECT_NEAR(word(n, kSpring, dw::compression), kDown * dt(n), 1e-12);
  }
  // Riding on the driver the spring is compressed by the driver's travel since the contact;
  // the deepest point is at the reversal.
  int deepest = hit;
  for (int n = hit; n < back; ++n) {
    SCOPED_TRACE(n);
    EXPECT_NEAR(gap(n), 0.0, 1e-12);
    EXPECT_NEAR(word(n, kSpring, dw::compression), -word(n, kSpring, dw::dispY), 1e-12);
    if (word(n, kSpring, dw::compression) > word(deepest, kSpring, dw::compression)) deepest = n;
  }
  const double tHit = steps[static_cast<std::size_t>(hit)].header[2];
  EXPECT_NEAR(word(deepest, kSpring, dw::compression),
              kDown * (steps[static_cast<std::size_t>(deepest)].header[3] - tHit), 1e-12);
  // Return to the origin: the increment ends when the compression at its start is used up
  // at the die's axial speed (the driver's, less the tie's give), and the die parts from the
  // driver at once.
  {
    const double x0 = word(back - 1, kSpring, dw::compression);
    EXPECT_GT(x0, 0.5 * kUp * kDt);  // reached late in the step: not blocked beforehand
    const double te = eventIncrement(back);
    EXPECT_NEAR(te, x0 / kUp, 1e-5 * te);
    EXPECT_NEAR(word(back, kSpring, dw::compression), 0.0, 1e-12);
    EXPECT_NEAR(word(back, kSpring, dw::dispY), 0.0, 1e-12);
    const std::string& text = texts[static_cast<std::size_t>(back)];
    EXPECT_LT(text.find(origin), text.find(parted));
    EXPECT_EQ(part, back);
  }
  // Parted: the spring die stands at its origin while the gap opens and closes again.
  for (int n = back; n < again; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(word(n, kSpring, dw::velY), 0.0);
    EXPECT_NEAR(word(n, kSpring, dw::dispY), 0.0, 1e-12);
    EXPECT_GT(gap(n), 1e-3);
  }
  // No other step is cut.
  for (int n = 1; n <= 28; ++n) {
    if (n == hit || n == back || n == again) continue;
    EXPECT_NEAR(dt(n), kDt, 1e-12) << n;
  }
}

}  // namespace
}  // namespace kal::test
