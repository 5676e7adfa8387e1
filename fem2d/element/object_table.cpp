/*
 * Maps one object's state, hyperelastic flag, type and porous word, tested in that order, to the
 * element routine that assembles it.
 */
#include "fem2d/element/object_table.h"
#include "fem2d/common/object_table.h"

namespace kal {

ElementTreatment elementTreatment(View<std::int32_t> OBJTBL, int obj, std::int32_t hyperFlag) {
  if (objWord(OBJTBL, obj, kObjState) != 1) return ElementTreatment::None;
  // Tested before the type, so a flagged elastic object yields Hyperelastic, not ElasticStiffness.
  if (hyperFlag == 1) return ElementTreatment::Hyperelastic;
  switch (objWord(OBJTBL, obj, kObjType)) {
    case kPlastic: {
      const std::int32_t porous = objWord(OBJTBL, obj, kObjPorous);
      if (porous == 0) return ElementTreatment::RigidViscoplastic;
      if (porous == 1) return ElementTreatment::Porous;
      // A porous word of 2, say, ends here; elementRoutine likewise returns false for it.
      return ElementTreatment::None;
    }
    case kElastic: return ElementTreatment::ElasticStiffness;
    case kElastoPlastic: return ElementTreatment::ElastoPlastic;
    case kUserObject: return ElementTreatment::UserObject;
    default: return ElementTreatment::None;
  }
}

}  // namespace kal
