// The element packer of the user data channel.
#include "fem2d/element/user_channel.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "fem2d/common/blocks.h"
#include "fem2d/common/control_blocks.h"
#include "fem2d/common/database_blocks.h"
#include "fem2d/common/item_values.h"
#include "fem2d/common/items.h"
#include "fem2d/element/blocks.h"
#include "fem2d/element/jacobian.h"
#include "fem2d/element/state_blocks.h"
#include "fem2d/material/blocks.h"
#include "user_routine/user_blocks.h"
#include "user_routine/user_hooks.h"

namespace kal {

namespace {

// An element value of an item stored per element or, with the storage word 3, per point
// (four records of `rec` words per element): the element's word 1, or the mean of word 1
// of its four point records.
double elementOrPointMean(item::RealItem k, std::int64_t e, bool perPoint, std::int64_t rec) {
  if (!perPoint) return itemValue(k, e, 1);
  View<double> v = ritem(k);
  double s = 0.0;
  for (int p = 1; p <= 4; ++p) {
    const std::int64_t pos = (4 * (e - 1) + p - 1) * rec + 1;
    s += pos <= v.extent() ? v(pos) : 0.0;
  }
  return s * 0.25;
}

// Row e of real item k into `out` (at most ElmcomBlock::kRowSize values); returns the count.
template <int N>
std::int32_t copyRow(item::RealItem k, std::int64_t e, Words<double, N>& out) {
  const std::int64_t n = std::min<std::int64_t>(rowLength0(k), N);
  for (std::int64_t i = 1; i <= n; ++i) out(static_cast<int>(i)) = itemValue(k, e, i);
  return static_cast<std::int32_t>(n);
}

// Step 1 of the element packer: numbers, ...
void packNumbers(std::int32_t e, std::int32_t e1, std::int32_t j) {
  ELMCOM.INODE = 0;
  ELMCOM.IELEM = e;
  ELMCOM.ILOCAL = e - e1 + 1;
  View<std::int32_t> ELMMAT = iitem(item::ELMMAT);
  ELMCOM.IMAT = e <= ELMMAT.extent() ? ELMMAT(e) : 0;
  ELMCOM.IOBJ = j;
}

// ... and the element's stresses and strain rates.
void packStresses(std::int32_t e, std::int32_t nc) {
  ELMCOM.NCOMP = std::clamp<std::int32_t>(nc, 0, 6);
  // Stresses kept per integration point give the element the mean of its four points.
  const bool perPoint = STRSTO() == 3;
  for (int i = 1; i <= ELMCOM.NCOMP; ++i) {
    double sum = 0.0;
    if (perPoint) {
      for (int p = 1; p <= 4; ++p)
        sum += itemValue(item::ELMSTS, 1, (4 * (e - 1) + p - 1) * nc + i);
      sum *= 0.25;
    } else {
      sum = itemValue(item::ELMSTS, e, i);
    }
    ELMCOM.ESTRES(i) = sum;
    ELMCOM.ERATES(i) = itemValue(item::ELMSRC, e, i);
  }
}

// Step 2: the four corners; the accumulated displacements are returned in DU.
void packCorners(std::int32_t e, std::int32_t IFLAG, double* DU) {
  View<std::int32_t> ELMCON = iitem(item::ELMCON);
  const std::int32_t ndof = rowLength(item::URZ) > 0 ? rowLength(item::URZ) : 2;
  const std::int64_t n25 =
      std::min<std::int64_t>(rowLength0(item::NODUSV), ElmcomBlock::kStateSize);
  for (int k = 1; k <= 4; ++k) {
    const std::int32_t n = ELMCON(4 * std::int64_t(e - 1) + k);
    ELMCOM.CNODE(k) = n;
    ELMCOM.CTEMP(k) = itemValue(item::NODTMP, n, 1);
    ELMCOM.CDTEMP(k) = itemValue(item::NODDTM, n, 1);
    ELMCOM.CSTAT2(k) = itemValue(item::NODST2, n, 1);
    for (int d = 1; d <= 2; ++d) {
      ELMCOM.CXY(2 * k - 2 + d) = itemValue(item::RZ, n, d);
      ELMCOM.CVEL(2 * k - 2 + d) = itemValue(item::URZ, 1, std::int64_t(n - 1) * ndof + d);
      DU[2 * k - 3 + d] = itemValue(item::NODBCV, n, d);
    }
    for (std::int64_t i = 1; i <= n25; ++i)
      ELMCOM.SVCORN(static_cast<int>((k - 1) * ElmcomBlock::kStateSize + i)) =
          itemValue(item::NODUSV, n, i);
    if (IFLAG != 1) continue;
    if (DMGSTO() == 2) ELMCOM.CDAMG(k) = nodalCopy(2, n, 1);
    if (EPSSTO() == 2) ELMCOM.CEPS(k) = nodalCopy(1, n, 1);
    if (STRSTO() == 2)
      for (int i = 1; i <= 4; ++i) ELMCOM.CSTRES(4 * (k - 1) + i) = nodalCopy(3, n, i);
  }
}

// Step 3 (ELMKIN): deformation gradients dx/dX at the centre of the reference element,
// for the positions at the end of the step and at its start.
void elementKinematics(const double* DU) {
  double X[8];
  for (int i = 0; i < 8; ++i) X[i] = ELMCOM.CXY(i + 1) - DU[i];
  CENJAC(X);
  const double dt = SSTU.DTSTEP(1);
  auto gradient = [&](double back, Words<double, 4>& F) {
    for (int i = 1; i <= 4; ++i) F(i) = 0.0;
    for (int k = 1; k <= 4; ++k) {
      const double x = ELMCOM.CXY(2 * k - 1) - back * ELMCOM.CVEL(2 * k - 1);
      const double y = ELMCOM.CXY(2 * k) - back * ELMCOM.CVEL(2 * k);
      F(1) += x * CJAC.DNDX(k);
      F(2) += y * CJAC.DNDX(k);
      F(3) += x * CJAC.DNDY(k);
      F(4) += y * CJAC.DNDY(k);
    }
  };
  gradient(0.0, ELMCOM.DEFGRD);
  gradient(dt, ELMCOM.DEFGR0);
}

// The two hardness values of the element (real item 44).
void packHardness(std::int32_t e) {
  for (int i = 1; i <= 2; ++i)
    ELMCOM.HRDVAL(i) = rowLength0(item::HRDREC) >= i ? itemValue(item::HRDREC, e, i) : 0.0;
}

// Step 4: the element values and its phase, grain and microstructure rows.
void packElementValues(std::int32_t e) {
  ELMCOM.ERATE = itemValue(item::EPSRAT, e, 1);
  ELMCOM.EFSTR = itemValue(item::EFSTRS, e, 1);
  ELMCOM.EFEPS = elementOrPointMean(item::EFEPS, e, EPSSTO() == 3, 1);
  ELMCOM.RDENS = itemValue(item::RELDEN, e, 1);
  packHardness(e);
  const std::int64_t ndmg = rowLength0(item::DAMAGE);
  ELMCOM.DAMAGE = ndmg < 1 ? 0.0
                           : elementOrPointMean(item::DAMAGE, e, DMGSTO() == 3,
                                                std::max<std::int64_t>(ndmg / 4, 1));
  const std::int32_t nphase = PHSMTR.NPHASE;
  ELMCOM.NPHFRM = nphase < 0 ? -1 : nphase;
  for (int i = 1; i <= 4; ++i) ELMCOM.NROW(i) = 0;
  if (nphase < 0) return;
  ELMCOM.NROW(1) = copyRow(item::GRNSTA, e, ELMCOM.GRNVAL);
  ELMCOM.NROW(2) = copyRow(item::PRTRAD, e, ELMCOM.MICVAL);
  if (nphase == 0) return;
  ELMCOM.NROW(3) = copyRow(item::VFRACT, e, ELMCOM.PHSVAL);
  ELMCOM.NROW(4) = copyRow(item::TRNINC, e, ELMCOM.TRNVAL);
}

// Step 6 (ELMVGR): velocity gradients at the four points and the centre; a folded
// element leaves them zero (the channel only reads the element).
void velocityGradients() {
  constexpr double g = 0.5773502588272095;  // 1/sqrt(3) in single precision
  const double S[5] = {g, -g, -g, g, 0.0}, T[5] = {g, g, -g, -g, 0.0};
  double XY[8];
  for (int i = 0; i < 8; ++i) XY[i] = ELMCOM.CXY(i + 1);
  for (int q = 0; q < 5; ++q) {
    double DSHP[8];
    double L[4] = {0.0, 0.0, 0.0, 0.0};
    if (shapeDerivatives(XY, S[q], T[q], DSHP)) {
      for (int k = 0; k < 4; ++k) {
        const double u = ELMCOM.CVEL(2 * k + 1), v = ELMCOM.CVEL(2 * k + 2);
        L[0] += DSHP[2 * k] * u;
        L[1] += DSHP[2 * k + 1] * u;
        L[2] += DSHP[2 * k] * v;
        L[3] += DSHP[2 * k + 1] * v;
      }
    }
    for (int i = 0; i < 4; ++i) ELMCOM.VELGRD(4 * q + i + 1) = L[i];
  }
}

}  // namespace

void GRNLOD(std::int32_t e) {
  ELMCOM.GRNNRW = copyRow(item::PRTRAD, e, ELMCOM.GRNROW);
  ELMCOM.GRNSIZ = rowLength0(item::GRNSTA) >= 3 ? itemValue(item::GRNSTA, e, 3) : 0.0;
}

void STVLOD(std::int32_t e) {
  for (int i = 1; i <= 6; ++i) ELMCOM.ETNSTA(i) = 0.0;
  const std::int64_t n = rowLength0(item::ELTNS);
  if (n < 1 || itemValues(item::ELTNS) < n * RSCE.NUMEL()) return;
  copyRow(item::ELTNS, e, ELMCOM.ETNSTA);
}

bool userChannelWhole() {
  static const bool kitOnly = userKitAsDelivered();
  return userChannelPackAll || !kitOnly;
}

void USRSTV(std::int32_t e, std::int32_t e1, std::int32_t j, std::int32_t IFLAG, std::int32_t NUM,
            std::int32_t NC) {
  // With the kit as delivered only the engine reads the channel: the numbers (the check
  // message of the flow stress), the hardness values (creep table axes 3 and 5) and the
  // element state variables (variable kind 3 of the flow-stress tables). The delivered
  // update routine leaves the state variables as they are, so it is not run then.
  const bool all = userChannelWhole();
  packNumbers(e, e1, j);
  if (all) {
    packStresses(e, NC);
    double DU[8] = {};
    packCorners(e, IFLAG, DU);
    if (IFLAG == 1) elementKinematics(DU);
    packElementValues(e);
  } else {
    packHardness(e);
  }
  // Step 5: the element state variables, old and preset new.
  const std::int64_t n40 =
      std::min<std::int64_t>(rowLength0(item::ELMUSV), ElmcomBlock::kStateSize);
  View<double> SV = ritem(item::ELMUSV);
  for (std::int64_t i = 1; i <= n40; ++i) {
    ELMCOM.SVOELM(static_cast<int>(i)) = SV(i + (e - 1) * rowLength0(item::ELMUSV));
    ELMCOM.SVNELM(static_cast<int>(i)) = ELMCOM.SVOELM(static_cast<int>(i));
  }
  if (all) velocityGradients();
  // Step 7: the call words, and the user update with the state variables copied back.
  ELMCOM.IUPDRQ = IFLAG;
  ELMCOM.ISTEP = DBIS.StepNo();
  if (IFLAG != 1 || !all) return;
  std::int32_t num = std::abs(NUM);
  ELMCOM.NSTATE = static_cast<std::int32_t>(n40);
  USRUPD(num);
  for (std::int64_t i = 1; i <= n40; ++i)
    SV(i + (e - 1) * rowLength0(item::ELMUSV)) = ELMCOM.SVNELM(static_cast<int>(i));
}

}  // namespace kal
