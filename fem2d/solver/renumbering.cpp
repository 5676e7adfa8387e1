#include "fem2d/solver/renumbering.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "fem2d/common/blocks.h"
#include "fem2d/solver/blocks.h"
#include "fem2d/solver/equation_numbering.h"
#include "lib2d/format.h"

namespace kal {

namespace {

constexpr int kPairWords = 7;

// The graph in the renumbering's input form, read through plain 1-based accessors.
struct Graph {
  int n;
  View<std::int32_t> degree, rstart, connec;
  int count(int v) const { return degree(v) - 1; }
  std::int32_t nb(int v, int k) const { return connec(rstart(v) + k); }  // k = 1..count
};

// A rooted level structure of one component: the nodes level by level.
struct Levels {
  std::vector<int> nodes;       // level after level
  std::vector<int> start;       // level l occupies nodes[start[l] .. start[l + 1])
  int depth() const { return static_cast<int>(start.size()) - 1; }
  int width() const {
    int w = 0;
    for (int l = 0; l < depth(); ++l) w = std::max(w, start[l + 1] - start[l]);
    return w;
  }
};

class Renumberer {
 public:
  explicit Renumberer(const Graph& g)
      : g_(g), mark_(g.n + 1, 0), level_(g.n + 1, -1), status_(g.n + 1, 0), entry_(g.n + 1, 0) {}

  // Breadth-first level structure rooted at `root`.
  Levels levels(int root) {
    ++stamp_;
    Levels L;
    L.nodes.push_back(root);
    mark_[root] = stamp_;
    L.start.push_back(0);
    std::size_t head = 0;
    while (head < L.nodes.size()) {
      const std::size_t end = L.nodes.size();
      L.start.push_back(static_cast<int>(end));
      for (; head < end; ++head) {
        const int v = L.nodes[head];
        for (int k = 1; k <= g_.count(v); ++k) {
          const int w = g_.nb(v, k);
          if (mark_[w] != stamp_) {
            mark_[w] = stamp_;
            L.nodes.push_back(w);
          }
        }
      }
    }
    // The loop appends one empty trailing level start; the last start equals the size.
    if (L.start.size() >= 2 && L.start[L.start.size() - 2] == static_cast<int>(L.nodes.size()))
      L.start.pop_back();
    return L;
  }

  // The two ends of a pseudo-diameter of the component of `seed` (Gibbs, Poole and
  // Stockmeyer): start at a node of least degree and move to a last-level node whose own
  // level structure is deeper until none is; the other end is the last-level node of
  // least width among those tried.
  void diameter(const std::vector<int>& comp, int& v, int& u) {
    v = comp[0];
    for (int w : comp)
      if (g_.count(w) < g_.count(v) || (g_.count(w) == g_.count(v) && w < v)) v = w;
    for (;;) {
      Levels Lv = levels(v);
      const int last = Lv.depth() - 1;
      std::vector<int> cand(Lv.nodes.begin() + Lv.start[last], Lv.nodes.begin() + Lv.start[last + 1]);
      std::sort(cand.begin(), cand.end(), [&](int a, int b) {
        return g_.count(a) != g_.count(b) ? g_.count(a) < g_.count(b) : a < b;
      });
      // One candidate per degree.
      std::vector<int> shrunk;
      for (int c : cand)
        if (shrunk.empty() || g_.count(shrunk.back()) != g_.count(c)) shrunk.push_back(c);
      bool deeper = false;
      int bestWidth = -1;
      u = cand.front();
      for (int c : shrunk) {
        Levels Lc = levels(c);
        if (Lc.depth() > Lv.depth()) {
          v = c;
          deeper = true;
          break;
        }
        if (bestWidth < 0 || Lc.width() < bestWidth) {
          bestWidth = Lc.width();
          u = c;
        }
      }
      if (!deeper) return;
    }
  }

