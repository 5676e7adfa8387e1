#include "fem2d/solver/renumbering.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iterator>
#include <queue>
#include <tuple>
#include <utility>
#include <vector>

#include "fem2d/common/blocks.h"
#include "fem2d/common/solver_blocks.h"
#include "fem2d/solver/equation_numbering.h"
#include "lib2d/format.h"

namespace kal {

namespace {

constexpr int kPairWords = 7;

// Error codes of the renumbering (the published algorithm's numbering of its checks).
enum RenumberError : std::int32_t {
  kNegativeDegree = 1,
  kBadRow = 2,
  kBadNeighbour = 3,
  kWorkBelow2N = 10,
  kTreeMismatch = 13,
  kKingQueue = 61,
  kKingCount = 63,
  kShortWork = 101,
};

// The graph in the renumbering's input form. Row v holds DEGREE(v) entries from RSTART(v);
// the node itself is among them and is harmless everywhere below (it is never unvisited,
// never in another level and never numbered ahead of itself).
struct Graph {
  int n;
  View<std::int32_t> degree, rstart, connec;
  int deg(int v) const { return degree(v); }
  const std::int32_t* row(int v) const { return connec.at(rstart(v)); }
};

// A rooted level structure: the nodes level by level; level l (1..depth) is
// nodes[ptr[l - 1] .. ptr[l]).
struct LevelTree {
  std::vector<int> nodes;
  std::vector<int> ptr;
  int depth = 0;
  int width = 0;
  bool complete = false;
};

class GpsRenumberer {
 public:
  explicit GpsRenumberer(const Graph& g)
      : g_(g),
        mark_(g.n + 1, 0),
        done_(g.n + 1, 0),
        lvF_(g.n + 1, 0),
        lvB_(g.n + 1, 0),
        level_(g.n + 1, 0),
        state_(g.n + 1, 0),
        pos_(g.n + 1, -1),
        conn_(g.n + 1, 0) {}

  // Numbers every node, component by component; `order` receives the nodes in their new
  // order. Returns 0 or an error code.
  std::int32_t run(std::vector<int>& order) {
    order.clear();
    order.reserve(static_cast<std::size_t>(g_.n));
    // Start nodes are taken by least degree, lowest number first.
    std::vector<int> byDegree(static_cast<std::size_t>(g_.n));
    for (int v = 1; v <= g_.n; ++v) byDegree[static_cast<std::size_t>(v - 1)] = v;
    std::stable_sort(byDegree.begin(), byDegree.end(),
                     [&](int a, int b) { return g_.deg(a) < g_.deg(b); });
    std::size_t next = 0;
    while (order.size() < static_cast<std::size_t>(g_.n)) {
      while (next < byDegree.size() && done_[byDegree[next]]) ++next;
      if (next == byDegree.size()) return kBadRow;
      const int start = byDegree[next];
      std::int32_t err = 0;
      int depth = 0;
      if ((err = pseudoDiameter(start, depth)) != 0) return err;
      if ((err = combineBest(depth)) != 0) return err;
      if ((err = king(depth, order)) != 0) return err;
    }
    return 0;
  }

 private:
  // Level tree rooted at `root`. Construction stops as soon as a finished level has
  // maxWidth or more nodes (the tree is then of no use to the caller); `complete` tells.
  void rootedTree(int root, int maxWidth, LevelTree& t) {
    const int stamp = ++stamp_;
    int* mark = mark_.data();
    t.nodes.resize(static_cast<std::size_t>(g_.n));  // room for any component
    int* out = t.nodes.data();
    t.ptr.assign(1, 0);
    t.depth = 0;
    t.width = 0;
    t.complete = false;
    int count = 0;
    out[count++] = root;
    mark[root] = stamp;
    int first = 0;
    while (first < count) {
      const int last = count;
      const int w = last - first;
      if (w >= maxWidth) {
        t.nodes.resize(static_cast<std::size_t>(count));
        return;
      }
      t.width = std::max(t.width, w);
      ++t.depth;
      t.ptr.push_back(last);
      for (int i = first; i < last; ++i) {
        const int v = out[i];
        const std::int32_t* r = g_.row(v);
        const int d = g_.deg(v);
        for (int k = 0; k < d; ++k) {
          const int w2 = r[k];
          if (mark[w2] != stamp) {
            mark[w2] = stamp;
            out[count++] = w2;
          }
        }
      }
      first = last;
    }
    t.nodes.resize(static_cast<std::size_t>(count));
    t.complete = true;
  }

