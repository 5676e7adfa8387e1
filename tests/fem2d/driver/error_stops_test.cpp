// Every stop on a model or input error that the engine binary cannot reach from a database
// and control files, walked as one table: each routine is called on the bad input with the
// process end turned into an exception, and the end must be the run's error stop (exit
// code 0, the stop report with the error state and its code, the job status "Failed"),
// never a plain process end that leaves no report and reads as a finished run.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "fem2d/boundary/edge_kernels.h"
#include "fem2d/common/blocks.h"
#include "fem2d/common/die_words.h"
#include "fem2d/common/items.h"
#include "fem2d/common/object_table.h"
#include "fem2d/common/remesh_blocks.h"
#include "fem2d/common/run_stop.h"
#include "fem2d/common/solver_blocks.h"
#include "fem2d/dies/die_record.h"
#include "fem2d/dies/press_updates.h"
#include "fem2d/dies/spring_dies.h"
#include "fem2d/element/initial_stress.h"
#include "fem2d/element/state_update.h"
#include "fem2d/material/blocks.h"
#include "fem2d/material/flow_stress.h"
#include "fem2d/matpoint/ep_storage.h"
#include "fem2d/solver/mumps.h"
#include "fem2d/solver/skyline.h"
#include "fem2d/solver/solver_instance.h"
#include "fem2d/solver/solver_words.h"
#include "fem2d/solver/sparse_driver.h"
#include "fem2d/solver/unsymmetric.h"
#include "fem2d/thermal/blocks.h"
#include "fem2d/thermal/edge_integration.h"
#include "fem2d/thermal/geometry_update.h"
#include "fem2d/thermal/mesh_checks.h"
#include "lib2d/process.h"
#include "tests/fem2d/driver/die_test_support.h"
#include "tests/support/item_run.h"
#include "tests/support/stop_capture.h"

namespace kal::test {
namespace {

constexpr const char* kStatusFile = "KALTRO_RUNNING_JOB_STATUS.TXT";

std::string firstRecord(int state, int code) {
  char text[32];
  std::snprintf(text, sizeof text, "%7d%7d\n", state, code);
  return text;
}

// Caps the address space of the process at what it uses now plus `headroom` bytes for the
// object's lifetime, so that a large request fails as it would on a machine without memory;
// a failed request throws (the memory failure of an engine run earlier in this process is
// set aside).
class AddressSpaceCap {
 public:
  explicit AddressSpaceCap(std::size_t headroom) : handler_(std::set_new_handler(nullptr)) {
    getrlimit(RLIMIT_AS, &old_);
    unsigned long pages = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
      if (std::fscanf(f, "%lu", &pages) != 1) pages = 0;
      std::fclose(f);
    }
    rlimit cap = old_;
    const rlim_t want = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) +
                        static_cast<rlim_t>(headroom);
    if (old_.rlim_cur == RLIM_INFINITY || want < old_.rlim_cur) cap.rlim_cur = want;
    setrlimit(RLIMIT_AS, &cap);
  }
  ~AddressSpaceCap() {
    setrlimit(RLIMIT_AS, &old_);
    std::set_new_handler(handler_);
  }
  AddressSpaceCap(const AddressSpaceCap&) = delete;
  AddressSpaceCap& operator=(const AddressSpaceCap&) = delete;

 private:
  std::new_handler handler_;
  rlimit old_{};
};

// The geometric update with the second-order correction of a plastic object of 2^27 nodes:
// its work area of two values per node (2 GB) cannot be had.
void geometryUpdateWithoutMemory() {
  ItemRun run{{{item::OBJREC, {100, 100}},
               {item::BNDRY, {100, 100}},
               {item::RZ, {8, 2}},
               {item::NODBCV, {8, 2}},
               {item::URZ, {8, 2}}},
              {{item::OBJTBL, {20, 20}}, {item::ELMCON, {4, 4}}, {item::NODCOD, {8, 2}}}};
  RSCE.NUMOBJ() = 1;
  GEOW = {};
  GEOW.IFIRST = 1;  // "SHEET.DAT" was looked for: the second-order update is on
  GEOW.IROTUP = 1;
  View<std::int32_t> OBJTBL = iitem(item::OBJTBL);
  objWord(OBJTBL, 1, kObjState) = 1, objWord(OBJTBL, 1, kObjType) = kPlastic;
  objWord(OBJTBL, 1, kObjFirstNode) = 1, objWord(OBJTBL, 1, kObjLastNode) = 1 << 27;
  objWord(OBJTBL, 1, kObjFirstElem) = 1, objWord(OBJTBL, 1, kObjLastElem) = 1;
  AddressSpaceCap cap(std::size_t{256} << 20);
  GEOUPD(ritem(item::RZ), ritem(item::NODBCV), ritem(item::URZ), {}, {}, ritem(item::BNDRY), 2);
}

