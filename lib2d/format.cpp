/*
 * Turns values into text under Fortran format strings or as list-directed lines, and passes the
 * finished records to writeLine. Parser reads a format into a tree of Node items; Writer walks the
 * tree, takes one value for each data item and places its text at the current column.
 * formatRecords joins the two and runs the format again from its reversion point while values
 * remain. Scale factor and plus mode sit in the Writer's Style and last from item to item, across
 * records too. A value that does not fit its field shows as asterisks and raises no error.
 */
#include "lib2d/format.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "lib2d/units.h"

namespace kal {

namespace {

std::string stars(int w) { return std::string(static_cast<std::size_t>(w > 0 ? w : 1), '*'); }

// Right-aligns s in w characters (w <= 0: as it stands); asterisks when it does not fit.
std::string fit(const std::string& s, int w) {
  if (w <= 0) return s;
  if (static_cast<int>(s.size()) > w) return stars(w);
  return std::string(static_cast<std::size_t>(w) - s.size(), ' ') + s;
}

// Infinity and NaN as gfortran writes them in a field of w characters.
std::string nonFinite(double v, int w, bool plus) {
  if (std::isnan(v)) return w > 0 && w < 3 ? stars(w) : fit("NaN", w);
  std::string sign = std::signbit(v) ? "-" : (plus ? "+" : "");
  // The sign counts towards the width: minus infinity needs 9 characters in full, so a field of 8
  // gets -Inf, and a field of 3 gets asterisks.
  if (w <= 0 || w >= 8 + static_cast<int>(sign.size())) return fit(sign + "Infinity", w);
  if (w >= 3 + static_cast<int>(sign.size())) return fit(sign + "Inf", w);
  return stars(w);
}

// Mantissa digits and decimal exponent of |v| rounded to nd significant digits:
// |v| = 0.d1d2...dnd x 10^exp. Zero gives nd zeros and exp 0.
void decimalDigits(double v, int nd, std::string& digits, int& exp) {
  if (v == 0.0) {
    digits.assign(static_cast<std::size_t>(nd), '0');
    exp = 0;
    return;
  }
  char buf[512];
  // The library call does the rounding, so a carry reaches the exponent as well: 9.996 with nd = 3
  // prints as 1.00e+01, which gives the digits 100 and exp 2, that is 0.100 x 10^2.
  std::snprintf(buf, sizeof buf, "%.*e", nd - 1 > 0 ? nd - 1 : 0, std::fabs(v));
  digits.clear();
  const char* p = buf;
  for (; *p && *p != 'e'; ++p)
    if (std::isdigit(static_cast<unsigned char>(*p))) digits.push_back(*p);
  // The printed form has one digit before the point and the result has none, hence the 1 added.
  exp = std::atoi(p + 1) + 1;
  digits.resize(static_cast<std::size_t>(nd), '0');
}

// Edit state that outlives a single item. Edits that need another scale work on a copy, so the
// state in force is not disturbed.
struct Style {
  int scale = 0;      // kP
  bool plus = false;  // SP
};

std::string formatF(double v, int w, int d, const Style& st) {
  if (!std::isfinite(v)) return nonFinite(v, w, st.plus);
  // In F editing the scale changes the printed value itself: 1.5 under 1P prints as 15. In E
  // editing it moves the point and corrects the exponent instead.
  double x = st.scale ? v * std::pow(10.0, st.scale) : v;
  char buf[512];
  int n = std::snprintf(buf, sizeof buf, "%.*f", d < 0 ? 0 : d, std::fabs(x));
  if (n < 0 || n >= static_cast<int>(sizeof buf)) return stars(w);
  std::string body(buf);
  // The library writes no point when there are no decimals, but a Fortran F field keeps it.
  if (d == 0) body += ".";
  std::string sign = std::signbit(x) ? "-" : (st.plus ? "+" : "");
  std::string s = sign + body;
  // The zero before the point gives way when the field is one character short: 0.25 in F3.2
  // becomes .25.
  if (w > 0 && static_cast<int>(s.size()) > w && body.size() > 1 && body[0] == '0')
    s = sign + body.substr(1);  // drop the optional leading zero
  if (w <= 0 && body.size() > 1 && body[0] == '0' && body[1] == '.') s = sign + body;
  return fit(s, w);
}

// The digits are rounded first, then the point is placed by the scale k and the exponent reduced
// by k. For 123.456 with d = 3, k = 0 gives 0.123E+03, k = 1 gives 1.235E+02 with one digit more,
// and k = -1 gives 0.012E+04 with one digit less.
std::string formatE(double v, int w, int d, int e, char letter, const Style& st) {
  if (!std::isfinite(v)) return nonFinite(v, w, st.plus);
  const int k = st.scale;
  // With scale k > 0 there are k digits before the point and d - k + 1 after.
  int nd = k > 0 ? d + 1 : d + k;
  // The scale must lie between 1 - d and d + 1; outside that no significant digit, or no valid
  // place for the point, is left.
  if (nd < 1 || (k > 0 && k >= d + 2) || (k <= 0 && -k >= d)) return stars(w);
  std::string digits;
  int exp10 = 0;
  decimalDigits(v, nd, digits, exp10);
  // Zero keeps the exponent 0 under any scale.
  int ex = v == 0.0 ? 0 : exp10 - k;
  std::string mant;
  if (k > 0) {
    mant = digits.substr(0, static_cast<std::size_t>(k)) + "." +
           digits.substr(static_cast<std::size_t>(k));
  } else {
    mant = "0." + std::string(static_cast<std::size_t>(-k), '0') + digits;
  }
  int aex = std::abs(ex);
  std::string expo;
  char ebuf[32];
  // A given exponent width is binding: an exponent with more digits turns the whole field into
  // asterisks.
  if (e > 0) {
    if (e > 9) return stars(w);
    std::snprintf(ebuf, sizeof ebuf, "%0*d", e, aex);
    if (static_cast<int>(std::string(ebuf).size()) > e) return stars(w);
    expo = std::string(1, letter) + (ex < 0 ? "-" : "+") + ebuf;
  } else if (aex <= 99) {
    std::snprintf(ebuf, sizeof ebuf, "%02d", aex);
    expo = std::string(1, letter) + (ex < 0 ? "-" : "+") + ebuf;
  } else if (aex <= 999) {
    // A three-digit exponent drops its letter so that the field keeps its width: 1e-120 with d = 3
    // becomes 0.100-119.
    std::snprintf(ebuf, sizeof ebuf, "%03d", aex);
    expo = std::string(ex < 0 ? "-" : "+") + ebuf;
  } else {
    return stars(w);
  }
  std::string sign = std::signbit(v) ? "-" : (st.plus ? "+" : "");
  std::string s = sign + mant + expo;
  // With k > 0 the first character is a significant digit, so just the zero of the k <= 0 form can
  // be dropped.
  if (w > 0 && static_cast<int>(s.size()) > w && k <= 0) s = sign + mant.substr(1) + expo;
  return fit(s, w);
}

// Chooses F form for values whose rounded exponent lies in 0 to d, E form otherwise. The F form
// leaves trail blanks where the exponent would stand, so both forms line up: 3.14159 in G12.4 is
// 3.142 right-aligned in 8 characters, then 4 blanks. The scale factor acts in the E form alone.
std::string formatG(double v, int w, int d, int e, const Style& st) {
  if (!std::isfinite(v)) return nonFinite(v, w, st.plus);
  const int trail = e > 0 ? e + 2 : 4;
  double a = std::fabs(v);
  if (a == 0.0) {
    Style s0 = st;
    s0.scale = 0;
    return formatF(v, w - trail, d - 1, s0) + std::string(static_cast<std::size_t>(trail), ' ');
  }
  // Exponent of the value rounded to d significant digits.
  std::string digits;
  int exp10 = 0;
  decimalDigits(v, d, digits, exp10);
  // The test uses the rounded value: 999.6 with d = 3 rounds to 1000, has exp10 = 4 and goes to
  // the E form. In the F form d - exp10 decimals leave d significant digits.
  if (exp10 >= 0 && exp10 <= d && a >= 0.1 - 0.05 * std::pow(10.0, -d)) {
    Style s0 = st;
    s0.scale = 0;
    return formatF(v, w - trail, d - exp10, s0) + std::string(static_cast<std::size_t>(trail), ' ');
  }
  return formatE(v, w, d, e, 'E', st);
}

std::string formatI(long long v, int w, int m, bool plus) {
  // The magnitude is formed in unsigned arithmetic because the most negative value has no positive
  // counterpart in the signed type.
  std::string digits = std::to_string(v < 0 ? -static_cast<unsigned long long>(v)
                                            : static_cast<unsigned long long>(v));
  // A minimum of 0 digits prints the value 0 as a blank field. A negative m means that no minimum
  // was given.
  if (m == 0 && v == 0) digits.clear();
  if (m > 0 && static_cast<int>(digits.size()) < m)
    digits.insert(0, static_cast<std::size_t>(m) - digits.size(), '0');
  std::string s = (v < 0 ? "-" : (plus ? "+" : "")) + digits;
  return fit(s, w);
}

// ---- Format parsing ----

struct Node {
  // Data is the one type that consumes a value. Group holds its items in kids and is run as a
  // nested list.
  enum Type {
    Data,
    Text,
    Skip,
    Slash,
    Colon,
    Tab,
    TabLeft,
    Scale,
    SignPlus,
    SignOff,
    Group
  } type = Text;
  int repeat = 1;
  char code = 0;  // I F E D G A L Z O B, or 'S' for ES, 'N' for EN
  // A value of -1 means not given. For items without data w carries their number: columns for
  // Skip, the target column for Tab, the distance for TabLeft, the signed factor for Scale.
  int w = -1, d = -1, e = -1;
  std::string text;
  std::vector<Node> kids;
};

// Recursive reader with one cursor i shared by all nesting levels. It holds a view, so the format
// text must outlive the parse.
struct Parser {
  std::string_view f;
  std::size_t i = 0;

