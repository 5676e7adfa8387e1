// Boundary-condition windows: their movement with the step (WINMOV) and the values a window
// gives at a boundary point (heat exchange ENVHTX, pressure PRSWIN, friction BCWVAL, the
// pair-window friction of a contact WINFRC / IFHTWN). The search BCWFND and the window rows
// are those of interface_coefficients.h.
#pragma once
#include <cstdint>

#include "fem2d/contact/interface_coefficients.h"

namespace kal {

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
void WINMOV(FrictionWindows& W, const WindowMove& M);

// PRSWIN: the two pressure values of the kind-8 window around P (constant or table over
// `time`); `window` is 0 and the values unchanged when no window holds P.
void PRSWIN(double time, const double P[2], const FrictionWindows& W, View<double> TABDAT,
            View<std::int32_t> TABDIR, std::int32_t first, std::int32_t last, std::int32_t& window,
            double values[2]);

// ENVHTX: the heat-exchange values (environment temperature, transfer coefficient, radiation
// value, value 4) of the window of `kind` around P at `time` and boundary temperature `T`;
// kind 4 evaluates the first two only. Outside every window the values stay.
void ENVHTX(double time, const double P[2], const FrictionWindows& W, View<double> TABDAT,
            View<std::int32_t> TABDIR, std::int32_t first, std::int32_t last, std::int32_t& window,
            double T, double values[4], std::int32_t kind);

// BCWVAL: friction type and value of window row w at the contact state S.
void BCWVAL(const FrictionWindows& W, std::int32_t w, View<double> TABDAT,
            View<std::int32_t> TABDIR, const ContactPointState& S, double& value,
            std::int32_t& type);

// WINFRC: the friction of the kind-1 window around the contact point (mean of the slave nodes;
// pressure the mean of the nodes' absolute contact pressures, from `pressures`, two words a
// node with the pressure second). Outside every window type and value stay.
void WINFRC(const ContactPoint& C, View<double> pressures, const FrictionWindows& W,
            std::int32_t first, std::int32_t last, View<double> TABDAT, View<std::int32_t> TABDIR,
            ContactPointState S, std::int32_t& type, double& value);

// IFHTWN: the pair-window friction of a contact between boundaries b1 and b2 (interface flag
// and window switch of the pair record; windows from its words 23 to 24).
void IFHTWN(const InterfaceRecord& R, const ContactPoint& C, View<double> pressures,
            const FrictionWindows& W, View<double> TABDAT, View<std::int32_t> TABDIR,
            const ContactPointState& S, std::int32_t& flag, std::int32_t& type, double& value);

}  // namespace kal
