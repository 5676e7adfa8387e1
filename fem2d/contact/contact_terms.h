// Contact terms of the velocity system called by the velocity iterations: the rotating-die
// contact ROTCON, the friction and contact-penalty terms IFCSTF, and the automatic
// interface penalty number PENNUM.
#pragma once
#include <cstdint>

#include "fem2d/common/step_arrays.h"
#include "fem2d/common/view.h"
#include "fem2d/solver/matrix_store.h"

namespace kal {

// Contact terms of rotating dies into SKYMAT and RHS (every assembly, before IFCSTF).
// ITKIND: 2 total velocities, 1 corrections.
// Nodes of code 3 on boundaries of kind 3 follow their boundary's reference node (and its
// rotation when the rotation mode is on) by a penalty element. rhsOnly 1: right-hand side only.
void ROTCON(StepArrays& A, const MatrixStore& SKYMAT, View<double> RHS, std::int32_t ITKIND,
            std::int32_t rhsOnly = 0);

// Friction and contact-penalty terms into SKYMAT and RHS. Update code 0: the terms of one
// assembly; 1: the contact and friction update pass (clears its per-node contact data
// first and turns the nodal forces into contact tractions; assembles nothing). ITKIND: 2
// total velocities (secant friction, prescribed terms to the right-hand side), 1 corrections
// (tangent friction with residual terms). rhsOnly 1: the right-hand side only. In a design
// sensitivity pass the rigid-die pairs assemble their pseudo-loads in place of their residuals
// (fem2d/contact/contact_sensitivity.h); other pairs stop the run as not available.
void IFCSTF(StepArrays& A, const MatrixStore& SKYMAT, View<double> RHS, std::int32_t ITKIND,
            std::int32_t updateCode, std::int32_t rhsOnly = 0);

// Interface penalty number: 1e5 times the largest magnitude of a diagonal entry of SKYMAT
// over the equations of nodes in die contact (a negative code in NODCOD); 0 when no node
// is in contact. NDOF slots per node, NUMNP nodes.
void PENNUM(const MatrixStore& SKYMAT, View<std::int32_t> EQNNUM, View<std::int32_t> NODCOD,
            std::int32_t NDOF, std::int32_t NUMNP, double& penalty);

}  // namespace kal