  void blanks() {
    while (i < f.size() && (f[i] == ' ' || f[i] == '\t')) ++i;
  }
  bool digit() {
    blanks();
    return i < f.size() && std::isdigit(static_cast<unsigned char>(f[i]));
  }
  // Blanks between digits are skipped, as Fortran ignores them in a format: "1 2" reads as 12.
  // Without a digit the result is 0.
  int number() {
    int n = 0;
    while (digit()) n = n * 10 + (f[i++] - '0');
    return n;
  }
  // Looks at the next character without consuming it; the branches advance i themselves.
  char up() {
    blanks();
    return i < f.size() ? static_cast<char>(std::toupper(static_cast<unsigned char>(f[i]))) : '\0';
  }

  // Commas are optional, since each item ends where its own syntax ends: 1PE12.4 gives a Scale and
  // a Data item. A format that ends early closes every open list.
  std::vector<Node> list() {  // after '(' up to and including ')'
    std::vector<Node> out;
    for (;;) {
      blanks();
      if (i >= f.size()) return out;
      char c = f[i];
      if (c == ')') {
        ++i;
        return out;
      }
      if (c == ',') {
        ++i;
        continue;
      }
      int sign = 1;
      if (c == '-' || c == '+') {
        sign = c == '-' ? -1 : 1;
        ++i;
      }
      bool hasCount = digit();
      // The count comes before the letter that gives it meaning: a repeat count, the length of an
      // H text, the columns of X or the factor of P. The last three set repeat back to 1.
      int count = hasCount ? number() : 1;
      char u = up();
      Node n;
      n.repeat = count;
      if (u == '(') {
        ++i;
        n.type = Node::Group;
        // The nested call consumes the group's closing parenthesis, so this list goes on right
        // after it.
        n.kids = list();
      } else if (u == '\'' || u == '"') {
        char q = f[i++];
        n.type = Node::Text;
        while (i < f.size()) {
          if (f[i] == q) {
            // A doubled quote stands for one quote character inside the text.
            if (i + 1 < f.size() && f[i + 1] == q) {
              n.text.push_back(q);
              i += 2;
              continue;
            }
            ++i;
            break;
          }
          n.text.push_back(f[i++]);
        }
      } else if (u == 'H') {
        ++i;
        n.type = Node::Text;
        n.text = std::string(f.substr(i, static_cast<std::size_t>(count)));
        // The cursor may pass the end when the count is too large; the text was cut at the end,
        // and the next turn of the loop returns.
        i += static_cast<std::size_t>(count);
        n.repeat = 1;
      } else if (u == 'X') {
        ++i;
        n.type = Node::Skip;
        n.w = hasCount ? count : 1;
        n.repeat = 1;
      } else if (u == '/') {
        ++i;
        // The repeat count stays, so 3/ ends three records.
        n.type = Node::Slash;
      } else if (u == ':') {
        ++i;
        n.type = Node::Colon;
      } else if (u == 'P') {
        ++i;
        n.type = Node::Scale;
        n.w = sign * count;
        n.repeat = 1;
      } else if (u == 'T') {
        ++i;
        char v = up();
        n.repeat = 1;
        if (v == 'L' || v == 'R') {
          ++i;
          // TR moves to the right exactly as X does and shares its type.
          n.type = v == 'L' ? Node::TabLeft : Node::Skip;
          n.w = number();
        } else {
          n.type = Node::Tab;
          n.w = number();
        }
      } else if (u == 'S') {
        ++i;
        char v = up();
        if (v == 'P') {
          ++i;
          n.type = Node::SignPlus;
        } else if (v == 'S') {
          ++i;
          n.type = Node::SignOff;
        } else if (v == 'E') {  // ES: scientific
          ++i;
          n.type = Node::Data;
          n.code = 'S';
          dataWidth(n);
        } else {
          n.type = Node::SignOff;
        }
      } else if (u == 'B') {
        ++i;
        char v = up();
        if (v == 'N' || v == 'Z') {  // blank control: input only
          ++i;
          continue;
        }
        n.type = Node::Data;
        n.code = 'B';
        dataWidth(n);
      } else if (std::string_view("IFEDGALZO").find(u) != std::string_view::npos && u != '\0') {
        ++i;
        n.type = Node::Data;
        n.code = u;
        if (u == 'E') {
          char v = up();
          if (v == 'N' || v == 'S') {
            ++i;
            n.code = v;
          }
        }
        dataWidth(n);
      } else {
        ++i;  // an unknown character is skipped
        continue;
      }
      out.push_back(std::move(n));
    }
  }

