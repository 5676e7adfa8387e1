#include "fem2d/boundary/view_factors.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "fem2d/boundary/view_factor_kernels.h"
#include "fem2d/common/blocks.h"
#include "fem2d/common/object_table.h"
#include "fem2d/common/radiation_blocks.h"
#include "fem2d/common/run_stop.h"
#include "fem2d/common/solver_blocks.h"
#include "fem2d/common/stored_words.h"
#include "fem2d/solver/skyline.h"
#include "lib2d/format.h"
#include "lib2d/units.h"

namespace kal {

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kPenalty = 1e30;

[[noreturn]] void viewFactorStop(const std::string& text) {
  writeFmt(IOUT, "(/,' *** ERROR: ',A)", {text});
  stopOnError(kStopInternalError);
}

bool axisymmetric(std::int32_t igeo) { return igeo == 1 || igeo == 3; }

std::size_t pair(std::int32_t i, std::int32_t k) {
  return std::size_t(i - 1) * VFSYS.m + std::size_t(k - 1);
}

std::int32_t contactWord(const ViewFactorArgs& a, std::int32_t node) {
  const std::int64_t p = (node - 1) * a.CNTNODld + 1;
  return p >= 1 && p <= a.CNTNOD.extent() ? a.CNTNOD(p) : 0;
}
std::int32_t objectFlag(View<std::int32_t> OBJIND, std::int32_t j) {
  return j >= 1 && j <= OBJIND.extent() ? OBJIND(j) : 0;
}

// Coordinates (rA, zA, rB, zB) of a numbered edge.
struct EdgeXY {
  double v[4];
};
EdgeXY coordinates(View<double> RZ, const NumberedEdge& e) {
  return {{RZ(2 * std::int64_t(e.A) - 1), RZ(2 * std::int64_t(e.A)), RZ(2 * std::int64_t(e.B) - 1),
           RZ(2 * std::int64_t(e.B))}};
}

double edgeArea(const double* XY, std::int32_t igeo) {
  const double L = std::hypot(XY[2] - XY[0], XY[3] - XY[1]);
  return axisymmetric(igeo) ? 2.0 * kPi * 0.5 * (XY[0] + XY[2]) * L : L;
}

// An edge as the visibility test sees it: its end points, unit normal and midpoint.
struct Sight {
  const double* XY;
  double n[2], mid[2];
};
Sight sightOf(const double* XY) {
  Sight s;
  s.XY = XY;
  const double dr = XY[2] - XY[0], dz = XY[3] - XY[1], L = std::hypot(dr, dz);
  s.n[0] = L > 0.0 ? dz / L : 0.0;
  s.n[1] = L > 0.0 ? -dr / L : 0.0;
  s.mid[0] = 0.5 * (XY[0] + XY[2]), s.mid[1] = 0.5 * (XY[1] + XY[3]);
  return s;
}

// Visibility of the four end points for normals ni, nk and midpoints mi, mk.
bool seesPoints(const Sight& si, const Sight& sk) {
  auto u = [](double pr, double pz, double qr, double qz, double* v) {
    v[0] = qr - pr, v[1] = qz - pz;
    const double l = std::hypot(v[0], v[1]);
    if (l > 0.0) v[0] /= l, v[1] /= l;
  };
  const double *XYi = si.XY, *XYk = sk.XY, *ni = si.n, *nk = sk.n, *mi = si.mid, *mk = sk.mid;
  double v[2];
  double d[4];
  u(mk[0], mk[1], XYi[0], XYi[1], v);
  d[0] = nk[0] * v[0] + nk[1] * v[1];
  u(mk[0], mk[1], XYi[2], XYi[3], v);
  d[1] = nk[0] * v[0] + nk[1] * v[1];
  u(mi[0], mi[1], XYk[0], XYk[1], v);
  d[2] = ni[0] * v[0] + ni[1] * v[1];
  u(mi[0], mi[1], XYk[2], XYk[3], v);
  d[3] = ni[0] * v[0] + ni[1] * v[1];
  bool allSmall = true;
  for (double x : d) {
    if (x < -0.01) return false;
    allSmall = allSmall && std::fabs(x) < 0.001;
  }
  return !allSmall;
}

bool visiblePair(const ViewFactorArgs& a, const Sight& si, const Sight& sk, const NumberedEdge& k) {
  bool vis = seesPoints(si, sk);
  if (!vis && axisymmetric(a.IGEOTP)) {
    // Edge k mirrored about the axis with its normal's radial component negated: the
    // mirrored end points taken in reverse order give that normal.
    const double* XYk = sk.XY;
    const double mirrored[4] = {-XYk[2], XYk[3], -XYk[0], XYk[1]};
    vis = seesPoints(si, sightOf(mirrored));
  }
  if (contactWord(a, k.A) < 0 && contactWord(a, k.B) < 0) vis = false;
  return vis;
}

// Segment test of edge q (end points relative to the segment start) against d.
struct SegTest {
  double g, Md, M2, d2;
};
SegTest segment(double dr, double dz, double Ar, double Az, double Br, double Bz) {
  auto x = [&](double r, double z) { return dr * z - dz * r; };
  const double Mr = 0.5 * (Ar + Br), Mz = 0.5 * (Az + Bz);
  return {x(Ar, Az) * x(Br, Bz), Mr * dr + Mz * dz, Mr * Mr + Mz * Mz, dr * dr + dz * dz};
}

// The edges that may block a sight line, in a tree of bounding boxes over runs of
// consecutive edges (consecutive edges of a boundary chain lie side by side). An edge
// blocks the line between two midpoints only where it crosses that line within half its
// length of the segment between them; so the box of each edge is widened by half its
// length (and by a margin far above round-off) and only the edges whose widened box the
// segment meets are put to the blocking test. The test itself is unchanged, so the
// blocked pairs are the same as a test of every edge would give.
struct BlockerTree {
  struct Box {
    double lo[2], hi[2];
  };
  struct Node {
    Box box;
    std::int32_t first = 0, last = 0;  // range in `order` (leaf), or
    std::int32_t left = -1, right = -1;
  };
  static constexpr std::int32_t kLeaf = 8;
  std::vector<std::int32_t> order;  // edge numbers of the possible blockers
  std::vector<Box> boxes;           // per edge number - 1
  std::vector<Node> nodes;
  // Per node: whether one of its edges is a candidate of the present row (an edge that the
  // row's edge sees); the other nodes are passed over unopened.
  std::vector<char> active;
  const char* rowVis = nullptr;

