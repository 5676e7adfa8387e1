/*
 * Carries element values from old node positions to new ones on one connectivity. SSELTR first
 * prepares the geometry in LeastSquaresState: a node-element table, old and new centres, the old
 * element holding each new centre, and the smallest centre spacing. Then, for each new element,
 * SSNBEL gathers nearby old elements and SSLSQF fits their values, inverting the 4 x 4 system with
 * MATINV. The state outlives the call, so a call with mode 2 or more relies on an earlier one with
 * mode 0 or 1 for the same meshes. Node and element numbers start at 1, the vectors at 0.
 */
#include "fem2d/steady/element_transfer.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "fem2d/common/blocks.h"
#include "lib2d/format.h"

namespace kal {

namespace {

// Upper limit of the neighbour list. SSNBEL stops once it has four, but the last node visited may
// add several elements at once.
constexpr int kMaxNeighbours = 10;

// Four entries per element, with e and k counted from 1: corner 1 of element 2 is entry 4 * 1 + 1
// = 5.
std::int32_t cornerNode(View<std::int32_t> ELMCON, std::int32_t e, int k) {
  return ELMCON(4 * static_cast<std::int64_t>(e - 1) + k);
}

double coord(View<double> XY, std::int32_t n, int c) {
  return XY(2 * static_cast<std::int64_t>(n) - 2 + c);
}

// Centres (mean of the four corners) of elements 1..count.
void centres(View<double> XY, View<std::int32_t> ELMCON, std::int32_t count,
             std::vector<double>& out) {
  out.assign(2 * static_cast<std::size_t>(std::max(count, 0)), 0.0);
  for (std::int32_t e = 1; e <= count; ++e)
    for (int c = 1; c <= 2; ++c) {
      double s = 0.0;
      for (int k = 1; k <= 4; ++k) s += coord(XY, cornerNode(ELMCON, e, k), c);
      out[2 * static_cast<std::size_t>(e - 1) + static_cast<std::size_t>(c - 1)] = 0.25 * s;
    }
}

// The node-element table: the elements that use each node, in element order.
void buildTable(const TransferArgs& a, LeastSquaresState& s) {
  constexpr int row = LeastSquaresState::kRow;
  s.counts.assign(static_cast<std::size_t>(a.numnp), 0);
  s.table.assign(static_cast<std::size_t>(a.numnp) * row, 0);
  for (std::int32_t e = 1; e <= a.numel; ++e)
    for (int k = 1; k <= 4; ++k) {
      const std::int32_t n = cornerNode(a.ELMCON, e, k);
      if (n < 1 || n > a.numnp) continue;
      std::int32_t& count = s.counts[static_cast<std::size_t>(n - 1)];
      // The count goes on rising after the row is full, while the surplus elements are not stored.
      // Readers must therefore cut it to row, as smallestSpacing and SSNBEL do.
      if (count < row) s.table[static_cast<std::size_t>(n - 1) * row + count] = e;
      count += 1;
      if (n != 1) continue;
      std::vector<FmtArg> line = {n, e, k, count};
      for (int j = 0; j < row; ++j) line.push_back(s.table[static_cast<std::size_t>(j)]);
      writeFree(IOUT, std::span<const FmtArg>(line));
    }
  s.tableBuilt = true;
}

// The smallest squared distance between the old centres of two elements that share a node.
void smallestSpacing(const TransferArgs& a, LeastSquaresState& s) {
  constexpr int row = LeastSquaresState::kRow;
  // The start value survives when no two elements share a node, as in a mesh of one element. The
  // tolerance in SSLSQF is then 1.0e44, and the first neighbour's values are simply copied.
  s.distMinCntr = 1.0e50;
  for (std::int32_t n = 1; n <= a.numnp; ++n) {
    const std::int32_t count = std::min(s.counts[static_cast<std::size_t>(n - 1)], row);
    const std::int32_t* r = &s.table[static_cast<std::size_t>(n - 1) * row];
    for (int i = 0; i < count; ++i)
      for (int j = 0; j < count; ++j) {
        // Covers i == j and an element listed twice at a node through a repeated corner. Either
        // would give a distance of zero and so a zero tolerance in SSLSQF.
        if (r[i] == r[j]) continue;
        const double* p = &s.oldCentres[2 * static_cast<std::size_t>(r[i] - 1)];
        const double* q = &s.oldCentres[2 * static_cast<std::size_t>(r[j] - 1)];
        const double d2 = (p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]);
        s.distMinCntr = std::min(s.distMinCntr, d2);
      }
  }
  writeFree(IOUT, {"dist_min_cntr =", s.distMinCntr});
}

// SSNBEL: old elements around P, ring by ring of the next nearest node (among all nodes, or
// among the corners of the containing element), until at least four are collected.
void SSNBEL(const double* P, const TransferArgs& a, const LeastSquaresState& s,
            const std::int32_t* record, std::vector<std::int32_t>& list) {
  constexpr int row = LeastSquaresState::kRow;
  const double farAway = static_cast<double>(1.0e38f);
  double takenD2 = 0.0;
  auto d2 = [&](std::int32_t n) {
    const double dx = coord(a.oldXY, n, 1) - P[0], dy = coord(a.oldXY, n, 2) - P[1];
    return dx * dx + dy * dy;
  };
  while (list.size() < 4) {
    std::int32_t node = 0;
    double best = farAway;
    auto consider = [&](std::int32_t n) {
      const double d = d2(n);
      // The strict lower bound makes the search move outwards: a node already taken has d equal to
      // or below takenD2 and cannot be chosen again.
      if (d > takenD2 && d < best) {
        best = d;
        node = n;
      }
    };
    // Entry 4 is the old element found by SSINEL. Zero means the new centre lies in none, for
    // instance outside the old outline, and then all nodes are candidates instead of four corners.
    if (record[4] == 0) {
      for (std::int32_t n = 1; n <= a.numnp; ++n) consider(n);
    } else {
      for (int k = 0; k < 4; ++k) consider(record[k]);
    }
    // The list can be left with fewer than four elements, or empty; SSLSQF has a branch for the
    // empty case.
    if (node == 0) return;  // nothing further to take
    takenD2 = best;
    const std::int32_t count = std::min(s.counts[static_cast<std::size_t>(node - 1)], row);
    // Elements around neighbouring nodes overlap, hence the search for duplicates. An inner node
    // of a regular quadrilateral mesh supplies four elements at once and ends the outer loop.
    for (int j = 0; j < count && list.size() < kMaxNeighbours; ++j) {
      const std::int32_t e = s.table[static_cast<std::size_t>(node - 1) * row + j];
      if (std::find(list.begin(), list.end(), e) == list.end()) list.push_back(e);
    }
  }
}

// SSLSQF: the value at P of the weighted bilinear fit over the neighbours' old values, cut to
// their range. A singular fit takes the nearest neighbour's values.
void SSLSQF(const double* P, const std::vector<std::int32_t>& list, const TransferArgs& a,
            const LeastSquaresState& s, double* out) {
  const int nc = a.ncomp;
  auto oldValue = [&](std::int32_t e, int c) {
    return a.oldValues(static_cast<std::int64_t>(e - 1) * nc + c);
  };
  // Distances are squared, so the factor 1.0e-6 means a thousandth of the smallest spacing between
  // old centres.
  const double tol = 1.0e-6 * s.distMinCntr;
  std::vector<float> d2(list.size());
  float sum = 0.0f;
  std::size_t nearest = 0;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const double* c = &s.oldCentres[2 * static_cast<std::size_t>(list[i] - 1)];
    d2[i] = static_cast<float>((c[0] - P[0]) * (c[0] - P[0]) + (c[1] - P[1]) * (c[1] - P[1]));
    sum += d2[i];
    if (d2[i] < d2[nearest]) nearest = i;
  }
  // A new centre that practically coincides with an old one takes its values unchanged. This also
  // protects the division by sum below: sum is zero only if all distances are, and then this loop
  // has already returned.
  for (std::size_t i = 0; i < list.size(); ++i)
    if (static_cast<double>(d2[i]) <= tol) {
      for (int c = 1; c <= nc; ++c) out[c - 1] = oldValue(list[i], c);
      return;
    }
  // Normal equations of the fit: M is shared by all components, r holds four right-hand sides per
  // component, and lo and hi collect each component's range.
  double M[16] = {};
  std::vector<double> r(4 * static_cast<std::size_t>(nc), 0.0), lo(nc, 0.0), hi(nc, 0.0);
  for (std::size_t i = 0; i < list.size(); ++i) {
    // The weight falls with the neighbour's share of the summed squared distance: a share of 5%
    // gives 95, four equal shares give 75 each. A share that rounds to 100%, as with a single
    // neighbour, would give 0 and drop out, so it gets 1.
    double w = 100.0 - std::round(100.0 * static_cast<double>(d2[i]) / static_cast<double>(sum));
    if (w == 0.0) w = 1.0;
    const double* c = &s.oldCentres[2 * static_cast<std::size_t>(list[i] - 1)];
    const double phi[4] = {1.0, c[0], c[1], c[0] * c[1]};
    for (int j = 0; j < 4; ++j)
      for (int k = 0; k < 4; ++k) M[4 * j + k] += w * phi[j] * phi[k];
    for (int cc = 1; cc <= nc; ++cc) {
      const double v = oldValue(list[i], cc);
      for (int j = 0; j < 4; ++j) r[4 * static_cast<std::size_t>(cc - 1) + j] += w * v * phi[j];
      lo[cc - 1] = i == 0 ? v : std::min(lo[cc - 1], v);
      hi[cc - 1] = i == 0 ? v : std::max(hi[cc - 1], v);
    }
  }
  // The emptiness test must come first, since MATINV would otherwise work on a zero matrix. On
  // success M holds its own inverse, and each coefficient below is a row of it times r.
  if (list.empty() || !MATINV(M, 4)) {
    for (int c = 1; c <= nc; ++c) out[c - 1] = list.empty() ? 0.0 : oldValue(list[nearest], c);
    return;
  }
  const double phiP[4] = {1.0, P[0], P[1], P[0] * P[1]};
  for (int cc = 1; cc <= nc; ++cc) {
    double v = 0.0;
    for (int j = 0; j < 4; ++j) {
      double coef = 0.0;
      for (int k = 0; k < 4; ++k)
        coef += M[4 * j + k] * r[4 * static_cast<std::size_t>(cc - 1) + k];
      v += coef * phiP[j];
    }
    out[cc - 1] = std::clamp(v, lo[cc - 1], hi[cc - 1]);
  }
}

}  // namespace

