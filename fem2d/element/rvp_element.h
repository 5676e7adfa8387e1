// Rigid-viscoplastic element: one kernel for the four-node element with two velocity
// components per node (four strain-rate components over eight unknowns: RVPELM, geometry
// types 1, 2 and 4) and with a third one (six components over twelve unknowns: RVPTR3,
// geometry 3, axisymmetric with a circumferential velocity; RVPTR5, geometry 5, plane with
// an out-of-plane velocity), with its integration-point kernels RVPGPT, RVPGP6 and centre
// kernels RVPCTR, RVPCT6, in the direct-iteration (secant) and Newton-Raphson (tangent)
// forms.
//
// Matrices are column-major: ESTIF[(n-1)*N + (m-1)] is entry (m, n) of the N x N matrix
// (N = 8 or 12); BMAT and BDEV are NC x N (NC = 4 or 6) with entry (i, m) at
// [(m-1)*NC + (i-1)]. The six strain-rate components: 1 and 2 the in-plane normals, 3 the
// hoop rate (zero for geometry 5), 4 the in-plane shear, 5 and 6 the shears of the third
// component (JACTR3, JACTR5 in jacobian.h). OBJREC is the object's real record (word w =
// OBJREC(w)): 2 uniform start rate, 3 limiting strain rate EPSLIM, 4 penalty constant, 19
// out-of-plane rate mode, 20 prescribed out-of-plane rate. The element kernels publish their
// shared words in RVPW (fem2d/element/blocks.h). Not re-entrant.
#pragma once
#include <cstdint>

#include "fem2d/common/view.h"

