// Induction heating by finite and boundary elements: the field is solved on the meshed
// objects only; the space around them is closed by a boundary-element operator on the
// boundary nodes that face it (nodal induction code 2). The operator of the current-loop
// kernel is condensed to a dense block between those nodes and added to the finite-element
// system, which is then unsymmetric and solved by the complex unsymmetric profile solver.
//
// The element system, the coil sources and the results left for heating are those of the
// finite-element variant (induction_fem.h); this variant adds the loads of boundary edges
// with an imposed surface value, the closure and its own driver.
#pragma once
#include <cstdint>
#include <vector>

#include "fem2d/common/view.h"
#include "fem2d/electrical/induction_fem.h"

namespace kal {

// The arrays of one solution of this variant: those of the finite-element variant (its
// infinite-element flags are not read) and two nodal lists, each the second half of its item
// (entry n belongs to node n).
struct BoundaryInductionArgs : InductionFieldArgs {
  View<double> SURFQ;         // nodal surface values (second half of real item 24; empty: none)
  View<std::int32_t> INDCOD;  // nodal induction codes (second half of integer item 12)
};

// Nodal induction code of a boundary-element node.
inline constexpr std::int32_t kBoundaryElementNode = 2;

// The induction solution of a step by this variant: frequency list, fresh numbering with
// the profile of the boundary coupling, one unsymmetric solve per frequency pass with power
// control and field iteration, and the superposed field. A plane model stops.
void INDCOIL(const BoundaryInductionArgs& a);

// Clears and assembles the element system of one pass (the coil sources and conductivity
// rules of the finite-element variant, no infinite elements, no contact ties).
void COILAS(const InductionFieldArgs& a, View<Zval> A, View<Zval> B, View<std::int32_t> EQN,
            View<std::int32_t> DIAG, View<Zval> ZEL);

// The load of one boundary edge XY (r1, z1, r2, z2) with the end values QA, QB: EK (packed
// 2 x 2) is zero, EF = i omega M (QA, QB) with the edge matrix M.
void BEDLOD(std::int32_t IGEOTP, const double* XY, double QA, double QB, Zval* EK, Zval* EF);

// Adds the loads of the boundary edges whose two end nodes both carry a surface value above
// 0.001.
void BEDSRC(const BoundaryInductionArgs& a, View<Zval> A, View<Zval> B, View<std::int32_t> EQN,
            View<std::int32_t> DIAG);

// The quantities of the solution ZEL: the Joule power of the source-free conductors (with
// power control), ZELABS, ZELELM (added to), and the field strength at each element centre
// into ZMAG and HABS.
void COILEL(const InductionFieldArgs& a, View<Zval> ZEL);

// Complete elliptic integrals of the first and second kind of parameter m (midpoint rule of
// 100 intervals). KELINT of m above 1 notes "ELLIPTIC INTEGRAL PARAMETER OUT OF BOUND" on the
// listing and gives 1e15.
double KELINT(double m);
double EELINT(double m);

// The integrals over the segment from node a (RA, ZA) to node b (RB, ZB) of the ring-source
// kernel (G) and its normal derivative (H) times the two linear shape values and the radius,
// for the collocation point (R0, Z0). FLAG 2 or 3: the point is end a or b (H is then 0).
struct RingIntegrals {
  double h[2] = {0.0, 0.0};
  double g[2] = {0.0, 0.0};
};
RingIntegrals RINGMI(int FLAG, double RA, double ZA, double RB, double ZB, double R0, double Z0);

// The boundary-element nodes and segments of the closure.
struct BoundaryCollection {
  std::vector<std::int32_t> node;  // mesh node of boundary node i (0-based i)
  std::vector<std::int32_t> seg;   // segment s: boundary numbers (1-based) seg[2s], seg[2s+1]
  std::vector<double> r, z;        // coordinates of the boundary nodes
  std::int32_t count() const { return static_cast<std::int32_t>(node.size()); }
  std::int32_t segments() const { return static_cast<std::int32_t>(seg.size() / 2); }
};
// Collects the boundary-element nodes of the loops of BNDRY (rows 1..NUMBDY) in the order met
// (each loop from its last entry back) and the segments between two of them.
BoundaryCollection collectBoundaryNodes(const BoundaryInductionArgs& a);

// The collocation matrices of the ring-source kernel (NB x NB by columns): H with the free
// term 1 on its diagonal and each row summing to 1, G of the potential kernel. The closure
// takes from them the free term of a node that has not two segments.
void BEMMAT(const BoundaryCollection& c, std::vector<Zval>& H, std::vector<Zval>& G);

// Dense complex LU with partial pivoting of A (n x n by columns, leading dimension n) and the
// solution of NRHS right-hand sides B (n x NRHS) with the factors. A matrix with an exactly
// singular factor is reported ("SINGULAR MATRIX IN LUDCMP") and ends the run as an error.
void LUDCMP(std::vector<Zval>& A, int n, std::vector<int>& INDX);
void LUSOLV(const std::vector<Zval>& A, int n, const std::vector<int>& INDX, Zval* B, int NRHS);

// The flux r A of a loop of unit current (radius a at height zs) over mu0 at the point (r, z),
// and its derivatives along r and z: the free-space solution of the closure's operator.
struct LoopKernel {
  double g = 0.0, dr = 0.0, dz = 0.0;
};
LoopKernel loopKernel(double r, double z, double a, double zs);

// The integrals over the segment from (RA, ZA) to (RB, ZB) of the loop kernel of the
// collocation point (R0, Z0) over r (g) and of its derivative along the normal (t_z, -t_r)
// over r (h), times the two linear shape values (eight-point rule; FLAG 2 or 3: the point is
// end a or b, and the logarithm of g is integrated exactly). A point on the axis gives 0.
RingIntegrals loopSegmentIntegrals(int FLAG, double RA, double ZA, double RB, double ZB, double R0,
                                   double Z0);

// The collocation matrices of the loop kernel (NB x NB by columns) for the unknown r A: H with
// the angle of air over 2 pi as free term, G of the kernel; a node on the axis has the row
// d(r A)/dn = 0 (G = 1 on the diagonal, H = 0).
void loopCollocation(const BoundaryCollection& c, std::vector<Zval>& H, std::vector<Zval>& G);

// The condensed block of the closure, NB x NB by columns: T G^-1 H R with the collocation
// matrices of loopCollocation, R = diag(r) and the edge matrices T (without radius weight) of
// the segments divided by AMU0. Empty when there is no segment or only one node.
std::vector<Zval> closureBlock(const BoundaryInductionArgs& a, const BoundaryCollection& c);

// Adds the block BLK (NB x NB by columns) of the nodes with equations EQB into the profile
// arrays: A (diagonal and upper entries) takes BLK(a, b) at row e_b of column e_a, AL
// (lower entries) BLK(b, a) at the same address, for e_a >= e_b > 0.
void BEMADD(View<Zval> A, View<Zval> AL, const std::vector<Zval>& BLK, View<std::int32_t> DIAG,
            const std::vector<std::int32_t>& EQB);

// The closure of the assembled system: on entry A holds the element system; on return AL holds
// its copy plus the block and A the element system plus the block.
void COILMI(const BoundaryInductionArgs& a, View<Zval> A, View<Zval> AL, View<std::int32_t> EQN,
            View<std::int32_t> DIAG);

// True until the first solution of the run by this variant has started its power control.
inline bool boundaryInductionFirstSolution = true;

}  // namespace kal
