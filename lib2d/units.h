// The unit table: numbered files of the engine, opened and closed through OPNFIL.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kal {

inline constexpr int kRecordBytes = 512;  // direct-access record length
inline constexpr int kListingUnit = 6;    // the run listing (standard output)
inline constexpr int kStatusFileMissing = 101;

// Opens or closes unit IUNIT by mode (0 close, 1/2/10 sequential text, 3 sequential
// unformatted, 4/6 direct 512-byte records read-write, 5 direct read-only, 7-9 nothing).
// IOSTAT: 0, 101 for a missing file with status "OLD", else the file layer's error number.
void OPNFIL(int MODE, int IUNIT, std::string_view FNAME, std::string_view STATUS, int& IOSTAT);

// A blank-padded field as a file name: trailing blanks (and NULs) removed.
std::string fieldText(std::string_view field);
bool fileExists(std::string_view name);
bool unitConnected(int unit);

// --- Listing (unit 6) ---
// Sends unit 6 to the string (appending) instead of standard output; nullptr restores stdout.
void setListingSink(std::string* sink);

// --- Sequential text units (and unit 6) ---
// Writes one record (a line); the line end is added. Returns 0, or the file layer's error
// number when the record could not be written (unit not connected, read-only or not a
// text unit, or a failed write such as a full disk).
int writeLine(int unit, std::string_view text);
// Writes text without ending the record (a prompt); the next write continues the line.
void writeText(int unit, std::string_view text);
// Reads the next record. Returns 0, -1 at end of file, or a positive error number
// (unit not connected for reading). A trailing carriage return is kept as data.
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

// Flushes buffered output of every unit (listing included).
void flushAllUnits();
// Closes every unit except the listing.
void closeAllUnits();

}  // namespace kal
