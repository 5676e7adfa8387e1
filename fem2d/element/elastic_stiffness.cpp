// Elastic object stiffness: the small-strain four-node element of elastic objects with
// mean dilatation (isotropic), full integration (plane stress, orthotropic groups), the
// expansion load of coupled runs, the sintering stress and the body loads.
#include "fem2d/element/elastic_stiffness.h"
#include "fem2d/material/properties.h"

#include <algorithm>

#include "fem2d/common/blocks.h"
#include "fem2d/common/die_words.h"
#include "fem2d/common/items.h"
#include "fem2d/common/object_table.h"
#include "fem2d/common/plasticity_blocks.h"
#include "fem2d/common/run_stop.h"
#include "fem2d/common/stored_words.h"
#include "fem2d/common/table_helpers.h"
#include "fem2d/element/elastic_constants.h"
#include "fem2d/element/inertia.h"
#include "fem2d/element/infinite_elements.h"
#include "fem2d/element/jacobian.h"
#include "fem2d/element/object_table.h"
#include "fem2d/element/plastic_stiffness.h"
#include "fem2d/element/state_blocks.h"
#include "fem2d/element/state_update.h"
#include "fem2d/material/blocks.h"
#include "fem2d/material/material_record.h"
#include "fem2d/solver/skyline.h"

namespace kal {

namespace {

// Two-point Gauss abscissa 1/sqrt(3); both weights are 1, so the point volumes DV need no further
// factor.
constexpr double kGauss = 0.57735026918963;

// Working data of one element.
struct ElasticElement {
  // Nodal vectors hold x and y of node k at 2k and 2k + 1; ESTIF is stored by columns. Several
  // members are built up with +=, so each element needs a freshly zeroed object.
  double XY[8] = {}, DU[8] = {}, VEL[8] = {}, TEMP[4] = {}, U[8] = {};
  double ESTIF[64] = {}, ERES[8] = {}, ECPL[8][4] = {}, BVOLAV[8] = {}, V = 0.0;
  double sig[6] = {};  // the element's stress components (sintering)
  std::int32_t LM[8] = {};
  double Tbar = 0.0, Ts = 0.0, x3 = 0.0, TREF = 0.0, T0 = 0.0, alpha0 = 0.0;
  std::int32_t igeo = 2, obj = 1, nel = 1, itform = 2, ireson = 0, group = 0;
  bool sinter = false;
  bool infinite = false;  // mapped to infinity (INFJAC in place of JACOBJ)
};

// The strain matrix of an infinite element at (S, T) in the layout of JACOBJ: the mapped
// derivatives of INFJAC and the hoop row N / r (the mapping is radius-weighted always).
void infinitePoint(const ElasticElement& w, double S, double T, double& DV, double* SHP,
                   double* Bm) {
  double D[8], r = 0.0;
  INFJAC(w.XY, S, T, w.nel, w.igeo, SHP, D, DV, w.obj, r);
  for (int i = 0; i < 32; ++i) Bm[i] = 0.0;
  // Rows of the strain matrix are the two in-plane normal strains, hoop strain and engineering
  // shear, four values per column. At r = 0 the hoop row stays zero instead of dividing by r.
  for (int k = 0; k < 4; ++k) {
    double* cu = Bm + 8 * k;
    double* cv = Bm + 8 * k + 4;
    cu[0] = D[2 * k], cu[3] = D[2 * k + 1];
    cv[1] = D[2 * k + 1], cv[3] = D[2 * k];
    if (r != 0.0) cu[2] = SHP[k] / r;
  }
}

// The object's real record as a view of its own row.
View<double> objRow(View<double> OBJREC, int obj) {
  // Writes through this view land in the stored object record itself.
  return View<double>(OBJREC.at((static_cast<std::int64_t>(obj) - 1) * OBJREC.ld() + 1), 1,
                      OBJREC.ld());
}

inline double& B(double* b, int i, int c) { return b[4 * c + i]; }  // row i, column c (0-based)

// B^T D e and B^T D B with the full 4 x 4 D (plane stress, orthotropic).
void fullPoint(ElasticElement& w, const double D[4][4], const double* Bm, double DV,
               const double* e) {
  // The cast only lets the helper B index the matrix; nothing is written through it.
  double* b = const_cast<double*>(Bm);
  for (int c = 0; c < 8; ++c) {
    double De[4] = {};
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) De[i] += D[i][j] * e[j];
    // ERES collects load minus internal force, hence the minus sign. With ireson 1 only this
    // vector is formed and the matrix is skipped.
    for (int i = 0; i < 4; ++i) w.ERES[c] -= DV * B(b, i, c) * De[i];
    if (w.ireson == 1) continue;
    for (int d = 0; d < 8; ++d) {
      double s = 0.0;
      for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) s += B(b, i, c) * D[i][j] * B(b, j, d);
      w.ESTIF[8 * d + c] += DV * s;
    }
  }
}

