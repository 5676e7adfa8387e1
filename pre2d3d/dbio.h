// Internal transfer helpers of the database module: numbers big-endian on disk, the
// caller's arrays never changed by a write, every size checked against the room.
#pragma once
#include <cstdint>
#include <vector>

namespace kal::db {

// Reads n integers (reals) from record rec on into dst, in machine order.
// Returns 0, or 1 when a record is missing or short.
int readInts(int unit, std::int32_t rec, std::int32_t* dst, std::int64_t n);
int readReals(int unit, std::int32_t rec, double* dst, std::int64_t n);

// Reads a run-length-encoded stream of m values stored from record rec on and decodes
// it into dst, which has room for cap values. The stream itself may be up to two values
// longer than cap (its trailer is then read apart). n receives the decoded length.
// Returns 0, or 1 on a failed read or an inconsistent stream.
int readEncoded(int unit, std::int32_t rec, std::int64_t m, std::int32_t* dst, std::int64_t cap,
                std::int64_t& n);
int readEncoded(int unit, std::int32_t rec, std::int64_t m, double* dst, std::int64_t cap,
                std::int64_t& n);

// Number of whole records of the file on unit (0 when unknown).
std::int64_t fileRecords(int unit);

// Writes n integer words as they are (already in file order) from record rec on.
int writeRaw(int unit, std::int32_t rec, const std::int32_t* words, std::int64_t n);
// Makes everything written to the file so far durable (fdatasync). Returns 0 or 1.
int syncData(int unit);

// Record of step-table block b from the index (0 when the index does not reach it).
std::int32_t blockRecord(int b);
// DimStep and VerStep of the current step from the cached entry at position p.
void setStepVersion(int p);
// Locates an entry by index (>= 1) or by step number (index <= 0; index returned);
// its block is left in the cache. Returns the position in the block.
int locateStep(int unit, int& index, int stepno, int& status);
// The decoded length held in the trailer of a stream of m values at rec.
int encodedTrailer(int unit, std::int32_t rec, std::int64_t m, bool real, std::int64_t& n);

inline std::int64_t recordsFor(std::int64_t n, int perRecord) {
  return (n + perRecord - 1) / perRecord;
}

// Writes the parts of a step one after the other, each from a record of its own,
// converting to big-endian through a staging buffer. In a dry run nothing is written
// and only the records are counted.
class StepWriter {
 public:
  StepWriter(int unit, std::int32_t firstRecord, bool dry)
      : unit_(unit), rec_(firstRecord), dry_(dry) {}
  std::int32_t next() const { return rec_; }
  // Records from `limit` on must not be written (0: no limit); a part that would reach
  // them is not written and sets overflow().
  void setLimit(std::int32_t limit) { limit_ = limit; }
  bool overflow() const { return overflow_; }
  bool dry() const { return dry_; }
  // Each returns 0 or 1 and sets first to the part's first record.
  int ints(const std::int32_t* src, std::int64_t n, std::int32_t& first);
  int reals(const double* src, std::int64_t n, std::int32_t& first);
  int encodedInts(const std::int32_t* src, std::int64_t n, std::int32_t& first, std::int64_t& m);
  int encodedReals(const double* src, std::int64_t n, std::int32_t& first, std::int64_t& m);
  // Rewrites n integers at an earlier record (not moving the next record).
  int rewriteInts(std::int32_t rec, const std::int32_t* src, std::int64_t n);

 private:
  template <class T>
  int plain(const T* src, std::int64_t n, std::int32_t& first);
  template <class T>
  int encoded(const T* src, std::int64_t n, std::int32_t& first, std::int64_t& m);
  int unit_;
  std::int32_t rec_;
  bool dry_;
  std::int32_t limit_ = 0;
  bool overflow_ = false;
  bool fits(std::int64_t endRecord) {  // endRecord: first record after a transfer
    if (limit_ > 0 && endRecord > limit_) overflow_ = true;
    return !overflow_;
  }
};

// Writes the dynamic arrays through the writer; first := their first record, or 0
// when there are none. Returns 0 or 1.
int saveDynamicArrays(StepWriter& w, std::int32_t& first);

}  // namespace kal::db
