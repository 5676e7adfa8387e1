// The field modules of a temperature pass that follow the temperature solution: the
// hardness of the elements (cooling-time and mixture methods) on the temperatures of the
// pass.
#pragma once

namespace kal {

// The hardness of every object that asks for it (HDNUPD), each element packed into the
// user channel first; on every pass of the thermal step manager. A model whose objects ask
// for hardness without a hardness record of two words per element stops as a damaged
// model (code 1011).
void updateHardness();

}  // namespace kal
