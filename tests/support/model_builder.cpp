/*
 * Builds small finite-element models in memory and writes them as databases of big-endian 512-byte
 * records. The setup functions fill a ModelSetup, several of them by adjusting what upsettingSetup
 * returns. buildModel turns the setup into numbered integer and real items and packs them behind
 * their directories into the two arrays of one step. modelDatabase wraps that step, and
 * writeDatabaseFile stores it through BeFile, which hands out records from a running counter.
 * Blocks that hold record numbers of other data are reserved early and written after that data. In
 * buildModel the defaults come first and the setup's own words and items are applied over them.
 */
#include "tests/support/model_builder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "fem2d/common/item_names.h"
#include "fem2d/common/object_record.h"
#include "fem2d/common/object_table.h"

namespace kal::test {

namespace {

// --- A minimal big-endian record file ---

class BeFile {
 public:
  // The next free record, counted from 1. Records 1 to 16 are fixed: the magic text, the header,
  // the index, and the first step-table block with its 13 records 4 to 16.
  std::int32_t next = 17;
  // Writes the high byte first by shifting, so the file is the same whatever the byte order of the
  // machine. Record 3, word 2 lands at byte 2 * 512 + 4 = 1028.
  void putInt(std::int64_t rec, std::int64_t word, std::int32_t v) {  // word 1-based in rec
    std::int64_t off = (rec - 1) * 512 + (word - 1) * 4;
    ensure(off + 4);
    std::uint32_t u = static_cast<std::uint32_t>(v);
    for (int b = 0; b < 4; ++b)
      bytes_[static_cast<std::size_t>(off + b)] = static_cast<unsigned char>(u >> (24 - 8 * b));
  }
  // Takes a 0-based byte offset, unlike putInt. The bits are copied into an integer so that they
  // can be shifted out from the highest byte down.
  void putRealAt(std::int64_t off, double v) {
    ensure(off + 8);
    std::uint64_t u;
    std::memcpy(&u, &v, 8);
    for (int b = 0; b < 8; ++b)
      bytes_[static_cast<std::size_t>(off + b)] = static_cast<unsigned char>(u >> (56 - 8 * b));
  }
  // The byte is 0-based within the record. The text fills exactly n bytes: a shorter one is padded
  // with blanks, a longer one is cut.
  void putText(std::int64_t rec, std::int64_t byte, const std::string& s, std::size_t n) {
    std::int64_t off = (rec - 1) * 512 + byte;
    ensure(off + static_cast<std::int64_t>(n));
    for (std::size_t i = 0; i < n; ++i)
      bytes_[static_cast<std::size_t>(off) + i] = i < s.size() ? s[i] : ' ';
  }
  // A block of integers at rec (whole records).
  void intsAt(std::int32_t rec, const std::vector<std::int32_t>& v) {
    // Writes at a given record and leaves the counter alone, which is what blocks reserved
    // beforehand need. The last record is filled up with zeros.
    for (std::size_t i = 0; i < v.size(); ++i) putInt(rec, static_cast<std::int64_t>(i) + 1, v[i]);
    ensure((rec - 1 + records(v.size(), 128)) * 512);
  }
  void realsAt(std::int32_t rec, const std::vector<double>& v) {
    for (std::size_t i = 0; i < v.size(); ++i)
      putRealAt((rec - 1) * 512LL + 8LL * static_cast<std::int64_t>(i), v[i]);
    ensure((rec - 1 + records(v.size(), 64)) * 512);
  }
  // Returns the first record of the block and moves the counter by whole records: 129 integers
  // take two. An empty list takes none, so the next block gets the same record number.
  std::int32_t appendInts(const std::vector<std::int32_t>& v) {
    std::int32_t r = next;
    intsAt(r, v);
    next += static_cast<std::int32_t>(records(v.size(), 128));
    return r;
  }
  std::int32_t appendReals(const std::vector<double>& v) {
    std::int32_t r = next;
    realsAt(r, v);
    next += static_cast<std::int32_t>(records(v.size(), 64));
    return r;
  }
  // Rounds up: 65 reals at 64 per record give (65 + 63) / 64 = 2, and no values give 0.
  static std::int64_t records(std::size_t n, int per) {
    return (static_cast<std::int64_t>(n) + per - 1) / per;
  }
  // Grows the buffer to whole records filled with zeros and never shrinks it, so blocks may be
  // written in any order: a size of 513 bytes gives 1024.
  void ensure(std::int64_t size) {
    std::int64_t whole = (size + 511) / 512 * 512;
    if (static_cast<std::int64_t>(bytes_.size()) < whole)
      bytes_.resize(static_cast<std::size_t>(whole), 0);
  }
  bool save(const std::string& path) const {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes_.data(), 1, bytes_.size(), f) == bytes_.size();
    // Closing can still fail when buffered bytes are flushed, so its result counts too. It stands
    // first in the expression so that the file is closed even after a short write.
    return std::fclose(f) == 0 && ok;
  }

