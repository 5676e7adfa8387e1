/*
 * Carries element strain, damage and phase fractions with the material flow through the fixed mesh
 * of object 1, by explicit upwind passes. Each element is a cell that trades values with the
 * neighbours across its four edges, and only edges with inflow change it. The neighbour table and
 * the element areas are built once, then every pass freezes a copy of the state, sums the edge
 * fluxes from that copy and writes the new values back into the caller's arrays. Afterwards the
 * largest strain enters a three-entry history that decides the steady strain flag. The two entry
 * points differ in the values held per element and in the history they use.
 */
#include "fem2d/steady/state_transport.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

#include "fem2d/common/blocks.h"
#include "fem2d/common/driver_blocks.h"
#include "fem2d/common/object_table.h"
#include "fem2d/element/state_blocks.h"
#include "fem2d/geometry/element_area.h"
#include "fem2d/solver/vector_helpers.h"
#include "fem2d/steady/surface_geometry.h"

namespace kal {

namespace {

constexpr double kGauss = 0.57735026918963;
constexpr double kHuge = static_cast<double>(1.0e30f);

std::int32_t cornerNode(View<std::int32_t> ELMCON, std::int32_t e, int k) {
  return ELMCON(4 * static_cast<std::int64_t>(e - 1) + k);
}

// The element across each edge (k, i) of the elements e0..e0 + ne - 1 (0: none): the element
// that runs through the same two nodes in the opposite direction. Pairs are taken element by
// element, each element against the later ones, until four shared edges were found in its scan.
std::vector<std::int32_t> neighbours(View<std::int32_t> ELMCON, std::int32_t e0, std::int32_t ne) {
  std::vector<std::int32_t> nbr(4 * static_cast<std::size_t>(ne), 0);
  auto key = [](std::int32_t a, std::int32_t b) {
    // The order of the nodes matters: (3, 7) and (7, 3) give different keys, so looking up (b, a)
    // finds only elements that run through the edge the other way.
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(a)) << 32) |
           static_cast<std::uint32_t>(b);
  };
  auto edge = [&](std::int32_t i, int k) {  // nodes of edge k (0..3) of element i (0-based)
    return std::pair{cornerNode(ELMCON, e0 + i, k + 1),
                     cornerNode(ELMCON, e0 + i, (k + 1) % 4 + 1)};
  };
  std::unordered_map<std::uint64_t, std::vector<std::int32_t>> byEdge;
  for (std::int32_t i = 0; i < ne; ++i)
    for (int k = 0; k < 4; ++k) {
      const auto [a, b] = edge(i, k);
      auto& list = byEdge[key(a, b)];
      // Elements arrive in rising order, so comparing with the last entry is enough to list an
      // element once even if two of its edges have the same key.
      if (list.empty() || list.back() != i) list.push_back(i);
    }
  std::vector<std::int32_t> later;
  for (std::int32_t i = 0; i < ne; ++i) {
    later.clear();
    for (int k = 0; k < 4; ++k) {
      const auto [a, b] = edge(i, k);
      auto it = byEdge.find(key(b, a));
      if (it == byEdge.end()) continue;
      for (std::int32_t j : it->second)
        if (j > i) later.push_back(j);
    }
    // Sorted and without repeats, each pair is scanned once and in element order. The order counts
    // because a later match on the same edge overwrites an earlier one.
    std::sort(later.begin(), later.end());
    later.erase(std::unique(later.begin(), later.end()), later.end());
    int found = 0;
    for (std::int32_t j : later) {
      for (int k = 0; k < 4; ++k)
        for (int l = 0; l < 4; ++l) {
          const auto [a, b] = edge(i, k);
          const auto [c, d] = edge(j, l);
          if (a != d || b != c) continue;
          nbr[4 * static_cast<std::size_t>(i) + k] = e0 + j;
          nbr[4 * static_cast<std::size_t>(j) + l] = e0 + i;
          ++found;
        }
      // Tested only after all 16 edge pairs of j, so every edge shared with j is recorded before
      // the scan ends.
      if (found >= 4) break;
    }
  }
  return nbr;
}

