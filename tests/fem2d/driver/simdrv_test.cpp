#include "fem2d/driver/simdrv.h"
#include "fem2d/common/items.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "fem2d/common/control_blocks.h"
#include "fem2d/common/die_blocks.h"
#include "fem2d/common/driver_blocks.h"
#include "fem2d/driver/setptr.h"
#include "fem2d/element/object_table.h"
#include "fem2d/optimisation/optimisation.h"
#include "fem2d/thermal/blocks.h"
#include "lib2d/process.h"
#include "lib2d/units.h"
#include "run/job_status.h"
#include "tests/fem2d/common/mem_step.h"
#include "tests/support/scratch.h"

namespace kal {
namespace {

namespace fs = std::filesystem;
using test::MemStep;
using test::resetBlocks;
using test::smallStep;

TEST(SimRoute, RouteTable) {
  struct Case {
    std::int32_t runType, objKind, procMode, nalest;
    SimRoute route;
  };
  const Case cases[] = {
      {1, 1, 0, 0, SimRoute::StepLoop},    {1, 2, 0, 0, SimRoute::StepLoop},
      {3, 3, 0, 0, SimRoute::StepLoop},    {1, 0, 0, 0, SimRoute::NoStep},
      {3, 0, 3, 0, SimRoute::NoStep},      {1, 4, 0, 0, SimRoute::NoStep},
      {0, 2, 0, 0, SimRoute::Thermal},     {2, 2, 0, 0, SimRoute::Thermal},
      {5, 0, 0, 0, SimRoute::Thermal},     {5, 0, 3, 50, SimRoute::Thermal},
      {5, 0, 3, 0, SimRoute::SteadyState}, {-1, 0, 3, -2, SimRoute::SteadyState},
      {3, 2, 3, 0, SimRoute::StepLoop},
  };
  for (const Case& c : cases)
    EXPECT_EQ(simRoute(c.runType, c.objKind, c.procMode, c.nalest), c.route)
        << "run type " << c.runType << " kind " << c.objKind << " mode " << c.procMode << " ALE "
        << c.nalest;
}

TEST(Colmnx, RangeStartsAtPlusAndMinusTenThousand) {
  // Values beyond the start values replace them; values inside leave them: stresses in
  // pascals keep the minimum's start value 10000.
  const std::vector<double> col2 = {0.0, 2.5e8, 0.0, 4.0e8, 0.0, 3.0e8};
  double amin = 0, amax = 0;
  COLMNX(col2.data(), 2, amin, amax, 3, 2);
  EXPECT_EQ(amin, 10000.0);
  EXPECT_EQ(amax, 4.0e8);
  // Row lengths of two-value rows.
  const std::vector<double> rows = {3.0, 4.0, 6.0, 8.0, -0.6, 0.8};
  COLMNX(rows.data(), 2, amin, amax, 3, 0);
  EXPECT_DOUBLE_EQ(amin, 1.0);
  EXPECT_DOUBLE_EQ(amax, 10.0);
  // First column of three-value rows, all below -1e4: the maximum stays -10000.
  const std::vector<double> neg = {-2e4, 1, 1, -3e4, 1, 1};
  COLMNX(neg.data(), 3, amin, amax, 2, 0);
  EXPECT_EQ(amin, -3e4);
  EXPECT_EQ(amax, -10000.0);
  // No rows.
  COLMNX(neg.data(), 3, amin, amax, 0, 1);
  EXPECT_EQ(amin, 10000.0);
  EXPECT_EQ(amax, -10000.0);
}

// A small start step in memory, run by SIMDRV in a temporary working directory.
class SimdrvTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetBlocks();
    DBGW = {};
    DRVSW = {};
    GASW = {};
    ALEW = {};
    ARCL = {};
    HYPR = {};
    TIMTAB = {};
    OPTIM1 = {};
    STOPC = {};
    scratch_.emplace();
    setListingSink(&listing);
    throwOnEnd();
    file(kJobStatusFile, "status=Starting\n");  // the monitor's file of the job