 private:
  std::vector<unsigned char> bytes_;
};

// Compares bits rather than values: 0.0 and -0.0 must not merge into one run, and equal NaNs may.
template <class T>
bool same(const T& a, const T& b) {
  return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// Run-length encoding with a backward chain. A run of four or more equal values becomes value,
// count and link, where the link is the 1-based position of the previous run's link word, or 0 for
// the first run. Other values are copied. The length and the position of the last link close the
// list, so a reader can follow the runs from the end. For example 7 7 7 7 7 1 2 becomes 7 5 0 1 2
// 7 3.
template <class T>
std::vector<T> encode(const std::vector<T>& a) {
  std::vector<T> s;
  const std::size_t n = a.size();
  std::size_t lastLink = 0;
  // Fewer than four values cannot hold a run: 5 5 gives 5 5 2 0, and an empty list gives 0 0.
  if (n < 4) {
    s = a;
  } else {
    std::size_t i = 0;
    while (i < n) {
      std::size_t j = i;
      while (j < n && same(a[j], a[i])) ++j;
      std::size_t c = j - i;
      // A run takes three words in encoded form, so four is the shortest length that saves space.
      if (c >= 4) {
        s.push_back(a[i]);
        s.push_back(static_cast<T>(c));
        s.push_back(static_cast<T>(lastLink));
        // The size just after the push is the 1-based position of the link word that was pushed.
        lastLink = s.size();
      } else {
        for (std::size_t k = 0; k < c; ++k) s.push_back(a[i]);
      }
      i = j;
    }
  }
  s.push_back(static_cast<T>(n));
  s.push_back(static_cast<T>(lastLink));
  return s;
}

}  // namespace

std::vector<std::int32_t> encodeInts(const std::vector<std::int32_t>& a) { return encode(a); }
std::vector<double> encodeReals(const std::vector<double>& a) { return encode(a); }

// Table blocks are reserved first, then the data of each step is appended and its record numbers
// are noted in memory, and the tables, the index and the header go out last. Appending moves
// f.next, so any reservation has to come before the data that follows it.
bool writeDatabaseFile(const std::string& path, const DatabaseImage& db) {
  BeFile f;
  f.putText(1, 0, db.magic, 20);
  f.ensure(512 * 16);
  const int nstep = static_cast<int>(db.steps.size());
  // Step-table blocks: block b at the index's word b (only index block 1 is built:
  // up to 16,256 steps). Block 1 at records 4-16; further blocks appended.
  const int nblk = (nstep + 127) / 128;
  std::vector<std::int32_t> index(128, 0);
  std::vector<std::vector<std::int32_t>> blocks(static_cast<std::size_t>(std::max(nblk, 1)),
                                                std::vector<std::int32_t>(1664, 0));
  index[0] = 4;
  // Each further block takes 13 records for 128 entries of 13 words. With 130 steps the second
  // block gets records 17 to 29, and step data starts at record 30.
  for (int b = 2; b <= nblk; ++b) {
    index[static_cast<std::size_t>(b - 1)] = f.next;
    f.next += 13;
  }
  for (int i = 0; i < nstep; ++i) {
    const StepImage& s = db.steps[static_cast<std::size_t>(i)];
    std::vector<std::int32_t>& blk = blocks[static_cast<std::size_t>(i / 128)];
    // With 0-based i, step 129 is entry 1 of the second block and begins at word 13 of it.
    std::int32_t* e = &blk[static_cast<std::size_t>(13 * (i % 128))];
    // Works on a copy, because the array sizes are entered here and the caller's image is to stay
    // as it is. The places of the sizes depend on dim, and a header too short for them is stored
    // as given.
    std::vector<double> header = s.header;
    if (s.dim == 2 && header.size() >= 9) {
      header[6] = static_cast<double>(s.iwork.size());
      header[7] = static_cast<double>(s.rwork.size());
      header[8] = 2.0;
      if (s.sizesFromSettings) header[6] = header[7] = 0.0;
    } else if (s.dim == 3 && header.size() >= 8) {
      header[5] = 2.0;
      header[6] = static_cast<double>(s.iwork.size());
      header[7] = static_cast<double>(s.rwork.size());
    }
    e[0] = s.meshNo;
    e[1] = s.stepNo;
    e[2] = static_cast<std::int32_t>(header.size());
    e[5] = s.simNo;
    e[6] = s.simMode;
    e[7] = s.dim;
    e[8] = s.ver;
    e[10] = f.appendReals(header);
    // Three ways of storing the arrays: item by item with a directory, encoded as a whole, or
    // plain. The steps of buildModel have dim 2 and ver 11000 and so are encoded as a whole.
    const bool items = s.dim == 3 && s.ver >= 6000;
    const bool encoded = s.dim == 2 ? s.ver >= 3110 : (s.ver >= 1000 && s.ver < 6000);
    if (items) {
      // Stores the listed items one by one and returns the record of their directory. The
      // directory's records are reserved before the values and filled afterwards, once the record
      // of each item is known. Each pair in the list is a 1-based start and a length within
      // values.
      auto writeItems = [&](const std::vector<std::pair<int, int>>& list, int dirWords,
                            auto values) -> std::int32_t {
        std::vector<std::int32_t> dir(static_cast<std::size_t>(dirWords), 0);
        dir[0] = static_cast<std::int32_t>(list.size());
        int largest = 0;
        std::int32_t dirRec = f.next;
        f.next += static_cast<std::int32_t>(BeFile::records(dir.size(), 128));
        for (std::size_t k = 0; k < list.size(); ++k) {
          auto [start, len] = list[k];
          largest = std::max(largest, len);
          // Two leading words hold the item count and the largest length; four words per item
          // follow, the first item at index 2 and the second at 6. 234 words therefore have room
          // for 58 items and 506 for 126.
          std::size_t w = 4 * (k + 1) - 2;
          dir[w] = len;
          dir[w + 1] = start;
          // An empty item is given an encoded length of 0 and no data, although encode would
          // return two closing words for it.
          if (len == 0) {
            dir[w + 2] = 0;
            dir[w + 3] = f.next;
            continue;
          }
          auto part =
              decltype(values)(values.begin() + (start - 1), values.begin() + (start - 1 + len));
          auto enc = encode(part);
          dir[w + 2] = static_cast<std::int32_t>(enc.size());
          // The element type is known at compile time, so the right append is picked for integers
          // and for reals in the one lambda.
          if constexpr (std::is_same_v<decltype(part), std::vector<double>>) {
            dir[w + 3] = f.appendReals(enc);
          } else {
            dir[w + 3] = f.appendInts(enc);
          }
        }
        dir[1] = largest;
        f.intsAt(dirRec, dir);
        return dirRec;
      };
      e[11] = writeItems(s.intItems, 234, s.iwork);
      // In this form the entry holds the size of the directory, not that of the data; the other
      // two forms store the number of words written.
      e[3] = 234;
      e[12] = writeItems(s.realItems, 506, s.rwork);
      e[4] = 506;
    } else if (encoded) {
      auto ei = encodeInts(s.iwork);
      auto er = encodeReals(s.rwork);
      e[11] = f.appendInts(ei);
      e[3] = static_cast<std::int32_t>(ei.size());
      e[12] = f.appendReals(er);
      e[4] = static_cast<std::int32_t>(er.size());
    } else {
      e[11] = f.appendInts(s.iwork);
      e[3] = static_cast<std::int32_t>(s.iwork.size());
      e[12] = f.appendReals(s.rwork);
      e[4] = static_cast<std::int32_t>(s.rwork.size());
    }
    // The dynamic arrays are written once, with the last step, and hang on its table entry through
    // word 10.
    if (i == nstep - 1 && s.ver >= 11000 && !db.dynamic.empty()) {
      std::vector<std::int32_t> ctl(20, 0), itab(500, 0), rtab(2000, 0);
      int ni = 0, nr = 0, mi = 0, mr = 0;
      for (const DynArray& d : db.dynamic) {
        if (d.real) {
          mr = std::max(mr, static_cast<int>(d.rvalues.size()));
          ++nr;
        } else {
          mi = std::max(mi, static_cast<int>(d.ivalues.size()));
          ++ni;
        }
      }
      ctl[0] = ni;
      ctl[1] = mi;
      ctl[3] = 500;
      ctl[10] = nr;
      ctl[11] = mr;
      ctl[13] = 2000;
      // The control record and the two tables are reserved ahead of the array data: 500 words take
      // 4 records and 2000 words take 16. A table without arrays is neither reserved nor written.
      std::int32_t r0 = f.next;
      f.next += 1;
      if (ni > 0) {
        ctl[2] = f.next;
        f.next += 4;
      }
      if (nr > 0) {
        ctl[12] = f.next;
        f.next += 16;
      }
      // Integer and real arrays are counted apart, since each kind has its own table with ten
      // words per array. That gives room for 50 integer arrays and 200 real ones.
      int ki = 0, kr = 0;
      for (const DynArray& d : db.dynamic) {
        std::vector<std::int32_t>& tab = d.real ? rtab : itab;
        int k = d.real ? kr++ : ki++;
        std::size_t base = static_cast<std::size_t>(10 * k);
        std::size_t len = d.real ? d.rvalues.size() : d.ivalues.size();
        tab[base] = static_cast<std::int32_t>(len);
        for (int a = 0; a < 4; ++a) tab[base + 4 + static_cast<std::size_t>(a)] = d.attr[a];
        // An empty array keeps its row with length 0 and its attributes, but gets no encoded
        // length and no record.
        if (len == 0) continue;
        if (d.real) {
          auto enc = encodeReals(d.rvalues);
          tab[base + 2] = static_cast<std::int32_t>(enc.size());
          tab[base + 3] = f.appendReals(enc);
        } else {
          auto enc = encodeInts(d.ivalues);
          tab[base + 2] = static_cast<std::int32_t>(enc.size());
          tab[base + 3] = f.appendInts(enc);
        }
      }
      f.intsAt(r0, ctl);
      if (ni > 0) f.intsAt(ctl[2], itab);
      if (nr > 0) f.intsAt(ctl[12], rtab);
      e[9] = r0;
    }
    // Only the sizes are cleared, after the data has been written, so the record numbers in the
    // entry still point at it.
    if (s.superseded) {
      e[3] = 0;
      e[4] = 0;
    }
  }
  // The entries are complete only now. The index comes after them and goes into record 3.
  for (int b = 1; b <= std::max(nblk, 1); ++b)
    f.intsAt(b == 1 ? 4 : index[static_cast<std::size_t>(b - 1)],
             blocks[static_cast<std::size_t>(b - 1)]);
  f.intsAt(3, index);
  // Header: texts, then words 29-34.
  f.putText(2, 0, db.title, 80);
  // The five texts fill bytes 0 to 111, which are words 1 to 28, so the integers can begin at word
  // 29.
  f.putText(2, 80, db.version, 8);
  f.putText(2, 88, db.text2, 8);
  f.putText(2, 96, db.date, 8);
  f.putText(2, 104, db.text4, 8);
  // A negative start index stands for the last step.
  f.putInt(2, 29, db.startIndex < 0 ? nstep : db.startIndex);
  f.putInt(2, 30, db.byteOrder);
  f.putInt(2, 31, nstep);
  // Has to follow the last append, because it records the counter as it stands at the end.
  f.putInt(2, 32, f.next);
  return f.save(path);
}

// --- The forging model ---

namespace {

// Material words of the electromagnetic properties (a kind word before each value; kind 0
// a constant).
constexpr int kMatResistivity = 53, kMatPermeability = 102, kMatPermittivity = 104;
// Real run-control words of the vacuum permeability and permittivity.
constexpr int kRunMu0 = 41, kRunEps0 = 42;
constexpr int kRunHeatingKind = 44;  // integer run-control word of the heating kind
constexpr int kRunMaterials = 30;    // integer run-control word of the material count
constexpr int kObjRecWords = 100;

// Holds references to the item lists inside buildModel, indexed by item number, so it is valid
// only during that call.
struct ModelItems {
  std::vector<std::vector<std::int32_t>>& ii;
  std::vector<std::vector<double>>& ri;
  std::vector<int>& rrow;
  int N, E;
};

// The induction words of the model: heating kind, material, coils, vacuum constants and
// the items of the field.
void addInduction(const ModelSetup& sp, const ModelItems& m) {
  const ModelSetup::Induction& d = sp.induction;
  m.ii[item::RUNCTI][kRunHeatingKind - 1] = d.heatingKind;
  std::vector<double>& mat = m.ri[item::MATREC];
  mat[kMatResistivity - 1] = d.resistivity;
  mat[kMatPermeability - 1] = d.permeability;
  mat[kMatPermittivity - 1] = d.permittivity;
  if (d.secondBlockResistivity > 0.0 && sp.second.nx2 > 0 && sp.second.ny2 > 0) {
    // The second material is a copy of the first, induction words included, with a resistivity of
    // its own. With 170 words per material that value lands at index 170 + 53 - 1 = 222. Elements
    // after the first nx * ny belong to the second block and are switched to material 2.
    const std::size_t words = mat.size();
    mat.resize(2 * words);
    std::copy_n(mat.begin(), words, mat.begin() + std::ptrdiff_t(words));
    mat[words + kMatResistivity - 1] = d.secondBlockResistivity;
    std::vector<std::int32_t>& elmmat = m.ii[item::ELMMAT];
    std::fill(elmmat.begin() + sp.nx * sp.ny, elmmat.end(), 2);
    m.ii[item::RUNCTI][kRunMaterials - 1] = 2;
  }
  m.ri[item::RUNCTR][kRunMu0 - 1] = d.mu0;
  m.ri[item::RUNCTR][kRunEps0 - 1] = d.eps0;
  for (const ModelSetup::InductionCoil& c : d.coils) {
    // Each object has a row of 100 words: object 2 starts at index 100. Object numbers count the
    // blocks first and then the dies.
    double* w = &m.ri[item::OBJREC][static_cast<std::size_t>(kObjRecWords * (c.object - 1))];
    w[orec::frequency - 1] = c.frequency;
    w[orec::coilSourceKind - 1] = c.sourceKind;
    w[orec::heatingSource - 1] = c.source;
  }
  // The field's items, unless the model gives its own.
  const struct {
    item::RealItem k;
    int row, count;
  } fields[] = {{item::NODPOT, 1, m.N}, {item::ZELELM, 2, m.E}, {item::ZMAG, 2, m.E}};
  for (const auto& f : fields) {
    // An item given by the model is left untouched, and its row length is then taken from
    // realRowLengths.
    if (sp.realItems.count(f.k) > 0) continue;
    m.ri[f.k].assign(static_cast<std::size_t>(f.row * f.count), 0.0);
    m.rrow[f.k] = f.row;
  }
}

}  // namespace

// Numbers nodes, elements, boundaries and objects, fills the items with defaults and then with the
// setup's values, and packs them at the end. Item sizes follow from the mesh and the die count
// worked out at the top, so overriding a count word later does not resize anything.
BuiltModel buildModel(const ModelSetup& sp) {
  BuiltModel m;
  const int nx = sp.nx, ny = sp.ny;
  const int nx2 = sp.second.nx2, ny2 = sp.second.ny2;
  // The second block exists only when both of its element counts are positive.
  const int nBlocks = nx2 > 0 && ny2 > 0 ? 2 : 1;
  // A block of 4 by 2 elements has 5 * 3 = 15 nodes and 8 elements; a second block like it brings
  // the totals to 30 and 16.
  const int N1 = (nx + 1) * (ny + 1), E1 = nx * ny;
  const int N = N1 + (nBlocks == 2 ? (nx2 + 1) * (ny2 + 1) : 0);
  const int E = E1 + (nBlocks == 2 ? nx2 * ny2 : 0);
  const int D = sp.geometry == 3 ? 3 : 2;  // a circumferential velocity in geometry 3
  // The dies: the given curves, or the top and the bottom die of one line each.
  std::vector<DieCurve> dieCurves = sp.curves;
  if (dieCurves.empty())
    for (const DieLine* l : {&sp.top, &sp.bottom})
      dieCurves.push_back(
          {{{l->x1, l->y1, l->x2, l->y2}}, {}, l->speed, l->dirX, l->dirY, l->turn});
  // Applied after the curves are chosen, so withDies set to false also drops curves given by the
  // setup.
  if (!sp.withDies) dieCurves.clear();
  const int nd = static_cast<int>(dieCurves.size());
  // Blocks come first in both numberings and dies after them. With one block the default top die
  // is boundary 2 and the bottom die 3; with two blocks they are 3 and 4.
  const int B = nBlocks + nd;     // boundary records: the block outlines and the dies
  const int NOBJ = nBlocks + nd;  // objects: the blocks and the dies
  m.numnp = N;
  m.numel = E;
  // Nodes are numbered from 1 along the rows, bottom row first: with nx = 4, node(0, 1) is 6. The
  // coordinates below are pushed in the same order.
  auto node = [&](int i, int j) { return j * (nx + 1) + i + 1; };

  // Boundary node list of the block: counter-clockwise, closed (first node repeated).
  std::vector<std::int32_t> bnd, bndElm;
  // bndElm runs parallel to bnd and names the element behind the edge that starts at each node.
  // For 2 by 2 elements the nodes are 1 2 3 6 9 8 7 4 1 and the elements 1 2 2 4 4 3 3 1 1.
  for (int i = 0; i < nx; ++i) bnd.push_back(node(i, 0)), bndElm.push_back(i + 1);
  for (int j = 0; j < ny; ++j) bnd.push_back(node(nx, j)), bndElm.push_back(j * nx + nx);
  for (int i = nx; i > 0; --i) bnd.push_back(node(i, ny)), bndElm.push_back((ny - 1) * nx + i);
  for (int j = ny; j > 0; --j) bnd.push_back(node(0, j)), bndElm.push_back((j - 1) * nx + 1);
  bnd.push_back(bnd.front());
  bndElm.push_back(bndElm.front());
  const int nb1 = static_cast<int>(bnd.size());
  // The second block has nodes of its own numbered after N1, so two blocks that touch share
  // positions but no nodes.
  auto node2 = [&](int i, int j) { return N1 + j * (nx2 + 1) + i + 1; };
  if (nBlocks == 2) {
    // The second outline has to close on its own first node, not on the first node of the whole
    // list.
    const std::size_t start = bnd.size();
    for (int i = 0; i < nx2; ++i) bnd.push_back(node2(i, 0)), bndElm.push_back(E1 + i + 1);
    for (int j = 0; j < ny2; ++j)
      bnd.push_back(node2(nx2, j)), bndElm.push_back(E1 + j * nx2 + nx2);
    for (int i = nx2; i > 0; --i)
      bnd.push_back(node2(i, ny2)), bndElm.push_back(E1 + (ny2 - 1) * nx2 + i);
    for (int j = ny2; j > 0; --j)
      bnd.push_back(node2(0, j)), bndElm.push_back(E1 + (j - 1) * nx2 + 1);
    bnd.push_back(bnd[start]);
    bndElm.push_back(bndElm[start]);
  }
  const int nb = static_cast<int>(bnd.size());

  // Items are numbered from 1, so entry 0 stays unused. A row length is 1 unless it is set below.
  std::vector<std::vector<std::int32_t>> ii(kBuilderIntItems + 1);
  std::vector<std::vector<double>> ri(kBuilderRealItems + 1);
  std::vector<int> irow(kBuilderIntItems + 1, 1), rrow(kBuilderRealItems + 1, 1);
  // Features switched on by a positive row length stay off in builder models: die wear
  // results (item 28), grain sizes (47) and the temperature-window accumulators (63, 64).
  for (int k : {28, 47, 63, 64}) rrow[static_cast<std::size_t>(k)] = 0;

  ii[item::TABDIR] = {1, 0};  // table directory: no tables, closing entry at position 1
  ii[item::OBJTBL].assign(20 * NOBJ, 0);
  auto obj = [&](int o, ObjWord w) -> std::int32_t& {
    return objWord(View<std::int32_t>(ii[item::OBJTBL].data(), 1,
                                      static_cast<std::int64_t>(ii[item::OBJTBL].size())),
                   o, w);
  };
  obj(1, kObjState) = 1, obj(1, kObjType) = sp.objectType, obj(1, kObjFirstNode) = 1,
         obj(1, kObjLastNode) = N1, obj(1, kObjFirstElem) = 1, obj(1, kObjLastElem) = E1,
         obj(1, kObjFirstBdy) = 1, obj(1, kObjLastBdy) = 1;
  // The second block is plastic whatever objectType says; that setting applies to the first block.
  if (nBlocks == 2)
    obj(2, kObjState) = 1, obj(2, kObjType) = kPlastic, obj(2, kObjFirstNode) = N1 + 1,
           obj(2, kObjLastNode) = N, obj(2, kObjFirstElem) = E1 + 1, obj(2, kObjLastElem) = E,
           obj(2, kObjFirstBdy) = 2, obj(2, kObjLastBdy) = 2;
  for (int o = nBlocks + 1; o <= NOBJ; ++o)
    obj(o, kObjType) = kRigid, obj(o, kObjFirstBdy) = o, obj(o, kObjLastBdy) = o,
           obj(o, kObjState) = sp.dieObjectState;
  for (int o = 1; o <= nBlocks && sp.thermalBlocks; ++o) obj(o, kObjThermal) = 1;
  irow[item::OBJTBL] = kObjRowLength;
  ii[item::BNDNOD] = bnd;
  ii[item::BNDELM] = bndElm;
  // Corner nodes run counter-clockwise from the lower left: with nx = 2 the first element has
  // nodes 1 2 5 4.
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) {
      ii[item::ELMCON].push_back(node(i, j));
      ii[item::ELMCON].push_back(node(i + 1, j));
      ii[item::ELMCON].push_back(node(i + 1, j + 1));
      ii[item::ELMCON].push_back(node(i, j + 1));
    }
  for (int j = 0; j < ny2 && nBlocks == 2; ++j)
    for (int i = 0; i < nx2; ++i)
      for (int c : {node2(i, j), node2(i + 1, j), node2(i + 1, j + 1), node2(i, j + 1)})
        ii[item::ELMCON].push_back(c);
  irow[item::ELMCON] = 4;
  ii[item::ELMMAT].assign(static_cast<std::size_t>(E), 1);
  // Run-control integer block.
  std::vector<std::int32_t>& rc = ii[item::RUNCTI];
  rc.assign(100, 0);
  auto ci = [&](int w) -> std::int32_t& { return rc[static_cast<std::size_t>(w - 1)]; };
  ci(1) = 1, ci(2) = 1, ci(3) = sp.geometry, ci(4) = sp.meshNo, ci(5) = sp.stepNo,
  ci(6) = sp.stepNo;
  // Word 10 names the primary die (its boundary row), none in a model without dies.
  ci(7) = sp.stepsToRun, ci(8) = sp.keepInterval, ci(9) = 1, ci(10) = nd > 0 ? 2 : 0;
  ci(16) = 1, ci(17) = sp.iterationMethod, ci(18) = sp.maxIterations, ci(22) = 1, ci(26) = 1;
  // These counts have to match the items: N + B adds one reference node per boundary, and nb
  // counts outline entries with the repeated closing nodes.
  ci(27) = N, ci(28) = E, ci(29) = N + B, ci(30) = 1, ci(31) = NOBJ, ci(32) = B, ci(33) = 4 * nb;
  ci(50) = 2, ci(57) = 1;
  // Overrides come after the defaults, so they win.
  for (auto [w, v] : sp.runcti) ci(w) = v;
  // D words per node are followed by D + 1 per boundary: 15 nodes, three boundaries and D = 2 give
  // 30 + 9 = 39. neq below uses the same formula.
  ii[item::NODCOD].assign(static_cast<std::size_t>(N * D + (D + 1) * B), 0);
  irow[item::NODCOD] = D;
  ii[item::NODTBL].assign(static_cast<std::size_t>(N * D), 0);
  for (const NodeVelocity& v : sp.velocities) {
    // With D = 2, node 6 and direction 2 give slot 2 * 5 + 2 - 1 = 11. If a node and direction are
    // listed twice, the later entry wins.
    const std::size_t slot = static_cast<std::size_t>(D * (v.node - 1) + v.dof - 1);
    ii[item::NODCOD][slot] = v.code;
    ii[item::NODTBL][slot] = v.table;
  }
  ii[item::NODHCD].assign(static_cast<std::size_t>(3 * N), 0);
  ii[item::NODTTB].assign(static_cast<std::size_t>(N), 0);
  {
    std::string text = sp.title;
    // Padding or cutting to 800 characters makes the copy fill the 200 words exactly.
    text.resize(800, ' ');
    ii[item::RUNTXT].assign(200, 0);
    std::memcpy(ii[item::RUNTXT].data(), text.data(), 800);
  }
  for (int k = 15; k <= 22; ++k)
    ii[static_cast<std::size_t>(k)].assign(static_cast<std::size_t>(nb), 0);
  // Step scratch items 63-69: stored with their sizes (the run lays them out again).
  const int neq = N * D + (D + 1) * B;
  ii[item::NODORD].assign(static_cast<std::size_t>(N + B),
                          0);  // node order, reference nodes included
  ii[item::EQNNUM].assign(static_cast<std::size_t>(neq), 0);
  ii[item::SKYDIA].assign(static_cast<std::size_t>(neq + 1), 0);
  ii[item::NODCTN].assign(static_cast<std::size_t>(N), 0);
  ii[item::NODBDY].assign(static_cast<std::size_t>(N), 0);
  ii[item::NODSMK].assign(static_cast<std::size_t>(N), 0);
  // Replaces whole items with their length as given, so this has to follow the defaults above.
  for (auto& [k, v] : sp.intItems) ii[static_cast<std::size_t>(k)] = v;

