// Shared blocks of the simulation database module: one instance per run.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fem2d/common/view.h"

namespace kal {

inline constexpr int kHeaderWords = 34;       // DBHEADER
inline constexpr int kStepRecWords = 13;      // STEPREC
inline constexpr int kEntriesPerBlock = 128;  // entries of a step-table block
inline constexpr int kStepBlockWords = kStepRecWords * kEntriesPerBlock;  // 1664
inline constexpr int kStepBlockRecords = 13;
inline constexpr int kBlocksPerIndex = 127;  // step-table blocks per index block
inline constexpr int kIndexBlocks = 200;
inline constexpr int kStepsPerIndex = kBlocksPerIndex * kEntriesPerBlock;  // 16256
inline constexpr int kFirstDataRecord = 17;
inline constexpr int kIntDirWords = 234;   // ITEMDIR of the integer part (58 items)
inline constexpr int kRealDirWords = 506;  // ITEMDIR of the real part (126 items)
inline constexpr int kIntDirItems = 58;
inline constexpr int kRealDirItems = 126;

// HEAD: words 1-3 the step-header length, the integer and the real work-array sizes of
// the start step; the database header DBHEADER (record 2); the step-header layout
// words set by the start-step reader.
struct HeadBlock {
  Words<std::int32_t, 3> words;
  // Words 1-28 are text (4 characters per word, in file order); 29-34 integers.
  Words<std::int32_t, kHeaderWords> DBHEADER;
  std::int32_t NFIX = 0;   // fixed step-header length
  std::int32_t NOBJ1 = 0;  // first position of the per-object part
  std::int32_t NPOBJ = 0;  // values per object

  std::int32_t& NSTEP() { return DBHEADER(31); }
  std::int32_t& nextFree() { return DBHEADER(32); }
  std::int32_t& startIndex() { return DBHEADER(29); }
  // Text of nchars characters from header word `word` on.
  std::string text(int word, int nchars) const;
  void setText(int word, int nchars, std::string_view s);  // blank-padded
};
inline HeadBlock HEAD;

// DBIS: the current-step words. Words 1-8 are run-control integer words 4-11.
struct DbisBlock {
  Words<std::int32_t, 11> words;
  std::int32_t& MeshNo() { return words(1); }
  std::int32_t& StepNo() { return words(2); }
  std::int32_t& NSTPLF() { return words(4); }
  std::int32_t& keepInterval() { return words(5); }  // NSTINC
  std::int32_t& IDTMOD() { return words(6); }
  std::int32_t& IPRDIE() { return words(7); }
  std::int32_t& DTCODE() { return words(8); }
  std::int32_t& SimNo() { return words(9); }
  std::int32_t& SimMode() { return words(10); }
};
inline DbisBlock DBIS;

// DBIS_EXT: dimension and layout version of the current step.
struct DbisExtBlock {
  std::int32_t DimStep = 0;
  std::int32_t VerStep = 0;
};
inline DbisExtBlock DBIS_EXT;

// VERSION: kind code (2, 3, 23; 0 unknown) and database version of the open file.
struct VersionBlock {
  std::int32_t kind = 0;
  std::int32_t version = 0;
};
inline VersionBlock VERSION;

// DINDEX: the index blocks, the cached step-table block and the item selectors.
struct DindexBlock {
  std::array<std::int32_t, kIndexBlocks * 128> index{};  // block k word w at (k-1)*128 + w-1
  std::array<std::int32_t, kStepBlockWords> cache{};     // entry p word w at 13(p-1) + w-1
  std::int32_t cachedBlock = 0;                          // 0 = none
  std::int32_t intSelector = 0;                          // 0 all, -1 none, else a start position
  std::int32_t realSelector = 0;
  // Reuse of the records of superseded steps: first record that no kept step other
  // than the last one uses (valid only while set by a save of this run).
  std::int32_t reclaimBase = 0;

  std::int32_t& idx(int k, int w) { return index[static_cast<std::size_t>((k - 1) * 128 + w - 1)]; }
  std::int32_t& entry(int p, int w) {
    return cache[static_cast<std::size_t>((p - 1) * kStepRecWords + w - 1)];
  }
};
inline DindexBlock DINDEX;

// ADS1_SVHEADER / ADS2_SVHEADER: the item directories ITEMDIR of the item-block form.
struct ItemDirIntBlock {
  Words<std::int32_t, kIntDirWords> ITEMDIR;
};
inline ItemDirIntBlock ADS1_SVHEADER;
struct ItemDirRealBlock {
  Words<std::int32_t, kRealDirWords> ITEMDIR;
};
inline ItemDirRealBlock ADS2_SVHEADER;

// MDBCOM: the dynamic arrays (control block DYNCTL, 50 integer and 200 real
// descriptors DYNDSC of 10 words, and their storage).
inline constexpr int kMaxDynInt = 50;
inline constexpr int kMaxDynReal = 200;
struct MdbcomBlock {
  Words<std::int32_t, 20> DYNCTL;
  std::array<std::array<std::int64_t, 10>, kMaxDynInt> intDsc{};
  std::array<std::array<std::int64_t, 10>, kMaxDynReal> realDsc{};
  std::array<std::vector<std::int32_t>, kMaxDynInt> intData;
  std::array<std::vector<double>, kMaxDynReal> realData;
};
inline MdbcomBlock MDBCOM;

}  // namespace kal
