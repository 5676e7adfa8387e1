// Shared words of the element-state update: the porous working words, the generalized-plane-strain
// tables, the volume-correction words, the switch words of the update and the global time table it
// reads.
#pragma once
#include <cstdint>
#include <vector>
#include "fem2d/common/driver_blocks.h"

#include "fem2d/common/blocks.h"
#include "fem2d/common/view.h"

namespace kal {

// Corner k of an element takes the values of integration point IPNODE(k).
inline constexpr std::int32_t IPNODE[5] = {0, 1, 3, 4, 2};

// Porous working words (written by PORCOF for the element whose density is RDENS).
struct PorousWords {
  double RDENS = 0.0;   // relative density of the element being evaluated
  double PORA1 = 0.0;   // 3 / c
  double PORA2 = 0.0;   // R^5 / c
  double PORA3 = 0.0;   // sqrt(R^5 / c)
  double PORA4 = 0.0;   // 1 / (3 (3 - 3/c))
  double SINTST = 0.0;  // sintering stress of the material's model
};
inline PorousWords PORW;

// Generalized plane strain, per object: total out-of-plane strain, its increment of the
// current step and the accumulated time integral of the prescribed value (mode 2). The
// tables hold every object number they are asked for (the model may have any number of
// objects); an entry starts at 0.
struct GpsTables {
  std::vector<double> tot, del, acc;  // entry of object o at o - 1
  double& GPSTOT(std::int32_t o) { return entry(tot, o); }
  double& GPSDEL(std::int32_t o) { return entry(del, o); }
  double& GPSACC(std::int32_t o) { return entry(acc, o); }

 private:
  static double& entry(std::vector<double>& v, std::int32_t o) {
    const std::size_t k = o >= 1 ? static_cast<std::size_t>(o) : 1;  // objects count from 1
    if (v.size() < k) v.resize(k, 0.0);
    return v[k - 1];
  }
};
inline GpsTables GPSTAB;

// Volume correction of the plastic objects: VCDT the time word set by the plastic object
// driver (the step's time increment when some object corrects its volume, else 0) and
// VCORR the correction of the step per object (index obj - 1), written by the step loop.
struct VolumeCorrectionWords {
  double VCDT = 0.0;
  std::vector<double> VCORR;
  double correction(int obj) const {
    return (obj >= 1 && static_cast<std::size_t>(obj) <= VCORR.size()) ? VCORR[obj - 1] : 0.0;
  }
};
inline VolumeCorrectionWords VOLCOR;

// Switch words of the update, set by the switch reader of the deformation solution:
// ISINTR 1 when "KAL_SINTER.DAT" exists (elastic stresses accumulate), ICROFF 1 when
// "KAL_COROT_OFF.DAT" exists (stored tensors are not rotated).
struct StateSwitchWords {
  std::int32_t ISINTR = 0;
  std::int32_t ICROFF = 0;
};
inline StateSwitchWords STSWCH;

// Orthotropic elastic groups of "ORTHO.DAT": switch word, group count, per group the
// material number and the number of temperature points; ten values per point (E1, E2,
// E3, v12, v13, v23, G12, G13, G23, temperature), at most 100 points and 10 groups.
struct OrthotropicTables {
  static constexpr int kGroups = 10;
  static constexpr int kPoints = 100;
  std::int32_t IORTHO = 0;
  std::int32_t NORTGR = 0;
  std::int32_t ORTGRP[kGroups][2] = {};
  double ORTTAB[kGroups][kPoints][10] = {};
};
inline OrthotropicTables ORTDAT;

// Words kept by the post-step update between steps: the mean stress of the global time
// table last found (0 until a lookup succeeds).
struct StateUpdateWords {
  double SMEAN = 0.0;
};
inline StateUpdateWords STUPW;

}  // namespace kal
