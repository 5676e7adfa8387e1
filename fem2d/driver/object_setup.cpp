#include "fem2d/driver/object_setup.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "fem2d/common/blocks.h"
#include "fem2d/common/control_blocks.h"
#include "fem2d/common/database_blocks.h"
#include "fem2d/common/die_words.h"
#include "fem2d/common/items.h"
#include "fem2d/common/object_table.h"
#include "fem2d/common/solver_blocks.h"
#include "fem2d/driver/setptr.h"
#include "fem2d/driver/startup_checks.h"
#include "lib2d/format.h"
#include "lib2d/runsvc.h"
#include "lib2d/textutil.h"

namespace kal {

namespace {

// A scratch position that does not fit a 32-bit directory entry: message and the stop of a
// damaged database (the counts that size the scratch arrays are stored in FOR003).
std::int32_t scratchPosition(std::int64_t pos) {
  if (pos > std::numeric_limits<std::int32_t>::max()) {
    writeFmt(IOUT, "(/,' *** ERROR: Step scratch arrays exceed the addressable size')");
    errorStop(kStopDamagedDatabase);
  }
  return static_cast<std::int32_t>(pos);
}

}  // namespace

void SCRLAY() {
  // Integer scratch items 63..70 address an array of their own beginning at 1.
  const std::int32_t shift = itemStart(item::NODORD) - 1;
  for (int k = 63; k <= 70; ++k) ADS1.IPTRTB(k) -= shift;

  // Real scratch items 130..139 one after the other from 1.
  const std::int64_t N = RSCE.NUMNP(), D = rowLength(item::URZ), B = RSCE.NUMBDY(),
                     E = RSCE.NUMEL();
  const std::int64_t m = N * D, g = (D + 1) * B, o = N + 2 * m + 2 * g;
  const std::int64_t r = o + 7 * N + 9 * B + 1, t = r + m + g;
  auto& R = ADS2.RPTRTB;
  R(130) = 1;
  R(270) = 1;
  R(131) = scratchPosition(N + 1);
  R(132) = scratchPosition(N + m + g + 1);
  R(133) = scratchPosition(o + 1);
  R(273) = 1;
  R(134) = scratchPosition(o + N + 1);
  R(274) = 2;
  R(135) = scratchPosition(o + 3 * N + 3 * B + 1);
  R(275) = 2;
  R(136) = scratchPosition(o + 5 * N + 6 * B + 1);
  R(276) = 2;
  R(137) = scratchPosition(r);
  R(138) = scratchPosition(t);
  R(139) = scratchPosition(t + m + g);
  R(279) = 4;
  R(140) = scratchPosition(t + m + g + 4 * E);
}

void RUNTYP(View<std::int32_t> OBJTBL) {
  bool plastic = false, elastic = false;
  for (std::int32_t i = 1; i <= RSCE.NUMOBJ(); ++i) {
    const std::int32_t type = objWord(OBJTBL, i, kObjType);
    if (type == 1 || type == 3) plastic = true;
    if (type == 2 || type == 4) elastic = true;
  }
  SOLD.IOBKND = plastic && elastic ? 3 : plastic ? 2 : elastic ? 1 : 0;
}

void OBJSET(View<double> RWORK, View<std::int32_t> IWORK) {
  SETPTR(RWORK, IWORK);
  // Every count, range and number of the start step that the set-up below and the steps
  // use to index the work arrays is checked once here.
  if (checkStartStep(RWORK, IWORK) > 0) errorStop(kStopDamagedDatabase);
  SCRLAY();
  ADS1.IPTRTB(item::kIntFreeEntry) = itemStart(item::NODSMK) + RSCE.NUMNP();

  View<std::int32_t> OBJTBL = intItemIn(IWORK, item::OBJTBL);
  OBJTBL = View<std::int32_t>(OBJTBL.data(), kObjRowLength, OBJTBL.extent());
  RUNTYP(OBJTBL);

  // Objects with an element whose material has a conductivity or heat-capacity table.
  View<std::int32_t> ELMMAT = intItemIn(IWORK, item::ELMMAT);
  View<double> MATREC = realItemIn(RWORK, item::MATREC);
  for (std::int32_t i = 1; i <= RSCE.NUMOBJ(); ++i) {
    const std::int32_t first = objWord(OBJTBL, i, kObjFirstElem),
                       last = objWord(OBJTBL, i, kObjLastElem);
    if (first == 0 || last == 0) continue;
    for (std::int32_t e = first; e <= last; ++e) {
      const std::int32_t mat = ELMMAT(e);
      if (MATREC(40, mat) != 0.0 || MATREC(42, mat) != 0.0) {
        objWord(OBJTBL, i, kObjThermal) = 2;
        break;
      }
    }
  }
  SOLT.ITHPRP() = 1;
  for (std::int32_t i = 1; i <= RSCE.NUMOBJ(); ++i)
    if (objWord(OBJTBL, i, kObjThermal) == 2) SOLT.ITHPRP() = 2;
}

void SETHDR(View<double> RUNCTR, View<double> TMRSTA, View<std::int32_t> RUNCTI,
            View<std::int32_t> TEXT, View<double> BNDRY) {
  (void)TEXT(kRunTextLength / 4);  // the item holds the whole text (checked in checked builds)
  CHRCPY(RUNTXT.data(), reinterpret_cast<char*>(TEXT.at(1)), kRunTextLength);

  RUNCTR(1) = ADS2.TIMNOW;
  RUNCTR(2) = SSTU.DTSTEP(1);
  if (DBIS.IDTMOD() == 3) RUNCTR(3) = STEP.DTCAP() != 0.0 ? STEP.DTCAP() : STEP.DTREF;
  for (int w = 9; w <= 11; ++w) RUNCTR(w) = SOLCTL.words(w - 7);
  RUNCTR(43) = ADS2.TLOCAL;

  RUNCTI(5) = DBIS.StepNo();
  RUNCTI(7) = DBIS.NSTPLF();
  RUNCTI(11) = DBIS.DTCODE();
  RUNCTI(13) = RCWRDS.STPWRD(2);
  RUNCTI(14) = RCWRDS.STPWRD(3);

  for (int t = 1; t <= 19; ++t) TMRSTA(t) = CLOK.total(t);
  for (int c = 1; c <= 15; ++c) TMRSTA(19 + c) = static_cast<double>(CLOK.count(c));

  STKUPD(RUNCTR, TMRSTA, RUNCTI, TEXT, BNDRY);
}

void STKUPD(View<double>, View<double>, View<std::int32_t>, View<std::int32_t>,
            View<double> BNDRY) {
  const std::int32_t die = RUNLIM.ICRDIE();
  if (die < 1 || die > RSCE.NUMBDY()) return;
  const double x = BNDRY(dw::dispX, die), y = BNDRY(dw::dispY, die);
  ADS2.CRTSTK = std::sqrt(x * x + y * y);
}

}  // namespace kal
