// Profile reduction: valid permutations, the error path, profiles against the natural order
// and a reverse Cuthill-McKee reference, and unchanged solutions with renumbering on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "fem2d/common/object_table.h"
#include "fem2d/common/solver_blocks.h"
#include "fem2d/common/view.h"
#include "fem2d/element/object_table.h"
#include "fem2d/solver/equation_numbering.h"
#include "fem2d/solver/renumbering.h"
#include "fem2d/solver/skyline.h"
#include "lib2d/units.h"

namespace kal {
namespace {

using IVec = std::vector<std::int32_t>;
// Checks the node renumbering against an independent picture of the same mesh. Mesh builders
// supply element corners, adjacency turns them into a node graph, and profileOf measures an order
// on that graph, with reverse Cuthill-McKee as the yardstick. The fixture's renumber wraps PRFRED,
// keeps the profile it reports in initial and collects messages in listing. One test feeds GPSREN
// hand-made graph rows, and the last carries the order through EQNUMB, COLHGT, SKYASU and SKYSOL
// to a solution. Node numbers count from 1 throughout, which is why tables indexed by node have an
// unused entry 0.
View<std::int32_t> vw(IVec& v) {
  return View<std::int32_t>(v.data(), 1, static_cast<std::int64_t>(v.size()));
}
View<double> vw(std::vector<double>& v) {
  return View<double>(v.data(), 1, static_cast<std::int64_t>(v.size()));
}

struct Mesh {
  int nnode = 0;
  IVec elmcon;  // four nodes per element
  int nelem() const { return static_cast<int>(elmcon.size() / 4); }
};

// A grid of nx x ny elements with the cells for which `keep` is true; node numbers row by row,
// unused nodes removed.
Mesh gridMesh(int nx, int ny, const std::function<bool(int, int)>& keep) {
  // Three passes: mark the corners of kept cells with -1, number the marked nodes, then write the
  // elements. Numbering must be finished first so that it follows the rows of the grid and not the
  // order of the elements.
  std::vector<int> id((nx + 1) * (ny + 1), 0);
  Mesh m;
  // Returns a reference, so that the same lambda both marks and reads a node's entry.
  auto node = [&](int i, int j) -> int& { return id[j * (nx + 1) + i]; };
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i)
      if (keep(i, j))
        for (auto [a, b] : {std::pair{i, j}, {i + 1, j}, {i + 1, j + 1}, {i, j + 1}})
          node(a, b) = -1;
  // Nodes still at 0 belong to no kept cell and get no number. A single cell gives nodes 1 to 4
  // and the corners 1, 2, 4, 3.
  for (int j = 0; j <= ny; ++j)
    for (int i = 0; i <= nx; ++i)
      if (node(i, j) == -1) node(i, j) = ++m.nnode;
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i)
      if (keep(i, j))
        for (auto [a, b] : {std::pair{i, j}, {i + 1, j}, {i + 1, j + 1}, {i, j + 1}})
          m.elmcon.push_back(node(a, b));
  return m;
}

// A ring of nr x nt elements (closed in the angular direction), numbered ring by ring.
Mesh ringMesh(int nr, int nt) {
  Mesh m;
  m.nnode = (nr + 1) * nt;
  // The remainder closes the ring: with nt = 60 the last element of the first ring has the corners
  // 60, 1, 61, 120. No extra column of nodes is needed, hence (nr + 1) * nt nodes.
  auto node = [&](int r, int t) { return r * nt + (t % nt) + 1; };
  for (int r = 0; r < nr; ++r)
    for (int t = 0; t < nt; ++t)
      m.elmcon.insert(m.elmcon.end(),
                      {node(r, t), node(r, t + 1), node(r + 1, t + 1), node(r + 1, t)});
  return m;
}

std::vector<std::vector<int>> adjacency(const Mesh& m) {
  std::vector<std::vector<int>> adj(m.nnode + 1);
  for (int e = 0; e < m.nelem(); ++e)
    for (int g = 0; g < 4; ++g)
      for (int h = 0; h < 4; ++h) {
        const int a = m.elmcon[4 * e + g], b = m.elmcon[4 * e + h];
        // The four nodes of an element are mutual neighbours, diagonals included, as in the
        // assembled matrix. Neighbours shared through two elements are entered once, so list
        // lengths can serve as degrees.
        if (a != b && std::find(adj[a].begin(), adj[a].end(), b) == adj[a].end())
          adj[a].push_back(b);
      }
  return adj;
}

