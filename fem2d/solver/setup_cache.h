// The equation set-up of one linear system kept while what it is made from stays the same:
// the node order, the equation numbers, the diagonal addresses, the profile words and the
// couplings the profile was sized from.
//
// The key is every value the set-up reads: the mesh (node, element and object counts, the
// element corners, the object table's node and die ranges, types and thermal flags), the
// contact pairs with the boundary node lists and die words they are resolved through, the
// nodal codes, the die-control words the numbering and the die couplings test (movement,
// directions, rotation kind, preprocessor flag, whether a load is given), the floating and
// spring words and the renumbering switch. It is taken after the set-up ran, so that what
// the set-up itself writes into its inputs (the directions of a floating die) is in it: a
// set-up whose inputs give the same key would give the same result, and takes the kept one.
#pragma once
#include <cstdint>
#include <vector>

#include "fem2d/common/view.h"
#include "fem2d/solver/sparse_input.h"

namespace kal {

// What the set-up of a system reads. C: slots per mesh node (1 for the temperature
// system, whose numbering reads neither the nodal codes nor the die rows).
struct SetupInputs {
  int C = 2;
  std::int32_t NUMNP = 0, NUMEL = 0, NBDY = 0, NOBJ = 0, NIFREC = 0, renumber = 0;
  View<std::int32_t> ELMCON, CNPAIR, BNDLST, OBJTBL, NODCOD;
  View<double> BNDRY;
};

// The inputs of the model's system of C slots per node: counts, element corners, boundary
// node lists, object table and nodal codes of the model, with the system's contact pair
// table, die-control records and renumbering switch.
SetupInputs modelSetupInputs(int C, View<std::int32_t> CNPAIR, View<double> BNDRY,
                             std::int32_t renumber);

using SetupKey = std::vector<std::int64_t>;
SetupKey setupKey(const SetupInputs& in);

struct EquationSetupCache {
  bool valid = false;
  SetupKey key;
  std::vector<std::int32_t> order, eqn, diag;  // node order, equation slots, diagonal addresses
  std::int32_t words[3] = {0, 0, 0};           // CNEQ words 1-3
  std::int64_t initialProfile = 0;             // the profile before renumbering (listing)
  ProfileCouplings couplings;                  // as the numbering recorded them
  std::uint64_t numbering = 0;                 // their number in PROFILE_COUPLINGS
  std::int64_t builds = 0, reuses = 0;         // set-ups made and taken from the cache

  // Whether the kept set-up serves inputs of this key (counted as a reuse when it does).
  bool serves(const SetupKey& k);
  // Keeps the set-up just made (the couplings from PROFILE_COUPLINGS) under key k.
  void keep(SetupKey k);
  // PROFILE_COUPLINGS holds the kept couplings again when another system's numbering has
  // replaced them (under a new numbering, so no solver takes them for the other's).
  void reinstateCouplings();
  void forget() { valid = false; }
};

// Off: every set-up is made afresh (for comparisons of runs with and without the cache).
inline bool equationSetupCaching = true;

}  // namespace kal
