// Boundary-condition windows: regions of the plane, each bounded by a closed outline of
// points, inside which a boundary condition applies to whatever boundary point lies there.
// The window rows BCWIN with their outline points WINPTS, the search BCWFND, the movement
// of the windows with the step WINMOV and the values of the pressure windows PRSWIN and the
// heat-exchange windows ENVHTX. The friction read from windows lives with the contact
// (fem2d/contact/windows.h, interface_coefficients.h).
#pragma once
#include <cstdint>

#include "fem2d/common/view.h"

namespace kal {

// Window kinds the boundary terms ask for.
namespace winkind {
inline constexpr std::int32_t friction = 1;  // friction (and the radiation edges' heat exchange)
inline constexpr std::int32_t heatExchange = 3;  // environment heat exchange of the edges
inline constexpr std::int32_t carbon = 4;        // carbon exchange: two values only
inline constexpr std::int32_t pressure = 8;
}  // namespace winkind

// The window rows BCWIN (NW words each, `count` rows) with their outline points WINPTS and
// the arrays the windows of a segment read: the mechanical segment codes and window indices
// of the boundary positions (friction, code 9), their thermal codes and window indices
// (heat transfer, code 4), the object table and records and the boundary rows. An empty
// BCWIN (count 0) means no windows.
struct BoundaryWindows {
  View<double> BCWIN, WINPTS, OBJREC, BNDRY;
  View<std::int32_t> SEGCOD, BNDWNM, BNDSEG, BNDWNT, OBJTBL, BNDNOD;
  std::int64_t NW = 0, objRow = 0, bndRow = 0;
  std::int32_t count = 0, NUMOBJ = 0;
  double word(std::int32_t w, int k) const { return BCWIN(k + NW * (w - 1)); }
};

// The windows of the loaded model (NUMWIN rows of item BCWIN with the outline points of
// item WINPTS, the object and boundary rows); none when NUMWIN is 0.
BoundaryWindows modelWindows();

// BCWFND: the first window of `kind` among rows first..last whose closed outline holds P (on
// the outline or on its left); 0 when none. A kind above 8 ends the search, as does a window
// of the kind with fewer than two distinct outline points.
std::int32_t BCWFND(const double P[2], const BoundaryWindows& W, std::int32_t first,
                    std::int32_t last, std::int32_t kind);

// WINMOV: the die rows and object table the windows that follow an object read, the step
// and the angular speed of the last turn (kept between calls while GETP word 1 is not 0).
struct WindowMove {
  View<double> BNDRY;
  View<std::int32_t> OBJTBL;
  std::int64_t bndRow = 0;
  double dt = 0.0;
  std::int32_t getpWord1 = 0;
  double* lastOmega = nullptr;  // may be null: no turn is remembered
};
// Moves every window by one step: translation (code 1), or following object k (code -k) with
// its die velocity and its turn about the rotation centre. Rows whose word 2 is word 3 + 1
// (no outline) stay.
void WINMOV(BoundaryWindows& W, const WindowMove& M);
// WINMOV of the loaded model's windows by the step dt (nothing without windows).
void moveModelWindows(double dt);

// PRSWIN: the two pressure values (normal pressure, shear) of the kind-8 window around P
// (constant or table over `time`); `window` is 0 and the values unchanged when no window
// holds P.
void PRSWIN(double time, const double P[2], const BoundaryWindows& W, View<double> TABDAT,
            View<std::int32_t> TABDIR, std::int32_t first, std::int32_t last, std::int32_t& window,
            double values[2]);

// ENVHTX: the heat-exchange values (environment temperature, transfer coefficient, radiation
// value, value 4) of the window of `kind` around P at `time` and boundary temperature `T`;
// kind 4 evaluates the first two only. Outside every window the values stay.
void ENVHTX(double time, const double P[2], const BoundaryWindows& W, View<double> TABDAT,
            View<std::int32_t> TABDIR, std::int32_t first, std::int32_t last, std::int32_t& window,
            double T, double values[4], std::int32_t kind);
// The slopes over the boundary temperature T of the heat-exchange values ENVHTX gives window w
// at `time` (environment temperature, transfer coefficient, radiation value, value 4): those
// of its tables over T (the coefficient's also over time and T together), 0 for constants
// and tables over time.
void exchangeWindowSlopes(const BoundaryWindows& W, std::int32_t w, double time, double T,
                          View<double> TABDAT, View<std::int32_t> TABDIR, double slopes[4]);

// The carbon exchange of window row w: values[0] the environment carbon (words 7, 8: a
// constant or a table over time), values[1] the transfer coefficient (words 9 to 12, as the
// coefficient of ENVHTX with the carbon content c in place of the temperature), values[2]
// the additional flux (words 13, 14: a constant or a table over time).
void carbonWindowValues(const BoundaryWindows& W, std::int32_t w, double time, double c,
                        View<double> TABDAT, View<std::int32_t> TABDIR, double values[3]);

}  // namespace kal
