// The contact values of the nodal contact record of the die wear: partner temperature,
// sliding speed and contact stresses of every node touching a partner with a node run, on
// both sides of each contact.
#pragma once
#include <cstdint>
#include <vector>

#include "fem2d/common/view.h"
#include "fem2d/contact/contact_tables.h"

namespace kal {

// What the record values read besides the contact data: the nodal temperatures and the row
// length of the nodal forces (M.NODFRC).
struct WearRecordInputs {
  View<double> NODTMP;
  std::int32_t frcRow = 2;
};

// The negative contact code shared by nodes a and b (their first two codes a1, a2, b1, b2),
// 0 when none: later matches (a1 = b1, a2 = b2, a1 = b2, a2 = b1) overwrite earlier ones.
std::int32_t CMNCOD(std::int32_t a1, std::int32_t a2, std::int32_t b1, std::int32_t b2);

// Node-mode segment values of node m on the partner segment a -> b into m's record (column m
// of R, 5 words): word 2 the interpolated temperature, word 3 the sliding speed of the
// segment relative to node m; words 4 and 5 interpolated from the records of a and b when
// interpolate is set, otherwise the tangential and normal force of m over its area (word 1,
// left when the area is not above 1e-11).
void SEGVAL(const ContactData& M, const WearRecordInputs& in, std::int32_t m, std::int32_t a,
            std::int32_t b, View<double> R, bool interpolate);

// Words 2 to 5 of the record R of every contact node: first the slave nodes on the nearest
// segment of their partner run, then the partner nodes between the ends of every contacting
// slave segment, with the stresses interpolated from the segment. Word 1 (the areas) must
// already be set. Returns, for nodes 0 to NUMNP, the partner boundary whose values the
// node's record holds (0: none).
std::vector<std::int32_t> wearContactValues(const ContactData& M, const WearRecordInputs& in,
                                            View<double> R);

}  // namespace kal
