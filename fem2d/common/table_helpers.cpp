#include "fem2d/common/table_helpers.h"

#include <string>

#include "lib2d/format.h"
#include "lib2d/units.h"

namespace kal {

namespace {

// First i in 1..n-1 with x(i) <= x < x(i+1); else (1, 2) below the last abscissa, (n-1, n)
// otherwise. xs(i) gives abscissa i.
template <class X>
std::int32_t interval(double x, std::int32_t n, X xs) {
  for (std::int32_t i = 1; i <= n - 1; ++i)
    if (x >= xs(i) && x < xs(i + 1)) return i;
  return x < xs(n) ? 1 : n - 1;
}

}  // namespace

void TABINT(double& y, double x, const double* table, std::int32_t n) {
  if (n <= 1) {
    y = table[1];
    return;
  }
  auto xs = [table](std::int32_t i) { return table[2 * (i - 1)]; };
  auto ys = [table](std::int32_t i) { return table[2 * (i - 1) + 1]; };
  std::int32_t i1 = interval(x, n, xs), i2 = i1 + 1;
  double s = (ys(i2) - ys(i1)) / (xs(i2) - xs(i1));
  y = ys(i1) + (x - xs(i1)) * s;
}

bool tableExists(View<std::int32_t> TABDIR, std::int32_t t) {
  return t >= 1 && 2 * static_cast<std::int64_t>(t) + 1 <= TABDIR.extent();
}

double tableValue(View<double> TABDAT, View<std::int32_t> TABDIR, std::int32_t t, double x) {
  const std::int32_t n = tableLength(TABDIR, t) / 2;
  double y = 0.0;
  TABINT(y, x, TABDAT.at(tableStart(TABDIR, t)), n);
  return y;
}

void TABCOL(double& y, std::int32_t k, double x, std::int32_t nc, const double* table,
            std::int32_t n) {
  if (nc < 2 || k > nc || k < 1) {
    y = 0.0;
    return;
  }
  auto v = [table, nc](std::int32_t kk, std::int32_t row) {
    return table[(row - 1) * nc + (kk - 1)];
  };
  if (n <= 1) {
    y = v(k, 1);
    return;
  }
  auto xs = [&v](std::int32_t row) { return v(1, row); };
  std::int32_t i1 = interval(x, n, xs), i2 = i1 + 1;
  y = v(k, i1) + (x - xs(i1)) * (v(k, i2) - v(k, i1)) / (xs(i2) - xs(i1));
}

void VSCAT(const std::int32_t* map, const double* src, double* dst, std::int32_t, std::int32_t n) {
  for (std::int32_t i = 0; i < n; ++i)
    if (map[i] != 0) dst[map[i] - 1] = src[i];
}

void VGATNG(const double* src, const std::int32_t* map, double* dst, std::int32_t n,
            std::int32_t mode) {
  for (std::int32_t i = 0; i < n; ++i) {
    if (map[i] == 0) continue;
    if (mode == 1)
      dst[i] = -src[map[i] - 1];
    else
      dst[i] -= src[map[i] - 1];
  }
}

void IZERO(std::int32_t* iarr, std::int32_t n) {
  for (std::int32_t i = 0; i < n; ++i) iarr[i] = 0;
}

namespace {

struct ErrorText {
  std::int32_t code;
  const char* text;
};
constexpr ErrorText kErrorTexts[] = {
    {101, "Direct-Access Sequential File Open Failed"},
    {102, "Step not Stored"},
    {103, "File Header Input Error"},
    {113, "File Header Output Error"},
    {104, "Integer Array Input Error"},
    {114, "Integer Array Output Error"},
    {105, "Real Array Input Error"},
    {115, "Real Array Output Error"},
    {106, "Result sets exceeding limit (500)"},
};

}  // namespace

bool hasErrorText(std::int32_t code) {
  for (const ErrorText& e : kErrorTexts)
    if (e.code == code) return true;
  return false;
}

void ERRMSG(std::int32_t code) {
  if (code == 0) return;
  for (const ErrorText& e : kErrorTexts) {
    if (e.code != code) continue;
    std::string text(e.text);
    text.resize(50, ' ');
    writeFmt(kListingUnit, "1001(/,1X,'E',I3,': ',A,/)", {code, text});
    return;
  }
}

}  // namespace kal