// Profile of the order `ord` (ord[i] = node at position i + 1).
std::int64_t profileOf(const std::vector<std::vector<int>>& adj, const std::vector<int>& ord) {
  std::vector<int> pos(adj.size());
  for (std::size_t i = 0; i < ord.size(); ++i) pos[ord[i]] = static_cast<int>(i) + 1;
  // Starting from the number of nodes counts one diagonal entry per row. One four-node element in
  // any order gives 4 + 0 + 1 + 2 + 3 = 10.
  std::int64_t p = static_cast<std::int64_t>(ord.size());
  for (std::size_t v = 1; v < adj.size(); ++v) {
    int lo = pos[v];
    // Only neighbours placed before v lengthen its row; later ones are counted in their own rows.
    for (int w : adj[v]) lo = std::min(lo, pos[w]);
    p += pos[v] - lo;
  }
  return p;
}

// Reverse Cuthill-McKee from a pseudo-peripheral node (George and Liu), per component.
std::vector<int> reverseCuthillMcKee(const std::vector<std::vector<int>>& adj) {
  const int n = static_cast<int>(adj.size()) - 1;
  std::vector<int> order, seen(n + 1, 0);
  auto bfs = [&](int root, std::vector<int>& lev) {
    // Levels are reset on each call, so nodes of other components stay at -1. The returned
    // visiting order ends with a node of the deepest level.
    std::fill(lev.begin(), lev.end(), -1);
    std::vector<int> q{root};
    lev[root] = 0;
    for (std::size_t h = 0; h < q.size(); ++h)
      for (int w : adj[q[h]])
        if (lev[w] < 0) lev[w] = lev[q[h]] + 1, q.push_back(w);
    return q;
  };
  std::vector<int> lev(n + 1);
  for (int s = 1; s <= n; ++s) {
    if (seen[s]) continue;
    int root = s, ecc = -1;
    // Moves the root to a node of least degree on the deepest level until the depth stops growing.
    // On the path 1-2-3 from node 2 the depth is 1, from node 3 it is 2, from node 1 again 2, and
    // the search ends there. The depth must rise on each round, so the loop terminates, also for
    // an isolated node.
    for (;;) {
      std::vector<int> q = bfs(root, lev);
      const int e = lev[q.back()];
      if (e <= ecc) break;
      ecc = e;
      int best = q.back();
      for (int v : q)
        if (lev[v] == e && adj[v].size() < adj[best].size()) best = v;
      root = best;
    }
    std::vector<int> cm{root};
    seen[root] = 1;
    // cm grows while it is read, so it is walked by index; the insert may invalidate iterators.
    for (std::size_t h = 0; h < cm.size(); ++h) {
      std::vector<int> nb;
      // Nodes are marked as soon as they are collected, otherwise two parents could both enter the
      // same node.
      for (int w : adj[cm[h]])
        if (!seen[w]) nb.push_back(w), seen[w] = 1;
      std::sort(nb.begin(), nb.end(), [&](int a, int b) { return adj[a].size() < adj[b].size(); });
      cm.insert(cm.end(), nb.begin(), nb.end());
    }
    // Each component is reversed on its own and stays in one contiguous block of the order.
    order.insert(order.end(), cm.rbegin(), cm.rend());
  }
  return order;
}

struct RenumberTest : ::testing::Test {
  void SetUp() override {
    setListingSink(&listing);
    IFVL = {};
  }
  void TearDown() override { setListingSink(nullptr); }
  // Runs PRFRED on a mesh; returns NODORD.
  std::vector<int> renumber(Mesh& m, int sw = 1, std::int64_t wrklen = -1) {
    // The -1 fill makes an entry that PRFRED leaves unwritten fail the permutation check. The zero
    // pair record goes with a pair count of 0, so the graph comes from the elements alone.
    IVec nodord(m.nnode, -1), cnpair(7, 0), bndlst(1, 0);
    std::vector<double> bndry(50, 0.0);
    // Marker by which a test can tell that no initial profile was reported.
    initial = -1;
    PRFRED(View<double>(bndry.data(), 50, 50), vw(bndlst), m.nnode, m.nelem(), vw(nodord),
           vw(cnpair), 0, vw(m.elmcon), sw, initial, wrklen);
    return std::vector<int>(nodord.begin(), nodord.end());
  }
  // Takes its argument by value, since sorting must not disturb the caller's order.
  static bool isPermutation(std::vector<int> v) {
    std::sort(v.begin(), v.end());
    for (std::size_t i = 0; i < v.size(); ++i)
      if (v[i] != static_cast<int>(i) + 1) return false;
    return true;
  }
  std::string listing;
  std::int64_t initial = 0;
};

