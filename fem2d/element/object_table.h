// How the element routines treat an object of the object table, and the per-object flags
// that travel beside the table (HYPFLG, OBJRGD).
#pragma once
#include <cstdint>
#include <vector>

#include "fem2d/common/object_table.h"
#include "fem2d/common/view.h"

namespace kal {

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