  // Pseudo-diameter of the component of `start` (Gibbs, Poole and Stockmeyer): the level
  // tree of the forward end is replaced by a deeper one rooted in its last level until no
  // candidate of the last level gives a deeper tree; the backward end is the candidate
  // with the narrowest tree. The candidates are the first node of each degree of the last
  // level (so that the search stays a few tree builds on large meshes), and a candidate's
  // tree is abandoned once it is as wide as the best one found. Leaves the forward tree in
  // fwd_ with its levels in lvF_, the backward tree in bwd_, its root in uEnd_ and the last
  // level, by increasing degree, in cand_.
  std::int32_t pseudoDiameter(int start, int& depth) {
    rootedTree(start, g_.n + 1, fwd_);
    const std::size_t nnodes = fwd_.nodes.size();
    bool improved = true;
    bool haveBack = false;
    while (improved) {
      improved = false;
      haveBack = false;
      const int fdepth = fwd_.depth;
      cand_.assign(fwd_.nodes.begin() + fwd_.ptr[fdepth - 1],
                   fwd_.nodes.begin() + fwd_.ptr[fdepth]);
      std::stable_sort(cand_.begin(), cand_.end(),
                       [&](int a, int b) { return g_.deg(a) < g_.deg(b); });
      int bwidth = g_.n + 1;
      int lastDegree = -1;
      for (int c : cand_) {
        if (g_.deg(c) == lastDegree) continue;
        lastDegree = g_.deg(c);
        rootedTree(c, bwidth, try_);
        if (!try_.complete) continue;
        if (try_.nodes.size() != nnodes) return kTreeMismatch;
        if (try_.depth > fdepth) {
          std::swap(fwd_, try_);
          improved = true;
          break;
        }
        if (try_.width < bwidth) {
          bwidth = try_.width;
          std::swap(bwd_, try_);
          haveBack = true;
          uEnd_ = c;
        }
      }
    }
    if (!haveBack) return kTreeMismatch;
    depth = fwd_.depth;
    if (bwd_.depth != depth) return kTreeMismatch;
    for (int l = 1; l <= depth; ++l)
      for (int i = fwd_.ptr[l - 1]; i < fwd_.ptr[l]; ++i) lvF_[fwd_.nodes[i]] = l;
    return 0;
  }

  // The backward levels of the tree bwd_, oriented like the forward levels.
  void backwardLevels(int depth) {
    for (int l = 1; l <= depth; ++l)
      for (int i = bwd_.ptr[l - 1]; i < bwd_.ptr[l]; ++i) lvB_[bwd_.nodes[i]] = depth + 1 - l;
  }

  // The combined level structure with the narrower-tree end and, when a few other nodes of
  // the last level give a narrower combined structure, with the best of them. On meshes
  // with diagonal couplings (quadrilaterals) the narrowest tree can give a combined
  // structure much wider than another end of the same depth does, so a sample of the last
  // level, spread over it in degree order, is tried as well.
  std::int32_t combineBest(int depth) {
    constexpr std::size_t kSample = 5;
    backwardLevels(depth);
    int best = combine(depth);
    int bestEnd = uEnd_;
    const std::size_t m = cand_.size();
    const std::size_t ns = std::min(kSample, m);
    int current = uEnd_;  // the end whose combined structure is in level_
    for (std::size_t i = 0; i < ns && m > 1; ++i) {
      const int c = cand_[i * (m - 1) / (ns - 1)];
      if (c == uEnd_ || (i > 0 && c == cand_[(i - 1) * (m - 1) / (ns - 1)])) continue;
      rootedTree(c, g_.n + 1, bwd_);
      if (bwd_.depth != depth || bwd_.nodes.size() != fwd_.nodes.size()) return kTreeMismatch;
      backwardLevels(depth);
      const int w = combine(depth);
      current = c;
      if (w < best) {
        best = w;
        bestEnd = c;
      }
    }
    if (current != bestEnd) {
      rootedTree(bestEnd, g_.n + 1, bwd_);
      backwardLevels(depth);
      combine(depth);
    }
    return 0;
  }

