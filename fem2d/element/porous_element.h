// Porous plastic element (powder compacts and sintered bodies): the element routine PORELM,
// its integration-point kernel PORGPT and centre kernel PORCTR. The yield function adds a
// volumetric term to the deviatoric one, with the density-dependent coefficients of PORCOF
// (PORW.PORA1..PORA4, fem2d/element/state_blocks.h), and the sintering stress PORW.SINTST
// drives densification.
//
// Matrices are column-major as in rvp_element.h: ESTIF[(n-1)*8 + (m-1)] is entry (m, n);
// BMAT and BDEV are 4 x 8 with entry (i, m) at [(m-1)*4 + (i-1)]. Not re-entrant.
#pragma once
#include <cstdint>

#include "fem2d/common/view.h"

namespace kal {

// The arguments of PORELM by name (the element working set of the plastic object driver).
struct PorousElementArgs {
  double* ESTIF = nullptr;  // out: element matrix (8 x 8)
  double* ERES = nullptr;   // out: element vector (8)
  View<double> TABDAT;
  View<std::int32_t> TABDIR;
  const double* XY = nullptr;     // node coordinates
  const double* VEL = nullptr;    // node velocities
  double* ERATE = nullptr;        // out: the element's strain rates (ELMSRC row, 4)
  double* EFSTR = nullptr;        // out: the element's apparent flow stress
  double* EFRATE = nullptr;       // out: the element's porous effective strain rate
  const double* EFSTN = nullptr;  // effective strain: one value, or four (NEFSTN 4)
  double RELDEN = 1.0;            // the element's relative density
  const double* TEMP = nullptr;   // node temperatures
  View<double> OBJREC;            // the object's real record (word 3: limiting rate)
  std::int32_t IGEOTP = 2;
  std::int32_t ITFORM = 2;  // 2 direct iteration (secant), otherwise Newton-Raphson
  std::int32_t IOBJ = 0;
  std::int32_t NEL = 0;      // element index within the object (folded-element stop)
  std::int32_t IRESON = 0;   // 1: element vector only
  double* IPRATE = nullptr;  // out: the rates of the four points (not floored)
  View<double> IPSTRS;       // point stresses: component i of point q of element IELM at
                             // ((IELM-1)*4 + (q-1))*NSTRCP + i
  std::int32_t IELM = 0;
  std::int32_t NEFSTN = 1;
  std::int32_t NSTRCP = 4;
  View<double> MATREC;
};

// Element matrix and vector of one porous element with the coefficients of its relative
// density (PORCOF is called first), its point rates and stresses and its centre results.
void PORELM(const PorousElementArgs& a);

// The element terms with the porous working words as they stand (PORELM without PORCOF).
void porousElementTerms(const PorousElementArgs& a);

// Integration-point kernel of point `p` (0-based): DV the point's volume weight, SHP its
// shape functions, BDEV its deviatoric matrix, CBAR the mean volumetric vector, EFSTN0 the
// point's effective strain.
void PORGPT(const PorousElementArgs& a, int p, double DV, const double* SHP, const double* BDEV,
            const double* CBAR, double EFSTN0);

// Centre kernel: BMAT the centre strain-rate matrix, CBAR the mean volumetric vector,
// VOLUME the element volume, EFSTN0 the element's effective strain.
void PORCTR(const PorousElementArgs& a, const double* BMAT, const double* CBAR, double VOLUME,
            double EFSTN0);

// Flow stress of the porous matrix material at effective strain E, matrix rate RATE and
// temperature T (limiting rate RATLIM): the element's material loaded into PTYP, the table
// of its model; a phase mixture through the checked flow stress.
void porousFlowStress(double& SIG, double& DSDE, double& DSDR, double E, double RATE, double T,
                      double RATLIM, View<double> TABDAT, View<std::int32_t> TABDIR,
                      View<double> MATREC);

}  // namespace kal
