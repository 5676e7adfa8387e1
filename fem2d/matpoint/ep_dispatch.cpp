// The constitutive dispatch of the elasto-plastic point: EPCNST.
#include <algorithm>

#include "fem2d/common/driver_blocks.h"
#include "fem2d/common/stored_words.h"
#include "fem2d/material/blocks.h"
#include "fem2d/material/material_record.h"
#include "fem2d/matpoint/ep_returns.h"
#include "fem2d/matpoint/rate_dependence.h"

namespace kal {

// Chooses the stress return for one elasto-plastic point and hands it the caller's arrays through
// an EpPoint. It first sets the hardening model from word 105 of the material row and averages the
// four start and end temperatures, then branches on anisotropy, hardening and creep to EPRETH,
// EPRETR or EPRETC. Results go straight into the caller's arrays, and the convergence flag is
// copied back afterwards.
void EPCNST(EpDispatchArgs& a) {
  View<double> row = materialRow(a.MATREC, MATCUR.CURMAT);
  MATCUR.EPMODL = nearestWord(row(105));
  if (MATCUR.CURMAT >= 1) RATMAT(MATCUR.CURMAT, a.MATREC, a.TABDAT, a.TABDIR, DRVSW.ICNVAR);
  double T0 = 0.0, T1 = 0.0;
  for (int k = 0; k < 4; ++k) T0 += 0.25 * a.Tstart[k], T1 += 0.25 * a.Tend[k];
  EpPoint p;
  p.MATREC = a.MATREC, p.TABDAT = a.TABDAT, p.TABDIR = a.TABDIR, p.ipnum = a.ipnum;
  p.stress = a.stress, p.eps = a.eps, p.state = a.state, p.alpha = a.tns, p.creep = a.rate2;
  p.T0 = T0, p.T1 = T1, p.Tref = a.Tref, p.ratlim = &a.ratlim, p.mode = a.mode;
  p.dplas = a.rate1, p.rate = a.rate, p.o1 = a.o1, p.o2 = a.o2, p.o3 = a.o3, p.q1 = a.q1;
  p.q2 = a.q2, p.deps = a.deps, p.D = a.D, p.nc = a.nc, p.elementRate = a.elementRate;
  auto zero = [&](double* v) { std::fill(v, v + a.nc, 0.0); };
  MATCUR.EPEVAL = 1;
  const std::int32_t model = MATCUR.EPMODL, creep = CRPDAT.CRPMDL;
  // Anisotropy is tested first, so it leads to EPRETH even when a creep law is active.
  if (ANISO.IANISO == 1) {
    *a.q1 = *a.q2 = 0.0;
    EPRETH(p);
  } else if (model == 0 && creep == 0) {
    *a.q2 = 0.0, zero(a.o2), zero(a.o3);
    if (DRVSW.ICNVAR < 1)
      EPRETH(p);
    else
      EPRETR(p);
  } else if (model == 0) {
    *a.q2 = 0.0, zero(a.o3);
    EPRETC(p);
  } else if (model == 1 && creep == 0) {
    zero(a.o2);
    EPRETH(p);
  } else {
    EPRETC(p);
  }
  MATCUR.EPEVAL = 0;
  a.converged = p.converged;
}

}  // namespace kal