  // Real items.
  ri[item::TABDAT] = {0.0};
  const int matWords = 170;
  ri[item::MATREC].assign(matWords, 0.0);
  ri[item::MATREC][10] = 0.9;
  ri[item::MATREC][11] = sp.flowModel;
  // The coefficients begin at word 13, directly after the flow model in word 12, so four of them
  // take words 13 to 16.
  for (std::size_t k = 0; k < sp.flowCoefficients.size(); ++k)
    ri[item::MATREC][12 + k] = sp.flowCoefficients[k];
  ri[item::MATREC][32] = sp.youngs;
  ri[item::MATREC][34] = sp.poisson;  // word 35 (word 34 is the table of the modulus)
  ri[item::MATREC][49] = sp.acceleration;
  ri[item::MATREC][81] = sp.density;
  rrow[item::MATREC] = matWords;
  ri[item::TRNREC].assign(20, 0.0);
  rrow[item::TRNREC] = 20;
  std::vector<double>& rr = ri[item::RUNCTR];
  rr.assign(100, 0.0);
  auto cr = [&](int w) -> double& { return rr[static_cast<std::size_t>(w - 1)]; };
  cr(3) = sp.timePerStep, cr(6) = sp.dieStep, cr(8) = sp.velocityTolerance,
  cr(9) = sp.forceTolerance, cr(11) = sp.interfacePenalty, cr(13) = 0.01, cr(14) = 0.002,
  cr(15) = 1.0, cr(22) = 1.0e30, cr(27) = 0.0;
  // As with the integer words, the setup's values overwrite the defaults.
  for (auto [w, v] : sp.runctr) cr(w) = v;
  ri[item::TMRSTA].assign(34, 0.0);
  const int objWords = 100;
  ri[item::OBJREC].assign(static_cast<std::size_t>(objWords * NOBJ), 0.0);
  // An object beyond the end of the temperature list takes the common temperature.
  for (int o = 0; o < NOBJ; ++o)
    ri[item::OBJREC][static_cast<std::size_t>(objWords * o)] =
        static_cast<std::size_t>(o) < sp.objectTemperatures.size()
            ? sp.objectTemperatures[static_cast<std::size_t>(o)]
            : sp.temperature;
  for (int o = 0; o < nBlocks; ++o) {
    ri[item::OBJREC][static_cast<std::size_t>(objWords * o + 2)] =
        sp.limitingRate;  // limiting strain rate
    ri[item::OBJREC][static_cast<std::size_t>(objWords * o + 3)] =
        sp.volumetricPenalty;  // volumetric penalty
  }
  // The key is an object and a word, both counted from 1. Applied after the block values, so the
  // rate and penalty words can be overridden too.
  for (const auto& [ow, v] : sp.objectWords)
    ri[item::OBJREC][static_cast<std::size_t>(objWords * (ow.first - 1) + ow.second - 1)] = v;
  rrow[item::OBJREC] = objWords;
  const int bWords = 80;
  ri[item::BNDRY].assign(static_cast<std::size_t>(bWords * B), 0.0);
  auto bd = [&](int r, int w) -> double& {
    return ri[item::BNDRY][static_cast<std::size_t>(bWords * (r - 1) + w - 1)];
  };
  // A block's record gives the length of its outline and its first position in the node list. If
  // each block has 2 by 2 elements, the outlines have 9 entries and the second starts at 10.
  bd(1, 1) = 3, bd(1, 3) = nb1, bd(1, 4) = 1;
  if (nBlocks == 2) bd(2, 1) = 3, bd(2, 3) = nb - nb1, bd(2, 4) = nb1 + 1;
  // Rotation control of the reference nodes: held (no rotation unknown).
  for (int r = 1; r <= B; ++r) bd(r, 31) = 1.0;
  for (int d = 0; d < nd; ++d) {
    const int r = nBlocks + 1 + d;
    const DieCurve& c = dieCurves[static_cast<std::size_t>(d)];
    bd(r, 1) = 1, bd(r, 5) = static_cast<double>(c.lines.size() + c.arcs.size());
    // The curve's position is taken before its entries are inserted. An entry has six words, so
    // after a first die with one line the next die's curve starts at 7.
    bd(r, 6) = static_cast<double>(ri[item::CRVENT].size() + 1), bd(r, 8) = 1;
    bd(r, 10) = c.speed, bd(r, 11) = c.dirX, bd(r, 12) = c.dirY, bd(r, 45) = c.turn;
    // A die's lines are stored before its arcs, in the order given, whichever way they join. The
    // first word tells a line (1) from an arc (2).
    for (const auto& l : c.lines)
      ri[item::CRVENT].insert(ri[item::CRVENT].end(), {1.0, l[0], l[1], l[2], l[3], 0.0});
    for (const auto& a : c.arcs)
      ri[item::CRVENT].insert(ri[item::CRVENT].end(), {2.0, a[0], a[1], a[2], a[3], a[4]});
  }
  // The first key is a boundary number, not a die number, so records of blocks can be changed here
  // as well; coilBilletSetup does so.
  for (const auto& [rw, v] : sp.dieWords) bd(rw.first, rw.second) = v;
  rrow[item::BNDRY] = bWords;
  const int pWords = 40;
  ri[item::IFPAIR].assign(static_cast<std::size_t>(pWords * B * B), 0.0);
  // Without given pairs, block 1 becomes the slave of each die, with flag 1.
  std::vector<ContactPair> pairs = sp.contactPairs;
  if (pairs.empty())
    for (int d = nBlocks + 1; d <= B; ++d) pairs.push_back({1, d, 1.0});
  for (const ContactPair& c : pairs) {
    // The records form a B by B table in which the slave runs fastest: slave 1 and master 3 with B
    // = 3 start at 40 * 3 * 2 = 240.
    double* pr = &ri[item::IFPAIR][static_cast<std::size_t>(pWords * (c.slave - 1) +
                                                            pWords * B * (c.master - 1))];
    pr[0] = c.flag, pr[2] = sp.frictionType, pr[6] = c.heat;
    // A negative friction in a pair stands for the setup's common value.
    pr[3] = c.friction >= 0.0 ? c.friction : sp.friction;
    pr[8] = c.heatCode;
    pr[31] = c.wearModel, pr[32] = c.wearTable;
    // These words are written into every pair of the list, over its own values.
    for (auto [w, v] : sp.pairWords) pr[w - 1] = v;
  }
  rrow[item::IFPAIR] = pWords;
  rrow[item::CRVENT] = 6;
  for (int j = 0; j <= ny; ++j)
    for (int i = 0; i <= nx; ++i) {
      ri[item::RZ].push_back(sp.width * i / nx);
      ri[item::RZ].push_back(sp.height * j / ny);
    }
  for (int j = 0; j <= ny2 && nBlocks == 2; ++j)
    for (int i = 0; i <= nx2; ++i) {
      ri[item::RZ].push_back(sp.second.x0 + sp.second.width * i / nx2);
      ri[item::RZ].push_back(sp.second.y0 + sp.second.height * j / ny2);
    }
  rrow[item::RZ] = 2;
  ri[item::NODBCV].assign(static_cast<std::size_t>(2 * N), 0.0);
  rrow[item::NODBCV] = 2;
  ri[item::URZ].assign(static_cast<std::size_t>(neq), 0.0);
  for (const NodeVelocity& v : sp.velocities)
    ri[item::URZ][static_cast<std::size_t>(D * (v.node - 1) + v.dof - 1)] = v.value;
  rrow[item::URZ] = D;
  ri[item::NODPRF].assign(static_cast<std::size_t>(neq), 0.0);
  ri[item::NODFRC].assign(static_cast<std::size_t>(neq), 0.0);  // nodes, then the die section
  rrow[item::NODFRC] = D;
  rrow[item::NODBC2] =
      2;  // per node: shear and normal pressure of code-2 nodes (empty unless given)
  ri[item::NODTRC].assign(static_cast<std::size_t>(2 * N), 0.0);
  rrow[item::NODTRC] = 2;
  ri[item::NODANG].assign(static_cast<std::size_t>(N), 0.0);
  ri[item::NODTMP].assign(static_cast<std::size_t>(N), sp.temperature);
  ri[item::NODHBV].assign(static_cast<std::size_t>(3 * N), 0.0);
  ri[item::ELMROT].assign(static_cast<std::size_t>(E), 0.0);
  // Stress and strain-rate components per element: six with the circumferential velocity
  // (its two shear components), four otherwise.
  const int NC = D == 3 ? 6 : 4;
  ri[item::ELMSTS].assign(static_cast<std::size_t>(NC * E), 0.0);
  rrow[item::ELMSTS] = NC;
  ri[item::ELMSRC].assign(static_cast<std::size_t>(NC * E), 0.0);
  rrow[item::ELMSRC] = NC;
  // Element result record: the block of run-control word 57 (always on) of NC components.
  ri[item::ELMRES].assign(static_cast<std::size_t>(NC * E), 0.0);
  rrow[item::ELMRES] = NC;
  for (int k = 33; k <= 34; ++k)
    ri[static_cast<std::size_t>(k)].assign(static_cast<std::size_t>(E), 0.0);
  ri[item::EFEPS].assign(static_cast<std::size_t>(E), 0.0);
  ri[item::RELDEN].assign(static_cast<std::size_t>(E), 1.0);
  ri[item::NODHGN].assign(static_cast<std::size_t>(N), 0.0);
  ri[item::DAMAGE].assign(static_cast<std::size_t>(E), 0.0);
  ri[item::NODDTM].assign(static_cast<std::size_t>(N), 0.0);
  // Replaces whole items before addInduction runs. The induction words therefore end up in a
  // material record given by the setup, and field items given here are kept. Row lengths follow
  // last and override any set before.
  for (auto& [k, v] : sp.realItems) ri[static_cast<std::size_t>(k)] = v;
  if (sp.induction.heatingKind > 0) addInduction(sp, {ii, ri, rrow, N, E});
  for (auto [k, n] : sp.realRowLengths) rrow[static_cast<std::size_t>(k)] = n;