TEST_F(RenumberTest, SwitchOffGivesIdentityAndBuildsNothing) {
  Mesh m = gridMesh(3, 3, [](int, int) { return true; });
  std::vector<int> ord = renumber(m, 0);
  std::vector<int> id(m.nnode);
  std::iota(id.begin(), id.end(), 1);
  EXPECT_EQ(ord, id);
  EXPECT_EQ(initial, -1);  // not set
}

TEST_F(RenumberTest, IsolatedNodeAndManyNeighbours) {
  // A fan of 12 quads around node 1 (node 1 has 24 neighbours), then an isolated node.
  Mesh m;
  const int k = 12;
  m.nnode = 1 + 2 * k + 1;
  for (int i = 0; i < k; ++i) {
    // Node 1 is the hub and nodes 2 to 25 form the rim. For the last quad, i = 11, a and b are 24
    // and 25, and the remainder takes c back to 2, which closes the fan. Node 26 appears in no
    // element.
    const int a = 2 + 2 * i, b = 3 + 2 * i, c = 2 + (2 * i + 2) % (2 * k);
    m.elmcon.insert(m.elmcon.end(), {1, a, b, c});
  }
  std::vector<int> ord = renumber(m);
  EXPECT_TRUE(isPermutation(ord));
  EXPECT_EQ(listing, "");
  // The profile of the result is no larger than the given one.
  const auto adj = adjacency(m);
  std::vector<int> id(m.nnode);
  std::iota(id.begin(), id.end(), 1);
  // The reported profile uses the same count as profileOf, diagonal included, so the two can be
  // compared exactly.
  EXPECT_EQ(initial, profileOf(adj, id));
  EXPECT_LE(profileOf(adj, ord), initial);
}

TEST_F(RenumberTest, TooSmallWorkSpaceKeepsIdentity) {
  Mesh m = gridMesh(4, 4, [](int, int) { return true; });
  // The mesh has 25 nodes: a work length of 51 ends with code 101, and the length of 25 further
  // down with code 10. In both cases the identity order must be returned, not a half-finished one.
  std::vector<int> ord = renumber(m, 1, 2 * m.nnode + 1);
  std::vector<int> id(m.nnode);
  std::iota(id.begin(), id.end(), 1);
  EXPECT_EQ(ord, id);
  EXPECT_EQ(listing,
            "\nERROR CODE:        101\nERROR OCCURS DURING PROFILE REDUCTION, NODES ARE NOT "
            "RENUMBERED\n");
  listing.clear();
  ord = renumber(m, 1, m.nnode);
  EXPECT_EQ(ord, id);
  EXPECT_NE(listing.find("ERROR CODE:         10"), std::string::npos);
}

TEST_F(RenumberTest, ContactPairsOfTypesOneToThreeJoinTheGraph) {
  // Two one-element blocks (nodes 1-4, 5-8); a pair couples node 3 with the segment 5-6.
  // Without the pair the given profile is 8 + 6 + 6; the pair adds 5 -> 3 and 6 -> 3.
  IVec elmcon{1, 2, 3, 4, 5, 6, 7, 8}, bndlst{3, 4, 5, 6}, nodord(8);
  std::vector<double> bndry(2 * 50, 0.0);
  // Words 3 and 4 of each 50-word boundary record are the node count and the first position in
  // bndlst: two nodes from position 1 (3, 4) and two from position 3 (5, 6).
  bndry[2] = 2.0, bndry[3] = 1.0;
  bndry[50 + 2] = 2.0, bndry[50 + 3] = 3.0;
  // With type 1 the rows of nodes 5 and 6 reach back to 3 instead of 5, two more entries each, so
  // 20 becomes 24. Types 4 and -1 add no coupling and leave 20.
  for (auto [type, expected] : {std::pair{1, 24}, {4, 20}, {-1, 20}}) {
    IVec cnpair{type, 1, 2, 1, 1, 2, 0};
    PRFRED(View<double>(bndry.data(), 50, 100), vw(bndlst), 8, 2, vw(nodord), vw(cnpair), 1,
           vw(elmcon), 1, initial);
    EXPECT_EQ(initial, expected) << "type " << type;
    EXPECT_TRUE(isPermutation(std::vector<int>(nodord.begin(), nodord.end())));
  }
  EXPECT_EQ(listing, "");
}

