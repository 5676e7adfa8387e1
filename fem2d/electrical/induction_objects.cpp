/*
 * Works out at which angular frequencies the induction field is to be solved and which part each
 * object plays in it. INDFRQ lists the single frequencies, then replaces that list when dual
 * tables or the dual file supply pairs. OMEGAF reads the pairs back to tell whether an object
 * takes part in the pass held in PTYI.OMEGC, so for a dual list INDFRQ must have run and OMEGC
 * must be set first. INDOBJ gives the objects their roles and measures coils through COILGM. Apart
 * from IFLAG, V and A, results go into the shared PTYI and INDFLG.
 */
#include "fem2d/electrical/induction_objects.h"

#include <algorithm>
#include <cmath>

#include "fem2d/common/blocks.h"
#include "fem2d/common/die_words.h"
#include "fem2d/common/driver_blocks.h"
#include "fem2d/common/object_record.h"
#include "fem2d/common/object_table.h"
#include "fem2d/common/run_stop.h"
#include "fem2d/common/stored_words.h"
#include "fem2d/common/table_helpers.h"
#include "fem2d/geometry/transforms.h"
#include "fem2d/geometry/vectors.h"
#include "fem2d/material/blocks.h"
#include "fem2d/material/em_properties.h"
#include "lib2d/format.h"
#include "lib2d/freeread.h"
#include "lib2d/units.h"

