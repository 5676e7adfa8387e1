#include "fem2d/thermal/stop_criteria.h"

#include "fem2d/common/blocks.h"
#include "fem2d/common/control_blocks.h"
#include "fem2d/common/items.h"
#include "fem2d/common/run_stop.h"
#include "fem2d/dies/blocks.h"

namespace kal {

void STPCRT(std::int32_t mode, std::int32_t, std::int32_t& stopFlag) {
  stopFlag = 0;
  // The time criterion counts only once it would fire.
  const double t = ADS2.ILOCTM == 1 ? ADS2.TLOCAL : ADS2.TIMNOW;
  const bool timeFires = RUNLIM.TIMLIM != 0.0 && t >= RUNLIM.TIMLIM - 1.0e-12;
  bool active = timeFires || RUNLIM.STNLIM != 0.0 || RUNLIM.ICNOBJ() != 0 ||
                (RUNLIM.DSTCRT(1) != 0.0 && RUNLIM.DSTCRT(2) != 0.0);
  const std::int32_t die = RUNLIM.ICRDIE();
  // A finished dwell (dwell state -1) is a criterion once a criterion die is named.
  if (mode == 0 && die != 0 && DIES.DWLSTA == -1) active = true;
  if (die >= 1 && die <= RSCE.NUMBDY()) {
    View<double> BNDRY = ritem(item::BNDRY);
    const std::int64_t ld = rowLength(item::BNDRY);
    for (int w = 25; w <= 30; ++w)
      if (BNDRY(w + (die - 1) * ld) != 0.0) active = true;
  }
  if (active) stopNotAvailable("The stop criteria of the run");
}

void NJACCK(View<std::int32_t> OBJTBL, View<double> RZ, View<std::int32_t> ELMCON,
            std::int32_t& count) {
  count = 0;
  for (std::int32_t k = 1; k <= RSCE.NUMOBJ(); ++k) {
    const std::int32_t* row = &OBJTBL(20 * (k - 1) + 1);
    if (row[0] != 1 || row[1] == 0) continue;  // inactive or rigid
    for (std::int32_t e = row[6]; e >= 1 && e <= row[7]; ++e) {
      double x[4], y[4];
      for (int c = 0; c < 4; ++c) {
        const std::int32_t n = ELMCON(4 * (e - 1) + c + 1);
        x[c] = RZ(2 * n - 1);
        y[c] = RZ(2 * n);
      }
      // A folded element has corner Jacobians of both signs (or a zero one).
      int pos = 0, neg = 0;
      for (int c = 0; c < 4; ++c) {
        const int a = (c + 3) % 4, b = (c + 1) % 4;
        const double j = (x[b] - x[c]) * (y[a] - y[c]) - (y[b] - y[c]) * (x[a] - x[c]);
        if (j > 0.0) ++pos;
        if (j < 0.0) ++neg;
      }
      if (pos != 4 && neg != 4) ++count;
    }
  }
  if (count > 0) stopNotAvailable("The negative-Jacobian remesh check");
}

}  // namespace kal
