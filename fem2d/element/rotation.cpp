// Co-rotational update of the stored strain tensors, thermal volume rate and generalized
// plane strain.
#include "fem2d/element/rotation.h"

#include <cmath>
#include <vector>

#include "fem2d/common/blocks.h"
#include "fem2d/common/object_record.h"
#include "fem2d/common/object_table.h"
#include "fem2d/common/stored_words.h"
#include "fem2d/element/blocks.h"
#include "fem2d/element/jacobian.h"
#include "fem2d/element/object_table.h"
#include "fem2d/element/state_blocks.h"
#include "fem2d/element/state_update.h"
#include "fem2d/material/blocks.h"
#include "fem2d/material/material_record.h"
#include "lib2d/format.h"
#include "lib2d/units.h"

namespace kal {

namespace {

// Carries element and object state across a finished deformation step, using the step length
// DTSTEP(1). ROTUPD walks the objects and their elements, has ROTELM turn the stored tensors by
// the rotation found from the corner movement, then adds the step's increments. THVRAT turns nodal
// temperature changes into a volumetric rate per element. GPSINC and GPSUPD work as a pair through
// GPSTAB: the first sets the pending increment, the second moves it into the total and clears it.
constexpr double kRotateTol = 1.0e-10;

// Element numbers are 1-based and last is inclusive. False means an object without elements; first
// and last are written even then, so callers must test the result before using them.
bool elementRange(View<std::int32_t> OBJTBL, int obj, std::int64_t& first, std::int64_t& last) {
  first = objWord(OBJTBL, obj, kObjFirstElem);
  last = objWord(OBJTBL, obj, kObjLastElem);
  return first >= 1 && last >= first;
}

// A tensor block is turned only when one of its in-plane components is not negligible.
bool worthRotating(const double* t) {
  // t[2] is not tested because an in-plane turn leaves it unchanged.
  return std::fabs(t[0]) > kRotateTol || std::fabs(t[1]) > kRotateTol ||
         std::fabs(t[3]) > kRotateTol;
}

}  // namespace

void ROTELM(const double* XY, const double* DXY, double* t, std::int32_t IOBJ, std::int32_t NEL) {
  (void)IOBJ, (void)NEL;
  // Only the turning is switched off here; ROTUPD still adds the increments to the unturned
  // tensor.
  if (STSWCH.ICROFF == 1) return;
  // Fills the shared CJAC derivatives that the loop below reads, so it has to run first.
  CENJAC(XY);
  // Deformation gradient of the step from the centre derivatives of the start geometry.
  double F[2][2] = {};
  for (int i = 1; i <= 4; ++i) {
    const double xn = XY[2 * i - 2] + DXY[2 * i - 2];
    const double yn = XY[2 * i - 1] + DXY[2 * i - 1];
    F[0][0] += xn * CJAC.DNDX(i);
    F[0][1] += xn * CJAC.DNDY(i);
    F[1][0] += yn * CJAC.DNDX(i);
    F[1][1] += yn * CJAC.DNDY(i);
  }
  // Rotation of the polar decomposition.
  const double sumD = F[0][0] + F[1][1];
  // The angle follows from tan = (F21 - F12) / (F11 + F22). A quarter turn, F = [[0, -1], [1, 0]],
  // gives sumD = 0, difO = 2, rho = 2, hence c = 0 and s = 1.
  const double difO = F[1][0] - F[0][1];
  const double rho = std::sqrt(sumD * sumD + difO * difO);
  // The negated test also catches NaN. F = diag(1, -1) gives rho = 0 and would divide by zero
  // below.
  if (!(rho > 0.0) || !std::isfinite(rho)) return;  // no rotation can be taken from F
  const double c = sumD / rho, s = difO / rho;
  // R T R^T with T = [[t1, t4/2], [t4/2, t2]].
  const double t1 = t[0], t2 = t[1], t12 = 0.5 * t[3];
  const double a11 = c * t1 - s * t12, a12 = c * t12 - s * t2;  // (R T) row 1
  const double a21 = s * t1 + c * t12, a22 = s * t12 + c * t2;  // (R T) row 2
  // With c = 0 and s = 1, t = (1, 0, t3, 0) becomes (0, 1, t3, 0).
  t[0] = a11 * c - a12 * s;
  t[1] = a21 * s + a22 * c;
  t[3] = 2.0 * (a11 * s + a12 * c);
}

void ROTUPD(View<double> RZOLD, View<double> URZ, View<double> ELMSRC, View<double> ELMRES,
            View<double> EFEPS, View<double> EPSTR4, View<std::int32_t> OBJTBL,
            View<std::int32_t> ELMCON, std::int32_t NDOF, std::int32_t NC, View<double> RESINC,
            View<double> EPEFRT) {
  (void)NDOF;
  const int nobj = RSCE.NUMOBJ();
  const std::int64_t numel = RSCE.NUMEL();
  const double dt = SSTU.DTSTEP(1);
  View<std::int32_t> HYPFLG = OBJFLG.HYPFLG();
  std::vector<double> saved;

  for (int obj = 1; obj <= nobj; ++obj) {
    if (objWord(OBJTBL, obj, kObjState) != 1) continue;
    const std::int32_t type = objWord(OBJTBL, obj, kObjType);
    if (type == kRigid || type == kElastic) continue;
    // The extent test comes first so that HYPFLG is not read past its end; objects beyond it count
    // as not flagged.
    if (obj <= HYPFLG.extent() && HYPFLG(obj) == 1) continue;
    std::int64_t first, last;
    if (!elementRange(OBJTBL, obj, first, last)) continue;
    const bool ep = type == kElastoPlastic || type == kUserObject;
    // The element loop overwrites these rates, so they are copied first and written to the second
    // half of EPEFRT afterwards.
    if (ep) saved.assign(&EPEFRT(first), &EPEFRT(first) + (last - first + 1));

    for (std::int64_t e = first; e <= last; ++e) {
      double XY[8], DXY[8];
      for (int k = 1; k <= 4; ++k) {
        const std::int64_t n = ELMCON(k, e);
        XY[2 * k - 2] = RZOLD(1, n);
        XY[2 * k - 1] = RZOLD(2, n);
        DXY[2 * k - 2] = dt * URZ(1, n);
        DXY[2 * k - 1] = dt * URZ(2, n);
      }
      double r[6] = {};
      for (int i = 1; i <= NC; ++i) r[i - 1] = ELMSRC(i, e);
      double q2 = r[0] * r[0] + r[1] * r[1] + r[2] * r[2];
      // Shears are engineering values, hence the factor 0.5. For rates (-0.5, 1, -0.5, 0) q2 is
      // 1.5 and rbar is 1.
      q2 += NC == 4 ? 0.5 * r[3] * r[3] : 0.5 * (r[3] * r[3] + r[4] * r[4] + r[5] * r[5]);
      const double rbar = std::sqrt((2.0 / 3.0) * q2);
      // Effective strain at the end of the step (with point storage: the element's mean).
      double eps0 = 0.0;
      if (EPSSTO() == 3) {
        for (int p = 1; p <= 4; ++p) eps0 += EFEPS(4 * (e - 1) + p);
        eps0 *= 0.25;
      } else {
        eps0 = EFEPS(e);
      }
      const double ebar = eps0 + dt * rbar;
      if (ep) {
        EPEFRT(e) = rbar;
        if (MATCUR.EPMODL == 1)
          for (int i = 1; i <= 4; ++i) EPSTR4(i, e) = ebar;
      }

      // p walks the blocks of ELMRES and q those of RESINC. Both must advance exactly by the
      // slices present: with NC = 4 and slices 53 to 55 on, slice 55 sits at p = 9 but q = 5,
      // since slice 53 takes nothing from RESINC.
      std::int64_t p = 1, q = 1;
      auto rotate = [&](std::int64_t at) {
        double* t = &ELMRES(at, e);
        if (worthRotating(t)) ROTELM(XY, DXY, t, obj, static_cast<std::int32_t>(e));
      };
      auto addRate = [&](std::int64_t at) {
        for (int i = 0; i < NC; ++i) ELMRES(at + i, e) += dt * r[i];
      };
      auto addIncrement = [&](std::int64_t at, std::int64_t from, int n) {
        for (int i = 0; i < n; ++i) ELMRES(at + i, e) += RESINC(from + i, e);
      };
      if (!ep) {
        if (resultSlice(53)) {
          // The old total is turned before the increment is added; the other order would turn the
          // increment too.
          rotate(p);
          addRate(p);
          p += NC;
        }
        // These slices are left as they are, but their width must be skipped to reach slice 57.
        for (int w = 54; w <= 56; ++w)
          if (resultSlice(w)) p += NC;
        if (resultSlice(57)) {
          rotate(p);
          addRate(p);
        }
      } else {
        if (resultSlice(53)) {
          rotate(p);
          addRate(p);
          p += NC;
        }
        if (resultSlice(54)) {
          // This block is replaced by the step's values, so it needs no turning.
          for (int i = 0; i < NC; ++i) ELMRES(p + i, e) = RESINC(q + i, e);
          p += NC;
          q += NC;
        }
        for (int w = 55; w <= 57; ++w) {
          if (!resultSlice(w)) continue;
          rotate(p);
          addIncrement(p, q, NC);
          p += NC;
          q += NC;
        }
        if (resultSlice(58)) {
          addIncrement(p, q, 1);
          p += 1;
          q += 1;
        }
        if (resultSlice(59)) addIncrement(p, q, 1);
      }
    }
    if (ep)
      for (std::int64_t e = first; e <= last; ++e) EPEFRT(numel + e) = saved[e - first];
  }
}

void THVRAT(const ThermalVolumeRateArgs& a) {
  const View<std::int32_t> OBJTBL = a.OBJTBL, TABDIR = a.TABDIR, ELMCON = a.ELMCON,
                           ELMMAT = a.ELMMAT;
  const View<double> MATREC = a.MATREC, TABDAT = a.TABDAT, OBJREC = a.OBJREC, NODTMP = a.NODTMP,
                     NODDTM = a.NODDTM, NODST2 = a.NODST2, RELDEN = a.RELDEN, ELMVOL = a.ELMVOL,
                     THVELM = a.THVELM;
  const int nobj = RSCE.NUMOBJ();
  const double dt = SSTU.DTSTEP(1);
  std::int32_t cached = 0;
  for (int obj = 1; obj <= nobj; ++obj) {
    if (objWord(OBJTBL, obj, kObjType) != kPlastic) continue;
    const std::int32_t option = nearestWord(OBJREC(orec::thermalVolume, obj));
    if (option != 10 && option != 11) continue;
    std::int64_t first, last;
    if (!elementRange(OBJTBL, obj, first, last)) continue;
    // The word serves as both switch and running sum: an object starting at or below the threshold
    // stays out of the accumulation.
    const bool accumulate = OBJREC(orec::volumeChange, obj) > 1.0e-8;
    double S = 0.0;
    for (std::int64_t e = first; e <= last; ++e) {
      double T1 = 0.0, dT = 0.0, X3 = 0.0;
      for (int k = 1; k <= 4; ++k) {
        const std::int64_t n = ELMCON(k, e);
        T1 += NODTMP(n);
        dT += NODDTM(n);
        X3 += NODST2(n);
      }
      T1 *= 0.25;
      dT *= 0.25;
      X3 *= 0.25;
      // Cleared before the skip below, so a skipped element does not keep an earlier step's rate.
      THVELM(e) = 0.0;
      const std::int32_t m = ELMMAT(e);
      if (!(std::fabs(dT) > 1.0e-12) || nearestWord(materialRow(MATREC, m)(94)) != 0) continue;
      const double T0 = T1 - dT;
      elasticProperties(T0, RELDEN(e), X3, MATREC, cached, m, TABDAT, TABDIR);
      // Copied at once because the next elasticProperties call leaves its result in the same PTYE
      // word.
      const double a0 = PTYE.TEXPAN;
      elasticProperties(T1, RELDEN(e), X3, MATREC, cached, m, TABDAT, TABDIR);
      const double a1 = PTYE.TEXPAN;
      const double Tr = materialRow(MATREC, m)(89);
      double d = T1 - T0;
      // T1 - dT can round back to T1 for a large T1 and a tiny dT; the 1.0 avoids a zero divisor.
      if (std::fabs(d) < 9.999999682655225e-21) d = 1.0;
      const double Tm = 0.6 * (T0 + T1);
      const double abar = 0.5 * (a0 + a1);
      const double aprime = (a1 - a0) / d;
      // For a length proportional to 1 + (T - Tr) a(T), this is its relative change per degree,
      // (a' (T - Tr) + a) / (1 + (T - Tr) a).
      const double at = (aprime * (Tm - Tr) + abar) / (1.0 + (Tm - Tr) * abar);
      const double dv = 3.0 * at * dT;
      THVELM(e) = dv / dt;
      if (accumulate) S += dv * ELMVOL(e);
    }
    if (accumulate) OBJREC(orec::volumeChange, obj) += S;
  }
}

void GPSINC(View<double> OBJREC) {
  const int nobj = RSCE.NUMOBJ();
  const double dt = SSTU.DTSTEP(1);
  for (int w = 1; w <= nobj; ++w) {
    const double mode = OBJREC(orec::gpsMode, w);
    // Mode 1 assigns, so repeating the call before GPSUPD changes nothing; mode 2 adds again on
    // each call.
    if (mode == 1.0)
      GPSTAB.GPSDEL(w) = dt * OBJREC(orec::gpsValue, w);
    else if (mode == 2.0)
      GPSTAB.GPSACC(w) += dt * OBJREC(orec::gpsValue, w);
  }
}

void GPSUPD() {
  const int nobj = RSCE.NUMOBJ();
  for (int w = 1; w <= nobj; ++w) {
    GPSTAB.GPSTOT(w) += GPSTAB.GPSDEL(w);
    // Clearing keeps a second call, or an object whose increment is not set again, from adding the
    // same amount twice.
    GPSTAB.GPSDEL(w) = 0.0;
  }
}

}  // namespace kal