  // Reads w, then .d, then the exponent width. An E is taken as exponent width when a digit
  // follows directly; otherwise it is left to start the next item, as in F8.2ES12.4.
  void dataWidth(Node& n) {
    if (digit()) n.w = number();
    if (up() == '.') {
      ++i;
      n.d = number();
    }
    if (up() == 'E' && i + 1 < f.size() && std::isdigit(static_cast<unsigned char>(f[i + 1]))) {
      ++i;
      n.e = number();
    }
  }
};

bool hasData(const std::vector<Node>& l) {
  for (const Node& n : l)
    if (n.type == Node::Data || (n.type == Node::Group && hasData(n.kids))) return true;
  return false;
}

struct Writer {
  explicit Writer(std::span<const FmtArg> v) : vals(v) {}
  std::span<const FmtArg> vals;
  // Index of the next unused value; it runs on through groups, records and reversion.
  std::size_t next = 0;
  std::vector<std::string> recs;
  std::string cur;
  // Column for the next text, from 0. It may lie beyond the end of cur or, after a tab to the
  // left, inside it.
  std::size_t pos = 0;
  Style st;

  // Blanks are filled in when text follows a skip, so a skip at the end of a record adds none.
  // After a tab back the text overwrites: XY at position 2 of abcdef gives abXYef.
  void put(const std::string& s) {
    if (cur.size() < pos) cur.resize(pos, ' ');
    cur.replace(pos, std::min(s.size(), cur.size() - pos), s);
    pos += s.size();
  }
  void endRecord() {
    recs.push_back(cur);
    cur.clear();
    pos = 0;
  }

