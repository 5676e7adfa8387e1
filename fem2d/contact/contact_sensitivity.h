// Design derivatives of the contact terms in a sensitivity pass: the foot point of a slave
// node moved onto a rigid entity (the pair builder replaces the node's coordinate
// sensitivities by it) and the pseudo-load terms of the penalty and friction kernels.
#pragma once
#include <cstdint>

#include "fem2d/common/view.h"
#include "fem2d/contact/contact_tables.h"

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

}  // namespace kal
