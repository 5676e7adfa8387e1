// Energy-driven presses: the hammer (movement type 2, single or counterblow) and the screw
// press (movement type 3). Before every pass the remaining energy (word 10) gives the die
// speed; after every step the work of the step, divided by the efficiency, is taken out of
// it and the step in which it runs out is flagged.
#include <algorithm>
#include <cmath>

#include "fem2d/common/blocks.h"
#include "fem2d/common/run_stop.h"
#include "fem2d/common/stored_words.h"
#include "fem2d/common/table_helpers.h"
#include "fem2d/dies/blocks.h"
#include "fem2d/dies/die_record.h"
#include "fem2d/dies/press_controls.h"
#include "fem2d/dies/press_updates.h"
#include "lib2d/format.h"

namespace kal {

namespace {

constexpr double kPi = 3.1415926535898;

bool isScrewPress(View<double> BNDRY, std::int32_t k) {
  return nearestWord(BNDRY(dw::movement, k)) == mt::screwPress;
}

void setSpeed(View<double> BNDRY, std::int32_t k, double v) {
  BNDRY(dw::velX, k) = v * BNDRY(dw::dirX, k);
  BNDRY(dw::velY, k) = v * BNDRY(dw::dirY, k);
}

// Blow energy of die k less the energy held in the press stretch.
double availableEnergy(View<double> BNDRY, std::int32_t k) {
  return BNDRY(dw::speed, k) - stretchEnergy(BNDRY, k);
}

// Power of the die load on the die velocity.
double diePower(View<double> BNDRY, std::int32_t k) {
  return BNDRY(dw::loadX, k) * BNDRY(dw::velX, k) + BNDRY(dw::loadY, k) * BNDRY(dw::velY, k);
}

// Time over which the dies moved in the last step (0 before the first step).
double energyTime() { return std::min(SSTU.DTSTEP(1), DIES.DTMOVE); }

// Takes the work W out of the energy word of die k. Returns the remainder R after the
// stretch energy es; a negative remainder leaves the word at 0.
double takeEnergy(View<double> BNDRY, std::int32_t k, double W, double es) {
  const double old = BNDRY(dw::speed, k);
  BNDRY(dw::speed, k) = old - W;
  const double R = old - W - es;
  if (R < 0.0) BNDRY(dw::speed, k) = 0.0;
  return R;
}

// Efficiency of die k from its table (word 70) into word 17 and the current efficiency.
bool tableEfficiency(View<double> BNDRY, std::int32_t k, View<double> TABDAT,
                     View<std::int32_t> TABDIR, double& eff) {
  const std::int32_t t = nearestWord(BNDRY(dw::effTable, k));
  if (t <= 0) return false;
  eff = BNDRY(dw::efficiency, k);
  EFFTAB(BNDRY, k, t, TABDAT, TABDIR, eff);
  BNDRY(dw::efficiency, k) = eff;
  DIES.CUREFF = eff;
  return true;
}

[[noreturn]] void energyOnBothDies(const HammerDies& h) {
  writeFmt(IOUT, "(/,' HAMMER ENERGY HAS BEEN SPECIFIED TWICE.')");
  writeFmt(IOUT, "(' ONE FOR OBJECT',I5)", {h.a});
  writeFmt(IOUT, "(' THE OTHER FOR OBJECT ',I5)", {h.b});
  stopOnError(kStopInvalidValue);
}

}  // namespace

void requirePressValue(double value, const char* what, std::int32_t k) {
  if (value > 0.0 && std::isfinite(value)) return;
  writeFmt(IOUT, "(/,' THE ',A,' OF DIE',I5,' MUST BE ABOVE ZERO; IT IS ',G14.6)",
           {what, k, value});
  stopOnError(kStopInvalidValue);
}

HammerDies hammerDies(View<double> BNDRY) {
  HammerDies h;
  const std::int32_t nb = dieRows(BNDRY);
  for (std::int32_t k = 1; k <= nb; ++k) {
    if (nearestWord(BNDRY(dw::movement, k)) != mt::hammer) continue;
    if (h.a == 0) {
      h.a = k;
    } else {
      h.b = k;
      break;
    }
  }
  return h;
}

double stretchEnergy(View<double> BNDRY, std::int32_t k) {
  const double eta = BNDRY(dw::efficiency, k);
  if (eta == 0.0) return 0.0;
  const double s = BNDRY(dw::stretch, k);
  return 0.5 * s * s * BNDRY(dw::stretchStiffness, k) / eta;
}

void HAMENG(View<double> BNDRY) {
  const HammerDies h = hammerDies(BNDRY);
  if (h.a == 0) return;
  const double EA = availableEnergy(BNDRY, h.a), mA = BNDRY(dw::pressMass, h.a);
  requirePressValue(mA, "RAM MASS", h.a);
  if (h.b == 0) {
    setSpeed(BNDRY, h.a, EA > 0.0 ? std::sqrt(2.0 * EA / mA) : 0.0);
    return;
  }
  const double EB = availableEnergy(BNDRY, h.b), mB = BNDRY(dw::pressMass, h.b);
  requirePressValue(mB, "RAM MASS", h.b);
  const double E = EA + EB;
  if (std::fabs(E - std::fabs(EA - EB)) > 1e4) energyOnBothDies(h);
  double vA = 0.0, vB = 0.0;
  if (E > 0.0) {
    if (mB != mA) {
      const double r = mB / mA;
      vA = std::sqrt(2.0 * E * r / (mA + mB));
      vB = vA / r;
    } else {
      vA = vB = std::sqrt(2.0 * E / (mA + mB));
    }
  }
  setSpeed(BNDRY, h.a, vA);
  setSpeed(BNDRY, h.b, vB);
}

void SCRVEL(View<double> BNDRY) {
  const std::int32_t nb = dieRows(BNDRY);
  for (std::int32_t k = 1; k <= nb; ++k) {
    if (!isScrewPress(BNDRY, k)) continue;
    requirePressValue(BNDRY(dw::pressMass, k), "FLYWHEEL INERTIA", k);
    const double E = availableEnergy(BNDRY, k);
    const double w = E > 0.0 ? std::sqrt(2.0 * E / BNDRY(dw::pressMass, k)) : 0.0;
    setSpeed(BNDRY, k, w * BNDRY(dw::screwLead, k) / (2.0 * kPi));
  }
}

void EFFTAB(View<double> BNDRY, std::int32_t k, std::int32_t t, View<double> TABDAT,
            View<std::int32_t> TABDIR, double& eff) {
  const TableEntries tab = tableEntries(TABDAT, TABDIR, t, 2);
  if (nearestWord(BNDRY(dw::effTableArg, k)) != 4 || tab.n == 0) return;
  const double x = std::fabs(BNDRY(dw::loadY, k) * BNDRY(dw::dirY, k) +
                             BNDRY(dw::loadX, k) * BNDRY(dw::dirX, k));
  if (x > 0.0)
    TABINT(eff, x, tab.data, tab.n);
  else
    eff = tab.data[1];
  if (eff < 1e-10) {
    writeFree(IOUT, {"Calculated Efficiency is", eff});
    writeFree(IOUT, {"Using:", 1e-05});
    eff = 1e-05;
  }
}

void HAMEFF(View<double> BNDRY, std::int32_t& flag, View<double> TABDAT,
            View<std::int32_t> TABDIR) {
  flag = 0;
  const HammerDies h = hammerDies(BNDRY);
  if (h.a == 0) return;
  // 1. The energy die D and the other die O of a counterblow hammer.
  if (h.b == 0) {
    DIES.HAMDIE = h.a, DIES.HAMOTH = 0;
  } else if (BNDRY(dw::speed, h.b) == 0.0) {
    DIES.HAMDIE = h.a, DIES.HAMOTH = h.b;
  } else if (BNDRY(dw::speed, h.a) == 0.0) {
    DIES.HAMDIE = h.b, DIES.HAMOTH = h.a;
  } else if (DIES.HAMDIE == 0) {
    DIES.HAMDIE = h.a, DIES.HAMOTH = h.b;  // both loaded from the start: A carries the blow
  }
  const std::int32_t D = DIES.HAMDIE, O = DIES.HAMOTH;
  // 2. Efficiency from the table of D.
  double eff = 0.0;
  if (tableEfficiency(BNDRY, D, TABDAT, TABDIR, eff))
    writeFree(IOUT, {"Info: current hammer efficiency=", eff, D});
  // 3.-8. Work of the step out of the energy of D.
  const double eta = BNDRY(dw::efficiency, D);
  requirePressValue(eta, "EFFICIENCY", D);
  double P = diePower(BNDRY, D);
  if (h.b != 0) P += diePower(BNDRY, O);
  const double R = takeEnergy(BNDRY, D, P * energyTime() / eta, stretchEnergy(BNDRY, D));
  const bool spent = h.b == 0 ? R < 0.0 : R <= 0.0;
  if (spent || (R <= 0.01 && BNDRY(dw::stretchStiffness, D) > 0.0)) flag = 1;
}

void SCREFF(View<double> BNDRY, std::int32_t& flag, View<double> TABDAT,
            View<std::int32_t> TABDIR) {
  flag = 0;
  const std::int32_t nb = dieRows(BNDRY);
  for (std::int32_t k = 1; k <= nb; ++k) {
    if (!isScrewPress(BNDRY, k)) continue;
    double eff = 0.0;
    if (tableEfficiency(BNDRY, k, TABDAT, TABDIR, eff))
      writeFree(IOUT, {"Info: current screw efficiency=", eff});
    requirePressValue(BNDRY(dw::efficiency, k), "EFFICIENCY", k);
    const double W = diePower(BNDRY, k) * energyTime() / BNDRY(dw::efficiency, k);
    const double R = takeEnergy(BNDRY, k, W, stretchEnergy(BNDRY, k));
    if (R < 0.0 || (R <= 0.01 && BNDRY(dw::stretchStiffness, k) > 0.0)) flag = 1;
  }
}

}  // namespace kal
