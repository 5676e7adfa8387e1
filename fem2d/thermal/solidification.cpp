/*
 * Reads the solidification data of SOLID.DAT, derives direction and temperature interval from the
 * phase transformations, and tests whether a temperature change crosses a zone limit. RDSOLD
 * resets the shared block SOLID and fills it from the file. SOLLIQ then overwrites its
 * temperatures, latent heat and direction with what it finds in the elements, and may switch
 * MODEPR.LHMODE. mushyLimits and ZCHGB work from the temperatures SOLID holds at the time of the
 * call, so they depend on which of these ran last.
 */
#include "fem2d/thermal/solidification.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "fem2d/common/blocks.h"
#include "fem2d/common/control_blocks.h"
#include "fem2d/common/items.h"
#include "fem2d/common/object_table.h"
#include "fem2d/common/run_stop.h"
#include "fem2d/common/solidification_blocks.h"
#include "fem2d/phases/zone_codes.h"
#include "fem2d/thermal/temperature_iteration.h"
#include "lib2d/format.h"
#include "lib2d/freeread.h"
#include "lib2d/units.h"

namespace kal {

namespace {

constexpr int kUnit = 39;
constexpr const char* kFile = "SOLID.DAT";
// Run-control word of the latent-heat method (0: enthalpy) a later run starts from.
constexpr int kRunctiLatentMethod = 41;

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

// Equal temperatures count as a pure material, and that includes the case where both are 0.
bool pureMaterial() { return std::fabs(SOLID.TLIQ - SOLID.TSOL) < double(1.0e-10f); }

void temperatureLines(double latent, int method) {
  writeFmt(IOUT, "1010('     1. Solidus/Liquidus Temperature - ',F15.7,' / ',        F15.7)",
           {SOLID.TSOL, SOLID.TLIQ});
  writeFmt(IOUT, "1020('     2. Specific Latent Heat [L*DENSITY] -  ',F15.7)", {latent});
  writeFmt(IOUT, "1030('     3. Latent Heat Method [0-Enthalpy, 1-Source Based] -          ',I5)",
           {method});
}

void zoneLines() {
  if (pureMaterial()) {
    writeLine(IOUT, "   4. Pure Material");
    writeFmt(IOUT, "1042('       4.1. AMZ temperature range -  ',F15.7)", {SOLID.AMZRNG});
  }
  if (std::fabs(SOLID.AMZADJ) > 0.0)
    writeFmt(IOUT, "1050('     5. Adj. temperature for AMZ (substepping)  - ',        F15.7)",
             {SOLID.AMZADJ});
}

void printSummary() {
  // Method 3 is shown as 0, since both are enthalpy methods in the printed scheme; printSummary
  // adds a line of its own for 3.
  const int method = MODEPR.LHMODE == 1 ? 1 : 0;
  writeLine(IOUT, "");
  writeLine(IOUT, " Read data file SOLID.DAT:");
  temperatureLines(SOLID.SLDLHT, method);
  if (MODEPR.LHMODE == 3)
    writeFmt(IOUT,
             "1032('       3.1. Specific heat calculation [1-Element, 2-Node,         3-E&N] -"
             "  ',I5)",
             {MODEPR.SPHOPT});
  const std::int32_t* o = SOLID.SLDOPT;
  writeFree(IOUT, {"     IMETHOD", o[0], o[1], o[2], o[3], o[4], o[5], o[6], o[7], o[8], o[9]});
  zoneLines();
  writeLine(IOUT, "");
}

// The solid/liquid pairs of element e give object k (0-based slot) its direction.
void elementPairs(const SolidScanArgs& a, std::int32_t e, int slot) {
  double Ta = 0.0, Xa = 0.0;
  elementMeans(a, e, Ta, Xa);
  forEachSolidLiquidPair(a, a.ELMMAT(e), [&](std::int32_t i, std::int32_t j, View<double> rec) {
    double A = 0.0, B = 0.0;
    pairTemperatures(a, rec, A, B);
    // A pair whose second temperature is 0 is passed over and leaves the object's direction and
    // the block's temperatures as they are.
    if (B == 0.0) return;
    SOLID.TLIQ = std::max(A, B), SOLID.TSOL = std::min(A, B);
    TRNLAT(Ta, Xa, a.TRNREC, i, j, a.TABDAT, a.TABDIR, SOLID.SLDLHT);
    // The sign of the latent heat that TRNLAT returns at the element's mean state gives the
    // direction: 0 or above is 1, below 0 is 2.
    const std::int32_t d = SOLID.SLDLHT >= 0.0 ? 1 : 2;
    std::int32_t& dir = SOLID.OBJDIR[slot];
    // The first pair sets the object's direction and a differing one turns it into 3: pairs 1, 1
    // give 1, pairs 1, 2 give 3. As 3 equals neither 1 nor 2, it stays once reached.
    if (dir == 0) {
      dir = d;
      if (SOLID.SLDDIR == 0) SOLID.SLDDIR = d;
    } else if (dir != d) {
      dir = 3, SOLID.SLDDIR = 3;
    }
  });
}

void objectBlock(std::int32_t k, int method) {
  // Takes the temperatures of the pair that elementPairs stored last, so it has to be called
  // before another element is scanned.
  SOLID.OBJTLQ[k - 1] = SOLID.TLIQ, SOLID.OBJTSL[k - 1] = SOLID.TSOL;
  writeLine(IOUT, "");
  writeFree(IOUT, {" Solid/Liquid phase transformation [Object ", k, "]:"});
  temperatureLines(std::fabs(SOLID.SLDLHT), method);
  zoneLines();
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
}

void pairTemperatures(const SolidScanArgs& a, View<double> record, double& first, double& second) {
  // The data list of the solid/liquid model: maximum fraction, exponent, then the two
  // temperatures of its interval (values 3 and 4), as the transformation kinetics read it.
  const std::int32_t e = nearestWord(record(kPairTable));
  if (tableLength(a.TABDIR, e) < 4) {
    writeFree(IOUT, {" Solid/liquid transformation: table", e, "holds fewer than four values"});
    stopOnError(kStopInvalidValue);
  }
  const std::int32_t p = tableStart(a.TABDIR, e);
  // With a data list that starts at entry 41, values 3 and 4 are entries 43 and 44.
  first = a.TABDAT(p + 2), second = a.TABDAT(p + 3);
}

void elementMeans(const SolidScanArgs& a, std::int32_t e, double& Ta, double& Xa) {
  Ta = Xa = 0.0;
  for (int c = 1; c <= 4; ++c) {
    const std::int32_t n = a.ELMCON(4 * std::int64_t(e - 1) + c);
    Ta += 0.25 * a.T(n);
    // A node beyond the end of X adds nothing, yet the weight stays 0.25: two covered nodes of
    // value 0.4 give a mean of 0.2, and an empty X gives 0.
    if (n <= a.X.extent()) Xa += 0.25 * a.X(n);
  }
}

void SOLLIQ(const SolidScanArgs& a) {
  // Taken before the switch at the end of this function, so the object blocks print the method
  // that was in force on entry.
  const int method = MODEPR.LHMODE == 1 ? 1 : 0;
  SOLID.SLDDIR = 0;
  for (std::int32_t k = 1; k <= std::min(a.NUMOBJ, SolidBlock::kMaxObjects); ++k) {
    if (a.object >= 1 && k != a.object) continue;
    const std::int32_t e0 = objWord(a.OBJTBL, k, kObjFirstElem);
    const std::int32_t e1 = objWord(a.OBJTBL, k, kObjLastElem);
    if (objWord(a.OBJTBL, k, kObjPhase) != 1 || (e0 == 0 && e1 == 0)) continue;
    SOLID.OBJDIR[k - 1] = 0;
    for (std::int32_t e = e0; e <= e1; ++e) {
      if (a.element >= 1 && e != a.element) continue;
      elementPairs(a, e, k - 1);
      // The first element that yields a direction stands for the whole object; elements whose
      // pairs were all passed over let the scan go on.
      if (SOLID.OBJDIR[k - 1] != 0) {
        objectBlock(k, method);
        break;
      }
    }
  }
  // The switch needs option 9 and the source-based method 1. The pure-material test looks at the
  // temperatures the scan left in SOLID, so it has to follow the loop.
  if (SOLID.option(9) == 1 && MODEPR.LHMODE == 1 && (SOLID.SLDDIR == 3 || pureMaterial())) {
    MODEPR.LHMODE = 3;
    View<std::int32_t> RUNCTI = optionalInt(item::RUNCTI);
    // The stored word becomes 0 although LHMODE is now 3, so a later run starts from the enthalpy
    // method. The length test protects an item that is too short to hold this word.
    if (RUNCTI.extent() >= kRunctiLatentMethod) RUNCTI(kRunctiLatentMethod) = 0;
    writeLine(IOUT, "");
    writeLine(IOUT, " Warning: Multiple relationships (or Pure Material)");
    writeLine(IOUT, "  -Latent Heat Method has been changed to Enthalpy");
    writeLine(IOUT, "");
  }
}

void mushyLimits(double& upper, double& lower) {
  upper = SOLID.TLIQ, lower = SOLID.TSOL;
  if (!pureMaterial()) return;
  const double w = SOLID.AMZRNG > 0.0 ? SOLID.AMZRNG : 4.0;
  // The replacement is written back, so later readers of SOLID also see 4 instead of 0. With both
  // temperatures at 1500 the limits become 1502 and 1498. A negative range also gives a width of 4
  // but keeps its stored value.
  if (SOLID.AMZRNG == 0.0) SOLID.AMZRNG = 4.0;
  upper = SOLID.TLIQ + 0.5 * w, lower = SOLID.TSOL - 0.5 * w;
}

std::int32_t ZCHGL(double T, double dT, double reference, std::int32_t mode, double lower,
                   double upper, std::int32_t direction) {
  // Tests the one direction and the limits the caller gives; the width for pure materials is not
  // applied here, unlike in ZCHGB.
  return crossingCode(TZNTRN(T, dT, reference, mode, lower, upper, direction)) ? 1 : 0;
}

std::int32_t ZCHGB(double T, double dT, double reference, std::int32_t mode) {
  double upper = 0.0, lower = 0.0;
  mushyLimits(upper, lower);
  // Direction 1 is tried first, then direction 2 with the two limits exchanged; a crossing in
  // either gives 1.
  if (crossingCode(TZNTRN(T, dT, reference, mode, upper, lower, 1))) return 1;
  return crossingCode(TZNTRN(T, dT, reference, mode, lower, upper, 2)) ? 1 : 0;
}

}  // namespace kal
