// Incremental-displacement switch and the initial-stress export of elasto-plastic runs.
#pragma once
#include <cstdint>

namespace kal {

// INCDSP: reads "KAL_INCDISP.DAT" and sets INCDSW (1 on). This build: the file stops
// the run as not available; without it the switch is off.
inline std::int32_t INCDSW = 0;
void INCDSP();
// WRSTRS: writes "STRS.DAT" after every increment when the initial-stress switch is on
// (fem2d/plasticity/stress_file.cpp).
void WRSTRS();

}  // namespace kal
