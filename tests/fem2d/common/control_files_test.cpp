/*
 * Runs CTLFIL in a fresh scratch directory with the listing sent to a string, and compares that
 * string whole, so a stray blank line fails as surely as a missing name.
 */
#include "fem2d/common/control_files.h"

#include <gtest/gtest.h>

#include <string>

#include "lib2d/units.h"
#include "tests/support/scratch.h"

namespace kal {
namespace {

using test::ScratchDir;
using test::touch;

const std::string kHeading =
    "\n\n*** PROGRAM DETECTED THE FOLLOWING FILES THAT CAN INFLUENCE THE SOLUTION ***\n\n";
const std::string kClosing =
    "\n*** END OF LIST ************************************************************\n\n";

std::string listControlFiles() {
  std::string out;
  setListingSink(&out);
  CTLFIL();
  setListingSink(nullptr);
  return out;
}

TEST(ControlFiles, NoneWritesNothing) {
  ScratchDir dir;
  ASSERT_TRUE(dir.ok());
  // Near misses only: a longer name and one in other case must not count as a match.
  touch("KTMSTP.DAT.bak");
  touch("ktmstp.dat");  // differs only in case
  EXPECT_EQ(listControlFiles(), "");
}

TEST(ControlFiles, OneFileBetweenHeadingAndClosingBlock) {
  ScratchDir dir;
  ASSERT_TRUE(dir.ok());
  touch("KTMSTP.DAT");
  EXPECT_EQ(listControlFiles(), kHeading + "    KTMSTP.DAT\n" + kClosing);
  // The listing alone would not show a unit left open behind the check.
  EXPECT_FALSE(unitConnected(66));
}

TEST(ControlFiles, SeveralFilesInTableOrder) {
  ScratchDir dir;
  ASSERT_TRUE(dir.ok());
  // Created out of table order, so the expected order cannot come from creation time.
  for (const char* f : {"KAL_VIEW.DAT", "DTSUB.DAT", "microinput.dat", "MDIR1.DAT", "MDIR.DAT"})
    touch(f);
  EXPECT_EQ(listControlFiles(), kHeading +
                                    "    microinput.dat\n"
                                    "    MDIR.DAT\n"
                                    "    MDIR1.DAT\n"
                                    "    DTSUB.DAT\n"
                                    "    KAL_VIEW.DAT\n" +
                                    kClosing);
}

}  // namespace
}  // namespace kal
