// The contact-status update of a step (CNTUPD) with its table helpers and the entry points of
// the step loop.
#include "fem2d/contact/contact_update.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "fem2d/common/blocks.h"
#include "fem2d/common/die_words.h"
#include "fem2d/common/driver_blocks.h"
#include "fem2d/common/items.h"
#include "fem2d/common/object_table.h"
#include "fem2d/common/optimisation_blocks.h"
#include "fem2d/common/run_stop.h"
#include "fem2d/common/solver_blocks.h"
#include "fem2d/common/stored_words.h"
#include "fem2d/contact/contact_checks.h"
#include "fem2d/contact/detection.h"
#include "fem2d/contact/meshed_pairs.h"
#include "fem2d/contact/pair_builders.h"
#include "fem2d/contact/release.h"
#include "fem2d/contact/tracking.h"
#include "fem2d/geometry/blocks.h"

namespace kal {

// Each pass walks from the tail and carries the smallest remaining item (the largest when
// descending) to position c - 1. For {3, 1, 2} ascending, pass 1 gives {1, 3, 2} and pass 2 gives
// {1, 2, 3}. Equal items are not exchanged, and n below 2 does nothing.
void INTSRT(std::int32_t* list, std::int32_t n, std::int32_t direction) {
  for (std::int32_t c = 1; c <= n - 1; ++c)
    for (std::int32_t j = n - 1; j >= c; --j) {
      const bool swap = direction == 1 ? list[j - 1] > list[j] : list[j - 1] < list[j];
      if (swap) std::swap(list[j - 1], list[j]);
    }
}

// Compacts in place: kept never runs ahead of r, so a row is read before it can be overwritten.
// Types 1, -1, 4 leave two rows, the third copied onto the second. Rows beyond the new count keep
// their old words, so readers must respect count.
void CNPCMP(const PairTable& P, std::int32_t& count) {
  std::int32_t kept = 0;
  for (std::int32_t r = 1; r <= count; ++r) {
    if (P(r, cnp::type) < 0) continue;
    kept += 1;
    if (kept != r)
      for (int w = 1; w <= cnp::kWords; ++w) P(kept, w) = P(r, w);
  }
  count = kept;
}

// A node record is redundant when a segment record of the same batch already holds its node.
// Marking only changes the type; the rows stay in place until CNPCMP drops them, so row numbers
// remain valid during the search.
void CNPDUP(const PairTable& P, std::int32_t first, std::int32_t n, const std::int32_t* list) {
  for (std::int32_t r = first; r < first + n; ++r) {
    const std::int32_t type = P(r, cnp::type);
    if (type == cnp::segmentOnSegment || type == cnp::segmentOnRun || type == cnp::segmentOnRigid)
      continue;
    if (type != cnp::nodeOnSegment && type != cnp::nodeOnRigid) {
      P(r, cnp::type) = cnp::derivedRun;
      continue;
    }
    // Word 4 is a position in the slave list, not a node number. Comparing through the list also
    // matches the first and last positions of a closed list, which hold the same node.
    const std::int32_t node = list[P(r, 4) - 1];
    for (std::int32_t o = first; o < first + n; ++o) {
      const std::int32_t t = P(o, cnp::type);
      if (o == r || t == cnp::nodeOnSegment || t == cnp::nodeOnRigid) continue;
      if (list[P(o, 4) - 1] == node || list[P(o, 5) - 1] == node) {
        P(r, cnp::type) = cnp::derivedRun;
        break;
      }
    }
  }
}

// Chains segments by their end positions: one that occurs twice joins two segments, one that
// occurs once is a run end. Segments 2-3 and 3-4 give 2, 3, 3, 4, then 2, -3, 4, hence the run
// from 2 to 4.
std::vector<ContactRun> SEGRUN(const PairTable& P, std::int32_t NIFREC, std::int32_t slave,
                               std::int32_t master, std::int32_t slaveCount) {
  std::vector<std::int32_t> v;
  for (std::int32_t r = 1; r <= NIFREC; ++r) {
    const std::int32_t t = P(r, cnp::type);
    if (t == cnp::nodeOnSegment || t == cnp::nodeOnRigid) continue;
    if (P(r, cnp::slave) != slave || P(r, cnp::master) != master) continue;
    v.push_back(P(r, 4));
    v.push_back(P(r, 5));
  }
  std::vector<ContactRun> runs;
  if (v.size() < 2) return runs;
  // Ascending, as INTSRT orders them (in n log n: a boundary may hold many thousand nodes).
  std::sort(v.begin(), v.end());
  // Equal neighbours are interior nodes: both negated, then the second dropped.
  const std::vector<std::int32_t> sorted = v;
  for (std::size_t i = 0; i + 1 < sorted.size(); ++i)
    if (sorted[i] == sorted[i + 1]) v[i] = -std::abs(v[i]), v[i + 1] = -std::abs(v[i + 1]);
  std::vector<std::int32_t> w;
  for (std::size_t i = 0; i < v.size(); ++i)
    if (i == 0 || !(sorted[i] == sorted[i - 1])) w.push_back(v[i]);
  const std::size_t n = w.size();
  // The last entry of the closed list repeats the first, so the position after slaveCount is 2.
  // With slaveCount 10, segments 9-10 and 10-2 reduce to 2, 9, -10 and still chain as the run from
  // 9 to 2.
  auto next = [&](std::int32_t p) { return p >= slaveCount ? 2 : p + 1; };
  auto followed = [&](std::size_t i) {
    const std::int32_t f = w[(i + 1) % n], want = next(w[i]);
    return w[i] >= 0 && (f == want || f == -want);
  };
  // The walk starts at a position that opens a run, so that a run crossing the list's wrap is met
  // start first. When every position is interior, as for a chain closed on itself, there is no
  // such start and the result is empty.
  std::size_t p = n;
  for (std::size_t i = 0; i < n && p == n; ++i)
    if (followed(i)) p = i;
  if (p == n) return runs;
  bool open = false;
  for (std::size_t k = 0; k < n; ++k) {
    const std::size_t i = (p + k) % n;
    if (w[i] < 0) continue;
    // While a run is open the next unnegated position closes it, even if its successor is also
    // present. For segments 2-3 and 4-5 this keeps 3 from opening a false run 3-4.
    if (open) {
      runs.back().end = w[i];
      open = false;
    } else if (followed(i)) {
      runs.push_back({w[i], 0});
      open = true;
    }
  }
  if (open) runs.pop_back();
  return runs;
}

std::int32_t boundaryOwner(const ContactData& M, std::int32_t b) {
  std::int32_t owner = 0;
  for (std::int32_t k = 1; k <= M.NUMOBJ; ++k)
    if (objWord(M.OBJTBL, k, kObjFirstBdy) <= b && b <= objWord(M.OBJTBL, k, kObjLastBdy))
      owner = k;
  return owner;
}

namespace {

// An object of induction role 2 takes no part in contact while the induction field is solved
// by finite elements.
bool nonConducting(std::int32_t k) {
  // The range test also covers owner 0, which boundaryOwner returns for a boundary of no object;
  // such a boundary counts as conducting.
  return k >= 1 && std::size_t(k) <= INDFLG.size() && INDFLG[std::size_t(k - 1)] == 2;
}

// Step 3 of the update: the primary pairs of every searched boundary pair.
void buildPrimaryPairs(const ContactData& M, const DetectionTables& T, const PairTable& P,
                       std::int32_t mode) {
  for (std::int32_t R = 1; R <= M.NUMOBJ; ++R) {
    const std::int32_t first = objWord(M.OBJTBL, R, kObjFirstBdy);
    const std::int32_t last = objWord(M.OBJTBL, R, kObjLastBdy);
    if (first < 1 || last < 1 || first > M.NUMBDY || last > M.NUMBDY) continue;
    // The self flag of the object's first boundary decides self contact for all its boundaries. It
    // is read before the loop because the loop rewrites the diagonal flags.
    const double selfWord = static_cast<double>(nearestWord(M.pairFlag(first, first)));
    for (std::int32_t S = first; S <= last; ++S)
      for (std::int32_t Mb = 1; Mb <= M.NUMBDY; ++Mb) {
        // A diagonal flag of 2 goes back to 1 before the flag is read, so this self pair is
        // searched in the same pass.
        if (Mb == S && M.pairFlag(S, S) == 2.0) M.pairFlag(S, S) = 1.0;
        double flag = M.pairFlag(S, Mb);
        if (Mb >= first && Mb <= last && selfWord != 0.0 && Mb == S) {
          // The flag is written to the table as well as to the local copy, because
          // appendDerivedPairs later tests the table for exactly 1.0.
          M.pairFlag(S, S) = 1.0;
          flag = 1.0;
        }
        if (flag != 1.0) continue;
        const std::int32_t before = IFNM.NIFREC;
        NodalPairs c;
        c.S = S, c.Mb = Mb, c.mode = mode;
        for (std::int32_t o = 1; o <= M.NUMBDY; ++o)
          if (o != S && M.pairFlag(S, o) == 1.0) c.otherFlagged += 1;
        // In heat transfer a master with nodes goes to PAIRCK whatever the kinds of the two
        // boundaries; the kind tests below apply to the remaining cases.
        if (mode == 2 && M.bnd.nodeCount(Mb) >= 1) {
          PAIRCK(M, T, P, IFNM.NIFREC, c);
        } else {
          if (mode == 1 && HTTM.IHEATK() == 2 && DRVSW.INDSW == 1 &&
              (nonConducting(boundaryOwner(M, Mb)) || nonConducting(R)))
            continue;
          // At least one side must be of kind 3. A master of another kind than 3 or 4 therefore
          // reaches RIGPAR only with a slave of kind 3.
          if (M.bnd.kind(Mb) != 3 && M.bnd.kind(S) != 3) continue;
          if (M.bnd.kind(Mb) == 3 || M.bnd.kind(Mb) == 4)
            PAIRCK(M, T, P, IFNM.NIFREC, c);
          else
            RIGPAR(M, T, P, IFNM.NIFREC, S, Mb, mode);
        }
        // Duplicates are sought within this boundary pair's new records only, since their word 4
        // indexes the node list of S and would be misread with another slave's list.
        if (IFNM.NIFREC > before)
          CNPDUP(P, before + 1, IFNM.NIFREC - before, M.BNDNOD.at(M.bnd.firstNode(S)));
      }
  }
}

// Step 7: the run-end entries behind the primary pairs.
void appendDerivedPairs(const ContactData& M, const PairTable& P) {
  // Appended rows are counted by NIFTOT, while the searches below stop at NIFREC, so a run-end
  // entry is not taken for a primary pair.
  IFNM.NIFTOT = IFNM.NIFREC;
  for (std::int32_t I = 1; I <= M.NUMBDY; ++I)
    for (std::int32_t J = 1; J <= M.NUMBDY; ++J) {
      if (M.bnd.kind(J) != 3 || M.pairFlag(J, I) != 1.0) continue;
      std::vector<ContactRun> runs = SEGRUN(P, IFNM.NIFREC, J, I, M.bnd.nodeCount(J));
      if (M.bnd.kind(I) == 3) CRNPAR(M, P, runs, J, I);
      for (const ContactRun& run : runs) {
        // SEGRUN returns no negative end itself, so this test concerns runs that have passed
        // through CRNPAR.
        if (run.end < 0) continue;
        for (std::int32_t r = 1; r <= IFNM.NIFREC; ++r) {
          const std::int32_t t = P(r, cnp::type);
          if (t != cnp::segmentOnSegment && t != cnp::segmentOnRun && t != cnp::segmentOnRigid)
            continue;
          // The segment record whose word 4 is the run's end supplies the master position in word
          // 6. The first match is used; without a match the run adds no entry.
          if (P(r, cnp::slave) != J || P(r, cnp::master) != I || P(r, 4) != run.end) continue;
          if (t == cnp::segmentOnRigid) {
            appendPair(P, IFNM.NIFTOT, cnp::derivedRigid, J, I, run.end, P(r, 6), 0, 0);
          } else {
            const std::int32_t m = P(r, 6);
            // The master list is closed too: with 10 entries, position 9 is followed by 10, and
            // position 10 by 2, because entry 10 repeats entry 1.
            const std::int32_t m1 = m + 1 > M.bnd.nodeCount(I) ? 2 : m + 1;
            appendPair(P, IFNM.NIFTOT, cnp::derivedRun, J, I, run.end, m, m1, 0);
          }
          break;
        }
      }
    }
}

}  // namespace

void CNTUPD(const ContactData& M, const DetectionTables& T, const PairTable& P,
            View<std::int32_t> OSCREC, View<std::int32_t> counters, std::int32_t mode) {
  if (mode == 1) NODREL(M, T, counters);
  // The old count bounds this clearing, so NIFREC may be reset only afterwards.
  for (std::int32_t r = 1; r <= IFNM.NIFREC; ++r)
    for (int w = 1; w <= cnp::kWords; ++w) P(r, w) = 0;
  IFNM.NIFREC = 0;
  // Word 1 is replaced by 1.0E-8 just for the pair search. Both words are put back afterwards; an
  // early return added in between would leave the changed limit to later users, and CNTDET derives
  // DETTOL from word 2.
  const double g1 = GLMT.words(1), g2 = GLMT.words(2);
  GLMT.words(1) = 1.0E-8;
  buildPrimaryPairs(M, T, P, mode);
  // Compaction must come before the run-end entries are appended: those of type derivedRun carry
  // the same type that CNPDUP uses to mark rows for removal.
  CNPCMP(P, IFNM.NIFREC);
  GLMT.words(1) = g1;
  GLMT.words(2) = g2;
  // NIFTOT is not set on this path, so after mode 2 the table is described by NIFREC alone.
  if (mode == 2) return;
  NDETRK(M, T, P, IFNM.NIFREC, OSCREC);
  appendDerivedPairs(M, P);
}

ContactData contactData(StepArrays& A) { return contactData(A.BNDRY); }

ContactData contactData(View<double> BNDRY) {
  ContactData M;
  M.bnd.rows = BNDRY;
  M.CRVENT = ritem(item::CRVENT);
  M.RZ = ritem(item::RZ);
  M.URZ = ritem(item::URZ);
  M.IFPAIR = ritem(item::IFPAIR);
  M.NODFRC = ritem(item::NODFRC);
  M.BNDNOD = iitem(item::BNDNOD);
  M.OBJTBL = iitem(item::OBJTBL);
  M.NDCODE = iitem(item::NODCOD);
  M.NUMBDY = RSCE.NUMBDY();
  M.NUMOBJ = RSCE.NUMOBJ();
  M.NUMNP = RSCE.NUMNP();
  // Without a stored row length the layout falls back to two components per node, and to one word
  // per boundary pair in the next line.
  M.NDOF = rowLength(item::URZ) > 0 ? rowLength(item::URZ) : 2;
  M.pairWords = rowLength(item::IFPAIR) > 0 ? rowLength(item::IFPAIR) : 1;
  M.SENNOD = OPTIM1.PASNOD;
  return M;
}

// The same three work blocks go to CNTUPD below, so the update works on the tables that this
// detection has cleared and marked.
void CNTDET(StepArrays& A) {
  CNTDET(contactData(A), DetectionTables{A.CNTBK1, A.CNTBK2, A.CNTBK3});
}

void CNTUPD(StepArrays& A, std::int32_t& change) {
  (void)change;
  CNTUPD(contactData(A), DetectionTables{A.CNTBK1, A.CNTBK2, A.CNTBK3}, PairTable{A.RUNA}, A.OSCREC,
         A.RELCNT, 1);
}

// Two-point Gauss integration of the linear end functions, exact here even with the radius factor
// at (-1, 1). A plane segment of length 2 gives 1 and 1; with radii 1 and 3 it gives 5/3 and 7/3,
// together mean radius times length. No factor 2 pi is included.
void SEGGAU(const double seg[4], double e, double f, double& w1, double& w2, std::int32_t IGEOTP) {
  const double L = std::hypot(seg[2] - seg[0], seg[3] - seg[1]);
  w1 = 0.0;
  w2 = 0.0;
  const double g0 = 1.0 / std::sqrt(3.0);
  for (double xi : {-g0, g0}) {
    const double N1 = 0.5 * (1.0 - xi), N2 = 0.5 * (1.0 + xi);
    double g = 1.0;
    if (IGEOTP == 1 || IGEOTP == 3) g *= seg[0] * N1 + seg[2] * N2;
    const double m = e * N1 + f * N2;
    w1 += 0.5 * (1.0 - m) * g * L / 2.0;
    w2 += 0.5 * (1.0 + m) * g * L / 2.0;
  }
}

// Product rule on radius times length, with the Gauss points fixed on the segment. In the plane
// case, stretching a segment of length 2 by 0.1 along itself gives dL = 0.1 and 0.05 for each end.
// A segment of zero length gets dL = 0 instead of a division by zero.
void SEGGAUDX(const double seg[4], const double dseg[4], double& dw1, double& dw2,
              std::int32_t IGEOTP) {
  const double ex = seg[2] - seg[0], ey = seg[3] - seg[1], L = std::hypot(ex, ey);
  const double dL = L > 0.0 ? (ex * (dseg[2] - dseg[0]) + ey * (dseg[3] - dseg[1])) / L : 0.0;
  dw1 = 0.0;
  dw2 = 0.0;
  const double g0 = 1.0 / std::sqrt(3.0);
  for (double xi : {-g0, g0}) {
    const double N1 = 0.5 * (1.0 - xi), N2 = 0.5 * (1.0 + xi);
    double g = 1.0, dg = 0.0;
    if (IGEOTP == 1 || IGEOTP == 3) g = seg[0] * N1 + seg[2] * N2, dg = dseg[0] * N1 + dseg[2] * N2;
    const double d = (dg * L + g * dL) / 2.0;
    dw1 += 0.5 * (1.0 - xi) * d;
    dw2 += 0.5 * (1.0 + xi) * d;
  }
}

NodePairWeight nodePairWeight(const BoundaryRows& B, View<std::int32_t> BNDNOD, View<double> RZ,
                              View<std::int32_t> NDCODE, std::int32_t NDOF, std::int32_t S,
                              std::int32_t q, std::int32_t IGEOTP, View<double> dXY) {
  const std::int32_t n = B.nodeCount(S), f = B.firstNode(S);
  if (q == n) q = 1;
  // Entry n repeats entry 1, so neighbours are taken among 1 to n - 1. With n = 5, position 4 has
  // neighbours 3 and 1, and position 1 has 4 and 2.
  const std::int32_t next = q + 1 >= n ? 1 : q + 1, prev = q == 1 ? n - 1 : q - 1;
  NodePairWeight r;
  r.node = BNDNOD(f + q - 1);
  auto free = [&](std::int32_t k) {
    const std::int64_t c = std::int64_t(NDOF) * (k - 1);
    return NDCODE(c + 1) != 1 && NDCODE(c + 2) != 1;
  };
  // The segment a -> b, whose end `end` (0 or 1) is the node.
  auto add = [&](std::int32_t a, std::int32_t b, int end) {
    const double seg[4] = {RZ(2 * std::int64_t(a) - 1), RZ(2 * std::int64_t(a)),
                           RZ(2 * std::int64_t(b) - 1), RZ(2 * std::int64_t(b))};
    double w1 = 0.0, w2 = 0.0;
    SEGGAU(seg, -1.0, 1.0, w1, w2, IGEOTP);
    r.w += end == 0 ? w1 : w2;
    // Without dXY the derivative stays 0. The weight has to be added before this point because
    // SEGGAUDX reuses w1 and w2 for the changes.
    if (dXY.empty()) return;
    const double dseg[4] = {dXY(2 * std::int64_t(a) - 1), dXY(2 * std::int64_t(a)),
                            dXY(2 * std::int64_t(b) - 1), dXY(2 * std::int64_t(b))};
    SEGGAUDX(seg, dseg, w1, w2, IGEOTP);
    r.dw += end == 0 ? w1 : w2;
  };
  const std::int32_t a = BNDNOD(f + prev - 1), b = BNDNOD(f + next - 1);
  // The node is the second end of the incoming segment and the first end of the outgoing one,
  // which selects w2 or w1. When both neighbours are prescribed the weight stays 0, which a caller
  // dividing by it must expect.
  if (free(a)) add(a, r.node, 1);
  if (free(b)) add(r.node, b, 0);
  return r;
}

}  // namespace kal
