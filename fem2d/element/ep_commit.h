// The elasto-plastic objects in the velocity solution and the step: the element adapter
// of the plastic object driver, the commit of a converged step (EPCOMT) and the hooks
// that hand both to the element drivers.
#pragma once
#include <cstdint>

#include "fem2d/element/ep_element.h"
#include "fem2d/element/ep_hooks.h"

namespace kal {

// The ten storage arrays of the run (EPSTOR's partition of the step scratch array).
EpArrays epStorage();

// EPSTF for one element gathered by the plastic object driver.
bool epElement(const EpElementCall& c);

// EPSTFU for one element of a user object.
bool epUserElement(const EpElementCall& c);

// EPSTF (EPSTFT in geometry 3) of an element without history, on storage of its own.
bool epFreshElement(const EpElementCall& c);

// Commits the iterate state of every element of object obj and derives the element arrays
// of the step from it.
void EPCOMT(const ElementState& st, int obj);

// Installs epElement, epUserElement, epFreshElement and EPCOMT in EPHOOK.
void installEpHooks();

}  // namespace kal
