// Element state transport on the fixed mesh of runs with an ALE interval: the effective
// strain, the damage value and the phase fractions of the first object's elements are carried
// from element to element with the nodal velocities (explicit first-order upwind finite
// volumes), and the steady-strain flag is kept.
#pragma once
#include <cstdint>

#include "fem2d/common/steady_blocks.h"
#include "fem2d/common/view.h"

namespace kal {

struct TransportArgs {
  View<double> RZ;   // coordinates (the mesh stays where it is)
  View<double> URZ;  // velocities, NDOF per node (the first two are used)
  std::int32_t NDOF = 2;
  View<std::int32_t> OBJTBL;  // words 7 and 8 of the first object: its element range
  View<std::int32_t> ELMCON;
  View<std::int32_t> NODCOD;     // NDOF codes per node
  View<double> EPSRAT;           // effective strain rate, one per element
  View<double> EFEPS;            // effective strain: one per element, or four (per point)
  View<double> DAMAGE;           // damage records of W words: one per element, or four
  std::int32_t damageWords = 1;  // W; word 1 of a record is the damage value
  View<double> VFRACT;           // phase fractions, NMSZLS per element
  std::int32_t NMSZLS = 0;
  double DT = 0.0;  // DTSTEP(1)
};

// SSADVE: element values (hands the call to SSADV2 when the damage or the strain is stored per
// integration point).
void SSADVE(const TransportArgs& a, SteadyRun& run);
// SSADV2: NIPD damage records and NIPE strain values per element (1 or 4 each), point k of an
// element receiving from point k of its neighbour.
void SSADV2(const TransportArgs& a, std::int32_t NIPD, std::int32_t NIPE, SteadyRun& run);

}  // namespace kal
