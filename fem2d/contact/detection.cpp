/*
 * Finds contact from geometry in two separate ways. For a deformation step, CNTDET counts
 * partners, clears the detection tables, derives its tolerances from mesh segment lengths and then
 * compares the entity outlines pair by pair: CRVTCH tests both ends of each slave line, and CRVSMP
 * follows the line inward to see whether it stays near the master. The results go to ENTEND and
 * the CNTW block. HTCDET does not use those tables; it adds and removes marks directly in the node
 * codes, so its outcome also depends on the marks already there.
 */
#include "fem2d/contact/detection.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "fem2d/common/blocks.h"
#include "fem2d/common/contact_blocks.h"
#include "fem2d/common/object_table.h"
#include "fem2d/contact/contact_checks.h"
#include "fem2d/geometry/blocks.h"
#include "fem2d/geometry/projections.h"
#include "fem2d/geometry/searches.h"
#include "fem2d/geometry/vectors.h"
#include "lib2d/format.h"
#include "lib2d/units.h"

namespace kal {

void PTDIST(const double* P, const double* Q, double& D) { D = pointDistance(P, Q); }

// Master entities other than lines keep +1, and so does a zero length, which would otherwise
// divide by zero. For d = (1, 0), a master along (-1, 0) has cosine -1 and gives -1; one along (0,
// 1) has cosine 0 and gives +1.
void ENTSGN(const double* masterEntity, const double* d, double& sign) {
  sign = 1.0;
  if (nearestWord(masterEntity[0]) != 1) return;
  const double bx = masterEntity[3] - masterEntity[1], by = masterEntity[4] - masterEntity[2];
  const double den = std::hypot(d[0], d[1]) * std::hypot(bx, by);
  if (den <= 0.0) return;
  if ((d[0] * bx + d[1] * by) / den < -0.5) sign = -1.0;
}

namespace {

// Signed distance of P from the curve (NRENTY from the first entity, no axis treatment).
double curveDistance(std::int32_t NE, const double* ent, const double* P) {
  // The search gets a copy, since NRENTY takes a writable point and the caller's sample must not
  // change.
  double q[2] = {P[0], P[1]}, tang[2] = {0.0, 0.0}, D = 0.0;
  std::int32_t k = 1, j = 0;
  NRENTY(NE, ent, q, tang, k, j, 0, D);
  return D;
}

}  // namespace

// D starts at the caller's value and can only grow. With A = 1, a line of length 3 is sampled at 1
// and 2 from P, and one of length 10 at 1, 2, 3 and 4, so a long line is checked near its end
// only. Below twice A no point is taken.
void CRVSMP(std::int32_t NE, const double* masterEnt, const double* P, const double* d, double L,
            double A, double& D, double sigma) {
  if (A >= L) return;
  const double ratio = L / A;
  // The cap keeps a very small A from overflowing the conversion to an integer.
  const std::int64_t n = ratio >= 2.0e9 ? 2000000000 : static_cast<std::int64_t>(ratio);
  if (n <= 0) return;
  double step = 0.0;
  std::int64_t count = 0;
  if (n < 6) {
    step = std::min(L / static_cast<double>(n), A);
    count = n - 1;
    if (count <= 0) return;
  } else {
    step = std::min(L / 5.0, A);
    count = 4;
  }
  for (std::int64_t k = 1; k <= count; ++k) {
    const double s = sigma * static_cast<double>(k) * step / L;
    const double Q[2] = {P[0] + s * d[0], P[1] + s * d[1]};
    D = std::max(D, curveDistance(NE, masterEnt, Q));
  }
}

namespace {

// One end of a slave line: the ENTEND words (w, w + 1) of its record. Returns true when
// the end touches the master.
bool touchEnd(const CurveTouch& c, const double* end, const double* d, double L, double tau,
              double sigma, std::int32_t& markBoundary, std::int32_t& markEntity) {
  double F[2] = {end[0], end[1]}, tang[2] = {0.0, 0.0}, D = 0.0;
  std::int32_t k = 1, j = 0;
  NRENTY(c.masterCount, c.masterEnt, F, tang, k, j, 0, D);
  // An end away from this master leaves the record untouched, so a mark made by another master
  // survives.
  if (j == 0 || std::fabs(D) > tau) return false;
  CRVSMP(c.masterCount, c.masterEnt, F, d, L, c.A, D, sigma);
  // The test is one-sided: D is now the largest signed distance, so samples far on the negative
  // side still pass. With tau = 0.05, samples of -0.3 and 0.02 touch, while one of 0.2 does not.
  if (D <= tau) {
    double s = 1.0;
    ENTSGN(entityAt(c.masterEnt, j), d, s);
    markBoundary = -c.master;
    // The sign tells the relative direction: -4 is master entity 4 running against the slave line.
    markEntity = static_cast<std::int32_t>(s) * j;
    return true;
  }
  // An end that lies on this master while its line departs from it is cleared, even if the mark
  // came from another master. The order of the masters therefore matters.
  markBoundary = 0;
  markEntity = 0;
  return false;
}

}  // namespace

void CRVTCH(const CurveTouch& c, const DetectionTables& T) {
  const double tau = static_cast<double>(0.05f) * c.A;
  bool found = false;
  for (std::int32_t e = 1; e <= c.slaveCount; ++e) {
    const double* s = entityAt(c.slaveEnt, e);
    if (s[0] != 1.0) continue;  // arcs are passed over
    const double S[2] = {s[1], s[2]}, E[2] = {s[3], s[4]};
    const double d[2] = {E[0] - S[0], E[1] - S[1]};
    const double L = std::hypot(d[0], d[1]);
    // On a line shorter than the tolerance both ends could meet the same spot of the master, so it
    // is passed over.
    if (L < tau) continue;
    const std::int64_t r = c.slaveFirstRecord + e - 1;
    // The operator |= evaluates its right side every time, so both ends are recorded; a
    // short-circuit || would skip the call once something was found. The second call uses sigma -1
    // to sample from E back into the line.
    found |= touchEnd(c, S, d, L, tau, 1.0, T.entEnd(r, 1), T.entEnd(r, 2));
    found |= touchEnd(c, E, d, L, tau, -1.0, T.entEnd(r, 3), T.entEnd(r, 4));
  }
  if (found)
    writeFmt(IOUT, "(' Info: Boundary',I5, ' is contacting with Boundary',I5)",
             {c.slave, c.master});
}

namespace {

// Step 5 of the detection: smallest and largest boundary segment of the meshed objects.
void segmentLengths(const ContactData& M, const std::vector<std::int32_t>& partners,
                    double& smallest, double& largest) {
  smallest = 1.0E10;
  largest = 0.0;
  for (std::int32_t k = 1; k <= M.NUMOBJ; ++k) {
    const std::int32_t first = objWord(M.OBJTBL, k, kObjFirstBdy);
    const std::int32_t last = objWord(M.OBJTBL, k, kObjLastBdy);
    const std::int32_t type = objWord(M.OBJTBL, k, kObjType);
    if (first < 1 || first > M.NUMBDY || partners[std::size_t(first)] == 0) continue;
    if (type == kRigid || type == 2) continue;
    largest = 0.0;
    for (std::int32_t b = first; b <= std::min(last, M.NUMBDY); ++b) {
      // The first boundary with entities or without nodes ends the scan of this object; later
      // boundaries of its range are not measured.
      if (M.bnd.entityCount(b) > 0 || M.bnd.nodeCount(b) < 1) break;
      for (std::int32_t p = 1; p <= M.bnd.nodeCount(b) - 1; ++p) {
        double D = 0.0;
        PTDIST(M.xy(M.node(b, p)), M.xy(M.node(b, p + 1)), D);
        largest = std::max(largest, D);
        // Coincident nodes are kept out of the minimum, because a zero length would make a
        // relative DETTOL zero.
        if (D < smallest && D > static_cast<double>(1.0E-10f)) smallest = D;
      }
    }
  }
}

}  // namespace

void CNTDET(const ContactData& M, const DetectionTables& T) {
  // 1. Partner counts (sized by the boundary count).
  std::vector<std::int32_t> partners(static_cast<std::size_t>(std::max(M.NUMBDY, 0)) + 1, 0);
  std::int64_t s3 = 0, s5 = 0;
  if (M.NUMBDY >= 1) {
    for (std::int32_t b = 1; b <= M.NUMBDY; ++b)
      for (std::int32_t m = 1; m <= M.NUMBDY; ++m)
        if (m != b && truncWord(M.pairFlag(b, m)) != 0) partners[std::size_t(b)] += 1;
    // 2. Totals.
    for (std::int32_t b = 1; b <= M.NUMBDY; ++b) {
      s3 += M.bnd.nodeCount(b);
      s5 += M.bnd.entityCount(b);
    }
    checkContactModel(M, partners);
  }
  // The size check has to precede the clearing loops, which write 4 words per entity and 7 per
  // list entry without testing bounds.
  checkDetectionTables(T, s3, s5);
  // 3.-4. Clear the tables.
  for (std::int64_t i = 1; i <= 4 * s5; ++i) T.ENTEND(i) = 0;
  for (std::int64_t i = 1; i <= 7 * s3; ++i) T.NODTCH(i) = 0;
  for (std::int64_t p = 1; p <= s3; ++p) {
    T.segPar(p, 1) = 2.0;
    T.segPar(p, 2) = -2.0;
  }
  CNTW.MSMFLG = 0;
  // 5.-6. Tolerances.
  double smallest = 1.0E10, largest = 0.0;
  segmentLengths(M, partners, smallest, largest);
  const double g2 = GLMT.words(2);
  // A negative word 2 is an absolute tolerance, a positive one a fraction of the smallest segment:
  // -0.01 gives 0.01, while 0.1 with a smallest segment of 0.5 gives 0.05.
  CNTW.DETTOL = g2 < 0.0 ? std::fabs(g2) : g2 * smallest;
  // Lengths 0.5 and 1.5 give A = 1.0 and CNTLEN = 0.5; CRVTCH then accepts ends within 0.05.
  const double A = 0.5 * (smallest + largest);
  CNTW.CNTLEN = 0.5 * A;
  if (M.NUMBDY < 1) return;
  // 7. Rigid outlines that touch each other.
  for (std::int32_t k = 1; k <= M.NUMOBJ; ++k) {
    const std::int32_t first = objWord(M.OBJTBL, k, kObjFirstBdy);
    const std::int32_t last = objWord(M.OBJTBL, k, kObjLastBdy);
    if (objWord(M.OBJTBL, k, kObjState) == 0 || first < 1 || last < 1) continue;
    if (first > M.NUMBDY || last > M.NUMBDY) continue;
    if (partners[std::size_t(first)] == 0 || partners[std::size_t(last)] == 0) continue;
    for (std::int32_t b = first; b <= last; ++b)
      for (std::int32_t m = 1; m <= M.NUMBDY; ++m) {
        // Each boundary needs some partner, but the pair flag between b and m themselves is not
        // consulted.
        if (m == b || partners[std::size_t(m)] == 0) continue;
        if (M.bnd.entityCount(b) <= 0 || M.bnd.entityCount(m) <= 0) continue;
        CurveTouch c;
        c.slaveEnt = M.entities(b);
        c.masterEnt = M.entities(m);
        c.slaveCount = M.bnd.entityCount(b);
        c.masterCount = M.bnd.entityCount(m);
        // An entity takes six words, so the word offset becomes a record number counted from 1:
        // offset 12 gives record 3.
        c.slaveFirstRecord = M.bnd.firstEntityWord(b) / 6 + 1;
        c.slave = b;
        c.master = m;
        c.A = A;
        CRVTCH(c, T);
      }
  }
}

void HTCDET(const ContactData& M, std::int32_t feInduction) {
  double tol = geometryTolerance();
  if (tol == 0.0) tol = static_cast<double>(1.0E-5f);
  // With induction solved by finite elements, a tolerance above 0.01 is replaced by the small
  // default, not cut to 0.01.
  if (HTTM.IHEATK() == 2 && feInduction == 1 && tol > static_cast<double>(0.01f))
    tol = static_cast<double>(1.0E-5f);
  for (std::int32_t b = 1; b <= M.NUMBDY; ++b) {
    const std::int32_t kb = M.bnd.kind(b);
    if (kb == 1 || kb == 3) continue;
    for (std::int32_t m = 1; m <= M.NUMBDY; ++m) {
      if (m == b || M.bnd.kind(m) == 3 || M.pairFlag(b, m) != 1.0) continue;
      const std::int32_t mu = -m, km = M.bnd.kind(m);
      for (std::int32_t p = 2; p <= M.bnd.nodeCount(b) - 1; ++p) {
        const std::int32_t n = M.node(b, p);
        std::int32_t& c1 = M.code(n, 1);
        std::int32_t& c2 = M.code(n, 2);
        // A node with -m in both codes is left as it is: it is neither tested nor released here.
        if (c1 == mu && c2 == mu) continue;
        bool touching = false;
        if (km == 1) {
          std::int32_t close = 2;
          CRVDST(M.bnd.entityCount(m), M.entities(m), M.xy(n), tol, close);
          touching = close == 1;
        } else if (km == 2) {
          double foot[2] = {0.0, 0.0}, dist = 1.0E7;
          std::int32_t seg = 0, side = 0;
          const std::int32_t npt = M.bnd.nodeCount(m) - 1;
          if (npt >= 2)
            NEARPT(M.RZ.data(), M.xy(n), foot, dist, seg, npt, side, 1,
                   M.BNDNOD.at(M.bnd.firstNode(m)), 1);
          // A side of -1 counts as touching at whatever distance; otherwise the distance must be
          // below the tolerance. Fewer than two points make no contact.
          touching = npt >= 2 && (dist < tol || side == -1);
        }
        if (touching) {
          // A node already marked for m must not take the second code as well. Codes (0, -3)
          // touching boundary 5 become (-5, -3); when both are taken by others, no mark is made.
          if (c1 == mu || c2 == mu) continue;
          if (c1 == 0)
            c1 = mu;
          else if (c2 == 0)
            c2 = mu;
        } else {
          // Only marks of this boundary are removed: after separation from 5, (-5, -3) returns to
          // (0, -3), and codes set for other reasons stay.
          if (c1 == mu) c1 = 0;
          if (c2 == mu) c2 = 0;
        }
      }
    }
  }
}

}  // namespace kal
