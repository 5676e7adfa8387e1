// The elastic object stiffness STFELA and the infinite-element marker INFREO that runs
// before it in every assembly of the velocity system.
#pragma once
#include <cstdint>

#include "fem2d/common/step_arrays.h"
#include "fem2d/common/view.h"
#include "fem2d/solver/matrix_store.h"

namespace kal {

// Adds the stiffness and residual of every elastic object (type 2, not hyperelastic) into
// SKYMAT, RHS and NODFRC (real item 17). INFFLG: one flag per element, 1 = infinite
// element (from INFREO). ITFORM, IRESON as for the plastic driver. The caller multiplies
// SKYMAT by the time increment afterwards.
void STFELA(StepArrays& A, const MatrixStore& SKYMAT, View<double> RHS, View<std::int32_t> INFFLG,
            std::int32_t ITFORM, std::int32_t IRESON);

// The infinite elements of the model (INFREO of infinite_elements.h over the model's
// boundary lists, segment codes and connectivity) into INFFLG; nothing without segment codes.
void INFREO(StepArrays& A, View<std::int32_t> INFFLG);

}  // namespace kal
