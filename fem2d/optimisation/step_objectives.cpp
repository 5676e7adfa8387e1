/*
 * Accumulates the objectives that depend on the course of a run, one step at a time, and advances
 * the design sensitivities over each step. The StepArrays form of OBJWRT gathers the views and
 * passes them to the second form, which integrates the sensitivities first, then evaluates the
 * objective chosen by IOPT(6), and last the cooling entries of OBJLST. Values needed from one step
 * to the next live in real sections 11 and 12 of the record and in OBJSTP, so steps must be handed
 * over in order and once each. Measured points are read from section 6, where the model values are
 * stored beside them.
 */
#include "fem2d/optimisation/step_objectives.h"

#include <algorithm>
#include <cmath>

#include "fem2d/common/blocks.h"
#include "fem2d/common/die_words.h"
#include "fem2d/common/items.h"
#include "fem2d/common/object_table.h"
#include "fem2d/common/optimisation_blocks.h"
#include "fem2d/common/run_stop.h"
#include "fem2d/common/stored_words.h"
#include "fem2d/geometry/searches.h"
#include "fem2d/optimisation/objective_tools.h"
#include "lib2d/format.h"
#include "lib2d/units.h"

namespace kal {

namespace {

// Words of real section 11 (the die state of the load objectives).
namespace s11 {
inline constexpr int position = 1;  // 1-2: die position at the step end (or largest loads)
inline constexpr int previous = 3;  // 3-4: the same at the previous step end
inline constexpr int load = 5;      // 5-6: die loads
inline constexpr int lastLoad = 7;  // 7-8: die loads at the previous step end
// The layout holds for codes 50 and 51. Code 1050 keeps the largest loads in words 1-2 and code
// 1000 its volume in word 4; the codes can share the section because IOPT(6) selects one of them.
inline constexpr int words = 8;
}  // namespace s11

// Differs from the constant below by about 7e-15, so merging the two would change the last digits
// of loads or sensitivities.
constexpr double kPiLoads = 3.1415926535898;
constexpr double kPiSensitivity = 3.141592653589793;

bool axisymmetric() { return GETP.IGEOTP == 1 || GETP.IGEOTP == 3; }

// The measured curves of OPTI08 (at most IOPT(7)) and their points in real section 6: curve
// o holds RSECTN(6) values, point j three of them (abscissa, measured, model).
struct Curves {
  std::int32_t n = 0;      // curves
  std::int32_t total = 0;  // points of all curves
  View<double> s6;
  std::int64_t ld = 1;
  // All three indices count from 1: with ld = 30, word 2 of point 3 on curve 2 is 30 + 6 + 2 = 38.
  double& word(std::int32_t o, std::int32_t j, int w) const {
    return s6((o - 1) * ld + 3 * (j - 1) + w);
  }
};
Curves measuredCurves(const StepObjectiveArrays& a) {
  Curves c;
  auto& T = OPTIM1.OPTI08;
  c.n = std::min(OPTIM1.IOPT(7), T.rows);
  // The section view is not set on this path, so callers may touch the points only when n is at
  // least 1.
  if (c.n < 1) return c;
  c.ld = std::max<std::int32_t>(OPTIM1.RSECTN(6), 1);
  std::int64_t reach = 0;
  for (std::int32_t o = 1; o <= c.n; ++o) {
    const std::int32_t pts = std::max<std::int32_t>(T(2, o), 0);
    c.total += pts;
    // Highest word in use by any curve: with ld = 30, a second curve of 4 points reaches word 42.
    // Empty curves do not extend it.
    if (pts > 0) reach = std::max(reach, (o - 1) * c.ld + 3 * std::int64_t(pts));
  }
  c.s6 = realSection(a.REC, 6, reach, c.ld);
  return c;
}

// Traced sensitivities: to "obj.dat" (IOPT(16) = 1) or into real section 13 (2).
void traceSensitivity(const StepObjectiveArrays& a, std::int32_t k, std::int32_t p, double v) {
  if (OPTIM1.IOPT(16) == 1) writeFree(kTraceUnit, {v});
  if (OPTIM1.IOPT(16) != 2) return;
  // One column of rows per design variable, with p counted through all curves: 10 rows, k = 2 and
  // p = 3 give word 13. A point beyond the rows is dropped, which keeps it out of the next column.
  const std::int64_t rows = OPTIM1.RSECTN(13);
  View<double> s13 = realSection(a.REC, 13, rows * OPTIM1.NDV());
  if (p <= rows) s13((k - 1) * rows + p) = v;
}

// The reaction load of die row b from the die part of NODFRC (sign reversed), times 2 pi in
// axisymmetric runs.
void dieLoad(const StepObjectiveArrays& a, std::int32_t b, double* F) {
  // Cleared before the range check, so a row outside the die part yields a zero load.
  F[0] = F[1] = 0.0;
  View<double> die = dieSection(a.NODFRC, a.NDOF);
  if (b < 1 || b * die.ld() > die.extent()) return;
  const double f = axisymmetric() ? 2.0 * kPiLoads : 1.0;
  F[0] = -die(1, b) * f;
  F[1] = -die(2, b) * f;
}

// Explicit update, value += rate * dt. The first NDV columns hold the values and the next NDV the
// rates: with NDV = 3 and d = 2, nodal rows 3 and 4 grow by rows 9 and 10. A second call for the
// same step would add the increment twice.
void timeIntegration(const StepObjectiveArrays& a) {
  const std::int32_t ndv = OPTIM1.NDV();
  for (std::int32_t d = 1; d <= ndv; ++d) {
    OPTIM1.IDV = d;
    for (std::int32_t e = 1; e <= RSCE.NUMEL(); ++e) a.SENELM(d, e) += a.SENELM(ndv + d, e) * a.dt;
    for (std::int32_t n = 1; n <= RSCE.NUMNP(); ++n) {
      a.SENNOD(2 * d - 1, n) += a.SENNOD(2 * (ndv + d) - 1, n) * a.dt;
      a.SENNOD(2 * d, n) += a.SENNOD(2 * (ndv + d), n) * a.dt;
    }
    // The dies whose speed moves with the design move by it as the nodes do.
    for (std::int32_t b = 1; OPTIM1.DIEMOT.ndv >= d && b <= OPTIM1.DIEMOT.rows; ++b)
      for (int c = 1; c <= 2; ++c)
        OPTIM1.DIEMOT.translation[OPTIM1.DIEMOT.at(d, b, c)] +=
            OPTIM1.DIEMOT.velocityOf(d, b, c) * a.dt;
    // Each design variable has four words in section 12: 1-2 for this step's load sensitivity,
    // written here, and 3-4 for the previous step's, which loadCurves still needs.
    if (OPTIM1.IOPT(6) == 50 || OPTIM1.IOPT(6) == 51) {
      double r[2];
      DIELSN(a, OPTIM1.OPTI08.rows >= 1 ? OPTIM1.OPTI08(3, 1) : 0, d, r);
      View<double> s12 = realSection(a.REC, 12, 4 * std::int64_t(ndv));
      s12(4 * (d - 1) + 1) = r[0];
      s12(4 * (d - 1) + 2) = r[1];
    }
  }
}

// Codes 50 (x) and 51 (y): the die load against the measured load over the stroke.
void loadCurves(const StepObjectiveArrays& a) {
  auto& O = OPTIM1;
  const std::int32_t ndv = O.NDV();
  const bool sens = O.sensitivities();
  const std::int32_t b = O.OPTI08.rows >= 1 ? O.OPTI08(3, 1) : 0;
  const int c = O.IOPT(6) == 50 ? 0 : 1;  // component
  View<double> w = realSection(a.REC, 11, s11::words);
  double F[2];
  dieLoad(a, b, F);
  w(s11::load) = F[0];
  w(s11::load + 1) = F[1];
  if (b >= 1 && b <= RSCE.NUMBDY()) {
    // The magnitude is taken, so the stroke is positive whichever way the die moves.
    w(s11::position) = std::fabs(a.BNDRY(dw::dispX, b) + a.dt * a.BNDRY(dw::velX, b));
    w(s11::position + 1) = std::fabs(a.BNDRY(dw::dispY, b) + a.dt * a.BNDRY(dw::velY, b));
  }
  const double lo = w(s11::previous + c), hi = w(s11::position + c);
  const double L0 = w(s11::lastLoad + c), L1 = w(s11::load + c);
  const Curves cv = measuredCurves(a);
  const double l = static_cast<float>(cv.total);
  View<double> s12 = realSection(a.REC, 12, sens ? 4 * std::int64_t(ndv) : 0);
  std::int32_t p = 0;
  for (std::int32_t o = 1; o <= cv.n; ++o)
    for (std::int32_t j = 1; j <= O.OPTI08(2, o); ++j) {
      ++p;
      const double x = cv.word(o, j, 1);
      // Half-open, so a point on a step end counts once: with steps 0 to 2 and 2 to 4, x = 2
      // belongs to the first.
      if (!(lo < x && x <= hi)) continue;
      const double s = hi - lo > 0.0 ? (x - lo) / (hi - lo) : 0.0;
      // With lo = 2, hi = 4, x = 2.5 and loads 100 and 140, s = 0.25 and r = 110. Against a
      // measured 105 and 10 points in all, this adds 25 / 10 = 2.5.
      const double r = L0 + (L1 - L0) * s;
      cv.word(o, j, 3) = r;
      const double e = r - cv.word(o, j, 2);
      O.OBJVAL(0) += e * e / l;
      if (!sens) continue;
      for (std::int32_t k = 1; k <= ndv; ++k) {
        // The sensitivities are interpolated with the same s as the load, from the previous and
        // the present step end.
        const double S0 = s12(4 * (k - 1) + 3 + c), S1 = s12(4 * (k - 1) + 1 + c);
        const double v = S0 + (S1 - S0) * s;
        O.OBJVAL(k) += 2.0 * e * v / l;
        traceSensitivity(a, k, p, v);
      }
    }
  View<double> s1 = realSection(a.REC, 1, 1 + (sens ? ndv : 0));
  // OBJVAL counts from 0 and the section from 1, so the value comes first and the derivatives
  // follow.
  for (std::int64_t k = 0; k < s1.extent(); ++k) s1(k + 1) = O.OBJVAL(k);
  if (sens)
    for (std::int32_t k = 1; k <= ndv; ++k) {
      // This step's end becomes the next step's start. The shift, like that of the loads and
      // positions below, must follow the loop above, which still reads the old values.
      s12(4 * (k - 1) + 3) = s12(4 * (k - 1) + 1);
      s12(4 * (k - 1) + 4) = s12(4 * (k - 1) + 2);
    }
  w(s11::lastLoad) = w(s11::load);
  w(s11::lastLoad + 1) = w(s11::load + 1);
  w(s11::previous) = w(s11::position);
  w(s11::previous + 1) = w(s11::position + 1);
}

// A one-number objective file, created anew; a file that cannot be opened is skipped.
void writeNumberFile(const char* name, double v) {
  int st = 0;
  OPNFIL(2, kObjectiveUnit, name, "REPLACE", st);
  if (st == 0) writeFmt(kObjectiveUnit, "(E15.7)", {v});
  OPNFIL(0, kObjectiveUnit, "", "KEEP", st);
}

// Code 1000: word 21 of the parameter's object row of the step header, once it is positive.
void volumeFile(const StepObjectiveArrays& a) {
  View<double> w = realSection(a.REC, 11, s11::words);
  // Word 4 acts as a latch: once a positive volume is stored, later steps leave the file alone.
  // Until then each step rewrites it.
  if (w(4) > 0.0) return;
  View<double> rows = objectHeaderRows(a.HWORK);
  const std::int32_t r = OPTIM1.IOPT(7);
  constexpr int kWord = 21;
  // The whole word must lie inside the header rows. A bad row number gives 0, which keeps the
  // latch open.
  const double v = (r >= 1 && (r - 1) * rows.ld() + kWord <= rows.extent()) ? rows(kWord, r) : 0.0;
  w(4) = v;
  writeNumberFile(kVolumeObjectiveFile, v);
  if (!optimisationDebug()) return;
  writeFree(IOUT, {"IOPT_OBJ ", OPTIM1.IOPT(6), OPTIM1.IOPT(7)});
  writeFmt(IOUT, "(A,E15.7)", {"B(21)    ", v});
  writeFmt(IOUT, "(A,E15.7)", {"STRK_D(4)", w(4)});
}

// Code 1050: the largest load of die row IOPT(7) so far.
void loadFile(const StepObjectiveArrays& a) {
  View<double> w = realSection(a.REC, 11, s11::words);
  double F[2];
  dieLoad(a, OPTIM1.IOPT(7), F);
  const bool debug = optimisationDebug();
  if (debug) {
    writeFree(IOUT, {"IOPT_OBJ", OPTIM1.IOPT(6), OPTIM1.IOPT(7)});
    writeFmt(IOUT, "(A,2E15.7)", {"STRK_D", w(1), w(2)});
  }
  // Running maxima of the magnitudes: a stored 80 and a load of -95 give 95. The components are
  // tracked separately, so their maxima may come from different steps.
  w(1) = std::max(w(1), std::fabs(F[0]));
  w(2) = std::max(w(2), std::fabs(F[1]));
  if (debug) writeFmt(IOUT, "(A,2E15.7)", {"MAX LOAD", w(1), w(2)});
  const int component = (OPTIM1.IOPT(22) == 1 || OPTIM1.IOPT(22) == -1) ? 1 : 2;
  writeNumberFile(kLoadObjectiveFile, w(component));
}

}  // namespace

// Sums the force sensitivities of the nodes touching the die and reverses the sign, as dieLoad
// does for the load itself. The columns of forceColumn(d) must already be filled for this step.
void DIELSN(const StepObjectiveArrays& a, std::int32_t b, std::int32_t d, double* result) {
  // The columns the second assembly of the sensitivity pass writes.
  const std::int64_t c = OPTIM1.forceColumn(d);
  result[0] = result[1] = 0.0;
  if (b < 1 || b > RSCE.NUMOBJ()) return;
  // Any other object returns the zeros set above.
  if (!(objWord(a.OBJTBL, b, kObjState) == 2 || objWord(a.OBJTBL, b, kObjType) == kRigid)) return;
  const std::int32_t bdy = objWord(a.OBJTBL, b, kObjFirstBdy);
  const std::int32_t ne = bdy >= 1 ? truncWord(a.BNDRY(dw::entityCount, bdy)) : 0;
  const std::int32_t at = bdy >= 1 ? truncWord(a.BNDRY(dw::firstEntity, bdy)) : 0;
  View<double> s5 = realSection(a.REC, 5, OPTIM1.RSECTN(5), 4);
  for (std::int32_t n = 1; n <= RSCE.NUMNP(); ++n) {
    const std::int32_t c1 = a.NODCOD(1, n), c2 = a.NODCOD(2, n);
    // Negative codes name a die boundary, and one match out of the two is enough for the node to
    // count.
    if (c1 != -bdy && c2 != -bdy) continue;
    const double f1 = a.SENNOD(c - 1, n), f2 = a.SENNOD(c, n);
    if (c1 < 0 && c2 < 0 && c1 != c2 && ne >= 1 && at >= 1) {
      // A node at a corner of two die entities: the part along the nearest entity.
      double P[2] = {a.RZ(1, n), a.RZ(2, n)}, tang[2] = {0.0, 0.0}, dist = 0.0;
      std::int32_t k = 1, j = 0;
      NRENTY(ne, a.CRVENT.at(at), P, tang, k, j, GETP.IGEOTP, dist, s5);
      // Keeps the force component perpendicular to tang: for tang = (1, 0) and f = (3, 4), t = -4
      // and the result changes by (0, -4), so the 3 is dropped.
      const double t = f1 * tang[1] - f2 * tang[0];
      result[0] -= tang[1] * t;
      result[1] += tang[0] * t;
    } else {
      result[0] -= f1;
      result[1] -= f2;
    }
  }
  if (axisymmetric()) result[0] *= 2.0 * kPiSensitivity, result[1] *= 2.0 * kPiSensitivity;
}

// Compares the displacement of a node, interpolated linearly within the step, with the measured
// value at every time that falls in the step.
void OBJDSP(const StepObjectiveArrays& a) {
  auto& O = OPTIM1;
  const std::int32_t ndv = O.NDV();
  const bool sens = O.sensitivities();
  const int c = O.IOPT(6) == 54 ? 1 : 2;
  const Curves cv = measuredCurves(a);
  if (cv.n < 1) return;
  const bool first = !OBJSTP.displacementStarted;
  if (first) {
    // The reference is read at the first call and kept for the run; a node number out of range
    // makes it 0.
    const std::int32_t m = O.OPTI08(3, cv.n);
    OBJSTP.displacementRef = (m >= 1 && m <= RSCE.NUMNP()) ? a.RZ(c, m) : 0.0;
    OBJSTP.displacementStarted = true;
  }
  const double P = OBJSTP.displacementRef, t0 = ADS2.TIMNOW, t1 = t0 + a.dt;
  const double l = static_cast<float>(cv.total);
  std::int32_t p = 0;
  for (std::int32_t o = 1; o <= cv.n; ++o)
    for (std::int32_t j = 1; j <= O.OPTI08(2, o); ++j) {
      ++p;
      const double time = cv.word(o, j, 1);
      // The first step includes its start, so a point at the starting time is not lost. Later
      // steps exclude theirs, because the step before has already counted it.
      const bool counts = (first ? t0 <= time : t0 < time) && time <= t1;
      const std::int32_t m = O.OPTI08(3, o);
      if (!counts || m < 1 || m > RSCE.NUMNP()) continue;
      const double R = a.RZ(c, m) - P, S = R + a.dt * a.URZ(c, m);
      const double s = a.dt > 0.0 ? (time - t0) / a.dt : 0.0;
      const double w = R + (S - R) * s;
      cv.word(o, j, 3) = w;
      const double e = w - cv.word(o, j, 2);
      O.OBJVAL(0) += e * e / l;
      if (!sens) continue;
      for (std::int32_t k = 1; k <= ndv; ++k) {
        const double g1 = a.SENNOD(2 * k - 2 + c, m);
        // The stored sensitivity was already advanced to the step end by timeIntegration, so the
        // start value is recovered by taking the increment off again. Moving that call after
        // OBJDSP would shift both ends by a step.
        const double g0 = g1 - a.dt * a.SENNOD(2 * (ndv + k) - 2 + c, m);
        const double v = g0 + (g1 - g0) * s;
        O.OBJVAL(k) += v * e / l;
        traceSensitivity(a, k, p, v);
      }
    }
  View<double> s1 = realSection(a.REC, 1, 1 + (sens ? ndv : 0));
  for (std::int64_t k = 0; k < s1.extent(); ++k) s1(k + 1) = O.OBJVAL(k);
}

void COOLRT(const StepObjectiveArrays& a, std::int32_t code, std::int32_t q) {
  (void)code;
  auto& C = OBJSTP.COOLV;
  if (!OBJSTP.coolingStarted) {
    C.assign(static_cast<std::size_t>(OPTIM1.NDV()) + 1, 0.0);
    // Larger than any realistic rate, so the first one computed replaces it.
    C[0] = 1.0e20;
    OBJSTP.coolingStarted = true;
  }
  // q = 0 keeps this full range. A negative q or an object number beyond the table sets b2 = 0,
  // which leaves the loop empty.
  std::int32_t b1 = 1, b2 = RSCE.NUMBDY();
  if (q > 0) {
    b1 = q <= RSCE.NUMOBJ() ? objWord(a.OBJTBL, q, kObjFirstBdy) : 1;
    b2 = q <= RSCE.NUMOBJ() ? objWord(a.OBJTBL, q, kObjLastBdy) : 0;
  } else if (q < 0) {
    b2 = 0;
  }
  double vmax = -1.0e20, vmin = 1.0e20;
  for (std::int32_t b = std::max(b1, 1); b <= b2 && b <= RSCE.NUMBDY(); ++b) {
    const std::int32_t K = truncWord(a.BNDRY(dw::nodeCount, b)),
                       H = truncWord(a.BNDRY(dw::firstNode, b));
    for (std::int32_t p = H; p >= 1 && p <= H + K - 1; ++p) {
      const std::int32_t n = a.BNDNOD(p);
      // Nodes on the symmetry axis, within 1.0e-5, are left out of the extremes.
      if (axisymmetric() && std::fabs(a.RZ(1, n)) < 1.0e-5) continue;
      // The magnitude is used, so heating counts like cooling.
      const double v = std::fabs(a.NODDTM(n));
      vmax = std::max(vmax, v);
      vmin = std::min(vmin, v);
    }
  }
  if (a.dt <= 0.0) return;  // no rate over a step without time
  vmax /= a.dt;
  vmin /= a.dt;
  // Keeps the slowest rate of the run: a smallest change of 10 over dt = 0.5 is a rate of 20 and
  // replaces a stored 25. The derivatives belonged to the old minimum and are cleared.
  if (vmin < C[0]) {
    C[0] = vmin;
    if (OPTIM1.sensitivities()) std::fill(C.begin() + 1, C.end(), 0.0);
  }
  if (optimisationDebug()) writeFree(IOUT, {"COOL_VAL  ", vmin, C[0], vmax});
}

void OBJWRT(const StepObjectiveArrays& a) {
  auto& O = OPTIM1;
  if (O.IOPT(1) == 0) return;
  O.ISENS = 0;
  // Must run before the objectives, which read the advanced sensitivities. A negative IOPT(1)
  // skips the integration but still evaluates the objectives.
  if (O.IOPT(1) > 0 && O.sensitivities()) timeIntegration(a);
  O.ISENS = 0;
  const std::int32_t code = O.IOPT(6);
  if (code == 50 || code == 51) loadCurves(a);
  if (code == 54 || code == 55) OBJDSP(a);
  if (code == 1000) volumeFile(a);
  if (code == 1050) loadFile(a);
  // Independent of IOPT(6). All cooling entries share COOLV, so the stored minimum spans the whole
  // list.
  for (std::int32_t i = 1; i <= O.OBJLST.rows; ++i)
    if (O.OBJLST(1, i) == 91 || O.OBJLST(1, i) == 92) COOLRT(a, O.OBJLST(1, i), O.OBJLST(2, i));
}

void OBJWRT(StepArrays& A) {
  if (OPTIM1.IOPT(1) == 0) return;
  StepObjectiveArrays a;
  a.RZ = ritem(item::RZ);
  a.URZ = ritem(item::URZ);
  a.BNDRY = A.BNDRY;
  a.CRVENT = ritem(item::CRVENT);
  a.NODFRC = ritem(item::NODFRC);
  a.NODDTM = ritem(item::NODDTM);
  a.HWORK = A.HWORK;
  a.OBJTBL = iitem(item::OBJTBL);
  a.BNDNOD = iitem(item::BNDNOD);
  a.NODCOD = iitem(item::NODCOD);
  // Falls back to two components per node when the row length of URZ is not positive; dieLoad
  // needs it to find the die part of NODFRC.
  a.NDOF = rowLength(item::URZ) > 0 ? rowLength(item::URZ) : 2;
  a.dt = SSTU.DTSTEP(1);
  a.REC = A.DESIGN;
  // Otherwise SENNOD and SENELM stay default views, so code using them must test sensitivities()
  // first.
  if (OPTIM1.sensitivities()) {
    const ObjectiveModel m = objectiveModel(A.DESIGN, A.RUNA);
    a.SENNOD = m.SENNOD;
    a.SENELM = m.SENELM;
  }
  OBJWRT(a);
}

void SENCPY(View<double> SENNOD, View<double> SENELM, View<double> NODOUT, View<double> ELMOUT,
            std::int32_t NUMNP, std::int32_t NUMEL) {
  // Copies only the columns of variable IDV and leaves the rest of the output as it was: NDV = 3
  // and IDV = 1 give nodal rows 1, 2, 7 and 8 and element rows 1 and 4.
  const std::int32_t ndv = OPTIM1.NDV(), d = OPTIM1.IDV;
  for (std::int32_t n = 1; n <= NUMNP; ++n)
    for (std::int32_t c : {2 * d - 1, 2 * d, 2 * (ndv + d) - 1, 2 * (ndv + d)})
      NODOUT(c, n) = SENNOD(c, n);
  for (std::int32_t e = 1; e <= NUMEL; ++e)
    for (std::int32_t c : {d, ndv + d}) ELMOUT(c, e) = SENELM(c, e);
}

std::int32_t ENTKND(const double* CRVENT, std::int32_t index) {
  // Six words per entity with the kind first, so index 3 reads element 12. The index counts from 1
  // and is not checked.
  const double w = CRVENT[6 * (index - 1)];
  return w == 1.0 ? 1 : w == 2.0 ? 2 : 0;
}

}  // namespace kal
