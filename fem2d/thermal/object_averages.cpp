// Object averages, limiting strain rate and element rotation of a step.
#include "fem2d/thermal/object_averages.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "fem2d/common/blocks.h"
#include "fem2d/common/database_blocks.h"
#include "fem2d/common/items.h"
#include "fem2d/common/object_record.h"
#include "fem2d/common/object_table.h"
#include "fem2d/common/stored_words.h"
#include "fem2d/element/blocks.h"
#include "fem2d/element/jacobian.h"
#include "fem2d/element/object_table.h"
#include "fem2d/geometry/element_area.h"
#include "fem2d/thermal/blocks.h"
#include "lib2d/format.h"
#include "lib2d/freeread.h"
#include "lib2d/units.h"

namespace kal {

namespace {

std::int64_t recLength() { return rowLength(item::OBJREC) > 0 ? rowLength(item::OBJREC) : 1; }
// First value of element e's row of real item k.
double elementValue(View<double> v, item::RealItem k, std::int32_t e) {
  // Rows may hold several values per element, of which the first is used: with ld = 4, element 3
  // is read at position 9.
  const std::int64_t ld = rowLength(k) > 0 ? rowLength(k) : 1;
  return v(1 + (e - 1) * ld);
}

void corners(View<double> RZ, View<std::int32_t> ELMCON, std::int32_t e, double* XY) {
  for (int k = 0; k < 4; ++k) {
    const std::int64_t n = ELMCON(4 * std::int64_t(e - 1) + k + 1);
    XY[2 * k] = RZ(2 * n - 1);
    XY[2 * k + 1] = RZ(2 * n);
  }
}

}  // namespace

// Makes one pass over the elements of an object with two sets of area-weighted sums, one for all
// elements and one for those straining faster than z. LIMSTR later reads the rateMeasure stored
// here.
void OBJAVG() {
  View<double> RZ = ritem(item::RZ), OBJREC = ritem(item::OBJREC), SIG = ritem(item::EFSTRS),
               RATE = ritem(item::EPSRAT), EPS = ritem(item::EFEPS), REL = ritem(item::RELDEN);
  View<std::int32_t> OBJTBL = iitem(item::OBJTBL), ELMCON = iitem(item::ELMCON);
  const std::int64_t ldo = recLength();
  for (std::int32_t j = 1; j <= RSCE.NUMOBJ(); ++j) {
    const std::int32_t type = objWord(OBJTBL, j, kObjType);
    if (type == 0 || objWord(OBJTBL, j, kObjState) != 1) continue;
    auto rec = [&](int w) -> double& { return OBJREC(w + (j - 1) * ldo); };
    // Starting values for the search of minimum and maximum, chosen so that ordinary rates replace
    // them at the first element.
    double smallest = 1.0e6, largest = -1.0e6;
    double area = 0.0, sigSum = 0.0, epsSum = 0.0, relSum = 0.0, zoneArea = 0.0, zoneSig = 0.0,
           zoneRate = 0.0;
    // The factor is the single-precision 1.2 widened to double, which differs slightly from the
    // double 1.2. Changing the literal would move elements near the limit in or out of the zone.
    const double z = double(1.2f) * rec(orec::limitRate);
    const std::int32_t e1 = objWord(OBJTBL, j, kObjFirstElem),
                       e2 = objWord(OBJTBL, j, kObjLastElem);
    for (std::int32_t e = e1; e <= e2; ++e) {
      double XY[8], a = 0.0;
      corners(RZ, ELMCON, e, XY);
      TRIGEO(XY, a, GETP.IGEOTP);
      const double r = elementValue(RATE, item::EPSRAT, e), s = elementValue(SIG, item::EFSTRS, e);
      area += a;
      sigSum += s * a;
      epsSum += elementValue(EPS, item::EFEPS, e) * a;
      relSum += elementValue(REL, item::RELDEN, e) * a;
      if (r < smallest) smallest = r;
      if (r > largest) largest = r;
      if (r > z) {
        zoneArea += a;
        zoneSig += s * a;
        zoneRate += r * a;
      }
    }
    // An object without elements (or of no area) keeps its averages.
    if (e2 < e1 || area == 0.0) continue;
    // For type 1 the mean stress comes from the fast-straining zone when there is one. With areas
    // 2 and 1, stresses 100 and 160 and just the second element above z, the result is 160 instead
    // of the overall 120.
    if (type > 1 || zoneArea == 0.0 || zoneRate == 0.0)
      rec(orec::meanStress) = sigSum / area;
    else
      rec(orec::meanStress) = zoneSig / zoneArea;
    // This is the middle of the range, not an area average: rates from 0.2 to 1.0 give 0.6 however
    // large the elements are.
    rec(orec::rateMeasure) = (smallest + largest) / 2.0;
    rec(orec::meanDensity) = relSum / area;
    rec(orec::meanStrain) = epsSum / area;
  }
}

void RDLMTS() {
  if (LMTW.IRDDON == 1) return;
  // Set before the file is opened, so a missing file is not looked for again on later calls.
  LMTW.IRDDON = 1;
  int status = 0;
  OPNFIL(1, 21, "LMTSTR.DAT", "OLD ", status);
  if (status != 0) return;
  writeFree(IOUT, {" Processing LMTSTR.DAT"});
  View<double> OBJREC = ritem(item::OBJREC);
  const std::int64_t ldo = recLength();
  // Reads at most one record per object, in any order, and stops at the first failed read. A
  // repeated object number overwrites the earlier value and uses up one of the records.
  for (std::int32_t r = 1; r <= RSCE.NUMOBJ(); ++r) {
    int k = 0;
    double v = 0.0;
    if (readFree(21, {k, v}) != ReadStatus::Ok) break;
    // A record naming no object of the model is not applied.
    if (k >= 1 && k <= RSCE.NUMOBJ()) OBJREC(orec::rateFloor + (k - 1) * ldo) = v;
    writeFree(IOUT, {k, v});
  }
  int closeStatus = 0;
  OPNFIL(0, 21, "", "KEEP", closeStatus);
}

// Moves the reference rate towards the strain rates of the step and scales the limiting rate by
// the same factor q, which keeps their ratio unless a lower bound steps in. The user floors are
// loaded first because they decide whether the new pair is stored.
void LIMSTR(View<double> HOBJ) {
  RDLMTS();
  View<double> OBJREC = ritem(item::OBJREC);
  View<std::int32_t> OBJTBL = iitem(item::OBJTBL);
  const std::int64_t ldo = recLength();
  const std::int64_t L = HEAD.NPOBJ > 0 ? HEAD.NPOBJ : 100;
  // The mere presence of this file turns off the 1.0e-10 lower bound below; its contents are not
  // read here.
  const bool floorsOff = fileExists("KAL_LIMSTR.DAT");
  bool reported = false;
  for (std::int32_t j = 1; j <= RSCE.NUMOBJ(); ++j) {
    if (objWord(OBJTBL, j, kObjType) != 1) continue;
    auto rec = [&](int w) -> double& { return OBJREC(w + (j - 1) * ldo); };
    const double m = rec(orec::referenceRate), t = rec(orec::limitRate);
    const double lo = HOBJ(17 + (j - 1) * L), hi = HOBJ(18 + (j - 1) * L);
    const View<std::int32_t> rgd = OBJFLG.OBJRGD();
    // Objects flagged here keep their rates and at most get a warning. The blank line is written
    // once, ahead of the first warning.
    if (j <= rgd.extent() && rgd(j) == 1) {
      if (hi < t) {
        if (!reported) writeLine(IOUT, "");
        reported = true;
        writeFmt(IOUT, "(A,I3,A,E10.3,A,A,E10.3,A)",
                 {"Object", j, ". Maximum Effective strain rate(", hi, ")",
                  " is lower than Limiting strain rate(", t, ")"});
      }
      continue;
    }
    double r;
    // A reference rate inside the range moves to the mid-range value, one outside it moves halfway
    // to the nearer end. For m = 1, a range of 0.2 to 0.6 gives (0.2 + 1) / 2 = 0.6 by way of lo,
    // and 2 to 4 gives 2.5 by way of hi.
    if (lo <= m && m <= hi)
      r = rec(orec::rateMeasure);
    else if (lo < m && hi < m)
      r = (lo + m) / 2.0;
    else
      r = (hi + m) / 2.0;
    double q = r / m;
    // A zero q would wipe out both rates and then be used as a divisor for rateScale.
    if (q == 0.0 || !std::isfinite(q)) q = 1.0;  // a zero reference rate gives no scale
    double mNew = m * q, tNew = t * q;
    if (!floorsOff && tNew <= 1.0e-10) {
      tNew = 1.0e-10;
      mNew = std::max(mNew, 1.0e-8);
      writeFmt(IOUT, "(A,I3,A,E10.3)",
               {"Object", j, ". Limiting strain rate is limited to ", tNew});
    }
    if (rec(orec::rateFloor) > 0.0) {
      // A new limiting rate at or below the floor is dropped, not raised to it: with a floor of
      // 0.01 and tNew = 0.006 both stored rates stay unchanged.
      if (rec(orec::rateFloor) < tNew) {
        rec(orec::limitRate) = tNew;
        rec(orec::referenceRate) = mNew;
      }
    } else {
      rec(orec::limitRate) = tNew;
      rec(orec::referenceRate) = mNew;
    }
    // Dividing by q offsets the factor in m * q, so the product of reference rate and rateScale,
    // which NODSEP uses for a zero mean stress, is preserved when that value is stored.
    if (nearestWord(rec(orec::rescaleSwitch)) == 0) rec(orec::rateScale) = rec(orec::rateScale) / q;
  }
}

void ELMROT(double& ROT, const double* XY, const double* DU) {
  // Leaves the shape function derivatives at the element centre in CJAC, where the loop below
  // reads them. They belong to the undisplaced XY while x and y are displaced, so zero DU gives
  // the identity.
  CENJAC(XY);
  double F11 = 0.0, F12 = 0.0, F21 = 0.0, F22 = 0.0;
  for (int k = 0; k < 4; ++k) {
    const double x = XY[2 * k] + DU[2 * k], y = XY[2 * k + 1] + DU[2 * k + 1];
    F11 += x * CJAC.DNDX(k + 1);
    F12 += x * CJAC.DNDY(k + 1);
    F21 += y * CJAC.DNDX(k + 1);
    F22 += y * CJAC.DNDY(k + 1);
  }
  // POLROT: rotation of the polar decomposition F = R U.
  const double r = std::sqrt((F11 + F22) * (F11 + F22) + (F21 - F12) * (F21 - F12));
  if (r == 0.0) return;  // no rotation is defined for this gradient
  // Rounding can push the ratio just past 1, where acos would return NaN.
  const double c = std::min(1.0, std::max(-1.0, (F11 + F22) / r));
  const double s = (F21 - F12) / r;
  double a = std::acos(c) * 57.29577791868205;
  // The arc cosine covers 0 to 180 degrees without a direction; the sign of s supplies it.
  if (s < 0.0) a = -a;
  ROT += a;
}

void ELMDFG(View<double> RZ) {
  View<double> URZ = ritem(item::URZ), ROT = ritem(item::ELMROT);
  View<std::int32_t> OBJTBL = iitem(item::OBJTBL), ELMCON = iitem(item::ELMCON);
  const std::int32_t ndof = rowLength(item::URZ) > 0 ? rowLength(item::URZ) : 2;
  if (rowLength(item::ELMROT) <= 0) return;  // the run keeps no element rotation
  const std::int64_t ld = rowLength(item::ELMROT);
  const double dt = SSTU.DTSTEP(1);
  for (std::int32_t j = 1; j <= RSCE.NUMOBJ(); ++j) {
    if (objWord(OBJTBL, j, kObjType) == 0) continue;
    // Element numbers count from 1, so a first element of 0 must not reach the array positions
    // computed below.
    for (std::int32_t e = std::max(objWord(OBJTBL, j, kObjFirstElem), 1);
         e <= objWord(OBJTBL, j, kObjLastElem); ++e) {
      double XY[8], DU[8];
      corners(RZ, ELMCON, e, XY);
      for (int k = 0; k < 4; ++k) {
        const std::int64_t n = ELMCON(4 * std::int64_t(e - 1) + k + 1);
        DU[2 * k] = URZ((n - 1) * ndof + 1) * dt;
        DU[2 * k + 1] = URZ((n - 1) * ndof + 2) * dt;
      }
      // The angle is added to the stored value, so a second call for the same step would count its
      // rotation twice.
      ELMROT(ROT(1 + (e - 1) * ld), XY, DU);
    }
  }
}

}  // namespace kal
