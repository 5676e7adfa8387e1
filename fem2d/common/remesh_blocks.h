// Shared data blocks owned by the simulation driver and the deformation step loop.
#pragma once
#include <cstdint>

#include "fem2d/common/view.h"

namespace kal {

// RMSC: the remesh list of the previous run's stop report and the remesh-repeat flag.
// IOLDRM word 1 is the count, words 2..n+1 the object numbers. IRMFLG is set to 1 when
// an old report has been looked for, and cleared by the run stop when an object of the
// current remesh list was already in the previous one. The start-up keeps the list of
// an old report in OLDRPT (word 1 the count; HAVOLD 1 when one was taken) until the
// step loop asks for it. RPTRSV is 1 while the stop report that the start-up reserved
// for this run waits for the run stop.
struct RmscBlock {
  Words<std::int32_t, 201> IOLDRM;
  std::int32_t IRMFLG = 0;
  Words<std::int32_t, 201> OLDRPT;
  std::int32_t HAVOLD = 0;
  std::int32_t RPTRSV = 0;
};
inline RmscBlock RMSC;

}  // namespace kal
