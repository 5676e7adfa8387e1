// The chip free surface of machining runs: identification of the surface of object 1 from
// four guide points (read from "SS_FSPT.DAT", or found on the boundary in runs with an ALE
// interval) and its correction towards the material flow at every step.
#pragma once
#include <cstdint>

#include "fem2d/common/steady_blocks.h"
#include "fem2d/common/view.h"

namespace kal {

// What the chip corrections read of the model (whole items).
struct ChipModel {
  View<double> RZ;            // coordinates, changed for object 1
  View<double> URZ;           // velocities, NDOF per node
  View<double> BNDRY;         // die-control rows (row 1: boundary 1 of object 1)
  View<std::int32_t> OBJTBL;  // object table
  View<std::int32_t> ELMCON;  // connectivity
  View<std::int32_t> NODCOD;  // NDOF codes per node
  View<std::int32_t> BNDNOD;  // boundary node lists
  std::int32_t NUMOBJ = 0;
  std::int32_t NDOF = 2;
};

// Object 1 as the correction passes see it: coordinates and velocities from its first node on
// (node k of the list at entry k), the codes of all nodes, its elements and the nodes of its
// first boundary. The free-surface and boundary node numbers index X and V directly (object 1's
// nodes begin at node 1); element corners are converted by subtracting NOFF.
struct ChipObject {
  View<double> X;
  View<double> V;
  std::int32_t NDOF = 2;
  View<std::int32_t> NODCOD;
  View<std::int32_t> ELMCON;
  std::int32_t NNOD = 0, NEL = 0, NOFF = 0, FIRSTEL = 1;
  View<std::int32_t> boundary;  // BNDNOD from boundary 1's first position, NB entries
  std::int32_t NB = 0;

  double* point(std::int32_t n) const { return X.at(2 * static_cast<std::int64_t>(n) - 1); }
  double vx(std::int32_t n) const { return V(static_cast<std::int64_t>(n - 1) * NDOF + 1); }
  double vy(std::int32_t n) const { return V(static_cast<std::int64_t>(n - 1) * NDOF + 2); }
  std::int32_t code(std::int32_t n, int c) const {
    return NODCOD(static_cast<std::int64_t>(n - 1) * NDOF + c);
  }
};

// Object 1 of the model; boundary 1's start and count truncated (rounded when round is set).
ChipObject chipObject(const ChipModel& m, bool round);

// SSFREE: the chip correction of machining runs without an ALE interval, in place of the
// geometric update: reads "SS_FSPT.DAT" and identifies the free surface once, then corrects
// it (SSFRPT) at every call until it has settled (SSCONV word 3).
void SSFREE(const ChipModel& m, SteadyRun& run);

// SSFRE2: the chip correction with an ALE interval: guide points found on the boundary
// (corners and code-5 transitions), else read from "SS_FSPT.DAT"; the correction is SSSMTH.
void SSFRE2(const ChipModel& m, SteadyRun& run);

// SSFRPT: one correction call of SSFREE (five passes and the settling test).
void SSFRPT(const ChipObject& o, FreeSurfaceTable& t, SteadyRun& run);

// The guide points found on boundary 1 (the automatic search of SSFRE2); false when the
// boundary does not give them.
bool findGuidePoints(const ChipModel& m, GuidePoints& g);

// The free-surface identification from the guide points g: FSNODE, NFSNOD and the markers,
// with the report; false (with SSCONV word 3 = 1) when no complete set of markers is found.
bool identifyFreeSurface(const ChipModel& m, GuidePoints& g, FreeSurfaceTable& t, SteadyRun& run);

}  // namespace kal