// Die 1 drives about the y axis and is paired with boundary 2, which is driven too.
void twoRotatingBoundaries() {
  Arr<double> bndry{80, 3}, pairs{40, 9}, frc{3, 4}, rz{2, 4};
  Arr<std::int32_t> nodes{1, 4}, codes{3, 4};
  RSCE.NUMBDY() = 3;
  bndry(dw::kind, 1) = 1, bndry(dw::driveSw, 1) = 1;
  bndry(dw::kind, 2) = 3, bndry(dw::nodeCount, 2) = 4, bndry(dw::firstNode, 2) = 1;
  bndry(dw::driveSw, 2) = 1, bndry(dw::driveSpeed, 2) = 1.0;
  pairs(pw::contact, pairRecord(1, 2, 3)) = 2;
  DriveTorqueArrays a;
  a.BNDRY = bndry.view(), a.BDYPAR = pairs.view(), a.NODFRC = frc.view(), a.RZ = rz.view();
  a.BDYNOD = nodes.view(), a.NODCOD = codes.view(), a.NDOF = 3;
  YROTBD(a);
}

// Spring die 2 at its maximum displacement rests on the fixed die 3.
void lockedSpringDie() {
  Arr<double> bndry{80, 3};
  RSCE.NUMBDY() = 3;
  SPRDAT = SpringData{};
  bndry(dw::movement, 2) = mt::spring, bndry(dw::dirY, 2) = -1.0;
  bndry(dw::maxCompression, 2) = 0.5, bndry(dw::dispY, 2) = -0.5;
  bndry(dw::movement, 3) = mt::speed;
  SPRDAT.SPRCON(2) = -3;
  SPRDAT.state(2) = spr::blocked;
  restingPartners(bndry.view(), "Warning -- Potential locking between Boundaries", false);
}

// The 3 x 3 matrix [[1, 1, 0], [1, 1, 0], [0, 0, 2]] in skyline form: the second pivot is
// exactly zero.
struct SingularSystem {
  std::vector<double> a{1.0, 1.0, 1.0, 2.0}, f{1.0, 2.0, 3.0};
  std::vector<std::int32_t> d{1, 2, 4, 5};
  View<double> A() { return View<double>(a.data(), 1, 4); }
  View<double> F() { return View<double>(f.data(), 1, 3); }
  View<std::int32_t> D() { return View<std::int32_t>(d.data(), 1, 4); }
};

struct ErrorPath {
  const char* name;
  std::function<void()> run;  // calls the routine on the bad input
  const char* message;        // a part of the listing
  int state, code;
};

