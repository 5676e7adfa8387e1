// Control files of the run in the working directory: opened as existing files on a unit,
// read in free format, and a file that cannot be read stops the run on an input error.
#pragma once
#include "lib2d/freeread.h"

namespace kal {

// Opens name as an existing file on unit (mode 1); true when it opened.
bool openExistingFile(int unit, const char* name);
// Closes unit, keeping its file.
void closeKeptFile(int unit);

// A control file that ends early, holds text where a number is expected or a number that is
// not finite, or cannot be read at all: the listing names the file and the run stops.
[[noreturn]] void controlReadError(const char* file);
// controlReadError(file) unless status is a complete read.
void mustRead(ReadStatus status, const char* file);

}  // namespace kal