namespace kal {

// Effective-strain-rate coefficients of the integration-point kernels (stored values).
inline constexpr double kPointC1 = 0.66666666666667;
inline constexpr double kPointC4 = 0.333333333333333;
// 2/3 as the nearest single-precision value (deviatoric stress factor).
inline constexpr double kStressTwoThirds = 0.6666666865348816;

// The arguments of the rigid-viscoplastic element routines RVPELM, RVPTR3 and RVPTR5, by
// name (the element working set of the plastic object driver and the element's rows).
struct RvpElementArgs {
  double* ESTIF = nullptr;        // out: element matrix (8 x 8, or 12 x 12 for RVPTR3/RVPTR5)
  double* ERES = nullptr;         // out: element vector
  View<double> TABDAT;            // table store
  double* XY = nullptr;           // node coordinates; RVPELM replaces them by the mid-step ones
                                  // when RVPW.MIDON is 1
  const double* VEL = nullptr;    // node velocities, NDOF per node
  double* ERATE = nullptr;        // out: the element's strain-rate components
  double* EFSTR = nullptr;        // out: the element's flow stress
  double* EFRATE = nullptr;       // out: the element's effective strain rate
  const double* EFSTN = nullptr;  // start-of-step effective strain: one, or four (NEFSTN 4)
  View<double> OBJREC;            // the object's real record
  const double* TEMP = nullptr;   // node temperatures
  std::int32_t IGEOTP = 2;
  std::int32_t ITFORM = 2;  // 2 direct iteration, otherwise Newton-Raphson
  std::int32_t IOBJ = 0;    // object number (folded-element stop)
  std::int32_t NEL = 0;     // element index within the object (folded-element stop)
  std::int32_t IRESON = 0;  // 1: element vector only
  View<std::int32_t> TABDIR;
  View<double> MATREC;
  const double* DVEL = nullptr;  // RVPELM: nodal design velocities (sensitivity pass only)
  double VOLRT = 0.0;            // RVPELM, RVPTR5: the penalty drives the mean volumetric
                                 // rate to -VOLRT
  double* IPRATE = nullptr;      // out: the rates of the four integration points
  View<double> IPSTRS;  // integration-point stresses of the step: component i of point q of
                        // element IELM at ((IELM-1)*4 + (q-1))*NSTRCP + i
  std::int32_t IELM = 0;
  std::int32_t NEFSTN = 1;
  std::int32_t NSTRCP = 4;
  const double* XYREF = nullptr;  // RVPELM: reference node coordinates (they cancel in the
                                  // mid-step coordinates)
};

// Element routine of geometry types 1, 2 and 4: element matrix ESTIF (8 x 8, symmetric) and
// vector ERES (8) of one element, the element's strain rates ERATE (4), flow stress and
// effective strain rate, and the rates and stresses of its integration points. The
// flow-stress table arguments go to FLWCHK.
void RVPELM(const RvpElementArgs& a);

// Element routines of geometry 3 (no volumetric-rate term: VOLRT is not read) and of
// geometry 5 (with VOLRT): ESTIF 12 x 12, ERES 12, ERATE 6. DVEL and XYREF are not read; the
// geometry word is not read.
void RVPTR3(const RvpElementArgs& a);
void RVPTR5(const RvpElementArgs& a);

// What the point and centre kernels share: the element's matrix and vector they add to, the
// element's records and nodal values, and the step.
struct RvpKernelArgs {
  double* ERES = nullptr;   // element vector (added to)
  double* ESTIF = nullptr;  // element matrix (added to; its lower triangle mirrored)
  View<double> TABDAT, MATREC;
  View<std::int32_t> TABDIR;
  View<double> OBJREC;           // the object's real record
  const double* VEL = nullptr;   // node velocities (N)
  double EFSTN = 0.0;            // the start-of-step effective strain of the point or centre
  const double* TEMP = nullptr;  // node temperatures (4)
  const double* SHP = nullptr;   // shape functions at the point (4)
  double DT = 0.0;               // time increment of the step
  std::int32_t IGEOTP = 2;       // 4: plane stress (RVPGPT, RVPCTR only)
  std::int32_t ITFORM = 2;       // 2 direct iteration, otherwise Newton-Raphson
  std::int32_t IRESON = 0;       // 1: element vector only
  // A design-sensitivity pass of RVPELM: the points subtract the design load of the flow
  // stress from ERES, the centre writes RVPSNS.CTRDSG and DEFRDX and keeps its results.
  bool designTerms = false;
  // The design load alone (subtracted like ERES; ERES itself when null). RVPELM collects it
  // apart, adds it to ERES and publishes it as RVPSNS.DLOAD.
  double* DLOAD = nullptr;
};

// Derivatives of an element's geometry along one change dX of its node coordinates (XY
// order), formed in a design-sensitivity pass: of the weights DV and the deviatoric matrices
// of the four points, of the volume, of the mean volumetric vector CBAR and of the centre's
// B-bar matrix (four components, eight unknowns).
struct RvpGeometryDerivative {
  double dDV[4] = {};
  double dBDEV[4][32] = {};
  double dVolume = 0.0;
  double dCBAR[8] = {};
  double dBBAR[32] = {};
};

// Integration-point kernel: the deviatoric terms of one Gauss point with weight x determinant
// DV and deviatoric matrix BDEV (row 3 is zeroed in place in plane stress). Writes the
// point's rate IPRATE (before the floor) and its NSTRCP stresses STRS.
struct RvpPointArgs : RvpKernelArgs {
  double DV = 0.0;
  double* BDEV = nullptr;
  double* IPRATE = nullptr;  // out
  double* STRS = nullptr;    // out: NSTRCP values
  std::int32_t NSTRCP = 4;
  // Design pass: the geometry derivative along the design velocities and the point (0..3).
  const RvpGeometryDerivative* dgeo = nullptr;
  int point = 0;
};
void RVPGPT(
    const RvpPointArgs& a);  // four components (anisotropy, plane stress, out-of-plane rate)
void RVPGP6(const RvpPointArgs& a);  // six components

// Centre kernel: the element's strain rates, effective rate and flow stress, the flowing
// volume words, (RVPCTR) the out-of-plane accumulators, and the volumetric penalty. BMAT is
// the centre matrix, turned in place into the B-bar matrix with the mean volumetric vector
// CBAR.
struct RvpCentreArgs : RvpKernelArgs {
  double VOLUME = 0.0;     // the element's (radius-weighted) volume
  double* BMAT = nullptr;  // in: centre matrix; out: B-bar matrix
  const double* CBAR = nullptr;
  double VOLRT = 0.0;        // prescribed mean volumetric rate (minus)
  double* ERATE = nullptr;   // out: NC strain-rate components
  double* EFSTR = nullptr;   // out: the element's flow stress
  double* EFRATE = nullptr;  // out: the element's effective strain rate
  // Design pass: the geometry derivative along the design velocities, and those along the
  // eight node coordinates (array of 8).
  const RvpGeometryDerivative* dgeo = nullptr;
  const RvpGeometryDerivative* unit = nullptr;
};
void RVPCTR(const RvpCentreArgs& a);
void RVPCT6(const RvpCentreArgs& a);

// Load-time check of the limiting strain rates: every plastic object (type 1) of the
// object table (20 words per object) must have OBJREC word 3 above 0, since the element
// kernels divide by rates floored at it. Writes one listing line per rejected object and
// returns their number (0: the records may be used). OBJREC: one row per object.
int checkLimitingRates(View<double> OBJREC, View<std::int32_t> OBJTBL, std::int32_t NUMOBJ);

}  // namespace kal
