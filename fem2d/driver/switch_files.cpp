/*
 * Turns the presence and content of optional files in the run's directory into switch words of the
 * shared blocks. RDSWCH first resets its words and then tries the files one by one, so a missing
 * file leaves the default and a later file may override an earlier one. RDFRC6 writes friction
 * parameters for one object pair into BRELTN. They differ on bad input: RDSWCH keeps or restores a
 * default and carries on, whereas RDFRC6 stops the run. Some of the words steer the step loop,
 * such as IADTSP in nextIncrement and IFULDI in DTCHNG.
 */
#include "fem2d/driver/switch_files.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "fem2d/boundary/boundary_terms.h"
#include "fem2d/common/blocks.h"
#include "fem2d/common/contact_blocks.h"
#include "fem2d/common/die_blocks.h"
#include "fem2d/common/run_stop.h"
#include "fem2d/driver/control_files.h"
#include "fem2d/element/blocks.h"
#include "fem2d/element/state_blocks.h"
#include "fem2d/material/blocks.h"
#include "lib2d/format.h"
#include "lib2d/freeread.h"
#include "lib2d/units.h"

namespace kal {

namespace {

// The files here share this one unit, so each must be closed before the next is opened, on error
// paths too.
constexpr int kSwitchUnit = 15;

// Opens name as an existing file on the switch unit; true when it opened.
bool openSwitch(const char* name) { return openExistingFile(kSwitchUnit, name); }

void closeSwitch() { closeKeptFile(kSwitchUnit); }

// Present-only switch: sets word to 1, prints line (when not empty).
void presenceSwitch(const char* name, std::int32_t& word, const char* line) {
  // Cleared before the file is tried, so a second call after the file has gone switches the
  // feature off. The file's content is not read.
  word = 0;
  if (!openSwitch(name)) return;
  if (line[0] != '\0') writeFree(IOUT, {line});
  word = 1;
  closeSwitch();
}

void readOrtho() {
  ORTDAT.IORTHO = 0;
  if (!openSwitch("ORTHO.DAT")) return;
  ORTDAT.IORTHO = 1;
  std::int32_t ngr = 0;
  // An unreadable or non-positive group count switches the feature off again before any table is
  // touched.
  if (readFree(kSwitchUnit, {ngr}) != ReadStatus::Ok || ngr <= 0) {
    ORTDAT.IORTHO = 0;
    closeSwitch();
    return;
  }
  if (ngr > OrthotropicTables::kGroups) {
    writeFree(IOUT, {"*WARNING: ORTHO.DAT groups beyond 10 are ignored"});
    ngr = OrthotropicTables::kGroups;
  }
  ORTDAT.NORTGR = ngr;
  writeFree(IOUT, {" *** SPECIAL VERSION FOR NURAX ***"});
  writeFree(IOUT, {" ***  ORTHOTROPIC  ELASTICITY ***"});
  bool ok = true;
  for (int g = 1; g <= ngr && ok; ++g) {
    std::int32_t mg = 0, np = 0;
    ok = readFree(kSwitchUnit, {mg, np}) == ReadStatus::Ok;
    if (!ok) break;
    // Keeps the count from the file while np is cut to the store. The loop must still read the
    // surplus points, or the next group's header would be taken from the middle of this table: 120
    // points given means 120 read and 100 kept.
    const std::int32_t given = np;
    if (np > OrthotropicTables::kPoints) {
      writeFree(IOUT, {"*WARNING: ORTHO.DAT temperature points beyond 100 are ignored"});
      np = OrthotropicTables::kPoints;
    }
    ORTDAT.ORTGRP[g - 1][0] = mg;
    ORTDAT.ORTGRP[g - 1][1] = np;
    writeFree(IOUT, {"---- PROPERTIES OF MAT GROUP", g});
    writeFree(IOUT, {"E1,E2,E32,v12,v13,v23,G12,G13,G23,temp"});
    for (int j = 1; j <= given && ok; ++j) {
      double v[10] = {};
      ok = readFree(kSwitchUnit, {v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9]}) ==
           ReadStatus::Ok;
      if (!ok || j > np) continue;  // points beyond the store are read past, not kept
      // The ten values keep the order of the printed heading, so index 9 holds the temperature.
      for (int k = 0; k < 10; ++k) ORTDAT.ORTTAB[g - 1][j - 1][k] = v[k];
      writeFree(IOUT, {v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9]});
    }
  }
  if (!ok) {
    // A file cut short does not switch on a half-read property table.
    writeFree(IOUT, {"*WARNING: ORTHO.DAT could not be read; orthotropic elasticity is off"});
    // Groups read before the failure stay in the tables, so both words are cleared to keep them
    // from being used.
    ORTDAT.IORTHO = 0;
    ORTDAT.NORTGR = 0;
  }
  writeFree(IOUT, {" *********************************"});
  closeSwitch();
}

