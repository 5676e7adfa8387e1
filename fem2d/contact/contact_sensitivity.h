// Design derivatives of the contact terms in a sensitivity pass: the foot point of a slave
// node moved onto a rigid entity (the pair builder replaces the node's coordinate
// sensitivities by it) and the pseudo-load terms of the penalty and friction kernels.
#pragma once
#include <cstdint>

#include "fem2d/common/view.h"
#include "fem2d/contact/contact_tables.h"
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

// Before a deformation sensitivity pass: the pass builds the terms of node pairs on rigid
// curves and meshed segments (types 4, -4, 1, -1) and of slave segments on rigid curves and
// on one meshed segment (types 5, 2); a table holding segment pairs on a run of meshed
// master segments (type 3) or ties (-2), or a
// friction design variable, stops the run as not available.
void checkContactSensitivity(const PairTable& P);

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
