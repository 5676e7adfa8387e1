#include "fem2d/driver/simdrv.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <string>

#include "fem2d/common/blocks.h"
#include "fem2d/common/control_blocks.h"
#include "fem2d/common/database_blocks.h"
#include "fem2d/common/die_blocks.h"
#include "fem2d/common/driver_blocks.h"
#include "fem2d/common/item_values.h"
#include "fem2d/common/items.h"
#include "fem2d/common/run_stop.h"
#include "fem2d/contact/boundary_sizes.h"
#include "fem2d/driver/control_files.h"
#include "fem2d/driver/rve.h"
#include "fem2d/driver/setptr.h"
#include "fem2d/driver/step_loop.h"
#include "fem2d/driver/step_services.h"
#include "fem2d/driver/thermal_run.h"
#include "fem2d/element/object_table.h"
#include "fem2d/element/stress_file.h"
#include "fem2d/iteration/object_kind.h"
#include "fem2d/matpoint/ep_storage.h"
#include "fem2d/matpoint/ip_start.h"
#include "fem2d/optimisation/optimisation.h"
#include "fem2d/solver/solver_words.h"
#include "fem2d/steady/steady_driver.h"
#include "fem2d/thermal/solidification.h"
#include "fem2d/thermal/step_manager.h"
#include "lib2d/format.h"
#include "lib2d/freeread.h"
#include "lib2d/runsvc.h"
#include "lib2d/units.h"
#include "run/job_status.h"

