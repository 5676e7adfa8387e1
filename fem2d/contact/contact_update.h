// Contact detection and the contact-status update of a step; the die wear (die_wear.h).
#pragma once
#include <cstdint>
#include <vector>

#include "fem2d/common/step_arrays.h"
#include "fem2d/contact/contact_tables.h"
#include "fem2d/contact/die_wear.h"

namespace kal {

// Contact detection of the step loop, on its three contact work blocks.
void CNTDET(StepArrays& A);
// Contact-status update of the step loop (mode 1); change: the contact-change flag.
void CNTUPD(StepArrays& A, std::int32_t& change);

// The model arrays of the work arrays, as the contact routines take them.
ContactData contactData(StepArrays& A);
ContactData contactData(View<double> BNDRY);

// Rebuilds the pair table: mode 1 (deformation) releases nodes first, builds the primary
// pairs of every searched boundary pair, removes the records of negative type, tracks the
// nodes and appends the run-end entries (NIFTOT); mode 2 (heat transfer) only builds the
// primary pairs. counters: the release counters (one per node).
void CNTUPD(const ContactData& M, const DetectionTables& T, const PairTable& P,
            View<std::int32_t> OSCREC, View<std::int32_t> counters, std::int32_t mode);

// The last object whose boundary rows hold boundary b (0: none).
std::int32_t boundaryOwner(const ContactData& M, std::int32_t b);

// Removes the records of negative type among the first `count`, keeping the order.
void CNPCMP(const PairTable& P, std::int32_t& count);
// Marks redundant node records (type -1) of the n new records from `first`; list: the
// slave boundary's node list.
void CNPDUP(const PairTable& P, std::int32_t first, std::int32_t n, const std::int32_t* list);
// Exchange sort of n items: ascending when direction is 1, descending otherwise.
void INTSRT(std::int32_t* list, std::int32_t n, std::int32_t direction);
// Runs of contacting slave segments (pairs other than types 1 and 4) of one boundary pair.
std::vector<ContactRun> SEGRUN(const PairTable& P, std::int32_t NIFREC, std::int32_t slave,
                               std::int32_t master, std::int32_t slaveCount);
// Gauss weights (w1, w2) of the boundary segment (x1, y1)-(x2, y2) at the natural end
// coordinates (e, f): with (-1, 1) the tributary length (radius-weighted when IGEOTP is 1
// or 3) of each end node.
void SEGGAU(const double seg[4], double e, double f, double& w1, double& w2, std::int32_t IGEOTP);
// The change (dw1, dw2) of SEGGAU's end weights at (e, f) = (-1, 1) when the end points move
// by dseg (x1, y1, x2, y2).
void SEGGAUDX(const double seg[4], const double dseg[4], double& dw1, double& dw2,
              std::int32_t IGEOTP);

// The tributary weight of the slave node `node` at position q of boundary S in a node pair, as
// its traction takes it: the SEGGAU end weights of the segments to its previous and next list
// entries (the closed list wraps: q = n is the first entry) whose far node has no velocity
// component prescribed (code 1). With dXY (two per node) dw is its design derivative.
struct NodePairWeight {
  std::int32_t node = 0;
  double w = 0.0, dw = 0.0;
};
NodePairWeight nodePairWeight(const BoundaryRows& B, View<std::int32_t> BNDNOD, View<double> RZ,
                              View<std::int32_t> NDCODE, std::int32_t NDOF, std::int32_t S,
                              std::int32_t q, std::int32_t IGEOTP, View<double> dXY = {});

// The segments a segment pair adds to the contact weights of their nodes (their SEGGAU
// weights), by the contact counts of the nodes so far, each taken as take(a, b) after the
// counts are raised: the slave segment s1 -> s2 (both counts by 2) unless both its nodes are
// counted already, and for a meshed master (not `rigid`) every segment of the run NL[2] ..
// NL[m - 1] (counts by 1) with a node not counted yet. A chain's closing slave segment (s2 the
// slave boundary's first node `first`, counted twice) is taken again, and so are the master
// segments of its run whose nodes were counted once.
template <class Take>
void weightSegments(std::int32_t s1, std::int32_t s2, const std::int32_t* NL, int m, bool rigid,
                    std::int32_t first, View<std::int32_t> count, Take take) {
  const bool closing = count(s2) == 2 && s2 == first;
  auto add = [&](std::int32_t a, std::int32_t b, std::int32_t by) {
    count(a) += by;
    count(b) += by;
    take(a, b);
  };
  if (closing || count(s1) == 0 || count(s2) == 0) add(s1, s2, 2);
  if (rigid) return;
  for (int j = 3; j <= m - 1; ++j) {
    const std::int32_t a = NL[j - 1], b = NL[j];
    if ((count(a) == 1 && count(b) == 1 && closing) || count(a) == 0 || count(b) == 0) add(a, b, 1);
  }
}

}  // namespace kal
