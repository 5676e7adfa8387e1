// Line search of the Newton-Raphson iteration.
#include "fem2d/iteration/line_search.h"

#include <cmath>
#include <vector>

#include "fem2d/common/blocks.h"
#include "fem2d/common/items.h"
#include "fem2d/iteration/assembly.h"
#include "lib2d/format.h"

namespace kal {

namespace {

constexpr double kSmallest = 0.015625;       // 1/64
constexpr double kNearRatio = double(0.9f);  // factor of 0.9 x RR(1)
constexpr double kFull = 0.9;                // bound on ACOEF
constexpr double kChanged = double(0.001f);  // coefficient-change test

// The search state: velocities, correction, norms and the halving and doubling counts.
struct Search {
  View<double> u, d;
  std::int64_t n;
  ResidualList& RR;
  double& ACOEF;
  std::int32_t debug;
  const ResidualNorm& evaluate;
  int k = 2;   // index of the current state in RR
  int m = 0;   // halvings so far
  int nd = 0;  // doublings so far

  void shift(double f) {
    for (std::int64_t i = 1; i <= n; ++i) u(i) += f * d(i);
  }
  void trial() {
    RR(k + 1) = evaluate();
    ++k;
  }
  void list() const {
    if (debug == 10)
      writeFmt(IOUT, "1240(3X,'ACOEF,RR(1),RC  = ',F7.5,2E15.8)", {ACOEF, RR(1), RR(k)});
  }
  void halve() {
    ++m;
    ACOEF /= 2.0;
    shift(-std::ldexp(1.0, -m));
    trial();
  }
  void undoHalving() {
    shift(std::ldexp(1.0, -m));
    --m;
    ACOEF *= 2.0;
    --k;
  }
  void doubling() {
    ++nd;
    ACOEF *= 2.0;
    shift(std::ldexp(1.0, nd - 1));
    trial();
  }
  void undoDoubling() {
    shift(-std::ldexp(1.0, nd - 1));
    --nd;
    ACOEF /= 2.0;
    --k;
  }
  // The single halving of the decrease case: kept only when it lowers the norm below RR(2).
  void tryHalving() {
    halve();
    if (debug == 10)
      writeFmt(IOUT, "1340(3X,'ACOEF,RR(2),RR(3)  =  ',F7.5,2E15.8)", {ACOEF, RR(2), RR(3)});
    if (RR(k) < RR(2)) return;
    undoHalving();
    if (debug == 10) writeFmt(IOUT, "3340(3X,'ACOEF  =  ',F7.5)", {ACOEF});
  }
};

}  // namespace

void LINSRC(View<double> u, View<double> d, ResidualList& RR, double& ACOEF, std::int64_t n,
            std::int32_t& status, std::int32_t debug, const ResidualNorm& evaluate) {
  Search s{u, d, n, RR, ACOEF, debug, evaluate};
  const double a0 = ACOEF;
  s.list();

  if (RR(2) >= RR(1)) {
    // No decrease: halve while the norm stays above the accepted one (an equal norm at
    // entry starts the halving too).
    while ((s.k == 2 ? RR(2) >= RR(1) : RR(s.k) > RR(1)) && ACOEF > kSmallest) {
      s.halve();
      s.list();
    }
    if (RR(s.k) <= RR(1) && ACOEF > kSmallest && RR(s.k) >= kNearRatio * RR(1)) {
      s.halve();
      s.list();
      if (!(RR(s.k) < RR(s.k - 1))) s.undoHalving();
    }
  } else {
    const double q = RR(2) / RR(1);
    if (ACOEF >= kFull) {
      if (q >= 0.75) s.tryHalving();
    } else {
      for (;;) {
        s.doubling();
        s.list();
        if (RR(s.k) > RR(s.k - 1)) {
          s.undoDoubling();
          break;
        }
        if (ACOEF >= kFull) break;
      }
      if (s.k == 2 && RR(2) >= kNearRatio * RR(1)) s.tryHalving();
    }
  }

  if (ACOEF <= kSmallest && RR(s.k) > RR(1)) {
    status = -1;
  } else if (std::abs(ACOEF - a0) > kChanged) {
    status = 0;
  } else {
    RR(1) = RR(s.k);
  }
}

double LSEVAL(StepArrays& A, View<double> R, const MatrixStore& SKYMAT, std::int32_t NDOF) {
  ITRASM(A, R, SKYMAT, 1, 1, NDOF);
  const View<std::int32_t> EQNNUM = iitem(item::EQNNUM);
  const std::int64_t NVTOT = static_cast<std::int64_t>(NDOF) * RSCE.NUMNP() +
                             static_cast<std::int64_t>(NDOF + 1) * RSCE.NUMBDY();
  double sum = 0.0;
  for (std::int64_t i = 1; i <= NVTOT; ++i) {
    const std::int32_t e = EQNNUM(i);
    if (e > 0) sum += R(e) * R(e);
  }
  return std::sqrt(sum);
}

void LSRNGE(View<double> u, View<double> d, std::int64_t n, double rangeEnd,
            const ResidualNorm& evaluate) {
  writeFmt(IOUT, "4090(' RANGE  O TO ',F10.7,/)", {rangeEnd});
  // Point j lies at u0 + c_j d, u0 = u - d the velocities before the correction.
  const std::vector<double> saved(u.data(), u.data() + n);
  for (int j = 1; j <= 9; ++j) {
    const double c = rangeEnd * static_cast<double>(j - 1) / 8.0;
    for (std::int64_t i = 1; i <= n; ++i) u(i) = (saved[i - 1] - d(i)) + c * d(i);
    const double norm = evaluate();
    writeFmt(IOUT, "1500(5X,I5,E20.10)", {j, norm});
  }
  for (std::int64_t i = 1; i <= n; ++i) u(i) = saved[i - 1];
}

}  // namespace kal
