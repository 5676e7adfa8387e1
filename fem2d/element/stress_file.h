// The initial-stress file "STRS.DAT": WRSTRS and RDSTRS on the run's arrays, and
// writeStressFile and readStressFile on explicit arrays: IPSIG (nc x 4 per element), IPEQP (4 per
// element), the object table of numobj objects. The export writes a temporary file and renames it;
// the import checks the whole file first and skips (with a warning) the objects whose element count
// or type does not match the model.
#pragma once
#include <cstdint>

#include "fem2d/common/view.h"

namespace kal {

// Writes the file beside the old one and renames it over it (never through a link at
// either name); a file that cannot be written is a listing warning.
void writeStressFile(View<double> IPSIG, View<double> IPEQP, View<std::int32_t> OBJTBL,
                     std::int32_t numobj, std::int32_t stepNo, std::int32_t nc);
void readStressFile(View<double> IPSIG, View<double> IPEQP, View<std::int32_t> OBJTBL,
                    std::int32_t numobj, std::int32_t stepNo, std::int32_t nc);

// WRSTRS: writes "STRS.DAT" after every increment when the initial-stress switch is on.
void WRSTRS();

// RDSTRS: imports the stresses and plastic strains at the integration points (IPSIG, EP1 of
// the elasto-plastic storage; EP7 not read) from "STRS.DAT" when the initial-stress switch
// is on.
void RDSTRS(View<double> IPSIG, View<double> EP1, View<double> EP7, View<std::int32_t> OBJTBL,
            std::int32_t stepNo);

}  // namespace kal
