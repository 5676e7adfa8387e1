// Equation numbering of the nodal degrees of freedom and the skyline profile (column
// heights and diagonal addresses), and the node lists of one contact pair.
#pragma once
#include <cstdint>
#include <vector>

#include "fem2d/common/view.h"

namespace kal {

// Numbers the equations in the node order NODORD. Mode 1: the velocity system (C = NDOF
// slots per mesh node, then C + 1 slots per die-control record for its reference node);
// mode 2: the temperature system (C = 1, mesh nodes only). eqMesh holds the mesh-node
// slots, eqRef the reference-node slots (the table after C x NUMNP), refCodes the code
// slots of the reference nodes. BNDRY: one row per die-control record (words 1..row
// length). ntotal: NUMNP + NUMBDY in mode 1. Sets CNEQ word 2 (NEQ). Floating dies get
// BNDRY words 11 and 12 cleared. Reads FLTFLG and the spring words SPRW.
void EQNUMB(View<std::int32_t> NODORD, View<std::int32_t> eqMesh, View<std::int32_t> eqRef,
            View<std::int32_t> NODCOD, View<std::int32_t> refCodes, View<double> BNDRY, int C,
            int NUMNP, int ntotal, View<std::int32_t> OBJTBL, View<std::int32_t> BNDLST,
            View<std::int32_t> CNPAIR, int nobj, int mode);

// Column heights from the elements (ELMCON, four nodes each), the contact pairs (CNPAIR,
// IFNM.NIFREC records of seven words) and the die couplings, turned into the diagonal
// addresses SKYDIA (NEQ + 1 entries) and the CNEQ words. Every equation of the table has
// at least its diagonal. Slots of dies without equations are cleared in EQNNUM as
// described for movement type 0.
void COLHGT(View<std::int32_t> NODCOD, View<double> BNDRY, View<std::int32_t> BNDLST,
            View<std::int32_t> ELMCON, int nelem, View<std::int32_t> EQNNUM,
            View<std::int32_t> SKYDIA, View<std::int32_t> CNPAIR, int NUMNP, int nbdy, int C);

// The nodes one contact pair (a CNPAIR record of seven words) couples, into IFVL:
// PNLIST/NPNLST and PSLIST/NPSLST.
void PAIRND(View<std::int32_t> pair, View<double> BNDRY, View<std::int32_t> BNDLST, int NUMNP);

// Appends the master run first..last of a master list of L entries (from its first entry)
// to `out` after `count` entries; a run with first > last wraps past the end of the closed
// list (first..L-1, then 1..last). `out` grows as needed.
void MSTRUN(View<std::int32_t> master, int first, int last, int L, std::vector<std::int32_t>& out,
            std::int32_t& count);

}  // namespace kal
