// Node separation check.
#include "fem2d/thermal/node_separation.h"

#include <cmath>

#include "fem2d/common/blocks.h"
#include "fem2d/common/control_blocks.h"
#include "fem2d/common/die_words.h"
#include "fem2d/common/items.h"
#include "fem2d/common/object_record.h"
#include "fem2d/common/object_table.h"
#include "fem2d/common/stored_words.h"
#include "fem2d/geometry/projections.h"
#include "fem2d/geometry/searches.h"
#include "fem2d/thermal/blocks.h"
#include "lib2d/format.h"

namespace kal {

namespace {

std::int64_t ldOf(item::RealItem k, std::int64_t fallback) {
  return rowLength(k) > 0 ? rowLength(k) : fallback;
}

// The last object whose boundary rows include boundary m (0: none).
std::int32_t masterObject(View<std::int32_t> OBJTBL, std::int32_t m) {
  // The search does not stop at the first hit, so the highest-numbered object wins if ranges
  // overlap. The 0 for no match is printed as the object number in the messages.
  std::int32_t found = 0;
  for (std::int32_t j = 1; j <= RSCE.NUMOBJ(); ++j)
    if (objWord(OBJTBL, j, kObjFirstBdy) <= m && m <= objWord(OBJTBL, j, kObjLastBdy)) found = j;
  return found;
}

void separatedMessage(std::int32_t local, std::int32_t k, std::int32_t master) {
  writeFmt(IOUT,
           "(/,' NODAL POINT ',I5,' OF OBJECT ',I5, ' IS SEPARATED           FROM OBJECT ',I5)",
           {local, k, master});
}

}  // namespace

// Finds the tangent t of the master at the point nearest to the node, then takes the force
// component perpendicular to it. The sign of FN follows the direction in which the outline is run
// through.
void SEPNRM(View<double> BNDRY, std::int32_t n, std::int32_t m, const double* F, double& FN,
            double& DIST) {
  const std::int64_t ldb = ldOf(item::BNDRY, BNDRY.ld());
  auto bnd = [&](int w) { return BNDRY(w + (m - 1) * ldb); };
  View<double> RZ = ritem(item::RZ);
  // Coordinates are stored in pairs counted from 1, so node 5 has its values at positions 9 and
  // 10.
  double P[2] = {RZ(2 * std::int64_t(n) - 1), RZ(2 * std::int64_t(n))};
  double t[2] = {0.0, 0.0};
  DIST = 0.0;
  const std::int32_t ne = truncWord(bnd(dw::entityCount));
  if (ne != 0) {
    std::int32_t K = 1, J = 0;
    NRENTY(ne, ritem(item::CRVENT).at(truncWord(bnd(dw::firstEntity))), P, t, K, J, GETP.IGEOTP,
           DIST);
  } else {
    View<std::int32_t> BNDNOD = iitem(item::BNDNOD);
    const std::int32_t first = truncWord(bnd(dw::firstNode)), count = truncWord(bnd(dw::nodeCount));
    // A negative value marks that no segment has been accepted yet, so the first one is taken
    // whatever its distance.
    double best = -1.0;
    // A list of count nodes has count - 1 segments and is not closed: first = 10 and count = 4
    // give the segments starting at p = 10, 11 and 12.
    for (std::int32_t p = first; p < first + count - 1; ++p) {
      const std::int64_t a = BNDNOD(p), b = BNDNOD(p + 1);
      // When a node is checked against its own boundary, the segments ending in it lie at distance
      // zero and would win every comparison.
      if (a == n || b == n) continue;
      const double A[2] = {RZ(2 * a - 1), RZ(2 * a)}, B[2] = {RZ(2 * b - 1), RZ(2 * b)};
      double Q[2] = {P[0], P[1]}, len = 0.0, d = 0.0, s = 0.0;
      PRJSEG(Q, A, B, len, d, s, 1);
      if (best < 0.0 || std::abs(d) < best) {
        // The nearest segment is chosen by absolute distance, but DIST keeps the sign of the
        // projection.
        best = std::abs(d);
        DIST = d;
        t[0] = (B[0] - A[0]) / len;
        t[1] = (B[1] - A[1]) / len;
      }
    }
  }
  // Cross product of tangent and force, which is the component of F along (-t[1], t[0]): t = (1,
  // 0) and F = (3, -2) give FN = -2. If no segment was accepted, t is zero and so is FN.
  FN = t[0] * F[1] - t[1] * F[0];
}

// Walks the boundary nodes of each object and zeroes the contact codes of the nodes that pass the
// release test, then works through the release list. SEPFLG is set to 1 on a release but not
// cleared here, so the caller has to zero it first.
void NODSEP(View<double> BNDRY, std::int32_t& SEPFLG, std::int32_t NDOF, std::int32_t MODE) {
  if (MODE == 1 && RCWRDS.NSPSW == 0) return;
  const std::int32_t numnp = RSCE.NUMNP(), numbdy = RSCE.NUMBDY();
  if (numbdy <= 0) return;
  View<double> OBJREC = ritem(item::OBJREC), IFPAIR = ritem(item::IFPAIR),
               NODTRC = ritem(item::NODTRC), NODFRC = ritem(item::NODFRC),
               REL = ritem(item::RELDEN);
  View<std::int32_t> OBJTBL = iitem(item::OBJTBL), BNDNOD = iitem(item::BNDNOD),
                     BNDELM = iitem(item::BNDELM), NODCOD = iitem(item::NODCOD);
  const std::int64_t ldo = ldOf(item::OBJREC, OBJREC.ld()), ldb = ldOf(item::BNDRY, BNDRY.ld()),
                     nw = ldOf(item::IFPAIR, IFPAIR.ld());
  auto bnd = [&](std::int32_t b, int w) { return BNDRY(w + (b - 1) * ldb); };
  auto pair = [&](int w, std::int32_t b1, std::int32_t b2) {
    // The order of the two boundaries matters: the calls below pass the master first and the
    // node's own boundary second. With nw = 20 and numbdy = 3, pair(17, 2, 3) reads position 17 +
    // 20 + 120 = 157.
    return IFPAIR(w + nw * (b1 - 1) + nw * numbdy * (b2 - 1));
  };
  // A code of -m means contact with boundary m in direction d. The reference lets the release
  // write 0 straight into NODCOD.
  auto code = [&](std::int32_t n, int d) -> std::int32_t& {
    return NODCOD(std::int64_t(n - 1) * NDOF + d);
  };
  // The release counts carry over from call to call and start again from zero when the number of
  // nodes changes.
  if (SEPB.NSPCNT.size() != static_cast<std::size_t>(numnp))
    SEPB.NSPCNT.assign(static_cast<std::size_t>(numnp), 0);
  const std::int32_t limit = RCWRDS.NSPWRD(1) + RCWRDS.NSPWRD(2);
  for (std::int32_t k = 1; k <= RSCE.NUMOBJ(); ++k) {
    if (objWord(OBJTBL, k, kObjState) == 2 || objWord(OBJTBL, k, kObjType) == 0) continue;
    const std::int32_t b1 = objWord(OBJTBL, k, kObjFirstBdy), b2 = objWord(OBJTBL, k, kObjLastBdy);
    if (b1 < 1 || b2 < b1) continue;
    double& U = OBJREC(orec::meanStress + (k - 1) * ldo);
    // U refers to the object record, so this substitute for a zero mean stress is stored there and
    // stays for later readers.
    if (U == 0.0)
      U = OBJREC(orec::referenceRate + (k - 1) * ldo) * OBJREC(orec::rateScale + (k - 1) * ldo) /
          1000.0;
    const double defaultThreshold = 0.001 * U;
    const std::int32_t n1 = objWord(OBJTBL, k, kObjFirstNode);
    for (std::int32_t b = b1; b <= b2 && b <= numbdy; ++b) {
      const std::int32_t first = truncWord(bnd(b, dw::firstNode)),
                         count = truncWord(bnd(b, dw::nodeCount));
      for (std::int32_t p = first; p < first + count; ++p) {
        const std::int32_t n = BNDNOD(p);
        // A node held by the same master in both directions is not released by this test.
        if (code(n, 1) == code(n, 2) && code(n, 1) < 0) continue;
        // Counted before the loop over d, so releasing direction 1 does not change how direction 2
        // is treated.
        const int g = (code(n, 1) < 0) + (code(n, 2) < 0);
        for (int d = 1; d <= 2; ++d) {
          const std::int32_t c = code(n, d);
          if (c >= 0 || (c == -b && g == 2)) continue;
          const std::int32_t m = -c;
          if (m > numbdy) continue;
          double threshold = defaultThreshold;
          // Kind 2 gives the threshold directly, kind 1 as a percentage of U: a word of 5 with U =
          // 200 gives 10. Other kinds keep the default, 0.2 for the same U.
          const std::int32_t kind = nearestWord(pair(17, m, b));
          if (kind == 2)
            threshold = pair(18, m, b);
          else if (kind == 1)
            threshold = pair(18, m, b) * U * 0.01;
          // For a porous object this is a density limit: with 0.85, a node whose element has
          // density 0.8 stays in contact. Values outside the open range 0 to 1 switch the check
          // off.
          const double dlim = pair(19, m, b);
          if (objWord(OBJTBL, k, kObjPorous) == 1 && dlim > 0.0 && dlim < 1.0 &&
              REL(BNDELM(p)) < dlim)
            continue;
          // The stored traction serves a node with one contact in mode 0. Otherwise N and dist are
          // worked out against master m itself.
          double N = NODTRC(2 * std::int64_t(n)), dist = 0.0;
          if (g > 1 || MODE == 1) {
            const double F[2] = {NODFRC(std::int64_t(n - 1) * NDOF + 1),
                                 NODFRC(std::int64_t(n - 1) * NDOF + 2)};
            SEPNRM(BNDRY, n, m, F, N, dist);
          }
          if (MODE == 0) {
            if (N < threshold) continue;
          } else {
            // Without a positive separation distance a release needs the node-contact slot
            // and the pair-mismatch flag of the detection, which this engine never sets.
            const double s = RCWRDS.NSPDST;
            // The comparison is strict and ignores the sign of dist: s = 0.01 releases a node at
            // dist = -0.02 but not one at 0.01.
            if (s <= 0.0 || s >= std::abs(dist)) continue;
          }
          const std::int32_t master = masterObject(OBJTBL, m);
          std::int32_t& counter = SEPB.NSPCNT[static_cast<std::size_t>(n - 1)];
          counter += 1;
          // With limit = 3 the first two releases go through and the third is refused, leaving the
          // contact code as it is. Mode 1 ignores the limit but still adds to the count.
          if (counter < limit || MODE == 1) {
            separatedMessage(n - n1 + 1, k, master);
            code(n, d) = 0;
            SEPFLG = 1;
          } else {
            writeFmt(IOUT,
                     "(' REPEATEDLY TOUCHING AND SEPARATING OF NODAL POINT ',I5,' OF OBJECT ',I5)",
                     {n - n1 + 1, k});
            writeFmt(IOUT, "(' SEPARATION OF THIS NODE IS NOT ALLOWED IN THIS STEP ')");
          }
        }
      }
    }
  }
  // The release list.
  const std::int32_t k = SEPB.RELOBJ;
  // Listed boundaries are released without regard to traction, distance or the repeat limit, and
  // these releases are not counted.
  if (SEPB.RELCNT > 0 && k >= 1 && k <= RSCE.NUMOBJ()) {
    const std::int32_t n1 = objWord(OBJTBL, k, kObjFirstNode);
    for (std::int32_t n = n1; n <= objWord(OBJTBL, k, kObjLastNode); ++n)
      for (int d = 1; d <= 2; ++d)
        for (std::int32_t i = 0;
             i < SEPB.RELCNT && i < static_cast<std::int32_t>(SEPB.RELLST.size()); ++i) {
          const std::int32_t listed = SEPB.RELLST[static_cast<std::size_t>(i)];
          if (listed <= 0 || code(n, d) != -listed) continue;
          separatedMessage(n - n1 + 1, k, masterObject(OBJTBL, listed));
          code(n, d) = 0;
          SEPFLG = 1;
          break;
        }
  }
}

}  // namespace kal