  void build(const std::vector<EdgeXY>& XYs) {
    double scale = 0.0;
    for (const EdgeXY& e : XYs)
      for (double x : e.v) scale = std::max(scale, std::fabs(x));
    const double margin = 1e-9 * scale;
    boxes.resize(XYs.size());
    order.clear();
    nodes.clear();
    for (std::size_t q = 0; q < XYs.size(); ++q) {
      const double* v = XYs[q].v;
      const double w = 0.5 * std::hypot(v[2] - v[0], v[3] - v[1]) + margin;
      for (int d = 0; d < 2; ++d) {
        boxes[q].lo[d] = std::min(v[d], v[2 + d]) - w;
        boxes[q].hi[d] = std::max(v[d], v[2 + d]) + w;
      }
      if (VFSYS.mayBlock[q]) order.push_back(static_cast<std::int32_t>(q) + 1);
    }
    if (!order.empty()) node(0, static_cast<std::int32_t>(order.size()));
    active.assign(nodes.size(), 1);
  }
  // Limits the candidates to the edges q with vis[q - 1] set (the row of one edge). A child
  // comes after its parent in `nodes`, so one backward pass settles every node.
  void restrictTo(const char* vis) {
    rowVis = vis;
    for (std::size_t n = nodes.size(); n-- > 0;) {
      const Node& d = nodes[n];
      if (d.left >= 0) {
        active[n] = active[std::size_t(d.left)] || active[std::size_t(d.right)];
        continue;
      }
      char any = 0;
      for (std::int32_t p = d.first; p < d.last && !any; ++p)
        any = vis[std::size_t(order[std::size_t(p)] - 1)];
      active[n] = any;
    }
  }
  std::int32_t node(std::int32_t first, std::int32_t last) {
    const std::int32_t n = static_cast<std::int32_t>(nodes.size());
    nodes.push_back(Node{});
    Box b = boxes[std::size_t(order[std::size_t(first)] - 1)];
    for (std::int32_t p = first + 1; p < last; ++p) {
      const Box& e = boxes[std::size_t(order[std::size_t(p)] - 1)];
      for (int d = 0; d < 2; ++d)
        b.lo[d] = std::min(b.lo[d], e.lo[d]), b.hi[d] = std::max(b.hi[d], e.hi[d]);
    }
    nodes[std::size_t(n)].box = b;
    nodes[std::size_t(n)].first = first, nodes[std::size_t(n)].last = last;
    if (last - first > kLeaf) {
      const std::int32_t mid = first + (last - first) / 2;
      const std::int32_t l = node(first, mid), r = node(mid, last);
      nodes[std::size_t(n)].left = l, nodes[std::size_t(n)].right = r;
    }
    return n;
  }
  // A segment p + t (q - p), 0 <= t <= 1, with the inverse of its direction.
  struct Ray {
    double p[2], inv[2];
    bool flat[2];
  };
  static Ray ray(const double* p, const double* q) {
    Ray r;
    for (int d = 0; d < 2; ++d) {
      const double dd = q[d] - p[d];
      r.p[d] = p[d], r.flat[d] = dd == 0.0, r.inv[d] = r.flat[d] ? 0.0 : 1.0 / dd;
    }
    return r;
  }
  // Whether the segment meets box b. The products with the inverse round otherwise than
  // quotients would, far below the margin of the boxes; a product that is no number
  // (a zero times the inverse of a direction too small to invert) sets no bound.
  static bool meets(const Box& b, const Ray& r) {
    double t0 = 0.0, t1 = 1.0;
    for (int d = 0; d < 2; ++d) {
      if (r.flat[d]) {
        if (r.p[d] < b.lo[d] || r.p[d] > b.hi[d]) return false;
        continue;
      }
      double a = (b.lo[d] - r.p[d]) * r.inv[d], c = (b.hi[d] - r.p[d]) * r.inv[d];
      if (a > c) std::swap(a, c);
      t0 = std::max(t0, a), t1 = std::min(t1, c);
    }
    return t0 <= t1;
  }
  // Calls test(q) for the candidate edges q of the segment from p to q until one returns true.
  template <class Test>
  bool any(const double* p, const double* q, Test test) const {
    if (nodes.empty()) return false;
    const Ray r = ray(p, q);
    std::int32_t stack[64];
    int top = 0;
    stack[top++] = 0;
    while (top > 0) {
      const std::int32_t at = stack[--top];
      const Node& n = nodes[std::size_t(at)];
      if (!active[std::size_t(at)] || !meets(n.box, r)) continue;
      if (n.left >= 0) {
        stack[top++] = n.right;
        stack[top++] = n.left;
        continue;
      }
      for (std::int32_t k = n.first; k < n.last; ++k) {
        const std::int32_t e = order[std::size_t(k)];
        if (rowVis != nullptr && !rowVis[std::size_t(e - 1)]) continue;
        if (meets(boxes[std::size_t(e - 1)], r) && test(e)) return true;
      }
    }
    return false;
  }
};

// Whether edge q blocks the sight line from the midpoint (mr, mz) of edge i to the midpoint
// (kr, kz) of edge k.
bool blocks(bool axi, const EdgeXY& Q, double mr, double mz, double kr, double kz) {
  const SegTest s = segment(kr - mr, kz - mz, Q.v[0] - mr, Q.v[1] - mz, Q.v[2] - mr, Q.v[3] - mz);
  if (s.g > 0.0) return false;
  if (s.Md < 0.0 || s.M2 > s.d2 ||
      (s.d2 > 0.0 && std::fabs(s.d2 - s.M2) < 0.001 && s.M2 / s.d2 > 0.25))
    return false;
  if (!axi) return s.g < 0.0;
  const SegTest t = segment(kr + mr, kz - mz, Q.v[0] + mr, Q.v[1] - mz, Q.v[2] + mr, Q.v[3] - mz);
  if (t.g > 0.0 || t.Md < 0.0 || t.d2 < t.M2 || std::fabs(t.d2 - t.M2) < 0.001) return false;
  return t.g < 0.0;
}

bool blockedPair(const ViewFactorArgs& a, std::int32_t i, std::int32_t k, const double* XYi,
                 const double* XYk, const std::vector<EdgeXY>& XYs, const BlockerTree& tree) {
  const double m[2] = {0.5 * (XYi[0] + XYi[2]), 0.5 * (XYi[1] + XYi[3])};
  const double n[2] = {0.5 * (XYk[0] + XYk[2]), 0.5 * (XYk[1] + XYk[3])};
  const bool axi = axisymmetric(a.IGEOTP);
  auto test = [&](std::int32_t q) {
    if (q == i || q == k || !VFSYS.mayBlock[q - 1] || !VFSYS.vis[pair(i, q)]) return false;
    return blocks(axi, XYs[q - 1], m[0], m[1], n[0], n[1]);
  };
  if (!viewFactorsScanAllBlockers) return tree.any(m, n, test);
  for (std::int32_t q = 1; q <= VFSYS.m; ++q)
    if (test(q)) return true;
  return false;
}

void allocate(const std::vector<NumberedEdge>& edges, std::int64_t positions, std::int32_t igeo) {
  const std::int32_t m = static_cast<std::int32_t>(edges.size());
  VFSYS.m = m;
  VFSYS.IGEOTP = igeo;
  VFSYS.edges = edges;
  VFSYS.edgeOfPos.assign(std::size_t(positions) + 1, 0);
  for (std::int32_t i = 1; i <= m; ++i) VFSYS.edgeOfPos[std::size_t(edges[i - 1].pos)] = i;
  for (auto* v : {&VFSYS.Ae, &VFSYS.Fs, &VFSYS.rhs0, &VFSYS.rhs1, &VFSYS.J0, &VFSYS.J1})
    v->assign(m, 0.0);
  VFSYS.surf.assign(m, SurfaceData{});
  VFSYS.mayBlock.assign(m, 1);
  VFSYS.vis.assign(std::size_t(m) * m, 0);
  VFSYS.blk.assign(std::size_t(m) * m, 1);
  VFSYS.R.assign(std::size_t(m) * m, 0.0);
  // Only the kernel of the run's geometry keeps a store.
  (axisymmetric(igeo) ? VFSYS.ring : VFSYS.plane).allocate(m);
  VFSYS.allocated = true;
}

// The edge set of this call must be the one the arrays were sized for, and the per-edge
// arrays must hold one value per edge.
void checkSizes(const ViewFactorArgs& a, const std::vector<NumberedEdge>& edges) {
  bool same = edges.size() == VFSYS.edges.size();
  for (std::size_t e = 0; same && e < edges.size(); ++e)
    same = edges[e].pos == VFSYS.edges[e].pos && edges[e].A == VFSYS.edges[e].A &&
           edges[e].B == VFSYS.edges[e].B;
  if (!same)
    viewFactorStop("the boundary edges changed during the run (" +
                   std::to_string(VFSYS.edges.size()) + " edges in the view-factor system, " +
                   std::to_string(edges.size()) + " now)");
  for (const std::vector<double>* v : {a.E1, a.E2, a.TE0, a.TE1})
    if (v == nullptr || v->size() != edges.size())
      viewFactorStop("the per-edge radiation data hold " +
                     std::to_string(v == nullptr ? 0 : v->size()) + " values for " +
                     std::to_string(edges.size()) + " edges");
}

double meanEmissivity(const ViewFactorArgs& a, std::int32_t i) {
  const double e = 0.5 * ((*a.E1)[i - 1] + (*a.E2)[i - 1]);
  if (e >= 0.0 && e <= 1.0) return e;
  if (!VFSYS.emissivityWarned) {
    VFSYS.emissivityWarned = true;
    writeFmt(IOUT, "(/,' *** WARNING: emissivity ',1PE12.5,' outside 0 to 1 taken as ',0PF3.1)",
             {e, e > 1.0 ? 1.0 : 0.0});
  }
  return e > 1.0 ? 1.0 : 0.0;
}

// The mean start and new-level temperatures of edge i (absolute); with `derivative` their
// design derivatives.
void meanTemperatures(const ViewFactorArgs& a, std::int32_t i, double* Tm, bool derivative) {
  const NumberedEdge& ed = VFSYS.edges[i - 1];
  auto at = [](View<double> v, std::int32_t n) { return n <= v.extent() ? v(n) : 0.0; };
  if (!derivative) {
    Tm[0] = 0.5 * (a.TN(ed.A) + a.TN(ed.B)) + a.offset;
    Tm[1] = Tm[0] + 0.5 * (a.DT(ed.A) + a.DT(ed.B));
    return;
  }
  Tm[0] = 0.5 * (at(a.dTN, ed.A) + at(a.dTN, ed.B));
  Tm[1] = Tm[0] + 0.5 * (at(a.dDT, ed.A) + at(a.dDT, ed.B));
}

// The right-hand sides of radiosity row i at both levels, for the emissivity e (0 < e < 1:
// the grey row, else the black row's penalty).
void radiosityRhs(const ViewFactorArgs& a, std::int32_t i, double e, const double* Tm,
                  double* rhs) {
  const double Ae = VFSYS.Ae[i - 1], Fs = VFSYS.Fs[i - 1], s = a.SBCONS;
  const double E[2] = {a.offset + (*a.TE0)[i - 1], a.offset + (*a.TE1)[i - 1]};
  for (int l = 0; l < 2; ++l) {
    if (e < 1.0) {
      const double c = e / (1.0 - e);
      rhs[l] = ((1.0 - Fs) * std::pow(E[l], 4) + c * std::pow(Tm[l], 4)) * Ae * s;
    } else {
      rhs[l] = std::pow(Tm[l], 4) * kPenalty * s;
    }
  }
}

// The design derivative of radiosityRhs through the mean edge temperatures (derivatives dTm)
// and the environment's.
void radiosityRhsDerivative(const ViewFactorArgs& a, std::int32_t i, double e, const double* Tm,
                            const double* dTm, double* drhs) {
  const double Ae = VFSYS.Ae[i - 1], Fs = VFSYS.Fs[i - 1], s = a.SBCONS;
  const double E[2] = {a.offset + (*a.TE0)[i - 1], a.offset + (*a.TE1)[i - 1]};
  const double dE[2] = {(*a.dTE0)[i - 1], (*a.dTE1)[i - 1]};
  for (int l = 0; l < 2; ++l) {
    if (e < 1.0) {
      const double c = e / (1.0 - e);
      drhs[l] =
          (4.0 * (1.0 - Fs) * std::pow(E[l], 3) * dE[l] + 4.0 * c * std::pow(Tm[l], 3) * dTm[l]) *
          Ae * s;
    } else {
      drhs[l] = 4.0 * std::pow(Tm[l], 3) * dTm[l] * kPenalty * s;
    }
  }
}

// Diagonal and right-hand sides of radiosity row i; with `scaleRow` the off-diagonal view
// factors of the row become -Ae F.
void radiosityRow(const ViewFactorArgs& a, std::int32_t i, bool scaleRow) {
  const double Ae = VFSYS.Ae[i - 1];
  const std::size_t d = pair(i, i);
  if (!(Ae > 0.0)) {
    VFSYS.R[d] = 1.0;
    VFSYS.rhs0[i - 1] = VFSYS.rhs1[i - 1] = 0.0;
    return;
  }
  const double e = meanEmissivity(a, i);
  double Tm[2], rhs[2];
  meanTemperatures(a, i, Tm, false);
  radiosityRhs(a, i, e, Tm, rhs);
  VFSYS.R[d] = e < 1.0 ? (e / (1.0 - e) + 1.0) * Ae : kPenalty;
  VFSYS.rhs0[i - 1] = rhs[0], VFSYS.rhs1[i - 1] = rhs[1];
  if (scaleRow)
    for (std::int32_t k = 1; k <= VFSYS.m; ++k)
      if (k != i) VFSYS.R[pair(i, k)] *= -Ae;
}

// Factors, sums and the radiosity row of edge i (VFCALC 1).
void computeRow(const ViewFactorArgs& a, std::int32_t i, const std::vector<EdgeXY>& XYs,
                const std::vector<Sight>& sights, BlockerTree& tree, const BlockerIndex& index) {
  const std::int32_t m = VFSYS.m;
  const NumberedEdge& ed = VFSYS.edges[i - 1];
  const EdgeXY& X = XYs[i - 1];
  VFSYS.Ae[i - 1] = edgeArea(X.v, a.IGEOTP);
  for (std::int32_t k = 1; k <= m; ++k) VFSYS.R[pair(i, k)] = 0.0;
  bool skip = contactWord(a, ed.A) < 0 && contactWord(a, ed.B) < 0;
  if (skip && a.VFIND >= 1) {
    auto owner = [&](std::int32_t b) {
      std::int32_t o = 0;
      for (std::int32_t j = 1; j <= a.NUMOBJ; ++j)
        if (objWord(a.OBJTBL, j, kObjFirstBdy) <= b && b <= objWord(a.OBJTBL, j, kObjLastBdy))
          o = j;
      return o;
    };
    const std::int32_t oA = owner(-contactWord(a, ed.A)), oB = owner(-contactWord(a, ed.B));
    if (objectFlag(a.OBJIND, oA) == 2 && objectFlag(a.OBJIND, oB) == 2) skip = false;
  }
  double s = 0.0;
  for (std::int32_t k = 1; k <= m; ++k) {
    VFSYS.vis[pair(i, k)] = 0;
    VFSYS.blk[pair(i, k)] = 1;
  }
  if (!skip && VFSYS.Ae[i - 1] > 0.0) {
    for (std::int32_t k = 1; k <= m; ++k) {
      if (!VFSYS.mayBlock[k - 1]) continue;
      VFSYS.vis[pair(i, k)] =
          visiblePair(a, sights[i - 1], sights[k - 1], VFSYS.edges[k - 1]) ? 1 : 0;
    }
    tree.restrictTo(&VFSYS.vis[pair(i, 1)]);
    KernelCall c;
    c.i = i, c.XYi = X.v, c.VFCALC = 1, c.mode = 1, c.Nu = a.Nu;
    c.blockers = {&VFSYS.surf, &VFSYS.mayBlock, viewFactorsScanAllBlockers ? nullptr : &index};
    for (std::int32_t k = 1; k <= m; ++k) {
      if (!VFSYS.vis[pair(i, k)]) continue;
      if (blockedPair(a, i, k, X.v, XYs[k - 1].v, XYs, tree)) {
        VFSYS.blk[pair(i, k)] = -1;
        continue;
      }
      c.k = k, c.XYk = XYs[k - 1].v;
      const double F =
          axisymmetric(a.IGEOTP) ? ring_factor(VFSYS.ring, c) : plane_factor(VFSYS.plane, c);
      VFSYS.R[pair(i, k)] = F;
      s += F;
    }
    if (s > 1.0) {
      if (axisymmetric(a.IGEOTP)) normaliseRow(VFSYS.ring, i, s);
      s = 1.0;
    }
  }
  VFSYS.Fs[i - 1] = s;
  if (i == 1 || i % 100 == 0) {
    char line[64];
    std::snprintf(line, sizeof line, " Edge NO. %6d / %6d", i, m);
    writeFmt(IOUT, "(A)", {std::string(line)});
    flushAllUnits();
  }
  radiosityRow(a, i, true);
}

// Column addresses of the upper triangle of R in skyline form: each column from its
// diagonal up to its first entry that is not zero.
std::vector<std::int32_t> radiosityProfile() {
  const std::int32_t m = VFSYS.m;
  std::vector<std::int32_t> diag(std::size_t(m) + 1, 1);
  for (std::int32_t c = 1; c <= m; ++c) {
    std::int32_t h = c;
    for (std::int32_t r = 1; r < c; ++r)
      if (VFSYS.R[pair(r, c)] != 0.0) {
        h = r;
        break;
      }
    diag[std::size_t(c)] = diag[std::size_t(c) - 1] + (c - h + 1);
  }
  return diag;
}

// Whether the upper triangle of R is the kept matrix (profile diag, entries A); with `pack`
// it is written there instead.
bool radiosityEntries(const std::vector<std::int32_t>& diag, LargeVector<double>& A, bool pack) {
  const std::int32_t m = VFSYS.m;
  for (std::int32_t c = 1; c <= m; ++c) {
    double* col = A.data() + (diag[std::size_t(c) - 1] - 1);
    const std::int32_t h = c - (diag[std::size_t(c)] - diag[std::size_t(c) - 1]) + 1;
    for (std::int32_t r = c; r >= h; --r) {
      const double x = VFSYS.R[pair(r, c)];
      if (pack)
        col[c - r] = x;
      else if (!(col[c - r] == x))
        return false;
    }
  }
  return true;
}

// A whole vector as a view.
template <class Vector>
View<double> whole(Vector& x) {
  return View<double>(x.data(), 1, static_cast<std::int64_t>(x.size()));
}

// Solves the kept factor of the radiosity matrix for x (overwritten).
void solveKeptFactor(std::vector<double>& x) {
  View<std::int32_t> D(VFSYS.skyDiag.data(), 1, static_cast<std::int64_t>(VFSYS.skyDiag.size()));
  SKYSOL(whole(VFSYS.skyFactor), whole(x), D, VFSYS.m, 2);
}

// The factor of the radiosity matrix: the kept one when the matrix is the one it was made
// from, else a new one. False on a zero pivot (nothing is kept then).
bool radiosityFactor() {
  std::vector<std::int32_t> diag = radiosityProfile();
  if (!VFSYS.skyFactor.empty() && diag == VFSYS.skyDiag &&
      radiosityEntries(diag, VFSYS.skyMatrix, false))
    return true;
  VFSYS.skyFactor.clear();
  VFSYS.skyDiag = std::move(diag);
  VFSYS.skyMatrix.resize(std::size_t(VFSYS.skyDiag.back()) - 1);
  radiosityEntries(VFSYS.skyDiag, VFSYS.skyMatrix, true);
  LargeVector<double> A = VFSYS.skyMatrix;
  View<std::int32_t> D(VFSYS.skyDiag.data(), 1, static_cast<std::int64_t>(VFSYS.skyDiag.size()));
  View<double> untouched(VFSYS.J0.data(), 1, static_cast<std::int64_t>(VFSYS.J0.size()));
  SKYSOL(View<double>(A.data(), 1, static_cast<std::int64_t>(A.size())), untouched, D, VFSYS.m, 1);
  if (DMPCTL.PIVFLG != 0) return false;
  VFSYS.skyFactor = std::move(A);
  return true;
}

// Factorisation (or the kept factor) and the solves at both temperature levels.
bool solve() {
  const std::int32_t m = VFSYS.m;
  VFSYS.J0 = VFSYS.rhs0;
  VFSYS.J1 = VFSYS.rhs1;
  const std::int32_t saved = DMPCTL.PIVFLG;
  DMPCTL.PIVFLG = 0;
  bool ok = radiosityFactor();
  if (ok) {
    solveKeptFactor(VFSYS.J0);
    solveKeptFactor(VFSYS.J1);
  }
  DMPCTL.PIVFLG = saved;
  for (std::int32_t i = 0; ok && i < m; ++i)
    ok = std::isfinite(VFSYS.J0[i]) && std::isfinite(VFSYS.J1[i]);
  if (!ok)
    writeFmt(IOUT,
             "(/,' *** WARNING: the radiosity system cannot be solved; the boundary edges',/,"
             "'     radiate to the environment only in this iteration')");
  return ok;
}

// The radiosity derivatives: the derivatives of the right-hand sides solved with the kept
// factor of the system's matrix, which the design does not change.
bool radiosityDerivativeSolve(const ViewFactorArgs& a) {
  const std::int32_t m = VFSYS.m;
  VFSYS.dJ0.assign(std::size_t(m), 0.0);
  VFSYS.dJ1.assign(std::size_t(m), 0.0);
  if (!VFSYS.solved || VFSYS.skyFactor.empty()) return false;
  for (std::int32_t i = 1; i <= m; ++i) {
    if (!VFSYS.mayBlock[i - 1] || !(VFSYS.Ae[i - 1] > 0.0)) continue;
    double Tm[2], dTm[2], drhs[2];
    meanTemperatures(a, i, Tm, false);
    meanTemperatures(a, i, dTm, true);
    radiosityRhsDerivative(a, i, meanEmissivity(a, i), Tm, dTm, drhs);
    VFSYS.dJ0[i - 1] = drhs[0], VFSYS.dJ1[i - 1] = drhs[1];
  }
  solveKeptFactor(VFSYS.dJ0);
  solveKeptFactor(VFSYS.dJ1);
  return true;
}

void writeTable(const ViewFactorArgs& a) {
  std::string text = "OBJECT NO. BNDRY NO. EDGE NO. NODE1 NODE2  VIEWFACTOR\n\n";
  for (std::int32_t i = 1; i <= VFSYS.m; ++i) {
    const NumberedEdge& e = VFSYS.edges[i - 1];
    if (!(VFSYS.Fs[i - 1] > 0.0)) continue;
    const std::int32_t first = objWord(a.OBJTBL, e.obj, kObjFirstNode);
    char line[160];
    std::snprintf(line, sizeof line, " %ld  %ld  %ld  %d  %d  %le\n", long(e.obj), long(e.record),
                  long(e.local), int(e.A - first + 1), int(e.B - first + 1), VFSYS.Fs[i - 1]);
    text += line;
  }
  // Written beside the old table and renamed over it, never through a link at the name.
  if (replaceFile("VIEWFACT.DAT", text) != 0)
    writeFmt(IOUT, "(/,' *** WARNING: VIEWFACT.DAT cannot be written')");
}

}  // namespace

