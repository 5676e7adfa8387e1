// Remesh and element-deletion criteria of the end of a step.
#include "fem2d/dies/remesh_criteria.h"

#include <algorithm>
#include <cmath>

#include "fem2d/common/blocks.h"
#include "fem2d/common/control_blocks.h"
#include "fem2d/common/items.h"
#include "fem2d/common/object_record.h"
#include "fem2d/common/object_table.h"
#include "fem2d/common/run_stop.h"
#include "fem2d/common/stored_words.h"
#include "fem2d/dies/die_record.h"
#include "fem2d/element/damage.h"
#include "fem2d/element/state_blocks.h"
#include "fem2d/geometry/element_deletion.h"
#include "fem2d/geometry/searches.h"
#include "fem2d/geometry/vectors.h"
#include "lib2d/format.h"

namespace kal {

namespace {

// Single-precision 1e-5 widened to double, so it differs slightly from the double literal. PLYCLN
// uses it both to drop points and to decide whether an outline is closed.
constexpr double kMergeDistance = static_cast<double>(1.0e-5f);
constexpr int kCriticalDamageWord = 75;  // material word: critical damage value

// Writes the message to IOUT and nothing more. The callers record the condition themselves, in the
// depth word or in the state variable of RMCRIT.
void stopped(std::string_view fmt, std::initializer_list<FmtArg> values) {
  writeFmt(IOUT, fmt, values);
}

// The object's die-control rows (OBJTBL words 9 and 10; the first non-zero when one is 0).
bool rowsOf(View<std::int32_t> OBJTBL, std::int32_t i, std::int32_t& first, std::int32_t& last) {
  // One filled word is enough: words (0, 4) and (4, 0) both give the range 4..4. With both at 0
  // the result is false and the caller skips the object.
  first = objWord(OBJTBL, i, kObjFirstBdy), last = objWord(OBJTBL, i, kObjLastBdy);
  if (first == 0) first = last;
  if (last == 0) last = first;
  return first >= 1;
}

// The points of boundary row c: its nodes (kind 3, closed) or its die polyline (open).
std::vector<double> outlineOf(View<double> BNDRY, View<double> RZ, View<double> CRVENT,
                              View<std::int32_t> BDYNOD, std::int32_t c, double limit,
                              bool& closed) {
  std::vector<double> pts;
  closed = nearestWord(BNDRY(dw::kind, c)) == 3;
  if (closed) {
    // The last entry of the node list is left out, since the closed flag carries the closing
    // segment: a count of 5 gives 4 points.
    const std::int32_t n = nearestWord(BNDRY(dw::nodeCount, c)) - 1;
    const std::int32_t pos = nearestWord(BNDRY(dw::firstNode, c));
    for (std::int32_t k = 0; k < n; ++k) {
      const std::int32_t g = BDYNOD(pos + k);
      pts.push_back(RZ(1, g));
      pts.push_back(RZ(2, g));
    }
    return pts;
  }
  const std::int32_t ne = nearestWord(BNDRY(dw::entityCount, c));
  const std::int32_t first = nearestWord(BNDRY(dw::firstEntity, c));
  // A die without entities gives an empty outline, which objectInterference skips through its npt
  // < 1 test.
  if (ne < 1 || first < 1) return pts;
  // The outline gets finer as the limit gets tighter. A limit of 0.3 gives a spacing of 0.1, from
  // which DIEPLY takes a chord tolerance of 0.01.
  return DIEPLY(CRVENT.at(first), ne, limit / 3.0);
}

void interferenceMessage(const double* P, const double* Q, double limit) {
  stopped(
      "(/,' PROGRAM STOPPED!',/,' INTERFERENCE BETWEEN (',2F15.7,') AND ',/,' (',2F15.7,')  "
      "EXCEEDS THE LIMIT ',F15.7)",
      {P[0], P[1], Q[0], Q[1], limit});
}

// Interference of object i's boundary rows with their paired rows; true when pass 1 found
// a node of the object inside another outline (the object is then done).
void objectInterference(std::int32_t i, double limit, View<double> OBJREC) {
  const View<double> BNDRY = ritem(item::BNDRY), BDYPAR = ritem(item::IFPAIR), RZ = ritem(item::RZ),
                     CRVENT = ritem(item::CRVENT);
  const View<std::int32_t> OBJTBL = iitem(item::OBJTBL), BDYNOD = iitem(item::BNDNOD);
  const std::int32_t nb = RSCE.NUMBDY();
  std::int32_t first = 0, last = 0;
  if (!rowsOf(OBJTBL, i, first, last)) return;
  // The bound nb keeps a row range from the object table within the boundary rows that exist.
  for (std::int32_t b = first; b <= last && b <= nb; ++b) {
    for (std::int32_t c = 1; c <= nb; ++c) {
      if (c == b) continue;
      // The switch is read from the record of the ordered pair (b, c), so b is the checked side
      // and c the other outline. Values 0 and 2 leave the pair out.
      const std::int32_t sw = nearestWord(BDYPAR(1, pairRecord(b, c, nb)));
      if (sw == 0 || sw == 2) continue;
      bool closed = false;
      const std::vector<double> pts = outlineOf(BNDRY, RZ, CRVENT, BDYNOD, c, limit, closed);
      const std::int32_t npt = std::int32_t(pts.size() / 2);
      // Rows of kind 1 are not walked as node lists, so such a row b takes part in neither pass.
      if (nearestWord(BNDRY(dw::kind, b)) == 1 || npt < 1) continue;
      const std::int32_t m = nearestWord(BNDRY(dw::nodeCount, b)) - 1;
      const std::int32_t pos = nearestWord(BNDRY(dw::firstNode, b));
      // Pass 1: the object's boundary nodes inside the other outline.
      for (std::int32_t k = 0; k < m; ++k) {
        const std::int32_t g = BDYNOD(pos + k);
        const double P[2] = {RZ(1, g), RZ(2, g)};
        // Both d and Q are set again for each node, so a result of the previous search cannot
        // carry over into this one.
        double Q[2] = {0.0, 0.0}, d = 1000000.0;
        std::int32_t seg = 0, side = 0;
        NEARPT(pts.data(), P, Q, d, seg, npt, side, closed ? 1 : 0, nullptr, 0);
        // Both conditions are needed: side -1 marks the point as inside, and a depth equal to the
        // limit already counts. With a limit of 0.02, an inside node at 0.02 is reported and one
        // at 0.019 is not.
        if (side == -1 && limit <= d) {
          interferenceMessage(P, Q, limit);
          // The first node found ends the work on this object, remaining rows included. The stored
          // depth is that node's, and being at least the limit it triggers the first test of
          // RMCRIT.
          OBJREC(orec::interferenceDepth, i) = d;
          return;
        }
      }
      // Pass 2: the other outline's points inside the object's boundary.
      if (m < 1) continue;
      // Nodes alone can miss a sharp die corner that pokes through a long element edge, so the
      // test is repeated with the roles swapped.
      for (std::int32_t k = 0; k < npt; ++k) {
        const double P[2] = {pts[2 * k], pts[2 * k + 1]};
        double Q[2] = {0.0, 0.0}, d = 1000000.0;
        std::int32_t seg = 0, side = 0;
        // The object's outline is not copied here: the search gets the whole RZ table together
        // with the node list of row b, m nodes taken as closed.
        NEARPT(RZ.data(), P, Q, d, seg, m, side, 1, BDYNOD.at(pos), 1);
        if (side == -1 && limit <= d) {
          interferenceMessage(P, Q, limit);
          // There is no return here, unlike pass 1. Each further hit prints its own message and
          // overwrites the word, so the last hit's depth remains.
          OBJREC(orec::interferenceDepth, i) = d;
        }
      }
    }
  }
}

// Fractured elements of object i (elements first..last): removed by ELMDEL when a material
// gives a negative critical value, else counted against the critical damage.
std::int32_t fracturedElements(std::int32_t i, std::int32_t first, std::int32_t last) {
  const View<double> MATREC = ritem(item::MATREC), DAMAGE = ritem(item::DAMAGE);
  const View<std::int32_t> ELMMAT = iitem(item::ELMMAT);
  auto critical = [&](std::int32_t k) { return MATREC(kCriticalDamageWord, ELMMAT(k)); };
  // The first element whose material has a negative critical value decides for the whole range:
  // ELMDEL runs once for the object with the absolute value as its threshold, and the counting
  // loop below is not reached. Materials of later elements are not looked at.
  for (std::int32_t k = first; k <= last; ++k) {
    if (critical(k) >= 0.0) continue;
    // One zeroed work word per element of the range: elements 11 to 20 give 10 words. The buffer
    // is local, so the view passed on is valid only during the call.
    std::vector<std::int32_t> work(std::size_t(last - first + 1), 0);
    std::int32_t removed = 0;
    ELMDEL(i, std::fabs(critical(k)), iitem(item::OBJTBL), ritem(item::BNDRY), iitem(item::BNDNOD),
           ritem(item::RZ), iitem(item::ELMCON),
           View<std::int32_t>(work.data(), 1, std::int64_t(work.size())), removed);
    // RMCRIT compares this number with the fracture limit only after ELMDEL has done its work, so
    // the limit decides about the stop and not about the removal.
    return removed;
  }
  const std::int64_t ld = DAMAGE.ld();
  std::int32_t count = 0;
  for (std::int32_t k = first; k <= last; ++k) {
    double damage = 0.0;
    if (DMGSTO() == 3) {
      // Four point records of ld / 4 words per element: the mean of their first words.
      const std::int32_t nrec = std::int32_t(ld / 4);
      // The size is at least 1 so that mean[0] exists even when a record has fewer than 4 words.
      // With ld = 8 each point record has 2 words.
      std::vector<double> mean(std::size_t(std::max(nrec, 1)), 0.0);
      IPAVRG(DAMAGE.data(), nrec, k, 4, mean.data());
      damage = mean[0];
    } else {
      damage = DAMAGE(1, k);
    }
    // A critical value of 0 switches the count off for that material, and damage must be strictly
    // above the value: 0.5 against 0.5 is not counted.
    if (critical(k) > 0.0 && critical(k) < damage) ++count;
  }
  return count;
}

}  // namespace

// Entities are turned into points one after another, so the shared end of two neighbours appears
// twice. PLYCLN removes such repeats afterwards.
std::vector<double> ENTPLY(const double* ENT, std::int32_t NE, double h) {
  std::vector<double> p;
  for (std::int32_t e = 1; e <= NE; ++e) {
    const double* ent = entityAt(ENT, e);
    if (ent[0] == 1.0) {
      const double* a = ent + 1;
      const double* b = ent + 3;
      // Segments of practically no length give no points. Written as a negation, the test also
      // drops entities with NaN coordinates.
      if (!(pointDistance(a, b) > 1.0e-15)) continue;
      // A line gives its start, midpoint and end, whatever h is.
      p.insert(p.end(), {a[0], a[1], 0.5 * (a[0] + b[0]), 0.5 * (a[1] + b[1]), b[0], b[1]});
    } else if (ent[0] == 2.0) {
      const double* s = ent + 1;
      const double* c = ent + 3;
      const double R = pointDistance(s, c);
      // The arc formula needs h below R: then (R - h) / R lies between 0 and 1 and the division by
      // the angle is valid. An arc with a radius of h or less adds no points.
      if (!(h < R)) continue;
      const double sweep = ent[5];
      // The angle 2 acos((R - h) / R) belongs to a chord that departs from the arc by h. For R =
      // 2, h = 1 and a sweep of 240 degrees it is 120 degrees, so n = 2 and the loop sets points
      // at 0, 80, 160 and 240 degrees. The absolute value allows for negative sweeps.
      const std::int32_t n =
          std::max<std::int32_t>(1, std::abs(nearestWord(sweep / (2.0 * std::acos((R - h) / R)))));
      for (std::int32_t k = 0; k <= n + 1; ++k) {
        double u[2] = {(s[0] - c[0]) / R, (s[1] - c[1]) / R};
        VROT(u, k * sweep / (n + 1));
        p.push_back(c[0] + R * u[0]);
        p.push_back(c[1] + R * u[1]);
      }
    }
  }
  return p;
}

// A point is kept when the next one is far enough away, so from a run of near-equal points the
// last survives. The last point is compared with the first: A, B, C, A loses its final A in the
// loop, and mode 0 puts it back so that the outline ends on its start. Another mode leaves A, B,
// C.
std::vector<double> PLYCLN(const std::vector<double>& points, std::int32_t mode) {
  const std::size_t n = points.size() / 2;
  std::vector<double> out;
  for (std::size_t k = 0; k < n; ++k) {
    const std::size_t next = k + 1 < n ? k + 1 : 0;
    if (pointDistance(&points[2 * k], &points[2 * next]) >= kMergeDistance) {
      out.push_back(points[2 * k]);
      out.push_back(points[2 * k + 1]);
    }
  }
  // The n >= 1 test comes first because an empty list has no points[0].
  if (mode == 0 && n >= 1 && pointDistance(&points[0], &points[2 * (n - 1)]) < kMergeDistance) {
    out.push_back(points[0]);
    out.push_back(points[1]);
  }
  return out;
}

std::vector<double> DIEPLY(const double* ENT, std::int32_t NE, double spacing) {
  // The floor of 0.001 bounds the number of arc points for very small spacings: a spacing of 0.005
  // would give 0.0005 and is raised to 0.001.
  const double h = std::max(spacing / 10.0, static_cast<double>(0.001f));
  return PLYCLN(ENTPLY(ENT, NE, h), 0);
}

void RMCINT(double& interference) {
  interference = 0.0;
  const View<double> OBJREC = ritem(item::OBJREC);
  for (std::int32_t i = 1; i <= RSCE.NUMOBJ(); ++i) {
    const double limit = OBJREC(orec::interferenceLimit, i);
    // Cleared before the limit is looked at, so an object without a limit or without a hit leaves
    // no depth from an earlier step for RMCRIT.
    OBJREC(orec::interferenceDepth, i) = 0.0;
    if (limit != 0.0) objectInterference(i, limit, OBJREC);
  }
}

// Must follow RMCINT in a step, because the first criterion reads the depth words that RMCINT
// stores. Per object the criteria form one chain and the first that holds wins, so a remesh
// condition hides the deletion tests, and ELMDEL is not called for that object in this step.
void RMCRIT(const RemeshCheck& c, double& interference, std::int32_t& stopFlag) {
  const View<double> OBJREC = ritem(item::OBJREC);
  const View<std::int32_t> OBJTBL = iitem(item::OBJTBL);
  const std::int32_t numobj = RSCE.NUMOBJ();
  // Element 0 holds the number of listed objects and the object numbers follow from element 1.
  auto& list = STOPC.IRMLST;
  for (std::int32_t k = 1; k <= numobj && k <= kMaxRemeshObjects; ++k) list[k] = 0;
  STOPC.ISTPST = c.StepNo;
  STOPC.ISTOP = 0;
  list[0] = 0;
  stopFlag = 0;
  for (std::int32_t i = 1; i <= numobj; ++i) {
    auto word = [&](int w) { return OBJREC(w, i); };
    std::int32_t state = 0;
    // Overwritten for each object, so the caller receives the depth of the last one.
    interference = word(orec::interferenceDepth);
    // The absolute values make the run independent of the stroke's sign: -12 now and -10 at the
    // start give 2.
    const double strokeRun = std::fabs(std::fabs(c.stroke) - std::fabs(c.startStroke));
    const std::int32_t steps = nearestWord(word(orec::stepIncrement));
    const double timeRun = c.TIMNOW - c.startTime;
    const std::int32_t interval = nearestWord(word(orec::deletionInterval));
    const std::int32_t fracture = nearestWord(word(orec::fractureLimit));
    if (word(orec::interferenceLimit) > 0.0 &&
        word(orec::interferenceDepth) >= word(orec::interferenceLimit)) {
      stopped(
          "(/,' PROGRAM STOPPED!',/,' THE INTERFERENCE ERROR ',F15.7,' HAS EXCEEDED THE "
          "SPECIFIED LIMIT ',F15.7)",
          {word(orec::interferenceDepth), word(orec::interferenceLimit)});
      state = 3;
    } else if (word(orec::strokeIncrement) > 0.0 && strokeRun >= word(orec::strokeIncrement)) {
      stopped(
          "(/,' PROGRAM STOPPED!',/,' THE STROKE INCREMENT ',F15.7,' HAS EXCEEDED THE "
          "SPECIFIED LIMIT ',F15.7)",
          {strokeRun, word(orec::strokeIncrement)});
      // The step count is relative to the start of the run and includes the current step: with
      // startStep 11 and an increment of 5, step 15 gives 15 - 11 + 1 = 5 and triggers, then step
      // 20.
      state = 3;
    } else if (steps > 0 && (c.StepNo - c.startStep + 1) % steps == 0) {
      stopped(
          "(/,' PROGRAM STOPPED!',/,' THE STEP INCREMENT ',I5,' HAS REACHED THE SPECIFIED "
          "LIMIT ',I5)",
          {steps, steps});
      state = 3;
    } else if (word(orec::timeIncrement) > 0.0 && timeRun >= word(orec::timeIncrement)) {
      stopped(
          "(/,' PROGRAM STOPPED!',/,' THE TIME INCREMENT ',F15.7,' HAS EXCEEDED THE "
          "SPECIFIED LIMIT ',F15.7)",
          {timeRun, word(orec::timeIncrement)});
      // Unlike the step increment, this interval counts absolute step numbers: an interval of 10
      // triggers at steps 10, 20 and 30 wherever the run started.
      state = 3;
    } else if (interval >= 1 && c.StepNo % interval == 0) {
      stopped(
          "(/,' PROGRAM STOPPED!',/,' THE STEP INCREMENT ',I5,' FOR ELEMENT DELETION HAS "
          "REACHED THE SPECIFIED',' LIMIT ',I5)",
          {interval, interval});
      state = 7;
    } else if (fracture > 0 && objWord(OBJTBL, i, kObjFirstElem) > 0) {
      const std::int32_t count =
          fracturedElements(i, objWord(OBJTBL, i, kObjFirstElem), objWord(OBJTBL, i, kObjLastElem));
      if (count >= fracture) {
        stopped(
            "(/,' PROGRAM STOPPED!',/,' The TOTAL NUMBER ELEMENTS ',I5,' HAS EXCEED SPECIFIED "
            "FRACTURE LIMIT FOR ELEMENT ',' DELETION',I5)",
            {count, fracture});
        state = 7;
      }
    }
    if (state == 0) continue;
    // The last object that meets a criterion sets the common state, so a 7 can replace an earlier
    // 3. The list does not keep which state belonged to which object.
    STOPC.ISTOP = state;
    // A full list drops the object number, but the stop state above has been set already.
    if (list[0] < kMaxRemeshObjects) list[++list[0]] = i;
  }
  if (STOPC.ISTOP == 3 || STOPC.ISTOP == 7) stopFlag = 1;
}

}  // namespace kal
