#include "fem2d/dies/press_controls.h"

namespace kal {

void clearSpringStepWords() {}

}  // namespace kal
