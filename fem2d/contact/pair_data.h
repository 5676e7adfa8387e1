// The state of one contact pair for its interface laws (IFPDAT): slave nodes, temperatures,
// contact pressure, sliding speed and surface expansion; the sliding speed against a rigid
// die (SLDRIG) and the projection on a partner segment (SEGVAL, point mode).
#pragma once
#include <cstdint>

#include "fem2d/common/view.h"
#include "fem2d/contact/contact_tables.h"

namespace kal {

struct PairData {
  std::int32_t n1 = 0, n2 = 0;    // slave nodes (the same node for a node pair)
  std::int32_t pnod[2] = {0, 0};  // partner segment nearest the contact point (IFPNOD)
  double tmp1 = 0.0, tmp2 = 0.0;  // partner and mean slave temperature (IFTMP1, IFTMP2)
  double slide = 0.0;             // sliding speed (IFSLDV)
  double prsm = 0.0;              // mean contact pressure of the slave nodes (IFPRSM)
  double sexp = 1.0;              // surface expansion ratio over the step (IFSEXP)
};

// What IFPDAT reads besides the contact data: the step displacement NODBCV, the nodal
// temperatures, the contact tractions NODTRC, the die reference rows of URZ (NDOF + 1 per
// boundary) and the geometry type.
struct PairDataInputs {
  View<double> NODBCV, NODTMP, NODTRC, URZref;
  std::int32_t IGEOTP = 2;
};

// The partner segment of boundary Mb nearest the point P (IFPNOD): its run treated as
// closed, the nearest of its count - 1 segments (search radius 1e6) and that segment's end,
// wrapped past the last segment. False, with `nodes` left, when Mb is a rigid die (kind 1) or
// has fewer than two nodes.
bool partnerSegment(const BoundaryRows& bnd, View<std::int32_t> BNDNOD, View<double> RZ,
                    std::int32_t Mb, const double P[2], std::int32_t nodes[2]);

// Gathers the pair data of record r. A one-node contact has no slave segment: its expansion
// ratio is 1.
PairData IFPDAT(const ContactData& M, const PairTable& P, std::int64_t r, const PairDataInputs& in);

// Signed sliding speed of the slave nodes against the rigid master of record r (a segment
// pair on its entities, words 6 and 7): the mean of t.(V - V_die) at the two nodes; 0 when an
// entity is missing.
double SLDRIG(const ContactData& M, const PairTable& P, std::int64_t r, View<double> URZref,
              std::int32_t IGEOTP);

}  // namespace kal
