// The rolling set-up ROL25S with the module's control files, the module's tables and the
// pass geometry of the control roll.
#include "fem2d/driver/rolling.h"

#include <cmath>
#include <string>

#include "fem2d/common/blocks.h"
#include "fem2d/common/control_blocks.h"
#include "fem2d/common/database_blocks.h"
#include "fem2d/common/die_words.h"
#include "fem2d/common/items.h"
#include "fem2d/common/object_table.h"
#include "fem2d/common/run_stop.h"
#include "fem2d/common/stored_words.h"
#include "fem2d/contact/interface_coefficients.h"
#include "fem2d/dies/die_record.h"
#include "fem2d/driver/control_files.h"
#include "fem2d/element/blocks.h"
#include "lib2d/format.h"
#include "lib2d/freeread.h"
#include "lib2d/units.h"

namespace kal {

namespace {

// Sets up a rolling pass and supplies the table access and circle geometry that its section steps
// use. ROL25S resets ROLMOD, takes the mode and section count from the run-control words, collects
// the rolls from the object table and then lets control files override those values. The order
// matters: later sources win, and the step count and iteration method are settled last. The
// accessors map 1-based words and records onto flat vectors, and controlPass gathers the control
// roll's values into a PassGeometry for the angle, slice and time formulas.
constexpr int kModeWord = 87;      // run-control integer words: the rolling mode
constexpr int kSectionsWord = 88;  //   and the sections still to run
constexpr double kTorqueRollSpeed = 10.0;

bool openFile(const char* file) { return openExistingFile(kRollingUnit, file); }

void closeFile() { closeKeptFile(kRollingUnit); }

// Step 3: the tables and a roll entry for every active rigid object; the friction factor of
// each roll from its driven interface with a plastic object.
void detectRolls(std::int32_t& error) {
  const std::int32_t numobj = RSCE.NUMOBJ(), numbdy = RSCE.NUMBDY();
  writeFree(IOUT, {"NUMBDY,NUMOBJ=", numbdy, numobj});
  ROLMOD.makeTables(numbdy);
  const View<std::int32_t> OBJTBL = iitem(item::OBJTBL);
  const View<double> BNDRY = ritem(item::BNDRY), BRELTN = ritem(item::IFPAIR);
  const std::int64_t nw = rowLength(item::IFPAIR) > 0 ? rowLength(item::IFPAIR) : 1;
  for (std::int32_t i = 1; i <= numobj; ++i) {
    if (objWord(OBJTBL, i, kObjState) == 0) continue;
    const std::int32_t type = objWord(OBJTBL, i, kObjType);
    // The loop goes on after setting the flag, and error is not cleared here, so the caller must
    // pass it in as 0.
    if (type > kPlastic) error = 1;
    if (type != kRigid) continue;
    const std::int32_t k = objWord(OBJTBL, i, kObjFirstBdy);
    // An object without a valid die-control record is skipped, since k indexes both BNDRY and the
    // module's tables below.
    if (k < 1 || k > numbdy) continue;
    double omega = BNDRY(dw::omega, k);
    // Kind 0 is torque control. The speed and kind are changed in the die record itself, and
    // JRGTYP = 2 later makes ROL25S select Newton-Raphson and ROL25Z return without iterating.
    if (truncWord(BNDRY(dw::rotKind, k)) == 0) {
      ROLMOD.IRGTYP = 2;
      ROLMOD.JRGTYP = 2;
      writeFree(IOUT, {"*INFO: TORQUE CONTROLLED ROLL ", i, "WILL BE CHANGED WITH ANGULAR VELOCITY",
                       kTorqueRollSpeed});
      writeFree(IOUT, {"IRGTYP HAS BEEN CHANGED :", ROLMOD.IRGTYP});
      writeFree(IOUT, {"JRGTYP HAS BEEN CHANGED :", ROLMOD.JRGTYP});
      BNDRY(dw::omega, k) = kTorqueRollSpeed;
      BNDRY(dw::rotKind, k) = 1.0;
      omega = kTorqueRollSpeed;
    }
    ROLMOD.roldat(rdw::omega, k) = omega;
    // The roll centre is taken along the closing direction: dirX = -1 gives refX, dirX = 0 gives
    // refY.
    ROLMOD.roldat(rdw::centre, k) =
        std::fabs(BNDRY(dw::dirX, k)) > 0.5 ? BNDRY(dw::refX, k) : BNDRY(dw::refY, k);
    // An entry that names its own record marks a roll; ROL25I tests for this equality.
    ROLMOD.igpsrl(rgw::record, k) = k;
    ROLMOD.NROLL += 1;
    RVPW.ZFACT = 3.0;
    for (std::int32_t j = 1; j <= numobj; ++j) {
      if (objWord(OBJTBL, j, kObjState) == 0 || objWord(OBJTBL, j, kObjType) != kPlastic) continue;
      const std::int32_t m = objWord(OBJTBL, j, kObjFirstBdy);
      if (m < 1 || m > numbdy) continue;
      const std::int64_t r = pairRecord(k, m, numbdy);
      // The whole row must lie inside the table: with nw = 10, record 3 covers words 21 to 30 and
      // needs an extent of at least 30.
      if (r * nw > BRELTN.extent()) continue;
      const View<double> pair = BRELTN.tail((r - 1) * nw + 1, nw);
      // With several matching plastic objects the last one sets the friction factor.
      if (nearestWord(pair(pw::contact)) == 2)
        ROLMOD.roldat(rdw::friction, k) = pair(ifw::frictionValue);
    }
  }
}

// "KAL_2DB3DN.DAT": mode, sections, roll entries, tolerance and factor of the run. The
// tables are made first when the stored mode word did not make them.
void readPassFile() {
  const char* file = "KAL_2DB3DN.DAT";
  if (!openFile(file)) return;
  int mode = 0, nsec = 0, nroll = 0;
  mustRead(readFree(kRollingUnit, {mode, nsec}), file);
  mustRead(readFree(kRollingUnit, {nroll}), file);
  // The file's mode replaces the stored one after detectRolls has run, so it decides whether
  // ROL25S sets the step count.
  GETP.IROL25() = mode;
  ROLMOD.NSEC = nsec;
  ROLMOD.NROLL = nroll;
  // makeTables zeroes everything, so calling it unconditionally would wipe the entries detectRolls
  // has just filled.
  if (!ROLMOD.tables()) ROLMOD.makeTables(RSCE.NUMBDY());
  for (int e = 1; e <= nroll; ++e) {
    int k = 0, record = 0;
    double omega = 0.0, centre = 0.0, friction = 0.0, start = 0.0;
    mustRead(readFree(kRollingUnit, {k}), file);
    mustRead(readFree(kRollingUnit, {omega, centre, friction, start}), file);
    mustRead(readFree(kRollingUnit, {record}), file);
    if (k < 1 || k > ROLMOD.nrec) {
      writeFree(IOUT, {"*2.5D ROLLING INPUT ERROR"});
      writeFree(IOUT, {file, " names no die-control record:", k});
      stopOnError(kStopInvalidValue);
    }
    ROLMOD.roldat(rdw::omega, k) = omega;
    ROLMOD.roldat(rdw::centre, k) = centre;
    ROLMOD.roldat(rdw::friction, k) = friction;
    // The start time is a single word shared by the whole pass, so the last roll entry read
    // determines it.
    ROLMOD.PASDAT(pdw::start) = start;
    ROLMOD.igpsrl(rgw::record, k) = record;
  }
  mustRead(readFree(kRollingUnit, {ROLMOD.TOL25}), file);
  mustRead(readFree(kRollingUnit, {RVPW.ZFACT}), file);
  closeFile();
  // The negated test also catches NaN, besides zero and negative values. Without the file, TOL25
  // keeps its default of 1.0e-4.
  if (!(ROLMOD.TOL25 > 1.0e-20)) ROLMOD.TOL25 = 0.001;
}

// Step 5: the five switch files of the module, probed in every deformation run.
void readSwitchFiles() {
  // Read after the pass file, so this factor overrides both the 3.0 from detectRolls and the pass
  // file's value. The second number is read and dropped.
  if (openFile("KAL_GPSFM.DAT")) {
    double unused = 0.0;
    mustRead(readFree(kRollingUnit, {RVPW.ZFACT, unused}), "KAL_GPSFM.DAT");
    closeFile();
    writeFree(IOUT, {"*INFO: KAL_GPSFM.DAT exists", ":GPSFM =", RVPW.ZFACT});
  }
  ROLMOD.INOD25 = 1;
  // Only the file's existence counts; its contents are not read.
  if (openFile("KAL_INOD25_OFF.DAT")) {
    closeFile();
    ROLMOD.INOD25 = 0;
    writeFree(IOUT, {"*INFO: KAL_INOD25_OFF.DAT exists"});
  }
  ROLMOD.MSLICE = 1;
  if (openFile("KAL_MSLICE.DAT")) {
    mustRead(readFree(kRollingUnit, {ROLMOD.MSLICE}), "KAL_MSLICE.DAT");
    closeFile();
    writeFree(IOUT, {"*INFO: KAL_MSLICE.DAT exists", ROLMOD.MSLICE});
  }
  // No default is set first, because detectRolls may already have put 2 into both words; the file
  // overrides that.
  if (openFile("KAL_IRGTYP.DAT")) {
    mustRead(readFree(kRollingUnit, {ROLMOD.IRGTYP, ROLMOD.JRGTYP}), "KAL_IRGTYP.DAT");
    closeFile();
    writeFree(IOUT, {"*INFO: KAL_IRGTYP.DAT exists"});
    writeFree(IOUT, {"IRGTYP, JRGTYP :", ROLMOD.IRGTYP, ROLMOD.JRGTYP});
  }
  ROLMOD.IDBG25 = 0;
  if (openFile("KAL_25DBUG.DAT")) {
    closeFile();
    ROLMOD.IDBG25 = 1;
    writeFree(IOUT, {"*INFO: KAL_25DBUG.DAT exists"});
  }
}

}  // namespace

// Words and records count from 1: word 6 of record 2 is element 5 + 15 = 20. The bounds check
// covers the whole vector only, so a word above 15 would reach the next record's entry.
double& RollingModule::roldat(int w, std::int32_t k) {
  return ROLDAT.at(static_cast<std::size_t>(w - 1 + rdw::kWords * (k - 1)));
}

std::int32_t& RollingModule::igpsrl(int w, std::int32_t k) {
  return IGPSRL.at(static_cast<std::size_t>(w - 1 + rgw::kWords * (k - 1)));
}

// Segment 2 of record 2 starts at element 4 + 4000 = 4004. Keep s within 1..kMaxRollSegments, or
// the index runs into the next record.
double& RollingModule::rolseg(int w, int s, std::int32_t k) {
  return ROLSEG.at(static_cast<std::size_t>(w - 1 + 4 * (s - 1) + 4 * kMaxRollSegments * (k - 1)));
}

// Sections count from 1. Section 3 needs 21 values, and its word 7 is element 20. Growth may move
// the storage, so do not hold a returned reference across a call for a later section.
double& RollingModule::gpsout(int w, std::int32_t section) {
  const std::size_t need =
      static_cast<std::size_t>(gow::kWords) * static_cast<std::size_t>(section);
  if (GPSOUT.size() < need) GPSOUT.resize(need, 0.0);
  return GPSOUT.at(static_cast<std::size_t>(w - 1 + gow::kWords * (section - 1)));
}

// A count of zero or less leaves nrec at 0, and tables() then reports that no tables exist.
void RollingModule::makeTables(std::int32_t numbdy) {
  nrec = numbdy > 0 ? numbdy : 0;
  ROLSEG.assign(static_cast<std::size_t>(4 * kMaxRollSegments) * static_cast<std::size_t>(nrec),
                0.0);
  ROLDAT.assign(static_cast<std::size_t>(rdw::kWords * nrec), 0.0);
  IGPSRL.assign(static_cast<std::size_t>(rgw::kWords * nrec), 0);
  PASDAT = {};
  PASDAT(pdw::start) = ADS2.TIMNOW;
}

void ROL25S(std::int32_t& NSTPRN, std::int32_t& error) {
  // 1. Defaults (the module's words and tables start afresh in every run, also a second run
  //    in one process), mode and section count of the stored run-control block.
  ROLMOD = RollingModule{};
  const View<std::int32_t> RUNCTI = iitem(item::RUNCTI);
  GETP.IROL25() = RUNCTI.extent() >= kModeWord ? RUNCTI(kModeWord) : 0;
  // ROL25R stores the remaining sections in this word, so a restart with 12 left runs 12;
  // otherwise the default of 20 stays.
  if (RUNCTI.extent() >= kSectionsWord && RUNCTI(kSectionsWord) > 0)
    ROLMOD.NSEC = RUNCTI(kSectionsWord);
  // 2.-3. The mode, the tables and the rolls.
  if (GETP.IROL25() > 0) {
    writeFree(IOUT, {"*INFO: 2.5D ROLLING MODULE "});
    writeFree(IOUT, {"*INFO: NUMBER OF SECTIONS:", ROLMOD.NSEC});
  }
  // A negative mode also collects the rolls, but does not set NSTPRN.
  if (GETP.IROL25() != 0) detectRolls(error);
  // 4.-5. The control files.
  readPassFile();
  readSwitchFiles();
  // 6. The loop's step count.
  if (GETP.IROL25() > 0) {
    NSTPRN = ROLMOD.NSEC;
    writeFree(IOUT, {"  ITRERATION TOLERANCE :", ROLMOD.TOL25});
    writeFree(IOUT, {"  VOLUMETRIC FACTOR :", RVPW.ZFACT});
  }
  // 7. A torque-controlled roll needs the Newton-Raphson iteration.
  if (ROLMOD.JRGTYP == 2 && SOLD.ITRMTH == 2) {
    SOLD.ITRMTH = 1;
    writeFree(IOUT, {"*INFO: N-R ITERATION WILL BE USED"});
  }
}

bool widenHeaderRows(View<double> HWORK) {
  const std::int64_t nf = HEAD.NFIX > 0 ? HEAD.NFIX : 34;
  const std::int64_t np = HEAD.NPOBJ > 0 ? HEAD.NPOBJ : 100;
  const std::int64_t nobj = RSCE.NUMOBJ(), wide = kHeaderTorqueSum;
  if (np >= wide) return true;
  // All checks come before the first write, so a refusal leaves the header intact. Two objects
  // with nf = 34 need 34 + 2 * 102 = 238 values.
  if (HWORK.extent() < 13 || nf < 13 || nf + nobj * wide > HWORK.extent()) return false;
  // From the last value of the last row backwards: no value is overwritten before it moved.
  for (std::int64_t j = nobj; j >= 1; --j)
    for (std::int64_t w = wide; w >= 1; --w)
      HWORK(nf + (j - 1) * wide + w) = w <= np ? HWORK(nf + (j - 1) * np + w) : 0.0;
  HWORK(kHeaderRowLength) = static_cast<double>(wide);
  HWORK(kHeaderFixedLength) = static_cast<double>(nf);
  HEAD.NFIX = static_cast<std::int32_t>(nf);
  HEAD.NOBJ1 = HEAD.NFIX + 1;
  HEAD.NPOBJ = static_cast<std::int32_t>(wide);
  HEAD.words(1) = static_cast<std::int32_t>(nf + nobj * wide);
  return true;
}

void ROL25C(const double* source, double* target, std::int32_t n) {
  for (std::int32_t i = 0; i < n; ++i) target[i] = source[i];
}

// The angle falls linearly from theta0: with theta0 = 0.2, omega = 10 and dts = 0.001, section 5
// ends at 0.15 and section 20 at 0.
double PassGeometry::angle(double i) const { return theta0 - i * omega * dts; }

double PassGeometry::surface(double theta) const {
  return Y0 - (std::cos(theta) - std::cos(theta0)) * R;
}

// Equal angle steps give unequal lengths: for R = 100 and steps of 0.01 from 0.2, the first slice
// is about 0.98 and the twentieth about 1.00.
double PassGeometry::slice(double i) const {
  return R * std::fabs(std::sin(angle(i)) - std::sin(angle(i - 1.0)));
}

double PassGeometry::axisDistance(double i) const {
  // Height relative to the roll centre, which lies at Y0 + R - d; Pythagoras then gives the
  // distance, and a q of zero or below yields 0.
  const double y = surface(angle(i)) - (Y0 + R - d);
  const double q = R * R - y * y;
  return q > 0.0 ? std::sqrt(q) : 0.0;
}

// Closing is fast at first contact and slow near the axis plane, so dividing by the mean speed d /
// ztime gives long early steps and short late ones. Both d and ztime must be nonzero.
double PassGeometry::span(double i) const {
  return std::fabs(surface(angle(i - 1.0)) - surface(angle(i))) / (d / ztime);
}

std::int32_t rigidRecord(View<std::int32_t> OBJTBL, std::int32_t i) {
  if (objWord(OBJTBL, i, kObjState) == 0 || objWord(OBJTBL, i, kObjType) != kRigid) return 0;
  const std::int32_t k = objWord(OBJTBL, i, kObjFirstBdy);
  // The range check makes any nonzero result a valid index into the module's tables.
  return k >= 1 && k <= ROLMOD.nrec ? k : 0;
}

double rollSpeed(View<double> BNDRY, std::int32_t k) {
  const double w = ROLMOD.roldat(rdw::omega, k);
  return w != 0.0 ? w : BNDRY(dw::omega, k);
}

PassGeometry controlPass() {
  PassGeometry g;
  const std::int32_t k = ROLMOD.ICROLL;
  // Without a control roll the geometry stays all zero: slices and axis distances are then 0, but
  // span has no defined value. The result is a snapshot, so fetch it again after changing ROLDAT
  // or PASDAT.
  if (k < 1 || k > ROLMOD.nrec) return g;
  g.theta0 = ROLMOD.roldat(rdw::angle, k);
  g.Y0 = ROLMOD.roldat(rdw::surface, k);
  g.R = ROLMOD.roldat(rdw::radius, k);
  g.d = ROLMOD.roldat(rdw::reduction, k);
  g.omega = ROLMOD.roldat(rdw::omega, k);
  g.ztime = ROLMOD.PASDAT(pdw::passTime);
  g.dts = ROLMOD.PASDAT(pdw::sectionTime);
  return g;
}

}  // namespace kal