std::vector<NumberedEdge> EDGNUM(View<double> BNDRY, View<std::int32_t> BNDNOD,
                                 View<std::int32_t> OBJTBL, std::int32_t NUMOBJ) {
  std::vector<NumberedEdge> out;
  const std::int64_t ld = BNDRY.ld();
  for (std::int32_t j = 1; j <= NUMOBJ; ++j) {
    if (objWord(OBJTBL, j, kObjState) != 1) continue;
    const std::int32_t b0 = objWord(OBJTBL, j, kObjFirstBdy), bl = objWord(OBJTBL, j, kObjLastBdy);
    for (std::int32_t b = std::max(b0, 1); b0 >= 1 && b <= bl; ++b) {
      if (ld < 4 || (b - 1) * ld + 4 > BNDRY.extent())
        viewFactorStop("boundary record " + std::to_string(b) + " of object " + std::to_string(j) +
                       " lies outside the boundary records");
      const std::int32_t nn = truncWord(BNDRY((b - 1) * ld + 3));
      const std::int32_t p = truncWord(BNDRY((b - 1) * ld + 4));
      if (nn < 2) continue;
      if (p < 1 || std::int64_t(p) + nn - 1 > BNDNOD.extent())
        viewFactorStop("the nodes of boundary record " + std::to_string(b) +
                       " lie outside the boundary node list");
      for (std::int32_t l = 1; l <= nn - 1; ++l) {
        NumberedEdge e;
        e.obj = j, e.record = b, e.local = l, e.pos = p + l - 1;
        e.A = BNDNOD(e.pos), e.B = BNDNOD(e.pos + 1);
        out.push_back(e);
      }
    }
  }
  return out;
}

