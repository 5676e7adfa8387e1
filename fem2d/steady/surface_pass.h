// The pieces that the free-surface correction passes share (the chip passes with and without
// an ALE interval, the single-pass variant and the free-surface lines): the entry positions,
// the sweeps that turn each entry towards the flow, the chord between markers 2 and 3, the
// even spacing beyond marker 3 and the smoothing of the interior nodes under the surface.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "fem2d/common/steady_blocks.h"
#include "fem2d/steady/chip_surface.h"

namespace kal {

// Work of one pass over the N free-surface entries (entry k at index k, 1-based): positions
// A1, move distances A2 and unit normals A3; the smallest spacing DMIN2, the entries K2 and
// K3 of markers 2 and 3 and the box of the entries.
struct SurfacePass {
  std::int32_t N = 0;
  std::vector<std::array<double, 2>> A1, A3;
  std::vector<double> A2;
  double DMIN2 = 100000.0, XMIN = 0.0, XMAX = 0.0, YMAX = 0.0;
  std::int32_t K2 = 1, K3 = 0;
  double ANGMAX = 0.0;  // largest lead-sweep angle below 90 degrees
  double AMAX = 0.0;    // largest move of the sweeps (set by baseScale)
};

// Entry k of the table.
inline std::int32_t entry(const FreeSurfaceTable& t, std::int32_t k) { return t.FSNODE[k - 1]; }

// Compaction of the table: equal neighbouring entries are merged.
void compactSurface(FreeSurfaceTable& t);

// Collect: the positions of the entries, DMIN2, K2 and K3 (the last entries holding markers 2
// and 3; 1 and N when absent) and the box.
void collectEntries(const ChipObject& o, const FreeSurfaceTable& t, SurfacePass& p);

// The lead sweep, entries 2..K2: the running sum of length x flow angle along the surface.
// codeFive: a code of 5 keeps the angle; bothLimits: angles beyond -120 degrees are dropped
// too (not only beyond +120); ANGMAX is kept when trackAngle is set.
struct LeadRule {
  bool codeFive = false;
  bool bothLimits = false;
  bool trackAngle = false;
};
void leadSweep(const ChipObject& o, const FreeSurfaceTable& t, SurfacePass& p, LeadRule rule);
// The trail sweep, entries N - 2 down to K3.
void trailSweep(const ChipObject& o, const FreeSurfaceTable& t, SurfacePass& p);
// 0.1 DMIN2 / AMAX when the largest move AMAX exceeds 0.5 DMIN2, else 0.001.
double baseScale(SurfacePass& p);
// A2(k) *= factor, A1(k) += A3(k) A2(k).
void applyMoves(SurfacePass& p, double factor);
// X(F(k)) := A1(k).
void writeBack(const ChipObject& o, const FreeSurfaceTable& t, const SurfacePass& p);

// The flow check of the middle stretch on the written coordinates: the mean angle between
// each chord segment and the mean velocity of its ends (0 without segments) and the speed
// ratio |V(marker 2)| / |V(marker 3)|.
struct ChordFlow {
  double meanAngle = 0.0;
  std::int32_t count = 0;
  double speedRatio = 0.0;
};
ChordFlow chordFlow(const ChipObject& o, const FreeSurfaceTable& t, const SurfacePass& p);

// The even spacing beyond marker 3, entries K3..N - 2: marker 3 first moves I : J along its
// segment; each following node is put at the mean of its two segment lengths from the nearer
// end. With uTest, an entry whose direction from its successor (in A1) is within 0.98 of +x
// is left alone.
void evenSpacing(const ChipObject& o, const FreeSurfaceTable& t, const SurfacePass& p,
                 std::int32_t I, std::int32_t J, bool uTest);

// The band margin by unit system (the last one kept for other systems).
double bandMargin(double& LMIN);

// The interior nodes in the box (strictly inside) that are not excluded are moved, in six
// sweeps over the object's nodes, to the mean of the centroids of their elements (neighbours:
// then to the mean of the midpoints of their two neighbours in each element).
enum class BandRule { Centroids, Neighbours };
struct Band {
  double xmin = 0.0, xmax = 0.0, ymin = 0.0, ymax = 0.0;
};
void smoothBand(const ChipObject& o, const Band& box, const std::vector<char>& excluded,
                BandRule rule);

// Exclusion flags (index 1..NNOD) of the count nodes given, and of the boundary nodes when
// withBoundary is set.
std::vector<char> bandExclusions(const ChipObject& o, const std::int32_t* nodes, std::int32_t count,
                                 bool withBoundary);

}  // namespace kal
