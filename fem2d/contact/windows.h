// The friction a boundary-condition window gives a contact: the value of a friction window
// (BCWVAL) and the pair-window friction of a contact (WINFRC / IFHTWN). The window rows, their
// search and movement and the pressure and heat-exchange windows are those of
// fem2d/boundary/condition_windows.h.
#pragma once
#include <cstdint>

#include "fem2d/contact/interface_coefficients.h"

namespace kal {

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
