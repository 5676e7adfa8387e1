// End-of-step state update: the per-object summary values of the step header and the user
// state-variable routines of every node and element, through the user data channel (the
// element packer USRSTV is in fem2d/element/user_channel.h).
#pragma once
#include <cstdint>

#include "fem2d/common/object_table.h"
#include "fem2d/common/view.h"
#include "fem2d/element/user_channel.h"  // USRSTV

namespace kal {

// Refreshes the step header HWORK (run-wide values 1-4 and the per-object values) and runs
// the user state-variable update of every node and element of each meshed object.
// HDRLEN (out): the step-header length F + L x NUMOBJ (also set in HEAD word 1).
void STUPD(View<double> HWORK, View<double> BNDRY, double TIMNOW, double DT, std::int32_t STAGE,
           std::int32_t& HDRLEN);
// The user channel for node i of object j: its coordinates, velocities, displacements,
// temperatures, die-wear contact record, nodal copies and state variables; IFLAG 1 runs
// USRUPD(|NUM|) and copies the nodal state variables back. With the kit as delivered
// (userChannelWhole false) only the numbers and call words are set and nothing runs.
void USRSTN(std::int32_t i, std::int32_t j, std::int32_t IFLAG, std::int32_t NUM);
// Clears the first value of URZ's row (row length NDOF) at the four nodes of every element
// of a plastic object whose strain rate does not exceed its limiting strain rate.
void ZERELM(View<double> URZ, std::int32_t NDOF);

}  // namespace kal
