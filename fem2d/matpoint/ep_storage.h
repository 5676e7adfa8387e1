// The elasto-plastic storage: the integration-point state arrays of the run.
#pragma once
#include <cstdint>

#include "fem2d/common/view.h"

namespace kal {

// Positions (in the real step scratch array) of storage arrays 2..10; array 1, the
// committed integration-point stresses IPSIG, is real item 139 (RPTRTB entry 139).
struct EpStorageBlock {
  Words<std::int32_t, 9> words;
  std::int32_t& IPEQP() { return words(1); }
  std::int32_t& IPSIGN() { return words(2); }
  std::int32_t& IPEQPN() { return words(3); }
  std::int32_t& IPRATE() { return words(4); }
  std::int32_t& IPSTV() { return words(5); }
  std::int32_t& IPSTVN() { return words(6); }
  std::int32_t& IPTNS() { return words(7); }
  std::int32_t& IPTNSN() { return words(8); }
  std::int32_t& ELRATE() { return words(9); }
};
inline EpStorageBlock EPSTRG;

// Stress components per integration point from the row length of ELMSTS (real item 30):
// 16 gives 4, 24 gives 6, any other width is taken as it stands.
std::int32_t epComponents();

// Places the ten storage arrays from the first free position rwfree (RPTRTB entry 140)
// and advances it by 28 x NSTRCP x NUMEL when epflag is not 0; with epflag 0 all ten
// start at rwfree, which does not move. The second argument is not read.
void EPSTOR(std::int32_t epflag, std::int32_t unused, std::int32_t& rwfree);

}  // namespace kal