  // Directory and layout: p, q, r, then the integer items, one after the other.
  const int p = 4;
  // The integer array begins with the positions of the integer directory, the real directory and
  // the first item. Each directory lists the start positions of all its items and then their row
  // lengths. realItemRanges in the database comparison finds the real directory through the second
  // word.
  const int q = p + 2 * kBuilderIntItems;
  const int r = q + 2 * kBuilderRealItems;
  std::vector<std::int32_t> iw(static_cast<std::size_t>(r - 1), 0);
  iw[0] = p, iw[1] = q, iw[2] = r;
  m.iptr.assign(140, 0);
  m.rptr.assign(280, 0);
  std::int32_t at = r;
  // Starts are 1-based and follow from the sizes before them. An empty item does not move the
  // position, so it has the same start as the item after it.
  for (int k = 1; k <= kBuilderIntItems; ++k) {
    m.iptr[static_cast<std::size_t>(k - 1)] = at;
    m.iptr[static_cast<std::size_t>(kBuilderIntItems + k - 1)] = irow[static_cast<std::size_t>(k)];
    iw.insert(iw.end(), ii[static_cast<std::size_t>(k)].begin(),
              ii[static_cast<std::size_t>(k)].end());
    at += static_cast<std::int32_t>(ii[static_cast<std::size_t>(k)].size());
  }
  std::vector<double> rw;
  at = 1;
  for (int k = 1; k <= kBuilderRealItems; ++k) {
    m.rptr[static_cast<std::size_t>(k - 1)] = at;
    m.rptr[static_cast<std::size_t>(kBuilderRealItems + k - 1)] = rrow[static_cast<std::size_t>(k)];
    rw.insert(rw.end(), ri[static_cast<std::size_t>(k)].begin(),
              ri[static_cast<std::size_t>(k)].end());
    at += static_cast<std::int32_t>(ri[static_cast<std::size_t>(k)].size());
  }
  // The directories are copied into the space kept for them once both loops have worked out the
  // starts.
  for (int j = 0; j < 2 * kBuilderIntItems; ++j)
    iw[static_cast<std::size_t>(p - 1 + j)] = m.iptr[static_cast<std::size_t>(j)];
  for (int j = 0; j < 2 * kBuilderRealItems; ++j)
    iw[static_cast<std::size_t>(q - 1 + j)] = m.rptr[static_cast<std::size_t>(j)];

