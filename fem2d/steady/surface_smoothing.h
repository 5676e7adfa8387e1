// The smoothing passes of the chip free surface in runs with an ALE interval: SSSMTH (the one
// the correction calls) and the single-pass form SSSMT2 with the projection of the trailing
// nodes on the streamline predicted from the velocities.
#pragma once
#include <cstdint>

#include "fem2d/common/steady_blocks.h"
#include "fem2d/steady/chip_surface.h"

namespace kal {

// SSSMTH: moves the free-surface nodes of object 1 towards the flow, keeps the middle stretch
// a straight chord with the spacing of the run's first call, evens out the spacing beyond
// marker 3, smooths the interior nodes under the surface and decides whether the surface has
// settled (SSCONV word 3, SSNORM word 3). The table is compacted first.
void SSSMTH(const ChipObject& o, FreeSurfaceTable& t, SteadyRun& run);

// SSSMT2: one pass per call; the first trailing nodes are projected on the predicted
// streamline and settling is judged from the history of how far they moved. Does nothing once
// SSCONV word 3 is 1.
void SSSMT2(const ChipObject& o, FreeSurfaceTable& t, SteadyRun& run);

// SSPRJT: projects the first K points of PTS (x, y pairs, changed in place; unit normals in
// NRM) on the curve through the NT predicted points PRED, extended by two points at each end.
void SSPRJT(const double* PRED, std::int32_t NT, double* PTS, std::int32_t K, const double* NRM);

// SSPRJ3: the point OUT of the curve through C (three points) that belongs to A: the nearest
// point of the two straight pieces when the curve rises from C2 to C3, else the point of the
// parabola nearest to the line through A along NRM. DIST the final measure.
void SSPRJ3(const double* C, const double* A, double* OUT, double& DIST, const double* NRM);

}  // namespace kal
