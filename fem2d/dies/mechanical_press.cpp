// Mechanical press: ram speed of the crank model (slider-crank) and of the ram-data model
// (spline slope of a ram-height table) from the current stroke.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "fem2d/common/blocks.h"
#include "fem2d/common/run_stop.h"
#include "fem2d/common/table_helpers.h"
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

// Entry k - 1 belongs to die row k, so k must be at least 1, and new entries start at 1, a running
// stroke. A value of -1 marks a ram that has reached the bottom and has yet to turn. The reference
// is valid only until the vector grows again, so fetch it once per die.
std::int32_t& stateOf(std::vector<std::int32_t>& dir, std::int32_t k) {
  if (dir.size() < static_cast<std::size_t>(k)) dir.resize(static_cast<std::size_t>(k), 1);
  return dir[static_cast<std::size_t>(k - 1)];
}

// The callers recover the stroke from these words with hypot, which gives s back only while the
// direction vector has unit length.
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
  // Dividing the height equation by R gives (lambda / 2) c^2 + c + x = 0 for c = cos theta. With H
  // = 100, rod = 200 and s = 50, lambda is 0.25, x is -0.125 and c is about 0.123, so the speed is
  // about 321 n against 314 n without the rod. Theta is 0 at the bottom, s = H.
  const double c = (std::sqrt(1.0 - 2.0 * lambda * x) - 1.0) / lambda;
  const double theta = std::acos(c);
  return n * kPi * H * (std::sin(theta) + 0.5 * lambda * std::sin(2.0 * theta));
}

void zeroStrokeWarning(const char* first) {
  writeFmt(IOUT, "(A,A,/,A,A)",
           {first, " THE DIRECTION OF THE DIE MOVEMENT IS UN-DETERMINED.",
            " A SMALL POSITIVE NUMBER IS ASSIGNED TO THE CURRENT", " DISPLACEMENT"});
}

void crankDie(View<double> BNDRY, std::int32_t k) {
  std::int32_t& state = stateOf(DIES.MPSDIR, k);
  const double H = BNDRY(dw::totalStroke, k), rod = BNDRY(dw::rodLength, k);
  const double n = BNDRY(dw::crankSpeed, k);
  double s = std::hypot(BNDRY(dw::dispX, k), BNDRY(dw::dispY, k));
  if (state >= 1) s += BNDRY(dw::stretch, k);
  if (s == 0.0) {
    zeroStrokeWarning(" WARNING !!  CURRENT STROKE EQUALS TO ZERO !");
    // The crank speed vanishes at s = 0, so a die at rest there would never start. Only the local
    // stroke changes; the displacement words stay as they are.
    s = kSmallStroke;
  }
  const double along =
      BNDRY(dw::dispY, k) * BNDRY(dw::dirY, k) + BNDRY(dw::dispX, k) * BNDRY(dw::dirX, k);
  if (state == -1 && along > 0.0) {  // turn after the bottom dead centre
    BNDRY(dw::dirX, k) = -BNDRY(dw::dirX, k);
    BNDRY(dw::dirY, k) = -BNDRY(dw::dirY, k);
    // The bottom pass left the displacement along the old direction, which made along positive.
    // After the flip the stroke counts from the small restart value along the new direction, and
    // the speed below must be computed from that value.
    s = kSmallStroke;
    setDisplacement(BNDRY, k, s);
    state = 1;
  }
  double v = 0.0;
  if (s < H) {
    // A rod word of 1e-8 or less selects the formula without a rod, which also keeps R / rod
    // finite.
    v = rod > kNoRod ? rodSpeed(s, H, n, rod) : noRodSpeed(s, H, n);
  } else {  // bottom dead centre: hold just short of H and turn on the next pass
    // At s = H the speed would be zero and the die would stick. At 0.999999 H it is about 0.001 H
    // * 2 pi n, or 0.63 n for H = 100. The direction is still the old one in this pass.
    s = kBottomFraction * H;
    setDisplacement(BNDRY, k, s);
    state = -1;
    v = noRodSpeed(s, H, n);
  }
  BNDRY(dw::speed, k) = v;
  BNDRY(dw::velX, k) = v * BNDRY(dw::dirX, k);
  BNDRY(dw::velY, k) = v * BNDRY(dw::dirY, k);
}

void reverse(View<double> BNDRY, std::int32_t k) {
  BNDRY(dw::dirX, k) = -BNDRY(dw::dirX, k);
  BNDRY(dw::dirY, k) = -BNDRY(dw::dirY, k);
}

void ramDie(View<double> BNDRY, std::int32_t k, const TableEntries& tab) {
  std::int32_t& state = stateOf(DIES.MPRDIR, k);
  double H = BNDRY(dw::totalStroke, k);
  if (H == 0.0) {
    // A zero total stroke is filled with the greatest ram height and stored, so later passes skip
    // the search.
    RAMMAX(H, tab.data, tab.n);
    BNDRY(dw::totalStroke, k) = H;
  }
  double s = std::hypot(BNDRY(dw::dispX, k), BNDRY(dw::dispY, k)) + BNDRY(dw::stretch, k);
  if (s == 0.0) {
    zeroStrokeWarning(" WARNING: CURRENT RAM STROKE REACHES ZERO !");
    s = kSmallStroke;
  }
  const double along =
      BNDRY(dw::dispY, k) * BNDRY(dw::dirY, k) + BNDRY(dw::dispX, k) * BNDRY(dw::dirX, k);
  // The bottom branch has already reversed the direction, so along turns positive only when the
  // ram has come back through its starting point. The second reversal then begins a new stroke.
  if (state == -1 && along > 0.0) {
    reverse(BNDRY, k);
    s = kSmallStroke;
    setDisplacement(BNDRY, k, s);
    state = 1;
  }
  double v = 0.0, ymin = 0.0;
  const double crank = BNDRY(dw::crankSpeed, k);
  if (s < H) {
    // The table is entered with the height left above the bottom, H - s, and not with the stroke.
    RAMVEL(v, H - s, crank, ymin, tab.data, tab.n, 1);
  } else {  // bottom dead centre: held just short of H and turned at once
    state = -1;
    s = kBottomFraction * H;
    // The displacement must be written before the reversal; otherwise it would land on the
    // opposite side of the starting point.
    setDisplacement(BNDRY, k, s);
    reverse(BNDRY, k);
    RAMVEL(v, H - s, crank, ymin, tab.data, tab.n, 2);
  }
  // The slope is negative where the height falls. The direction words already carry the sense of
  // travel, so only the magnitude is used.
  BNDRY(dw::velX, k) = std::fabs(v) * BNDRY(dw::dirX, k);
  BNDRY(dw::velY, k) = std::fabs(v) * BNDRY(dw::dirY, k);
}

}  // namespace

