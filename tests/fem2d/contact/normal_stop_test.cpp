// The normal-stop test on a small model: object 1 deformable with boundary rows 1 (nodes 1,
// 2) and 2 (nodes 3, 4), object 2 rigid with row 3 (nodes 1, 2). The exit line of a row
// passes through the origin along +x, so a node has passed it when x >= 0.
#include "fem2d/contact/oscillation.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fem2d/common/blocks.h"
#include "fem2d/common/database_blocks.h"
#include "fem2d/common/object_table.h"
#include "fem2d/dies/die_record.h"
#include "lib2d/process.h"
#include "lib2d/units.h"
#include "tests/support/scratch.h"
#include "tests/support/stop_capture.h"

namespace kal {
namespace {

constexpr int kRow = 70;

// Starts with no exit line and zero velocities; each case changes only what it needs. The control
// block RSCE is global, so constructing a second Model resets the counts for the first one too.
struct Model {
  std::vector<double> bndry = std::vector<double>(3 * kRow), rz = {1, 0, 2, 0, 1, 1, 2, 1},
                      urz = std::vector<double>(12, 0.0);
  std::vector<std::int32_t> objtbl = std::vector<std::int32_t>(2 * kObjRowLength),
                            bndnod = {1, 2, 3, 4};
  Model() {
    RSCE = {};
    RSCE.NUMNP() = 4;
    RSCE.NUMOBJ() = 2;
    RSCE.NUMBDY() = 3;
    View<std::int32_t> OT(objtbl.data(), kObjRowLength, 40);
    objWord(OT, 1, kObjType) = kPlastic;
    objWord(OT, 1, kObjFirstBdy) = 1;
    objWord(OT, 1, kObjLastBdy) = 2;
    objWord(OT, 2, kObjType) = kRigid;
    objWord(OT, 2, kObjFirstBdy) = 3;
    objWord(OT, 2, kObjLastBdy) = 3;
    // Rows 1 and 3 share nodes 1 and 2, so a rigid row with an exit line sees nodes that are past
    // it and at rest, yet must not stop the run.
    for (int row : {1, 2, 3}) {
      B(dw::nodeCount, row) = 2;
      B(dw::firstNode, row) = row == 2 ? 3 : 1;
    }
  }
  // Word and row are 1-based: word w of row 2 lies at index 70 + w - 1.
  double& B(int w, int row) { return bndry[static_cast<std::size_t>((row - 1) * kRow + w - 1)]; }
  // The line's origin words stay zero. With the starting coordinates (x = 1 or 2) every node has
  // already passed the line, so a case must set a negative x to hold a row back.
  void exitLine(int row) { B(dw::exitDirX, row) = 1.0; }
  // Three velocity words per node: node 3 writes index 6, its first component.
  void move(int node) { urz[static_cast<std::size_t>(3 * (node - 1))] = 0.5; }
  void run() {
    NRMSTP(View<double>(bndry.data(), kRow, 3 * kRow), View<double>(rz.data(), 2, 8),
           View<std::int32_t>(objtbl.data(), kObjRowLength, 40),
           View<std::int32_t>(bndnod.data(), 1, 4), View<double>(urz.data(), 3, 12));
  }
};

TEST(NormalStop, ExitLineAndVelocityTests) {
  test::StopCapture capture(5);
  ASSERT_TRUE(capture.dir.ok());
  std::string& listing = capture.listing;
  struct Case {
    const char* name;
    std::function<void(Model&)> set;
    const char* why;  // nullptr: the run goes on
  };
  const std::vector<Case> cases = {
      {"no exit line, all nodes at rest", [](Model&) {}, nullptr},
      {"all nodes past the exit line, one on it",
       [](Model& m) {
         // Row 2 has no exit line, so row 1 alone is enough for the stop. All four nodes move,
         // which rules out the velocity test as its cause.
         m.exitLine(1);
         m.rz[0] = 0.0;
         m.move(1), m.move(2), m.move(3), m.move(4);
       },
       " has exited the die/roll."},
      {"a node short of the line, the others at rest",
       [](Model& m) {
         m.exitLine(1);
         m.rz[0] = -1.0;
         m.urz[1] = 1.0e-10;  // counts as zero
       },
       " has velocity = 0."},
      {"a node short of the line and moving",
       [](Model& m) {
         m.exitLine(1);
         m.rz[0] = -1.0;
         m.move(2);
       },
       nullptr},
      {"after a moving boundary a passed one gets the velocity test",
       [](Model& m) {
         // Nodes 3 and 4 (x = 1 and 2) are past their line, but row 1 has already failed the exit
         // test, so row 2 is judged by velocity and node 3 keeps the run going.
         m.exitLine(1), m.exitLine(2);
         m.rz[0] = -1.0;
         m.move(1), m.move(3);
       },
       nullptr},
      {"after a moving boundary a passed one at rest stops by velocity",
       [](Model& m) {
         // As in the case before, but nodes 3 and 4 rest, so row 2 alone triggers the stop.
         m.exitLine(1), m.exitLine(2);
         m.rz[0] = -1.0;
         m.move(1);
       },
       " has velocity = 0."},
      {"rigid objects are skipped", [](Model& m) { m.exitLine(3); }, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // STOPC and the captured listing outlive a case; without the reset an earlier stop would show
    // up in the next one.
    STOPC = {};
    listing.clear();
    Model m;
    c.set(m);
    bool stopped = false;
    try {
      m.run();
    } catch (const ProcessEnd&) {
      stopped = true;
    }
    // Compared before the texts, so that an unexpected outcome prints the listing.
    ASSERT_EQ(stopped, c.why != nullptr) << listing;
    if (!stopped) continue;
    EXPECT_EQ(listing,
              std::string(" \n Normal stop: All nodes of Obj.           1 ") + c.why + "\n");
    EXPECT_EQ(STOPC.ISTCOD, 113);
    EXPECT_EQ(STOPC.IRMLST[0], 1);
    EXPECT_EQ(STOPC.IRMLST[1], 1);
    // The second number of the first line repeats the stop code 113.
    EXPECT_EQ(test::slurp("REMESH.SCR"), "      0    113\n      0      0\n");
  }
}

}  // namespace
}  // namespace kal
