// Geometric update of the objects: first-order move, rigid rotation, the optional
// second-order correction and the reference points of the distance criterion.
#include "fem2d/thermal/geometry_update.h"

#include <cmath>
#include <new>
#include <vector>

#include "fem2d/common/blocks.h"
#include "fem2d/common/control_blocks.h"
#include "fem2d/common/items.h"
#include "fem2d/common/object_table.h"
#include "fem2d/common/run_stop.h"
#include "fem2d/common/stored_words.h"
#include "fem2d/geometry/vectors.h"
#include "fem2d/thermal/blocks.h"
#include "fem2d/thermal/stop_criteria.h"
#include "lib2d/format.h"
#include "lib2d/units.h"

namespace kal {

namespace {

// Corner signs of the four shape functions, in the order (-1,-1), (1,-1), (1,1), (-1,1). Element
// connectivity has to run the same way round, counterclockwise, for SHPJAC to get a positive
// determinant.
constexpr double kCornerS[4] = {-1.0, 1.0, 1.0, -1.0};
constexpr double kCornerT[4] = {-1.0, -1.0, 1.0, 1.0};

[[noreturn]] void remeshStop() {
  STOPC.ISTOP = 3;
  STOPRM();
}

// Averaged convective term (L v) per node of one object into WORK (two per node).
void ROTACC(View<double> RZ, View<std::int32_t> ELMCON, View<double> URZ, std::int32_t NDOF,
            std::vector<double>& WORK, double factor, std::int32_t nnode, std::int32_t e1,
            std::int32_t e2, std::int32_t nodeOffset) {
  // Nodes without an element in e1..e2 keep this zero, so they get no correction and skip the
  // division by area below.
  WORK.assign(static_cast<std::size_t>(2 * nnode), 0.0);
  std::vector<double> areaSum(static_cast<std::size_t>(nnode), 0.0);
  std::vector<char> touched(static_cast<std::size_t>(nnode), 0);
  for (std::int32_t e = e1; e <= e2; ++e) {
    double XY[8], V[8];
    std::int32_t loc[4];
    for (int k = 0; k < 4; ++k) {
      const std::int32_t n = ELMCON(4 * std::int64_t(e - 1) + k + 1);
      // Connectivity holds global node numbers; less nodeOffset they run from 1 to nnode within
      // the object and index WORK.
      loc[k] = n - nodeOffset;
      XY[2 * k] = RZ(2 * std::int64_t(n) - 1);
      XY[2 * k + 1] = RZ(2 * std::int64_t(n));
      V[2 * k] = URZ(std::int64_t(n - 1) * NDOF + 1);
      V[2 * k + 1] = URZ(std::int64_t(n - 1) * NDOF + 2);
    }
    double A = 0.0;
    QUADAR(XY, A);
    // SHPJAC has no element argument and prints this number if the determinant fails, so it must
    // be set before the call.
    GEOW.ICUREL = e;
    for (int k = 0; k < 4; ++k) {
      double DER[12], det = 0.0;
      // The gradient is taken just inside the corner. Where two edges meet in a straight line the
      // determinant is zero at the corner itself, which would stop the run, while slightly inside
      // it is still positive.
      SHPJAC(0.9999 * kCornerS[k], 0.9999 * kCornerT[k], XY, DER, det);
      double L[2][2] = {{0.0, 0.0}, {0.0, 0.0}};  // L[a][b] = sum v_a dN/dx_b
      for (int m = 0; m < 4; ++m)
        for (int a = 0; a < 2; ++a)
          for (int b = 0; b < 2; ++b) L[a][b] += V[2 * m + a] * DER[3 * m + b];
      const double vx = V[2 * k], vy = V[2 * k + 1];
      // The velocity gradient times the velocity is the acceleration of a particle in a steady
      // flow field.
      const double g0 = factor * factor * (L[0][0] * vx + L[0][1] * vy);
      const double g1 = factor * factor * (L[1][0] * vx + L[1][1] * vy);
      const std::size_t i = static_cast<std::size_t>(loc[k] - 1);
      // The 0.5 is the one of dt^2 / 2 in the Taylor series, so the caller multiplies by dt^2
      // only. The weight A makes the nodal value an area-weighted mean over the adjoining
      // elements.
      WORK[2 * i] += 0.5 * A * g0;
      WORK[2 * i + 1] += 0.5 * A * g1;
      areaSum[i] += A;
      touched[i] = 1;
    }
  }
  for (std::int32_t i = 1; i <= nnode; ++i) {
    const std::size_t k = static_cast<std::size_t>(i - 1);
    if (!touched[k]) continue;
    if (areaSum[k] == 0.0) {
      writeFree(IOUT, {" Error in new geometric UPDATE code"});
      writeFree(IOUT, {" Check the mesh near the node ", i});
      remeshStop();
    }
    WORK[2 * k] /= areaSum[k];
    WORK[2 * k + 1] /= areaSum[k];
  }
}

}  // namespace

void QUADAR(const double* P, double& AREA) {
  auto tri = [](const double* a, const double* b, const double* c) {
    return 0.5 * std::abs((b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1]));
  };
  // Splits along the diagonal from corner 1 to corner 3. Each triangle counts as positive, so the
  // direction of numbering does not matter; a unit square gives 0.5 + 0.5 = 1.
  AREA = tri(P, P + 2, P + 4) + tri(P, P + 4, P + 6);
}

