#include "fem2d/driver/simtop.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <system_error>

#include "fem2d/common/blocks.h"
#include "fem2d/common/control_files.h"
#include "fem2d/common/database_blocks.h"
#include "fem2d/common/driver_blocks.h"
#include "fem2d/common/item_values.h"
#include "fem2d/common/items.h"
#include "fem2d/common/run_stop.h"
#include "fem2d/common/table_helpers.h"
#include "fem2d/common/timers.h"
#include "fem2d/driver/object_setup.h"
#include "fem2d/driver/simdrv.h"
#include "fem2d/driver/startup_checks.h"
#include "fem2d/driver/step_services.h"
#include "fem2d/element/rvp_element.h"
#include "fem2d/iteration/object_kind.h"
#include "fem2d/material/material_record.h"
#include "fem2d/matpoint/ep_storage.h"
#include "fem2d/thermal/start_step.h"
#include "lib2d/format.h"
#include "lib2d/process.h"
#include "lib2d/runsvc.h"
#include "lib2d/settings.h"
#include "lib2d/units.h"
#include "pre2d3d/database.h"

namespace kal {

namespace {

constexpr int kSettingsUnit = 1;

// The run stop of the start-up checks: an error stop, which the stop report and the job
// status give as a failure (no step of the run was done; the stop is never the normal end).
[[noreturn]] void runStop() {
  STOPC.ISTOP = kErrorStopState;
  STOPRM();
}

// The elements of the geometries with a third velocity component (3 and 5) write six
// strain-rate components per element and keep six stresses: narrower element-stress or
// strain-rate rows would drop the two added shears from the stored stresses (and with them
// the effective stress) and let the last element write past its strain-rate item.
void checkSixComponentRows() {
  const std::int32_t g = GETP.IGEOTP;
  if ((g != 3 && g != 5) || RSCE.NUMEL() <= 0) return;
  std::int32_t nc = 0;
  NSTRCP(nc);
  const std::int32_t rates = rowLength(item::ELMSRC);
  if (nc == 6 && rates >= 6) return;
  writeFree(IOUT, {" ERROR: geometry type", g, "needs six stress and strain-rate components"});
  writeFree(IOUT, {" per element; the database holds", nc, "and", rates,
                   ". Please regenerate the database."});
  errorStop(kStopDamagedDatabase);
}

// A deformation run whose objects are all rigid computes no step: with steps still to run,
// the run stop would report its planned steps as done.
void checkDeformingObjects() {
  if (simRoute(SMTP.IRUNTP, SOLD.IOBKND, SMTP.IPRMOD, ALEW.NALEST) != SimRoute::NoStep) return;
  if (DBIS.NSTPLF() <= 0) return;
  writeFmt(IOUT,
           "(/,' *** ERROR: no object of the model deforms: the deformation run',/,"
           "' has no step to compute')");
  errorStop(kStopInvalidValue);
}

[[noreturn]] void headerError(const char* what) {
  writeFmt(IOUT, "(/,4X,'ERROR in reading ',A)", {what});
  runStop();
}

// A block of the run services' word allocator.
struct Block {
  void* data = nullptr;
  std::int64_t words = 0;
};

// The arrays of the run; the work arrays live until the end of the run.
struct RunArrays {
  Block rwork, iwork, hwork, rscr, iscr;
  std::int64_t allocated = 0, released = 0;  // the allocator's running totals of the run
};
RunArrays g_arrays;

}  // namespace

// Values per element that the switched blocks of the element result record need: four
// (or six) components for each of run-control words 53 to 57 that is 1, one value for
// each of words 58 and 59 that is 1.
std::int32_t resultRecordWidth(std::int32_t nc) {
  std::int32_t width = 0;
  for (int w = 1; w <= 5; ++w)
    if (ADS2.FEATUR(w) == 1) width += nc;
  for (int w = 6; w <= 7; ++w)
    if (ADS2.FEATUR(w) == 1) width += 1;
  return width;
}

namespace {

// n zero-filled values of type T (a size below zero counts as zero), plus one spare value
// past the end, counted in the running total. A request that the allocator cannot meet (no
// memory, or more than the process can address) ends the run with its message and exit
// code -1.
template <class T>
T* allocate(Block& block, std::int64_t n, std::int64_t& total = g_arrays.allocated) {
  static_assert(sizeof(T) % 4 == 0);
  block.words = ((n > 0 ? n : 0) + 1) * static_cast<std::int64_t>(sizeof(T) / 4);
  block.data = rmBlock<T>(&g_arrays, RMALLOC(block.words, &g_arrays, total));
  return static_cast<T*>(block.data);
}

void release(Block& block, std::int64_t& total = g_arrays.released) {
  RFREE(block.data, block.words, total);
  block = {};
}

void releaseArrays() {
  for (Block* b :
       {&g_arrays.rwork, &g_arrays.iwork, &g_arrays.hwork, &g_arrays.rscr, &g_arrays.iscr})
    release(*b);
}

// The next free record of the header, checked for the start step and for the entry the
// start-step reader loads (header word 29), while the database is open.
int nextFreeFaults(int unit, int startIndex) {
  std::error_code ec;
  const std::uintmax_t bytes = std::filesystem::file_size("FOR003", ec);
  const std::int64_t records = ec ? 0 : static_cast<std::int64_t>(bytes / 512);
  int faults = checkNextFreeRecord(unit, startIndex, records);
  const int loaded = HEAD.startIndex();
  if (faults == 0 && loaded != startIndex && loaded >= 1 && loaded <= HEAD.NSTEP())
    faults = checkNextFreeRecord(unit, loaded, records);
  return faults;
}

}  // namespace

void SELSTP(View<std::int32_t> table, View<std::int32_t> list, int& index, int& stepNo,
            int rowLength) {
  const std::int64_t nstep = rowLength > 0 ? table.extent() / rowLength : 0;
  int n = 0;
  for (std::int64_t k = 1; k <= nstep; ++k)
    if (table(4 + (k - 1) * rowLength) > 0) list(++n) = static_cast<std::int32_t>(k);
  if (n == 0) {
    index = 0;
    return;
  }
  if (stepNo == 0) {
    index = list(n);
    stepNo = table(2 + (index - 1) * rowLength);
    return;
  }
  index = 0;
  for (int k = 1; k <= n; ++k) {
    if (table(2 + (list(k) - 1) * rowLength) == stepNo) {
      index = list(k);
      return;
    }
  }
}

void SIMTOP() {
  // 1. Build-information mode.
  int printed = 0, gui = 0;
  BLDINF(0, printed, gui);
  if (printed == 1) endProcess(0);

  // A stop report left by an earlier run must never be read as this run's outcome; this
  // run's report is reserved now, so that its stop can still write it on a full disk.
  removeOldStopReport();
  reserveStopReport();
  // From here on a fault ends the run through the run stop, and a failed allocation with
  // the memory message of the run services.
  setErrorStop(stopOnError);
  installMemoryFailure();

  // 2.-3. Allocator bookkeeping (the arrays of an earlier run in this process are released
  // first) and the installation environment.
  releaseArrays();
  RMINIT();
  SETENV();
  set_install_environment();

  // 4. Array-size limits from "DIMSIZ".
  std::int32_t dimsiz[2] = {30000000, 30000000};
  RDPAR(kSettingsUnit, "DIMSIZ", dimsiz, {}, {});
  ARSZ.words(2) = dimsiz[0];
  ARSZ.words(1) = dimsiz[1];

  // 5. Open the database.
  const int unit = IODV.IDB();
  int status = 0;
  OPNFIL(4, unit, "FOR003", "OLD ", status);
  if (status != 0) {
    // A status without a message of its own (a folder of that name, no read permission)
    // is listed as the failed open that it is.
    ERRMSG(hasErrorText(status) ? status : 101);
    runStop();
  }

  // 6. Header.
  int index = 0, stepNo = 0, hsize = 0, isize = 0, rsize = 0;
  View<double> noReals;
  View<std::int32_t> noInts;
  DBOPER(unit, 0, index, stepNo, hsize, noReals, isize, noInts, rsize, noReals, status);
  if (status == 100) {
    ERRMSG(101);
    runStop();
  }
  if (status != 0) headerError("Header Information");

  // 7. Step table and list of usable steps (with running totals of their own, so that the
  // work arrays' totals count the work arrays only).
  const int nstep = HEAD.NSTEP() > 0 ? HEAD.NSTEP() : 0;
  Block tableBlock, listBlock;
  std::int64_t tableAllocated = 0, tableReleased = 0;
  const std::int64_t tableWords = std::int64_t{nstep} * 10;
  View<std::int32_t> tableView(allocate<std::int32_t>(tableBlock, tableWords, tableAllocated), 10,
                               tableWords);
  std::int32_t* list = allocate<std::int32_t>(listBlock, nstep, tableAllocated);
  int count = nstep;  // operation 1 takes the number of entries in the integer-size word
  DBOPER(unit, 1, index, stepNo, hsize, noReals, count, tableView, rsize, noReals, status);
  if (status != 0) {
    release(tableBlock, tableReleased);
    release(listBlock, tableReleased);
    headerError("Result Set Information");
  }

  // 8. Choose the last usable step.
  int startIndex = 0, startStep = 0;
  SELSTP(tableView, View<std::int32_t>(list, 1, nstep), startIndex, startStep, 10);
  release(tableBlock, tableReleased);
  release(listBlock, tableReleased);
  // Saves go to the header's next free record: it must not point into the start step nor
  // far past the end of the file.
  if (startIndex > 0 && startStep <= 0 && nextFreeFaults(unit, startIndex) > 0) {
    OPNFIL(0, unit, "FOR003", "KEEP", status);
    errorStop(kStopDamagedDatabase);
  }
  OPNFIL(0, unit, "FOR003", "KEEP", status);

  // 9.-10. Checks of the chosen step.
  if (startIndex <= 0) headerError("Database");
  if (startStep > 0) {
    writeLine(IOUT, "");
    writeLine(IOUT, " ******* ERROR *******");
    writeLine(IOUT, " Inconsistent Step No.!");
    writeLine(IOUT, " Please Go Through Preprocessor to Prepare Data!");
    runStop();
  }

  // 11. The start step on the listing.
  writeFree(IOUT, {});
  writeFree(IOUT, {"Step number is ", startStep});

  // 12.-13. Sizes and version.
  int version = 0;
  DBSIZE("FOR003", startStep, isize, rsize, hsize, version, status);
  if (status != 0) {
    writeFree(IOUT, {"STOP! -- Version check failed."});
    runStop();
  }
  HEAD.words(1) = hsize;
  HEAD.words(2) = isize;
  HEAD.words(3) = rsize;
  if (version < 11000) {
    writeFree(IOUT, {" "});
    writeFree(IOUT, {"Program stopped! -- KALTRO-2D V11.0 does not support"});
    writeFree(IOUT, {" databases generated by V10.2 or earlier preprocessor."});
    writeFree(IOUT, {"Please read the database into V11.0 preprocessor,"});
    writeFree(IOUT, {" generate a new database and restart."});
    runStop();
  }
  // The work arrays are sized from the stored step: a step without data (for example a step
  // numbered 0 that stores nothing) or beyond the array-size limits is refused.
  if (checkStepSizes(isize, rsize, hsize) > 0) errorStop(kStopDamagedDatabase);

  // 14. Work arrays.
  WORK.RWORK = allocate<double>(g_arrays.rwork, rsize);
  WORK.nRWORK = rsize;
  WORK.IWORK = allocate<std::int32_t>(g_arrays.iwork, isize);
  WORK.nIWORK = isize;
  WORK.HWORK = allocate<double>(g_arrays.hwork, static_cast<std::int64_t>(hsize) + 26);
  WORK.nHWORK = static_cast<std::int64_t>(hsize) + 26;
  View<double> RWORK(WORK.RWORK, 1, WORK.nRWORK);
  View<std::int32_t> IWORK(WORK.IWORK, 1, WORK.nIWORK);
  View<double> HWORK(WORK.HWORK, 1, WORK.nHWORK);

  // 15.-17. Start step, timers, directories and control words.
  RDSTRT(RWORK, HWORK, IWORK);
  TIMER(0);
  OBJSET(RWORK, IWORK);
  // The die, press and stop routines index the object rows of the step header.
  if (checkStepHeader(HWORK) > 0) errorStop(kStopDamagedDatabase);

  // Values that must be finite (or finite and positive), the material data that the models
  // divide by, and the limiting strain rates of the plastic objects, are checked once here:
  // a rejected value is listed and the run stops before any step could turn it into NaN in
  // stored data or loop on a zero time step.
  {
    const int values = checkModelValues();
    View<std::int32_t> ELMMAT = iitem(item::ELMMAT);
    const std::int64_t numel = std::min<std::int64_t>(RSCE.NUMEL(), ELMMAT.extent());
    const int materials =
        checkMaterialData(ritem(item::MATREC), RSCE.NMSZLS(), ritem(item::TABDAT),
                          iitem(item::TABDIR), View<std::int32_t>(ELMMAT.data(), 1, numel));
    const int objects = checkLimitingRates(ritem(item::OBJREC), iitem(item::OBJTBL), RSCE.NUMOBJ());
    if (values + materials + objects > 0) errorStop(kStopInvalidValue);
  }

  // The element result record must hold its switched blocks: a shorter row would let the
  // post-step updates write into the neighbouring items.
  {
    const std::int32_t nc = rowLength(item::ELMSTS) == 24 || rowLength(item::ELMSTS) == 6 ? 6 : 4;
    const std::int32_t need = resultRecordWidth(nc), have = rowLength(item::ELMRES);
    if (RSCE.NUMEL() > 0 && have < need) {
      writeFree(IOUT, {" ERROR: the element result record holds", have, "values per element;"});
      writeFree(IOUT,
                {" its switched result blocks need", need, ". Please regenerate the database."});
      errorStop(kStopDamagedDatabase);
    }
  }

  // 18. Object kinds and the elasto-plastic storage.
  std::int32_t epFlag = 0, objWord = 0;
  OBJKND(iitem(item::OBJTBL), RSCE.NUMOBJ(), epFlag, objWord);
  std::int32_t rwfree = ADS2.RPTRTB(item::kRealFreeEntry);
  EPSTOR(epFlag, objWord, rwfree);
  ADS2.RPTRTB(item::kRealFreeEntry) = rwfree;

  // 19. Step scratch arrays.
  const std::int64_t nrscr =
      static_cast<std::int64_t>(ADS2.RPTRTB(item::kRealFreeEntry)) - itemStart(item::NODHSP);
  const std::int64_t niscr = static_cast<std::int64_t>(itemStart(item::NODSMK)) +
                             6LL * RSCE.NUMNP() - itemStart(item::NODORD);
  WORK.ISCR = allocate<std::int32_t>(g_arrays.iscr, niscr);
  WORK.RSCR = allocate<double>(g_arrays.rscr, nrscr);
  WORK.nRSCR = nrscr > 0 ? nrscr : 0;
  WORK.nISCR = niscr > 0 ? niscr : 0;

  // 20.-21. Control files, then the simulation.
  CTLFIL();
  checkSixComponentRows();  // after the switch files, which may set the geometry type
  checkDeformingObjects();
  SIMDRV(RWORK, HWORK, IWORK, View<double>(WORK.RSCR, 1, WORK.nRSCR),
         View<std::int32_t>(WORK.ISCR, 1, WORK.nISCR));

  // 22. Close the units of the run, release the arrays, run stop.
  for (int u : {11, 12, 14}) OPNFIL(0, u, "", "KEEP", status);
  WORK = {};
  releaseArrays();
  STOPRM();
}

}  // namespace kal
