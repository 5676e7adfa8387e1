// Release of nodes caught between two boundaries (NODREL): a node coded as in contact with
// two rigid outlines that run nearly the same way is released from the one its motion
// leads away from.
#pragma once
#include <cstdint>

#include "fem2d/contact/contact_tables.h"

namespace kal {

// The two distinct contact boundaries of a node's codes in ascending order, or 0 and 0.
void CODPR2(std::int32_t c1, std::int32_t c2, std::int32_t& b1, std::int32_t& b2);

// Unit vector of a - b and its length (a length not above sqrt(1e-15) counts as that).
void UNITVC(const double* a, const double* b, double* unit, double& length);

// Nearest segment (first position) of the node list to `node`, by the normal distance,
// leaving out the segments that end at the node; distance in/out.
void NRSEGX(const ContactData& M, const std::int32_t* list, std::int32_t count, std::int32_t node,
            std::int32_t& position, double& distance);

// The release pass over every boundary node of the objects; counters: one per node,
// raised for every code cleared (a node above 2 is no longer examined).
void NODREL(const ContactData& M, const DetectionTables& T, View<std::int32_t> counters);

}  // namespace kal
