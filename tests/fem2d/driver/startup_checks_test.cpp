// The start-up checks of the start step: every index-bearing value of a small stored step,
// changed one at a time, is refused with its line; the untouched step passes. The values
// that must be finite and positive, the step sizes against the array-size limits, and the
// object set-up that stops a damaged step before it indexes anything.
#include "fem2d/driver/startup_checks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>

#include "fem2d/common/blocks.h"
#include "fem2d/common/control_blocks.h"
#include "fem2d/common/database_blocks.h"
#include "fem2d/common/die_words.h"
#include "fem2d/common/items.h"
#include "fem2d/common/object_table.h"
#include "fem2d/common/solver_blocks.h"
#include "fem2d/driver/object_setup.h"
#include "fem2d/driver/setptr.h"
#include "lib2d/process.h"
#include "lib2d/runsvc.h"
#include "lib2d/units.h"
#include "tests/fem2d/common/mem_step.h"
#include "tests/support/item_run.h"

namespace kal {
namespace {

using test::MemStep;
using test::resetBlocks;
using test::smallStep;

using StartupChecks = test::StartStepTest;

// Three objects on the small step: a plastic block (nodes 1..12, elements 1..6, boundary
// record 1 with a closed list of five nodes) and two rigid dies (boundary record 2 of one
// curve entity).
MemStep threeObjectModel() {
  // The expected listing lines in this file quote the limits of this model: nodes 1..12, elements
  // 1..6, materials and boundary records 1..2, objects 1..3. A change of these arguments has to be
  // carried into those texts.
  MemStep s = smallStep(3, 6, 2, 2, 2, 12);
  // One row per object, words 1 to 10 of its table row. Words 5 to 10 are three first and last
  // pairs: nodes, elements, boundary records. A pair of 0 and 0 is an empty range; object 3 has no
  // boundary record at all and the step must still pass.
  const std::int32_t rows[3][10] = {{1, 1, 0, 0, 1, 12, 1, 6, 1, 1},
                                    {0, 0, 0, 0, 0, 0, 0, 0, 2, 2},
                                    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}};
  for (int i = 1; i <= 3; ++i)
    for (int w = 1; w <= 10; ++w) s.irow(item::OBJTBL, w, i) = rows[i - 1][w - 1];
  // The boundary item is real, so kinds, counts and positions are stored as doubles. Five entries
  // from position 1 take positions 1..5 of the list; a first position of 1.0e6 would ask for
  // 1000000..1000004.
  s.rrow(item::BNDRY, dw::kind, 1) = 3.0;  // deformable boundary: five list entries from position 1
  s.rrow(item::BNDRY, dw::nodeCount, 1) = 5.0;
  s.rrow(item::BNDRY, dw::firstNode, 1) = 1.0;
  s.rrow(item::BNDRY, dw::kind, 2) = 1.0;  // die outline: one entity of six words from word 1
  s.rrow(item::BNDRY, dw::entityCount, 2) = 1.0;
  s.rrow(item::BNDRY, dw::firstEntity, 2) = 1.0;
  for (int k = 1; k <= 5; ++k) s.iword(item::BNDNOD, k) = k;  // the boundary list: nodes 1..5
  for (int k = 1; k <= 5; ++k) s.iword(item::BNDELM, k) = 1;  // on element 1
  return s;
}

// A damage function gets a freshly built step and alters it in place, before SETPTR has run on it.
struct DamageCase {
  const char* name;
  std::function<void(MemStep&)> damage;
  // The test puts the error prefix directly in front of this text, so it must begin where the
  // message begins, but it may end early.
  const char* line;  // a part of the expected listing line
};

TEST_F(StartupChecks, EveryIndexBearingValueIsChecked) {
  // The sizes in the messages follow from the damaged counts: 1000 elements of four nodes need
  // 4000 connectivity words, 100000 nodes of two coordinates need 200000. The directory cases
  // write the raw integer array, whose index counts from 0 while items count from 1: the start of
  // integer item 7 is at 3 + 6. The time-table item has two words per node, so its word 7 belongs
  // to node 4.
  const DamageCase cases[] = {
      {"node of an element above the node count",
       [](MemStep& s) { s.irow(item::ELMCON, 3, 2) = 13; },
       "node 13 of element 2 is outside 1..12"},
      {"node of an element 0", [](MemStep& s) { s.irow(item::ELMCON, 1, 6) = 0; },
       "node 0 of element 6 is outside 1..12"},
      {"material of an element 0", [](MemStep& s) { s.iword(item::ELMMAT, 4) = 0; },
       "material 0 of element 4 is outside 1..2"},
      {"material above the material count", [](MemStep& s) { s.iword(item::ELMMAT, 1) = 3; },
       "material 3 of element 1 is outside 1..2"},
      {"element range beyond the element count",
       [](MemStep& s) { s.irow(item::OBJTBL, kObjLastElem, 1) = 7; },
       "object 1 has the elements 1..7, the model 1..6"},
      {"negative first node", [](MemStep& s) { s.irow(item::OBJTBL, kObjFirstNode, 1) = -1; },
       "object 1 has the nodes -1..12"},
      {"boundary record beyond the boundary count",
       [](MemStep& s) { s.irow(item::OBJTBL, kObjLastBdy, 2) = 3; },
       "object 2 has the boundary records 2..3, the model 1..2"},
      {"meshed plastic object without elements",
       [](MemStep& s) {
         // The range 0..0 is accepted for the dies, so this case shows that the check also looks
         // at what kind of object has the empty range. The nodes 1..12 stay in place: missing
         // elements alone are enough for the fault.
         s.irow(item::OBJTBL, kObjFirstElem, 1) = s.irow(item::OBJTBL, kObjLastElem, 1) = 0;
       },
       "object 1 is a meshed deforming object without elements or nodes"},
      {"body-load records that are no tables",
       [](MemStep& s) {
         // Both ends are written, so the expected range 1..2 does not depend on what smallStep
         // left in these words.
         s.irow(item::OBJTBL, kObjFirstLoad, 1) = 1;
         s.irow(item::OBJTBL, kObjLastLoad, 1) = 2;
       },
       "object 1 has the body-load records 1..2"},
      {"negative element count", [](MemStep& s) { s.runcti(28) = -6; }, "the element count is -6"},
      {"element count beyond the connectivity", [](MemStep& s) { s.runcti(28) = 1000; },
       "integer item 7 needs 4000 words"},
      {"node count beyond the coordinates", [](MemStep& s) { s.runcti(27) = 100000; },
       "real item 12 needs 200000 words"},
      {"scratch layout too small for the model", [](MemStep& s) { s.runcti(27) = 13; },
       "integer scratch item 63 is laid out for 14 words, the model needs 15"},
      {"item outside the integer array", [](MemStep& s) { s.iw[3 + 6] = 1 << 30; },
       "integer item 7 starts at 1073741824"},
      {"row length longer than the array", [](MemStep& s) { s.iw[3 + 140 + 140 + 11] = 1 << 30; },
       "real item 12 has the row length 1073741824"},
      {"boundary list beyond the list item",
       [](MemStep& s) { s.rrow(item::BNDRY, dw::firstNode, 1) = 1.0e6; },
       "boundary record 1 has 5 list entries from position 1000000"},
      {"boundary node above the reference nodes", [](MemStep& s) { s.iword(item::BNDNOD, 3) = 15; },
       "boundary record 1: boundary node 15 at position 3 is outside 1..14"},
      {"curve entities beyond the entity store",
       [](MemStep& s) { s.rrow(item::BNDRY, dw::entityCount, 2) = 1.0e6; },
       "boundary record 2 has 1000000 curve entities from word 1"},
      {"node code naming no object", [](MemStep& s) { s.irow(item::NODCOD, 2, 5) = -4; },
       "code -4 of node 5 names no object of 1..3"},
      {"time table that is not stored", [](MemStep& s) { s.iword(item::NODTBL, 7) = 1 << 20; },
       "time table 1048576 of node 4 is not in the table store"},
      {"negative time table", [](MemStep& s) { s.iword(item::NODTBL, 1) = -1; },
       "time table -1 of node 1 is not in the table store"},
      {"real item placed onto the items before it",
       [](MemStep& s) { s.iw[static_cast<std::size_t>(s.iw[1] - 1 + item::EFEPS - 1)] = 2; },
       "real item 35 starts at 2, inside the items before it (up to "},
      {"integer item placed inside the directory", [](MemStep& s) { s.iw[3 + 6] = 2; },
       "integer item 7 starts at 2, outside the integer array 424.."},
      {"object of a heat-transfer run without its last boundary record",
       [](MemStep& s) {
         // The first two settings alone give a step that passes, as AnUndamagedStepPasses shows.
         // The fault comes from the last boundary record: with the first still 1, the range
         // becomes the empty 1..0.
         s.runcti(1) = 2;
         s.irow(item::OBJTBL, kObjThermal, 1) = 1;
         s.irow(item::OBJTBL, kObjLastBdy, 1) = 0;
       },
       "object 1 takes part in heat transfer without boundary records (1..0)"},
  };
  for (const DamageCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The blocks are global and the listing belongs to the fixture, so both are cleared for each
    // case. A line left by an earlier case could otherwise satisfy the search below.
    resetBlocks();
    listing.clear();
    MemStep s = threeObjectModel();
    // The damage comes before SETPTR, so that SETPTR works from the damaged counts and directory
    // words, as it would with a damaged stored step.
    c.damage(s);
    SETPTR(s.RWORK(), s.IWORK());
    // The number of faults is left open because one wrong value, such as a count, can upset more
    // than one check. The listing line then tells whether the intended check was among them.
    EXPECT_GT(checkStartStep(s.RWORK(), s.IWORK()), 0);
    EXPECT_NE(listing.find(std::string(" *** ERROR: ") + c.line), std::string::npos) << listing;
  }
}

// The counterpart of the damage cases: a check that refused everything would pass those, but not
// this one. It also fixes that 0..0 ranges of the dies are no fault.
TEST_F(StartupChecks, AnUndamagedStepPasses) {
  MemStep s = threeObjectModel();
  SETPTR(s.RWORK(), s.IWORK());
  EXPECT_EQ(checkStartStep(s.RWORK(), s.IWORK()), 0) << listing;
  EXPECT_TRUE(listing.empty()) << listing;
  // The same objects in a heat-transfer run: the block has its boundary record; the dies,
  // without elements or temperatures, need none.
  resetBlocks();
  // A new step is built instead of changing the first one, so nothing set up by the earlier SETPTR
  // call carries over into the heat-transfer run.
  MemStep heat = threeObjectModel();
  heat.runcti(1) = 2;
  heat.irow(item::OBJTBL, kObjThermal, 1) = 1;
  SETPTR(heat.RWORK(), heat.IWORK());
  EXPECT_EQ(checkStartStep(heat.RWORK(), heat.IWORK()), 0) << listing;
}

// The step header of the start step: written for the model's objects and holding one row
// of NP values per object after its fixed part of NF values.
TEST_F(StartupChecks, StepHeaderHoldsARowPerObject) {
  // With these sizes the header of three objects takes 34 + 3 * 100 = 334 values.
  RSCE.NUMOBJ() = 3;
  HEAD.NFIX = 34;
  HEAD.NPOBJ = 100;
  // The buffer has 360 values, 26 more than the header needs, so the length check has to go by the
  // length in HEAD.words(1) and not by the extent of the view.
  std::vector<double> h(334 + 26, 0.0);
  // The first value is the number of objects the header was written for; it is compared with
  // NUMOBJ.
  h[0] = 3.0;
  HEAD.words(1) = 334;
  const View<double> HWORK(h.data(), 1, static_cast<std::int64_t>(h.size()));
  EXPECT_EQ(checkStepHeader(HWORK), 0) << listing;
  // The length stays at a correct 334, so the object count is the single fault.
  h[0] = 0.0;  // a zeroed first record
  EXPECT_EQ(checkStepHeader(HWORK), 1);
  EXPECT_NE(listing.find(" *** ERROR: the step header is written for 0 objects, the model has 3\n"),
            std::string::npos)
      << listing;
  listing.clear();
  h[0] = 3.0;
  // 34 + 2 * 100 = 234. The object count is back at 3, which leaves the length as the single
  // fault.
  HEAD.words(1) = 234;  // a header sized for two objects
  EXPECT_EQ(checkStepHeader(HWORK), 1);
  EXPECT_NE(listing.find(" *** ERROR: the step header holds 234 values, its fixed part and the rows"
                         " of 3 objects take 334\n"),
            std::string::npos)
      << listing;
}

TEST_F(StartupChecks, ManyFaultsAreCountedAndTwentyListed) {
  MemStep s = threeObjectModel();
  // Node 99 lies outside 1..12 in each of the 6 * 4 = 24 connectivity words; the rest of the step
  // stays valid, so the count below can be exact.
  for (int e = 1; e <= 6; ++e)
    for (int k = 1; k <= 4; ++k) s.irow(item::ELMCON, k, e) = 99;
  SETPTR(s.RWORK(), s.IWORK());
  // The return value counts the faults that are no longer listed too, so a caller can rely on it
  // beyond the listing's limit.
  EXPECT_EQ(checkStartStep(s.RWORK(), s.IWORK()), 24);  // four nodes of six elements
  std::size_t lines = 0;
  // Each search starts one character after the last hit, which counts every occurrence once. The
  // closing line about further faults has the same prefix and is counted as well: 20 + 1 = 21.
  for (std::size_t at = listing.find("*** ERROR"); at != std::string::npos;
       at = listing.find("*** ERROR", at + 1))
    ++lines;
  EXPECT_EQ(lines, 21u);  // twenty faults and the line that says more are not listed
  EXPECT_NE(listing.find(" *** ERROR: further faults are not listed"), std::string::npos);
}

// OBJSET stops a damaged step before its set-up reads the element materials: without an
// installed run stop the stop on an error ends like the global stop.
TEST_F(StartupChecks, ObjectSetupStopsADamagedStep) {
  MemStep s = smallStep();
  s.iword(item::ELMMAT, 2) = 1 << 20;  // a material number far outside the material table
  try {
    // OBJSET gets the raw work arrays, with no SETPTR call by the test before it.
    OBJSET(s.RWORK(), s.IWORK());
    // Reached when OBJSET returns normally. FAIL also leaves the test, so the listing is searched
    // only after a stop.
    FAIL() << "no stop";
  } catch (const ProcessEnd& e) {
    // The process ends with code 0 although it stops on an error. The exit code therefore does not
    // show the failure; the listing line checked below does.
    EXPECT_EQ(e.code, 0);
  }
  EXPECT_NE(listing.find(" *** ERROR: material 1048576 of element 2 is outside 1..2"),
            std::string::npos)
      << listing;
}

// The values a run needs finite, and finite and positive.
class ModelValues : public StartupChecks {
 protected:
  void SetUp() override {
    StartupChecks::SetUp();
    // Each pair gives the number of values and the row length. The sizes fit the counts set below:
    // four nodes take 8 coordinates and 4 temperatures, two elements take 8 stresses and 2 strain
    // rates. The velocities have 11 values, 8 for the nodes and the rest for reference nodes.
    run = std::make_unique<test::ItemRun>(
        std::map<item::RealItem, std::pair<int, int>>{{item::RUNCTR, {50, 1}},
                                                      {item::MATREC, {20, 20}},
                                                      {item::OBJREC, {10, 10}},
                                                      {item::BNDRY, {30, 30}},
                                                      {item::RZ, {8, 2}},
                                                      {item::URZ, {11, 2}},
                                                      {item::NODTMP, {4, 1}},
                                                      {item::ELMSTS, {8, 4}},
                                                      {item::EPSRAT, {2, 1}}},
        std::map<item::IntItem, std::pair<int, int>>{});
    // These counts must agree with the item sizes above; raise one only together with the items
    // that hold its rows.
    RSCE.NUMNP() = 4;
    RSCE.NUMEL() = 2;
    RSCE.NMSZLS() = 1;
    RSCE.NUMOBJ() = 1;
    RSCE.NUMBDY() = 1;
  }
  std::unique_ptr<test::ItemRun> run;
};

TEST_F(ModelValues, ValuesThatMustBeFiniteOrPositive) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    std::function<void(test::ItemRun&)> set;
    const char* line;  // "" for a step that passes
  };
  // Value numbers in the messages run through the whole item, not through a row: coordinate value
  // 8 is the second coordinate of node 4, stress value 6 is the second word of element 2. The
  // magnitude limit is tried from both sides, with -2.0e12 refused and 1.0e11 accepted.
  const Case cases[] = {
      {"plain values", [](test::ItemRun&) {}, ""},
      {"NaN in a material", [&](test::ItemRun& r) { r.r(item::MATREC, 13) = nan; },
       "material records, value 13: NaN"},
      {"infinite coordinate", [&](test::ItemRun& r) { r.r(item::RZ, 8) = -inf; },
       "nodal coordinates, value 8: -Infinity"},
      {"NaN in a run-control real", [&](test::ItemRun& r) { r.r(item::RUNCTR, 44) = nan; },
       "real run-control block, value 44: NaN"},
      {"NaN velocity of a reference node", [&](test::ItemRun& r) { r.r(item::URZ, 11) = nan; },
       "nodal velocities, value 11: NaN"},
      {"NaN temperature", [&](test::ItemRun& r) { r.r(item::NODTMP, 4) = nan; },
       "nodal temperatures, value 4: NaN"},
      {"infinite stress", [&](test::ItemRun& r) { r.r(item::ELMSTS, 6) = inf; },
       "element stresses, value 6: Infinity"},
      {"NaN strain rate", [&](test::ItemRun& r) { r.r(item::EPSRAT, 2) = nan; },
       "effective strain rates, value 2: NaN"},
      {"coordinate beyond any model", [&](test::ItemRun& r) { r.r(item::RZ, 3) = -2.0e12; },
       "nodal coordinates, value 3: -2E+12 lies beyond 1E+12 in magnitude"},
      {"large coordinate of a model", [&](test::ItemRun& r) { r.r(item::RZ, 3) = 1.0e11; }, ""},
      {"zero velocity tolerance", [](test::ItemRun&) { SOLCTL.TOLVEL() = 0.0; },
       "the velocity tolerance is 0; it must be positive"},
      {"negative force tolerance", [](test::ItemRun&) { SOLCTL.TOLFRC() = -1.0; },
       "the force tolerance is -1; it must not be negative"},
      {"zero time step of a run planned by time", [](test::ItemRun&) { STEP.DTMAX() = 0.0; },
       "the time step is 0; a run planned by time needs a positive one"},
      {"zero time step of a run planned by stroke",
       [](test::ItemRun&) {
         // The zero time step that is refused in the case before passes here, because a positive
         // stroke per step plans the run instead.
         STEP.DTMAX() = 0.0;
         STEP.DSTRKS() = 0.5;
       },
       ""},
      {"zero time step with a time-step table",
       [](test::ItemRun&) {
         // A time-step table likewise lifts the demand for a positive time step.
         STEP.DTMAX() = 0.0;
         STEP.IDTTAB = 1;
       },
       ""},
      {"negative stroke per step", [](test::ItemRun&) { STEP.DSTRKS() = -0.5; },
       "the stroke per step is -0.5; it must not be negative"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    listing.clear();
    // The cases share one set of arrays, so a NaN or infinity of the case before has to be wiped
    // out first.
    for (double& v : run->rw) v = 0.0;
    // The velocity tolerance has to be above 0, so it needs a value here; left at 0 it would add a
    // fault to each case.
    SOLCTL.TOLVEL() = 1.0e-3;
    SOLCTL.TOLFRC() = 0.0;  // 0 is the documented default of the force tolerance
    // The starting point is a run planned by time: a positive step, no stroke and no table. Each
    // case then departs from it in as few values as it needs.
    STEP.DTMAX() = 0.01;
    STEP.DSTRKS() = 0.0;
    STEP.IDTTAB = 0;
    c.set(*run);
    const int faults = checkModelValues();
    if (*c.line == '\0') {
      EXPECT_EQ(faults, 0) << listing;
    } else {
      // Exactly one fault is expected, unlike in the damage cases, since each case here spoils a
      // single value.
      EXPECT_EQ(faults, 1);
      EXPECT_NE(listing.find(std::string(" *** ERROR: ") + c.line), std::string::npos) << listing;
    }
  }
}

