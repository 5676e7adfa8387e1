// A small contact model built by hand: nodes, boundaries (node lists or curves of line and
// arc entities), objects owning boundary ranges and the boundary-pair flags, with the
// detection tables sized as the step loop sizes them.
#pragma once
#include <cstdint>
#include <vector>

#include "fem2d/common/blocks.h"
#include "fem2d/common/object_table.h"
#include "fem2d/contact/boundary_sizes.h"
#include "fem2d/contact/contact_tables.h"

namespace kal::test {

struct Line {
  double x1, y1, x2, y2;
};
struct Arc {
  double sx, sy, cx, cy, sweep;
};

class ContactFixture {
 public:
  static constexpr int kRow = 70;     // BNDRY row length
  static constexpr int kPairRow = 4;  // IFPAIR row length

  // Adds a node; returns its number.
  int node(double x, double y) {
    rz.push_back(x), rz.push_back(y);
    urz.push_back(0.0), urz.push_back(0.0);
    codes.push_back(0), codes.push_back(0);
    return static_cast<int>(rz.size() / 2);
  }
  // A boundary carried by nodes (kind 3 unless given); closed lists repeat the first node.
  int meshBoundary(const std::vector<int>& nodes, int kind = 3) {
    rows.emplace_back(kRow, 0.0);
    auto& r = rows.back();
    r[0] = kind;
    r[2] = static_cast<double>(nodes.size());
    r[3] = static_cast<double>(bndnod.size() + 1);
    bndnod.insert(bndnod.end(), nodes.begin(), nodes.end());
    return static_cast<int>(rows.size());
  }
  // A rigid curve of entities (kind 1).
  int curve(const std::vector<Line>& lines, const std::vector<Arc>& arcs = {}) {
    rows.emplace_back(kRow, 0.0);
    auto& r = rows.back();
    r[0] = 1;
    r[4] = static_cast<double>(lines.size() + arcs.size());
    r[5] = static_cast<double>(crvent.size() + 1);  // word of the first entity's first word
    for (const Line& l : lines) crvent.insert(crvent.end(), {1.0, l.x1, l.y1, l.x2, l.y2, 0.0});
    for (const Arc& a : arcs) crvent.insert(crvent.end(), {2.0, a.sx, a.sy, a.cx, a.cy, a.sweep});
    return static_cast<int>(rows.size());
  }
  void object(int type, int first, int last) {
    objtbl.resize(objtbl.size() + kObjRowLength, 0);
    const int k = static_cast<int>(objtbl.size() / kObjRowLength);
    View<std::int32_t> OT(objtbl.data(), kObjRowLength, static_cast<std::int64_t>(objtbl.size()));
    objWord(OT, k, kObjState) = 1;
    objWord(OT, k, kObjType) = type;
    objWord(OT, k, kObjFirstBdy) = first;
    objWord(OT, k, kObjLastBdy) = last;
  }
  // Sets the flag of the ordered pair (slave, master); call after all boundaries exist.
  void pair(int slave, int master, double flag = 1.0) {
    const std::size_t nb = rows.size();
    ifpair.resize(kPairRow * nb * nb, 0.0);
    ifpair[kPairRow * (std::size_t(slave) - 1) + kPairRow * nb * (std::size_t(master) - 1)] = flag;
  }

  // The views; valid until the fixture changes.
  ContactData data() {
    const std::size_t nb = rows.size();
    ifpair.resize(std::max<std::size_t>(kPairRow * nb * nb, 1), 0.0);
    flat.assign(std::max<std::size_t>(kRow * nb, 1), 0.0);
    for (std::size_t b = 0; b < nb; ++b)
      std::copy(rows[b].begin(), rows[b].end(), flat.begin() + std::ptrdiff_t(kRow * b));
    if (crvent.empty()) crvent.assign(6, 0.0);
    nodfrc.assign(urz.size(), 0.0);
    ContactData M;
    M.bnd.rows = View<double>(flat.data(), kRow, static_cast<std::int64_t>(flat.size()));
    M.CRVENT = View<double>(crvent.data(), 1, static_cast<std::int64_t>(crvent.size()));
    M.RZ = View<double>(rz.data(), 2, static_cast<std::int64_t>(rz.size()));
    M.URZ = View<double>(urz.data(), 2, static_cast<std::int64_t>(urz.size()));
    M.NODFRC = View<double>(nodfrc.data(), 2, static_cast<std::int64_t>(nodfrc.size()));
    M.IFPAIR = View<double>(ifpair.data(), kPairRow, static_cast<std::int64_t>(ifpair.size()));
    M.BNDNOD = View<std::int32_t>(bndnod.data(), 1, static_cast<std::int64_t>(bndnod.size()));
    M.OBJTBL =
        View<std::int32_t>(objtbl.data(), kObjRowLength, static_cast<std::int64_t>(objtbl.size()));
    M.NDCODE = View<std::int32_t>(codes.data(), 2, static_cast<std::int64_t>(codes.size()));
    M.NUMBDY = static_cast<std::int32_t>(nb);
    M.NUMOBJ = static_cast<std::int32_t>(objtbl.size() / kObjRowLength);
    M.NUMNP = static_cast<std::int32_t>(rz.size() / 2);
    M.NDOF = 2;
    M.pairWords = kPairRow;
    RSCE.NUMNP() = M.NUMNP;
    RSCE.NUMBDY() = M.NUMBDY;
    RSCE.NUMOBJ() = M.NUMOBJ;
    std::int32_t n5 = 0, n3 = 0;
    BNDSIZ(M.bnd.rows, M.NUMBDY, n5, n3);
    entend.assign(std::size_t(4) * std::size_t(n5), 0);
    nodtch.assign(std::size_t(7) * std::size_t(n3), 0);
    segpar.assign(std::size_t(2) * std::size_t(n3), 0.0);
    return M;
  }
  DetectionTables tables() {
    DetectionTables T;
    T.ENTEND = View<std::int32_t>(entend.data(), 4, static_cast<std::int64_t>(entend.size()));
    T.NODTCH = View<std::int32_t>(nodtch.data(), 7, static_cast<std::int64_t>(nodtch.size()));
    T.SEGPAR = View<double>(segpar.data(), 2, static_cast<std::int64_t>(segpar.size()));
    return T;
  }
  // ENTEND word w of entity e (1-based) of boundary b.
  std::int32_t entEnd(int b, int e, int w) const {
    const int first = static_cast<int>(rows[std::size_t(b) - 1][5]) / 6 + 1;
    return entend[std::size_t(4) * std::size_t(first + e - 2) + std::size_t(w) - 1];
  }
  std::int32_t& code(int n, int k) { return codes[std::size_t(2) * std::size_t(n - 1) + k - 1]; }
  double& x(int n) { return rz[std::size_t(2) * std::size_t(n - 1)]; }
  double& y(int n) { return rz[std::size_t(2) * std::size_t(n - 1) + 1]; }
  double& vx(int n) { return urz[std::size_t(2) * std::size_t(n - 1)]; }
  double& vy(int n) { return urz[std::size_t(2) * std::size_t(n - 1) + 1]; }

  std::vector<std::vector<double>> rows;
  std::vector<double> flat, crvent, rz, urz, ifpair, nodfrc, segpar;
  std::vector<std::int32_t> bndnod, objtbl, codes, entend, nodtch;
};

}  // namespace kal::test
