#include "fem2d/driver/step_setup.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "fem2d/common/blocks.h"
#include "fem2d/common/control_blocks.h"
#include "fem2d/common/database_blocks.h"
#include "fem2d/common/die_blocks.h"
#include "fem2d/common/die_words.h"
#include "fem2d/common/driver_blocks.h"
#include "fem2d/common/item_values.h"
#include "fem2d/common/items.h"
#include "fem2d/common/plasticity_blocks.h"
#include "fem2d/common/remesh_blocks.h"
#include "fem2d/common/run_stop.h"
#include "fem2d/contact/boundary_sizes.h"
#include "fem2d/contact/oscillation.h"
#include "fem2d/contact/trapped_pockets.h"
#include "fem2d/dies/blocks.h"
#include "fem2d/dies/press_controls.h"
#include "fem2d/dies/spring_dies.h"
#include "fem2d/driver/ip_values.h"
#include "fem2d/driver/model_checks.h"
#include "fem2d/driver/object_setup.h"
#include "fem2d/driver/rolling.h"
#include "fem2d/driver/step_completion.h"
#include "fem2d/driver/step_services.h"
#include "fem2d/driver/step_start.h"
#include "fem2d/driver/switch_files.h"
#include "fem2d/element/element_means.h"
#include "fem2d/element/initial_stress.h"
#include "fem2d/element/state_update.h"
#include "fem2d/iteration/damping.h"
#include "fem2d/material/material_record.h"
#include "fem2d/optimisation/optimisation.h"
#include "fem2d/thermal/induction_step.h"
#include "lib2d/format.h"
#include "lib2d/freeread.h"
#include "lib2d/units.h"
#include "pre2d3d/database.h"

