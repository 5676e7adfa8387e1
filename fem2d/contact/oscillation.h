// Contact-state services of the deformation step loop: the oscillation records of the
// contact nodes (OSCUPD) and the normal-stop test (NRMSTP).
#pragma once
#include <cstdint>

#include "fem2d/common/view.h"
#include "fem2d/contact/contact_tables.h"

namespace kal {

// Oscillation records (five words per node, OSCREC): mode 1 clears the checked flag
// (word 5) of every record; any other mode clears it and counts down the sticking steps
// (word 4, without a lower bound).
void OSCUPD(std::int32_t mode, View<std::int32_t> OSCREC);

// The oscillation check of one node now on `entity`: counts switches between two
// entities, imposes sticking (code 100 in c1) for the step count of the run after the
// switch limit and removes it when the period has run out (switch limit and step count:
// the two contact words of the run control).
void STKOSC(std::int32_t* rec, std::int32_t& c1, std::int32_t& c2, std::int32_t entity,
            std::int32_t node);
// STKOSC for the slave node at word 4 of pair r (entity at word 5), once per node and step.
void OSCCHK(const PairTable& P, std::int64_t r, const ContactData& M, View<std::int32_t> OSCREC);

// Normal-stop test after the stop criteria: for every boundary of a deformable object that
// carries an exit line (BNDRY words 66 to 69), the run ends normally (stop code 113, the
// object as the remesh list) when all its nodes have passed the line, unless a boundary
// examined before it was found moving, or when none of its nodes moves any more. RZ with
// two values per node, URZ with the row length of its view (NDOF per node).
void NRMSTP(View<double> BNDRY, View<double> RZ, View<std::int32_t> OBJTBL,
            View<std::int32_t> BNDNOD, View<double> URZ);

}  // namespace kal
