/*
 * Loads the start step from FOR003 in stages that share one set of lengths and one status: the
 * lengths, the step table, the step header, then the work arrays. Each stage runs only while the
 * status is zero, because it depends on what the earlier ones delivered. A complete load returns
 * from inside the nesting, and every other path ends in failStart, which does not return.
 */
#include "fem2d/thermal/start_step.h"

#include <array>
#include <string>
#include <vector>

#include "fem2d/common/blocks.h"
#include "fem2d/common/database_blocks.h"
#include "fem2d/common/run_stop.h"
#include "fem2d/common/stored_words.h"
#include "fem2d/common/table_helpers.h"
#include "lib2d/format.h"
#include "lib2d/runsvc.h"
#include "lib2d/units.h"
#include "pre2d3d/database.h"

namespace kal {

namespace {

// The stop of a start step that cannot be read: a status that ERRMSG has no message for
// still gets a line, so that the listing says why the run stopped.
[[noreturn]] void failStart(int status) {
  if (status != 0 && !hasErrorText(status))
    writeFmt(IOUT, "(/,4X,'ERROR in reading ',A)", {"Start Step"});
  STOPC.ISTOP = kErrorStopState;
  STOPRM();
}

}  // namespace

void RDSTRT(View<double> RWORK, View<double> HWORK, View<std::int32_t> IWORK) {
  writeFree(IOUT, {" "});
  const int unit = IODV.IDB();
  int status = 0;
  OPNFIL(4, unit, "FOR003", "OLD ", status);
  if (status != 0) {
    ERRMSG(status);
    failStart(status);
  }

  int index = 0, stepNo = 0, hsize = HEAD.words(1), isize = HEAD.words(2), rsize = HEAD.words(3);
  View<double> noReals;
  View<std::int32_t> noInts;
  DBOPER(unit, 0, index, stepNo, hsize, noReals, isize, noInts, rsize, noReals, status);
  std::vector<std::int32_t> table;
  if (status == 0) {
    const int nstep = HEAD.NSTEP() > 0 ? HEAD.NSTEP() : 0;
    table.assign(static_cast<std::size_t>(nstep) * 10 + 1, 0);
    int count = nstep;  // operation 1 takes the number of entries in the integer-size word
    DBOPER(unit, 1, index, stepNo, hsize, noReals, count,
           View<std::int32_t>(table.data(), 10, nstep * 10), rsize, noReals, status);
  }
  if (status == 0) {
    index = HEAD.startIndex();
    hsize = HEAD.words(1);
    DBOPER(unit, 2, index, stepNo, hsize, HWORK, isize, noInts, rsize, noReals, status);
  }
  ERRMSG(status);
  if (status == 0) {
    // Step-header layout words.
    const bool layout = HWORK.extent() >= 13 && HWORK(13) > 0.0;
    // A header shorter than 13 words, or one whose word 13 is not positive, gets the default
    // layout. With 34 fixed words and 100 per object, the values of object 2 begin at word 34 +
    // 100 + 1 = 135.
    HEAD.NFIX = layout ? truncWord(HWORK(13)) : 34;
    HEAD.NOBJ1 = HEAD.NFIX + 1;
    HEAD.NPOBJ = layout && HWORK.extent() >= 10 ? truncWord(HWORK(10)) : 100;

    const int start = HEAD.startIndex();
    if (start >= 1 && start == HEAD.NSTEP()) {
      // The vector is zero-based with ten words per entry, so start = 3 reads table[21], the
      // second word of the third entry.
      const std::int32_t number = table[static_cast<std::size_t>(start - 1) * 10 + 1];
      if (number == 0 || number == -1) {
        std::array<char, 8> date{};
        DATSTR(date);
        HEAD.setText(25, 8, std::string_view(date.data(), date.size()));
      }
      table.clear();
      table.shrink_to_fit();
      index = start;
      isize = 0;  // the stored lengths; the views bound what is filled
      rsize = 0;
      DBOPER(unit, 3, index, stepNo, hsize, HWORK, isize, IWORK, rsize, RWORK, status);
      if (status == 0)
        DBOPER(unit, 5, index, stepNo, hsize, HWORK, isize, IWORK, rsize, RWORK, status);
      // The close has its own status so that it cannot overwrite the read status, which decides
      // between returning and stopping.
      int closeStatus = 0;
      OPNFIL(0, unit, "FOR003", "KEEP", closeStatus);
      ERRMSG(status);
      if (status == 0) return;
    } else {
      // The status is still zero on this path, so failStart adds no general reading error to the
      // message below.
      STOPC.ISTPST = start;
      STOPC.ISTOP = 5;
      writeFmt(
          IOUT,
          "1002(/,' ******* ERROR *******',/,     ' Inconsistent Step No.!  No restart step is "
          "present.',/,     ' Please check the log file for meshing errors,',/,     ' Check disk "
          "space, "
          "then go to the preprocessor ',/,     ' load the last database step, and run database "
          "',/,     "
          "' generation.')");
    }
  }
  failStart(status);
}

}  // namespace kal
