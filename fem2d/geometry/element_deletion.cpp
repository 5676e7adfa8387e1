/*
 * Finds the elements of one object that lie where the material is thinner than a depth D, with the
 * plane vector and polygon helpers the search needs. ELMDEL drops negligible boundaries, offsets
 * the others inwards by D and asks PNTWND whether an offset segment has left the material. If so,
 * the elements whose centres lie in the strip between the segment and its offset are marked in
 * DELLST. The signs rest on boundaries that keep the material on their left: outer loops
 * counter-clockwise, holes clockwise.
 */
#include "fem2d/geometry/element_deletion.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "fem2d/common/blocks.h"
#include "fem2d/common/die_words.h"
#include "fem2d/common/object_table.h"
#include "fem2d/common/stored_words.h"
#include "lib2d/format.h"

namespace kal {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

inline double bndWord(View<double>& BNDRY, int w, std::int32_t b) { return BNDRY(w, b); }

}  // namespace

// The arc cosine gives only 0 to π, so the sign of VCROSS(a, b) tells the two half turns apart.
// For a = (1, 0) and b = (0, -1) the cosine is 0 and the cross product -1, which gives 3π/2.
// Cosines next to 1 are settled first, so rounding cannot turn an angle near 0 into one near 2π.
void VECANG(const double* a, const double* b, double& theta) {
  const double n = VLEN(a) * VLEN(b);
  if (!(n > 0.0)) {
    theta = 0.0;
    return;
  }
  const double c = (a[0] * b[0] + a[1] * b[1]) / n;
  if (std::fabs(c - 1.0) < 1.0E-10) {
    theta = 0.0;
  } else if (std::fabs(c + 1.0) < 1.0E-10) {
    theta = std::numbers::pi;
  } else {
    theta = std::acos(std::clamp(c, -1.0, 1.0));
    if (VCROSS(a, b) < 0.0) theta = kTwoPi - theta;
  }
}

void VUNIT(double* v) {
  const double l = VLEN(v);
  if (l > 0.0) {
    v[0] /= l;
    v[1] /= l;
  }
}

double VCROSS(const double* a, const double* b) { return a[0] * b[1] - a[1] * b[0]; }

double VLEN(const double* v) { return std::sqrt(v[0] * v[0] + v[1] * v[1]); }

void ELBOX4(View<double> PTS, View<double> BOXES, View<std::int32_t> CONN, std::int32_t FIRST,
            std::int32_t LAST) {
  const double widen = static_cast<double>(0.05f);
  for (std::int32_t e = FIRST; e <= LAST; ++e) {
    double xmin = PTS(1, CONN(1, e));
    double xmax = xmin;
    double ymin = PTS(2, CONN(1, e));
    double ymax = ymin;
    for (int k = 2; k <= 4; ++k) {
      const double x = PTS(1, CONN(k, e));
      const double y = PTS(2, CONN(k, e));
      xmin = std::min(xmin, x);
      xmax = std::max(xmax, x);
      ymin = std::min(ymin, y);
      ymax = std::max(ymax, y);
    }
    const double dx = widen * (xmax - xmin);
    const double dy = widen * (ymax - ymin);
    BOXES(1, e) = xmin - dx;
    BOXES(2, e) = xmax + dx;
    BOXES(3, e) = ymin - dy;
    BOXES(4, e) = ymax + dy;
  }
}

// Sums the cross product of each edge's midpoint with its direction, which is twice the area. The
// unit square run counter-clockwise gives 0 + 1 + 1 + 0 = 2, hence A = 1. The edge from the last
// entry back to the first has no length when the list repeats its first node, so it adds nothing.
void POLARE(View<double> PTS, std::int32_t N, const std::int32_t* LIST, double& A) {
  double sum = 0.0;
  for (std::int32_t k = 1; k <= N; ++k) {
    const std::int32_t i1 = LIST[k - 1];
    const std::int32_t i2 = k < N ? LIST[k] : LIST[0];
    const double x1 = PTS(1, i1), y1 = PTS(2, i1);
    const double x2 = PTS(1, i2), y2 = PTS(2, i2);
    const double xm = 0.5 * (x1 + x2);
    const double ym = 0.5 * (y1 + y2);
    sum += xm * (y2 - y1) - ym * (x2 - x1);
  }
  A = 0.5 * sum;
}

