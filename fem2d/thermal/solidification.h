// Solidification data of the run.
#pragma once

namespace kal {

// Reads "SOLID.DAT" (solidus and liquidus temperatures, latent heat and the latent-heat
// method) when it exists; otherwise the solidification words keep their defaults.
void RDSOLD();

}  // namespace kal
