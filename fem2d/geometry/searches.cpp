/*
 * Finds the nearest entity, segment or node to a point, together with the foot, side and tangent
 * there. The entity searches NRENTY and NRENTS scan without moving the point, using line copies
 * that axisLine adjusts at the axis in axisymmetric runs, and project the point itself only on the
 * winner. NEARPT and PNTPOL share one polyline search that settles the side separately when a node
 * is nearest. NRBSEG searches the segments of a boundary node list, filtered by the node codes.
 * Design derivatives of a foot on a line go out through the shared block GEOOPT, which NRENTY
 * clears on each call.
 */
#include "fem2d/geometry/searches.h"

#include <algorithm>
#include <cmath>

#include "fem2d/common/blocks.h"
#include "fem2d/common/contact_blocks.h"
#include "fem2d/common/optimisation_blocks.h"
#include "fem2d/geometry/blocks.h"
#include "fem2d/geometry/projections.h"
#include "fem2d/geometry/vectors.h"

namespace kal {

namespace {

// Axis tolerance of the nearest-entity search.
double axisTolerance() {
  // The fallbacks run in order and each applies only while the value is exactly zero.
  double tol = 2.0 * contactTolerance();
  if (tol == 0.0) tol = geometryTolerance();
  if (tol == 0.0) tol = static_cast<double>(1.0E-5f);
  return tol;
}

}  // namespace

// Changes a and b in place, so callers pass copies of the entity's ends. False means the line is
// to be skipped: it is degenerate, or it is steep with both ends within tolx of the axis.
// Lengthening lets a point on or just past the axis still project inside the line.
bool axisLine(double* a, double* b, double tolx) {
  const double len = pointDistance(a, b);
  if (len <= kDegenerateLength) return false;
  if (std::fabs(b[1] - a[1]) / len > static_cast<double>(0.95f) && a[0] <= tolx && b[0] <= tolx)
    return false;
  if (a[0] > 1.0E-9 && b[0] < 1.0E-9) {
    // Ends on the axis: lengthened past it.
    const double ux = (b[0] - a[0]) / len;
    const double uy = (b[1] - a[1]) / len;
    const double dy = b[1] - a[1];
    // The end lands about tolx beyond the axis: a = (3, 0), b = (0, 0) and tolx = 0.01 give ext =
    // 3.01 and move b to (-0.01, 0).
    const double ext = std::sqrt(a[0] * a[0] + dy * dy) + tolx;
    b[0] = a[0] + ext * ux;
    b[1] = a[1] + ext * uy;
  } else if (b[0] > 1.0E-9 && a[0] < 1.0E-9) {
    // Starts on the axis: lengthened past it at its start.
    const double ux = (a[0] - b[0]) / len;
    const double uy = (a[1] - b[1]) / len;
    const double dy = b[1] - a[1];
    const double ext = std::sqrt(b[0] * b[0] + dy * dy) + tolx;
    a[0] = b[0] + ext * ux;
    a[1] = b[1] + ext * uy;
  } else if (a[0] < 1.0E-8 && b[0] < 1.0E-9) {
    // A line with both ends at or left of the axis that was not dropped as steep is placed wholly
    // left of it; its y values stay.
    a[0] = -tolx;
    b[0] = -2.0 * tolx;
  }
  return true;
}

namespace {

// Point k of a polyline, taken directly or through the index list.
inline const double* polyPoint(const double* PTS, const std::int32_t* INDEX, std::int32_t IUSEIDX,
                               std::int32_t k) {
  const std::int32_t n = IUSEIDX != 0 ? INDEX[k - 1] : k;
  return PTS + 2 * (n - 1);
}

// Shared body of NEARPT and PNTPOL.
void nearestOnPolyline(const double* PTS, const double* P, double* FOOT, double& DIST,
                       std::int32_t& ISEG, std::int32_t NPT, std::int32_t& ISIDE,
                       std::int32_t ICLOSED, const std::int32_t* INDEX, std::int32_t IUSEIDX,
                       const View<std::int32_t>* NCODE) {
  // DIST is a search radius on entry. A segment counts only when it is at most that far away; if
  // none is, FOOT, DIST, ISEG and ISIDE keep the caller's values.
  const double p[2] = {P[0], P[1]};

  // Nearest node.
  double dnode = DIST;
  std::int32_t knear = 0;
  for (std::int32_t k = 1; k <= NPT; ++k) {
    const double d = pointDistance(polyPoint(PTS, INDEX, IUSEIDX, k), p);
    if (d < dnode) {
      dnode = d;
      knear = k;
    }
  }

  // Nearest segment.
  const std::int32_t nseg = ICLOSED == 1 ? NPT : NPT - 1;
  bool found = false;
  double dsgn = 0.0;
  for (std::int32_t j = 1; j <= nseg; ++j) {
    // Only a closed polyline reaches j = NPT, whose segment runs back to point 1.
    const std::int32_t j2 = j == NPT ? 1 : j + 1;
    if (NCODE != nullptr && IUSEIDX != 0) {
      const std::int32_t n1 = INDEX[j - 1];
      const std::int32_t n2 = INDEX[j2 - 1];
      const View<std::int32_t>& c = *NCODE;
      // A segment is passed over when both its nodes have code 1 in the same direction; code 1 in
      // the first direction at one node and in the second at the other does not exclude it.
      if ((c(1, n1) == 1 && c(1, n2) == 1) || (c(2, n1) == 1 && c(2, n2) == 1)) continue;
    }
    double q[2] = {p[0], p[1]};
    double len = 0.0;
    double d = 0.0;
    double t = 0.0;
    PRJSEG(q, polyPoint(PTS, INDEX, IUSEIDX, j), polyPoint(PTS, INDEX, IUSEIDX, j2), len, d, t, 2);
    // On a tie the later segment wins, as at a vertex shared by two segments. Its sign alone may
    // mislead there, which is why the node case is handled separately below.
    if (std::fabs(d) <= DIST) {
      DIST = std::fabs(d);
      FOOT[0] = q[0];
      FOOT[1] = q[1];
      ISEG = j;
      dsgn = d;
      found = true;
    }
  }
  if (!found) return;

  if (DIST == 0.0) {
    ISIDE = 0;
    return;
  }
  // The foot lies inside a segment when it is nearer than the nearest node, and then the sign of
  // that one segment is enough. No node within the entry radius leads here too.
  if (dnode > std::fabs(dsgn) || knear == 0) {
    ISIDE = dsgn >= 0.0 ? 1 : -1;
    return;
  }

  // The nearest point is node knear: the two segments that meet there decide the side.
  ISEG = knear;
  const double* v = polyPoint(PTS, INDEX, IUSEIDX, knear);
  double qm[2];
  double qp[2];
  const bool hasPrev = knear > 1 || ICLOSED == 1;
  const bool hasNext = knear < NPT || ICLOSED == 1;
  if (hasPrev) {
    const double* a = polyPoint(PTS, INDEX, IUSEIDX, knear > 1 ? knear - 1 : NPT);
    qm[0] = a[0];
    qm[1] = a[1];
  }
  if (hasNext) {
    const double* b = polyPoint(PTS, INDEX, IUSEIDX, knear < NPT ? knear + 1 : 1);
    qp[0] = b[0];
    qp[1] = b[1];
  }
  // An open end has one neighbour, so the other is made by a quarter turn about v. For v = (0, 0)
  // with next point (1, 0), the made previous point is near (0, 1), and the corner can be judged
  // like an inner one.
  if (!hasPrev) {
    double w[2] = {qp[0] - v[0], qp[1] - v[1]};
    VROT(w, static_cast<double>(1.570795f));
    qm[0] = v[0] + w[0];
    qm[1] = v[1] + w[1];
  }
  if (!hasNext) {
    double w[2] = {qm[0] - v[0], qm[1] - v[1]};
    VROT(w, -static_cast<double>(1.570795f));
    qp[0] = v[0] + w[0];
    qp[1] = v[1] + w[1];
  }
  double len = 0.0;
  double t = 0.0;
  double d1 = 0.0;
  double d2 = 0.0;
  double q[2] = {p[0], p[1]};
  PRJSEG(q, qm, v, len, d1, t, 1);
  PRJSEG(q, v, qp, len, d2, t, 1);
  if (d1 < 0.0 && d2 < 0.0) {
    ISIDE = -1;
  } else if (d1 > 0.0 && d2 > 0.0) {
    ISIDE = 1;
  } else {
    const double ux = qm[0] - v[0];
    const double uy = qm[1] - v[1];
    const double wx = qp[0] - v[0];
    const double wy = qp[1] - v[1];
    // Positive where the path turns left at v. The region nearest to such a corner is on the
    // right, hence side 1. For qm = (0, 1), v = (0, 0) and qp = (1, 0) the value is 1.
    const double turn = uy * wx - ux * wy;
    if (NCODE == nullptr) {
      // The two callers differ only when turn is exactly zero: NEARPT gives 1 and PNTPOL gives -1.
      ISIDE = turn >= 0.0 ? 1 : -1;
    } else {
      ISIDE = turn > 0.0 ? 1 : -1;
    }
  }
}

}  // namespace

// Walks the block table, adding up row counts until a block of the object is met. If several
// blocks belong to the object, the last one supplies dAB; if none does, dAB is left as it was.
bool entityDesignRow(View<double> SENS, std::int32_t entity, std::int32_t object, std::int32_t idv,
                     double dAB[4]) {
  bool found = false;
  std::int32_t off = 0;
  for (std::int32_t m = 1; m <= GEOOPT.NDBLK; ++m) {
    if (GEOOPT.DBLKTB(2, m) == object) {
      // Rows repeat every NROWSN for each design variable: entity 2 after a block of 4 rows, with
      // idv = 3 and NROWSN = 10, reads row 2 + 4 + 20 = 26. The cast comes before the product to
      // keep it in 64 bits.
      const std::int64_t r = static_cast<std::int64_t>(entity) + off +
                             static_cast<std::int64_t>(idv - 1) * GEOOPT.NROWSN;
      for (int k = 0; k < 4; ++k) dAB[k] = SENS(k + 1, r);
      found = true;
    }
    off += GEOOPT.DBLKTB(1, m);
  }
  return found;
}

// T is held constant, so dfoot follows the material point of the line and not the sliding of the
// foot. The tangent's change is the part of the end difference normal to t, divided by len, which
// must not be zero: t = (1, 0), a difference of (0, 2) and len = 4 give (0, 0.5).
void lineDesignDerivatives(const double dAB[4], const double t[2], double T, double len,
                           double dfoot[2], double dtang[2]) {
  const double ex = dAB[2] - dAB[0], ey = dAB[3] - dAB[1];
  const double tx = t[0], ty = t[1];
  dfoot[0] = dAB[0] + T * ex;
  dfoot[1] = dAB[1] + T * ey;
  dtang[0] = ((1.0 - tx * tx) * ex - tx * ty * ey) / len;
  dtang[1] = ((1.0 - ty * ty) * ey - tx * ty * ex) / len;
}

// K is the entity to start from and is brought into range first. A negative J forces entity -J if
// that lies between K and NE; no search runs then and DIST stays at 1.0E7. On return J is the
// entity used, or 0 with P unmoved.
void NRENTY(std::int32_t NE, const double* ENT, double* P, double* TANG, std::int32_t& K,
            std::int32_t& J, std::int32_t IGEO, double& DIST, View<double> SENS) {
  const double tolx = axisTolerance();
  DIST = 1.0E7;
  if (K <= 0) K = NE < 1 ? NE : 1;
  if (K > NE) K = NE;

  std::int32_t chosen = 0;
  if (J < 0 && K <= -J && -J <= NE) {
    chosen = -J;
  } else {
    const double p[2] = {P[0], P[1]};
    auto search = [&](std::int32_t from) {
      for (std::int32_t i = from; i <= NE; ++i) {
        const double* e = entityAt(ENT, i);
        double d = 0.0;
        bool isLine = false;
        double t = 0.0;
        if (e[0] == 1.0) {
          // Copies, because axisLine may move the ends and ENT must stay unchanged.
          double a[2] = {e[1], e[2]};
          double b[2] = {e[3], e[4]};
          if (IGEO == 1 && !axisLine(a, b, tolx)) continue;
          double q[2] = {p[0], p[1]};
          double len = 0.0;
          PRJSEG(q, a, b, len, d, t, 1);
          if (len <= kDegenerateLength) continue;
          isLine = true;
        } else if (e[0] == 2.0) {
          double q[2] = {p[0], p[1]};
          double ang = 0.0;
          PRJARC(q, e + 1, e + 3, e[5], d, ang, 1);
        } else {
          continue;
        }
        // The strict comparison keeps the earlier entity on a tie. Past the ends of a line the
        // side has no clear meaning, so the sign is dropped below.
        if (std::fabs(d) < std::fabs(DIST)) {
          DIST = d;
          chosen = i;
          if (isLine && (t < -static_cast<double>(1.0E-5f) || t > static_cast<double>(1.00001f)))
            DIST = std::fabs(d);
        }
      }
    };
    if (K >= 1) search(K);
    // Entities before K are tried only when nothing from K onwards qualified, so a nearer one
    // ahead of K can be passed over.
    if (chosen == 0 && K > 1) {
      K = 1;
      search(1);
    }
  }

  GEOOPT.DFOOT[0] = GEOOPT.DFOOT[1] = 0.0;
  GEOOPT.DTANG[0] = GEOOPT.DTANG[1] = 0.0;
  if (chosen == 0) {
    // Nothing to project on: no entity of the curve qualifies.
    J = 0;
    TANG[0] = TANG[1] = 0.0;
    return;
  }

  J = chosen;
  const double* e = entityAt(ENT, chosen);
  if (e[0] == 1.0) {
    double len = 0.0;
    double d = 0.0;
    double t = 0.0;
    // The foot is taken on the stored line, not on the lengthened copy, so P cannot land beyond
    // its real ends.
    PRJSEG(P, e + 1, e + 3, len, d, t, 2);
    const double dx = e[3] - e[1];
    const double dy = e[4] - e[2];
    const double l = std::sqrt(dx * dx + dy * dy);
    if (l > 0.0) {
      TANG[0] = dx / l;
      TANG[1] = dy / l;
    } else {
      TANG[0] = TANG[1] = 0.0;
    }

    // Design derivatives of the foot point and the tangent.
    if (OPTIM1.IOPT(3) == 1 && OPTIM1.ISENS == 1) {
      double dAB[4];
      // Without a matching row the derivatives keep the zeros set above, as they do for arcs.
      if (entityDesignRow(SENS, chosen, GEOOPT.ICUROB, OPTIM1.IDV, dAB))
        lineDesignDerivatives(dAB, TANG, t, len, GEOOPT.DFOOT, GEOOPT.DTANG);
    }
  } else if (e[0] == 2.0) {
    double d = 0.0;
    double ang = 0.0;
    PRJARC(P, e + 1, e + 3, e[5], d, ang, 2);
    const double rx = P[0] - e[3];
    const double ry = P[1] - e[4];
    const double r = std::sqrt(rx * rx + ry * ry);
    if (r > 0.0) {
      TANG[0] = rx / r;
      TANG[1] = ry / r;
      // The outward radius is turned a quarter in the sense of the sweep: at (1, 0) from the
      // centre, a counter-clockwise arc has the tangent (0, 1).
      VROT(TANG, e[5] >= 0.0 ? GEO_PI / 2.0 : -GEO_PI / 2.0);
    } else {
      TANG[0] = TANG[1] = 0.0;
    }
  } else {
    // A forced entity that is neither a line nor an arc: nothing to project on.
    TANG[0] = TANG[1] = 0.0;
  }
}

void NEARPT(const double* PTS, const double* P, double* FOOT, double& DIST, std::int32_t& ISEG,
            std::int32_t NPT, std::int32_t& ISIDE, std::int32_t ICLOSED, const std::int32_t* INDEX,
            std::int32_t IUSEIDX) {
  nearestOnPolyline(PTS, P, FOOT, DIST, ISEG, NPT, ISIDE, ICLOSED, INDEX, IUSEIDX, nullptr);
}

void PNTPOL(const double* PTS, const double* P, double* FOOT, double& DIST, std::int32_t& ISEG,
            std::int32_t NPT, std::int32_t& ISIDE, std::int32_t ICLOSED, const std::int32_t* INDEX,
            std::int32_t IUSEIDX, View<std::int32_t> NCODE) {
  nearestOnPolyline(PTS, P, FOOT, DIST, ISEG, NPT, ISIDE, ICLOSED, INDEX, IUSEIDX, &NCODE);
}

// Scans the NB - 1 segments between consecutive nodes of BND, then moves P to its foot on the
// nearest. Segments touching die IDIE escape the code filter but not the exclusion of node IEXCL.
// Only segments nearer than 1.0E5 count.
void NRBSEG(std::int32_t NB, const std::int32_t* BND, View<std::int32_t> NCODE, const double* RZ,
            double* P, double* TDIR, std::int32_t IEXCL, std::int32_t ISTART, std::int32_t IDIE,
            double /*SPARE*/, std::int32_t& ISEG) {
  const double p[2] = {P[0], P[1]};
  double dbest = 1.0E5;
  std::int32_t kbest = 0;
  bool touches = false;
  for (std::int32_t k = 1; k <= NB - 1; ++k) {
    const std::int32_t n1 = BND[k - 1];
    const std::int32_t n2 = BND[k];
    const bool onDie = NCODE(1, n1) == -IDIE || NCODE(2, n1) == -IDIE || NCODE(1, n2) == -IDIE ||
                       NCODE(2, n2) == -IDIE;
    if (onDie) {
      // Set before the IEXCL test, so an excluded segment on the die still enables the neighbour
      // check at the end.
      touches = true;
    } else {
      const bool fixed1 = NCODE(1, n1) == 1 || NCODE(2, n1) == 1;
      const bool fixed2 = NCODE(1, n2) == 1 || NCODE(2, n2) == 1;
      const bool contact1 = NCODE(1, n1) < 0 || NCODE(2, n1) < 0;
      const bool contact2 = NCODE(1, n2) < 0 || NCODE(2, n2) < 0;
      if ((fixed1 && fixed2) || (contact1 && contact2)) continue;
    }
    if (n1 == IEXCL || n2 == IEXCL) continue;
    const double* a = RZ + 2 * (n1 - 1);
    const double* b = RZ + 2 * (n2 - 1);
    double q[2] = {p[0], p[1]};
    double len = 0.0;
    double d = 0.0;
    double t = 0.0;
    PRJSEG(q, a, b, len, d, t, 1);
    if (std::fabs(d) < dbest) {
      dbest = std::fabs(d);
      // PRJSEG returns a len of at least kDegenerateLength, so coincident nodes do not cause a
      // division by zero.
      TDIR[0] = (b[0] - a[0]) / len;
      TDIR[1] = (b[1] - a[1]) / len;
      kbest = k;
    }
  }
  ISEG = kbest;
  if (kbest == 0) return;  // no segment qualifies: P and TDIR stay
  {
    double len = 0.0;
    double d = 0.0;
    double t = 0.0;
    PRJSEG(P, RZ + 2 * (BND[kbest - 1] - 1), RZ + 2 * (BND[kbest] - 1), len, d, t, 2);
  }
  if (!touches) return;
  // Segment numbers wrap within 1 to NB - 1: with NB = 6, ISTART = 1 has 5 before it and ISTART =
  // 5 has 1 after it. A foot on the first node of either neighbour switches ISEG to it, while TDIR
  // keeps the direction found in the scan.
  const std::int32_t prev = ISTART == 1 ? NB - 1 : ISTART - 1;
  const std::int32_t next = ISTART + 1 >= NB ? ISTART - NB + 2 : ISTART + 1;
  const double near = static_cast<double>(1.0E-9f);
  if (pointDistance(P, RZ + 2 * (BND[prev - 1] - 1)) <= near) {
    ISEG = prev;
  } else if (pointDistance(P, RZ + 2 * (BND[next - 1] - 1)) <= near) {
    ISEG = next;
  }
}

namespace {

// Search tolerance of NRENTS: never above 0.01 of the reference length.
double searchTolerance(double Lr) {
  double tol = 2.0 * contactTolerance();
  if (tol == 0.0) tol = geometryTolerance();
  if (tol == 0.0) tol = 1.0E-5;
  // The cut acts only once tol exceeds Lr: with Lr = 1, a tol of 2 becomes 0.01 but a tol of 0.5
  // stays.
  if (tol > Lr) tol = 0.01 * Lr;
  return tol;
}

bool axisymmetric() { return GETP.IGEOTP == 1 || GETP.IGEOTP == 3; }

}  // namespace

// Returns the 1-based entity, or 0 with P, tangent and distance untouched.
std::int32_t NRENTS(const NearestEntity& s, double* P, double* tangent, double& distance) {
  const double tol = searchTolerance(s.Lr);
  double best = 1.0E7;
  std::int32_t chosen = 0;
  double chosenLine[4] = {0.0, 0.0, 0.0, 0.0};
  for (std::int32_t i = 1; i <= s.count; ++i) {
    const double* e = entityAt(s.ent, i);
    double q[2] = {P[0], P[1]}, d = 0.0;
    if (e[0] == 2.0) {
      double S[2] = {e[1], e[2]}, ang = 0.0;
      // Only the search copy of an arc start at the axis is moved; the final projection uses the
      // stored start.
      if (axisymmetric() && S[0] <= 1.0E-6) S[0] = -tol;
      PRJARC(q, S, e + 3, e[5], d, ang, 1);
      if (std::fabs(d) < best) {
        best = std::fabs(d);
        distance = d;
        chosen = i;
      }
      continue;
    }
    if (e[0] != 1.0) continue;
    static constexpr std::int32_t kUnmarked[4] = {0, 0, 0, 0};
    // Four marks go with each entity; the zero marks used when there is no table make the tests
    // for negative marks fail.
    const std::int32_t* ee = s.entEnd != nullptr ? s.entEnd + 4 * (i - 1) : kUnmarked;
    double a[2] = {e[1], e[2]}, b[2] = {e[3], e[4]};
    const double len0 = pointDistance(a, b);
    // In mode 1 a short line is skipped when both ends carry the same negative mark and it names
    // another number than s.master. The length is taken before axisLine can change the ends.
    if (s.mode == 1 && ee[0] == ee[2] && ee[0] < 0 && len0 <= 2.0 * CNTW.CNTLEN &&
        -ee[0] != s.master)
      continue;
    if (axisymmetric() && !axisLine(a, b, tol)) continue;
    double len = 0.0, t = 0.0;
    PRJSEG(q, a, b, len, d, t, 1);
    if (len <= kDegenerateLength) continue;
    // F is CNTLEN as a fraction of the line, at most 1. CNTLEN = 0.2 on a line of length 2 gives
    // 0.1, so a foot at t = 0.05 is refused if ee[1] is negative, and one at t = 0.95 if ee[3] is.
    const double F = std::min(1.0, CNTW.CNTLEN / len);
    if (std::fabs(d) >= best) continue;
    if (std::fabs(t) <= 0.5) {
      if (ee[1] < 0 && F >= t) continue;
    } else if (ee[3] < 0 && t >= 1.0 - F) {
      continue;
    }
    best = std::fabs(d);
    distance = (t < -1.0E-5 || t > 1.00001) ? std::fabs(d) : d;
    chosen = i;
    // The adjusted ends are kept for the final projection, so here, unlike in NRENTY, P may land
    // slightly past the axis.
    chosenLine[0] = a[0], chosenLine[1] = a[1], chosenLine[2] = b[0], chosenLine[3] = b[1];
  }
  if (chosen == 0) return 0;
  const double* e = entityAt(s.ent, chosen);
  if (e[0] == 1.0) {
    const double len = pointDistance(e + 1, e + 3);
    tangent[0] = (e[3] - e[1]) / len;
    tangent[1] = (e[4] - e[2]) / len;
    double l2 = 0.0, d = 0.0, t = 0.0;
    PRJSEG(P, chosenLine, chosenLine + 2, l2, d, t, 2);
  } else {
    double d = 0.0, ang = 0.0;
    PRJARC(P, e + 1, e + 3, e[5], d, ang, 2);
    const double R = pointDistance(P, e + 3);
    tangent[0] = R > 0.0 ? (P[0] - e[3]) / R : 0.0;
    tangent[1] = R > 0.0 ? (P[1] - e[4]) / R : 0.0;
    VROT(tangent, e[5] >= 0.0 ? 0.5 * GEO_PI : -0.5 * GEO_PI);
  }
  return chosen;
}

}  // namespace kal
