#include "lib2d/freeread.h"

#include <cctype>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "lib2d/units.h"

namespace kal {

namespace {

bool isSep(char c) { return c == ' ' || c == ',' || c == '\t' || c == '\r' || c == '/'; }

// Tokenizer over records: yields values, nulls and the end of the read ("/").
struct Scanner {
  explicit Scanner(const std::function<bool(std::string&)>& n) : next(n) {}
  const std::function<bool(std::string&)>& next;
  std::string rec;
  std::size_t i = 0;
  bool haveRec = false;
  bool afterValue = false;  // a value was read since the last comma
  int repeatLeft = 0;       // pending repetitions of repValue (or nulls)
  bool repNull = false;
  std::string repValue;

  enum Tok { Value, Null, Slash, End };

  bool nextRecord() {
    if (!next(rec)) return false;
    i = 0;
    haveRec = true;
    afterValue = false;
    return true;
  }

  Tok get(std::string& out) {
    if (repeatLeft > 0) {
      --repeatLeft;
      out = repValue;
      return repNull ? Null : Value;
    }
    if (!haveRec && !nextRecord()) return End;
    for (;;) {
      while (i < rec.size() && (rec[i] == ' ' || rec[i] == '\t' || rec[i] == '\r')) ++i;
      if (i >= rec.size()) {
        // A value may continue on the next record.
        if (!nextRecord()) return End;
        continue;
      }
      char c = rec[i];
      if (c == ',') {
        ++i;
        if (!afterValue) return Null;  // ",," or a leading comma: a null value
        afterValue = false;
        continue;
      }
      if (c == '/') {
        ++i;
        return Slash;
      }
      // A value: quoted text or a word up to the next separator.
      std::string word;
      if (c == '\'' || c == '"') {
        char q = c;
        ++i;
        for (;;) {
          if (i >= rec.size()) {
            if (!nextRecord()) break;  // unterminated text ends with the input
            continue;
          }
          if (rec[i] == q) {
            if (i + 1 < rec.size() && rec[i + 1] == q) {
              word.push_back(q);
              i += 2;
              continue;
            }
            ++i;
            break;
          }
          word.push_back(rec[i++]);
        }
        out = word;
        quoted = true;
      } else {
        while (i < rec.size() && !isSep(rec[i])) word.push_back(rec[i++]);
        quoted = false;
        // Repeat count r*value or r* (nulls).
        std::size_t star = word.find('*');
        if (star != std::string::npos && star > 0 && word.find_first_not_of("0123456789") == star) {
          int r = std::atoi(word.substr(0, star).c_str());
          std::string v = word.substr(star + 1);
          if (r <= 0) return Bad(out, word);
          repNull = v.empty();
          repValue = v;
          repeatLeft = r - 1;
          afterValue = true;
          out = v;
          return repNull ? Null : Value;
        }
        out = word;
      }
      afterValue = true;
      return Value;
    }
  }
  bool quoted = false;
  Tok Bad(std::string& out, const std::string& w) {
    out = w;
    afterValue = true;
    return Value;  // reported by the conversion
  }
};

// The conversion of one value: a number, text that is no number, or a number outside what
// its target holds (an integer beyond 32 or 64 bits, a real that is not finite: NaN,
// Infinity, or an exponent beyond the range of the target).
enum class Conversion { Ok, NotNumber, OutOfRange };

Conversion toLong(const std::string& s, long long& v) {
  if (s.empty()) return Conversion::NotNumber;
  std::size_t k = 0;
  if (s[k] == '+' || s[k] == '-') ++k;
  if (k >= s.size()) return Conversion::NotNumber;
  for (std::size_t j = k; j < s.size(); ++j)
    if (!std::isdigit(static_cast<unsigned char>(s[j]))) return Conversion::NotNumber;
  errno = 0;
  v = std::strtoll(s.c_str(), nullptr, 10);
  return errno == 0 ? Conversion::Ok : Conversion::OutOfRange;
}

Conversion toDouble(const std::string& s, double& v) {
  if (s.empty()) return Conversion::NotNumber;
  std::string t = s;
  bool digit = false;
  for (char& c : t) {
    if (c == 'd' || c == 'D' || c == 'q' || c == 'Q') c = 'E';
    if (std::isdigit(static_cast<unsigned char>(c))) digit = true;
  }
  if (!digit) {
    // Infinity and NaN, in the forms Fortran reads, are numbers that no value may take.
    std::string u;
    for (char c : t) u.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    std::string_view a(u);
    if (!a.empty() && (a[0] == '+' || a[0] == '-')) a.remove_prefix(1);
    if (a == "INF" || a == "INFINITY" || a == "NAN") return Conversion::OutOfRange;
    return Conversion::NotNumber;
  }
  // Fortran also accepts an exponent without its letter: 1.0+5, 2-3.
  std::size_t k = t.find_last_of("+-");
  if (k != std::string::npos && k > 0 && t[k - 1] != 'E' && t[k - 1] != 'e')
    t = t.substr(0, k) + "E" + t.substr(k);
  char* end = nullptr;
  errno = 0;
  v = std::strtod(t.c_str(), &end);
  if (end == t.c_str() || *end != '\0') return Conversion::NotNumber;
  // "nan(...)" and the like parse with digits; an overflow gives an infinity.
  return std::isfinite(v) ? Conversion::Ok : Conversion::OutOfRange;
}

// Converts one value into its target; the value is stored only when it converts.
Conversion store(const FreeTarget& t, const std::string& tok, bool quoted) {
  if (t.kind() == FreeTarget::Kind::Text) {
    *static_cast<std::string*>(t.ptr()) = tok;
    return Conversion::Ok;
  }
  if (quoted) return Conversion::NotNumber;
  if (t.kind() == FreeTarget::Kind::Int || t.kind() == FreeTarget::Kind::Long) {
    long long v = 0;
    const Conversion c = toLong(tok, v);
    if (c != Conversion::Ok) return c;
    if (t.kind() == FreeTarget::Kind::Long) {
      *static_cast<long long*>(t.ptr()) = v;
    } else if (v < INT32_MIN || v > INT32_MAX) {
      return Conversion::OutOfRange;
    } else {
      *static_cast<int*>(t.ptr()) = static_cast<int>(v);
    }
    return Conversion::Ok;
  }
  double v = 0.0;
  const Conversion c = toDouble(tok, v);
  if (c != Conversion::Ok) return c;
  if (t.kind() == FreeTarget::Kind::Real) {
    *static_cast<double*>(t.ptr()) = v;
  } else if (std::fabs(v) > FLT_MAX) {
    return Conversion::OutOfRange;
  } else {
    *static_cast<float*>(t.ptr()) = static_cast<float>(v);
  }
  return Conversion::Ok;
}

// The read itself; a value out of range leaves its text in rejected.
ReadStatus readTargets(const std::function<bool(std::string&)>& nextRecord,
                       std::initializer_list<FreeTarget> targets, std::string& rejected) {
  Scanner sc(nextRecord);
  if (!sc.nextRecord()) return ReadStatus::End;
  for (const FreeTarget& t : targets) {
    std::string tok;
    Scanner::Tok k = sc.get(tok);
    if (k == Scanner::End) return ReadStatus::End;
    if (k == Scanner::Slash) return ReadStatus::Ok;
    if (k == Scanner::Null) continue;
    const Conversion c = store(t, tok, sc.quoted);
    if (c == Conversion::OutOfRange) rejected = tok;
    if (c != Conversion::Ok) return ReadStatus::Bad;
  }
  return ReadStatus::Ok;
}

}  // namespace

ReadStatus readFreeFrom(const std::function<bool(std::string&)>& nextRecord,
                        std::initializer_list<FreeTarget> targets) {
  std::string rejected;
  return readTargets(nextRecord, targets, rejected);
}

ReadStatus readFree(int unit, std::initializer_list<FreeTarget> targets) {
  std::function<bool(std::string&)> next = [unit](std::string& line) {
    return readLine(unit, line) == 0;
  };
  std::string rejected;
  const ReadStatus status = readTargets(next, targets, rejected);
  if (!rejected.empty())
    listOnce(" *WARNING: the value " + rejected + " in " + unitFileName(unit) +
             " is not finite or out of range");
  return status;
}

}  // namespace kal
