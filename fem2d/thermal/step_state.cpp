// End-of-step state update and the node packer of the user data channel.
#include "fem2d/thermal/step_state.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>

#include "fem2d/common/blocks.h"
#include "fem2d/common/control_blocks.h"
#include "fem2d/common/database_blocks.h"
#include "fem2d/common/item_values.h"
#include "fem2d/common/items.h"
#include "fem2d/common/object_record.h"
#include "fem2d/common/object_table.h"
#include "fem2d/common/stored_words.h"
#include "fem2d/contact/contact_update.h"
#include "fem2d/element/blocks.h"
#include "fem2d/element/jacobian.h"
#include "fem2d/element/state_blocks.h"
#include "fem2d/geometry/element_area.h"
#include "fem2d/material/blocks.h"
#include "fem2d/thermal/blocks.h"
#include "user_routine/user_blocks.h"
#include "user_routine/user_hooks.h"

namespace kal {

namespace {

// Range of values f(i), i = lo..hi, as COLMNX forms it: the minimum starts at 10000 and
// the maximum at -10000, and a value replaces either only when it lies beyond it.
struct Range {
  double mn = 10000.0, mx = -10000.0;
  void add(double v) {
    if (v < mn) mn = v;
    if (v > mx) mx = v;
  }
};
Range range(std::int64_t lo, std::int64_t hi, const std::function<double(std::int64_t)>& f) {
  Range r;
  for (std::int64_t i = lo; i <= hi; ++i) r.add(f(i));
  return r;
}

// Largest and smallest principal stress of one stress row (s11, s22, s33, s12[, s13, s23]).
void principal(const double* s, bool full, double& pmin, double& pmax) {
  if (!full) {
    const double c = (s[0] + s[1]) / 2.0,
                 r = std::sqrt((s[0] - s[1]) * (s[0] - s[1]) / 4.0 + s[3] * s[3]);
    pmax = std::max(c + r, s[2]);
    pmin = std::min(c - r, s[2]);
    return;
  }
  const double a = s[0], b = s[1], c = s[2], d = s[3], e = s[4], f = s[5];
  const double q = (a + b + c) / 3.0;
  const double p1 = d * d + e * e + f * f;
  const double p2 = (a - q) * (a - q) + (b - q) * (b - q) + (c - q) * (c - q) + 2.0 * p1;
  const double p = std::sqrt(p2 / 6.0);
  if (p == 0.0) {
    pmin = pmax = q;
    return;
  }
  const double B11 = (a - q) / p, B22 = (b - q) / p, B33 = (c - q) / p, B12 = d / p, B13 = e / p,
               B23 = f / p;
  const double det =
      B11 * (B22 * B33 - B23 * B23) - B12 * (B12 * B33 - B23 * B13) + B13 * (B12 * B23 - B22 * B13);
  const double r = std::clamp(det / 2.0, -1.0, 1.0);
  const double phi = std::acos(r) / 3.0;
  pmax = q + 2.0 * p * std::cos(phi);
  pmin = q + 2.0 * p * std::cos(phi + 2.0 * 3.14159265358979323846 / 3.0);
}

}  // namespace

void USRSTN(std::int32_t i, std::int32_t j, std::int32_t IFLAG, std::int32_t NUM) {
  ELMCOM.IELEM = 0;
  ELMCOM.INODE = i;
  ELMCOM.IOBJ = j;
  ELMCOM.ISTEP = DBIS.StepNo();
  ELMCOM.IUPDRQ = IFLAG;
  // The engine reads none of the node's data in the channel, and the delivered update
  // routine leaves the nodal state variables as they are: with the kit as delivered the
  // numbers are all.
  if (!userChannelWhole()) return;
  const std::int32_t ndof = rowLength(item::URZ) > 0 ? rowLength(item::URZ) : 2;
  for (int d = 1; d <= 2; ++d) {
    ELMCOM.NXY(d) = itemValue(item::RZ, i, d);
    ELMCOM.NVEL(d) = itemValue(item::URZ, 1, std::int64_t(i - 1) * ndof + d);
    ELMCOM.NDISP(d) = itemValue(item::NODBCV, i, d);
  }
  ELMCOM.NTEMP = itemValue(item::NODTMP, i, 1);
  ELMCOM.NDTEMP = itemValue(item::NODDTM, i, 1);
  ELMCOM.NSTAT2 = itemValue(item::NODST2, i, 1);
  View<double> WEAR = wearContactRecord();
  for (int w = 1; w <= 5; ++w)
    ELMCOM.NWEAR(w) = 5 * std::int64_t(i) <= WEAR.extent() ? WEAR(w, i) : 0.0;
  if (DMGSTO() == 2) ELMCOM.NDAMG = nodalCopy(2, i, 1);
  if (EPSSTO() == 2) ELMCOM.NEPS = nodalCopy(1, i, 1);
  if (STRSTO() == 2)
    for (int c = 1; c <= 6; ++c)
      ELMCOM.NSTRES(c) = c <= ADS3.rowLengths(3) ? nodalCopy(3, i, c) : 0.0;
  const std::int64_t n25 =
      std::min<std::int64_t>(rowLength0(item::NODUSV), ElmcomBlock::kStateSize);
  View<double> SV = ritem(item::NODUSV);
  for (std::int64_t k = 1; k <= n25; ++k) {
    ELMCOM.SVONOD(static_cast<int>(k)) = SV(k + (i - 1) * rowLength0(item::NODUSV));
    ELMCOM.SVNNOD(static_cast<int>(k)) = ELMCOM.SVONOD(static_cast<int>(k));
  }
  if (IFLAG != 1) return;
  std::int32_t num = std::abs(NUM);
  ELMCOM.NSTATE = static_cast<std::int32_t>(n25);
  USRUPD(num);
  for (std::int64_t k = 1; k <= n25; ++k)
    SV(k + (i - 1) * rowLength0(item::NODUSV)) = ELMCOM.SVNNOD(static_cast<int>(k));
}

void ZERELM(View<double> URZ, std::int32_t NDOF) {
  if (SMTP.IRUNTP == 2 || SMTP.IRUNTP > 3) return;
  View<double> RATE = ritem(item::EPSRAT), OBJREC = ritem(item::OBJREC);
  View<std::int32_t> OBJTBL = iitem(item::OBJTBL), ELMCON = iitem(item::ELMCON);
  const std::int64_t ldo = rowLength1(item::OBJREC);
  for (std::int32_t j = 1; j <= RSCE.NUMOBJ(); ++j) {
    if (objWord(OBJTBL, j, kObjType) != 1) continue;
    const double lim = OBJREC(orec::limitRate + (j - 1) * ldo);
    for (std::int32_t e = std::max(objWord(OBJTBL, j, kObjFirstElem), 1);
         e <= objWord(OBJTBL, j, kObjLastElem); ++e) {
      if (RATE(e) > lim) continue;
      for (int k = 1; k <= 4; ++k)
        URZ(std::int64_t(ELMCON(4 * std::int64_t(e - 1) + k) - 1) * NDOF + 1) = 0.0;
    }
  }
}

namespace {

// The step header of one STUPD call: the fixed length F and the per-object length L; values
// outside HWORK are not written (a header stored shorter than its layout).
struct HeaderWriter {
  View<double> HWORK;
  std::int64_t F = 34, L = 100;
  void set(std::int64_t p, double v) const {
    if (p >= 1 && p <= HWORK.extent()) HWORK(p) = v;
  }
  double get(std::int64_t p) const { return p >= 1 && p <= HWORK.extent() ? HWORK(p) : 0.0; }
};

// The per-object block of object j: value p at F + (j - 1) L + p.
struct ObjectHeader {
  const HeaderWriter& h;
  std::int64_t base;
  void put(int p, double v) const { h.set(base + p, v); }
  void pair(int p, const Range& r) const {
    put(p, r.mn);
    put(p + 1, r.mx);
  }
};

// The words of a meshed object that the steps read.
struct MeshedObject {
  std::int32_t j = 0, type = 0, n1 = 0, n2 = 0, e1 = 0, e2 = 0, num = 0;
  int c = 4;  // stress and strain-rate components: 6 for geometry types 3 and 5
};

// Range of component `comp` of a per-node item over the object's nodes.
Range nodalRange(const MeshedObject& o, item::RealItem k, std::int64_t comp) {
  return range(o.n1, o.n2, [k, comp](std::int64_t i) { return itemValue(k, i, comp); });
}

// Range of component `comp` of an element item over the object's elements, or over their
// point records when the storage word of the item is 3 (records of `pointRecord` values);
// with storage word 2 the nodal copy of the item (ADS3 word a) extends the range (MNXADD).
Range elementRange(const MeshedObject& o, item::RealItem k, int comp, int storageWord, int a,
                   std::int64_t pointRecord) {
  const bool perPoint = storageWord > 0 && ADS2.FEATUR(storageWord) == 3;
  View<double> v = ritem(k);
  Range r;
  if (perPoint) {
    r = range(4 * std::int64_t(o.e1 - 1) + 1, 4 * std::int64_t(o.e2),
              [&](std::int64_t q) { return v(comp + (q - 1) * pointRecord); });
  } else {
    r = range(o.e1, o.e2, [&](std::int64_t e) { return itemValue(k, e, comp); });
  }
  if (storageWord > 0 && ADS2.FEATUR(storageWord) == 2 && a > 0 && ADS3.words(a) > 0)
    for (std::int64_t i = o.n1; i <= o.n2; ++i) r.add(nodalCopy(a, i, comp));
  return r;
}

// The point record length of an element item: a quarter of its row length (the damage
// records), at least 1 (the effective strain: one value per point).
std::int64_t quarterRecord(item::RealItem k) {
  return std::max<std::int64_t>(rowLength0(k) / 4, 1);
}

// Step 1: the user-kit words of the step, the header length and the run-wide values 1-4.
void runWideValues(const HeaderWriter& h, double TIMNOW, double DT, std::int32_t& HDRLEN) {
  const std::int32_t numobj = RSCE.NUMOBJ();
  USRK.DTUSR = SSTU.DTSTEP(1);
  DBIS.SimNo() = nearestWord(h.get(5));
  DBIS.SimMode() = nearestWord(h.get(11));
  DBIS.words(11) = nearestWord(h.get(12));
  std::int64_t len = h.F + h.L * numobj;
  if (len > h.HWORK.extent()) len = h.HWORK.extent();
  HDRLEN = static_cast<std::int32_t>(len);
  HEAD.words(1) = HDRLEN;
  h.set(1, numobj);
  h.set(2, NODOBJ(numobj, iitem(item::OBJTBL), RUNLIM.ICRDIE()));
  h.set(3, TIMNOW - DT);
  h.set(4, TIMNOW);
}

// Step 2: values 1-6, 22-24 and 53-56 from the object's first die-control row.
void dieValues(const ObjectHeader& oh, View<double> BNDRY, std::int32_t b) {
  const std::int64_t ldb = rowLength(item::BNDRY) > 0 ? rowLength(item::BNDRY) : BNDRY.ld();
  auto B = [&](int w) { return BNDRY(w + (b - 1) * ldb); };
  oh.put(1, B(23)), oh.put(2, B(24)), oh.put(3, B(19)), oh.put(4, B(20)), oh.put(5, B(21)),
      oh.put(6, B(22));
  oh.put(22, B(32)), oh.put(23, B(33)), oh.put(24, B(38));
  oh.put(53, nearestWord(B(40)) == 2 ? B(42) : 0.0);
  oh.put(54, B(45)), oh.put(55, B(46)), oh.put(56, B(47));
}

// Step 3.3: speeds of the velocities and of the accumulated displacements (values 7-10),
// the nodal state variables (25-28) and the temperatures (11-12).
void nodalMotionValues(const ObjectHeader& oh, const MeshedObject& o) {
  const std::int32_t ndof = rowLength(item::URZ) > 0 ? rowLength(item::URZ) : 2;
  auto length = [](double u, double v) { return std::sqrt(u * u + v * v); };
  oh.pair(7, range(o.n1, o.n2, [&](std::int64_t i) {
            return length(itemValue(item::URZ, 1, (i - 1) * ndof + 1),
                          itemValue(item::URZ, 1, (i - 1) * ndof + 2));
          }));
  oh.pair(9, range(o.n1, o.n2, [&](std::int64_t i) {
            return length(itemValue(item::NODBCV, i, 1), itemValue(item::NODBCV, i, 2));
          }));
  if (rowLength0(item::NODUSV) >= 2) {
    oh.pair(25, nodalRange(o, item::NODUSV, 1));
    oh.pair(27, nodalRange(o, item::NODUSV, 2));
  }
  if (objWord(iitem(item::OBJTBL), o.j, kObjThermal) != 0)
    oh.pair(11, nodalRange(o, item::NODTMP, 1));
}

// Step 3.4: damage (values 33-34), item 44 (47-50) and item 29 (57-58).
void elementRecordValues(const ObjectHeader& oh, const MeshedObject& o) {
  oh.pair(33, elementRange(o, item::DAMAGE, 1, 8, 2, quarterRecord(item::DAMAGE)));
  if (rowLength0(item::HRDREC) >= 2) {
    oh.pair(47, elementRange(o, item::HRDREC, 1, 0, 0, 1));
    oh.pair(49, elementRange(o, item::HRDREC, 2, 0, 0, 1));
  }
  if (rowLength0(item::ELMROT) >= 1) oh.pair(57, elementRange(o, item::ELMROT, 1, 0, 0, 1));
}

// Area-weighted strain-rate sums of the element loop.
struct ElementSums {
  double area = 0.0, rateSum = 0.0, rateMax = 0.0;
};

// Step 3.5: the user update of every element at the temperatures of the step start, and
// the element areas (value 21) with the strain-rate sums of a plastic object.
ElementSums elementUpdates(const ObjectHeader& oh, const MeshedObject& o) {
  View<double> NODTMP = ritem(item::NODTMP), D59 = ritem(item::NODDTM), RZ = ritem(item::RZ),
               RATE = ritem(item::EPSRAT);
  View<std::int32_t> ELMCON = iitem(item::ELMCON);
  const bool hasD59 = itemStart(item::NODDTM) > 0;
  if (hasD59)
    for (std::int32_t i = o.n1; i <= o.n2; ++i) NODTMP(i) -= D59(i);
  ElementSums sums;
  const bool thickness = GETP.IGEOTP == 4 && ADS2.FEATUR(1) == 1;
  for (std::int32_t e = o.e1; e <= o.e2; ++e) {
    GRNLOD(e);
    STVLOD(e);
    USRSTV(e, o.e1, o.j, 1, o.num, 4);
    double XY[8], a = 0.0;
    for (int k = 0; k < 4; ++k) {
      const std::int64_t n = ELMCON(4 * std::int64_t(e - 1) + k + 1);
      XY[2 * k] = RZ(2 * n - 1);
      XY[2 * k + 1] = RZ(2 * n);
    }
    TRIGEO(XY, a, GETP.IGEOTP);
    if (thickness) {
      // The thickness strain of plane stress, in the element result record.
      const std::int64_t pos = 3 + 8 * ADS2.FEATUR(2) + 4 * ADS2.FEATUR(3) + 4 * ADS2.FEATUR(4);
      a *= std::exp(itemValue(item::ELMRES, e, pos));
    }
    sums.area += a;
    if (o.type == 1) {
      sums.rateSum += RATE(e) * a;
      sums.rateMax = std::max(sums.rateMax, RATE(e));
    }
  }
  oh.put(21, sums.area);
  if (hasD59)
    for (std::int32_t i = o.n1; i <= o.n2; ++i) NODTMP(i) += D59(i);
  return sums;
}

// Step 3.8, value 59 (DEFANG): the angle of the zone that deforms faster than the threshold.
void deformingZoneAngle(const ObjectHeader& oh, const MeshedObject& o, double rateMax) {
  View<double> RZ = ritem(item::RZ), RATE = ritem(item::EPSRAT);
  View<std::int32_t> ELMCON = iitem(item::ELMCON);
  const double threshold = std::max(0.2 * rateMax, itemValue(item::OBJREC, o.j, orec::limitRate));
  double xmin = 1000.0, xmax = -1000.0, ymin = 1000.0, ymax = -1000.0;
  for (std::int32_t e = o.e1; e <= o.e2; ++e) {
    if (RATE(e) <= threshold) continue;
    double x = 0.0, y = 0.0;
    for (int k = 1; k <= 4; ++k) {
      const std::int64_t n = ELMCON(4 * std::int64_t(e - 1) + k);
      x += RZ(2 * n - 1) / 4.0;
      y += RZ(2 * n) / 4.0;
    }
    xmin = std::min(xmin, x), xmax = std::max(xmax, x), ymin = std::min(ymin, y),
    ymax = std::max(ymax, y);
  }
  oh.put(59, xmax == xmin ? 0.0 : std::atan((ymax - ymin) / (xmax - xmin)) * 57.29577951308232);
}

// Step 3.8, values 60-63 (STSMNX): mean and principal stresses over the stress rows (point
// rows of c components with the stress storage word 3).
void stressExtremes(const ObjectHeader& oh, const MeshedObject& o) {
  const bool perPoint = STRSTO() == 3;
  View<double> S = ritem(item::ELMSTS);
  const std::int64_t ld = perPoint ? o.c : rowLength1(item::ELMSTS);
  const std::int64_t lo = perPoint ? 4 * std::int64_t(o.e1 - 1) + 1 : o.e1,
                     hi = perPoint ? 4 * std::int64_t(o.e2) : o.e2;
  double mmin = 1.0e7, mmax = -1.0e7, pmin = 1.0e7, pmax = -1.0e7;
  for (std::int64_t r = lo; r <= hi; ++r) {
    double s[6] = {0, 0, 0, 0, 0, 0};
    for (int k = 0; k < o.c && k < ld; ++k) s[k] = S(k + 1 + (r - 1) * ld);
    const double mean = (s[0] + s[1] + s[2]) * double(1.0f / 3.0f);
    double lo2 = 0.0, hi2 = 0.0;
    principal(s, GETP.IGEOTP == 3, lo2, hi2);
    mmin = std::min(mmin, mean), mmax = std::max(mmax, mean), pmin = std::min(pmin, lo2),
    pmax = std::max(pmax, hi2);
  }
  oh.put(60, mmin), oh.put(61, mmax), oh.put(62, pmin), oh.put(63, pmax);
}

// Step 3.8, values 64-99: pairs of the six components of the strain rates (item 31), of the
// last component block of the result record (item 32) and of the stresses (item 30); the
// out-of-plane components only in torsion (geometry type 3), else 0.
void componentRanges(const ObjectHeader& oh, const MeshedObject& o) {
  const bool full = GETP.IGEOTP == 3;
  auto components = [&](int first, item::RealItem k, std::int64_t offset, const int* outOfPlane,
                        int nOut, int storage, int a, std::int64_t pointRecord) {
    for (int comp = 1; comp <= 6; ++comp) {
      const int p = first + 2 * (comp - 1);
      const bool extra = std::find(outOfPlane, outOfPlane + nOut, comp) != outOfPlane + nOut;
      if ((extra && !full) || offset + comp > rowLength1(k)) {
        oh.put(p, 0.0), oh.put(p + 1, 0.0);
        continue;
      }
      oh.pair(p, elementRange(o, k, static_cast<int>(offset) + comp, storage, a, pointRecord));
    }
  };
  const int extra31[3] = {3, 5, 6}, extra30[2] = {5, 6};
  components(64, item::ELMSRC, 0, extra31, 3, 0, 0, 1);
  int on = 0;
  for (int w = 1; w <= 4; ++w) on += ADS2.FEATUR(w) == 1;
  components(76, item::ELMRES, std::int64_t(o.c) * on, extra31, 3, 0, 0, 1);
  components(88, item::ELMSTS, 0, extra30, 2, 10, 3, o.c);
}

// Step 3.8: values 13-20 and 59-99 of the element state.
void elementStateValues(const ObjectHeader& oh, const MeshedObject& o, double rateMax) {
  if (objWord(iitem(item::OBJTBL), o.j, kObjPorous) == 1)
    oh.pair(13, elementRange(o, item::RELDEN, 1, 0, 0, 1));
  else
    oh.put(13, 1.0), oh.put(14, 1.0);
  if (o.type == 1 || o.type > 2) oh.pair(15, elementRange(o, item::EFEPS, 1, 9, 1, 1));
  if (o.type == 0) return;
  oh.pair(17, elementRange(o, item::EPSRAT, 1, 0, 0, 1));
  oh.pair(19, elementRange(o, item::EFSTRS, 1, 0, 0, 1));
  if (o.type == 1) deformingZoneAngle(oh, o, rateMax);
  stressExtremes(oh, o);
  componentRanges(oh, o);
}

// Step 3 for one meshed object.
void meshedObjectValues(const ObjectHeader& oh, const MeshedObject& o) {
  oh.pair(45, nodalRange(o, item::NODST2, 1));
  oh.pair(51, nodalRange(o, item::NODPOT, 1));
  for (std::int32_t i = o.n1; i <= o.n2; ++i) USRSTN(i, o.j, 1, o.num);
  nodalMotionValues(oh, o);
  elementRecordValues(oh, o);
  const ElementSums sums = elementUpdates(oh, o);
  const double rateMean = (o.type == 1 && sums.rateSum != 0.0) ? sums.rateSum / sums.area : 0.0;
  if (rowLength0(item::ELMUSV) >= 2) {
    oh.pair(29, elementRange(o, item::ELMUSV, 1, 0, 0, 1));
    oh.pair(31, elementRange(o, item::ELMUSV, 2, 0, 0, 1));
  }
  if (RUNLIM.ICNOBJ() == o.j || RUNLIM.ICNOBJ() == 0) {
    USRK.ERTAVG = rateMean;
    USRK.ERTMAX = sums.rateMax;
  }
  elementStateValues(oh, o, sums.rateMax);
}

}  // namespace

void STUPD(View<double> HWORK, View<double> BNDRY, double TIMNOW, double DT, std::int32_t STAGE,
           std::int32_t& HDRLEN) {
  (void)STAGE;
  HeaderWriter h;
  h.HWORK = HWORK;
  h.F = HEAD.NFIX > 0 ? HEAD.NFIX : 34;
  h.L = HEAD.NPOBJ > 0 ? HEAD.NPOBJ : 100;
  runWideValues(h, TIMNOW, DT, HDRLEN);
  View<std::int32_t> OBJTBL = iitem(item::OBJTBL);
  for (std::int32_t j = 1; j <= RSCE.NUMOBJ(); ++j) {
    const ObjectHeader oh{h, h.F + (j - 1) * h.L};
    const std::int32_t b = objWord(OBJTBL, j, kObjFirstBdy);
    if (b != 0) dieValues(oh, BNDRY, b);
    if (objWord(OBJTBL, j, kObjState) != 1) continue;
    MeshedObject o;
    o.j = j;
    o.type = objWord(OBJTBL, j, kObjType);
    o.n1 = objWord(OBJTBL, j, kObjFirstNode), o.n2 = objWord(OBJTBL, j, kObjLastNode);
    o.e1 = objWord(OBJTBL, j, kObjFirstElem), o.e2 = objWord(OBJTBL, j, kObjLastElem);
    o.num = truncWord(itemValue(item::OBJREC, j, orec::userRoutine));
    o.c = (GETP.IGEOTP == 3 || GETP.IGEOTP == 5) ? 6 : 4;
    meshedObjectValues(oh, o);
    // Step 3.9: the running maximum of the objects' largest effective strain.
    USRK.EFEMAX = std::max(USRK.EFEMAX, h.get(oh.base + 16));
  }
}

}  // namespace kal
