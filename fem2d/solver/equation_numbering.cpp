/*
 * Turns nodes into equations and equations into skyline storage for a finite element system.
 * EQNUMB must run first: it gives each active slot a running number, mesh slots in node order and
 * then die reference slots, with 0 meaning no equation. COLHGT then walks elements, contact pairs
 * and dies, notes how far each column reaches above its diagonal, and sums the heights into
 * addresses, while feeding the couplings to a recorder for the sparse solvers. PAIRND supplies the
 * nodes of a contact pair through the shared IFVL block, with MSTRUN collecting a master run.
 */
#include "fem2d/solver/equation_numbering.h"

#include "fem2d/common/die_words.h"
#include "fem2d/solver/sparse_input.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "fem2d/common/object_table.h"
#include "fem2d/common/solver_blocks.h"
#include "fem2d/common/stored_words.h"

namespace kal {

namespace {

constexpr int kPairWords = 7;

}  // namespace

// Slots are first set to 1 or 0, then each nonzero slot is overwritten by the next number. Mode 2
// leaves after the mesh part, so eqRef, refCodes and BNDRY stay untouched there.
void EQNUMB(View<std::int32_t> NODORD, View<std::int32_t> eqMesh, View<std::int32_t> eqRef,
            View<std::int32_t> /*NODCOD*/, View<std::int32_t> refCodes, View<double> BNDRY, int C,
            int NUMNP, int ntotal, View<std::int32_t> OBJTBL, View<std::int32_t> /*BNDLST*/,
            View<std::int32_t> /*CNPAIR*/, int nobj, int mode) {
  // 1-2. Mark the mesh slots; rigid objects (mode 1) and objects outside the heat transfer
  // (mode 2) lose theirs. A one-node object keeps its marks.
  for (std::int64_t s = 1; s <= static_cast<std::int64_t>(C) * NUMNP; ++s) eqMesh(s) = 1;
  for (int o = 1; o <= nobj; ++o) {
    const std::int32_t first = objWord(OBJTBL, o, kObjFirstNode);
    const std::int32_t last = objWord(OBJTBL, o, kObjLastNode);
    if (first == last) continue;
    const bool off = (mode == 1 && objWord(OBJTBL, o, kObjType) == kRigid) ||
                     (mode == 2 && objWord(OBJTBL, o, kObjThermal) == 0);
    if (!off) continue;
    for (std::int32_t n = first; n <= last; ++n)
      for (int j = 1; j <= C; ++j) eqMesh(static_cast<std::int64_t>(C) * (n - 1) + j) = 0;
  }
  // 3. Number in the node order.
  std::int32_t neq = 0;
  for (int i = 1; i <= NUMNP; ++i) {
    const std::int32_t n = NODORD(i);
    for (int j = 1; j <= C; ++j) {
      // The slot position depends on the node, the number on its place in NODORD, so a new order
      // changes the profile but not the table layout. With C = 2, node 3 owns slots 5 and 6.
      std::int32_t& slot = eqMesh(static_cast<std::int64_t>(C) * (n - 1) + j);
      if (slot != 0) slot = ++neq;
    }
  }
  CNEQ.NEQ() = neq;
  if (mode != 1) return;

  // 5. Reference nodes of the die-control records.
  const int w = C + 1;
  // Declared outside the loop on purpose of its value: a record in no object's boundary range
  // keeps the owner of the record before it, and 0 means none was found yet.
  int owner = 0;
  for (int k = 1; k <= ntotal - NUMNP; ++k) {
    // Reference nodes keep their own place in the order, so NODORD needs room for ntotal entries.
    NODORD(NUMNP + k) = NUMNP + k;
    auto slot = [&](int j) -> std::int32_t& {
      return eqRef(static_cast<std::int64_t>(w) * (k - 1) + j);
    };
    auto code = [&](int j) { return refCodes(static_cast<std::int64_t>(w) * (k - 1) + j); };
    // Default rule: an equation needs code 0 and a nonzero load word. The two tests further down
    // can overrule it.
    for (int j = 1; j <= 2; ++j)
      slot(j) = (code(j) == 0 && BNDRY(dw::loadX - 1 + j, k) != 0.0) ? 1 : 0;
    for (int o = 1; o <= nobj; ++o) {
      if (objWord(OBJTBL, o, kObjFirstBdy) <= k && k <= objWord(OBJTBL, o, kObjLastBdy)) {
        owner = o;
        break;
      }
    }
    const std::int32_t move = nearestWord(BNDRY(dw::movement, k));
    const std::int32_t f = (owner >= 1 && owner <= FLTFLG.size()) ? FLTFLG(owner) : 0;
    // For movement 0 with a positive flag the load test no longer counts: both slots follow the
    // flag, on for 1 and off for any other positive value.
    if (move == 0 && f > 0) {
      BNDRY(dw::dirX, k) = 0.0;
      BNDRY(dw::dirY, k) = 0.0;
      slot(1) = slot(2) = (f == 1) ? 1 : 0;
    }
    if (SPRW.SPRNUM != 0 && move == mt::spring) {
      // A spring can switch slots on but not off. Since 0.9f widened to double lies slightly below
      // 0.9, a direction component of 0.9 passes the test.
      const bool active = SPRW.SPRSTW(1, k) != 0 || SPRW.SPRSTW(2, k) != 0;
      for (int j = 1; j <= 2; ++j)
        if (std::fabs(BNDRY(dw::dirX - 1 + j, k)) > double(0.9f) && active) slot(j) = 1;
    }
    slot(3) = BNDRY(dw::rotKind, k) == 0.0 ? 1 : 0;
    if (C == 3) slot(4) = 0;
  }
  // 6. Number the marked reference slots after the mesh equations.
  for (std::int64_t s = 1; s <= static_cast<std::int64_t>(w) * (ntotal - NUMNP); ++s)
    if (eqRef(s) != 0) eqRef(s) = ++neq;
  // Numbering went on from the mesh count, so reference equations lie above all mesh equations;
  // the die heights in COLHGT, counted from a mesh equation up to e, rely on that.
  CNEQ.NEQ() = neq;
}

// A wrapping run leaves out entry L, which in a closed list stands for entry 1 again, so that node
// is not added twice. With L = 5, first = 4 and last = 2 the entries added are 4, 1 and 2.
void MSTRUN(View<std::int32_t> master, int first, int last, int L, std::vector<std::int32_t>& out,
            std::int32_t& count) {
  auto push = [&](std::int32_t node) {
    // The vector's size serves as capacity and count as the fill; the extra 16 lets an empty
    // vector grow too.
    if (static_cast<std::size_t>(count) >= out.size()) out.resize(2 * out.size() + 16, 0);
    out[static_cast<std::size_t>(count++)] = node;
  };
  if (first <= last) {
    for (int p = first; p <= last; ++p) push(master(p));
  } else {
    for (int p = first; p <= L - 1; ++p) push(master(p));
    for (int p = 1; p <= last; ++p) push(master(p));
  }
}

// Positions in the pair record are relative to a die's own list, 1 being its first node, and the
// firstNode word shifts them into BNDLST. A type outside 1 to 5 leaves NPNLST at 0, so COLHGT gets
// no nodes to couple.
void PAIRND(View<std::int32_t> pair, View<double> BNDRY, View<std::int32_t> BNDLST, int NUMNP) {
  const std::int32_t type = pair(1), sb = pair(2), mb = pair(3);
  IFVL.NPNLST = 0;
  if (type < 1 || type > 5) return;
  const std::int32_t S = truncWord(BNDRY(dw::firstNode, sb));
  const std::int32_t M = truncWord(BNDRY(dw::firstNode, mb));
  auto slave = [&](int p) { return BNDLST(S + p - 1); };
  auto master = [&](int p) { return BNDLST(M + p - 1); };
  switch (type) {
    case 1:
      IFVL.PNLIST(1) = slave(pair(4));
      IFVL.PNLIST(2) = master(pair(5));
      IFVL.PNLIST(3) = master(pair(6));
      IFVL.NPNLST = 3;
      IFVL.PSLIST(1) = IFVL.PNLIST(1);
      IFVL.NPSLST = 1;
      break;
    case 2:
    case 3: {
      IFVL.PNLIST(1) = slave(pair(4));
      IFVL.PNLIST(2) = slave(pair(5));
      std::int32_t count = 2;
      const std::int32_t L = truncWord(BNDRY(dw::nodeCount, mb));
      // The view is shifted so that index 1 is the master's first node, as MSTRUN expects, and
      // count starts at 2 so the run lands behind the two slave nodes.
      MSTRUN(View<std::int32_t>(BNDLST.at(M), 1, BNDLST.extent() - (M - 1)), pair(6), pair(7), L,
             IFVL.pn, count);
      const std::int32_t n = count - 2;
      IFVL.NPNLST = count;
      IFVL.PSLIST(1) = IFVL.PNLIST(1);
      // PSLIST is the master run with its end nodes replaced by the slave nodes: for n = 4, PNLIST
      // s1 s2 m1 m2 m3 m4 gives PSLIST s1 m2 m3 s2.
      for (int i = 2; i <= n - 1; ++i) IFVL.PSLIST(i) = IFVL.PNLIST(i + 2);
      if (n >= 1) IFVL.PSLIST(n) = IFVL.PNLIST(2);
      IFVL.NPSLST = n;
      break;
    }
    case 4:
      IFVL.PNLIST(1) = slave(pair(4));
      // The master die enters through its reference node, which follows the NUMNP mesh nodes by
      // record index.
      IFVL.PNLIST(2) = NUMNP + mb;
      IFVL.NPNLST = 2;
      IFVL.PSLIST(1) = IFVL.PNLIST(1);
      IFVL.NPSLST = 1;
      break;
    case 5:
      IFVL.PNLIST(1) = slave(pair(4));
      IFVL.PNLIST(2) = slave(pair(5));
      IFVL.PNLIST(3) = NUMNP + mb;
      IFVL.NPNLST = 3;
      IFVL.PSLIST(1) = IFVL.PNLIST(1);
      IFVL.PSLIST(2) = IFVL.PNLIST(2);
      IFVL.NPSLST = 2;
      break;
  }
}

// Heights are gathered in h by equation number, 0 meaning not reached yet, and each source can
// only raise them. The die pass zeroes slots in EQNNUM, so the element and pair passes before it
// still see those numbers.
void COLHGT(View<std::int32_t> NODCOD, View<double> BNDRY, View<std::int32_t> BNDLST,
            View<std::int32_t> ELMCON, int nelem, View<std::int32_t> EQNNUM,
            View<std::int32_t> SKYDIA, View<std::int32_t> CNPAIR, int NUMNP, int nbdy, int C) {
  const std::int64_t Q =
      C == 1 ? NUMNP
             : static_cast<std::int64_t>(nbdy) * (C + 1) + static_cast<std::int64_t>(C) * NUMNP;
  if (Q <= 0) {
    CNEQ.MAXHGT() = 0;
    CNEQ.NEQ() = 0;
    CNEQ.PRFLEN() = 0;
    SKYDIA(1) = 1;
    return;
  }
  // The equations the numbering made, before any die slot is cleared below.
  std::int32_t numbered = 0;
  for (std::int64_t s = 1; s <= Q; ++s) numbered = std::max(numbered, EQNNUM(s));
  std::vector<std::int32_t> h(static_cast<std::size_t>(std::max<std::int64_t>(Q, numbered)) + 1, 0);

  // The slots of a node: C for a mesh node, C + 1 for a reference node (none in the
  // one-degree-of-freedom numbering, whose table has no reference slots).
  auto nodeSlots = [&](std::int32_t node, std::int64_t& first, int& width) {
    if (node >= 1 && node <= NUMNP) {
      first = static_cast<std::int64_t>(C) * (node - 1) + 1;
      width = C;
    } else if (node > NUMNP && C > 1) {
      first = static_cast<std::int64_t>(C) * NUMNP +
              static_cast<std::int64_t>(C + 1) * (node - NUMNP - 1) + 1;
      width = C + 1;
    } else {
      width = 0;
    }
  };
  // The couplings themselves, for the sparse solvers.
  CouplingRecorder couplings;
  std::vector<std::int32_t> clique;
  // Two passes are needed because the smallest equation m of the group must be known before a
  // height is set. Equations 4, 7 and 9 give m = 4 and heights 1, 4 and 6; slots holding 0 get no
  // height.
  auto coupleNodes = [&](auto node, int count) {
    std::int64_t m = Q;
    clique.clear();
    for (int i = 1; i <= count; ++i) {
      std::int64_t first;
      int width;
      nodeSlots(node(i), first, width);
      for (int j = 0; j < width; ++j) {
        if (EQNNUM(first + j) > 0) m = std::min<std::int64_t>(m, EQNNUM(first + j));
        clique.push_back(EQNNUM(first + j));
      }
    }
    couplings.clique(clique.data(), static_cast<int>(clique.size()));
    for (int i = 1; i <= count; ++i) {
      std::int64_t first;
      int width;
      nodeSlots(node(i), first, width);
      for (int j = 0; j < width; ++j) {
        const std::int32_t e = EQNNUM(first + j);
        if (e > 0) h[e] = std::max<std::int32_t>(h[e], static_cast<std::int32_t>(e - m + 1));
      }
    }
  };
  // Elements.
  for (int el = 1; el <= nelem; ++el)
    coupleNodes([&](int c) { return ELMCON(4 * (static_cast<std::int64_t>(el) - 1) + c); }, 4);
  // Contact pairs.
  for (int r = 1; r <= IFNM.NIFREC; ++r) {
    View<std::int32_t> pair(CNPAIR.at(kPairWords * (r - 1) + 1), 1, kPairWords);
    if (pair(1) == -1) continue;
    PAIRND(pair, BNDRY, BNDLST, NUMNP);
    coupleNodes([&](int i) { return IFVL.PNLIST(i); }, IFVL.NPNLST);
  }
  // Die couplings.
  if (C > 1) {
    for (int k = 1; k <= nbdy; ++k) {
      for (int j = 1; j <= 2; ++j) {
        const std::int64_t s =
            static_cast<std::int64_t>(C) * NUMNP + static_cast<std::int64_t>(C + 1) * (k - 1) + j;
        // Only the table entry is cleared. The number is not reused: its equation stays in the
        // system with at least a diagonal, thanks to the count taken in numbered.
        if (BNDRY(dw::movement, k) == 0.0 && BNDRY(dw::preprocessorFlag, k) != 1.0) EQNNUM(s) = 0;
        const std::int32_t e = EQNNUM(s);
        const std::int32_t cnt = truncWord(BNDRY(dw::nodeCount, k));
        if (e <= 0 || cnt == 0) continue;
        const std::int32_t start = truncWord(BNDRY(dw::firstNode, k));
        std::int64_t m = Q;
        // Stops before the last list entry, which closes the list: start = 11 and cnt = 5 visit 11
        // to 14.
        for (std::int32_t p = start; p <= start + cnt - 2; ++p) {
          const std::int32_t node = BNDLST(p);
          const std::int64_t ns = static_cast<std::int64_t>(C) * (node - 1) + j;
          if (NODCOD(ns) == 3 && EQNNUM(ns) > 0) {
            m = std::min<std::int64_t>(m, EQNNUM(ns));
            couplings.pair(EQNNUM(ns), e);
          }
        }
        // With no coupled node m is still Q, so e + 1 - m is at most 1 and adds no reach above the
        // diagonal.
        h[e] = std::max<std::int32_t>(h[e], static_cast<std::int32_t>(e + 1 - m));
      }
    }
    if (SPRW.SPRCPL > 0) {
      for (std::int64_t s = static_cast<std::int64_t>(C) * NUMNP + 1; s <= Q; ++s) {
        const std::int32_t e = EQNNUM(s);
        if (e > 0 && h[e] == 0) h[e] = 1;
      }
    }
  }
  // The slots of one node are coupled among themselves (no height of their own).
  for (std::int32_t node = 1; node <= NUMNP + (C > 1 ? nbdy : 0); ++node) {
    std::int64_t first;
    int width;
    nodeSlots(node, first, width);
    clique.clear();
    for (int j = 0; j < width; ++j) clique.push_back(EQNNUM(first + j));
    couplings.clique(clique.data(), width);
  }
  // Every numbered equation keeps at least its diagonal, so the column count equals the
  // equation count of the numbering.
  for (std::int32_t e = 1; e <= numbered; ++e)
    if (h[e] == 0) h[e] = 1;
  // Compaction and addresses.
  std::int32_t neq = 0, hmax = 0;
  std::int64_t sum = 0;
  // Packing in place works because the write index never passes e. No gap is left within 1 to
  // numbered, so neq comes out equal to it.
  for (std::size_t e = 1; e < h.size(); ++e) {
    if (h[e] == 0) continue;
    h[static_cast<std::size_t>(++neq)] = h[e];
    hmax = std::max(hmax, h[e]);
    sum += h[e];
  }
  CNEQ.MAXHGT() = hmax;
  CNEQ.NEQ() = neq;
  CNEQ.PRFLEN() = static_cast<std::int32_t>(sum);
  SKYDIA(neq + 1) = static_cast<std::int32_t>(sum + 1);
  // Filled backwards from the end address. Heights 1, 2, 3 sum to 6, so SKYDIA(4) = 7, then 4, 2
  // and 1.
  for (std::int32_t j = neq; j >= 1; --j)
    SKYDIA(j) = SKYDIA(j + 1) - h[static_cast<std::size_t>(j)];
  couplings.finish(SKYDIA.at(1), neq);
}

}  // namespace kal