void RAMMAX(double& H, const double* pairs, std::int32_t n) {
  H = -1e10;
  for (std::int32_t i = 0; i < n; ++i) H = std::max(H, pairs[2 * i + 1]);
}

void RAMVEL(double& v, double y0, double crank, double& ymin, const double* pairs, std::int32_t n,
            std::int32_t branch) {
  std::int32_t m = 1;
  ymin = 1e10;
  for (std::int32_t i = 1; i <= n; ++i) {
    // The <= picks the last of several equal minima. For heights 100, 0, 0, 100 m is 3, so branch
    // 1 covers entries 1 to 3 and branch 2 entries 3 to 4.
    if (pairs[2 * i - 1] <= ymin) {
      ymin = pairs[2 * i - 1];
      m = i;
    }
  }
  const std::int32_t first = branch == 1 ? 1 : m, last = branch == 1 ? m : n;
  double x0 = 0.0, slope = 0.0;
  RAMSLP(y0, x0, slope, first, last, pairs, n);
  v = 180.0 * slope * crank;
}

void RAMSLP(double y0, double& x0, double& slope, std::int32_t first, std::int32_t last,
            const double* pairs, std::int32_t n) {
  auto x = [&](std::int32_t i) { return pairs[2 * i - 2]; };
  auto y = [&](std::int32_t i) { return pairs[2 * i - 1]; };
  slope = 0.0;
  if (n < 1) {
    x0 = 0.0;
    return;
  }
  x0 = x(1);
  if (last <= 1 || last > n || n == 1) return;
  // A height that no segment brackets falls back to the last segment of the range, and x0 is then
  // extrapolated.
  std::int32_t seg = last - 1;
  for (std::int32_t i = std::max(first, 1); i <= last - 1; ++i) {
    // The upper bound is strict, so a height shared by two falling segments matches only one. With
    // heights 100, 40, 0 a y0 of 40 belongs to the first segment.
    const bool rising = y(i) <= y0 && y0 < y(i + 1);
    const bool falling = y(i + 1) <= y0 && y0 < y(i);
    if (rising || falling) {
      seg = i;
      break;
    }
  }
  if (y(seg + 1) == y(seg)) return;
  // Linear interpolation locates x0, then a spline through the whole table gives the slope there.
  // Between (10, 40) and (20, 0) a y0 of 30 gives x0 = 12.5.
  x0 = x(seg) + (y0 - y(seg)) * (x(seg + 1) - x(seg)) / (y(seg + 1) - y(seg));
  std::vector<double> xs(static_cast<std::size_t>(n)), ys(xs.size()), y2(xs.size());
  for (std::int32_t i = 1; i <= n; ++i) xs[i - 1] = x(i), ys[i - 1] = y(i);
  SPLINE(xs.data(), ys.data(), n, y2.data());
  double yv = 0.0;
  SPLINT2(xs.data(), ys.data(), y2.data(), n, x0, yv, slope);
}

void MPSTRK(View<double> BNDRY) {
  const std::int64_t ld = BNDRY.ld() > 0 ? BNDRY.ld() : 1;
  const std::int64_t rows = std::min<std::int64_t>(RSCE.NUMBDY(), BNDRY.extent() / ld);
  for (std::int32_t k = 1; k <= rows; ++k)
    if (nearestWord(BNDRY(dw::movement, k)) == mt::mechPress &&
        nearestWord(BNDRY(dw::tableArg, k)) != 3)
      crankDie(BNDRY, k);
}

void MPRAM(View<double> BNDRY, std::int32_t& work, View<double> TABDAT, View<std::int32_t> TABDIR) {
  (void)work;
  const std::int64_t ld = BNDRY.ld() > 0 ? BNDRY.ld() : 1;
  const std::int64_t rows = std::min<std::int64_t>(RSCE.NUMBDY(), BNDRY.extent() / ld);
  for (std::int32_t k = 1; k <= rows; ++k) {
    // These are the dies that MPSTRK passes over, limited further to source word 1.
    if (nearestWord(BNDRY(dw::movement, k)) != mt::mechPress ||
        nearestWord(BNDRY(dw::tableArg, k)) != 3 || nearestWord(BNDRY(dw::source, k)) != 1)
      continue;
    const std::int32_t t = nearestWord(BNDRY(dw::table, k));
    const TableEntries tab = tableEntries(TABDAT, TABDIR, t, 2);
    if (tab.n < 1) {
      // Without ram heights there is no stroke to follow.
      writeFmt(IOUT, "(/,' THE MECHANICAL PRESS OF DIE',I5,' HAS NO RAM-DATA TABLE (TABLE',I5,')')",
               {k, t});
      stopOnError(kStopInvalidValue);
    }
    ramDie(BNDRY, k, tab);
  }
}

}  // namespace kal