void SHPJAC(double S, double T, const double* XY, double* DER, double& DET, std::int32_t NCORN) {
  double dNds[4], dNdt[4];
  for (int k = 0; k < NCORN && k < 4; ++k) {
    DER[3 * k + 2] = (1.0 + S * kCornerS[k]) * (1.0 + T * kCornerT[k]) / 4.0;
    dNds[k] = kCornerS[k] * (1.0 + T * kCornerT[k]) / 4.0;
    dNdt[k] = kCornerT[k] * (1.0 + S * kCornerS[k]) / 4.0;
  }
  double J11 = 0.0, J12 = 0.0, J21 = 0.0, J22 = 0.0;  // J = d(x, y)/d(s, t)
  for (int k = 0; k < 4; ++k) {
    J11 += dNds[k] * XY[2 * k];
    J12 += dNds[k] * XY[2 * k + 1];
    J21 += dNdt[k] * XY[2 * k];
    J22 += dNdt[k] * XY[2 * k + 1];
  }
  // For a parallelogram this is a quarter of the area: a 2 by 1 rectangle has J11 = 1, J22 = 0.5
  // and DET = 0.5. Clockwise numbering makes it negative.
  DET = J11 * J22 - J12 * J21;
  if (DET <= 0.0) {
    writeFmt(IOUT, "(//5X,'** ERROR ** JACOBIAN OF TRANSFORMATION', ' FOR ELEM',I5,' IS ',E15.7)",
             {GEOW.ICUREL, DET});
    remeshStop();
  }
  for (int k = 0; k < 4; ++k) {
    // Applies the inverse Jacobian to the (s, t) derivatives; the stop above keeps DET from being
    // zero here.
    DER[3 * k] = (J22 * dNds[k] - J12 * dNdt[k]) / DET;
    DER[3 * k + 1] = (-J21 * dNds[k] + J11 * dNdt[k]) / DET;
  }
}

