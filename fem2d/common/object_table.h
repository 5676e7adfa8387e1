// The object table OBJTBL (integer item 4): one row of 20 words per object, its word names,
// the object types and the one accessor of a word.
#pragma once
#include <cstdint>

#include "fem2d/common/view.h"

namespace kal {

inline constexpr int kObjRowLength = 20;  // row length of the object table

// Words of an object's row.
enum ObjWord : int {
  kObjState = 1,    // 1: meshed and active; element loops skip other values
  kObjType = 2,     // OBJTYP
  kObjPorous = 3,   // type 1: 0 dense, 1 porous
  kObjThermal = 4,  // 0: no temperature equations
  kObjFirstNode = 5,
  kObjLastNode = 6,
  kObjFirstElem = 7,
  kObjLastElem = 8,
  kObjFirstBdy = 9,  // first die-control record (the die row of a rigid object)
  kObjLastBdy = 10,
  kObjSavedType = 12,  // the real type while the Newton start iterations run another
  kObjPhase = 13,      // 1: the object takes part in phase transformation
  kObjCreep = 15,
  kObjFirstLoad = 16,  // first body-load record (0: none)
  kObjLastLoad = 17,
  kObjAreaTable = 18,  // table of the contact-area stop criterion
};

// OBJTYP codes.
enum ObjType : std::int32_t {
  kRigid = 0,
  kPlastic = 1,
  kElastic = 2,
  kElastoPlastic = 3,
  kUserObject = 4,
};

// Word w of object `obj` (obj 1-based).
inline std::int32_t& objWord(View<std::int32_t> OBJTBL, std::int64_t obj, ObjWord w) {
  return OBJTBL((obj - 1) * kObjRowLength + w);
}

// The first object 1..n whose die-control rows (OBJTBL words 9-10) include row k, else 0.
inline std::int32_t NODOBJ(std::int32_t n, View<std::int32_t> OBJTBL, std::int32_t k) {
  for (std::int32_t j = 1; j <= n; ++j)
    if (objWord(OBJTBL, j, kObjFirstBdy) <= k && k <= objWord(OBJTBL, j, kObjLastBdy)) return j;
  return 0;
}

// For the run-type words types 1 and 3 count as plastic, 2 and 4 as elastic; for the
// object-kind scan 3 and 4 are elasto-plastic.
inline bool countsAsPlastic(std::int32_t type) {
  return type == kPlastic || type == kElastoPlastic;
}
inline bool countsAsElastic(std::int32_t type) { return type == kElastic || type == kUserObject; }
inline bool countsAsElastoPlastic(std::int32_t type) {
  return type == kElastoPlastic || type == kUserObject;
}

}  // namespace kal
