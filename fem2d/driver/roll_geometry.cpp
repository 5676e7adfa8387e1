// Roll geometry of the 2.5D rolling module: outlines from point lists (ROL25P), the roll
// profiles and the first contact of every roll (ROL25D) and the profiles recut for each
// section (ROL25N).
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "fem2d/common/blocks.h"
#include "fem2d/common/control_blocks.h"
#include "fem2d/common/die_words.h"
#include "fem2d/common/items.h"
#include "fem2d/common/object_record.h"
#include "fem2d/common/object_table.h"
#include "fem2d/common/run_stop.h"
#include "fem2d/common/stored_words.h"
#include "fem2d/driver/rolling.h"
#include "lib2d/format.h"
#include "lib2d/units.h"
#include "pre2d3d/database.h"

namespace kal {

namespace {

constexpr int kEntityWords = 6;
constexpr double kArcType = 2.0;
constexpr int kPointListKind = 3, kPointListSubKind = 2;
constexpr double kQuarterTurn = 1.5707963267948966;

// A roll profile the module cannot take ends the run as an input error.
[[noreturn]] void profileError(std::initializer_list<const char*> lines) {
  for (const char* l : lines) writeFree(IOUT, {l});
  stopOnError(kStopInvalidValue);
}

[[noreturn]] void inputError(const std::string& what, std::int32_t k) {
  writeFree(IOUT, {"*2.5D ROLLING INPUT ERROR"});
  writeFree(IOUT, {what, k});
  stopOnError(kStopInvalidValue);
}

// The curve entities of die-control record k: word w (1..6) of entity e.
struct Entities {
  View<double> CRVENT;
  std::int64_t first = 1;
  std::int32_t count = 0;
  double& operator()(int w, std::int32_t e) const {
    return CRVENT(first + kEntityWords * (e - 1) + w - 1);
  }
};

Entities entitiesOf(View<double> BNDRY, std::int32_t k) {
  Entities s;
  s.CRVENT = ritem(item::CRVENT);
  s.first = truncWord(BNDRY(dw::firstEntity, k));
  s.count = truncWord(BNDRY(dw::entityCount, k));
  if (s.first < 1 || s.count < 0 ||
      s.first - 1 + std::int64_t(kEntityWords) * s.count > s.CRVENT.extent())
    inputError("ENTITIES OUTSIDE THE ENTITY STORE FOR DIE RECORD", k);
  return s;
}

void rejectArcs(const Entities& s) {
  for (std::int32_t e = 1; e <= s.count; ++e)
    if (s(1, e) == kArcType)
      profileError({"DATA FORMT ERROR FOR DIE GEO", "Please use point line form only"});
}

// The first contact of a roll: distance L, radius R, depth d, thickness coordinate of the
// node, node, record.
struct FirstContact {
  double L = 0.0, R = 0.0, d = 0.0, y = 0.0;
  std::int32_t node = 0, k = 0;
};

// Step 1: the thickness index and the profile of every roll.
void rollProfiles(View<double> BNDRY, View<std::int32_t> OBJTBL, std::vector<std::int32_t>& rolls) {
  for (std::int32_t i = 1; i <= RSCE.NUMOBJ(); ++i) {
    const std::int32_t k = rigidRecord(OBJTBL, i);
    if (k == 0 || !(std::fabs(rollSpeed(BNDRY, k)) > 1.0e-12)) continue;
    std::int32_t iy = 0;
    if (std::fabs(BNDRY(dw::dirX, k)) <= 1.0e-5) iy = 2;
    if (std::fabs(BNDRY(dw::dirY, k)) <= 1.0e-5) iy = 1;
    if (iy == 0) inputError("ROLL MOVES ALONG NO MODEL AXIS, DIE RECORD", k);
    ROLMOD.igpsrl(rgw::thickness, k) = iy;
    if (ROLMOD.IDBG25 == 1) {
      writeFree(IOUT, {"******* BND ", k});
      writeFree(IOUT, {"MOVING DIRECTION", iy});
    }
    const Entities s = entitiesOf(BNDRY, k);
    rejectArcs(s);
    if (s.count > kMaxRollSegments) profileError({"ROLL GEO SEG ARE GREATER THAN 1000..STOP"});
    for (std::int32_t e = 1; e <= s.count; ++e)
      for (int w = 1; w <= 4; ++w) ROLMOD.rolseg(w, e, k) = s(w + 1, e);
    ROLMOD.igpsrl(rgw::segments, k) = s.count;
    rolls.push_back(i);
  }
}

// Step 2: the workpiece's boundary nodes; its velocities, contact codes and Z-rate cleared; a
// node with a prescribed velocity switches the holding of edge nodes off for the run.
std::vector<std::int32_t> prepareWorkpiece(View<double> BNDRY, View<std::int32_t> OBJTBL) {
  std::vector<std::int32_t> list;
  const int ndof = rowLength(item::URZ) > 0 ? rowLength(item::URZ) : 2;
  const View<double> URZ = ritem(item::URZ);
  const View<std::int32_t> NODCOD = iitem(item::NODCOD), BNDNOD = iitem(item::BNDNOD);
  for (std::int32_t i = 1; i <= RSCE.NUMOBJ(); ++i) {
    if (objWord(OBJTBL, i, kObjState) == 0 || objWord(OBJTBL, i, kObjType) != kPlastic) continue;
    // No Z-rate until the rolls grip (a run restarted within a pass brings the last one).
    ritem(item::OBJREC)(orec::gpsValue, i) = 0.0;
    const std::int32_t m = objWord(OBJTBL, i, kObjFirstBdy);
    if (m >= 1 && m <= RSCE.NUMBDY()) {
      ROLMOD.NBNODE = truncWord(BNDRY(dw::nodeCount, m)) - 1;
      const std::int64_t first = truncWord(BNDRY(dw::firstNode, m));
      list.clear();
      for (std::int64_t p = 0; p < ROLMOD.NBNODE; ++p) list.push_back(BNDNOD(first + p));
    }
    for (std::int64_t n = objWord(OBJTBL, i, kObjFirstNode); n <= objWord(OBJTBL, i, kObjLastNode);
         ++n)
      for (int j = 1; j <= 2; ++j) {
        URZ(j, n) = 0.0;
        std::int32_t& c = NODCOD(j + ndof * (n - 1));
        if (c < 0) c = 0;
        if (ROLMOD.INOD25 == 1 && c > 0) ROLMOD.NFIX25(1) = -10;
      }
  }
  return list;
}

// Step 3: the node of the work list that roll k touches first as the plate approaches.
FirstContact firstContact(View<double> BNDRY, std::int32_t k,
                          const std::vector<std::int32_t>& nodes) {
  const std::int32_t iy = ROLMOD.igpsrl(rgw::thickness, k), ix = 3 - iy;
  const double ry = ROLMOD.roldat(rdw::centre, k);
  const double dir = iy == 2 ? -BNDRY(dw::dirY, k) : -BNDRY(dw::dirX, k);
  const std::int32_t nseg = ROLMOD.igpsrl(rgw::segments, k);
  if (ROLMOD.IDBG25 == 1) {
    writeFree(IOUT, {"Searching 1st contact with", k});
    writeFree(IOUT, {"RY is", ry});
    writeFree(IOUT, {"IX IY IX2 IY2", ix, iy, ix + 2, iy + 2});
    writeFree(IOUT, {"IGPSRL2=", nseg});
    writeFree(IOUT, {"DIRECTION DIR=", dir, BNDRY(dw::dirX, k), BNDRY(dw::dirY, k)});
  }
  const View<double> RZ = ritem(item::RZ);
  FirstContact best;
  bool found = false;
  for (std::int32_t s = 1; s <= nseg; ++s) {
    const double x1 = ROLMOD.rolseg(ix, s, k), y1 = ROLMOD.rolseg(iy, s, k);
    const double x2 = ROLMOD.rolseg(ix + 2, s, k), y2 = ROLMOD.rolseg(iy + 2, s, k);
    const bool firstLow = x1 <= x2;
    const double xa = firstLow ? x1 : x2, ya = firstLow ? y1 : y2;
    const double xb = firstLow ? x2 : x1, yb = firstLow ? y2 : y1;
    for (const std::int32_t n : nodes) {
      const double xn = RZ(ix, n), yn = RZ(iy, n);
      if (xn < xa || xn > xb) continue;
      if (!(std::fabs(yn - ry) <= std::fabs(y1 - ry) || std::fabs(yn - ry) <= std::fabs(y2 - ry)))
        continue;
      const double ys =
          std::fabs(xb - xa) < 1.0e-20 ? std::max(ya, yb) : ya + (yb - ya) * (xn - xa) / (xb - xa);
      double R = ry - ys, d = yn - ys;
      if (dir <= 0.0) {
        R = std::min(R, 0.0), d = std::min(d, 0.0);
      } else {
        R = std::max(R, 0.0), d = std::max(d, 0.0);
      }
      // A node beyond the roll's diameter has no first-contact distance: no candidate.
      const double q = (2.0 * R - d) * d;
      if (q < 0.0) continue;
      const double L = std::sqrt(q);
      if (!found || L >= best.L) best = {L, R, d, yn, n, k};
      found = true;
    }
  }
  if (ROLMOD.IDBG25 == 1) {
    writeFree(IOUT, {"FOUND for BND", k});
    writeFree(IOUT, {"Zc,R,d,ry1,L,MB", best.L, best.R, best.d, best.y, best.node, best.k});
  }
  return best;
}

void passSummary(std::int32_t kc) {
  const std::string dashes(40, '-');
  const double ztime = ROLMOD.PASDAT(pdw::passTime);
  writeFree(IOUT, {dashes});
  writeFree(IOUT, {"  NUMBER OF SECTIONS: ", ROLMOD.NSEC});
  writeFree(IOUT, {"  ROLL UPSET VELOCITY :", ROLMOD.roldat(rdw::reduction, kc) / ztime});
  writeFree(IOUT, {dashes});
  writeFree(IOUT, {"  ROLL BND NUMBER : ", kc});
  writeFree(IOUT, {"  ROLL RADIUS : ", ROLMOD.roldat(rdw::radius, kc)});
  writeFree(IOUT, {"  ROLL ROTATONAL SPEED : ", ROLMOD.roldat(rdw::omega, kc)});
  writeFree(IOUT,
            {"  ROLL CENTER : ", ROLMOD.roldat(rdw::centreX, kc), ROLMOD.roldat(rdw::centre, kc)});
  writeFree(IOUT, {"  ROLLING DIRECTION FRCFAC: ", ROLMOD.roldat(rdw::friction, kc)});
  writeFree(IOUT, {dashes});
  writeFree(IOUT, {"  PLATE INITIAL THICKNESS :", ROLMOD.roldat(rdw::surface, kc)});
  writeFree(IOUT, {"  PLATE TARGET REDUCTION :", ROLMOD.roldat(rdw::reduction, kc)});
  writeFree(IOUT, {"  PLATE STARTING POSITION :", ROLMOD.roldat(rdw::distance, kc)});
  writeFree(IOUT, {"  STARTING TIME :", ROLMOD.PASDAT(pdw::start)});
  writeFree(IOUT, {"  ENDING TIME :", ROLMOD.endTime});
  writeFree(IOUT, {dashes});
}

// Steps 6-7: the angles, pass times and speeds of the rolls.
void passTimes(View<double> BNDRY, const std::vector<FirstContact>& contact, std::int32_t kc,
               double Lc) {
  double lastAngle = 0.0;
  for (const FirstContact& c : contact) {
    ROLMOD.roldat(rdw::reduction, c.k) = c.d;
    ROLMOD.roldat(rdw::surface, c.k) = c.y;
    ROLMOD.roldat(rdw::radius, c.k) = c.R;
    ROLMOD.roldat(rdw::distance, c.k) = c.L;
    const double L = ROLMOD.MSLICE == 1 ? Lc : c.L;
    // A roll without a first contact (R = d = 0) has the angle of an infinite slope: a
    // quarter turn at a distance, none without one.
    const double theta0 =
        c.R - c.d != 0.0 ? std::atan(L / (c.R - c.d)) : (L > 0.0 ? kQuarterTurn : 0.0);
    ROLMOD.roldat(rdw::angle, c.k) = theta0;
    lastAngle = theta0;
    if (c.k != kc) continue;
    const double omega = ROLMOD.roldat(rdw::omega, kc);
    const double ztime = std::fabs(theta0 / omega), dts = ztime / ROLMOD.NSEC;
    ROLMOD.PASDAT(pdw::passTime) = ztime;
    ROLMOD.PASDAT(pdw::sectionTime) = dts;
    ROLMOD.endTime = ROLMOD.PASDAT(pdw::start) + ztime;
    const double dt =
        std::fabs(c.R * (std::cos(theta0 - omega * dts) - std::cos(theta0))) / (c.d / ztime);
    SSTU.DTSTEP(1) = dt;
    STEP.DTMAX() = dt;
    STEP.DTREF = dt;
  }
  const double ztime = ROLMOD.PASDAT(pdw::passTime);
  for (const FirstContact& c : contact) {
    const std::int32_t iy = ROLMOD.igpsrl(rgw::thickness, c.k);
    const double v = ROLMOD.roldat(rdw::reduction, c.k) / ztime;
    BNDRY(dw::speed, c.k) = std::fabs(v);
    BNDRY(iy == 1 ? dw::velX : dw::velY, c.k) = v;
    if (c.k == kc) continue;
    if (ROLMOD.MSLICE != 1) ROLMOD.roldat(rdw::angle, c.k) = lastAngle;
    const double angle = ROLMOD.roldat(rdw::angle, c.k);
    if (ROLMOD.IDBG25 == 1) {
      writeFree(IOUT, {"ROTV CHANGE==========", c.k});
      writeFree(IOUT, {"OLD =", ROLMOD.roldat(rdw::omega, c.k)});
    }
    double omega = angle / ztime;
    if (iy == 1 && ROLMOD.MSLICE == 1) omega = -omega;
    ROLMOD.roldat(rdw::omega, c.k) = omega;
    if (ROLMOD.IDBG25 == 1) writeFree(IOUT, {"ANGLE,NEW=", angle, omega});
  }
}

}  // namespace

void ROL25P() {
  int nint = 0, maxint = 0, nreal = 0, maxreal = 0;
  DYNINF(nint, maxint, nreal, maxreal);
  std::vector<double> values(static_cast<std::size_t>(std::max(maxreal, 0)) + 1, 0.0);
  const View<std::int32_t> OBJTBL = iitem(item::OBJTBL);
  const View<double> BNDRY = ritem(item::BNDRY);
  for (int i = 1; i <= nreal; ++i) {
    int n = 0, status = 0;
    std::int32_t attr[4] = {0, 0, 0, 0};
    DYNRGP(1, i, values.data(), n, attr, status);
    if (status != 0 || attr[1] != kPointListKind || attr[2] != kPointListSubKind) continue;
    const std::int32_t per = attr[3];
    const std::int32_t points = per > 0 ? n / per : 0;
    if (points * 3 > n) inputError("POINT LIST TOO SHORT FOR OBJECT", attr[0]);
    std::vector<double> list(static_cast<std::size_t>(3 * points) + 1, 0.0);
    ROL25C(values.data(), list.data(), 3 * points);
    const std::int32_t o = attr[0];
    if (o < 1 || o > RSCE.NUMOBJ()) inputError("POINT LIST OF NO OBJECT:", o);
    const std::int32_t k = objWord(OBJTBL, o, kObjFirstBdy);
    if (k < 1 || k > RSCE.NUMBDY()) inputError("POINT LIST OF AN OBJECT WITHOUT DIE RECORD:", o);
    const Entities s = entitiesOf(BNDRY, k);
    if (points < s.count + 1) inputError("POINT LIST SHORTER THAN THE OUTLINE OF OBJECT", o);
    for (std::int32_t e = 1; e <= s.count; ++e) {
      const std::size_t p = static_cast<std::size_t>(3 * (e - 1));
      s(1, e) = 1.0;
      s(2, e) = list[p], s(3, e) = list[p + 1];
      s(4, e) = list[p + 3], s(5, e) = list[p + 4];
    }
  }
}

void ROL25D() {
  const View<std::int32_t> OBJTBL = iitem(item::OBJTBL);
  const View<double> BNDRY = ritem(item::BNDRY);
  // 1.-2. Profiles and workpiece.
  std::vector<std::int32_t> rolls;
  rollProfiles(BNDRY, OBJTBL, rolls);
  const std::vector<std::int32_t> nodes = prepareWorkpiece(BNDRY, OBJTBL);
  // 3. First contact of every roll; the control roll.
  std::vector<FirstContact> contact;
  ROLMOD.ICROLL = 0;
  double Lc = 0.0;
  FirstContact control;
  for (const std::int32_t i : rolls) {
    const std::int32_t k = objWord(OBJTBL, i, kObjFirstBdy);
    FirstContact c = firstContact(BNDRY, k, nodes);
    c.k = k;
    contact.push_back(c);
    if (c.L > Lc) {
      Lc = c.L;
      ROLMOD.ICROLL = k;
      control = c;
    }
  }
  // 4. No roll touches the plate: the caller stops the run.
  if (ROLMOD.ICROLL == 0) return;
  const std::int32_t kc = ROLMOD.ICROLL, iy = ROLMOD.igpsrl(rgw::thickness, kc);
  if (ROLMOD.IDBG25 == 1) {
    writeFree(IOUT, {"Control Roll is :", kc});
    writeFree(IOUT, {"ZLength and direction :", Lc, iy});
    writeFree(IOUT, {"1st Contact node=", control.node});
  }
  // 5. The first contact node touches the control roll.
  const int ndof = rowLength(item::URZ) > 0 ? rowLength(item::URZ) : 2;
  iitem(item::NODCOD)(iy + ndof * (std::int64_t(control.node) - 1)) = -kc;
  // 6.-8. Angles, times, speeds and the summary.
  passTimes(BNDRY, contact, kc, Lc);
  passSummary(kc);
}

namespace {

// The cut of a roll's profile at a section: thickness index, side sign, roll centre, distance
// of the section from the roll-axis plane and the threshold below which a point stays.
struct ProfileCut {
  std::int32_t iy = 2;
  double S = 1.0, RY = 0.0, Lc = 0.0, t = 0.0;
};

// Step 7: the profile of roll k as input (ROLSEG) cut at the section into its entities; each
// entity's start to the debug unit when it is open.
void recutProfile(View<double> BNDRY, std::int32_t k, const ProfileCut& c, bool debug) {
  const Entities s = entitiesOf(BNDRY, k);
  rejectArcs(s);
  for (std::int32_t e = 1; e <= s.count && e <= kMaxRollSegments; ++e) {
    for (int p = 0; p < 2; ++p) {
      const double yp = ROLMOD.rolseg(c.iy + 2 * p, e, k);
      const double rp = std::fabs(yp - c.RY);
      double y = yp;
      if (ROLMOD.IRGTYP == 1) {
        if (rp >= c.t) {
          const double w = std::sqrt(std::fabs(rp * rp - c.Lc * c.Lc)) * c.S;
          y = rp * rp < c.Lc * c.Lc ? c.RY - w * 0.001 : c.RY - w;
        }
      } else {
        y = yp + ROLMOD.roldat(rdw::reduction, k);
      }
      s(1 + c.iy + 2 * p, e) = y;
    }
    if (debug) writeFree(kDebugUnit, {e, s(2, e), s(3, e)});
  }
}

// Steps 1-6 for roll k: its closing speed and the cut of its profile at the section.
ProfileCut sectionCut(View<double> BNDRY, std::int32_t k, std::int32_t finished) {
  const double ztime = ROLMOD.PASDAT(pdw::passTime), dts = ROLMOD.PASDAT(pdw::sectionTime);
  ProfileCut c;
  c.iy = ROLMOD.igpsrl(rgw::thickness, k);
  c.S = c.iy == 2 ? -BNDRY(dw::dirY, k) : -BNDRY(dw::dirX, k);
  const double R = ROLMOD.roldat(rdw::radius, k);
  c.RY = ROLMOD.roldat(rdw::centre, k);
  double theta0 = ROLMOD.roldat(rdw::angle, k), Y0 = ROLMOD.roldat(rdw::surface, k);
  if (ROLMOD.MSLICE == 1) {
    theta0 = ROLMOD.roldat(rdw::omega, k) * ztime;
    Y0 = c.RY - std::cos(theta0) * R;
  }
  const double v = (1.0 - std::cos(theta0)) * R / ztime;
  BNDRY(dw::speed, k) = std::fabs(v);
  BNDRY(c.iy == 1 ? dw::velX : dw::velY, k) = v;
  double Yc = Y0;
  if (finished == 0) {
    ROLMOD.roldat(rdw::angle, k) = theta0;
    ROLMOD.roldat(rdw::surface, k) = Y0;
  } else {
    const double theta = theta0 - ROLMOD.ISEC * ROLMOD.roldat(rdw::omega, k) * dts;
    Yc = Y0 - (std::cos(theta) - std::cos(theta0)) * R;
  }
  const double q = R * R - (Yc - c.RY) * (Yc - c.RY);
  c.Lc = q > 0.0 ? std::sqrt(q) : 0.0;
  c.t = double(0.1f) * (std::fabs(c.RY) - std::fabs(Y0));
  if (R < c.t) c.t = double(0.1f) * std::fabs(R);
  return c;
}

}  // namespace

void ROL25N(std::int32_t finished) {
  if (finished == 1) {
    writeFree(IOUT, {"The finished section no =", ROLMOD.ISEC});
    if (ROLMOD.ISEC <= ROLMOD.NSEC - 1)
      writeFree(IOUT, {"Preparing for the next no =", ROLMOD.ISEC + 1});
  } else {
    writeFree(IOUT, {"Preparing for the next no =", ROLMOD.ISEC + 1});
  }
  const View<std::int32_t> OBJTBL = iitem(item::OBJTBL);
  const View<double> BNDRY = ritem(item::BNDRY);
  int status = 1;
  if (ROLMOD.IDBG25 == 1 && finished == 0) OPNFIL(1, kDebugUnit, kDebugFile, "REPLACE", status);
  for (std::int32_t i = 1; i <= RSCE.NUMOBJ(); ++i) {
    const std::int32_t k = rigidRecord(OBJTBL, i);
    if (k == 0) continue;
    // A rigid object that does not turn, or the pass done, ends the recut of all rolls.
    if (std::fabs(rollSpeed(BNDRY, k)) <= 1.0e-12 || ROLMOD.ISEC >= ROLMOD.NSEC ||
        (ROLMOD.IRGTYP == 2 && finished == 1))
      break;
    recutProfile(BNDRY, k, sectionCut(BNDRY, k, finished), status == 0);
  }
  if (status == 0) OPNFIL(0, kDebugUnit, "", "KEEP", status);
}

}  // namespace kal
