// The element packer of the user data channel ELMCOM (user_routine/user_blocks.h).
#pragma once
#include <cstdint>

namespace kal {

// The user channel ELMCOM for element e of object j (first element e1): its numbers, NC
// components of its stresses and strain rates, its four corners (node numbers,
// temperatures, coordinates, velocities, nodal state variables), its element values and
// phase, grain and microstructure rows, its state variables and velocity gradients; with
// IFLAG 1 also the nodal copies of storage word 2 and the deformation gradients, and then
// USRUPD(|NUM|) runs and the element state variables are copied back.
// The grain data of element e into the user channel: its row of real item 47 and value 3
// of its row of real item 46 (0 when the item holds fewer values).
void GRNLOD(std::int32_t e);
// The tensor state of element e (real item 51, up to six components) into the user
// channel; six zeros when the run does not hold that state for every element.
void STVLOD(std::int32_t e);

// With the kit as delivered (userKitAsDelivered) USRSTV fills only the words the engine
// itself reads (numbers, hardness values, element state variables, call words) and runs
// no update routine; tests set this to have the whole channel filled and the routine run
// as for a linked user routine.
inline bool userChannelPackAll = false;
// Whether the packers fill the whole channel: a user routine is linked, or a test asks.
bool userChannelWhole();

void USRSTV(std::int32_t e, std::int32_t e1, std::int32_t j, std::int32_t IFLAG, std::int32_t NUM,
            std::int32_t NC);

}  // namespace kal
