// Zone-change codes of a temperature moving between the liquid side, the mushy zone and the
// solid side of a transformation temperature range.
#pragma once
#include <cstdint>

namespace kal {

// Zones of a temperature against two limits: liquid at or above the larger, mushy at or
// above the smaller, solid below.
enum class Zone : int { Liquid = 0, Mushy = 1, Solid = 2 };
Zone zoneOf(double T, double a, double b);

// The code of a move from zone `from` to zone `to`; direction 2 (latent heat < 0) has its
// own table, every other direction the other one. Codes 1, 2 and 4 (either sign) are
// crossings, 3 stays mushy, 0 stays on one side.
std::int32_t ZONCOD(Zone from, Zone to, std::int32_t direction);

// Zone of T and of T + dT (T + dT - reference when mode is above 2) against the limits a, b.
std::int32_t TZNTRN(double T, double dT, double reference, std::int32_t mode, double a, double b,
                    std::int32_t direction);
// As TZNTRN, with the end value against both limits minus `shift`.
std::int32_t TZNTR2(double T, double dT, double reference, std::int32_t mode, double a, double b,
                    double shift, std::int32_t direction);

// The zone as a number: 1 at or above the upper limit, 2 at or above the lower limit, 3
// below; TZONE3 against max(L1, L2) and min(L1, L2), SLZONE against the liquidus (upper)
// and solidus (lower) of the solidification data.
std::int32_t TZONE3(double T, double L1, double L2);
std::int32_t SLZONE(double T);
// The code of T -> T + dT (minus R when mode is above 2) against liquidus and solidus, the
// table chosen by the latent-heat direction of the transformation under evaluation.
std::int32_t SLZTRN(double T, double dT, double R, std::int32_t mode);

// A code that moves between two of the three zones.
inline bool crossingCode(std::int32_t code) {
  const std::int32_t c = code < 0 ? -code : code;
  return c == 1 || c == 2 || c == 4;
}

}  // namespace kal