void strainOf(const double* Bm, const double* U, double* e) {
  for (int i = 0; i < 4; ++i) {
    e[i] = 0.0;
    for (int c = 0; c < 8; ++c) e[i] += Bm[4 * c + i] * U[c];
  }
}

// ELAGPT: the isotropic point kernel.
void isotropicPoint(ElasticElement& w, double* Bm, double DV) {
  if (w.igeo == 4) {
    const double E = PTYE.EMOD, nu = PTYE.POISNU, Ep = E / (1 - nu * nu);
    const double D[4][4] = {
        {Ep, nu * Ep, 0, 0}, {nu * Ep, Ep, 0, 0}, {0, 0, Ep, 0}, {0, 0, 0, E / (2 * (1 + nu))}};
    double e[4];
    strainOf(Bm, w.U, e);
    // Strain that produces stress is total strain less the expansion since T0, both measured from
    // TREF. With both coefficients 1e-5, TREF 20, T0 70 and Tbar 120, it is 1e-3 - 5e-4 = 5e-4.
    if (SMTP.IRUNTP == 3)
      for (int i = 0; i < 3; ++i)
        e[i] -= PTYE.TEXPAN * (w.Tbar - w.TREF) - w.alpha0 * (w.T0 - w.TREF);
    fullPoint(w, D, Bm, DV, e);
    return;
  }
  // Splits each column into its volume part, summed into BVOLAV for the mean dilatation, and a
  // deviatoric rest left in Bm. The sum Bv has to be taken before the loop that changes the three
  // rows it comes from.
  for (int c = 0; c < 8; ++c) {
    const double Bv = B(Bm, 0, c) + B(Bm, 1, c) + B(Bm, 2, c);
    w.BVOLAV[c] += DV * Bv;
    for (int i = 0; i < 3; ++i) B(Bm, i, c) -= Bv / 3;
  }
  double e[4];
  strainOf(Bm, w.U, e);
  // Normal deviatoric stresses are 2G times strain, but row 3 is engineering shear, which needs G
  // only.
  const double wt[4] = {2, 2, 2, 1}, G = PTYE.GMOD;
  for (int c = 0; c < 8; ++c) {
    double s = 0.0;
    for (int i = 0; i < 4; ++i) s += wt[i] * e[i] * B(Bm, i, c);
    w.ERES[c] -= G * DV * s;
    if (w.ireson == 1) continue;
    for (int d = 0; d < 8; ++d) {
      double k = 0.0;
      for (int i = 0; i < 4; ++i) k += wt[i] * B(Bm, i, c) * B(Bm, i, d);
      w.ESTIF[8 * d + c] += DV * G * k;
    }
  }
}

// ORTGPT: the orthotropic point kernel.
void orthotropicPoint(ElasticElement& w, const double* Bm, double DV) {
  // The constants are taken at the element's mean temperature, so they are the same at all four
  // points. Shear is uncoupled from the normal strains in D.
  double c[9], N[3][3], D44 = 0.0;
  orthotropicConstants(w.group, w.Tbar, c);
  orthotropicStiffness(c, N, D44);
  const double D[4][4] = {{N[0][0], N[0][1], N[0][2], 0},
                          {N[1][0], N[1][1], N[1][2], 0},
                          {N[2][0], N[2][1], N[2][2], 0},
                          {0, 0, 0, D44}};
  double e[4];
  strainOf(Bm, w.U, e);
  fullPoint(w, D, Bm, DV, e);
}

// SINLOD: the sintering stress of the element on the point.
void sinteringPoint(ElasticElement& w, double* Bm, double DV) {
  // Clears the third strain row in the caller's matrix, so the isotropic kernel that follows sees
  // it cleared too. This happens before the return for form 2, which skips only the load.
  if (w.igeo == 4)
    for (int c = 0; c < 8; ++c) B(Bm, 2, c) = 0.0;
  if (w.itform == 2) return;
  for (int c = 0; c < 8; ++c) {
    double t = 0.0;
    for (int i = 0; i < 4; ++i) t += B(Bm, i, c) * w.sig[i];
    w.ERES[c] -= DV * t;
  }
}

