// KAL_SIM_64 and KAL_SIM: the program entry of the user-routine kit runs the engine.
#include "fem2d/driver/kalmain.h"

int main() { return kal::KALMAIN(); }
