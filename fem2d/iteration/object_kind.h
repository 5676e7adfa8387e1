// Kinds of the objects of a run.
#pragma once
#include <cstdint>

#include "fem2d/common/view.h"

namespace kal {

// flag := 1 when any of the nobj objects of OBJTBL (20 words per object) has type 3 or 4
// (elasto-plastic or user), else 0; value := the last positive object-table word 15,
// else 0.
void OBJKND(View<std::int32_t> OBJTBL, std::int32_t nobj, std::int32_t& flag, std::int32_t& value);

}  // namespace kal
