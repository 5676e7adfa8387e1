// Shared control words of the run that the start-up set-up (SETPTR) fills from the
// run-control blocks of the start step and the step-header packing (SETHDR) reads back:
// the time-step block, the stop-criteria record, the timer table, the parameter table,
// the latent-heat mode pair, the run text and the remaining run-control words that no
// other block holds yet.
#pragma once
#include <array>
#include <cstdint>

#include "fem2d/common/view.h"

namespace kal {

// Length of the run text (title and user-routine parameter text), integer item 14.
inline constexpr int kRunTextLength = 800;

// RUNTXT: the run text of the run.
inline std::array<char, kRunTextLength> RUNTXT{};

// STEP: the time-step control words.
//   IDTTAB, NDTTAB: time-step table selector and table number (run-control words 70, 71).
//   words 1..5  = real run-control words 3..7: DTMAX, DTCAP, DSTMAX, DSTRKS, VCHELM,
//   words 6..9  = real run-control words 25..28: VCHOBJ, CNTTOL, DTINP, a further value,
//   word 10     = real run-control word 50: the sub-step word CTDTSW (1.0: the contact-time
//                 criterion does not shorten the increment).
//   The run-control words 4, 5 and 7 are the step limits (the time-step cap of time-step
//   mode 3, the effective-strain increment per step, the relative volume change of one
//   element per step); 25 to 28 the step-control values read by the time-step controller
//   (volume change of one object per step, contact tolerance), the step loops (DTINP) and
//   the elasto-plastic code. DSTMAX, VCHELM, VCHOBJ and CNTTOL never change during a run,
//   so the stored words stay as loaded.
//   DTLOW, DTHIGH: bounds of the adaptive time-step rule (real words 48, 49).
//   DTREF: the reference (user) time step of the step loop.
struct StepBlock {
  std::int32_t IDTTAB = 0;
  std::int32_t NDTTAB = 0;
  Words<double, 10> words;
  double DTLOW = 0.0;
  double DTHIGH = 0.0;
  double DTREF = 0.0;
  double& DTMAX() { return words(1); }
  double& DTCAP() { return words(2); }
  double& DSTMAX() { return words(3); }  // largest effective-strain increment (0: off)
  double& DSTRKS() { return words(4); }
  double& VCHELM() { return words(5); }  // relative volume change of one element
  double& VCHOBJ() { return words(6); }  // relative volume change of one object
  double& CNTTOL() { return words(7); }  // contact tolerance (0: not given)
  double& DTINP() { return words(8); }
  double& DTSUB() { return words(10); }  // CTDTSW
};
inline StepBlock STEP;

// RUNLIM: the stop-criteria record.
//   words 1..5 = run-control words 36..40: 1 the criterion die (BNDRY row, 0 none),
//   2 the object whose boundary nodes must all be in contact (0 off), 3 the no-movement
//   word, 4 the stroke-cut flag, 5 a further word.
//   DSTCRT(1..4) = real run-control words 29..32: the two objects, the component and the
//   limit of the distance criterion; then the current, smallest and previous distance.
struct RunlimBlock {
  Words<std::int32_t, 5> words;
  Words<double, 4> DSTCRT;
  double DSTCUR = 0.0;
  double DSTMIN = 0.0;
  double DSTPRV = 0.0;
  std::int32_t NODSSW = 0;  // no-distance-stop switch
  std::int32_t NGROW = 0;   // growth count of the distance
  double STNLIM = 0.0;      // strain limit (real word 21), 0 off
  double TIMLIM = 0.0;      // time limit (real word 22), 0 off
  std::int32_t& ICRDIE() { return words(1); }
  std::int32_t& ICNOBJ() { return words(2); }
  std::int32_t& NOMOVE() { return words(3); }
  std::int32_t& ISTKCT() { return words(4); }
};
inline RunlimBlock RUNLIM;

// CLOK: the timer table TMRTAB. count(k - 4) counts the stops of timer k = 5..20.
struct ClokBlock {
  Words<double, 20> start;
  Words<double, 20> stop;
  Words<std::int32_t, 16> count;
  Words<double, 20> total;
};
inline ClokBlock CLOK;

// IPARTB: the integer parameter table, 10 rows of 10 columns (column-major), 0 unless
// copied from a table of the table store at start-up.
struct IpartbBlock {
  static constexpr int kRows = 10;
  static constexpr int kCols = 10;
  Words<std::int32_t, kRows * kCols> words;
  std::int32_t& operator()(int i, int j) { return words(i + (j - 1) * kRows); }
};
inline IpartbBlock IPARTB;

// The latent-heat mode pair (LHMODE, SPHOPT), set from run-control word 41 and the
// phase switch HTTM word 4.
struct ModePairBlock {
  std::int32_t LHMODE = 0;
  std::int32_t SPHOPT = 0;
};
inline ModePairBlock MODEPR;

// Run-control words unpacked at start-up whose owners keep no block of their own yet.
struct RunControlWordsBlock {
  Words<std::int32_t, 3> STPWRD;  // run-control words 12..14 (13, 14 packed back unchanged)
  Words<std::int32_t, 2> CNTWRD;  // words 42, 43: the two contact words
  Words<std::int32_t, 2> NSPWRD;  // words 49, 50: the node-separation words (50: 0 -> 2)
  std::int32_t NSPSW = 0;         // real word 45, rounded: node-separation switch
  double NSPDST = 0.0;            // real word 46: the double before it
  std::int32_t IBCWRD = 0;        // word 52: boundary-condition (view-factor) word
  std::int32_t IFND8 = 0;         // table search of word 85: 1 when an entry led by 8 exists
  std::int32_t IENT8 = 0;         // its entry number (0 when none)
  Words<double, 5> THMVAL;        // real words 16..20: thermal, interface and boundary values
  Words<double, 2> BHXVAL;        // real words 23, 24: boundary heat-exchange values
  std::int32_t IBHXFL = 0;        // 1 when real word 23 is not 0
  Words<double, 4> CBNCTL;        // real words 36..39: carbon-diffusion values
  Words<double, 2> CBNCPY;        // copies of real words 37 and 39
  double PRSVAL = 0.0;            // real word 40: press value
  Words<double, 3> ELHVAL;        // real words 41, 42, 47: electrical-heating values
  std::int32_t IAUTPN = 0;        // 1 when real word 11 is below -0.5 (automatic penalty)
};
inline RunControlWordsBlock RCWRDS;

}  // namespace kal
