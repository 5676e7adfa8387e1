// Electromagnetic properties of an element's material for the heating modules: relative
// magnetic permeability, relative electric permittivity and electric resistivity, each a
// constant or a table, of one material row (EMPMAT) or averaged over the phases of a
// mixture by the element's volume fractions (EMPROP). Results in EMPRW (blocks.h).
#pragma once
#include <cstdint>

#include "fem2d/common/view.h"

namespace kal {

// The element's state for the property tables: temperature, state value (real item 36),
// carbon content (nodal mean of real item 27) and field strength of the last induction
// solution.
struct EmState {
  double temperature = 0.0, state = 0.0, carbon = 0.0, field = 0.0;
};

// Element e's row of the phase fractions (VFRACT.ld() values per element); empty when VFRACT
// does not hold it.
View<double> fractionRow(View<double> VFRACT, std::int64_t e);

// The state of element e (four nodes in ELMCON): the means of NODTMP and CBCONC over its
// nodes, STATE(e) and HABS(e); a view that does not reach a node or the element gives 0.
EmState elementEmState(View<std::int32_t> ELMCON, std::int32_t e, View<double> NODTMP,
                       View<double> CBCONC, View<double> STATE, View<double> HABS);

// The three properties of one material row at the state into EMPRW (FLDITR := 1 when the
// permeability is a table over the field strength).
void EMPMAT(const EmState& s, View<double> row, View<double> TABDAT, View<std::int32_t> TABDIR);

// The properties of the element's material m: a plain material its own row; a mixture the
// sum over its listed phases of fraction x phase value (phases of fraction 0 skipped, the
// state value taken as 0, the fractions not normalised; VF the element's fractions by
// material number). remembered: the material of the previous call, kept by the caller.
void EMPROP(const EmState& s, View<double> MATREC, std::int32_t& remembered, std::int32_t m,
            View<double> TABDAT, View<std::int32_t> TABDIR, View<double> VF);

}  // namespace kal