// Adds up the signed angles under which P sees the edges: about 2π in size when P is enclosed,
// about 0 otherwise. The sign of the area then turns inside and outside into left and right, so a
// point inside a clockwise hole gets +1 and one outside it gets -1.
void PNTWND(View<double> PTS, const double* P, const std::int32_t* LIST, std::int32_t N,
            std::int32_t& SIDE) {
  double total = 0.0;
  for (std::int32_t k = 1; k <= N - 1; ++k) {
    double a[2] = {PTS(1, LIST[k - 1]) - P[0], PTS(2, LIST[k - 1]) - P[1]};
    double b[2] = {PTS(1, LIST[k]) - P[0], PTS(2, LIST[k]) - P[1]};
    if (VLEN(a) < 1.0E-8 || VLEN(b) < 1.0E-8) {
      SIDE = 0;  // on a vertex
      return;
    }
    const double cr = VCROSS(a, b);
    VUNIT(a);
    VUNIT(b);
    const double c = a[0] * b[0] + a[1] * b[1];
    // Seen from a point on an edge, the two ends lie in opposite directions, so the cosine is -1.
    if (std::fabs(1.0 + c) < 1.0E-8) {
      SIDE = 0;  // on an edge
      return;
    }
    const double theta = std::acos(std::clamp(c, -1.0, 1.0));
    if (std::fabs(theta) >= 1.0E-10) total += cr >= 0.0 ? theta : -theta;
  }
  SIDE = 1;
  if (std::fabs(std::fabs(total) - kTwoPi) < static_cast<double>(0.1f)) SIDE = -1;
  double area = 0.0;
  POLARE(PTS, N, LIST, area);
  if (area < 0.0) SIDE = -SIDE;
}

