/*
 * Selects velocities or step increments as the unknowns, converts the stored arrays between the
 * two, and can clear the velocities of elasto-plastic objects. INCDSP records the choice in INCDSW
 * and PLADRV.IDSPSW, but VDCONV reads neither, so its caller must decide when to convert. VDCONV
 * scales in place: each call with flag 0 needs one matching call back under the same DTSTEP(1).
 */
#include "fem2d/element/initial_stress.h"

#include <cmath>

#include "fem2d/common/blocks.h"
#include "fem2d/common/die_words.h"
#include "fem2d/common/driver_blocks.h"
#include "fem2d/common/items.h"
#include "fem2d/common/object_table.h"
#include "fem2d/common/run_stop.h"
#include "fem2d/element/object_table.h"
#include "fem2d/element/plastic_stiffness.h"
#include "lib2d/format.h"
#include "lib2d/runsvc.h"
#include "lib2d/units.h"

namespace kal {

void INCDSP() {
  // Both switches are cleared first, so a missing file leaves velocities in force.
  INCDSW = 0;
  PLADRV.IDSPSW = 0;
  if (!fileExists("KAL_INCDISP.DAT")) return;
  writeFree(IOUT, {"INFO: KAL_INCDISP.DAT exists"});
  writeFree(IOUT, {"Solution Variable will remain as Velocity if:"});
  writeFree(IOUT, {"No EP object exists"});
  View<std::int32_t> OBJTBL = iitem(item::OBJTBL);
  bool ep = false;
  for (std::int32_t i = 1; i <= RSCE.NUMOBJ(); ++i)
    if (objWord(OBJTBL, i, kObjState) == 1 && objWord(OBJTBL, i, kObjType) == kElastoPlastic)
      ep = true;
  INCDSW = ep ? 1 : 0;
  PLADRV.IDSPSW = INCDSW;
  writeFree(IOUT, {ep ? "SOLUTION VARIABLE IS INCREMENTAL DISPLACEMENT"
                      : "SOLUTION VARIABLE IS VELOCITY"});
}

void VDCONV(View<double> BNDRY, View<double> URZ, View<double> IFPAIR, View<double> NODVCV,
            std::int32_t ndof, std::int32_t flag) {
  const double dt = SSTU.DTSTEP(1);
  // The negated test also catches a not-a-number.
  if (!(dt > 0.0) || !std::isfinite(dt)) {
    writeFmt(IOUT,
             "(/,' *** ERROR: The time increment',E14.5,' does not allow incremental"
             " displacements')",
             {dt});
    stopOnError(kStopInvalidValue);
  }
  const bool toIncrements = flag == 0;
  PLADRV.DSPSCL = toIncrements ? 1.0 / dt : 1.0;
  // With dt = 0.02 a speed of 5 becomes 0.1 and DSPSCL 50; the way back restores 5 and 1.
  auto conv = [&](double& v) { v = toIncrements ? v * dt : v / dt; };
  const std::int32_t nb = RSCE.NUMBDY(), numnp = RSCE.NUMNP();
  const std::int64_t dieRows = std::int64_t(ndof) * numnp;
  for (std::int32_t i = 1; i <= nb; ++i) {
    if (BNDRY(dw::movement, i) == 1.0) conv(BNDRY(dw::speed, i));
    conv(BNDRY(dw::velX, i)), conv(BNDRY(dw::velY, i));
    // Die entries follow all node entries in URZ, ndof + 1 words apart. With ndof = 2 and 100
    // nodes, die 2 uses words 204 to 206.
    for (int d = 1; d <= 3; ++d) conv(URZ(dieRows + std::int64_t(ndof + 1) * (i - 1) + d));
    conv(BNDRY(dw::omega, i));
  }
  for (std::int32_t i = 1; i <= nb; ++i)
    for (std::int32_t j = i; j <= nb; ++j) conv(IFPAIR(12, std::int64_t(nb) * (i - 1) + j));
  for (std::int64_t n = 1; n <= numnp; ++n) {
    if (!NODVCV.empty()) conv(NODVCV(2 * n - 1)), conv(NODVCV(2 * n));
    conv(URZ(ndof * (n - 1) + 1)), conv(URZ(ndof * (n - 1) + 2));
  }
}

void EPVZRO(View<double> URZ, View<std::int32_t> OBJTBL, View<std::int32_t> NODCOD,
            std::int32_t ndof, std::int32_t flag, std::int32_t epvel) {
  if (flag == 0 && epvel == 0) return;
  for (std::int32_t i = 1; i <= RSCE.NUMOBJ(); ++i) {
    if (objWord(OBJTBL, i, kObjState) == 0 || objWord(OBJTBL, i, kObjType) != kElastoPlastic)
      continue;
    const std::int64_t n1 = objWord(OBJTBL, i, kObjFirstNode);
    const std::int64_t n2 = objWord(OBJTBL, i, kObjLastNode);
    // Starting at 1 or later keeps slot inside the array when the first node is 0.
    for (std::int64_t n = n1 >= 1 ? n1 : 1; n <= n2; ++n)
      for (int d = 1; d <= ndof; ++d) {
        const std::int64_t slot = std::int64_t(ndof) * (n - 1) + d;
        if (NODCOD(slot) < 1) URZ(slot) = 0.0;
      }
    writeFree(IOUT, {"VELOCITY SET TO BE ZERO"});
  }
}

}  // namespace kal