TEST_F(RenumberTest, MalformedGraphIsRefusedAndTheNumberingKept) {
  // Rows of the path 1-2-3 in the renumbering's input form, then one fault per case.
  struct Case {
    const char* what;
    // Each row begins with its own node, and the degree counts it: node 2 has the row 2, 3, 1 from
    // position 3 and degree 3. The second fault turns this row into 3, 2, 1, and the third into 2,
    // 3, 4, where 4 exceeds the three nodes.
    IVec degree, rstart, connec;
    std::int32_t error;
  };
  const Case cases[] = {
      {"valid", {2, 3, 2}, {1, 3, 6}, {1, 2, 2, 3, 1, 3, 2}, 0},
      {"negative degree", {2, -3, 2}, {1, 3, 6}, {1, 2, 2, 3, 1, 3, 2}, 1},
      {"row without its node", {2, 3, 2}, {1, 3, 6}, {1, 2, 3, 2, 1, 3, 2}, 2},
      {"neighbour outside", {2, 3, 2}, {1, 3, 6}, {1, 2, 2, 3, 4, 3, 2}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // permut starts as 3, 1, 2, which is neither of the two right answers for the path. An
    // untouched array can therefore be told from a result in both directions.
    IVec degree = c.degree, rstart = c.rstart, connec = c.connec, permut{3, 1, 2}, work(30);
    std::int32_t band = 0, error = -1;
    std::int64_t profile = 0, space = 0;
    GPSREN(3, vw(degree), vw(rstart), vw(connec), 1, 30, vw(permut), vw(work), band, profile, error,
           space);
    EXPECT_EQ(error, c.error);
    if (c.error != 0) {
      EXPECT_EQ(permut, (IVec{3, 1, 2}));
    } else {
      // The path numbered end to end: profile 2, bandwidth 1.
      EXPECT_TRUE(permut == (IVec{1, 2, 3}) || permut == (IVec{3, 2, 1}));
      // This profile leaves out the diagonal; profileOf would give 5 for the same path.
      EXPECT_EQ(profile, 2);
      EXPECT_EQ(band, 1);
    }
  }
}

// Level structures rooted at one node are square shells on this grid (1.29 x the natural
// profile); the combined structure of both diameter ends has to come back to rows or columns.
TEST_F(RenumberTest, ScrambledGridComesBackToNaturalProfile) {
  Mesh m = gridMesh(100, 100, [](int, int) { return true; });
  const auto natAdj = adjacency(m);
  std::vector<int> id(m.nnode);
  std::iota(id.begin(), id.end(), 1);
  // Within the grid a node reaches back 102 positions, to its lower left neighbour, because a row
  // has 101 nodes.
  const std::int64_t natural = profileOf(natAdj, id);
  std::vector<int> perm(m.nnode + 1);
  std::iota(perm.begin(), perm.end(), 0);
  std::mt19937 rng(5);
  // Entry 0 is left out of the shuffle, so perm maps 1..nnode onto itself. The fixed seed makes a
  // run repeatable with the same standard library.
  std::shuffle(perm.begin() + 1, perm.end(), rng);
  for (auto& v : m.elmcon) v = perm[v];
  // The graph has to be rebuilt from the relabelled corners, because ord refers to the scrambled
  // node numbers.
  const auto adj = adjacency(m);
  std::vector<int> ord = renumber(m);
  ASSERT_TRUE(isPermutation(ord));
  const std::int64_t p = profileOf(adj, ord);
  EXPECT_GT(initial, 20 * natural);  // the scrambled order is far worse
  // Multiplying first keeps the five percent margin; 105 / 100 on its own would be 1 in integers.
  EXPECT_LE(p, natural * 105 / 100) << "natural " << natural;
}

TEST_F(RenumberTest, NoLargerThanReverseCuthillMcKee) {
  struct Case {
    const char* name;
    Mesh mesh;
  };
  std::vector<Case> cases;
  cases.push_back({"grid", gridMesh(30, 20, [](int, int) { return true; })});
  cases.push_back({"ring", ringMesh(4, 60)});
  cases.push_back({"L-shape", gridMesh(30, 30, [](int i, int j) { return i < 10 || j < 10; })});
  cases.push_back({"hole", gridMesh(30, 30, [](int i, int j) {
                     return !(i >= 10 && i < 20 && j >= 8 && j < 22);
                   })});
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Scramble so that the given order is no help.
    std::vector<int> perm(c.mesh.nnode + 1);
    std::iota(perm.begin(), perm.end(), 0);
    std::mt19937 rng(9);
    std::shuffle(perm.begin() + 1, perm.end(), rng);
    for (auto& v : c.mesh.elmcon) v = perm[v];
    const auto adj = adjacency(c.mesh);
    std::vector<int> ord = renumber(c.mesh);
    ASSERT_TRUE(isPermutation(ord));
    // Both orders are measured on the same scrambled graph, so the bound compares the methods and
    // not the numberings.
    EXPECT_LE(profileOf(adj, ord), profileOf(adj, reverseCuthillMcKee(adj)));
  }
}