    step.runcti(1) = 1;   // deformation run
    step.runcti(8) = 5;   // steps to run
    step.runcti(27) = 8;  // NUMNP
    step.runcti(33) = 3;  // R7
    for (int i = 1; i <= 2; ++i) {
      step.irow(item::OBJTBL, kObjState, i) = 1;
      step.irow(item::OBJTBL, kObjType, i) = 1;  // plastic
    }
    SETPTR(step.RWORK(), step.IWORK());
    rscr.assign(40, 7.0);
    iscr.assign(60, 0);
  }
  void TearDown() override {
    releaseInductionBlock();
    setListingSink(nullptr);
    setEndHandler({});
    closeAllUnits();
    scratch_.reset();
  }
  void file(const std::string& name, const std::string& text) { std::ofstream(name) << text; }
  // Runs the driver; returns true when it ended the process (a stop), false when it returned.
  bool run() {
    try {
      SIMDRV(step.RWORK(), View<double>(hwork.data(), 1, 8), step.IWORK(),
             View<double>(rscr.data(), 1, static_cast<std::int64_t>(rscr.size())),
             View<std::int32_t>(iscr.data(), 1, static_cast<std::int64_t>(iscr.size())));
    } catch (const ProcessEnd& e) {
      EXPECT_EQ(e.code, 0);
      return true;
    }
    return false;
  }
  bool says(const std::string& text) const { return listing.find(text) != std::string::npos; }
  std::string jobStatus() const {
    std::ifstream in(kJobStatusFile);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  MemStep step = smallStep();
  std::vector<double> hwork = std::vector<double>(8, 0.0);
  std::vector<double> rscr;
  std::vector<std::int32_t> iscr;
  std::string listing;
  std::optional<test::ScratchDir> scratch_;
};

TEST_F(SimdrvTest, DeformationRunWithoutDeformingObjectsComputesNoStep) {
  SOLD.IOBKND = 0;
  itemStart(item::NODSMK) = 11;
  EXPECT_FALSE(run());
  EXPECT_FALSE(says("not available"));
  EXPECT_NE(jobStatus().find("status=Running"), std::string::npos);
  EXPECT_EQ(itemStart(item::NODSSW), 19);
  EXPECT_EQ(ADS1.IPTRTB(item::kIntFreeEntry), 59);
  EXPECT_EQ(DRVSW.IVCTRL, 2);
  EXPECT_EQ(step.runcti(21), 0);
  for (double v : rscr) EXPECT_EQ(v, 0.0);
  EXPECT_EQ(ALEW.NALEST, 0);
  EXPECT_EQ(GASW.GASMOD, 0);
  EXPECT_EQ(DRVSW.VFINTV, 1);
  // Every run array is given back except the induction block (20 doubles without
  // induction heating), which lives until the process ends.
  EXPECT_EQ(DRAL.allocated + DRAL.released, 40);
}

TEST_F(SimdrvTest, EachRouteReachesItsLoop) {
  struct Case {
    const char* name;
    std::int32_t runType, objKind, procMode;
    const char* aleMach;  // content of "KAL_ALEMACH.DAT", nullptr: absent
    const char* line;
  };
  const Case cases[] = {
      // The deformation routes run the real step loop: the step-loop tests take them end to end.
      // The thermal step manager takes the trapped gas of "KAL_GAS.DAT" and checks its
      // boundary values (here a negative convection coefficient) before its set-up.
      {"thermal", 5, 2, 0, nullptr, "the convection coefficient is -1"},
      {"machining with ALE interval 50", 5, 0, 3, nullptr, "the convection coefficient is -1"},
      // The steady-state driver runs no heating module; it refuses a heat-treatment step of
      // no time.
      {"machining with ALE interval 0", 2, 0, 3, "0\n",
       "the time step of the thermal run is not positive"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    listing.clear();
    fs::remove("KAL_ALEMACH.DAT");
    if (c.aleMach) file("KAL_ALEMACH.DAT", c.aleMach);
    file("KAL_GAS.DAT", "2\n3.5\n");
    HTBC = {};
    if (std::string(c.line).find("convection") != std::string::npos) {
      HTBC.LOADED = 1;  // the thermal words as loaded, with a negative convection coefficient
      HTBC.HTCVAL = -1.0;
    }
    SETPTR(step.RWORK(), step.IWORK());
    RSCE.NUMBDY() = 0;  // no boundary loops: no infinite elements to flag
    SMTP.IRUNTP = c.runType;
    SMTP.IPRMOD = c.procMode;
    SOLD.IOBKND = c.objKind;
    STEP.DTMAX() = 0.0;
    SSTU.DTSTEP(1) = 0.0;
    EXPECT_TRUE(run());
    EXPECT_TRUE(says(c.line)) << listing;
    // The route's stand-in stops on a model error: the job status says so.
    EXPECT_NE(jobStatus().find("status=Failed"), std::string::npos);
  }
}

TEST_F(SimdrvTest, AleFiles) {
  SOLD.IOBKND = 0;
  file("KAL_ALE.DAT", "25\n");
  EXPECT_FALSE(run());
  EXPECT_EQ(ALEW.NALEST, 25);
  EXPECT_EQ(SMTP.IPRMOD, 1);

  // Machining: an empty file gives an interval of 10; the values follow one per record.
  SMTP.IPRMOD = 3;
  file("KAL_ALEMACH.DAT", "");
  EXPECT_FALSE(run());
  EXPECT_EQ(ALEW.NALEST, 10);
  EXPECT_EQ(ALEW.ALEOPT, 2);
  file("KAL_ALEMACH.DAT", "-4\n0.2\n7\n0.3\nx\n");
  EXPECT_FALSE(run());
  EXPECT_EQ(ALEW.NALEST, 0);
  EXPECT_EQ(ALEW.SSTTOL, 0.2);
  EXPECT_EQ(ALEW.ALEOPT, 7);
  EXPECT_EQ(ALEW.SSETOL, 0.3);
  EXPECT_EQ(ALEW.SSECHK, 1);
  EXPECT_EQ(ALEW.FSDTOL, 0.05);
}

TEST_F(SimdrvTest, GasViewAndInductionFiles) {
  struct Case {
    const char* gas;
    std::int32_t mode;
  };
  const Case cases[] = {{"", 1}, {"2\n-1.0\n", 0}, {"2\n3.5\n", 2}, {"-3\n", 0}, {"abc\n", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gas);
    SOLD.IOBKND = 0;
    listing.clear();
    file("KAL_GAS.DAT", c.gas);
    EXPECT_FALSE(run());
    EXPECT_EQ(GASW.GASMOD, c.mode);
    EXPECT_EQ(
        says(" KAL_GAS.DAT file detected ...\n Air or oil/lube trap computations are enabled\n"),
        c.mode >= 1);
  }
  EXPECT_EQ(GASW.GASVAL, 0.0);  // the last file gave no value

  fs::remove("KAL_GAS.DAT");
  file("KAL_VIEW.DAT", "4\n");
  HTTM.IHEATK() = 3;
  EXPECT_FALSE(run());
  EXPECT_EQ(DRVSW.VFINTV, 4);
  EXPECT_EQ(DRVSW.VFWRIT, 0);
  EXPECT_EQ(DRVSW.INDSW, 0);
  file("KAL_INDH.DAT", "1\n");
  file("KAL_VIEW.DAT", "-2 \n 9\n");
  EXPECT_FALSE(run());
  EXPECT_EQ(DRVSW.INDSW, 1);
  EXPECT_EQ(DRVSW.VFINTV, 0);
  EXPECT_EQ(DRVSW.VFWRIT, 9);
}

TEST_F(SimdrvTest, TimeTableLaterFileWins) {
  SOLD.IOBKND = 0;
  step.irow(item::OBJTBL, kObjPorous, 2) =
      1;  // a porous last object: the RVE set-up leaves the table alone
  file("stress_mean.txt", "3\n0\n1.0\n11.0\n0\n0\n2.0\n12.0\n0\n0\n3.0\n13.0\n0\n");
  file("temp_mean.txt", "2\n0\n0.5\n800.0\n0\n0\n1.5\n900.0\n0\n");
  EXPECT_FALSE(run());
  EXPECT_EQ(TIMTAB.NPTS, 2);
  EXPECT_EQ(TIMTAB.TIMES[0], 0.5);
  EXPECT_EQ(TIMTAB.TIMES[1], 1.5);
  EXPECT_EQ(TIMTAB.TEMP[1], 900.0);
  EXPECT_EQ(TIMTAB.SMEAN[1], 12.0);
}

TEST_F(SimdrvTest, ControlFileValuesOutsideTheTablesStopInOrder) {
  struct Case {
    const char* file;
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"stress.txt", "1001\n", "ERROR in stress.txt: more than 1000 time points"},
      {"HYPERELAST.DAT", "3\n1 2\n1.0 2.0\n", "ERROR in HYPERELAST.DAT: object number outside"},
      {"HYPERELAST.DAT", "0\n1 2\n1.0 2.0\n", "ERROR in HYPERELAST.DAT: object number outside"},
      {"HYPERELAST.DAT", "1\n1 8\n", "ERROR in HYPERELAST.DAT: more than 7 coefficients"},
      {"HYPERELAST.DAT", "1\n1 3\n1.0 2.0\n", "ERROR in reading HYPERELAST.DAT"},
      {"DEBUG.INI", "on\n", "ERROR in reading DEBUG.INI"},
      {"KAL_ARCLEN.DAT", "1.0\n2.0\n", "ERROR in reading KAL_ARCLEN.DAT"},
      {"VELGRD.txt", "1\n0\n0.0\n1\n2\n3\n", "ERROR in reading VELGRD.txt"},
      {"stress.txt", "1\n0\n0.0\n1\n2\n3\n4\n0\n",
       "ERROR in stress.txt: a time history needs at least two time points"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    SOLD.IOBKND = 0;
    listing.clear();
    file(c.file, c.text);
    EXPECT_TRUE(run());
    EXPECT_TRUE(says(c.message)) << listing;
    fs::remove(c.file);
  }
}

TEST_F(SimdrvTest, HyperelasticObjectAndArcLength) {
  SOLD.IOBKND = 0;
  file("HYPERELAST.DAT", "2\n4 3\n1.5 2.5\n3.5\n");
  file("KAL_ARCLEN.DAT", "0.25\n2\n3\n");
  EXPECT_FALSE(run());
  EXPECT_EQ(HYPR.IHYPER, 1);
  ASSERT_EQ(OBJFLG.hyp.size(), 2u);
  EXPECT_EQ(OBJFLG.hyp[0], 0);
  EXPECT_EQ(OBJFLG.hyp[1], 1);
  EXPECT_EQ(HYPR.HYPMDL, 4);
  EXPECT_EQ(HYPR.NHYPCF, 3);
  EXPECT_EQ(HYPR.HYPCOF(3), 3.5);
  EXPECT_EQ(ARCL.ARCLN, 1);
  EXPECT_EQ(ARCL.ARCVAL(3), 3.0);
  EXPECT_TRUE(says(" Hyperelastic object is found\n"));
  EXPECT_TRUE(says(" INFO: KAL_ARCLEN.DAT exists, ARCLN=  0.25"));
  EXPECT_TRUE(says(" (2) iteration method is direct iteration \n"));
}

}  // namespace
}  // namespace kal
