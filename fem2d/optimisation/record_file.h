// The keyed record file "FOR015" through which the engine and the outside optimisation
// program exchange the design data: 512-byte records of 128 four-byte words, little-endian.
// Record 2 holds the header (NKEYS, NXTREC, DIRREC(1..126)); directory block b lies in
// records DIRREC(b) .. DIRREC(b) + 2 (128 entries of key, length in 8-byte values, first
// record); data items follow, each 2 x length words from its first record on.
//
// Every size and position read from the file is checked against the file and against the
// buffer it fills: a damaged file gives a status, never a read outside a buffer.
#pragma once
#include <cstdint>

#include "fem2d/common/view.h"

namespace kal {

inline constexpr int kRecordFileUnit = 19;
inline constexpr const char* kRecordFileName = "FOR015";
inline constexpr int kDirectoryEntries = 128;  // entries of one directory block
inline constexpr int kDirectoryBlocks = 126;   // blocks the header can name
inline constexpr int kEntryWords = 3;          // key, length, first record
inline constexpr std::int32_t kMaxEntries = kDirectoryEntries * kDirectoryBlocks;

// Status codes of OPTREC.
inline constexpr int kRecHeaderRead = 101;   // header or directory read failed (or damaged)
inline constexpr int kRecDataRead = 104;     // data read failed (or does not fit the buffer)
inline constexpr int kRecHeaderWrite = 111;  // header or directory write failed
inline constexpr int kRecDataWrite = 114;    // data write failed (or an entry out of range)
inline constexpr int kRecKeyMissing = 201;   // key not found

// KEYFIL: the header as stored, the directory block last read or written (DIRBUF) and its
// number (CURBLK, 0: none). HDROK is 0 until a header was read that holds together.
struct KeyFileBlock {
  Words<std::int32_t, kDirectoryEntries> HDR;
  Words<std::int32_t, kDirectoryEntries * kEntryWords> DIRBUF;
  std::int32_t CURBLK = 0;
  std::int32_t HDROK = 0;

  std::int32_t& NKEYS() { return HDR(1); }
  std::int32_t& NXTREC() { return HDR(2); }
  std::int32_t& DIRREC(int b) { return HDR(2 + b); }
  // Word w (1 key, 2 length, 3 first record) of slot s of DIRBUF.
  std::int32_t& slotWord(int s, int w) { return DIRBUF((s - 1) * kEntryWords + w); }
};
inline KeyFileBlock KEYFIL;

// Directory block of entry `entry` (BLOCK) and its slot (SLOT). MODE 2 writes DIRBUF to
// its block (status 111 on failure); any other mode reads the block into DIRBUF unless it is
// the cached one (status 101 on failure, CURBLK = 0). Block numbers outside 1..126 and a
// block record the header does not name fail the same way.
void OPTDIR(int MODE, int IUNIT, std::int32_t ENTRY, std::int32_t& BLOCK, std::int32_t& SLOT,
            int& ISTAT);

// Access to the record file open on IUNIT:
//   mode 0: reads the header; COUNT = NKEYS (0 on failure); status 0 or 101;
//   mode 1: lists COUNT (0: all) entries as (key, length) pairs into LIST (room for 2 x
//           COUNT words); status 0 or 101;
//   mode 2: reads the data of ENTRY (< 1: the first entry with KEY) into BUFFER; LENGTH < 1
//           takes the stored length; ENTRY returns the entry found; status 0, 101, 104 or
//           201;
//   mode 3: writes LENGTH values of BUFFER as ENTRY (1 .. NKEYS + 1) under KEY; a rewrite of
//           an earlier entry drops the later ones; status 0, 101, 111 or 114.
// Any other mode acts as mode 0.
void OPTREC(int IUNIT, int MODE, std::int32_t& ENTRY, std::int32_t& KEY, std::int32_t& COUNT,
            View<std::int32_t> LIST, std::int32_t& LENGTH, View<double> BUFFER, int& ISTAT);

// First record and length of ENTRY's data as its directory slot holds them (status 0 or
// 101). The record file must be open on IUNIT and its header read.
void entryPlace(int IUNIT, std::int32_t ENTRY, std::int32_t& FIRST, std::int32_t& LENGTH,
                int& ISTAT);

// The write protocol of the engine: the file is copied into a fresh temporary file beside it,
// OPTREC mode 3 writes ENTRY there, and the copy is renamed over "FOR015" (so a reader never
// sees half a record and a link placed under the name is replaced, never written through).
// Status 0, the OPTREC status, or the file layer's error number.
void writeRecordEntry(std::int32_t ENTRY, std::int32_t KEY, std::int32_t LENGTH,
                      View<double> BUFFER, int& ISTAT);

// Lists that "FOR015" could not be `what` ("READ" or "WRITTEN") with the status and ends the
// run through the error stop with `code`.
[[noreturn]] void recordFileStop(const char* what, int status, std::int32_t code);

}  // namespace kal