  // The combined level structure: a node at the same level in both trees (on a shortest
  // path between the ends) keeps it; the other nodes are grouped into the connected
  // components they form, and the components, largest first, take the levels of the
  // forward or the backward tree, whichever widens the structure less (on a tie the levels
  // of the narrower tree, and of the backward tree when both are as wide).
  int combine(int depth) {
    const std::vector<int>& comp = fwd_.nodes;
    total_.assign(static_cast<std::size_t>(depth) + 1, 0);
    inc1_.assign(static_cast<std::size_t>(depth) + 1, 0);
    inc2_.assign(static_cast<std::size_t>(depth) + 1, 0);
    ++stamp_;
    const int offStamp = stamp_;  // marks the nodes not yet placed
    for (int v : comp) {
      if (lvF_[v] == lvB_[v]) {
        level_[v] = lvF_[v];
        ++total_[static_cast<std::size_t>(lvF_[v])];
      } else {
        level_[v] = 0;
        mark_[v] = offStamp;
      }
    }
    // Components of the nodes off the diameter paths.
    std::vector<int> nodes;
    std::vector<std::pair<int, int>> parts;  // (start, size) in nodes
    ++stamp_;
    for (int s : comp) {
      if (mark_[s] != offStamp) continue;
      const int begin = static_cast<int>(nodes.size());
      nodes.push_back(s);
      mark_[s] = stamp_;
      for (std::size_t h = static_cast<std::size_t>(begin); h < nodes.size(); ++h) {
        const int v = nodes[h];
        const std::int32_t* r = g_.row(v);
        for (int k = 0; k < g_.deg(v); ++k)
          if (mark_[r[k]] == offStamp) {
            mark_[r[k]] = stamp_;
            nodes.push_back(r[k]);
          }
      }
      parts.emplace_back(begin, static_cast<int>(nodes.size()) - begin);
    }
    std::stable_sort(parts.begin(), parts.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    std::vector<int> touched;
    for (const auto& [begin, size] : parts) {
      touched.clear();
      for (int i = begin; i < begin + size; ++i) {
        const int v = nodes[static_cast<std::size_t>(i)];
        const int a = lvF_[v], b = lvB_[v];
        if (inc1_[a] == 0 && inc2_[a] == 0) touched.push_back(a);
        ++inc1_[a];
        if (inc1_[b] == 0 && inc2_[b] == 0) touched.push_back(b);
        ++inc2_[b];
      }
      int mx1 = 0, mx2 = 0;
      for (int l : touched) {
        mx1 = std::max(mx1, total_[l] + inc1_[l]);
        mx2 = std::max(mx2, total_[l] + inc2_[l]);
      }
      const bool useBackward = mx1 > mx2 || (mx1 == mx2 && fwd_.width >= bwd_.width);
      for (int i = begin; i < begin + size; ++i) {
        const int v = nodes[static_cast<std::size_t>(i)];
        level_[v] = useBackward ? lvB_[v] : lvF_[v];
      }
      for (int l : touched) {
        total_[l] += useBackward ? inc2_[l] : inc1_[l];
        inc1_[l] = 0;
        inc2_[l] = 0;
      }
    }
    return *std::max_element(total_.begin(), total_.end());
  }

  // Gibbs-King numbering of the component in its combined level structure, level by level
  // from the level of the forward end. The nodes of a level are numbered one at a time:
  // the next is the one with the fewest connections to the not yet reached nodes of the
  // next level (the earliest in the level's list on a tie); the nodes of the next level
  // that it reaches are queued, in increasing node number, and head the next level's list,
  // followed by its other nodes in increasing node number.
  std::int32_t king(int depth, std::vector<int>& order) {
    // Level lists in increasing node number.
    std::vector<int> comp = fwd_.nodes;
    std::sort(comp.begin(), comp.end());
    // Level L is lvl[lptr[L - 1] .. lptr[L]).
    std::vector<int> lptr(static_cast<std::size_t>(depth) + 1, 0);
    for (int v : comp) ++lptr[static_cast<std::size_t>(level_[v])];
    for (int l = 1; l <= depth; ++l)
      lptr[static_cast<std::size_t>(l)] += lptr[static_cast<std::size_t>(l) - 1];
    std::vector<int> lvl(comp.size());
    {
      std::vector<int> fill(lptr.begin(), lptr.end() - 1);  // fill[L - 1]: next slot of level L
      for (int v : comp)
        lvl[static_cast<std::size_t>(fill[static_cast<std::size_t>(level_[v]) - 1]++)] = v;
    }
    // state_: the node's level while it is neither queued nor in the level being numbered,
    // else 0. pos_: the position of an unnumbered node of that level in its list, else -1;
    // conn_: its connections to the not yet reached nodes of the next level.
    for (int v : comp) state_[v] = level_[v];

    using Entry = std::tuple<int, int, int>;  // (connections, position in the level list, node)
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> heap;
    std::vector<int> active, queued, batch;
    const std::size_t numbered0 = order.size();
    auto connections = [&](int v, int nextLevel) {
      int c = 0;
      const std::int32_t* r = g_.row(v);
      for (int k = 0; k < g_.deg(v); ++k) c += state_[r[k]] == nextLevel;
      return c;
    };

    for (int L = 1; L <= depth; ++L) {
      // The list of level L: the queued nodes, then the rest of the level.
      active.swap(queued);
      queued.clear();
      for (int i = lptr[static_cast<std::size_t>(L) - 1]; i < lptr[static_cast<std::size_t>(L)];
           ++i) {
        const int v = lvl[static_cast<std::size_t>(i)];
        if (state_[v] == L) active.push_back(v);
      }
      const int width = lptr[static_cast<std::size_t>(L)] - lptr[static_cast<std::size_t>(L) - 1];
      if (static_cast<int>(active.size()) != width) return kKingQueue;
      for (int v : active) state_[v] = 0;
      heap = {};
      for (int p = 0; p < width; ++p) {
        const int v = active[static_cast<std::size_t>(p)];
        conn_[v] = L < depth ? connections(v, L + 1) : 0;
        pos_[v] = p;
        heap.emplace(conn_[v], p, v);
      }
      for (int i = 0; i < width; ++i) {
        int cnode = 0;
        while (!heap.empty()) {
          const auto [c, p, v] = heap.top();
          heap.pop();
          if (pos_[v] == p && conn_[v] == c) {
            cnode = v;
            break;
          }
        }
        if (cnode == 0) return kKingQueue;
        pos_[cnode] = -1;
        order.push_back(cnode);
        if (L == depth) continue;
        // Queue the nodes of the next level that cnode reaches; the unnumbered nodes of
        // this level connected to them lose one connection each.
        batch.clear();
        const std::int32_t* r = g_.row(cnode);
        for (int k = 0; k < g_.deg(cnode); ++k) {
          const int j = r[k];
          if (state_[j] != L + 1) continue;
          state_[j] = 0;
          batch.push_back(j);
          const std::int32_t* rj = g_.row(j);
          for (int m = 0; m < g_.deg(j); ++m) {
            const int a = rj[m];
            if (pos_[a] >= 0 && conn_[a] > 0) heap.emplace(--conn_[a], pos_[a], a);
          }
        }
        std::sort(batch.begin(), batch.end());
        queued.insert(queued.end(), batch.begin(), batch.end());
      }
    }
    for (int v : comp) {
      state_[v] = 0;
      done_[v] = 1;
    }
    if (order.size() - numbered0 != comp.size()) return kKingCount;
    return 0;
  }

  const Graph& g_;
  std::vector<int> mark_, done_, lvF_, lvB_, level_, state_, pos_, conn_;
  std::vector<int> total_, inc1_, inc2_;
  LevelTree fwd_, bwd_, try_;
  std::vector<int> cand_;  // the last level of the forward tree by increasing degree
  int uEnd_ = 0;           // root of bwd_ as the diameter search leaves it
  int stamp_ = 0;
};

// Profile and bandwidth of a numbering (num[v] = number of node v): the sum over the rows
// and the largest of the distances from a node back to its earliest-numbered neighbour.
void profileOf(const Graph& g, const std::vector<std::int32_t>& num, std::int64_t& profile,
               std::int32_t& band) {
  profile = 0;
  band = 0;
  for (int v = 1; v <= g.n; ++v) {
    std::int32_t lo = num[static_cast<std::size_t>(v)];
    const std::int32_t* r = g.row(v);
    for (int k = 0; k < g.deg(v); ++k) lo = std::min(lo, num[static_cast<std::size_t>(r[k])]);
    const std::int32_t d = num[static_cast<std::size_t>(v)] - lo;
    profile += d;
    band = std::max(band, d);
  }
}

}  // namespace

std::int64_t graphProfile(int n, View<std::int32_t> RSTART, View<std::int32_t> CONNEC,
                          View<std::int32_t> DEGREE, View<std::int32_t> newNumber) {
  Graph g{n, DEGREE, RSTART, CONNEC};
  std::vector<std::int32_t> num(static_cast<std::size_t>(n) + 1, 0);
  for (int i = 1; i <= n; ++i) num[static_cast<std::size_t>(i)] = newNumber(i);
  std::int64_t p = 0;
  std::int32_t b = 0;
  profileOf(g, num, p, b);
  return p + n;
}

void GPSREN(int n, View<std::int32_t> DEGREE, View<std::int32_t> RSTART, View<std::int32_t> CONNEC,
            int /*optpro*/, std::int64_t wrklen, View<std::int32_t> PERMUT,
            View<std::int32_t> /*WORK*/, std::int32_t& BANDWD, std::int64_t& PROFIL,
            std::int32_t& error, std::int64_t& space) {
  error = 0;
  space = 0;
  BANDWD = -1;
  PROFIL = -1;
  if (n <= 0) {
    BANDWD = 0;
    PROFIL = 0;
    return;
  }
  for (int i = 1; i <= n; ++i) {
    if (DEGREE(i) < 0) {
      error = kNegativeDegree;
      space = -1;
      return;
    }
  }
  for (int i = 1; i <= n; ++i) {
    if (DEGREE(i) == 0 || RSTART(i) < 1 || CONNEC(RSTART(i)) != i) {
      error = kBadRow;
      space = -1;
      return;
    }
    for (int k = 1; k < DEGREE(i); ++k) {
      const std::int32_t w = CONNEC(RSTART(i) + k);
      if (w < 1 || w > n) {
        error = kBadNeighbour;
        space = -1;
        return;
      }
    }
  }
  if (wrklen < 2 * static_cast<std::int64_t>(n)) {
    error = kWorkBelow2N;
    space = 2 * static_cast<std::int64_t>(n) - wrklen;
    return;
  }
  // Three level trees, the combined structure and the numbering take 6 n + 3 words.
  const std::int64_t need = 6 * static_cast<std::int64_t>(n) + 3;
  if (wrklen < need) {
    error = kShortWork;
    space = need - wrklen;
    return;
  }
  Graph g{n, DEGREE, RSTART, CONNEC};
  std::vector<int> order;
  {
    GpsRenumberer r(g);
    if ((error = r.run(order)) != 0) {
      space = -1;
      return;
    }
  }
  // The new numbering, its reverse and the given one: the smallest profile wins; the given
  // numbering only when it is strictly smaller than both.
  std::vector<std::int32_t> num(static_cast<std::size_t>(n) + 1, 0), rev(num), given(num);
  for (int p = 1; p <= n; ++p) {
    num[static_cast<std::size_t>(order[static_cast<std::size_t>(p - 1)])] = p;
    rev[static_cast<std::size_t>(order[static_cast<std::size_t>(p - 1)])] = n + 1 - p;
  }
  for (int i = 1; i <= n; ++i) given[static_cast<std::size_t>(i)] = PERMUT(i);
  std::int64_t pNew = 0, pRev = 0, pOld = 0;
  std::int32_t bNew = 0, bRev = 0, bOld = 0;
  profileOf(g, num, pNew, bNew);
  profileOf(g, rev, pRev, bRev);
  profileOf(g, given, pOld, bOld);
  const std::vector<std::int32_t>* result = &given;
  PROFIL = pOld;
  BANDWD = bOld;
  if (pNew <= pOld && pNew <= pRev) {
    result = &num;
    PROFIL = pNew;
    BANDWD = bNew;
  } else if (pRev <= pOld) {
    result = &rev;
    PROFIL = pRev;
    BANDWD = bRev;
  }
  for (int i = 1; i <= n; ++i) PERMUT(i) = (*result)[static_cast<std::size_t>(i)];
  space = need;
}

int PRFRED(View<double> BNDRY, View<std::int32_t> BNDLST, int NUMNP, int nelem,
           View<std::int32_t> NODORD, View<std::int32_t> CNPAIR, int NIFREC,
           View<std::int32_t> ELMCON, int renumber, std::int64_t& initialProfile,
           std::int64_t wrklen) {
  for (int i = 1; i <= NUMNP; ++i) NODORD(i) = i;
  if (renumber == 0 || NUMNP <= 0) return 0;

  // Node graph: every ordered pair of different corners of an element and of the nodes a
  // contact pair couples. The pairs are gathered, grouped by their first node and made
  // unique per node, so a node may have any number of neighbours.
  std::vector<std::pair<std::int32_t, std::int32_t>> pairs;
  pairs.reserve(static_cast<std::size_t>(std::max(nelem, 0)) * 12);
  auto add = [&](std::int32_t a, std::int32_t b) {
    if (a < 1 || a > NUMNP || b < 1 || b > NUMNP || a == b) return;
    pairs.emplace_back(a, b);
  };
  for (int e = 1; e <= nelem; ++e)
    for (int gpos = 1; gpos <= 4; ++gpos)
      for (int hpos = 1; hpos <= 4; ++hpos)
        if (gpos != hpos) add(ELMCON(4 * (e - 1) + gpos), ELMCON(4 * (e - 1) + hpos));
  for (int r = 1; r <= NIFREC; ++r) {
    View<std::int32_t> pair(CNPAIR.at(kPairWords * (r - 1) + 1), 1, kPairWords);
    if (pair(1) < 1 || pair(1) > 3) continue;
    PAIRND(pair, BNDRY, BNDLST, NUMNP);
    for (int a = 1; a <= IFVL.NPNLST; ++a)
      for (int b = 1; b <= IFVL.NPNLST; ++b)
        if (a != b) add(IFVL.PNLIST(a), IFVL.PNLIST(b));
  }
  std::vector<std::int32_t> first(static_cast<std::size_t>(NUMNP) + 2, 0);
  for (const auto& pr : pairs) ++first[static_cast<std::size_t>(pr.first) + 1];
  for (int i = 1; i <= NUMNP + 1; ++i)
    first[static_cast<std::size_t>(i)] += first[static_cast<std::size_t>(i) - 1];
  std::vector<std::int32_t> nbr(pairs.size());
  {
    std::vector<std::int32_t> fill(first.begin(), first.end() - 1);
    for (const auto& pr : pairs)
      nbr[static_cast<std::size_t>(fill[static_cast<std::size_t>(pr.first)]++)] = pr.second;
  }
  std::vector<std::pair<std::int32_t, std::int32_t>>().swap(pairs);

  // Compression: row i holds i, its higher neighbours ascending, its lower neighbours
  // descending; the degree counts i itself.
  std::vector<std::int32_t> degree(static_cast<std::size_t>(NUMNP) + 1),
      rstart(static_cast<std::size_t>(NUMNP) + 2), connec;
  connec.reserve(nbr.size() + static_cast<std::size_t>(NUMNP));
  initialProfile = NUMNP;
  for (int i = 1; i <= NUMNP; ++i) {
    const auto b = nbr.begin() + first[static_cast<std::size_t>(i)];
    auto e = nbr.begin() + first[static_cast<std::size_t>(i) + 1];
    std::sort(b, e);
    e = std::unique(b, e);
    const auto split = std::lower_bound(b, e, i);  // lower neighbours before, higher after
    rstart[static_cast<std::size_t>(i)] = static_cast<std::int32_t>(connec.size()) + 1;
    connec.push_back(i);
    connec.insert(connec.end(), split, e);
    connec.insert(connec.end(), std::make_reverse_iterator(split), std::make_reverse_iterator(b));
    degree[static_cast<std::size_t>(i)] = 1 + static_cast<std::int32_t>(e - b);
    if (split != b) initialProfile += i - *b;
  }
  rstart[static_cast<std::size_t>(NUMNP) + 1] = static_cast<std::int32_t>(connec.size()) + 1;

  const std::int64_t len = wrklen < 0 ? 7 * static_cast<std::int64_t>(NUMNP) + 3 : wrklen;
  std::vector<std::int32_t> permut(static_cast<std::size_t>(NUMNP) + 1);
  for (int i = 1; i <= NUMNP; ++i) permut[static_cast<std::size_t>(i)] = i;
  std::int32_t bandwd = 0, error = 0;
  std::int64_t profil = 0, space = 0;
  auto view = [](std::vector<std::int32_t>& v, std::size_t from) {
    return View<std::int32_t>(v.data() + from, 1, static_cast<std::int64_t>(v.size() - from));
  };
  std::vector<std::int32_t> work(1, 0);  // the renumbering keeps its work space itself
  GPSREN(NUMNP, view(degree, 1), view(rstart, 1), view(connec, 0), 1, len, view(permut, 1),
         view(work, 0), bandwd, profil, error, space);
  if (error != 0) {
    writeFmt(IOUT,
             "1000(/,'ERROR CODE: ',I10,/, 'ERROR',     ' OCCURS DURING PROFILE REDUCTION, NODES "
             "ARE NOT RENUMBERED')",
             {error});
    return error;
  }
  for (int i = 1; i <= NUMNP; ++i) NODORD(permut[static_cast<std::size_t>(i)]) = i;
  return 0;
}

}  // namespace kal
