/*
 * Moves boundary data between time tables, nodal arrays and die records around the velocity and
 * temperature solutions. MBCTAB and TBCTAB look up each node's table at the clock chosen by
 * tableTime and store the value by the node's kind code. After a velocity solution DIELOD copies
 * the reference-node reactions to the die records, adding the trapped-gas forces that GASLOD left
 * in GASBLK. TMPNRM gives the temperature loop its measure of change.
 */
#include "fem2d/boundary/step_helpers.h"

#include <cmath>

#include "fem2d/boundary/boundary_time.h"
#include "fem2d/boundary/trapped_gas.h"
#include "fem2d/common/blocks.h"
#include "fem2d/common/die_words.h"
#include "fem2d/common/object_table.h"
#include "fem2d/common/table_helpers.h"
#include "fem2d/element/object_table.h"

namespace kal {

namespace {

constexpr double kTwoPi = 2.0 * 3.1415926535898;

// Time argument of the time tables: TIMNOW, or the second clock when tables follow it.
double tableTime() { return ADS2.ILOCTM == 1 ? ADS2.TLOCAL : ADS2.TIMNOW; }

// Value of table v at x into y; false (y untouched) when the table holds no pair.
bool tableValueIfAny(View<double> TABDAT, View<std::int32_t> TABDIR, std::int32_t v, double x,
                     double& y) {
  // The length counts single words and a pair takes two, so a length of 0 or 1 holds no pair and
  // the caller's value stays.
  if (tableLength(TABDIR, v) / 2 < 1) return false;
  y = tableValue(TABDAT, TABDIR, v, x);
  return true;
}

}  // namespace

void NCNZRO(View<double> values, View<std::int32_t> NODCOD, std::int32_t numnp) {
  for (std::int32_t n = 1; n <= numnp; ++n) {
    if (NODCOD(1, n) >= 0 && NODCOD(2, n) >= 0) {
      values(1, n) = 0.0;
      values(2, n) = 0.0;
    }
  }
}

void DIELOD(View<double> BNDRY, View<double> /*refVelocities*/, View<double> refForces,
            View<double> /*refValues*/, std::int32_t NDOF, std::int32_t gasCount) {
  const double f = (GETP.IGEOTP == 1 || GETP.IGEOTP == 3) ? kTwoPi : 1.0;
  const std::int32_t numbdy = RSCE.NUMBDY();
  // Reference-node values lie in groups of NDOF + 1: with NDOF = 2 record 1 reads entries 1 to 3
  // and record 2 entries 4 to 6.
  const std::int64_t group = static_cast<std::int64_t>(NDOF) + 1;
  for (std::int32_t k = 1; k <= numbdy; ++k) {
    auto T = [&](int j) { return refForces(group * (k - 1) + j); };
    BNDRY(dw::loadX, k) = f * T(1);
    BNDRY(dw::loadY, k) = f * T(2);
    BNDRY(dw::rotValue, k) = T(3);
  }
  // The gas share is added after the loop above has assigned words 23 and 24, so repeated calls do
  // not pile it up. GASLOD must have filled the forces before.
  if (gasCount <= 0) return;
  View<double> gas = gasForces(numbdy);
  for (std::int32_t k = 1; k <= numbdy; ++k) {
    BNDRY(dw::loadX, k) += f * gas(1, k);
    BNDRY(dw::loadY, k) += f * gas(2, k);
  }
}

void TMPNRM(View<double> T, View<double> X, View<double> dT, View<std::int32_t> index, double& norm,
            double& change, std::int32_t n) {
  double sum = 0.0, diff = 0.0;
  for (std::int32_t i = 1; i <= n; ++i) {
    const double a = T(i) + dT(i);
    sum += a * a;
    if (index(i) != 0) {
      const double d = T(i) - X(index(i));
      diff += d * d;
    }
  }
  norm = std::sqrt(sum);
  change = std::sqrt(diff);
  // Below the threshold the change stays absolute, which avoids dividing by a norm near zero.
  if (norm >= double(1.0e-5f)) change /= norm;
}

void MBCTAB(View<double> NODBCV, View<double> URZ, View<double> prescribedForces,
            View<double> item18, View<double> TABDAT, View<std::int32_t> tableNo,
            View<std::int32_t> NODCOD, View<std::int32_t> TABDIR, View<std::int32_t> OBJTBL,
            std::int32_t nobj) {
  const double t = tableTime();
  for (std::int32_t o = 1; o <= nobj; ++o) {
    const std::int32_t type = objWord(OBJTBL, o, kObjType);
    if (type == 0) continue;
    for (std::int32_t n = objWord(OBJTBL, o, kObjFirstNode); n <= objWord(OBJTBL, o, kObjLastNode);
         ++n) {
      for (int d = 1; d <= 2; ++d) {
        const std::int32_t v = tableNo(d, n);
        double y = 0.0;
        if (v <= 0 || !tableValueIfAny(TABDAT, TABDIR, v, t, y)) continue;
        switch (NODCOD(d, n)) {
          case 0: NODBCV(d, n) = y; break;
          case 1:
            if (type == 1)
              URZ(d, n) = y;
            else if (type == 2)
              prescribedForces(d, n) = y;
            break;
          // Both directions write the same word, so when both have kind 2 and a usable table, the
          // value of direction 2 remains.
          case 2: item18(2, n) = y; break;
          default: break;
        }
      }
    }
  }
}

void TBCTAB(View<double> T, View<double> P, View<double> Q, View<double> TABDAT, View<double> S,
            View<std::int32_t> tableNo, View<std::int32_t> kinds, View<std::int32_t> TABDIR,
            View<std::int32_t> OBJTBL, std::int32_t nobj, double dt) {
  const double base = tableTime();
  // BCTIME gets the start time and dt before the loop, so the kind 1 increments below are measured
  // from T as it leaves it.
  BCTIME(T, OBJTBL, base, dt);
  const double t = base + dt;
  for (std::int32_t o = 1; o <= nobj; ++o) {
    if (objWord(OBJTBL, o, kObjThermal) == 0) continue;
    const std::int32_t first = objWord(OBJTBL, o, kObjFirstNode);
    const std::int32_t last = objWord(OBJTBL, o, kObjLastNode);
    if (first == last) continue;
    for (std::int32_t n = first; n <= last; ++n) {
      const std::int32_t v = tableNo(n);
      double y = 0.0;
      const bool table = v >= 1 && tableValueIfAny(TABDAT, TABDIR, v, t, y);
      switch (kinds(n)) {
        case 0:
          if (table) P(n) = y;
          break;
        // Assigned even without a table, so an increment of an earlier step cannot persist. With
        // T(n) = 200 and a table value of 250, S(n) becomes 50.
        case 1: S(n) = table ? y - T(n) : 0.0; break;
        case 3:
          if (table) Q(n) = y;
          break;
        default: break;
      }
    }
  }
}

}  // namespace kal
