/*
 * When IDMPKD is 2, finds the damping coefficients DMPCX and DMPCY by trial on one unit-square
 * element; otherwise takes them as they stand in DMPDAT. DMPREF runs once per run and picks DMPKEP
 * if some object in the table is elasto-plastic, else DMPKPL. Both kernels start from tiny values
 * and change them by factors of two until the element forces meet a threshold. DMPREF then limits
 * the pair and copies it to DMPBX and DMPBY. Everything passes through the shared block DMPDAT,
 * whose IDMPOB must be set before DMPKEP because the test element reads it.
 */
#include "fem2d/element/damping_reference.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "fem2d/common/blocks.h"
#include "fem2d/common/object_record.h"
#include "fem2d/common/object_table.h"
#include "fem2d/common/plasticity_blocks.h"
#include "fem2d/common/solver_blocks.h"
#include "fem2d/element/ep_commit.h"
#include "fem2d/element/rvp_element.h"

namespace kal {

namespace {

bool axisymmetric() { return GETP.IGEOTP == 1 || GETP.IGEOTP == 3; }

}  // namespace

void DMPREF(View<double> OBJREC, View<std::int32_t> OBJTBL, View<std::int32_t> TABDIR,
            View<double> TABDAT, std::int32_t IOBJ, View<double> MATREC) {
  if (DMPCTL.DMPMOD == 0 || DMPDAT.IDMPRF != 0) return;
  // Set before the calibration, so the first object to arrive here fixes the coefficients for the
  // whole run; later calls return above, whatever object they bring.
  DMPDAT.IDMPRF = 1;
  DMPDAT.IDMPOB = IOBJ;
  if (DMPDAT.IDMPKD == 2) {
    bool anyElastoPlastic = false;
    for (int n = 1; n <= RSCE.NUMOBJ(); ++n)
      if (objWord(OBJTBL, n, kObjType) == kElastoPlastic) anyElastoPlastic = true;
    View<std::int32_t> row(&objWord(OBJTBL, IOBJ, kObjState), kObjRowLength, kObjRowLength);
    // An object number outside 1..kDampObjects has no entry in DMPTMP and is calibrated at
    // temperature 0.
    const double temp = IOBJ >= 1 && IOBJ <= kDampObjects ? DMPDAT.DMPTMP[IOBJ - 1] : 0.0;
    if (anyElastoPlastic) {
      DMPKEP(row, OBJREC, TABDAT, TABDIR, MATREC, temp);
    } else {
      DMPKPL(row, OBJREC, TABDAT, TABDIR, MATREC, temp);
      // Only the plastic kernel's result is scaled by the object size; a size of 0, or an object
      // outside the table, leaves the unit-element values.
      const double size = IOBJ >= 1 && IOBJ <= kDampObjects ? DMPDAT.DMPSIZ[IOBJ - 1] : 0.0;
      if (size > 0.0) {
        DMPDAT.DMPCX *= size;
        DMPDAT.DMPCY *= size;
      }
    }
  }
  // DMPCY alone decides the limits because DMPCX may be zero. Both end in 1e-10..1e-5: a DMPCY of
  // 3e-4, for example, sets the pair to 1e-5.
  if (DMPDAT.DMPCY > 1e-5) {
    DMPDAT.DMPCX = DMPDAT.DMPCY = 1e-5;
  } else if (DMPDAT.DMPCY < 1e-10) {
    DMPDAT.DMPCX = DMPDAT.DMPCY = 1e-10;
  }
  // Must follow the limits, which write the same value to both coefficients and would otherwise
  // bring back an x-damping in axisymmetric geometry.
  if (axisymmetric()) DMPDAT.DMPCX = 0.0;
  DMPDAT.DMPBX = DMPDAT.DMPCX;
  DMPDAT.DMPBY = DMPDAT.DMPCY;
}

namespace {

// Solves the dense 8 x 8 system A x = b (Gaussian elimination with partial pivoting);
// false when the matrix is singular.
bool solve8(double A[8][8], double b[8]) {
  // A and b are both overwritten: elimination leaves A upper triangular, and the solution replaces
  // b.
  for (int c = 0; c < 8; ++c) {
    int p = c;
    for (int r = c + 1; r < 8; ++r)
      if (std::abs(A[r][c]) > std::abs(A[p][c])) p = r;
    if (A[p][c] == 0.0) return false;
    if (p != c) {
      for (int k = 0; k < 8; ++k) std::swap(A[p][k], A[c][k]);
      std::swap(b[p], b[c]);
    }
    for (int r = c + 1; r < 8; ++r) {
      const double f = A[r][c] / A[c][c];
      for (int k = c; k < 8; ++k) A[r][k] -= f * A[c][k];
      b[r] -= f * b[c];
    }
  }
  // Back substitution from the last row up; the entries b[k] with k > c already hold solution
  // values.
  for (int c = 7; c >= 0; --c) {
    double s = b[c];
    for (int k = c + 1; k < 8; ++k) s -= A[c][k] * b[k];
    b[c] = s / A[c][c];
  }
  return true;
}

}  // namespace

// Squeezes the unit square with a unit downward velocity of its top edge. Pass 1 has no damping
// and gives the reference force; each later pass solves again with the current coefficients and
// compares. If 100 passes do not reach the accepted band, the last coefficients remain.
void DMPKPL(View<std::int32_t> OBJROW, View<double> OBJREC, View<double> TABDAT,
            View<std::int32_t> TABDIR, View<double> MATREC, double TEMP) {
  (void)OBJROW;
  DMPDAT.DMPCX = axisymmetric() ? 0.0 : 1e-10;
  DMPDAT.DMPCY = 1e-10;
  const double P = 100.0 * SOLCTL.PENVAL();
  // Equations are numbered from 1, x then y for each node. These six hold the left side in x and
  // the bottom and top in y; equations 3 and 5, the x-velocities of the right side, stay free.
  const int penal[6] = {1, 2, 4, 6, 7, 8};
  const double unitSquare[8] = {0.0, 0.0, 1.0, 0.0, 1.0, 1.0, 0.0, 1.0};
  double reference = 0.0;
  for (int q = 1; q <= 100; ++q) {
    double v[8] = {};
    double response = 0.0;
    double lastNorm = 0.0;
    for (int it = 1; it <= 100; ++it) {
      double K[64] = {}, F[8] = {}, XY[8], ERATE[4] = {}, IPRATE[4] = {}, EFSTR = 0.0, EFRATE = 0.0;
      double IPS[4 * 6] = {};
      const double EFSTN[4] = {};
      const double T4[4] = {TEMP, TEMP, TEMP, TEMP};
      const double DVEL[8] = {};
      for (int i = 0; i < 8; ++i) XY[i] = unitSquare[i];
      RvpElementArgs el;
      el.ESTIF = K, el.ERES = F, el.TABDAT = TABDAT, el.XY = XY, el.VEL = v, el.ERATE = ERATE;
      el.EFSTR = &EFSTR, el.EFRATE = &EFRATE, el.EFSTN = EFSTN, el.OBJREC = OBJREC, el.TEMP = T4;
      el.IGEOTP = GETP.IGEOTP, el.ITFORM = 2, el.TABDIR = TABDIR, el.MATREC = MATREC;
      el.DVEL = DVEL, el.IPRATE = IPRATE, el.IPSTRS = View<double>(IPS, 24, 24), el.IELM = 1;
      el.XYREF = unitSquare;
      RVPELM(el);
      double A[8][8], b[8];
      for (int m = 0; m < 8; ++m) {
        for (int n = 0; n < 8; ++n) A[m][n] = K[n * 8 + m];
        b[m] = F[m];
      }
      response = 0.0;
      // The y-force on the two top nodes, from the bare element matrix without penalty or damping,
      // taken at the velocities the matrix was built with, before the solve replaces them.
      for (int n = 0; n < 8; ++n) response += (K[n * 8 + 5] + K[n * 8 + 7]) * v[n];
      for (int e : penal) A[e - 1][e - 1] += P;
      // With P on the diagonal of equations 6 and 8, a load of -P drives both top y-velocities to
      // about -1.
      b[5] -= P;
      b[7] -= P;
      if (q > 1)
        for (int e = 1; e <= 8; ++e) A[e - 1][e - 1] += e % 2 == 1 ? DMPDAT.DMPCX : DMPDAT.DMPCY;
      if (!solve8(A, b)) break;
      double norm = 0.0;
      for (int i = 0; i < 8; ++i) {
        // The solution is the new velocity itself, not a correction to the old one.
        v[i] = b[i];
        norm += b[i] * b[i];
      }
      norm = std::sqrt(norm);
      // The bound lies below double-precision resolution, so it holds only when two successive
      // norms are equal; otherwise all 100 iterations run.
      const bool settled = it > 1 && norm > 0.0 && std::abs(norm - lastNorm) / norm < 1e-20;
      lastNorm = norm;
      if (settled) break;
    }
    if (q == 1) {
      reference = response;
      continue;
    }
    // Relative change of the top force caused by damping. A reference of 50 and a response of
    // 50.00005 give 1e-6, inside the accepted band 2e-7..2e-6. A smaller change doubles the
    // coefficients, a larger one halves them.
    const double r = reference != 0.0 ? std::abs(response - reference) / std::abs(reference) : 0.0;
    if (r < 2e-7) {
      DMPDAT.DMPCX *= 2.0;
      DMPDAT.DMPCY *= 2.0;
    } else if (r > 2e-6) {
      DMPDAT.DMPCX *= 0.5;
      DMPDAT.DMPCY *= 0.5;
    } else {
      return;
    }
  }
}

namespace {

// The matrix of the elasto-plastic element (without history) on the unit square, at the
// object's mean temperature, into K (8 x 8 by columns).
void unitElementMatrix(View<double> OBJREC, View<double> TABDAT, View<std::int32_t> TABDIR,
                       View<double> MATREC, double TEMP, double* K) {
  // The object's record without its generalized plane strain (the object's out-of-plane
  // sums are not the test element's).
  std::vector<double> orow(static_cast<std::size_t>(std::max<std::int64_t>(OBJREC.extent(), 1)));
  // The word is cleared in a copy, so the object's own record stays as it was.
  for (std::int64_t w = 1; w <= OBJREC.extent(); ++w)
    orow[static_cast<std::size_t>(w - 1)] = OBJREC(w);
  if (orow.size() >= static_cast<std::size_t>(orec::gpsMode)) orow[orec::gpsMode - 1] = 0.0;
  const double XY[8] = {0.0, 0.0, 1.0, 0.0, 1.0, 1.0, 0.0, 1.0};
  const double zero[8] = {}, T4[4] = {TEMP, TEMP, TEMP, TEMP};
  double F[12] = {}, efs = 0.0, efr = 0.0;
  EpElementCall c;
  c.ESTIF = K, c.ERES = F, c.MATREC = MATREC, c.TABDAT = TABDAT, c.TABDIR = TABDIR;
  c.XY = XY, c.DU = zero, c.VEL = zero, c.NDOF = 2;
  c.OBJREC = View<double>(orow.data(), 1, static_cast<std::int64_t>(orow.size()));
  c.TEMP = T4, c.DTEMP = zero, c.EFSTR = &efs, c.EFRATE = &efr, c.IGEOTP = GETP.IGEOTP;
  c.IOBJ = DMPDAT.IDMPOB, c.IELM = 1, c.IRESON = 0;
  epFreshElement(c);
}

}  // namespace

void DMPKEP(View<std::int32_t> OBJROW, View<double> OBJREC, View<double> TABDAT,
            View<std::int32_t> TABDIR, View<double> MATREC, double TEMP) {
  DMPDAT.DMPCX = axisymmetric() ? 0.0 : 1e-10;
  DMPDAT.DMPCY = 1e-10;
  const std::int32_t n = OBJROW(kObjLastNode) - OBJROW(kObjFirstNode) + 1;
  // Threshold per node: with 225 nodes and IUNITS other than 1 it is 1e-5. If the stiffness adds
  // nothing, 4 x 1e-10 must double 15 times to pass it, leaving DMPCX near 3.28e-6.
  const double T = (ADS2.IUNITS == 1 ? 10.0 : 0.00225) / (n >= 1 ? n : 1);
  // The element forces of a unit rigid translation of the test element: its stiffness has
  // no part in them where the translation is rigid, so the damping terms alone must reach
  // the threshold.
  // Without elastic constants of an elasto-plastic element (the current object is plastic)
  // the test element has no stiffness.
  double K[144] = {};
  if (ELPBLK.E > 0.0) unitElementMatrix(OBJREC, TABDAT, TABDIR, MATREC, TEMP, K);
  const double v[8] = {1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0};
  for (int q = 1; q <= 100; ++q) {
    double sum = 0.0;
    for (int i = 0; i < 8; i += 2) {
      double f = 0.0;
      for (int j = 0; j < 8; ++j) f += K[j * 8 + i] * v[j];
      if (q > 1) f += DMPDAT.DMPCX * v[i];
      sum += f;
    }
    // Pass 1 carries no damping and its sum is dropped, so the starting value 1e-10 is first
    // tested in pass 2.
    if (q == 1) continue;
    if (std::abs(sum) >= T) return;
    DMPDAT.DMPCX *= 2.0;
    DMPDAT.DMPCY *= 2.0;
  }
}

}  // namespace kal