bool calculate_viewfactors(const ViewFactorArgs& a, std::int32_t VFCALC) {
  const std::vector<NumberedEdge> edges = EDGNUM(a.BNDRY, a.BNDNOD, a.OBJTBL, a.NUMOBJ);
  bool compute = VFCALC == 1;
  if (!VFSYS.allocated) {
    allocate(edges, a.BNDNOD.extent(), a.IGEOTP);
    compute = true;  // nothing stored yet to reuse
  }
  checkSizes(a, edges);
  const std::int32_t m = VFSYS.m;
  for (const NumberedEdge& e : edges)
    if (e.A < 1 || e.B < 1 || 2 * std::int64_t(std::max(e.A, e.B)) > a.RZ.extent() ||
        std::max(e.A, e.B) > a.TN.extent() || std::max(e.A, e.B) > a.DT.extent())
      viewFactorStop("boundary node " + std::to_string(std::max(e.A, e.B)) +
                     " of the view-factor system is not a node of the model");
  if (axisymmetric(a.IGEOTP) != axisymmetric(VFSYS.IGEOTP))
    viewFactorStop("the geometry of the run changed for the view-factor system");
  for (std::int32_t i = 1; i <= m; ++i)
    VFSYS.mayBlock[i - 1] = objectFlag(a.OBJIND, edges[i - 1].obj) == 2 ? 0 : 1;
  std::vector<EdgeXY> XYs(compute ? m : 0);
  for (std::int32_t i = 1; i <= m && compute; ++i) XYs[i - 1] = coordinates(a.RZ, edges[i - 1]);
  std::vector<Sight> sights;
  for (const EdgeXY& X : XYs) sights.push_back(sightOf(X.v));
  BlockerTree tree;
  BlockerIndex index;
  if (compute) {
    tree.build(XYs);
    for (std::int32_t i = 1; i <= m && axisymmetric(a.IGEOTP); ++i)
      VFSYS.surf[i - 1] = surfaceOf(XYs[i - 1].v);
    if (axisymmetric(a.IGEOTP)) index = blockerIndex(VFSYS.surf, VFSYS.mayBlock);
    writeFmt(IOUT, "(/,' Calculate Viewfactor',/)");
  }
  for (std::int32_t i = 1; i <= m; ++i) {
    if (!VFSYS.mayBlock[i - 1]) {
      for (std::int32_t k = 1; k <= m; ++k) VFSYS.R[pair(i, k)] = 0.0, VFSYS.vis[pair(i, k)] = 0;
      VFSYS.R[pair(i, i)] = 1.0;
      VFSYS.rhs0[i - 1] = VFSYS.rhs1[i - 1] = 0.0;
      VFSYS.Fs[i - 1] = 0.0;
    } else if (compute) {
      computeRow(a, i, XYs, sights, tree, index);
    } else {
      radiosityRow(a, i, false);
    }
  }
  VFSYS.solved = m > 0 && solve();
  if (compute && a.VFWRIT == 1) writeTable(a);
  return VFSYS.solved;
}

