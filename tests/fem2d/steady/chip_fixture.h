// A small chip for the free-surface tests: object 1 is a strip of 2 x 8 elements standing on
// x = 0..2, y = 0..8, with the tool (object 2) in contact along the lower part of its right
// side (nodes (2, 0) .. (2, 3) carry code -2) and the material flowing up at unit speed.
// Boundary 1 runs counter-clockwise from the bottom-left node and repeats it at its end.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "fem2d/common/die_words.h"
#include "fem2d/common/object_table.h"
#include "fem2d/steady/chip_surface.h"
#include "tests/fem2d/steady/mesh_support.h"

namespace kal::test {

struct ChipFixture {
  static constexpr int kBndryRow = 80;
  GridMesh mesh{2, 8, 2.0, 8.0};
  std::vector<double> urz, bndry;
  std::vector<std::int32_t> codes, objtbl, bndnod;

  ChipFixture() {
    const int nn = mesh.nodes();
    for (int n = 0; n < nn; ++n) urz.insert(urz.end(), {0.0, 1.0});
    codes.assign(2 * static_cast<std::size_t>(nn), 0);
    for (int j = 0; j <= 3; ++j) setCode(2, j, 1, -2);
    for (int i = 0; i <= 2; ++i) bndnod.push_back(mesh.node(i, 0));
    for (int j = 1; j <= 8; ++j) bndnod.push_back(mesh.node(2, j));
    for (int i = 1; i >= 0; --i) bndnod.push_back(mesh.node(i, 8));
    for (int j = 7; j >= 0; --j) bndnod.push_back(mesh.node(0, j));
    bndry.assign(kBndryRow, 0.0);
    bndry[dw::nodeCount - 1] = static_cast<double>(bndnod.size());
    bndry[dw::firstNode - 1] = 1.0;
    objtbl.assign(2 * kObjRowLength, 0);
    View<std::int32_t> OT(objtbl.data(), 1, 2 * kObjRowLength);
    objWord(OT, 1, kObjFirstNode) = 1;
    objWord(OT, 1, kObjLastNode) = nn;
    objWord(OT, 1, kObjFirstElem) = 1;
    objWord(OT, 1, kObjLastElem) = mesh.elements();
  }
  void setCode(int i, int j, int dof, int c) {
    codes[2 * static_cast<std::size_t>(mesh.node(i, j) - 1) + static_cast<std::size_t>(dof - 1)] =
        c;
  }
  void move(int i, int j, double x, double y) {
    const std::size_t n = static_cast<std::size_t>(mesh.node(i, j) - 1);
    mesh.xy[2 * n] = x;
    mesh.xy[2 * n + 1] = y;
  }
  double* at(int i, int j) { return &mesh.xy[2 * static_cast<std::size_t>(mesh.node(i, j) - 1)]; }
  ChipModel model() {
    ChipModel m;
    m.RZ = mesh.X();
    m.URZ = View<double>(urz.data(), 2, static_cast<std::int64_t>(urz.size()));
    m.BNDRY = View<double>(bndry.data(), kBndryRow, kBndryRow);
    m.OBJTBL = View<std::int32_t>(objtbl.data(), 1, static_cast<std::int64_t>(objtbl.size()));
    m.ELMCON = mesh.ELMCON();
    m.NODCOD = View<std::int32_t>(codes.data(), 2, static_cast<std::int64_t>(codes.size()));
    m.BNDNOD = View<std::int32_t>(bndnod.data(), 1, static_cast<std::int64_t>(bndnod.size()));
    m.NUMOBJ = 1;
    m.NDOF = 2;
    return m;
  }
};

}  // namespace kal::test
