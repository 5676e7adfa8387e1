// Shared words of the step services of the thermal step subsystem: the die angles of the
// step and the switches of the geometric update and the limiting strain rate. (The
// node-separation state SEPB is in fem2d/common/contact_blocks.h: the contact-time limit of
// the die folder reads its separation list.)
#pragma once
#include <cstdint>
#include <vector>

#include "fem2d/common/contact_blocks.h"
#include "fem2d/common/view.h"

namespace kal {

// DIEA: the direction angle of each die's movement (radians, one per BNDRY row), set by
// DIEDSP before the velocity solution, and the die forces summed by DIEFRC.
struct DieaBlock {
  std::vector<double> DIEANG;
  std::vector<double> DIEFOR;  // die force array: 3 entries per row (forces, moment)
};
inline DieaBlock DIEA;

// GEOW: geometric update. IFIRST: 0 until the first call has looked for "SHEET.DAT";
// IROTUP: 1 when the second-order (rotational) update is on; NCALL: calls so far.
struct GeowBlock {
  std::int32_t IFIRST = 0;
  std::int32_t IROTUP = 0;
  std::int32_t NCALL = 0;
  std::int32_t ICUROB = 0;  // the object being updated (for the Jacobian message)
  std::int32_t ICUREL = 0;  // the element being evaluated by SHPJAC
};
inline GeowBlock GEOW;

// LMTW: limiting strain rate. IRDDON: 1 once "LMTSTR.DAT" was looked for in this run.
struct LmtwBlock {
  std::int32_t IRDDON = 0;
};
inline LmtwBlock LMTW;

// USRK: the user-kit words that the end-of-step update sets besides the element channel:
// the time increment of the step and the mean and maximum strain rate of the selected
// object.
struct UsrkBlock {
  double DTUSR = 0.0;
  double ERTAVG = 0.0;
  double ERTMAX = 0.0;
  double EFEMAX = 0.0;  // running maximum of the objects' largest effective strain
};
inline UsrkBlock USRK;

// SOLPTR: positions of the parts of the thermal work vector of a step; word 6 its length
// (3 x nodes + skyline size + 1). Set by the thermal step manager; 0 until it runs.
struct SolptrBlock {
  Words<std::int32_t, 6> words;
};
inline SolptrBlock SOLPTR;

}  // namespace kal

namespace kal {

// HTBC: heat-transfer words of the run, taken from the real run-control block when the
// thermal step manager first runs (LOADED 1 after that):
//   THETA  (word 16) time-integration weight of the temperature step (also TTHETA);
//   HTWFAC (word 17) fraction of mechanical work turned into heat;
//   TENV   (word 18) environment temperature (the current theta-weighted value when it
//          comes from a table); HTCVAL (word 19) convection coefficient; HTCCOD (word 20,
//          nearest integer) convection code: 0 HTCVAL, > 0 table over temperature, < 0
//          user routine; SBCONS (word 23) Stefan-Boltzmann constant; TENVTB (word 24,
//          nearest integer) environment-temperature table (0: TENV);
//   DTMIN (word 33) smallest time step (DTSBMN); DTALLW (word 34) allowed temperature
//          change of a step or substep (0: no rule); DTTMAX (word 35) largest step;
//   RADSW 1 when radiation is on (SBCONS non-zero or an emissivity met); VFSW view-factor
//          radiation (integer run-control word 52); HTTBLN the largest point count of the
//          convection tables of the iteration; DTNEXT the step proposed for the next thermal step.
struct HtbcBlock {
  std::int32_t LOADED = 0;
  double THETA = 1.0;
  double HTWFAC = 1.0;
  double TENV = 0.0;
  double HTCVAL = 0.0;
  std::int32_t HTCCOD = 0;
  double SBCONS = 0.0;
  std::int32_t TENVTB = 0;
  double DTMIN = 0.0;
  double DTALLW = 0.0;
  double DTTMAX = 0.0;
  std::int32_t RADSW = 0;
  std::int32_t VFSW = 0;
  std::int32_t HTTBLN = 0;
  double DTNEXT = 0.0;
};
inline HtbcBlock HTBC;

// TMIT: run-level words of the temperature iteration (never reset during a run): MAXRAT
// the largest rate of nodal temperature change met, NTNCNV and DTNCNV the count and the
// substep increment of non-converged substeps, NTMCAL the calls made, VFINTV the
// view-factor interval; PREVDT the nodal change of the previous step (substep rule);
// NONFIN 1 when the last substep failed on a solution that is no number.
struct TmitBlock {
  double MAXRAT = 0.0;
  std::int32_t NTNCNV = 0;
  double DTNCNV = 0.0;
  std::int64_t NTMCAL = 0;
  std::int32_t VFINTV = 0;
  std::vector<double> PREVDT;
  std::int32_t NONFIN = 0;
};
inline TmitBlock TMIT;

}  // namespace kal
