// User state variables: the dispatcher USRUPD and user update routines 1 to 10.
#include <algorithm>

#include "user_routine/user_blocks.h"
#include "user_routine/user_hooks.h"

// Marks this source as the kit's own (userKitAsDelivered, user_routine/kit.cpp). The build
// compiles the mark only while the file is byte for byte the delivered one
// (kit_sources.sha256): once routines of your own go in, the element and node packers
// fill the whole user channel again.
#ifdef KAL_KIT_SOURCE_AS_DELIVERED
extern "C" const char kal_kit_usr_upd = 1;
#endif

namespace kal {

namespace {

// The kit's update of every numbered routine: the new state variables of the element (or
// node) in ELMCOM start as the old ones, as many as the run stores. A user routine computes
// its new values after (or instead of) this carry-over.
void carryOver() {
  if (ELMCOM.IUPDRQ != 1) return;
  const int n = std::clamp<int>(ELMCOM.NSTATE, 0, ElmcomBlock::kStateSize);
  if (ELMCOM.IELEM > 0) {
    for (int i = 1; i <= n; ++i) ELMCOM.SVNELM(i) = ELMCOM.SVOELM(i);
  } else if (ELMCOM.INODE > 0) {
    for (int i = 1; i <= n; ++i) ELMCOM.SVNNOD(i) = ELMCOM.SVONOD(i);
  }
}

}  // namespace

void USRUPD(std::int32_t& num) {
  switch (hookRoutine(Hook::UPD, num)) {
    case 2: USRUPD2(); return;
    case 3: USRUPD3(); return;
    case 4: USRUPD4(); return;
    case 5: USRUPD5(); return;
    case 6: USRUPD6(); return;
    case 7: USRUPD7(); return;
    case 8: USRUPD8(); return;
    case 9: USRUPD9(); return;
    case 10: USRUPD10(); return;
    default: USRUPD1(); return;
  }
}

// User update routine 1.
void USRUPD1() { carryOver(); }

// User update routine 2.
void USRUPD2() { carryOver(); }

// User update routine 3.
void USRUPD3() { carryOver(); }

// User update routine 4.
void USRUPD4() { carryOver(); }

// User update routine 5.
void USRUPD5() { carryOver(); }

// User update routine 6.
void USRUPD6() { carryOver(); }

// User update routine 7.
void USRUPD7() { carryOver(); }

// User update routine 8.
void USRUPD8() { carryOver(); }

// User update routine 9.
void USRUPD9() { carryOver(); }

// User update routine 10.
void USRUPD10() { carryOver(); }

}  // namespace kal