  // Step header: NF = 34 fixed values, NP = 100 per object.
  const int NF = 34, NP = 100;
  // One block and two dies give 34 + 3 * 100 = 334 values. The words for the array sizes stay zero
  // here, because writeDatabaseFile enters them.
  std::vector<double> hdr(static_cast<std::size_t>(NF + NOBJ * NP), 0.0);
  hdr[0] = NOBJ;
  hdr[1] = 2;
  hdr[4] = sp.simNo;
  hdr[9] = NP;
  hdr[10] = 1;
  hdr[12] = NF;

  m.step.meshNo = sp.meshNo;
  m.step.stepNo = sp.stepNo;
  m.step.simNo = sp.simNo;
  m.step.simMode = 1;
  m.step.dim = 2;
  // Together with dim 2 this selects whole-array encoding in writeDatabaseFile and allows dynamic
  // arrays to be stored with the step.
  m.step.ver = 11000;
  m.step.header = std::move(hdr);
  m.step.iwork = std::move(iw);
  m.step.rwork = std::move(rw);
  m.numobj = NOBJ;
  m.numbdy = B;
  return m;
}

// Compresses a block without dies by prescribed velocities: the left side is held in direction 1,
// the bottom in direction 2, and the top moves down with the given speed. Corner nodes are listed
// twice, once per direction, and so fill different slots.
ModelSetup upsettingSetup(int geometry, int nx, int ny, double width, double height, double speed,
                          double K, double m) {
  ModelSetup s;
  s.title = geometry == 1 ? "UPSETTING OF A CYLINDER" : "PLANE-STRAIN COMPRESSION";
  s.geometry = geometry;
  s.nx = nx;
  s.ny = ny;
  s.width = width;
  s.height = height;
  s.withDies = false;
  s.friction = 0.0;
  s.dieStep = 0.0;
  s.timePerStep = 0.05;
  s.flowModel = 1;
  s.flowCoefficients = {K, 0.0, m, 0.0};
  s.limitingRate = 1.0e-4;
  s.volumetricPenalty = 1.0e8;
  s.interfacePenalty = 1.0e12;
  s.iterationMethod = 2;
  s.maxIterations = 200;
  s.velocityTolerance = 1.0e-6;
  s.forceTolerance = 1.0e-5;
  for (int j = 0; j <= ny; ++j) s.velocities.push_back({blockNode(s, 0, j), 1, 0.0, 1, 0});
  for (int i = 0; i <= nx; ++i) {
    s.velocities.push_back({blockNode(s, i, 0), 2, 0.0, 1, 0});
    s.velocities.push_back({blockNode(s, i, ny), 2, -speed, 1, 0});
  }
  return s;
}

