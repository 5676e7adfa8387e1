// The friction of the boundary-condition windows of a contact.
#include "fem2d/contact/windows.h"

#include <cmath>

#include "fem2d/common/run_stop.h"
#include "fem2d/common/stored_words.h"
#include "fem2d/common/table_helpers.h"

namespace kal {

namespace {
// Finds the friction type and value that a boundary-condition window gives a contact point. IFHTWN
// reads the interface record and stops when its flag or window switch is 0; WINFRC then reduces
// the contact's nodes to one mean point and pressure and has BCWFND search the window range;
// BCWVAL evaluates the row found. When no window is found, type and value keep what the caller put
// in them.
std::int32_t code(const FrictionWindows& W, std::int32_t w, int k) {
  return nearestWord(W.word(w, k));
}
}  // namespace

void BCWVAL(const FrictionWindows& W, std::int32_t w, View<double> TABDAT,
            View<std::int32_t> TABDIR, const ContactPointState& S, double& value,
            std::int32_t& type) {
  type = code(W, w, 7);
  const std::int32_t t = code(W, w, 9);
  if (t == 0) {
    value = W.word(w, 8);
    return;
  }
  // A row with a table picks the table argument by word 10. A code outside 1 to 5 keeps the
  // caller's value, although type has already been replaced.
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
  // The sign is dropped after averaging, so nodes at -30 and 10 give 10. S is a by-value copy, so
  // the caller's state keeps its own pressure.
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
