// The tables the contact routines share: the contact pair table CNPAIR with its type codes,
// the boundary rows as the contact code reads them, the nodal contact codes, the
// oscillation records and the detection tables ENTEND, NODTCH and the stored segment
// parameters. Typed views only; the routines that fill them live beside this header.
#pragma once
#include <cstdint>

#include "fem2d/common/stored_words.h"
#include "fem2d/common/view.h"

namespace kal {

namespace cnp {
inline constexpr int kWords = 7;  // 32-bit words per pair record
// Contact types (word 1).
inline constexpr std::int32_t nodeOnSegment = 1;     // slave node on a meshed master segment
inline constexpr std::int32_t segmentOnSegment = 2;  // slave segment on one master segment
inline constexpr std::int32_t segmentOnRun = 3;      // slave segment on a run of master nodes
inline constexpr std::int32_t nodeOnRigid = 4;       // slave node on a rigid curve
inline constexpr std::int32_t segmentOnRigid = 5;    // slave segment on a rigid curve
inline constexpr std::int32_t derivedRun = -1;       // run end of a type 2/3 pair (or switched off)
inline constexpr std::int32_t corner = -2;           // slave node at a sharp master corner
inline constexpr std::int32_t derivedRigid = -4;     // run end of a type 5 pair
// Words.
inline constexpr int type = 1;
inline constexpr int slave = 2;
inline constexpr int master = 3;
}  // namespace cnp

// CNPAIR: record r (1-based), word w (1..7).
struct PairTable {
  View<std::int32_t> words;
  std::int32_t& operator()(std::int64_t r, int w) const {
    return words(w + std::int64_t(cnp::kWords) * (r - 1));
  }
  std::int64_t capacity() const { return words.extent() / cnp::kWords; }
};

// The master nodes that the element of a segment pair on a run (types 2 and 3) can hold.
inline constexpr std::int32_t kMaxRunNodes = 10;
// The number of master positions of the run of pair r of types 2 and 3: words 6 to 7, wrapped
// round the closed master list of nM positions.
inline std::int64_t masterRunLength(const PairTable& P, std::int64_t r, std::int32_t nM) {
  const std::int64_t w6 = P(r, 6), w7 = P(r, 7);
  const std::int64_t len = w7 - w6 + 1;
  return len >= 1 ? len : nM - w6 + w7;
}

// The boundary rows (BNDRY, one row of doubles per boundary) as the contact code reads them.
struct BoundaryRows {
  View<double> rows;
  std::int32_t kind(std::int32_t b) const { return nearestWord(rows(1, b)); }
  std::int32_t nodeCount(std::int32_t b) const { return truncWord(rows(3, b)); }
  std::int32_t firstNode(std::int32_t b) const { return truncWord(rows(4, b)); }
  std::int32_t entityCount(std::int32_t b) const { return truncWord(rows(5, b)); }
  std::int32_t firstEntityWord(std::int32_t b) const { return truncWord(rows(6, b)); }
  // Entity number of the boundary's first entity (word 6 / 6 + 1).
  std::int32_t firstEntity(std::int32_t b) const { return firstEntityWord(b) / 6 + 1; }
  double velX(std::int32_t b) const { return rows(21, b); }
  double velY(std::int32_t b) const { return rows(22, b); }
};

// Words of an oscillation record (OSCREC, five per node).
namespace osc {
inline constexpr int kWords = 5;
inline constexpr int from = 1;      // entity the node was on (0: no history)
inline constexpr int other = 2;     // the other entity of an alternation (0: none yet)
inline constexpr int switches = 3;  // switches left before sticking is imposed
inline constexpr int sticking = 4;  // steps left of imposed sticking
inline constexpr int checked = 5;   // 1 when checked in the current step
}  // namespace osc

// Nodal contact codes 0 free, 1 and 9 prescribed, 3 rotation-tied, -b in contact with
// boundary b, 100 (first code) imposed sticking.
inline constexpr std::int32_t kStickCode = 100;

// Detection tables: ENTEND (4 words per entity), NODTCH (7 words per boundary-node
// position) and the stored segment parameters (2 doubles per position).
struct DetectionTables {
  View<std::int32_t> ENTEND, NODTCH;
  View<double> SEGPAR;
  std::int32_t& entEnd(std::int64_t e, int w) const { return ENTEND(w + 4 * (e - 1)); }
  std::int32_t& nodTch(std::int64_t p, int w) const { return NODTCH(w + 7 * (p - 1)); }
  double& segPar(std::int64_t p, int k) const { return SEGPAR(k + 2 * (p - 1)); }
};

// A run of contacting slave segments: its first and last slave position (signs reversed
// once a corner entry was made for it).
struct ContactRun {
  std::int32_t start = 0, end = 0;
};

// The model arrays the contact routines read and write, in one bag (by reference).
struct ContactData {
  BoundaryRows bnd;
  View<double> CRVENT, RZ, URZ, IFPAIR, NODFRC;
  View<std::int32_t> BNDNOD, OBJTBL, NDCODE;
  std::int32_t NUMBDY = 0, NUMOBJ = 0, NUMNP = 0, NDOF = 2;
  std::int64_t pairWords = 1;  // row length of IFPAIR
  // A sensitivity pass: the nodal sensitivities (x and y coordinate columns 2k - 1, 2k of
  // design variable k per node) and the design derivatives of the rigid entities' end points
  // (four per row, rows of the design blocks); empty outside a pass.
  View<double> SENNOD, SENENT;

  // Word 1 of the pair record (slave b, master m): the contact flag.
  double& pairFlag(std::int32_t b, std::int32_t m) const {
    return IFPAIR(1 + pairWords * (b - 1) + pairWords * NUMBDY * (m - 1));
  }
  std::int32_t& code(std::int32_t n, int k) const {
    return NDCODE(k + std::int64_t(NDOF) * (n - 1));
  }
  double* xy(std::int32_t n) const { return RZ.at(2 * std::int64_t(n) - 1); }
  double vel(std::int32_t n, int k) const { return URZ(k + std::int64_t(NDOF) * (n - 1)); }
  // Node at position p (1-based) of boundary b's node list.
  std::int32_t node(std::int32_t b, std::int32_t p) const {
    return BNDNOD(bnd.firstNode(b) + p - 1);
  }
  // Entities of boundary b (six doubles each).
  const double* entities(std::int32_t b) const {
    return CRVENT.at(6 * std::int64_t(bnd.firstEntity(b) - 1) + 1);
  }
};

}  // namespace kal
