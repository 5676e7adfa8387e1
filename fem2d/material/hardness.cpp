// Hardness prediction: HDNUPD, HDNCTT, HDNCTL, HDNMIX.
#include "fem2d/material/hardness.h"
#include "fem2d/material/properties.h"

#include <cmath>

#include "fem2d/common/blocks.h"
#include "fem2d/common/object_record.h"
#include "fem2d/common/object_table.h"
#include "fem2d/common/stored_words.h"
#include "fem2d/common/table_helpers.h"
#include "fem2d/material/blocks.h"
#include "fem2d/material/material_record.h"
#include "fem2d/material/tables.h"

namespace kal {

namespace {

// Single-precision 1e-9: a constant hardness below it counts as no hardness data.
constexpr double kNoHardness = 9.999999717180685e-10;

// Mean of a nodal field over the four corners of element e.
double cornerMean(const HardnessArgs& a, View<double> field, std::int32_t e) {
  double s = 0.0;
  for (int k = 1; k <= 4; ++k) s += field(a.ELMCON(4 * (e - 1) + k));
  return 0.25 * s;
}

// One-variable table t at x: the pairs from its start up to the start of table t + 1.
double pairsTable(const HardnessArgs& a, std::int32_t t, double x) {
  double y = 0.0;
  const std::int32_t first = tableStart(a.TABDIR, t);
  TABINT(y, x, a.TABDAT.at(first), tableLength(a.TABDIR, t) / 2);
  return y;
}

// The phase hardness of material row `row` at the element means T, X2 and density R. A
// kind outside 0..4 keeps the previous value.
double phaseHardness(const HardnessArgs& a, View<double> row, double T, double X2, double R,
                     double previous) {
  const std::int32_t t = nearestWord(row(91));
  switch (nearestWord(row(90))) {
    case 0: return row(91);
    case 1: return pairsTable(a, t, X2);
    case 2: return pairsTable(a, t, T);
    case 3: return pairsTable(a, t, R);
    case 4:
      return tableValue2(a.TABDAT, a.TABDIR, t, T, X2, nearestWord(row(92)), nearestWord(row(93)));
    default: return previous;
  }
}

// Method 0 evaluates an element only when its material has hardness data: a phase kind
// other than 0, or a constant of at least kNoHardness.
bool hasHardnessData(View<double> row) {
  return !(nearestWord(row(90)) == 0 && std::fabs(row(91)) < kNoHardness);
}

}  // namespace

bool hardnessAsked(const HardnessArgs& a) {
  for (std::int32_t j = 1; j <= RSCE.NUMOBJ(); ++j) {
    const std::int32_t e1 = objWord(a.OBJTBL, j, kObjFirstElem);
    const std::int32_t e2 = objWord(a.OBJTBL, j, kObjLastElem);
    if (e1 == 0 || e2 == 0) continue;
    const std::int32_t method = nearestWord(a.OBJREC(orec::hardnessMethod, j));
    if (method >= 1 && method <= 3) return true;
    if (method != 0) continue;
    for (std::int32_t e = e1; e <= e2; ++e)
      if (hasHardnessData(materialRow(a.MATREC, a.ELMMAT(e)))) return true;
  }
  return false;
}

void HDNCTT(const HardnessArgs& a, double Thigh, double Tlow, std::int32_t e) {
  const double Tn = cornerMean(a, a.NODTMP, e);
  const double dT = cornerMean(a, a.NODDTM, e);
  double& S = a.HRDREC(1, e);
  double& tau = a.HRDREC(2, e);
  for (int i = 1; i <= 10; ++i) {
    const double Ti = (Tn - dT) + i * dT / 10.0;
    const double ti = (a.TIMNOW - a.DTMAX) + i * a.DTMAX / 10.0;
    if (S == 0.0) {
      if (Ti > Tlow) S = -1.0, tau = ti;
    } else if (S == -1.0) {
      if (Ti >= Thigh) S = -2.0, tau = ti - tau;
    } else if (S == -2.0) {
      if (Ti <= Thigh) S = -3.0, tau = ti;
    } else if (S == -3.0) {
      if (Ti <= Tlow) S = -4.0, tau = ti - tau;
    } else {
      break;
    }
  }
}

void HDNCTL(const HardnessArgs& a, std::int32_t e) {
  const double X2 = cornerMean(a, a.NODST2, e);
  double& S = a.HRDREC(1, e);
  if (S != -4.0) return;
  View<double> row = materialRow(a.MATREC, a.ELMMAT(e));
  const std::int32_t k1 = nearestWord(row(96));
  if (k1 == 0) {
    S = 0.0;
    return;
  }
  const std::int32_t k2 = nearestWord(row(99));
  const std::int32_t first = tableStart(a.TABDIR, k1);
  double X1 = 0.0;
  TABINT(X1, a.HRDREC(2, e), a.TABDAT.at(first), (tableStart(a.TABDIR, k2) - first) / 2);
  S = tableValue2(a.TABDAT, a.TABDIR, k2, X1, X2, nearestWord(row(97)), nearestWord(row(98)));
}

void HDNMIX(const HardnessArgs& a, std::int32_t e) {
  double& previous = HDNSTA.previous;  // the value of the last evaluation (unknown kinds keep it)
  const double T = cornerMean(a, a.NODTMP, e);
  const double X2 = cornerMean(a, a.NODST2, e);
  const double R = a.RELDEN(e);
  View<double> row = materialRow(a.MATREC, a.ELMMAT(e));
  double h = 0.0;
  if (nearestWord(row(kMixturePhases)) != 0) {
    for (std::int32_t n = 1; n <= a.NMSZLS; ++n) {
      View<double> rn = materialRow(a.MATREC, n);
      if (nearestWord(rn(94)) != 0) continue;
      previous = phaseHardness(a, rn, T, X2, R, previous);
      h += previous * a.VFRACT(n, e);
    }
  } else {
    previous = phaseHardness(a, row, T, X2, R, previous);
    h = previous;
  }
  a.HRDREC(1, e) = h;
}

void HDNUPD(const HardnessArgs& a) {
  const std::int32_t nobj = RSCE.NUMOBJ();
  for (std::int32_t j = 1; j <= nobj; ++j) {
    const std::int32_t e1 = objWord(a.OBJTBL, j, kObjFirstElem);
    const std::int32_t e2 = objWord(a.OBJTBL, j, kObjLastElem);
    if (e1 == 0 || e2 == 0) continue;
    const double w59 = a.OBJREC(orec::hardnessTemp1, j), w60 = a.OBJREC(orec::hardnessTemp2, j);
    const double Thigh = w59 > w60 ? w59 : w60;
    const double Tlow = w59 > w60 ? w60 : w59;
    const std::int32_t method = nearestWord(a.OBJREC(orec::hardnessMethod, j));
    for (std::int32_t e = e1; e <= e2; ++e) {
      if (a.pack) a.pack(e, j);
      switch (method) {
        case 0:
          if (hasHardnessData(materialRow(a.MATREC, a.ELMMAT(e)))) HDNMIX(a, e);
          break;
        case 1:
          HDNCTT(a, Thigh, Tlow, e);
          HDNCTL(a, e);
          break;
        case 2: HDNMIX(a, e); break;
        case 3: HDNCTT(a, Thigh, Tlow, e); break;
        default: break;
      }
    }
  }
}

}  // namespace kal
