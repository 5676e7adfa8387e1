#include "lib2d/plot_file.h"

namespace kal {

void PLTOUT() {}

}  // namespace kal
