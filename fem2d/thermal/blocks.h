// Shared words of the step services of the thermal step subsystem: the node-separation
// state, the die angles of the step and the switches of the geometric update and the
// limiting strain rate.
#pragma once
#include <cstdint>
#include <vector>

#include "fem2d/common/view.h"

namespace kal {

// SEPB: node separation.
//   NSPCNT: per node, how often the node was released from contact (the step loop clears it
//           at its set-up; sized to NUMNP on first use).
//   RELOBJ, RELCNT, RELLST: the release list: the object whose nodes are to be released from
//           the RELCNT objects in RELLST (set by the step loop and the contact time-step
//           control; RELCNT 0 or RELOBJ 0: no list).
struct SepbBlock {
  std::vector<std::int32_t> NSPCNT;
  std::int32_t RELOBJ = 0;
  std::int32_t RELCNT = 0;
  std::vector<std::int32_t> RELLST;
};
inline SepbBlock SEPB;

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
