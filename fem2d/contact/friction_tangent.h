// The exact velocity tangent of the friction terms in a deformation sensitivity pass. The
// friction residual of a pair is its shear stress tau times a vector f(v) (the arctangent law
// of the sliding speed along the pair's columns, weighted over the node or the segment); the
// Newton matrix holds tau df/dv but not the change of tau with the velocities: through the
// flow stress of the slave element (the shear-factor law, and every law at its cap), the
// normal speed of the penalty pressure, or the nodal forces of the pressure laws. Each
// friction pair thus adds a term of rank one to the tangent: -f (dtau/dv)^T. The pass collects
// these terms while it assembles the contact terms and solves with the Newton matrix corrected
// by them (Woodbury's identity). Its design load also takes the change of the regularising
// velocity a0, which follows the largest sliding speed of the step before.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "fem2d/common/step_arrays.h"
#include "fem2d/common/view.h"
#include "fem2d/contact/contact_tables.h"
#include "fem2d/contact/friction_terms.h"
#include "fem2d/contact/rigid_pair_terms.h"
#include "fem2d/solver/matrix_store.h"

namespace kal {

// One sparse vector over the equations (1-based equation numbers, no zero equations).
struct EquationVector {
  std::vector<std::int32_t> eq;
  std::vector<double> value;
  void add(std::int32_t e, double v) {
    if (e <= 0 || v == 0.0) return;
    eq.push_back(e);
    value.push_back(v);
  }
  double dot(View<double> x) const;
};

// The term f g^T that the matrix lacks: column f (added to the matrix as -f g^T, the matrix
// being minus the derivative of the residual) and row g = dtau/dv.
struct FrictionTangentTerm {
  EquationVector f, g;
};

// The element part of the velocity system at the slave nodes of the contact pairs, taken by
// a sensitivity pass before the contact terms: per node and force component with an equation
// e, row e of the matrix (the velocity derivative of the node's element force, which NODFRC
// holds) and the design derivative of that force at fixed velocities (the pass's right-hand
// side there is the ordinary residual, minus the force, plus the design derivative of the
// residual).
struct NodalForceRows {
  struct Node {
    EquationVector row[2];
    double design[2] = {0.0, 0.0};
    bool known[2] = {false, false};
  };
  bool taken = false;
  std::map<std::int32_t, Node> rows;
};

// The terms of the pass's current assembly (cleared by the caller before it), and the
// friction pairs whose terms are not built: a shear stress from the contact pressure of the
// nodal forces (below the cap, without the penalty-pressure switch) or a circumferential
// element. The caller of the pass stops the run when any count is not zero.
struct FrictionTangentTerms {
  std::vector<FrictionTangentTerm> terms;
  NodalForceRows forces;
  std::int32_t nodalPressurePairs = 0, circumferentialPairs = 0;
  void clear() { *this = {}; }
};
inline FrictionTangentTerms FTANG;

// Takes FTANG.forces from the matrix SKYMAT and the right-hand side R that the element terms
// of a sensitivity pass assembled (called before the boundary and contact terms).
void takeNodalForceRows(StepArrays& A, const MatrixStore& SKYMAT, View<double> R);

// What the pass terms of a friction pair read besides its element: the connectivity and the
// slave element e (its flow-stress slope and rate derivatives from the pass's coefficient
// table OPTIM1.PASCOF), and the design derivative da0 of the pair's regularising velocity.
struct FrictionTangentInputs {
  View<std::int32_t> ELMCON;
  std::int32_t element = 0;
  double da0 = 0.0;
};

// The pass terms of a friction pair: the rank-one term of the tangent (when its shear stress
// moves with the velocities) and the design load through the regularising velocity.
struct FrictionPassTerms {
  FrictionTangentTerm term;
  bool hasTerm = false;
  std::array<double, PairElement::kMax> load{};
  // The element form of the term: f and the part of g along the element's own entries (the
  // entries without an equation, a die's reference velocities among them, included).
  std::array<double, PairElement::kMax> f{}, gLocal{};
};

// The pass terms of friction pair r (built into E by buildPair, before its pseudo-load
// replaced E.r): f is the pair's friction residual per unit shear stress, g the velocity
// derivative of the shear stress; the load is da0 times the derivative of the residual in
// a0. A pair with a circumferential element, or whose pressure comes from the nodal forces
// (the pressure laws without the penalty-pressure switch) below the cap while the pass took no
// rows of the nodal forces (FTANG.forces), is counted in FTANG instead.
void frictionPassTerms(const PairTable& P, std::int64_t r, const RigidPairInputs& in,
                       const FrictionLaw& L, const FrictionTangentInputs& T, PairElement& E,
                       FrictionPassTerms& out);

// The element form of the terms for the tests (E.N entries each): f, the shear stress's
// velocity derivative g (taking the flow-stress row of the slave element as `sbarRow`) and
// the derivative of the residual in a0. False for a pair without friction.
bool frictionShearTerms(const PairTable& P, std::int64_t r, const RigidPairInputs& in,
                        const FrictionLaw& L, const double* sbarRow, PairElement& E, double* f,
                        double* g, double* da0);

// What decided the reference sliding speed s of an ordered pair of die-control records (word
// 12 of its interface record; the regularising velocity of the pair's friction is 0.001 s):
// the relative velocity rel of node a of an object against a die (rotating at omega about
// its reference point), or of node a against node b of another object. Nodes 0: s does not
// depend on the mesh. Written by the die movement at the start of an increment, from the
// velocities of the increment before; by pair record (i + NUMBDY (j - 1)).
struct SlidingSpeedSource {
  std::int32_t a = 0, b = 0;
  double rel[2] = {0.0, 0.0};
  double omega = 0.0;
  // The design derivatives of s by design variable, as the deformation sensitivity pass of
  // the increment formed them (the friction heat of its temperature pass reads them).
  std::vector<double> ds;
  // The die-control record of the die that node a slides on (b 0): its speed this increment
  // moves s with the die-speed design kinds.
  std::int32_t die = 0;
};
inline std::vector<SlidingSpeedSource> SLIDSRC;

// The design derivative of the reference sliding speed of the pair of slave boundary S and
// master Mb in a sensitivity pass: the velocity sensitivities of the deciding nodes (those of
// the increment before, which the pass has not yet replaced) and, against a rotating die, the
// coordinate sensitivities of the node.
double slidingSpeedDerivative(const ContactData& M, std::int32_t S, std::int32_t Mb);
// The derivative slidingSpeedDerivative gave for design variable IDV in the deformation
// sensitivity pass of this increment (0 when it gave none).
double keptSlidingSpeedDerivative(std::int32_t S, std::int32_t Mb, std::int32_t NUMBDY);

// The solve with the corrected matrix K + U V^T (U the columns -f, V the rows g of the terms)
// from solves with K: Z = K^-1 U and the capacity matrix I + V^T Z factorised once serve
// every right-hand side of the same matrix.
class LowRankSolve {
 public:
  // solve(x): x := K^-1 x over the NEQ equations.
  void prepare(const FrictionTangentTerms& T, std::int32_t NEQ,
               const std::function<void(View<double>)>& solve);
  // y (K^-1 b on entry) := (K + U V^T)^-1 b.
  void correct(View<double> y) const;
  bool empty() const { return k_ == 0; }

 private:
  int k_ = 0;
  std::int32_t neq_ = 0;
  std::vector<double> Z_;   // NEQ x k, by columns
  std::vector<double> C_;   // k x k LU factors, by columns
  std::vector<int> pivot_;  // row interchanges of the LU factors
  std::vector<EquationVector> g_;
};

}  // namespace kal
