// The end-of-run objective evaluation: every objective by code into "KALTRO.OBJ" and the
// record buffer and the small evaluators (loads, experimental points, stresses, cooling).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "fem2d/common/blocks.h"
#include "fem2d/common/die_words.h"
#include "fem2d/common/object_table.h"
#include "fem2d/common/optimisation_blocks.h"
#include "fem2d/common/run_stop.h"
#include "fem2d/common/stored_words.h"
#include "fem2d/geometry/searches.h"
#include "fem2d/optimisation/objectives.h"
#include "fem2d/optimisation/optimisation.h"
#include "fem2d/optimisation/record_file.h"
#include "fem2d/optimisation/step_objectives.h"
#include "lib2d/format.h"
#include "lib2d/units.h"

namespace kal {

namespace {

using Evaluator = void (*)(const ObjectiveModel&, const ObjectiveTail&);

bool in(std::int32_t c, std::int32_t lo, std::int32_t hi) { return c >= lo && c <= hi; }

// The evaluator of a code as the main objective (list = false) or as a list entry.
Evaluator evaluatorOf(std::int32_t c, bool list) {
  if (c == 1 || c == 12) return OBJSHP;
  if (c == 13) return OBJVOL;
  if (c == 11) return OBJFLL;
  // Codes 21 to 23 share OBJSTN with code 2, and 31 to 33 share OBJTMP with code 3; the evaluator
  // tells the variants apart by the code in the tail.
  if (c == 2 || in(c, 21, 23)) return OBJSTN;
  if (c == 3 || in(c, 31, 33)) return OBJTMP;
  // The tests above serve both uses. From here they part: 91 and 92 exist only as list entries, 42
  // to 69 only as the main objective. A null result makes evaluateAll skip the code.
  if (list) return (c == 91 || c == 92) ? OBJCOL : nullptr;
  if (in(c, 50, 69)) return OBJXYL;
  if (c == 42) return OBJEXP;
  if (in(c, 43, 49)) return OBJSTS;
  return nullptr;
}

// Runs the main objective first, then the list entries in order. The order matters for codes 50 to
// 69: OBJXYL reads what the run accumulated in OBJVAL, and a list evaluator such as OBJCOL
// overwrites it. The results last beyond the next evaluator because the tail points into the
// record buffer.
void evaluateAll(const ObjectiveModel& m) {
  auto& O = OPTIM1;
  const std::int32_t ndv = O.NDV();
  const bool sens = O.sensitivities();
  if (Evaluator f = evaluatorOf(O.IOPT(6), false)) {
    // Section 1 holds the value first and the NDV sensitivities behind it, hence the view from
    // position 2 below.
    View<double> s1 = realSection(m.REC, 1, 1 + (sens ? ndv : 0));
    ObjectiveTail t{O.IOPT(6),
                    O.IOPT(7),
                    0.0,
                    1,
                    kObjectiveUnit,
                    &s1(1),
                    View<double>(s1.at(2), 1, sens ? ndv : 0)};
    f(m, t);
  }
  const std::int32_t n = O.OBJLST.rows;
  for (std::int32_t i = 1; i <= n; ++i) {
    Evaluator f = evaluatorOf(O.OBJLST(1, i), true);
    // A skipped entry writes nothing to the objective file and leaves its value in section 2 as it
    // was.
    if (f == nullptr) continue;
    // Reference values come from section 4 and results go to section 2, both indexed by list
    // entry.
    View<double> ref = realSection(m.REC, 4, n), val = realSection(m.REC, 2, n);
    // Section 3 holds NDV sensitivities per entry, one entry after the other: with NDV = 3, entry
    // 2 starts at 3 * 1 + 1 = 4. The product is taken in 64 bits so that a long list cannot
    // overflow it.
    View<double> dval = realSection(m.REC, 3, sens ? std::int64_t(ndv) * n : 0);
    ObjectiveTail t{
        O.OBJLST(1, i),
        O.OBJLST(2, i),
        ref(i),
        2,
        kObjectiveUnit,
        &val(i),
        sens ? View<double>(dval.at(std::int64_t(ndv) * (i - 1) + 1), 1, ndv) : View<double>()};
    f(m, t);
  }
}

// The zero sensitivities of the evaluators that compute none.
void writeZeroSensitivities(const ObjectiveTail& t) {
  // The caller must have zeroed OBJVAL and set at most OBJVAL(0) since, because the values written
  // here are taken from OBJVAL(1..NDV).
  if (!OPTIM1.sensitivities()) return;
  for (std::int32_t k = 1; k <= OPTIM1.NDV(); ++k) {
    writeFree(t.unit, {OPTIM1.OBJVAL(k)});
    if (k <= t.dvalue.extent()) t.dvalue(k) = OPTIM1.OBJVAL(k);
  }
}

}  // namespace

// Unlike the other evaluators here, it does not zero OBJVAL on entry, since for codes other than
// 57 the accumulated values are the result.
void OBJXYL(const ObjectiveModel& m, const ObjectiveTail& t) {
  const auto& O = OPTIM1;
  if (t.code == 57) {
    auto& T08 = OPTIM1.OPTI08;
    // The first column of OPTI08 gives the boundary record in word 3 and the number of
    // measurements in word 2; an empty table gives 0 for both.
    const std::int32_t b = T08.rows >= 1 ? T08(3, 1) : 0, n = T08.rows >= 1 ? T08(2, 1) : 0;
    double X = 0.0, Y = 0.0;
    if (b >= 1 && b <= RSCE.NUMBDY())
      X = std::fabs(m.BNDRY(dw::loadX, b)), Y = std::fabs(m.BNDRY(dw::loadY, b));
    // At least five values are asked for, because the two trace lines read positions 2 and 5 even
    // when n is 0 or 1.
    View<double> s6 = realSection(m.REC, 6, std::max<std::int64_t>(3 * std::int64_t(n), 5));
    writeFree(IOUT, {"X-Load", X, s6(2)});
    writeFree(IOUT, {"Y-Load", Y, s6(5)});
    double F = 0.0;
    for (std::int32_t j = 1; j <= n; ++j) {
      // Each measurement takes three values, the direction first and the load second: measurement
      // 2 has its direction at 4 and its load at 5. Directions other than 1 and 2 add nothing.
      const double dir = s6(3 * j - 2), meas = s6(3 * j - 1);
      if (dir == 1.0) F += (meas - X) * (meas - X);
      if (dir == 2.0) F += (meas - Y) * (meas - Y);
    }
    // The root of the sum, not of a mean: loads X = 100 and Y = 50 against measured 103 and 54
    // give 9 + 16 = 25 and a result of 5.
    OPTIM1.OBJVAL(0) = std::sqrt(F);
    writeFree(t.unit, {OPTIM1.OBJVAL(0)});
    return;
  }
  const bool sens = O.sensitivities();
  const std::int32_t ndv = O.NDV();
  writeFree(t.unit, {OPTIM1.OBJVAL(0)});
  if (sens)
    for (std::int32_t k = 1; k <= ndv; ++k) writeFree(t.unit, {OPTIM1.OBJVAL(k)});
  View<double> s8 = realSection(m.REC, 8, O.RSECTN(8));
  for (std::int64_t i = 1; i <= s8.extent(); ++i) writeFree(t.unit, {s8(i)});
  if (!sens) return;
  // Matrices stored column after column, written row by row.
  auto writeMatrix = [&](int k) {
    // With 2 rows and NDV = 3, row 1 consists of values 1, 3 and 5 of the section, and row 2 of
    // values 2, 4 and 6.
    const std::int64_t rows = O.RSECTN(k);
    View<double> s = realSection(m.REC, k, rows * ndv);
    for (std::int64_t r = 1; r <= rows; ++r)
      for (std::int64_t c = 1; c <= ndv; ++c) writeFree(t.unit, {s((c - 1) * rows + r)});
  };
  writeMatrix(9);
  if (O.IOPT(16) == 2) writeMatrix(13);
}

// Locates the points in the mesh, compares the stress of each point's element with a tolerance
// band, and returns the mean of the squared deviations from the bands.
void OBJEXP(const ObjectiveModel& m, const ObjectiveTail& t) {
  OPTIM1.zeroObjective();
  const std::int32_t n = OPTIM1.IOPT(21) > 0 ? OPTIM1.IOPT(21) : 0;
  const bool debug = optimisationDebug();
  // Ten values per point, of which the evaluation uses five: x, y, the component code, the
  // expected stress and its tolerance. All ten are shown in the trace.
  View<double> P = realSection(m.REC, 19, 10 * std::int64_t(n), 10);
  if (debug) {
    writeFree(IOUT, {"NSTS_PNT", n});
    for (std::int32_t i = 1; i <= n; ++i) {
      std::vector<FmtArg> line = {"STS_PNT", i};
      for (int w = 1; w <= 10; ++w) line.emplace_back(P(w, i));
      writeFree(IOUT, line);
    }
  }
  std::vector<double> q(5 * static_cast<std::size_t>(n), 0.0);
  View<double> Q(q.data(), 5, static_cast<std::int64_t>(q.size()));
  if (n > 0) {
    // EXPLOC takes the coordinates from words 1 and 2 of Q; word 3 is read afterwards as the
    // number of the element found, 0 for none.
    for (std::int32_t i = 1; i <= n; ++i) Q(1, i) = P(1, i), Q(2, i) = P(2, i);
    // The mesh description below only views this vector, so it has to stay alive until EXPLOC
    // returns.
    std::vector<std::int32_t> bndelm = boundaryElements(m.ELMCON, m.BNDNOD, m.BNDRY, RSCE.NUMEL());
    MeshPoints M{m.RZ,
                 m.BNDRY,
                 m.ELMCON,
                 m.OBJTBL,
                 m.BNDNOD,
                 View<std::int32_t>(bndelm.data(), 1, static_cast<std::int64_t>(bndelm.size())),
                 RSCE.NUMEL(),
                 RSCE.NUMOBJ()};
    EXPLOC(n, Q, M);
  }
  for (std::int32_t i = 1; i <= n; ++i) {
    if (nearestWord(Q(3, i)) == 0) writeFree(IOUT, {"EXPERIMENTAL POINT OUTSIDE BOUNDARY : ", i});
    if (debug) writeFree(IOUT, {"EXP_PNT", i, Q(1, i), Q(2, i), Q(3, i), Q(4, i), Q(5, i)});
  }
  double F = 0.0;
  for (std::int32_t i = 1; i <= n; ++i) {
    const std::int32_t e = nearestWord(Q(3, i));
    // A point outside the mesh adds no deviation but still counts in the n of the mean below.
    if (e == 0) continue;
    const std::int32_t c = nearestWord(P(3, i));
    double r = 0.0;
    // Codes 1 to 6 pick a row of ELMSTS, and a row that ELMSTS does not have gives 0; other codes
    // take EFSTRS.
    if (c >= 1 && c <= 6) {
      if (c <= m.ELMSTS.ld()) r = m.ELMSTS(c, e);
    } else {
      r = m.EFSTRS(e);
    }
    // Inside the band the deviation is 0. With 200 expected and a tolerance of 10 the band is 190
    // to 210: a stress of 205 adds nothing, 215 deviates by 5 and adds 25.
    const double lower = P(4, i) - P(5, i), upper = P(4, i) + P(5, i);
    double dev = 0.0;
    if (r > upper) dev = r - upper;
    if (r < lower) dev = lower - r;
    F += dev * dev;
    if (debug) writeFree(IOUT, {"FF", i, r, lower, upper, dev, F});
  }
  OPTIM1.OBJVAL(0) = n > 0 ? F / n : 0.0;
  writeFree(t.unit, {OPTIM1.OBJVAL(0)});
  if (t.value) *t.value = OPTIM1.OBJVAL(0);
  writeZeroSensitivities(t);
}

void OBJSTS(const ObjectiveModel& m, const ObjectiveTail& t) {
  OPTIM1.zeroObjective();
  const bool debug = optimisationDebug();
  if (debug) writeFree(IOUT, {"SEN_OBJ_43", t.code, t.param});
  // Parameter 0 takes all elements, the number of an existing object narrows the range to that
  // object's elements.
  std::int32_t e1 = 1, e2 = RSCE.NUMEL();
  if (t.param > 0 && t.param <= RSCE.NUMOBJ()) {
    e1 = objWord(m.OBJTBL, t.param, kObjFirstElem);
    e2 = objWord(m.OBJTBL, t.param, kObjLastElem);
  } else if (t.param != 0) {
    e2 = 0;  // no such object: no element
  }
  const std::int32_t w = t.code - 42;
  // Starting from 0 gives an empty element range, or a code without a stress row, the value 0.
  double s = 0.0;
  if (w >= 1 && w <= 6 && w <= m.ELMSTS.ld())
    for (std::int32_t e = e1; e <= e2; ++e) s = std::max(s, std::fabs(m.ELMSTS(w, e)));
  OPTIM1.OBJVAL(0) = s;
  if (debug) writeFree(IOUT, {"SMAX      ", s});
  writeFree(t.unit, {OPTIM1.OBJVAL(0)});
  if (t.value) *t.value = OPTIM1.OBJVAL(0);
  writeZeroSensitivities(t);
}

void OBJCOL(const ObjectiveModel&, const ObjectiveTail& t) {
  OPTIM1.zeroObjective();
  const auto& C = OBJSTP.COOLV;
  // Index 0 of COOLV is the value itself and index k belongs to design variable k; an entry beyond
  // its end counts as 0.
  const double c0 = C.empty() ? 0.0 : C[0];
  const double v = t.ref;
  if (t.kind == 2 && (t.code == 91 || t.code == 92)) {
    // The sign depends on the code: with c0 = 80 and a reference of 100, code 91 gives 20 / 100 =
    // 0.2 and code 92 gives -0.2.
    const double diff = t.code == 92 ? c0 - v : v - c0;
    OPTIM1.OBJVAL(0) = scaledBy(diff, v);
    writeFree(t.unit, {OPTIM1.OBJVAL(0)});
    if (t.value) *t.value = OPTIM1.OBJVAL(0);
    if (OPTIM1.sensitivities())
      for (std::int32_t k = 1; k <= OPTIM1.NDV(); ++k) {
        const double ck =
            static_cast<std::size_t>(k) < C.size() ? C[static_cast<std::size_t>(k)] : 0.0;
        OPTIM1.OBJVAL(k) = scaledBy(ck, v);
        writeFree(t.unit, {OPTIM1.OBJVAL(k)});
        if (k <= t.dvalue.extent()) t.dvalue(k) = OPTIM1.OBJVAL(k);
      }
  }
  if (optimisationDebug()) writeFree(IOUT, {"COOL_VAL  ", c0, v, OPTIM1.OBJVAL(0)});
}

// Evaluation and record writing are separate steps: the record is written back even when the
// evaluation is not asked for, provided a step record exists.
void OBJEVL(View<double> RWORK, View<std::int32_t> IWORK, View<double> DESIGN,
            View<std::int32_t> ELMCON, View<std::int32_t> CNPAIR) {
  (void)RWORK, (void)IWORK;
  auto& O = OPTIM1;
  if (O.IOPT(1) == 0) return;
  // OBJXYL reads OBJVAL without zeroing it, so the array has to exist before the evaluation
  // starts.
  if (O.OBJVALS.empty()) O.zeroObjective();
  int st = 0;
  if (O.IOPT(1) > 0 && O.IOPT(5) == 1) {
    OPNFIL(2, kObjectiveUnit, kObjectiveFile, "REPLACE", st);
    ObjectiveModel m = objectiveModel(DESIGN, CNPAIR);
    // The caller's connectivity replaces the one that objectiveModel took from the item table.
    m.ELMCON = ELMCON;
    // The results land in DESIGN through the model's REC view, so this has to come before DESIGN
    // is written to the record file.
    evaluateAll(m);
    OPNFIL(0, kObjectiveUnit, "", "KEEP", st);
    OPNFIL(0, kTraceUnit, "", "KEEP", st);
  }
  // The record with the results replaces the last step record (none before the first one).
  if (O.LSTENT < 1) return;
  writeRecordEntry(O.LSTENT, O.LSTSTP, O.OPTLEN, DESIGN, st);
  if (st != 0) recordFileStop("WRITTEN", st, kStopFileWrite);
}

}  // namespace kal
