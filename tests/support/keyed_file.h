// The keyed record file of optimisation runs ("FOR015") as the outside optimisation program
// writes it, with a writer and reader of their own (so that the engine's file routines are
// never checked against themselves), and a builder of design-data records.
//
// Layout: 512-byte records of 128 little-endian 32-bit words; record 2 the header (count,
// next free record, first record of each directory block); a directory block is 3 records of
// 128 entries (key, length in 8-byte values, first record); the data of an entry are its
// values as 2 x length words from its first record on.
#pragma once
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace kal::test {

struct KeyedEntry {
  std::int32_t key = 0;
  std::vector<double> data;
  std::int32_t first = 0;   // first record (set by the reader)
  std::int32_t length = 0;  // stored length (set by the reader)
};

struct KeyedFile {
  std::int32_t count = 0, next = 0;
  std::vector<std::int32_t> dirrec;  // 126 words
  std::vector<KeyedEntry> entries;
};

namespace keyed {
inline constexpr int kWords = 128;
inline constexpr int kBytes = 512;

inline void put(std::vector<char>& f, std::int64_t rec, int word, std::int32_t v) {
  const std::size_t at = static_cast<std::size_t>((rec - 1) * kBytes + 4 * (word - 1));
  if (f.size() < at + 4) f.resize(((at + 4 + kBytes - 1) / kBytes) * kBytes, 0);
  std::memcpy(&f[at], &v, 4);
}
inline std::int32_t get(const std::vector<char>& f, std::int64_t rec, int word) {
  const std::size_t at = static_cast<std::size_t>((rec - 1) * kBytes + 4 * (word - 1));
  std::int32_t v = 0;
  if (f.size() >= at + 4) std::memcpy(&v, &f[at], 4);
  return v;
}
}  // namespace keyed

// The bytes of a file holding the entries in order.
inline std::vector<char> keyedFileBytes(const std::vector<KeyedEntry>& entries) {
  using namespace keyed;
  std::vector<char> f(static_cast<std::size_t>(5 * kBytes), 0);
  std::int32_t next = 3;
  std::vector<std::int32_t> dirrec(126, 0);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::int32_t e = static_cast<std::int32_t>(i) + 1;
    const int block = (e - 1) / kWords + 1, slot = (e - 1) % kWords + 1;
    if (slot == 1) {
      dirrec[static_cast<std::size_t>(block - 1)] = next;
      next += 3;
    }
    const std::vector<double>& d = entries[i].data;
    const std::int32_t first = next;
    const std::int64_t words = 2 * static_cast<std::int64_t>(d.size());
    for (std::int64_t w = 0; w < words; ++w) {
      std::int32_t v;
      std::memcpy(&v, reinterpret_cast<const char*>(d.data()) + 4 * w, 4);
      put(f, first + w / kWords, static_cast<int>(w % kWords) + 1, v);
    }
    if (words > 0) next = first + static_cast<std::int32_t>((words - 1) / kWords) + 1;
    const std::int64_t dir = dirrec[static_cast<std::size_t>(block - 1)];
    const int w0 = 3 * (slot - 1);
    put(f, dir + w0 / kWords, w0 % kWords + 1, entries[i].key);
    put(f, dir + (w0 + 1) / kWords, (w0 + 1) % kWords + 1, static_cast<std::int32_t>(d.size()));
    put(f, dir + (w0 + 2) / kWords, (w0 + 2) % kWords + 1, first);
  }
  put(f, 2, 1, static_cast<std::int32_t>(entries.size()));
  put(f, 2, 2, next);
  for (int b = 1; b <= 126; ++b) put(f, 2, 2 + b, dirrec[static_cast<std::size_t>(b - 1)]);
  return f;
}

inline bool writeKeyedFile(const std::string& path, const std::vector<KeyedEntry>& entries) {
  const std::vector<char> f = keyedFileBytes(entries);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(f.data(), static_cast<std::streamsize>(f.size()));
  return static_cast<bool>(out);
}

