#include "fem2d/driver/startup_checks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "fem2d/common/blocks.h"
#include "fem2d/common/control_blocks.h"
#include "fem2d/common/database_blocks.h"
#include "fem2d/common/items.h"
#include "fem2d/common/object_table.h"
#include "fem2d/common/solver_blocks.h"
#include "fem2d/common/table_helpers.h"
#include "fem2d/dies/die_record.h"
#include "fem2d/driver/setptr.h"
#include "lib2d/format.h"
#include "lib2d/runsvc.h"
#include "pre2d3d/database.h"

namespace kal {

namespace {

constexpr int kListedFaults = 20;  // fault lines listed; the rest are counted
constexpr int kCurveEntityWords = 6;
constexpr int kBodyLoadWords = 7;              // a body-load record: its kind is value 7
constexpr double kLargestCoordinate = 1.0e12;  // no model reaches this far from its origin

// The faults of one check, each listed on a line of its own.
class Faults {
 public:
  void add(const std::string& text) {
    ++count_;
    if (count_ <= kListedFaults) {
      writeFmt(IOUT, "(' *** ERROR: ',A)", {text});
    } else if (count_ == kListedFaults + 1) {
      writeFmt(IOUT, "(' *** ERROR: further faults are not listed')");
    }
  }
  int count() const { return count_; }

