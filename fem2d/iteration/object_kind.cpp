/*
 * Scans the object table once and reduces it to two outputs, both cleared first so that an empty
 * table yields zeros.
 */
#include "fem2d/iteration/object_kind.h"
#include "fem2d/common/object_table.h"

namespace kal {

void OBJKND(View<std::int32_t> OBJTBL, std::int32_t nobj, std::int32_t& flag, std::int32_t& value) {
  flag = 0;
  value = 0;
  for (std::int32_t i = 1; i <= nobj; ++i) {
    const std::int32_t type = objWord(OBJTBL, i, kObjType);
    if (type == 3 || type == 4) flag = 1;
    if (objWord(OBJTBL, i, kObjCreep) > 0) value = objWord(OBJTBL, i, kObjCreep);
  }
}

}  // namespace kal