// Closes the unit before the run stops. Because it does not return, the code after each check in
// RDFRC6 may rely on the checked condition.
[[noreturn]] void frc61Error(std::string_view text) {
  writeFree(IOUT, {text});
  closeSwitch();
  STOPC.ISTOP = 6;
  STOPRM();
}

}  // namespace

void RDSWCH() {
  // 1. Resets.
  DITR.IFULDI = 0;
  // -1 stands for no request by file; MDIR.DAT sets 0, MDIR1.DAT and MDIR2.DAT set 1.
  DITR.MDIRRQ = -1;
  // The flow-rate record has a fixed number of object slots, so the loop stops there even if the
  // model has more objects.
  const std::int32_t nobj = std::min<std::int32_t>(RSCE.NUMOBJ(), FlowRateRecord::kObjects);
  for (std::int32_t k = 1; k <= nobj; ++k) {
    FLWRAT.IFLCHK(k) = 0;
    FLWRAT.IFLRAT(k) = 1;
  }
  FLWRAT.IFLOBJ = 1;
  PRSUSW = 0;
  SWCH.DIRTHM = Words<double, 3>{{1.0, 1.0, 1.0}};

  // 2.-4. Direct iteration.
  if (openSwitch("MDIR.DAT")) {
    DITR.IFULDI = 0;
    DITR.MDIRRQ = 0;
    closeSwitch();
  }
  if (openSwitch("MDIR1.DAT")) {
    DITR.IFULDI = 1;
    DITR.MDIRRQ = 1;
    closeSwitch();
  }
  DITR.IFULD2 = 0;
  if (openSwitch("MDIR2.DAT")) {
    DITR.IFULD2 = 1;
    DITR.IFULDI = 1;
    DITR.MDIRRQ = 1;
    writeFree(IOUT, {" FULLY DIRECT ITERATION  ACTIVATED"});
    closeSwitch();
  }

  // 5. Adaptive time stepping.
  presenceSwitch("KTMSTP.DAT", SWCH.IADTSP, " ADAPTIVE TIME STEPPING ACTIVATED");

  // 6. Special pressure condition.
  SWCH.ISPPRS = 0;
  if (openSwitch("KTUVO.DAT")) {
    SWCH.ISPPRS = 1;
    writeFree(IOUT, {" *** SPECIAL VERSION FOR TUVO ***"});
    // Read into locals that start from the present values, so a failed read leaves PNCHRD and
    // PNCHPR as they were. ISPPRS = 1 later makes stepStart call PRSSPC.
    double r = DITR.PNCHRD, p = DITR.PNCHPR;
    if (readFree(kSwitchUnit, {r, p}) != ReadStatus::Ok) {
      writeFree(IOUT,
                {"*WARNING: KTUVO.DAT could not be read; the special pressure condition is off"});
      SWCH.ISPPRS = 0;
    } else {
      DITR.PNCHRD = r;
      DITR.PNCHPR = p;
    }
    closeSwitch();
    if (SWCH.ISPPRS == 1) {
      writeFree(IOUT, {"   PUNCH RADIUS = ", DITR.PNCHRD});
      writeFree(IOUT, {"   PRESSUE  = ", DITR.PNCHPR});
      writeFree(IOUT, {" *********************************"});
    }
  }

  // 7. Orthotropic elasticity.
  readOrtho();

  // Sintering and the elasto-plastic start velocities.
  presenceSwitch("KAL_SINTER.DAT", STSWCH.ISINTR, "INFO: KAL_SINTER.DAT exists");
  presenceSwitch("KAL_EPVEL.DAT", SWCH.IEPVEL, "INFO: KAL_EPVEL.DAT exists");

  // 10. Thermal direction factors.
  if (openSwitch("KAL_DirThm.DAT")) {
    // The factors are taken over together after a full read; a short file leaves them at 1.0, and
    // the line below then prints those.
    double d[3] = {1.0, 1.0, 1.0};
    if (readFree(kSwitchUnit, {d[0], d[1], d[2]}) == ReadStatus::Ok)
      for (int i = 1; i <= 3; ++i) SWCH.DIRTHM(i) = d[i - 1];
    writeFree(IOUT,
              {"INFO: KAL_DirThm.DAT exists", SWCH.DIRTHM(1), SWCH.DIRTHM(2), SWCH.DIRTHM(3)});
    closeSwitch();
  }

  // 11. Geometry type override.
  if (openSwitch("KAL_IPLNAX.DAT")) {
    // The override applies to geometry type 3 alone. For other types the file changes nothing,
    // though the line with the current type is still printed.
    if (GETP.IGEOTP == 3) {
      std::int32_t g = GETP.IGEOTP;
      if (readFree(kSwitchUnit, {g}) == ReadStatus::Ok) GETP.IGEOTP = g;
    }
    writeFree(IOUT, {"INFO: KAL_IPLNAX.DAT exists", GETP.IGEOTP});
    closeSwitch();
  }

  // The contact switch of elasto-plastic runs, the stress re-evaluation off and penalty
  // friction on.
  presenceSwitch("KAL_EPCON.DAT", SWCH.IEPCON, "INFO: KAL_EPCON.DAT exists");
  // The contact block holds its own copy of this switch, so the two must be set together.
  CNTW.IEPCON = SWCH.IEPCON;
  SWCH.SWWORK = 0.0;
  presenceSwitch("KAL_EPSTS_OFF.DAT", SWCH.IEPSOF, "*INFO: KAL_EPSTS_OFF.DAT exists");
  presenceSwitch("KAL_PENFRC_ON.DAT", CNTW.IPENFR, "*INFO: KAL_PENFRC_ON.DAT exists");

  // 15. Kinematic hardening.
  SWCH.CKINHD = 0.0;
  SWCH.GKINHD = 0.0;
  // Without a readable file the values stay at C = 0, gamma = 0 and beta = 1.
  SWCH.BKINHD = 1.0;
  if (openSwitch("KAL_CGAMMA.DAT")) {
    double c = 0.0, g = 0.0, b = 1.0;
    if (readFree(kSwitchUnit, {c, g, b}) == ReadStatus::Ok) {
      SWCH.CKINHD = c;
      SWCH.GKINHD = g;
      SWCH.BKINHD = b;
      // The printed lines depend on the values, not on the read: 0 0 1 prints the heading and
      // Beta, while 0 0 0 is stored without a line.
      if (c > 0.0 || b > 0.0) writeFree(IOUT, {"*INFO: KAL_CGAMMA.DAT exists"});
      if (c > 0.0) writeFree(IOUT, {" C =", c, " GAMMA=", g});
      if (b > 0.0) writeFree(IOUT, {" Beta =", b});
    }
    closeSwitch();
  }

  // Co-rotation off and the switch of the plastic element kernel.
  presenceSwitch("KAL_COROT_OFF.DAT", STSWCH.ICROFF, "*INFO: KAL_COROT_OFF.DAT exists");
  presenceSwitch("KAL_MIDON.DAT", RVPW.MIDON, "*INFO: KAL_MIDON.DAT exists");

  // The friction and contact-penalty value of "UAINP.DAT".
  CNTW.UAINPV = 0.0;
  // The value stays 0.0 when the file is missing or unreadable, and it is reported only when
  // positive.
  if (openSwitch("UAINP.DAT")) {
    double u = 0.0;
    if (readFree(kSwitchUnit, {u}) == ReadStatus::Ok) CNTW.UAINPV = u;
    if (CNTW.UAINPV > 0.0) writeFree(IOUT, {"*INFO: UAINP.DAT exists"});
    closeSwitch();
  }
}

