// Inertia and body-force terms of the element vectors: constant accelerations (gravity)
// and the centrifugal and tangential loads of a rotating body, integrated over one
// four-node element into ERES. The M routines take their coefficients from the material
// record, the R routines from the object's body-load records. Loads only: no routine
// here touches an element matrix.
#pragma once
#include <cstdint>

#include "fem2d/common/view.h"

namespace kal {

// The load coefficients of one object, formed at its first element and kept for the others.
struct BodyLoadCoefficients {
  bool records = false;  // true: the body-load records apply (R routines)
  double A = 0.0, C = 0.0, C0 = 0.0, RHO = 0.0;
  double D[3] = {0.0, 0.0, 0.0};
  double E[3] = {1.0, 0.0, 0.0};
  double X0 = 0.0, Y0 = 0.0;
};

// One element of the body loads: its node coordinates, its vector (added to), its relative
// density and geometry type, and its number within the object and the object (the remesh
// stop of a folded element).
struct BodyLoadElement {
  const double* XY = nullptr;
  double* ERES = nullptr;
  double RELDEN = 1.0;
  std::int32_t IGEOTP = 2;
  std::int32_t NEL = 1, IOBJ = 1;
};

// The load routines of one element, on the coefficients bl. Two degrees of freedom per node:
// ERES(2k-1), ERES(2k) of node k (INRTM2: A, C; INRTR2: A, C, D, E, X0, Y0, which clears
// E(2) in axisymmetric runs). Three degrees of freedom per node (geometry types 3 and 5):
// ERES(3k-2..3k) (INRTM3: A, C, C0; INRTR3: A, C, C0, RHO, D, E).
void INRTM2(const BodyLoadCoefficients& bl, const BodyLoadElement& el);
void INRTR2(BodyLoadCoefficients& bl, const BodyLoadElement& el);
void INRTM3(const BodyLoadCoefficients& bl, const BodyLoadElement& el);
void INRTR3(const BodyLoadCoefficients& bl, const BodyLoadElement& el);

// Forms the coefficients of object IOBJ (its OBJTBL row words 9, 16, 17) for material m,
// with the element's mean temperature TBAR, relative density RDEN and mean state value XVAL
// (for a tabulated density). BNDRY: die-control records (row length = record length).
void bodyLoadCoefficients(BodyLoadCoefficients& bl, View<std::int32_t> OBJTBL, std::int32_t IOBJ,
                          View<double> MATREC, std::int32_t m, View<double> TABDAT,
                          View<std::int32_t> TABDIR, View<double> BNDRY, double TBAR, double RDEN,
                          double XVAL);

// Adds the body loads of one element (nothing when A and C are both 0): the R routines
// when the body-load records apply, else the M routines.
void addBodyLoads(BodyLoadCoefficients& bl, const BodyLoadElement& el);

}  // namespace kal
