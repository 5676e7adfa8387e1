// End-of-step state update and the user data channel.
#include "fem2d/thermal/step_state.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>

#include "fem2d/common/blocks.h"
#include "fem2d/common/control_blocks.h"
#include "fem2d/common/database_blocks.h"
#include "fem2d/common/items.h"
#include "fem2d/common/object_table.h"
#include "fem2d/common/stored_words.h"
#include "fem2d/driver/step_utils.h"
#include "fem2d/thermal/blocks.h"
#include "user_routine/user_blocks.h"
#include "user_routine/user_hooks.h"

namespace kal {

namespace {

// Row length of a real item: at least 0, and at least 1 for indexing.
std::int64_t rowLength0(item::RealItem k) { return std::max<std::int64_t>(rowLength(k), 0); }
std::int64_t rowLength1(item::RealItem k) { return std::max<std::int64_t>(rowLength(k), 1); }

// Range of values f(i), i = lo..hi: (10000, -10000) when empty, else the true minimum and
// maximum (the range starts from the first value, so it holds for values of any size).
struct Range {
  double mn = 10000.0, mx = -10000.0;
  bool any = false;
  void add(double v) {
    if (!any) {
      mn = mx = v;
      any = true;
    } else {
      mn = std::min(mn, v);
      mx = std::max(mx, v);
    }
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

std::int32_t NODOBJ(std::int32_t n, View<std::int32_t> OBJTBL, std::int32_t k) {
  for (std::int32_t j = 1; j <= n; ++j)
    if (objWord(OBJTBL, j, kObjFirstBdy) <= k && k <= objWord(OBJTBL, j, kObjLastBdy)) return j;
  return 0;
}

void USRSTV(std::int32_t e, std::int32_t e1, std::int32_t j, std::int32_t IFLAG, std::int32_t NUM) {
  ELMCOM.INODE = 0;
  ELMCOM.IELEM = e;
  ELMCOM.ILOCAL = e - e1 + 1;
  View<std::int32_t> ELMMAT = iitem(item::ELMMAT);
  ELMCOM.IMAT = e <= ELMMAT.extent() ? ELMMAT(e) : 0;
  ELMCOM.IOBJ = j;
  // The channel holds at most kStateSize state variables per element.
  const std::int64_t n40 =
      std::min<std::int64_t>(rowLength0(item::ELMUSV), ElmcomBlock::kStateSize);
  View<double> SV = ritem(item::ELMUSV);
  for (std::int64_t i = 1; i <= n40; ++i) {
    ELMCOM.SVOELM(static_cast<int>(i)) = SV(i + (e - 1) * rowLength0(item::ELMUSV));
    ELMCOM.SVNELM(static_cast<int>(i)) = ELMCOM.SVOELM(static_cast<int>(i));
  }
  ELMCOM.IUPDRQ = IFLAG;
  ELMCOM.ISTEP = DBIS.StepNo();
  if (IFLAG != 1) return;
  std::int32_t num = std::abs(NUM);
  USRUPD(num);
  for (std::int64_t i = 1; i <= n40; ++i)
    SV(i + (e - 1) * rowLength0(item::ELMUSV)) = ELMCOM.SVNELM(static_cast<int>(i));
}

void USRSTN(std::int32_t i, std::int32_t j, std::int32_t IFLAG, std::int32_t NUM) {
  ELMCOM.IELEM = 0;
  ELMCOM.INODE = i;
  ELMCOM.IOBJ = j;
  ELMCOM.ISTEP = DBIS.StepNo();
  ELMCOM.IUPDRQ = IFLAG;
  const std::int64_t n25 =
      std::min<std::int64_t>(rowLength0(item::NODUSV), ElmcomBlock::kStateSize);
  View<double> SV = ritem(item::NODUSV);
  for (std::int64_t k = 1; k <= n25; ++k) {
    ELMCOM.SVONOD(static_cast<int>(k)) = SV(k + (i - 1) * rowLength0(item::NODUSV));
    ELMCOM.SVNNOD(static_cast<int>(k)) = ELMCOM.SVONOD(static_cast<int>(k));
  }
  if (IFLAG != 1) return;
  std::int32_t num = std::abs(NUM);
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
    const double lim = OBJREC(3 + (j - 1) * ldo);
    for (std::int32_t e = std::max(objWord(OBJTBL, j, kObjFirstElem), 1);
         e <= objWord(OBJTBL, j, kObjLastElem); ++e) {
      if (RATE(e) > lim) continue;
      for (int k = 1; k <= 4; ++k)
        URZ(std::int64_t(ELMCON(4 * std::int64_t(e - 1) + k) - 1) * NDOF + 1) = 0.0;
    }
  }
}

void STUPD(View<double> HWORK, View<double> BNDRY, double TIMNOW, double DT, std::int32_t STAGE,
           std::int32_t& HDRLEN) {
  (void)STAGE;
  const std::int32_t numobj = RSCE.NUMOBJ();
  const std::int64_t F = HEAD.NFIX > 0 ? HEAD.NFIX : 34, L = HEAD.NPOBJ > 0 ? HEAD.NPOBJ : 100;
  View<std::int32_t> OBJTBL = iitem(item::OBJTBL), ELMCON = iitem(item::ELMCON);
  View<double> OBJREC = ritem(item::OBJREC), RZ = ritem(item::RZ), NODBCV = ritem(item::NODBCV),
               URZ = ritem(item::URZ), NODTMP = ritem(item::NODTMP);
  const std::int64_t ldo = rowLength1(item::OBJREC),
                     ldb = rowLength(item::BNDRY) > 0 ? rowLength(item::BNDRY) : BNDRY.ld();
  const std::int32_t ndof = rowLength(item::URZ) > 0 ? rowLength(item::URZ) : 2;
  // Header values outside HWORK are not written (a header stored shorter than its layout).
  auto hset = [&](std::int64_t p, double v) {
    if (p >= 1 && p <= HWORK.extent()) HWORK(p) = v;
  };
  auto hget = [&](std::int64_t p) { return p >= 1 && p <= HWORK.extent() ? HWORK(p) : 0.0; };

  // 1. Run-wide values.
  USRK.DTUSR = SSTU.DTSTEP(1);
  DBIS.SimNo() = nearestWord(hget(5));
  DBIS.SimMode() = nearestWord(hget(11));
  DBIS.words(11) = nearestWord(hget(12));
  std::int64_t len = F + L * numobj;
  if (len > HWORK.extent()) len = HWORK.extent();
  HDRLEN = static_cast<std::int32_t>(len);
  HEAD.words(1) = HDRLEN;
  hset(1, numobj);
  hset(2, NODOBJ(numobj, OBJTBL, RUNLIM.ICRDIE()));
  hset(3, TIMNOW - DT);
  hset(4, TIMNOW);

  for (std::int32_t j = 1; j <= numobj; ++j) {
    const std::int64_t base = F + (j - 1) * L;
    auto put = [&](int p, double v) { hset(base + p, v); };
    auto pair = [&](int p, const Range& r) {
      put(p, r.mn);
      put(p + 1, r.mx);
    };
    // 2. Die-control values.
    const std::int32_t b = objWord(OBJTBL, j, kObjFirstBdy);
    if (b != 0) {
      auto B = [&](int w) { return BNDRY(w + (b - 1) * ldb); };
      put(1, B(23)), put(2, B(24)), put(3, B(19)), put(4, B(20)), put(5, B(21)), put(6, B(22));
      put(22, B(32)), put(23, B(33)), put(24, B(38));
      put(53, nearestWord(B(40)) == 2 ? B(42) : 0.0);
      put(54, B(45)), put(55, B(46)), put(56, B(47));
    }
    if (objWord(OBJTBL, j, kObjState) != 1) continue;
    // 3. Meshed objects.
    const std::int32_t type = objWord(OBJTBL, j, kObjType);
    const std::int32_t n1 = objWord(OBJTBL, j, kObjFirstNode),
                       n2 = objWord(OBJTBL, j, kObjLastNode);
    const std::int32_t e1 = objWord(OBJTBL, j, kObjFirstElem),
                       e2 = objWord(OBJTBL, j, kObjLastElem);
    const std::int32_t num = truncWord(OBJREC(74 + (j - 1) * ldo));
    const int c = (GETP.IGEOTP == 3 || GETP.IGEOTP == 5) ? 6 : 4;
    auto nodal = [&](item::RealItem k, std::int64_t w) {
      View<double> v = ritem(k);
      return std::function<double(std::int64_t)>(
          [v, k, w](std::int64_t i) { return v(w + (i - 1) * rowLength1(k)); });
    };
    pair(45, range(n1, n2, nodal(item::NODST2, 1)));
    pair(51, range(n1, n2, nodal(item::NODPOT, 1)));
    for (std::int32_t i = n1; i <= n2; ++i) USRSTN(i, j, 1, num);
    const std::int64_t ldv = rowLength1(item::NODBCV);
    pair(7, range(n1, n2, [&](std::int64_t i) {
           const double u = URZ((i - 1) * ndof + 1), v = URZ((i - 1) * ndof + 2);
           return std::sqrt(u * u + v * v);
         }));
    pair(9, range(n1, n2, [&](std::int64_t i) {
           const double u = NODBCV((i - 1) * ldv + 1), v = NODBCV((i - 1) * ldv + 2);
           return std::sqrt(u * u + v * v);
         }));
    if (rowLength0(item::NODUSV) >= 2) {
      pair(25, range(n1, n2, nodal(item::NODUSV, 1)));
      pair(27, range(n1, n2, nodal(item::NODUSV, 2)));
    }
    if (objWord(OBJTBL, j, kObjThermal) != 0)
      pair(11, range(n1, n2, [&](std::int64_t i) { return NODTMP(i); }));
    // Element quantities: per element, or per integration point (four rows per element).
    auto elementRange = [&](item::RealItem k, int comp, int storageWord, int ads3) {
      const bool perPoint = storageWord > 0 && ADS2.FEATUR(storageWord) == 3;
      View<double> v = ritem(k);
      const std::int64_t ld = rowLength1(k);
      Range r = perPoint ? range(4 * std::int64_t(e1 - 1) + 1, 4 * std::int64_t(e2),
                                 [&](std::int64_t i) { return v(comp + (i - 1) * ld); })
                         : range(e1, e2, [&](std::int64_t i) { return v(comp + (i - 1) * ld); });
      if (storageWord > 0 && ADS2.FEATUR(storageWord) == 2 && ads3 > 0 && ADS3.words(ads3) > 0) {
        // MNXADD: the nodal copy extends the range.
        const std::int64_t ldn = std::max<std::int32_t>(ADS3.rowLengths(ads3), 1);
        View<double> all(WORK.RWORK, 1, WORK.nRWORK);
        for (std::int64_t i = n1; i <= n2; ++i)
          r.add(all(ADS3.words(ads3) + (i - 1) * ldn + comp - 1));
      }
      return r;
    };
    pair(33, elementRange(item::DAMAGE, 1, 8, 2));
    if (rowLength0(item::HRDREC) >= 2) {
      pair(47, elementRange(item::HRDREC, 1, 0, 0));
      pair(49, elementRange(item::HRDREC, 2, 0, 0));
    }
    if (rowLength0(item::ELMROT) >= 1)
      pair(57, range(e1, e2, [&](std::int64_t e) {
             return ritem(item::ELMROT)(1 + (e - 1) * rowLength1(item::ELMROT));
           }));
    // Element loop: user update and area.
    View<double> D59 = ritem(item::NODDTM), RATE = ritem(item::EPSRAT);
    const bool hasD59 = itemStart(item::NODDTM) > 0;
    if (hasD59)
      for (std::int32_t i = n1; i <= n2; ++i) NODTMP(i) -= D59(i);
    double area = 0.0, rateSum = 0.0, rateMax = 0.0;
    const bool thickness = GETP.IGEOTP == 4 && ADS2.FEATUR(1) == 1;
    for (std::int32_t e = e1; e <= e2; ++e) {
      USRSTV(e, e1, j, 1, num);
      double XY[8], a = 0.0;
      for (int k = 0; k < 4; ++k) {
        const std::int64_t n = ELMCON(4 * std::int64_t(e - 1) + k + 1);
        XY[2 * k] = RZ(2 * n - 1);
        XY[2 * k + 1] = RZ(2 * n);
      }
      TRIGEO(XY, a, GETP.IGEOTP);
      if (thickness) {
        const std::int64_t pos = 3 + 8 * ADS2.FEATUR(2) + 4 * ADS2.FEATUR(3) + 4 * ADS2.FEATUR(4);
        a *= std::exp(ritem(item::ELMRES)(pos + (e - 1) * rowLength1(item::ELMRES)));
      }
      area += a;
      if (type == 1) {
        rateSum += RATE(e) * a;
        rateMax = std::max(rateMax, RATE(e));
      }
    }
    put(21, area);
    if (hasD59)
      for (std::int32_t i = n1; i <= n2; ++i) NODTMP(i) += D59(i);
    double rateMean = 0.0;
    if (type == 1 && rateSum != 0.0) rateMean = rateSum / area;
    if (rowLength0(item::ELMUSV) >= 2) {
      pair(29, elementRange(item::ELMUSV, 1, 0, 0));
      pair(31, elementRange(item::ELMUSV, 2, 0, 0));
    }
    if (RUNLIM.ICNOBJ() == j || RUNLIM.ICNOBJ() == 0) {
      USRK.ERTAVG = rateMean;
      USRK.ERTMAX = rateMax;
    }
    // 8. Element state.
    if (objWord(OBJTBL, j, kObjPorous) == 1)
      pair(13, elementRange(item::RELDEN, 1, 0, 0));
    else
      put(13, 1.0), put(14, 1.0);
    if (type == 1 || type > 2) pair(15, elementRange(item::EFEPS, 1, 9, 1));
    if (type != 0) {
      pair(17, elementRange(item::EPSRAT, 1, 0, 0));
      pair(19, elementRange(item::EFSTRS, 1, 0, 0));
      if (type == 1) {
        // DEFANG: the angle of the zone that deforms faster than the threshold.
        const double threshold = std::max(0.2 * rateMax, OBJREC(3 + (j - 1) * ldo));
        double xmin = 1000.0, xmax = -1000.0, ymin = 1000.0, ymax = -1000.0;
        for (std::int32_t e = e1; e <= e2; ++e) {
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
        put(59, xmax == xmin ? 0.0 : std::atan((ymax - ymin) / (xmax - xmin)) * 57.29577951308232);
      }
      // STSMNX: mean and principal stresses over the stress rows.
      {
        const bool perPoint = ADS2.FEATUR(10) == 3;
        View<double> S = ritem(item::ELMSTS);
        const std::int64_t ld = rowLength1(item::ELMSTS);
        const std::int64_t lo = perPoint ? 4 * std::int64_t(e1 - 1) + 1 : e1,
                           hi = perPoint ? 4 * std::int64_t(e2) : e2;
        double mmin = 1.0e7, mmax = -1.0e7, pmin = 1.0e7, pmax = -1.0e7;
        for (std::int64_t r = lo; r <= hi; ++r) {
          double s[6] = {0, 0, 0, 0, 0, 0};
          for (int k = 0; k < c && k < ld; ++k) s[k] = S(k + 1 + (r - 1) * ld);
          const double mean = (s[0] + s[1] + s[2]) * double(1.0f / 3.0f);
          double lo2 = 0.0, hi2 = 0.0;
          principal(s, GETP.IGEOTP == 3, lo2, hi2);
          mmin = std::min(mmin, mean), mmax = std::max(mmax, mean), pmin = std::min(pmin, lo2),
          pmax = std::max(pmax, hi2);
        }
        put(60, mmin), put(61, mmax), put(62, pmin), put(63, pmax);
      }
      const bool full = GETP.IGEOTP == 3;
      auto components = [&](int first, item::RealItem k, std::int64_t offset, const int* outOfPlane,
                            int nOut, int storage, int ads3) {
        for (int comp = 1; comp <= 6; ++comp) {
          const int p = first + 2 * (comp - 1);
          const bool extra = std::find(outOfPlane, outOfPlane + nOut, comp) != outOfPlane + nOut;
          if ((extra && !full) || offset + comp > rowLength1(k)) {
            put(p, 0.0), put(p + 1, 0.0);
            continue;
          }
          pair(p, elementRange(k, static_cast<int>(offset) + comp, storage, ads3));
        }
      };
      const int extra31[3] = {3, 5, 6}, extra30[2] = {5, 6};
      components(64, item::ELMSRC, 0, extra31, 3, 0, 0);
      int on = 0;
      for (int w = 1; w <= 4; ++w) on += ADS2.FEATUR(w) == 1;
      components(76, item::ELMRES, std::int64_t(c) * on, extra31, 3, 0, 0);
      components(88, item::ELMSTS, 0, extra30, 2, 10, 3);
    }
    USRK.EFEMAX = std::max(USRK.EFEMAX, hget(base + 16));
  }
}

}  // namespace kal