namespace kal {

namespace {

constexpr int kDebugInduction = 21;
// joule_heat.cpp reads POWER.DAT on the same unit number, so the reading of one file has to end
// before the other is opened.
constexpr int kDualUnit = 51;
constexpr const char* kDualFile = "KAL_DUAL_INDH.DAT";

bool debugOn() { return DBGW.IDBGCD == kDebugInduction; }

// Object and word numbers start at 1. With 200 words per object, word 69 of object 3 is element 69
// + 200 * 2 = 469.
double word(View<double> OBJREC, std::int32_t obj, int w) {
  return OBJREC(w + OBJREC.ld() * (obj - 1));
}

// An object has a frequency when |word 69| exceeds 1e-8 (single precision).
bool hasFrequency(double w69) { return std::abs(w69) > 9.99999993922529e-09; }

// The frequency in Hz of an object's row: word 69, or its time table at TIMNOW when the
// frequency mode is not 0.
double frequencyOf(View<double> row, View<double> TABDAT, View<std::int32_t> TABDIR) {
  // With a nonzero mode, word 69 is a table number whose sign is dropped: -3 reads table 3.
  const double w69 = row(orec::frequency);
  if (nearestWord(row(orec::frequencyMode)) == 0) return w69;
  return tableValue(TABDAT, TABDIR, nearestWord(std::abs(w69)), ADS2.TIMNOW);
}

// Appends w with weight g unless one of the NFRQ entries equals w exactly. Entries beyond
// NFRQ are left from earlier lists.
void appendFrequency(double w, double g) {
  // The search stops at NFRQ because clearFrequencies resets only the count and leaves old values
  // in the vectors. A repeated frequency keeps its first weight: 0.3 followed by 0.6 for the same
  // w leaves 0.3.
  const auto n = static_cast<std::size_t>(PTYI.NFRQ);
  if (std::find(PTYI.FRQTAB.begin(), PTYI.FRQTAB.begin() + static_cast<long>(n), w) !=
      PTYI.FRQTAB.begin() + static_cast<long>(n))
    return;
  if (PTYI.FRQTAB.size() <= n) {
    PTYI.FRQTAB.resize(n + 1, 0.0);
    PTYI.FRQW.resize(n + 1, 0.0);
  }
  PTYI.FRQTAB[n] = w;
  PTYI.FRQW[n] = g;
  ++PTYI.NFRQ;
}

void clearFrequencies() { PTYI.NFRQ = 0; }

// Reads "KAL_DUAL_INDH.DAT"; true when its first record and all its object records were
// read. Records of object indices outside the dual tables are skipped with a warning.
bool readDualFile() {
  int status = 0;
  OPNFIL(10, kDualUnit, kDualFile, "OLD", status);
  if (status != 0) return false;
  bool complete = false;
  int n = 0, mode = PTYI.DUALMD;
  // The first record gives the number of object records and the dual mode. Values are stored as
  // they are read, so those ahead of a failing record stay in PTYI although the result is then
  // false.
  if (readFree(kDualUnit, {n, mode}) == ReadStatus::Ok) {
    PTYI.DUALMD = mode;
    complete = true;
    for (int r = 1; r <= n; ++r) {
      int idx = 0;
      double f1 = 0.0, w1 = 0.0, f2 = 0.0, w2 = 0.0;
      if (readFree(kDualUnit, {idx, f1, w1, f2, w2}) != ReadStatus::Ok) {
        complete = false;
        break;
      }
      if (idx < 1 || idx > InductionData::kDualObjects) {
        writeFree(IOUT,
                  {"Warning: KAL_DUAL_INDH.DAT: object index outside 1 to 1000 skipped:", idx});
        continue;
      }
      PTYI.DUALF[static_cast<std::size_t>(idx - 1)] = {f1, f2};
      PTYI.DUALW[static_cast<std::size_t>(idx - 1)] = {w1, w2};
    }
  }
  OPNFIL(0, kDualUnit, kDualFile, "KEEP", status);
  return complete;
}

}  // namespace

void InductionData::reserveObjects(std::int32_t n) {
  const auto m = static_cast<std::size_t>(std::max(n, 100));
  // Testing INDFLG alone is enough only while all these arrays grow together here. Growth keeps
  // the present values; n = 30 asks for 100 entries, n = 250 for 250.
  if (INDFLG.size() >= m) return;
  INDFLG.resize(m, 0);
  COILL.resize(m, 0.0);
  COILV.resize(m, 0.0);
  PWRTGT.resize(m, 0.0);
  OBJPWR.resize(m);
}

void INDFRQ(View<double> OBJREC, std::int32_t NUMOBJ, View<double> TABDAT,
            View<std::int32_t> TABDIR) {
  clearFrequencies();
  const std::int64_t ld = OBJREC.ld();
  auto row = [&](std::int32_t k) { return View<double>(OBJREC.at(1 + ld * (k - 1)), 1, ld); };
  for (std::int32_t k = 1; k <= NUMOBJ; ++k) {
    if (!hasFrequency(word(OBJREC, k, orec::frequency))) continue;
    const double w = 2.0 * frequencyOf(row(k), TABDAT, TABDIR) * kPiFrequency;
    appendFrequency(w, 0.0);
    if (debugOn()) writeFree(IOUT, {"FREQ  ", k, w});
  }
  if (debugOn())
    for (std::int32_t i = 1; i <= PTYI.NFRQ; ++i)
      writeFree(IOUT, {"NFREQ ", i, PTYI.FRQTAB[static_cast<std::size_t>(i - 1)]});

  PTYI.DUALMD = 0;
  PTYI.NFRQD = 0;
  // Pairs are cleared on each call so that an object that lost its dual table does not keep the
  // old one. Objects above 1000 have no place in these tables.
  const std::int32_t nclear = std::min(NUMOBJ, InductionData::kDualObjects);
  for (std::int32_t k = 1; k <= nclear; ++k) {
    PTYI.DUALF[static_cast<std::size_t>(k - 1)] = {0.0, 0.0};
    PTYI.DUALW[static_cast<std::size_t>(k - 1)] = {0.0, 0.0};
  }
  bool dual = false;
  for (std::int32_t k = 1; k <= nclear; ++k) {
    const double w69 = word(OBJREC, k, orec::frequency);
    const std::int32_t mode = nearestWord(word(OBJREC, k, orec::frequencyMode));
    if (!hasFrequency(w69) || (mode != 2 && mode != 3)) continue;
    const std::int32_t p = tableStart(TABDIR, nearestWord(std::abs(w69)));
    auto& f = PTYI.DUALF[static_cast<std::size_t>(k - 1)];
    auto& g = PTYI.DUALW[static_cast<std::size_t>(k - 1)];
    // The table is read as the four consecutive values f1, w1, f2, w2. DUALMD is shared by all
    // objects, so the last one found here decides it: mode 2 gives 1, mode 3 gives 2.
    f = {TABDAT(p), TABDAT(p + 2)};
    g = {TABDAT(p + 1), TABDAT(p + 3)};
    dual = true;
    PTYI.DUALMD = mode == 2 ? 1 : 2;
    if (debugOn()) writeFree(IOUT, {"IN DB ", k, f[0], f[1], g[0], g[1]});
  }
  // Read after the objects' own tables, so the file's pairs and mode replace theirs.
  if (readDualFile()) dual = true;
  if (!dual) return;

  // The single frequencies collected above are dropped; only pairs with f1 > 0 enter. Two objects
  // that both have 1000 and 10000 Hz give two entries, and NFRQD becomes 2.
  clearFrequencies();
  for (std::int32_t k = 1; k <= nclear; ++k) {
    const auto& f = PTYI.DUALF[static_cast<std::size_t>(k - 1)];
    const auto& g = PTYI.DUALW[static_cast<std::size_t>(k - 1)];
    if (!(f[0] > 0.0)) continue;
    appendFrequency(2.0 * kPiFrequency * f[0], g[0]);
    appendFrequency(2.0 * kPiFrequency * f[1], g[1]);
  }
  PTYI.NFRQD = PTYI.NFRQ;
  if (debugOn())
    for (std::int32_t i = 1; i <= PTYI.NFRQ; ++i)
      writeFree(IOUT,
                {"DFREQ ", i, PTYI.NFRQ, PTYI.DUALMD, PTYI.FRQTAB[static_cast<std::size_t>(i - 1)],
                 PTYI.FRQW[static_cast<std::size_t>(i - 1)]});
}

void OMEGAF(View<double> row, View<double> TABDAT, View<std::int32_t> TABDIR, std::int32_t& IFLAG,
            std::int32_t obj) {
  IFLAG = 0;
  if (hasFrequency(row(orec::frequency))) {
    PTYI.FREQCY = 2.0 * frequencyOf(row, TABDAT, TABDIR) * kPiFrequency;
    IFLAG = 1;
  }
  // Without a dual list, an object that has no frequency leaves FREQCY at its previous value, so
  // IFLAG has to be checked before FREQCY is used.
  if (PTYI.NFRQD < 1) return;
  PTYI.FREQCY = 0.0;
  if (obj < 1 || obj > InductionData::kDualObjects) return;
  const auto& f = PTYI.DUALF[static_cast<std::size_t>(obj - 1)];
  // The comparison with OMEGC is exact, so these products must round as those in INDFRQ do;
  // otherwise the object would keep 0 in its own pass.
  const double w1 = 2.0 * kPiFrequency * f[0], w2 = 2.0 * kPiFrequency * f[1];
  if (w1 == PTYI.OMEGC) PTYI.FREQCY = w1;
  if (w2 == PTYI.OMEGC) PTYI.FREQCY = w2;
}

void COILGM(const InductionObjectArgs& a, std::int32_t obj, double& V, double& A) {
  V = 0.0;
  A = 0.0;
  const std::int32_t type = objWord(a.OBJTBL, obj, kObjType);
  if (objWord(a.OBJTBL, obj, kObjState) == 0 || type < 0) return;
  double M = 0.0;
  for (std::int32_t r = objWord(a.OBJTBL, obj, kObjFirstBdy);
       r >= 1 && r <= objWord(a.OBJTBL, obj, kObjLastBdy); ++r) {
    double area = 0.0, mom = 0.0;
    if (type > 0) {
      const std::int32_t n = nearestWord(a.BNDRY(dw::nodeCount, r));
      const std::int32_t p = nearestWord(a.BNDRY(dw::firstNode, r));
      // n entries give n - 1 edges. No edge back to the first entry is added, so a closed outline
      // needs its first node repeated at the end of the list.
      for (std::int32_t j = 0; j < n - 1; ++j) {
        const std::int32_t n1 = a.BDYNOD(p + j), n2 = a.BDYNOD(p + j + 1);
        double t = 0.0, m = 0.0;
        TRIMOM(a.RZ.at(2 * std::int64_t(n1) - 1), a.RZ.at(2 * std::int64_t(n2) - 1), t, m);
        area += t;
        mom += m;
      }
    } else {
      const std::int32_t n = nearestWord(a.BNDRY(dw::entityCount, r));
      const std::int32_t p = nearestWord(a.BNDRY(dw::firstEntity, r));
      if (n >= 1) CRVMOM(a.CRVENT.at(p), n, area, mom);
    }
    A += area;
    M += mom;
  }
  // M is the first moment of the area about the axis. A section from radius 10 to 12 and 5 high
  // has A = 10, M = 110 and V = 691.15.
  V = 2.0 * M * kPiVolume;
}

namespace {

// True when the first element of object k has a resistivity of at least 9.9e19 (single
// precision): the object does not conduct.
bool nonConducting(const InductionObjectArgs& a, std::int32_t k) {
  const std::int32_t e = objWord(a.OBJTBL, k, kObjFirstElem);
  // An object without elements counts as conducting, and no material is looked up for it.
  if (e == 0 || objWord(a.OBJTBL, k, kObjLastElem) - e + 1 == 0) return false;
  const EmState s = elementEmState(a.ELMCON, e, a.NODTMP, a.CBCONC, a.STATE, a.HABS);
  std::int32_t remembered = 0;
  EMPROP(s, a.MATREC, remembered, a.ELMMAT(e), a.TABDAT, a.TABDIR, fractionRow(a.VFRACT, e));
  // EMPROP leaves its result in the shared EMPRW, so it is read before another call can replace
  // it.
  return EMPRW.RESIST >= 9.900000057667197e+19;
}

}  // namespace

void INDOBJ(const InductionObjectArgs& a) {
  PTYI.reserveObjects(a.NUMOBJ);
  if (a.IHEATK != 2 && a.IHEATK != 3) {
    std::fill_n(INDFLG.begin(), a.NUMOBJ, 0);
    std::fill_n(PTYI.COILL.begin(), a.NUMOBJ, 0.0);
    return;
  }
  const std::int64_t ld = a.OBJREC.ld();
  for (std::int32_t k = 1; k <= a.NUMOBJ; ++k) {
    const auto i = static_cast<std::size_t>(k - 1);
    INDFLG[i] = kConductor;
    PTYI.COILL[i] = 0.0;
    const double w68 = a.OBJREC(orec::frequencyMode + ld * (k - 1));
    const double w69 = a.OBJREC(orec::frequency + ld * (k - 1));
    // The coil test comes first, so the material of a coil does not matter for its role. Mode 1
    // makes a coil even when word 69 is 0; otherwise the limit is 1e-3, higher than the one in
    // hasFrequency.
    if (nearestWord(w68) == 1 || std::abs(w69) > 1.0000000474974513e-03) {
      INDFLG[i] = kCoil;
      double V = 0.0, A = 0.0;
      COILGM(a, k, V, A);
      PTYI.COILV[i] = V;
      // V / A is the circumference at the centroid: 691.15 / 10 = 69.115 = 2 pi * 11 for the
      // section worked out in COILGM. An inactive object has A = 0 and gets length 0 instead of a
      // division by zero.
      PTYI.COILL[i] = A > 0.0 ? V / A : 0.0;
    } else if (nonConducting(a, k)) {
      INDFLG[i] = kNonConducting;
    }
  }
}

}  // namespace kal
