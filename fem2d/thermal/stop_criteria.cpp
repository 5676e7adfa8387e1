/*
 * Decides whether the run has to stop and, if so, prints why and records a stop code. STPCRT tries
 * the criteria in a fixed order, and the first one that fires ends the call, so later ones are
 * neither evaluated nor reported. Each criterion compares the step's data with limits from the
 * run-wide blocks, the die records, the object records or the tables; when it fires it prints a
 * message and goes through fire(), which fills STOPC and sets stopFlag. The flag is raised here
 * but not cleared, so the caller must pass it in as zero. The distance criterion also keeps a
 * counter and a minimum in RUNLIM between calls.
 */
#include "fem2d/thermal/stop_criteria.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include "fem2d/common/blocks.h"
#include "fem2d/common/control_blocks.h"
#include "fem2d/common/object_record.h"
#include "fem2d/common/object_table.h"
#include "fem2d/common/run_stop.h"
#include "fem2d/common/stored_words.h"
#include "fem2d/common/table_helpers.h"
#include "fem2d/dies/die_record.h"
#include "lib2d/format.h"
#include "lib2d/units.h"

namespace kal {

namespace {

// Widens a single-precision literal, so a comparison uses the float value of 1.0e-8, which differs
// slightly from the double of the same spelling.
constexpr double f32(float v) { return static_cast<double>(v); }

// Step-header entry words of an object: its lowest and highest temperature of the step.
constexpr int kHdrTempMin = 11;
// Word offsets count from 1. As the higher of the two, this one also serves as the bounds check
// for both in temperatureTest.
constexpr int kHdrTempMax = 12;

// Stop codes of the criteria.
enum StopCode : std::int32_t {
  // The value goes to STOPC.ISTCOD. Codes are not one-to-one with messages: kDistanceStop covers
  // both growth and approach, and kContactStop covers full contact as well as zero velocity.
  kTimeStop = 101,
  kStrainStop = 102,
  kDistanceStop = 103,
  kStrokeStop = 104,
  kSpeedStop = 105,
  kLoadStop = 106,
  kHammerStop = 107,
  kPressStop = 108,
  kTemperatureStop = 110,
  kContactStop = 111,
  kDwellStop = 112,
  kAreaStop = 114,
};

// The opening parenthesis of the format is left unclosed here. The text appended to it must start
// with a comma and supply the closing parenthesis.
constexpr const char* kStopped = "(/,' PROGRAM STOPPED!'";

// A fired criterion: its message (a format continuing kStopped, or the caller printed it),
// the normal-end stop state, its code and the stop flag.
void fire(std::int32_t code, std::int32_t& stopFlag) {
  STOPC.ISTOP = 0;
  STOPC.ISTCOD = code;
  stopFlag = 1;
}

void message(const std::string& rest, std::initializer_list<FmtArg> values) {
  writeFmt(IOUT, std::string(kStopped) + rest, values);
}

// Node numbers start at 1, so a zero or negative list entry is rejected before it can index an
// array.
bool validNode(std::int64_t n) { return n >= 1 && n <= RSCE.NUMNP(); }

// A view without a leading dimension is taken as two values per row: node 3 then has its values in
// words 5 and 6.
std::int64_t rowOf(View<std::int32_t> v) { return v.ld() > 0 ? v.ld() : 2; }
std::int64_t rowOf(View<double> v) { return v.ld() > 0 ? v.ld() : 2; }

// Code of degree of freedom k (1 or 2) of node n.
std::int32_t code(View<std::int32_t> NODCOD, std::int64_t n, int k) {
  return NODCOD((n - 1) * rowOf(NODCOD) + k);
}
// A negative code in either direction is enough to count the node as touching; CNTARA needs this
// at both ends of a segment.
bool inContact(View<std::int32_t> NODCOD, std::int64_t n) {
  return code(NODCOD, n, 1) < 0 || code(NODCOD, n, 2) < 0;
}
bool carries(View<std::int32_t> NODCOD, std::int64_t n, std::int32_t c) {
  return code(NODCOD, n, 1) == c || code(NODCOD, n, 2) == c;
}

// Coordinates are packed in pairs whatever the leading dimension of the view, unlike the arrays
// read through rowOf.
double coord(View<double> RZ, std::int64_t n, int k) { return RZ(2 * (n - 1) + k); }

// The node list of boundary row b: its first position in BNDNOD and its length, bounded
// by the list store (empty for a row outside the boundaries).
struct NodeList {
  // The zero defaults make the callers' loops run no passes, so an invalid row needs no separate
  // test.
  std::int64_t first = 0;
  std::int64_t n = 0;
};
NodeList nodeList(View<double> BNDRY, View<std::int32_t> BNDNOD, std::int64_t b) {
  NodeList l;
  if (b < 1 || b > RSCE.NUMBDY()) return l;
  const std::int64_t first = truncWord(BNDRY(dw::firstNode, b));
  const std::int64_t n = truncWord(BNDRY(dw::nodeCount, b));
  if (first < 1 || n < 1 || first > BNDNOD.extent()) return l;
  l.first = first;
  // Clips a list that would run past the store: with 100 words, a first position of 98 and a count
  // of 10, three entries remain.
  l.n = std::min(n, BNDNOD.extent() - first + 1);
  return l;
}

// True when the object's first and last boundary rows are both set.
bool hasBoundaries(View<std::int32_t> OBJTBL, std::int32_t k) {
  return objWord(OBJTBL, k, kObjFirstBdy) != 0 && objWord(OBJTBL, k, kObjLastBdy) != 0;
}

// Calls f(node) for every node listed on the object's boundaries (once per listing).
template <class F>
void forListedNodes(View<double> BNDRY, View<std::int32_t> OBJTBL, View<std::int32_t> BNDNOD,
                    std::int32_t k, F f) {
  // Both ends are inclusive. An object whose two words are zero still makes one pass with b = 0,
  // which nodeList turns into an empty list. A node listed on two rows is visited twice and so
  // weighs double in counts and means.
  for (std::int64_t b = objWord(OBJTBL, k, kObjFirstBdy); b <= objWord(OBJTBL, k, kObjLastBdy);
       ++b) {
    const NodeList l = nodeList(BNDRY, BNDNOD, b);
    for (std::int64_t p = l.first; p < l.first + l.n; ++p)
      if (validNode(BNDNOD(p))) f(BNDNOD(p));
  }
}

// Depends on the numeric order of the type codes: a new code placed above kElastic becomes
// deformable here without further change.
bool deformable(std::int32_t type) { return type == kPlastic || type > kElastic; }

bool validObject(const StopCriteriaArgs& a, std::int32_t k) { return k >= 1 && k <= a.NUMOBJ; }

// ----- The criteria, each true when it fired -----

bool timeLimit(std::int32_t& stopFlag) {
  const double limit = RUNLIM.TIMLIM;
  // With ILOCTM at 1 the limit applies to the local clock, and the global time is only printed.
  const double t = ADS2.ILOCTM == 1 ? ADS2.TLOCAL : ADS2.TIMNOW;
  // A zero limit switches the test off. The tolerance absorbs rounding in summed steps: ten
  // additions of 0.1 give 0.9999999999999999, which still reaches a limit of 1.
  if (limit == 0.0 || t < limit - 1.0e-12) return false;
  if (ADS2.ILOCTM == 1) {
    message(
        ",/,' THE CURRENT TIME ',F15.7,/,' THE CURRENT LOCAL TIME ',F15.7,' HAS ',"
        "'REACHED THE SPECIFIED LIMIT ',F15.7)",
        {ADS2.TIMNOW, t, limit});
  } else {
    message(",/,' THE CURRENT TIME ',F15.7,' HAS ',/,' REACHED THE SPECIFIED LIMIT ',F15.7)",
            {ADS2.TIMNOW, limit});
  }
  fire(kTimeStop, stopFlag);
  return true;
}

// The two objects approach to their limit, or move apart after their closest approach.
bool distance(const StopCriteriaArgs& a, std::int32_t& stopFlag) {
  const std::int32_t d1 = nearestWord(RUNLIM.DSTCRT(1)), d2 = nearestWord(RUNLIM.DSTCRT(2));
  // A zero object number is what disables this criterion; a zero limit in DSTCRT(4) does not, as
  // it still fires when the distance is zero.
  if (d1 == 0 || d2 == 0) return false;
  const bool rigidPair = validObject(a, d1) && validObject(a, d2) &&
                         objWord(a.OBJTBL, d1, kObjType) == kRigid &&
                         objWord(a.OBJTBL, d2, kObjType) == kRigid;
  // Number of growth counts needed before separation stops the run: one for two rigid objects,
  // five for all other pairs.
  const std::int32_t N = rigidPair ? 1 : 5;
  const double D = RUNLIM.DSTCUR, L = RUNLIM.DSTCRT(4);
  // OBJDST keeps DSTMIN as the smallest distance it has seen, so a larger D means the closest
  // approach has passed. A nonzero NODSSW turns off this part only; the limit test below still
  // runs.
  if (D > RUNLIM.DSTMIN && RUNLIM.NODSSW == 0) {
    // A rigid pair needs only to be above the minimum. Other pairs must also exceed DSTPRV, and
    // one check that does not sets the count back to zero, so the five have to be consecutive.
    if (N == 1 || D > RUNLIM.DSTPRV) {
      RUNLIM.NGROW += 1;
      if (RUNLIM.NGROW >= N) {
        writeFree(IOUT,
                  {"Distance between objects", d1, d2, "increased montonically for", N, "steps"});
        fire(kDistanceStop, stopFlag);
        return true;
      }
    } else {
      RUNLIM.NGROW = 0;
    }
  } else {
    RUNLIM.NGROW = 0;
  }
  // An approach limit: it fires when the distance falls to L or below.
  if (D > L + 1.0e-12) return false;
  message(
      ",/,' THE DISTANCE BETWEEN TWO OBJECTS (',2I4,')-',F15.7,' HAS EXCEEDED THE SPECIFIED "
      "LIMIT ',F15.7)",
      {d1, d2, D, L});
  fire(kDistanceStop, stopFlag);
  return true;
}

bool strain(const StopCriteriaArgs& a, std::int32_t& stopFlag) {
  const double limit = RUNLIM.STNLIM;
  // Reaching the limit exactly does not fire, and the negated comparison also keeps a NaN strain
  // from firing.
  if (limit == 0.0 || !(a.maxStrain > limit)) return false;
  message(",/,' THE MAXIMUM STRAIN ',F15.7,' HAS ',/,' EXCEEDED THE SPECIFIED LIMIT ',F15.7)",
          {a.maxStrain, limit});
  fire(kStrainStop, stopFlag);
  return true;
}

// Outcome of the limits of the criterion die.
enum class DieLimits { None, Fired, EndCall };

// Stroke limit of component i (1 or 2), with the press stretch added where it is modelled.
bool strokeLimit(const StopCriteriaArgs& a, std::int32_t die, int i) {
  View<double> B = a.BNDRY;
  const double M = B(dw::strokeLimX + i - 1, die);
  // A reference into the die record, so the assignment below changes the stored displacement and
  // not a local copy.
  double& C = B(dw::dispX + i - 1, die);
  const std::int32_t type = nearestWord(B(dw::movement, die));
  const bool pressType = (type >= 2 && type <= 4) || (type >= 7 && type <= 10);
  if (pressType && B(dw::stretchStiffness, die) != 0.0) {
    const double stretch = std::fabs(B(dw::stretch, die));
    const double S = stretch + std::fabs(C);
    // Stretch counts only when it completes the stroke. With a limit of 10, a stroke of 9.7 and a
    // stretch of 0.4, S is 10.1; it replaces the displacement, the next test succeeds and
    // dieLimits prints 10.1. With a stretch of 0.2 nothing is changed.
    if (S >= std::fabs(M)) {
      writeLine(IOUT, "");
      writeFree(IOUT, {"Current Stretch ", stretch});
      writeFree(IOUT, {"Current Stroke  ", std::fabs(C)});
      writeFree(IOUT, {"STROKE REACHED  ", S});
      C = S;
    }
  }
  if (std::fabs(C) >= std::fabs(M)) return true;
  // While the die dwells, ISTKCT can declare the stroke reached although the displacement is still
  // short of the limit.
  if (a.dwell == 1 && RUNLIM.ISTKCT() == 1) return true;
  // Only a stroke short of its limit by at most 1.0e-10 gets past this line. It counts as reached
  // only if some object of the run is elastic or elastoplastic; otherwise the full value is
  // required.
  if (std::fabs(std::fabs(M) - std::fabs(C)) > 1.0e-10) return false;
  for (std::int32_t k = 1; k <= a.NUMOBJ; ++k) {
    const std::int32_t t = objWord(a.OBJTBL, k, kObjType);
    if (t == kElastic || t == kElastoPlastic) return true;
  }
  return false;
}

DieLimits dieLimits(const StopCriteriaArgs& a, std::int32_t die, std::int32_t& stopFlag) {
  View<double> B = a.BNDRY;
  // Cleared on entry, hence also when none of the limits fires.
  STOPC.ISTOP = 0;
  // Pairs six consecutive limit words with six consecutive current values: 1 and 2 are stroke, 3
  // and 4 speed, 5 and 6 load. The loop relies on that field order in the die record. A zero limit
  // is skipped.
  for (int i = 1; i <= 6; ++i) {
    const double M = B(dw::strokeLimX + i - 1, die);
    if (M == 0.0) continue;
    if (i <= 2) {
      if (!strokeLimit(a, die, i)) continue;
      message(",/,' THE STROKE ',F15.7,' HAS EXCEEDED ','THE SPECIFIED LIMIT ',F15.7)",
              {B(dw::dispX + i - 1, die), M});
      fire(kStrokeStop, stopFlag);
      return DieLimits::Fired;
    }
    const double C = B(dw::dispX + i - 1, die);
    if (i <= 4) {
      // The sense is reversed against stroke and load: speed fires when its magnitude drops below
      // the limit, for example 0.2 against 1. NOMOVE at 1 suppresses it.
      if (!(std::fabs(M) > std::fabs(C)) || RUNLIM.NOMOVE() == 1) continue;
      message(",/,' THE SPEED ',F15.7,' IS SMALLER ','THAN THE SPECIFIED LIMIT ',F15.7)", {C, M});
      fire(kSpeedStop, stopFlag);
      return DieLimits::Fired;
    }
    if (std::fabs(C) < std::fabs(M)) continue;
    // EndCall leaves stopFlag alone but makes STPCRT return, so the energy, contact, temperature,
    // velocity and area criteria are not examined in this call.
    if (a.dwell == 1) return DieLimits::EndCall;  // a dwelling die holds its load
    // A finished dwell held the load at this limit: the end of the dwell stops the run.
    if (a.dwell == -1) continue;
    message(",/,' THE LOAD ',D15.7,' HAS EXCEEDED ','THE SPECIFIED LIMIT ',D15.7)", {C, M});
    fire(kLoadStop, stopFlag);
    return DieLimits::Fired;
  }
  return DieLimits::None;
}

bool energy(const StopCriteriaArgs& a, std::int32_t& stopFlag) {
  if (a.energy == 5) {
    message(",/,' ***** HAMMER ENERGY HAS BEEN FULLY ',/,' CONSUMED.')", {});
    fire(kHammerStop, stopFlag);
    return true;
  }
  if (a.energy == 7) {
    message(",/,' ***** PRESS ENERGY HAS BEEN FULLY ',/,' CONSUMED.')", {});
    fire(kPressStop, stopFlag);
    return true;
  }
  return false;
}

// Shared by allInContact and velocity, which reach the same finding by different counts.
void allInContactMessage(std::int32_t object) {
  message(",/,' All the boundary nodes of Object ',I5,' are in contact')", {object});
}

bool allInContact(const StopCriteriaArgs& a, std::int32_t& stopFlag) {
  const std::int32_t k = RUNLIM.ICNOBJ();
  if (k == 0 || !validObject(a, k)) return false;
  std::int32_t result = 0;
  ALLCNT(a.BNDRY, a.OBJTBL, a.BNDNOD, a.NODCOD, result, k);
  if (result != 1) return false;
  allInContactMessage(k);
  fire(kContactStop, stopFlag);
  return true;
}

// ----- Temperature criterion -----

bool within(double v, double lo, double hi) { return v >= lo && v <= hi; }

// Mean temperature of the nodes listed on the object's boundaries (on an axisymmetric
// model without the nodes on the axis), or of all its nodes.
double boundaryMean(const StopCriteriaArgs& a, std::int32_t k) {
  double sum = 0.0;
  std::int64_t count = 0;
  forListedNodes(a.BNDRY, a.OBJTBL, a.BNDNOD, k, [&](std::int64_t n) {
    // Leaves only this node out of the mean; the walk over the list goes on.
    if (GETP.IGEOTP == 1 && coord(a.RZ, n, 1) < 1.0e-12) return;
    sum += a.NODTMP(n);
    ++count;
  });
  // With no node counted the mean is 0.0, and temperatureTest compares that with the limits like
  // any other temperature.
  return count > 0 ? sum / static_cast<double>(count) : 0.0;
}
// A plain average in which each node counts once, without weighting by element size.
double objectMean(const StopCriteriaArgs& a, std::int32_t k) {
  double sum = 0.0;
  std::int64_t count = 0;
  for (std::int64_t n = objWord(a.OBJTBL, k, kObjFirstNode);
       n <= objWord(a.OBJTBL, k, kObjLastNode); ++n) {
    if (!validNode(n)) continue;
    sum += a.NODTMP(n);
    ++count;
  }
  return count > 0 ? sum / static_cast<double>(count) : 0.0;
}

// A fired temperature test: the number of its message (1101 to 1108) and the values shown.
struct TemperatureHit {
  // Zero means not fired. Odd numbers belong to mode 0 (outside the limits) and even ones to mode
  // 1 (inside); temperatureMessage relies on this parity to choose its wording.
  int which = 0;
  std::int32_t node = 0;  // node counted from the object's first node (1103, 1104)
  double shown1 = 0.0, shown2 = 0.0;
};

void temperatureMessage(const TemperatureHit& h, std::int32_t k, double L1, double L2) {
  std::vector<FmtArg> values;
  std::string head;
  switch (h.which) {
    case 1101:
    case 1102:
      head = ",/,' ***** MIN/MAX Temperature (',F10.3,1X,F10.3,1X,";
      values = {h.shown1, h.shown2};
      break;
    case 1103:
    case 1104:
      head = ",/,' Node #',I5,' Temperature (',F10.3,1X,";
      values = {h.node, h.shown1};
      break;
    case 1105:
    case 1106:
      head = ",/,' Average Boundray/MAX Temperature (',F10.3,1X,F10.3,1X,";
      values = {h.shown1, h.shown2};
      break;
    default:
      head = ",/,' Average Temperature (',F10.3,1X,";
      values = {h.shown1};
      break;
  }
  const std::string limits = h.which % 2 == 1 ? "' Has Exceeded the PREDETERMINED LIMITS ( '"
                                              : "' Has Reached the PREDETERMINED LIMITS ( '";
  // The values must follow the order of the edit descriptors: those of the head first, then the
  // object number and the two limits.
  values.insert(values.end(), {k, L1, L2});
  writeFmt(IOUT,
           std::string(kStopped) + head + "') OF Object #',I5,/," + limits + ",F10.3,1X,F10.3,')')",
           std::span<const FmtArg>(values));
}

// The temperature test of object k (its message number 0 when it does not fire).
TemperatureHit temperatureTest(const StopCriteriaArgs& a, std::int32_t k) {
  TemperatureHit h;
  View<double> R = a.OBJREC;
  const std::int32_t t = nearestWord(R(orec::tempType, k));
  const double L1 = R(orec::tempLow, k), L2 = R(orec::tempHigh, k);
  const std::int32_t m = nearestWord(R(orec::tempMode, k));
  // Equal limits switch the test off, as does a zero type, so a record with both limits left at
  // zero cannot fire.
  if (t == 0 || L1 == L2 || (m != 0 && m != 1)) return h;
  const std::int64_t entry = (static_cast<std::int64_t>(k) - 1) * rowOf(a.OBJHDR);
  if (entry + kHdrTempMax > a.OBJHDR.extent()) return h;  // a header without object entries
  const double Tmin = a.OBJHDR(entry + kHdrTempMin), Tmax = a.OBJHDR(entry + kHdrTempMax);
  h.shown1 = Tmin;
  h.shown2 = Tmax;
  // Type 1 needs one extreme to qualify, type 2 the whole range. With limits 100 and 900 and an
  // object between 150 and 920, type 1 in mode 0 fires because 920 is above 900; type 2 does not,
  // as it needs the minimum at 900 or more or the maximum at 100 or less.
  if (t == 1) {
    if (m == 0) h.which = Tmin <= L1 || Tmax >= L2 ? 1101 : 0;
    if (m == 1) h.which = within(Tmin, L1, L2) || within(Tmax, L1, L2) ? 1102 : 0;
  } else if (t == 2) {
    if (m == 0) h.which = Tmin >= L2 || Tmax <= L1 ? 1101 : 0;
    if (m == 1) h.which = within(Tmin, L1, L2) && within(Tmax, L1, L2) ? 1102 : 0;
  } else if (t < 0) {
    // A negative type selects one node, counted from the object's first: -3 with first node 41
    // means node 43.
    h.node = -t;
    const std::int64_t n = objWord(a.OBJTBL, k, kObjFirstNode) + std::int64_t(h.node) - 1;
    if (!validNode(n)) return h;
    const double Tn = a.NODTMP(n);
    h.shown1 = Tn;
    if (m == 0) h.which = Tn <= L1 || Tn >= L2 ? 1103 : 0;
    if (m == 1) h.which = within(Tn, L1, L2) ? 1104 : 0;
  } else if (t == 4 && objWord(a.OBJTBL, k, kObjState) == 1) {
    const double A = boundaryMean(a, k);
    h.shown1 = A;
    // The hottest node is tested along with the mean: with limits 20 and 900, a mean of 400 and a
    // maximum of 905 still fire. The minimum is not consulted.
    if (m == 0) h.which = A <= L1 || A >= L2 || Tmax >= L2 ? 1105 : 0;
    if (m == 1) h.which = within(A, L1, L2) || within(Tmax, L1, L2) ? 1106 : 0;
  } else if (t == 5) {
    const double A = objectMean(a, k);
    h.shown1 = A;
    if (m == 0) h.which = A <= L1 || A >= L2 ? 1107 : 0;
    if (m == 1) h.which = within(A, L1, L2) ? 1108 : 0;
  }
  return h;
}

bool temperature(const StopCriteriaArgs& a, std::int32_t& stopFlag) {
  if (SMTP.IRUNTP < 2 && HTTM.IHTSW() != 1) return false;
  // Objects are tested in ascending number and the first hit ends the search, so only one object
  // is reported even if several qualify.
  for (std::int32_t k = 1; k <= a.NUMOBJ; ++k) {
    const TemperatureHit h = temperatureTest(a, k);
    if (h.which == 0) continue;
    temperatureMessage(h, k, a.OBJREC(orec::tempLow, k), a.OBJREC(orec::tempHigh, k));
    fire(kTemperatureStop, stopFlag);
    return true;
  }
  return false;
}

bool velocity(const StopCriteriaArgs& a, std::int32_t& stopFlag) {
  const std::int32_t E = a.velocityObject;
  if (E == 0 || !validObject(a, E)) return false;
  // Tells OBJVEL that the object's rate measure is no higher than its limiting rate; without this
  // OBJVEL cannot return -1.
  const std::int32_t lowRate =
      a.OBJREC(orec::limitRate, E) >= a.OBJREC(orec::rateMeasure, E) ? 1 : 0;
  std::int32_t result = 0;
  OBJVEL(a.URZ, a.BNDRY, a.OBJTBL, a.BNDNOD, a.NODCOD, result, E, lowRate);
  if (result == 1) {
    allInContactMessage(E);
  } else if (result == -1) {
    message(",/,'Object ',I5,' Velocity = 0')", {E});
  } else {
    return false;
  }
  fire(kContactStop, stopFlag);
  return true;
}

bool dwellEnd(const StopCriteriaArgs& a, std::int32_t& stopFlag) {
  if (a.dwell != -1) return false;
  message(",/,' ***** DWELL TIME HAS REACHED THE SPECIFIED LIMIT')", {});
  fire(kDwellStop, stopFlag);
  return true;
}

bool contactArea(const StopCriteriaArgs& a, std::int32_t& stopFlag) {
  for (std::int32_t k = 1; k <= a.NUMOBJ; ++k) {
    const std::int64_t table = objWord(a.OBJTBL, k, kObjAreaTable);
    if (table == 0) continue;
    // Checks the directory before tableStart reads it: table 3 needs word 5 to exist.
    if (table < 1 || 2 * table - 1 > a.TABDIR.extent()) continue;
    const std::int64_t p = tableStart(a.TABDIR, table);
    // p is the offset just before the table, so its first word is p + 1 (which must be 1 here) and
    // the limit is p + 2.
    if (p < 0 || p + 2 > a.TABDAT.extent()) continue;
    if (nearestWord(a.TABDAT(p + 1)) != 1) continue;
    const double R = a.TABDAT(p + 2);
    double ratio = 0.0;
    // Rigid objects and objects in another state keep a ratio of 0 and therefore cannot fire.
    if (objWord(a.OBJTBL, k, kObjState) == 1 && objWord(a.OBJTBL, k, kObjType) != kRigid)
      CNTARA(k, a.OBJTBL, a.BNDRY, a.BNDNOD, a.NODCOD, a.RZ, ratio);
    // The lower bound on R stops an unset limit of zero from being met by a ratio of zero.
    if (!(ratio >= R && R > 1.0e-12)) continue;
    message(
        ",/,' THE CONTACT AREA/TOTAL AREA ',F22.7,' OF OBJECT #',I5,' HAS REACHED THE "
        "SPECIFIED LIMIT ',F22.7)",
        {ratio, k, R});
    fire(kAreaStop, stopFlag);
    return true;
  }
  return false;
}

}  // namespace

// For dx = 3 and dy = -4 the selector gives 5, 3 or 4. Any other selector returns false and leaves
// d as it was.
bool criterionDistance(double dx, double dy, double& d) {
  switch (nearestWord(RUNLIM.DSTCRT(3))) {
    case 0: d = std::sqrt(dx * dx + dy * dy); return true;
    case 1: d = std::fabs(dx); return true;
    case 2: d = std::fabs(dy); return true;
    default: return false;
  }
}

void OBJDST(View<double> RZ, View<double> OBJREC, View<std::int32_t> OBJTBL) {
  const std::int32_t d1 = nearestWord(RUNLIM.DSTCRT(1)), d2 = nearestWord(RUNLIM.DSTCRT(2));
  double points[2][2] = {};
  int found = 0;
  // Points are stored in order of object number, not in the order of the pair, which is harmless
  // because every distance form ignores the sign of the difference. If both numbers name the same
  // object, only one point is found and nothing is updated.
  for (std::int32_t k = 1; k <= RSCE.NUMOBJ() && found < 2; ++k) {
    if ((k != d1 && k != d2) || objWord(OBJTBL, k, kObjFirstBdy) == 0) continue;
    const std::int32_t kind = nearestWord(OBJREC(orec::refKind, k));
    if (kind == 1) {
      points[found][0] = OBJREC(orec::refX, k);
      points[found][1] = OBJREC(orec::refY, k);
    } else if (kind == 2) {
      // For this kind refX holds a node number counted from the object's first node: 5 with first
      // node 41 gives node 45.
      const std::int64_t n =
          objWord(OBJTBL, k, kObjFirstNode) - 1 + nearestWord(OBJREC(orec::refX, k));
      if (!validNode(n)) continue;
      points[found][0] = coord(RZ, n, 1);
      points[found][1] = coord(RZ, n, 2);
    } else {
      continue;
    }
    ++found;
  }
  // RUNLIM keeps its earlier distances when a reference point is missing.
  if (found < 2) return;
  double d = RUNLIM.DSTCUR;
  if (criterionDistance(points[0][0] - points[1][0], points[0][1] - points[1][1], d))
    RUNLIM.DSTCUR = d;
  if (RUNLIM.DSTCUR < RUNLIM.DSTMIN) RUNLIM.DSTMIN = RUNLIM.DSTCUR;
  RUNLIM.DSTPRV = RUNLIM.DSTCUR;
}

void ALLCNT(View<double> BNDRY, View<std::int32_t> OBJTBL, View<std::int32_t> BNDNOD,
            View<std::int32_t> NODCOD, std::int32_t& result, std::int32_t object) {
  result = 0;
  if (!deformable(objWord(OBJTBL, object, kObjType)) || !hasBoundaries(OBJTBL, object)) return;
  std::int64_t listed = 0;
  bool all = true;
  forListedNodes(BNDRY, OBJTBL, BNDNOD, object, [&](std::int64_t n) {
    ++listed;
    // A node carrying code 1 in either direction passes as well, even without contact.
    if (!carries(NODCOD, n, 1) && !inContact(NODCOD, n)) all = false;
  });
  // At least five listings are required. This also rejects an object with no valid listed node,
  // for which the flag would still be true.
  if (all && listed > 4) result = 1;
}

void OBJVEL(View<double> URZ, View<double> BNDRY, View<std::int32_t> OBJTBL,
            View<std::int32_t> BNDNOD, View<std::int32_t> NODCOD, std::int32_t& result,
            std::int32_t object, std::int32_t lowRate) {
  result = 0;
  if (!deformable(objWord(OBJTBL, object, kObjType))) return;
  // The high starting minimum matters when no node is listed: the spread is then 1.0e8, so an
  // empty boundary is not taken for a standstill.
  double vmax = 0.0, vmin = 1.0e8;
  std::int64_t listed = 0, free = 0;
  const std::int64_t ld = rowOf(URZ);
  forListedNodes(BNDRY, OBJTBL, BNDNOD, object, [&](std::int64_t n) {
    ++listed;
    const double u = URZ((n - 1) * ld + 1), v = URZ((n - 1) * ld + 2);
    const double speed = std::sqrt(u * u + v * v);
    vmax = std::max(vmax, speed);
    vmin = std::min(vmin, speed);
    if (code(NODCOD, n, 1) == 0 && code(NODCOD, n, 2) == 0) ++free;
  });
  // One free listing is tolerated, and this result takes precedence over the standstill below.
  // Standstill needs lowRate, a negligible spread and a negligible maximum, so uniform rigid
  // motion does not qualify.
  if (free <= 1 && listed > 4) {
    result = 1;
  } else if (lowRate == 1 && std::fabs(vmax - vmin) < f32(1.0e-8f) && vmax <= f32(1.0e-8f)) {
    result = -1;
  }
}

void CNTARA(std::int32_t object, View<std::int32_t> OBJTBL, View<double> BNDRY,
            View<std::int32_t> BNDNOD, View<std::int32_t> NODCOD, View<double> RZ, double& ratio) {
  double total = 0.0, contact = 0.0;
  for (std::int64_t b = objWord(OBJTBL, object, kObjFirstBdy);
       b <= objWord(OBJTBL, object, kObjLastBdy); ++b) {
    const NodeList l = nodeList(BNDRY, BNDNOD, b);
    // A list of n nodes gives n - 1 segments; the last node is not joined back to the first unless
    // the list repeats it.
    for (std::int64_t p = l.first; p + 1 < l.first + l.n; ++p) {
      const std::int64_t n1 = BNDNOD(p), n2 = BNDNOD(p + 1);
      if (!validNode(n1) || !validNode(n2)) continue;
      const double length =
          std::hypot(coord(RZ, n2, 1) - coord(RZ, n1, 1), coord(RZ, n2, 2) - coord(RZ, n1, 2));
      const bool touching = inContact(NODCOD, n1) && inContact(NODCOD, n2);
      // The code -object marks contact of the object with itself. Such segments count neither as
      // contact nor in the total.
      const bool self = carries(NODCOD, n1, -object) && carries(NODCOD, n2, -object);
      const bool axis =
          GETP.IGEOTP == 1 && coord(RZ, n1, 1) <= 1.0e-6 && coord(RZ, n2, 1) <= 1.0e-6;
      const bool held = carries(NODCOD, n1, 1) && carries(NODCOD, n2, 1) && !touching;
      // With ten segments of length 1, of which three touch another body, two touch the object
      // itself and five are free, the total is 8, the contact is 3 and the ratio is 0.375.
      if (!self && !axis && !held) total += length;
      if (touching && !self) contact += length;
    }
  }
  // The small term avoids a division by zero when no segment entered the total.
  ratio = contact / (1.0e-10 + total);
}

void STPCRT(const StopCriteriaArgs& a, std::int32_t& stopFlag) {
  if (a.mode == 1) OBJDST(a.RZ, a.OBJREC, a.OBJTBL);
  if (timeLimit(stopFlag)) return;
  // Run type 2 bypasses the distance, strain, die, energy and full-contact criteria and goes
  // straight on to the temperature group.
  if (SMTP.IRUNTP != 2) {
    if (distance(a, stopFlag)) return;
    if (a.mode != 1) {
      if (strain(a, stopFlag)) return;
      const std::int32_t die = RUNLIM.ICRDIE();
      if (die == 0) return;  // without a criterion die the check ends here
      // A die number outside the boundaries skips the die limits but, unlike zero, lets the
      // remaining criteria run.
      if (die >= 1 && die <= RSCE.NUMBDY() && dieLimits(a, die, stopFlag) != DieLimits::None)
        return;
    }
    if (energy(a, stopFlag) || allInContact(a, stopFlag)) return;
  }
  // Mode 1 ends here, having covered time and, except for run type 2, distance, energy and full
  // contact.
  if (a.mode == 1) return;
  if (temperature(a, stopFlag) || velocity(a, stopFlag) || dwellEnd(a, stopFlag)) return;
  contactArea(a, stopFlag);
}

}  // namespace kal
