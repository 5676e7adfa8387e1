// The state of the steady-state machining mode over one run of the deformation step loop:
// the convergence words the loop reports, the chip free-surface tables, and what the
// free-surface corrections, the temperature remap, the element state transport and the
// element value transfer carry from call to call. The step loop holds one in its step arrays
// (StepArrays::steady), made afresh when the loop starts; the routines of fem2d/steady take
// it as an argument.
#pragma once
#include <cstdint>
#include <vector>

#include "fem2d/common/view.h"

namespace kal {

// The chip free surface of object 1: FSNODE the node numbers in order along the surface
// (NFSNOD in use), FSMARK the four markers stored as marker 1, marker 2, marker 4, marker 3.
struct FreeSurfaceTable {
  std::vector<std::int32_t> FSNODE;  // entry k at FSNODE[k - 1]
  std::int32_t NFSNOD = 0;
  Words<std::int32_t, 4> FSMARK;
  std::int32_t marker1() const { return FSMARK(1); }
  std::int32_t marker2() const { return FSMARK(2); }
  std::int32_t marker3() const { return FSMARK(4); }
  std::int32_t marker4() const { return FSMARK(3); }
};

// The guide points of one chip correction and its capture distance. The correction without
// an ALE interval and the one with it keep a set each.
struct GuidePoints {
  std::int32_t source = 0;  // 0 none yet, 1 read from "SS_FSPT.DAT", 2 found on the boundary
  bool identified = false;  // the free surface has been identified
  double P[4][2] = {};      // P1 .. P4
  double DCRIT = 6.0E-5;    // capture distance
};

// The smoothing pass of the chip correction with an ALE interval: the relative positions of
// the middle stretch (taken at the first call), markers 2 and 3 at the end of the last call
// and the band margin of the last call.
struct SurfaceSmoothingState {
  std::vector<double> FSFRAC;
  bool filled = false;
  Words<double, 4> FSMPOS;  // x, y of marker 2, then of marker 3
  double LMIN = 0.0;
};

// The single-pass smoothing: the trail-movement history (newest first), the projection count
// and the band margin.
struct SinglePassState {
  Words<double, 10> history;
  std::int32_t KP = 0;
  double LMIN = 0.0;
};

// The temperature remap: the calls made in the run, the largest temperature at the last 100
// calls (newest first) and at the last five calls after the free-surface correction (oldest
// first), the temperature-settled flag and whether the temperature stage has completed once.
struct RemapState {
  std::int32_t calls = 0;
  Words<double, 100> TMPHIS;
  Words<double, 5> TMPMX5;
  std::int32_t TMPSTB = 0;
  bool stageDone = false;
};

// The element state transport: the largest effective strain of the three latest calls
// (oldest first), kept apart for element values and integration-point values.
struct TransportState {
  Words<double, 3> elementHistory;
  Words<double, 3> pointHistory;
};

// The free-surface lines of ALE runs outside the machining mode: the lines (node numbers in
// walking order; an empty line was dropped), the largest node count, the set-up flag (2 once
// built) and the band margin.
struct FreeSurfaceLines {
  std::vector<std::vector<std::int32_t>> lines;
  std::int32_t FSLMAX = 0;
  std::int32_t flag = 0;
  double LMIN = 0.0;
};

// The element value transfer by least squares: the node-element table (built once), the
// smallest squared distance between the centres of two elements that share a node, and what
// a set-up leaves for later transfers: the old and new element centres and, per new element,
// its old containing element (four corner nodes, then the element; 0 none).
struct LeastSquaresState {
  static constexpr int kRow = 10;  // elements per node in the table
  bool tableBuilt = false;
  std::vector<std::int32_t> counts;  // elements that use each node
  std::vector<std::int32_t> table;   // kRow per node
  double distMinCntr = 1.0e50;
  std::vector<double> oldCentres, newCentres;  // two per element
  std::vector<std::int32_t> records;           // five per new element
};

struct SteadyRun {
  // SSCONV: 1 = settled: word 1 thermal, word 2 strain, word 3 free surface. SSNORM: word 1
  // the largest temperature of object 1, word 2 its largest effective strain, word 3 the
  // chord between free-surface markers 2 and 3.
  Words<std::int32_t, 3> SSCONV;
  Words<double, 3> SSNORM;
  FreeSurfaceTable chip;
  GuidePoints chipGuides;  // the correction without an ALE interval
  GuidePoints aleGuides;   // the correction with an ALE interval
  double chipLMIN = 0.0;   // band margin of the correction without an ALE interval
  SurfaceSmoothingState smoothing;
  SinglePassState singlePass;
  RemapState remap;
  TransportState transport;
  FreeSurfaceLines lines;
  LeastSquaresState leastSquares;
  bool converged = false;  // the machining run has reached its steady state
  // The conductivity of the element the steady temperature assembly took last; the
  // streamline strains take it as the diffusivity of their Peclet number (0 before the first
  // steady temperature step).
  double SSCOND = 0.0;
};

}  // namespace kal
