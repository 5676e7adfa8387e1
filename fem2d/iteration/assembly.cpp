// Assembly of the velocity system of one Newton-type iteration: the contributions of one
// direct iteration in the same order, without nodal forces from the matrix (the element
// routines put the out-of-balance forces into R) and without damping.
#include "fem2d/iteration/assembly.h"

#include <algorithm>
#include <vector>

#include "fem2d/boundary/boundary_terms.h"
#include "fem2d/common/blocks.h"
#include "fem2d/common/items.h"
#include "fem2d/common/object_table.h"
#include "fem2d/common/optimisation_blocks.h"
#include "fem2d/common/run_stop.h"
#include "fem2d/common/solver_blocks.h"
#include "fem2d/common/timers.h"
#include "fem2d/contact/contact_terms.h"
#include "fem2d/dies/spring_terms.h"
#include "fem2d/element/elastic_stiffness.h"
#include "fem2d/element/plastic_stiffness.h"
#include "fem2d/iteration/iterations.h"
#include "fem2d/iteration/norms.h"
#include "fem2d/material/blocks.h"
#include "lib2d/format.h"

namespace kal {

namespace {
std::vector<std::int32_t> infiniteFlags;  // per-element flags of the elastic assembly
std::vector<char> scaledColumn;           // columns already scaled by scaleElasticPart

// Multiplies by dt what the elastic assembly can have written into the cleared matrix:
// the columns of the equations of the elastic objects (their elements couple only their
// own equations), or the whole profile when infinite elements are flagged. Nothing when
// the model has neither.
void scaleElasticPart(const MatrixStore& SKYMAT, View<std::int32_t> INFFLG, std::int32_t NDOF,
                      double dt) {
  for (std::int64_t e = 1; e <= INFFLG.extent(); ++e) {
    if (INFFLG(e) == 0) continue;
    SKYMAT.scale(dt);
    return;
  }
  View<std::int32_t> OBJTBL = iitem(item::OBJTBL), EQNNUM = iitem(item::EQNNUM);
  scaledColumn.assign(static_cast<std::size_t>(CNEQ.NEQ()) + 1, 0);
  for (int obj = 1; obj <= RSCE.NUMOBJ(); ++obj) {
    if (objWord(OBJTBL, obj, kObjState) != 1 || !countsAsElastic(objWord(OBJTBL, obj, kObjType)))
      continue;
    for (std::int64_t n = objWord(OBJTBL, obj, kObjFirstNode);
         n >= 1 && n <= objWord(OBJTBL, obj, kObjLastNode); ++n)
      for (std::int64_t k = 1; k <= NDOF; ++k) {
        const std::int32_t e = EQNNUM(NDOF * (n - 1) + k);
        if (e <= 0 || scaledColumn[static_cast<std::size_t>(e)]) continue;
        scaledColumn[static_cast<std::size_t>(e)] = 1;
        SKYMAT.scaleColumn(e, dt);
      }
  }
}
// Columns q - 1 and q of every node's row of the nodal sensitivities (q the force column of
// the current design variable) := 0.
void clearForceSensitivities(std::int32_t NUMNP) {
  View<double> SENNOD = OPTIM1.PASNOD;
  if (SENNOD.empty()) return;
  const std::int64_t q = OPTIM1.forceColumn(OPTIM1.IDV);
  for (std::int32_t n = 1; n <= NUMNP; ++n) SENNOD(q - 1, n) = SENNOD(q, n) = 0.0;
}
}  // namespace

void ITRASM(StepArrays& A, View<double> R, const MatrixStore& SKYMAT, std::int32_t ITKIND,
            std::int32_t matrixFlag, std::int32_t NDOF) {
  // 1. Sizes; clear R.
  const std::int32_t NUMNP = RSCE.NUMNP();
  const std::int64_t nmesh = static_cast<std::int64_t>(NDOF) * NUMNP;
  const std::int64_t NVTOT = nmesh + static_cast<std::int64_t>(NDOF + 1) * RSCE.NUMBDY();
  for (std::int64_t i = 1; i <= NVTOT; ++i) R(i) = 0.0;

  // 2. Nodal forces (kept in a sensitivity evaluation).
  // The second assembly of a sensitivity pass clears the force-sensitivity columns of the
  // design variable instead and ends after the deforming objects.
  const bool sensitivity = OPTIM1.IOPT(3) == 1;
  const bool forcePass = sensitivity && OPTIM1.ISENS == 2;
  View<double> NODFRC = ritem(item::NODFRC);
  if (forcePass) clearForceSensitivities(NUMNP);
  if (!(sensitivity && OPTIM1.ISENS >= 1))
    for (std::int64_t i = 1; i <= NVTOT; ++i) NODFRC(i) = 0.0;

  // 3. Matrix.
  if (matrixFlag == 0) SKYMAT.clear();

  // 4. Elastic objects.
  infiniteFlags.assign(static_cast<std::size_t>(std::max(RSCE.NUMEL(), 1)), 0);
  View<std::int32_t> INFFLG(infiniteFlags.data(), 1,
                            static_cast<std::int64_t>(infiniteFlags.size()));
  INFREO(A, INFFLG);
  TIMER(-6);
  STFELA(A, SKYMAT, R, INFFLG, ITKIND, matrixFlag);
  TIMER(6);
  if (matrixFlag == 0) scaleElasticPart(SKYMAT, INFFLG, NDOF, SSTU.DTSTEP(1));

  // 5. Deforming objects.
  PlasticStiffnessArgs pa = plasticStiffnessArgs(A, R, SKYMAT, NDOF);
  pa.ITFORM = ITKIND;
  pa.IRESON = matrixFlag;
  ITRW.ITKIND = ITKIND;
  RIGFLG.current() = 1;
  TIMER(-5);
  STFPLA(pa);
  TIMER(5);
  SOLD.ISTRTO = 0;
  if (forcePass) return;

  // 7. Automatic interface penalty in the first iteration of a pass.
  View<std::int32_t> EQNNUM = iitem(item::EQNNUM), NODCOD = iitem(item::NODCOD);
  View<double> RUNCTR = ritem(item::RUNCTR);
  const bool penAuto = RUNCTR.extent() >= 11 && RUNCTR(11) < -0.5;
  if (penAuto && ITRW.ITERNO == 1) {
    double p = 0.0;
    PENNUM(SKYMAT, EQNNUM, NODCOD, NDOF, NUMNP, p);
    SOLCTL.PENVAL() = (p > 1.0 && p <= 1e19) ? p : 1.0e12;
    writeFmt(IOUT, "1059(/' INFO: NEW INTERFACE PENALTY NUMBER IS ',E15.5)", {SOLCTL.PENVAL()});
  }

  // 8. Boundary and contact terms.
  ROTCON(A, SKYMAT, R, ITKIND, matrixFlag);
  TIMER(-7);
  IFCSTF(A, SKYMAT, R, ITKIND, 0, matrixFlag);
  TIMER(7);
  BCPRES(A, SKYMAT, R, ITKIND);
  BCFORC(ritem(item::NODPRF), ritem(item::NODPF2), R, NODCOD, EQNNUM, NVTOT);
  if (SPRW.SPRNUM > 0) {
    View<double> URZ = ritem(item::URZ);
    View<double> UREF(URZ.at(nmesh + 1), 1, NVTOT - nmesh);
    View<std::int32_t> EQREF(EQNNUM.at(nmesh + 1), 1, NVTOT - nmesh);
    SpringTermArrays st;
    st.BNDRY = A.BNDRY, st.UREF = UREF, st.EQREF = EQREF, st.DIAGAD = iitem(item::SKYDIA),
    st.RHS = R;
    st.SKYMAT = SKYMAT, st.residual = ITKIND == 1 ? 1 : 0, st.matrixSwitch = matrixFlag;
    SPRITR(st);
  }
  GASLOD(A, SKYMAT, R, ITKIND);
  BCROTN(A, SKYMAT, R, ITKIND, matrixFlag);
}

}  // namespace kal
