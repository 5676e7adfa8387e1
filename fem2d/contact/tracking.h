// Node-on-entity tracking of the contact pairs on rigid outlines: a slave node that slides
// past the end of its entity moves onto the neighbouring entity (TRKENT, TRKSG5), the
// entity words of a segment at a sharp corner are pulled together (ENTCRN), and the
// oscillation check runs for every tracked node (NDETRK).
#pragma once
#include <cstdint>

#include "fem2d/contact/contact_tables.h"

namespace kal {

// The tracking tolerance: max(1.01 x the contact tolerance, GLMT 1 x GLMT 3), 1e-4 when 0.
double trackingTolerance();

// One node on a rigid entity: pair r (type 4 layout: word 4 the slave position, word 5 the
// entity) of slave boundary S on master boundary Mb.
struct EntityTrack {
  const ContactData* M = nullptr;
  const DetectionTables* T = nullptr;
  std::int32_t S = 0, Mb = 0;
  double tau = 0.0;
};
void TRKENT(const EntityTrack& k, std::int32_t position, std::int32_t& entity);

// Corner adjustment of a type 5 pair whose two nodes lie on different entities.
void ENTCRN(const ContactData& M, const PairTable& P, std::int64_t r);

// Tracking of the primary pairs 1 to NIFREC.
void NDETRK(const ContactData& M, const DetectionTables& T, const PairTable& P, std::int32_t NIFREC,
            View<std::int32_t> OSCREC);

}  // namespace kal
