// The heat of the current crossing the contact interfaces of a resistance-heating step: per
// unit contact area the square of the potential jump over the contact resistance, shared
// half and half between the two touching boundaries.
#pragma once
#include <cstdint>

#include "fem2d/common/view.h"
#include "fem2d/electrical/voltage_field.h"

namespace kal {

// Adds the interface heat of every conducting pair to NODHGN and prints the total. The
// potential, mesh, pairs and contact laws come from `a` (its pressure array the contact
// traction); IUNIT 2 gives English heat units.
void ELIFHT(const VoltageFieldArgs& a, View<double> NODHGN, std::int32_t IUNIT);

// One strip from A to B with the end jumps dA, dB and the end parameters uA, uB on the
// receiving segment (Simpson's rule, radius-weighted when `radial`): adds the heats of the
// segment's first and second node to h[0] and h[1].
void ELIFSM(const double A[2], const double B[2], double dA, double dB, double uA, double uB,
            double R, bool radial, double h[2]);

}  // namespace kal
