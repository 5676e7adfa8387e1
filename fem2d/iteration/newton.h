// Newton-Raphson iteration of the velocity field (CNRITR, declared in iterations.h) and
// its helpers: the object-type swap of the direct start (OBJSWP), the clearing of the free
// velocities (NFXZRO) and the words that carry the iteration's state between calls.
#pragma once
#include <cstdint>

#include "fem2d/common/view.h"

namespace kal {

// NRWD: words of the Newton-type iteration.
//   BFGVAR: ITRMTH - 2 when ITRMTH >= 3 (the BFGS update variant), else 0 (Newton-Raphson).
//   LSTCNV: 1 when the last velocity solution converged (0 at the start of the run).
struct NewtonWords {
  std::int32_t BFGVAR = 0;
  std::int32_t LSTCNV = 0;
};
inline NewtonWords NRWD;

// Object types for the direct start. OBJTBL: the object table (20 words per object);
// OBJREC: the per-object real records (one row per object, word 67 the start type).
// result := 0 first. Mode 2: when an object of type above 2 has record word 67 exactly
// 2.0, result := 1 (2 when ISTEPR >= 2 and restarts and NFAIL are both 0) and no type
// changes; otherwise types 1 and 2 get saved type 0 and types 3 and 4 save their type in
// word 12 and take type n + 1 (n = word 67 rounded), or 1 when n + 1 is above 2.
// Mode 1: every object with a positive saved type gets it back; the saved type is cleared.
void OBJSWP(View<std::int32_t> OBJTBL, std::int32_t mode, View<double> OBJREC, std::int32_t ISTEPR,
            std::int32_t& result, std::int32_t restarts, std::int32_t NFAIL);

// Sets to 0 every velocity of the numnp nodes (NDOF values per node) whose code is not 1.
void NFXZRO(View<double> URZ, View<std::int32_t> NODCOD, std::int32_t numnp, std::int32_t NDOF);

}  // namespace kal