void SSINEL(const double* P, std::int32_t* RECORD, std::int32_t count, View<double> XY,
            View<std::int32_t> ELMCON) {
  // Cleared first, so that a point found in no element leaves the zeros SSNBEL tests for.
  std::fill(RECORD, RECORD + 5, 0);
  for (std::int32_t e = 1; e <= count; ++e) {
    double x[5], y[5];
    for (int k = 0; k < 4; ++k) {
      x[k] = coord(XY, cornerNode(ELMCON, e, k + 1), 1);
      y[k] = coord(XY, cornerNode(ELMCON, e, k + 1), 2);
    }
    x[4] = x[0];
    y[4] = y[0];
    // Cheap rejection by the bounding box before the side tests. It also keeps out far points for
    // an element collapsed to a point, whose side tests all give 0 and would pass.
    if (P[0] < *std::min_element(x, x + 4) || P[0] > *std::max_element(x, x + 4) ||
        P[1] < *std::min_element(y, y + 4) || P[1] > *std::max_element(y, y + 4))
      continue;
    bool inside = true;
    // The cross product is non-negative when P lies left of the side or on it, so corners must run
    // counterclockwise. For the side (0,0)-(1,0) and P = (0.5,0.5) it is 0.5. A point on a shared
    // side goes to the lower-numbered element.
    for (int k = 0; k < 4 && inside; ++k)
      inside = (x[k + 1] - x[k]) * (P[1] - y[k]) - (y[k + 1] - y[k]) * (P[0] - x[k]) >= 0.0;
    if (!inside) continue;
    for (int k = 0; k < 4; ++k) RECORD[k] = cornerNode(ELMCON, e, k + 1);
    RECORD[4] = e;
    return;
  }
}

