#include "fem2d/dies/press_updates.h"

#include <cmath>

#include "fem2d/common/blocks.h"
#include "fem2d/driver/step_loop.h"

namespace kal {

namespace {

template <class Pred>
bool anyDie(View<double> BNDRY, Pred pred) {
  const std::int32_t nb = RSCE.NUMBDY();
  for (std::int32_t k = 1; k <= nb; ++k)
    if (pred(k)) return true;
  return false;
}

std::int32_t movementType(View<double> BNDRY, std::int32_t k) {
  return static_cast<std::int32_t>(std::lround(BNDRY(8, k)));
}

}  // namespace

void PSTRCH(View<double> BNDRY, std::int32_t mode) {
  (void)mode;
  if (anyDie(BNDRY, [&](std::int32_t k) { return std::lround(BNDRY(1, k)) != 3 && BNDRY(52, k) >= 1e-10; }))
    stopNotAvailable("The press stretch");
}

void SCREFF(View<double> BNDRY, std::int32_t& flag) {
  flag = 0;
  if (anyDie(BNDRY, [&](std::int32_t k) { return movementType(BNDRY, k) == 3; }))
    stopNotAvailable("The hammer and screw-press models");
}

void SRCCHK(View<double> BNDRY, double dt, std::int32_t& IDWELL) {
  (void)dt, (void)IDWELL;
  if (anyDie(BNDRY, [&](std::int32_t k) {
        const std::int32_t t = movementType(BNDRY, k);
        return t >= 6 && t <= 10;
      }))
    stopNotAvailable("The controlled dies");
}

void YROTBD(View<double> BNDRY) {
  if (anyDie(BNDRY, [&](std::int32_t k) { return BNDRY(39, k) != 0.0; })) stopNotAvailable("The rotary drive");
}

void DRVENG(View<double> BNDRY, std::int32_t& flag) {
  flag = 0;
  if (anyDie(BNDRY, [&](std::int32_t k) { return BNDRY(39, k) != 0.0; })) stopNotAvailable("The rotary drive");
}

void DTSLID(std::int32_t mode, std::int32_t NDOF, double subStep) {
  (void)mode, (void)NDOF, (void)subStep;
  // Without boundaries no node has a contact candidate and no node is marked.
  if (RSCE.NUMBDY() > 0) stopNotAvailable("The contact marking of the time-step control");
}

}  // namespace kal
