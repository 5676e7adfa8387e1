// The plastic object stiffness driver STFPLA: element matrices and vectors of every
// deforming object (plastic, porous, elasto-plastic, user and hyperelastic objects) added
// to the velocity system of one iteration.
#pragma once
#include <cstdint>
#include <vector>

#include "fem2d/common/step_arrays.h"
#include "fem2d/common/view.h"
#include "fem2d/element/inertia.h"
#include "fem2d/solver/matrix_store.h"

namespace kal {

// The arguments of STFPLA, in the order of its argument list (numbers in brackets).
// Arrays are 1-based views; arrays that a model does not use may stay empty.
struct PlasticStiffnessArgs {
  View<double> MATREC;        // [1] material records (real item 2)
  View<double> TABDAT;        // [2] table store (real item 1)
  View<double> OBJREC;        // [3] object real records (real item 6), row length = record length
  View<double> RZ;            // [4] node coordinates, 2 per node
  View<double> DU;            // [5] node displacements since the start of the run (NODBCV)
  View<double> URZ;           // [6] velocities, NDOF per node, then the die rows
  View<double> NODTMP;        // [7] node temperatures
  View<double> ELMSRC;        // [8] element strain rates, NSTRCP per element
  View<double> EFSTRS;        // [9] element flow stress
  View<double> EPSRAT;        // [10] element effective strain rate
  View<double> EFEPS;         // [11] effective strain (per element, or per point with EPSSTO 3)
  View<double> RELDEN;        // [12] relative density
  View<double> DAMAGE;        // [13] damage records (real item 39), row length NDMG
  View<double> ELMSTS;        // [14] element stresses
  View<double> ITEM40;        // [15] element user state
  View<double> ITEM25;        // [16] node user state
  View<double> NODFRC;        // [17] nodal forces, NDOF per node
  View<double> RHS;           // [18] right-hand side of the velocity system
  MatrixStore SKYMAT;         // [19] system matrix
  View<double> NODDTM;        // [20] node temperature change of the step
  View<double> NODST2;        // [21] second nodal state field
  View<double> TRNREC;        // [22] transformation records (real item 3)
  View<double> RWORK;         // [23] the whole real work array
  View<std::int32_t> TABDIR;  // [24] table directory
  View<std::int32_t> OBJTBL;  // [25] object table
  View<std::int32_t> ELMCON;  // [26] connectivity, 4 per element
  View<std::int32_t> ELMMAT;  // [27] element material numbers
  View<std::int32_t> EQNNUM;  // [28] equation of each velocity slot
  View<std::int32_t> SKYDIA;  // [29] diagonal addresses of SKYMAT
  std::int32_t IGEOTP = 2;    // [30]
  std::int32_t ITFORM = 2;    // [31] 2 direct iteration, 1 Newton-Raphson
  std::int32_t IRESON = 0;    // [32] 1: element vectors only
  std::int32_t NDOF = 2;      // [33]
  std::int32_t NSTRCP = 4;    // [34]
  std::int32_t NMSZLS = 0;    // [35]
  View<double> VFRACT;        // [36] phase volume fractions, NMSZLS per element
  View<double> TRNINC;        // [37] transformed fraction per transformation and element
  View<double> EPBASE;        // [38] base of the elasto-plastic storage
  View<std::int32_t> IWORK;   // [39] not read
  View<double> SNSELM;        // [40] sensitivity element table (19 per element)
  View<double> SNSNOD;        // [41] sensitivity node table
  View<double> SNSMAT;        // [42] sensitivity material table
  View<double> RESINC;        // [43] the step's increments of the element result record
  View<std::int32_t> VCFLAG;  // [44] 1 where the object's volume correction applies
  View<double> IPRATE;        // [45] point effective strain rates, 4 per element
  View<double> BNDRY;         // [46] die-control records
  View<double> ITEM46, ITEM47, ITEM44;  // [47], [48], [50]
  View<double> THVOLR;                  // [49] thermal volumetric rate per element
  View<double> NODREF;                  // [51] nodal reference table
  View<double> EFRPAIR;                 // [52] "EFRATE_ON" pair (rows e and e + NUMEL)
  View<double> IPSTRS;  //      the step's integration-point stresses (element routines)
  View<double> HYIPST;  //      the step's hyperelastic point stresses (row 4(e-1)+p)
};

// Fills the arguments of the current run from the item directories and the step arrays
// of the loop: everything except the iteration form, the vector-only flag and the
// sensitivity tables, which the caller sets (ITFORM 2, IRESON 0 by default).
// RHS and SKYMAT are the caller's parts of the solver vector.
PlasticStiffnessArgs plasticStiffnessArgs(StepArrays& A, View<double> RHS,
                                          const MatrixStore& SKYMAT, std::int32_t NDOF);

// Adds the element terms of every deforming object: SKYMAT and RHS accumulate the element
// matrices and vectors, NODFRC accumulates minus each element vector, the element routines
// update the element result arrays, and the per-object words (OBJRGD, OBJREC word 16, the
// generalized-plane-strain increment, the object means of E and nu) are set.
void STFPLA(const PlasticStiffnessArgs& a);

// Words of the driver read by the element routines and set by the switch readers:
// IDSPSW 1 when "KAL_INCDISP.DAT" asks for incremental displacements (velocities enter
// the element routine scaled by DSPSCL and the element matrix leaves scaled by it);
// EFRPAI and EFRMEA the effective-strain-rate pair of the current element and its mean
// (publishRatePair), the strain rate of the elasto-plastic flow stress.
struct PlasticDriverWords {
  std::int32_t IDSPSW = 0;
  double DSPSCL = 1.0;
  double EFRPAI[2] = {0.0, 0.0};
  double EFRMEA = 0.0;
  // Published per object for the user routines (OBJPUB): time, time increment, the
  // object's coordinate bounds (x min, x max, y min, y max) and the two velocity components
  // of every die (PUBDVL(2k-1), PUBDVL(2k) for die k, index from 0).
  double PUBTIM = 0.0, PUBDT = 0.0;
  double PUBBND[4] = {0.0, 0.0, 0.0, 0.0};
  std::vector<double> PUBDVL;
  // The element mean of the nodal reference table (argument 51), published per element for
  // the mid-step elastic constants of the elasto-plastic objects.
  double REFMEA = 0.0;
};
inline PlasticDriverWords PLADRV;

// Publishes the effective-strain-rate pair of element e (rows e and e + NUMEL of EFRPAIR:
// the rate of the last step and of the step before) and its mean in PLADRV when
// "KAL_EFRATEON.DAT" exists (LPSW.EFRATE_ON); otherwise the mean is 0.
void publishRatePair(View<double> EFRPAIR, std::int32_t e);

// Publishes for the user routines the current time, the step's time increment, the
// coordinate bounds of the object whose NNODE nodes start at RZ (pairs x, y; bounds started
// at 10000 and -10000) and the velocities of the NUMBDY dies: URZDIE holds the die groups
// of URZ (the slots after the nodal ones), NDOF + 1 slots per die, velocity in the first two.
void OBJPUB(View<double> URZDIE, const double* RZ, std::int32_t NNODE, std::int32_t NUMBDY,
            std::int32_t NDOF);

// Working storage of STFPLA, rebuilt for every element and object (the driver is not
// re-entrant): the element working set, the object's body-load coefficients and the
// creep data-form word. Tests reset it with STFW = {}.
struct PlasticDriverWork {
  double XY[8] = {}, DUE[8] = {}, VEL[12] = {}, TEMP[4] = {}, DTMP[4] = {}, ST2[4] = {},
         REF[4] = {};
  double ESTIF[144] = {}, ERES[12] = {};
  double DVEL[8] = {};  // design velocities of the element's nodes (sensitivity pass)
  double DSOL[8] = {};  // sensitivity solution at the element's nodes (sensitivity pass)
  std::int32_t LM[12] = {};
  BodyLoadCoefficients BL;
  std::int32_t NCRPRW = 1;
};
inline PlasticDriverWork STFW;

// Per-object means of the mid-step Young's modulus and Poisson's ratio of the
// elasto-plastic and user objects (index obj - 1), written by STFPLA.
struct ObjectElasticMeans {
  std::vector<double> OBJEMN;
  std::vector<double> OBJNMN;
};
inline ObjectElasticMeans OBJEPM;

}  // namespace kal
