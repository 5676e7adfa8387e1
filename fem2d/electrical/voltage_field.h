// The electric potential of a resistance-heating step: the steady conduction problem
// div(c grad phi) = 0 over every object with temperature equations (c = 1 / resistivity at
// the element temperature), with prescribed potentials at electrode nodes, normal current
// densities on coded edges and segments and contact conductances across the contact pairs.
// The system borrows the equation numbering, the profile and the matrix and right-hand side
// of the temperature system.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "fem2d/common/view.h"

namespace kal {

// Electric node codes (second column of the node codes).
namespace elc {
inline constexpr std::int32_t electrode = 1;       // prescribed potential
inline constexpr std::int32_t current = 3;         // edge current density between two such nodes
inline constexpr std::int32_t heldOnly = 9;        // prescribed, but no bar to the potential shift
inline constexpr std::int32_t segmentCurrent = 3;  // segment code: current density prescribed
}  // namespace elc

struct VoltageFieldArgs {
  // The temperature system: skyline matrix, right-hand side (NEQ words), diagonal addresses
  // (NEQ + 1) and the equation of every node (0: none).
  View<double> A, F;
  View<std::int32_t> DIAGAD, EQN;
  std::int32_t NEQ = 0;
  View<double> RZ, NODTMP;
  View<double> NODPOT;        // in: prescribed potentials; out: the solution
  View<double> ELECBV;        // electric column of the nodal boundary values (current density)
  View<std::int32_t> ELECCD;  // electric column of the node codes
  View<double> MATREC, TABDAT;
  View<std::int32_t> TABDIR, ELMCON, ELMMAT, OBJTBL;
  View<double> BNDRY;  // one row per boundary
  View<std::int32_t> BNDNOD;
  // Contact: the pair table (NIFREC records), the boundary-pair records and the pressure
  // array with its row length (the second value of a node's row is read).
  View<std::int32_t> CNPAIR;
  std::int32_t NIFREC = 0;
  View<double> IFPAIR;
  std::int64_t pairWords = 1;
  View<double> pressure;
  std::int64_t pressureRow = 2;
  // Segment conditions (present only when the model defines them) and the element current
  // density they ask for.
  bool segments = false;
  View<double> SEGECV, ELMCUR;
  View<std::int32_t> SEGECD, SEGETB;
  std::int32_t NUMNP = 0, NUMOBJ = 0, NUMBDY = 0, IGEOTP = 2;
  double TIMNOW = 0.0;
  bool quiet = false;  // single-pass temperature iteration: no completion line
};

// One potential solution into NODPOT (and ELMCUR with segment conditions).
void ELVOLT(const VoltageFieldArgs& a);

// Zeroes the system and adds every element's conduction matrix.
void ELCASM(const VoltageFieldArgs& a);

// The resistivity of material m at temperature T into EMPRW.RESIST: word 53 of its row
// (kind word 52 zero) or table word 53 at T. `remembered` is the material last loaded.
void ELCOND(double T, View<double> MATREC, std::int32_t& remembered, std::int32_t m,
            View<double> TABDAT, View<std::int32_t> TABDIR);

// The packed 4 x 4 conduction matrix of an element with conductivity 1 / EMPRW.RESIST
// (2 x 2 Gauss rule, radius-weighted when axisymmetric); F1 and F2 are zeroed.
void ELCELM(const double* XY, double* KE, double* F1, double* F2, std::int32_t IGEOTP,
            std::int32_t elem, std::int32_t obj);

// The contact conductance of a pair: flag 0 when the pair conducts nothing.
struct ContactConductance {
  std::int32_t flag = 0;
  double h = 0.0;
};
// The conductance of the pair record `pair` (slave J, master K) from the resistance law of
// the boundary-pair record (J, K); `pressure` holds `row` values per node (the second read).
ContactConductance ELCRES(View<std::int32_t> pair, View<double> IFPAIR, std::int64_t pairWords,
                          std::int32_t NUMBDY, View<double> BNDRY, View<std::int32_t> BNDNOD,
                          View<double> TABDAT, View<std::int32_t> TABDIR, View<double> NODTMP,
                          View<double> pressure, std::int64_t row);

// Calls fn(pair, h) for every pair of the table but the run ends (type -1) whose
// boundary-pair record conducts, h its conductance (ELCRES).
void forConductingPairs(const VoltageFieldArgs& a,
                        const std::function<void(View<std::int32_t>, double)>& fn);

// The element of one contact pair (CNPAIR record, types 1 to 5) for a scalar field of
// coefficient h: the packed matrix K over the node list of PAIRND and the equation numbers LM
// (a node above NUMNP, a die's reference node, has none). False when it adds nothing.
struct ScalarPairArgs {
  View<double> BNDRY, RZ;
  View<std::int32_t> BNDNOD, EQN;
  std::int32_t NUMNP = 0, IGEOTP = 1;
};
bool scalarPairElement(const ScalarPairArgs& a, View<std::int32_t> pair, double h,
                       std::vector<double>& K, std::vector<std::int32_t>& LM);

// The contact conductances of every pair into the system.
void ELCCNT(const VoltageFieldArgs& a);
// Current densities on edges between two current-density nodes of a boundary list.
void ELVBND(const VoltageFieldArgs& a);
// Current densities on segments of segment code 3 (constant or over time).
void ELSBND(const VoltageFieldArgs& a);
// Without any electrode node (code 1), shifts the potential so that its minimum is 0.
void ELVSFT(std::int32_t NUMNP, View<double> NODPOT, View<std::int32_t> ELECCD);
// The current density of every element into ELMCUR (two words per element).
void ELCURR(const VoltageFieldArgs& a);
// One element: ELMCUR words = -c grad phi, the unweighted mean over the 2 x 2 points.
void ELCDEN(const double* XY, double* J, const double* phi, std::int32_t IGEOTP, std::int32_t elem,
            std::int32_t obj);

}  // namespace kal
