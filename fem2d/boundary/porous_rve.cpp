/*
 * Finds the normal strain rates of a porous cell by a fixed-point iteration on their trace. Each
 * pass turns the current rates into an effective rate, asks FLWSTR for the flow stress at it,
 * derives the trace that stress P demands and moves the free normal components towards it. MATCUR,
 * PORW and RVEB carry shared state, so the material has to be loaded before PORCOF and FLWSTR run.
 */
#include "fem2d/boundary/porous_rve.h"

#include <algorithm>
#include <cmath>

#include "fem2d/common/blocks.h"
#include "fem2d/common/die_blocks.h"
#include "fem2d/common/run_stop.h"
#include "fem2d/common/stored_words.h"
#include "fem2d/common/table_helpers.h"
#include "fem2d/element/state_blocks.h"
#include "fem2d/element/state_update.h"
#include "fem2d/material/blocks.h"
#include "fem2d/material/flow_stress.h"
#include "fem2d/material/material_record.h"
#include "lib2d/format.h"
#include "lib2d/units.h"

namespace kal {

void PORRVE(View<double> MATREC, double R, double* D, double& D33, View<double> OBJRC, double TEMP,
            View<std::int32_t> OBJROW, View<std::int32_t> MATNUM, View<double> TABDAT,
            View<std::int32_t> TABDIR, double EPS, double P, std::int32_t n) {
  // Material of the object's first element and its flow data.
  const std::int32_t m = MATNUM(OBJROW(7));
  MATCUR.CURMAT = m;
  MATLOD(materialRow(MATREC, m), 1);
  const std::int32_t model = PTYP.FLWMDL;
  std::int64_t pos = 1;
  if (model != 1 && model != 4 && model != 5 && model != 6) {
    const std::int32_t t = nearestWord(PTYP.FLWCOF(5));
    if (tableExists(TABDIR, t)) pos = tableStart(TABDIR, t);
  }
  PORW.RDENS = R;
  PORCOF(MATREC);
  const double A = PORW.PORA1, B = PORW.PORA4, C = PORW.PORA3;
  const double ratlim = OBJRC(3);
  const int nc = std::clamp(n, 0, 3);

  double x[3] = {D[0], D[3], D33};
  const double g = 0.5 * (D[1] + D[2]);
  double J = 0.0, Q = 0.0;
  bool measurable = false;
  auto evaluate = [&]() {
    J = x[0] + x[1] + x[2];
    Q = 0.0;
    for (double xi : x) {
      const double d = xi - J / 3.0;
      Q += d * d;
    }
    // The shear g is the mean of the two off-diagonal rates and stays fixed during the iteration;
    // only the normal rates in x change.
    Q = (2.0 / A) * Q + (4.0 / A) * g * g;
    measurable = std::fabs(J) > 1e-10;
  };
  evaluate();
  for (int counter = 1;; ++counter) {
    double e = std::sqrt(B * J * J + Q);
    if (e < ratlim) e = ratlim;
    const double em = (C / R) * e;
    double Y = 0.0, dsde = 0.0, dsdr = 0.0, eps = EPS;
    FLWSTR(Y, dsde, dsdr, eps, em, TEMP, ratlim, TABDAT.tail(pos, 1), MATREC, TABDIR);
    const double Jt = (3.0 - A) * e * P / Y;
    if (measurable) RVEB.PORCNV = std::fabs(Jt - J) / std::fabs(J);
    if (RVEB.PORCNV <= 1e-4) break;
    if (counter > 100) {
      writeLine(IOUT, "");
      writeLine(IOUT, "");
      writeFree(IOUT, {"******ERROR******"});
      writeFree(IOUT, {"SOLUTION FOR VOLUMETRIC STRAIN DOES NOT CONVERGE"});
      writeFree(IOUT, {"FOR THE POROUS RVE MODEL"});
      STOPC.ISTOP = 6;
      STOPRM();
    }
    // Sharing the correction over n components makes the new trace equal Jt: with n = 2, J = 0.01
    // and Jt = 0.03, two rates grow by 0.01 each.
    for (int i = 0; i < nc; ++i) x[i] += (Jt - J) / n;
    evaluate();
  }
  D[0] = x[0];
  D[3] = x[1];
  D33 = x[2];
  for (int i = 1; i <= 4; ++i) RVEB.PORDRT(i) = D[i - 1];
}

}  // namespace kal
