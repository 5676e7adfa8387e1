// The first phase-transformation manager PHSTRN: ten equal sub-steps per step, the
// element temperature interpolated linearly through the step, every active transformation
// of an element advanced by the kinetics of kinetics.h, transformations that start together
// or compete for a parent resolved (KINLOP), and the volume moved from parent to product.
// Fractions of the kinetics are relative to the parent's reference fraction (VFRREF).
#pragma once
#include <cstdint>

#include "fem2d/common/view.h"

namespace kal {

// The arrays of both managers (one row per element unless said otherwise).
struct PhaseStepArgs {
  View<double> T;       // nodal temperature at the end of the step (or the trial temperature)
  View<double> DT;      // nodal temperature change over the step (or the increment)
  View<double> C;       // nodal carbon content (empty: 0)
  View<double> SE;      // effective stress per element
  View<double> SM;      // mean stress per element
  View<double> EPS;     // effective strain per element
  View<double> VFRACT;  // phase volume fractions, NMSZLS per element (updated)
  View<double> TRNINC;  // volume moved by each transformation (ld: its row length)
  View<double> VFRREF;  // reference fractions, NMSZLS per element (first manager)
  View<double> TRNSTA;  // kinetics state of each transformation (ld: its row length)
  View<double> GRNSTA;  // microstructure state, NMSZLS per element (first manager)
  View<double> USRROW;  // user state rows of item 40 (ld: its row length; may be empty)
  View<double> RADIUS;  // precipitate radius per element (second manager, model 9)
  View<double> MATREC, TRNREC, TABDAT;
  View<std::int32_t> TABDIR, ELMCON, OBJTBL, ELMMAT;
  std::int32_t NUMOBJ = 0;
  std::int32_t NMSZLS = 0;
  std::int32_t IPHASE = 0;  // phase-transformation word of the run
  double t0 = 0.0;          // start of the step (time)
  double dt = 0.0;          // length of the step
  std::int32_t pass = 1;    // the caller's step counter (1: the first step of the run)
};

// Advances the fractions of every element of a mixture material over the step (nothing when
// IPHASE is 0). TRNINC holds afterwards the volume each transformation moved in the step.
void PHSTRN(const PhaseStepArgs& a);

}  // namespace kal