// Starts from the plain compression of a unit square with n by n elements and replaces its flow
// law. With a height of 1, the first step lowers the top by V * dt as a fraction of the height: V
// = 2 and dt = 0.01 give 2 percent.
ModelSetup elastoPlasticUpsettingSetup(int geometry, int n, double V, double dt, double s0,
                                       double H) {
  ModelSetup s = upsettingSetup(geometry, n, n, 1.0, 1.0, V, 0.0, 0.0);
  s.objectType = 3;
  s.flowModel = 6;
  s.flowCoefficients = {0.0, 0.0, s0, 0.0, H};
  s.volumetricPenalty = 0.0;
  s.timePerStep = dt;
  s.iterationMethod = 1;
  return s;
}

// Takes the material and tolerances of upsettingSetup but lists the velocities anew, so the top is
// left free and the load comes from the acceleration word alone.
ModelSetup gravitySetup(int geometry, int nx, int ny, double width, double height, double rhog,
                        double K, double m) {
  ModelSetup s = upsettingSetup(geometry, nx, ny, width, height, 0.0, K, m);
  s.acceleration = rhog;
  s.velocities.clear();
  for (int j = 0; j <= ny; ++j) s.velocities.push_back({blockNode(s, 0, j), 1, 0.0, 1, 0});
  for (int i = 0; i <= nx; ++i) s.velocities.push_back({blockNode(s, i, 0), 2, 0.0, 1, 0});
  s.stepsToRun = 1;
  return s;
}

