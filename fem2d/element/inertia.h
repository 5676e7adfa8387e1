// Inertia and body-force terms of the element vectors: constant accelerations (gravity)
// and the centrifugal and tangential loads of a rotating body, integrated over one
// four-node element into ERES. The M routines take their coefficients from the material
// record, the R routines from the object's body-load records. Loads only: no routine
// here touches an element matrix.
#pragma once
#include <cstdint>

#include "fem2d/common/view.h"

namespace kal {

// Two degrees of freedom per node: ERES(2k-1), ERES(2k) of node k.
void INRTM2(const double* XY, double* ERES, double A, double C, double RELDEN, std::int32_t IGEOTP,
            std::int32_t NEL, std::int32_t IOBJ);
void INRTR2(const double* XY, double* ERES, double A, double C, double RELDEN, std::int32_t IGEOTP,
            std::int32_t IOBJ, std::int32_t NEL, const double* D, double* E, double X0, double Y0);
// Three degrees of freedom per node (geometry types 3 and 5): ERES(3k-2..3k).
void INRTM3(const double* XY, double* ERES, double A, double C, double RELDEN, std::int32_t IGEOTP,
            std::int32_t NEL, std::int32_t IOBJ, double C0);
void INRTR3(const double* XY, double* ERES, double A, double C, double RELDEN, std::int32_t IGEOTP,
            std::int32_t NEL, std::int32_t IOBJ, double C0, double RHO, const double* D,
            const double* E);

// The load coefficients of one object, formed at its first element and kept for the others.
struct BodyLoadCoefficients {
  bool records = false;  // true: the body-load records apply (R routines)
  double A = 0.0, C = 0.0, C0 = 0.0, RHO = 0.0;
  double D[3] = {0.0, 0.0, 0.0};
  double E[3] = {1.0, 0.0, 0.0};
  double X0 = 0.0, Y0 = 0.0;
};

// Forms the coefficients of object IOBJ (its OBJTBL row words 9, 16, 17) for material m,
// with the element's mean temperature TBAR, relative density RDEN and mean state value XVAL
// (for a tabulated density). BNDRY: die-control records (row length = record length).
void bodyLoadCoefficients(BodyLoadCoefficients& bl, View<std::int32_t> OBJTBL, std::int32_t IOBJ,
                          View<double> MATREC, std::int32_t m, View<double> TABDAT,
                          View<std::int32_t> TABDIR, View<double> BNDRY, double TBAR, double RDEN,
                          double XVAL);

// Adds the body loads of one element (nothing when A and C are both 0).
void addBodyLoads(BodyLoadCoefficients& bl, const double* XY, double* ERES, double RELDEN,
                  std::int32_t IGEOTP, std::int32_t NEL, std::int32_t IOBJ);

}  // namespace kal
