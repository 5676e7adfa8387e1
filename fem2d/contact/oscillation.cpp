/*
 * Holds nodes that keep flipping between two contact entities in sticking for a while, and ends
 * the run once a deformable body has left the die or stands still. The hold lives in one OSCREC
 * record per node: OSCUPD reopens the records and counts holds down, then OSCCHK hands a pair's
 * slave node to STKOSC, which updates the record and the first contact code. OSCUPD must run
 * between steps, or the checked flag blocks the next check. NRMSTP uses none of these records and
 * reports through STOPC.
 */
#include "fem2d/contact/oscillation.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "fem2d/common/blocks.h"
#include "fem2d/common/control_blocks.h"
#include "fem2d/common/object_table.h"
#include "fem2d/common/run_stop.h"
#include "fem2d/common/stored_words.h"
#include "fem2d/dies/die_record.h"
#include "lib2d/format.h"
#include "lib2d/units.h"

namespace kal {

namespace {

constexpr std::int32_t kNormalStopCode = 113;

// STOPC is filled before STOPRM because control does not come back; NRMSTP relies on this when it
// goes on after a failed test.
[[noreturn]] void normalStop(std::int32_t object, const char* why) {
  writeFree(IOUT, {});
  writeFree(IOUT, {"Normal stop: All nodes of Obj.", object, why});
  STOPC.ISTOP = 0;
  STOPC.ISTCOD = kNormalStopCode;
  STOPC.IRMLST[0] = 1;
  STOPC.IRMLST[1] = object;
  STOPRM();
}

}  // namespace

void OSCUPD(std::int32_t mode, View<std::int32_t> OSCREC) {
  const std::int64_t n = OSCREC.extent() / osc::kWords;
  for (std::int64_t k = 1; k <= n; ++k) {
    OSCREC(osc::checked + osc::kWords * (k - 1)) = 0;
    if (mode != 1) OSCREC(osc::sticking + osc::kWords * (k - 1)) -= 1;
  }
}

void STKOSC(std::int32_t* rec, std::int32_t& c1, std::int32_t& c2, std::int32_t entity,
            std::int32_t node) {
  const std::int32_t limit = RCWRDS.CNTWRD(1), steps = RCWRDS.CNTWRD(2);
  std::int32_t& from = rec[osc::from - 1];
  std::int32_t& other = rec[osc::other - 1];
  std::int32_t& left = rec[osc::switches - 1];
  std::int32_t& stick = rec[osc::sticking - 1];
  // With steps = 3, three OSCUPD calls in a mode other than 1 take stick from 3 to 0; until then
  // the node is left alone.
  if (steps == 0 || stick > 0) return;
  if ((c1 < 0 && c2 < 0) || (c1 == 0 && c2 == 0)) return;
  rec[osc::checked - 1] = 1;
  auto restart = [&](std::int32_t a, std::int32_t b) {
    from = a, other = b, left = limit, stick = 0;
  };
  if (c2 < 0 && c1 == kStickCode) {
    restart(entity, 0);
    c1 = 0;
    writeFree(IOUT, {});
    writeFmt(IOUT, "(' STICKING BOUNDARY CONDITION IS REMOVED FOR NODE ',I5)", {node});
    writeFree(IOUT, {});
    return;
  }
  // With limit 2 and entities 7, 9, 7, 9 on successive checks, the second stores the pair, the
  // third swaps it and leaves 1, the fourth leaves 0 and imposes sticking. Finding the node on the
  // same entity twice running drops the pair.
  if (from == 0) {
    restart(entity, 0);
  } else if (other == 0) {
    if (entity != from) restart(from, entity);
  } else if (entity == other) {
    restart(entity, 0);
  } else if (entity == from) {
    std::swap(from, other);
    left -= 1;
    if (left <= 0) {
      writeFree(IOUT, {});
      writeFmt(IOUT, "(' NODE ',I5,' IS OSCILLATING ON ENTITIES ',I5,' AND ',I5,'.')",
               {node, from, other});
      writeFmt(IOUT, "(' STICKING BOUNDARY CONDITION ')");
      writeFmt(IOUT, "(' IS IMPOSED FOR THE FOLLOWING',I5,' STEPS')", {steps});
      c1 = kStickCode;
      stick = steps;
    }
  } else {
    restart(other, entity);
  }
}

void OSCCHK(const PairTable& P, std::int64_t r, const ContactData& M, View<std::int32_t> OSCREC) {
  const std::int32_t n = M.node(P(r, cnp::slave), P(r, 4));
  OSCREC(osc::kWords * std::int64_t(n));  // the node's record lies in the array
  std::int32_t* rec = OSCREC.at(osc::kWords * std::int64_t(n - 1) + 1);
  // If a node turns up in two pairs on one entity, a second check would reach the entity == other
  // case and wipe its count.
  if (rec[osc::checked - 1] == 1) return;
  STKOSC(rec, M.code(n, 1), M.code(n, 2), P(r, 5), n);
}

void NRMSTP(View<double> BNDRY, View<double> RZ, View<std::int32_t> OBJTBL,
            View<std::int32_t> BNDNOD, View<double> URZ) {
  const std::int64_t ndof = URZ.ld() > 0 ? URZ.ld() : 2;
  std::int32_t moving = 0;  // a boundary examined before was found moving
  for (std::int32_t k = 1; k <= RSCE.NUMOBJ(); ++k) {
    const std::int32_t first = objWord(OBJTBL, k, kObjFirstBdy);
    const std::int32_t last = objWord(OBJTBL, k, kObjLastBdy);
    if (objWord(OBJTBL, k, kObjType) == kRigid || first == 0 || last == 0 || first > last) continue;
    for (std::int32_t b = std::max(first, 1); b <= last && b <= RSCE.NUMBDY(); ++b) {
      const double c = BNDRY(dw::exitDirX, b), s = BNDRY(dw::exitDirY, b);
      if (std::fabs(c) < 1.0e-6 && std::fabs(s) < 1.0e-6) continue;  // no exit line
      const double ox = BNDRY(dw::exitX, b), oy = BNDRY(dw::exitY, b);
      const std::int64_t p0 = truncWord(BNDRY(dw::firstNode, b));
      // Keeps the node loops inside BNDNOD: with extent 50, p0 = 41 and a count of 20, np becomes
      // 10.
      const std::int64_t np =
          p0 < 1 ? 0
                 : std::clamp<std::int64_t>(truncWord(BNDRY(dw::nodeCount, b)), 0,
                                            std::max<std::int64_t>(BNDNOD.extent() - p0 + 1, 0));
      auto node = [&](std::int64_t p) { return static_cast<std::int64_t>(BNDNOD(p)); };
      // Exit test: every node on or past the exit line.
      bool passed = true;
      for (std::int64_t p = p0; p < p0 + np && passed; ++p) {
        const std::int64_t n = node(p);
        // Only the sign of this projection matters, so the direction need not have unit length.
        // For exit point (10, 0) and direction (1, 0), x = 12 gives 2 and passes, x = 9 gives -1.
        passed = (RZ(2 * n - 1) - ox) * c + (RZ(2 * n) - oy) * s >= 0.0;
      }
      if (passed && moving <= 0) normalStop(k, " has exited the die/roll.");
      // Velocity test.
      moving = 0;
      bool still = true;
      for (std::int64_t p = p0; p < p0 + np && still; ++p) {
        const std::int64_t n = node(p);
        still = std::fabs(URZ((n - 1) * ndof + 1)) <= 1.0e-10 &&
                std::fabs(URZ((n - 1) * ndof + 2)) <= 1.0e-10;
      }
      if (still) normalStop(k, " has velocity = 0.");
      moving = 1;
    }
  }
}

}  // namespace kal
