// Mechanical press, crank model: ram speed of a slider-crank drive from the current stroke.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "fem2d/common/blocks.h"
#include "fem2d/dies/blocks.h"
#include "fem2d/dies/die_record.h"
#include "lib2d/format.h"

namespace kal {

namespace {

constexpr double kPi = 3.1415926535898;
constexpr double kTwoPi = static_cast<double>(6.28318f);       // crank 2 pi as stored
constexpr double kSmallStroke = static_cast<double>(1.0e-5f);  // restart stroke
constexpr double kBottomFraction = 0.999999;                   // hold short of H
constexpr double kNoRod = 1e-8;

std::int32_t& strokeState(std::int32_t k) {
  auto& dir = DIES.MPSDIR;
  if (dir.size() < static_cast<std::size_t>(k)) dir.resize(static_cast<std::size_t>(k), 1);
  return dir[static_cast<std::size_t>(k - 1)];
}

void setDisplacement(View<double> BNDRY, std::int32_t k, double s) {
  BNDRY(dw::dispX, k) = s * BNDRY(dw::dirX, k);
  BNDRY(dw::dispY, k) = s * BNDRY(dw::dirY, k);
}

// Crank speed without the rod term at stroke s of total stroke H, crank speed n.
double noRodSpeed(double s, double H, double n) { return std::sqrt(s * H - s * s) * kTwoPi * n; }

// Slider-crank speed with the rod ratio lambda = (H / 2) / rod length: the crank angle from
// H - s = R (1 - cos theta) + (lambda R / 2) sin^2 theta, then omega R (sin theta +
// (lambda / 2) sin 2 theta) with omega = 2 pi n.
double rodSpeed(double s, double H, double n, double rod) {
  const double R = 0.5 * H, lambda = R / rod;
  const double x = (H - s) / R - 1.0 - 0.5 * lambda;
  const double c = (std::sqrt(1.0 - 2.0 * lambda * x) - 1.0) / lambda;
  const double theta = std::acos(c);
  return n * kPi * H * (std::sin(theta) + 0.5 * lambda * std::sin(2.0 * theta));
}

void zeroStrokeWarning() {
  writeFmt(IOUT, "(A,A,/,A,A)",
           {" WARNING !!  CURRENT STROKE EQUALS TO ZERO !",
            " THE DIRECTION OF THE DIE MOVEMENT IS UN-DETERMINED.",
            " A SMALL POSITIVE NUMBER IS ASSIGNED TO THE CURRENT", " DISPLACEMENT"});
}

void crankDie(View<double> BNDRY, std::int32_t k) {
  std::int32_t& state = strokeState(k);
  const double H = BNDRY(dw::totalStroke, k), rod = BNDRY(dw::rodLength, k);
  const double n = BNDRY(dw::crankSpeed, k);
  double s = std::hypot(BNDRY(dw::dispX, k), BNDRY(dw::dispY, k));
  if (state >= 1) s += BNDRY(dw::stretch, k);
  if (s == 0.0) {
    zeroStrokeWarning();
    s = kSmallStroke;
  }
  const double along =
      BNDRY(dw::dispY, k) * BNDRY(dw::dirY, k) + BNDRY(dw::dispX, k) * BNDRY(dw::dirX, k);
  if (state == -1 && along > 0.0) {  // turn after the bottom dead centre
    BNDRY(dw::dirX, k) = -BNDRY(dw::dirX, k);
    BNDRY(dw::dirY, k) = -BNDRY(dw::dirY, k);
    s = kSmallStroke;
    setDisplacement(BNDRY, k, s);
    state = 1;
  }
  double v = 0.0;
  if (s < H) {
    v = rod > kNoRod ? rodSpeed(s, H, n, rod) : noRodSpeed(s, H, n);
  } else {  // bottom dead centre: hold just short of H and turn on the next pass
    s = kBottomFraction * H;
    setDisplacement(BNDRY, k, s);
    state = -1;
    v = noRodSpeed(s, H, n);
  }
  BNDRY(dw::speed, k) = v;
  BNDRY(dw::velX, k) = v * BNDRY(dw::dirX, k);
  BNDRY(dw::velY, k) = v * BNDRY(dw::dirY, k);
}

}  // namespace

void MPSTRK(View<double> BNDRY) {
  const std::int64_t ld = BNDRY.ld() > 0 ? BNDRY.ld() : 1;
  const std::int64_t rows = std::min<std::int64_t>(RSCE.NUMBDY(), BNDRY.extent() / ld);
  for (std::int32_t k = 1; k <= rows; ++k)
    if (dieInt(BNDRY(dw::movement, k)) == mt::mechPress && dieInt(BNDRY(dw::tableArg, k)) != 3)
      crankDie(BNDRY, k);
}

}  // namespace kal
