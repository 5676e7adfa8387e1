#include "fem2d/thermal/solidification.h"

#include <cmath>
#include <string>
#include <utility>

#include "fem2d/common/blocks.h"
#include "fem2d/common/control_blocks.h"
#include "fem2d/common/run_stop.h"
#include "fem2d/common/solidification_blocks.h"
#include "lib2d/format.h"
#include "lib2d/freeread.h"
#include "lib2d/units.h"

namespace kal {

namespace {

constexpr int kUnit = 39;
constexpr const char* kFile = "SOLID.DAT";

// A line that ended the reading: end of file is the ordinary end of a short file; a value
// that cannot be converted is reported.
bool lineRead(ReadStatus st, int line) {
  if (st == ReadStatus::Ok) return true;
  if (st == ReadStatus::Bad)
    writeFmt(IOUT,
             "(' Warning: SOLID.DAT line ',I1,' cannot be read;',' it and the lines after"
             " it keep their defaults')",
             {line});
  return false;
}

// Lines 1 to 7 of the file; each line's values are stored once the line was read. Returns
// the summary switch (line 7).
int readLines() {
  int list = 0;
  double a = 0.0, b = 0.0;
  if (!lineRead(readFree(kUnit, {a, b}), 1)) return list;
  SOLID.TLIQ = a, SOLID.TSOL = b;
  if (!lineRead(readFree(kUnit, {a, b}), 2)) return list;
  SOLID.SLDLHE = a, SOLID.SLDLHT = b;
  int mode = 0, sph = 0, dir = 0;
  if (!lineRead(readFree(kUnit, {mode, sph, dir}), 3)) return list;
  const bool modeOk = mode == 0 || mode == 1 || mode == 3;
  if (modeOk && sph >= 1 && sph <= 3 && dir >= 0 && dir <= 3) {
    MODEPR.LHMODE = mode, MODEPR.SPHOPT = sph, SOLID.SLDDIR = dir;
  } else {
    writeFmt(IOUT,
             "(' Warning: SOLID.DAT line 3 (',3I5,') lies outside the latent-heat methods"
             " 0, 1, 3,',/,'          the options 1 to 3 and the directions 0 to 3;"
             " it is not used')",
             {mode, sph, dir});
  }
  if (!lineRead(readFree(kUnit, {a, b}), 4)) return list;
  SOLID.AMZRNG = a, SOLID.AMZADJ = b;
  int o[10] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  if (!lineRead(readFree(kUnit, {o[0], o[1], o[2], o[3], o[4], o[5], o[6], o[7], o[8], o[9]}), 5))
    return list;
  for (int k = 1; k <= 10; ++k) SOLID.option(k) = o[k - 1];
  int elm = 0;
  if (!lineRead(readFree(kUnit, {elm}), 6)) return list;
  SOLID.SLDELM = elm;
  int sw = 0;
  if (!lineRead(readFree(kUnit, {sw}), 7)) return list;
  return sw;
}

void printSummary() {
  const int method = MODEPR.LHMODE == 1 ? 1 : 0;
  writeLine(IOUT, "");
  writeLine(IOUT, " Read data file SOLID.DAT:");
  writeFmt(IOUT, "1010('     1. Solidus/Liquidus Temperature - ',F15.7,' / ',        F15.7)",
           {SOLID.TSOL, SOLID.TLIQ});
  writeFmt(IOUT, "1020('     2. Specific Latent Heat [L*DENSITY] -  ',F15.7)", {SOLID.SLDLHT});
  writeFmt(IOUT, "1030('     3. Latent Heat Method [0-Enthalpy, 1-Source Based] -          ',I5)",
           {method});
  if (MODEPR.LHMODE == 3)
    writeFmt(IOUT,
             "1032('       3.1. Specific heat calculation [1-Element, 2-Node,         3-E&N] -"
             "  ',I5)",
             {MODEPR.SPHOPT});
  const std::int32_t* o = SOLID.SLDOPT;
  writeFree(IOUT, {"     IMETHOD", o[0], o[1], o[2], o[3], o[4], o[5], o[6], o[7], o[8], o[9]});
  if (std::fabs(SOLID.TLIQ - SOLID.TSOL) < double(1.0e-10f)) {
    writeLine(IOUT, "   4. Pure Material");
    writeFmt(IOUT, "1042('       4.1. AMZ temperature range -  ',F15.7)", {SOLID.AMZRNG});
  }
  if (std::fabs(SOLID.AMZADJ) > 0.0)
    writeFmt(IOUT, "1050('     5. Adj. temperature for AMZ (substepping)  - ',        F15.7)",
             {SOLID.AMZADJ});
  writeLine(IOUT, "");
}

}  // namespace

void RDSOLD() {
  SOLID = {};
  int list = 0;
  int status = 0;
  if (!fileExists(kFile)) return;  // the defaults and the start value of LHMODE stand
  OPNFIL(10, kUnit, kFile, "OLD", status);
  if (status != 0) return;
  list = readLines();
  OPNFIL(0, kUnit, kFile, "KEEP", status);
  if (SOLID.TSOL > SOLID.TLIQ && SOLID.TLIQ != 0.0) {
    std::swap(SOLID.TLIQ, SOLID.TSOL);
    if (SOLID.SLDDIR == 0) SOLID.SLDDIR = 1;
  } else if (SOLID.SLDDIR == 0) {
    SOLID.SLDDIR = 2;
  }
  if (list != 0) printSummary();
  if (MODEPR.LHMODE != 0) stopNotAvailable("The latent heat of solidification (SOLID.DAT)");
}

}  // namespace kal
