// Switch files of the deformation solution: RDSWCH (the seventeen switch files probed
// before the first step) and RDFRC6 (friction parameters of one object pair from
// "KAL_FRC61.DAT"). The direct-iteration words and the special pressure values live in
// DITR (die_blocks.h).
#pragma once
#include <cstdint>

#include "fem2d/common/view.h"

namespace kal {

// SWCH: the control words that RDSWCH owns (besides DITR.IFULDI, IFULD2, PNCHRD, PNCHPR).
struct SwchBlock {
  static constexpr int kOrthoGroups = 10;
  static constexpr int kOrthoPoints = 100;
  std::int32_t IADTSP = 0;  // adaptive time stepping ("KTMSTP.DAT")
  std::int32_t ISPPRS = 0;  // special pressure condition ("KTUVO.DAT")
  std::int32_t IORTHO = 0;  // orthotropic elasticity ("ORTHO.DAT")
  std::int32_t NORTGR = 0;  // number of orthotropic groups
  Words<std::int32_t, 2 * kOrthoGroups> ORTGRP;  // per group: material group, points
  // ORTPRP: 10 values x 100 points x 10 groups; value v of point j of group g.
  Words<double, 10 * kOrthoPoints * kOrthoGroups> ORTPRP;
  std::int32_t ISINTR = 0;
  std::int32_t IEPVEL = 0;
  Words<double, 3> DIRTHM{{1.0, 1.0, 1.0}};
  std::int32_t IEPCON = 0;
  std::int32_t IEPSOF = 0;  // elasto-plastic stress re-evaluation off
  double SWWORK = 0.0;      // the real working word of the plastic stiffness and flow stress
  std::int32_t IPENFR = 0;  // penalty friction on
  double CKINHD = 0.0, GKINHD = 0.0, BKINHD = 1.0;
  std::int32_t ICROFF = 0;  // co-rotation off
  std::int32_t IMIDON = 0;
  double UAINPV = 0.0;
  double& ortprp(int v, int j, int g) { return ORTPRP(v + 10 * (j - 1) + 10 * kOrthoPoints * (g - 1)); }
};
inline SwchBlock SWCH;

// Probes the switch files in their fixed order, resetting every word it owns first.
// A switch file whose values cannot be read keeps the defaults of the words it did not
// reach; an "ORTHO.DAT" that asks for more groups or points than the store holds is cut
// to the store with a listing line.
void RDSWCH();

// Reads "KAL_FRC61.DAT" into the pair records of BRELTN (RWORK item 8; view with the
// record length as row length, records (I, J) at column I + NUMBDY (J - 1)). A pair that
// names no die-control record of the model, or a record too short for the words written,
// stops the run with a listing line (stop state 6).
void RDFRC6(View<double> BRELTN);

}  // namespace kal