const ErrorPath kPaths[] = {
    {"WorkArraysTooSmall",
     [] {
       ADS2.RPTRTB(item::kRealFreeEntry) = 1000;
       SOLPTR.words(6) = 500;
       ARSZ.words(1) = 1499;
       ARSZ.words(2) = 1 << 20;
       ARRCHK();
     },
     " PLEASE RE-DECLARE THE DIMENSION SIZE\n", kErrorStopState, kStopNoRoom},
    {"GeometryUpdateWithoutMemory", geometryUpdateWithoutMemory,
     "Memory allocation failure Geometric Update", kErrorStopState, kStopNoRoom},
    {"BoundaryOfNoObject",
     [] {
       std::vector<std::int32_t> objtbl(40);
       objtbl[8] = 1, objtbl[9] = 3, objtbl[28] = 2, objtbl[29] = 4;
       BNDOBJ(5, View<std::int32_t>(objtbl.data(), 20, 40), 2);
     },
     "Can not find object number for BOUNDARY     5\n", kErrorStopState, kStopDamagedDatabase},
    {"EdgeOfNoElement",
     [] {
       std::vector<std::int32_t> elmcon = {1, 2, 5, 4, 2, 3, 6, 5};
       EDGELM(1, 3, View<std::int32_t>(elmcon.data(), 4, 8), 2);
     },
     "FAIL TO FIND ELEMENT WITH EDGE NODES     1    3\n", kErrorStopState, kStopDamagedDatabase},
    {"IncrementalDisplacementsWithZeroStep",
     [] {
       SSTU.DTSTEP(1) = 0.0;
       VDCONV({}, {}, {}, {}, 2, 0);
     },
     "does not allow incremental displacements", kErrorStopState, kStopInvalidValue},
    {"IncrementalDisplacementsWithUndefinedStep",
     [] {
       SSTU.DTSTEP(1) = std::numeric_limits<double>::quiet_NaN();
       VDCONV({}, {}, {}, {}, 2, 1);
     },
     "does not allow incremental displacements", kErrorStopState, kStopInvalidValue},
    {"ElastoPlasticStorageBeyondTheAddressableSize",
     [] {
       rowLength(item::ELMSTS) = 24;
       RSCE.NUMEL() = 20000000;
       std::int32_t rwfree = 1000;
       EPSTOR(1, 0, rwfree);
     },
     "Elasto-plastic storage exceeds the addressable size", kErrorStopState, kStopNoRoom},
    {"TwoBoundariesRotatingAboutTheYAxis", twoRotatingBoundaries,
     "Can not have two boundary with y-axis rotation\n", kErrorStopState, kStopDieSetUp},
    {"SpringDieLocked", lockedSpringDie,
     "Warning -- Potential locking between Boundaries    2    3", kErrorStopState, kStopDieSetUp},
    {"ZeroExponentOfFlowModel4",
     [] {
       PTYP = {};
       PTYP.FLWCOF(2) = 0.01, PTYP.FLWCOF(3) = 3e5, PTYP.FLWCOF(4) = 1e10;
       PTYP.FLWCOF(6) = 8.314;
       double S = 0, dsde = 0, dsdr = 0, E = 0.3, R = 2.0;
       FLWF04(S, dsde, dsdr, E, R, 1000.0, 0.01);
     },
     "STOPPED BECAUSE EXPONENT IS ZEROIN F4 FLOW STRESS DESCRIPTION", kErrorStopState,
     kStopInvalidValue},
    {"ZeroExponentOfFlowModel5",
     [] {
       PTYP = {};
       PTYP.FLWCOF(2) = 3e5, PTYP.FLWCOF(3) = 1e10, PTYP.FLWCOF(5) = 8.314;
       double S = 0, dsde = 0, dsdr = 0, E = 0.3, R = 2.0;
       FLWF05(S, dsde, dsdr, E, R, 1000.0, 0.01);
     },
     "STOPPED BECAUSE EXPONENT IS ZEROIN F5 FLOW STRESS DESCRIPTION", kErrorStopState,
     kStopInvalidValue},
    {"SinteringModelNotBuilt",
     [] {
       std::vector<double> matrec(170, 0.0);
       matrec[154] = 7;  // word 155: sintering model 7
       MATCUR.CURMAT = 1;
       double S = 0.0;
       PORMDL(S, 0.8, View<double>(matrec.data(), 170, 170));
     },
     "McMeeking model has not been implemented yet!\n", kModelErrorStopState, 1007},
    {"DeformationSolverCodeWithoutSolver",
     [] {
       SOLD = {};
       SOLD.MSOLVR = 2;
       MPSSET();
     },
     " ERROR: deformation solver code     2 selects no equation solver\n", kErrorStopState,
     kStopInvalidValue},
    {"EmptyProcessCountOfTheExternalSolver",
     [] {
       resetSparseDriver();
       spit("KAL_MPI.DAT", "");
       SolverInstance solver;
       cfnSOLVE_INIT(solver.driver, 3);
     },
     "You need to include number of processor in KAL_MPI.DAT\n", kErrorStopState,
     kStopInvalidValue},
    {"ZeroPivotOfTheSkylineSolverWithoutDamping",
     [] {
       DMPCTL = {};
       DMPCTL.DMPMOD = 0;
       SingularSystem s;
       SKYSOL(s.A(), s.F(), s.D(), 3, 0);
     },
     " NON-POSITIVE PIVOT FOR EQUATION NO  =     2\n", kErrorStopState, kStopSingularSystem},
    {"ZeroPivotOfTheUnsymmetricSolver",
     [] {
       DMPCTL = {};
       std::vector<double> a{1.0, 1.0, 1.0}, l{0.0, 0.0, 1.0}, f{1.0, 1.0};
       std::vector<std::int32_t> d{1, 2, 4};
       UCLSOL(View<double>(a.data(), 1, 3), View<double>(l.data(), 1, 3),
              View<double>(f.data(), 1, 2), View<std::int32_t>(d.data(), 1, 3), 2, 0, 6);
     },
     " NON-POSITIVE PIVOT FOR EQUATION NO =          2\n", kErrorStopState, kStopSingularSystem},
    {"SingularSystemOfTheSparseSolverWithDampingRefused",
     [] {
       resetSparseDriver(1);
       DMPCTL = {};
       DMPCTL.DMPMOD = -1;
       SingularSystem s;
       SolverInstance solver;
       SPRSOL(solver, s.A(), s.F(), s.D(), 3);
     },
     "error encountered at front", kErrorStopState, kStopSingularSystem},
    {"SingularSystemOfMumpsWithDampingRefused",
     [] {
       DMPCTL = {};
       DMPCTL.DMPMOD = -1;
       SingularSystem s;
       SolverInstance solver;
       MPSSOL(solver, s.A(), s.F(), s.D(), 3);
     },
     "ERROR in the MUMPS equation solver: INFOG(1) =", kErrorStopState, kStopSingularSystem},
};