inline std::vector<char> readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The header, directory and data of a file (entries up to its count).
inline KeyedFile readKeyedFile(const std::string& path) {
  using namespace keyed;
  const std::vector<char> f = readBytes(path);
  KeyedFile k;
  k.count = get(f, 2, 1);
  k.next = get(f, 2, 2);
  for (int b = 1; b <= 126; ++b) k.dirrec.push_back(get(f, 2, 2 + b));
  for (std::int32_t e = 1; e <= k.count && e <= 128 * 126; ++e) {
    const int block = (e - 1) / kWords + 1, slot = (e - 1) % kWords + 1;
    const std::int64_t dir = k.dirrec[static_cast<std::size_t>(block - 1)];
    const int w0 = 3 * (slot - 1);
    KeyedEntry x;
    x.key = get(f, dir + w0 / kWords, w0 % kWords + 1);
    x.length = get(f, dir + (w0 + 1) / kWords, (w0 + 1) % kWords + 1);
    x.first = get(f, dir + (w0 + 2) / kWords, (w0 + 2) % kWords + 1);
    for (std::int64_t i = 0; i < x.length && x.first >= 1; ++i) {
      std::int32_t w[2] = {
          get(f, x.first + (2 * i) / kWords, static_cast<int>((2 * i) % kWords) + 1),
          get(f, x.first + (2 * i + 1) / kWords, static_cast<int>((2 * i + 1) % kWords) + 1)};
      double v;
      std::memcpy(&v, w, 8);
      x.data.push_back(v);
    }
    k.entries.push_back(x);
  }
  return k;
}

// A design-data record: the 500-value header (ISECT, ISECTN, RSECT, RSECTN, IOPT) and the
// sections appended after it.
struct DesignRecord {
  std::vector<double> v = std::vector<double>(500, 0.0);
  void opt(int w, double value) { v[static_cast<std::size_t>(400 + w - 1)] = value; }
  double optWord(int w) const { return v[static_cast<std::size_t>(400 + w - 1)]; }
  // Integer section k (values stored as reals).
  void intSection(int k, const std::vector<double>& values) {
    v[static_cast<std::size_t>(k - 1)] = static_cast<double>(v.size() + 1);
    v[static_cast<std::size_t>(100 + k - 1)] = static_cast<double>(values.size());
    v.insert(v.end(), values.begin(), values.end());
  }
  void realSection(int k, const std::vector<double>& values) {
    v[static_cast<std::size_t>(200 + k - 1)] = static_cast<double>(v.size() + 1);
    v[static_cast<std::size_t>(300 + k - 1)] = static_cast<double>(values.size());
    v.insert(v.end(), values.begin(), values.end());
  }
  // Value i (1-based) of real section k of a record laid out like this one.
  static double realValue(const std::vector<double>& rec, const DesignRecord& layout, int k,
                          int i) {
    return rec[static_cast<std::size_t>(layout.v[static_cast<std::size_t>(200 + k - 1)]) + i - 2];
  }
};

// A record of one design variable of kind `kind` with the sensitivities on and carried
// (word 9), no objective, and the sensitivity rows: `nodal` values per node (section 99, the
// nodes' rows one after the other) and `perElement` per element of `elements`.
inline DesignRecord sensitivityRecord(int kind, const std::vector<double>& nodal, int perNode,
                                      int elements, int perElement = 2) {
  DesignRecord r;
  r.opt(1, 1);
  r.opt(2, kind);
  r.opt(3, 1);
  r.opt(4, 1);
  r.opt(9, 1);
  r.intSection(3, std::vector<double>(20, 0.0));
  r.intSection(10, std::vector<double>(30, 0.0));
  r.realSection(1, {0.0, 0.0});
  r.realSection(11, std::vector<double>(8, 0.0));
  r.realSection(99, nodal);
  r.v[300 + 99 - 1] = perNode;
  r.realSection(100, std::vector<double>(static_cast<std::size_t>(perElement * elements), 0.0));
  r.v[300 + 100 - 1] = perElement;
  return r;
}

}  // namespace kal::test
