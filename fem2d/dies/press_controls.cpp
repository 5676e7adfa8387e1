#include "fem2d/dies/press_controls.h"

#include <cmath>

#include "fem2d/common/blocks.h"
#include "fem2d/common/control_blocks.h"
#include "fem2d/common/items.h"
#include "fem2d/common/object_table.h"
#include "fem2d/common/run_stop.h"
#include "fem2d/dies/blocks.h"
#include "fem2d/dies/die_record.h"

namespace kal {

namespace {
bool anyDieOfType(View<double> BNDRY, int type) {
  const std::int32_t nb = RSCE.NUMBDY();
  for (std::int32_t k = 1; k <= nb; ++k)
    if (nearestWord(BNDRY(dw::movement, k)) == type) return true;
  return false;
}

// Words of the per-object record OBJREC read by the remesh criteria.
namespace orec {
inline constexpr int interferenceLimit = 21;  // 0: no interference check
inline constexpr int strokeLimit = 22;        // stroke increment since the run start
inline constexpr int timeLimit = 23;          // time increment since the run start
inline constexpr int stepLimit = 24;          // step increment (nearest integer)
inline constexpr int interference = 25;       // interference depth found in this step
inline constexpr int deletionInterval = 54;   // element-deletion step interval
inline constexpr int fractureLimit = 55;      // fractured-element limit
}  // namespace orec

// True when object i has die rows B (kind other than 1) and a row C whose pair switch is
// neither 0 nor 2: the interference check then walks outlines.
bool interferencePairs(View<double> BNDRY, View<double> BDYPAR, View<std::int32_t> OBJTBL,
                       std::int32_t i) {
  const std::int32_t nb = RSCE.NUMBDY();
  std::int32_t first = objWord(OBJTBL, i, kObjFirstBdy), last = objWord(OBJTBL, i, kObjLastBdy);
  if (first == 0) first = last;
  if (last == 0) last = first;
  if (first < 1) return false;
  for (std::int32_t b = first; b <= last && b <= nb; ++b) {
    if (nearestWord(BNDRY(dw::kind, b)) == 1) continue;
    for (std::int32_t c = 1; c <= nb; ++c) {
      const std::int32_t sw = c == b ? 0 : nearestWord(BDYPAR(1, pairRecord(b, c, nb)));
      if (sw != 0 && sw != 2) return true;
    }
  }
  return false;
}
}  // namespace

void HAMEFF(View<double> BNDRY, std::int32_t& flag) {
  flag = 0;
  if (anyDieOfType(BNDRY, 2) || anyDieOfType(BNDRY, 3))
    stopNotAvailable("The hammer and screw-press models");
}

void SPRCHK(View<double> BNDRY) {
  if (DIES.NSPRNG > 0 || anyDieOfType(BNDRY, 5)) stopNotAvailable("The spring-loaded dies");
}

void RMCINT() {
  View<double> OBJREC = ritem(item::OBJREC), BNDRY = ritem(item::BNDRY),
               BDYPAR = ritem(item::IFPAIR);
  View<std::int32_t> OBJTBL = iitem(item::OBJTBL);
  for (std::int32_t i = 1; i <= RSCE.NUMOBJ(); ++i) {
    OBJREC(orec::interference, i) = 0.0;
    if (OBJREC(orec::interferenceLimit, i) != 0.0 && interferencePairs(BNDRY, BDYPAR, OBJTBL, i))
      stopNotAvailable("The interference check of the remesh criteria");
  }
}

void RMCRIT(double, double, std::int32_t, std::int32_t& stopFlag) {
  stopFlag = 0;
  View<double> OBJREC = ritem(item::OBJREC);
  for (std::int32_t i = 1; i <= RSCE.NUMOBJ(); ++i) {
    auto word = [&](int w) { return OBJREC(w, i); };
    const bool interference = word(orec::interferenceLimit) > 0.0 &&
                              word(orec::interference) >= word(orec::interferenceLimit);
    if (interference || word(orec::strokeLimit) > 0.0 || word(orec::timeLimit) > 0.0 ||
        nearestWord(word(orec::stepLimit)) > 0 || nearestWord(word(orec::deletionInterval)) >= 1 ||
        nearestWord(word(orec::fractureLimit)) > 0)
      stopNotAvailable("The remesh and element-deletion criteria");
  }
}

void clearSpringStepWords() {}

}  // namespace kal
