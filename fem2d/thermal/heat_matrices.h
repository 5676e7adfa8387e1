// Element matrices of the temperature system: the conduction matrix and lumped capacities
// of the heat-transferring objects (HTCSTF), the element temperature gradients after the
// solve (ELMFLX), the heat of plastic deformation as nodal sources (WRKHGN) and the plane
// rotation ROTCSV. The integration-point kernel HTCKRN and the time integration SKYSCL of
// an assembled diffusion system live with the scalar-field kernels of fem2d/element.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "fem2d/common/view.h"
#include "fem2d/element/scalar_kernels.h"

namespace kal {

// The property-slope terms of a design-sensitivity pass, element by element (4 values per
// element of nodes, equations and load): the load an element adds per unit of theta times the
// mean derivative of its nodes' increments, which is how those terms depend on the estimate
// SENSDI (see HTCSTF).
struct PropertySlopeLoads {
  std::vector<std::int32_t> nodes, LM;
  std::vector<double> load;
};

// The arrays of the element loops of the temperature system. Per-node arrays are indexed
// by node number, per-element arrays by element number; RELDEN without the element means a
// dense element, X3 shorter than the node count a zero state value, VFRACT without the
// element's row no phase fractions.
struct HeatElementArgs {
  MatrixStore A;   // matrix of the temperature system (profile or sparse pattern)
  View<double> F;  // right-hand side (NEQ values)
  std::int32_t NEQ = 0;
  View<double> RZ;            // coordinates, 2 per node
  View<double> DT;            // temperature increment per node
  View<double> TN;            // temperature at the start of the step per node
  View<std::int32_t> ELMCON;  // 4 nodes per element
  View<std::int32_t> EQN;     // temperature equation per node (0: none)
  View<double> CAP;           // out: lumped capacity per node
  View<double> MATREC, TABDAT;
  View<std::int32_t> TABDIR;
  View<double> RELDEN;  // relative density per element
  View<double> X3;      // nodal state value (third property argument)
  View<std::int32_t> ELMMAT, OBJTBL;
  View<double> VFRACT;  // phase fractions, VFRACT.ld() per element
  std::int32_t NUMOBJ = 0;
  std::int32_t NUMNP = 0;
  std::int32_t IGEOTP = 2;
  double THETA = 1.0;  // TTHETA
  // Zone-change flag per node of the temperature iteration (may be empty): with latent heat
  // by the enthalpy method the elements of flagged nodes take the effective capacity.
  View<std::int32_t> SLFLAG;
  // Out (may be empty): with the enthalpy method, the latent heat of the lumped share of
  // each node of a pure material's elements, and that material's melting point.
  View<double> LATCAP, MELTTM;
  // A design-sensitivity pass (OPTIM1 pass word 1): the design derivatives of the start
  // temperatures, one per node. Only F is assembled then: -K dT per element.
  View<double> SENSDT;
  // In a pass of a run with deformation: the design derivatives of the node coordinates, two
  // per node, and the length of the substep; the element matrices change with the mesh.
  View<double> SENSXY;
  double SENSDTS = 0.0;
  // In a pass: the estimate of the design derivatives of the increments, one per node (may
  // be empty: none), and the flag set when the pseudo-load depends on them (properties that
  // follow the temperature).
  View<double> SENSDI;
  bool* incrementTerms = nullptr;
  // In a pass (may be null): receives the property-slope terms that follow SENSDI, for
  // addPropertySlopeIncrements.
  PropertySlopeLoads* slopeLoads = nullptr;
  // In a pass of a substep solved once (a linear problem, whose properties are not iterated):
  // the increments at which the run took the element properties, those of the prescribed
  // nodes and 0 elsewhere (empty: DT). The properties and their slopes are taken there, and
  // the slopes follow only the derivatives of the start temperatures.
  View<double> PROPDT;
};

// Thermal properties of element e of object obj (corner nodes `nodes`) at the mean
// theta-weighted temperature TN + THETA DT of its nodes (PROPDT in place of DT when given)
// into PTYT; with latent heat by the
// enthalpy method (NODCAP given) the effective capacities. A negative or undefined
// conductivity or capacity, or neither of them, stops the run (code 1012) naming the
// element. Returns true for the elements of a pure material with the enthalpy method.
bool elementThermalProperties(const HeatElementArgs& a, std::int32_t e, std::int32_t obj,
                              const std::int32_t* nodes, double* NODCAP = nullptr);

// Objects whose elements take part in the temperature system: a thermal flag (OBJTBL
// word 4) and an element range.
bool heatObject(View<std::int32_t> OBJTBL, std::int32_t j);

// The factor of the conductivity of a porous element of relative density relden (1 for a
// dense one, and whenever PTYT.ICONDA is 1: the material tables the conductivity over the
// density itself).
double porousConductivityFactor(double relden);

// Conduction matrix (packed upper triangle, 10 entries), capacity vector CE(4) and element
// vector FE(4) of one element at the properties left in PTYT; with the node capacities of
// the enthalpy method (NODCAP, a mushy range) the p-th Gauss point takes node p's capacity.
void HTCELM(const double* XY, double* KE, double* FE, double* CE, double relden,
            std::int32_t IGEOTP, std::int32_t elem, std::int32_t obj,
            const double* NODCAP = nullptr);
// Zeroes A (whole profile), F (1..NEQ) and the capacities (every node), then assembles
// every element of the objects with temperature equations; properties once per element
// at the theta-weighted mean temperature. A negative or undefined conductivity or
// capacity stops the run (code 1012) naming the element. In a design-sensitivity pass
// (SENSDT given) A and the capacities are left alone and F receives -K SENSDT, the
// pseudo-load of the conduction in a run without deformation; with the coordinate
// derivatives SENSXY also -dK (TN + theta DT) - dC DT / SENSDTS, dK and dC the design
// derivatives of the conduction matrix and the lumped capacities along SENSXY; with
// properties that follow the temperature also -(dK/dT T(theta) + dC/dT DT / SENSDTS) times
// the derivative of the element's mean temperature (from SENSDT and SENSDI).
void HTCSTF(const HeatElementArgs& a);
// The part of HTCSTF's pseudo-load that depends on the increment derivatives dInc (one per
// node), from the terms a pass recorded in s: F(LM) -= load theta mean(dInc) per element. The
// pseudo-load of the pass with dInc is that of the pass with zeros plus this (linear in dInc).
void addPropertySlopeIncrements(const PropertySlopeLoads& s, View<double> dInc, double theta,
                                View<double> F);
// The design derivatives of the conduction matrix (4 x 4 by columns) and the lumped
// capacities of one element whose nodes move by DXY (8 values in the order of XY), at the
// properties left in PTYT; k and c as HTCELM takes them.
void HTCELMDX(const double* XY, const double* DXY, double* dK, double* dC, double relden,
              std::int32_t IGEOTP, std::int32_t elem, std::int32_t obj);

// Per element of the heat-transferring objects: GRAD(1..2, e) = -V grad T(theta) at the
// element centre, V = 4 x the centre determinant.
void ELMFLX(const HeatElementArgs& a, View<double> GRAD);
void FLXELM(const double* XY, double* grad, const double* Ttheta, std::int32_t elem,
            std::int32_t obj, std::int32_t IGEOTP);

// Adds the heat of plastic deformation of every deforming element (strain rate not below
// its object's limiting rate; rigid and elastic objects none) into the nodal vector Q:
// |eta sigma rate HTWFAC| integrated with the shape functions.
// In a deformation sensitivity pass (OPTIM1: IOPT word 3 = 1, ISENS = 1) with `design`
// given it adds instead the design derivative of that heat for the design variable k = IDV
// to column k + 6 NDV of the nodal sensitivities: the nodes move with their design velocities
// (columns 2k - 1, 2k), the rate changes by the element sensitivity of column k + NDV and
// the flow stress by R1 drate + R2 dstrain (R1, R2 words 1, 2 of the element's row of the
// coefficient table, dstrain column k of the element sensitivities).
struct DeformationHeatDesign {
  View<double> SENNOD, SENELM;  // nodal and element sensitivities (rows per node, element)
  View<double> EC;              // coefficient table, 19 per element
};
void WRKHGN(View<double> Q, View<double> EFSTRS, View<double> EPSRAT, View<double> RZ,
            View<std::int32_t> OBJTBL, View<std::int32_t> ELMCON, View<double> OBJREC,
            std::int32_t NUMOBJ, std::int32_t IGEOTP, double HTWFAC,
            const DeformationHeatDesign* design = nullptr);
// The element's deformation heat QE (4 nodal values); with `change` = (dsigma, drate) given,
// its design derivative along those and the design velocities RVPSNS.DVELEM instead.
void HGNELM(const double* XY, double sigma, double rate, double* QE, std::int32_t IGEOTP,
            std::int32_t elem, std::int32_t obj, double HTWFAC, const double* change = nullptr);

// Rotates V = (a, b) by the angle of (cos, sin) = CS: IDIR 2 by the negative angle.
void ROTCSV(double* V, const double* CS, std::int32_t IDIR);

// Lists a thermal value that would turn into NaN or a meaningless solution and stops the
// run in order (code 1012, "Zero, infinite or undefined value in the model data").
[[noreturn]] void thermalValueStop(const std::string& text);

}  // namespace kal
