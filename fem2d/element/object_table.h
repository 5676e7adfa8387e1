// The object table OBJTBL (integer item 4, 20 words per object), the object types and the
// per-object flags that travel beside it (HYPFLG, OBJRGD).
#pragma once
#include <cstdint>
#include <vector>

#include "fem2d/common/view.h"

namespace kal {

inline constexpr int kObjRowLength = 20;  // IPTRTB entry 74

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
  kObjFirstBdy = 9,  // first die-control record
  kObjLastBdy = 10,
  kObjSavedType = 12,  // the real type while the Newton start iterations run another
  kObjCreep = 15,
  kObjFirstLoad = 16,  // first body-load record (0: none)
  kObjLastLoad = 17,
  kObjAreaTable = 18,  // table of the contact-area stop criterion (0: none)
};

// OBJTYP codes.
enum ObjType : std::int32_t {
  kRigid = 0,
  kPlastic = 1,
  kElastic = 2,
  kElastoPlastic = 3,
  kUserObject = 4,
};

// Word w of object `obj` (both 1-based).
inline std::int32_t& objWord(View<std::int32_t> OBJTBL, int obj, int w) {
  return OBJTBL((static_cast<std::int64_t>(obj) - 1) * kObjRowLength + w);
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

// Which element routine assembles an object in the velocity iterations.
enum class ElementTreatment {
  None,  // rigid, inactive, or a plastic object with a porous flag other than 0/1
  RigidViscoplastic,
  Porous,
  ElasticStiffness,  // the elastic object stiffness
  ElastoPlastic,
  UserObject,
  Hyperelastic,  // any object flagged hyperelastic, by the plastic object driver
};
ElementTreatment elementTreatment(View<std::int32_t> OBJTBL, int obj, std::int32_t hyperFlag);

// The per-object flags: HYPFLG (1 = hyperelastic; written only by the simulation driver)
// and OBJRGD (1 = the object did not flow at the last assembly; written only by the
// plastic object driver). One 32-bit integer per object, objects 1..NUMOBJ.
struct ObjectFlagsBlock {
  std::vector<std::int32_t> hyp;
  std::vector<std::int32_t> rgd;
  // Sizes both arrays for nobj objects, all flags 0.
  void reset(int nobj) {
    hyp.assign(static_cast<std::size_t>(nobj > 0 ? nobj : 0), 0);
    rgd.assign(static_cast<std::size_t>(nobj > 0 ? nobj : 0), 0);
  }
  View<std::int32_t> HYPFLG() {
    return View<std::int32_t>(hyp.data(), 1, static_cast<std::int64_t>(hyp.size()));
  }
  View<std::int32_t> OBJRGD() {
    return View<std::int32_t>(rgd.data(), 1, static_cast<std::int64_t>(rgd.size()));
  }
};
inline ObjectFlagsBlock OBJFLG;

}  // namespace kal
