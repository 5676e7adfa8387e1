// Rotary drive about the y axis: a die-control record with word 39 = 1 turns at a
// prescribed angular speed (constant, over time or over its rotation) or at the speed of a
// flywheel whose energy the forming torque uses up. The speed reaches the contact through
// the driven interfaces (pair records of type 2) of the die.
#include <algorithm>
#include <cmath>

#include "fem2d/common/blocks.h"
#include "fem2d/common/run_stop.h"
#include "fem2d/common/stored_words.h"
#include "fem2d/common/table_helpers.h"
#include "fem2d/dies/die_record.h"
#include "fem2d/dies/press_updates.h"
#include "lib2d/format.h"

namespace kal {

namespace {

constexpr std::int32_t kDrivenPair = 2;

bool driven(View<double> BNDRY, std::int32_t k) { return nearestWord(BNDRY(dw::driveSw, k)) == 1; }

// A record r ends at word r * ld, so a record beyond the table reads as type 0. With 10 words per
// record and 40 words in the table, record 5 would need word 50 and gives 0.
std::int32_t pairType(View<double> BDYPAR, std::int32_t i, std::int32_t j, std::int32_t nb) {
  const std::int64_t r = pairRecord(i, j, nb);
  if (r * BDYPAR.ld() > BDYPAR.extent()) return 0;
  return nearestWord(BDYPAR(pw::contact, r));
}

// Angular speed of drive k (word 45) from its kind and source.
void driveSpeed(View<double> BNDRY, std::int32_t k, View<std::int32_t> TABDIR,
                View<double> TABDAT) {
  // The meaning of driveValue depends on the kind: for kind 1 it is the speed itself or a table
  // number, for kind 2 the energy left in the flywheel.
  const std::int32_t kind = nearestWord(BNDRY(dw::driveKind, k));
  if (kind == 0) {
    writeFmt(IOUT, "(A)", {" This function is not avaiable now"});
    stopOnError(kStopInvalidValue);
  }
  if (kind == 1) {
    const std::int32_t src = nearestWord(BNDRY(dw::driveSource, k));
    const std::int32_t t = nearestWord(BNDRY(dw::driveValue, k));
    if (src == 0) BNDRY(dw::driveSpeed, k) = BNDRY(dw::driveValue, k);
    // Sources 1 and 2 read the same table number and differ in the abscissa: the current time
    // here, the accumulated rotation of the drive below.
    if (src == 1) BNDRY(dw::driveSpeed, k) = tableValue(TABDAT, TABDIR, t, ADS2.TIMNOW);
    if (src == 2)
      BNDRY(dw::driveSpeed, k) = tableValue(TABDAT, TABDIR, t, BNDRY(dw::driveRotation, k));
  } else if (kind == 2) {
    const double E = std::max(BNDRY(dw::driveValue, k), 0.0);
    BNDRY(dw::driveSpeed, k) = std::sqrt(2.0 * E / BNDRY(dw::driveInertia, k));
  }
}

}  // namespace

// Belongs at the start of a step: it turns the drive data into the speed that DRVENG later uses
// for work and rotation. Rows of kind 3 are passed over even when their drive switch is on.
void DRVVEL(View<double> BNDRY, View<double> BRELTN, View<std::int32_t> TABDIR,
            View<double> TABDAT) {
  const std::int32_t nb = dieRows(BNDRY);
  for (std::int32_t k = 1; k <= nb; ++k) {
    if (!driven(BNDRY, k) || nearestWord(BNDRY(dw::kind, k)) == 3) continue;
    driveSpeed(BNDRY, k, TABDIR, TABDAT);
    for (std::int32_t j = 1; j <= nb; ++j) {
      if (pairType(BRELTN, k, j, nb) != kDrivenPair) continue;
      // The type is tested on the record (k, j), but the speed goes to both orders of the pair, so
      // it is found whichever body is named first.
      BRELTN(pw::driveSpeed, pairRecord(k, j, nb)) = BNDRY(dw::driveSpeed, k);
      BRELTN(pw::driveSpeed, pairRecord(j, k, nb)) = BNDRY(dw::driveSpeed, k);
    }
  }
}

// For a driven die f the torque is summed over the boundary nodes of its driven partner j. It
// needs the nodal forces of the solution and supplies the torque word that DRVENG turns into work.
void YROTBD(const DriveTorqueArrays& a) {
  View<double> BNDRY = a.BNDRY;
  // At least two words per node, because both codes NODCOD(1, p) and NODCOD(2, p) are read below.
  const std::int32_t nd = std::max(a.NDOF, 2);
  const View<std::int32_t> NODCOD(a.NODCOD.data(), nd, a.NODCOD.extent());
  const View<double> NODFRC(a.NODFRC.data(), nd, a.NODFRC.extent());
  const View<double> RZ(a.RZ.data(), 2, a.RZ.extent());
  const std::int32_t nb = dieRows(BNDRY);
  for (std::int32_t f = 1; f <= nb; ++f) {
    if (BNDRY(dw::driveSw, f) == 0.0) continue;
    std::int32_t j = 0;
    // With several driven partners the last one is used, and with none the torque word keeps its
    // old value.
    for (std::int32_t c = 1; c <= nb; ++c)
      if (pairType(a.BDYPAR, f, c, nb) == kDrivenPair) j = c;
    if (j == 0) continue;
    if (driven(BNDRY, j) && BNDRY(dw::driveSpeed, j) != 0.0) {
      writeFmt(IOUT, "(A)", {"Can not have two boundary with y-axis rotation"});
      stopOnError(kStopDieSetUp);
    }
    double T = 0.0;
    const std::int32_t first = nearestWord(BNDRY(dw::firstNode, j));
    // Leaves out the last entry of the node list, so that no node is summed twice: first 11 and
    // count 5 give entries 11 to 14.
    const std::int32_t last = first + nearestWord(BNDRY(dw::nodeCount, j)) - 2;
    for (std::int32_t i = first; i <= last; ++i) {
      const std::int32_t p = a.BDYNOD(i);
      // A node counts only when both of its codes name die f. One held by f in a single direction
      // adds nothing.
      if (NODCOD(1, p) != -f || NODCOD(2, p) != -f) continue;
      const double Fc = nd >= 3 ? NODFRC(3, p) : 0.0;
      // With geometry type 5 the third force component is summed as it is. Otherwise it is
      // multiplied by the radius and 2 pi: a force of 3 at radius 2 adds 12 pi, about 37.7.
      T += GETP.IGEOTP == 5 ? Fc : Fc * RZ(1, p) * 2.0 * 3.141592653589793;
    }
    // The sign is dropped, so the torque lowers the flywheel energy whichever way the node forces
    // point.
    BNDRY(dw::driveTorque, f) = std::fabs(T);
  }
}

void DRVENG(View<double> BNDRY, std::int32_t& flag) {
  flag = 0;
  const double dt = SSTU.DTSTEP(1);
  const std::int32_t nb = dieRows(BNDRY);
  for (std::int32_t k = 1; k <= nb; ++k) {
    if (driven(BNDRY, k) && nearestWord(BNDRY(dw::driveKind, k)) == 2) {
      // Work drawn in the step, raised by the efficiency loss: dt 0.1, torque 20, speed 5 and
      // efficiency 0.5 give 20, so an energy of 50 falls to 30. The speed word stays as it is
      // until DRVVEL runs again.
      const double W =
          dt * BNDRY(dw::driveTorque, k) * BNDRY(dw::driveSpeed, k) / BNDRY(dw::driveEfficiency, k);
      double R = BNDRY(dw::driveValue, k) - W;
      // The energy stops at 0, and the flag tells the caller that at least one flywheel has run
      // out.
      if (R < 0.0) R = 0.0, flag = 1;
      BNDRY(dw::driveValue, k) = R;
    }
    // Done for rows of other drive kinds too, since a speed table over rotation (source 2) is
    // looked up with this angle.
    BNDRY(dw::driveRotation, k) += dt * BNDRY(dw::driveSpeed, k);
  }
}

}  // namespace kal
