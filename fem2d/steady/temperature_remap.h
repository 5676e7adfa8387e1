// The temperature remap of runs with an ALE interval: the nodal temperatures that travelled
// with the material to the advanced positions are brought back onto the mesh of the first
// object, and the thermal steady-state test is kept.
#pragma once
#include <cstdint>

#include "fem2d/common/steady_blocks.h"
#include "fem2d/common/view.h"

namespace kal {

// The arrays of one remap call.
struct RemapArgs {
  View<double> advanced;        // RZ advanced over the step by the geometric update
  View<double> RZ;              // the mesh (after the free-surface correction)
  View<std::int32_t> OBJTBL;    // words 5-8 of the first object: its node and element ranges
  View<std::int32_t> ELMCON;    // connectivity
  View<double> NODTMP;          // temperatures, read and rewritten
  View<double> location;        // natural coordinates of each mesh node in the advanced mesh
  View<std::int32_t> elements;  // the advanced-mesh element of each mesh node
  std::int32_t iteration = 0;   // 0 after the free-surface correction, 1, 2, .. the passes
};

// TMPUPD_ST: locates the mesh nodes in the advanced mesh (iterations 0 and 1; later passes use
// those locations), interpolates the temperatures there and updates the thermal flags and
// SSNORM word 1. measure: 100.0, or after the run's 200th call the change of the largest
// temperature against the call 99 calls earlier (signed).
void TMPUPD_ST(const RemapArgs& a, SteadyRun& run, double& measure);

// SSTMAP: the element of the advanced mesh (elements first..last) that holds each mesh node
// firstNode..lastNode, and its natural coordinates there.
void SSTMAP(View<double> advanced, View<double> RZ, View<double> location,
            View<std::int32_t> elements, std::int32_t firstNode, std::int32_t lastNode,
            View<std::int32_t> ELMCON, std::int32_t first, std::int32_t last);

// SSINTP: new(c, i) = sum_k N_k(s, t) old(c, corner k) for nodes i = 1..n with ncomp values
// each; a node without an element keeps its old values.
void SSINTP(View<double> location, View<std::int32_t> elements, View<double> oldValues,
            View<double> newValues, std::int32_t ncomp, View<std::int32_t> ELMCON, std::int32_t n);

}  // namespace kal
