// The sections of the 2.5D rolling pass: the section step at a step head (ROL25T), the
// Z-rate iteration of a section (ROL25Z), the section information at the step advance
// (ROL25I) and the step summary before a step is stored (ROL25R).
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

#include "fem2d/common/blocks.h"
#include "fem2d/common/control_blocks.h"
#include "fem2d/common/die_words.h"
#include "fem2d/common/items.h"
#include "fem2d/common/object_record.h"
#include "fem2d/common/object_table.h"
#include "fem2d/driver/rolling.h"
#include "fem2d/element/blocks.h"
#include "lib2d/format.h"
#include "lib2d/units.h"

namespace kal {

namespace {

constexpr int kRunSectionsWord = 88;  // run-control integer word: sections still to run

int nodalDofs() { return rowLength(item::URZ) > 0 ? rowLength(item::URZ) : 2; }

// Code and force of direction j of node n.
std::int32_t& code(std::int64_t n, int j) { return iitem(item::NODCOD)(j + nodalDofs() * (n - 1)); }
double force(std::int64_t n, int j) { return ritem(item::NODFRC)(j + nodalDofs() * (n - 1)); }

bool active(View<std::int32_t> OBJTBL, std::int32_t i) {
  return objWord(OBJTBL, i, kObjState) != 0;
}
bool deforming(View<std::int32_t> OBJTBL, std::int32_t i) {
  return active(OBJTBL, i) && objWord(OBJTBL, i, kObjType) != kRigid;
}

// Contact counters of the die-control records: 2 for every roll (ROLDAT word 2 above 1e-5),
// each contact code -k of a deforming object's node lowers counter k by one down to 0. A
// counter above 0 is a roll with fewer than two contacting node directions.
struct Counters {
  std::vector<std::int32_t> c;
  explicit Counters(View<std::int32_t> OBJTBL) : c(static_cast<std::size_t>(ROLMOD.nrec) + 1, 0) {
    for (std::int32_t i = 1; i <= RSCE.NUMOBJ(); ++i) {
      const std::int32_t k = rigidRecord(OBJTBL, i);
      if (k != 0) c[std::size_t(k)] = std::fabs(ROLMOD.roldat(rdw::omega, k)) > 1.0e-5 ? 2 : 0;
    }
  }
  void lower(std::int32_t nodeCode) {
    if (nodeCode >= 0) return;
    const std::int64_t k = -std::int64_t(nodeCode);
    if (k < std::int64_t(c.size()) && c[std::size_t(k)] > 0) c[std::size_t(k)] -= 1;
  }
  std::int32_t sum() const { return std::accumulate(c.begin(), c.end(), 0); }
};

// Step 4 of ROL25T: the held nodes of the last step released, then two free nodes of the
// mid-thickness band, the farthest from the centre on either side of the width.
void chooseHeldNodes(View<std::int32_t> OBJTBL, Counters& counters, std::int32_t iy) {
  ROLMOD.NFIX25(3) = iy;
  for (int w = 1; w <= 2; ++w)
    if (ROLMOD.NFIX25(w) > 0) {
      code(ROLMOD.NFIX25(w), iy) = 0;
      ROLMOD.NFIX25(w) = 0;
    }
  const View<double> RZ = ritem(item::RZ);
  const int ix = 3 - iy;
  for (std::int32_t i = 1; i <= RSCE.NUMOBJ(); ++i) {
    if (!active(OBJTBL, i) || objWord(OBJTBL, i, kObjType) <= kRigid) continue;
    const std::int32_t n1 = objWord(OBJTBL, i, kObjFirstNode),
                       n2 = objWord(OBJTBL, i, kObjLastNode);
    double fmax = -1.0e6, fmin = 1.0e6, omax = -1.0e6, omin = 1.0e6;
    for (std::int32_t n = n1; n <= n2; ++n) {
      fmax = std::max(fmax, RZ(iy, n)), fmin = std::min(fmin, RZ(iy, n));
      omax = std::max(omax, RZ(ix, n)), omin = std::min(omin, RZ(ix, n));
      counters.lower(code(n, 1));
      counters.lower(code(n, 2));
    }
    double band = 1.0e5, fc = 0.0, oc = 0.0;
    if (n2 >= n1) {
      band = std::fabs(fmax - fmin) / 20.0;
      fc = (fmin + fmax) * 0.5, oc = (omin + omax) * 0.5;
    }
    double far[2] = {0.0, 0.0};  // low side (O <= Oc), high side
    for (std::int32_t n = n1; n <= n2; ++n) {
      if (code(n, 1) != 0 || code(n, 2) != 0 || std::fabs(RZ(iy, n) - fc) > band) continue;
      const double f = RZ(iy, n) - fc, o = RZ(ix, n) - oc;
      const int side = RZ(ix, n) <= oc ? 0 : 1;
      if (f * f + o * o >= far[side]) {
        far[side] = f * f + o * o;
        ROLMOD.NFIX25(side == 0 ? 2 : 1) = n;
      }
    }
  }
}

// Sum over the node directions of the deforming objects with a contact code: the force
// components' magnitudes (per direction) and the lengths of the nodal forces (once per
// contacting direction). Counters are lowered when given.
struct ContactSums {
  double perDirection = 0.0, lengths = 0.0;
};
ContactSums contactSums(View<std::int32_t> OBJTBL, std::int32_t i, Counters* counters) {
  ContactSums s;
  for (std::int32_t n = objWord(OBJTBL, i, kObjFirstNode); n <= objWord(OBJTBL, i, kObjLastNode);
       ++n)
    for (int j = 1; j <= 2; ++j) {
      if (code(n, j) >= 0) continue;
      s.perDirection += std::fabs(force(n, j));
      s.lengths += std::hypot(force(n, 1), force(n, 2));
      if (counters) counters->lower(code(n, j));
    }
  return s;
}

constexpr std::array<double, 3> kUnset = {std::numeric_limits<double>::quiet_NaN(),
                                          std::numeric_limits<double>::quiet_NaN(),
                                          std::numeric_limits<double>::quiet_NaN()};

double& zrate(std::int32_t i) { return ritem(item::OBJREC)(orec::gpsValue, i); }

// The new Z-rate of a gripping section, and its change.
struct ZUpdate {
  double z = 0.0, dz = 0.0;
  bool converged = false;
};
ZUpdate balancedRate(double zold, double P, std::int32_t count) {
  const double FZ = RVPW.GPSFZ, AZ = RVPW.GPSAZ;
  const double D0 = ROLMOD.GPSFZ0 - ROLMOD.GPSFF0;
  ZUpdate u;
  // The damped step along the derivative; none where the derivative is 0.
  u.dz = AZ != 0.0 ? (D0 - FZ + P) / AZ : 0.0;
  u.z = zold + double(0.1f) * u.dz;
  const bool noFriction = std::fabs(P) <= 1.0e-15;
  if (noFriction) u.z = 0.0;
  const double r = (FZ - P) - D0;
  auto& h = ROLMOD.history;
  if (h.size() < static_cast<std::size_t>(count) + 1)
    h.resize(static_cast<std::size_t>(count) + 1, kUnset);
  if (count == 1) h.assign(h.size(), kUnset);
  h[std::size_t(count)] = {zold, r, kUnset[2]};
  // The secant through the last two solutions of the step, where they define one.
  if (count > 1 && !noFriction && !std::isnan(h[std::size_t(count - 1)][0])) {
    const double z1 = h[std::size_t(count - 1)][0], r1 = h[std::size_t(count - 1)][1];
    const double s = z1 != zold ? (r1 - r) / (z1 - zold) : 0.0;
    if (s != 0.0) {
      h[std::size_t(count)][2] = s;
      const double root = zold - r / s;
      if (root <= 0.0) {
        u.dz = -zold, u.z = 0.0;
      } else {
        u.dz = root - zold, u.z = root;
      }
    }
  }
  if (u.z < 0.0) {
    writeFree(IOUT, {"***ZNEW IS NEGATIVE"});
    u.z = 0.0, u.dz = -zold;
  }
  u.converged = noFriction || (AZ != 0.0 ? std::fabs(r / AZ) <= 1.0e-4 : std::fabs(r) <= 1.0e-4);
  return u;
}

// End of the pass: the neutral section and the rolling-direction positions of the sections.
void passEvaluation(double stroke) {
  const std::int32_t n = ROLMOD.ISEC;
  auto row = [&](int w, std::int32_t j) { return j >= 1 && j <= n ? ROLMOD.gpsout(w, j) : 0.0; };
  writeFree(IOUT, {"STROKE REACH THE TARGET==========", stroke,
                   ROLMOD.roldat(rdw::reduction, ROLMOD.ICROLL)});
  writeFree(IOUT, {"GPSOUT FZFR FZFRC STHICK ZOLD DIEVZ"});
  std::int32_t found = 0;
  double previous = 0.0;
  for (std::int32_t i = 1; i <= n - 1; ++i) {
    const std::int32_t m = n - i;
    double sum = 0.0;
    for (std::int32_t j = 1; j <= n; ++j)
      sum += j <= m ? row(gow::friction, j) : -row(gow::friction, j);
    writeFree(IOUT, {"SUMFRC=", i, sum});
    if (i > 1 && sum * previous < 0.0) {
      writeFree(IOUT, {"IFOUND!!!!", i});
      found = i;
      break;
    }
    previous = sum;
  }
  const std::int32_t m0 = found > 0 ? n - found - 1 : 0;
  for (std::int32_t j = m0 - 1; j >= 1; --j)
    ROLMOD.gpsout(gow::position, j) =
        (j == m0 - 1 ? 0.0 : row(gow::position, j + 1)) -
        row(gow::length, j + 1) * (row(gow::zrate, j + 1) + row(gow::zrate, j)) / 2.0;
  for (std::int32_t j = std::max(m0, 1); j <= n; ++j)
    ROLMOD.gpsout(gow::position, j) =
        (j == m0 ? 0.0 : row(gow::position, j - 1)) +
        row(gow::length, j) * (row(gow::zrate, j - 1) + row(gow::zrate, j)) / 2.0;
  std::vector<FmtArg> line{FmtArg("GPSOUT7")};
  for (std::int32_t j = 1; j <= n; ++j) line.emplace_back(row(gow::position, j));
  writeFree(IOUT, line);
  int status = 0;
  OPNFIL(1, kPassUnit, kPassFile, "REPLACE", status);
  if (status != 0) return;
  writeFree(kPassUnit, {n + 1, row(gow::position, 1)});
  for (std::int32_t j = 1; j <= n; ++j) writeFree(kPassUnit, {j, row(gow::position, j)});
  OPNFIL(0, kPassUnit, "", "KEEP", status);
}

// The share of its section that the accepted increment covers (1 past the end of the pass):
// a section solved in several increments, cut short by contact or by a retry, counts its
// rolling force and torque once over all of them.
double sectionShare(const PassGeometry& g) {
  if (ROLMOD.ISEC < 1 || ROLMOD.ISEC > ROLMOD.NSEC || g.d == 0.0 || g.ztime == 0.0) return 1.0;
  const double span = g.span(ROLMOD.ISEC);
  return span > 0.0 ? std::min(1.0, SSTU.DTSTEP(1) / span) : 1.0;
}

}  // namespace

void ROL25T() {
  const std::int32_t kc = ROLMOD.ICROLL;
  ROLMOD.ISEC += 1;
  const std::int32_t iy = ROLMOD.igpsrl(rgw::thickness, kc);
  if (ROLMOD.ISEC <= ROLMOD.NSEC) {
    const double dt = controlPass().span(ROLMOD.ISEC);
    SSTU.DTSTEP(1) = SSTU.DTSTEP(5) = STEP.DTMAX() = STEP.DTREF = dt;
    writeFree(IOUT, {" * Time step has been ASSIGNED:", dt});
  }
  const View<std::int32_t> OBJTBL = iitem(item::OBJTBL);
  Counters counters(OBJTBL);
  if (ROLMOD.INOD25 == 1 && ROLMOD.NFIX25(1) >= 0) chooseHeldNodes(OBJTBL, counters, iy);
  if (counters.sum() > 0 && ROLMOD.INOD25 == 1 && ROLMOD.NFIX25(1) > 0 && ROLMOD.NFIX25(2) > 0) {
    const View<double> URZ = ritem(item::URZ);
    for (int w = 1; w <= 2; ++w) {
      URZ(iy + nodalDofs() * (std::int64_t(ROLMOD.NFIX25(w)) - 1)) = 0.0;
      code(ROLMOD.NFIX25(w), iy) = 1;
    }
    writeFree(IOUT, {"NODES", ROLMOD.NFIX25(1), ROLMOD.NFIX25(2), "ARE FIXED"});
  }
}

void ROL25Z(std::int32_t& converged, std::int32_t count) {
  if (ROLMOD.JRGTYP == 2) {
    converged = 1;
    return;
  }
  const PassGeometry g = controlPass();
  ROLMOD.DZ25 =
      std::fabs((std::sin(g.angle(ROLMOD.ISEC)) - std::sin(g.angle(ROLMOD.ISEC + 1))) * g.R);
  const double frcfac = ROLMOD.roldat(rdw::friction, ROLMOD.ICROLL);
  const View<std::int32_t> OBJTBL = iitem(item::OBJTBL);
  Counters counters(OBJTBL);
  double sum = 0.0, dz = 0.0;
  for (std::int32_t i = 1; i <= RSCE.NUMOBJ(); ++i) {
    if (!deforming(OBJTBL, i)) continue;
    sum += contactSums(OBJTBL, i, &counters).lengths;
    const double zold = zrate(i);
    if (counters.sum() == 0) {
      const double P = frcfac * ROLMOD.DZ25 * sum * 0.5;
      const ZUpdate u = balancedRate(zold, P, count);
      zrate(i) = u.z;
      dz = u.dz;
      if (u.converged) converged = 1;
      writeFree(IOUT, {"ZRATE ZOLD DZNEW ", zold, u.z, u.dz});
    } else {
      zrate(i) = 0.0;
      converged = 1;
      writeFree(IOUT, {"ZRATE IS ZERO "});
      writeFree(IOUT, {"ZRATE ZOLD DZNEW ", zold, 0.0, dz});
    }
  }
}

void ROL25I() {
  const PassGeometry g = controlPass();
  const double s = ROLMOD.ISEC;
  ROLMOD.DZ25 = g.slice(s);
  const double zc = g.axisDistance(s);
  // 2. The held nodes are free again.
  if (ROLMOD.INOD25 == 1)
    for (int w = 1; w <= 2; ++w) {
      const std::int32_t n = ROLMOD.NFIX25(w);
      if (n > 0 && code(n, ROLMOD.NFIX25(3)) == 1) {
        code(n, ROLMOD.NFIX25(3)) = 0;
        writeFree(IOUT, {"NODE ", n, " is free"});
      }
    }
  // 3. The running force balance.
  const View<std::int32_t> OBJTBL = iitem(item::OBJTBL);
  const View<double> BNDRY = ritem(item::BNDRY);
  double stroke = 0.0, z = 0.0, sum = 0.0, ff = 0.0;
  for (std::int32_t i = 1; i <= RSCE.NUMOBJ(); ++i) {
    const std::int32_t k = rigidRecord(OBJTBL, i);
    if (k != 0 && ROLMOD.igpsrl(rgw::record, k) == k)
      stroke = std::fabs(BNDRY(ROLMOD.igpsrl(rgw::thickness, k) == 2 ? dw::dispY : dw::dispX, k));
    if (!deforming(OBJTBL, i)) continue;
    z = zrate(i);
    ROLMOD.VZ += ROLMOD.DZ25 * z;
    sum = contactSums(OBJTBL, i, nullptr).perDirection;
    const double w = ROLMOD.DZ25 * sum;
    ROLMOD.work += w;
    ff = ROLMOD.roldat(rdw::friction, ROLMOD.ICROLL) * w * 0.5;
    const double FZ = RVPW.GPSFZ, df0 = FZ - ff;
    ROLMOD.DFINT += FZ - ROLMOD.GPSFZ0;
    ROLMOD.GPSFZ0 = FZ;
    ROLMOD.GPSFF0 = ff;
    if (std::fabs(df0) > 0.5 * std::fabs(FZ)) {
      writeFree(IOUT, {"* DF0 IS TOO BIG *",
                       FZ != 0.0 ? df0 / FZ : std::numeric_limits<double>::infinity()});
      ROLMOD.GPSFZ0 = 0.0;
      ROLMOD.GPSFF0 = 0.0;
    }
  }
  // 4.-5. Listing and history.
  writeFree(IOUT, {" *** SECTION INFORMATION NO:", ROLMOD.ISEC, "****"});
  writeFree(IOUT, {" VZ : ", ROLMOD.VZ});
  writeFree(IOUT, {" Z-RATE :", z});
  writeFree(IOUT, {" SLAB THICKNESS :", ROLMOD.DZ25});
  writeFree(IOUT, {" TOTAL DFint :", ROLMOD.DFINT});
  writeFree(IOUT, {" Az :", RVPW.GPSAZ});
  writeFree(IOUT, {" ZC :", zc});
  if (ROLMOD.ISEC >= 1) {
    const double row[gow::kWords - 1] = {sum, ff, ROLMOD.DZ25, z, ROLMOD.VZ, zc};
    for (int w = 1; w < gow::kWords; ++w) ROLMOD.gpsout(w, ROLMOD.ISEC) = row[w - 1];
  }
  // 6. End of the pass.
  if (ROLMOD.ISEC >= ROLMOD.NSEC + 10) passEvaluation(stroke);
}

void ROL25R(View<double> OBJHDR) {
  const PassGeometry g = controlPass();
  const double s = ROLMOD.ISEC;
  ROLMOD.DZ25 = g.slice(s);
  const double zc = g.axisDistance(s);
  // 2. The sections still to run, for a run restarted from this step.
  const std::int32_t nrem = ROLMOD.NSEC - ROLMOD.ISEC;
  writeFree(IOUT, {" NREM_SEC====== ", nrem});
  const View<std::int32_t> RUNCTI = iitem(item::RUNCTI);
  if (nrem > 0 && RUNCTI.extent() >= kRunSectionsWord) RUNCTI(kRunSectionsWord) = nrem;
  // 3. Contact force of every roll, over the last deforming object's nodes.
  const View<std::int32_t> OBJTBL = iitem(item::OBJTBL);
  std::vector<double> rollForce(static_cast<std::size_t>(ROLMOD.nrec) + 1, 0.0);
  for (std::int32_t i = 1; i <= RSCE.NUMOBJ(); ++i) {
    if (!deforming(OBJTBL, i)) continue;
    rollForce.assign(rollForce.size(), 0.0);
    for (std::int32_t n = objWord(OBJTBL, i, kObjFirstNode); n <= objWord(OBJTBL, i, kObjLastNode);
         ++n)
      for (int j = 1; j <= 2; ++j) {
        const std::int64_t k = -std::int64_t(code(n, j));
        if (k >= 1 && k <= ROLMOD.nrec) rollForce[std::size_t(k)] += std::fabs(force(n, j));
      }
  }
  // 4.-5. Force and torque of every rigid object into the step header, for the share of the
  //       section that this increment covers.
  writeFree(IOUT, {"*** STEP SUMMARY *** "});
  const View<double> BNDRY = ritem(item::BNDRY);
  const double share = sectionShare(g);
  for (std::int32_t i = 1; i <= RSCE.NUMOBJ(); ++i) {
    const std::int32_t k = rigidRecord(OBJTBL, i);
    if (k == 0) continue;
    const double F = share * ROLMOD.DZ25 * rollForce[std::size_t(k)];
    const double T = ROLMOD.roldat(rdw::distance, k) * F * 0.5;
    BNDRY(std::fabs(BNDRY(dw::dirX, k)) <= 0.5 ? dw::refY : dw::refX, k) =
        ROLMOD.roldat(rdw::centre, k);
    OBJHDR(kHeaderTorque, i) = T;
    OBJHDR(kHeaderPosition, i) = -zc;
    OBJHDR(kHeaderTorqueSum, i) += T;
    OBJHDR(kHeaderForce, i) += F;
    writeFree(IOUT, {"=== OBJ", i});
    writeFree(IOUT, {"INCREMENTAL TORQUE", i, OBJHDR(kHeaderTorque, i)});
    writeFree(IOUT, {"X-Coordinate", OBJHDR(kHeaderPosition, i)});
    writeFree(IOUT, {"ROLLING FORCE", i, OBJHDR(kHeaderForce, i)});
    writeFree(IOUT, {"ACCUMEULATED TORQUE", i, OBJHDR(kHeaderTorqueSum, i)});
  }
}

}  // namespace kal
