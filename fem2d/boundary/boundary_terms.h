// Boundary terms of the velocity system called by the velocity iterations: edge and
// node-based pressures BCPRES/BCPSEG, prescribed nodal forces BCFORC, prescribed velocities
// in rotated node frames BCROTN and the trapped-gas loads GASLOD and segment update GASSEG.
//
// Arrays of the pressure loads: the mechanical edge type (integer item SEGCOD, 2 = pressure
// edge), its value code (integer item BNDWNM: 0 constant, > 0 time table, < 0 user routine)
// and constant pressure (real item SEGPRS), all per edge slot; per node the shear and
// normal pressure of code-2 nodes (real item NODBC2, two per node) and the frame angle in
// degrees (real item NODANG, one per node; a model without it keeps the global frame).
#pragma once
#include <cstdint>

#include "fem2d/boundary/condition_windows.h"
#include "fem2d/common/step_arrays.h"
#include "fem2d/common/view.h"
#include "fem2d/solver/matrix_store.h"

namespace kal {

// cos x, exactly 1 when |x| < 1e-15.
double COSGRD(double x);

// Evaluation time of the boundary values: TIMNOW, or TLOCAL when ILOCTM is 1.
double boundaryTime();

// Frame angle (degrees) of every node 1..NUMNP, or an empty view when the model has no
// frame angles.
View<double> nodeFrameAngles();

// One boundary record of an object for BCPSEG: its node list nodes(1..count) (a closed
// list repeats its first node), the edge slot of its first edge, the pressure-window range
// of its object (OBJREC words 82 and 83) and the arrays the loads are read from.
struct PressureRecord {
  View<std::int32_t> nodes;
  std::int32_t count = 0;
  std::int64_t firstSlot = 1;
  std::int32_t winFirst = 0, winLast = 0;
  View<double> RZ;                    // coordinates, two per node
  View<double> NODPRS;                // per node: shear, normal pressure (row length 2)
  View<double> NODANG;                // frame angle per node in degrees (empty: none)
  View<std::int32_t> NODCOD, NODTBN;  // code and time table per degree of freedom
  View<std::int32_t> EQNNUM;          // equation per degree of freedom
  View<std::int32_t> EDGBCT, EDGTBC;  // per edge slot: type (2 pressure), value code
  View<double> EDGVAL;                // per edge slot: constant pressure
  View<double> TABDAT;
  View<std::int32_t> TABDIR;
  BoundaryWindows windows;    // the pressure windows (kind 8) of the range are searched
  View<double> NODBCV;        // nodal boundary values, two per node (user routine)
  View<std::int32_t> ELMCON;  // connectivity and element count (user routine)
  std::int32_t NUMEL = 0;
  View<std::int32_t> OBJTBL;  // object table and count (partner of the user routine)
  std::int32_t NUMOBJ = 0;
  View<double> RHS;
  std::int32_t NDOF = 2;
  std::int32_t IGEO = 1;  // geometry word: edges radius-weighted for 1 and 3
  double t = 0.0;         // evaluation time of the tables
  // In a deformation sensitivity pass: the nodal sensitivities, whose columns 2 IDV - 1 and
  // 2 IDV are the design velocities of the coordinates (IDV 0: no pass).
  View<double> SENNOD;
  std::int32_t IDV = 0;
};

// Where the boundary loads of a node go: the right-hand side at the equations of its global
// velocities (NDOF per node in NODCOD and EQNNUM) and the frame angles of the nodes (empty:
// none).
struct NodeLoadTarget {
  View<double> RHS;
  View<std::int32_t> EQNNUM, NODCOD;
  View<double> NODANG;
  std::int32_t NDOF = 2;
};
// Adds the global load (fr, fz) of node n, skipping degrees of freedom without an equation
// and those with code 1 of a node without a frame angle. A node with a frame angle takes its
// whole global load: BCROTN holds it by a penalty on its rotated axis, which takes the part
// of the load along that axis.
void addNodeLoad(const NodeLoadTarget& t, std::int32_t n, double fr, double fz);

// PRSUSW: the pressure user-value switch of the step loop (reset to 0 by its switch reader):
// when it is not 0, an edge whose pressure code names a user boundary routine still calls
// the routine but keeps its stored constant pressure.
inline std::int32_t PRSUSW = 0;

// Pressure and shear loads of the edges of one boundary record into RHS: an edge whose
// midpoint lies in a pressure window of the object's range takes the window's uniform
// pressure and shear, whatever its own type; other edges of type 2
// carry a uniform pressure (constant, a time table or the user boundary routine USRBCC),
// other edges between two nodes with
// a code-2 degree of freedom the linear node-based pressure and shear (the tabled pressure
// is stored back into NODPRS). The pressure acts along ((z2 - z1), (r1 - r2))/L, the shear
// along (r1 - r2, z1 - z2)/L; each node's load is added at the equations of its global
// velocities, skipping degrees of freedom with code 1 of nodes without a frame angle (a
// node with a frame angle takes its whole load; its penalty holds the rotated axis).
// In a sensitivity pass (IDV > 0) an edge whose nodes move with the design adds besides its
// load the load's design derivative through the edge's length, normal and radius (the
// pressure and shear values stay); the pass stops as not available when such an edge takes
// its pressure from the user routine, whose derivative it has not.
void BCPSEG(const PressureRecord& r);

// Pressure loads of every boundary record of every object (records of kind 1 skipped)
// into RHS; in a deformation sensitivity pass (ISENS 1) with their design derivatives.
void BCPRES(StepArrays& A, const MatrixStore& SKYMAT, View<double> RHS, std::int32_t ITKIND);

// For every slot i of the n slots with code 0, 2 or 13 and an equation e:
// RHS(e) += FORCE(i) + FORCE2(i) (times the arc-length load factor when ARCLN is 1).
// An empty FORCE2 counts as zero.
void BCFORC(View<double> FORCE, View<double> FORCE2, View<double> RHS, View<std::int32_t> NODCOD,
            View<std::int32_t> EQNNUM, std::int64_t n);

// Arc-length load factor applied by BCFORC when the arc-length switch ARCL.ARCLN is 1.
struct ArcLoadWords {
  double ARCLAM = 1.0;
};
inline ArcLoadWords ARCLW;

// Prescribed nodal velocities (codes 1 and 9, code 4 in process mode 3) imposed by penalty
// in the node's frame: K += p g g^T, p = 100 x the interface penalty number. mode 1:
// residual form (the prescribed entry of the right-hand side is cleared first, the vector
// takes -p (g.u) g); mode 2: load form (the prescribed value moves to the right-hand side).
// matrixFlag 1 suppresses the matrix terms. Frame angles: NODANG (degrees per node); an
// empty view takes the model's frame angles (nodeFrameAngles()).
void BCROTN(StepArrays& A, const MatrixStore& SKYMAT, View<double> RHS, std::int32_t mode,
            std::int32_t matrixFlag, View<double> NODANG = {});

// Pressure loads of the trapped-gas pockets into RHS (trapped_gas.cpp): every segment of a
// node boundary that belongs to a pocket (or is the die side of one) and is no pressure edge
// takes the net pressure PATM - min(p, cap) (cap 1000 PATM for gas, 100000 PATM for a
// lubricant) as an edge load along its right-hand normal, in the node frames; nodes touching
// a die take none. The loads of a pocket's own segments are summed per die into GASFRC.
void GASLOD(StepArrays& A, const MatrixStore& SKYMAT, View<double> RHS, std::int32_t ITKIND);

// The net pocket pressure into the normal traction (NODTRC word 2) of the free nodes of the
// pocket segments (trapped_gas.cpp); a die-side segment writes only where it is 0.
void GASSEG(StepArrays& A);

}  // namespace kal
