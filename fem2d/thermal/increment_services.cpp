// The per-increment services of the thermal step subsystem with the loop's arrays.
#include "fem2d/thermal/increment_services.h"

#include "fem2d/boundary/condition_windows.h"
#include "fem2d/common/blocks.h"
#include "fem2d/common/database_blocks.h"
#include "fem2d/common/items.h"
#include "fem2d/thermal/die_bookkeeping.h"
#include "fem2d/thermal/geometry_update.h"
#include "fem2d/thermal/node_separation.h"
#include "fem2d/thermal/object_averages.h"
#include "fem2d/thermal/step_state.h"

namespace kal {

namespace {
// Falls back to 2 components per node when the velocity item has no positive row length, so the
// routines below still get a usable row size.
std::int32_t nodalDofs() { return rowLength(item::URZ) > 0 ? rowLength(item::URZ) : 2; }
}  // namespace

// Passing the view A.BNDRY instead of A selects the overload that does the work; passing A would
// call this wrapper again without end.
void DIEDSP(StepArrays& A, std::int32_t IDWELL) { DIEDSP(A.BNDRY, nodalDofs(), IDWELL); }

void DIEFRC(StepArrays& A) { DIEFRC(A.BNDRY, nodalDofs()); }

void DIEVEL(StepArrays& A) { DIEVEL(A.BNDRY, nodalDofs()); }

void NODSEP(StepArrays& A, std::int32_t& change, std::int32_t NDOF, std::int32_t mode) {
  NODSEP(A.BNDRY, change, NDOF, mode);
}

void GEOUPD(StepArrays& A, View<double> target, double dt, bool positionsOnly) {
  (void)dt;  // the increment is DTSTEP(1)
  // With positionsOnly the NODBCV view goes in empty and the last flag is false; target moves by
  // the velocities in URZ either way.
  GEOUPD(target, positionsOnly ? View<double>() : ritem(item::NODBCV), ritem(item::URZ),
         View<double>(), View<std::int32_t>(), A.BNDRY, nodalDofs(), !positionsOnly);
}

void DTSTRK(StepArrays& A, std::int32_t NDOF, std::int32_t IDWELL) {
  DTSTRK(A.BNDRY, NDOF, IDWELL);
}

void DIEUPD(StepArrays& A) { DIEUPD(A.BNDRY); }

void WINMOV(StepArrays& A, double dt) {
  (void)A;
  moveModelWindows(dt);
}

void ZERELM(StepArrays& A) {
  (void)A;
  ZERELM(ritem(item::URZ), nodalDofs());
}

void STUPD(StepArrays& A, double TIMNOW, double dt, std::int32_t phase,
           std::int32_t& headerLength) {
  STUPD(A.HWORK, A.BNDRY, TIMNOW, dt, phase, headerLength);
}

void OBJAVG(StepArrays& A) {
  (void)A;
  OBJAVG();
}

void LIMSTR(StepArrays& A) {
  // Without a positive NFIX the header counts as 34 words: an HWORK of 34 words returns here, one
  // of 35 passes on its tail from word 35.
  const std::int64_t F = HEAD.NFIX > 0 ? HEAD.NFIX : 34;
  if (A.HWORK.extent() <= F) return;
  LIMSTR(A.HWORK.tail(F + 1, 1));
}

void ELMDFG(StepArrays& A, View<double> oldRZ) {
  (void)A;
  ELMDFG(oldRZ);
}

}  // namespace kal
