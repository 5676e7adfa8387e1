// Shared data blocks of the engine core: one instance per run, named as the block.
#pragma once
#include <cstdint>

#include "fem2d/common/view.h"

namespace kal {

// IODV: unit numbers, fixed at build time and never written.
struct IodvBlock {
  Words<std::int32_t, 7> words{{5, 6, 3, 7, 11, 12, 14}};
  std::int32_t IIN() const { return words(1); }
  std::int32_t IOUT() const { return words(2); }
  std::int32_t IDB() const { return words(3); }
};
inline IodvBlock IODV;
inline constexpr int IOUT = 6;

// ARSZ: word 1 the real work-array limit, word 2 the integer limit ("DIMSIZ").
struct ArszBlock {
  Words<std::int32_t, 2> words{{30000000, 30000000}};
};
inline ArszBlock ARSZ;

// ADS1: the integer item directory IPTRTB (positions 1..70, row lengths 71..140).
struct Ads1Block {
  Words<std::int32_t, 140> IPTRTB;
};
inline Ads1Block ADS1;

// ADS2: the real item directory RPTRTB (positions 1..140, row lengths 141..280),
// the time block and the feature words.
struct Ads2Block {
  Words<std::int32_t, 280> RPTRTB;
  // Time block.
  double TIMNOW = 0.0;      // current time
  double TIME2 = 0.0;       // second time value
  double CRTSTK = 0.0;      // stroke of the criterion die
  double TLOCAL = 0.0;      // second clock of the run
  std::int32_t ILOCTM = 0;  // time tables read at TLOCAL
  // Feature words: IUNITS (run-control word 26), then feature words 1..17 (words 53..69).
  std::int32_t IUNITS = 0;
  Words<std::int32_t, 17> FEATUR;
};
inline Ads2Block ADS2;

// Absolute-temperature offset of the unit system: 273.0 (IUNITS 1) or 460.0 (2), else 0.
inline double absoluteOffset() {
  if (ADS2.IUNITS == 1) return 273.0;
  if (ADS2.IUNITS == 2) return 460.0;
  return 0.0;
}

// Storage words (run-control words 60..62, unpacked into the feature words 8..10):
// 2 element value plus a nodal field, 3 one value (row) per integration point, other
// values one value (row) per element.
inline std::int32_t DMGSTO() { return ADS2.FEATUR(8); }
inline std::int32_t EPSSTO() { return ADS2.FEATUR(9); }
inline std::int32_t STRSTO() { return ADS2.FEATUR(10); }
// Switch of the element result record slice of run-control word w (53..59).
inline bool resultSlice(int w) { return ADS2.FEATUR(w - 52) == 1; }

// ADS3: positions of the nodal parts of three per-element items (SETOFS), and
// their row lengths: w1 item 35, w2 item 39, w3 item 30 (ELMSTS).
struct Ads3Block {
  Words<std::int32_t, 3> words;
  Words<std::int32_t, 3> rowLengths;
};
inline Ads3Block ADS3;

// RSCE: model sizes (run-control words 27..35, word 10 = BCWIN count from word 40).
struct RsceBlock {
  Words<std::int32_t, 10> words;
  std::int32_t& NUMNP() { return words(1); }
  std::int32_t& NUMEL() { return words(2); }
  std::int32_t& NMSZLS() { return words(4); }
  std::int32_t& NUMOBJ() { return words(5); }
  std::int32_t& NUMBDY() { return words(6); }
  std::int32_t& NUMWIN() { return words(10); }
};
inline RsceBlock RSCE;

// SMTP: run type and process mode.
struct SmtpBlock {
  std::int32_t IRUNTP = 0;
  std::int32_t IPRMOD = 0;
};
inline SmtpBlock SMTP;

// GETP: word 1 the 2.5D rolling word IROL25; IGEOTP the geometry type.
struct GetpBlock {
  Words<std::int32_t, 4> words;
  std::int32_t& IROL25() { return words(1); }
  std::int32_t IGEOTP = 0;
};
inline GetpBlock GETP;

// SOLD: velocity-solution words (run-control words 15..21 in order).
struct SoldBlock {
  std::int32_t IOBKND = 0;  // object kinds: 0 none, 1 elastic/user only, 2 plastic only, 3 both
  std::int32_t MSOLVR = 0;  // equation solver
  std::int32_t ITRMTH = 0;  // iteration method
  std::int32_t MAXITR = 0;  // maximum iterations
  std::int32_t ISTRTO = 0;  // start option of the velocity iteration
  std::int32_t RENUMD = 0;  // per-step word (renumbering)
  std::int32_t UNSYMF = 0;  // unsymmetric flag
};
inline SoldBlock SOLD;

// SOLT: temperature-solution words (w2..w5 = run-control words 22..25).
struct SoltBlock {
  Words<std::int32_t, 5> words;
  std::int32_t& ITHPRP() { return words(2); }
  std::int32_t& TSOLVR() { return words(3); }
};
inline SoltBlock SOLT;

// STOPC: the stop state of the run and the remesh list.
struct StopcBlock {
  std::int32_t ISTOP = 0;         // stop state
  std::int32_t ISTCOD = 0;        // stop code
  std::int32_t IRMLST[201] = {};  // remesh list: count, then object numbers
  std::int32_t ISTPST = 0;        // run-start / stop-report step number
};
inline StopcBlock STOPC;

// Stop codes of the start-up checks and of an internal fault; the run stop lists them.
inline constexpr std::int32_t kStopDamagedDatabase = 1011;  // an index or size of FOR003
inline constexpr std::int32_t kStopInvalidValue = 1012;     // zero, infinite or undefined value
inline constexpr std::int32_t kStopInternalError = 1013;    // an index outside its array

// HTTM: heat words (run-control words 44..48 and 51).
struct HttmBlock {
  Words<std::int32_t, 6> words;
  std::int32_t& IHEATK() { return words(1); }
  std::int32_t& IHTSW() { return words(2); }
  std::int32_t& IDHGSW() { return words(3); }
  std::int32_t& IPHASE() { return words(4); }
  std::int32_t& ICARB() { return words(5); }
  std::int32_t& IGRAIN() { return words(6); }
};
inline HttmBlock HTTM;

// SSTU: the five time-step values of the current step (1 increment, 2 remainder,
// 3 stroke per increment, 5 planned increment).
struct SstuBlock {
  Words<double, 5> DTSTEP;
};
inline SstuBlock SSTU;

}  // namespace kal
