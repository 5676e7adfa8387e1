// The free-format (list-directed) reader of control and settings files.
#pragma once
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

namespace kal {

enum class ReadStatus { Ok = 0, End = -1, Bad = 1 };

// One target of a free-format read. A null value (",,") or a read that stops
// early ("/") leaves the target unchanged.
class FreeTarget {
 public:
  FreeTarget(int& v) : kind_(Kind::Int), p_(&v) {}
  FreeTarget(long long& v) : kind_(Kind::Long), p_(&v) {}
  FreeTarget(double& v) : kind_(Kind::Real), p_(&v) {}
  FreeTarget(float& v) : kind_(Kind::Float), p_(&v) {}
  // A text target: unquoted words end at a blank, comma or slash; quoted texts may hold them.
  FreeTarget(std::string& v) : kind_(Kind::Text), p_(&v) {}
  enum class Kind { Int, Long, Real, Float, Text };
  Kind kind() const { return kind_; }
  void* ptr() const { return p_; }

 private:
  Kind kind_;
  void* p_;
};

// Reads the targets from the next records of a sequential text unit. The read
// starts on a new record and may run over further records; values are separated
// by blanks or commas; "r*v" repeats a value, "r*" gives r null values; "/" ends
// the read. The rest of the last record used is skipped.
// Returns Ok, End (end of file before the last target) or Bad (a value that cannot
// be converted to its target); targets before the failing one keep what was read.
ReadStatus readFree(int unit, std::initializer_list<FreeTarget> targets);

// The same over any record source (returns false at end of input), without the listing
// line; for tests and for readers of in-memory text.
ReadStatus readFreeFrom(const std::function<bool(std::string&)>& nextRecord,
                        std::initializer_list<FreeTarget> targets);

}  // namespace kal
