// The elasto-plastic objects in the velocity solution and the step: the element adapters
// that the plastic object driver STFPLA and the damping calibration DMPKEP call, and the
// commit of a converged step (EPCOMT) that the element-state update calls.
#pragma once
#include <cstdint>

#include "fem2d/element/ep_element.h"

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

// The ten storage arrays of the run (EPSTOR's partition of the step scratch array).
EpArrays epStorage();

// EPSTF (EPSTFT in geometry 3) for one element gathered by the plastic object driver; false
// when a point's return did not converge.
bool epElement(const EpElementCall& c);

// EPSTFU for one element of a user object.
bool epUserElement(const EpElementCall& c);

// EPSTF (EPSTFT in geometry 3) of an element without history (zero stresses, strains and
// state), on storage of its own, for the damping calibration on the unit element (DMPKEP);
// IELM only names the element in a stop.
bool epFreshElement(const EpElementCall& c);

// Commits the iterate state of every element of object obj and derives the element arrays
// of the step from it.
void EPCOMT(const ElementState& st, int obj);

}  // namespace kal