  // Gibbs-King numbering from `root`: level by level of the level structure rooted there;
  // within a level the next node is the front node of that level whose numbering brings
  // the fewest new nodes into the front (earliest in the front on a tie).
  std::vector<int> kingOrder(int root) {
    Levels L = levels(root);
    for (int l = 0; l < L.depth(); ++l)
      for (int i = L.start[l]; i < L.start[l + 1]; ++i) {
        level_[L.nodes[i]] = l;
        status_[L.nodes[i]] = 0;
      }
    std::vector<int> order;
    order.reserve(L.nodes.size());
    std::vector<std::vector<int>> front(L.depth());
    int clock = 0;
    for (int l = 0; l < L.depth(); ++l) {
      int left = L.start[l + 1] - L.start[l];
      while (left > 0) {
        int best = 0, bestInc = 0;
        std::vector<int>& fr = front[l];
        std::size_t keep = 0;
        for (std::size_t i = 0; i < fr.size(); ++i) {
          const int c = fr[i];
          if (status_[c] != 1) continue;
          fr[keep++] = c;
          int inc = 0;
          for (int k = 1; k <= g_.count(c); ++k) inc += status_[g_.nb(c, k)] == 0;
          if (best == 0 || inc < bestInc || (inc == bestInc && entry_[c] < entry_[best])) {
            best = c;
            bestInc = inc;
          }
        }
        fr.resize(keep);
        if (best == 0) {
          // Nothing of this level touches the numbered nodes: its least-degree node.
          for (int i = L.start[l]; i < L.start[l + 1]; ++i) {
            const int c = L.nodes[i];
            if (status_[c] == 2) continue;
            if (best == 0 || g_.count(c) < g_.count(best)) best = c;
          }
        }
        status_[best] = 2;
        order.push_back(best);
        --left;
        for (int k = 1; k <= g_.count(best); ++k) {
          const int w = g_.nb(best, k);
          if (status_[w] != 0) continue;
          status_[w] = 1;
          entry_[w] = ++clock;
          front[level_[w]].push_back(w);
        }
      }
    }
    return order;
  }

  // Cuthill-McKee order from `root`: breadth first, the unnumbered neighbours of each node
  // taken by increasing degree.
  std::vector<int> cuthillMcKee(int root) {
    ++stamp_;
    std::vector<int> order{root};
    mark_[root] = stamp_;
    std::vector<int> nb;
    for (std::size_t h = 0; h < order.size(); ++h) {
      nb.clear();
      const int v = order[h];
      for (int k = 1; k <= g_.count(v); ++k) {
        const int w = g_.nb(v, k);
        if (mark_[w] != stamp_) {
          mark_[w] = stamp_;
          nb.push_back(w);
        }
      }
      std::sort(nb.begin(), nb.end(), [&](int a, int b) {
        return g_.count(a) != g_.count(b) ? g_.count(a) < g_.count(b) : a < b;
      });
      order.insert(order.end(), nb.begin(), nb.end());
    }
    return order;
  }

  // Profile of a component numbered in `order` (positions 1..size).
  std::int64_t orderProfile(const std::vector<int>& order) {
    ++stamp_;
    for (std::size_t i = 0; i < order.size(); ++i) {
      mark_[order[i]] = stamp_;
      level_[order[i]] = static_cast<int>(i) + 1;  // reused as the position
    }
    std::int64_t p = static_cast<std::int64_t>(order.size());
    for (int v : order) {
      int lo = level_[v];
      for (int k = 1; k <= g_.count(v); ++k) lo = std::min(lo, level_[g_.nb(v, k)]);
      p += level_[v] - lo;
    }
    return p;
  }

  std::vector<int> component(int seed) {
    ++stamp_;
    std::vector<int> comp{seed};
    mark_[seed] = stamp_;
    for (std::size_t h = 0; h < comp.size(); ++h)
      for (int k = 1; k <= g_.count(comp[h]); ++k) {
        const int w = g_.nb(comp[h], k);
        if (mark_[w] != stamp_) {
          mark_[w] = stamp_;
          comp.push_back(w);
        }
      }
    return comp;
  }