namespace kal {

namespace {

// ----- Run arrays -------------------------------------------------------------------

// A block of n values of type T from RMALLOC (zero-filled; a size below zero counts as
// zero). Without memory the process ends with exit code -1.
template <class T>
struct RunArray {
  T* data = nullptr;
  std::int64_t n = 0;
  RunArray() = default;
  RunArray(const RunArray&) = delete;
  RunArray& operator=(const RunArray&) = delete;
  ~RunArray() { release(); }  // a stop that unwinds (tests) leaves nothing behind
  void allocate(std::int64_t count) {
    release();
    n = std::max<std::int64_t>(count, 0);
    const std::int64_t words = n * static_cast<std::int64_t>(sizeof(T) / 4);
    data = rmBlock<T>(DRAL.base, RMALLOC(words, DRAL.base, DRAL.allocated));
  }
  void release() {
    if (!data) return;
    RFREE(data, n * static_cast<std::int64_t>(sizeof(T) / 4), DRAL.released);
    data = nullptr;
    n = 0;
  }
  View<T> view(std::int64_t ld = 1) const { return View<T>(data, ld, n); }
};

// The induction block lives until the process ends (or a test gives it back).
RunArray<double> inductionBlock;

// ----- Control files ------------------------------------------------------------------

// Opens a control file as an existing file: 0, or the status of the open (a missing file,
// or one that is no regular file, which the unit layer lists).
int openControlStatus(int unit, const char* name) {
  int status = 0;
  OPNFIL(10, unit, name, "OLD", status);
  return status;
}

// Opens a control file whose values have a fallback; false when it cannot be opened.
bool openControl(int unit, const char* name) { return openControlStatus(unit, name) == 0; }

void closeControl(int unit, const char* name) {
  int status = 0;
  OPNFIL(0, unit, name, "KEEP", status);
}

// A value of a control file that would index outside a fixed table.
[[noreturn]] void controlRangeError(const char* file, const char* what) {
  writeFmt(IOUT, "(/,4X,'ERROR in ',A,': ',A)", {file, what});
  stopOnError(kStopInvalidValue);
}

// Opens a control file that is read in full; false when it is absent. A file that is there
// but cannot be opened (a pipe or a device at its name) stops the run as a read error.
bool openFullControl(int unit, const char* name) {
  const int status = openControlStatus(unit, name);
  if (status == 0) return true;
  if (status == ENOENT || status == kStatusFileMissing) return false;
  controlReadError(name);
}

// Skips one record of a file read in full.
void skipRecord(int unit, const char* file) {
  std::string line;
  if (readLine(unit, line) != 0) controlReadError(file);
}

// One integer of a file read in full (unit 99): "DEBUG.INI", "KAL_DEBUG.DAT".
void readDebugWord(const char* file, std::int32_t& word) {
  word = 0;
  if (!openFullControl(99, file)) return;
  int v = 0;
  mustRead(readFree(99, {v}), file);
  word = v;
  closeControl(99, file);
}

// The view words of "KAL_VIEW.DAT".
void readViewFile() {
  const std::int32_t table = IPARTB(5, 1);
  DRVSW.VFINTV = table > 0 ? table : 1;
  DRVSW.VFWRIT = 0;
  if (openControl(40, "KAL_VIEW.DAT")) {
    int v1 = DRVSW.VFINTV, v2 = DRVSW.VFWRIT;
    if (readFree(40, {v1}) == ReadStatus::Ok) {
      DRVSW.VFINTV = v1;
      if (readFree(40, {v2}) == ReadStatus::Ok) DRVSW.VFWRIT = v2;
    }
    closeControl(40, "KAL_VIEW.DAT");
  }
  if (DRVSW.VFINTV < 1) DRVSW.VFINTV = 0;
}

// The gas mode and value of "KAL_GAS.DAT".
void readGasFile() {
  GASW.GASMOD = 0;
  GASW.GASVAL = 0.0;
  if (openControl(40, "KAL_GAS.DAT")) {
    GASW.GASMOD = 1;
    int mode = 1;
    if (readFree(40, {mode}) == ReadStatus::Ok) {
      GASW.GASMOD = mode < 1 ? 0 : mode;
      if (GASW.GASMOD == 2) {
        double value = 0.0;
        if (readFree(40, {value}) == ReadStatus::Ok) GASW.GASVAL = value;
      }
    }
    closeControl(40, "KAL_GAS.DAT");
  }
  if (GASW.GASMOD == 2 && GASW.GASVAL < 0.0) GASW.GASMOD = 0;
  if (OPTIM1.IOPT(1) >= 1) GASW.GASMOD = 0;
}

// The induction switch.
void setInduction() {
  DRVSW.INDSW = 0;
  const std::int32_t heat = HTTM.IHEATK();
  if (heat == 2 || heat == 3) {
    inductionBlock.allocate(2 * static_cast<std::int64_t>(RSCE.NUMEL()));
    DRVSW.INDSW = heat == 2 ? 1 : 0;
    if (openControl(51, "KAL_INDH.DAT")) {
      int v = 0;
      if (readFree(51, {v}) == ReadStatus::Ok) DRVSW.INDSW = v >= 1 ? 1 : 0;
      closeControl(51, "KAL_INDH.DAT");
    }
  } else {
    inductionBlock.allocate(20);
  }
}

// The ALE words and their files.
void readAleFiles() {
  ALEW.NALEST = 0;
  ALEW.ALEOPT = 0;
  ALEW.SSECHK = 0;
  ALEW.SSETOL = 0.05;
  ALEW.SSTTOL = 0.1;
  ALEW.FSDTOL = 0.05;
  if (SMTP.IPRMOD == 3) {
    ALEW.NALEST = 50;
    ALEW.ALEOPT = 2;
  }
  RUNLIM.NODSSW = fileExists("KAL_NODIS_STP.DAT") ? 1 : 0;

  if (SMTP.IPRMOD == 3) {
    if (!openControl(51, "KAL_ALEMACH.DAT")) return;
    ALEW.NALEST = 10;
    [&] {
      int nal = ALEW.NALEST;
      if (readFree(51, {nal}) != ReadStatus::Ok) return;
      ALEW.NALEST = nal < 0 ? 0 : nal;
      double r = 0.0;
      int w = 0;
      if (readFree(51, {r}) != ReadStatus::Ok) return;
      ALEW.SSTTOL = r;
      if (readFree(51, {w}) != ReadStatus::Ok) return;
      ALEW.ALEOPT = w;
      if (readFree(51, {r}) != ReadStatus::Ok) return;
      ALEW.SSETOL = r;
      ALEW.SSECHK = ALEW.SSETOL > 0.0 ? 1 : 0;
      if (readFree(51, {r}) != ReadStatus::Ok) return;
      ALEW.FSDTOL = r;
    }();
    closeControl(51, "KAL_ALEMACH.DAT");
  } else {
    if (!openControl(51, "KAL_ALE.DAT")) return;
    int nal = 0;
    if (readFree(51, {nal}) == ReadStatus::Ok) {
      ALEW.NALEST = nal;
      if (nal > 0) {
        ALEW.ALEOPT = 0;
        SMTP.IPRMOD = 1;
      }
    }
    closeControl(51, "KAL_ALE.DAT");
  }
}

// The arc-length values of "KAL_ARCLEN.DAT".
void readArcLengthFile() {
  constexpr const char* kFile = "KAL_ARCLEN.DAT";
  ARCL.ARCLN = 0;
  ARCL.ARCVAL(1) = 0.0;
  if (!openFullControl(100, kFile)) return;
  ARCL.ARCLN = 1;
  for (int k = 1; k <= 3; ++k) {
    double v = 0.0;
    mustRead(readFree(100, {v}), kFile);
    ARCL.ARCVAL(k) = v;
  }
  closeControl(100, kFile);
  writeFree(IOUT, {"INFO: KAL_ARCLEN.DAT exists, ARCLN=", ARCL.ARCVAL(1)});
  writeFree(IOUT, {"Arc Length method will be deactivated if :"});
  writeFree(IOUT, {"(1) neither force/pressure boundary condition nor"});
  writeFree(IOUT, {"force control movement exists"});
  writeFree(IOUT, {"(2) iteration method is direct iteration "});
}

// One time-table file: the point count, then per point an unused integer, the time, the
// values (one per record) and one unused record. A later file overwrites count and times.
// A history of one point is refused.
enum class TimeColumns { MeanStress, Temperature, Stress, VelocityGradient };

void readTimeTableFile(const char* file, TimeColumns kind) {
  if (!openFullControl(100, file)) return;
  int n = 0;
  mustRead(readFree(100, {n}), file);
  if (n > kMaxTimePoints) controlRangeError(file, "more than 1000 time points");
  TIMTAB.NPTS = n;
  for (int i = 1; i <= n; ++i) {
    int unused = 0;
    mustRead(readFree(100, {unused}), file);
    mustRead(readFree(100, {TIMTAB.TIMES[i - 1]}), file);
    switch (kind) {
      case TimeColumns::MeanStress: mustRead(readFree(100, {TIMTAB.SMEAN[i - 1]}), file); break;
      case TimeColumns::Temperature:
        mustRead(readFree(100, {TIMTAB.TEMP[i - 1]}), file);
        TIMTAB.HASTMP = true;
        break;
      case TimeColumns::Stress:
        for (int c = 1; c <= 4; ++c) mustRead(readFree(100, {TIMTAB.stress(c, i)}), file);
        break;
      case TimeColumns::VelocityGradient:
        for (int c = 1; c <= 9; ++c) mustRead(readFree(100, {TIMTAB.grad(c, i)}), file);
        break;
    }
    skipRecord(100, file);
  }
  closeControl(100, file);
  // The lookups interpolate between two points at least: a single point would leave the
  // looked-up values as they were.
  if (n == 1) controlRangeError(file, "a time history needs at least two time points");
}

// "HYPERELAST.DAT": the hyperelastic object, the model word and its coefficients.
void readHyperelasticFile() {
  constexpr const char* kFile = "HYPERELAST.DAT";
  HYPR.IHYPER = 0;
  if (!openFullControl(162, kFile)) return;
  writeFree(IOUT, {"Hyperelastic object is found"});
  HYPR.IHYPER = 1;
  int k = 0;
  mustRead(readFree(162, {k}), kFile);
  const int lastObject = std::min<int>(RSCE.NUMOBJ(), HyprBlock::kMaxObjects);
  if (k < 1 || k > lastObject || static_cast<std::size_t>(k) > OBJFLG.hyp.size())
    controlRangeError(kFile, "object number outside the objects of the model");
  OBJFLG.hyp[static_cast<std::size_t>(k - 1)] = 1;
  int model = 0, m = 0;
  mustRead(readFree(162, {model, m}), kFile);
  HYPR.HYPMDL = model;
  if (m < 0 || m > HyprBlock::kMaxCoefficients)
    controlRangeError(kFile, "more than 7 coefficients");
  HYPR.NHYPCF = m;
  double* c = HYPR.HYPCOF.data();
  ReadStatus st = ReadStatus::Ok;
  switch (m) {
    case 1: st = readFree(162, {c[0]}); break;
    case 2: st = readFree(162, {c[0], c[1]}); break;
    case 3: st = readFree(162, {c[0], c[1], c[2]}); break;
    case 4: st = readFree(162, {c[0], c[1], c[2], c[3]}); break;
    case 5: st = readFree(162, {c[0], c[1], c[2], c[3], c[4]}); break;
    case 6: st = readFree(162, {c[0], c[1], c[2], c[3], c[4], c[5]}); break;
    case 7: st = readFree(162, {c[0], c[1], c[2], c[3], c[4], c[5], c[6]}); break;
    default: break;
  }
  mustRead(st, kFile);
  closeControl(162, kFile);
}

}  // namespace

void releaseInductionBlock() { inductionBlock.release(); }

SimRoute simRoute(std::int32_t IRUNTP, std::int32_t IOBKND, std::int32_t IPRMOD,
                  std::int32_t NALEST) {
  if (IRUNTP == 1 || IRUNTP == 3) {
    return IOBKND >= 1 && IOBKND <= 3 ? SimRoute::StepLoop : SimRoute::NoStep;
  }
  return IPRMOD == 3 && NALEST < 1 ? SimRoute::SteadyState : SimRoute::Thermal;
}

void SIMDRV(View<double> RWORK, View<double> HWORK, View<std::int32_t> IWORK, View<double> RSCR,
            View<std::int32_t> ISCR) {
  DRAL.allocated = 0;
  DRAL.released = 0;

  // 1. The job is running.
  int result = 0;
  report_job_status("Running", 7, result);

  // 2. Debug word.
  readDebugWord("DEBUG.INI", DBGW.IDEBUG);

  const std::int64_t numnp = RSCE.NUMNP(), numel = RSCE.NUMEL();
  const std::int64_t r7 = RSCE.words(7);
  View<std::int32_t> RUNCTI = intItemIn(IWORK, item::RUNCTI);
  View<std::int32_t> OBJTBL = intItemIn(IWORK, item::OBJTBL);
  View<double> BNDRY = realItemIn(RWORK, item::BNDRY);

  // 3. Stress components, run integer arrays and the node block.
  std::int32_t nstr = 0;
  NSTRCP(nstr);
  RunArray<std::int32_t> runA, runB, nodeBlock;
  runA.allocate(14 * r7);
  runB.allocate(5 * numnp);
  nodeBlock.allocate(10 * numnp);

  // 4. Words of the velocity iterations; no object is hyperelastic yet.
  DRVSW.IVCTRL = 2;
  SOLD.UNSYMF = 0;
  RUNCTI(21) = 0;
  const std::int32_t numobj = std::max<std::int32_t>(RSCE.NUMOBJ(), 0);
  OBJFLG.hyp.assign(static_cast<std::size_t>(numobj), 0);
  if (OBJFLG.rgd.size() != OBJFLG.hyp.size()) OBJFLG.rgd.assign(OBJFLG.hyp.size(), 0);

  // 5. Elasto-plastic objects; the real step scratch array starts at zero.
  std::int32_t epflag = 0, objword = 0;
  OBJKND(OBJTBL, RSCE.NUMOBJ(), epflag, objword);
  std::fill(RSCR.data(), RSCR.data() + RSCR.extent(), 0.0);

  // 6. Initial stresses.
  DRVSW.ISTRIN = 0;
  if (fileExists("KAL_STRINT.DAT")) {
    writeFree(IOUT, {"INFO: KAL_STRINT.DAT exists .."});
    DRVSW.ISTRIN = 1;
  }

  // 7. Integration-point start values.
  if (epflag == 1) {
    View<double> ipsig = RSCR.tail(itemStart(item::IPSTRS), 1);
    View<double> ep1 = RSCR.tail(EPSTRG.words(1), 1);
    View<double> ep7 = RSCR.tail(EPSTRG.words(7), 1);
    IPFILL(ipsig, ep1, ep7, realItemIn(RWORK, item::ELMSTS), realItemIn(RWORK, item::EFEPS),
           realItemIn(RWORK, item::ELTNS), nstr);
    if (DRVSW.ISTRIN == 1) RDSTRS(ipsig, ep1, ep7, OBJTBL, DBIS.StepNo());
  }

  // 8. Integer scratch item 69: five words per node behind item 68.
  itemStart(item::NODSSW) = itemStart(item::NODSMK) + static_cast<std::int32_t>(numnp);
  ADS1.IPTRTB(item::kIntFreeEntry) = itemStart(item::NODSSW) + static_cast<std::int32_t>(5 * numnp);

  // 9. Debug code.
  readDebugWord("KAL_DEBUG.DAT", DBGW.IDBGCD);

  // 10. Solver choice and solidification data.
  MPSSET();
  RDSOLD();
  if (SMTP.IPRMOD == 3) RCWRDS.IBCWRD = 0;

  // 11. Run real array C.
  RunArray<double> runC;
  runC.allocate(4 * r7);

  // 12. View factors.
  readViewFile();

  // 13. Optimisation.
  std::int32_t w1 = 0, w2 = 0, ndesign = 0;
  OPTCHK(w1, w2, ndesign);
  RunArray<double> design, objrec;
  if (OPTIM1.IOPT(1) < 1) {
    design.allocate(1);
    objrec.allocate(19);
  } else {
    design.allocate(ndesign);
    objrec.allocate(19 * numel);
    OPTRD(OBJTBL, intItemIn(IWORK, item::TABDIR), realItemIn(RWORK, item::IFPAIR),
          realItemIn(RWORK, item::BCWIN), realItemIn(RWORK, item::OBJREC), design.view(), w1, w2,
          ndesign);
  }

  // 14. Trapped gas.
  readGasFile();
  if (GASW.GASMOD >= 1) {
    writeLine(IOUT, " KAL_GAS.DAT file detected ...");
    writeLine(IOUT, " Air or oil/lube trap computations are enabled");
  }
  const std::int64_t pockets = GASW.GASMOD >= 1 ? r7 : 1;
  RunArray<double> gasReal;
  RunArray<std::int32_t> gasInt;
  gasReal.allocate(6 * pockets);
  gasInt.allocate(4 * pockets);

  // 15. Induction heating.
  setInduction();

  // 16.-18. ALE words and files.
  readAleFiles();

  // 19. Arc length.
  readArcLengthFile();

  // 20. Time table.
  TIMTAB.NPTS = 0;
  TIMTAB.HASTMP = false;
  readTimeTableFile("stress_mean.txt", TimeColumns::MeanStress);
  readTimeTableFile("temp_mean.txt", TimeColumns::Temperature);
  readTimeTableFile("stress.txt", TimeColumns::Stress);
  readTimeTableFile("VELGRD.txt", TimeColumns::VelocityGradient);
  if (TIMTAB.NPTS > 0) {
    RVESET(realItemIn(RWORK, item::OBJREC), OBJTBL, BNDRY, intItemIn(IWORK, item::BNDNOD),
           intItemIn(IWORK, item::NODCOD), realItemIn(RWORK, item::RZ));
  }

  // 21. Hyperelastic objects.
  readHyperelasticFile();

  // 22. Per-element positions.
  SETOFS(IWORK);

  // 23. Route.
  const SimRoute route = simRoute(SMTP.IRUNTP, SOLD.IOBKND, SMTP.IPRMOD, ALEW.NALEST);
  if (route == SimRoute::StepLoop || route == SimRoute::NoStep) {
    DRVSW.ISYNC = 0;
    if (fileExists("KAL_SYN.DAT")) {
      DRVSW.ISYNC = 1;
      writeFree(IOUT, {"*** INFO: SYNCHRONIZED VERSION"});
    }
    DRVSW.ICNVAR = 0;
    DRVSW.ICNVR2 = 0;
    if (fileExists("KAL_RAT.DAT")) DRVSW.ICNVAR = 10;
    if (route == SimRoute::StepLoop) {
      STPMGR(RWORK, HWORK, IWORK, BNDRY, nodeBlock.view(), RSCR, ISCR, runA.view(), runB.view(),
             objrec.view(), design.view(), runC.view(), GASW.GASMOD, gasInt.view(), gasReal.view(),
             inductionBlock.view());
    }
    nodeBlock.release();
  } else {
    std::int32_t b1 = 0, b2 = 0;
    BNDSIZ(BNDRY, RSCE.NUMBDY(), b1, b2);
    RunArray<std::int32_t> bnd1, bnd2;
    bnd1.allocate(4 * static_cast<std::int64_t>(b1));
    bnd2.allocate(7 * static_cast<std::int64_t>(b2));
    std::int32_t scratch = 0;
    installThermalRunHooks(RWORK, HWORK, IWORK, BNDRY, design.view(), runA.view());
    if (route == SimRoute::SteadyState) {
      SteadyRun steady;
      SSTDRV(RWORK, HWORK, IWORK, nodeBlock.view(), bnd1.view(), bnd2.view(), RSCR, ISCR,
             runA.view(), runB.view(), objrec.view(), design.view(), runC.view(), scratch,
             gasInt.view(), gasReal.view(), steady);
    } else {
      HITMGR(RWORK, HWORK, IWORK, nodeBlock.view(), bnd1.view(), bnd2.view(), RSCR, ISCR,
             runA.view(), runB.view(), objrec.view(), design.view(), runC.view(), scratch,
             gasInt.view(), gasReal.view(), inductionBlock.view());
    }
    bnd1.release();
    bnd2.release();
    nodeBlock.release();
    OBJEVL(RWORK, IWORK, design.view(), intItemIn(IWORK, item::ELMCON), runA.view());
  }

  // Release of the run arrays.
  runA.release();
  runB.release();
  runC.release();
  design.release();
  objrec.release();
  gasReal.release();
  gasInt.release();
}

void COLMNX(const double* A, std::int32_t ld, double& amin, double& amax, std::int32_t n,
            std::int32_t col) {
  amin = 10000.0;
  amax = -10000.0;
  auto value = [&](std::int64_t i) {
    const double* row = A + (i - 1) * static_cast<std::int64_t>(ld);
    if (col != 0) return row[col - 1];
    if (ld == 2) return std::sqrt(row[0] * row[0] + row[1] * row[1]);
    return row[0];
  };
  for (std::int64_t i = 1; i <= n; ++i) {
    const double v = value(i);
    if (v > amax) amax = v;
    if (v < amin) amin = v;
  }
}

}  // namespace kal