// Works object by object: rotation of rigid objects, then the convective term from the coordinates
// not yet moved, then the move itself. The reference points come last because some are read from
// the moved nodes.
void GEOUPD(View<double> RZ, View<double> NODBCV, View<double> URZ, View<double> DTNODE,
            View<std::int32_t> NODFLG, View<double> BNDRY, std::int32_t NDOF,
            bool referencePoints) {
  const double DT = SSTU.DTSTEP(1);
  if (GEOW.IFIRST == 0) {
    GEOW.IFIRST = 1;
    int status = 0;
    // Only the presence of the file counts: it is opened and closed again without being read, on
    // the first call alone, and IROTUP holds the answer for later calls.
    OPNFIL(1, 98, "SHEET.DAT", "OLD ", status);
    if (status == 0) {
      writeFree(IOUT, {" Rotational Update Facility is activated for Plastic Object"});
      GEOW.IROTUP = 1;
      int closeStatus = 0;
      OPNFIL(0, 98, "", "KEEP", closeStatus);
    }
  }
  GEOW.NCALL += 1;
  View<double> OBJREC = ritem(item::OBJREC);
  const std::int64_t ldo = rowLength(item::OBJREC) > 0 ? rowLength(item::OBJREC) : OBJREC.ld();
  const std::int64_t ldb = rowLength(item::BNDRY) > 0 ? rowLength(item::BNDRY) : BNDRY.ld();
  const std::int64_t ldv = rowLength(item::NODBCV) > 0 ? rowLength(item::NODBCV) : 2;
  View<std::int32_t> OBJTBL = iitem(item::OBJTBL), ELMCON = iitem(item::ELMCON),
                     NODCOD = iitem(item::NODCOD);
  auto rec = [&](std::int32_t j, int w) -> double& { return OBJREC(w + (j - 1) * ldo); };
  auto bnd = [&](std::int32_t b, int w) -> double& { return BNDRY(w + (b - 1) * ldb); };
  const std::int32_t numobj = RSCE.NUMOBJ();
  std::vector<double> work;
  for (std::int32_t j = 1; j <= numobj; ++j) {
    // Word 84 selects what is updated: 1 leaves the object alone, 2 omits the rotation, 3 omits
    // the move by nodal velocities.
    const std::int32_t m = nearestWord(rec(j, 84));
    if (m == 1) continue;
    const std::int32_t type = objWord(OBJTBL, j, kObjType);
    const std::int32_t n1 = objWord(OBJTBL, j, kObjFirstNode),
                       n2 = objWord(OBJTBL, j, kObjLastNode);
    if (n1 < 1) continue;  // an object without nodes (a die outline only)
    if (type == 0 && objWord(OBJTBL, j, kObjState) == 1 && m != 2) {
      const std::int32_t b1 = objWord(OBJTBL, j, kObjFirstBdy),
                         b2 = objWord(OBJTBL, j, kObjLastBdy);
      if (b1 == 0 || b2 == 0) continue;
      double w = 0.0, cx = 0.0, cy = 0.0;
      if (GETP.words(1) == 0)
        for (std::int32_t b = b1; b <= b2; ++b)
          if (bnd(b, 32) != 0.0) {
            // If several boundary rows have a nonzero rotation speed, the last one supplies both
            // speed and centre.
            w = bnd(b, 32);
            cx = bnd(b, 34);
            cy = bnd(b, 35);
          }
      if (w != 0.0)
        for (std::int32_t n = n1; n <= n2; ++n) {
          // Taken relative to the centre, so that turning the vector by w DT and adding the centre
          // back leaves the centre fixed.
          double p[2] = {RZ(2 * std::int64_t(n) - 1) - cx, RZ(2 * std::int64_t(n)) - cy};
          VROT(p, w * DT);
          RZ(2 * std::int64_t(n) - 1) = cx + p[0];
          RZ(2 * std::int64_t(n)) = cy + p[1];
        }
    }
    const bool second =
        GEOW.IROTUP == 1 && (type == 1 || objWord(OBJTBL, j, kObjPorous) == 1) && n2 >= n1;
    if (second) {
      GEOW.ICUROB = j;
      try {
        // Reserving the full size here lets ROTACC fill the vector without allocating it again, so
        // a shortage of memory for it is reported by this handler.
        work.reserve(static_cast<std::size_t>(2 * (n2 - n1 + 1)));
      } catch (const std::bad_alloc&) {
        writeFree(IOUT, {"Memory allocation failure Geometric Update"});
        stopOnError(kStopNoRoom);
      }
      // Must precede the move below, since the gradients and areas belong to the coordinates at
      // which the velocities were solved.
      ROTACC(RZ, ELMCON, URZ, NDOF, work, 1.0, n2 - n1 + 1, objWord(OBJTBL, j, kObjFirstElem),
             objWord(OBJTBL, j, kObjLastElem), n1 - 1);
    }
    if (m != 3) {
      for (std::int32_t n = n1; n <= n2; ++n) {
        double dti = DT;
        // A flagged node uses its own increment only within about 1% of DT. With DT = 0.01,
        // 0.00995 is accepted, but 0.0098 is ignored and the node moves with DT.
        if (!DTNODE.empty() && !NODFLG.empty() && NODFLG(n) != 0 &&
            std::abs(DTNODE(n) - DT) <= double(0.01f) * DT)
          dti = DTNODE(n);
        for (int c = 1; c <= 2; ++c) {
          // Only the first two velocity components move the node, whatever NDOF is.
          const double du = URZ(std::int64_t(n - 1) * NDOF + c) * dti;
          RZ(2 * std::int64_t(n) - 2 + c) += du;
          if (!NODBCV.empty()) NODBCV(std::int64_t(n - 1) * ldv + c) += du;
        }
        if (second) {
          // ROTADD: the correction on the free coordinates (codes 0 and 2).
          const std::size_t i = static_cast<std::size_t>(n - n1);
          for (int c = 1; c <= 2; ++c) {
            const std::int32_t code = NODCOD(std::int64_t(n - 1) * NDOF + c);
            if (code != 0 && code != 2) continue;
            // Example: for vx = 2x at x = 1 the term is 0.5 * 2 * 2 = 2, so dti = 0.1 adds 0.02 to
            // the first-order 0.2. The result 1.22 is close to the exact 1.2214.
            const double du = work[2 * i + static_cast<std::size_t>(c - 1)] * dti * dti;
            RZ(2 * std::int64_t(n) - 2 + c) += du;
            if (!NODBCV.empty()) NODBCV(std::int64_t(n - 1) * ldv + c) += du;
          }
        }
      }
    }
    // Swapping with an empty vector releases the memory, which clear() would not do.
    std::vector<double>().swap(work);
  }
  // Reference points of the distance criterion.
  if (!referencePoints) return;
  const std::int32_t d1 = nearestWord(RUNLIM.DSTCRT(1)), d2 = nearestWord(RUNLIM.DSTCRT(2));
  double pts[2][2] = {{0.0, 0.0}, {0.0, 0.0}};
  int found = 0;
  for (std::int32_t j = 1; j <= numobj; ++j) {
    const std::int32_t b1 = objWord(OBJTBL, j, kObjFirstBdy);
    if (b1 == 0) continue;
    const bool distanceObject = j == d1 || j == d2;
    const std::int32_t kind = nearestWord(rec(j, 56));
    double p[2];
    if (kind == 1) {
      // A point of kind 1 is stored as coordinates and travels with the velocity in the object's
      // first boundary row.
      rec(j, 51) += DT * bnd(b1, 21);
      rec(j, 52) += DT * bnd(b1, 22);
      p[0] = rec(j, 51);
      p[1] = rec(j, 52);
    } else if (kind == 2) {
      // For kind 2, word 51 is a node number counted within the object: with first node 101, a
      // value of 3 means node 103.
      const std::int64_t n = objWord(OBJTBL, j, kObjFirstNode) - 1 + nearestWord(rec(j, 51));
      p[0] = RZ(2 * n - 1);
      p[1] = RZ(2 * n);
    } else {
      continue;
    }
    // Points are stored in order of object number, not in the order d1, d2. If both name the same
    // object only one is found and the distances stay as they are.
    if (distanceObject && found < 2) {
      pts[found][0] = p[0];
      pts[found][1] = p[1];
      ++found;
    }
  }
  if (found == 2) {
    const double dx = pts[0][0] - pts[1][0], dy = pts[0][1] - pts[1][1];
    // Saved before DSTCUR is overwritten. If criterionDistance returns false, DSTCUR keeps its
    // value and both are equal.
    RUNLIM.DSTPRV = RUNLIM.DSTCUR;
    double d = RUNLIM.DSTCUR;
    if (criterionDistance(dx, dy, d)) RUNLIM.DSTCUR = d;
    if (RUNLIM.DSTCUR < RUNLIM.DSTMIN) RUNLIM.DSTMIN = RUNLIM.DSTCUR;
  }
}

}  // namespace kal