// Without the file BRELTN stays untouched. The input is read and checked in full before the first
// write, so an error stop leaves no half-changed pair record.
void RDFRC6(View<double> BRELTN) {
  if (!openSwitch("KAL_FRC61.DAT")) return;
  writeFree(IOUT, {"*INFO: KAL_FRC61.DAT exists"});
  const std::int32_t nb = RSCE.NUMBDY();
  const std::int64_t len = BRELTN.ld();
  auto rec = [&](std::int32_t a, std::int32_t b, int w) -> double& {
    // BRELTN is addressed as one run of words: word w fastest, then object a, then b. With len =
    // 48 and nb = 3, word 25 of pair (2, 3) is 25 + 48 + 288 = 361. The stride needs nb to match
    // the count the array was laid out for.
    return BRELTN(w + (a - 1) * len + static_cast<std::int64_t>(b - 1) * len * nb);
  };
  std::int32_t I = 0, J = 0;
  if (readFree(kSwitchUnit, {I, J}) != ReadStatus::Ok)
    frc61Error("*ERROR: KAL_FRC61.DAT: the object pair cannot be read");
  if (I < 1 || I > nb || J < 1 || J > nb)
    frc61Error("*ERROR: KAL_FRC61.DAT: the object pair is not in the model");
  double type = 0.0, w6 = 0.0, p[3] = {0, 0, 0}, q1 = 0.0, q[3] = {0, 0, 0};
  bool ok = readFree(kSwitchUnit, {type}) == ReadStatus::Ok &&
            readFree(kSwitchUnit, {w6}) == ReadStatus::Ok &&
            readFree(kSwitchUnit, {p[0], p[1], p[2]}) == ReadStatus::Ok;
  // Rounded so that the exact comparison with 4.0 works for an input such as 3.9999999.
  type = std::nearbyint(type);
  const bool second = type == 4.0;
  if (ok && second)
    ok = readFree(kSwitchUnit, {q1}) == ReadStatus::Ok &&
         readFree(kSwitchUnit, {q[0], q[1], q[2]}) == ReadStatus::Ok;
  if (!ok) frc61Error("*ERROR: KAL_FRC61.DAT: the friction parameters cannot be read");
  // The highest word written is 27, or 48 with the second parameter set; a shorter record would
  // let the writes run into the next pair.
  if (len < (second ? 48 : 27)) frc61Error("*ERROR: KAL_FRC61.DAT: the pair records are too short");

  rec(I, J, 3) = type;
  rec(J, I, 3) = type;
  rec(I, J, 6) = w6;
  for (int k = 0; k < 3; ++k) rec(I, J, 25 + k) = p[k];
  if (second) {
    rec(I, J, 45) = q1;
    for (int k = 0; k < 3; ++k) rec(I, J, 46 + k) = q[k];
  }
  // The reverse pair takes the same parameters.
  for (int w = 25; w <= 27; ++w) rec(J, I, w) = rec(I, J, w);
  writeFree(IOUT, {"BRELTN 3 6 15 16 17 for", I, J});
  // Printed back from the records rather than from the input, so the output shows what was stored.
  writeFree(IOUT, {rec(I, J, 3)});
  writeFree(IOUT, {rec(I, J, 6)});
  for (int w = 25; w <= 27; ++w) writeFree(IOUT, {rec(I, J, w)});
  if (second) {
    writeFree(IOUT, {" 2ND parameters ...... "});
    writeFree(IOUT, {rec(I, J, 45)});
    for (int w = 46; w <= 48; ++w) writeFree(IOUT, {rec(I, J, w)});
  }
  closeSwitch();
}

}  // namespace kal