class ErrorStop : public ::testing::TestWithParam<ErrorPath> {
 protected:
  void TearDown() override {
    ADS1 = {};
    ADS2 = {};
    ARSZ = {};
    SOLPTR = {};
    RSCE = {};
    SSTU = {};
    DMPCTL = {};
    SOLD = {};
    MPSFLG = {};
    WORK = {};
    resetSparseDriver();
  }
};

TEST_P(ErrorStop, EndsThroughTheErrorStopWithItsStateCodeAndJobStatus) {
  const ErrorPath& p = GetParam();
#if defined(__SANITIZE_ADDRESS__)
  // The address sanitizer cannot run under a capped address space: it ends a failed request
  // itself.
  if (p.run.target<void (*)()>() && *p.run.target<void (*)()>() == geometryUpdateWithoutMemory)
    GTEST_SKIP() << "the address sanitizer ends a failed allocation itself";
#endif
  StopCapture stop(3);  // steps still to run: the stop is not the end of the planned steps
  STOPC = {};
  RMSC = {};
  stop.dir.write(kStatusFile, "jobID=7\nstatus=Running\n");
  int exitCode = -99;
  try {
    p.run();
    ADD_FAILURE() << "the routine returned";
  } catch (const ProcessEnd& e) {
    exitCode = e.code;
  }
  EXPECT_EQ(exitCode, 0);
  EXPECT_NE(stop.listing.find(p.message), std::string::npos) << stop.listing;
  EXPECT_EQ(stop.dir.read("REMESH.SCR").rfind(firstRecord(p.state, p.code), 0), 0u)
      << stop.dir.read("REMESH.SCR");
  EXPECT_NE(stop.dir.read(kStatusFile).find("status=Failed\n"), std::string::npos)
      << stop.dir.read(kStatusFile);
  EXPECT_NE(stop.listing.find(" Program stopped by ERROR MOXT" + std::to_string(p.code) + "\n"),
            std::string::npos)
      << stop.listing;
}

INSTANTIATE_TEST_SUITE_P(Paths, ErrorStop, ::testing::ValuesIn(kPaths),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kal::test
