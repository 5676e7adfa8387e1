// Switch files of the deformation solution: RDSWCH (the seventeen switch files probed
// before the first step) and RDFRC6 (friction parameters of one object pair from
// "KAL_FRC61.DAT"). The direct-iteration words and the special pressure values live in
// DITR (die_blocks.h).
#pragma once
#include <cstdint>

#include "fem2d/common/view.h"

namespace kal {

// SWCH: the switch words that RDSWCH owns and that have no other home. RDSWCH also sets
// DITR.IFULDI, IFULD2, PNCHRD, PNCHPR (die_blocks.h), the orthotropic tables ORTDAT and the
// update switches STSWCH.ISINTR, STSWCH.ICROFF (fem2d/element/state_blocks.h), the mid-step
// word RVPW.MIDON (fem2d/element/blocks.h), the friction switches CNTW.IPENFR and
// CNTW.UAINPV (fem2d/common/contact_blocks.h) and GETP.IGEOTP, where their readers read them.
struct SwchBlock {
  std::int32_t IADTSP = 0;  // adaptive time stepping ("KTMSTP.DAT")
  std::int32_t ISPPRS = 0;  // special pressure condition ("KTUVO.DAT")
  std::int32_t IEPVEL =
      0;  // clear elasto-plastic free velocities at the first step ("KAL_EPVEL.DAT")
  Words<double, 3> DIRTHM{{1.0, 1.0, 1.0}};  // thermal direction factors ("KAL_DirThm.DAT")
  std::int32_t IEPCON = 0;                   // elasto-plastic contact status ("KAL_EPCON.DAT")
  std::int32_t IEPSOF = 0;  // 1: no elasto-plastic substepping ("KAL_EPSTS_OFF.DAT")
  double SWWORK = 0.0;      // the real working word of the plastic stiffness and flow stress
  double CKINHD = 0.0, GKINHD = 0.0, BKINHD = 1.0;  // kinematic hardening ("KAL_CGAMMA.DAT")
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
