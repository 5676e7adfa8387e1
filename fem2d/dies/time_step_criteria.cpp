// Criteria of the time-step controller: strain increment, volume change and distance
// target, and the entry points of the contact-time, sliding-error, press and spring limits
// for models that do not use them.
#include "fem2d/dies/time_step_criteria.h"

#include <algorithm>
#include <cmath>

#include "fem2d/common/blocks.h"
#include "fem2d/common/control_blocks.h"
#include "fem2d/common/object_record.h"
#include "fem2d/common/object_table.h"
#include "fem2d/common/run_stop.h"
#include "fem2d/dies/blocks.h"
#include "fem2d/dies/die_record.h"
#include "fem2d/element/object_table.h"
#include "fem2d/geometry/element_area.h"
#include "fem2d/geometry/vectors.h"
#include "lib2d/format.h"

namespace kal {

namespace {

// Element range of object k (OBJTBL words 7 and 8); an object without elements has none.
struct Range {
  std::int32_t first = 0, last = -1;
};
Range elementsOf(View<std::int32_t> OBJTBL, std::int32_t k) {
  Range r{objWord(OBJTBL, k, kObjFirstElem), objWord(OBJTBL, k, kObjLastElem)};
  // With first and last both 0 the inclusive element loops would still run once, for element 0; a
  // last of -1 makes them run zero times.
  if (r.first < 1) r.last = -1;
  return r;
}

}  // namespace

// One pass over the elements of the non-rigid objects keeps the smallest DSTMAX / rate. With
// DSTMAX 0.02 and a rate of 0.5 the limit is 0.04. A DSTMAX of zero switches the criterion off,
// and flag and candidate stay as they came.
void DTSTRN(View<double> EPSRAT, View<std::int32_t> OBJTBL, std::int32_t NUMOBJ, double& candidate,
            std::int32_t& flag) {
  const double DSTMAX = STEP.DSTMAX();
  if (DSTMAX == 0.0) return;
  double t = candidate;
  std::int32_t kobj = 0, kel = 0;
  for (std::int32_t k = 1; k <= NUMOBJ; ++k) {
    if (objWord(OBJTBL, k, kObjType) == kRigid) continue;
    const Range r = elementsOf(OBJTBL, k);
    for (std::int32_t e = r.first; e <= r.last; ++e) {
      const double rate = EPSRAT(e);
      // A rate near zero would divide to a huge time, so t keeps its earlier value. That value is
      // never below candidate, because candidate was lowered to it at the latest, so a skipped
      // element cannot become the limiting one.
      if (rate > 1.0e-15) t = DSTMAX / rate;
      if (t < candidate) {
        candidate = t;
        kobj = k;
        // The listing numbers elements within their object, starting from 1.
        kel = e - r.first + 1;
      }
    }
  }
  if (kobj == 0) return;
  flag = 1;
  writeFmt(IOUT,
           "(/,' TIME STEP IS DETERMINED BY STRAIN INCREMENT',/,' AT ELEMENT NUMBER ',I5,' OF "
           "OBJECT ',I3)",
           {kel, kobj});
}

// Moves the element corners by velocity times dt and compares the volumes before and after. The
// smallest ratio of allowed to found change scales the candidate once, after all objects are
// judged, so every element is measured over the same dt.
void DTVOLC(View<double> RZ, View<double> URZ, View<std::int32_t> ELMCON, View<std::int32_t> OBJTBL,
            std::int32_t NUMOBJ, double& candidate, std::int32_t& flag) {
  const double VCHELM = STEP.VCHELM(), VCHOBJ = STEP.VCHOBJ();
  if (VCHELM == 0.0 && VCHOBJ == 0.0) return;
  const double dt = candidate;
  // The allowances hold for the whole of DTMAX and are scaled to the candidate. With VCHELM 0.01,
  // DTMAX 1 and dt 0.5, LE is 0.005; an element changing by 0.01 then gives the ratio 0.5 and a
  // candidate of 0.25.
  const double LE = VCHELM * dt / STEP.DTMAX();
  const double LO = VCHOBJ * dt / STEP.DTMAX();
  const std::int32_t igeo = GETP.IGEOTP;
  // Starting at 1 with strict comparisons means the candidate can only shrink; kobj stays 0 when
  // no limit is exceeded.
  double ratio = 1.0;
  std::int32_t kobj = 0, kel = 0;
  for (std::int32_t k = 1; k <= NUMOBJ; ++k) {
    if (objWord(OBJTBL, k, kObjType) == kRigid) continue;
    double sumOld = 0.0, sumNew = 0.0;
    const Range r = elementsOf(OBJTBL, k);
    for (std::int32_t e = r.first; e <= r.last; ++e) {
      double pOld[8], pNew[8];
      for (int j = 1; j <= 4; ++j) {
        const std::int32_t n = ELMCON(j, e);
        pOld[2 * j - 2] = RZ(1, n);
        pOld[2 * j - 1] = RZ(2, n);
        pNew[2 * j - 2] = RZ(1, n) + dt * URZ(1, n);
        pNew[2 * j - 1] = RZ(2, n) + dt * URZ(2, n);
      }
      double vOld = 0.0, vNew = 0.0;
      TRIGEO(pOld, vOld, igeo);
      TRIGEO(pNew, vNew, igeo);
      sumOld += vOld;
      sumNew += vNew;
      if (VCHELM > 0.0) {
        const double c = (vNew - vOld) / vOld;
        const double re = c == 0.0 ? 1.0 : LE / std::fabs(c);
        if (re < ratio) {
          ratio = re;
          kobj = k;
          kel = e - r.first + 1;
        }
      }
    }
    if (VCHOBJ > 0.0) {
      const double c = (sumNew - sumOld) / sumOld;
      const double ro = c == 0.0 ? 1.0 : LO / std::fabs(c);
      if (ro < ratio) {
        ratio = ro;
        kobj = k;
        // Element 0 marks the object total as the deciding limit and selects the second listing
        // text below.
        kel = 0;
      }
    }
  }
  if (kobj == 0) return;
  flag = 1;
  candidate = ratio * candidate;
  if (kel != 0) {
    writeFmt(IOUT,
             "(/,' TIME STEP IS DETERMINED BY VOLUME CHANGE',/,' AT ELEMENT NUMBER ',I5,' OF "
             "OBJECT ',I3)",
             {kel, kobj});
  } else {
    writeFmt(IOUT, "(/,' TIME STEP IS DETERMINED BY VOLUME CHANGE OF',' OBJECT ',I5)", {kobj});
  }
}

// Collects position and velocity of one reference point per object, then divides the remaining gap
// by the relative speed. Both objects must supply a point; if ka equals kb only one slot fills and
// no limit applies.
void DTDIST(View<double> RZ, View<double> OBJREC, View<double> BNDRY, View<std::int32_t> OBJTBL,
            std::int32_t NUMOBJ, double& candidate, std::int32_t& flag) {
  const std::int32_t ka = nearestWord(RUNLIM.DSTCRT(1));
  const std::int32_t kb = nearestWord(RUNLIM.DSTCRT(2));
  if (ka == 0 || kb == 0) return;
  const std::int32_t mode = nearestWord(RUNLIM.DSTCRT(3));
  const double D = RUNLIM.DSTCRT(4);
  const std::int32_t numnp = RSCE.NUMNP();
  double px[2] = {0.0, 0.0}, py[2] = {0.0, 0.0}, vx[2] = {0.0, 0.0}, vy[2] = {0.0, 0.0};
  int slots = 0;
  // Slots fill in object order, not in the order of DSTCRT; the result is the same because the
  // differences enter as products, squares or absolute values.
  for (std::int32_t k = 1; k <= NUMOBJ && slots < 2; ++k) {
    if (k != ka && k != kb) continue;
    const std::int32_t row = objWord(OBJTBL, k, kObjFirstBdy);
    // The velocity comes from the object's first die row, so an object without one cannot take
    // part.
    if (row == 0) continue;
    // The reference point: a fixed point (mode 1) or a node of the object (mode 2). Any
    // other mode, or a node outside the mesh, gives the object no reference point.
    const std::int32_t pointMode = nearestWord(OBJREC(orec::refKind, k));
    if (pointMode == 1) {
      px[slots] = OBJREC(orec::refX, k);
      py[slots] = OBJREC(orec::refY, k);
    } else if (pointMode == 2) {
      // In this mode refX holds a node number local to the object: 5 with first node 101 gives
      // node 105. The 64-bit sum cannot overflow before the range check.
      const std::int64_t n =
          std::int64_t(objWord(OBJTBL, k, kObjFirstNode)) + nearestWord(OBJREC(orec::refX, k)) - 1;
      if (n < 1 || n > numnp) continue;
      px[slots] = RZ(1, n);
      py[slots] = RZ(2, n);
    } else {
      continue;
    }
    vx[slots] = BNDRY(dw::velX, row);
    vy[slots] = BNDRY(dw::velY, row);
    ++slots;
  }
  if (slots < 2) return;
  const double dx = px[0] - px[1], dy = py[0] - py[1];
  const double wx = vx[0] - vx[1], wy = vy[0] - vy[1];
  double t = 1.0e20;
  if (mode == 0) {
    const double L = std::sqrt(dx * dx + dy * dy);
    const double g = L - D + 1.0e-15;
    // Relative velocity projected on the line joining the points; motion across that line does not
    // count.
    const double vn = std::fabs((wx * dx + wy * dy) / L);
    if (g > 0.0 && vn > 0.0) t = g / vn;
  } else if (mode == 1) {
    const double g = std::fabs(dx) - D + 1.0e-15;
    if (std::fabs(wx) > 0.0) t = g / std::fabs(wx);
  } else if (mode == 2) {
    const double g = std::fabs(dy) - D + 1.0e-15;
    if (std::fabs(wy) > 0.0) t = g / std::fabs(wy);
  }
  // A target already passed gives a negative gap in modes 1 and 2, and so a negative time, which
  // is rejected here; the initial 1.0e20 stands for no limit.
  if (t > 0.0 && t < candidate) {
    candidate = t;
    flag = 1;
  }
}

// ----- Hammer and screw-press limits --------------------------------------------------

namespace {

// Efficiency of die k for the energy limits: word 17, or from the efficiency table (the
// efficiency last taken from a table when there is one).
double limitEfficiency(View<double> BNDRY, std::int32_t k, View<double> TABDAT,
                       View<std::int32_t> TABDIR) {
  // Order of choice: without a table the record's own word; with one, CUREFF if it is set, else a
  // fresh look-up by EFFTAB. The CUREFF path returns before requirePressValue.
  double eta = BNDRY(dw::efficiency, k);
  const std::int32_t t = nearestWord(BNDRY(dw::effTable, k));
  if (t > 0 && DIES.CUREFF > 1e-12) return DIES.CUREFF;
  if (t > 0) EFFTAB(BNDRY, k, t, TABDAT, TABDIR, eta);
  requirePressValue(eta, "EFFICIENCY", k);
  return eta;
}

// Factor from the die forces of a radian to those of the whole ring (axisymmetric).
double ringFactor() { return GETP.IGEOTP == 1 || GETP.IGEOTP == 3 ? 2.0 * 3.1415926535898 : 1.0; }

// Power of the die forces of die k on its velocity.
double forcePower(View<double> BNDRY, View<double> DIEFRC, std::int32_t k) {
  return BNDRY(dw::velY, k) * DIEFRC(2, k) + BNDRY(dw::velX, k) * DIEFRC(1, k);
}

// An equal limit leaves the flag alone, so the flag tells of a real reduction.
void lowerTo(double limit, double& candidate, std::int32_t& flag) {
  if (limit < candidate) {
    candidate = limit;
    flag = 1;
  }
}

}  // namespace

// Adds the signed power of both hammer dies and divides the energy of one of them, die D, by it.
// Energy 1000, power 50, efficiency 0.5 and ring factor 1 give P = 100 and a limit of 10.
void HAMDTS(View<double> BNDRY, View<double> DIEFRC, double& candidate, std::int32_t& flag,
            View<double> TABDAT, View<std::int32_t> TABDIR) {
  flag = 0;
  const HammerDies h = hammerDies(BNDRY);
  if (h.a == 0) return;
  std::int32_t D = h.a;
  double power = forcePower(BNDRY, DIEFRC, h.a);
  if (h.b != 0) {
    // The second die supplies energy and efficiency only when it has energy and the first has
    // none.
    if (BNDRY(dw::speed, h.b) != 0.0 && BNDRY(dw::speed, h.a) == 0.0) D = h.b;
    power += forcePower(BNDRY, DIEFRC, h.b);
  }
  const double P = power / limitEfficiency(BNDRY, D, TABDAT, TABDIR) * ringFactor();
  // Without positive power no energy is drawn, so the limit equals the candidate and lowerTo
  // changes nothing.
  const double limit = P <= 1e-10 ? candidate : BNDRY(dw::speed, D) / P;
  lowerTo(limit, candidate, flag);
}

// Each screw press is limited on its own, and the smallest limit remains. Unlike the hammer, the x
// and y powers enter by absolute value, so they cannot cancel.
void SCRDTS(View<double> BNDRY, View<double> DIEFRC, double& candidate, std::int32_t& flag,
            View<double> TABDAT, View<std::int32_t> TABDIR) {
  const std::int32_t nb = RSCE.NUMBDY();
  // The second condition stops before a row that would reach past the end of BNDRY.
  for (std::int32_t k = 1; k <= nb && k * BNDRY.ld() <= BNDRY.extent(); ++k) {
    if (nearestWord(BNDRY(dw::movement, k)) != mt::screwPress) continue;
    const double eta = limitEfficiency(BNDRY, k, TABDAT, TABDIR);
    const double P = (std::fabs(BNDRY(dw::velY, k) * DIEFRC(2, k)) +
                      std::fabs(BNDRY(dw::velX, k) * DIEFRC(1, k))) /
                     eta * ringFactor();
    if (P != 0.0) lowerTo(BNDRY(dw::speed, k) / P, candidate, flag);
  }
}

}  // namespace kal
