// Time-step controller of a converged increment: the planned increment is lowered through
// the criteria in a fixed order, floored at the minimum ratio, and the accepted increment,
// the remainder and the time still to cover in the step are written back.
#include "fem2d/dies/time_step_control.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "fem2d/common/blocks.h"
#include "fem2d/common/control_blocks.h"
#include "fem2d/common/database_blocks.h"
#include "fem2d/common/driver_blocks.h"
#include "fem2d/common/items.h"
#include "fem2d/common/solver_blocks.h"
#include "fem2d/dies/blocks.h"
#include "fem2d/dies/time_step_criteria.h"
#include "lib2d/freeread.h"
#include "lib2d/units.h"

namespace kal {

namespace {

constexpr int kMinRatioUnit = 22;

// Minimum ratio of the accepted to the planned increment from "KAL_MINTIM.DAT". Returns
// true when the file exists. A file without a readable number (text, NaN, Infinity), or
// with a ratio above 1 that would lengthen the increment beyond the planned one, leaves
// ratio and switch as they were; a number not used is listed once.
bool readMinimumRatio(double& ratio, bool& on) {
  int status = 0;
  OPNFIL(10, kMinRatioUnit, "KAL_MINTIM.DAT", "OLD", status);
  if (status != 0) return false;
  double value = ratio;
  if (readFree(kMinRatioUnit, {value}) == ReadStatus::Ok) {
    if (value <= 1.0) {
      ratio = value;
      on = true;
    } else {
      char shown[32];
      std::snprintf(shown, sizeof shown, "%.6G", value);
      listOnce(std::string(" *WARNING: the minimum ratio ") + shown +
               " of KAL_MINTIM.DAT lies above 1; it is not used");
    }
  }
  OPNFIL(0, kMinRatioUnit, "KAL_MINTIM.DAT", "KEEP", status);
  return true;
}

}  // namespace

void TIMSTP(StepArrays& A, std::int32_t& ITSCOD, std::int32_t NDOF) {
  auto& DT = SSTU.DTSTEP;
  std::int32_t& DTCODE = DBIS.DTCODE();
  std::int32_t& DTRES = ITSCOD;

  // 1.-2. Minimum ratio.
  double DTRMIN = 1.0;
  bool floorOn = false;
  if (HTTM.IPHASE() == 1) {
    floorOn = true;
    DTRMIN = 0.01;
  }
  if (readMinimumRatio(DTRMIN, floorOn) && TSTW.IROTDF == 1) {
    // Nothing judged in this pass: report no criterion (never a failure code).
    DTRES = 0;
    return;
  }

  const std::int32_t NUMNP = RSCE.NUMNP(), NUMEL = RSCE.NUMEL();
  const std::int32_t NUMOBJ = RSCE.NUMOBJ(), NUMBDY = RSCE.NUMBDY();
  const View<double> RZ = ritem(item::RZ);
  const View<double> urz = ritem(item::URZ);
  const View<double> URZ(urz.data(), NDOF, urz.extent());
  const View<double> BDYPAR = ritem(item::IFPAIR), CRVENT = ritem(item::CRVENT),
                     OBJREC = ritem(item::OBJREC), EPSRAT = ritem(item::EPSRAT);
  const View<double> TABDAT = ritem(item::TABDAT);
  const View<double> DTNODE(ritem(item::DTNODE).data(), 1, ritem(item::DTNODE).extent());
  const View<std::int32_t> OBJTBL = iitem(item::OBJTBL), BDYNOD = iitem(item::BNDNOD),
                           BDYELM = iitem(item::BNDELM), ELMCON = iitem(item::ELMCON);
  const View<std::int32_t> TABDIR = iitem(item::TABDIR), CNPAIR = A.RUNA;
  const View<std::int32_t> codes = iitem(item::NODCOD);
  const View<std::int32_t> NODCOD(codes.data(), NDOF, codes.extent());
  const View<std::int32_t> NODBDY(iitem(item::NODBDY).data(), 1, iitem(item::NODBDY).extent());
  const View<std::int32_t> NODSMK(iitem(item::NODSMK).data(), 1, iitem(item::NODSMK).extent());
  const View<double> BNDRY = A.BNDRY;
  // The die forces that DIEFRC summed into the die section of NODFRC (NDOF + 1 per die).
  const View<double> DIEFRC = dieSection(ritem(item::NODFRC), NDOF);
  const View<double> URZDIE = dieSection(URZ, NDOF);
  const bool springs = TSTW.NSPAIR > 0 || DIES.NSPRNG > 0 || SPRW.SPRNUM > 0;

  // Every node starts with the whole step as its time to reach a die, and no die reached.
  const double M = DT(1);
  for (std::int32_t n = 1; n <= NUMNP && n <= DTNODE.extent(); ++n) DTNODE(n) = M;
  for (std::int32_t n = 1; n <= NUMNP && n <= NODBDY.extent(); ++n) NODBDY(n) = 0;

  // The candidate step starts as the whole step; the code names the rule that limits it.
  double cand = M;
  DTCODE = DT(3) != 0.0 ? 2 : 1;
  DTRES = 0;

  bool toSprings = false, done = false;
  // The time until the first node reaches a die.
  if (!(HTTM.IHEATK() == 2 && DRVSW.INDSW == 1)) {
    DTCONT(BNDRY, BDYPAR, CRVENT, RZ, URZ, DTNODE, OBJTBL, BDYNOD, NODCOD, NODBDY, cand, NUMBDY,
           NUMNP, NUMOBJ, DTRES, NDOF, NODSMK, STEP.DTSUB(), ELMCON, NUMEL, BDYELM);
  }
  if (STEP.DTSUB() == 1.0) cand = DT(1);
  if (DTRES == -1) {
    DTCODE = -1;
    if (TSTW.NSPAIR > 0)
      toSprings = true;
    else
      done = true;
  } else if (DTRES == 1) {
    DTCODE = 6;
  }

  if (!toSprings && !done) {
    // Geometry, strain, hammer, screw press, volume and distance limits in turn.
    DTRES = 0;
    DTGEOM(BNDRY, RZ, URZ, CRVENT, DTNODE, BDYNOD, NODCOD, CNPAIR, IFNM.NIFREC, cand, DTRES);
    if (DTRES == 1) DTCODE = 3;
    DTRES = 0;
    DTSTRN(EPSRAT, OBJTBL, NUMOBJ, cand, DTRES);
    if (DTRES == 1) DTCODE = 4;
    DTRES = 0;
    HAMDTS(BNDRY, DIEFRC, cand, DTRES, TABDAT, TABDIR);
    if (DTRES == 1) DTCODE = 5;
    DTRES = 0;
    SCRDTS(BNDRY, DIEFRC, cand, DTRES, TABDAT, TABDIR);
    if (DTRES == 1) DTCODE = 7;
    DTRES = 0;
    DTVOLC(RZ, URZ, ELMCON, OBJTBL, NUMOBJ, cand, DTRES);
    if (DTRES == 1) DTCODE = 8;
    DTRES = 0;
    DTDIST(RZ, OBJREC, BNDRY, OBJTBL, NUMOBJ, cand, DTRES);
    if (DTRES == 1) DTCODE = 10;
  }

  if (!done) {
    // Springs.
    if (toSprings || springs) {
      if (DTCODE == -1) cand = 0.0;
      SPRDTS(BNDRY, BDYPAR, OBJTBL, CRVENT, URZDIE, NUMBDY, cand, DTRES);
      if (DTRES == 1) {
        DTCODE = 9;
      } else if (DTRES == -1) {
        DTCODE = -1;
        done = true;
      }
    }
  }

  if (!done) {
    // The floor of the step ratio.
    if (floorOn && cand / M <= DTRMIN) cand = DTRMIN * M;
    // The rest of the step after the accepted part.
    const double R = STEP.DTMAX() - cand;
    if (std::fabs(R) > 1.0e-10 && cand > 0.0) {
      if (std::fabs(DT(1) - cand) > 1.0e-10) {
        DT(2) = DT(1) - cand;
        DT(1) = cand;
        STEP.DTMAX() = R;
      } else {
        STEP.DTMAX() = R;
        DT(2) = 0.0;
        if (DT(5) <= DT(1)) DT(1) = DT(5);
      }
    } else {
      STEP.DTMAX() = R;
      DT(2) = 0.0;
    }
  }

  // The result is the code of the limiting rule.
  DTRES = DTCODE;
}

}  // namespace kal
