/*
 * Computes the heat that a current or an induced field produces inside the objects and adds it to
 * the nodal heats. ELPOWR gathers the element heats from elementHeat in an array of its own,
 * because the scale factor depends on their sum. PWRDAT then supplies the wanted power from
 * POWER.DAT, and the same factor is applied to the nodal heats and to the sums recorded per
 * object. The power table is kept between calls until resetPowerTable drops it.
 */
#include "fem2d/electrical/joule_heat.h"

#include <cmath>
#include <string>
#include <vector>

#include "fem2d/common/blocks.h"
#include "fem2d/common/die_words.h"
#include "fem2d/common/object_record.h"
#include "fem2d/common/object_table.h"
#include "fem2d/common/run_stop.h"
#include "fem2d/common/table_helpers.h"
#include "fem2d/element/jacobian.h"
#include "fem2d/material/blocks.h"
#include "fem2d/material/em_properties.h"
#include "lib2d/format.h"
#include "lib2d/freeread.h"
#include "lib2d/units.h"

namespace kal {

namespace {

constexpr double kGauss = 0.57735026918963;
constexpr double kEnglishRate = 9.47867298578199e-07;  // 1 / 1055000
constexpr double kPi = 3.1415926535898;
// Single-precision thresholds and the divisor of the axisymmetric scaling.
constexpr double kTotalFloor = static_cast<double>(1.0e-11f);
constexpr double kTargetFloor = static_cast<double>(1.0e-9f);
constexpr double kPiScale = static_cast<double>(3.14159f);
constexpr int kPowerUnit = 51;
constexpr int kMaxPowerPoints = 100;

// The state outlives a call, so the search for a missing file is not repeated: -1 makes PWRDAT
// return 0 until resetPowerTable is called.
struct PowerTable {
  int state = 0;  // 0 not read, 1 read, -1 no file
  std::vector<double> pairs;
};
PowerTable& powerTable() {
  static PowerTable t;
  return t;
}

// This must not return, since readPowerTable goes on after each call as if the value read were
// good.
[[noreturn]] void powerFileStop(const std::string& why) {
  int status = 0;
  OPNFIL(0, kPowerUnit, "POWER.DAT", "KEEP", status);
  writeLine(IOUT, " *** ERROR: POWER.DAT " + why);
  stopOnError(kStopInvalidValue);
}

void readPowerTable(PowerTable& T) {
  int status = 0;
  OPNFIL(10, kPowerUnit, "POWER.DAT", "OLD", status);
  if (status != 0) {
    OPNFIL(0, kPowerUnit, "POWER.DAT", "KEEP", status);
    T.state = -1;
    return;
  }
  int n = 0;
  if (readFree(kPowerUnit, {n}) != ReadStatus::Ok) powerFileStop("has no readable point count");
  if (n < 1 || n > kMaxPowerPoints)
    powerFileStop("holds " + std::to_string(n) + " points; 1 to 100 are allowed");
  // n is within 1 to 100 here. Point i fills elements 2i and 2i + 1, so the third point goes to 4
  // and 5. The state becomes 1 only after the last point.
  T.pairs.assign(std::size_t(2 * n), 0.0);
  for (int i = 0; i < n; ++i) {
    double t = 0.0, p = 0.0;
    if (readFree(kPowerUnit, {t, p}) != ReadStatus::Ok || !std::isfinite(t) || !std::isfinite(p))
      powerFileStop("point " + std::to_string(i + 1) + " is not a pair of numbers");
    T.pairs[std::size_t(2 * i)] = t;
    T.pairs[std::size_t(2 * i + 1)] = p;
  }
  OPNFIL(0, kPowerUnit, "POWER.DAT", "KEEP", status);
  T.state = 1;
}

bool heatedObject(const JouleHeatArgs& a, std::int32_t k) {
  if (objWord(a.OBJTBL, k, kObjState) == 0) return false;
  // Objects with a nonzero heating source word and coils produce no heat here. An object number
  // beyond the end of INDFLG is taken as not being a coil.
  if (a.OBJREC(orec::heatingSource + a.OBJREC.ld() * (k - 1)) != 0.0) return false;
  if (k <= a.INDFLG.extent() && a.INDFLG(k) == 1) return false;
  const std::int32_t e1 = objWord(a.OBJTBL, k, kObjFirstElem);
  return objWord(a.OBJTBL, k, kObjThermal) != 0 && e1 != 0 &&
         objWord(a.OBJTBL, k, kObjLastElem) >= e1;
}

// The nodal heats h of element e of object k (heat density from its field and resistivity).
bool elementHeat(const JouleHeatArgs& a, std::int32_t e, std::int32_t k, double F, double A,
                 double U, std::int32_t* nodes, double* h) {
  double XY[8], phi[4], T = 0.0, X3 = 0.0;
  for (int i = 0; i < 4; ++i) {
    const std::int32_t n = a.ELMCON(4 * std::int64_t(e - 1) + i + 1);
    nodes[i] = n;
    XY[2 * i] = a.RZ(2 * std::int64_t(n) - 1);
    XY[2 * i + 1] = a.RZ(2 * std::int64_t(n));
    phi[i] = a.NODPOT(n);
    // The material is evaluated once per element, at the mean of the four nodal values. Nodes
    // beyond the end of CBCONC count as 0.
    T += 0.25 * a.NODTMP(n);
    if (n <= a.CBCONC.extent()) X3 += 0.25 * a.CBCONC(n);
  }
  EmState s;
  s.temperature = T;
  s.state = e <= a.STATE.extent() ? a.STATE(e) : 0.0;
  s.carbon = X3;
  std::int32_t remembered = 0;
  EMPROP(s, a.MATREC, remembered, a.ELMMAT(e), a.TABDAT, a.TABDIR, fractionRow(a.VFRACT, e));
  const double r = EMPRW.RESIST;
  // On false, h has not been set, so the caller must skip the element. A negative resistivity goes
  // on with E = 0 and adds no heat.
  if (r == 0.0) return false;
  double N[4], D[8], DXJ = 0.0, E = 0.0;
  JACQ4(XY, 0.0, 0.0, e, a.IGEOTP, N, D, DXJ, k);
  if (r > 0.0) {
    // For kind 1 the nodal values are a potential and the field is its gradient; for the others
    // they are the field itself, interpolated to the element centre.
    if (a.IHEATK == 1) {
      double gx = 0.0, gy = 0.0;
      for (int i = 0; i < 4; ++i) gx += D[2 * i] * phi[i], gy += D[2 * i + 1] * phi[i];
      E = std::sqrt(gx * gx + gy * gy);
    } else {
      for (int i = 0; i < 4; ++i) E += N[i] * phi[i];
    }
  }
  double q = E * E * F * A / r * U;
  // Dual frequencies: the density from the moduli of the passes (mode 2 keeps the field's).
  if ((a.IHEATK == 2 || a.IHEATK == 3) && a.NFRQD > 1 && a.DUALMD != 2) {
    // The squares of the passes are summed, not the moduli. With DUALMD 1, weights 0.6 and 0.4 and
    // moduli 2 and 3 give 0.6 * 4 + 0.4 * 9 = 6. ZELFRQ holds NUMNP values per pass, so with 100
    // nodes, node 7 of pass 2 is element 107.
    double E2 = 0.0;
    for (std::int32_t p = 1; p <= a.NFRQ; ++p) {
      double v = 0.0;
      for (int i = 0; i < 4; ++i) v += N[i] * a.ZELFRQ(std::int64_t(p - 1) * a.NUMNP + nodes[i]);
      if (r > 0.0) E2 += (a.DUALMD == 1 ? a.FRQW(p) : 1.0) * v * v;
    }
    q = E2 * F * A / r * U;
  }
  for (int i = 0; i < 4; ++i) h[i] = 0.0;
  // q is constant over the element and must be complete by now, because JACQ4 overwrites the
  // centre values in N and D at each of the four Gauss points.
  for (double s1 : {-kGauss, kGauss})
    for (double t1 : {-kGauss, kGauss}) {
      JACQ4(XY, s1, t1, e, a.IGEOTP, N, D, DXJ, k);
      for (int i = 0; i < 4; ++i) h[i] += N[i] * q * DXJ;
    }
  return true;
}

}  // namespace

void resetPowerTable() { powerTable() = PowerTable(); }

double PWRDAT(double t) {
  PowerTable& T = powerTable();
  if (T.state == -1) return 0.0;
  if (T.state == 0) readPowerTable(T);
  if (T.state != 1) return 0.0;
  const std::int32_t n = std::int32_t(T.pairs.size() / 2);
  // A single point means constant power at all times.
  if (n == 1) return T.pairs[1];
  double y = 0.0;
  TABINT(y, t, T.pairs.data(), n);
  return y;
}

void ELPOWR(const JouleHeatArgs& a) {
  const double F = a.PWRSCL == 0.0 ? 1000.0 : a.PWRSCL;
  const double U = a.IUNIT == 2 ? kEnglishRate : 1.0;
  // The mean square of a sine over time is half its squared peak, hence 0.5 for alternating
  // fields.
  const double A = a.FREQCY != 0.0 || a.IHEATK == 2 || a.IHEATK == 3 ? 0.5 : 1.0;
  // Indexed by node number, so element 0 stays unused.
  std::vector<double> scratch(std::size_t(a.NUMNP) + 1, 0.0);
  for (std::int32_t k = 1; k <= a.NUMOBJ; ++k) {
    if (!heatedObject(a, k)) continue;
    for (std::int32_t e = objWord(a.OBJTBL, k, kObjFirstElem);
         e <= objWord(a.OBJTBL, k, kObjLastElem); ++e) {
      std::int32_t nodes[4];
      double h[4];
      if (!elementHeat(a, e, k, F, A, U, nodes, h)) continue;
      for (int i = 0; i < 4; ++i) scratch[std::size_t(nodes[i])] += h[i];
    }
  }
  double S = 0.0;
  for (std::int32_t n = 1; n <= a.NUMNP; ++n) S += scratch[std::size_t(n)];
  const bool axi = a.IGEOTP == 1 || a.IGEOTP == 3;
  // With F = 1000, 1 kW is S = 1e6 and P = 1. In English units the same power is S = 0.947867,
  // which prints as 0.947867 Btu/s and, times 1055000 instead of 1e6, as 1 kW. The loss is printed
  // before scaling.
  const double P = S / F / 1000.0, shown = axi ? 2.0 * kPi * P : P;
  if (a.IUNIT == 1)
    writeFmt(IOUT, "(/,' TOTAL AMOUNT POWER LOSS IS = ',E12.5,' kW',/)", {shown});
  else
    writeFmt(IOUT, "(/,' TOTAL AMOUNT POWER LOSS IS = ',E12.5,' Btu/s',' (',E12.5,' kW)',/)",
             {shown * 1.0e6, shown * 1055000.0});
  const double target = PWRDAT(a.TIMNOW);
  double scale = 1.0;
  // Without a target, or with almost no heat to scale, the factor stays 1. In the axisymmetric
  // case the target is for the full circumference: S = 100 and a target of 628.318 give 6.28318 *
  // 0.5 / 3.14159 = 1.
  if (std::fabs(S) > kTotalFloor && target > kTargetFloor) {
    scale = target / S;
    if (axi) scale = scale * 0.5 / kPiScale;
    writeFree(IOUT, {"Scaling Factor : ", scale});
  }
  // Heat that was already in NODHGN is not scaled.
  for (std::int32_t n = 1; n <= a.NUMNP; ++n) a.NODHGN(n) += scratch[std::size_t(n)] * scale;
  for (std::int32_t k = 1; k <= a.NUMOBJ; ++k) {
    if (objWord(a.OBJTBL, k, kObjState) == 0) continue;
    if (k <= a.INDFLG.extent() && a.INDFLG(k) != 0) continue;
    double q = 0.0;
    for (std::int32_t n = objWord(a.OBJTBL, k, kObjFirstNode);
         n >= 1 && n <= objWord(a.OBJTBL, k, kObjLastNode) && n <= a.NUMNP; ++n)
      q += scratch[std::size_t(n)] * scale;
    // The heat is recorded in the object's row of the die-control records where it has one.
    if (a.BNDRY.ld() * std::int64_t(k) <= a.BNDRY.extent())
      a.BNDRY(dw::objectJoule, k) = q / F / 1000.0;
  }
}

}  // namespace kal