// ELAELM / ELAORT: the element matrices of one element.
void elementMatrices(ElasticElement& w) {
  // In form 2 the displacement is DU alone; otherwise the velocity over the step is added. A
  // velocity of 2, a step of 0.1 and DU 0.5 give U = 0.7, against 0.5 in form 2.
  const double dt = w.itform == 2 ? 0.0 : SSTU.DTSTEP(1);
  for (int i = 0; i < 8; ++i) w.U[i] = w.VEL[i] * dt + w.DU[i];
  const View<double> du(w.DU, 2, 8);
  for (double S : {-kGauss, kGauss})
    for (double T : {-kGauss, kGauss}) {
      double DV = 0.0, SHP[4], Bm[32];
      if (w.infinite)
        infinitePoint(w, S, T, DV, SHP, Bm);
      else
        JACOBJ(w.XY, du, S, T, DV, SHP, Bm, w.igeo, 2, w.obj, w.nel);
      w.V += DV;
      // The orthotropic matrix already carries the volume response at the point, so neither the
      // deviatoric split nor the sintering load applies.
      if (w.group > 0) {
        orthotropicPoint(w, Bm, DV);
        continue;
      }
      // Must come before isotropicPoint, which strips the volume part from Bm. The sintering
      // stress is equal in all three normal directions, so on the stripped matrix its force would
      // cancel to zero.
      if (w.sinter) sinteringPoint(w, Bm, DV);
      isotropicPoint(w, Bm, DV);
    }
  // These cases used a full stress matrix at the points. ECPL stays zero for them, so plane stress
  // gets its expansion through the strain in isotropicPoint and not through expansionLoad.
  if (w.igeo == 4 || w.group > 0) return;
  // Turns the volume-weighted sums into the element's mean dilatation row. Using one mean volume
  // strain for the whole element, in place of four point values, prevents locking of nearly
  // incompressible material.
  for (double& b : w.BVOLAV) b /= w.V;
  double DV0 = 0.0, N[4], Bm[32];
  // Only the shape functions N at the element centre are used from this call; they share the
  // expansion load among the four nodal temperatures.
  JACOBJ(w.XY, du, 0.0, 0.0, DV0, N, Bm, w.igeo, 2, w.obj, w.nel);
  double ev = 0.0;
  for (int c = 0; c < 8; ++c) ev += w.BVOLAV[c] * w.U[c];
  const double K = PTYE.BMOD;
  for (int c = 0; c < 8; ++c) {
    w.ERES[c] -= K * w.V * w.BVOLAV[c] * ev;
    if (w.ireson != 1)
      for (int d = 0; d < 8; ++d) w.ESTIF[8 * d + c] += K * w.V * w.BVOLAV[c] * w.BVOLAV[d];
    // The factor 3 turns a linear expansion strain into a volume strain.
    for (int k = 0; k < 4; ++k) w.ECPL[c][k] += 3 * K * w.BVOLAV[c] * N[k] * w.V;
  }
}

// ELATHM: the expansion load of the element.
void expansionLoad(ElasticElement& w) {
  // Has the opposite sign to the internal force. A uniform temperature equal to T0 gives no load
  // when TEXPAN equals alpha0.
  for (int c = 0; c < 8; ++c)
    for (int k = 0; k < 4; ++k)
      w.ERES[c] += w.ECPL[c][k] * (PTYE.TEXPAN * (w.TEMP[k] - w.TREF) - w.alpha0 * (w.T0 - w.TREF));
}

