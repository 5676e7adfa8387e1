// Shared words of the contact subsystem.
#pragma once
#include <cstdint>
#include <vector>

namespace kal {

// CNTW: the words that contact detection leaves for the pair builders and the step checks,
// and the switch of the pair builders.
//   DETTOL  detection tolerance of the step (absolute, or a fraction of the smallest
//           boundary segment of the meshed objects)
//   CNTLEN  contact length of the step: a quarter of the sum of the smallest and the
//           largest boundary segment
//   MSMFLG  mismatch flag of the node-separation check (cleared by every detection)
//   IEPCON  1: the pair builders leave contact nodes where they are ("KAL_EPCON.DAT")
//   IPENFR  1: the friction laws take the pressure as P |v_n| ("KAL_PENFRC_ON.DAT")
//   UAINPV  override of the regularising sliding velocity of the friction law ("UAINP.DAT",
//           0 when absent); both set by the switch-file reader of the driver
//   IFPWFL  1 once a friction law of the velocity power law was evaluated (stays set); the
//   IFPWEX  friction terms then add its rate derivative with the exponent IFPWEX
//   FRHRED  friction-heat reduction fraction (real run-control word 66, copied by the
//           deformation step loop; 0 until copied)
struct ContactWordsBlock {
  double DETTOL = 0.0;
  double CNTLEN = 0.0;
  std::int32_t MSMFLG = 0;
  std::int32_t IEPCON = 0;
  std::int32_t IPENFR = 0;
  double UAINPV = 0.0;
  double IFPWFL = 0.0;
  double IFPWEX = 0.0;
  double FRHRED = 0.0;
};
inline ContactWordsBlock CNTW;

// SEPB: node separation (the check NODSEP, fem2d/thermal/node_separation.h).
//   NSPCNT: per node, how often the node was released from contact (the step loop clears it
//           at its set-up; sized to NUMNP on first use).
//   RELOBJ, RELCNT, RELLST: the separation list: object RELOBJ and the RELCNT boundary
//           numbers of RELLST. NODSEP releases the object's nodes from those boundaries;
//           the contact-time limit DTCONT does not test the object's nodes against them.
//           RELCNT 0 or RELOBJ 0: no list.
struct SepbBlock {
  std::vector<std::int32_t> NSPCNT;
  std::int32_t RELOBJ = 0;
  std::int32_t RELCNT = 0;
  std::vector<std::int32_t> RELLST;
};
inline SepbBlock SEPB;

}  // namespace kal
