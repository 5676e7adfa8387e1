// Ductile damage accumulation of an accepted deformation increment: the element pass, the
// integration-point damage with its nodal field (damage storage word 2), the damage per
// integration point (storage word 3), and the point-average helper IPAVRG.
//
// Layout of the damage data (NDMG = row length of real item 39, e element, p point 1..4):
//   storage word 3     item 39 holds four records of NDMG/4 words per element, record
//                      4(e-1)+p;
//   storage word 2     item 39 holds one record per element; IPDMG four records of NDMG
//                      words per element (record 4(e-1)+p); NODDMG NDMG words per node;
//   other values       item 39 holds one record per element.
#pragma once
#include <cstdint>

#include "fem2d/common/view.h"

namespace kal {

// Advances the damage of every element of the deforming objects (types 1 and 3 and
// above) over the increment DT by the criterion of the element's material (DMGCOD,
// material word 71). IPRATE: point rates (4 per element); IPDMG: point damage records;
// NODDMG: the nodal damage part of item 39; NODECT: elements per node; ELMAVS:
// element-mean stresses; NC: stress components. The remaining element state is read from
// the work-array items (stresses 30, result record 32, effective stress 33, rate 34,
// strain 35, damage 39, phase fractions 41; the elasto-plastic point stresses, real item
// 139). A run whose damage item has no records (row length 0) carries no damage.
void DMGACC(double DT, View<double> IPRATE, View<double> IPDMG, View<double> NODDMG,
            View<std::int32_t> NODECT, View<double> ELMAVS, std::int32_t NC);

// Damage of the integration points and the nodal damage field (storage word 2); EPIPST
// the elasto-plastic point stresses (rows of NC per point, row 4(e-1)+p).
void DMGIPT(double DT, View<double> IPRATE, View<double> IPDMG, View<double> NODDMG,
            View<std::int32_t> NODECT, View<double> ELMAVS, View<double> EPIPST, std::int32_t NC);

// Damage per integration point (storage word 3); NREC the record length NDMG/4.
void DMGALT(double DT, std::int32_t NREC, std::int32_t NC);

// OUT(j) := mean of the NP rows NP(IE-1)+1 .. NP(IE-1)+NP of the table A (rows of NC
// values), summed in point order, j = 1..NC. NC <= 0 leaves OUT untouched.
void IPAVRG(const double* A, std::int32_t NC, std::int32_t IE, std::int32_t NP, double* OUT);

// The routine that receives a negative criterion code (the user damage routine |code|);
// the damage drivers call USRDMG when this is null. Arguments: stresses, effective stress,
// effective strain rate, damage (in/out), limiting rate, time increment, code.
using UserDamageRoutine = void (*)(double*, double&, double&, double&, double&, double&,
                                   std::int32_t&);
inline UserDamageRoutine DMGUSR = nullptr;

}  // namespace kal
