// Text, environment, copy and clock utilities.
//
// Text lives in fixed-length blank-padded fields (a span whose size is the field
// length); terminated texts carry a NUL after their last character. Counts n of
// zero or below do nothing; copies run from the first element to the last.
#pragma once
#include <cstdint>
#include <span>
#include <string_view>

namespace kal {

// --- Copies and fills ------------------------------------------------------------

// destination(i) = source(i), i = 1..n, one byte-move per character.
void CHRCPY(const char* source, char* destination, int n);
void CHRCPX(const char* source, char* destination, int n);
void CHRCP1(const char* source, char* destination, int n);
void CHRCP2(const char* source, char* destination, int n);
void CHRCP3(const char* source, char* destination, int n);

// Move one byte.
void BYTMVA(const void* source, void* destination);
void BYTMVB(const void* source, void* destination);
// Copies the first n bytes of any array into a character field.
void BYTCPY(const void* source, char* destination, int n);

// Copies n 4-byte integers.
void INTCPY(const std::int32_t* source, std::int32_t* destination, int n);
void INTCPB(const std::int32_t* source, std::int32_t* destination, int n);
// Copies n 8-byte words.
void WD8CPY(const void* source, void* destination, int n);
// Sets n 4-byte integers to value.
void INTFIL(std::int32_t* array, int n, std::int32_t value);
// Sets n 8-byte words to the 8-byte word at value.
void WD8FIL(void* array, int n, const void* value);

// --- Fields ------------------------------------------------------------------------

// Left-justifies the field in place (blanks and NULs at both ends count as empty) and
// returns the length without trailing blanks; 0 and no change for an empty field.
int LFTJST(std::span<char> field);
// First position k in 1..n with field(k) == c; 0 when there is none or n < 1.
int CHRIDX(int n, std::string_view field, char c);

// Copies the terminated text with its terminator into the field (nothing beyond the
// field), blank-pads as CPADBL does and returns the length of the text.
int C2FSTR(std::span<char> destination, const char* text, int length);
// When the terminated text in the field is shorter than length, fills the positions
// from its terminator to length with blanks.
void CPADBL(std::span<char> field, int length);

// --- Environment ----------------------------------------------------------------------

// Operation 0 gets the variable "name" into the value field (written from position 1,
// a NUL after a shorter value, the rest kept; an unset variable leaves the field
// alone); FOUND = 1 when the field then holds any character other than a blank, so a
// caller that must tell an unset variable blanks the field first.
// Operation 1 sets the variable from the value field (name, "=" and value share 80
// characters; trailing blanks are not part of the value); FOUND = 1 when it was set,
// 0 when the environment refused it or the name leaves no room for "=".
// Any other operation does nothing.
void ENVVAR(int operation, std::string_view name, std::span<char> value, int unused, int& FOUND);
// Copies the value of the variable named by the terminated name into the value field,
// blank-padded up to length; an unset variable leaves the field unchanged. Trailing
// blanks, carriage returns and line feeds are cut off the name (in place).
void FGETENV(char* name, std::span<char> value, int length);

// --- Clock ------------------------------------------------------------------------------

// hms(1..3) = hour, minute, second of the local time (zeros when it cannot be had);
// nothing when hms is null.
void FGETTIM(int* hms);

// --- File names ---------------------------------------------------------------------------

// Header bar of a file name: dashes, then "  [" + base name + "] " filling the output.
void PTHBAR(std::span<char> path, std::span<char> output);
// The path with its extension replaced by ext; length receives the used length.
void CHGEXT(std::string_view path, std::string_view ext, std::span<char> output, int& length);
// The base name of the path with the extension ext.
void BASEXT(std::string_view path, std::string_view ext, std::span<char> output, int& length);

// --- Codes ------------------------------------------------------------------------------------

// Mode 1: writes value into text(1..n) as base-26 letters ("A" = 0), least significant
// at n; any other mode: value = the number spelled by text(1..n).
void B26COD(int mode, std::span<char> text, int n, std::int32_t& value);
// 25-character block transposition of the field with key row 1..5 and a cyclic offset;
// mode 1 scrambles, any other mode restores.
void BLKPRM(int mode, int keyRow, int offset, int unused, std::span<char> field);

}  // namespace kal
