// Listing records built from format texts interpreted at run time, and free-format
// (list-directed) output lines.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kal {

// One value handed to a format: an integer, a real or a text.
class FmtArg {
 public:
  enum class Kind { Int, Real, Text };
  FmtArg(int v) : kind_(Kind::Int), i_(v) {}
  FmtArg(long v) : kind_(Kind::Int), i_(v) {}
  FmtArg(long long v) : kind_(Kind::Int), i_(v) {}
  FmtArg(unsigned v) : kind_(Kind::Int), i_(v) {}
  FmtArg(double v) : kind_(Kind::Real), r_(v) {}
  FmtArg(float v) : kind_(Kind::Real), r_(v) {}
  FmtArg(const char* s) : kind_(Kind::Text), s_(s) {}
  FmtArg(std::string_view s) : kind_(Kind::Text), s_(s) {}
  FmtArg(const std::string& s) : kind_(Kind::Text), s_(s) {}
  Kind kind() const { return kind_; }
  long long i() const { return i_; }
  double r() const { return r_; }
  std::string_view s() const { return s_; }

 private:
  Kind kind_;
  long long i_ = 0;
  double r_ = 0.0;
  std::string_view s_;
};

// Interprets a format text (a leading label such as "1000" before the first
// parenthesis is skipped) with the values and returns the records it writes.
// Items: Iw[.m], Fw.d, Ew.d[Ee], Dw.d, Gw.d, ESw.d, Lw, A[w], nX, Tn, TLn, TRn, nH...,
// quoted texts, '/', ':', kP, SP/SS/S, BN/BZ, repeat counts and nested groups with
// reversion. A value that does not fit its width prints as asterisks.
std::vector<std::string> formatRecords(std::string_view fmt, std::span<const FmtArg> values);

// Writes the records of a format text to a unit (6 is the listing).
void writeFmt(int unit, std::string_view fmt, std::initializer_list<FmtArg> values = {});
void writeFmt(int unit, std::string_view fmt, std::span<const FmtArg> values);

// Free-format (list-directed) output: one line beginning with a blank; texts as
// they stand, integers right-aligned in 12 characters, reals as gfortran writes
// double precision in list-directed output.
std::string freeLine(std::span<const FmtArg> values);
void writeFree(int unit, std::initializer_list<FmtArg> values);
void writeFree(int unit, std::span<const FmtArg> values);

// Single edit descriptors, for callers that build a line piece by piece.
std::string fmtI(long long v, int w, int m = -1);
std::string fmtF(double v, int w, int d);
std::string fmtE(double v, int w, int d, int e = 0, char letter = 'E');

}  // namespace kal
