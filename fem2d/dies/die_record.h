// The die-control record BNDRY: word layout, reading of its codes, the tables it names,
// and the per-pass die controls that act on it (load-speed tables, strain-rate control,
// load limit, following dies, and the entry points of the press, drive and spring models).
#pragma once
#include <cmath>
#include <cstdint>
#include <limits>

#include "fem2d/common/die_words.h"
#include "fem2d/common/stored_words.h"
#include "fem2d/common/view.h"

namespace kal {

// Record number of the ordered pair (i, j) of die rows in the pair table (RWORK item 8).
inline std::int64_t pairRecord(std::int32_t i, std::int32_t j, std::int32_t numbdy) {
  return static_cast<std::int64_t>(i) + static_cast<std::int64_t>(j - 1) * numbdy;
}

// The entries of table t of the table store: the first value and the number of entries of
// `width` values (2 for (x, y) pairs, 3 for path triples). The count is
// (TABDIR(2t + 1) - TABDIR(2t - 1)) / width, truncated, and bounded so that every entry
// lies inside TABDAT; a table number outside the directory has no entries.
struct TableEntries {
  const double* data = nullptr;
  std::int32_t n = 0;
};
TableEntries tableEntries(View<double> TABDAT, View<std::int32_t> TABDIR, std::int32_t t,
                          int width);

// Stops the run on a die model that this build does not carry: the listing line
// " <feature> (die <k>) is not available in this build" and the run stop (stop state 6).
[[noreturn]] void dieFeatureUnavailable(const char* feature, std::int32_t die);

// ----- Per-pass die controls (arguments by reference; BNDRY with its row length, NUMBDY
// rows; OBJHDR the per-object rows of the step header with their row length) -----

// Magnitude of each die's load along its direction into DIES.DIELDS, for every object whose
// die row (OBJTBL word 9) is a record of kind other than 3: from words 1 and 2 of the
// object's step-header row while the die's word is 0, else from the load words 23 and 24.
void DIESPD(View<double> BNDRY, View<double> OBJHDR, View<std::int32_t> OBJTBL);

// Load-speed tables: speed of every die whose word 9 names a table; flag (out) 1 when the
// load cap of word 16 acted on some die.
void SPDTAB(View<double> BNDRY, View<double> TABDAT, View<double> OBJHDR, View<std::int32_t> OBJTBL,
            View<std::int32_t> TABDIR, std::int32_t& flag);

// Nearest-segment projection of (ln load, speed) on the table of n pairs on a logarithmic
// load axis; lowers cap to the foot speed of the nearest segment.
void SPDPRJ(const double* pairs, std::int32_t n, double load, double speed, double& cap);

// Load and speed of the object that owns die k, along the die direction.
void OBJLDV(double& load, double& speed, View<double> OBJHDR, std::int32_t k,
            View<std::int32_t> OBJTBL, View<double> BNDRY);

// Strain-rate control of type-7 dies: speed = billet height x target strain rate.
// strainRateWarning writes the warning of die k whose control cannot act, with the second
// line `lack` naming what is missing.
void strainRateWarning(std::int32_t die, const char* lack);
void SRCTRL(View<double> BNDRY, View<double> TABDAT, View<std::int32_t> TABDIR);

// Load limit of dies of types 7 to 9: the speed is scaled by limit / largest object load.
void LODLIM(View<double> BNDRY, View<double> BRELTN, View<std::int32_t> OBJTBL, View<double> OBJHDR,
            std::int32_t NUMBDY);

// Dies of movement type 1 with definition kind 2 follow the die of another object.
void FOLLOW(View<double> BNDRY, View<std::int32_t> OBJTBL);

// Press models: mechanical-press stroke (crank), hammer energy, screw-press velocity and
// mechanical-press ram (ram-data table). A model without such dies is left unchanged.
void MPSTRK(View<double> BNDRY);
void HAMENG(View<double> BNDRY);
void SCRVEL(View<double> BNDRY);
void MPRAM(View<double> BNDRY, std::int32_t& work, View<double> TABDAT, View<std::int32_t> TABDIR);

// Rotary drive sub-models of the records whose word 39 is 1.
void DRVVEL(View<double> BNDRY, View<double> BRELTN, View<std::int32_t> TABDIR,
            View<double> TABDAT);

// Per-pass update of the spring-loaded dies (called when spring-loaded dies exist).
void SPRUPD(View<double> BNDRY, View<double> BDYPAR, View<double> CRVENT, View<double> URZDIE,
            View<std::int32_t> NODCOD, View<std::int32_t> BDYNOD, std::int32_t NUMBDY,
            View<double> TABDAT, View<std::int32_t> TABDIR, std::int32_t sw);

// True when the model has spring-loaded dies: NSPRNG positive, or a row of movement type 5
// (so that a model with spring dies is never run as if it had none).
bool springDiesInModel(View<double> BNDRY);

}  // namespace kal
