// The temperature solution of one step: substeps, the fixed-point iteration on the nodal
// temperature increments with conduction, capacity, boundary terms and heat sources, the
// refinement of a step that does not converge, and the time-step proposal of the next
// thermal step.
#pragma once
#include <cstdint>
#include <vector>

#include "fem2d/boundary/trapped_gas.h"
#include "fem2d/common/item_names.h"
#include "fem2d/common/view.h"
#include "fem2d/solver/matrix_store.h"
#include "fem2d/solver/solver_instance.h"
#include "fem2d/thermal/heat_matrices.h"
#include "fem2d/thermal/interface_heat.h"
#include "fem2d/thermal/thermal_boundary.h"

namespace kal {

// An item of the model cut to the values it holds (up to the next item behind it); empty
// when the model does not have it.
View<double> optionalReal(item::RealItem k);
View<std::int32_t> optionalInt(item::IntItem k);
// The phase fractions of the model, one row per element (empty when it has none).
View<double> phaseFractions();

// A nodal item when the model has it (one value per node, the first n values), else the
// fallback, sized to n zeros on first use.
View<double> nodalItem(item::RealItem k, std::vector<double>& fallback, std::int32_t n);
View<std::int32_t> nodalItem(item::IntItem k, std::vector<std::int32_t>& fallback, std::int32_t n);

// Column `col` (1-based) of the n values per column of a nodal item of several columns;
// empty when the model holds fewer values.
template <class T>
View<T> nodalColumn(View<T> v, int col, std::int64_t n) {
  if (v.extent() < col * n) return View<T>();
  return View<T>(v.data() + (col - 1) * n, 1, n);
}

// The temperature system of a call of the thermal step manager: one equation per node of
// the heat-transferring objects, its skyline profile and storage, and its solver instance.
// The matrix A is the skyline profile, or, when the caller asks for the sparse form before
// the set-up and a sparse solver solves the system, the values of the sparse pattern of the
// solver instance (no profile is held for the temperatures then).
struct ThermalSystem {
  std::vector<std::int32_t> EQN;    // equation per node (0: none)
  std::vector<std::int32_t> DIAG;   // diagonal addresses (NEQ + 1)
  std::vector<std::int32_t> ORDER;  // node order of the numbering
  std::int32_t NEQ = 0;
  std::int32_t maxHeight = 0;
  bool sparseWanted = false;  // the caller's request (before thermalSystemSetup)
  bool sparse = false;        // A holds the values of solver().pattern
  std::vector<double> A, F, W;
  View<std::int32_t> CNPAIR;  // the contact pair table of the run (IFNM.NIFREC records)
  PocketArrays pockets;       // the trapped-gas pocket arrays of the step (empty: none)
  View<double> DESIGN;        // the design-data record of an optimisation run (may be empty)
  View<double> COEF;          // its element coefficient table, 19 values per element (may be empty)
  // The solver instance of the system: in the caller's slot when the caller keeps it from
  // call to call, else in the system's own.
  SolverSlot* solverSlot = nullptr;
  SolverSlot ownSolver;
  SolverInstance& solver() { return solverIn(solverSlot != nullptr ? *solverSlot : ownSolver); }
  // The matrix held in `values` (A or a copy of it) in the system's form.
  MatrixStore matrixOf(std::vector<double>& values);
  MatrixStore matrix() { return matrixOf(A); }
  // The number of stored matrix values.
  std::int64_t matrixLength();
  // A profile of the system's numbering for another field solved on it (potential,
  // carbon): A itself when it is the profile, else `own` sized to the profile.
  View<double> profileStorage(std::vector<double>& own);
};

// The material data of the model as the interface side properties read them.
SideMaterials interfaceMaterials();
// The model data a user friction or heat-transfer routine receives about a contact point.
UserPointData userPointData();

// The arrays of the element loops, of the thermal boundary conditions and of the interface
// heat transfer of the system sys over the model's items: TN the temperatures, DT the
// increments, CAP the capacities, SLFLAG the zone-change flags (may be empty), codes the
// nodal thermal codes, flux the nodal flux values, t and dt the time and step of the boundary
// tables, VFCALC the view-factor flag.
HeatElementArgs elementArgs(ThermalSystem& sys, View<double> TN, View<double> DT, View<double> CAP,
                            View<std::int32_t> SLFLAG = {});
ThermalBoundaryArgs boundaryArgs(ThermalSystem& sys, View<double> TN, View<double> DT,
                                 View<std::int32_t> codes, View<double> flux, double t, double dt,
                                 std::int32_t VFCALC);
InterfaceHeatArgs interfaceArgs(ThermalSystem& sys, View<double> TN, View<std::int32_t> codes);

// The pseudo-loads of the temperature sensitivity pass after the converged substep s (an
// optimisation run), assembled into sys.F for the design variable OPTIM1.IDV: full() the
// element, interface and boundary routines in a sensitivity pass (true when the load depends
// on dInc); increments() the part that depends on dInc alone (the property slopes that
// full() recorded last, and the boundary terms with the start derivatives and the design
// variable's own changes left out), so that full(dT0, v, dXY) = full(dT0, 0, dXY) +
// increments(v). s must outlive the object.
struct SubstepTemperatures;
class SubstepPseudoLoad {
 public:
  SubstepPseudoLoad(ThermalSystem& sys, const SubstepTemperatures& s, View<double> flux,
                    std::int32_t VFCALC);
  bool full(View<double> dT0, View<double> dInc, View<double> dXY);
  void increments(View<double> dInc);

 private:
  ThermalSystem& sys;
  const SubstepTemperatures& s;
  View<double> FLX;
  std::int32_t VFCALC;
  std::vector<double> cap, start, zeros;
  PropertySlopeLoads slopes;
};

// Numbers the temperature equations (renumbered for a small profile when the renumbering
// switch is on, with the profile report), sizes the matrix (the profile, or the sparse
// pattern when sys.sparseWanted and a sparse solver solves the system) and its vectors.
void thermalSystemSetup(ThermalSystem& sys);

// Advances NODTMP over DTSTEP(1); on return `change` holds the change of every node over
// the step (also stored in real item 59 when the model has it).
void TMPITR(ThermalSystem& sys, std::int32_t stepIndex, std::vector<double>& change);

// Substep count and increment from the previous step's change (x) and MAXRAT: NSUB at
// least 1 and at most kMaxSubsteps, DTSUB = step / NSUB.
inline constexpr std::int64_t kMaxSubsteps = 1000000;
void TMPSUB(const std::vector<double>& x, double step, std::int64_t& NSUB, double& DTSUB);

// Caps the nodal temperatures TN object by object at the object's limit (OBJREC word 72)
// when that limit exceeds 1.0e-11; objects of a single node are left.
void NODCAP(View<double> TN);

// Next thermal time step from the change of the step just solved (HTMODE 3): into
// HTBC.DTNEXT with the INFO line.
void TMPDTC(const std::vector<double>& change, View<std::int32_t> OBJTBL);

}  // namespace kal
