// Microstructure model 2: the grain classes of a whole object, node by node. Every node
// carries six classes, each with its volume, mean grain volume and dislocation density:
// class 1 the deformed matrix, classes 2 and 5 two recrystallised populations that nucleate
// (on the boundaries of the deformed grains and on the particle surfaces) and grow into
// class 1, class 6 the particles; classes 3 and 4 are carried along. After the nodes every
// element of the run gets its mean dislocation density and flow stress (words 3 and 4 of
// its user row).
#pragma once
#include <cstdint>

#include "fem2d/phases/microstructure.h"

namespace kal {

// Material words of the grain-class model.
inline constexpr int kClassFrictionMode = 13, kClassFrictionValue = 15, kClassTaylorA = 17;
inline constexpr int kClassFrictionTable = 19;
inline constexpr int kClassCount = 112;  // NCLS (rounded)
inline constexpr int kClassMobilityTable = 113, kClassBoundaryTable = 119;
inline constexpr int kClassParticleTable = 121, kClassUserTable = 123;
inline constexpr int kClassTaylorB = 141, kClassTaylorC = 143, kClassStorage = 145;
inline constexpr int kClassRecovery = 147;

// Words of a node's row of GRNSTA: class c owns words 10 (c - 1) + 1 .. 10 (c - 1) + 10.
inline constexpr int kClassWords = 10;
inline constexpr int kClassRowWords = 6 * kClassWords;
// Words of the node diagnostics (real item 25) and of the element user rows (real item 40).
inline constexpr int kClassDiagnosticWords = 75;
inline constexpr int kClassElementWords = 4;

// The update of the object: the coefficients of material m (CACOEF), then CASTEP for the
// nodes 1..NNOD and every element of the run. e is the element that called, e1 the object's
// first element.
void CAUPDT(const MicrostructureArgs& a, std::int32_t e, std::int32_t m, std::int32_t e1,
            std::int32_t NNOD);
// The coefficient records and property tables of material m into GRNDAT, and the twelve
// user coefficients on the listing.
void CACOEF(const MicrostructureArgs& a, std::int32_t m);
void CASTEP(const MicrostructureArgs& a, std::int32_t m, std::int32_t NNOD);
// Property lookups at the temperature T: CAPRP1 selector 3 the class-1 mobility (P7);
// CAPRP2 selectors 1, 2, 3 the class-2 nucleus radius, nucleation factor and mobility
// (P1..P3); CAPRP5 the same of class 5 (P4..P6); CAFRIC selector 1 the friction stress (P8).
// A selector the routine does not handle leaves the value as it is.
void CAPRP1(double T, double& value, std::int32_t selector);
void CAPRP2(double T, double& value, std::int32_t selector);
void CAPRP5(double T, double& value, std::int32_t selector);
void CAFRIC(double T, double& value, std::int32_t selector);
// Piecewise-linear value of p points at x: an exact point, else linear between the nearest
// points below and above, else the nearest end point.
void CALINT(std::int32_t p, const double* xs, const double* ys, double x, double& value);

}  // namespace kal
