#include "fem2d/common/run_stop.h"

#include <unistd.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "fem2d/common/blocks.h"
#include "fem2d/common/database_blocks.h"
#include "fem2d/common/object_table.h"
#include "fem2d/common/remesh_blocks.h"
#include "lib2d/format.h"
#include "lib2d/freeread.h"
#include "lib2d/process.h"
#include "lib2d/runsvc.h"
#include "lib2d/units.h"
#include "run/job_status.h"

namespace kal {

namespace {

constexpr const char* kFixed = "(10I7)";
constexpr int kReportColumns = 70;  // a record of ten fields of seven columns

int remeshCount() { return std::clamp(STOPC.IRMLST[0], 0, kMaxRemeshObjects); }

// The process ends without the run stop: the report reserved for this run goes again.
void dropReservedReport() {
  if (RMSC.RPTRSV != 1) return;
  RMSC.RPTRSV = 0;
  ::unlink(kStopReportFile);
}

// Reads an old stop report into list (word 1 the count, then the objects; at most
// bound objects) and deletes the file, whether or not it could be read. Only a report
// of stop state 3 carries a list. Returns false when there was no report to open.
bool readOldReport(Words<std::int32_t, 201>& list, int bound) {
  list(1) = 0;
  int iostat = 0;
  OPNFIL(2, kStopReportUnit, kStopReportFile, "OLD", iostat);
  if (iostat != 0) {
    // A report that exists but cannot be opened must still not outlive this run's start.
    if (fileExists(kStopReportFile)) ::unlink(kStopReportFile);
    return false;
  }
  bound = std::clamp(bound, 0, kMaxRemeshObjects);
  int state = 0;
  if (readFree(kStopReportUnit, {state}) == ReadStatus::Ok && state == 3) {
    int startStep = 0;
    int n = 0;
    if (readFree(kStopReportUnit, {startStep}) == ReadStatus::Ok &&
        readFree(kStopReportUnit, {n}) == ReadStatus::Ok) {
      n = std::clamp(n, 0, bound);
      for (int k = 1; k <= n; ++k) {
        int object = 0;
        if (readFree(kStopReportUnit, {object}) != ReadStatus::Ok) break;
        list(1 + k) = object;
        list(1) = k;  // only the objects actually read are counted
      }
    }
  }
  OPNFIL(0, kStopReportUnit, kStopReportFile, "DELETE", iostat);
  return true;
}

void printStopMessage(int code) {
  auto line = [](const char* text) { writeFree(IOUT, {text}); };
  switch (code) {
    case 1004:
      line("Program stopped by ERROR MOXT1004");
      writeLine(IOUT, "");
      line("Zero or negative Young's modulus");
      line("for elastic or elastic-plastic material.");
      line("Check your elastic material properties.");
      break;
    case 1005:
      line("Program stopped by ERROR MOXT1005");
      line("Flow stress is less than zero.");
      line("Check your flow stress material properties.");
      break;
    case 1006:
      line("Program stopped by ERROR MOXT1006");
      line("Zero or negative value in log interpolation.");
      line("Check your flow stress material properties.");
      break;
    case 1007:
      line("Program stopped by ERROR MOXT1007");
      line("Capability has been disabled !");
      line("Check with MOXT for an Update.");
      break;
    case 1008:
      line("Program stopped by ERROR MOXT1008");
      line("Zero total volume fraction.");
      line("Check the initial volume fraction for each phase.");
      break;
    case 1009:
      line("Program stopped by ERROR MOXT1009");
      line("Possible problem in the Die Geometry.");
      line("Check the Die Geometry.");
      break;
    case kStopDamagedDatabase:
      line("Program stopped by ERROR MOXT1011");
      line("The database is damaged.");
      line("Please Go Through Preprocessor to Prepare Data!");
      break;
    case kStopInvalidValue:
      line("Program stopped by ERROR MOXT1012");
      line("Zero, infinite or undefined value in the model data.");
      line("Check the values listed above.");
      break;
    case kStopInternalError:
      line("Program stopped by ERROR MOXT1013");
      line("Internal error: an array index is out of range.");
      line("Please contact MOXT and report the conditions");
      line("under which it occurs.");
      break;
    case kStopStressFailure:
      line("Program stopped by ERROR MOXT1014");
      line("The stress calculation of an elasto-plastic point failed.");
      line("Check the creep data or shorten the time step.");
      break;
    case kStopNoRoom:
      line("Program stopped by ERROR MOXT1015");
      line("The work arrays or the memory cannot hold the model.");
      line("Raise the array sizes or make the model smaller.");
      break;
    case kStopSingularSystem:
      line("Program stopped by ERROR MOXT1016");
      line("The equations to solve are singular.");
      line("Check that every object is held, or use numerical damping.");
      break;
    case kStopDieSetUp:
      line("Program stopped by ERROR MOXT1017");
      line("The dies cannot move as they are set up.");
      line("Check the die controls listed above.");
      break;
    case kStopFileWrite:
      line("Program stopped by ERROR MOXT1018");
      line("A file of the run could not be written.");
      line("Check the free space and the rights of the working folder.");
      break;
    default: break;
  }
}

}  // namespace

void removeOldStopReport() {
  if (RMSC.RPTRSV == 1) return;  // the file is this run's own report
  Words<std::int32_t, 201> list;
  if (readOldReport(list, kMaxRemeshObjects)) {
    RMSC.OLDRPT = list;
    RMSC.HAVOLD = 1;
  }
}

void reserveStopReport() {
  int iostat = 0;
  OPNFIL(2, kStopReportUnit, kStopReportFile, "REPLACE", iostat);
  if (iostat != 0) return;  // the run stop then creates the report itself
  // The records that a run killed before its stop leaves: an error stop without an
  // object list. Then blank records up to the largest report: three records and one
  // record per object of the longest remesh list, each at most ten fields wide.
  writeFmt(kStopReportUnit, kFixed, {kErrorStopState, 0});
  writeFmt(kStopReportUnit, kFixed, {STOPC.ISTPST, DBIS.SimNo()});
  writeFree(kStopReportUnit, {0});
  std::string blank(kReportColumns, ' ');
  blank.push_back('\n');
  std::string records;
  for (int k = 0; k < kMaxRemeshObjects; ++k) records += blank;
  writeText(kStopReportUnit, records);
  OPNFIL(0, kStopReportUnit, kStopReportFile, "KEEP", iostat);
  RMSC.RPTRSV = 1;
  setEndCleanup(&dropReservedReport);
}

void RDRMSC(View<std::int32_t> stepList, const int& position, int& remeshRepeat, int& meshChanged,
            int& previousStep) {
  remeshRepeat = 1;
  previousStep = 0;
  int meshBefore = 0;
  int meshStart = 0;
  if (position > 1) {
    previousStep = stepList(2, position - 1);
    meshBefore = stepList(1, position - 1);
    meshStart = stepList(1, position);
  }
  RMSC.IOLDRM(1) = 0;

  const int bound = std::min(RSCE.NUMOBJ(), kMaxRemeshObjects);
  if (RMSC.RPTRSV != 1 && fileExists(kStopReportFile)) {
    readOldReport(RMSC.IOLDRM, bound);
  } else if (RMSC.HAVOLD == 1) {
    // The report was taken at start-up: its list stands in for the file.
    const int n = std::clamp(RMSC.OLDRPT(1), 0, std::max(bound, 0));
    for (int k = 1; k <= n; ++k) RMSC.IOLDRM(1 + k) = RMSC.OLDRPT(1 + k);
    RMSC.IOLDRM(1) = n;
  }
  RMSC.HAVOLD = 0;
  RMSC.OLDRPT(1) = 0;

  meshChanged = position > 1 && meshBefore != meshStart ? 1 : 0;
}

void RMLIST(View<std::int32_t> OBJTBL) {
  int n = 0;
  const int numobj = RSCE.NUMOBJ();
  for (int i = 1; i <= numobj && n < kMaxRemeshObjects; ++i) {
    const int type = objWord(OBJTBL, i, kObjType);
    if (objWord(OBJTBL, i, kObjState) == 1 && (type == 1 || type == 3)) {
      ++n;
      STOPC.IRMLST[n] = i;
    }
  }
  STOPC.IRMLST[0] = n;
}

void stopRun(std::int32_t simNo, std::int32_t stepsLeft) {
  // A listing that could not be written in full (a full device) makes the stop a failure:
  // the report reserved at the start can still say so.
  flushAllUnits();
  if (listingWriteError() != 0 && !isErrorStop(STOPC.ISTOP)) {
    STOPC.ISTOP = kErrorStopState;
    STOPC.ISTCOD = kStopFileWrite;
  }
  // A reached stroke limit is a normal end; any other remesh request (state 3) sets the
  // job status "Remeshing" now, before the report state is settled below.
  if (STOPC.ISTCOD == 104) {
    STOPC.ISTOP = 0;
  } else if (STOPC.ISTOP == 3) {
    int result = 0;
    report_job_status("Remeshing", 9, result);
  }

  const int nNow = remeshCount();
  const int nOld = std::clamp(RMSC.IOLDRM(1), 0, kMaxRemeshObjects);
  if (nOld > 0 && RMSC.IRMFLG == 1) {
    for (int i = 1; i <= nOld && RMSC.IRMFLG == 1; ++i) {
      for (int j = 1; j <= nNow; ++j) {
        if (RMSC.IOLDRM(1 + i) == STOPC.IRMLST[j]) {
          RMSC.IRMFLG = 0;
          break;
        }
      }
    }
  }
  RMSC.IOLDRM(1) = 0;

  if (STOPC.ISTPST < 0 && STOPC.ISTOP == 3 && RMSC.IRMFLG == 0) {
    writeLine(IOUT, " Automatic Remeshing At Negative Step is NOT Allowed!");
    STOPC.ISTOP = kModelErrorStopState;
  }
  // All requested steps done: a normal end, unless the stop is an error.
  if (stepsLeft == 0 && !isErrorStop(STOPC.ISTOP)) STOPC.ISTOP = 0;

  // The state the report gives: a remesh request of the step loop (4) stands unless
  // "RMSTOP.DAT" withdraws it, and is then reported as 3.
  const int state = STOPC.ISTOP;
  const bool withdrawn = state == 4 && fileExists(kRemeshWithdrawFile);
  const int reported = state == 4 && !withdrawn ? 3 : state;

  int result = 0;
  if (state == 4 && !withdrawn) {
    // The step loop's remesh request stands: the report asks for a new mesh.
    report_job_status("Remeshing", 9, result);
  } else if (isErrorStop(reported)) {
    update_job_failed(kFailedJobStatus);
  }

  // The report that the start-up reserved is written in place: its records are on disk
  // already, so a full disk cannot leave it empty; the close cuts it to what was written.
  const bool inPlace = RMSC.RPTRSV == 1;
  RMSC.RPTRSV = 0;
  int iostat = 0;
  OPNFIL(2, kStopReportUnit, kStopReportFile, inPlace ? "UNKNOWN" : "REPLACE", iostat);
  if (iostat != 0) writeFree(IOUT, {"ERROR in opening the stop report REMESH.SCR, status", iostat});
  rewindUnit(kStopReportUnit);

  writeFmt(kStopReportUnit, kFixed, {reported, STOPC.ISTCOD});
  writeFmt(kStopReportUnit, kFixed, {STOPC.ISTPST, simNo});
  if (state == 1 || state == 2 || withdrawn) {
    writeFree(kStopReportUnit, {0});
  } else if (state == 4) {
    writeFmt(kStopReportUnit, kFixed, {nNow});
    for (int j = 1; j <= nNow; ++j) writeFmt(kStopReportUnit, kFixed, {STOPC.IRMLST[j]});
  } else if (state >= 3) {
    writeFree(kStopReportUnit, {nNow});
    for (int j = 1; j <= nNow; ++j) writeFmt(kStopReportUnit, kFixed, {STOPC.IRMLST[j]});
  }

  printStopMessage(STOPC.ISTCOD);

  OPNFIL(0, kStopReportUnit, kStopReportFile, "KEEP", iostat);
  FSTOP();
}

void stopNotAvailable(std::string_view feature) {
  writeFmt(IOUT, "(/,1X,A,' is not available in this build')", {feature});
  stopUnsupported();
}

void stopUnsupported() {
  STOPC.ISTOP = kModelErrorStopState;
  STOPC.ISTCOD = 1007;
  STOPRM();
}

void stopOnError(int code) {
  STOPC.ISTCOD = code;
  STOPC.ISTOP = kErrorStopState;
  STOPRM();
}

void STOPRM() { stopRun(DBIS.SimNo(), DBIS.NSTPLF()); }

}  // namespace kal
