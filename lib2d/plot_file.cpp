/*
 * Exchanges four control integers through a handshake file, gathers column extremes of a table,
 * and writes plot records built by formatRecords. The plot routines share one PlotSink: PLTHDR
 * must come first, since it opens the unit and sets the status, and PLTEND closes it. After a
 * failed open or write, put does nothing, so the first error stays in the status.
 */
#include "lib2d/plot_file.h"

#include <algorithm>
#include <array>
#include <span>

#include "lib2d/freeread.h"
#include "lib2d/units.h"

namespace kal {

namespace {

// Titles of the variable codes 1 to 8; characters 17 to 20 take the step number.
constexpr std::array<std::string_view, 8> kTitles = {
    " Temperature   -    ", " Eff. Strain   -    ", " Strain Rate   -    ", " Eff. Stress   -    ",
    " Max. P. Stress-    ", " Mean Stress   -    ", " Density       -    ", " Damage        -    "};

}  // namespace

void ANIFIL(int& state, int& code, int& level, int& spare, int mode, int& error) {
  error = 1;
  int status = 0;
  OPNFIL(2, kHandshakeUnit, kHandshakeFileName, "OLD ", status);
  if (status != 0) return;
  rewindUnit(kHandshakeUnit);
  if (mode == 0) {
    bool ok = true;
    // Each readFree starts on a new record, so the words stand on separate lines; after a failure
    // the remaining words stay unchanged.
    for (int* word : {&state, &code, &level, &spare})
      ok = ok && readFree(kHandshakeUnit, {*word}) == ReadStatus::Ok;
    if (ok) error = 0;
  } else {
    for (int word : {state, code, level, spare}) writeFree(kHandshakeUnit, {word});
    error = 0;
  }
  int closeStatus = 0;
  OPNFIL(0, kHandshakeUnit, "", "KEEP", closeStatus);
}

void MINMAX(const double* table, double* minima, double* maxima, int rowLength, int rowCount,
            int reset) {
  // Without a reset the earlier extremes stay, so ranges can accumulate over several tables.
  if (reset == 1) {
    std::fill(minima, minima + std::max(rowLength, 0), 1000000.0);
    std::fill(maxima, maxima + std::max(rowLength, 0), -1000000.0);
  }
  for (int r = 0; r < rowCount; ++r)
    for (int c = 0; c < rowLength; ++c) {
      // Rows are contiguous: with rowLength 3, r = 1 and c = 2 read table[5].
      const double v = table[static_cast<std::size_t>(r) * rowLength + c];
      if (v < minima[c]) minima[c] = v;
      if (v > maxima[c]) maxima[c] = v;
    }
}

void PlotSink::put(std::string_view fmt, std::initializer_list<FmtArg> values) {
  if (status != 0) return;
  for (const std::string& rec : formatRecords(fmt, std::span<const FmtArg>(values))) {
    status = writeLine(unit, rec);
    if (status != 0) return;
  }
}

void PLTHDR(double xmin, double xmax, double ymin, double ymax, PlotSink& plot) {
  OPNFIL(2, plot.unit, kPlotFileName, "UNKNOWN", plot.status);
  if (plot.status != 0) return;
  rewindUnit(plot.unit);
  // The viewer's scale factor 1.1 is a single-precision value.
  const double widen = double(1.1f);
  // Both axes share the larger step: ranges of 10 and 5 give about 2.2 and 1.1, so each axis spans
  // about 11.
  const double step = std::max(widen * (xmax - xmin) / 5.0, widen * (ymax - ymin) / 5.0);
  plot.put(plotfmt::begin, {});
  plot.put(plotfmt::size, {7.0, 7.0});
  plot.put(plotfmt::axes, {xmin, step, xmin + 5.0 * step, ymin, step, ymin + 5.0 * step});
}

std::string plotTitle(int code, int stepNo) {
  if (code < 1 || code > static_cast<int>(kTitles.size())) return "";
  std::string title(kTitles[static_cast<std::size_t>(code - 1)]);
  // Offset 16 is the 17th character; step 12 becomes "  12", keeping the title's length.
  title.replace(16, 4, fmtI(stepNo, 4));
  return title;
}

void PLTTTL(int code, int stepNo, PlotSink& plot) {
  const std::string title = plotTitle(code, stepNo);
  if (!title.empty()) plot.put(plotfmt::title, {title});
}

void PLTEND(PlotSink& plot, int code) {
  if (code == 4) {
    plot.put(plotfmt::endCoded, {code});
  } else {
    plot.put(plotfmt::end, {});
  }
  // A separate status keeps the close from overwriting an earlier write error.
  int closeStatus = 0;
  OPNFIL(0, plot.unit, "", "KEEP", closeStatus);
}

}  // namespace kal