// Marks the top and bottom nodes as touching the dies: the code is minus the boundary number, -2
// for the top die and -3 for the bottom one. This fits one block with the two default dies, and nx
// and ny have to be set before, as the old velocity list is thrown away.
void touchFlatDies(ModelSetup& s) {
  s.withDies = true;
  s.velocities.clear();
  for (int j = 0; j <= s.ny; ++j) s.velocities.push_back({blockNode(s, 0, j), 1, 0.0, 1, 0});
  for (int i = 0; i <= s.nx; ++i) {
    s.velocities.push_back({blockNode(s, i, s.ny), 2, 0.0, -2, 0});
    s.velocities.push_back({blockNode(s, i, 0), 2, 0.0, -3, 0});
  }
}

// Sets a round top die over a flat bottom die and fits the mesh to it. Returned are the
// derivatives of the node coordinates with respect to the block width, as x and y pairs in node
// order. The block has to be narrower than Rd, or the square root reaches zero or turns NaN.
std::vector<double> arcTopDie(ModelSetup& s, double Rd, double x0, double x1, double speed) {
  const double a = 40.0 * 3.14159265358979 / 180.0, H = s.height, W = s.width;
  DieCurve top, bottom;
  // Start point, centre and opening angle of an arc that reaches 40 degrees to each side of its
  // lowest point (0, H). With Rd = 10 and H = 1 it starts near (-6.43, 3.34).
  top.arcs = {{{-Rd * std::sin(a), H + Rd - Rd * std::cos(a), 0.0, H + Rd, 2.0 * a}}};
  top.speed = speed, top.dirX = 0.0, top.dirY = -1.0;
  bottom.lines = {{{x1, 0.0, x0, 0.0}}};
  bottom.dirY = 1.0;
  s.curves = {top, bottom};
  std::vector<double> xy, dxy;
  for (int j = 0; j <= s.ny; ++j)
    for (int i = 0; i <= s.nx; ++i) {
      // Each node column is stretched so that the top row lies on the arc, with f as the fraction
      // of the height. As x grows in proportion to W, dx/dW is x / W and dy/dW is f * (x / root) *
      // x / W.
      const double x = W * i / s.nx, f = double(j) / s.ny, root = std::sqrt(Rd * Rd - x * x);
      xy.insert(xy.end(), {x, f * (H + Rd - root)});
      dxy.insert(dxy.end(), {x / W, f * x / root * x / W});
    }
  // Takes the place of the regular grid that buildModel would otherwise use, so the element counts
  // and sizes must not change afterwards.
  s.realItems[item::RZ] = xy;
  return dxy;
}

// The flow law has to be set in s before this call. The material record is built here from the
// values of that moment and replaces the default one as a whole, so later changes to the flow
// model or its coefficients do not reach it.
void heatTreatment(ModelSetup& s, double k, double rc, double dt, int steps) {
  s.runcti[1] = 2;                         // run without deformation
  s.runcti[22] = 1;                        // linear temperature problem
  s.runcti[24] = 30;                       // iterations of a substep
  s.runctr[16] = 1.0, s.runctr[17] = 1.0;  // theta, heat conversion factor
  s.dieStep = 0.0;
  s.timePerStep = dt;
  s.stepsToRun = steps;
  s.keepInterval = 1;
  s.thermalBlocks = true;
  std::vector<double> material(170, 0.0);
  material[10] = 0.9, material[11] = s.flowModel;
  for (std::size_t i = 0; i < s.flowCoefficients.size(); ++i)
    material[12 + i] = s.flowCoefficients[i];
  material[32] = s.youngs, material[33] = s.poisson, material[81] = s.density;
  material[38] = k, material[40] = rc;
  s.realItems[item::MATREC] = material;
}

