#include "fem2d/contact/oscillation.h"

namespace kal {

void OSCUPD(std::int32_t mode, View<std::int32_t> OSCREC) {
  if (mode == 1)
    for (std::int64_t i = 1; i <= OSCREC.extent(); ++i) OSCREC(i) = 0;
}

void NRMSTP() {}

}  // namespace kal
