/*
 * Decides whether a system's equation set-up can be reused, by flattening its inputs into a list
 * of integers and comparing that with the kept list. modelSetupInputs gathers the inputs, setupKey
 * flattens them, serves compares, and keep stores the key with a copy of the shared
 * PROFILE_COUPLINGS. So keep has to run before another system's numbering replaces those
 * couplings; reinstateCouplings puts them back later.
 */
#include "fem2d/solver/setup_cache.h"

#include <algorithm>
#include <cstring>

#include "fem2d/common/blocks.h"
#include "fem2d/common/die_words.h"
#include "fem2d/common/items.h"
#include "fem2d/common/object_table.h"
#include "fem2d/common/solver_blocks.h"
#include "fem2d/common/stored_words.h"

namespace kal {

namespace {

constexpr int kPairWords = 7;

// Keys compare bit patterns, not values: 0.0 and -0.0 count as different, and a NaN matches
// itself.
std::int64_t bits(double v) {
  std::int64_t b = 0;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

// The first n values of v (as many as it has), after their count.
void addInts(SetupKey& k, View<std::int32_t> v, std::int64_t n) {
  // A negative n gives an empty list. The leading count keeps neighbouring lists apart: without it
  // {1, 2}, {3} and {1}, {2, 3} would give the same key.
  n = std::max<std::int64_t>(std::min(n, v.extent()), 0);
  k.push_back(n);
  for (std::int64_t i = 1; i <= n; ++i) k.push_back(v(i));
}

// The die-control words the numbering, the column heights and the pair node lists read.
void addDieRow(SetupKey& k, const SetupInputs& in, int r) {
  const View<double>& B = in.BNDRY;
  for (int w : {dw::nodeCount, dw::firstNode}) k.push_back(bits(B(w, r)));
  if (in.C == 1) return;
  for (int w : {dw::preprocessorFlag, dw::movement, dw::dirX, dw::dirY, dw::rotKind})
    k.push_back(bits(B(w, r)));
  // Only the presence of a load enters, so a load changing from 5.0 to 7.0 leaves the key equal.
  for (int j = 0; j < 2; ++j) k.push_back(B(dw::loadX + j, r) != 0.0 ? 1 : 0);
  if (SPRW.SPRNUM != 0 && nearestWord(B(dw::movement, r)) == mt::spring)
    for (int j = 1; j <= 2; ++j) k.push_back(SPRW.SPRSTW(j, r));
}

}  // namespace

SetupInputs modelSetupInputs(int C, View<std::int32_t> CNPAIR, View<double> BNDRY,
                             std::int32_t renumber) {
  SetupInputs in;
  in.C = C;
  in.NUMNP = RSCE.NUMNP();
  in.NUMEL = RSCE.NUMEL();
  in.NBDY = RSCE.NUMBDY();
  in.NOBJ = RSCE.NUMOBJ();
  in.NIFREC = IFNM.NIFREC;
  in.renumber = renumber;
  in.ELMCON = iitem(item::ELMCON);
  in.CNPAIR = CNPAIR;
  in.BNDLST = iitem(item::BNDNOD);
  in.OBJTBL = iitem(item::OBJTBL);
  if (C > 1) in.NODCOD = iitem(item::NODCOD);
  in.BNDRY = BNDRY;
  return in;
}

SetupKey setupKey(const SetupInputs& in) {
  SetupKey k;
  for (std::int64_t w :
       {std::int64_t(in.C), std::int64_t(in.NUMNP), std::int64_t(in.NUMEL), std::int64_t(in.NBDY),
        std::int64_t(in.NOBJ), std::int64_t(in.NIFREC), std::int64_t(in.renumber)})
    k.push_back(w);
  addInts(k, in.ELMCON, 4 * std::int64_t(in.NUMEL));
  addInts(k, in.CNPAIR, kPairWords * std::int64_t(in.NIFREC));
  // The boundary node lists of the die rows (each from its first position on).
  std::int64_t lists = 0;
  // The longest reach of any row: first position 5 with 3 nodes ends at 5 + 3 - 1 = 7.
  for (int r = 1; r <= in.NBDY; ++r)
    lists = std::max<std::int64_t>(lists, std::int64_t(truncWord(in.BNDRY(dw::firstNode, r))) +
                                              truncWord(in.BNDRY(dw::nodeCount, r)) - 1);
  addInts(k, in.BNDLST, lists);
  for (int o = 1; o <= in.NOBJ; ++o)
    for (ObjWord w :
         {kObjType, kObjThermal, kObjFirstNode, kObjLastNode, kObjFirstBdy, kObjLastBdy})
      k.push_back(objWord(in.OBJTBL, o, w));
  for (int r = 1; r <= in.NBDY; ++r) addDieRow(k, in, r);
  if (in.C > 1) {
    // With C = 2, 100 nodes and 3 die rows this is 2 * 100 + 3 * 3 = 209 codes.
    const std::int64_t slots = std::int64_t(in.C) * in.NUMNP + std::int64_t(in.C + 1) * in.NBDY;
    addInts(k, in.NODCOD, slots);
    for (int o = 1; o <= FLTFLG.size(); ++o) k.push_back(FLTFLG(o));
    k.push_back(SPRW.SPRNUM);
    k.push_back(SPRW.SPRCPL);
  }
  return k;
}

bool EquationSetupCache::serves(const SetupKey& k) {
  if (!equationSetupCaching || !valid || k != key) return false;
  ++reuses;
  return true;
}

void EquationSetupCache::keep(SetupKey k) {
  key = std::move(k);
  couplings = PROFILE_COUPLINGS;
  numbering = PROFILE_COUPLINGS.numbering;
  valid = true;
  ++builds;
}

void EquationSetupCache::reinstateCouplings() {
  ProfileCouplings& p = PROFILE_COUPLINGS;
  if (p.numbering == numbering) return;
  // The next number is read before the assignment, which overwrites p.numbering with the kept one.
  // With 4 kept and 6 current, both become 7, so a second call returns early.
  const std::uint64_t next = p.numbering + 1;
  p = couplings;
  p.numbering = next;
  numbering = next;
}

}  // namespace kal