 private:
  const Graph& g_;
  std::vector<int> mark_, level_, status_, entry_;
  int stamp_ = 0;
};

std::int64_t numberingProfile(const Graph& g, const std::vector<std::int32_t>& num) {
  std::int64_t p = g.n;
  for (int v = 1; v <= g.n; ++v) {
    std::int32_t lo = num[v];
    for (int k = 1; k <= g.count(v); ++k) lo = std::min(lo, num[g.nb(v, k)]);
    p += num[v] - lo;
  }
  return p;
}

}  // namespace

std::int64_t graphProfile(int n, View<std::int32_t> RSTART, View<std::int32_t> CONNEC,
                          View<std::int32_t> DEGREE, View<std::int32_t> newNumber) {
  Graph g{n, DEGREE, RSTART, CONNEC};
  std::vector<std::int32_t> num(n + 1, 0);
  for (int i = 1; i <= n; ++i) num[i] = newNumber(i);
  return numberingProfile(g, num);
}

void GPSREN(int n, View<std::int32_t> DEGREE, View<std::int32_t> RSTART, View<std::int32_t> CONNEC,
            int /*optpro*/, std::int64_t wrklen, View<std::int32_t> PERMUT, View<std::int32_t> /*WORK*/,
            std::int32_t& BANDWD, std::int64_t& PROFIL, std::int32_t& error, std::int64_t& space) {
  error = 0;
  space = 0;
  BANDWD = 0;
  PROFIL = 0;
  if (n <= 0) return;
  for (int i = 1; i <= n; ++i) {
    if (DEGREE(i) < 0) {
      error = 1;
      return;
    }
    if (DEGREE(i) == 0 || CONNEC(RSTART(i)) != i) {
      error = 2;
      return;
    }
    for (int k = 1; k < DEGREE(i); ++k) {
      const std::int32_t w = CONNEC(RSTART(i) + k);
      if (w < 1 || w > n || w == i) {
        error = 3;
        return;
      }
    }
  }
  if (wrklen < 2 * static_cast<std::int64_t>(n)) {
    error = 10;
    return;
  }
  // Level structures, the front lists and the candidate numberings take 6 n + 3 words.
  const std::int64_t need = 6 * static_cast<std::int64_t>(n) + 3;
  if (wrklen < need) {
    error = 101;
    space = need - wrklen;
    return;
  }
  Graph g{n, DEGREE, RSTART, CONNEC};
  Renumberer r(g);
  std::vector<std::int32_t> num(n + 1, 0);
  std::vector<char> seen(n + 1, 0);
  int next = 0;
  for (int s = 1; s <= n; ++s) {
    if (seen[s]) continue;
    std::vector<int> comp = r.component(s);
    for (int v : comp) seen[v] = 1;
    std::vector<int> best;
    if (comp.size() == 1) {
      best = comp;
    } else {
      int v = 0, u = 0;
      r.diameter(comp, v, u);
      std::int64_t bestProfile = -1;
      // The Gibbs-King numbering from either end of the pseudo-diameter and, as a
      // fall-back for meshes where the level-wise numbering is poor, the Cuthill-McKee
      // numbering; each also reversed. The smallest profile wins.
      for (int root : {v, u}) {
        for (int kind = 0; kind < 2; ++kind) {
          std::vector<int> order = kind == 0 ? r.kingOrder(root) : r.cuthillMcKee(root);
          for (int pass = 0; pass < 2; ++pass) {
            const std::int64_t p = r.orderProfile(order);
            if (bestProfile < 0 || p < bestProfile) {
              bestProfile = p;
              best = order;
            }
            std::reverse(order.begin(), order.end());
          }
        }
      }
    }
    for (int v : best) num[v] = ++next;
  }
  std::vector<std::int32_t> given(n + 1, 0);
  for (int i = 1; i <= n; ++i) given[i] = PERMUT(i);
  const std::int64_t pNew = numberingProfile(g, num);
  const std::int64_t pGiven = numberingProfile(g, given);
  const std::vector<std::int32_t>& result = pNew < pGiven ? num : given;
  for (int i = 1; i <= n; ++i) PERMUT(i) = result[i];
  PROFIL = std::min(pNew, pGiven);
  for (int v = 1; v <= n; ++v)
    for (int k = 1; k <= g.count(v); ++k)
      BANDWD = std::max<std::int32_t>(BANDWD, std::abs(result[v] - result[g.nb(v, k)]));
}

void PRFRED(View<double> BNDRY, View<std::int32_t> BNDLST, int NUMNP, int nelem,
            View<std::int32_t> NODORD, View<std::int32_t> CNPAIR, int NIFREC,
            View<std::int32_t> ELMCON, int renumber, std::int64_t& initialProfile,
            std::int64_t wrklen) {
  for (int i = 1; i <= NUMNP; ++i) NODORD(i) = i;
  if (renumber == 0 || NUMNP <= 0) return;

  // Neighbour lists (they grow with the node's degree, so a dense graph never overflows).
  std::vector<std::vector<std::int32_t>> adj(static_cast<std::size_t>(NUMNP) + 1);
  auto add = [&](std::int32_t a, std::int32_t b) {
    if (a < 1 || a > NUMNP || b < 1 || b > NUMNP || a == b) return;
    std::vector<std::int32_t>& l = adj[static_cast<std::size_t>(a)];
    if (std::find(l.begin(), l.end(), b) == l.end()) l.push_back(b);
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

  // Compression into the renumbering's input form.
  std::vector<std::int32_t> degree(NUMNP + 1), rstart(NUMNP + 2), connec;
  connec.reserve(static_cast<std::size_t>(NUMNP) * 9);
  initialProfile = NUMNP;
  for (int i = 1; i <= NUMNP; ++i) {
    std::vector<std::int32_t> up, lo;
    for (std::int32_t w : adj[static_cast<std::size_t>(i)]) (w > i ? up : lo).push_back(w);
    std::sort(up.begin(), up.end());
    std::sort(lo.begin(), lo.end(), std::greater<std::int32_t>());
    rstart[i] = static_cast<std::int32_t>(connec.size()) + 1;
    connec.push_back(i);
    connec.insert(connec.end(), up.begin(), up.end());
    connec.insert(connec.end(), lo.begin(), lo.end());
    degree[i] = 1 + static_cast<std::int32_t>(up.size() + lo.size());
    if (!lo.empty()) initialProfile += i - lo.back();
  }
  rstart[NUMNP + 1] = static_cast<std::int32_t>(connec.size()) + 1;

  const std::int64_t len = wrklen < 0 ? 7 * static_cast<std::int64_t>(NUMNP) + 3 : wrklen;
  std::vector<std::int32_t> permut(NUMNP + 1), work(static_cast<std::size_t>(std::max<std::int64_t>(len, 1)));
  for (int i = 1; i <= NUMNP; ++i) permut[i] = i;
  std::int32_t bandwd = 0, error = 0;
  std::int64_t profil = 0, space = 0;
  auto view = [](std::vector<std::int32_t>& v, std::size_t from) {
    return View<std::int32_t>(v.data() + from, 1, static_cast<std::int64_t>(v.size() - from));
  };
  GPSREN(NUMNP, view(degree, 1), view(rstart, 1), view(connec, 0), 1, len, view(permut, 1),
         view(work, 0), bandwd, profil, error, space);
  if (error != 0) {
    writeFmt(IOUT,
             "1000(/,'ERROR CODE: ',I10,/, 'ERROR',     ' OCCURS DURING PROFILE REDUCTION, NODES "
             "ARE NOT RENUMBERED')",
             {error});
    return;
  }
  for (int i = 1; i <= NUMNP; ++i) NODORD(permut[i]) = i;
}

}  // namespace kal
