// The unit table: numbered files of the engine, opened and closed through OPNFIL.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace kal {

inline constexpr int kRecordBytes = 512;  // direct-access record length
inline constexpr int kListingUnit = 6;    // the run listing (standard output)
inline constexpr int kStatusFileMissing = 101;
// The longest record a sequential text unit reads (characters, line end not counted).
inline constexpr std::size_t kMaxLineLength = 65536;

// Opens or closes unit IUNIT by mode (0 close, 1/2/10 sequential text, 3 sequential
// unformatted, 4/6 direct 512-byte records read-write, 5 direct read-only, 7-9 nothing).
// IOSTAT: 0, 101 for a missing file with status "OLD", else the file layer's error number.
// A unit is connected only to a regular file: a pipe, a device or a folder at the name (or
// behind a link there) is refused without waiting for it (ENXIO, EISDIR for a folder) and
// listed once per name. A sequential unit that may create its file (status other than
// "OLD") never writes through a symbolic link at the name: the link is removed and the file
// is created in its place.
void OPNFIL(int MODE, int IUNIT, std::string_view FNAME, std::string_view STATUS, int& IOSTAT);
// The file name a unit is connected to ("" when it is not connected).
std::string unitFileName(int unit);

// A blank-padded field as a file name: trailing blanks (and NULs) removed.
std::string fieldText(std::string_view field);
bool fileExists(std::string_view name);
bool unitConnected(int unit);

// --- Listing (unit 6) ---
// Sends unit 6 to the string (appending) instead of standard output; nullptr restores stdout.
// Either way a new listing begins for listOnce.
void setListingSink(std::string* sink);
// Writes the line to the listing unless this listing holds it already (a warning about a
// file that a routine reads again and again).
void listOnce(std::string_view text);
// The file layer's error number of the first write of the listing to standard output that
// failed (a full device), 0 while every write went out.
int listingWriteError();

// --- Sequential text units (and unit 6) ---
// Writes one record (a line); the line end is added. Returns 0, or the file layer's error
// number when the record could not be written (unit not connected, read-only or not a
// text unit, or a failed write such as a full disk).
int writeLine(int unit, std::string_view text);
// Writes text without ending the record (a prompt); the next write continues the line.
void writeText(int unit, std::string_view text);
// Reads the next record. Returns 0, -1 at end of file, or a positive error number
// (unit not connected for reading; EOVERFLOW for a record longer than kMaxLineLength,
// listed with the file's name, after which the unit reads nothing more). A trailing
// carriage return is kept as data.
int readLine(int unit, std::string& line);
// Moves a sequential unit back to its first record.
void rewindUnit(int unit);

// --- Sequential unformatted units (records with 4-byte length markers) ---
int writeUnformatted(int unit, const void* data, std::size_t nbytes);
// Reads one record into data (at most capacity bytes); got receives the record length.
int readUnformatted(int unit, void* data, std::size_t capacity, std::size_t& got);

// --- Direct-access units ---
// Reads nrec consecutive 512-byte records from record rec (1-based) into data.
// Returns 0, or non-zero when a record lies past the end of the file, is short,
// the unit is not a direct-access unit or the read fails; data is then unspecified
// beyond what was read, never uninitialised memory of the file layer.
int readRecords(int unit, std::int64_t rec, void* data, std::int64_t nrec);
// Writes nbytes (at most nrec x 512) from data to records rec.. (the remainder of
// the last record is zero-filled). Returns 0 or non-zero on failure.
int writeRecords(int unit, std::int64_t rec, const void* data, std::size_t nbytes);
// Number of whole records in the file of a direct-access unit (-1 if not connected).
std::int64_t recordCount(int unit);
// Makes the data written to a unit durable on disk (its contents and size, not its
// time stamps). Returns 0, or non-zero when the unit is not connected or the flush fails.
int syncUnit(int unit);

// --- Whole files outside the unit table ---
// Opens an existing file for reading ("r") only when it is a regular file, never waiting on
// a pipe: nullptr when it is missing or is no regular file (a pipe or a device is listed).
std::FILE* openInputFile(std::string_view name);
// Writes text as the whole new contents of the file name: into "<name>.tmp", created afresh
// (whatever holds that name, a link included, is removed first, and no link is followed),
// then renamed over name, so that no link planted at either name is written through and a
// file cut short never takes the place of the old one. Returns 0, or the file layer's error
// number (the temporary file is then removed and name is left as it was).
int replaceFile(std::string_view name, std::string_view text);

// Flushes buffered output of every unit (listing included).
void flushAllUnits();
// Closes every unit except the listing.
void closeAllUnits();

}  // namespace kal