namespace kal {

namespace {

constexpr int kProbeUnit = 15;
constexpr int kFloatUnit = 25;
constexpr int kDtsubUnit = 31;

View<double> ownReals(StepArrays& A, std::int64_t n, std::int64_t ld = 1) {
  if (n < 1) n = 1;
  A.ownedReals.emplace_back(static_cast<std::size_t>(n), 0.0);
  return View<double>(A.ownedReals.back().data(), ld, n);
}

View<std::int32_t> ownInts(StepArrays& A, std::int64_t n, std::int64_t ld = 1) {
  if (n < 1) n = 1;
  A.ownedInts.emplace_back(static_cast<std::size_t>(n), 0);
  return View<std::int32_t>(A.ownedInts.back().data(), ld, n);
}

// The view of the RWORK positions of an ADS3 item (empty when the item is not stored).
View<double> ads3Item(View<double> RWORK, int w) {
  const std::int32_t pos = ADS3.words(w);
  if (pos < 1 || pos > RWORK.extent()) return View<double>();
  return RWORK.tail(pos, ADS3.rowLengths(w) > 0 ? ADS3.rowLengths(w) : 1);
}

void releaseView(StepArrays& A, View<double>& v) {
  for (auto& o : A.ownedReals)
    if (!o.empty() && o.data() == v.data()) std::vector<double>().swap(o);
  v = View<double>();
}

void releaseView(StepArrays& A, View<std::int32_t>& v) {
  for (auto& o : A.ownedInts)
    if (!o.empty() && o.data() == v.data()) std::vector<std::int32_t>().swap(o);
  v = View<std::int32_t>();
}

[[noreturn]] void modelError(std::initializer_list<FmtArg> line) {
  writeFree(IOUT, line);
  stopUnsupported();
}

void readFloatFile() {
  for (int k = 1; k <= LoopSwitchBlock::kFloatObjects; ++k) LPSW.IFLOAT(k) = 0;
  int status = 0;
  OPNFIL(1, kFloatUnit, "FLOAT.DAT", "OLD ", status);
  if (status != 0) return;
  auto fail = [&](std::string_view text) {
    writeFree(IOUT, {text});
    OPNFIL(0, kFloatUnit, "", "KEEP", status);
    STOPC.ISTOP = 6;
    STOPRM();
  };
  std::int32_t n = 0;
  if (readFree(kFloatUnit, {n}) != ReadStatus::Ok) fail("*ERROR: FLOAT.DAT cannot be read");
  for (std::int32_t i = 1; i <= n; ++i) {
    std::int32_t k = 0, v = 0;
    if (readFree(kFloatUnit, {k, v}) != ReadStatus::Ok) fail("*ERROR: FLOAT.DAT cannot be read");
    if (k < 1 || k > LoopSwitchBlock::kFloatObjects || k > RSCE.NUMOBJ())
      fail("*ERROR: FLOAT.DAT names an object that is not in the model");
    LPSW.IFLOAT(k) = v;
    writeFmt(IOUT, "(/,'OBJECT  ','\"',I4,'  ','\"','  IS FLOATING.',/)", {k});
  }
  OPNFIL(0, kFloatUnit, "", "KEEP", status);
}

}  // namespace

void giveBackWorkBlocks(StepArrays& A, WorkBlocks which) {
  releaseView(A, A.SEFOLD);
  releaseView(A, A.URZOLD);
  if (which == WorkBlocks::All) {
    releaseView(A, A.CNTBK1);
    releaseView(A, A.CNTBK2);
    releaseView(A, A.CNTBK3);
    releaseView(A, A.ELMBLK);
  }
}

void RDDTSB(double& w) {
  int status = 0;
  OPNFIL(1, kDtsubUnit, "DTSUB.DAT", "OLD ", status);
  if (status == 0) {
    writeFree(IOUT, {"INFO: DTSUB IS SET TO 1 "});
    w = 1.0;
  }
  OPNFIL(0, kDtsubUnit, "", "KEEP", status);
}

namespace {

std::int64_t nodalDofs() { return rowLength(item::URZ) > 0 ? rowLength(item::URZ) : 2; }

View<double> objectRecords() {
  return ritem(item::OBJREC).tail(1, rowLength(item::OBJREC) > 0 ? rowLength(item::OBJREC) : 1);
}

View<double> pairRecords() {
  return ritem(item::IFPAIR).tail(1, rowLength(item::IFPAIR) > 0 ? rowLength(item::IFPAIR) : 1);
}

// The step arrays with their start values, and the integration-point start values.
void createStepArrays(StepArrays& A) {
  const std::int64_t numel = RSCE.NUMEL(), numnp = RSCE.NUMNP();
  NSTRCP(STPLP.NSTR);
  CNTDV4(STPLP.NCDV4);
  const std::int32_t nstr = STPLP.NSTR, ncdv4 = STPLP.NCDV4;
  const std::int32_t nsts = rowLength(item::ELMSTS) > 0 ? rowLength(item::ELMSTS) : 16;
  // Values per element of ELMSNP: the stress components for each of run-control words 54
  // to 57 that is 1, one value for each of words 58 and 59 that is 1.
  std::int32_t nsnap = 0;
  for (int w = 54; w <= 57; ++w)
    if (ADS2.FEATUR(w - 52) == 1) nsnap += nstr;
  for (int w = 58; w <= 59; ++w)
    if (ADS2.FEATUR(w - 52) == 1) nsnap += 1;
  STPLP.NSNAP = nsnap;
  A.ELMSNP = ownReals(A, nsnap > 0 ? nsnap * numel : 1, nsnap > 0 ? nsnap : 1);
  A.EFEPS_OLD = ownReals(A, numel);
  A.SA_ND4 = ownInts(A, numnp);
  A.SA_IP1 = ownReals(A, 4 * numel, 4);
  A.SA_IP2 = ownReals(A, 4 * numel, 4);
  A.SA_IPC = ownReals(A, static_cast<std::int64_t>(ncdv4) * 4 * numel, ncdv4 > 0 ? ncdv4 : 1);
  A.SA_ND1 = ownReals(A, numnp);
  A.SA_ND2 = ownReals(A, numnp);
  A.SA_NDC = ownReals(A, static_cast<std::int64_t>(ncdv4) * numnp, ncdv4 > 0 ? ncdv4 : 1);
  A.SA_NDS = ownReals(A, static_cast<std::int64_t>(nsts) * numnp, nsts);
  A.SA_ND3 = ownReals(A, numnp);
  A.SA_EL2 = ownReals(A, 2 * numel, 2);
  A.SA_IPI = ownInts(A, 4 * numel, 4);
  A.SA_ELS = ownReals(A, nstr * numel, nstr);
  A.SA_IPS1 = ownReals(A, 4LL * nstr * numel, nstr);
  A.SA_IPS2 = ownReals(A, 4LL * nstr * numel, nstr);

  View<double> ipsig = itemStart(item::IPSTRS) >= 1 && itemStart(item::IPSTRS) <= A.RSCR.extent()
                           ? A.RSCR.tail(itemStart(item::IPSTRS), 1)
                           : View<double>();
  IPINIT(A.SA_IP2, ritem(item::EFEPS), ads3Item(A.RWORK, 1), A.SA_IPC, ritem(item::DAMAGE),
         ads3Item(A.RWORK, 2), ipsig, ritem(item::ELMSTS), ads3Item(A.RWORK, 3),
         iitem(item::ELMCON), iitem(item::OBJTBL), A.SA_ND4, A.SA_ND1, ncdv4);
}

// The previous run's stop report: its remesh list and the remesh-repeat flag, with the step
// table of the database (opened here when the database unit is not open).
void takeOldStopReport() {
  const int unit = IODV.IDB();
  const bool wasOpen = unitConnected(unit);
  int status = 0;
  if (!wasOpen) OPNFIL(4, unit, "FOR003", "OLD ", status);
  if (status != 0) return;
  const int nstep = HEAD.NSTEP() > 0 ? HEAD.NSTEP() : 0;
  std::vector<std::int32_t> table(static_cast<std::size_t>(nstep) * 10 + 10, 0);
  View<std::int32_t> tv(table.data(), 10, static_cast<std::int64_t>(nstep) * 10);
  int index = 0, stepNo = 0, hsize = 0, rsize = 0, count = nstep;
  DBOPER(unit, 1, index, stepNo, hsize, View<double>(), count, tv, rsize, View<double>(), status);
  int position = 1;
  for (int i = 1; i <= nstep; ++i)
    if (tv(2, i) == DBIS.StepNo()) position = i;
  int meshChanged = 0, previous = 0;
  RDRMSC(tv, position, RMSC.IRMFLG, meshChanged, previous);
  if (!wasOpen) OPNFIL(0, unit, "", "KEEP", status);
}

// The loop's own switch files: "RIGID.DAT" (unit 98 stays open), "CNSI.DAT" and
// "KAL_EFRATEON.DAT".
void readLoopSwitchFiles() {
  int status = 0;
  LPSW.IRIGID = 0;
  OPNFIL(2, kRigidUnit, "RIGID.DAT", "OLD ", status);
  if (status == 0) {
    writeLine(IOUT, "");
    writeLine(IOUT, " RIGID.DAT was found in the working directory");
    LPSW.IRIGID = 1;
  }
  LPSW.ICONSI = 1;
  OPNFIL(1, kProbeUnit, "CNSI.DAT", "OLD ", status);
  if (status == 0) {
    LPSW.ICONSI = 0;
    writeLine(IOUT, "");
    writeLine(IOUT, " Info: Consistency treatment is suppressed.");
    OPNFIL(0, kProbeUnit, "", "KEEP", status);
  }
  // The run words of the elasto-plastic returns: consistency switch, directional thermal
  // expansion and the kinematic hardening of "KAL_CGAMMA.DAT" (read by RDSWCH before).
  EPRUN.CNSFLG = LPSW.ICONSI;
  for (int i = 1; i <= 3; ++i) EPRUN.EXPFAC(i) = SWCH.DIRTHM(i);
  EPRUN.CKIN = SWCH.CKINHD;
  EPRUN.GKIN = SWCH.GKINHD;
  EPRUN.BKIN = SWCH.BKINHD;
  LPSW.EFRATE_ON = 0;
  OPNFIL(1, kProbeUnit, "KAL_EFRATEON.DAT", "OLD ", status);
  if (status == 0) {
    LPSW.EFRATE_ON = 1;
    writeFree(IOUT, {" Info: EFRATE_ON = ", LPSW.EFRATE_ON});
    OPNFIL(0, kProbeUnit, "", "KEEP", status);
  }
}

// The values kept from the run start (primary-die stroke and time for the remesh
// criteria, the start option stored with every step, the steps this run may take), the
// cleared dwell flags, the sub-step word, the node flags and the oscillation records.
void keepRunStartValues(StepArrays& A) {
  const std::int32_t die = DBIS.IPRDIE();
  LPSW.STKRUN = die >= 1 && die <= RSCE.NUMBDY()
                    ? std::hypot(A.BNDRY(dw::dispX, die), A.BNDRY(dw::dispY, die))
                    : 0.0;
  LPSW.TIMRUN = ADS2.TIMNOW;
  DIES.DWLSTA = 0;
  STPTM.IDWLND = 0;
  LPSW.ISTRT0 = SOLD.ISTRTO;
  STPLP.NSTPRN = DBIS.NSTPLF();
  RDDTSB(STEP.DTSUB());
  View<std::int32_t> flags = iitem(item::NODSMK);
  for (std::int64_t n = 1; n <= RSCE.NUMNP() && n <= flags.extent(); ++n) flags(n) = 0;
  OSCUPD(1, A.OSCREC);
}

// The start-step number: the run-start step word keeps its sign; the loop counts from
// |StepNo|, and from 1 for a start step 0.
void prepareStartStepNumber() {
  STOPC.ISTPST = DBIS.StepNo();
  DBIS.StepNo() = std::abs(DBIS.StepNo());
  if (DBIS.StepNo() == 0) DBIS.StepNo() = 1;
  STPTM.ISTPS0 = DBIS.StepNo();
  STPTM.NSTPL0 = DBIS.NSTPLF();
}

// The effective stresses of the start step (from the element means of the integration-point
// stresses when run-control word 62 is 3) into item 33 and SEFOLD; the effective strain
// rates into EFEPS_OLD; the block of the step-start velocities.
void startStepStresses(StepArrays& A) {
  const std::int64_t numel = RSCE.NUMEL();
  const std::int32_t nstr = STPLP.NSTR;
  const std::int32_t nsts = rowLength(item::ELMSTS) > 0 ? rowLength(item::ELMSTS) : 16;
  View<double> efs = ritem(item::EFSTRS);
  if (ADS2.FEATUR(10) == 3) {
    ELMAVG(ritem(item::ELMSTS).data(), A.SA_ELS.data(), static_cast<std::int32_t>(numel), nstr);
    EFFSTR(A.SA_ELS.data(), efs.data(), static_cast<std::int32_t>(numel), nstr);
  } else {
    EFFSTR(ritem(item::ELMSTS).data(), efs.data(), static_cast<std::int32_t>(numel), nsts);
  }
  View<double> eps = ritem(item::EPSRAT);
  for (std::int64_t e = 1; e <= numel; ++e) {
    A.SEFOLD(e) = efs(e);
    A.EFEPS_OLD(e) = eps(e);
  }
  A.URZOLD = ownReals(A, RSCE.NUMNP() * nodalDofs(), nodalDofs());
}

// Damping, induction objects, the elastic-only test and the material list; the reference
// time step; the steps of the machining mode and the steady-state iteration number.
void prepareModelWords(StepArrays& A) {
  View<std::int32_t> OBJTBL = iitem(item::OBJTBL);
  DMPSET(OBJTBL, ritem(item::RZ), iitem(item::ELMCON), ritem(item::NODTMP));
  INDOBJ(A.INDBLK);
  ELACHK(OBJTBL);
  MSZCHK(ritem(item::MATREC).tail(1, rowLength(item::MATREC) > 0 ? rowLength(item::MATREC) : 1));
  STEP.DTREF = STEP.DTMAX();
  if (SMTP.IPRMOD == 3 && ALEW.NALEST <= 0) STPLP.NSTPRN = 100;
  STPTM.ISSITR = 0;
}

// The switch files of the deformation solution and the model checks; a model combination
// the engine does not support stops the run.
void checkModel(StepArrays& A) {
  RDSWCH();
  INCDSP();
  std::int32_t porous = 0, gps = 0;
  MODCHK(iitem(item::OBJTBL), pairRecords(), A.BNDRY, objectRecords(), RSCE.NUMBDY(), DITR.IFULDI,
         porous, gps);
  if (GETP.IGEOTP == 4 && porous != 0)
    modelError({"***ERROR: Plane stress is not supported with Porous object type"});
  if (gps == 1)
    modelError({"***ERROR: Generalized Plane strain ", "with Pressure is not supported"});
  if (gps == 10)
    modelError({"***ERROR: Generalized Plane strain with Rate is not supported ",
                " with Elastic object type"});
  if (gps == 11)
    modelError(
        {"***ERROR: Generalized Plane strain with Rate is not supported ", " with EP object type"});
  if (gps == 12)
    modelError({"***ERROR: Generalized Plane strain with Rate is not supported ",
                " with Porous object type"});
}

// The floating objects of "FLOAT.DAT" and the unit of "IWOUT.DAT" (left open); the friction
// file, the contact blocks and the direct-iteration check of the nodal codes.
void prepareContact(StepArrays& A) {
  readFloatFile();
  int status = 0;
  OPNFIL(1, kIwoutUnit, "IWOUT.DAT", "UNKNOWN", status);
  RDFRC6(pairRecords());
  std::int32_t nb1 = 0, nb2 = 0;
  BNDSIZ(A.BNDRY, RSCE.NUMBDY(), nb1, nb2);
  A.CNTBK1 = ownInts(A, 4LL * nb1, 4);
  A.CNTBK2 = ownInts(A, 7LL * nb2, 7);
  A.CNTBK3 = ownReals(A, 2LL * nb2, 2);
  A.RELCNT = ownInts(A, std::max<std::int64_t>(RSCE.NUMNP(), 1));
  if (DITR.IFULDI == 1)
    DIRCHK(A.BNDRY, iitem(item::NODCOD).tail(1, nodalDofs()), iitem(item::SEGCOD),
           iitem(item::OBJTBL));
}

// The spring check; the element block and the volume arrays with their start values; the
// stroke of the criterion die.
void prepareVolumes(StepArrays& A) {
  const std::int64_t numel = RSCE.NUMEL();
  {
    SpringArrays sa;
    sa.BNDRY = A.BNDRY, sa.BDYPAR = ritem(item::IFPAIR), sa.CRVENT = ritem(item::CRVENT);
    sa.OBJHDR = objectHeaderRows(A.HWORK), sa.OBJTBL = iitem(item::OBJTBL);
    sa.TABDAT = ritem(item::TABDAT), sa.TABDIR = iitem(item::TABDIR);
    sa.NUMBDY = RSCE.NUMBDY(), sa.NDOF = nodalDofs();
    SPRCHK(sa);
  }
  A.ELMBLK = ownReals(A, numel);
  A.SA_EL3 = ownReals(A, numel);
  A.SA_EL4 = ownReals(A, numel);
  std::vector<std::int32_t> deforming(static_cast<std::size_t>(numel > 0 ? numel : 1), 0);
  VOLCOR(ritem(item::RZ), iitem(item::OBJTBL), iitem(item::ELMCON), objectRecords(),
         ritem(item::EPSRAT),
         View<std::int32_t>(deforming.data(), 1, static_cast<std::int64_t>(deforming.size())), 1,
         A.SA_EL4);
  STKUPD(ritem(item::RUNCTR), ritem(item::TMRSTA), iitem(item::RUNCTI), iitem(item::RUNTXT),
         A.BNDRY);
}

// The hammer efficiency and the stop criteria before the first step; a criterion met
// already ends the run.
void checkStopCriteriaAtStart(StepArrays& A) {
  std::int32_t flag = 0;
  DIES.CUREFF = 0.0;
  HAMEFF(A.BNDRY, flag, ritem(item::TABDAT), iitem(item::TABDIR));
  if (flag == 1) LPSW.ITSCOD = 5;
  std::int32_t stop = 0;
  stopCriteria(A, 1, stop);
  if (stop != 0) STOPRM();
}

// The 2.5D rolling set-up; an unsupported object type, a pass without a roll that touches
// the plate, or step-header rows too short for the rolling force and torque and no room to
// widen them stop the run.
void setUpRolling(StepArrays& A) {
  std::int32_t rollError = 0;
  ROL25S(STPLP.NSTPRN, rollError);
  if (rollError != 0) {
    writeFree(IOUT, {"*2.5D ROLLING ERROR ; Not supported ", "Object types"});
    STOPC.ISTOP = 5;
    STOPRM();
  }
  if (GETP.IROL25() <= 0) return;
  if (!widenHeaderRows(A.HWORK)) {
    writeFree(IOUT, {"*2.5D ROLLING INPUT ERROR"});
    writeFree(IOUT, {"Step-header object rows hold fewer than", kHeaderTorqueSum, "values"});
    STOPC.ISTOP = 5;
    STOPRM();
  }
  ROL25P();
  ROL25D();
  if (ROLMOD.ICROLL == 0) {
    writeFree(IOUT, {"*2.5D ROLLING INPUT ERROR"});
    STOPC.ISTOP = 5;
    STOPRM();
  }
  ROL25N(0);
}

}  // namespace

// The gas data of the run: the lubricant's bulk modulus, and the step whose pocket file the
// first step may read back (the step the run starts from).
void startTrappedGas() {
  GASBLK = GasBlock{};
  GASBLK.BLKMOD = GASW.GASVAL;
  GASBLK.startStep = STPTM.ISTPS0 - 1;
}

void setUpStepLoop(StepArrays& A) {
  createStepArrays(A);
  takeOldStopReport();
  A.SEFOLD = ownReals(A, RSCE.NUMEL());
  readLoopSwitchFiles();
  keepRunStartValues(A);
  prepareStartStepNumber();
  startStepStresses(A);
  prepareModelWords(A);
  checkModel(A);
  prepareContact(A);
  prepareVolumes(A);
  checkStopCriteriaAtStart(A);
  setUpRolling(A);
  startTrappedGas();
  STPLP.ISTEPR = 1;  // the loop limit is NSTPRN as it stands now
}

void trappedGasPass(StepArrays& A, std::int32_t geometryStep) {
  if (A.GASCNT < 1) return;
  GASINI(pocketModel(A), STPLP.ISTEPR, A.GASCNT, geometryStep);
}

void endOfRun(StepArrays& A) {
  // A machining run that reached its steady state has said so (and keeps its work blocks).
  if (!A.steady.converged) {
    writeFmt(IOUT,
             "(//,'******Message*******',/,' Simulation is completed and stopped at the user "
             "specified time step')");
    giveBackWorkBlocks(A, WorkBlocks::All);
    releaseView(A, A.SA_EL3);
    releaseView(A, A.SA_EL4);
  }
  A.velocitySolver.reset();  // the systems are solved no more
  A.temperatureSolver.reset();
  OBJEVL(A.RWORK, A.IWORK, A.DESIGN, iitem(item::ELMCON), A.RUNA);
  trappedGasPass(A, DBIS.StepNo() - 1);  // after the last step: StepNo is one ahead
  // ELMSNP and EFEPS_OLD stay with the loop's storage; the other step arrays go now.
  for (View<double>* v : {&A.SA_IP1, &A.SA_IP2, &A.SA_IPC, &A.SA_ND1, &A.SA_ND2, &A.SA_NDC,
                          &A.SA_NDS, &A.SA_ND3, &A.SA_EL2, &A.SA_ELS, &A.SA_IPS1, &A.SA_IPS2})
    releaseView(A, *v);
  releaseView(A, A.SA_ND4);
  releaseView(A, A.SA_IPI);
}

}  // namespace kal
