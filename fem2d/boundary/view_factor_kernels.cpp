/*
 * Turns a pair of edges into one stored factor, in the plane directly from the end points and in a
 * ring run by summing over facet pairs. A facet pair meets the cheap tests first: the facets must
 * face each other and no surface may cut the line between their reference points, and only then is
 * the contour integral formed. The surface data must exist before the blocker index is built,
 * since the index holds edge numbers into that same vector. A recall reads the store alone, so a
 * computing call has to come before it.
 */
#include "fem2d/boundary/view_factor_kernels.h"

#include <algorithm>
#include <cmath>

namespace kal {

namespace {

constexpr double kTwoPi = 6.283185307179586;

// Gauss-Legendre points on -1 to 1 with their weights, which add up to 2, the length of that
// interval. Points and weights pair by position, so the two arrays of a rule must keep the same
// order.
constexpr double kXi4[4] = {-0.8611363116, -0.3399810436, 0.3399810436, 0.8611363116};
constexpr double kW4[4] = {0.3478548451, 0.6521451549, 0.6521451549, 0.3478548451};
constexpr double kXi8[8] = {-0.960289857, -0.796666478, -0.525532410, -0.183434642,
                            0.183434642,  0.525532410,  0.796666478,  0.960289857};
constexpr double kW8[8] = {0.101228536, 0.222381034, 0.313706646, 0.362683783,
                           0.362683783, 0.313706646, 0.222381034, 0.101228536};

Vec3 sub(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
double dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec3 cross(const Vec3& a, const Vec3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double norm(const Vec3& a) { return std::sqrt(dot(a, a)); }
// Unit vector from p to q; a zero vector is left unscaled.
Vec3 unit(const Vec3& p, const Vec3& q) {
  Vec3 d = sub(q, p);
  const double l = norm(d);
  if (l > 0.0)
    for (double& x : d) x /= l;
  return d;
}
// Returns the distance from (a, b) to (c, d) itself, not its square.
double dist2(double a, double b, double c, double d) {
  return std::sqrt((c - a) * (c - a) + (d - b) * (d - b));
}

// One direction is enough: either every corner of e lies on the front side of r, or every corner
// of r lies on the front side of e. A corner exactly in the other facet's plane gives 0 and counts
// as in front.
bool facing(const Facet& e, const Facet& r) {
  bool all = true;
  for (const Vec3& P : e.P) all = all && dot(r.n, unit(r.c, P)) >= 0.0;
  if (all) return true;
  for (const Vec3& Q : r.P)
    if (dot(e.n, unit(e.c, Q)) < 0.0) return false;
  return true;
}

// The blocking test against the surfaces of the index whose height range meets the sight
// line's and, for an annulus (whose crossing radius the test checks) or a cylinder off the
// axis, whose radius meets the radii of the line. A cone, whose crossing heights come from
// roots that may be ill-conditioned, is kept on its height alone.
bool blockedIndexed(const Facet& e, const Facet& r, std::int32_t i, std::int32_t k,
                    const Blockers& b) {
  const BlockerIndex& x = *b.index;
  const Vec3 &c1 = e.c, &c2 = r.c;
  std::vector<std::int32_t> own;
  if (b.candidates == nullptr) heightCandidates(x, *b.surf, c1[2], c2[2], i, k, own);
  const std::vector<std::int32_t>& cands = b.candidates != nullptr ? *b.candidates : own;
  const double dx = c2[0] - c1[0], dy = c2[1] - c1[1], dd = dx * dx + dy * dy;
  // Parameter of the point of the sight line nearest the axis, seen along the axis and held
  // between the two ends. From (1, 0) to (0, 1) it is 0.5, so the smallest radius is that of (0.5,
  // 0.5), about 0.707. A line parallel to the axis has dd 0 and keeps its single radius.
  const double t = dd > 0.0 ? std::clamp(-(c1[0] * dx + c1[1] * dy) / dd, 0.0, 1.0) : 0.0;
  const double px = c1[0] + t * dx, py = c1[1] + t * dy;
  const double rlo = std::sqrt(px * px + py * py) - x.margin;
  // The distance from the axis is convex along a straight line, so its largest value lies at one
  // of the two ends.
  const double rhi =
      std::max(std::sqrt(c1[0] * c1[0] + c1[1] * c1[1]), std::sqrt(c2[0] * c2[0] + c2[1] * c2[1])) +
      x.margin;
  for (const std::int32_t q : cands) {
    const SurfaceData& s = (*b.surf)[std::size_t(q - 1)];
    if (s.kind == 1 && (s.rmin > rhi || s.rmax < rlo)) continue;
    // For a cylinder z0R is the radius. The plain margin is taken back out of rlo and rhi and the
    // wider cylinderMargin put in its place.
    if (s.kind == -1 && s.k2 == 0.0 && s.z0R >= x.axisBand &&
        (s.z0R > rhi - x.margin + x.cylinderMargin || s.z0R < rlo + x.margin - x.cylinderMargin))
      continue;
    if (facetBlocked(c1, c2, s)) return true;
  }
  return false;
}

// The flags are tested only in the full scan, because the index already leaves out the edges that
// may not block. Edges i and k are skipped on both paths, else a facet's own surface could block
// it.
bool blocked(const Facet& e, const Facet& r, std::int32_t i, std::int32_t k, const Blockers& b) {
  if (b.surf == nullptr) return false;
  if (b.index != nullptr) return blockedIndexed(e, r, i, k, b);
  const std::int32_t m = static_cast<std::int32_t>(b.surf->size());
  for (std::int32_t q = 1; q <= m; ++q) {
    if (q == i || q == k) continue;
    if (b.mayBlock != nullptr && !(*b.mayBlock)[q - 1]) continue;
    if (facetBlocked(e.c, r.c, (*b.surf)[q - 1])) return true;
  }
  return false;
}

// Contour integral of two facets with the rule (xi, w) of n points.
double contour(const Facet& e, const Facet& r, const double* xi, const double* w, int n) {
  double sum = 0.0;
  for (int s = 0; s < 4; ++s) {
    const Vec3& a0 = e.P[s];
    const Vec3& a1 = e.P[(s + 1) % 4];
    const Vec3 Ds = sub(a1, a0);
    if (dot(Ds, Ds) == 0.0) continue;  // a degenerate side adds nothing
    for (int t = 0; t < 4; ++t) {
      const Vec3& b0 = r.P[t];
      const Vec3& b1 = r.P[(t + 1) % 4];
      const Vec3 Dt = sub(b1, b0);
      const double dd = dot(Ds, Dt);
      // Perpendicular sides have a zero dot product as the factor of their whole term, so the
      // inner sum can be spared.
      if (dd == 0.0) continue;
      double inner = 0.0;
      for (int p = 0; p < n; ++p) {
        Vec3 X;
        for (int c = 0; c < 3; ++c) X[c] = 0.5 * (a0[c] + a1[c]) + xi[p] * 0.5 * Ds[c];
        for (int q = 0; q < n; ++q) {
          Vec3 Y;
          for (int c = 0; c < 3; ++c) Y[c] = 0.5 * (b0[c] + b1[c]) + xi[q] * 0.5 * Dt[c];
          const Vec3 d = sub(X, Y);
          const double r2 = dot(d, d);
          // Half the logarithm of the squared distance is the logarithm of the distance, without a
          // square root. Coincident points, possible where two facets touch, are left out because
          // the logarithm has no finite value there.
          if (r2 > 0.0) inner += w[p] * w[q] * 0.5 * std::log(r2);
        }
      }
      // Each side is mapped from a parameter range of length 2, which brings a factor of one half
      // per side and 0.25 for the pair.
      sum += dd * 0.25 * inner;
    }
  }
  const double A1 = facet_area(e.P);
  return A1 > 0.0 ? sum / (kTwoPi * A1) : 0.0;
}

double facetFactor(const Facet& e, const Facet& r, std::int32_t i, std::int32_t k,
                   const Blockers& b, const double* xi, const double* w, int n) {
  if (!facing(e, r)) return 0.0;
  if (blocked(e, r, i, k, b)) return 0.0;
  return contour(e, r, xi, w, n);
}

// Written as !(F > 0.0), the test also turns away a factor that is not a number. Only S0 is
// checked for null, so a caller that sets it must supply S1, J0 and J1 as well.
void addExchange(const KernelCall& c, double F) {
  if (c.mode != 0 || !(F > 0.0) || c.S0 == nullptr) return;
  *c.S0 += ((*c.J0)[c.i - 1] - (*c.J0)[c.k - 1]) * F;
  *c.S1 += ((*c.J1)[c.i - 1] - (*c.J1)[c.k - 1]) * F;
}

}  // namespace

BlockerIndex blockerIndex(const std::vector<SurfaceData>& surf, const std::vector<char>& mayBlock) {
  BlockerIndex x;
  std::vector<std::int32_t> order;
  double scale = 0.0;
  for (std::size_t q = 0; q < surf.size(); ++q) {
    const SurfaceData& s = surf[q];
    // The scale is taken over all surfaces, excluded ones too, since sight lines may end on any of
    // them; span below covers the indexed surfaces only.
    for (double v : {s.zmin, s.zmax, s.rmin, s.rmax}) scale = std::max(scale, std::fabs(v));
    if (q < mayBlock.size() && !mayBlock[q]) continue;
    order.push_back(static_cast<std::int32_t>(q) + 1);
    x.span = std::max(x.span, s.zmax - s.zmin);
  }
  std::stable_sort(order.begin(), order.end(), [&](std::int32_t a, std::int32_t c) {
    return surf[std::size_t(a - 1)].zmin < surf[std::size_t(c - 1)].zmin;
  });
  for (std::int32_t q : order) x.zmin.push_back(surf[std::size_t(q - 1)].zmin), x.edge.push_back(q);
  // All three widths grow with the model: with a largest coordinate of 100 they are 1e-7, 1e-4 and
  // 0.1.
  x.margin = 1e-9 * scale;
  x.cylinderMargin = 1e-6 * scale;
  x.axisBand = 1e-3 * scale;
  return x;
}

void heightCandidates(const BlockerIndex& x, const std::vector<SurfaceData>& surf, double za,
                      double zb, std::int32_t i, std::int32_t k, std::vector<std::int32_t>& out) {
  out.clear();
  const double lo = std::min(za, zb) - x.margin, hi = std::max(za, zb) + x.margin;
  const std::size_t n = x.zmin.size();
  // No indexed surface is taller than span, so one that starts below lo - span also ends below lo.
  // With span 2 and a line from height 5 to 6, the search starts near zmin 3, and a surface
  // starting at 2.5 ends by 4.5. Without the step back by span, tall surfaces that start below the
  // line would be missed.
  std::size_t p =
      std::size_t(std::lower_bound(x.zmin.begin(), x.zmin.end(), lo - x.span) - x.zmin.begin());
  for (; p < n && x.zmin[p] <= hi; ++p) {
    const std::int32_t q = x.edge[p];
    if (q != i && q != k && !(surf[std::size_t(q - 1)].zmax < lo)) out.push_back(q);
  }
}

SurfaceData surfaceOf(const double* XY) {
  const double rA = XY[0], zA = XY[1], rB = XY[2], zB = XY[3];
  SurfaceData s;
  s.zmin = std::min(zA, zB), s.zmax = std::max(zA, zB);
  s.rmin = std::min(rA, rB), s.rmax = std::max(rA, rB);
  // An edge this close to level becomes a flat annulus, described by zmin and its two radii alone.
  // Testing it first keeps level edges out of the cone formulas.
  if (std::fabs(zA - zB) < 1e-4) {
    s.kind = 1;
    return s;
  }
  s.kind = -1;
  // k2 = 0 marks the cylinder for the later tests, and z0R then holds its radius instead of a
  // height.
  if (std::fabs(rB - rA) < 0.001) {
    s.z0R = rB;
    s.k2 = 0.0;
    return s;
  }
  // For a cone z0R is the height of the apex and k2 the squared ratio of radius to height above
  // it. The edge (1, 0) to (2, 1) gives z0R = -1 and k2 = 1.
  s.z0R = (rB * zA - zB * rA) / (rB - rA);
  // Both ends give the same ratio apart from round-off. Each is guarded because an end at the apex
  // would divide by zero; the other end then supplies the value.
  if (zA - s.z0R != 0.0) s.k2 = rA * rA / ((zA - s.z0R) * (zA - s.z0R));
  if (zB - s.z0R != 0.0) s.k2 = rB * rB / ((zB - s.z0R) * (zB - s.z0R));
  return s;
}

// The sign depends on the direction of both edges. Take A (0, 0), B (1, 0) and, one unit below, A'
// (1, -1), B' (0, -1): the crossed strings are 1.414 each and the outer ones 1 each, so the factor
// is 0.414. Reversing one edge gives -0.414, which plane_factor clamps to 0.
double crossed_strings(double rA, double zA, double rB, double zB, double rA2, double zA2,
                       double rB2, double zB2) {
  const double L = dist2(rA, zA, rB, zB);
  if (!(L > 0.0)) return 0.0;
  return (dist2(rB, zB, rB2, zB2) + dist2(rA, zA, rA2, zA2) - dist2(rA, zA, rB2, zB2) -
          dist2(rB, zB, rA2, zA2)) /
         (2.0 * L);
}

double facet_area(const std::array<Vec3, 4>& P) {
  return 0.5 * norm(cross(sub(P[1], P[0]), sub(P[2], P[0]))) +
         0.5 * norm(cross(sub(P[0], P[3]), sub(P[2], P[3])));
}

Facet ringFacet(const double* XY, double a0, double a1) {
  const double rA = XY[0], zA = XY[1], rB = XY[2], zB = XY[3];
  Facet f;
  f.P[0] = {rB * std::cos(a0), rB * std::sin(a0), zB};
  f.P[1] = {rA * std::cos(a0), rA * std::sin(a0), zA};
  f.P[2] = {rA * std::cos(a1), rA * std::sin(a1), zA};
  f.P[3] = {rB * std::cos(a1), rB * std::sin(a1), zB};
  // This order of the differences puts the normal on the radiating side: an edge running upwards
  // at constant radius gets an outward normal. Reordering the corners would turn it round and
  // upset the facing test.
  f.n = cross(sub(f.P[0], f.P[3]), sub(f.P[1], f.P[0]));
  const double l = norm(f.n);
  if (l > 0.0)
    for (double& x : f.n) x /= l;
  const double rm = 0.5 * (rA + rB), am = 0.5 * (a0 + a1);
  f.c = {rm * std::cos(am), rm * std::sin(am), 0.5 * (zA + zB)};
  return f;
}

// Solves for the parameter t of the crossing along c1 to c2. Only values strictly between 0 and 1
// count, so a surface that merely touches a reference point does not block.
bool facetBlocked(const Vec3& c1, const Vec3& c2, const SurfaceData& q) {
  const Vec3 d = sub(c2, c1);
  const double x1 = c1[0], y1 = c1[1], z1 = c1[2];
  if (q.kind == 1) {
    const double zq = q.zmin;
    if (std::fabs(d[2]) < 1e-4) {
      if (c2[2] != zq) return false;
      if (d[2] == 0.0) return false;  // the segment lies in the plane of the annulus
    }
    const double t = (zq - z1) / d[2];
    if (!(t > 0.0 && t < 1.0)) return false;
    const double x = x1 + t * d[0], y = y1 + t * d[1];
    const double r = std::sqrt(x * x + y * y);
    return r >= q.rmin && r <= q.rmax;
  }
  if (q.kind != -1) return false;
  double a, b, c;
  if (q.k2 == 0.0) {
    a = d[0] * d[0] + d[1] * d[1];
    b = 2.0 * (x1 * d[0] + y1 * d[1]);
    c = x1 * x1 + y1 * y1 - q.z0R * q.z0R;
  } else {
    // Here the surface is x² + y² = k2 (z - z0R)², which describes a double cone. The height range
    // in the test of the roots discards crossings with the mirrored half.
    a = d[0] * d[0] + d[1] * d[1] - q.k2 * d[2] * d[2];
    b = 2.0 * (x1 * d[0] + y1 * d[1]) - 2.0 * q.k2 * d[2] * (z1 - q.z0R);
    c = x1 * x1 + y1 * y1 - q.k2 * (z1 - q.z0R) * (z1 - q.z0R);
  }
  auto hits = [&](double t) {
    if (!(t > 0.0 && t < 1.0)) return false;
    const double z = z1 + t * d[2];
    return z >= q.zmin && z <= q.zmax;
  };
  // For a cone this is a line parallel to one of its generators. For a cylinder it is a line
  // parallel to the axis, where b is 0 too and nothing is hit.
  if (a == 0.0) return b != 0.0 && hits(-c / b);  // one crossing of a degenerate quadric
  // Example: a cylinder of radius 1 and a level line from x = -2 to x = 2 through the axis give a
  // = 16, b = -16, c = 3 and disc = 64, hence t = 0.75 and 0.25.
  const double disc = b * b - 4.0 * a * c;
  if (disc < 0.0) return false;
  const double s = std::sqrt(disc);
  return hits((-b + s) / (2.0 * a)) || hits((-b - s) / (2.0 * a));
}

double facet_factor(const Facet& e, const Facet& r, std::int32_t i, std::int32_t k,
                    const Blockers& b) {
  return facetFactor(e, r, i, k, b, kXi4, kW4, 4);
}

double facet_factor_fine(const Facet& e, const Facet& r, std::int32_t i, std::int32_t k,
                         const Blockers& b) {
  return facetFactor(e, r, i, k, b, kXi8, kW8, 8);
}

// A recall needs no coordinates, so XYi and XYk may stay null when VFCALC is -1.
double plane_factor(KernelStore& store, const KernelCall& c) {
  double F;
  if (c.VFCALC == -1) {
    F = store.at(c.i, c.k);
  } else {
    F = crossed_strings(c.XYi[0], c.XYi[1], c.XYi[2], c.XYi[3], c.XYk[0], c.XYk[1], c.XYk[2],
                        c.XYk[3]);
    // Edges that see each other only in part (or not at all) give a negative difference of
    // the strings: such a pair exchanges nothing.
    F = std::clamp(F, 0.0, 1.0);
    store.at(c.i, c.k) = F;
  }
  addExchange(c, F);
  return F;
}

std::int32_t ringDivisions(const double* XYi, const double* XYk, std::int32_t Nu, bool& fine) {
  const double ri = 0.5 * (XYi[0] + XYi[2]), rk = 0.5 * (XYk[0] + XYk[2]);
  const double H = ri / rk;
  auto sq = [](double a, double b) { return a * a + b * b; };
  const double Li2 = sq(XYi[3] - XYi[1], XYi[2] - XYi[0]);
  const double Lk2 = sq(XYk[3] - XYk[1], XYk[2] - XYk[0]);
  // Distance between the edge midpoints in units of the shorter edge, so the limit for the fine
  // rule does not depend on the model's size.
  const double D = std::sqrt(sq(0.5 * (XYi[1] + XYi[3]) - 0.5 * (XYk[1] + XYk[3]), ri - rk) /
                             std::min(Li2, Lk2));
  fine = H > 0.85 && H < 1.1764 && D < 0.05;
  if (fine) return std::max<std::int32_t>(60, Nu);
  std::int32_t N = Nu;
  // The ranges are nested and the later line wins, so their order matters: a radius ratio of 0.87
  // gives 40 divisions, 0.92 gives 50 and 1.0 gives 60. Nu stays the lower limit.
  if (H >= 0.85 && H <= 1.1764) N = 40;
  if (H >= 0.9 && H <= 1.1111111111111112) N = 50;
  if (H >= 0.95 && H <= 1.0526315789473684) N = 60;
  return std::max(N, Nu);
}

double ring_factor(KernelStore& store, const KernelCall& c) {
  double F = 0.0;
  if (c.VFCALC == -1) {
    F = store.at(c.i, c.k);
  } else {
    double XYi[4] = {c.XYi[0], c.XYi[1], c.XYi[2], c.XYi[3]};
    double XYk[4] = {c.XYk[0], c.XYk[1], c.XYk[2], c.XYk[3]};
    for (double* r : {&XYi[0], &XYi[2], &XYk[0], &XYk[2]}) {
      // Radii are raised on the local copies only. At radius 0 two facet corners would coincide,
      // and with B on the axis the normal would vanish.
      if (*r < 0.0) *r = 0.0;
      if (std::fabs(*r) < 1e-5) *r = 1e-5;
    }
    if (XYk[0] <= 1e-5 && XYk[2] <= 1e-5) return 0.0;  // edge k lies on the axis
    bool fine = false;
    const std::int32_t N = ringDivisions(XYi, XYk, c.Nu, fine);
    const double step = kTwoPi / N;
    // One facet stands for the whole emitting ring, because by symmetry each of its facets sees
    // ring k alike.
    const Facet e = ringFacet(XYi, 0.0, step);
    // Every facet of a ring lies at the ring's mean height: the surfaces near the sight
    // lines' heights are found once for the pair.
    Blockers b = c.blockers;
    // The list keeps its memory from pair to pair on each thread. Its contents hold for this pair
    // only, and the local copy b is what points to it.
    thread_local std::vector<std::int32_t> cands;
    if (b.index != nullptr) {
      heightCandidates(*b.index, *b.surf, e.c[2], 0.5 * (XYk[1] + XYk[3]), c.i, c.k, cands);
      b.candidates = &cands;
    }
    double sum = 0.0;
    // Half a turn is summed, starting at the middle angle of e, and doubled below for the mirrored
    // half. With N = 24 a step is 15 degrees and the 12 facets run from 7.5 to 187.5 degrees.
    for (std::int32_t j = 0; j < N / 2; ++j) {
      const Facet r = ringFacet(XYk, step * j + step / 2, step * (j + 1) + step / 2);
      const double f =
          fine ? facet_factor_fine(e, r, c.i, c.k, b) : facet_factor(e, r, c.i, c.k, b);
      sum += std::clamp(f, 0.0, 1.0);
    }
    F = std::min(2.0 * sum, 1.0);
    store.at(c.i, c.k) = F;
  }
  addExchange(c, F);
  return F;
}

// Works in place on the whole row, so a second call would divide again. The sum must not be zero.
double normaliseRow(KernelStore& store, std::int32_t i, double sum) {
  for (std::int32_t k = 1; k <= store.m; ++k) store.at(i, k) /= sum;
  return sum;
}

}  // namespace kal