  std::string edit(const Node& n, const FmtArg& a) {
    const int w = n.w;
    const int d = n.d < 0 ? 0 : n.d;
    switch (n.code) {
      case 'I': {
        if (a.kind() == FmtArg::Kind::Text) return stars(w);
        long long v = a.kind() == FmtArg::Kind::Int ? a.i() : static_cast<long long>(a.r());
        return formatI(v, w, n.d, st.plus);
      }
      case 'Z':
      case 'O':
      case 'B': {
        if (a.kind() != FmtArg::Kind::Int) return stars(w);
        // The low 32 bits are shown, so -1 under Z prints as FFFFFFFF.
        unsigned long long v = static_cast<unsigned long long>(a.i()) & 0xffffffffULL;
        std::string s;
        int base = n.code == 'Z' ? 16 : n.code == 'O' ? 8 : 2;
        // The body runs at least once, so that 0 still gives one digit.
        do {
          s.insert(s.begin(), "0123456789ABCDEF"[v % static_cast<unsigned>(base)]);
          v /= static_cast<unsigned>(base);
        } while (v);
        return fit(s, w);
      }
      case 'L': {
        bool t = a.kind() == FmtArg::Kind::Int    ? a.i() != 0
                 : a.kind() == FmtArg::Kind::Real ? a.r() != 0.0
                                                  : !a.s().empty();
        return fit(t ? "T" : "F", w < 1 ? 1 : w);
      }
      case 'A': {
        std::string s;
        if (a.kind() == FmtArg::Kind::Text)
          s = std::string(a.s());
        else if (a.kind() == FmtArg::Kind::Int)
          s = std::to_string(a.i());
        else
          s = freeLine(std::span<const FmtArg>(&a, 1)).substr(1);
        if (w < 0) return s;
        // A narrow field keeps the leftmost characters: steel in A3 gives ste, in A7 it gets two
        // blanks in front.
        if (static_cast<int>(s.size()) >= w) return s.substr(0, static_cast<std::size_t>(w));
        return std::string(static_cast<std::size_t>(w) - s.size(), ' ') + s;
      }
      default: {
        if (a.kind() == FmtArg::Kind::Text) return stars(w);
        double v = a.kind() == FmtArg::Kind::Real ? a.r() : static_cast<double>(a.i());
        switch (n.code) {
          case 'F': return formatF(v, w, d, st);
          case 'E': return formatE(v, w, d, n.e, 'E', st);
          case 'D': return formatE(v, w, d, n.e, 'D', st);
          case 'G': return formatG(v, w, d, n.e, st);
          case 'S': {  // ES: one digit before the point
            Style s1 = st;
            s1.scale = 1;
            return formatE(v, w, d, n.e, 'E', s1);
          }
          case 'N': {  // EN: engineering
            Style s1 = st;
            int ex = v == 0.0 ? 0 : static_cast<int>(std::floor(std::log10(std::fabs(v))));
            // Picks 1 to 3 digits before the point so that the exponent is a multiple of 3: 12345
            // has ex = 4 and k = 2 and prints with three decimals as 12.345E+03. Adding 3 keeps
            // the remainder positive for values below 1: 0.5 has ex = -1 and k = 3.
            int k = ((ex % 3) + 3) % 3 + 1;
            s1.scale = k;
            return formatE(v, w, d + k - 1, n.e, 'E', s1);
          }
        }
        return stars(w);
      }
    }
  }

