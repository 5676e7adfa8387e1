// The plot file writer of a watching viewer ("KAL_SIM.ANI" / "KAL_SIM.PLT").
#pragma once

namespace kal {

// Called after every stored increment. Nothing happens without the hand-shake file
// "KAL_SIM.ANI"; this build writes no plot file (a viewer's request goes unanswered and
// the run goes on).
void PLTOUT();

}  // namespace kal
