// Calls of the user boundary routine USRBCC: the one place where a caller's description of
// a point becomes the routine's argument list.
#pragma once
#include <cstdint>

namespace kal {

// Value domains of USRBCC (argument 16) and the quantities (argument 17) of each.
namespace userbc {
inline constexpr std::int32_t mechanical = 1, thermal = 2, carbon = 3;
inline constexpr std::int32_t pressure = 1, friction = 2;         // mechanical
inline constexpr std::int32_t environment = 1, convection = 2;    // thermal
inline constexpr std::int32_t emissivity = 3, heatFlux = 4;       // thermal
inline constexpr std::int32_t carbonPotential = 1, transfer = 2;  // carbon
inline constexpr std::int32_t segmentFlux = 3, windowFlux = 4;    // carbon
}  // namespace userbc

// The point as a caller describes it: arguments 2..13 (caller values; null where the
// caller has none), the time argument 14 and the further caller value 18.
struct UserBoundaryPoint {
  void* values[12] = {};
  void* time = nullptr;
  void* extra = nullptr;
};

// USRBCC for quantity `quantity` of domain `domain` with routine number `routine`: the value
// the routine returns.
double userBoundaryValue(const UserBoundaryPoint& p, std::int32_t routine, std::int32_t domain,
                         std::int32_t quantity);

// A boundary edge as the edge routines (pressure and thermal boundary terms) hand it over:
// its two nodes (2, 3), its element (4), a work word (5: the partner object of a pressure
// edge, the edge's value code in the thermal terms), a status word (6: 0 for a pressure
// edge, the thermal edge type), the coordinates r1, z1, r2, z2 (7..10), the two nodes'
// boundary values (11: both words of the first node, then of the second), the start and the
// end temperatures of both nodes (12, 13), the time (14, an array whose first element is the
// time) and NDOF (18).
struct UserEdge {
  std::int32_t nodes[2] = {0, 0};
  std::int32_t element = 0, work = 0, status = 0;
  double xy[4] = {0, 0, 0, 0};
  double bcv[4] = {0, 0, 0, 0};
  double T0[2] = {0, 0}, T1[2] = {0, 0};
  double time = 0.0;
  std::int32_t ndof = 2;
};

// USRBCC for an edge: the value of quantity `quantity` of domain `domain` from routine
// `routine`.
double userEdgeValue(const UserEdge& e, std::int32_t routine, std::int32_t domain,
                     std::int32_t quantity);

}  // namespace kal
