// Shared blocks of the equation solvers: the profile sizes, the pair node lists, the
// solution-control words, and the few words of neighbouring subsystems that the
// numbering and the solvers read.
#pragma once
#include <cstdint>
#include <vector>

#include "fem2d/common/view.h"

namespace kal {

// CNEQ: word 1 the largest column height, word 2 the number of equations NEQ,
// word 3 the profile length (number of stored entries of the skyline matrix).
struct CneqBlock {
  Words<std::int32_t, 3> words;
  std::int32_t& MAXHGT() { return words(1); }
  std::int32_t& NEQ() { return words(2); }
  std::int32_t& PRFLEN() { return words(3); }
};
inline CneqBlock CNEQ;

// IFVL, the pair node lists written by PAIRND: PNLIST (NPNLST entries), the nodes one
// contact pair couples, and PSLIST (NPSLST entries), its slave-side list. The lists
// hold 50 entries and grow when a pair needs more, so a long master run never
// overflows them.
struct IfvlBlock {
  static constexpr int kInitialLength = 50;
  std::vector<std::int32_t> pn = std::vector<std::int32_t>(kInitialLength, 0);
  std::vector<std::int32_t> ps = std::vector<std::int32_t>(kInitialLength, 0);
  std::int32_t NPNLST = 0;
  std::int32_t NPSLST = 0;
  // Entry i (1-based) of each list; the list grows to hold entry i.
  std::int32_t& PNLIST(int i) { return entry(pn, i); }
  std::int32_t& PSLIST(int i) { return entry(ps, i); }

 private:
  static std::int32_t& entry(std::vector<std::int32_t>& v, int i) {
    if (i < 1) boundsFailure("IFVL list", i, static_cast<std::int64_t>(v.size()));
    if (static_cast<std::size_t>(i) > v.size()) v.resize(2 * static_cast<std::size_t>(i), 0);
    return v[static_cast<std::size_t>(i - 1)];
  }
};
inline IfvlBlock IFVL;

// The five solution-control values copied from the real run-control words 8 to 12:
// word 1 TOLVEL (relative velocity error), word 2 TOLFRC (relative force error),
// word 4 PENVAL (interface penalty).
struct SolutionControlBlock {
  Words<double, 5> words;
  double& TOLVEL() { return words(1); }
  double& TOLFRC() { return words(2); }
  double& PENVAL() { return words(4); }
};
inline SolutionControlBlock SOLCTL;

// ---------------------------------------------------------------------------------
// Words of neighbouring subsystems read (and, for PIVFLG, set) by the numbering and
// the solvers. They belong to the step loop (damping control, floating flags), the
// spring-loaded dies and the contact pairs, and move to those subsystems' blocks
// when they are built.

// DMPCTL: numerical damping control, the two words used here: DMPMOD (damping mode,
// default 2; 0 off) and PIVFLG (the forced-damping word that SKYSOL sets to 1 on a zero
// pivot when DMPMOD > 0; the iterations set and clear it too).
struct DmpctlBlock {
  std::int32_t DMPMOD = 2;
  std::int32_t PIVFLG = 0;
};
inline DmpctlBlock DMPCTL;

// DMPDAT: the data of the numerical damping of the velocity iterations
// (fem2d/iteration/damping.h), beside DMPCTL.DMPMOD = IDMPMD and DMPCTL.PIVFLG = IDMPFC.
inline constexpr int kDampObjects = 100;  // per-object arrays and counters

struct DampingBlock {
  std::int32_t IDMPKD = 2;  // 1: coefficient of "KAL_DAMP.DAT"; 2: calibrated on a unit element
  std::int32_t IDMPRF = 0;  // 1 once DMPREF has run
  std::int32_t IDMPOB = 0;  // object number of that DMPREF call
  std::int32_t NDMPOB = 0;  // plastic and elasto-plastic objects
  // Damping level: 0 or 1 from STPRST; the direct iteration raises it by one each time its
  // iteration limit is reached (the damping failure count), which escalates ITRDMP.
  std::int32_t IDMPLV = 0;
  // Counter pairs per object: DMPCNT(1, n) = A(n) steps seen driven, DMPCNT(2, n) = B(n) mark.
  std::int32_t DMPCNT[2 * kDampObjects] = {};
  double DMPCX = 1e-8, DMPCY = 1e-8;  // current coefficients (first, second DOF direction)
  double DMPBX = 0.0, DMPBY = 0.0;    // base coefficients fixed by DMPREF
  double DMPTMP[kDampObjects] = {};   // mean nodal temperature per object
  double DMPSIZ[kDampObjects] = {};   // mean element edge length per object

  std::int32_t& countA(int n) { return DMPCNT[2 * (n - 1)]; }
  std::int32_t& markB(int n) { return DMPCNT[2 * (n - 1) + 1]; }
};
inline DampingBlock DMPDAT;

// FLTFLG: per-object floating flags (30 objects), set by the step loop from "FLOAT.DAT".
inline Words<std::int32_t, 30> FLTFLG;

// The spring-loaded dies as the spring check leaves them: SPRNUM the number of
// spring-loaded dies, SPRCPL the spring-coupling count, and SPRSTW the spring state
// record, five integers per die-control record (word 1 and 2 non-zero while the spring
// is active in that direction); row k holds record k.
struct SpringWordsBlock {
  std::int32_t SPRNUM = 0;
  std::int32_t SPRCPL = 0;
  View<std::int32_t> SPRSTW;  // five per die-control record, set by the spring check
};
inline SpringWordsBlock SPRW;

// IFNM: word 1 NIFREC (contact-pair records in use), word 2 NIFTOT.
struct IfnmBlock {
  std::int32_t NIFREC = 0;
  std::int32_t NIFTOT = 0;
};
inline IfnmBlock IFNM;

}  // namespace kal
