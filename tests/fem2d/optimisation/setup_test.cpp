// The set-up of an optimisation run from "KALTRO.OPT" and FOR015, the step records written
// back, and the end-of-run evaluation with "KALTRO.OBJ" and the final record.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fem2d/common/blocks.h"
#include "fem2d/common/database_blocks.h"
#include "fem2d/common/driver_blocks.h"
#include "fem2d/common/items.h"
#include "fem2d/common/object_table.h"
#include "fem2d/common/optimisation_blocks.h"
#include "fem2d/common/remesh_blocks.h"
#include "fem2d/optimisation/objective_tools.h"
#include "fem2d/optimisation/optimisation.h"
#include "fem2d/optimisation/record_file.h"
#include "lib2d/process.h"
#include "lib2d/units.h"
#include "tests/support/item_run.h"
#include "tests/support/keyed_file.h"
#include "tests/support/stop_capture.h"

namespace kal::test {
namespace {

// A record with main objective `code` (parameter 0), the list entries (code, reference) and
// the sections the evaluation writes.
DesignRecord record(std::int32_t code, const std::vector<std::pair<int, double>>& list,
                    int sensitivity = 0) {
  DesignRecord r;
  r.opt(1, 1);
  r.opt(3, sensitivity);
  r.opt(4, 2);
  r.opt(5, 1);
  r.opt(6, code);
  r.opt(8, static_cast<double>(list.size()));
  std::vector<double> lst, refs;
  for (auto [c, v] : list) {
    lst.insert(lst.end(), {double(c), 0.0, 99.0});
    refs.push_back(v);
  }
  r.intSection(3, std::vector<double>(20, 0.0));
  r.intSection(4, lst);
  r.intSection(10, std::vector<double>(10, -1.0));
  r.realSection(1, {0.25, 0.0, 0.0});
  r.realSection(2, std::vector<double>(list.size(), -5.0));
  r.realSection(4, refs);
  r.realSection(10, {1.5, 2.5});
  return r;
}

// The numbers of a file of free-format records, one per record.
std::vector<double> numbers(const std::string& text) {
  std::vector<double> v;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) v.push_back(std::stod(line));
  return v;
}

// One plastic object of one unit-square element with effective strain 0.5.
struct OneElementRun {
  ItemRun run{{{item::RZ, {8, 2}},
               {item::URZ, {8, 2}},
               {item::BNDRY, {80, 80}},
               {item::CRVENT, {6, 6}},
               {item::EFEPS, {1, 1}},
               {item::NODTMP, {4, 1}},
               {item::ELMSTS, {4, 4}},
               {item::EFSTRS, {1, 1}},
               {item::NODDTM, {4, 1}}},
              {{item::OBJTBL, {20, 20}},
               {item::BNDNOD, {5, 1}},
               {item::NODCOD, {8, 2}},
               {item::ELMCON, {4, 4}}}};
  OneElementRun() {
    const double xy[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    for (int i = 0; i < 8; ++i) run.r(item::RZ, i + 1) = xy[i];
    for (int j = 1; j <= 4; ++j) run.i(item::ELMCON, j) = j;
    run.r(item::EFEPS, 1) = 0.5;
    View<std::int32_t> T = iitem(item::OBJTBL);
    objWord(T, 1, kObjState) = 1, objWord(T, 1, kObjType) = kPlastic;
    objWord(T, 1, kObjFirstNode) = 1, objWord(T, 1, kObjLastNode) = 4;
    objWord(T, 1, kObjFirstElem) = 1, objWord(T, 1, kObjLastElem) = 1;
    RSCE = {};
    RSCE.NUMNP() = 4, RSCE.NUMEL() = 1, RSCE.NUMOBJ() = 1, RSCE.NUMBDY() = 1;
    GETP = {};
    GETP.IGEOTP = 2;
  }
};

class OptimisationSetUpTest : public ::testing::Test {
 protected:
  void SetUp() override { reset(); }
  void TearDown() override {
    int st = 0;
    for (int u : {kObjectiveUnit, kTraceUnit, kRecordFileUnit}) OPNFIL(0, u, "", "KEEP", st);
    reset();
  }
  static void reset() {
    OPTIM1 = {};
    KEYFIL = {};
    RSCE = {};
    DBIS = {};
    STOPC = {};
    RMSC = {};
  }
  // OPTCHK and OPTRD on the files of the folder; the record buffer is returned.
  std::vector<double> start(std::int32_t& count, std::int32_t& key, std::int32_t& length) {
    OPTCHK(count, key, length);
    std::vector<double> design(static_cast<std::size_t>(std::max(length, 1)), 0.0);
    OPTRD(iitem(item::OBJTBL), {}, {}, {}, {}, View<double>(design.data(), 1, length), count, key,
          length);
    return design;
  }
};

TEST_F(OptimisationSetUpTest, HeaderValuesRoundHalvesAwayFromZero) {
  std::vector<double> rec(500, 0.0);
  rec[400] = 2.5, rec[401] = -2.5, rec[402] = 0.49, rec[0] = 600.4;
  OPTHDR(View<double>(rec.data(), 1, 500));
  EXPECT_EQ(OPTIM1.IOPT(1), 3);
  EXPECT_EQ(OPTIM1.IOPT(2), -3);
  EXPECT_EQ(OPTIM1.IOPT(3), 0);
  EXPECT_EQ(OPTIM1.ISECT(1), 600);
}

TEST_F(OptimisationSetUpTest, TheNewestRecordIsReadAndUnpacked) {
  OneElementRun model;
  StopCapture stop(3);
  std::int32_t count = 7, key = 8, length = 9;
  OPTCHK(count, key, length);  // no switch file: off, words untouched
  EXPECT_EQ(OPTIM1.IOPT(1), 0);
  EXPECT_EQ(count, 7);
  stop.dir.write(kOptimisationSwitchFile, "");
  const DesignRecord r = record(21, {{2, 0.1}, {50, 0.0}, {22, 1.0}});
  ASSERT_TRUE(writeKeyedFile(stop.dir.path() + "/" + kRecordFileName,
                             {{-3, std::vector<double>(520, 0.0)}, {0, r.v}}));
  const std::vector<double> rec = start(count, key, length);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(key, 0);
  EXPECT_EQ(length, static_cast<std::int32_t>(r.v.size()));
  EXPECT_EQ(OPTIM1.OPTLEN, length);
  EXPECT_EQ(OPTIM1.OPTENT, 3);
  EXPECT_EQ(OPTIM1.OPTKEY, 0);
  EXPECT_EQ(OPTIM1.IOPT(6), 21);
  ASSERT_EQ(OPTIM1.OBJLST.rows, 3);
  EXPECT_EQ(OPTIM1.OBJLST(1, 3), 22);
  EXPECT_EQ(OPTIM1.OBJLST(3, 1), 0);  // the third word is not read
  EXPECT_EQ(OPTIM1.OBJVAL(0), 0.25);
  EXPECT_EQ(OPTIM1.OPTR10, (std::vector<double>{1.5, 2.5}));
  // The object summary written into the record: NUMOBJ, then nodes, elements, first node,
  // first element and six zeros per object.
  EXPECT_EQ(rec[static_cast<std::size_t>(OPTIM1.ISECT(3) + 13 - 1)], 1.0);
  const std::size_t s10 = static_cast<std::size_t>(OPTIM1.ISECT(10) - 1);
  EXPECT_EQ(std::vector<double>(rec.begin() + s10, rec.begin() + s10 + 10),
            (std::vector<double>{4, 1, 1, 1, 0, 0, 0, 0, 0, 0}));
  EXPECT_TRUE(fileExists(kTraceFile));  // objective output asked: "obj.dat" is open
}

TEST_F(OptimisationSetUpTest, AStoredFlagOfZeroSwitchesTheModeOff) {
  OneElementRun model;
  StopCapture stop(3);
  stop.dir.write(kOptimisationSwitchFile, "");
  DesignRecord r = record(21, {});
  r.opt(1, 0);
  ASSERT_TRUE(writeKeyedFile(stop.dir.path() + "/" + kRecordFileName, {{0, r.v}}));
  std::int32_t count = 0, key = 0, length = 0;
  start(count, key, length);
  EXPECT_EQ(OPTIM1.IOPT(1), 0);
}

// A record file that is missing, empty, cut short or whose tables lie outside the record
// ends the run through the error stop (state 5, code 1011) with the reason listed.
TEST_F(OptimisationSetUpTest, AnUnreadableRecordEndsThroughTheErrorStop) {
  struct Case {
    const char* name;
    std::vector<char> bytes;
    const char* message;
  };
  DesignRecord bad = record(21, {{2, 0.0}});
  bad.opt(8, 40.0);  // a list longer than its section
  const std::vector<char> good = keyedFileBytes({{0, record(21, {}).v}});
  const Case cases[] = {
      {"missing", {}, "FOR015 COULD NOT BE READ"},
      {"no entry", keyedFileBytes({}), "FOR015 COULD NOT BE READ"},
      {"cut short", std::vector<char>(good.begin(), good.begin() + 6 * 512),
       "FOR015 COULD NOT BE READ"},
      {"record without header", keyedFileBytes({{0, std::vector<double>(100, 0.0)}}),
       "FOR015 COULD NOT BE READ"},
      {"table outside", keyedFileBytes({{0, bad.v}}), "INTEGER SECTION   4 OF THE DESIGN-DATA"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OneElementRun model;
    reset();
    StopCapture stop(3);
    stop.dir.write(kOptimisationSwitchFile, "");
    if (std::string(c.name) != "missing")
      std::ofstream(stop.dir / kRecordFileName, std::ios::binary)
          .write(c.bytes.data(), static_cast<std::streamsize>(c.bytes.size()));
    int exitCode = -1;
    try {
      std::int32_t count = 0, key = 0, length = 0;
      start(count, key, length);
      ADD_FAILURE() << "the set-up returned";
    } catch (const ProcessEnd& e) {
      exitCode = e.code;
    }
    EXPECT_EQ(exitCode, 0);
    EXPECT_NE(stop.listing.find(c.message), std::string::npos) << stop.listing;
    EXPECT_EQ(stop.dir.read("REMESH.SCR").rfind("      5   1011\n", 0), 0u)
        << stop.dir.read("REMESH.SCR");
  }
}

// Design sensitivities of the kinds this build does not compute (here the interface kind 22):
// the set-up stops before the first step; without them the run goes on.
TEST_F(OptimisationSetUpTest, RunsAskingForSensitivitiesStopAsNotAvailable) {
  OneElementRun model;
  StopCapture stop(3);
  stop.dir.write(kOptimisationSwitchFile, "");
  DesignRecord r = record(21, {}, 1);
  r.opt(2, 22);
  r.opt(11, 1);
  r.intSection(6, {1, 1, 0, 0, 0, 0});  // objects 1 and 1, no interface between them
  ASSERT_TRUE(writeKeyedFile(stop.dir.path() + "/" + kRecordFileName, {{0, r.v}}));
  int exitCode = -1;
  try {
    std::int32_t count = 0, key = 0, length = 0;
    start(count, key, length);
  } catch (const ProcessEnd& e) {
    exitCode = e.code;
  }
  EXPECT_EQ(exitCode, 0);
  EXPECT_NE(stop.listing.find(" Design sensitivity analysis is not available in this build"),
            std::string::npos)
      << stop.listing;
  // The set-up by type ran first: type 22 without an interface leaves words 3-5 as read.
  EXPECT_EQ(OPTIM1.DVIFC1(3, 1), 0);
  EXPECT_EQ(OPTIM1.DVIFC1(5, 1), 0);
}

// Which design kinds the set-up lets through by run type and mode: the thermal boundary kinds
// in runs without deformation, the environment and the convection coefficient also in runs
// with deformation; the shape, interface and die-velocity kinds in deformation runs; runs with
// deformation outside the machining and ALE modes; the flow-stress kinds, whose coefficients
// the record does not name, stop in deformation runs.
TEST_F(OptimisationSetUpTest, DesignKindsBuiltByRunType) {
  struct Case {
    const char* name;
    std::int32_t runType, mode, aleInterval, kind;
    const char* text;  // nullptr: the set-up goes through
  };
  const char* const generic = " Design sensitivity analysis is not available in this build";
  const Case cases[] = {
      {"shape, deformation", 1, 1, 0, 1, nullptr},
      {"die velocity, deformation", 1, 1, 0, 31, nullptr},
      {"interface, coupled", 3, 1, 0, 13, nullptr},
      {"environment temperature, thermal", 2, 1, 0, 8, nullptr},
      {"interface heat-transfer coefficient, thermal", 2, 1, 0, 22, nullptr},
      {"interface heat-transfer coefficient, deformation", 1, 1, 0, 22, generic},
      {"flow stress, deformation", 1, 1, 0, 12,
       "The flow-stress design variables of a deformation run is not available"},
      {"shape, machining", 1, 3, 0, 2, "The design sensitivity of machining and ALE runs"},
      {"shape, ALE", 1, 1, 10, 1, "The design sensitivity of machining and ALE runs"},
      {"environment temperature, deformation", 1, 1, 0, 8, nullptr},
      {"environment temperature, coupled", 3, 1, 0, 8, nullptr},
      {"heat flux, deformation", 1, 1, 0, 24, generic},
      {"environment temperature, machining", 1, 3, 0, 8,
       "The design sensitivity of machining and ALE runs"},
      {"shape, thermal", 2, 1, 0, 1, generic},
  };
  const SmtpBlock smtp = SMTP;
  const AlewBlock alew = ALEW;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    OneElementRun model;
    StopCapture stop(3);
    SMTP.IRUNTP = c.runType;
    SMTP.IPRMOD = c.mode;
    ALEW.NALEST = c.aleInterval;
    stop.dir.write(kOptimisationSwitchFile, "");
    DesignRecord r = record(21, {}, 1);
    r.opt(2, c.kind);
    ASSERT_TRUE(writeKeyedFile(stop.dir.path() + "/" + kRecordFileName, {{0, r.v}}));
    bool stopped = false;
    try {
      std::int32_t count = 0, key = 0, length = 0;
      start(count, key, length);
    } catch (const ProcessEnd&) {
      stopped = true;
    }
    EXPECT_EQ(stopped, c.text != nullptr) << stop.listing;
    if (c.text != nullptr) {
      EXPECT_NE(stop.listing.find(c.text), std::string::npos) << stop.listing;
    }
    int st = 0;
    for (int u : {kObjectiveUnit, kTraceUnit, kRecordFileUnit}) OPNFIL(0, u, "", "KEEP", st);
  }
  SMTP = smtp;
  ALEW = alew;
}

// Step records: a step between two saved steps overwrites one trailing entry; a saved step
// (a multiple of the save interval, or not above 0) keeps its own. The final record replaces
// the last step record with the objective results.
TEST_F(OptimisationSetUpTest, StepRecordsAndTheFinalRecord) {
  OneElementRun model;
  StopCapture stop(3);
  stop.dir.write(kOptimisationSwitchFile, "");
  const DesignRecord r = record(21, {{2, 0.1}, {50, 0.0}, {22, 1.0}});
  ASSERT_TRUE(writeKeyedFile(stop.dir.path() + "/" + kRecordFileName, {{-1, r.v}}));
  std::int32_t count = 0, key = 0, length = 0;
  std::vector<double> rec = start(count, key, length);
  View<double> design(rec.data(), 1, length);
  DBIS.keepInterval() = 5;
  for (std::int32_t step : {0, 1, 2, 3, 4, 5, 6, 7}) writeStepRecord(design, step);
  KeyedFile f = readKeyedFile(stop.dir.path() + "/" + kRecordFileName);
  ASSERT_EQ(f.count, 4);
  EXPECT_EQ(f.entries[1].key, 0);
  EXPECT_EQ(f.entries[2].key, 5);
  EXPECT_EQ(f.entries[3].key, 7);
  EXPECT_EQ(OPTIM1.LSTENT, 4);
  EXPECT_EQ(OPTIM1.LSTSTP, 7);

  OBJEVL({}, {}, design, iitem(item::ELMCON), {});
  // "KALTRO.OBJ": the main objective (largest strain 0.5), then the list entries 2 (variance
  // 0 less 0.1) and 22 ((1 - 0.5) / 1); entry 50 evaluates nothing.
  EXPECT_EQ(numbers(stop.dir.read(kObjectiveFile)), (std::vector<double>{0.5, -0.1, 0.5}));
  f = readKeyedFile(stop.dir.path() + "/" + kRecordFileName);
  ASSERT_EQ(f.count, 4);
  EXPECT_EQ(f.entries[3].key, 7);
  EXPECT_EQ(DesignRecord::realValue(f.entries[3].data, r, 1, 1), 0.5);
  EXPECT_EQ(DesignRecord::realValue(f.entries[3].data, r, 2, 1), -0.1);
  EXPECT_EQ(DesignRecord::realValue(f.entries[3].data, r, 2, 2), -5.0);  // untouched
  EXPECT_EQ(DesignRecord::realValue(f.entries[3].data, r, 2, 3), 0.5);
  EXPECT_FALSE(unitConnected(kTraceUnit));

  // Without the objective output no "KALTRO.OBJ" is made, but the record is still written.
  std::remove((stop.dir / kObjectiveFile).c_str());
  OPTIM1.IOPT(5) = 0;
  OPTIM1.LSTSTP = 8;
  OBJEVL({}, {}, design, iitem(item::ELMCON), {});
  EXPECT_FALSE(fileExists(kObjectiveFile));
  EXPECT_EQ(readKeyedFile(stop.dir.path() + "/" + kRecordFileName).entries[3].key, 8);
}

}  // namespace
}  // namespace kal::test