  // Runs a list; false when a data item (or colon) finds no value left.
  bool run(const std::vector<Node>& l, std::size_t from = 0) {
    // Text and moves that come before the first data item without a value still take effect. A
    // false result passes up through the nested groups and ends the whole run.
    for (std::size_t k = from; k < l.size(); ++k) {
      const Node& n = l[k];
      for (int r = 0; r < n.repeat; ++r) {
        switch (n.type) {
          case Node::Data:
            if (next >= vals.size()) return false;
            put(edit(n, vals[next++]));
            break;
          case Node::Text: put(n.text); break;
          case Node::Skip: pos += static_cast<std::size_t>(n.w < 0 ? 1 : n.w); break;
          case Node::Tab: pos = n.w > 0 ? static_cast<std::size_t>(n.w - 1) : 0; break;
          case Node::TabLeft:
            // A move to the left stops at the first column.
            pos = pos > static_cast<std::size_t>(n.w) ? pos - static_cast<std::size_t>(n.w) : 0;
            break;
          case Node::Slash: endRecord(); break;
          case Node::Colon:
            if (next >= vals.size()) return false;
            break;
          case Node::Scale: st.scale = n.w; break;
          case Node::SignPlus: st.plus = true; break;
          case Node::SignOff: st.plus = false; break;
          case Node::Group:
            if (!run(n.kids)) return false;
            break;
        }
      }
    }
    return true;
  }
};

}  // namespace

std::string fmtI(long long v, int w, int m) { return formatI(v, w, m, false); }
std::string fmtF(double v, int w, int d) { return formatF(v, w, d, Style{}); }
std::string fmtE(double v, int w, int d, int e, char letter) {
  return formatE(v, w, d, e, letter, Style{});
}

std::vector<std::string> formatRecords(std::string_view fmt, std::span<const FmtArg> values) {
  Parser p{fmt};
  // Skip a label and anything else before the first parenthesis.
  std::size_t open = fmt.find('(');
  std::vector<Node> top;
  if (open != std::string_view::npos) {
    p.i = open + 1;
    top = p.list();
  }
  Writer wr(values);
  // Reversion point: the last top-level group (with its repeat count), else the whole format.
  std::size_t rev = 0;
  for (std::size_t k = 0; k < top.size(); ++k)
    if (top[k].type == Node::Group) rev = k;
  // A format without data items consumes nothing; it is written once and the values are ignored.
  const bool data = hasData(top);
  if (wr.run(top)) {
    // Each reversion starts a new record. With (I5,2(F8.2)) and the values 1, 1.0, 2.0, 3.0 the
    // first record holds three fields; the second starts at the group and holds 3.00. When the
    // values run out exactly at the end of the format, no further record begins.
    while (data && wr.next < values.size()) {
      wr.endRecord();
      if (!wr.run(top, rev)) break;
    }
  }
  // The record in progress is closed here, so the result has at least one record, an empty one for
  // a format without a parenthesis.
  wr.endRecord();
  return wr.recs;
}

void writeFmt(int unit, std::string_view fmt, std::span<const FmtArg> values) {
  for (const std::string& r : formatRecords(fmt, values)) writeLine(unit, r);
}

void writeFmt(int unit, std::string_view fmt, std::initializer_list<FmtArg> values) {
  writeFmt(unit, fmt, std::span<const FmtArg>(values.begin(), values.size()));
}

namespace {

// A double as gfortran writes it in list-directed output: a field of 25 characters
// (sign, 17 significant digits; fixed form followed by 5 blanks when the value lies
// in [0.1, 1e17), else exponent form with three exponent digits).
std::string freeReal(double v) {
  if (std::isnan(v)) return fit("NaN", 25);
  if (std::isinf(v)) return fit(v < 0 ? "-Infinity" : "Infinity", 25);
  const int nd = 17;
  std::string digits;
  int exp10 = 0;
  decimalDigits(v, nd, digits, exp10);
  std::string sign = std::signbit(v) ? "-" : "";
  // The sign bit is kept, so a negative zero prints with its minus.
  if (v == 0.0) return fit(sign + "0.0000000000000000", 20) + "     ";
  // The 20 characters are the longest case: a sign, 0, the point and 17 digits. With the 5 blanks
  // both forms fill 25 characters.
  if (exp10 >= 0 && exp10 <= nd) {
    std::string s;
    if (exp10 == 0)
      s = "0." + digits;
    else
      s = digits.substr(0, static_cast<std::size_t>(exp10)) + "." +
          digits.substr(static_cast<std::size_t>(exp10));
    return fit(sign + s, 20) + "     ";
  }
  char ebuf[16];
  // One digit stands before the point, so the exponent is one less than exp10: 2e20 has exp10 = 21
  // and prints E+020.
  std::snprintf(ebuf, sizeof ebuf, "%c%03d", exp10 - 1 < 0 ? '-' : '+', std::abs(exp10 - 1));
  std::string s = sign + digits.substr(0, 1) + "." + digits.substr(1) + "E" + ebuf;
  return fit(s, 25);
}

}  // namespace

// The line starts with a blank, and one blank separates neighbouring items unless both are texts,
// which join directly. Integers are right-aligned in 11 characters; longer ones take the room they
// need.
std::string freeLine(std::span<const FmtArg> values) {
  std::string out = " ";
  bool first = true;
  bool prevText = false;
  for (const FmtArg& a : values) {
    const bool text = a.kind() == FmtArg::Kind::Text;
    if (!first && !(text && prevText)) out += ' ';
    first = false;
    switch (a.kind()) {
      case FmtArg::Kind::Int: {
        std::string d = std::to_string(a.i());
        out += d.size() < 11 ? std::string(11 - d.size(), ' ') + d : d;
        break;
      }
      case FmtArg::Kind::Real: out += freeReal(a.r()); break;
      case FmtArg::Kind::Text: out += a.s(); break;
    }
    prevText = text;
  }
  return out;
}

void writeFree(int unit, std::span<const FmtArg> values) { writeLine(unit, freeLine(values)); }

void writeFree(int unit, std::initializer_list<FmtArg> values) {
  writeFree(unit, std::span<const FmtArg>(values.begin(), values.size()));
}

}  // namespace kal
