// Design derivatives of the contact terms of slave segments on runs of meshed master nodes
// (type 3) and of the ties of slave nodes to master corner nodes (type -2) in a sensitivity
// pass.
#pragma once
#include <cstdint>

#include "fem2d/contact/contact_sensitivity.h"

namespace kal {

// The pseudo-load of a slave segment on a run of meshed master nodes (type 3), as FRCTP2 built
// it in residual mode 1: the columns of IFGEO3 (the slave nodes on the run's first and last
// segments, the inner master nodes against the slave segment) and the breakpoints that the
// inner master nodes project to move with the nodes; the intervals between the breakpoints
// carry the mean-normal penalty, the friction and the sticking terms. E.K stays.
void runSegmentPseudoLoad(const PairTable& P, std::int64_t r, const RigidPairInputs& in,
                          const FrictionLaw& L, const PairDesign& D, PairElement& E);

// The design derivatives dG of the columns G of IFGEO3 (N = 2 m rows each: the tangential
// columns of the m - 2 breakpoints, then their normal columns) from the m points X of a slave
// segment and its master run and their design derivatives dX, and the breakpoints xi with their
// derivatives dxi. With m = 4 the tangential columns are those of IFGEO2. False for a segment of
// zero length.
bool runColumnDerivatives(const double (*X)[2], const double (*dX)[2], int m, const double* G,
                          double* dG, double* xi, double* dxi);

// The pseudo-load of a tie (type -2): its two penalty rows are constant, so its residual does
// not change with the design at fixed velocities; E.r becomes 0, E.K stays.
void tiePseudoLoad(PairElement& E);

}  // namespace kal
