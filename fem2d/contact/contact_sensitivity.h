// Design derivatives of the contact terms in a sensitivity pass: the foot point of a slave
// node moved onto a rigid entity (the pair builder replaces the node's coordinate
// sensitivities by it) and the pseudo-load terms of the penalty and friction kernels.
#pragma once
#include <cstdint>

#include "fem2d/common/view.h"
#include "fem2d/contact/contact_tables.h"
#include "fem2d/contact/friction_terms.h"
#include "fem2d/contact/interface_coefficients.h"
#include "fem2d/contact/rigid_pair_terms.h"

namespace kal {

// A contact sensitivity pass is on: design sensitivities asked for and pass word 1.
bool contactSensitivityPass();

// The design derivative dX of node X (in: the node's own, out: its foot point's) moved onto
// the entity (six CRVENT words) at foot point F with unit tangent t. A line carries the
// design derivatives dAB of its end points (null: a fixed line): the foot point follows the
// line across it and the node along it, the turn of the line acting on the offset X - F. An
// arc keeps the part of dX along its tangent (the node lies on the arc).
void rigidFootSensitivity(const double* entity, const double X[2], const double F[2],
                          const double t[2], const double* dAB, double dX[2]);

// The foot-point sensitivities of slave node n (at X before it was moved to F on entity e of
// master Mb): every design variable's pair of coordinate columns of M.SENNOD; the line end
// derivatives come from M.SENENT through the design block of the master's object.
void footSensitivities(const ContactData& M, std::int32_t n, std::int32_t Mb, std::int32_t e,
                       const double X[2], const double F[2], const double t[2]);

// Before a deformation sensitivity pass: the pass builds the terms of every contact type
// (node and segment pairs on rigid curves, on meshed segments and on runs of meshed master
// nodes, and the ties to master corners); a record of any other type stops the run as not
// available.
void checkContactSensitivity(const PairTable& P);

// The design derivative of the friction value of the pair of boundaries S (slave) and Mb
// (master) of friction type `frictionType` for the friction-value design kinds (13 to 16):
// row IDV of the interface design table (OPTIM1.DVIFC2) names in words 3 and 4 the two
// boundaries, in either order, whose constant friction value (interface record word 4) is
// the design variable; the derivative is 1 (the square root of 3 for a constant shear
// stress, which the record holds divided by it). 0 for any other pair, design kind or a user
// friction routine. A tabled or modelled friction value, whose ordinate sensitivities no
// record section holds, and a model with windows, which may replace the record's friction,
// stop the run as not available.
double frictionValueDerivative(const InterfaceRecord& R, std::int32_t S, std::int32_t Mb,
                               std::int32_t frictionType, const FrictionWindows& W);

// The design derivatives of a pair's law that the contact geometry does not give: of the
// slave element's flow stress and of the friction value.
struct PairDesign {
  double dsbar = 0.0, dmu = 0.0;
};

// The design derivative of the coordinates of node n for the current design variable (0
// outside a pass).
void coordinateDerivative(const ContactData& M, std::int32_t n, double d[2]);

// The design derivative dt of the unit tangent t of master Mb's entity e at node n, which
// lies on it: the turn of a designed line, or the turn of an arc's tangent as n moves on it.
void tangentDerivative(const ContactData& M, std::int32_t Mb, std::int32_t e, std::int32_t n,
                       const double t[2], double dt[2]);
// The design derivative dt of the unit tangent of the arc entity `ent` (six entity words: the
// centre in words 4 and 5, the sense in word 6) at the projection of point X, which moves by dX
// relative to the arc's centre (0 for an entity that is not an arc).
void arcTangentDerivative(const double* ent, const double X[2], const double dX[2], double dt[2]);

// The design derivative of the flow stress of element e: its coefficient row (19 words, word 1
// the flow-stress slope, words 2j + 2 and 2j + 3 the strain-rate coefficients of corner j)
// times the coordinate derivatives of its corners, and for the flow-stress design kinds the
// element's own flow-stress derivative (column IDV + 2 NDV of the element sensitivities).
double flowStressDerivative(View<std::int32_t> ELMCON, std::int32_t e);

// The pseudo-load of a node pair on a rigid curve (types 4, -4), as FRCTP4 built it in
// residual mode 1: E.r becomes the design derivative of the pair's residual at fixed
// velocities and nodal forces (normal penalty, friction and sticking terms), E.K stays.
void nodePairPseudoLoad(const PairTable& P, std::int64_t r, const RigidPairInputs& in,
                        const FrictionLaw& L, const PairDesign& D, PairElement& E);

// The pseudo-load of a node on a meshed master segment (types 1, -1), as FRCTP1 built it in
// residual mode 1: the derivatives of the columns of IFGEO1 (the master segment's direction
// and the slave's local coordinate on it), of the weight and of the friction law; E.K stays.
void meshedNodePseudoLoad(const PairTable& P, std::int64_t r, const RigidPairInputs& in,
                          const FrictionLaw& L, const PairDesign& D, PairElement& E);

// The design derivative of the translation velocity of die-control record b: its row of
// OPTIM1.DIEMOT for the design variable of the pass (0 for other kinds and outside a pass).
void dieVelocityDerivative(std::int32_t b, double dV[2]);

// The design derivative of the coordinates of node n relative to die-control record b, which
// moves with the die-speed kinds by its translation of OPTIM1.DIEMOT.
void relativeCoordinateDerivative(const ContactData& M, std::int32_t n, std::int32_t b,
                                  double d[2]);

// The die-speed part of the design load of a pair on a rigid die (types 4, -4 and 5): the
// die's reference velocities, entries without an equation, move with the design at
// OPTIM1.DIEMOT of the master's die-control record, and the pair's residual follows them
// along the columns of its exact tangent: E.r -= (E.K - f g^T) dV, f and g the element form
// of the pair's friction term (null: none). Nothing for other types or a die whose
// reference velocities are unknowns of the solve.
void dieSpeedPseudoLoad(const PairTable& P, std::int64_t r, const double* f, const double* g,
                        PairElement& E);

// An interval of a segment pair and the design derivatives of its ends.
struct IntervalDesign {
  Interval I;
  double dx1 = 0, dy1 = 0, dx2 = 0, dy2 = 0;
  double length() const { return I.length(); }
  double dLength() const {
    const double L = I.length();
    return L > 0.0 ? ((I.x2 - I.x1) * (dx2 - dx1) + (I.y2 - I.y1) * (dy2 - dy1)) / L : 0.0;
  }
  // The radius factor at (N1, N2) and its derivative (1 and 0 without radius weighting).
  double rho(double N1, double N2) const { return I.radiusWeighted ? N2 * I.x2 + N1 * I.x1 : 1.0; }
  double drho(double N1, double N2) const { return I.radiusWeighted ? N2 * dx2 + N1 * dx1 : 0.0; }
};

// What the derivative of a segment pair's terms reads: the element's columns (n rows each;
// the tangential columns of the B breakpoints, then their normal columns) and their
// derivatives dG, the B - 1 intervals between the breakpoints, the slave nodes with the
// tangents the pressure reads and their derivatives, the least weight that assembles
// anything, and whether the third breakpoint's normal carries a tenth of the penalty (a run
// of four master nodes).
struct SegmentTerms {
  static constexpr int kMaxBreakpoints = 12;
  int n = 0, B = 2;
  const double* dG = nullptr;
  IntervalDesign J[kMaxBreakpoints - 1];
  std::int32_t sn[2] = {0, 0};
  double t[2][2] = {{0, 0}, {0, 0}}, dt[2][2] = {{0, 0}, {0, 0}};
  double least = 0.0;
  bool thirdBreakpoint = false;
};

// The derivative of a segment pair's residual at fixed velocities and nodal forces into E.r:
// the mean-normal penalty, the Simpson friction of each interval and the sticking terms.
void segmentTermsDerivative(const SegmentTerms& T, const RigidPairInputs& in, const FrictionLaw& L,
                            const PairDesign& D, PairElement& E);

// The pseudo-load of a slave segment on a rigid curve (type 5), as FRCTP5 built it in
// residual mode 1: the derivatives of the mean-normal penalty (weights and normals of the
// segment), the Simpson friction of its interval and the sticking terms; E.K stays.
void segmentPairPseudoLoad(const PairTable& P, std::int64_t r, const RigidPairInputs& in,
                           const FrictionLaw& L, const PairDesign& D, PairElement& E);

// The pseudo-load of a slave segment on one meshed master segment (type 2), as FRCTP2 built
// it in residual mode 1: the columns of IFGEO2 moving with the master segment and the slave
// nodes' local coordinates on it, the mean-normal penalty, the friction of the slave segment
// and the sticking terms; E.K stays.
void meshedSegmentPseudoLoad(const PairTable& P, std::int64_t r, const RigidPairInputs& in,
                             const FrictionLaw& L, const PairDesign& D, PairElement& E);

}  // namespace kal