// A symmetric positive definite system of two unknowns per node assembled element by
// element through the numbering, solved with and without renumbering.
TEST_F(RenumberTest, SolutionDoesNotDependOnTheOrder) {
  // The missing cell removes no node, since its corners belong to neighbouring cells too. The
  // system has 9 * 6 = 54 nodes and 108 unknowns.
  Mesh m = gridMesh(8, 5, [](int i, int j) { return !(i == 3 && j == 2); });
  std::vector<int> perm(m.nnode + 1);
  std::iota(perm.begin(), perm.end(), 0);
  std::mt19937 rng(3);
  std::shuffle(perm.begin() + 1, perm.end(), rng);
  for (auto& v : m.elmcon) v = perm[v];
  std::vector<double> solution[2];
  for (int sw = 0; sw <= 1; ++sw) {
    std::vector<int> ord = renumber(m, sw);
    IVec nodord(ord.begin(), ord.end());
    IVec objtbl(kObjRowLength, 0);
    objWord(vw(objtbl), 1, kObjState) = 1;
    objWord(vw(objtbl), 1, kObjType) = kPlastic;
    objWord(vw(objtbl), 1, kObjFirstNode) = 1;
    objWord(vw(objtbl), 1, kObjLastNode) = m.nnode;
    // Codes of zero leave each component free, which is what makes the equation count 2 * nnode
    // below.
    IVec eqn(2 * m.nnode), codes(2 * m.nnode, 0), none(1, 0), diag(2 * m.nnode + 1);
    std::vector<double> bndry(50, 0.0);
    CNEQ = {};
    EQNUMB(vw(nodord), vw(eqn), vw(none), vw(codes), vw(none), View<double>(bndry.data(), 50, 50),
           2, m.nnode, m.nnode, vw(objtbl), vw(none), vw(none), 1, 1);
    // Needs the equation numbers from EQNUMB, and has to come before the matrix is allocated with
    // PRFLEN.
    COLHGT(vw(codes), View<double>(bndry.data(), 50, 50), vw(none), vw(m.elmcon), m.nelem(),
           vw(eqn), vw(diag), vw(none), m.nnode, 0, 2);
    const int neq = CNEQ.NEQ();
    ASSERT_EQ(neq, 2 * m.nnode);
    std::vector<double> a(CNEQ.PRFLEN(), 0.0), f(neq, 0.0);
    for (int e = 0; e < m.nelem(); ++e) {
      // lm gives the equation of each of the element's eight components. It is the only place
      // where the node order enters the assembly.
      IVec lm(8);
      for (int c = 0; c < 4; ++c)
        for (int j = 0; j < 2; ++j) lm[2 * c + j] = eqn[2 * (m.elmcon[4 * e + c] - 1) + j];
      std::vector<double> ek(64), fe(8);
      // Element values depend on e, r and c but not on equation numbers, so both runs describe the
      // same system. The matrix is symmetric because it uses r + c, and positive definite because
      // each diagonal is at least 3.7 while the other seven entries of a row add up to at most 2.1
      // in size.
      for (int r = 0; r < 8; ++r) {
        fe[r] = std::sin(1.0 + e + r);
        for (int c = 0; c < 8; ++c)
          ek[r + 8 * c] = (r == c ? 4.0 : 0.0) - ((r + c) % 3 == 0 ? 0.3 : 0.1);
      }
      SKYASU(vw(a), vw(a), vw(f), vw(ek), vw(fe), vw(diag), vw(lm), 8, 0, 0);
    }
    SKYSOL(vw(a), vw(f), vw(diag), neq, 0);
    solution[sw].resize(2 * m.nnode);
    // SKYSOL leaves the solution in f by equation number. Going back through eqn sorts it by node
    // and component, without which the two runs could not be compared entry by entry.
    for (int s = 0; s < 2 * m.nnode; ++s) solution[sw][s] = f[eqn[s] - 1];
  }
  // The margin is absolute near zero and relative for large values, since a different elimination
  // order changes the rounding.
  for (int s = 0; s < 2 * m.nnode; ++s)
    EXPECT_NEAR(solution[1][s], solution[0][s], 1e-10 * (1 + std::fabs(solution[0][s])));
}

}  // namespace
}  // namespace kal
