#include "fem2d/boundary/pocket_file.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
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

void putRecord(std::ofstream& out, std::string_view fmt, std::initializer_list<FmtArg> v) {
  for (const std::string& line : formatRecords(fmt, std::span<const FmtArg>(v.begin(), v.size())))
    out << line << '\n';
}

void putPoint(std::ofstream& out, View<std::int32_t> BNDNOD, View<double> RZ, std::int32_t q,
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

}  // namespace

void writePocketFile(const PocketArrays& pk, View<std::int32_t> BNDNOD, View<double> RZ,
                     std::int32_t NTOT, std::int32_t step) {
  std::vector<std::int32_t> pockets;
  for (std::int32_t r = 1; r <= NTOT; ++r)
    if (GASBLK.entry(r).A > 0) pockets.push_back(r);
  std::ofstream out(kPocketFile, std::ios::trunc);
  errno = 0;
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
  out.close();
  if (!out.fail()) return;
  // A file cut short would give a restart wrong pocket pressures (or none): no file, and
  // the run ends through the error stop.
  const int err = errno;
  std::remove(kPocketFile);
  writeLine(IOUT, std::string(" ***ERROR: The pocket file ") + kPocketFile +
                      " could not be written" +
                      (err != 0 ? std::string(": ") + std::strerror(err) : std::string()));
  stopOnError(kStopFileWrite);
}

void GASRD(View<std::int32_t> BNDNOD, View<double> RZ, const PocketArrays& pk, std::int32_t K,
           std::int32_t f, std::int32_t l, std::int32_t P, std::int32_t& FOUND) {
  FOUND = 0;
  std::ifstream in(kPocketFile);
  if (!in) return;
  auto next = [&](std::string& line) { return static_cast<bool>(std::getline(in, line)); };
  int np = 0, step = 0;
  if (readFreeFrom(next, {np, step}) != ReadStatus::Ok || step != GASBLK.startStep) return;
  for (int h = 1; h <= np; ++h) {
    int index = 0, npts = 0, object = 0;
    if (readFreeFrom(next, {index, npts, object}) != ReadStatus::Ok) return;
    for (int i = 1; i <= npts; ++i) {
      double x = 0.0, y = 0.0, p = 0.0;
      if (readFreeFrom(next, {x, y, p}) != ReadStatus::Ok) return;
      if (object != K || nearestSegment(BNDNOD, RZ, pk, f, l, P, x, y) > kMatchDistance) continue;
      for (std::int32_t r = f; r <= l; ++r)
        if (pk.ND(pnd::pocket, r) == P) pk.RL(prl::p0, r) = p;
      FOUND = 1;
      return;
    }
  }
}

}  // namespace kal
