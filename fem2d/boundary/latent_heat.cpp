/*
 * Turns the phase changes of each element into latent heat and adds it to the nodal heat sources.
 * LTNHT averages temperature and X over the corners, elementRate converts the fraction changes
 * into a heat rate, and LTNDST spreads that rate over the four nodes. The LTNH block keeps the
 * step, the release time and each element's unreleased heat between calls, so its first-call setup
 * must come before any element is handled.
 */
#include "fem2d/boundary/latent_heat.h"

#include <algorithm>

#include "fem2d/common/blocks.h"
#include "fem2d/common/control_blocks.h"
#include "fem2d/common/object_table.h"
#include "fem2d/common/solidification_blocks.h"
#include "fem2d/common/stored_words.h"
#include "fem2d/common/table_helpers.h"
#include "fem2d/element/jacobian.h"
#include "fem2d/material/material_record.h"
#include "fem2d/material/properties.h"
#include "lib2d/freeread.h"
#include "lib2d/units.h"

namespace kal {

namespace {

// Release time of "KAL_LTNH.DAT" (0 when the file is missing, unreadable or not positive).
double releaseTime() {
  int status = 0;
  OPNFIL(10, 51, "KAL_LTNH.DAT", "OLD", status);
  if (status != 0) return 0.0;
  double t = 0.0;
  // A failed read only zeroes t, so the second OPNFIL call on unit 51 still runs. A result of 0
  // switches the delayed release off.
  if (readFree(51, {t}) != ReadStatus::Ok) t = 0.0;
  OPNFIL(0, 51, "KAL_LTNH.DAT", "KEEP", status);
  return t > 0.0 ? t : 0.0;
}

// The heat rate of element e (material m) from its pairs, through the release store.
double elementRate(const LatentHeatArgs& a, std::int32_t e, View<double> row, double Ta, double Xa,
                   double dt) {
  double Qe = 0.0, Qd = 0.0;
  forEachActivePhasePair(
      row, a.TRNREC, a.TABDAT, a.TABDIR, [&](std::int32_t i, std::int32_t j, View<double> rec) {
        if (nearestWord(rec(kPairModel)) == kSolidLiquidModel && MODEPR.LHMODE == 3) return;
        double Lh = 0.0;
        TRNLAT(Ta, Xa, a.TRNREC, i, j, a.TABDAT, a.TABDIR, Lh);
        const double dF = a.DFRAC(nearestWord(rec(kPairPhase)), e);
        if (dF == 0.0 || Lh == 0.0) return;
        const double M = Lh * dF;
        Qe += M / dt;
        if (LTNH.LTNRTM > 0.0) {
          if (dt < LTNH.LTNRTM) {
            // With dt = 1, release time 4 and M = 100, s is 25 and 75 goes into the store. The
            // block below draws another 25 in the same call, so the rate is 50 now, then 25 and 25
            // if nothing new is added.
            const double s = dt / LTNH.LTNRTM * M;
            Qd += s / dt;
            LTNH.pending(e) += M - s;
            LTNH.largest(e) = std::max(LTNH.largest(e), s);
          } else {
            Qd += M / dt;
          }
        }
      });
  if (LTNH.LTNRTM <= 0.0) return Qe;
  Qe = Qd;
  double& P = LTNH.pending(e);
  if (P > 0.0) {
    // A step at least as long as the release time empties the store at once.
    if (LTNH.LTNRTM <= dt) {
      Qe = P / dt + Qd;
      P = 0.0, LTNH.largest(e) = 0.0;
    } else {
      // The largest portion stored so far sets the pace, capped by what is left. Once the store is
      // empty it is reset, so later heat sets its own pace.
      const double r = std::min(LTNH.largest(e), P);
      P -= r;
      Qe = r / dt + Qd;
      if (P <= 0.0) P = 0.0, LTNH.largest(e) = 0.0;
    }
  }
  return Qe;
}

}  // namespace

void LTNDST(double q, const double* XY, double* F, std::int32_t IGEO, std::int32_t IOBJ,
            std::int32_t IEL) {
  static constexpr double g[2] = {-0.57735026918963, 0.57735026918963};
  F[0] = F[1] = F[2] = F[3] = 0.0;
  for (double s : g)
    for (double t : g) {
      double N[4], D[8], J = 0.0;
      JACQ4(XY, s, t, IEL, IGEO, N, D, J, IOBJ);
      // The shape values of a point add up to 1, so the four nodal loads together equal q times
      // the summed J.
      for (int k = 0; k < 4; ++k) F[k] += q * N[k] * J;
    }
}

void LTNHT(const LatentHeatArgs& a) {
  // A zero step is filled in from DTSTEP(1) and stays set; elementRate divides by it.
  if (LTNH.TRNDT == 0.0) LTNH.TRNDT = SSTU.DTSTEP(1);
  const double dt = LTNH.TRNDT;
  if (!LTNH.started) {
    LTNH.started = true;
    // Two values per element, the pending heat and the largest portion. Repeating this on a later
    // call would drop heat still waiting for release.
    LTNH.LTNSTO.assign(static_cast<std::size_t>(2 * std::max(a.NUMEL, 0)), 0.0);
    LTNH.LTNRTM = releaseTime();
  }
  for (std::int32_t k = 1; k <= a.NUMOBJ; ++k) {
    if (objWord(a.OBJTBL, k, kObjPhase) != 1) continue;
    const std::int32_t e0 = objWord(a.OBJTBL, k, kObjFirstElem);
    const std::int32_t e1 = objWord(a.OBJTBL, k, kObjLastElem);
    if (e0 < 1) continue;
    for (std::int32_t e = e0; e <= e1; ++e) {
      View<double> row = materialRow(a.MATREC, a.ELMMAT(e));
      if (nearestWord(row(kMixturePhases)) <= 0) continue;
      double XY[8], Ta = 0.0, Xa = 0.0;
      std::int32_t nodes[4];
      for (int c = 1; c <= 4; ++c) {
        const std::int32_t n = a.ELMCON(4 * std::int64_t(e - 1) + c);
        nodes[c - 1] = n;
        XY[2 * c - 2] = a.RZ(1, n), XY[2 * c - 1] = a.RZ(2, n);
        Ta += 0.25 * a.T(n);
        Xa += 0.25 * (a.X.empty() ? 0.0 : a.X(n));
      }
      const double Qe = elementRate(a, e, row, Ta, Xa, dt);
      double F[4];
      LTNDST(Qe, XY, F, a.IGEO, k, e);
      // Elements sharing a node add up here; SOURCE is not cleared in this routine.
      for (int c = 0; c < 4; ++c) a.SOURCE(nodes[c]) += F[c];
    }
  }
}

}  // namespace kal