// Steps 1 and 2: the element's working data and its phases.
void gather(ElasticElement& w, std::int32_t e, std::int32_t m, std::int32_t ndof) {
  // Nodal temperature, increment and third table argument may be absent, and then count as 0.
  // NPHASE must be written here even for a single material, because ELPSTP chooses its branch by
  // it.
  View<double> RZ = ritem(item::RZ), DU = ritem(item::NODBCV), URZ = ritem(item::URZ);
  View<double> T = ritem(item::NODTMP), dT = ritem(item::NODDTM), X = ritem(item::NODST2);
  View<std::int32_t> ELMCON = iitem(item::ELMCON), EQN = iitem(item::EQNNUM);
  const std::int64_t ldu = std::max<std::int32_t>(rowLength(item::NODBCV), 2);
  double Ts = 0.0, x3 = 0.0;
  for (int k = 0; k < 4; ++k) {
    const std::int64_t n = ELMCON(4 * (static_cast<std::int64_t>(e) - 1) + k + 1);
    for (int d = 0; d < 2; ++d) {
      w.XY[2 * k + d] = RZ(2 * (n - 1) + d + 1);
      w.DU[2 * k + d] = DU((n - 1) * ldu + d + 1);
      double v = URZ(ndof * (n - 1) + d + 1);
      // The same factor is applied to the element matrix after integration.
      if (PLADRV.IDSPSW == 1) v *= PLADRV.DSPSCL;
      w.VEL[2 * k + d] = v;
      w.LM[2 * k + d] = EQN(ndof * (n - 1) + d + 1);
    }
    w.TEMP[k] = T.empty() ? 0.0 : T(n);
    w.Tbar += 0.25 * w.TEMP[k];
    Ts += 0.25 * (dT.empty() ? 0.0 : dT(n));
    x3 += 0.25 * (X.empty() ? 0.0 : X(n));
  }
  // NODDTM holds the temperature change of the step, so a mean of 500 with a mean change of 20
  // gives a start temperature of 480.
  w.Ts = w.Tbar - Ts, w.x3 = x3;
  View<double> row = materialRow(ritem(item::MATREC), m);
  w.TREF = row(89);
  PHSMTR.NPHASE = nearestWord(row(kMixturePhases));
  if (PHSMTR.NPHASE <= 0) return;
  View<double> TABDAT = ritem(item::TABDAT);
  View<std::int32_t> TABDIR = iitem(item::TABDIR);
  View<double> VF = ritem(item::VFRACT);
  const std::int32_t t = nearestWord(row(kPhaseListTable));
  if (MATCUR.PHSFRC.size() < 100) MATCUR.PHSFRC.assign(100, 0.0);
  for (int i = 1; i <= PHSMTR.NPHASE && i <= 100; ++i) {
    // The phase list is a table whose values are material numbers. Fractions are stored by
    // material number, not by position in the list.
    const std::int32_t mp = nearestWord(TABDAT(tableStart(TABDIR, t) + i - 1));
    PHSMTR.IPHASE(i) = mp;
    if (mp >= 1 && mp <= 100) MATCUR.PHSFRC[static_cast<std::size_t>(mp - 1)] = VF(mp, e);
  }
}

