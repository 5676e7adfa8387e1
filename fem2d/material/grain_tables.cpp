// Multi-variable flow-stress tables: FLWF13, MTXVAR, MTXCRN, MTXINT, GSZTAB.
#include "fem2d/material/grain_tables.h"

#include <cmath>
#include <string>

#include "fem2d/common/blocks.h"
#include "fem2d/common/driver_blocks.h"
#include "fem2d/common/run_stop.h"
#include "fem2d/common/stored_words.h"
#include "fem2d/material/blocks.h"
#include "fem2d/material/flow_stress.h"
#include "fem2d/material/material_record.h"
#include "fem2d/material/tables.h"
#include "lib2d/format.h"
#include "lib2d/units.h"
#include "user_routine/user_blocks.h"

namespace kal {

namespace {

// The three definition values of variable v (1-based) of a definition table at `def`.
struct Variable {
  // The kind selects where MTXVAR takes the value from, and the index matters only for kinds 3 and
  // 7.
  std::int32_t points = 1, kind = 0, index = 0;
};

// Each variable takes three consecutive words: with def = 11, variable 3 is read from positions
// 17, 18 and 19.
Variable variable(View<double> TABDAT, std::int32_t def, int v) {
  const std::int64_t p = def + 3 * static_cast<std::int64_t>(v - 1);
  Variable d;
  d.points = truncWord(TABDAT(p));
  d.kind = truncWord(TABDAT(p + 1));
  d.index = truncWord(TABDAT(p + 2));
  return d;
}

// The floor keeps zero and negative numbers out of the logarithm. Axis points, variable values and
// table values all go through it, so they are compared on one scale.
inline double logOf(double x) { return std::log(x <= 0.0 ? kLogFloor : x); }

// The tables of one evaluation and its result.
struct TableSet {
  int nv = 0;
  std::int32_t def = 0, axes = 0, values = 0;  // first positions in TABDAT
};

// A slope stays zero when the table has no strain or rate variable with several points.
struct Evaluation {
  double value = 0.0, dStrain = 0.0, dRate = 0.0;
};

// Steps 4 to 8: the cell of the variable values X, its corners, the interpolated value and
// the slopes along the first strain and the first rate variable.
Evaluation evaluate(const TableSet& t, View<double> TABDAT, const double* X, std::int32_t MODE) {
  const bool logs = MODE == 2;
  std::vector<int> intervals;
  std::vector<std::int64_t> strides;
  std::vector<double> xi;
  int strainVar = -1, rateVar = -1;
  double strainWidth = 0.0, rateWidth = 0.0;
  // The axes lie one after another, and the first variable runs fastest in the value block. Point
  // counts 4, 1 and 3 give strides 1 and 4 for the two real axes; the single-point variable has no
  // axis entries and adds no dimension.
  std::int64_t axis = t.axes, stride = 1;
  for (int v = 1; v <= t.nv; ++v) {
    const Variable d = variable(TABDAT, t.def, v);
    const std::int64_t n = d.points > 1 ? d.points : 1;
    if (d.points > 1) {
      auto at = [&](std::int64_t i) {
        const double a = TABDAT(axis + i - 1);
        return logs ? logOf(a) : a;
      };
      const double x = logs ? logOf(X[v - 1]) : X[v - 1];
      // The search stops at n - 1 so that an upper point exists. On the axis 0, 10, 20 the value
      // 15 gives interval 2, while 10 stays in interval 1 as its upper end.
      std::int64_t i = 1;
      while (i < n - 1 && at(i + 1) < x) ++i;
      const double lo = at(i), hi = at(i + 1), width = std::fabs(hi - lo);
      double s;
      // Outside the axis the local coordinate is held at the end of the range, so the value is not
      // extrapolated.
      if (x < at(1) && i == 1) {
        s = -1.0;
      } else if (x > at(n)) {
        s = 1.0;
      } else {
        // Maps the interval to -1 to 1, as MTXINT expects: 12.5 between 10 and 20 gives -0.5.
        s = 2.0 * (x - lo) / width - 1.0;
      }
      const int m = static_cast<int>(intervals.size());
      // The number m counts only variables with several points. It is also the bit of that
      // variable in the corner number, which the slopes below rely on.
      if (d.kind == 2 && strainVar < 0) strainVar = m, strainWidth = width;
      if (d.kind == 5 && rateVar < 0) rateVar = m, rateWidth = width;
      intervals.push_back(static_cast<int>(i));
      strides.push_back(stride);
      xi.push_back(s);
      axis += n;
    }
    stride *= n;
  }
  const int m = static_cast<int>(intervals.size());
  // With no real axis there is one corner, and the result is the single table value.
  const std::size_t nc = std::size_t{1} << m;
  std::vector<std::int64_t> corners(nc);
  MTXCRN(m, intervals.data(), strides.data(), corners.data());
  std::vector<double> cv(nc);
  for (std::size_t c = 0; c < nc; ++c) {
    const double v = TABDAT(t.values + corners[c]);
    cv[c] = logs ? logOf(v) : v;
  }
  Evaluation r;
  MTXINT(m, xi.data(), cv.data(), r.value);
  if (logs) r.value = std::exp(r.value);
  // Corner 0 is the lower end of every variable, and setting one bit moves along that variable
  // alone. The slope is thus taken on this cell edge, not at the interpolated point: in mode 1,
  // 100 and 120 over a strain width of 0.1 give 200.
  if (strainVar >= 0) r.dStrain = (cv[std::size_t{1} << strainVar] - cv[0]) / strainWidth;
  if (rateVar >= 0) r.dRate = (cv[std::size_t{1} << rateVar] - cv[0]) / rateWidth;
  if (r.value <= 0.0) r = Evaluation{kTableFloor, 0.0, 0.0};
  return r;
}

// The flow-stress tables of material row `row` (words 13, 16, 17, 18).
TableSet flowTables(View<double> row, View<std::int32_t> TABDIR) {
  // Words 16 to 18 hold table numbers, which become absolute store positions here. TABDAT must
  // therefore start at position 1.
  TableSet t;
  t.nv = nearestWord(row(13));
  t.def = tableStart(TABDIR, nearestWord(row(16)));
  t.axes = tableStart(TABDIR, nearestWord(row(17)));
  t.values = tableStart(TABDIR, nearestWord(row(18)));
  return t;
}

// The material whose tables are read: the phase under evaluation, else the current one.
std::int32_t tableMaterial() { return FLWSTA.PHSMOD == 2 ? FLWSTA.PHSMAT : MATCUR.CURMAT; }

}  // namespace

// Goes from the material number through MSZLST to an entry of GRNROW. On failure it writes a
// message and leaves the value untouched, so the caller must test the result.
bool grainSlotSize(std::int32_t m, double& value) {
  const std::int32_t entry = m >= 1 && m <= MszlBlock::kMaxMaterials ? MSZL.MSZLST(m) : 0;
  if (entry < 1 || entry > MATCUR.GRNROW.extent()) {
    writeFree(IOUT, {"*ERROR : SIZE IS NOT DEFINED FOR MATERIAL ", m});
    return false;
  }
  value = MATCUR.GRNROW(entry);
  return true;
}

// Bit j of the corner number selects the upper end of variable j. Intervals 2 and 1 with strides 1
// and 4 give the offsets 1, 2, 5 and 6, counted from zero.
void MTXCRN(int n, const int* intervals, const std::int64_t* strides, std::int64_t* corners) {
  std::int64_t base = 0;
  for (int j = 0; j < n; ++j) base += (intervals[j] - 1) * strides[j];
  const std::int64_t nc = std::int64_t{1} << n;
  for (std::int64_t c = 0; c < nc; ++c) {
    std::int64_t p = base;
    for (int j = 0; j < n; ++j)
      if (c & (std::int64_t{1} << j)) p += strides[j];
    corners[c] = p;
  }
}

// Each corner is weighted by the product of its shares, using the same bit order as MTXCRN. For
// one variable at 0.5 the weights are 0.25 and 0.75, so 100 and 200 give 175.
void MTXINT(int n, const double* xi, const double* values, double& result) {
  const std::int64_t nc = std::int64_t{1} << n;
  result = 0.0;
  for (std::int64_t c = 0; c < nc; ++c) {
    double w = values[c];
    for (int j = 0; j < n; ++j)
      w *= (c & (std::int64_t{1} << j)) ? 0.5 * (1.0 + xi[j]) : 0.5 * (1.0 - xi[j]);
    result += w;
  }
}

// X needs room for every variable of the table, including those with one point, because evaluate
// looks values up by variable number.
void MTXVAR(double E, double RATE, double T, double RATLIM, View<double> MATREC,
            View<double> TABDAT, View<std::int32_t> TABDIR, double* X) {
  const std::int32_t mat = tableMaterial();
  const TableSet t = flowTables(materialRow(MATREC, mat), TABDIR);
  for (int v = 1; v <= t.nv; ++v) {
    const Variable d = variable(TABDAT, t.def, v);
    double& x = X[v - 1];
    switch (d.kind) {
      case 1: x = T; break;
      case 2: x = E; break;
      case 3:
        x = (d.index >= 1 && d.index <= ElmcomBlock::kStateSize) ? ELMCOM.SVOELM(d.index) : 0.0;
        break;
      case 4: x = ADS2.TIMNOW; break;
      case 5: x = RATE > RATLIM ? RATE : RATLIM; break;
      case 6: x = MATCUR.ELMGRN; break;
      case 7:
        // A flow stress over a grain size the element does not have is not defined.
        if (!grainSlotSize(d.index, x)) stopOnError(kStopInvalidValue);
        break;
      default: x = 0.0; break;
    }
  }
}

void FLWF13(double& S, double& DSDE, double& DSDR, double& E, double& R, double T, double RATLIM,
            std::int32_t MODE, View<double> MATREC, View<double> TABDAT,
            View<std::int32_t> TABDIR) {
  // CURMAT is switched to the phase only for this evaluation and must be put back before
  // returning, since it is shared state.
  const std::int32_t saved = MATCUR.CURMAT;
  if (FLWSTA.PHSMOD == 2) MATCUR.CURMAT = FLWSTA.PHSMAT;
  const TableSet t = flowTables(materialRow(MATREC, MATCUR.CURMAT), TABDIR);
  std::vector<double> X(static_cast<std::size_t>(t.nv > 0 ? t.nv : 1), 0.0);
  MTXVAR(E, R, T, RATLIM, MATREC, TABDAT, TABDIR, X.data());
  const Evaluation r = evaluate(t, TABDAT, X.data(), MODE);
  S = r.value;
  DSDE = r.dStrain;
  DSDR = r.dRate;
  MATCUR.CURMAT = saved;
}

// Uses the same evaluation with the tables named in words 59 and 62 to 64. The caller supplies X
// in the order of the definition table; MTXVAR is not involved.
void GSZTAB(double& RESULT, double& DERIV, std::int32_t MODE, View<double> TABDAT,
            View<std::int32_t> TABDIR, View<double> MATREC, const double* X) {
  View<double> row = materialRow(MATREC, tableMaterial());
  TableSet t;
  t.nv = nearestWord(row(59));
  t.def = tableStart(TABDIR, nearestWord(row(62)));
  t.axes = tableStart(TABDIR, nearestWord(row(63)));
  t.values = tableStart(TABDIR, nearestWord(row(64)));
  const Evaluation r = evaluate(t, TABDAT, X, MODE);
  RESULT = r.value;
  DERIV = r.dStrain;
}

}  // namespace kal
