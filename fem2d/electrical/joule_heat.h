// The Joule heat of a heating step: per element the heat density (field squared over
// resistivity) spread to the nodes, the total power of the step on the listing, the scaling
// to the target power of "POWER.DAT" and the heat of every object.
#pragma once
#include <cstdint>

#include "fem2d/common/view.h"

namespace kal {

struct JouleHeatArgs {
  View<double> RZ, NODPOT, NODHGN, NODTMP;
  View<std::int32_t> ELMCON, ELMMAT, OBJTBL, TABDIR;
  View<double> MATREC, TABDAT;
  View<double> STATE;         // element state value (empty: 0)
  View<double> CBCONC;        // nodal carbon content (empty: 0)
  View<double> VFRACT;        // phase fractions, VFRACT.ld() per element (empty: none)
  View<double> OBJREC;        // OBJREC.ld() words per object
  View<double> BNDRY;         // one row per boundary; row k receives the heat of object k
  View<std::int32_t> INDFLG;  // induction role per object (empty: all 0)
  // Dual-frequency induction: the nodal moduli of every pass (NUMNP per pass), the pass
  // weights, the pass count, the dual-frequency count and the dual mode.
  View<double> ZELFRQ, FRQW;
  std::int32_t NFRQ = 0, NFRQD = 0, DUALMD = 0;
  std::int32_t NUMNP = 0, NUMOBJ = 0, IGEOTP = 2, IHEATK = 1, IUNIT = 1;
  double PWRSCL = 0.0;  // model power units per watt (0: 1000)
  double FREQCY = 0.0;  // angular frequency of the last induction object
  double TIMNOW = 0.0;
};

// Adds the (scaled) Joule heat of the step to NODHGN and writes the objects' heat.
void ELPOWR(const JouleHeatArgs& a);

// The target power of "POWER.DAT" at time t (0 without the file); the file is read once.
double PWRDAT(double t);
// Forgets "POWER.DAT" so that the next PWRDAT reads it again (a new run).
void resetPowerTable();

}  // namespace kal
