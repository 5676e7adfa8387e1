// Per-increment services of subsystem 8 (stand-ins until the subsystem lands).
#include "fem2d/thermal/increment_services.h"

#include "fem2d/common/blocks.h"
#include "fem2d/common/items.h"
#include "fem2d/driver/step_loop.h"

namespace kal {

namespace {
bool hasDies() { return RSCE.NUMBDY() > 0; }
}  // namespace

void DIEDSP(StepArrays& A, std::int32_t IDWELL) {
  (void)A, (void)IDWELL;
  if (hasDies()) stopNotAvailable("The die displacement increments");
}

void DIEFRC(StepArrays& A) {
  (void)A;
  if (hasDies()) stopNotAvailable("The die contact forces");
}

void DIEVEL(StepArrays& A) {
  (void)A;
  if (hasDies()) stopNotAvailable("The die velocity update");
}

void NODSEP(StepArrays& A, std::int32_t& change, std::int32_t NDOF, std::int32_t mode) {
  (void)A, (void)NDOF, (void)mode;
  if (hasDies()) stopNotAvailable("The node separation check");
  change = 0;  // nothing in contact, nothing separates
}

void GEOUPD(StepArrays& A, View<double> target, double dt) {
  (void)A;
  const View<double> URZ = ritem(14);
  const int ndof = ADS2.RPTRTB(154) > 0 ? ADS2.RPTRTB(154) : 2;
  for (std::int32_t n = 1; n <= RSCE.NUMNP(); ++n) {
    target(2 * std::int64_t(n) - 1) += dt * URZ(std::int64_t(n - 1) * ndof + 1);
    target(2 * std::int64_t(n)) += dt * URZ(std::int64_t(n - 1) * ndof + 2);
  }
}

void DTSTRK(StepArrays& A, std::int32_t NDOF, std::int32_t IDWELL) {
  (void)A, (void)NDOF, (void)IDWELL;
  if (hasDies()) stopNotAvailable("The stroke limit of the increment");
}

void DIEUPD(StepArrays& A) {
  (void)A;
  if (hasDies()) stopNotAvailable("The rigid die update");
}

void WINMOV(StepArrays& A, double dt) {
  (void)A, (void)dt;
  if (RSCE.NUMWIN() > 0) stopNotAvailable("The boundary-condition windows");
}

void ZERELM(StepArrays& A) {
  (void)A;
  stopNotAvailable("The low-rate element velocities (RIGID.DAT)");
}

void STUPD(StepArrays& A, double TIMNOW, double dt, std::int32_t phase, std::int32_t& headerLength) {
  (void)A, (void)TIMNOW, (void)dt, (void)phase, (void)headerLength;
  stopNotAvailable("The end-of-increment state update");
}

}  // namespace kal
