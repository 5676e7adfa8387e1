// The pocket file "KAL_GAS.INI" in the working folder: the pockets of the latest detection
// pass with their pressures, read back at the first step of a run that restarts after a
// remesh so that the pockets found there start at their stored pressures.
//
// Records: a header "(I5,I10)" with the number of pockets and the step number the file
// belongs to (the step a run restarting from it starts with); per pocket a head "(3I5)"
// (running index, points, object) and its points "(3e15.7)" (x, y, pressure).
#pragma once
#include <cstdint>

#include "fem2d/boundary/trapped_gas.h"
#include "fem2d/common/view.h"

namespace kal {

inline constexpr const char* kPocketFile = "KAL_GAS.INI";

// Writes the pockets 1 to NTOT of the pass (rows of GASBLK.PKTTAB whose A is above 0) with
// the step number `step`, beside the old file and renamed over it (never through a link at
// the name). A file that cannot be written in full (no right, a full disk) is removed and
// the run ends through the error stop (code kStopFileWrite).
void writePocketFile(const PocketArrays& pk, View<std::int32_t> BNDNOD, View<double> RZ,
                     std::int32_t NTOT, std::int32_t step);

// Gives pocket P of object K (segment rows f to l) the pressure stored for it: the first
// stored point of the same object within 0.001 of one of its segments sets PKTRL word 4 of
// all its rows (FOUND = 1). A missing file, a file of another step than GASBLK.startStep, or
// no point near enough leaves the pocket as it was (FOUND = 0).
void GASRD(View<std::int32_t> BNDNOD, View<double> RZ, const PocketArrays& pk, std::int32_t K,
           std::int32_t f, std::int32_t l, std::int32_t P, std::int32_t& FOUND);

}  // namespace kal