// Running range of a quantity. It starts inverted (lo above hi), so the first widen of an ordinary
// value sets both ends.
struct Bounds {
  double lo, hi;
  void widen(double v) {
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  double cut(double v) const { return std::min(std::max(v, lo), hi); }
};

void transport(const TransportArgs& a, std::int32_t nipd, std::int32_t nipe,
               Words<double, 3>& history, SteadyRun& run) {
  const std::int32_t e0 = objWord(a.OBJTBL, 1, kObjFirstElem);
  const std::int32_t ne = objWord(a.OBJTBL, 1, kObjLastElem) - e0 + 1;
  const std::int32_t nph = a.NMSZLS;
  const std::int32_t W = std::max(a.damageWords, 1);
  auto x = [&](std::int32_t n, int c) { return a.RZ(2 * static_cast<std::int64_t>(n) - 2 + c); };
  auto v = [&](std::int32_t n, int c) {
    return a.URZ(static_cast<std::int64_t>(n - 1) * a.NDOF + c);
  };
  auto code = [&](std::int32_t n, int c) {
    return a.NODCOD(static_cast<std::int64_t>(n - 1) * a.NDOF + c);
  };
  auto strain = [&](std::int32_t i, std::int32_t p) -> double& {
    return a.EFEPS(static_cast<std::int64_t>(e0 + i - 1) * nipe + p);
  };
  // Only the first of the W words of a point is moved. With nipd = 4 and W = 2, point 2 of element
  // 3 is word (2 * 4 + 1) * 2 + 1 = 19.
  auto damage = [&](std::int32_t i, std::int32_t p) -> double& {
    return a.DAMAGE((static_cast<std::int64_t>(e0 + i - 1) * nipd + p - 1) * W + 1);
  };
  auto phase = [&](std::int32_t i, std::int32_t q) -> double& {
    return a.VFRACT(static_cast<std::int64_t>(e0 + i - 1) * nph + q);
  };

  std::vector<std::int32_t> nbr =
      ne > 0 ? neighbours(a.ELMCON, e0, ne) : std::vector<std::int32_t>();
  // Elements that receive nothing: an edge whose nodes both have first-direction code 1 with
  // the flow entering, or a node of code 4.
  for (std::int32_t i = 0; i < ne; ++i)
    for (int k = 1; k <= 4; ++k) {
      const std::int32_t na = cornerNode(a.ELMCON, e0 + i, k),
                         nb = cornerNode(a.ELMCON, e0 + i, k % 4 + 1);
      bool excluded = code(na, 1) == 4 || code(na, 2) == 4;
      if (code(na, 1) == 1 && code(nb, 1) == 1) {
        const double dx = x(nb, 1) - x(na, 1), dy = x(nb, 2) - x(na, 2);
        const double vx = 0.5 * (v(na, 1) + v(nb, 1)), vy = 0.5 * (v(na, 2) + v(nb, 2));
        // Positive means inflow for counter-clockwise corners: on a bottom edge with dx = 1, dy =
        // 0, an upward vy = 1 gives 1.
        if (vy * dx - dy * vx > 0.0) excluded = true;
      }
      // Clears only this element's own entries. Its neighbours still point to it, so it goes on
      // feeding the elements downstream.
      if (excluded) std::fill_n(nbr.begin() + 4 * static_cast<std::ptrdiff_t>(i), 4, 0);
    }
  std::vector<double> measure(static_cast<std::size_t>(std::max(ne, 0)));
  for (std::int32_t i = 0; i < ne; ++i) {
    double P[8];
    for (int k = 0; k < 4; ++k) {
      const std::int32_t n = cornerNode(a.ELMCON, e0 + i, k + 1);
      P[2 * k] = x(n, 1);
      P[2 * k + 1] = x(n, 2);
    }
    TRIGEO(P, measure[static_cast<std::size_t>(i)], GETP.IGEOTP);
  }

  // Declared outside the pass loop, so the ranges cover the values at the start of every pass so
  // far, over all elements.
  Bounds bStrain{kHuge, -kHuge}, bDamage{kHuge, -kHuge};
  std::vector<Bounds> bPhase(static_cast<std::size_t>(std::max(nph, 0)), Bounds{1.0, 0.0});
  double largest = 0.0;
  std::vector<double> cs(static_cast<std::size_t>(std::max(ne, 0)) * nipe),
      cd(static_cast<std::size_t>(std::max(ne, 0)) * nipd),
      cp(static_cast<std::size_t>(std::max(ne, 0)) * std::max(nph, 0));
  std::vector<double> ss(static_cast<std::size_t>(nipe)), sd(static_cast<std::size_t>(nipd)),
      sp(static_cast<std::size_t>(std::max(nph, 0)));
  // With NALEST below 1 nothing moves and a largest strain of 0 goes into the history.
  for (std::int32_t sub = 1; sub <= ALEW.NALEST; ++sub) {
    for (std::int32_t i = 0; i < ne; ++i) {
      for (std::int32_t p = 1; p <= nipe; ++p) {
        // The first pass takes the strains as they come in; each later one first adds another
        // step's increment, the same for all points of the element.
        if (sub >= 2) strain(i, p) += a.DT * a.EPSRAT(e0 + i);
        bStrain.widen(strain(i, p));
        // The fluxes read these copies, not the live arrays. Otherwise an element would see new
        // values from lower-numbered neighbours and old ones from the rest, and the result would
        // depend on the numbering.
        cs[static_cast<std::size_t>(i) * nipe + static_cast<std::size_t>(p - 1)] = strain(i, p);
      }
      for (std::int32_t p = 1; p <= nipd; ++p) {
        bDamage.widen(damage(i, p));
        cd[static_cast<std::size_t>(i) * nipd + static_cast<std::size_t>(p - 1)] = damage(i, p);
      }
      for (std::int32_t q = 1; q <= nph; ++q) {
        bPhase[static_cast<std::size_t>(q - 1)].widen(phase(i, q));
        cp[static_cast<std::size_t>(i) * nph + static_cast<std::size_t>(q - 1)] = phase(i, q);
      }
    }
    for (std::int32_t i = 0; i < ne; ++i) {
      std::fill(ss.begin(), ss.end(), 0.0);
      std::fill(sd.begin(), sd.end(), 0.0);
      std::fill(sp.begin(), sp.end(), 0.0);
      for (int k = 1; k <= 4; ++k) {
        const std::int32_t je =
            nbr[4 * static_cast<std::size_t>(i) + static_cast<std::size_t>(k - 1)];
        if (je == 0) continue;
        const std::int32_t j = je - e0;
        const std::int32_t na = cornerNode(a.ELMCON, e0 + i, k),
                           nb = cornerNode(a.ELMCON, e0 + i, k % 4 + 1);
        const double L = std::hypot(x(nb, 1) - x(na, 1), x(nb, 2) - x(na, 2));
        // Edge vector turned clockwise, which points out of a counter-clockwise element. It must
        // have unit length because F already carries L.
        double n[2] = {x(nb, 2) - x(na, 2), x(na, 1) - x(nb, 1)};
        VNRMLZ(n, 2);
        double F = 0.0;
        // Two-point Gauss rule along the edge, each point weighted by half the length; F is the
        // outward flow through the edge.
        for (double xi : {-kGauss, kGauss}) {
          double vg[2] = {0.5 * (1.0 - xi) * v(na, 1) + 0.5 * (1.0 + xi) * v(nb, 1),
                          0.5 * (1.0 - xi) * v(na, 2) + 0.5 * (1.0 + xi) * v(nb, 2)};
          F += 0.5 * L * VDOT(View<double>(vg, 1, 2), View<double>(n, 1, 2), 2);
        }
        // Upwinding: outflow carries the element's own value away and leaves it unchanged, so only
        // inflow edges (F negative) add to the sums.
        if (F > 0.0) continue;
        auto flux = [&](std::vector<double>& sum, const std::vector<double>& copy, std::int32_t m) {
          for (std::int32_t p = 0; p < m; ++p)
            sum[static_cast<std::size_t>(p)] +=
                (copy[static_cast<std::size_t>(j) * m + static_cast<std::size_t>(p)] -
                 copy[static_cast<std::size_t>(i) * m + static_cast<std::size_t>(p)]) *
                F;
        };
        flux(ss, cs, nipe);
        flux(sd, cd, nipd);
        flux(sp, cp, nph);
      }
      const double area = measure[static_cast<std::size_t>(i)];
      if (!(area > 0.0)) continue;  // a degenerate element keeps its values
      const double c = a.DT / area;
      for (std::int32_t p = 1; p <= nipe; ++p) {
        const std::size_t at = static_cast<std::size_t>(i) * nipe + static_cast<std::size_t>(p - 1);
        // F is negative on inflow, so subtracting moves the value towards the neighbour's. With
        // own value 0.2, neighbour 0.6, F = -0.5 and c = 0.1, the sum is -0.2 and the result 0.22.
        // A large c could overshoot the neighbour; the cut keeps the result within the range seen.
        strain(i, p) = bStrain.cut(cs[at] - c * ss[static_cast<std::size_t>(p - 1)]);
        // Taken over all passes, not just the last; elements skipped for their area do not count.
        largest = std::max(largest, strain(i, p));
      }
      for (std::int32_t p = 1; p <= nipd; ++p) {
        const std::size_t at = static_cast<std::size_t>(i) * nipd + static_cast<std::size_t>(p - 1);
        damage(i, p) = bDamage.cut(cd[at] - c * sd[static_cast<std::size_t>(p - 1)]);
      }
      for (std::int32_t q = 1; q <= nph; ++q) {
        const std::size_t at = static_cast<std::size_t>(i) * nph + static_cast<std::size_t>(q - 1);
        phase(i, q) = bPhase[static_cast<std::size_t>(q - 1)].cut(
            cp[at] - c * sp[static_cast<std::size_t>(q - 1)]);
      }
    }
  }

  // Steady strain: the last three maxima agree within SSETOL, relative to the current one.
  const double B = history(2), C = history(3), m = largest;
  history(1) = B;
  history(2) = C;
  history(3) = m;
  run.SSNORM(2) = m;
  // Starting at 1 keeps a strain-free state from counting as steady for any tolerance below 1.
  // With B = 0.97, C = 0.98 and m = 1.0 the ratios are 0.01 and 0.02, so a tolerance of 0.03 sets
  // the flag.
  double r1 = 1.0, r2 = 1.0;
  if (m > 0.0) {
    r1 = std::fabs(B - C) / m;
    r2 = std::fabs(C - m) / m;
  }
  run.SSCONV(2) = 0;
  if (ALEW.SSECHK > 0 && r1 <= ALEW.SSETOL && r2 <= ALEW.SSETOL) run.SSCONV(2) = 1;
}

}  // namespace

// Storage mode 3 of either quantity selects four values per element for that quantity and leaves
// the other at one, so the two counts may differ.
void SSADVE(const TransportArgs& a, SteadyRun& run) {
  if (DMGSTO() == 3 || EPSSTO() == 3) {
    SSADV2(a, DMGSTO() == 3 ? 4 : 1, EPSSTO() == 3 ? 4 : 1, run);
    return;
  }
  transport(a, 1, 1, run.transport.elementHistory, run);
}

// Keeps its maxima apart from those of the single-value path, so the two series never mix in one
// convergence test.
void SSADV2(const TransportArgs& a, std::int32_t NIPD, std::int32_t NIPE, SteadyRun& run) {
  transport(a, NIPD, NIPE, run.transport.pointHistory, run);
}

}  // namespace kal
