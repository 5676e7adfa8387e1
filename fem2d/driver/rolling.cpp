#include "fem2d/driver/rolling.h"

#include <string>

#include "fem2d/common/blocks.h"
#include "fem2d/common/items.h"
#include "fem2d/common/object_table.h"
#include "fem2d/common/run_stop.h"
#include "lib2d/units.h"

namespace kal {

namespace {

constexpr int kRollingModeWord = 87;  // run-control integer word of the rolling mode

// The control files that the rolling set-up reads in every deformation run.
constexpr const char* kRollingFiles[] = {"KAL_2DB3DN.DAT", "KAL_GPSFM.DAT",  "KAL_INOD25_OFF.DAT",
                                         "KAL_MSLICE.DAT", "KAL_IRGTYP.DAT", "KAL_25DBUG.DAT"};

}  // namespace

void ROL25S(std::int32_t&, std::int32_t& error) {
  error = 0;
  const View<std::int32_t> RUNCTI = iitem(item::RUNCTI);
  GETP.IROL25() = RUNCTI.extent() >= kRollingModeWord ? RUNCTI(kRollingModeWord) : 0;
  if (GETP.IROL25() != 0) {
    // The module takes plastic objects and rigid rolls only.
    const View<std::int32_t> OBJTBL = iitem(item::OBJTBL);
    for (int k = 1; k <= RSCE.NUMOBJ(); ++k)
      if (objWord(OBJTBL, k, kObjState) != 0 && objWord(OBJTBL, k, kObjType) > kPlastic) error = 1;
    if (error != 0) return;
    stopNotAvailable("The 2.5D rolling mode");
  }
  for (const char* file : kRollingFiles)
    if (fileExists(file)) stopNotAvailable(std::string("The 2.5D rolling control file ") + file);
}

}  // namespace kal
