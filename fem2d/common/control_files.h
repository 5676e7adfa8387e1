// Listing of the optional control files present in the working directory.
#pragma once

namespace kal {

// Lists, under one heading and in a fixed order, the control files of the working
// directory that can change the solution; writes nothing when none is present.
void CTLFIL();

}  // namespace kal
