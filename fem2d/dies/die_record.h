// The die-control record BNDRY: word layout, reading of its codes, the tables it names,
// and the per-pass die controls that act on it (load-speed tables, strain-rate control,
// load limit, following dies, and the entry points of the press, drive and spring models).
#pragma once
#include <cmath>
#include <cstdint>
#include <limits>

#include "fem2d/common/stored_words.h"
#include "fem2d/common/view.h"

namespace kal {

// Word numbers of a die-control record (one row of doubles per die, row length RPTRTB(147)).
namespace dw {
inline constexpr int kind = 1;         // 1, 2 die outline; 3 boundary of a deformable object
inline constexpr int nodeCount = 3;    // entries of the node list in BNDNOD
inline constexpr int firstNode = 4;    // first position of the node list in BNDNOD
inline constexpr int entityCount = 5;  // curve entities of the outline
inline constexpr int firstEntity = 6;  // first word of the entities in the entity store
inline constexpr int movement = 8;     // movement type
inline constexpr int speedTable = 9;   // load-speed table; no-speed-increase switch
inline constexpr int speed = 10;       // constant speed or load, ratio, energy, rate
inline constexpr int dirX = 11;        // direction cosines
inline constexpr int dirY = 12;
inline constexpr int source = 13;       // definition kind: 1 table, 0 constant, -1 user, 2 follow
inline constexpr int tableArg = 14;     // table argument kind
inline constexpr int table = 15;        // table, user-routine or followed-object number
inline constexpr int loadLimit = 16;    // load limit (types 7..9 and load-speed tables)
inline constexpr int height = 17;       // type 7: billet height
inline constexpr int totalStroke = 16;  // type 4: total stroke H (bottom minus top dead centre)
inline constexpr int rodLength = 17;    // type 4: connecting-rod length (crank model)
inline constexpr int crankSpeed = 18;   // type 4: crank speed (revolutions per unit time)
inline constexpr int dispX = 19;        // total displacement
inline constexpr int dispY = 20;
inline constexpr int velX = 21;  // velocity
inline constexpr int velY = 22;
inline constexpr int loadX = 23;  // load
inline constexpr int loadY = 24;
inline constexpr int strokeLimX = 25;  // stop limits of the criterion die (0: not tested):
inline constexpr int strokeLimY = 26;  //   stroke, speed and load, two components each
inline constexpr int speedLimX = 27;
inline constexpr int speedLimY = 28;
inline constexpr int loadLimX = 29;  // load limits along x and y (dwell, stop criteria)
inline constexpr int loadLimY = 30;
inline constexpr int rotKind = 31;   // rotation kind (1: angular velocity in word 32)
inline constexpr int omega = 32;     // angular velocity
inline constexpr int rotValue = 33;  // second rotation value
inline constexpr int refX = 34;      // reference point / rotation centre / path position
inline constexpr int refY = 35;
inline constexpr int rotTableSw = 36;        // rotation table switch (1 time, 2 word 38)
inline constexpr int rotTable = 37;          // rotation table number
inline constexpr int rotTableArg = 38;       // rotation table argument
inline constexpr int driveSw = 39;           // rotary-drive switch
inline constexpr int driveSource = 41;       // speed source of drive kind 1
inline constexpr int stretchStiffness = 52;  // press stretch (active from 1e-10)
inline constexpr int stretch = 54;           // current press stretch
inline constexpr int dwellTime = 56;         // dwell time (controlled dies; active above 1e-10)
inline constexpr int exitX = 66;             // exit point of the normal-stop exit line
inline constexpr int exitY = 67;
inline constexpr int exitDirX = 68;  // exit direction cosines
inline constexpr int exitDirY = 69;
}  // namespace dw

// Movement types (word 8).
namespace mt {
inline constexpr int speed = 1;
inline constexpr int hammer = 2;
inline constexpr int screwPress = 3;
inline constexpr int mechPress = 4;
inline constexpr int spring = 5;
inline constexpr int path = 6;
inline constexpr int strainRate = 7;
inline constexpr int speed8 = 8;
inline constexpr int loadSpeed = 9;
}  // namespace mt

// A code, count or table number stored in a double word: the nearest integer, halves away
// from zero, clamped to the 32-bit range (a NaN gives 0).
inline std::int32_t dieInt(double w) { return nearestWord(w); }
// The same word truncated toward zero (the readers that truncate).
inline std::int32_t dieTrunc(double w) { return truncWord(w); }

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

// Mechanical press, crank model (type-4 dies with word 14 not 3): ram speed of the slider-crank
// from the current stroke (displacement words 19, 20 plus the press stretch, word 54), total
// stroke H (word 16), connecting-rod length (word 17; none below 1e-8) and crank speed
// (word 18). Writes the speed into word 10 and the velocity into words 21, 22. At the bottom
// dead centre the die is held just short of H for one pass (state DIES.MPSDIR -1) and turned
// on the next pass, which restarts the stroke along the reversed direction.
void MPSTRK(View<double> BNDRY);

// Press models: hammer energy and screw-press velocity. A model without such dies is left
// unchanged.
void HAMENG(View<double> BNDRY);
void SCRVEL(View<double> BNDRY);

// Mechanical press, ram-data model (type-4 dies with words 13 = 1 and 14 = 3): the ram speed
// is the slope of the natural cubic spline through the ram-height table (word 15: pairs of
// crank position and ram height above the bottom dead centre) at the crank position of the
// current ram height, times 180 x crank speed (word 18). Total stroke H in word 16 (0: the
// largest table height, written back). Turns at the bottom dead centre as MPSTRK does, but
// reverses the direction in the pass that reaches it (state DIES.MPRDIR). work is unused.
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
