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

// The time argument of the die tables: the second clock when time tables are read at it,
// else the current time.
double timeArgument();

// Number of die rows of the view (NUMBDY, never more rows than the view holds).
std::int32_t dieRows(View<double> BNDRY);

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

// Mechanical press, crank model (type-4 dies with word 14 not 3): ram speed of the slider-crank
// from the current stroke (displacement words 19, 20 plus the press stretch, word 54), total
// stroke H (word 16), connecting-rod length (word 17; none below 1e-8) and crank speed
// (word 18). Writes the speed into word 10 and the velocity into words 21, 22. At the bottom
// dead centre the die is held just short of H for one pass (state DIES.MPSDIR -1) and turned
// on the next pass, which restarts the stroke along the reversed direction.
void MPSTRK(View<double> BNDRY);

// The hammer of the model: die a the first record of movement type 2, die b the second
// (0: none; a counterblow hammer when both are set). Further type-2 records take no part.
struct HammerDies {
  std::int32_t a = 0;
  std::int32_t b = 0;
};
HammerDies hammerDies(View<double> BNDRY);

// A press value that the energy models divide by (ram mass, flywheel inertia, efficiency)
// must be a positive number: otherwise the listing names it and the die, and the run ends
// through the error stop (the speed or the energy left would be infinite or undefined).
void requirePressValue(double value, const char* what, std::int32_t k);

// Energy held in the press stretch of die k: 0.5 x stretch^2 x stiffness / efficiency (0
// when the efficiency word is 0).
double stretchEnergy(View<double> BNDRY, std::int32_t k);

// Hammer speeds from the remaining blow energy (word 10, less the stretch energy) and the
// ram masses (word 16): v = sqrt(2 E / m) for a single hammer; a counterblow hammer shares
// the energy of its one loaded die so that the momenta of the two rams balance. Energy on
// both dies of a counterblow hammer (twice the smaller above 1e4) stops the run.
void HAMENG(View<double> BNDRY);
// Screw-press speeds: flywheel speed sqrt(2 (E - stretch energy) / inertia) times the
// screw lead (word 18) over 2 pi. No energy left: speed 0.
void SCRVEL(View<double> BNDRY);

// Efficiency of die k from efficiency table t at the die load along its direction (word 71
// must be 4; a load of 0 takes the first value of the table). A table result below 1e-10 is
// replaced by 1e-05 with two information lines. eff is left as it was when the table does
// not apply.
void EFFTAB(View<double> BNDRY, std::int32_t k, std::int32_t t, View<double> TABDAT,
            View<std::int32_t> TABDIR, double& eff);

// Mechanical press, ram-data model (type-4 dies with words 13 = 1 and 14 = 3): the ram speed
// is the slope of the natural cubic spline through the ram-height table (word 15: pairs of
// crank position and ram height above the bottom dead centre) at the crank position of the
// current ram height, times 180 x crank speed (word 18). Total stroke H in word 16 (0: the
// largest table height, written back). Turns at the bottom dead centre as MPSTRK does, but
// reverses the direction in the pass that reaches it (state DIES.MPRDIR). work is unused.
// A die whose ram-data table holds no pair stops the run (error stop) with a listing line.
void MPRAM(View<double> BNDRY, std::int32_t& work, View<double> TABDAT, View<std::int32_t> TABDIR);
// Largest ram height of a table of n (x, y) pairs (from -1e10).
void RAMMAX(double& H, const double* pairs, std::int32_t n);
// Ram speed at ram height y0 for crank speed n on branch 1 (downstroke, points 1 to the
// lowest) or 2 (upstroke, lowest to last); ymin (out) the lowest height of the table.
void RAMVEL(double& v, double y0, double crank, double& ymin, const double* pairs, std::int32_t n,
            std::int32_t branch);
// Crank position x0 and spline slope dy/dx where the branch first..last crosses height y0.
void RAMSLP(double y0, double& x0, double& slope, std::int32_t first, std::int32_t last,
            const double* pairs, std::int32_t n);

// Rotary drive speeds (word 45) of the records whose word 39 is 1 and kind is not 3: kind 1
// (word 40) the constant speed or table of word 42 over time (source 1) or over the rotation
// (source 2), kind 2 the flywheel speed sqrt(2 E / inertia); copied into word 15 of every
// driven pair record (type 2) of the die, both orders. Kind 0 stops the run.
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