bool radiosityDerivatives(const ViewFactorArgs& a) {
  if (!VFSYS.allocated) return false;
  checkSizes(a, VFSYS.edges);
  for (const std::vector<double>* v : {a.dTE0, a.dTE1})
    if (v == nullptr || v->size() != VFSYS.edges.size())
      viewFactorStop("the environment derivatives do not match the edges of the system");
  return radiosityDerivativeSolve(a);
}

bool viewfactorQuery(View<double> BNDRY, std::int32_t b, std::int32_t local, EdgeExchange& out,
                     bool derivative) {
  if (!VFSYS.solved) return false;
  const std::int64_t ld = BNDRY.ld();
  if (ld < 4 || b < 1 || (b - 1) * ld + 4 > BNDRY.extent())
    viewFactorStop("boundary record " + std::to_string(b) + " lies outside the boundary records");
  const std::int64_t pos = truncWord(BNDRY((b - 1) * ld + 4)) + std::int64_t(local) - 1;
  if (pos < 1 || pos >= static_cast<std::int64_t>(VFSYS.edgeOfPos.size())) return false;
  const std::int32_t i = VFSYS.edgeOfPos[std::size_t(pos)];
  // A left-out edge has no radiosity (J = 0, no view): handed out as such, the exchange with
  // the environment would take in the environment's radiation and give none back.
  if (i < 1 || !VFSYS.mayBlock[std::size_t(i) - 1]) return false;
  KernelCall c;
  c.i = i, c.VFCALC = -1, c.mode = 0, c.S0 = &out.S0, c.S1 = &out.S1;
  const std::vector<double>& J0 = derivative ? VFSYS.dJ0 : VFSYS.J0;
  const std::vector<double>& J1 = derivative ? VFSYS.dJ1 : VFSYS.J1;
  if (J0.size() != std::size_t(VFSYS.m) || J1.size() != std::size_t(VFSYS.m)) return false;
  c.J0 = &J0, c.J1 = &J1;
  for (std::int32_t k = 1; k <= VFSYS.m; ++k) {
    if (!VFSYS.vis[pair(i, k)] || VFSYS.blk[pair(i, k)] == -1) continue;
    c.k = k;
    if (axisymmetric(VFSYS.IGEOTP))
      ring_factor(VFSYS.ring, c);
    else
      plane_factor(VFSYS.plane, c);
  }
  out.Fs = VFSYS.Fs[i - 1];
  out.J0 = J0[i - 1];
  out.J1 = J1[i - 1];
  return true;
}

std::int32_t viewFactorEdgeCount() { return VFSYS.m; }
double viewFactor(std::int32_t i, std::int32_t k) {
  return axisymmetric(VFSYS.IGEOTP) ? VFSYS.ring.at(i, k) : VFSYS.plane.at(i, k);
}
double viewFactorSum(std::int32_t i) { return VFSYS.Fs[i - 1]; }
double radiosity(std::int32_t i, int level) {
  return level == 0 ? VFSYS.J0[i - 1] : VFSYS.J1[i - 1];
}
void resetViewFactors() { VFSYS = {}; }

}  // namespace kal
