// The substep rule of the temperature iteration and the time-step proposal of the next
// thermal step, with the bounds that keep them finite.
#include "fem2d/thermal/temperature_iteration.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fem2d/common/blocks.h"
#include "fem2d/common/control_blocks.h"
#include "fem2d/common/database_blocks.h"
#include "fem2d/common/solidification_blocks.h"
#include "fem2d/thermal/blocks.h"
#include "lib2d/units.h"

namespace kal {
namespace {

struct Words {
  Words() {
    HTBC = {};
    TMIT = {};
  }
};

TEST(TemperatureSubsteps, FirstStepAndSlowChangesTakeTheWholeStep) {
  Words w;
  HTBC.DTALLW = 10.0;
  std::int64_t n = 0;
  double dt = 2.0;
  TMPSUB(std::vector<double>(4, 0.0), 2.0, n, dt);  // no previous change
  EXPECT_EQ(n, 1);
  EXPECT_DOUBLE_EQ(dt, 2.0);
}

TEST(TemperatureSubsteps, TargetFromTheLargestRateTruncatesTheCount) {
  struct Case {
    double allowed, rate, minimum;
    std::int64_t nsub;
  };
  // step 3.9: 3.9 / (10 / 10) = 3.9 -> 3 substeps; a negative limit acts as its magnitude;
  // the smallest substep bounds the count; a huge rate is capped.
  const Case cases[] = {{10.0, 10.0, 0.0, 3},
                        {-10.0, 10.0, 0.0, 3},
                        {10.0, 100.0, 1.0, 3},
                        {1.0e-30, 1.0e30, 0.0, kMaxSubsteps}};
  for (const Case& c : cases) {
    Words w;
    HTBC.DTALLW = c.allowed;
    HTBC.DTMIN = c.minimum;
    TMIT.MAXRAT = c.rate;
    std::int64_t n = 0;
    double dt = 3.9;
    TMPSUB(std::vector<double>{5.0, -5.0}, 3.9, n, dt);
    EXPECT_EQ(n, c.nsub) << c.allowed << " " << c.rate;
    EXPECT_DOUBLE_EQ(dt, 3.9 / double(c.nsub));
  }
}

struct TimeStep {
  std::vector<std::int32_t> objtbl = std::vector<std::int32_t>(40);
  std::string listing;
  TimeStep() {
    HTBC = {};
    TMIT = {};
    DBIS = {};
    DBIS.IDTMOD() = 3;
    SMTP = {};
    SMTP.IRUNTP = 2;
    RSCE = {};
    RSCE.NUMOBJ() = 2;
    STEP = {};
    objtbl[3] = 1, objtbl[4] = 1, objtbl[5] = 2;  // object 1: nodes 1-2, thermal
    objtbl[20 + 4] = 3, objtbl[20 + 5] = 4;       // object 2: nodes 3-4, no temperature
    setListingSink(&listing);
  }
  ~TimeStep() { setListingSink(nullptr); }
  View<std::int32_t> OBJTBL() { return View<std::int32_t>(objtbl.data(), 20, 40); }
};

TEST(ThermalTimeStep, ScalesTheStepToTheAllowedChangeWithTheLimitsInOrder) {
  TimeStep t;
  HTBC.DTALLW = -20.0;
  STEP.DTMAX() = 0.5;
  TMPDTC({10.0, -40.0, 500.0, 500.0}, t.OBJTBL());  // object 2 does not count
  EXPECT_DOUBLE_EQ(HTBC.DTNEXT, 0.25);
  EXPECT_NE(
      t.listing.find(
          " *** INFO:    NEW TIME STEP SIZE FOR                     NEXT STEP =   0.2500E+00"),
      std::string::npos)
      << t.listing;
  HTBC.DTMIN = 0.3;
  HTBC.DTTMAX = 0.2;
  TMPDTC({10.0, -40.0, 0.0, 0.0}, t.OBJTBL());
  EXPECT_DOUBLE_EQ(HTBC.DTNEXT, 0.2);  // the upper limit wins
}

// The solidification step bound caps the next step after the non-converged substep, and
// only in a run with latent heat.
TEST(ThermalTimeStep, TheSolidificationBoundCapsTheStepWithLatentHeatOnly) {
  TimeStep t;
  MODEPR = {};
  SOLID = {};
  HTBC.DTALLW = 20.0;
  STEP.DTMAX() = 0.5;
  TMIT.NTNCNV = 1;
  TMIT.DTNCNV = 0.2;
  SOLID.SLDTLO = 0.05;
  TMPDTC({10.0, -40.0, 0.0, 0.0}, t.OBJTBL());  // 0.25, then the failed substep 0.2
  EXPECT_DOUBLE_EQ(HTBC.DTNEXT, 0.2);
  MODEPR.LHMODE = 3;
  TMPDTC({10.0, -40.0, 0.0, 0.0}, t.OBJTBL());
  EXPECT_DOUBLE_EQ(HTBC.DTNEXT, 0.05);
  SOLID.SLDTLO = 0.3;  // above the step: no cap
  TMPDTC({10.0, -40.0, 0.0, 0.0}, t.OBJTBL());
  EXPECT_DOUBLE_EQ(HTBC.DTNEXT, 0.2);
  MODEPR = {};
  SOLID = {};
}

TEST(ThermalTimeStep, NoChangeKeepsAFiniteStepAndOtherModesDoNothing) {
  TimeStep t;
  HTBC.DTALLW = 20.0;
  STEP.DTMAX() = 0.5;
  TMPDTC({0.0, 0.0, 0.0, 0.0}, t.OBJTBL());
  EXPECT_DOUBLE_EQ(HTBC.DTNEXT, 0.5);
  HTBC.DTTMAX = 0.4;
  TMPDTC({0.0, 0.0, 0.0, 0.0}, t.OBJTBL());
  EXPECT_DOUBLE_EQ(HTBC.DTNEXT, 0.4);
  HTBC.DTNEXT = 7.0;
  t.listing.clear();
  SMTP.IRUNTP = 1;
  TMPDTC({1.0, 1.0, 1.0, 1.0}, t.OBJTBL());
  DBIS.IDTMOD() = 1;
  SMTP.IRUNTP = 2;
  TMPDTC({1.0, 1.0, 1.0, 1.0}, t.OBJTBL());
  EXPECT_DOUBLE_EQ(HTBC.DTNEXT, 7.0);
  EXPECT_TRUE(t.listing.empty());
}

}  // namespace
}  // namespace kal