void ELMDEL(std::int32_t IOBJ, double D, View<std::int32_t> OBJTBL, View<double> BNDRY,
            View<std::int32_t> BNDNOD, View<double> RZ, View<std::int32_t> ELMCON,
            View<std::int32_t> DELLST, std::int32_t& NDEL) {
  const std::int32_t n1 = objWord(OBJTBL, IOBJ, kObjFirstNode);
  const std::int32_t n2 = objWord(OBJTBL, IOBJ, kObjLastNode);
  const std::int32_t e1 = objWord(OBJTBL, IOBJ, kObjFirstElem);
  const std::int32_t e2 = objWord(OBJTBL, IOBJ, kObjLastElem);
  const std::int32_t b1 = objWord(OBJTBL, IOBJ, kObjFirstBdy);
  const std::int32_t b2 = objWord(OBJTBL, IOBJ, kObjLastBdy);
  const std::int32_t nel = std::max(0, e2 - e1 + 1);
  const std::int32_t nnod = std::max(0, n2 - n1 + 1);
  const std::int32_t nbnd = (b1 > 0 && b2 >= b1) ? b2 - b1 + 1 : 0;
  NDEL = 0;

  auto count = [&](std::int32_t b) { return truncWord(bndWord(BNDRY, dw::nodeCount, b)); };
  auto first = [&](std::int32_t b) { return truncWord(bndWord(BNDRY, dw::firstNode, b)); };
  auto list = [&](std::int32_t b) { return BNDNOD.at(first(b)); };

  // Boundaries worth processing: not negligible against the largest signed area.
  std::vector<double> area(static_cast<std::size_t>(nbnd), 0.0);
  std::vector<char> keep(static_cast<std::size_t>(nbnd), 0);
  double amax = -1.0E10;
  for (std::int32_t k = 0; k < nbnd; ++k) {
    const std::int32_t b = b1 + k;
    POLARE(RZ, count(b), list(b), area[k]);
    amax = std::max(amax, area[k]);
  }
  // The absolute ratio is used because holes have negative areas. A boundary below one millionth
  // of the largest area is neither offset nor tested against.
  for (std::int32_t k = 0; k < nbnd; ++k)
    keep[k] = (amax != 0.0 && std::fabs(area[k] / amax) >= 1.0E-6) ? 1 : 0;

  for (std::int32_t i = 1; i <= nel; ++i) DELLST(i) = 0;
  std::vector<char> corner(static_cast<std::size_t>(nnod), 0);
  std::vector<double> centre(2 * static_cast<std::size_t>(nel), 0.0);
  for (std::int32_t i = 1; i <= nel; ++i) {
    const std::int32_t e = e1 + i - 1;
    double x = 0.0;
    double y = 0.0;
    for (int k = 1; k <= 4; ++k) {
      x += RZ(1, ELMCON(k, e));
      y += RZ(2, ELMCON(k, e));
    }
    centre[2 * (i - 1)] = x / 4.0;
    centre[2 * (i - 1) + 1] = y / 4.0;
  }

  const double lim2pi = static_cast<double>(6.28f);
  const double limpi = static_cast<double>(3.14f);
  std::vector<double> offset;
  for (std::int32_t kb = 0; kb < nbnd; ++kb) {
    if (!keep[kb]) continue;
    const std::int32_t b = b1 + kb;
    // The closed list repeats its first node at the end, so m counts the points without that
    // repeat and xy(m + 1) is still valid.
    const std::int32_t m = count(b) - 1;
    if (m < 2) continue;
    const std::int32_t* nodes = list(b);
    auto xy = [&](std::int32_t pos, int c) { return RZ(c, nodes[pos - 1]); };

    // Offset points at depth D into the material (on the left of the boundary).
    offset.assign(2 * static_cast<std::size_t>(m), 0.0);
    for (std::int32_t j = 1; j <= m; ++j) {
      const std::int32_t jp = j == 1 ? m : j - 1;
      const std::int32_t jn = j + 1;
      const double px = xy(j, 1), py = xy(j, 2);
      double u[2] = {xy(jp, 1) - px, xy(jp, 2) - py};
      double w[2] = {xy(jn, 1) - px, xy(jn, 2) - py};
      VUNIT(u);
      VUNIT(w);
      double theta = 0.0;
      // This is the angle on the material side. The sum u + w bisects the corner but points out of
      // the material when the angle exceeds π, hence the flip; near π the sum almost vanishes, so
      // the left normal of the next segment takes its place.
      VECANG(w, u, theta);
      double q[2];
      if (std::fabs(theta - std::numbers::pi) > 0.1) {
        q[0] = u[0] + w[0];
        q[1] = u[1] + w[1];
        VUNIT(q);
        if (theta > std::numbers::pi) {
          q[0] = -q[0];
          q[1] = -q[1];
        }
      } else {
        q[0] = -w[1];
        q[1] = w[0];
      }
      const double opening = theta > limpi ? lim2pi - theta : theta;
      const std::int32_t node = nodes[j - 1];
      // Openings under 2.5 radians, about 143 degrees, count as corners, convex or re-entrant. The
      // node range check guards the index into corner.
      if (opening < 2.5 && node >= n1 && node <= n2) corner[node - n1] = 1;
      offset[2 * (j - 1)] = px + D * q[0];
      offset[2 * (j - 1) + 1] = py + D * q[1];
    }

    for (std::int32_t j = 1; j <= m; ++j) {
      const std::int32_t jn = j == m ? 1 : j + 1;
      const std::int32_t na = nodes[j - 1];
      const std::int32_t nb = nodes[j];
      const double ax = xy(j, 1), ay = xy(j, 2);
      const double bx = xy(j + 1, 1), by = xy(j + 1, 2);
      // Strip polygon Pj, Pj+1, O(j+1), O(j), Pj and its box.
      double strip[10] = {ax,
                          ay,
                          bx,
                          by,
                          offset[2 * (jn - 1)],
                          offset[2 * (jn - 1) + 1],
                          offset[2 * (j - 1)],
                          offset[2 * (j - 1) + 1],
                          ax,
                          ay};
      View<double> spts(strip, 2, 10);
      std::int32_t sconn[4] = {1, 2, 3, 4};
      const std::int32_t slist[5] = {1, 2, 3, 4, 5};
      double box[4];
      ELBOX4(spts, View<double>(box, 4, 4), View<std::int32_t>(sconn, 4, 4), 1, 1);

      // Test points: the segment's normal offset at corners, the offset points elsewhere.
      double nrm[2] = {-(by - ay), bx - ax};
      VUNIT(nrm);
      // At a square corner the bisector point is only 0.71 D away from the segment's line; the
      // segment's own normal puts the test point at the full depth D.
      const bool ca = na >= n1 && na <= n2 && corner[na - n1];
      const bool cb = nb >= n1 && nb <= n2 && corner[nb - n1];
      const double ta[2] = {ca ? ax + D * nrm[0] : offset[2 * (j - 1)],
                            ca ? ay + D * nrm[1] : offset[2 * (j - 1) + 1]};
      const double tb[2] = {cb ? bx + D * nrm[0] : offset[2 * (jn - 1)],
                            cb ? by + D * nrm[1] : offset[2 * (jn - 1) + 1]};

      for (std::int32_t kk = 0; kk < nbnd; ++kk) {
        if (!keep[kk]) continue;
        const std::int32_t k = b1 + kk;
        std::int32_t sa = 0;
        std::int32_t sb = 0;
        PNTWND(RZ, ta, list(k), count(k), sa);
        // A test point on the material side means that depth D fits at this boundary. Both points
        // must be on or beyond it: in a plate 1 thick with D = 2, the points offset from the lower
        // face lie above the upper one.
        if (sa < 0) continue;
        PNTWND(RZ, tb, list(k), count(k), sb);
        if (sb < 0) continue;
        for (std::int32_t i = 1; i <= nel; ++i) {
          // An element listed by an earlier segment is skipped, so NDEL counts it once.
          if (DELLST(i) != 0) continue;
          const double* c = &centre[2 * (i - 1)];
          if (c[0] < box[0] || c[0] > box[1] || c[1] < box[2] || c[1] > box[3]) continue;
          std::int32_t side = 0;
          PNTWND(spts, c, slist, 5, side);
          if (side != 1) {
            DELLST(i) = i;
            ++NDEL;
          }
        }
      }
    }
  }

  if (NDEL > 0) writeFree(IOUT, {NDEL, " elements removed"});
}

}  // namespace kal
