// Profile reduction by node renumbering: the node graph of the mesh and the contact pairs,
// and its renumbering by the Gibbs-Poole-Stockmeyer / Gibbs-King method.
#pragma once
#include <cstdint>

#include "fem2d/common/view.h"

namespace kal {

// Renumbers a graph of n nodes given in compressed form: row i of CONNEC starts at RSTART(i)
// and holds DEGREE(i) entries, node i itself first, then its neighbours. Each connected
// component is numbered by the Gibbs-King variant of the Gibbs-Poole-Stockmeyer method
// (pseudo-diameter, combined level structure of its two ends, King's numbering within the
// levels); optpro (profile reduction) is the only mode. PERMUT enters as the given
// numbering and leaves with the new number of every node: the new numbering or its
// reverse, whichever has the smaller profile, unless the given numbering's profile is
// smaller still. BANDWD and PROFIL receive the bandwidth and the profile of the result
// (the sum over the rows of the distance back to the earliest neighbour, without the
// diagonal). WORK (wrklen integers) is the caller's work space; 6 n + 3 suffice. error:
// 0; 1 a negative degree, 2 a row that does not start with its node, 3 a neighbour outside
// 1..n, 10 work space below 2 n, 13, 61, 63 inconsistent structures (an unsymmetric graph);
// 101 work space below 6 n + 3 (`space` the missing amount). On an error PERMUT is kept.
void GPSREN(int n, View<std::int32_t> DEGREE, View<std::int32_t> RSTART, View<std::int32_t> CONNEC,
            int optpro, std::int64_t wrklen, View<std::int32_t> PERMUT, View<std::int32_t> WORK,
            std::int32_t& BANDWD, std::int64_t& PROFIL, std::int32_t& error, std::int64_t& space);

// Computes the node order NODORD (NODORD(i) = the node at position i) that keeps the
// skyline profile small. With the switch 0 the order is the identity and nothing else is
// done. Otherwise the graph of the element corners (ELMCON, four per element) and of the
// nodes coupled by contact pairs of types 1 to 3 (CNPAIR, NIFREC records of seven words)
// is renumbered; `initialProfile` receives the profile of the given numbering. On an error
// of the renumbering the error line is printed and the identity order stays.
// wrklen < 0 gives the standard work space 7 x NUMNP + 3. Returns the renumbering's error
// code (0: renumbered or nothing to do).
int PRFRED(View<double> BNDRY, View<std::int32_t> BNDLST, int NUMNP, int nelem,
           View<std::int32_t> NODORD, View<std::int32_t> CNPAIR, int NIFREC,
           View<std::int32_t> ELMCON, int renumber, std::int64_t& initialProfile,
           std::int64_t wrklen = -1);

// Profile of a numbering of the compressed graph: n plus, for every node with a neighbour
// numbered lower, its number minus the lowest such number (newNumber(i) = number of node i).
std::int64_t graphProfile(int n, View<std::int32_t> RSTART, View<std::int32_t> CONNEC,
                          View<std::int32_t> DEGREE, View<std::int32_t> newNumber);

}  // namespace kal
