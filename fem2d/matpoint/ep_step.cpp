/*
 * Forms the values that the points of an element share during a step, and closes a return by
 * rotating its results to the current frame. The element values go into EPSTEP, which the returns
 * read afterwards, and failed returns are counted for the whole run in EPRUN.
 */
#include "fem2d/matpoint/ep_step.h"

#include <cmath>

#include "fem2d/common/blocks.h"
#include "fem2d/common/plasticity_blocks.h"
#include "fem2d/material/blocks.h"
#include "fem2d/matpoint/ep_kernels.h"
#include "lib2d/format.h"

namespace kal {

void epElementValues(const EpPoint& a) {
  EPSTEP.T0 = a.T0;
  EPSTEP.T1 = a.T1;
  EPSTEP.DT = a.T1 - a.T0;
  EPSTEP.TM = 0.5 * (a.T0 + a.T1);
  const double t = (ADS2.ILOCTM == 1 ? ADS2.TLOCAL : ADS2.TIMNOW) + SSTU.DTSTEP(1);
  EPSTEP.TEND = t;
  const double P1 = CRPDAT.CRPCOF(1), P3 = CRPDAT.CRPCOF(3);
  // Time derivative of P1 t^P3, taken at the end of the step.
  if (CRPDAT.CRPMDL == 3) EPSTEP.CRPF = P1 * P3 * std::pow(t, P3 - 1.0);
  if (CRPDAT.CRPMDL == 4) {
    // Shift to absolute temperature for the exponential: 500 degrees becomes 773 with the second
    // offset.
    const double tabs = ADS2.IUNITS == 2 ? 459.4 : 273.0;
    EPSTEP.CRPF = P1 * std::exp(-P3 / (EPSTEP.TM + tabs));
  }
  ELCONS(ELPBLK.E, ELPBLK.NU, ELPBLK.DE, ELPBLK.DNU, EPSTEP.EC);
  THEXPN(ELPBLK.ALPHA, ELPBLK.DALPHA, EPSTEP.TM, a.Tref, EPSTEP.DT, EPSTEP.ALPHAS, EPSTEP.DETH);
}

void epRotateBack(EpPoint& a, bool creepPositive) {
  if (a.nc != 4) return;
  ROTMAT(a.D);
  ROTSTN(a.dplas);
  ROTSTN(a.deps);
  ROTSTB(a.stress, IPKIN.WORKAC);
  if (creepPositive) ROTSTN(a.creep);
}

void reportNoConvergence(const char* which, std::int32_t ipnum) {
  ++EPRUN.NOCONV;
  // The count goes on after the tenth message; only the printing stops.
  if (EPRUN.NOCONV > 10) return;
  writeFmt(IOUT,
           "(' *** ',A,': the stress return did not converge at point',I2,"
           "' (',I6,' in this run); the step is cut')",
           {which, ipnum, EPRUN.NOCONV});
}

}  // namespace kal