bool MATINV(double* A, int n) {
  std::vector<int> indxc(static_cast<std::size_t>(n)), indxr(static_cast<std::size_t>(n)),
      ipiv(static_cast<std::size_t>(n), 0);
  auto at = [&](int i, int j) -> double& { return A[i * n + j]; };
  for (int i = 0; i < n; ++i) {
    double big = 0.0;
    int irow = 0, icol = 0;
    for (int j = 0; j < n; ++j) {
      if (ipiv[static_cast<std::size_t>(j)] == 1) continue;
      for (int k = 0; k < n; ++k) {
        if (ipiv[static_cast<std::size_t>(k)] == 0) {
          // With >= a column of zeros still yields an unused pivot column, and the zero test
          // further down then reports the singular matrix.
          if (std::fabs(at(j, k)) >= big) {
            big = std::fabs(at(j, k));
            irow = j;
            icol = k;
          }
        } else if (ipiv[static_cast<std::size_t>(k)] > 1) {
          return false;
        }
      }
    }
    // If no entry passes the comparison, as with NaN, icol stays 0; a second use of that column
    // ends the inversion here.
    if (++ipiv[static_cast<std::size_t>(icol)] > 1) return false;
    if (irow != icol)
      for (int l = 0; l < n; ++l) std::swap(at(irow, l), at(icol, l));
    indxr[static_cast<std::size_t>(i)] = irow;
    indxc[static_cast<std::size_t>(i)] = icol;
    if (at(icol, icol) == 0.0) return false;
    const double pivinv = 1.0 / at(icol, icol);
    // The inverse is built in the place of A: the pivot becomes 1 before its row is scaled, so 1 /
    // pivot remains there. For a 1 x 1 matrix of 4 this leaves 0.25. The zero set in the other
    // rows serves the same purpose.
    at(icol, icol) = 1.0;
    for (int l = 0; l < n; ++l) at(icol, l) *= pivinv;
    for (int ll = 0; ll < n; ++ll) {
      if (ll == icol) continue;
      const double dum = at(ll, icol);
      at(ll, icol) = 0.0;
      for (int l = 0; l < n; ++l) at(ll, l) -= at(icol, l) * dum;
    }
  }
  // Only rows were exchanged above, which leaves the inverse's columns permuted. Undoing the
  // exchanges in reverse order restores them.
  for (int l = n - 1; l >= 0; --l) {
    const int r = indxr[static_cast<std::size_t>(l)], c = indxc[static_cast<std::size_t>(l)];
    if (r != c)
      for (int k = 0; k < n; ++k) std::swap(at(k, r), at(k, c));
  }
  return true;
}