// The top line runs from x0 to x1 and the bottom line back from x1 to x0, so for x0 < x1 the
// workpiece lies to the right of both directions of travel. Only the top die moves.
void flatDies(ModelSetup& s, double x0, double x1, double height, double speed) {
  s.top = DieLine{x0, height, x1, height, speed, 0.0, -1.0};
  s.bottom = DieLine{x1, 0.0, x0, 0.0, 0.0, 0.0, 1.0};
}

// Two blocks of 4 by 2 elements, each half the height, stand on each other between flat dies. The
// velocities of upsettingSetup are replaced, since the dies now drive the motion.
ModelSetup stackedBlocksBetweenDies(double width, double height, double speed, double K, double m) {
  ModelSetup s = upsettingSetup(1, 4, 2, width, 0.5 * height, speed, K, m);
  s.withDies = true;
  s.friction = 0.0;
  s.second = {4, 2, 0.0, 0.5 * height, width, 0.5 * height};
  s.velocities.clear();
  for (int j = 0; j <= 2; ++j) {
    s.velocities.push_back({blockNode(s, 0, j), 1, 0.0, 1, 0});
    s.velocities.push_back({secondBlockNode(s, 0, j), 1, 0.0, 1, 0});
  }
  for (int i = 0; i <= 4; ++i) {
    // Codes are minus the boundary number: the dies are 3 and 4 here because the blocks take 1 and
    // 2. The lower face of the second block carries -1, the outline of the block beneath it.
    s.velocities.push_back({secondBlockNode(s, i, 2), 2, 0.0, -3, 0});
    s.velocities.push_back({blockNode(s, i, 0), 2, 0.0, -4, 0});
    s.velocities.push_back({secondBlockNode(s, i, 0), 2, 0.0, -1, 0});
  }
  flatDies(s, -width, 2.0 * width, height, speed);
  return s;
}

// Stores three values per point, the last one zero, and names the owning object in the first
// attribute.
DynArray pointListOutline(int object, const std::vector<std::array<double, 2>>& points) {
  DynArray d;
  d.real = true;
  for (const auto& p : points) d.rvalues.insert(d.rvalues.end(), {p[0], p[1], 0.0});
  d.attr[0] = object, d.attr[1] = 3, d.attr[2] = 2, d.attr[3] = 3;
  return d;
}

// Models a quarter of the strip's cross-section: nodes on the left and bottom edges are held in
// the direction across the edge. One step is run per section along the pass.
ModelSetup rollingSetup(const RollingPass& p) {
  ModelSetup s;
  s.title = "FLAT STRIP ROLLING";
  s.geometry = 2;
  s.nx = p.nx, s.ny = p.ny;
  s.width = p.halfWidth, s.height = p.halfThickness;
  s.flowModel = 1;
  s.flowCoefficients = {p.K, 0.0, 0.0, 0.0};
  s.limitingRate = 1.0e-3;
  s.volumetricPenalty = 1.0e5;
  s.iterationMethod = 2;
  s.maxIterations = 200;
  s.velocityTolerance = 1.0e-5, s.forceTolerance = 1.0e-4;
  s.interfacePenalty = 1.0e5;
  s.dieStep = 0.0;
  s.timePerStep = 0.01;
  s.stepsToRun = p.sections;
  s.keepInterval = 1;
  s.friction = p.friction;
  s.frictionType = 2;
  s.dieObjectState = 2;
  s.runcti[87] = 1;
  s.runcti[88] = p.sections;
  s.objectWords[{1, 19}] = 1.0;
  // The roll: boundary and object 2, its profile `draft` below the strip's top, its axis R
  // above the profile.
  const double ys = p.halfThickness - p.draft, x0 = -0.1 * p.halfWidth, x1 = 1.2 * p.halfWidth;
  DieCurve roll;
  roll.lines = {{x0, ys, x1, ys}};
  roll.speed = 0.0, roll.dirX = 0.0, roll.dirY = -1.0;
  s.curves = {roll};
  s.dieWords[{2, 32}] = p.omega;
  s.dieWords[{2, 34}] = 0.0;
  s.dieWords[{2, 35}] = ys + p.R;
  // The outline repeats the two points of the roll's curve, so both have to be changed together.
  s.dynamic = {pointListOutline(2, {{{x0, ys}}, {{x1, ys}}})};
  // The strip in the section and the roll's driven interface with it in the rolling direction.
  s.contactPairs = {{1, 2, 1.0}, {2, 1, 2.0}};
  for (int j = 0; j <= p.ny; ++j) s.velocities.push_back({blockNode(s, 0, j), 1, 0.0, 1, 0});
  for (int i = 0; i <= p.nx; ++i) s.velocities.push_back({blockNode(s, i, 0), 2, 0.0, 1, 0});
  return s;
}

// The database has a single step, and it is therefore the one that carries the dynamic arrays.
DatabaseImage modelDatabase(const ModelSetup& setup) {
  DatabaseImage db;
  db.title = setup.title;
  db.steps.push_back(buildModel(setup).step);
  db.dynamic = setup.dynamic;
  return db;
}

bool writeDatabase(const std::string& path, const ModelSetup& setup) {
  return writeDatabaseFile(path, modelDatabase(setup));
}

// Places a billet and a coil side by side as two blocks, each one element high. The coil starts at
// x = R where the billet ends, so their faces lie on each other with separate nodes. Without dies,
// objects and boundaries 1 and 2 are the two blocks.
ModelSetup coilBilletSetup(const CoilBillet& c) {
  ModelSetup s;
  s.title = "BILLET IN A COIL";
  s.geometry = 1;
  s.nx = c.nw, s.ny = 1, s.width = c.R, s.height = c.h;
  s.second = {c.nc, 1, c.R, 0.0, c.t, c.h};
  s.withDies = false;
  s.dieStep = 0.0;
  s.timePerStep = c.dt;
  s.stepsToRun = c.steps;
  s.keepInterval = 1;
  s.temperature = c.T0;
  s.thermalBlocks = true;
  s.runcti[1] = 2;    // run without deformation
  s.runcti[22] = 1;   // linear temperature problem
  s.runcti[24] = 30;  // iterations of a substep
  s.runctr[16] = 1.0, s.runctr[17] = 1.0;
  // The billet's outer face is the slave of the coil's outline; both are node polylines
  // whose contact comes from the heat-transfer marks.
  s.contactPairs = {{1, 2, 1.0, 0, 0, 0.0}};
  // Overwrites the boundary kind 3 that buildModel gives to block outlines.
  s.dieWords[{1, 1}] = 2.0;
  s.dieWords[{2, 1}] = 2.0;
  // Replaces the default material record as a whole. Both blocks use it, as no separate
  // resistivity is set for the second, and buildModel adds the induction words to it afterwards.
  std::vector<double> material(170, 0.0);
  material[10] = 0.9, material[11] = s.flowModel;
  for (std::size_t i = 0; i < s.flowCoefficients.size(); ++i)
    material[12 + i] = s.flowCoefficients[i];
  material[32] = s.youngs, material[34] = s.poisson, material[81] = s.density;
  material[38] = c.k, material[40] = c.rc;
  s.realItems[item::MATREC] = material;
  s.induction.heatingKind = 2;
  s.induction.resistivity = c.rho;
  // The SI value of 4 pi times 1e-7 henry per metre, expressed per millimetre: about 1.2566e-9.
  s.induction.mu0 = 4.0e-10 * 3.14159265358979;
  s.induction.coils = {{2, c.f, 0, c.J}};
  return s;
}

}  // namespace kal::test
