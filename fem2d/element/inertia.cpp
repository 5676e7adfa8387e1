// Inertia and body-force terms of the element vectors.
#include "fem2d/element/inertia.h"

#include <cmath>

#include "fem2d/common/blocks.h"
#include "fem2d/common/object_table.h"
#include "fem2d/common/stored_words.h"
#include "fem2d/common/table_helpers.h"
#include "fem2d/element/jacobian.h"
#include "fem2d/element/object_table.h"
#include "fem2d/material/blocks.h"
#include "fem2d/material/material_record.h"
#include "fem2d/material/properties.h"
#include "lib2d/freeread.h"
#include "lib2d/units.h"

namespace kal {

namespace {

// Logical unit for the density file. readMassDensity opens and closes it within one call, so the
// unit is held only for that read.
constexpr int kMassDensityUnit = 22;

// The 2 x 2 Gauss points, S outer and T inner; f(N, W, r) per point.
template <class F>
void eachPoint(const BodyLoadElement& el, F f) {
  static const double pts[2] = {-kGaussPt, kGaussPt};
  const double* XY = el.XY;
  double SHP[4], DSHP[8], DXJ = 0.0;
  for (double S : pts) {
    for (double T : pts) {
      // JACQ4 stops the run on a determinant that is not positive. Outside the plane types it also
      // multiplies DXJ by the radius, so W already carries that factor and callers must not add it
      // for the volume.
      JACQ4(XY, S, T, el.NEL, el.IGEOTP, SHP, DSHP, DXJ, el.IOBJ);
      const double W = kGaussWt * kGaussWt * DXJ;
      double r = 0.0;
      for (int k = 0; k < 4; ++k) r += SHP[k] * XY[2 * k];
      f(SHP, W, r);
    }
  }
}

// MASSDN from "KAL_MASSDEN.DAT": 0 when the file is absent or its value cannot be read.
double readMassDensity() {
  // A failed open returns before the close. A failed read falls through to it, so the unit is
  // released either way. INRTM3 calls this for each loaded element, so the file is read again each
  // time.
  int status = 0;
  OPNFIL(2, kMassDensityUnit, "KAL_MASSDEN.DAT", "OLD", status);
  if (status != 0) return 0.0;
  double value = 0.0;
  if (readFree(kMassDensityUnit, {value}) != ReadStatus::Ok) value = 0.0;
  int closeStatus = 0;
  OPNFIL(0, kMassDensityUnit, "KAL_MASSDEN.DAT", "", closeStatus);
  return value;
}

}  // namespace

// Spreads each point's load over the nodes by N[k]; the shape functions sum to 1, so the four
// shares add up to W * RELDEN times the load. No density is multiplied in here: A and C are used
// as loads per unit volume.
void INRTM2(const BodyLoadCoefficients& bl, const BodyLoadElement& el) {
  const double A = bl.A, C = bl.C, RELDEN = el.RELDEN;
  const double* XY = el.XY;
  double* ERES = el.ERES;
  const std::int32_t IGEOTP = el.IGEOTP;
  // Leaving here also skips the Jacobian, so an unloaded element is not tested for folding by this
  // routine.
  if (A == 0.0 && C == 0.0) return;
  eachPoint(el, [&](const double* N, double W, double r) {
    double x = 0.0, y = 0.0;
    for (int k = 0; k < 4; ++k) {
      x += N[k] * XY[2 * k];
      y += N[k] * XY[2 * k + 1];
    }
    for (int k = 0; k < 4; ++k) {
      const double w = W * N[k] * RELDEN;
      if (A > 0.0) ERES[2 * k + 1] -= w * A;
      if (C > 0.0) {
        // Axisymmetric elements are pushed along the radius only. Plane ones are pushed away from
        // the coordinate origin in both directions.
        if (IGEOTP == 1) {
          ERES[2 * k] += w * C * r;
        } else if (IGEOTP == 2 || IGEOTP == 4) {
          ERES[2 * k] += w * C * x;
          ERES[2 * k + 1] += w * C * y;
        }
      }
    }
  });
}

// Differs from INRTM2 in that gravity follows the direction D, and the plane centrifugal load acts
// about (X0, Y0) instead of the origin.
void INRTR2(BodyLoadCoefficients& bl, const BodyLoadElement& el) {
  const double A = bl.A, C = bl.C, RELDEN = el.RELDEN, X0 = bl.X0, Y0 = bl.Y0;
  const double* XY = el.XY;
  const double* D = bl.D;
  double* E = bl.E;
  double* ERES = el.ERES;
  const std::int32_t IGEOTP = el.IGEOTP;
  if (A == 0.0 && C == 0.0) return;
  const bool plane = IGEOTP == 2 || IGEOTP == 4;
  // Written into the shared coefficients, so it stays cleared for later elements that use the same
  // bl.
  if (IGEOTP == 1) E[1] = 0.0;
  eachPoint(el, [&](const double* N, double W, double r) {
    // The lever arm starts as the interpolated x. With the centre at (10, 0), a plane point at
    // (12, 3) gets px = 2 and py = 3.
    double px = r, py = 0.0;
    if (plane) {
      px -= X0;
      for (int k = 0; k < 4; ++k) py += N[k] * XY[2 * k + 1];
      py -= Y0;
    }
    for (int k = 0; k < 4; ++k) {
      const double w = N[k] * W * RELDEN;
      if (A > 0.0) {
        ERES[2 * k] += A * D[0] * w;
        ERES[2 * k + 1] += A * D[1] * w;
      }
      if (C > 0.0) {
        ERES[2 * k] += C * E[0] * w * px;
        if (IGEOTP == 1)
          ERES[2 * k + 1] += C * E[1] * w * px;
        else if (plane)
          ERES[2 * k + 1] += C * w * py;
      }
    }
  });
}

// The third component takes the load of a changing spin. C stands for density times angular speed
// squared, so the speed is recovered as sqrt(C / MASSDN) at the step's end and sqrt(C0 / MASSDN)
// at its start.
void INRTM3(const BodyLoadCoefficients& bl, const BodyLoadElement& el) {
  const double A = bl.A, C = bl.C, RELDEN = el.RELDEN, C0 = bl.C0;
  double* ERES = el.ERES;
  const std::int32_t IGEOTP = el.IGEOTP;
  if (A == 0.0 && C == 0.0) return;
  const double MASSDN = readMassDensity();
  double alpha = 0.0;
  if (MASSDN > 0.0) {
    const double w = std::sqrt(C / MASSDN), w0 = std::sqrt(C0 / MASSDN);
    // With C = 8, C0 = 2, MASSDN = 2 and a step of 0.5, the speeds are 2 and 1 and alpha = 1 * 2 /
    // 0.5 = 4. The step must not be zero.
    alpha = (w - w0) * MASSDN / SSTU.DTSTEP(1);
  }
  eachPoint(el, [&](const double* N, double W, double r) {
    // Type 5 is not radius-weighted, so a unit radius makes its loads uniform across the element.
    if (IGEOTP == 5) r = 1.0;
    for (int k = 0; k < 4; ++k) {
      const double w = W * N[k] * RELDEN;
      if (A > 0.0) ERES[3 * k + 1] -= w * A;
      if (C > 0.0) ERES[3 * k] += w * C * r;
      if (MASSDN > 0.0) ERES[3 * k + 2] += w * alpha * r;
    }
  });
}

// Works as INRTM3 does, but takes the density from bl.RHO rather than the file and lets D and E
// direct the loads over all three components.
void INRTR3(const BodyLoadCoefficients& bl, const BodyLoadElement& el) {
  const double A = bl.A, C = bl.C, RELDEN = el.RELDEN, C0 = bl.C0, RHO = bl.RHO;
  const double* D = bl.D;
  const double* E = bl.E;
  double* ERES = el.ERES;
  const std::int32_t IGEOTP = el.IGEOTP;
  if (A == 0.0 && C == 0.0) return;
  double alpha = 0.0;
  // The test keeps a zero density out of the divisions; alpha then stays 0.
  if (RHO > 0.0) {
    const double w = std::sqrt(C / RHO), w0 = std::sqrt(C0 / RHO);
    alpha = (w - w0) * RHO / SSTU.DTSTEP(1);
  }
  eachPoint(el, [&](const double* N, double W, double r) {
    if (IGEOTP == 5) r = 1.0;
    for (int k = 0; k < 4; ++k) {
      const double w = N[k] * W * RELDEN;
      for (int i = 0; i < 3; ++i) {
        if (A > 0.0) ERES[3 * k + i] += A * D[i] * w;
        if (C > 0.0) ERES[3 * k + i] += C * E[i] * w * r;
      }
      if (RHO > 0.0) ERES[3 * k + 2] += w * alpha * r;
    }
  });
}

// Body-load records and material words exclude each other: one record of kind 5 or 6 in the
// object's range switches the material words off. A and C leave here as forces per unit volume (C
// still to be multiplied by a radius).
void bodyLoadCoefficients(BodyLoadCoefficients& bl, View<std::int32_t> OBJTBL, std::int32_t IOBJ,
                          View<double> MATREC, std::int32_t m, View<double> TABDAT,
                          View<std::int32_t> TABDIR, View<double> BNDRY, double TBAR, double RDEN,
                          double XVAL) {
  bl = BodyLoadCoefficients{};
  const std::int32_t t1 = objWord(OBJTBL, IOBJ, kObjFirstLoad);
  const std::int32_t t2 = objWord(OBJTBL, IOBJ, kObjLastLoad);
  auto kind = [&](std::int32_t t) { return TABDAT(tableStart(TABDIR, t) + 6); };
  auto value = [&](std::int32_t t, int w) { return TABDAT(tableStart(TABDIR, t) + w - 1); };
  if (t1 != 0 && t2 >= t1) {
    for (std::int32_t t = t1; t <= t2; ++t)
      if (kind(t) == 5.0 || kind(t) == 6.0) bl.records = true;
  }
  const double tnow = ADS2.TIMNOW;
  // Start of the step, held at 0 or later: time 0.3 with a step of 0.5 gives 0, not -0.2.
  const double tstart = std::max(ADS2.TIMNOW - SSTU.DTSTEP(1), 0.0);
  // Without a material A and C stay 0, so addBodyLoads adds nothing even if records was set above.
  if (m < 1) return;
  View<double> row = materialRow(MATREC, m);
  auto table = [&](double word, double x) {
    double v = 0.0;
    v = tableValue(TABDAT, TABDIR, nearestWord(word), x);
    return v;
  };
  if (!bl.records) {
    bl.A = row(51) == 1.0 ? table(row(50), tnow) : row(50);
    // A tabulated load is read at both ends of the step so that INRTM3 can form the spin change. A
    // constant one gets C0 = C, which makes that change zero.
    if (row(149) == 1.0) {
      bl.C = table(row(148), tnow);
      bl.C0 = table(row(148), tstart);
    } else {
      bl.C = row(148);
      bl.C0 = bl.C;
    }
    return;
  }
  bl.RHO = row(82);
  if (nearestWord(row(83)) > 0) {
    // DENPRP is steered through the shared block: the table number must be stored before the call,
    // and the density is picked up from DENSTY after it.
    PHSMTR.IDENST = nearestWord(row(83));
    DENPRP(TBAR, RDEN, XVAL, row, TABDAT, TABDIR);
    bl.RHO = PHSMTR.DENSTY;
  }
  const double rho = bl.RHO;
  // Values are assigned, not summed, so of several records of kind 5 the last one counts.
  for (std::int32_t t = t1; t <= t2; ++t) {
    const double k = kind(t);
    if (k == 5.0) {
      bl.D[0] = value(t, 4);
      bl.D[1] = value(t, 5);
      bl.D[2] = value(t, 6);
      bl.A = rho * value(t, 9);
    } else if (k == 6.0) {
      bl.E[0] = 1.0;
      bl.E[1] = 0.0;
      bl.E[2] = 0.0;
      const std::int32_t b = objWord(OBJTBL, IOBJ, kObjFirstBdy);
      auto bw = [&](int w) { return BNDRY(w, b); };
      const std::int32_t g = GETP.IGEOTP;
      if (g == 3) {
        if (bw(41) == 0.0) {
          bl.C = rho * bw(42) * bw(42);
          bl.C0 = bl.C;
        } else if (bw(41) == 1.0) {
          const double w0 = table(bw(42), tstart), w = table(bw(42), tnow);
          // With rho = 2 and speeds 1 and 3 at the two ends of the step, C0 = 2 and C = 18.
          bl.C0 = rho * w0 * w0;
          bl.C = rho * w * w;
        }
      } else if (g == 2 || g > 3) {
        bl.X0 = bw(34);
        bl.Y0 = bw(35);
        if (GETP.IROL25() == 0) {
          if (bw(36) == 0.0) {
            bl.C = rho * bw(32) * bw(32);
          } else if (bw(36) == 1.0) {
            const double w = table(bw(37), tnow);
            bl.C = rho * w * w;
          }
        }
      } else if (g == 1) {
        bl.X0 = 0.0;
        bl.Y0 = 0.0;
        if (bw(41) == 0.0) {
          bl.C = rho * bw(42) * bw(42);
        } else if (bw(41) == 1.0) {
          // Only the end-of-step speed is needed, since INRTR2 does not read C0.
          const double w = table(bw(42), tnow);
          bl.C = rho * w * w;
        }
      }
    }
  }
}

void addBodyLoads(BodyLoadCoefficients& bl, const BodyLoadElement& el) {
  if (bl.A == 0.0 && bl.C == 0.0) return;
  // These two types write three components per node, so ERES must hold 12 values instead of 8.
  const bool three = el.IGEOTP == 3 || el.IGEOTP == 5;
  if (bl.records) {
    if (three)
      INRTR3(bl, el);
    else
      INRTR2(bl, el);
  } else {
    if (three)
      INRTM3(bl, el);
    else
      INRTM2(bl, el);
  }
}

}  // namespace kal