void SSELTR(const TransferArgs& a, LeastSquaresState& s) {
  const int nc = a.ncomp;
  if (a.mode <= 1) {
    // The table depends on connectivity alone, so it survives moved nodes; a state must not pass
    // to another connectivity with tableBuilt still set.
    if (!s.tableBuilt) buildTable(a, s);
    centres(a.oldXY, a.ELMCON, a.numel, s.oldCentres);
    centres(a.newXY, a.ELMCON, a.numel, s.newCentres);
    s.records.assign(5 * static_cast<std::size_t>(std::max(a.numel, 0)), 0);
    for (std::int32_t e = 1; e <= a.numel; ++e)
      SSINEL(&s.newCentres[2 * static_cast<std::size_t>(e - 1)],
             &s.records[5 * static_cast<std::size_t>(e - 1)], a.numel, a.oldXY, a.ELMCON);
    // Needs both the table and the old centres, so it stays after them.
    smallestSpacing(a, s);
  }
  // Range of all old values per component. Fitted values already lie within it; the cut matters
  // for an empty list, whose 0.0 becomes 20 if the old values run from 20 to 80.
  std::vector<double> lo(static_cast<std::size_t>(nc), static_cast<double>(1.0e20f));
  std::vector<double> hi(static_cast<std::size_t>(nc), -static_cast<double>(1.0e20f));
  for (std::int32_t e = 1; e <= a.numel; ++e)
    for (int c = 1; c <= nc; ++c) {
      const double v = a.oldValues(static_cast<std::int64_t>(e - 1) * nc + c);
      lo[static_cast<std::size_t>(c - 1)] = std::min(lo[static_cast<std::size_t>(c - 1)], v);
      hi[static_cast<std::size_t>(c - 1)] = std::max(hi[static_cast<std::size_t>(c - 1)], v);
    }
  std::vector<std::int32_t> list;
  std::vector<double> value(static_cast<std::size_t>(nc));
  // The centres and records were sized by numel, so newCount must not exceed it.
  for (std::int32_t e = 1; e <= a.newCount; ++e) {
    const double* centre = &s.newCentres[2 * static_cast<std::size_t>(e - 1)];
    list.clear();
    SSNBEL(centre, a, s, &s.records[5 * static_cast<std::size_t>(e - 1)], list);
    SSLSQF(centre, list, a, s, value.data());
    for (int c = 1; c <= nc; ++c)
      a.newValues(static_cast<std::int64_t>(e - 1) * nc + c) =
          std::clamp(value[static_cast<std::size_t>(c - 1)], lo[static_cast<std::size_t>(c - 1)],
                     hi[static_cast<std::size_t>(c - 1)]);
  }
}

}  // namespace kal