 private:
  int count_ = 0;
};

std::string num(std::int64_t v) { return std::to_string(v); }

std::string range(std::int64_t lo, std::int64_t hi) { return num(lo) + ".." + num(hi); }

// The room of an item inside its work array: the words from its position to the end.
std::int64_t room(View<std::int32_t> v) { return v.extent(); }
std::int64_t room(View<double> v) { return v.extent(); }

// A row length read from the directory, never below 0 for the room products.
std::int64_t words(std::int32_t ld) { return ld > 0 ? ld : 0; }

// --- Database file ---------------------------------------------------------------------

// Last record of a stored part of n values (per values per record) from record first.
std::int64_t lastRecord(std::int32_t first, std::int32_t n, int per) {
  if (first <= 0) return 0;
  return first + std::max<std::int64_t>((static_cast<std::int64_t>(n) + per - 1) / per, 1) - 1;
}

// --- The start step --------------------------------------------------------------------

// Whether the run computes temperatures.
bool temperatureSteps() { return SMTP.IRUNTP > 1 || HTTM.IHTSW() == 1; }

struct Counts {
  std::int64_t N = 0, E = 0, M = 0, O = 0, B = 0, D = 2;
  std::int64_t nvtot() const { return N * D + (D + 1) * B; }
};

// The stored items of one work array: each starts inside the array, behind the item list
// (`first`, the integer array's directory) and not before the item numbered below it. The
// items lie in their number order, each reaching to the start of the next (the stored
// lengths are these distances), so an item placed before its predecessor overlaps it.
template <class K, class T>
void checkItemPlaces(const char* kind, int count, std::int64_t first, View<T> array, Faults& f) {
  std::int64_t previous = first;
  for (int k = 1; k <= count; ++k) {
    const auto it = static_cast<K>(k);
    const std::int64_t start = itemStart(it);
    if (start < first || start > array.extent() + 1) {
      f.add(std::string(kind) + " item " + num(k) + " starts at " + num(start) + ", outside the " +
            kind + " array " + range(first, array.extent()));
    } else if (start < previous) {
      f.add(std::string(kind) + " item " + num(k) + " starts at " + num(start) +
            ", inside the items before it (up to " + num(previous) + ")");
    } else {
      previous = start;
    }
    if (rowLength(it) < 0 || rowLength(it) > array.extent())
      f.add(std::string(kind) + " item " + num(k) + " has the row length " + num(rowLength(it)));
  }
}

void checkDirectory(View<double> RWORK, View<std::int32_t> IWORK, Faults& f) {
  const std::int64_t p = IWORK(1), q = IWORK(2), r = IWORK(3);
  const std::int64_t ni = std::min<std::int64_t>((q - p) / 2, 70);
  const std::int64_t nr = std::min<std::int64_t>((r - q) / 2, 140);
  // The scratch items are laid out again and are not checked here.
  checkItemPlaces<item::IntItem>("integer",
                                 static_cast<int>(std::min<std::int64_t>(ni, kIntScratchFirst - 1)),
                                 std::max<std::int64_t>(r, 1), IWORK, f);
  checkItemPlaces<item::RealItem>(
      "real", static_cast<int>(std::min<std::int64_t>(nr, kRealScratchFirst - 1)), 1, RWORK, f);
}

bool checkCounts(Counts& c, Faults& f) {
  c.N = RSCE.NUMNP();
  c.E = RSCE.NUMEL();
  c.M = RSCE.NMSZLS();
  c.O = RSCE.NUMOBJ();
  c.B = RSCE.NUMBDY();
  c.D = rowLength(item::URZ);
  const int before = f.count();
  const struct {
    const char* name;
    std::int64_t value;
  } counts[] = {{"node count", c.N},
                {"element count", c.E},
                {"material count", c.M},
                {"object count", c.O},
                {"boundary count", c.B}};
  for (const auto& k : counts)
    if (k.value < 0) f.add("the " + std::string(k.name) + " is " + num(k.value));
  if (c.D < 2 || c.D > 3) f.add("the nodal velocities have " + num(c.D) + " degrees of freedom");
  return f.count() == before;
}

// The rows an item must hold: count rows of the stored row length, or of the words the
// engine reads per row when the stored length is shorter, and extra words behind them.
struct Need {
  std::int64_t rows = 0, minWords = 1, extra = 0;
  bool optional = false;  // an item the engine leaves alone when it is empty
  std::int64_t words(std::int32_t ld) const {
    return rows * std::max<std::int64_t>(ld > 0 ? ld : 0, minWords) + extra;
  }
};

void needRoom(const std::string& what, int k, const Need& n, std::int32_t ld, std::int64_t have,
              Faults& f) {
  const std::int64_t need = n.words(ld);
  if (need > have && !(n.optional && have == 0))
    f.add(what + " item " + num(k) + " needs " + num(need) + " words, the array holds " +
          num(have) + " from its start");
}

// The items sized by the counts hold their rows.
void checkRoom(View<double> RWORK, View<std::int32_t> IWORK, const Counts& c, Faults& f) {
  const std::int64_t refSlots = (c.D + 1) * c.B;  // the slots of the reference nodes
  const std::pair<item::IntItem, Need> ints[] = {{item::OBJTBL, {c.O, kObjRowLength}},
                                                 {item::ELMCON, {c.E, 4}},
                                                 {item::ELMMAT, {c.E, 1}},
                                                 {item::NODCOD, {c.N, c.D, refSlots}},
                                                 {item::NODTBL, {c.N, c.D}}};
  for (const auto& [k, n] : ints)
    needRoom("integer", k, n, rowLength(k), room(intItemIn(IWORK, k)), f);
  const std::pair<item::RealItem, Need> reals[] = {
      {item::MATREC, {c.M, 1}},   {item::OBJREC, {c.O, 1}},
      {item::BNDRY, {c.B, 1}},    {item::IFPAIR, {c.B * c.B, 1}},
      {item::RZ, {c.N, 2}},       {item::URZ, {c.N, c.D, refSlots}},
      {item::NODBCV, {c.N, 2}},   {item::NODDTM, {c.N, 1, 0, true}},
      {item::NODFRC, {c.N, c.D}}, {item::ELMSTS, {c.E, 4}},
      {item::ELMSRC, {c.E, 1}},   {item::ELMRES, {c.E, 1}},
      {item::EFSTRS, {c.E, 1}},   {item::EPSRAT, {c.E, 1}},
      {item::EFEPS, {c.E, 1}},    {item::RELDEN, {c.E, 1}},
  };
  for (const auto& [k, n] : reals)
    needRoom("real", k, n, rowLength(k), room(realItemIn(RWORK, k)), f);
  // The heat sources of a run whose temperature steps take the heat of deformation.
  if (temperatureSteps() && (HTTM.IDHGSW() == 1 || SMTP.IRUNTP == 3) &&
      itemValues(item::NODHGN) < c.N)
    f.add("real item " + num(item::NODHGN) + " holds " + num(itemValues(item::NODHGN)) +
          " heat sources, the heat of deformation needs one per node (" + num(c.N) + ")");
  // Resistance or induction heating: the Joule heat and the nodal field it is formed from
  // (the potentials, or the field moduli of the induction solution).
  const std::int32_t heat = HTTM.IHEATK();
  if (temperatureSteps() && heat >= 1 && heat <= 3) {
    const std::string kind = heat == 1 ? "resistance heating" : "induction heating";
    const std::string field = heat == 1 ? " potentials, " : " field moduli, ";
    if (itemValues(item::NODHGN) < c.N)
      f.add("real item " + num(item::NODHGN) + " holds " + num(itemValues(item::NODHGN)) +
            " heat sources, " + kind + " needs one per node (" + num(c.N) + ")");
    if (itemValues(item::NODPOT) < c.N)
      f.add("real item " + num(item::NODPOT) + " holds " + num(itemValues(item::NODPOT)) + field +
            kind + " needs one per node (" + num(c.N) + ")");
  }
  if (temperatureSteps() && heat == 1) {
    if (rowLength(item::SEGECD) > 0 && itemValues(item::ELMCUR) < 2 * std::int64_t(c.E))
      f.add("real item " + num(item::ELMCUR) + " holds " + num(itemValues(item::ELMCUR)) +
            " current densities, resistance heating with segment conditions needs two per "
            "element (" +
            num(2 * std::int64_t(c.E)) + ")");
  }
}

// The stored layout of the integer scratch items 63..68: each holds what a step puts in it.
void checkScratchLayout(const Counts& c, Faults& f) {
  const struct {
    item::IntItem k;
    std::int64_t words;
  } need[] = {{item::NODORD, c.N + c.B},
              {item::EQNNUM, c.nvtot()},
              {item::SKYDIA, c.nvtot() + 1},
              {item::NODCTN, c.N},
              {item::NODBDY, c.N}};
  for (const auto& n : need) {
    const std::int64_t have =
        static_cast<std::int64_t>(itemStart(static_cast<item::IntItem>(n.k + 1))) - itemStart(n.k);
    if (have < n.words)
      f.add("integer scratch item " + num(n.k) + " is laid out for " + num(have) +
            " words, the model needs " + num(n.words));
  }
}

// Table t lies in the table store and holds at least minWords values.
bool tableFits(View<std::int32_t> TABDIR, View<double> TABDAT, std::int64_t t,
               std::int64_t minWords = 0) {
  if (t < 1 || 2 * t + 1 > room(TABDIR)) return false;
  const std::int64_t first = tableStart(TABDIR, t), next = tableNext(TABDIR, t);
  return first >= 1 && next >= first + minWords && next - 1 <= room(TABDAT);
}

// An object's first and last number of a kind: each 0 (none; the loops that meet a 0 skip
// the object or start at 1) or inside 1..count, the last not before the first but one (an
// empty range).
bool rangeFits(std::int32_t first, std::int32_t last, std::int64_t count) {
  if (first < 0 || last < 0 || first > count || last > count) return false;
  return first == 0 || last == 0 || last >= first - 1;
}

void checkObjects(View<std::int32_t> OBJTBL, View<std::int32_t> TABDIR, View<double> TABDAT,
                  const Counts& c, Faults& f) {
  for (std::int32_t i = 1; i <= c.O; ++i) {
    const std::int32_t n0 = objWord(OBJTBL, i, kObjFirstNode),
                       n1 = objWord(OBJTBL, i, kObjLastNode);
    const std::int32_t e0 = objWord(OBJTBL, i, kObjFirstElem),
                       e1 = objWord(OBJTBL, i, kObjLastElem);
    const std::int32_t b0 = objWord(OBJTBL, i, kObjFirstBdy), b1 = objWord(OBJTBL, i, kObjLastBdy);
    const std::string obj = "object " + num(i);
    if (!rangeFits(n0, n1, c.N))
      f.add(obj + " has the nodes " + range(n0, n1) + ", the model " + range(1, c.N));
    if (!rangeFits(e0, e1, c.E))
      f.add(obj + " has the elements " + range(e0, e1) + ", the model " + range(1, c.E));
    if (!rangeFits(b0, b1, c.B))
      f.add(obj + " has the boundary records " + range(b0, b1) + ", the model " + range(1, c.B));
    const std::int32_t t0 = objWord(OBJTBL, i, kObjFirstLoad),
                       t1 = objWord(OBJTBL, i, kObjLastLoad);
    for (std::int64_t t = t0; t0 != 0 && t <= t1; ++t) {
      if (!tableFits(TABDIR, TABDAT, t, kBodyLoadWords)) {
        f.add(obj + " has the body-load records " + range(t0, t1) +
              ", which are not all in the table store");
        break;
      }
    }
    const std::int32_t type = objWord(OBJTBL, i, kObjType);
    const bool deforming = type >= kPlastic && type <= kUserObject;
    const bool active = objWord(OBJTBL, i, kObjState) == 1;
    if (active && deforming && (e0 < 1 || e1 < e0 || n0 < 1 || n1 < n0))
      f.add(obj + " is a meshed deforming object without elements or nodes");
    // The heat exchange of a meshed object's boundary runs over its boundary records.
    if (temperatureSteps() && active && objWord(OBJTBL, i, kObjThermal) != 0 && e0 >= 1 &&
        e1 >= e0 && (b0 < 1 || b1 < b0))
      f.add(obj + " takes part in heat transfer without boundary records (" + range(b0, b1) +
            "): the heat exchange of its boundary would be lost");
  }
}

void checkElements(View<std::int32_t> ELMCON, View<std::int32_t> ELMMAT, const Counts& c,
                   Faults& f) {
  for (std::int64_t e = 1; e <= c.E; ++e) {
    for (int k = 1; k <= 4; ++k) {
      const std::int32_t node = ELMCON(k + 4 * (e - 1));
      if (node < 1 || node > c.N)
        f.add("node " + num(node) + " of element " + num(e) + " is outside " + range(1, c.N));
    }
    const std::int32_t mat = ELMMAT(e);
    if (mat < 1 || mat > c.M)
      f.add("material " + num(mat) + " of element " + num(e) + " is outside " + range(1, c.M));
  }
}

// The node lists of the deformable boundaries and the curve entities of the die outlines.
void checkBoundaries(View<double> BNDRY, View<std::int32_t> BNDNOD, View<std::int32_t> BNDELM,
                     View<double> CRVENT, const Counts& c, Faults& f) {
  const std::int64_t ld = words(rowLength(item::BNDRY));
  if (ld < dw::firstEntity) return;
  for (std::int64_t r = 1; r <= c.B; ++r) {
    auto word = [&](int w) { return BNDRY(w + (r - 1) * ld); };
    const std::string rec = "boundary record " + num(r);
    if (truncWord(word(dw::kind)) == 1) {
      const std::int64_t n = nearestWord(word(dw::entityCount)),
                         at = truncWord(word(dw::firstEntity));
      if (n < 0 || (n > 0 && (at < 1 || at + kCurveEntityWords * n - 1 > room(CRVENT))))
        f.add(rec + " has " + num(n) + " curve entities from word " + num(at) +
              ", the entity store holds " + num(room(CRVENT)));
      continue;
    }
    const std::int64_t n = nearestWord(word(dw::nodeCount)), at = truncWord(word(dw::firstNode));
    if (n == 0) continue;
    if (n < 0 || at < 1 || at + n - 1 > std::min(room(BNDNOD), room(BNDELM))) {
      f.add(rec + " has " + num(n) + " list entries from position " + num(at) +
            ", the lists hold " + num(std::min(room(BNDNOD), room(BNDELM))));
      continue;
    }
    for (std::int64_t j = at; j <= at + n - 1; ++j) {
      if (BNDNOD(j) < 1 || BNDNOD(j) > c.N + c.B)
        f.add(rec + ": boundary node " + num(BNDNOD(j)) + " at position " + num(j) +
              " is outside " + range(1, c.N + c.B));
      if (BNDELM(j) < 0 || BNDELM(j) > c.E)
        f.add(rec + ": boundary element " + num(BNDELM(j)) + " at position " + num(j) +
              " is outside " + range(0, c.E));
    }
  }
}

// The codes of the mesh nodes: a negative code names the object the node is attached to.
void checkNodeCodes(View<std::int32_t> NODCOD, const Counts& c, Faults& f) {
  for (std::int64_t s = 1; s <= c.N * c.D; ++s)
    if (NODCOD(s) < -c.O)
      f.add("code " + num(NODCOD(s)) + " of node " + num((s - 1) / c.D + 1) +
            " names no object of " + range(1, c.O));
}

void checkNodeTables(View<std::int32_t> NODTBL, View<std::int32_t> TABDIR, View<double> TABDAT,
                     const Counts& c, Faults& f) {
  for (std::int64_t s = 1; s <= c.N * c.D; ++s) {
    const std::int32_t t = NODTBL(s);
    if (t != 0 && !tableFits(TABDIR, TABDAT, t))
      f.add("time table " + num(t) + " of node " + num((s - 1) / c.D + 1) +
            " is not in the table store");
  }
}

}  // namespace

std::string valueText(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.6G", v);
  return buf;
}

int checkNextFreeRecord(int unit, int index, std::int64_t fileRecords) {
  Faults f;
  int block = 0, pos = 0, status = 0;
  DBSBLK(1, unit, index, block, pos, status);
  if (status != 0) return 0;  // the step itself cannot be read: the start-step reader says so
  std::int64_t end = 0;       // the last record of the start step's data
  end = std::max(end, lastRecord(DINDEX.entry(pos, 11), DINDEX.entry(pos, 3), 64));
  end = std::max(end, lastRecord(DINDEX.entry(pos, 12), DINDEX.entry(pos, 4), 128));
  end = std::max(end, lastRecord(DINDEX.entry(pos, 13), DINDEX.entry(pos, 5), 64));
  end = std::max<std::int64_t>(end, DINDEX.entry(pos, 10));
  const std::int64_t next = HEAD.nextFree();
  if (next <= end || next > fileRecords + 1)
    f.add("the next free record " + num(next) + " of the database header must lie in " +
          range(end + 1, fileRecords + 1));
  return f.count();
}

int checkStepSizes(std::int64_t isize, std::int64_t rsize, std::int64_t hsize) {
  Faults f;
  if (isize <= 0 || rsize <= 0) f.add("the start step holds no data");
  if (isize > ARSZ.words(2) || rsize > ARSZ.words(1)) {
    writeFmt(IOUT, "(' PROGRAM STOPPED!')");
    if (isize > ARSZ.words(2)) {
      writeFmt(IOUT, "(' THE REQUIRED SIZE FOR INTEGER ARRAY :',I10)", {isize});
      writeFmt(IOUT, "(' THE ALLOCATED ARRAY SIZE            :',I10)", {ARSZ.words(2)});
    }
    if (rsize > ARSZ.words(1)) {
      writeFmt(IOUT, "(' THE REQUIRED SIZE FOR REAL ARRAY :',I10)", {rsize});
      writeFmt(IOUT, "(' THE ALLOCATED ARRAY SIZE         :',I10)", {ARSZ.words(1)});
    }
    writeFmt(IOUT, "(' PLEASE RE-DECLARE THE DIMENSION SIZE')");
    f.add("the start step is larger than the array-size limits (record DIMSIZ of KALTRO.PAR)");
  }
  if (hsize < 0 || hsize > ARSZ.words(1)) f.add("the step header holds " + num(hsize) + " values");
  return f.count();
}

int checkStartStep(View<double> RWORK, View<std::int32_t> IWORK) {
  Faults f;
  checkDirectory(RWORK, IWORK, f);
  Counts c;
  if (f.count() > 0 || !checkCounts(c, f)) return f.count();
  checkRoom(RWORK, IWORK, c, f);
  checkScratchLayout(c, f);
  if (f.count() > 0) return f.count();
  checkObjects(intItemIn(IWORK, item::OBJTBL), intItemIn(IWORK, item::TABDIR),
               realItemIn(RWORK, item::TABDAT), c, f);
  checkNodeCodes(intItemIn(IWORK, item::NODCOD), c, f);
  checkElements(intItemIn(IWORK, item::ELMCON), intItemIn(IWORK, item::ELMMAT), c, f);
  checkBoundaries(realItemIn(RWORK, item::BNDRY), intItemIn(IWORK, item::BNDNOD),
                  intItemIn(IWORK, item::BNDELM), realItemIn(RWORK, item::CRVENT), c, f);
  checkNodeTables(intItemIn(IWORK, item::NODTBL), intItemIn(IWORK, item::TABDIR),
                  realItemIn(RWORK, item::TABDAT), c, f);
  return f.count();
}

int checkStepHeader(View<double> HWORK) {
  Faults f;
  const std::int64_t objects = RSCE.NUMOBJ();
  const std::int64_t held = std::min<std::int64_t>(HEAD.words(1), HWORK.extent());
  const double written = held >= 1 ? HWORK(1) : 0.0;
  const std::int64_t nf = HEAD.NFIX > 0 ? HEAD.NFIX : 34, np = HEAD.NPOBJ > 0 ? HEAD.NPOBJ : 100;
  if (written != static_cast<double>(objects))
    f.add("the step header is written for " + valueText(written) + " objects, the model has " +
          num(objects));
  else if (nf + objects * np > held)
    f.add("the step header holds " + num(held) + " values, its fixed part and the rows of " +
          num(objects) + " objects take " + num(nf + objects * np));
  return f.count();
}

int checkModelValues() {
  Faults f;
  const std::int64_t N = RSCE.NUMNP(), B = RSCE.NUMBDY(), D = rowLength(item::URZ);
  auto finite = [&](View<double> v, std::int64_t n, const char* what) {
    for (std::int64_t i = 1; i <= std::min(n, v.extent()); ++i)
      if (!std::isfinite(v(i)))
        f.add(std::string(what) + ", value " + num(i) + ": " + valueText(v(i)));
  };
  constexpr int kRunctrWords = 50;
  finite(ritem(item::RUNCTR), kRunctrWords, "real run-control block");
  finite(ritem(item::MATREC), std::int64_t(RSCE.NMSZLS()) * words(rowLength(item::MATREC)),
         "material records");
  finite(ritem(item::OBJREC), std::int64_t(RSCE.NUMOBJ()) * words(rowLength(item::OBJREC)),
         "object records");
  finite(ritem(item::BNDRY), B * words(rowLength(item::BNDRY)), "die-control records");
  finite(ritem(item::RZ), 2 * N, "nodal coordinates");
  finite(ritem(item::URZ), N * D + (D + 1) * B, "nodal velocities");
  // The state a step goes on from (an optional item only over the values it holds).
  const std::int64_t E = RSCE.NUMEL();
  finite(ritem(item::NODBCV), 2 * N, "nodal boundary values");
  finite(ritem(item::NODTMP), std::min(N, itemValues(item::NODTMP)), "nodal temperatures");
  finite(ritem(item::ELMSTS), E * words(rowLength(item::ELMSTS)), "element stresses");
  for (const auto& [k, what] :
       {std::pair{item::EFSTRS, "effective stresses"},
        std::pair{item::EPSRAT, "effective strain rates"},
        std::pair{item::EFEPS, "effective strains"}, std::pair{item::RELDEN, "relative densities"}})
    finite(ritem(k), E * std::max<std::int64_t>(words(rowLength(k)), 1), what);
  finite(ritem(item::DAMAGE),
         std::min(E * words(rowLength(item::DAMAGE)), itemValues(item::DAMAGE)), "damage records");
  finite(objectHeaderRows(
             View<double>(WORK.HWORK, 1, std::min(WORK.nHWORK, std::int64_t(HEAD.words(1))))),
         std::int64_t(RSCE.NUMOBJ()) * (HEAD.NPOBJ > 0 ? HEAD.NPOBJ : 0),
         "object rows of the step header");
  // Coordinates beyond any model's size (a damaged value) overflow the element geometry.
  const View<double> RZ = ritem(item::RZ);
  for (std::int64_t i = 1; i <= std::min(2 * N, RZ.extent()); ++i)
    if (std::isfinite(RZ(i)) && std::fabs(RZ(i)) > kLargestCoordinate)
      f.add("nodal coordinates, value " + num(i) + ": " + valueText(RZ(i)) + " lies beyond " +
            valueText(kLargestCoordinate) + " in magnitude");

  const double tolvel = SOLCTL.TOLVEL(), tolfrc = SOLCTL.TOLFRC();
  if (std::isfinite(tolvel) && tolvel <= 0.0)
    f.add("the velocity tolerance is " + valueText(tolvel) + "; it must be positive");
  if (std::isfinite(tolfrc) && tolfrc < 0.0)
    f.add("the force tolerance is " + valueText(tolfrc) + "; it must not be negative");
  // A run whose steps are planned by time (no stroke per step, no time-step table, not the
  // time-step mode with its own increment) needs a positive time step, or no step ends.
  const double dt = STEP.DTMAX(), stroke = STEP.DSTRKS();
  if (std::isfinite(stroke) && stroke < 0.0)
    f.add("the stroke per step is " + valueText(stroke) + "; it must not be negative");
  if (stroke == 0.0 && STEP.IDTTAB == 0 && DBIS.IDTMOD() != 3 && std::isfinite(dt) && dt <= 0.0)
    f.add("the time step is " + valueText(dt) + "; a run planned by time needs a positive one");
  return f.count();
}

}  // namespace kal
