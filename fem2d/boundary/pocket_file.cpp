#include "fem2d/boundary/pocket_file.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fem2d/common/blocks.h"
#include "fem2d/common/run_stop.h"
#include "fem2d/geometry/projections.h"
#include "lib2d/format.h"
#include "lib2d/freeread.h"
#include "lib2d/units.h"

namespace kal {

namespace {

constexpr double kMatchDistance = 0.001;
constexpr int kPocketUnit = 47;

void putRecord(std::string& out, std::string_view fmt, std::initializer_list<FmtArg> v) {
  for (const std::string& line : formatRecords(fmt, std::span<const FmtArg>(v.begin(), v.size()))) {
    out += line;
    out += '\n';
  }
}

void putPoint(std::string& out, View<std::int32_t> BNDNOD, View<double> RZ, std::int32_t q,
              double p) {
  const std::int32_t m = BNDNOD(q);
  putRecord(out, "(3e15.7)", {RZ(1, m), RZ(2, m), p});
}

// Distance of (x, y) from the nearest segment of pocket P among rows f to l (1e10: none).
double nearestSegment(View<std::int32_t> BNDNOD, View<double> RZ, const PocketArrays& pk,
                      std::int32_t f, std::int32_t l, std::int32_t P, double x, double y) {
  double best = 1.0e10;
  for (std::int32_t r = f; r <= l; ++r) {
    if (pk.ND(pnd::pocket, r) != P) continue;
    const std::int32_t a = BNDNOD(r), b = BNDNOD(r + 1);
    const double A[2] = {RZ(1, a), RZ(2, a)}, B[2] = {RZ(1, b), RZ(2, b)};
    double Q[2] = {x, y}, len = 0.0, dist = 0.0, t = 0.0;
    PRJSEG(Q, A, B, len, dist, t, 1);
    if (std::fabs(dist) <= best) best = std::fabs(dist);
  }
  return best;
}

// A pocket of the pass: object K, segment rows f to l, pocket number P.
struct PassPocket {
  std::int32_t K, f, l, P;
};

// The pressure the open pocket file stores for the pocket: that of its first point of the
// same object within kMatchDistance of one of the pocket's segments; NaN when the file is
// of another step, holds no such point or cannot be read.
double storedPressure(View<std::int32_t> BNDNOD, View<double> RZ, const PocketArrays& pk,
                      const PassPocket& q) {
  const double none = std::nan("");
  int np = 0, step = 0;
  if (readFree(kPocketUnit, {np, step}) != ReadStatus::Ok || step != GASBLK.startStep) return none;
  for (int h = 1; h <= np; ++h) {
    int index = 0, npts = 0, object = 0;
    if (readFree(kPocketUnit, {index, npts, object}) != ReadStatus::Ok) return none;
    for (int i = 1; i <= npts; ++i) {
      double x = 0.0, y = 0.0, p = 0.0;
      if (readFree(kPocketUnit, {x, y, p}) != ReadStatus::Ok) return none;
      if (object == q.K && nearestSegment(BNDNOD, RZ, pk, q.f, q.l, q.P, x, y) <= kMatchDistance)
        return p;
    }
  }
  return none;
}

}  // namespace

void writePocketFile(const PocketArrays& pk, View<std::int32_t> BNDNOD, View<double> RZ,
                     std::int32_t NTOT, std::int32_t step) {
  std::vector<std::int32_t> pockets;
  for (std::int32_t r = 1; r <= NTOT; ++r)
    if (GASBLK.entry(r).A > 0) pockets.push_back(r);
  std::string out;
  putRecord(out, "(I5,I10)", {static_cast<int>(pockets.size()), step});
  std::int32_t m = 0;
  for (std::int32_t r : pockets) {
    const PocketEntry e = GASBLK.entry(r);
    const double p = pk.RL(prl::p, e.A);
    if (e.B >= e.A) {
      putRecord(out, "(3I5)", {++m, e.B - e.A + 1, e.object});
      for (std::int32_t q = e.A; q <= e.B; ++q) putPoint(out, BNDNOD, RZ, q, p);
      continue;
    }
    std::vector<std::int32_t> rows;
    for (std::int32_t q = 1; q <= pk.rows(); ++q)
      if (pk.ND(pnd::pocket, q) == r) rows.push_back(q);
    putRecord(out, "(3I5)", {++m, static_cast<int>(rows.size()) + 1, e.object});
    for (std::int32_t q : rows) putPoint(out, BNDNOD, RZ, q, p);
    putPoint(out, BNDNOD, RZ, e.B, p);
  }
  // Written beside the old file and renamed over it, never through a link at either name.
  const int err = replaceFile(kPocketFile, out);
  if (err == 0) return;
  // A file of an older pass would give a restart wrong pocket pressures (or none): no
  // file, and the run ends through the error stop.
  std::remove(kPocketFile);
  writeLine(IOUT, std::string(" ***ERROR: The pocket file ") + kPocketFile +
                      " could not be written" +
                      (err != 0 ? std::string(": ") + std::strerror(err) : std::string()));
  stopOnError(kStopFileWrite);
}

void GASRD(View<std::int32_t> BNDNOD, View<double> RZ, const PocketArrays& pk, std::int32_t K,
           std::int32_t f, std::int32_t l, std::int32_t P, std::int32_t& FOUND) {
  FOUND = 0;
  int status = 0;
  OPNFIL(10, kPocketUnit, kPocketFile, "OLD", status);
  if (status != 0) return;
  const double p = storedPressure(BNDNOD, RZ, pk, {K, f, l, P});
  OPNFIL(0, kPocketUnit, kPocketFile, "KEEP", status);
  if (std::isnan(p)) return;
  for (std::int32_t r = f; r <= l; ++r)
    if (pk.ND(pnd::pocket, r) == P) pk.RL(prl::p0, r) = p;
  FOUND = 1;
}

}  // namespace kal
