#include "fem2d/thermal/mushy_zone.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "fem2d/common/control_blocks.h"
#include "fem2d/common/object_table.h"
#include "fem2d/common/solidification_blocks.h"
#include "fem2d/phases/zone_codes.h"

namespace kal {

namespace {

// Running element sums of one corner scan.
struct Sums {
  double St = 0.0, Sd = 0.0, Sx = 0.0;
};

// The zone limits of one pair at node n: R and S (widened for a pure material); false when
// the pair does not count (no latent heat, or in the source-based method no increment of
// its phase in element e).
bool pairSetup(const SolidScanArgs& a, std::int32_t i, std::int32_t j, View<double> rec,
               std::int32_t n, std::int32_t e, const Sums& s, double& S, double& R) {
  double Lh = 0.0;
  const double Xn = n <= a.X.extent() ? a.X(n) : 0.0;
  TRNLAT(a.T(n), Xn, a.TRNREC, i, j, a.TABDAT, a.TABDIR, Lh);
  if (Lh == 0.0) TRNLAT(s.St, s.Sx, a.TRNREC, i, j, a.TABDAT, a.TABDIR, Lh);
  if (Lh == 0.0) return false;
  SOLID.SLDLHT = Lh;
  SOLID.SLDDIR = Lh < 0.0 ? 2 : 1;
  if (MODEPR.LHMODE == 1 && !(a.DFRAC(nearestWord(rec(kPairPhase)), e) > 0.0)) return false;
  pairTemperatures(a, rec, S, R);
  SOLID.TLIQ = std::max(S, R), SOLID.TSOL = std::min(S, R);
  if (std::fabs(R - S) < double(1.0e-10f)) {
    double w = SOLID.AMZRNG > 0.0 ? SOLID.AMZRNG : 4.0;
    if (SOLID.SLDDIR == 1) w = -w;
    R += 0.5 * w, S -= 0.5 * w;
    if (SOLID.AMZRNG == 0.0) SOLID.AMZRNG = std::fabs(w);
  }
  return true;
}

// Calls fn(k, e, c, n, sums) for every processed corner of the scanned elements; fn
// returns true to end the scan. `onlyCorner4` is the corner gate.
template <class Fn>
bool scanCorners(const SolidScanArgs& a, bool onlyCorner4, Fn fn) {
  for (std::int32_t k = 1; k <= a.NUMOBJ; ++k) {
    if (a.object >= 1 && k != a.object) continue;
    const std::int32_t e0 = objWord(a.OBJTBL, k, kObjFirstElem);
    const std::int32_t e1 = objWord(a.OBJTBL, k, kObjLastElem);
    if (objWord(a.OBJTBL, k, kObjPhase) != 1 || (e0 == 0 && e1 == 0)) continue;
    for (std::int32_t e = e0; e <= e1; ++e) {
      if (a.element >= 1 && e != a.element) continue;
      Sums s;
      for (int c = 1; c <= 4; ++c) {
        const std::int32_t n = a.ELMCON(4 * std::int64_t(e - 1) + c);
        s.St += 0.25 * a.T(n), s.Sd += 0.25 * a.DT(n);
        s.Sx += 0.25 * (n <= a.X.extent() ? a.X(n) : 0.0);
        if (onlyCorner4 && c != 4) continue;
        if (fn(k, e, c, n, s)) return true;
      }
      if (a.element >= 1) return false;
    }
  }
  return false;
}

void flagCorners(const SolidScanArgs& a, std::int32_t e, View<std::int32_t> SLFLAG) {
  for (int c = 1; c <= 4; ++c) {
    const std::int32_t n = a.ELMCON(4 * std::int64_t(e - 1) + c);
    if (SLFLAG(n) == 0) SLFLAG(n) = 1;
  }
}

// A move that starts and ends inside the mushy zone releases latent heat as well (for a
// pure material the whole jump lies inside the widened zone): it is flagged like a zone
// change, or its latent heat would be lost.
bool staysMushy(double T, double dT, bool adjusted, double lo, double hi) {
  double upper = hi, lower = lo;
  if (!adjusted) mushyLimits(upper, lower);
  return dT != 0.0 && zoneOf(T, lower, upper) == Zone::Mushy &&
         zoneOf(T + dT, lower, upper) == Zone::Mushy;
}

// The latent-heat mushy-zone adjustment of LTNENT for a pair of object k.
bool entryAdjustment(std::int32_t k) {
  bool zeroAfter = false;
  if (SOLID.option(2) != 1) return zeroAfter;
  SOLID.AMZADJ = std::fabs(SOLID.AMZADJ);
  if (MODEPR.LHMODE == 1 && SOLID.option(7) == 1) {
    zeroAfter = SOLID.AMZADJ <= 0.0;
    const std::int32_t dir = SOLID.OBJDIR[k - 1], dr2 = SOLID.OBJDR2[k - 1];
    const std::int32_t wanted = SOLID.option(8) == 1 ? dr2 : 3 - dr2;
    if (SOLID.AMZADJ <= 0.0 && (dir != 3 || SOLID.SLDDIR == wanted)) SOLID.AMZADJ = 0.5;
  }
  if (SOLID.SLDDIR == 1) SOLID.AMZADJ = -SOLID.AMZADJ;
  return zeroAfter;
}

}  // namespace

std::int32_t LTNSRC(const SolidScanArgs& a, View<std::int32_t> SLFLAG, double f) {
  for (std::int64_t n = 1; n <= SLFLAG.extent(); ++n) SLFLAG(n) = 0;
  std::int32_t result = 0;
  const std::int32_t sph = MODEPR.SPHOPT;
  SolidScanArgs b = a;  // increments scaled by the factor
  std::vector<double> scaled(static_cast<std::size_t>(a.DT.extent()));
  for (std::int64_t n = 1; n <= a.DT.extent(); ++n) scaled[n - 1] = f * a.DT(n);
  b.DT = View<double>(scaled.data(), 1, a.DT.extent());
  scanCorners(b, sph == 1, [&](std::int32_t, std::int32_t e, int c, std::int32_t n, const Sums& s) {
    forEachSolidLiquidPair(b, b.ELMMAT(e), [&](std::int32_t i, std::int32_t j, View<double> rec) {
      double S = 0.0, R = 0.0;
      if (!pairSetup(b, i, j, rec, n, e, s, S, R)) return;
      if (SOLID.option(4) == 1 && SOLID.AMZADJ != 0.0)
        SOLID.AMZADJ = SOLID.SLDDIR == 1 ? -std::fabs(SOLID.AMZADJ) : std::fabs(SOLID.AMZADJ);
      const bool adjusted = SOLID.option(5) == 1;
      const double lo = S - SOLID.AMZADJ, hi = R + SOLID.AMZADJ;
      auto test = [&](double T, double dT) {
        const std::int32_t code =
            adjusted ? ZCHGL(T, dT, 0.0, 0, lo, hi, SOLID.SLDDIR) : ZCHGB(T, dT, 0.0, 0);
        return code != 0 || staysMushy(T, dT, adjusted, lo, hi) ? 1 : 0;
      };
      std::int32_t code = 0;
      if (sph != 1) {
        code = test(b.T(n), b.DT(n));
        if (SLFLAG(n) == 0) SLFLAG(n) = code;
      }
      if (c == 4 && sph != 2) {
        code = test(s.St, s.Sd);
        const bool whole = sph == 1 || SOLID.option(6) == (adjusted ? 0 : 1);
        if (code == 1 && whole) flagCorners(b, e, SLFLAG);
        if (code == 0) code = SLFLAG(n);
      }
      if (code != 0) result = 1;
    });
    return false;
  });
  return result;
}

std::int32_t LTNENT(const SolidScanArgs& a) {
  const std::int32_t opt3 = SOLID.option(3);
  const bool found = scanCorners(
      a, opt3 == 1, [&](std::int32_t k, std::int32_t e, int c, std::int32_t n, const Sums& s) {
        bool back = false;
        forEachSolidLiquidPair(
            a, a.ELMMAT(e), [&](std::int32_t i, std::int32_t j, View<double> rec) {
              double S = 0.0, R = 0.0;
              if (back || !pairSetup(a, i, j, rec, n, e, s, S, R)) return;
              const bool zeroAfter = entryAdjustment(k);
              const double adj = SOLID.AMZADJ;
              std::int32_t code = 0;
              if (opt3 == 2) {
                if (c == 4) code = TZNTRN(s.St, s.Sd, 0.0, 0, S - adj, R + adj, SOLID.SLDDIR);
              } else if (opt3 == 1) {
                if (c == 4) code = TZNTR2(s.St, s.Sd, 0.0, 0, S, R, adj, SOLID.SLDDIR);
              } else {
                code = TZNTR2(a.T(n), a.DT(n), 0.0, 0, S, R, adj, SOLID.SLDDIR);
                if (c == 4 && code != -1)
                  code = TZNTR2(s.St, s.Sd, 0.0, 0, S, R, adj, SOLID.SLDDIR);
              }
              if (zeroAfter) SOLID.AMZADJ = 0.0;
              if (code == -1 || code == -2) back = true;
            });
        return back;
      });
  return found ? 1 : 0;
}

}  // namespace kal
