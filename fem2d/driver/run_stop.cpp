#include "fem2d/driver/run_stop.h"

#include <unistd.h>

#include <algorithm>

#include "fem2d/common/blocks.h"
#include "fem2d/driver/blocks.h"
#include "lib2d/format.h"
#include "lib2d/freeread.h"
#include "lib2d/runsvc.h"
#include "lib2d/units.h"
#include "pre2d3d/blocks.h"
#include "run/job_status.h"

namespace kal {

namespace {

constexpr const char* kFixed = "(10I7)";

int remeshCount() { return std::clamp(STOPC.IRMLST[0], 0, kMaxRemeshObjects); }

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
    default: break;
  }
}

}  // namespace

void removeOldStopReport() {
  Words<std::int32_t, 201> list;
  if (readOldReport(list, kMaxRemeshObjects)) {
    RMSC.OLDRPT = list;
    RMSC.HAVOLD = 1;
  }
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
  if (fileExists(kStopReportFile)) {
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
    const int type = OBJTBL(2, i);
    if (OBJTBL(1, i) == 1 && (type == 1 || type == 3)) {
      ++n;
      STOPC.IRMLST[n] = i;
    }
  }
  STOPC.IRMLST[0] = n;
}

void stopRun(std::int32_t simNo, std::int32_t stepsLeft) {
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
    STOPC.ISTOP = 6;
  }
  if (stepsLeft == 0) STOPC.ISTOP = 0;

  // The state the report gives: a remesh request of the step loop (4) stands unless
  // "RMSTOP.DAT" withdraws it, and is then reported as 3.
  const int state = STOPC.ISTOP;
  const bool withdrawn = state == 4 && fileExists(kRemeshWithdrawFile);
  const int reported = state == 4 && !withdrawn ? 3 : state;

  if (state == 4 && !withdrawn) {
    // The step loop's remesh request stands: the report asks for a new mesh.
    int result = 0;
    report_job_status("Remeshing", 9, result);
  }

  int iostat = 0;
  OPNFIL(2, kStopReportUnit, kStopReportFile, "REPLACE", iostat);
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

void STOPRM() { stopRun(DBIS.SimNo(), DBIS.NSTPLF()); }

}  // namespace kal
