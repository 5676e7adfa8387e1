// Post-step update of the element state: one update routine per material behaviour, the
// nodal copies, the effective stress of every object and the porous coefficients.
#include "fem2d/element/state_update.h"

#include <cmath>

#include "fem2d/common/blocks.h"
#include "fem2d/common/control_blocks.h"
#include "fem2d/common/driver_blocks.h"
#include "fem2d/common/object_record.h"
#include "fem2d/common/object_table.h"
#include "fem2d/common/run_stop.h"
#include "fem2d/common/stored_words.h"
#include "fem2d/common/table_helpers.h"
#include "fem2d/element/ep_commit.h"
#include "fem2d/element/jacobian.h"
#include "fem2d/element/object_table.h"
#include "fem2d/element/state_blocks.h"
#include "fem2d/material/anisotropy.h"
#include "fem2d/material/blocks.h"
#include "fem2d/material/material_record.h"
#include "fem2d/material/tables.h"
#include "lib2d/format.h"
#include "lib2d/units.h"
#include "user_routine/user_hooks.h"

namespace kal {

namespace {

// Keeps 1 - R at about 1e-4 or more. PORCOF divides by 1 - R and by 3 - PORA1, and both vanish at
// full density. At the cap PORA1 is just below 3 and PORA4 is about 1600, still finite.
constexpr double kDensityCap = 0.9998999834060669;    // 0.9999 in single precision
constexpr double kTwoThirdsSp = 0.6666666865348816;   // 2/3 in single precision
constexpr double kFourThirdsSp = 1.3333333730697632;  // 4/3 in single precision
constexpr double kGaussSp = 0.5773502588272095;       // 1/sqrt(3) in single precision
// Used as a compliance, not as a stiffness: orthotropicStiffness fills entries with it when E1 or
// E2 is zero and the reciprocal cannot be formed.
constexpr double kOrthoStiff = 1.0e8;

// First and last element of an object; false when it has no elements.
bool elementRange(View<std::int32_t> OBJTBL, int obj, std::int64_t& first, std::int64_t& last) {
  first = objWord(OBJTBL, obj, kObjFirstElem);
  last = objWord(OBJTBL, obj, kObjLastElem);
  return first >= 1 && last >= first;
}

// The table is stored word by object, so the two indices swap places against the argument order
// here.
double objWordReal(const ElementState& st, int obj, int w) { return st.OBJREC(w, obj); }

// The element's stored stresses: element row, or point row p (1..4) with STRSTO 3.
double* elementRow(const ElementState& st, std::int64_t e) {
  return st.ELMSTS.at(elementStressPos(st.ELMSTS, e));
}
double* pointRow(const ElementState& st, std::int64_t e, int p) {
  return st.ELMSTS.at(pointStressPos(e, p, st.NC));
}

void copyToAverages(const ElementState& st, std::int64_t e, const double* s) {
  for (int i = 1; i <= st.NC; ++i) st.ELMAVS(i, e) = s[i - 1];
}

// Mean stress of the time table at the end of the step; keeps the last value found
// (0 until a lookup succeeds).
double tableMeanStress() {
  // A negative point count also passes this test; RVPUPD reads that sign separately as a request
  // to use the table value as the mean stress.
  if (TIMTAB.NPTS != 0) {
    double v = 0.0;
    std::int32_t status = 0;
    LINTAB(ADS2.TIMNOW + SSTU.DTSTEP(1), v, TIMTAB.TIMES, TIMTAB.SMEAN, TIMTAB.NPTS, 1, status);
    // A failed lookup must not disturb SMEAN, because the value from an earlier step is then
    // returned again.
    if (status == 0) STUPW.SMEAN = v;
  }
  return STUPW.SMEAN;
}

}  // namespace

// Orthotropic group of material m (the last group that names it), 0 when none.
int orthotropicGroup(std::int32_t m) {
  if (ORTDAT.IORTHO != 1) return 0;
  int g = 0;
  // The count is clamped to the table size, so a larger NORTGR cannot make the search read past
  // the last group.
  const int n =
      ORTDAT.NORTGR < OrthotropicTables::kGroups ? ORTDAT.NORTGR : OrthotropicTables::kGroups;
  for (int k = 1; k <= n; ++k)
    if (ORTDAT.ORTGRP[k - 1][0] == m) g = k;
  return g;
}

// The nine orthotropic constants of group g at temperature T.
void orthotropicConstants(int g, double T, double* c) {
  const int npt = ORTDAT.ORTGRP[g - 1][1];
  const auto& tab = ORTDAT.ORTTAB[g - 1];
  for (int i = 0; i < 9; ++i) c[i] = tab[0][i];
  // A single temperature point means constants that do not depend on temperature; the first row
  // copied above is then the result.
  if (npt < 2) return;
  const int n = npt < OrthotropicTables::kPoints ? npt : OrthotropicTables::kPoints;
  double pairs[2 * OrthotropicTables::kPoints];
  for (int i = 0; i < 9; ++i) {
    // TABINT reads temperature and value interleaved, so the list is rebuilt for each constant
    // with the temperature from slot 9 in front of the value.
    for (int j = 0; j < n; ++j) {
      pairs[2 * j] = tab[j][9];
      pairs[2 * j + 1] = tab[j][i];
    }
    TABINT(c[i], T, pairs, n);
  }
}

// Stiffness D (3 x 3 normal block and D44) of the orthotropic constants
// (E1, E2, E3, v12, v13, v23, G12, ...).
void orthotropicStiffness(const double* c, double D[3][3], double& D44) {
  // Builds the symmetric compliance of the normal components and inverts it by cofactors. With all
  // moduli 200 and zero Poisson ratios, s11 = s22 = s33 = 0.005, det = 1.25e-7 and D[0][0] =
  // 2.5e-5 / 1.25e-7 = 200.
  double s11, s12, s13, s22, s23, s33, s44;
  if (c[0] == 0.0) {
    s11 = s12 = s13 = kOrthoStiff;
  } else {
    s11 = 1.0 / c[0];
    s12 = -c[3] / c[0];
    s13 = -c[4] / c[0];
  }
  if (c[1] == 0.0) {
    s22 = s33 = s23 = s44 = kOrthoStiff;
  } else {
    s22 = 1.0 / c[1];
    s33 = 1.0 / c[2];
    s23 = -c[5] / c[1];
    s44 = 1.0 / c[6];
  }
  const double det =
      s11 * (s22 * s33 - s23 * s23) - s12 * (s12 * s33 - s23 * s13) + s13 * (s12 * s23 - s22 * s13);
  D[0][0] = (s22 * s33 - s23 * s23) / det;
  D[0][1] = D[1][0] = -(s12 * s33 - s13 * s23) / det;
  D[0][2] = D[2][0] = (s12 * s23 - s13 * s22) / det;
  D[1][1] = (s11 * s33 - s13 * s13) / det;
  D[1][2] = D[2][1] = -(s11 * s23 - s13 * s12) / det;
  D[2][2] = (s11 * s22 - s12 * s12) / det;
  // The shear is not coupled to the normal components, so its stiffness is the plain reciprocal,
  // G12 in the regular case.
  D44 = 1.0 / s44;
}

namespace {

// Strain B u of the element at (S, T) in the geometry XY - DU.
void elementStrain(const double* XY, const double* DU, double S, double T, int obj, std::int64_t e,
                   double* eps) {
  double DXJ = 0.0, SHP[4], BMAT[32];
  JACOBJ(XY, View<double>(const_cast<double*>(DU), 2, 8), S, T, DXJ, SHP, BMAT, GETP.IGEOTP, 2, obj,
         static_cast<std::int32_t>(e));
  for (int i = 0; i < 4; ++i) {
    double sum = 0.0;
    // BMAT is column-major with four strain rows, so the column of displacement m starts at 4 m.
    for (int m = 0; m < 8; ++m) sum += BMAT[m * 4 + i] * DU[m];
    eps[i] = sum;
  }
}

}  // namespace

// Von Mises stress of n tensors stored w words apart; w is also the component count, 4 or 6.
// Uniaxial (300, 0, 0, 0) has mean 100, so v = 1.5 (40000 + 10000 + 10000) = 90000 and the result
// is 300. A shear of 100 alone gives 173.2.
void EFFSTR(const double* S, double* E, std::int32_t n, std::int32_t w) {
  for (std::int32_t i = 0; i < n; ++i) {
    const double* s = S + static_cast<std::int64_t>(i) * w;
    const double m = (s[0] + s[1] + s[2]) / 3.0;
    double v = 1.5 * ((s[0] - m) * (s[0] - m) + (s[1] - m) * (s[1] - m) + (s[2] - m) * (s[2] - m));
    if (w == 4)
      v += 3.0 * s[3] * s[3];
    else
      v += 3.0 * (s[3] * s[3] + s[4] * s[4] + s[5] * s[5]);
    E[i] = std::sqrt(v);
  }
}

void storeElementStress(View<double> ELMSTS, std::int64_t e, int nc, const double* s) {
  if (STRSTO() == 3) {
    // With storage per point the one tensor is repeated in the four point rows, so later readers
    // of any point find the same stress.
    for (int p = 1; p <= 4; ++p) {
      double* row = ELMSTS.at(pointStressPos(e, p, nc));
      for (int i = 0; i < nc; ++i) row[i] = s[i];
    }
  } else {
    double* row = ELMSTS.at(elementStressPos(ELMSTS, e));
    for (int i = 0; i < nc; ++i) row[i] = s[i];
  }
}

// ---------------------------------------------------------------------------------------
// Porous coefficients

void PORMDL(double& S, double R, View<double> MATREC) {
  // Reads the material of MATCUR.CURMAT, not of an argument, so the caller must have made the
  // element's material current. A code without a case leaves S as it came in, which is 0 when
  // called from PORCOF.
  View<double> row = materialRow(MATREC, MATCUR.CURMAT);
  const std::int32_t code = truncWord(row(155));
  const double P1 = row(156), P2 = row(157), P3 = row(158), P4 = row(159);
  switch (code) {
    case 2: S = R * R * 3.0 * P1 / P2; break;
    case 3: S = (2.0 * R - P4) * 6.0 * (2.0 * P2 - P1) / P3 * R * R / (1.0 - P4); break;
    case 4:
      // This form divides by 1 - R, which is why PORCOF passes the capped density Rc and not
      // RDENS.
      S = 8.0 * (P1 / P2) * std::pow(R, 5) * std::cbrt((1.0 - P3) * R / ((1.0 - R) * P3));
      break;
    case 5: S = (P1 / P2) * std::cbrt((1.0 - R) / (6.0 * R)); break;
    case 6: {
      const double X = P2 / P1;
      const double U = 2.0943951023931953 * (2.0 - 3.0 * X + X * X * X);
      S = (P2 / P3) * (8.0 * X + std::cbrt((1.0 - R) / (6.0 * R * U)));
      break;
    }
    case 7: writeLine(IOUT, "McMeeking model has not been implemented yet!"); stopUnsupported();
    default: break;
  }
}

void PORCOF(View<double> MATREC) {
  // Works on PORW.RDENS, which must be set before the call. For R = 0.8, c = 1 + 0.2 / 1.44 =
  // 1.1389, so PORA1 = 2.634, PORA2 = 0.2877, PORA3 = 0.536 and PORA4 = 0.911. The cap applies to
  // c and to the sintering model, while R^5 takes the density as given.
  const double R = PORW.RDENS;
  const double Rc = R < kDensityCap ? R : kDensityCap;
  const double c = 1.0 + 1.0 / (9.0 * 0.16 / (1.0 - Rc));
  const double R5 = std::pow(R, 5);
  PORW.PORA1 = 3.0 / c;
  PORW.PORA2 = R5 / c;
  PORW.PORA3 = std::sqrt(R5 / c);
  PORW.PORA4 = 1.0 / (3.0 * (3.0 - 3.0 / c));
  PORW.SINTST = 0.0;
  PORMDL(PORW.SINTST, Rc, MATREC);
  // The user hook comes last because it is handed the finished coefficients together with the
  // density.
  USRPM(PORW.PORA1, PORW.PORA2, PORW.PORA3, PORW.PORA4, PORW.SINTST, PORW.RDENS);
}

// ---------------------------------------------------------------------------------------
// Rigid-viscoplastic objects

void RVPUPD(const ElementState& st, int obj) {
  // Recovers stresses from the converged strain rates: a deviatoric part scaled by effective
  // stress over effective rate, plus a mean part 3 kappa m from the volumetric rate. It then
  // integrates the effective strain over the step. EFSTRS must still hold the flow stress here;
  // EFSOBJ overwrites it afterwards.
  std::int64_t first, last;
  if (!elementRange(st.OBJTBL, obj, first, last)) return;
  const int nc = st.NC;
  const std::int32_t igeo = GETP.IGEOTP;
  // Geometry 5 has an out-of-plane velocity and keeps the full three-normal formula, so it is left
  // out of the plane-stress branch.
  const bool planeStress = igeo >= 4 && igeo != 5;
  const double dt = SSTU.DTSTEP(1);
  const double kappa = objWordReal(st, obj, orec::rateScale);
  const double lim = objWordReal(st, obj, orec::limitRate);
  const bool noMove = RUNLIM.NOMOVE() == 1;

  const double smean = tableMeanStress();
  const bool tableMean = TIMTAB.NPTS < 0;

  const double vcorr = VOLCOR.correction(obj);
  // The step's volume correction as a rate. With VCORR = 0.02 and VCDT = 0.5, c = -0.04, and
  // subtracting it below raises the volumetric rate of a flagged element by 0.04. The test on VCDT
  // also guards the division.
  const double c = (VOLCOR.VCDT > 0.0 && vcorr != 0.0) ? -(vcorr / VOLCOR.VCDT) : 0.0;

  for (std::int64_t e = first; e <= last; ++e) {
    // Anisotropy of the element's own material.
    double DANI[7][7] = {};
    // Elements of one object may have different materials, so the ANISO words read just below are
    // requested again for each element.
    ANIYLD(st.ELMMAT(e), 0.0, 0.0, 0.0, st.MATREC, st.TABDAT, st.TABDIR);
    const bool aniso = ANISO.IANISO == 1;
    if (aniso) {
      const double F = ANISO.ANICOF(1), G = ANISO.ANICOF(2), H = ANISO.ANICOF(3);
      // Inverts the quadratic yield form with coefficients F, G, H. With F = G = H = 0.5, D = 0.75
      // and f = g = h = 0.6667, so the diagonal is 0.8889 and the off-diagonal 0.2222. On a
      // deviatoric rate, whose components sum to zero, that is 0.8889 - 0.2222 = 0.6667, the
      // isotropic factor 2/3.
      const double D = F * H + G * H + F * G;
      const double f = F / D, g = G / D, h = H / D;
      DANI[1][1] = (2.0 * f + g + h) / 3.0;
      DANI[2][2] = (2.0 * g + f + h) / 3.0;
      DANI[3][3] = (2.0 * h + f + g) / 3.0;
      DANI[1][2] = DANI[2][1] = h / 3.0;
      DANI[1][3] = DANI[3][1] = g / 3.0;
      DANI[2][3] = DANI[3][2] = f / 3.0;
      DANI[4][4] = 1.0 / ANISO.ANICOF(4);
      DANI[5][5] = 1.0 / ANISO.ANICOF(5);
      DANI[6][6] = 1.0 / ANISO.ANICOF(6);
    } else if (planeStress) {
      DANI[4][4] = 0.333333333333333;  // the point kernels' coefficient
    }

    double s[6] = {};
    double m = 0.0;
    if (noMove) {
      // A step without motion clears the element's rates and effective stress as well, so the
      // stresses s stay at their initial zeros.
      for (int i = 1; i <= nc; ++i) st.ELMSRC(i, e) = 0.0;
      st.EFSTRS(e) = 0.0;
      st.EPSRAT(e) = 0.0;
    } else {
      double v = st.ELMSRC(1, e) + st.ELMSRC(2, e) + st.ELMSRC(3, e);
      if (!st.VCFLAG.empty() && st.VCFLAG(e) == 1) v -= c;
      m = v / 3.0;
      const double rbar = st.EPSRAT(e), sbar = st.EFSTRS(e);
      // An element that does not deform has no defined ratio of stress to rate; it keeps zero
      // stress and the division is skipped.
      if (rbar != 0.0) {
        // With sbar = 300, rbar = 2 and rates (2, -1, -1), a = 100 and m = 0, so the stresses are
        // (200, -100, -100), whose effective stress is 300 again.
        const double a = kTwoThirdsSp * sbar / rbar;
        if (!planeStress) {
          for (int i = 1; i <= 3; ++i) {
            if (aniso) {
              double sum = 0.0;
              for (int j = 1; j <= 3; ++j) sum += (st.ELMSRC(j, e) - m) * DANI[i][j] * sbar / rbar;
              // The mean stress comes from the time table when its point count is negative,
              // otherwise from the volumetric rate times kappa.
              s[i - 1] = sum + (tableMean ? smean : 3.0 * kappa * m);
            } else {
              s[i - 1] = 3.0 * kappa * m + a * (st.ELMSRC(i, e) - m);
            }
          }
        } else {
          // Zero stress through the thickness is already built into these two formulas, so no mean
          // part is added. With sbar = 300, rbar = 2 and rates (2, -1), b = 200 and the stresses
          // are (300, 0), a uniaxial state.
          const double b = kFourThirdsSp * sbar / rbar;
          s[0] = (st.ELMSRC(1, e) + 0.5 * st.ELMSRC(2, e)) * b;
          s[1] = (st.ELMSRC(2, e) + 0.5 * st.ELMSRC(1, e)) * b;
          s[2] = 0.0;
        }
        for (int k = 4; k <= nc; ++k) {
          // The factor is 1/3 and not 2/3 because the stored shear rate is the engineering one,
          // twice the tensor component.
          if (!aniso && !planeStress)
            s[k - 1] = sbar * st.ELMSRC(k, e) / rbar / 3.0;
          else
            s[k - 1] = sbar * DANI[k][k] * st.ELMSRC(k, e) / rbar;
        }
      }
    }
    if (STRSTO() != 3) {
      double* row = elementRow(st, e);
      for (int i = 0; i < nc; ++i) row[i] = s[i];
    }
    copyToAverages(st, e, s);

    if (STRSTO() == 3) {
      const bool flows = st.EPSRAT(e) != 0.0;
      for (int p = 1; p <= 4; ++p) {
        double* row = pointRow(st, e, p);
        // Point data run through the elements four at a time: point 2 of element 3 is column 10.
        const std::int64_t q = 4 * (e - 1) + p;
        if (noMove || !flows) {
          for (int i = 0; i < nc; ++i) row[i] = 0.0;
          continue;
        }
        if (planeStress) {
          row[0] = st.IPSTRS(1, q);
          row[1] = st.IPSTRS(2, q);
          row[2] = 0.0;
        } else {
          // Each point keeps its own IPSTRS but takes the mean part from the element's volumetric
          // rate m, so that part is uniform over the element.
          for (int i = 1; i <= 3; ++i) row[i - 1] = st.IPSTRS(i, q) + 3.0 * kappa * m;
        }
        for (int k = 4; k <= nc; ++k) row[k - 1] = st.IPSTRS(k, q);
      }
    }

    // Effective strain.
    if (EPSSTO() == 3) {
      // Rates below the object's limiting rate add no strain, so nearly rigid zones do not creep
      // up over many steps. A rate equal to the limit counts.
      for (int p = 1; p <= 4; ++p)
        if (st.IPRATE(p, e) >= lim) st.EFEPS(4 * (e - 1) + p) += dt * st.IPRATE(p, e);
    } else if (st.EPSRAT(e) >= lim) {
      st.EFEPS(e) += dt * st.EPSRAT(e);
    }
    // The point strains are accumulated in every storage mode, unlike in PORUPD, where this
    // happens in mode 2 alone.
    for (int p = 1; p <= 4; ++p)
      if (st.IPRATE(p, e) >= lim) st.IPEFEP(p, e) += dt * st.IPRATE(p, e);

    if (EPSSTO() == 2) {
      for (int k = 1; k <= 4; ++k) {
        const std::int32_t n = st.ELMCON(k, e);
        const double r = st.IPRATE(IPNODE[k], e);
        // Dividing by NODECT turns the sum over elements into a nodal mean: with NODECT 4 and four
        // elements giving 0.02 each, the node gains 0.02.
        if (r >= lim) st.NODEPS(n) += dt * r / st.NODECT(n);
      }
    }
  }
}

// ---------------------------------------------------------------------------------------
// Porous plastic objects

namespace {

// Terms shared by the element and point stresses: v volumetric rate, t effective stress over
// effective rate, z and u the factors of the normal rate and of v, A a copy of PORA1, and q the
// factor from the apparent to the accumulated effective strain.
struct PorousTerms {
  double v = 0.0, t = 0.0, u = 0.0, z = 0.0, A = 0.0, q = 0.0;
};

// Steps 1 to 3 of the porous update for element e: the coefficients, and the element
// stresses into s.
PorousTerms porousElement(const ElementState& st, int obj, std::int64_t e, double* s) {
  const std::int32_t mat = st.ELMMAT(e);
  // PORMDL looks the material up through CURMAT, so the switch has to be done before PORCOF; the
  // load is skipped while neighbouring elements share a material.
  if (mat != MATCUR.CURMAT) {
    MATLOD(materialRow(st.MATREC, mat), 1);
    MATCUR.CURMAT = mat;
  }
  const double lim = objWordReal(st, obj, orec::limitRate);
  PorousTerms w;
  w.v = st.ELMSRC(1, e) + st.ELMSRC(2, e) + st.ELMSRC(3, e);
  PORW.RDENS = st.RELDEN(e);
  PORCOF(st.MATREC);
  w.A = PORW.PORA1;
  w.q = PORW.PORA3 / PORW.RDENS;
  // The rate is held at the object's limit or above, which bounds t when the element hardly
  // deforms.
  const double rate = st.EPSRAT(e) > lim ? st.EPSRAT(e) : lim;
  w.t = st.EFSTRS(e) / rate;
  w.z = 2.0 / w.A;
  // For density 0.8, A = 2.634 gives u = 0.634 / (2.634 x 0.366) = 0.658. The term grows without
  // bound as A nears 3, to about 1600 at the density cap.
  w.u = (w.A - 2.0) / (w.A * (3.0 - w.A));
  const std::int32_t igeo = GETP.IGEOTP;
  if (igeo >= 4 && igeo != 5) {
    s[0] = (w.z * (2.0 * st.ELMSRC(1, e) + st.ELMSRC(2, e)) + w.u * w.v) * w.t;
    s[1] = (w.z * (2.0 * st.ELMSRC(2, e) + st.ELMSRC(1, e)) + w.u * w.v) * w.t;
    s[2] = 0.0;
  } else {
    for (int i = 1; i <= 3; ++i) s[i - 1] = (w.z * st.ELMSRC(i, e) + w.u * w.v) * w.t;
  }
  for (int k = 4; k <= st.NC; ++k) s[k - 1] = w.t * st.ELMSRC(k, e) / w.A;
  return w;
}

}  // namespace

// Writes stresses, strains and density element by element, and fills the point rows in a second
// pass. Within an element the density must change last, because stresses and q are formed with the
// density at the start of the step.
void PORUPD(const ElementState& st, int obj) {
  std::int64_t first, last;
  if (!elementRange(st.OBJTBL, obj, first, last)) return;
  const int nc = st.NC;
  const double dt = SSTU.DTSTEP(1);
  const std::int32_t igeo = GETP.IGEOTP;
  const bool planeStress = igeo >= 4 && igeo != 5;

  for (std::int64_t e = first; e <= last; ++e) {
    double s[6] = {};
    const PorousTerms w = porousElement(st, obj, e, s);
    if (STRSTO() != 3) {
      double* row = elementRow(st, e);
      for (int i = 0; i < nc; ++i) row[i] = s[i];
    }
    copyToAverages(st, e, s);

    if (EPSSTO() == 3) {
      for (int p = 1; p <= 4; ++p) st.EFEPS(4 * (e - 1) + p) += dt * st.IPRATE(p, e) * w.q;
    } else {
      st.EFEPS(e) += dt * st.EPSRAT(e) * w.q;
    }
    if (EPSSTO() == 2) {
      for (int k = 1; k <= 4; ++k) {
        const std::int32_t n = st.ELMCON(k, e);
        const int p = IPNODE[k];
        const double d = dt * st.IPRATE(p, e) * w.q;
        st.IPEFEP(p, e) += d;
        st.NODEPS(n) += d / st.NODECT(n);
      }
    }

    double& R = st.RELDEN(e);
    if (R < kDensityCap) {
      // Mass conservation integrated over the step at a constant volumetric rate: R = 0.8, v =
      // -0.1 and dt = 0.5 give 0.8 exp(0.05) = 0.841. The exponential keeps R positive for any
      // rate. An element already at the cap is left unchanged.
      R = R * std::exp(-w.v * dt);
      if (R > kDensityCap) R = kDensityCap;
    }
  }

  if (STRSTO() == 3) {
    for (std::int64_t e = first; e <= last; ++e) {
      double s[6] = {};
      // By now the first pass has updated RELDEN, so these terms belong to the new density;
      // merging the two loops would change the point stresses. The element stresses in s are
      // recomputed but not stored.
      const PorousTerms w = porousElement(st, obj, e, s);
      for (int p = 1; p <= 4; ++p) {
        double* row = pointRow(st, e, p);
        const std::int64_t q = 4 * (e - 1) + p;
        for (int i = 1; i <= 3; ++i) row[i - 1] = st.IPSTRS(i, q) + w.u * w.v * w.t;
        for (int k = 4; k <= nc; ++k) row[k - 1] = st.IPSTRS(k, q);
        if (planeStress) row[2] = 0.0;
      }
    }
  }
}

// ---------------------------------------------------------------------------------------
// Elastic objects

void ELAUPD(const ElementState& st, int obj, double T0) {
  // Takes the nodal displacements, strains the element in the geometry before them, removes the
  // thermal strain and applies an isotropic, orthotropic or plane-stress law. The stresses replace
  // the stored ones, or add to them when the sintering switch is on.
  std::int64_t first, last;
  if (!elementRange(st.OBJTBL, obj, first, last)) return;
  const int nc = st.NC;
  const std::int32_t igeo = GETP.IGEOTP;
  const bool planeStress = igeo == 4;
  const bool sinter = STSWCH.ISINTR == 1;
  const std::int64_t rzLd = st.RZ.ld();
  std::int32_t cached = 0;
  std::int32_t prevMat = 0;

  for (std::int64_t e = first; e <= last; ++e) {
    double XY[8], DU[8];
    double Ts = 0.0, X3 = 0.0;
    for (int k = 1; k <= 4; ++k) {
      const std::int64_t n = st.ELMCON(k, e);
      XY[2 * k - 2] = st.RZ(1, n);
      XY[2 * k - 1] = st.RZ(2, n);
      // NODBCV is a flat list with as many words per node as RZ has rows; with two rows, node 3
      // has words 5 and 6.
      DU[2 * k - 2] = st.NODBCV(1 + (n - 1) * rzLd);
      DU[2 * k - 1] = st.NODBCV(2 + (n - 1) * rzLd);
      Ts += st.NODTMP(n) - st.NODDTM(n);
      X3 += st.NODST2(n);
    }
    Ts *= 0.25;
    X3 *= 0.25;
    const std::int32_t mat = st.ELMMAT(e);
    if (mat != prevMat) cached = 0;  // reload the material's elastic data
    prevMat = mat;

    const double R = st.RELDEN(e);
    // Evaluated at T0 for the expansion coefficient alone. The second call, at Ts, must follow
    // because E, nu, G and K are read from the same PTYE words.
    elasticProperties(T0, R, X3, st.MATREC, cached, mat, st.TABDAT, st.TABDIR);
    const double alpha0 = PTYE.TEXPAN;
    elasticProperties(Ts, R, X3, st.MATREC, cached, mat, st.TABDAT, st.TABDIR);
    const double E = PTYE.EMOD, nu = PTYE.POISNU, G = PTYE.GMOD, K = PTYE.BMOD;
    const double alpha = PTYE.TEXPAN;
    const double Tr = materialRow(st.MATREC, mat)(89);

    const int group = orthotropicGroup(mat);
    double eps[4];
    elementStrain(XY, DU, 0.0, 0.0, obj, e, eps);
    const double em = (eps[0] + eps[1] + eps[2]) / 3.0;

    double D[3][3] = {}, D44 = 0.0;
    if (group > 0) {
      double cst[9];
      orthotropicConstants(group, Ts, cst);
      orthotropicStiffness(cst, D, D44);
    }
    // Plane stress is applied after the orthotropic constants and overwrites them. With E = 150
    // and nu = 0.25, cc = 120, so the diagonal is 160, the coupling 40 and D44 = 60. The zero
    // third row and column keep s[2] at zero.
    if (planeStress) {
      const double cc = E / (1.0 + nu);
      D[0][0] = D[1][1] = cc / (1.0 - nu);
      D[0][1] = D[1][0] = nu * cc / (1.0 - nu);
      D[0][2] = D[2][0] = D[1][2] = D[2][1] = D[2][2] = 0.0;
      D44 = cc / 2.0;
    }
    const bool isotropic = group == 0 && !planeStress;

    // Thermal strain from T0 to Ts, each end measured from the reference Tr. With 1e-5 at both
    // ends, T0 = 20 and Ts = 520 it is 0.005 whatever Tr is.
    const double et = SMTP.IRUNTP != 1 ? alpha * (Ts - Tr) - alpha0 * (T0 - Tr) : 0.0;

    // Element stresses; with sintering they accumulate on the element's stored values
    // (the element row, or the element's mean when the stresses are kept per point).
    double s[6] = {};
    if (isotropic) {
      for (int i = 0; i < 3; ++i) s[i] = 2.0 * G * (eps[i] - em) + 3.0 * K * (em - et);
      s[3] = G * eps[3];
    } else {
      for (int i = 0; i < 3; ++i) {
        double sum = 0.0;
        for (int j = 0; j < 3; ++j) sum += D[i][j] * (eps[j] - et);
        s[i] = sum;
      }
      s[3] = D44 * eps[3];
    }
    if (sinter) {
      // The old stresses have to be read before copyToAverages and the row write below replace
      // them.
      const double* stored = STRSTO() == 3 ? &st.ELMAVS(1, e) : elementRow(st, e);
      for (int i = 0; i < 4; ++i) s[i] += stored[i];
    }
    double eps3 = eps[2];
    // The thickness strain follows from the in-plane stresses, as the strain matrix does not
    // supply it in plane stress. It excludes the thermal part, which is added back for the total
    // strain in the result record.
    if (planeStress) eps3 = -(nu / E) * (s[0] + s[1]);
    if (STRSTO() != 3) {
      double* row = elementRow(st, e);
      for (int i = 0; i < 4; ++i) row[i] = s[i];
    }
    EFFSTR(s, &st.EFSTRS(e), 1, 4);
    copyToAverages(st, e, s);

    if (STRSTO() == 3) {
      static constexpr double ps[4] = {kGaussSp, -kGaussSp, -kGaussSp, kGaussSp};
      static constexpr double pt[4] = {kGaussSp, kGaussSp, -kGaussSp, -kGaussSp};
      for (int p = 1; p <= 4; ++p) {
        double ep[4];
        elementStrain(XY, DU, ps[p - 1], pt[p - 1], obj, e, ep);
        const double emp = (ep[0] + ep[1] + ep[2]) / 3.0;
        double sp[4];
        if (isotropic) {
          // The volumetric part uses the centre strain em at all four points and only the deviator
          // varies, which avoids volumetric locking in nearly incompressible material.
          for (int i = 0; i < 3; ++i) sp[i] = 2.0 * G * (ep[i] - emp) + 3.0 * K * (em - et);
          sp[3] = G * ep[3];
        } else {
          for (int i = 0; i < 3; ++i) {
            double sum = 0.0;
            for (int j = 0; j < 3; ++j) sum += D[i][j] * (ep[j] - emp + em - et);
            sp[i] = sum;
          }
          sp[3] = D44 * ep[3];
        }
        double* row = pointRow(st, e, p);
        for (int i = 0; i < 4; ++i) row[i] = sinter ? row[i] + sp[i] : sp[i];
      }
    }

    // Result record: total minus thermal strain (word 54), total strain (word 57) and the
    // thermal strain (word 58).
    std::int64_t pos = 1;
    // Only selected words take space, so positions shift with the selection. With 54 and 57 alone,
    // 54 starts at 1 and 57 at 5. Words 53, 55 and 56 are not written here, but their four places
    // must be skipped.
    if (resultSlice(53)) pos += 4;
    if (resultSlice(54)) {
      st.ELMRES(pos, e) = eps[0] - et;
      st.ELMRES(pos + 1, e) = eps[1] - et;
      st.ELMRES(pos + 2, e) = planeStress ? eps3 : eps[2] - et;
      st.ELMRES(pos + 3, e) = eps[3];
      pos += 4;
    }
    if (resultSlice(55)) pos += 4;
    if (resultSlice(56)) pos += 4;
    if (resultSlice(57)) {
      st.ELMRES(pos, e) = eps[0];
      st.ELMRES(pos + 1, e) = eps[1];
      st.ELMRES(pos + 2, e) = planeStress ? eps3 + et : eps[2];
      st.ELMRES(pos + 3, e) = eps[3];
      pos += 4;
    }
    if (resultSlice(58)) st.ELMRES(pos, e) = et;
    (void)nc;
  }
}

// ---------------------------------------------------------------------------------------
// Elasto-plastic nodal stresses, hyperelastic objects, effective stress

void EPNODS(const ElementState& st, int obj) {
  if (STRSTO() != 2) return;
  std::int64_t first, last;
  const int nc = st.NC;
  const std::int64_t n1 = objWord(st.OBJTBL, obj, kObjFirstNode);
  const std::int64_t n2 = objWord(st.OBJTBL, obj, kObjLastNode);
  // The node sums are cleared before the element range is tested, so an object without elements
  // ends with zero nodal stresses. Clearing is needed because the loop below adds to them.
  for (std::int64_t n = n1 >= 1 ? n1 : 1; n <= n2; ++n)
    for (int i = 1; i <= nc; ++i) st.NODSTS(i, n) = 0.0;
  if (!elementRange(st.OBJTBL, obj, first, last)) return;
  for (std::int64_t e = first; e <= last; ++e) {
    for (int k = 1; k <= 4; ++k) {
      const std::int64_t n = st.ELMCON(k, e);
      const std::int64_t q = 4 * (e - 1) + IPNODE[k];
      for (int i = 1; i <= nc; ++i) st.NODSTS(i, n) += st.EPIPST(i, q) / st.NODECT(n);
    }
  }
}

void HYPUPD(const ElementState& st, int obj) {
  std::int64_t first, last;
  if (!elementRange(st.OBJTBL, obj, first, last)) return;
  const int nc = st.NC;
  for (std::int64_t e = first; e <= last; ++e) {
    double s[6] = {};
    for (int i = 1; i <= nc; ++i) {
      double sum = 0.0;
      for (int p = 1; p <= 4; ++p) sum += st.HYIPST(i, 4 * (e - 1) + p);
      // The element value is the plain mean of the four points, without volume weights.
      s[i - 1] = 0.25 * sum;
    }
    if (STRSTO() == 3) {
      for (int p = 1; p <= 4; ++p) {
        double* row = pointRow(st, e, p);
        for (int i = 1; i <= nc; ++i) row[i - 1] = st.HYIPST(i, 4 * (e - 1) + p);
      }
    } else {
      double* row = elementRow(st, e);
      for (int i = 0; i < nc; ++i) row[i] = s[i];
    }
    copyToAverages(st, e, s);

    std::int64_t pos = 1;
    for (int w = 53; w <= 57; ++w) {
      if (!resultSlice(w)) continue;
      // RESINC shares the packed layout of ELMRES, so one position serves both; the record
      // accumulates here, whereas ELAUPD overwrites its entries.
      for (int j = 0; j < 4; ++j) st.ELMRES(pos + j, e) += st.RESINC(pos + j, e);
      pos += 4;
    }
    if (resultSlice(58)) st.ELMRES(pos, e) += st.RESINC(pos, e);
  }
}

void EFSOBJ(const ElementState& st) {
  const int nobj = RSCE.NUMOBJ();
  for (int obj = 1; obj <= nobj; ++obj) {
    if (objWord(st.OBJTBL, obj, kObjState) != 1) continue;
    const std::int32_t type = objWord(st.OBJTBL, obj, kObjType);
    // Rigid objects keep their state (unless updated as hyperelastic); porous objects keep
    // the apparent flow stress.
    View<std::int32_t> HYPFLG = OBJFLG.HYPFLG();
    const bool hyper = obj <= HYPFLG.extent() && HYPFLG(obj) == 1;
    if (type == kRigid && !hyper) continue;
    if (type == kPlastic && objWord(st.OBJTBL, obj, kObjPorous) == 1) continue;
    std::int64_t first, last;
    if (!elementRange(st.OBJTBL, obj, first, last)) continue;
    // Works from ELMAVS, which the update routines fill in every storage mode, so one call serves
    // element and point storage alike.
    for (std::int64_t e = first; e <= last; ++e) EFFSTR(&st.ELMAVS(1, e), &st.EFSTRS(e), 1, st.NC);
  }
}

// ---------------------------------------------------------------------------------------
// Driver

void updateElementState(const ElementState& st) {
  const int nobj = RSCE.NUMOBJ();
  View<std::int32_t> HYPFLG = OBJFLG.HYPFLG();
  for (int obj = 1; obj <= nobj; ++obj) {
    if (objWord(st.OBJTBL, obj, kObjState) != 1) continue;
    const bool hyper = obj <= HYPFLG.extent() && HYPFLG(obj) == 1;
    // The hyperelastic flag is tested before the type, so a flagged object takes this path
    // whatever its type, rigid included.
    if (hyper) {
      HYPUPD(st, obj);
      continue;
    }
    switch (objWord(st.OBJTBL, obj, kObjType)) {
      case kPlastic:
        if (objWord(st.OBJTBL, obj, kObjPorous) == 1)
          PORUPD(st, obj);
        else
          RVPUPD(st, obj);
        break;
      case kElastic: ELAUPD(st, obj, st.OBJREC(orec::temperature, obj)); break;
      case kElastoPlastic:
      case kUserObject: {
        std::int64_t first, last;
        if (elementRange(st.OBJTBL, obj, first, last)) EPCOMT(st, obj);
        EPNODS(st, obj);
        break;
      }
      default: break;
    }
  }
  // Must stay after the loop: RVPUPD and PORUPD read EFSTRS as the flow stress, and this call
  // replaces it with the value computed from the new stresses.
  EFSOBJ(st);
}

void STRUPD(const StateUpdateArgs& a) {
  ElementState st = a;
  // A positive NSTSLN sets the row length of the stress table; the new view lies over the same
  // storage, so updates still reach the caller's array.
  if (a.NSTSLN > 0) st.ELMSTS = View<double>(a.ELMSTS.data(), a.NSTSLN, a.ELMSTS.extent());
  updateElementState(st);
}

}  // namespace kal
