/*
 * Carries nodal temperatures from the advanced mesh back onto the current one and keeps the
 * thermal steady-state test. TMPUPD_ST drives it: SSTMAP finds an element and natural coordinates
 * for each mesh node, SSINTP interpolates with them, and the largest temperature then enters two
 * histories. The location arrays belong to the caller and must survive between calls, since later
 * iterations interpolate without locating again.
 */
#include "fem2d/steady/temperature_remap.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "fem2d/common/blocks.h"
#include "fem2d/common/driver_blocks.h"
#include "fem2d/common/object_table.h"
#include "fem2d/steady/point_location.h"
#include "lib2d/format.h"

namespace kal {

void SSTMAP(View<double> advanced, View<double> RZ, View<double> location,
            View<std::int32_t> elements, std::int32_t firstNode, std::int32_t lastNode,
            View<std::int32_t> ELMCON, std::int32_t first, std::int32_t last) {
  ElementLocator locator(advanced, ELMCON, first, last);
  BoundaryLoops loops;
  bool loopsMade = false;
  for (std::int32_t h = firstNode; h <= lastNode; ++h) {
    const double p[2] = {RZ(2 * static_cast<std::int64_t>(h) - 1),
                         RZ(2 * static_cast<std::int64_t>(h))};
    double st[2] = {0.0, 0.0};
    std::int32_t e = locator.locate(p, st);
    if (e == 0) {
      // The boundary loops are built only when a node first falls outside the advanced elements,
      // and then serve all further such nodes of the call.
      if (!loopsMade) loops = SSEDGE(last - first + 1, ELMCON, first);
      loopsMade = true;
      // FNDBND takes over for a node that no element holds and is handed st and e to fill from the
      // boundary.
      FNDBND(advanced, p, loops, ELMCON, st, first, last, e);
    }
    elements(h) = e;
    location(2 * static_cast<std::int64_t>(h) - 1) = st[0];
    location(2 * static_cast<std::int64_t>(h)) = st[1];
  }
}

void SSINTP(View<double> location, View<std::int32_t> elements, View<double> oldValues,
            View<double> newValues, std::int32_t ncomp, View<std::int32_t> ELMCON, std::int32_t n) {
  for (std::int32_t i = 1; i <= n; ++i) {
    const std::int64_t row = static_cast<std::int64_t>(i - 1) * ncomp;
    const std::int32_t e = elements(i);
    if (e == 0) {
      for (std::int32_t c = 1; c <= ncomp; ++c) newValues(row + c) = oldValues(row + c);
      continue;
    }
    const double s = location(2 * static_cast<std::int64_t>(i) - 1);
    const double t = location(2 * static_cast<std::int64_t>(i));
    // Bilinear weights that sum to 1: the centre s = t = 0 gives each corner 0.25, while s = 1, t
    // = -1 gives corner 2 the full weight.
    const double N[4] = {(1.0 - s) * (1.0 - t) / 4.0, (1.0 + s) * (1.0 - t) / 4.0,
                         (1.0 + s) * (1.0 + t) / 4.0, (1.0 - s) * (1.0 + t) / 4.0};
    for (std::int32_t c = 1; c <= ncomp; ++c) {
      double v = 0.0;
      for (int k = 0; k < 4; ++k) {
        const std::int64_t corner = ELMCON(4 * static_cast<std::int64_t>(e - 1) + k + 1);
        v += N[k] * oldValues((corner - 1) * ncomp + c);
      }
      newValues(row + c) = v;
    }
  }
}

void TMPUPD_ST(const RemapArgs& a, SteadyRun& run, double& measure) {
  RemapState& r = run.remap;
  if (r.calls == 0) r.TMPSTB = 0;
  const std::int32_t n1 = objWord(a.OBJTBL, 1, kObjFirstNode);
  const std::int32_t n2 = objWord(a.OBJTBL, 1, kObjLastNode);
  const std::int32_t e1 = objWord(a.OBJTBL, 1, kObjFirstElem);
  const std::int32_t e2 = objWord(a.OBJTBL, 1, kObjLastElem);
  if (a.iteration == 0 || a.iteration == 1)
    SSTMAP(a.advanced, a.RZ, a.location, a.elements, n1, n2, a.ELMCON, e1, e2);
  if (n2 >= 1) {
    // Interpolation reads corner values of nodes that may already have been rewritten, so it needs
    // a copy of the old temperatures.
    std::vector<double> old(&a.NODTMP(1), &a.NODTMP(1) + n2);
    SSINTP(a.location, a.elements, View<double>(old.data(), 1, n2), a.NODTMP, 1, a.ELMCON, n2);
  }

  // Newest value first: after the shift TMPHIS(100) is the maximum from 99 calls ago.
  for (int k = 99; k >= 1; --k) r.TMPHIS(k + 1) = r.TMPHIS(k);
  double tmax = 0.0;
  for (std::int32_t n = n1; n <= n2; ++n) tmax = std::max(tmax, a.NODTMP(n));
  r.TMPHIS(1) = tmax;
  run.SSNORM(1) = tmax;
  run.SSCONV(1) = 0;
  r.calls += 1;
  measure = 100.0;
  // Up to call 200 the measure stays at 100.0 and this test cannot set the flag. From then on a
  // change within SSTTOL sets it, and one within 10 sets TMPSTB, which later calls leave set.
  if (r.calls > 200) {
    measure = tmax - r.TMPHIS(100);
    const double d = std::fabs(measure);
    if (d <= ALEW.SSTTOL) run.SSCONV(1) = 1;
    if (d <= 10.0) r.TMPSTB = 1;
  }
  if (a.iteration != 0) return;

  // A second history, newest value last, that advances only at iteration 0, so it compares whole
  // steps rather than passes.
  for (int k = 1; k <= 4; ++k) r.TMPMX5(k) = r.TMPMX5(k + 1);
  r.TMPMX5(5) = tmax;
  double err[4];
  bool settled = true;
  // Five maxima give four successive differences, and all must be within SSTTOL. Maxima of 500,
  // 501, 501, 502, 502 settle with a tolerance of 1.
  for (int j = 1; j <= 4; ++j) {
    err[j - 1] = std::fabs(r.TMPMX5(j) - r.TMPMX5(j + 1));
    if (err[j - 1] > ALEW.SSTTOL) settled = false;
  }
  if (ALEW.ALEOPT == 2) run.SSCONV(2) = 0;
  // With ALEOPT of 1 or more this verdict replaces the one from the 99-call test above, in both
  // directions; word 2 is touched only under option 2.
  if (settled) {
    if (ALEW.ALEOPT >= 1) run.SSCONV(1) = 1;
    if (ALEW.ALEOPT == 2) run.SSCONV(2) = 1;
  } else if (ALEW.ALEOPT >= 1) {
    run.SSCONV(1) = 0;
  }
  if (DBGW.IDBGCD > 0) {
    writeFmt(IOUT, "(A,5E15.6)",
             {" TMPMX5  ", r.TMPMX5(1), r.TMPMX5(2), r.TMPMX5(3), r.TMPMX5(4), r.TMPMX5(5)});
    writeFmt(IOUT, "(A,5E15.6)", {" ERR     ", err[0], err[1], err[2], err[3], ALEW.SSTTOL});
    writeFree(IOUT, {"TMPUPD_ST ICNV1 ICNV2", run.SSCONV(1), run.SSCONV(2)});
  }
}

}  // namespace kal
