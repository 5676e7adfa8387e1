// The settings file "KALTRO.PAR": array-size limits and plot settings.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kal {

// Returns the values of one keyword of the settings file. The first call reads the file
// "KALTRO.PAR" on unit IU, from the working directory or else from the folder named by
// "KALTRO_USER"; without a file every keyword has its default. Later calls only return
// the values read then. Values go to IVAL, RVAL or CVAL (80-character texts) as the
// keyword asks; an array shorter than the keyword's values receives its first values.
// An unknown keyword leaves the arrays as they are.
void RDPAR(int IU, std::string_view KEY, std::span<std::int32_t> IVAL, std::span<double> RVAL,
           std::span<std::string> CVAL);

// Reads the settings file afresh and, by OP: 1 returns the "DIMSIZ" values in VALUES(1..2)
// without writing; 2 sets "DIMSIZ" from VALUES(1..2); 3 sets "XWINDO" from VALUES(1..6);
// then (OP other than 1) writes "KALTRO.PAR" in the working directory.
void WRPAR(int OP, std::span<std::int32_t> VALUES);

// PATH holds a file name on entry; on return the name in the folder of the environment
// variable chosen by KIND and WHERE ("KALTRO_DIR", "KALTRO3_DIR" or "KALTRO_USER"),
// joined with "/", blank-padded. LEN receives the length of the full result; when that
// exceeds the field, the field holds its first characters.
void PARPTH(int KIND, int& LEN, std::span<char> PATH, int WHERE);

// Forgets the settings read by RDPAR, so that the next call reads the file again.
void resetSettings();

}  // namespace kal
