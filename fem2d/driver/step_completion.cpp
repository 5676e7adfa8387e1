#include "fem2d/driver/step_completion.h"

#include <cmath>
#include <cstring>
#include <span>
#include <string>

#include "fem2d/common/blocks.h"
#include "fem2d/common/control_blocks.h"
#include "fem2d/common/database_blocks.h"
#include "fem2d/common/driver_blocks.h"
#include "fem2d/common/items.h"
#include "fem2d/common/remesh_blocks.h"
#include "fem2d/common/run_stop.h"
#include "fem2d/common/stored_words.h"
#include "fem2d/common/table_helpers.h"
#include "fem2d/common/timers.h"
#include "fem2d/contact/oscillation.h"
#include "fem2d/dies/blocks.h"
#include "fem2d/dies/remesh_criteria.h"
#include "fem2d/driver/object_setup.h"
#include "fem2d/driver/plot_writer.h"
#include "fem2d/driver/rolling.h"
#include "fem2d/driver/step_services.h"
#include "fem2d/driver/step_setup.h"
#include "fem2d/driver/step_start.h"
#include "fem2d/element/stress_file.h"
#include "fem2d/optimisation/optimisation.h"
#include "fem2d/steady/machining_steps.h"
#include "fem2d/thermal/blocks.h"
#include "fem2d/thermal/mesh_checks.h"
#include "fem2d/thermal/stop_criteria.h"
#include "lib2d/runsvc.h"
#include "lib2d/units.h"
#include "pre2d3d/database.h"

