// The element side of the boundary-element induction variant (declared in
// induction_boundary.h): assembly, boundary-edge loads and the field at the element centres.
#include <cmath>

#include "fem2d/boundary/edge_kernels.h"
#include "fem2d/common/blocks.h"
#include "fem2d/common/die_words.h"
#include "fem2d/common/driver_blocks.h"
#include "fem2d/common/object_table.h"
#include "fem2d/common/stored_words.h"
#include "fem2d/electrical/induction_boundary.h"
#include "fem2d/electrical/induction_objects.h"
#include "fem2d/material/blocks.h"
#include "lib2d/format.h"
#include "lib2d/units.h"

namespace kal {

namespace {

constexpr Zval kI(0.0, 1.0);
constexpr double kSurfaceThreshold = 0.001;  // both ends of a loaded edge exceed it

// The field strength at the centre of element e from the nodal field U.
void centreField(const InductionFieldArgs& a, std::int32_t e, std::int32_t k,
                 const std::int32_t* nodes, const double* XY, View<Zval> ZEL) {
  // One sample at (0, 0), where each N is 1/4 and r is the mean of the four corner radii, so the
  // sums need no averaging and go on with scale 1.
  double N[4], D[8], det = 0.0, r = 0.0;
  INDJAC(XY, 0.0, 0.0, e, a.IGEOTP, N, D, det, r);
  Zval Z1 = 0.0, Z3 = 0.0;
  for (int i = 0; i < 4; ++i) {
    Z1 += D[2 * i + 1] * ZEL(nodes[i]);
    Z3 += (D[2 * i] + N[i] / r) * ZEL(nodes[i]);
  }
  storeElementField(a, e, k, {Z1, Z3, 1.0, true});
}

}  // namespace

void COILAS(const InductionFieldArgs& a, View<Zval> A, View<Zval> B, View<std::int32_t> EQN,
            View<std::int32_t> DIAG, View<Zval> ZEL) {
  // With an empty INFFLG, INDINF finds no element within the extent of the flags and takes the
  // ordinary Jacobian for each of them.
  InductionFieldArgs plain = a;
  plain.INFFLG = View<std::int32_t>();
  INDINF(plain, A, B, EQN, DIAG, ZEL);
}

void BEDLOD(std::int32_t IGEOTP, const double* XY, double QA, double QB, Zval* EK, Zval* EF) {
  EK[0] = EK[1] = EK[2] = 0.0;
  EF[0] = EF[1] = 0.0;
  if (QA == 0.0 && QB == 0.0) return;
  double M[4];
  EDGMAT(XY, M, IGEOTP);
  // The same i omega factor as the volume source in INDSTF. EK stays zero, since the edge values
  // load the right-hand side alone.
  EF[0] = kI * PTYI.OMEGC * (M[0] * QA + M[2] * QB);
  EF[1] = kI * PTYI.OMEGC * (M[1] * QA + M[3] * QB);
}

void BEDSRC(const BoundaryInductionArgs& a, View<Zval> A, View<Zval> B, View<std::int32_t> EQN,
            View<std::int32_t> DIAG) {
  // A SURFQ shorter than the node count means no edge loads at all rather than a partial set.
  if (a.SURFQ.extent() < a.NUMNP) return;
  auto q = [&](std::int32_t n) { return a.SURFQ(n); };
  for (std::int32_t row = 1; row <= a.NUMBDY; ++row) {
    const std::int32_t n = nearestWord(a.BNDRY(dw::nodeCount, row));
    const std::int32_t p = nearestWord(a.BNDRY(dw::firstNode, row));
    // n listed nodes make n - 1 edges: with p = 10 and n = 4 the pairs are positions 10-11, 11-12
    // and 12-13. A closed outline gets its last edge only if the list repeats its first node.
    for (std::int32_t k = 1; k <= n - 1; ++k) {
      const std::int32_t na = a.BDYNOD(p + k - 1), nb = a.BDYNOD(p + k);
      // The node numbers are tested first because q indexes SURFQ with them. The comparison is
      // signed, so edges with a negative value are skipped too.
      if (na < 1 || nb < 1 || q(na) <= kSurfaceThreshold || q(nb) <= kSurfaceThreshold) continue;
      const double XY[4] = {a.RZ(1, na), a.RZ(2, na), a.RZ(1, nb), a.RZ(2, nb)};
      Zval EK[3], EF[2];
      BEDLOD(a.IGEOTP, XY, q(na), q(nb), EK, EF);
      const std::int32_t lm[2] = {EQN(na), EQN(nb)};
      ZSKYAS(A, B, EK, EF, DIAG, lm, 2);
    }
  }
}

void COILEL(const InductionFieldArgs& a, View<Zval> ZEL) {
  if (PTYI.PWRCTL > 0) INDPWR(a, ZEL, PTYI.FREQCY != 0.0 ? 0.5 : 1.0);
  for (std::int32_t k = 1; k <= a.NUMOBJ; ++k) {
    if (!evaluatedObjectModuli(a, k, ZEL)) continue;
    const std::int32_t e1 = std::max(objWord(a.OBJTBL, k, kObjFirstElem), 1);
    const std::int32_t e2 = objWord(a.OBJTBL, k, kObjLastElem);
    std::int32_t remembered = 0;
    for (std::int32_t e = e1; e <= e2; ++e) {
      std::int32_t nodes[4];
      double XY[8];
      elementNodes(a, e, nodes, XY);
      for (int i = 0; i < 4; ++i) a.ZELELM(e) += 0.25 * ZEL(nodes[i]);
      // Must come before centreField, which ends in storeElementField and reads the permeability
      // left in EMPRW.
      elementProperties(a, e, remembered);
      centreField(a, e, k, nodes, XY, ZEL);
    }
  }
}

}  // namespace kal
