// Radiation between the boundaries of the objects through view factors: RADBND gathers
// the emissivities and environment temperatures of every numbered edge and has the
// view-factor system solve the radiosities; RADEDG adds one edge's net exchange with all
// the edges it sees to its nodal heat loads.
#pragma once
#include <cstdint>

#include "fem2d/common/view.h"
#include "fem2d/thermal/edge_integration.h"
#include "fem2d/thermal/thermal_boundary.h"

namespace kal {

// Once per THBCND call with view-factor radiation: per-edge data in the one edge
// enumeration of the view-factor system, then the system at the computation flag a.VFCALC.
// Returns false when the radiosities could not be solved (the edges then radiate to the
// environment only).
bool RADBND(const ThermalBoundaryArgs& a);

// The exchange of edge `local` of record b with all the edges it sees: F (the edge's
// nodal heat loads) += -N [theta S1 + (1 - theta) S0] w over the two-point rule; Fs and J
// get the edge's view-factor sum and radiosity pair. Nothing happens when both E (the
// emissivity times the Stefan-Boltzmann constant at the two nodes) are 0 or negative.
// Returns false when the edge has no radiosity (the caller radiates to the environment).
bool RADEDG(std::int32_t IGEOTP, const double* XY, const double* E, double theta, double* F,
            std::int32_t local, std::int32_t b, View<double> BNDRY, double& Fs, double* J);

// In a design-sensitivity pass of a run without deformation (SENSDT, SENSDI given): the
// design derivatives of the radiosities of the last solved system, through the mean edge
// temperatures and the run's environment temperature (kind 8). A pass of a run with
// deformation (SENSXY given), emissivities and window environments that follow the
// temperatures and values from user routines stop as not available. False when no radiosities were
// solved.
bool RADBNDDX(const ThermalBoundaryArgs& a);

// Stops a pass whose view-factor radiation has emissivities (they would change the radiosity
// matrix) or window environments that follow the temperatures as not available.
[[noreturn]] void viewFactorEmissivityStop();

// The design derivative of RADEDG's exchange of edge `local` of record b plus its exchange
// with the environment through the unseen part of its view (EDGHTM with view factors), added
// to F: d gives the edge, theta, its emissivities (times the Stefan-Boltzmann constant) and
// its environment temperatures with their derivatives. False (F untouched) when the edge has
// no radiosity or RADBNDDX solved none.
bool RADEDGDX(const EdgeExchangeDerivative& d, std::int32_t local, std::int32_t b,
              View<double> BNDRY, double* F);

}  // namespace kal
