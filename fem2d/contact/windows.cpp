// Movement and values of the boundary-condition windows.
#include "fem2d/contact/windows.h"

#include <cmath>

#include "fem2d/common/blocks.h"
#include "fem2d/common/die_words.h"
#include "fem2d/common/object_table.h"
#include "fem2d/common/run_stop.h"
#include "fem2d/common/stored_words.h"
#include "fem2d/common/table_helpers.h"
#include "fem2d/geometry/vectors.h"
#include "lib2d/format.h"

namespace kal {

namespace {
std::int32_t code(const FrictionWindows& W, std::int32_t w, int k) {
  return nearestWord(W.word(w, k));
}

// A constant (code below 1) or a table over x (the table number in the value word).
double codedValue(const FrictionWindows& W, std::int32_t w, int codeWord, double x,
                  View<double> TABDAT, View<std::int32_t> TABDIR) {
  const double v = W.word(w, codeWord + 1);
  if (code(W, w, codeWord) < 1) return v;
  return tableValue(TABDAT, TABDIR, nearestWord(v), x);
}
}  // namespace

void WINMOV(FrictionWindows& W, const WindowMove& M) {
  for (std::int32_t w = 1; w <= W.count; ++w) {
    const std::int32_t p1 = code(W, w, 2), p2 = code(W, w, 3), c = code(W, w, 4);
    if (p1 == p2 + 1) continue;
    double d[2] = {0.0, 0.0}, omega = 0.0, centre[2] = {0.0, 0.0};
    if (c == 1) {
      d[0] = W.word(w, 5) * M.dt, d[1] = W.word(w, 6) * M.dt;
    } else if (c < 0) {
      const std::int32_t b = objWord(M.OBJTBL, -c, kObjFirstBdy);
      auto bw = [&](int k) { return M.BNDRY(k + M.bndRow * (b - 1)); };
      d[0] = bw(dw::velX) * M.dt, d[1] = bw(dw::velY) * M.dt;
      omega = bw(dw::omega);
      if (M.lastOmega != nullptr) {
        if (M.getpWord1 == 0)
          *M.lastOmega = omega;
        else
          omega = *M.lastOmega;
      }
      centre[0] = bw(dw::refX), centre[1] = bw(dw::refY);
    }
    for (std::int32_t p = p1; p <= p2; ++p) {
      double* q = W.WINPTS.at(2 * std::int64_t(p) - 1);
      q[0] += d[0], q[1] += d[1];
      if (omega == 0.0) continue;
      double r[2] = {q[0] - centre[0], q[1] - centre[1]};
      VROT(r, omega * M.dt);
      q[0] = centre[0] + r[0], q[1] = centre[1] + r[1];
    }
  }
}

void PRSWIN(double time, const double P[2], const FrictionWindows& W, View<double> TABDAT,
            View<std::int32_t> TABDIR, std::int32_t first, std::int32_t last, std::int32_t& window,
            double values[2]) {
  if (W.count <= 0) return;
  window = BCWFND(P, W, first, last, 8);
  if (window == 0) return;
  values[0] = codedValue(W, window, 7, time, TABDAT, TABDIR);
  values[1] = codedValue(W, window, 9, time, TABDAT, TABDIR);
}

void ENVHTX(double time, const double P[2], const FrictionWindows& W, View<double> TABDAT,
            View<std::int32_t> TABDIR, std::int32_t first, std::int32_t last, std::int32_t& window,
            double T, double values[4], std::int32_t kind) {
  if (W.count <= 0) return;
  window = BCWFND(P, W, first, last, kind);
  if (window == 0) return;
  const std::int32_t w = window;
  values[0] = codedValue(W, w, 7, time, TABDAT, TABDIR);
  const std::int32_t c2 = code(W, w, 9), t2 = code(W, w, 10);
  if (c2 == 1)
    values[1] = tableValue(TABDAT, TABDIR, t2, time);
  else if (c2 == 2)
    values[1] = tableValue(TABDAT, TABDIR, t2, T);
  else if (c2 == 3)
    stopNotAvailable("Two-variable heat-transfer tables of windows");
  else
    values[1] = W.word(w, 10);
  if (kind == 4) return;
  values[2] = 0.0;
  switch (code(W, w, 13)) {
    case 0: values[2] = W.word(w, 14); break;
    case 1: values[2] = tableValue(TABDAT, TABDIR, code(W, w, 14), time); break;
    case 2: values[2] = tableValue(TABDAT, TABDIR, code(W, w, 14), T); break;
    case 4: writeFmt(IOUT, "(' GEOMETRY FACTOR IS NOT IMPLEMENTED')"); break;
    default: break;
  }
  values[3] = 0.0;
  if (code(W, w, 17) == 0) values[3] = W.word(w, 18);
  if (code(W, w, 17) == 1) values[3] = tableValue(TABDAT, TABDIR, code(W, w, 18), time);
}

void BCWVAL(const FrictionWindows& W, std::int32_t w, View<double> TABDAT,
            View<std::int32_t> TABDIR, const ContactPointState& S, double& value,
            std::int32_t& type) {
  type = code(W, w, 7);
  const std::int32_t t = code(W, w, 9);
  if (t == 0) {
    value = W.word(w, 8);
    return;
  }
  switch (code(W, w, 10)) {
    case 1: value = tableValue(TABDAT, TABDIR, t, S.time); return;
    case 2: value = tableValue(TABDAT, TABDIR, t, std::fabs(S.pressure)); return;
    case 3: value = tableValue(TABDAT, TABDIR, t, S.temperature); return;
    case 4: value = tableValue(TABDAT, TABDIR, t, S.expansion); return;
    case 5:
      value = tableValue3(TABDAT, TABDIR, t, std::fabs(S.pressure), S.temperature, S.expansion,
                          code(W, w, 11), code(W, w, 12), code(W, w, 13));
      return;
    default: return;
  }
}

void WINFRC(const ContactPoint& C, View<double> pressures, const FrictionWindows& W,
            std::int32_t first, std::int32_t last, View<double> TABDAT, View<std::int32_t> TABDIR,
            ContactPointState S, std::int32_t& type, double& value) {
  double p = 0.0, P[2] = {0.0, 0.0};
  for (int k = 0; k < C.count; ++k) {
    p += pressures(2 * std::int64_t(C.nodes[k])) / C.count;
    P[0] += C.xy[k][0] / C.count, P[1] += C.xy[k][1] / C.count;
  }
  S.pressure = std::fabs(p);
  const std::int32_t w = BCWFND(P, W, first, last, 1);
  if (w != 0) BCWVAL(W, w, TABDAT, TABDIR, S, value, type);
}

void IFHTWN(const InterfaceRecord& R, const ContactPoint& C, View<double> pressures,
            const FrictionWindows& W, View<double> TABDAT, View<std::int32_t> TABDIR,
            const ContactPointState& S, std::int32_t& flag, std::int32_t& type, double& value) {
  flag = R.code(ifw::flag);
  if (flag == 0 || R.code(ifw::windowSwitch) == 0) return;
  WINFRC(C, pressures, W, R.code(ifw::firstWindow), R.code(ifw::lastWindow), TABDAT, TABDIR, S,
         type, value);
}

}  // namespace kal