TEST_F(StartupChecks, StepSizesWithinTheArraySizeLimits) {
  // The limits stand in the opposite order to the arguments of checkStepSizes: word 1 limits the
  // real array, word 2 the integer array, while the call takes the integer size first.
  ARSZ.words(1) = 1000;
  ARSZ.words(2) = 500;
  // Sizes equal to their limits are accepted; 501 integers against 500 below is the first size
  // refused.
  EXPECT_EQ(checkStepSizes(500, 1000, 134), 0);
  EXPECT_TRUE(listing.empty());
  EXPECT_EQ(checkStepSizes(0, 1000, 134), 1);
  EXPECT_NE(listing.find(" *** ERROR: the start step holds no data"), std::string::npos);
  listing.clear();
  EXPECT_EQ(checkStepSizes(501, 1000, 134), 1);
  // This message has its own fixed layout without the error prefix, so the search text includes
  // the line breaks and the padding of the numbers.
  EXPECT_NE(listing.find(" PROGRAM STOPPED!\n THE REQUIRED SIZE FOR INTEGER ARRAY :       501\n"
                         " THE ALLOCATED ARRAY SIZE            :       500\n"
                         " PLEASE RE-DECLARE THE DIMENSION SIZE\n"),
            std::string::npos)
      << listing;
  listing.clear();
  // The array sizes are the ones accepted at the start, so the header length is the single fault.
  EXPECT_EQ(checkStepSizes(500, 1000, 1001), 1);
  EXPECT_NE(listing.find("the step header holds 1001 values"), std::string::npos) << listing;
}

}  // namespace
}  // namespace kal