// One element e (material m) of elastic object obj: its matrices into the system.
void elasticElement(StepArrays& A, const MatrixStore& SKYMAT, View<double> RHS, std::int32_t obj,
                    std::int32_t e, std::int32_t e1, std::int32_t ITFORM, std::int32_t IRESON,
                    BodyLoadCoefficients& bl, bool infinite) {
  ElasticElement w;
  w.infinite = infinite;
  const std::int32_t m = iitem(item::ELMMAT)(e);
  const std::int32_t ndof = std::max<std::int32_t>(rowLength(item::URZ), 2);
  View<double> OBJREC = ritem(item::OBJREC), RELDEN = ritem(item::RELDEN);
  View<double> MATREC = ritem(item::MATREC), TABDAT = ritem(item::TABDAT);
  View<std::int32_t> TABDIR = iitem(item::TABDIR), OBJTBL = iitem(item::OBJTBL);
  View<double> orow = objRow(OBJREC, obj);
  // nel counts from 1 within the object, while the body-load element further down gets the global
  // number e.
  w.igeo = GETP.IGEOTP, w.obj = obj, w.nel = e - e1 + 1, w.itform = ITFORM, w.ireson = IRESON;
  gather(w, e, m, ndof);
  w.T0 = orow(1);
  const double rd = RELDEN(e);
  // Needs the phase data from gather. T0 goes in as the extra temperature, so for a single
  // material ALPREF returns the expansion coefficient at T0.
  ELPSTP(m, w.Ts, w.Tbar, w.T0, rd, w.x3, MATREC, TABDAT, TABDIR, kElastic);
  w.alpha0 = ELPBLK.ALPREF;
  // Each element overwrites this word, so the object keeps the value of its last element; a
  // modulus of 210000 leaves 21.
  orow(16) = PTYE.EMOD / 10000.0;
  w.group = orthotropicGroup(m);
  if (STSWCH.ISINTR == 1) {
    // The stress grows with porosity: relative density 0.9 gives a tenth of BMOD, full density
    // gives none. The shear and any further components stay zero and are stored as such.
    const double p = (1.0 - rd) * PTYE.BMOD;
    const int nc = std::min<int>(std::max<std::int32_t>(rowLength(item::ELMSTS), 4), 6);
    for (int i = 0; i < 3; ++i) w.sig[i] = p;
    View<double> S = ritem(item::ELMSTS);
    for (int i = 0; i < nc; ++i) S((static_cast<std::int64_t>(e) - 1) * nc + i + 1) = w.sig[i];
    w.sinter = true;
  }
  elementMatrices(w);
  if (PLADRV.IDSPSW == 1)
    for (double& k : w.ESTIF) k *= PLADRV.DSPSCL;
  if (w.group == 0 && SMTP.IRUNTP != 1) expansionLoad(w);
  // The coefficients are formed once, from the first element's material, temperature and density,
  // then reused through bl; the loop over an object therefore has to start at e1.
  if (e == e1)
    bodyLoadCoefficients(bl, OBJTBL, obj, MATREC, m, TABDAT, TABDIR, A.BNDRY, w.Tbar, rd, w.x3);
  BodyLoadElement el;
  el.XY = w.XY, el.ERES = w.ERES, el.RELDEN = rd, el.IGEOTP = w.igeo, el.NEL = e, el.IOBJ = obj;
  addBodyLoads(bl, el);
  View<double> NODFRC = ritem(item::NODFRC);
  View<std::int32_t> ELMCON = iitem(item::ELMCON);
  for (int k = 0; k < 4; ++k) {
    const std::int64_t n = ELMCON(4 * (static_cast<std::int64_t>(e) - 1) + k + 1);
    // Comes after the body loads, so the nodal force receives internal force minus all element
    // loads, summed over the elements sharing the node.
    for (int d = 0; d < 2; ++d) NODFRC(ndof * (n - 1) + d + 1) -= w.ERES[2 * k + d];
  }
  SKYMAT.add(RHS, View<double>(w.ESTIF, 8, 64), View<double>(w.ERES, 1, 8),
             View<std::int32_t>(w.LM, 1, 8), 8, IRESON);
}

}  // namespace

// Assembles the objects whose state word is 1 and whose type is elastic, apart from those flagged
// in HYPFLG. The coefficients bl are local to each object, so none carry over to the next.
void STFELA(StepArrays& A, const MatrixStore& SKYMAT, View<double> RHS, View<std::int32_t> INFFLG,
            std::int32_t ITFORM, std::int32_t IRESON) {
  View<std::int32_t> OBJTBL = iitem(item::OBJTBL);
  View<std::int32_t> HYP = OBJFLG.HYPFLG();
  for (int i = 1; i <= RSCE.NUMOBJ(); ++i) {
    if (objWord(OBJTBL, i, kObjState) != 1 || objWord(OBJTBL, i, kObjType) != kElastic) continue;
    if (i <= HYP.extent() && HYP(i) == 1) continue;
    const std::int32_t e1 = objWord(OBJTBL, i, kObjFirstElem);
    const std::int32_t e2 = objWord(OBJTBL, i, kObjLastElem);
    BodyLoadCoefficients bl;
    // The test e >= 1 passes over an object whose first element number is 0.
    for (std::int32_t e = e1; e >= 1 && e <= e2; ++e) {
      // Elements beyond the length of INFFLG are treated as finite.
      const bool infinite = e <= INFFLG.extent() && INFFLG(e) == 1;
      elasticElement(A, SKYMAT, RHS, i, e, e1, ITFORM, IRESON, bl, infinite);
    }
  }
}

// Gathers the stored boundary lists and hands them to the overload that works on INFFLG. Without
// segment codes or boundaries it returns with INFFLG unchanged.
void INFREO(StepArrays& A, View<std::int32_t> INFFLG) {
  // Thermal segment codes (integer item 16), one per position of the boundary node lists.
  if (itemStart(item::BNDSEG) <= 0 || RSCE.NUMBDY() <= 0) return;
  INFREO(INFFLG, A.BNDRY, iitem(item::BNDNOD), iitem(item::BNDELM), iitem(item::BNDSEG),
         iitem(item::ELMCON), RSCE.NUMBDY());
}

}  // namespace kal
