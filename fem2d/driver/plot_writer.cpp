#include "fem2d/driver/plot_writer.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "fem2d/common/blocks.h"
#include "fem2d/common/database_blocks.h"
#include "fem2d/common/items.h"
#include "fem2d/common/object_table.h"
#include "fem2d/dies/die_record.h"
#include "fem2d/geometry/vectors.h"
#include "fem2d/material/damage_criteria.h"
#include "lib2d/format.h"

namespace kal {

namespace {

enum EntityType : std::int32_t { kStraight = 1, kArc = 2 };

// Value kinds of the shade header.
enum ValueKind : int { kNoValues = 0, kNodal = 1, kElemental = 2 };

struct PlotValues {
  int kind = kNoValues;
  std::vector<double> values;
};

// The item that a variable code shades (codes 5 and 6 are computed; 0 and unknown codes
// take the scratch item as it stands).
item::RealItem sourceItem(int code) {
  switch (code) {
    case 1: return item::NODTMP;
    case 2: return item::EFEPS;
    case 3: return item::EPSRAT;
    case 4: return item::EFSTRS;
    case 7: return item::RELDEN;
    case 8: return item::DAMAGE;
    default: return item::NODDTM;
  }
}

// count values of an item, `stride` apart from its first word; empty when the item does
// not hold them.
std::vector<double> itemValues(item::RealItem k, std::int64_t count, std::int64_t stride) {
  const View<double> v = ritem(k);
  std::vector<double> out;
  if (count < 1 || (count - 1) * stride + 1 > v.extent()) return out;
  out.reserve(static_cast<std::size_t>(count));
  for (std::int64_t i = 0; i < count; ++i) out.push_back(v(1 + i * stride));
  return out;
}

// The values of a variable code: one per node (code 1, and code 0 that shades nothing) or
// per element. An item that does not hold them gives no values (kind 0).
PlotValues chooseValues(int code, std::int32_t NUMNP, std::int32_t NUMEL) {
  PlotValues pv;
  pv.kind = code == 0 ? kNoValues : (code == 1 ? kNodal : kElemental);
  const std::int64_t count = pv.kind == kElemental ? NUMEL : NUMNP;
  if (code == 5 || code == 6) {
    PLTSTR(ritem(item::ELMSTS), pv.values, NUMEL, code);
  } else if (code >= 1 && code <= 8) {
    // One value per node or element: the first word of its row.
    const item::RealItem k = sourceItem(code);
    pv.values = itemValues(k, count, std::max<std::int32_t>(rowLength(k), 1));
  } else {
    pv.values = itemValues(item::NODDTM, count, 1);
  }
  if (static_cast<std::int64_t>(pv.values.size()) < count) {
    pv.kind = kNoValues;
    pv.values.clear();
  }
  return pv;
}

// One "ARC3" piece after another: the arc from start about the centre by sweep radians.
void writeArc(const double* start, const double* centre, double sweep, PlotSink& plot) {
  const double degrees = sweep / GEO_PI * 180.0;
  // Pieces of at most 181 degrees (a sweep up to 181 degrees stays one piece).
  const int pieces = degrees > 180.0 ? static_cast<int>(degrees / 181.0) + 1 : 1;
  const double half = (degrees / 180.0 * GEO_PI) * 0.5 / pieces;
  double from[2] = {start[0], start[1]};
  for (int p = 1; p <= pieces; ++p) {
    double v[2] = {from[0] - centre[0], from[1] - centre[1]};
    VROT(v, half);
    const double mid[2] = {centre[0] + v[0], centre[1] + v[1]};
    VROT(v, half);
    const double to[2] = {centre[0] + v[0], centre[1] + v[1]};
    plot.put(plotfmt::arc, {from[0], from[1], mid[0], mid[1], to[0], to[1]});
    from[0] = to[0];
    from[1] = to[1];
  }
}

// The listing warning of a plot file that could not be written.
void reportPlotFailure(int status) {
  writeFmt(IOUT,
           "(/,' Warning: the plot file ',A,' could not be written (file error',I5,': ',A,"
           "'); the run goes on.')",
           {kPlotFileName, status, std::strerror(status)});
}

}  // namespace

void PLTSTR(View<double> STRESS, std::vector<double>& out, std::int32_t NUMEL, int code) {
  out.clear();
  const std::int64_t ld = std::max<std::int64_t>(STRESS.ld(), 4);
  if (NUMEL < 1 || (NUMEL - 1) * ld + 4 > STRESS.extent()) return;
  out.reserve(static_cast<std::size_t>(NUMEL));
  for (std::int32_t e = 1; e <= NUMEL; ++e) {
    // The element's own components only (up to six; those it does not hold are zero).
    std::array<double, 6> s{};
    const std::int64_t first = (e - 1) * ld + 1;
    const std::int64_t n = std::min<std::int64_t>(ld, 6);
    for (std::int64_t i = 0; i < n && first + i <= STRESS.extent(); ++i)
      s[static_cast<std::size_t>(i)] = STRESS(first + i);
    double value = 0.0;
    if (code == 5) {
      PRNMAX(s.data(), value);
    } else {
      value = (s[0] + s[1] + s[2]) / 3.0;
    }
    out.push_back(value);
  }
}

void PLTENT(View<double> CRVENT, std::int64_t first, std::int32_t count, PlotSink& plot) {
  for (std::int32_t i = 0; i < count; ++i) {
    const std::int64_t p = first + static_cast<std::int64_t>(i) * kEntityWords;
    auto w = [&](int k) { return CRVENT(p + k - 1); };
    const std::int32_t type = nearestWord(w(1));
    if (type == kStraight) {
      plot.put(plotfmt::line, {w(2), w(3), w(4), w(5)});
    } else if (type == kArc) {
      const double start[2] = {w(2), w(3)}, centre[2] = {w(4), w(5)};
      writeArc(start, centre, w(6), plot);
    }
  }
}

void PLTOBJ(View<double> BNDRY, View<double> CRVENT, View<std::int32_t> OBJTBL, std::int32_t NUMOBJ,
            PlotSink& plot) {
  for (std::int32_t k = 1; k <= NUMOBJ; ++k) {
    const std::int32_t firstRow = objWord(OBJTBL, k, kObjFirstBdy);
    const std::int32_t lastRow = objWord(OBJTBL, k, kObjLastBdy);
    if (firstRow == 0 || lastRow == 0 || firstRow > lastRow) continue;
    for (std::int32_t r = firstRow; r <= lastRow; ++r) {
      const std::int32_t n = nearestWord(BNDRY(dw::entityCount, r));
      if (n != 0) PLTENT(CRVENT, nearestWord(BNDRY(dw::firstEntity, r)), n, plot);
    }
  }
}

void PLTSHD(View<double> RZ, View<std::int32_t> ELMCON, std::int32_t NUMEL, std::int32_t NUMNP,
            const std::vector<double>& values, int kind, int level, PlotSink& plot) {
  const std::int32_t count = kind == kElemental ? NUMEL : NUMNP;
  const int rows = static_cast<int>(std::min<std::int64_t>(count, std::ssize(values)));
  double vmin = 0.0, vmax = 0.0;
  MINMAX(values.data(), &vmin, &vmax, 1, rows, 1);
  // The level word of the viewer as it stands in its file: any integer, so the shade level
  // is taken in a wider type (a level near the largest integer prints as asterisks).
  plot.put(plotfmt::shade, {NUMNP, NUMEL, kind, vmin, vmax, static_cast<long long>(level) + 2});
  for (std::int32_t n = 1; n <= NUMNP; ++n) plot.put(plotfmt::node, {n, RZ(1, n), RZ(2, n)});
  for (std::int32_t e = 1; e <= NUMEL; ++e) {
    auto node = [&](int k) { return ELMCON(4 * static_cast<std::int64_t>(e - 1) + k); };
    plot.put(plotfmt::element, {e, node(1), node(2), node(3), node(4)});
  }
  if (kind == kNoValues) return;
  for (std::int32_t i = 1; i <= rows; ++i)
    plot.put(plotfmt::value, {i, values[static_cast<std::size_t>(i - 1)]});
}

void PLTOUT() {
  // 1.-2. The viewer's request; the plot is marked as being written.
  int state = 0, code = 0, level = 0, spare = 0, error = 0;
  ANIFIL(state, code, level, spare, 0, error);
  if (error != 0) return;
  state = kPlotBeingWritten;
  ANIFIL(state, code, level, spare, 1, error);

  // 3.-4. Coordinate range and the header.
  const std::int32_t NUMNP = RSCE.NUMNP(), NUMEL = RSCE.NUMEL(), NUMOBJ = RSCE.NUMOBJ();
  const View<double> RZ = ritem(item::RZ);
  double lo[2] = {0.0, 0.0}, hi[2] = {0.0, 0.0};
  MINMAX(RZ.data(), lo, hi, 2, static_cast<int>(std::min<std::int64_t>(NUMNP, RZ.extent() / 2)), 1);
  PlotSink plot;
  PLTHDR(lo[0], hi[0], lo[1], hi[1], plot);

  // 5.-10. Values, title, outlines, mesh and values, end.
  const PlotValues pv = chooseValues(code, NUMNP, NUMEL);
  PLTTTL(code, DBIS.StepNo(), plot);
  PLTOBJ(ritem(item::BNDRY), ritem(item::CRVENT), iitem(item::OBJTBL), NUMOBJ, plot);
  PLTSHD(RZ, iitem(item::ELMCON), NUMEL, NUMNP, pv.values, pv.kind, level, plot);
  PLTEND(plot, 1);

  // 11. Complete: state 3. A plot file that failed stays marked as being written.
  if (plot.status != 0) {
    reportPlotFailure(plot.status);
    return;
  }
  state = kPlotComplete;
  ANIFIL(state, code, level, spare, 1, error);
}

}  // namespace kal
