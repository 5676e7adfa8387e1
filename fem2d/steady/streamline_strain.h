// The streamline strain integration of the machining mode: the effective strain of every
// plastic object recomputed after each step as the steady solution of v . grad(strain) =
// strain rate on the fixed mesh (one unknown per node, streamline-upwind Petrov-Galerkin
// weights, unsymmetric profile storage), with strain 0 where material enters with a
// prescribed velocity or temperature, and the strain flag of the steady-state test.
#pragma once
#include <cstdint>

#include "fem2d/common/steady_blocks.h"
#include "fem2d/common/view.h"

namespace kal {

struct StrainArgs {
  View<double> RZ;   // coordinates, 2 per node
  View<double> URZ;  // velocities, NDOF per node (the first two are used)
  std::int32_t NDOF = 2;
  View<double> EPSRAT;  // effective strain rate, one per element
  View<double> EFEPS;   // effective strain: one per element, or four when strainPoints is 4
  View<std::int32_t> OBJTBL, ELMCON;
  std::int32_t NUMOBJ = 0;
  View<std::int32_t> NODCOD;  // NDOF codes per node (x, y first)
  View<std::int32_t> TMPCOD;  // thermal code per node (1: prescribed temperature)
  std::int32_t IGEOTP = 2;
  // Values per element of the damage (DMGMOD 3: 4) and of the effective strain (STOMOD 3: 4).
  std::int32_t damagePoints = 1, strainPoints = 1;
  std::int32_t debug = 0;  // the debug code: positive writes the convergence line
};

// SSSTRN: pass 1 recomputes the effective strain of every plastic object (type 1) in object
// order, each comparing its largest strain with SSNORM word 2 (the previous object's or
// step's) and setting SSCONV word 2 when the change is below SSETOL percent of it; pass 2
// changes nothing.
void SSSTRN(const StrainArgs& a, SteadyRun& run, std::int32_t pass);

// SSPROF: equation i for local node i of the object (first node .. first node + nn - 1) and
// the diagonal addresses JD (nn + 1) of the profile of its elements e1 .. e1 + ne - 1; S the
// profile length.
void SSPROF(View<std::int32_t> JD, View<std::int32_t> EQ, View<std::int32_t> ELMCON,
            std::int32_t e1, std::int32_t ne, std::int32_t firstNode, std::int32_t nn,
            std::int64_t& S);

// SSCOLH: raises the column heights H (diagonal included) for one element of corner
// equations EQ(corners) (0: none).
void SSCOLH(View<std::int32_t> EQ, View<std::int32_t> H, const std::int32_t* corners, int n);

}  // namespace kal
