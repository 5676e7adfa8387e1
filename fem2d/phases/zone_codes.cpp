/*
 * Turns a start and an end temperature into zones and looks up the code of the move in one of two
 * tables. The entry points differ in where the limits come from and in whether the end value is
 * shifted. SLZONE and SLZTRN read the shared SOLID data, so those limits must be set first, and
 * SLZTRN also needs LHTDIR.
 */
#include "fem2d/phases/zone_codes.h"

#include <algorithm>

#include "fem2d/common/solidification_blocks.h"

namespace kal {

namespace {

// [from][to] in the order liquid, mushy, solid.
constexpr std::int32_t kDirection2[3][3] = {{0, -4, -2}, {4, 3, -1}, {2, 1, 0}};
// This is the other table with liquid and solid exchanged: liquid to mushy here equals solid to
// mushy there, both 1.
constexpr std::int32_t kOther[3][3] = {{0, 1, 2}, {-1, 3, 4}, {-2, -4, 0}};

double endValue(double T, double dT, double reference, std::int32_t mode) {
  return mode > 2 ? T + dT - reference : T + dT;
}

}  // namespace

Zone zoneOf(double T, double a, double b) {
  if (T >= std::max(a, b)) return Zone::Liquid;
  if (T >= std::min(a, b)) return Zone::Mushy;
  return Zone::Solid;
}

std::int32_t ZONCOD(Zone from, Zone to, std::int32_t direction) {
  const int i = static_cast<int>(from), j = static_cast<int>(to);
  return direction == 2 ? kDirection2[i][j] : kOther[i][j];
}

std::int32_t TZNTRN(double T, double dT, double reference, std::int32_t mode, double a, double b,
                    std::int32_t direction) {
  return ZONCOD(zoneOf(T, a, b), zoneOf(endValue(T, dT, reference, mode), a, b), direction);
}

std::int32_t TZNTR2(double T, double dT, double reference, std::int32_t mode, double a, double b,
                    double shift, std::int32_t direction) {
  // Only the end is judged by lowered limits: with limits 1500 and 1400 and shift 10, an end at
  // 1395 is still mushy.
  return ZONCOD(zoneOf(T, a, b), zoneOf(endValue(T, dT, reference, mode), a - shift, b - shift),
                direction);
}

std::int32_t TZONE3(double T, double L1, double L2) {
  return static_cast<std::int32_t>(zoneOf(T, L1, L2)) + 1;
}

std::int32_t SLZONE(double T) { return TZONE3(T, SOLID.TLIQ, SOLID.TSOL); }

std::int32_t SLZTRN(double T, double dT, double R, std::int32_t mode) {
  return TZNTRN(T, dT, R, mode, SOLID.TLIQ, SOLID.TSOL, SOLID.LHTDIR);
}

}  // namespace kal
