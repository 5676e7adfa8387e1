// The elasto-plastic routines the element drivers call: the element routine of
// elasto-plastic objects, the commit of their state after a converged step and the element
// without history of the damping calibration. They live in the plasticity folder; the
// driver installs them at start-up. A model with elasto-plastic objects and no routine
// installed stops as not available.
#pragma once
#include <cstdint>

#include "fem2d/common/view.h"

namespace kal {

struct ElementState;

// One element of an elasto-plastic object, as the plastic object driver gathered it.
struct EpElementCall {
  double* ESTIF = nullptr;  // 8 x 8 by columns (out)
  double* ERES = nullptr;   // 8 (out)
  View<double> MATREC, TABDAT;
  View<std::int32_t> TABDIR;
  const double* XY = nullptr;
  const double* DU = nullptr;
  const double* VEL = nullptr;
  std::int32_t NDOF = 2;
  View<double> OBJREC;  // the object's row
  const double* TEMP = nullptr;
  const double* DTEMP = nullptr;
  double* EFSTR = nullptr;
  double* EFRATE = nullptr;
  std::int32_t IGEOTP = 2, IOBJ = 1, IELM = 1, IRESON = 0;
  // The element's row of the step's result increments (RESINC, the output array of the
  // elasto-plastic element, STPLP.NSNAP words) and its four point strain-rate words.
  double* EPOUT = nullptr;
  double* ELRTIP = nullptr;
  // User objects: the element's user state row (L words), the four nodes' rows of real
  // item 25 (L25 words each), the element's orientation in degrees, material and step.
  double* USTATE = nullptr;
  std::int32_t L = 0;
  double* NODROWS = nullptr;
  std::int32_t L25 = 0;
  double ANGLE = 0.0;
  std::int32_t MAT = 0, STEP = 0;
};

struct EpHooks {
  // False when a point's return did not converge.
  bool (*element)(const EpElementCall&) = nullptr;
  // The user-object element (the stress update of the user elastic-material hook).
  bool (*userElement)(const EpElementCall&) = nullptr;
  // The elasto-plastic element of an element without history (zero stresses, strains and
  // state, kept apart from the object's storage): its matrix and residual, for the damping
  // calibration on the unit element (DMPKEP). IELM only names the element in a stop.
  bool (*freshElement)(const EpElementCall&) = nullptr;
  // Commit of object obj after a converged step (EPCOMT over the object's elements).
  void (*commit)(const ElementState&, int obj) = nullptr;
};
inline EpHooks EPHOOK;

}  // namespace kal
