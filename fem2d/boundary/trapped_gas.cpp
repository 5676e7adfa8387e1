/*
 * Computes the pressure in gas or fluid pockets trapped along a boundary and turns it into nodal
 * loads, die forces and tractions. updatePocketPressures compares each pocket's volume and
 * temperature with what its rows carry from the previous pass and writes the pressure to those
 * rows. GASLOD and GASSEG later walk the boundary records and read it through segmentPressure, as
 * a net value against GASBLK.PATM, so the pressures must be updated first. Die forces gather in
 * GASBLK.GASFRC, where DIELOD picks them up.
 */
#include "fem2d/boundary/trapped_gas.h"

#include <algorithm>
#include <cmath>

#include "fem2d/boundary/boundary_terms.h"
#include "fem2d/boundary/edge_kernels.h"
#include "fem2d/common/blocks.h"
#include "fem2d/common/die_words.h"
#include "fem2d/common/items.h"
#include "fem2d/common/object_table.h"
#include "fem2d/common/stored_words.h"

namespace kal {

PocketArrays pocketArrays(View<std::int32_t> PKTND, View<double> PKTRL) {
  PocketArrays pk;
  pk.ND = View<std::int32_t>(PKTND.data(), pnd::kWords, PKTND.extent());
  pk.RL = View<double>(PKTRL.data(), prl::kWords, PKTRL.extent());
  return pk;
}

// P counts from 1. The table grows on demand, which can move its storage, so a reference kept from
// an earlier call may no longer be valid after a call with a larger P.
PocketEntry& GasBlock::entry(std::int32_t P) {
  if (static_cast<std::int64_t>(PKTTAB.size()) < P) PKTTAB.resize(static_cast<std::size_t>(P));
  return PKTTAB[static_cast<std::size_t>(P - 1)];
}

std::int32_t& GasBlock::die(std::int32_t P) {
  if (static_cast<std::int64_t>(PKTDIE.size()) < P) PKTDIE.resize(static_cast<std::size_t>(P), 0);
  return PKTDIE[static_cast<std::size_t>(P - 1)];
}

void GasBlock::clearPass() {
  PKTTAB.clear();
  PKTDIE.clear();
}

double ambientPressure() { return ADS2.IUNITS == 2 ? 0.014509997388200472 : 0.1; }

// Growth fills with zeros and existing values stay, so GASLOD and DIELOD see the same storage
// through their own views. A later call with a larger numbdy may move it and leave older views
// dangling.
View<double> gasForces(std::int32_t numbdy) {
  if (static_cast<std::int64_t>(GASBLK.GASFRC.size()) < 2 * static_cast<std::int64_t>(numbdy))
    GASBLK.GASFRC.resize(2 * static_cast<std::size_t>(numbdy), 0.0);
  return View<double>(GASBLK.GASFRC.data(), 2, 2 * static_cast<std::int64_t>(numbdy));
}

// ---------------------------------------------------------------------------------------
// Pressure law.

namespace {

struct PrevState {
  std::int32_t pocket = 0;
  double p0 = 0.0, V0 = 0.0, T0 = 0.0;
};

// What the segments of pocket P carry from the previous pass (step 2 of the law).
struct PocketHistory {
  bool rows = false, history = false;
  double V = 0.0, T = 0.0;
  PrevState last;                // p0, V0, T0 of the last row with a previous temperature
  std::vector<PrevState> preds;  // distinct previous pocket numbers, first row of each
  double restored = 0.0;         // last non-zero p0 among the rows
};

// Gathers the history of pocket P from its rows among f to l. A row counts as history when it
// names a previous pocket or holds a stored p0, the latter being how a pressure set by GASRD gets
// in. The number of distinct predecessors later decides between a continued, merged or split
// pocket.
PocketHistory pocketHistory(const PocketArrays& pk, std::int32_t f, std::int32_t l,
                            std::int32_t P) {
  PocketHistory h;
  for (std::int32_t r = f; r <= l; ++r) {
    if (pk.ND(pnd::pocket, r) != P) continue;
    h.rows = true;
    const std::int32_t q = pk.ND(pnd::previous, r);
    const PrevState s{q, pk.RL(prl::p0, r), pk.RL(prl::V0, r), pk.RL(prl::T0, r)};
    if (q != 0 || s.p0 != 0.0) {
      h.V = pk.RL(prl::V, r), h.T = pk.RL(prl::T, r);
      h.history = true;
      if (s.T0 != 0.0) h.last = s;
    }
    if (s.p0 != 0.0) h.restored = s.p0;
    if (q != 0 && std::none_of(h.preds.begin(), h.preds.end(),
                               [&](const PrevState& x) { return x.pocket == q; }))
      h.preds.push_back(s);
  }
  return h;
}

// Pressure of a pocket with one predecessor that no other pocket shares. Gas follows p V / T =
// constant: p0 = 0.1, V0 = 2, V = 1, T0 = 300 and T = 600 give 0.1 * 2 / 0.5 = 0.4.
double continuedPressure(const PocketHistory& h, bool gas, double patm) {
  double p0 = h.last.p0, V0 = h.last.V0, T0 = h.last.T0;
  if (T0 == 0.0) V0 = h.V, T0 = h.T;
  if (gas) return p0 * (V0 / h.V) / (T0 / h.T);
  // Otherwise the volume loss acts through the bulk modulus, with the rise limited to 500
  // ambients: BLKMOD = 2000, V0 = 1.01 and V = 1 give a rise of 20 at an ambient pressure of 0.1.
  const double dp = std::min(GASBLK.BLKMOD * (V0 - h.V) / h.V, 500.0 * patm);
  double p = std::max(p0 + dp, patm);
  // The second limit is ten times the old pressure: with p0 = 0.5 that rise of 20 ends at 5, not
  // 20.5.
  if (std::fabs(p0) > 0.0) p = std::min(p, 10.0 * p0);
  return p;
}

// For gas the amounts p0 V0 / T0 of the predecessors add up: two pockets of 0.1 with volume 1,
// merged into volume 1 at unchanged temperature, give 0.2. Otherwise the result is the
// volume-weighted mean, so pressures 1 and 4 with volumes 1 and 2 give 3.
double mergedPressure(const PocketHistory& h, bool gas, double patm) {
  double sum = 0.0, vol = 0.0;
  for (const PrevState& s : h.preds) {
    if (gas && s.T0 > 0.0) sum += s.p0 * s.V0 / s.T0;
    if (!gas) sum += s.V0 * s.p0, vol += s.V0;
  }
  if (gas) return h.T / h.V * sum;
  return vol > 0.0 ? std::max(sum / vol, patm) : patm;  // no previous volume: ambient
}

// The summed current volume of the other pockets of the boundary that carry predecessor q
// (each counted once); negative when there is none (the pocket continued).
double otherCarriers(const PocketArrays& pk, std::int32_t f, std::int32_t l, std::int32_t P,
                     std::int32_t q) {
  std::vector<std::int32_t> seen;
  double Vs = -1.0;
  for (std::int32_t r = f; r <= l; ++r) {
    const std::int32_t o = pk.ND(pnd::pocket, r);
    if (o == 0 || o == P || pk.ND(pnd::previous, r) != q) continue;
    // A carrier has been found, so the sum leaves its negative marker even if the volumes add up
    // to zero.
    if (Vs < 0.0) Vs = 0.0;
    if (std::find(seen.begin(), seen.end(), o) != seen.end()) continue;
    seen.push_back(o);
    Vs += pk.RL(prl::V, r);
  }
  return Vs;
}

double pocketPressure(const PocketArrays& pk, std::int32_t f, std::int32_t l, std::int32_t P,
                      const PocketHistory& h, bool gas, double patm) {
  if (!h.history) return patm;
  // History without a predecessor means that only a stored p0 was found, as after GASRD; the
  // pocket starts at that pressure, but not below ambient.
  if (h.preds.empty()) return std::max(h.restored != 0.0 ? h.restored : h.last.p0, patm);
  if (h.preds.size() > 1) return mergedPressure(h, gas, patm);
  const PrevState& s = h.preds.front();
  const double Vs = otherCarriers(pk, f, l, P, s.pocket);
  if (Vs < 0.0) return continuedPressure(h, gas, patm);
  if (!gas) return std::max(h.last.p0, patm);
  const double G = s.T0 > 0.0 ? s.p0 * s.V0 / s.T0 : 0.0;
  // A split pocket takes the share of the old gas that its volume has among all carriers. With p0
  // = 0.1, V0 = 3 and T0 = T = 300, a part of V = 1 beside others of Vs = 2 gets a third of the
  // gas and keeps 0.1.
  return h.T / h.V * G * h.V / (Vs + h.V);
}

}  // namespace

// Handles pockets NTOT + 1 to NTOT + N of the boundary in rows f to l. Volumes and temperatures
// must already stand in the rows, since the law divides by them. Only prl::p is written, so the
// order of the pockets does not affect the results.
void updatePocketPressures(const PocketArrays& pk, std::int32_t f, std::int32_t l,
                           std::int32_t NTOT, std::int32_t N, std::int32_t GASMOD) {
  const bool gas = GASMOD != 2;
  for (std::int32_t k = 1; k <= N; ++k) {
    const std::int32_t P = NTOT + k;
    GASBLK.PATM = ambientPressure();
    const PocketHistory h = pocketHistory(pk, f, l, P);
    if (!h.rows) continue;
    const double p = pocketPressure(pk, f, l, P, h, gas, GASBLK.PATM);
    for (std::int32_t r = f; r <= l; ++r)
      if (pk.ND(pnd::pocket, r) == P) pk.RL(prl::p, r) = p;
  }
}

// ---------------------------------------------------------------------------------------
// Pressure loads.

namespace {

std::int32_t code(const PocketLoad& L, std::int32_t n, int d) {
  return L.NODCOD(static_cast<std::int64_t>(L.NDOF) * (n - 1) + d);
}
bool touchesDie(const PocketLoad& L, std::int32_t n) {
  return code(L, n, 1) < 0 || code(L, n, 2) < 0;
}

// Whether segment j takes part, and its net pressure q (negative above the ambient).
bool segmentPressure(const PocketLoad& L, std::int32_t j, double& q) {
  const std::int32_t r = L.fd + j - 1;
  const std::int64_t e = L.slot + j - 1;
  const std::int32_t own = L.pk.ND(pnd::pocket, r), side = L.pk.ND(pnd::dieSide, r);
  if (own <= 0 && side <= 0) return false;
  if (e <= L.EDGBCT.extent() && L.EDGBCT(e) == 2) return false;
  double p = L.pk.RL(prl::p, r);
  // A segment on the die side of a pocket has to feel that pocket's pressure, which is read from
  // the first row carrying its number.
  if (side > 0) {
    for (std::int32_t i = 1; i <= L.pk.rows() - 1; ++i)
      if (L.pk.ND(pnd::pocket, i) == side) {
        p = L.pk.RL(prl::p, i);
        break;
      }
  }
  // The load is capped at 1000 ambients, or 100000 for GASMOD 2; the pressure stored in the rows
  // is not changed.
  const double cap = (L.GASMOD == 2 ? 100000.0 : 1000.0) * GASBLK.PATM;
  q = GASBLK.PATM - std::min(p, cap);
  return true;
}

}  // namespace

void PKTLOD(const PocketLoad& L, View<double> forces) {
  const NodeLoadTarget to{L.RHS, L.EQNNUM, L.NODCOD, L.NODANG, L.NDOF};
  for (std::int32_t j = 1; j <= L.nd - 1; ++j) {
    double q = 0.0;
    if (!segmentPressure(L, j, q)) continue;
    const std::int32_t m[2] = {L.BNDNOD(L.fd + j - 1), L.BNDNOD(L.fd + j)};
    const double XY[4] = {L.RZ(1, m[0]), L.RZ(2, m[0]), L.RZ(1, m[1]), L.RZ(2, m[1])};
    const double len = std::hypot(XY[2] - XY[0], XY[3] - XY[1]);
    if (len <= 0.0) continue;
    // The direction runs from the second node to the first. For a segment from (0, 0) to (1, 0)
    // this gives ex = -1 and ey = 0, so a negative q pushes towards positive y, to the left of the
    // segment.
    const double ex = (XY[0] - XY[2]) / len, ey = (XY[1] - XY[3]) / len;
    double M[4];
    EDGMAT(XY, M, GETP.IGEOTP);
    // fc times the unit normal (-ey, ex) in global components, added as the pressure loads
    // of the boundary conditions are (a node with a frame angle takes its whole load).
    double load[2][2];
    for (int c = 0; c < 2; ++c) {
      const double fc = (M[c] + M[c + 2]) * q;
      load[c][0] = -fc * ey;
      load[c][1] = fc * ex;
      // Cleared before the die sum below, so the share of a node in die contact reaches neither
      // the right-hand side nor the die force.
      if (touchesDie(L, m[c])) load[c][0] = load[c][1] = 0.0;
      addNodeLoad(to, m[c], load[c][0], load[c][1]);
    }
    const std::int32_t own = L.pk.ND(pnd::pocket, L.fd + j - 1);
    // The size test comes first because GASBLK.die would enlarge the table for an unknown pocket.
    const std::int32_t D =
        own > 0 && own <= static_cast<std::int32_t>(GASBLK.PKTDIE.size()) ? GASBLK.die(own) : 0;
    if (D > 0 && D <= forces.extent() / 2)
      for (int d = 1; d <= 2; ++d) forces(d, D) += load[0][d - 1] + load[1][d - 1];
  }
}

void pocketTractions(const PocketLoad& L) {
  for (std::int32_t j = 1; j <= L.nd - 1; ++j) {
    double q = 0.0;
    if (!segmentPressure(L, j, q)) continue;
    const bool dieSide = L.pk.ND(pnd::dieSide, L.fd + j - 1) >= 1;
    for (std::int32_t pos : {L.fd + j - 1, L.fd + j}) {
      const std::int32_t n = L.BNDNOD(pos);
      if (touchesDie(L, n)) continue;
      double& t = L.NODTRC(2, n);
      // A pocket's own segment overwrites the traction, while a die-side segment only fills a
      // zero: a node already at -0.2 keeps it when a die-side neighbour brings -0.3.
      if (!dieSide || t == 0.0) t = q;
    }
  }
}

namespace {

PocketLoad loadArrays(StepArrays& A) {
  PocketLoad L;
  L.pk = pocketArrays(A.GASINT, A.GASREL);
  L.RZ = ritem(item::RZ);
  L.NODANG = nodeFrameAngles();
  const View<double> trc = ritem(item::NODTRC);
  L.NODTRC = View<double>(trc.data(), rowLength(item::NODTRC) > 0 ? rowLength(item::NODTRC) : 2,
                          trc.extent());
  L.BNDNOD = iitem(item::BNDNOD);
  L.NODCOD = iitem(item::NODCOD);
  L.EQNNUM = iitem(item::EQNNUM);
  const std::int64_t nseg = itemValues(item::SEGCOD);
  if (nseg > 0) L.EDGBCT = View<std::int32_t>(iitem(item::SEGCOD).data(), 1, nseg);
  L.NDOF = rowLength(item::URZ) > 0 ? rowLength(item::URZ) : 2;
  L.GASMOD = A.GASCNT;
  return L;
}

// Runs `work` on every node boundary record (kinds other than 1 and 2) of every object.
template <class Work>
void forPocketRecords(PocketLoad& L, Work work) {
  View<std::int32_t> OBJTBL = iitem(item::OBJTBL);
  View<double> BNDRY = ritem(item::BNDRY);
  for (std::int32_t k = 1; k <= RSCE.NUMOBJ(); ++k) {
    const std::int32_t b0 = objWord(OBJTBL, k, kObjFirstBdy);
    if (b0 < 1) continue;
    for (std::int32_t b = b0; b <= objWord(OBJTBL, k, kObjLastBdy); ++b) {
      const std::int32_t kind = truncWord(BNDRY(dw::kind, b));
      if (kind == 1 || kind == 2) continue;
      L.nd = truncWord(BNDRY(dw::nodeCount, b));
      L.fd = truncWord(BNDRY(dw::firstNode, b));
      // Segment slots shift by one more for each earlier record of the object: the third record
      // with fd = 21 starts at slot 23.
      L.slot = static_cast<std::int64_t>(L.fd) + (b - b0);
      if (L.fd >= 1 && L.nd >= 2) work(L);
    }
  }
}

}  // namespace

void GASLOD(StepArrays& A, const MatrixStore& SKYMAT, View<double> RHS, std::int32_t ITKIND) {
  (void)SKYMAT, (void)ITKIND;
  if (A.GASCNT == 0) return;
  View<double> forces = gasForces(RSCE.NUMBDY());
  // PKTLOD adds to the forces, so the sums of the previous call have to be cleared first.
  for (std::int64_t i = 1; i <= forces.extent(); ++i) forces(i) = 0.0;
  PocketLoad L = loadArrays(A);
  L.RHS = RHS;
  forPocketRecords(L, [&](const PocketLoad& r) { PKTLOD(r, forces); });
}

void GASSEG(StepArrays& A) {
  if (A.GASCNT == 0) return;
  PocketLoad L = loadArrays(A);
  forPocketRecords(L, [](const PocketLoad& r) { pocketTractions(r); });
}

double gasTemperatureOffset() { return ADS2.IUNITS == 2 ? 460.0 : 273.0; }

// Looks up the gas temperature for a segment row, from its own pocket or else from the pocket it
// faces as die side. On false T is left untouched, so the caller must test the result.
bool pocketGasTemperature(const PocketArrays& pk, std::int64_t row, double& T) {
  if (row < 1 || row > pk.rows() || pk.RL.extent() < prl::kWords * row) return false;
  const std::int32_t r = static_cast<std::int32_t>(row);
  if (pk.ND(pnd::pocket, r) > 0) {
    T = pk.RL(prl::T, r);
    return true;
  }
  const std::int32_t P = pk.ND(pnd::dieSide, r);
  if (P < 1) return false;
  for (std::int32_t k = 1; k <= pk.rows() - 1; ++k)
    if (pk.ND(pnd::pocket, k) == P) {
      T = pk.RL(prl::T, k);
      return true;
    }
  return false;
}

}  // namespace kal
