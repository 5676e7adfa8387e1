// The detection pass of trapped pockets (GASINI) and the detection on one boundary (PKTFND).
#include "fem2d/contact/trapped_pockets.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "fem2d/boundary/pocket_file.h"
#include "fem2d/common/blocks.h"
#include "fem2d/common/die_words.h"
#include "fem2d/common/items.h"
#include "fem2d/common/object_table.h"
#include "fem2d/common/solver_blocks.h"
#include "fem2d/common/stored_words.h"
#include "fem2d/contact/pocket_status.h"
#include "fem2d/geometry/pocket_curves.h"

namespace kal {

PocketModel pocketModel(StepArrays& A) {
  PocketModel M;
  M.OBJTBL = iitem(item::OBJTBL);
  M.NODCOD = iitem(item::NODCOD);
  M.BNDNOD = iitem(item::BNDNOD);
  M.RZ = ritem(item::RZ);
  M.URZ = ritem(item::URZ);
  M.BNDRY = ritem(item::BNDRY);
  M.CRVARR = ritem(item::CRVENT);
  M.NODTMP = ritem(item::NODTMP);
  const View<double> objrec = ritem(item::OBJREC);
  const std::int64_t ld = rowLength(item::OBJREC) > 0 ? rowLength(item::OBJREC) : 1;
  // The item is viewed again over the same storage with its row length as leading dimension, which
  // allows access by word and object. The fallback of 1 above keeps that dimension positive.
  M.OBJREC = View<double>(objrec.data(), ld, objrec.extent());
  M.CNPAIR = PairTable{A.RUNA};
  M.NIFREC = IFNM.NIFREC;
  M.NDOF = rowLength(item::URZ) > 0 ? rowLength(item::URZ) : 2;
  M.NUMOBJ = RSCE.NUMOBJ();
  M.pk = pocketArrays(A.GASINT, A.GASREL);
  return M;
}

namespace {

// Gates case III: without an axis, a stretch between two different dies is not a pocket.
bool axisymmetric() { return GETP.IGEOTP == 1 || GETP.IGEOTP == 3; }

using NodeStatus = PocketNodeStatus;

// One boundary of the pass: n positions from f, segment rows f to l.
struct Boundary {
  // The n positions bound n - 1 segment rows, and the last position stands for the first one
  // again. With n = 5 and f = 11 the rows are 11 to 14, and position 15 closes the loop, so at(r +
  // 1) is valid for row l too.
  const PocketModel& M;
  std::int32_t n, f, l, object;
  std::vector<NodeStatus> st;  // positions f .. f + n - 1
  const NodeStatus& at(std::int32_t pos) const { return st[static_cast<std::size_t>(pos - f)]; }
  // Relies on the words from p to T being consecutive. The status and pocket numbers are left as
  // they are.
  void clearRows(std::int32_t r1, std::int32_t r2) const {
    for (std::int32_t r = r1; r <= r2; ++r)
      for (int w = prl::p; w <= prl::T; ++w) M.pk.RL(w, r) = 0.0;
  }
};

// The rows in scan order: from the start row up to l, then from f up to the row before it.
std::vector<std::int32_t> scanOrder(const Boundary& bd, std::int32_t start) {
  // With f = 11, l = 14 and start = 13 the order is 13, 14, 11, 12, so a stretch that runs over
  // the end of the list stays in one piece.
  std::vector<std::int32_t> rows;
  for (std::int32_t r = start; r <= bd.l; ++r) rows.push_back(r);
  for (std::int32_t r = bd.f; r < start; ++r) rows.push_back(r);
  return rows;
}

// Labels the free rows by stretch (10, 11, ...); returns the number of stretches.
std::int32_t labelStretches(const Boundary& bd, const std::vector<std::int32_t>& order) {
  // The label moves on when a free row ends at an anchored node. The scan starts at an anchored
  // node, so a stretch that comes round to it is closed and counted as well.
  std::int32_t L = 10;
  for (std::int32_t r : order) {
    if (bd.M.pk.ND(pnd::status, r) != 0) continue;
    bd.M.pk.ND(pnd::status, r) = L;
    if (bd.at(r + 1).s != 0) ++L;
  }
  return L - 10;
}

// The two sides of one stretch and the die that closes it.
struct StretchSides {
  // Open and NotAPocket differ in their effect: findStretches leaves the real values of an open
  // stretch standing but zeroes those of a rejected one.
  enum class Kind { Pocket, Open, NotAPocket } kind = Kind::NotAPocket;
  PocketSide work, die;
  std::int32_t closingDie = 0;
};

// The sums stay undivided until recordPocket, so partial sides can simply be added.
void addSide(PocketSide& to, const PocketSide& s) {
  to.area += s.area, to.tsum += s.tsum, to.wsum += s.wsum;
}

// Case II: a die and a held line (exactly one anchor held on a line, the other on a die).
bool lineCase(const Boundary& bd, std::int32_t A, std::int32_t B, std::int32_t P,
              StretchSides& out) {
  // Returns false when this case does not apply, which lets stretchSides go on to the axis case;
  // true means the kind is decided, even if it is Open.
  const NodeStatus &a = bd.at(A), &b = bd.at(B);
  const bool aLine = a.s > 0, bLine = b.s > 0;
  if (aLine == bLine) return false;
  const NodeStatus& other = aLine ? b : a;
  if (other.sx >= 0 && other.sy >= 0) return false;
  const NodeStatus& held = aLine ? a : b;
  const std::int32_t die = other.die();
  const std::int32_t node = bd.M.BNDNOD(aLine ? A : B);
  LineSide line;
  // Side 2 means that A is held on the line and B touches the die; side 1 is the reverse. The line
  // passes through the held node, so its coordinate in direction dir is the constant c.
  line.side = aLine ? 2 : 1;
  line.dir = held.s == 1 ? 1 : 2;
  line.c = bd.M.RZ(line.dir, node);
  std::int32_t hit = 0;
  PKTBND(bd.M.BNDNOD, bd.M.RZ, bd.M.BNDRY, bd.M.CRVARR, line.c, die, line.dir, hit);
  // Set before the crossing is tested: a die that never meets the line leaves the stretch open,
  // and the axis case is not tried.
  out.kind = StretchSides::Kind::Open;
  if (hit == 0) return true;
  out.kind = StretchSides::Kind::Pocket;
  out.work = WPAREA(bd.M, bd.n, bd.f, A, B);
  out.die = SYMARE(bd.M, bd.f, A, B, die, line, P);
  out.closingDie = die;
  return true;
}

// Case III: two dies and the axis, the stretch facing the axis.
void axisCase(const Boundary& bd, std::int32_t A, std::int32_t B, std::int32_t P,
              StretchSides& out) {
  const std::int32_t dA = bd.at(A).die(), dB = bd.at(B).die();
  out.kind = StretchSides::Kind::NotAPocket;
  if (dA <= 0 || dB <= 0 || dA == dB || !axisymmetric()) return;
  // A stretch that does not face the axis is rejected before the crossing searches.
  if (STRNRM(bd.M, bd.n, bd.f, A, B) >= 0.0) return;
  std::int32_t hitA = 0, hitB = 0;
  PKTBND(bd.M.BNDNOD, bd.M.RZ, bd.M.BNDRY, bd.M.CRVARR, 0.0, dA, 1, hitA);
  if (hitA == 0) return;
  PKTBND(bd.M.BNDNOD, bd.M.RZ, bd.M.BNDRY, bd.M.CRVARR, 0.0, dB, 1, hitB);
  if (hitB == 0) return;
  out.kind = StretchSides::Kind::Pocket;
  out.work = WPAREA(bd.M, bd.n, bd.f, A, B);
  out.die = AXSARE(bd.M, bd.f, A, B, dA, LineSide{1, 1, 0.0}, P);
  // The die side is made of two parts, one from each anchor's die to the axis, and their signed
  // areas add up. Only B's die is recorded as the closing one.
  addSide(out.die, AXSARE(bd.M, bd.f, A, B, dB, LineSide{2, 1, 0.0}, P));
  out.closingDie = dB;
}

// The order sets the priority: a die shared by both anchors wins over a held line, and a line over
// the axis.
StretchSides stretchSides(const Boundary& bd, std::int32_t A, std::int32_t B, std::int32_t P) {
  StretchSides out;
  const std::int32_t b0 = commonDie(bd.at(A), bd.at(B));
  if (b0 > 0) {
    out.kind = StretchSides::Kind::Pocket;
    out.work = WPAREA(bd.M, bd.n, bd.f, A, B);
    out.die = DIEARE(bd.M, bd.f, A, B, b0, P);
    out.closingDie = b0;
    return out;
  }
  if (!lineCase(bd, A, B, P, out)) axisCase(bd, A, B, P, out);
  return out;
}

// Volume, temperature and number of pocket P into the rows of its stretch (label), and its
// table row; the stored pressure at the first step.
void recordPocket(const Boundary& bd, std::int32_t label, std::int32_t A, std::int32_t B,
                  std::int32_t P, const StretchSides& sd, std::int32_t STPCNT) {
  // The two sides form a loop whose signed area is negative for a real cavity: a work side of 3
  // and a die side of -5 give V = 2.
  double V = -(sd.work.area + sd.die.area);
  std::int32_t number = P;
  // The negated test also catches NaN. The rows then get pocket number 0, and no table entry is
  // written.
  if (!(V > 0.0)) V = 0.0, number = 0;
  double T = 300.0;
  const double wsum = sd.work.wsum + sd.die.wsum;
  // A weighted mean: tsum = 700 and wsum = 2 give 350. Without weights, or when IRUNTP is 1, the
  // default above stays.
  if (SMTP.IRUNTP != 1 && wsum > 0.0) T = (sd.work.tsum + sd.die.tsum) / wsum;
  if (V == 0.0) T = 0.0;
  const PocketArrays& pk = bd.M.pk;
  // Rows are picked by label rather than from A to B, since a stretch may run over the end of the
  // list.
  for (std::int32_t r = bd.f; r <= bd.l; ++r) {
    if (pk.ND(pnd::status, r) != label) continue;
    pk.RL(prl::V, r) = V;
    pk.ND(pnd::pocket, r) = number;
    pk.RL(prl::T, r) = T;
  }
  if (number != P) return;
  GASBLK.entry(P) = PocketEntry{A, B, bd.object};
  GASBLK.die(P) = sd.closingDie;
  std::int32_t found = 0;
  if (STPCNT == 1) GASRD(bd.M.BNDNOD, bd.M.RZ, pk, bd.object, bd.f, bd.l, P, found);
}

// The stretches of the boundary; returns their number.
std::int32_t findStretches(Boundary& bd, std::int32_t NTOT, std::int32_t STPCNT) {
  const PocketArrays& pk = bd.M.pk;
  if (!pocketPossible(bd.st)) {
    bd.clearRows(bd.f, bd.l);
    return 0;
  }
  std::int32_t start = 0;
  for (std::int32_t i = bd.f; i <= bd.l; ++i) {
    pk.ND(pnd::status, i) = pocketSegmentStatus(bd.at(i), bd.at(i + 1));
    if (pk.ND(pnd::status, i) != 0) bd.clearRows(i, i);
  }
  // The scan needs a free row that begins at an anchored node. If there is none, no stretch can be
  // delimited and the boundary has no pockets.
  for (std::int32_t i = bd.f; i <= bd.l && start == 0; ++i)
    if (pk.ND(pnd::status, i) == 0 && bd.at(i).s != 0) start = i;
  if (start == 0) {
    bd.clearRows(bd.f, bd.l);
    return 0;
  }
  const std::vector<std::int32_t> order = scanOrder(bd, start);
  const std::int32_t N = labelStretches(bd, order);
  for (std::int32_t k = 1; k <= N; ++k) {
    std::int32_t i1 = 0, i2 = 0;
    for (std::int32_t r : order)
      if (pk.ND(pnd::status, r) == k + 9) i2 = r, i1 = i1 == 0 ? r : i1;
    // Row i2 ends at position i2 + 1; for the last row that is the closing position, which is
    // replaced by f.
    const std::int32_t A = i1, B = i2 == bd.l ? bd.f : i2 + 1;
    const StretchSides sd = stretchSides(bd, A, B, NTOT + k);
    if (sd.kind == StretchSides::Kind::Open) continue;
    if (sd.kind == StretchSides::Kind::NotAPocket) {
      for (std::int32_t r = bd.f; r <= bd.l; ++r)
        if (pk.ND(pnd::status, r) == k + 9) bd.clearRows(r, r);
      continue;
    }
    recordPocket(bd, k + 9, A, B, NTOT + k, sd, STPCNT);
  }
  // Open and rejected stretches count too, so the numbers NTOT + k stay unique across boundaries
  // but may have gaps.
  return N;
}

}  // namespace

void PKTFND(const PocketModel& M, std::int32_t n, std::int32_t f, std::int32_t& COUNT,
            std::int32_t NTOT, std::int32_t K, std::int32_t STPCNT, std::int32_t GASMOD) {
  Boundary bd{M, n, f, f + n - 2, K, {}};
  const PocketArrays& pk = M.pk;
  // Zero status marks a free row for the labelling and zero pocket means none, so leftovers of the
  // last pass must go first.
  for (std::int32_t r = bd.f; r <= bd.l; ++r) pk.ND(pnd::status, r) = pk.ND(pnd::pocket, r) = 0;
  COUNT = 0;
  bd.st.reserve(static_cast<std::size_t>(n));
  for (std::int32_t i = f; i <= f + n - 1; ++i)
    bd.st.push_back(pocketNodeStatus(M.RZ, M.URZ, M.NODCOD, M.NDOF, M.BNDNOD(i)));
  COUNT = findStretches(bd, NTOT, STPCNT);
  // Has to run before the loop below, while p0, V0, T0 and the previous numbers still describe the
  // last pass.
  if (COUNT > 0) updatePocketPressures(pk, bd.f, bd.l, NTOT, COUNT, GASMOD);
  for (std::int32_t r = bd.f; r <= bd.l; ++r) {
    pk.RL(prl::p0, r) = pk.RL(prl::p, r);
    pk.RL(prl::V0, r) = pk.RL(prl::V, r);
    pk.RL(prl::T0, r) = pk.RL(prl::T, r);
    pk.ND(pnd::previous, r) = pk.ND(pnd::pocket, r);
  }
}

// With a single object it returns before anything is cleared or the pocket file is written.
void GASINI(const PocketModel& M, std::int32_t STPCNT, std::int32_t GASMOD, std::int32_t fileStep) {
  if (M.NUMOBJ == 1) return;
  // Cleared once for the whole pass, because measuring a pocket marks rows of the die's boundary;
  // clearing per boundary could erase marks set for an earlier one.
  for (std::int32_t r = 1; r <= M.pk.rows(); ++r) M.pk.ND(pnd::dieSide, r) = 0;
  GASBLK.clearPass();
  std::int32_t NTOT = 0;
  for (std::int32_t k = 1; k <= M.NUMOBJ; ++k) {
    const std::int32_t type = objWord(M.OBJTBL, k, kObjType);
    if (objWord(M.OBJTBL, k, kObjState) != 1 || type < 1 || type > 3) continue;
    const std::int32_t b0 = objWord(M.OBJTBL, k, kObjFirstBdy);
    // The test j >= 1 skips an object whose first boundary word is 0.
    for (std::int32_t j = b0; j >= 1 && j <= objWord(M.OBJTBL, k, kObjLastBdy); ++j) {
      const std::int32_t n = truncWord(M.BNDRY(dw::nodeCount, j)),
                         f = truncWord(M.BNDRY(dw::firstNode, j));
      if (n < 2 || f < 1) continue;
      std::int32_t count = 0;
      PKTFND(M, n, f, count, NTOT, k, STPCNT, GASMOD);
      NTOT += count;
    }
  }
  writePocketFile(M.pk, M.BNDNOD, M.RZ, NTOT, fileStep);
}

}  // namespace kal
