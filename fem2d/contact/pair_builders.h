// Builders of the primary contact pairs of one boundary pair: rigid masters (RIGPAR, with
// the nearest-entity search NRENTS of fem2d/geometry/searches.h and the reference length
// ADJLEN).
#pragma once
#include <cstdint>

#include "fem2d/contact/contact_tables.h"
#include "fem2d/geometry/searches.h"

namespace kal {

// Longer of the two segments of the node list next to position p (the previous of
// position 1 is N-1, the next of position N is 2).
void ADJLEN(const ContactData& M, const std::int32_t* list, std::int32_t N, std::int32_t p,
            double& length);

// Pairs of the contacting nodes of slave boundary S against the rigid outline of boundary
// Mb: type 5 for two neighbouring contacting nodes, type 4 for a single one; the nodes
// are moved onto their entities unless CNTW.IEPCON is set. In a sensitivity pass the
// coordinate sensitivities of a moved node become those of its foot point.
void RIGPAR(const ContactData& M, const DetectionTables& T, const PairTable& P,
            std::int32_t& NIFREC, std::int32_t S, std::int32_t Mb, std::int32_t mode);

// The slave-node contact test: a code word of the node names the master (codes below
// -100 are read + 100 when addBack).
bool contactsMaster(const ContactData& M, std::int32_t node, std::int32_t master, bool addBack);

}  // namespace kal
