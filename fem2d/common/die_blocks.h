// Shared words of the die movement, the model checks and the representative volume
// element of the deformation step loop.
#pragma once
#include <cstdint>

#include "fem2d/common/view.h"

namespace kal {

// DIEW: die-movement words.
//   DPRVAL: the three die-process values (3: the largest nodal temperature, set by DIEMOV;
//           1 and 2 by the end-of-step update and CALMSH).
//   IDVCHG: 1 once a die velocity came from a table, a die table, a path or a user routine.
//   PTHTGT: the last target point of the path routine (0, 0 at start).
//   ROTANG: the rotation angle of the previous RIGROT call (used in the 2.5D mode).
struct DiewBlock {
  Words<double, 3> DPRVAL;
  std::int32_t IDVCHG = 0;
  double PTHTGT[2] = {0.0, 0.0};
  double ROTANG = 0.0;
};
inline DiewBlock DIEW;

// DITR: direct-iteration words.
//   IFULDI: direct-iteration word; IFULD2: fully-direct-iteration word.
//   MDIRRQ: the request of the switch files: -1 none, 0 "MDIR.DAT" (off), 1 "MDIR1.DAT" or
//           "MDIR2.DAT" (on). MODCHK grants a request only as far as the model allows it.
//   PNCHRD, PNCHPR: radius and pressure of the special pressure condition ("KTUVO.DAT").
struct DitrBlock {
  std::int32_t IFULDI = 0;
  std::int32_t IFULD2 = 0;
  std::int32_t MDIRRQ = -1;
  double PNCHRD = 0.0;
  double PNCHPR = 0.0;
};
inline DitrBlock DITR;

// VOLB: per-object volumes (objects 1..200): current, reference, fraction of deforming
// elements and the volume-correction factor read by the plastic stiffness.
inline constexpr int kMaxVolumeObjects = 200;
struct VolbBlock {
  Words<double, kMaxVolumeObjects> VOLCUR;
  Words<double, kMaxVolumeObjects> VOLREF;
  Words<double, kMaxVolumeObjects> VOLFRC;
  Words<double, kMaxVolumeObjects> VOLFAC;
};
inline VolbBlock VOLB;

// RVEB: the four sides of a representative volume element: unit normals RVENRM(c, k) and
// one point RVEPNT(c, k) per side k = 1..4 (c = 1, 2 the x and y components); and the
// porous solution words: the convergence measure of the last iteration and a copy of the
// in-plane strain-rate tensor (D11, D21, D12, D22) it returned.
struct RvebBlock {
  Words<double, 8> RVENRM;
  Words<double, 8> RVEPNT;
  double PORCNV = 0.0;
  Words<double, 4> PORDRT;
  double& normal(int c, int k) { return RVENRM(c + 2 * (k - 1)); }
  double& point(int c, int k) { return RVEPNT(c + 2 * (k - 1)); }
};
inline RvebBlock RVEB;

}  // namespace kal