namespace kal {

namespace {

// |a| / DTREF, guarded against a zero reference step.
double relative(double a, double dtref) {
  if (dtref != 0.0) return std::fabs(a) / dtref;
  return a == 0.0 ? 0.0 : HUGE_VAL;
}

// A step that could not be stored: the listing names the failure (the error printer
// words only some of the statuses), and the stop is an error stop whose code is the
// database status (101 when the file could not be opened).
void reportFailedSave(bool opened, int status) {
  std::string what = opened ? std::string(saveStatusText(status)) : "FOR003 could not be opened";
  if (what.empty()) what = "Database Output Error";
  writeLine(IOUT, " ***ERROR: Step " + std::to_string(DBIS.StepNo()) +
                      " could not be stored in FOR003: " + what + " (status " +
                      std::to_string(status) + ")");
  STOPC.ISTOP = kErrorStopState;
  STOPC.ISTCOD = opened ? status : 101;
}

}  // namespace

void completeIncrement(StepArrays& A) {
  const double limit = RUNLIM.TIMLIM;
  const bool timeReached = relative(limit - ADS2.TIMNOW, STEP.DTREF) <= double(1.0e-5f);
  if (SSTU.DTSTEP(5) != 0.0 && std::fabs(SSTU.DTSTEP(1) / SSTU.DTSTEP(5)) > double(0.001f)) {
    View<std::int32_t> flags = iitem(item::NODSMK);
    for (std::int64_t n = 1; n <= RSCE.NUMNP() && n <= flags.extent(); ++n) flags(n) = 0;
  }
  OSCUPD(0, A.OSCREC);
  const double rD = relative(STEP.DTMAX(), STEP.DTREF);
  if (!timeReached && (DBIS.IDTMOD() == 2 || rD <= double(0.01f))) {
    STPLP.ISTPDN = 1;
  } else {
    STPLP.ISTPDN = STPTM.IDWLND == 1 ? 1 : 0;
  }
  if (timeReached) {
    ADS2.TLOCAL += std::fabs(limit - ADS2.TIMNOW);
    if (ADS2.TLOCAL > limit) ADS2.TLOCAL = limit;
  }
  if (STPLP.ISTPDN == 1) {
    for (std::int32_t t = 1; t <= 3; ++t) TIMER(t);
    DBIS.NSTPLF() -= 1;
  }
}

void writeIncrement(StepArrays& A) {
  // 1. Step header.
  SETHDR(ritem(item::RUNCTR), ritem(item::TMRSTA), iitem(item::RUNCTI), iitem(item::RUNTXT),
         A.BNDRY);
  DATSTR(std::span<char>(reinterpret_cast<char*>(&HEAD.DBHEADER(27)), 8));
  WRSTRS();

  // 2.-4. Store under StepNo with the run's start option.
  int status = 0;
  const std::int32_t optionInForce = SOLD.ISTRTO;
  SOLD.ISTRTO = LPSW.ISTRT0;
  TIMER(-4);
  const int unit = IODV.IDB();
  OPNFIL(4, unit, "FOR003", "OLD ", status);
  const bool opened = status == 0;
  if (opened) {
    std::int32_t ctl = 0;
    DBCTLB(HEAD.words(2), HEAD.words(3), 0, ctl);
    int index = 0, stepNo = DBIS.StepNo(), hsize = HEAD.words(1), isize = HEAD.words(2),
        rsize = HEAD.words(3);
    // SETHDR packed the current words into the run-control items of IWORK/RWORK.
    DBOPER(unit, 4, index, stepNo, hsize, A.HWORK, isize, A.IWORK, rsize, A.RWORK, status);
    int closeStatus = 0;
    OPNFIL(0, unit, "", "KEEP", closeStatus);
  }
  TIMER(4);

  // The old report's remesh list is spent and the stop report names the step just written;
  // a step that was not written leaves the last written one as the run's step.
  if (status == 0) {
    RMSC.IOLDRM(1) = 0;
    STOPC.ISTPST = DBIS.StepNo();
  }
  SOLD.ISTRTO = optionInForce;

  // 6. Optimisation record of the step stored.
  if (status == 0) writeStepRecord(A.DESIGN, DBIS.StepNo());

  // 7. Plot file, then the outcome of the write.
  PLTOUT();
  ERRMSG(saveErrorCode(status));
  if (status != 0) {
    reportFailedSave(opened, status);
    giveBackWorkBlocks(A, WorkBlocks::All);
    STOPRM();
  }
  // The listing of the step must have gone out as well: a run whose listing is lost (a
  // full device) does not go on without a word.
  flushAllUnits();
  if (listingWriteError() != 0) {
    writeLine(IOUT, " ***ERROR: the listing could not be written: " +
                        std::string(std::strerror(listingWriteError())));
    stopOnError(kStopFileWrite);
  }
}

void stopCriteria(StepArrays& A, std::int32_t mode, std::int32_t& stopFlag) {
  StopCriteriaArgs a;
  a.URZ = ritem(item::URZ);
  a.OBJREC = ritem(item::OBJREC);
  a.OBJHDR = objectHeaderRows(A.HWORK);
  a.BNDRY = A.BNDRY;
  a.NUMOBJ = RSCE.NUMOBJ();
  a.maxStrain = USRK.EFEMAX;
  a.energy = LPSW.ITSCOD;
  a.NODCOD = iitem(item::NODCOD);
  a.BNDNOD = iitem(item::BNDNOD);
  a.OBJTBL = iitem(item::OBJTBL);
  a.velocityObject = A.HWORK.extent() >= 6 ? nearestWord(A.HWORK(6)) : 0;
  a.NODTMP = ritem(item::NODTMP);
  a.dwell = DIES.DWLSTA;
  a.RZ = ritem(item::RZ);
  a.mode = mode;
  a.TABDIR = iitem(item::TABDIR);
  a.TABDAT = ritem(item::TABDAT);
  stopFlag = 0;
  STPCRT(a, stopFlag);
}

void stopChecks(StepArrays& A) {
  // The stop criteria; the normal-stop test only when they asked for no stop.
  std::int32_t criterion = 0;
  stopCriteria(A, 0, criterion);
  if (criterion == 0)
    NRMSTP(A.BNDRY, ritem(item::RZ), iitem(item::OBJTBL), iitem(item::BNDNOD), ritem(item::URZ));
  // Folded elements end the run with a remesh request of their objects.
  std::int32_t folded = 0;
  NJACCK(ritem(item::RZ), iitem(item::OBJTBL), iitem(item::ELMCON), folded);
  // The remesh and element-deletion criteria.
  std::int32_t remesh = 0;
  double interference = 0.0;
  RMCINT(interference);
  const RemeshCheck check{ADS2.TIMNOW, ADS2.CRTSTK,  LPSW.TIMRUN,
                          LPSW.STKRUN, STPTM.ISTPS0, DBIS.StepNo()};
  RMCRIT(check, interference, remesh);
  if (remesh != 0 || criterion != 0) {
    OBJEVL(A.RWORK, A.IWORK, A.DESIGN, iitem(item::ELMCON), A.RUNA);
    trappedGasPass(A, DBIS.StepNo());
    STOPRM();
  }
}

bool advanceStep(StepArrays& A) {
  if (GETP.IROL25() > 0) {
    ROL25I();
    ROL25N(1);
  }
  STPLP.ITRLST += STPLP.ITRINC;
  if (SMTP.IPRMOD != 3 || ALEW.NALEST > 0) DBIS.StepNo() += 1;
  if (SMTP.IPRMOD == 3 && steadyStepReport(A)) {
    A.steady.converged = true;
    return false;
  }
  STPLP.ISTEPR += 1;
  return STPLP.ISTEPR <= STPLP.NSTPRN;
}

}  // namespace kal
