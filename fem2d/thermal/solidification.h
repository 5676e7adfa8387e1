// Solidification data of the run.
#pragma once

namespace kal {

// Resets the solidification words (block SOLID) to their defaults and reads "SOLID.DAT"
// when it exists: the two transformation temperatures (ordered into liquidus and solidus,
// which also sets the transformation direction), the latent heats, the latent-heat method
// with its specific-heat option and direction, the mushy-zone range and adjustment, the
// ten options, the element word and the summary switch; prints the summary when asked.
// A line that cannot be read ends the reading with a warning; a method line whose words
// lie outside their ranges is rejected with a warning. Without the file LHMODE keeps its
// start value. The latent heat of solidification in the temperature iteration is not in
// this build: a file that leaves a latent-heat method on stops as not available.
void RDSOLD();

}  // namespace kal
