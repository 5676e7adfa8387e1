// The plastic object stiffness driver: per element gather, material and phase data,
// fracture state, element routine, body loads and assembly into the velocity system.
#include "fem2d/element/plastic_stiffness.h"

#include <algorithm>
#include <cmath>

#include "fem2d/common/blocks.h"
#include "fem2d/common/die_blocks.h"
#include "fem2d/common/items.h"
#include "fem2d/common/object_table.h"
#include "fem2d/common/run_stop.h"
#include "fem2d/common/step_arrays.h"
#include "fem2d/common/stored_words.h"
#include "fem2d/common/table_helpers.h"
#include "fem2d/driver/damping.h"
#include "fem2d/element/blocks.h"
#include "fem2d/element/inertia.h"
#include "fem2d/element/object_table.h"
#include "fem2d/element/rvp_element.h"
#include "fem2d/element/rvp_torsion.h"
#include "fem2d/element/state_blocks.h"
#include "fem2d/material/anisotropy.h"
#include "fem2d/material/blocks.h"
#include "fem2d/material/material_record.h"
#include "fem2d/material/parameters.h"
#include "fem2d/solver/skyline.h"
#include "lib2d/format.h"
#include "lib2d/process.h"

namespace kal {

void TBLVAL(View<double> TABDAT, View<std::int32_t> TABDIR, std::int32_t t, double& value,
            double x) {
  const std::int32_t first = TABDIR(2 * t - 1);
  const std::int32_t pairs = (TABDIR(2 * t + 1) - first) / 2;
  TABINT(value, x, TABDAT.at(first), pairs);
}

PlasticStiffnessArgs plasticStiffnessArgs(StepArrays& A, View<double> RHS, View<double> SKYMAT,
                                          std::int32_t NDOF) {
  PlasticStiffnessArgs a;
  a.MATREC = ritem(item::MATREC);
  a.TABDAT = ritem(item::TABDAT);
  a.OBJREC = ritem(item::OBJREC);
  a.RZ = ritem(item::RZ);
  a.DU = ritem(item::NODBCV);
  a.URZ = ritem(item::URZ);
  a.NODTMP = ritem(item::NODTMP);
  a.ELMSRC = ritem(item::ELMSRC);
  a.EFSTRS = ritem(item::EFSTRS);
  a.EPSRAT = ritem(item::EPSRAT);
  a.EFEPS = ritem(item::EFEPS);
  a.RELDEN = ritem(item::RELDEN);
  a.DAMAGE = ritem(item::DAMAGE);
  a.ELMSTS = ritem(item::ELMSTS);
  a.ITEM40 = ritem(item::ELMUSV);
  a.ITEM25 = ritem(item::NODUSV);
  a.NODFRC = ritem(item::NODFRC);
  a.RHS = RHS;
  a.SKYMAT = SKYMAT;
  a.SKYLOW = SKYMAT;
  a.NODDTM = ritem(item::NODDTM);
  a.NODST2 = ritem(item::NODST2);
  a.TRNREC = ritem(item::TRNREC);
  a.RWORK = A.RWORK;
  a.TABDIR = iitem(item::TABDIR);
  a.OBJTBL = iitem(item::OBJTBL);
  a.ELMCON = iitem(item::ELMCON);
  a.ELMMAT = iitem(item::ELMMAT);
  a.EQNNUM = iitem(item::EQNNUM);
  a.SKYDIA = iitem(item::SKYDIA);
  a.IGEOTP = GETP.IGEOTP;
  a.NDOF = NDOF;
  a.NSTRCP = STPLP.NSTR;
  a.NMSZLS = RSCE.NMSZLS();
  a.VFRACT = ritem(item::VFRACT);
  a.TRNINC = ritem(item::TRNINC);
  a.EPBASE = A.RSCR;
  a.IWORK = A.IWORK;
  a.RESINC = A.ELMSNP;
  a.IPRATE = A.SA_IP1;
  a.BNDRY = A.BNDRY;
  a.ITEM46 = ritem(item::GRNSTA);
  a.ITEM47 = ritem(item::PRTRAD);
  a.ITEM44 = ritem(item::HRDREC);
  a.THVOLR = A.SA_EL4;
  a.NODREF = A.SA_ND3;
  a.EFRPAIR = A.SA_EL2;
  a.IPSTRS = A.SA_IPS1;
  return a;
}

namespace {

// The element working set (static storage, reused for every element).
struct ElementWorkingSet {
  double XY[8], DUE[8], VEL[12], TEMP[4], DTMP[4], ST2[4], REF[4];
  double ESTIF[144], ERES[12];
  double DVEL[8];
  std::int32_t LM[12];
  double EFSTN[4];
};
ElementWorkingSet W;
BodyLoadCoefficients BL;

inline double objRec(View<double> OBJREC, int obj, int w) { return OBJREC(w, obj); }

// The object's real record as a view of its own row.
inline View<double> objRow(View<double> OBJREC, int obj) {
  return View<double>(OBJREC.at((static_cast<std::int64_t>(obj) - 1) * OBJREC.ld() + 1), 1,
                      OBJREC.ld());
}

// Element values of a per-point or per-element array: the mean of the four point rows
// when stored per point (word 1 of each row of length L), else row e's word 1.
inline double elementValue(View<double> v, std::int64_t e, bool perPoint) {
  const std::int64_t L = v.ld();
  if (!perPoint) return v(1 + (e - 1) * L);
  double s = 0.0;
  for (int p = 1; p <= 4; ++p) s += v(1 + (4 * (e - 1) + p - 1) * L);
  return s * 0.25;
}

[[noreturn]] void hyperelasticTorsionStop() {
  writeFmt(IOUT, "(/,'Error: Hyperelasticity has not been implemented', 1x,'for torsion')", {});
  endProcess(0);
}

}  // namespace

void STFPLA(const PlasticStiffnessArgs& a) {
  const std::int32_t NUMOBJ = RSCE.NUMOBJ();
  const std::int32_t NUMEL = RSCE.NUMEL();
  const std::int32_t NDOF = a.NDOF;
  const std::int32_t IGEOTP = a.IGEOTP;
  const int nev = 4 * NDOF;
  View<std::int32_t> HYP = OBJFLG.HYPFLG();
  View<std::int32_t> RGD = OBJFLG.OBJRGD();
  const bool sensitivity = FLWSNS.formingDerivatives();
  const bool epsPerPoint = EPSSTO() == 3;
  const bool dmgPerPoint = DMGSTO() == 3;
  if (static_cast<std::int32_t>(OBJEPM.OBJEMN.size()) < NUMOBJ) {
    OBJEPM.OBJEMN.resize(static_cast<std::size_t>(NUMOBJ), 0.0);
    OBJEPM.OBJNMN.resize(static_cast<std::size_t>(NUMOBJ), 0.0);
  }
  if (a.NMSZLS > 0 && static_cast<std::int32_t>(MATCUR.PHSFRC.size()) < a.NMSZLS)
    MATCUR.PHSFRC.resize(static_cast<std::size_t>(a.NMSZLS), 0.0);

  // 1. Per-call words.
  RVPW.IRIGID = 1;
  PTYP.FLWMDL = 0;
  PHSMTR.NPHASE = 0;
  MATCUR.CURMAT = 0;

  // 2. Volume-correction time word.
  VOLCOR.VCDT = 0.0;
  for (int i = 1; i <= NUMOBJ; ++i) {
    if (objRec(a.OBJREC, i, 86) > 1e-8 && objWord(a.OBJTBL, i, kObjPorous) != 1 &&
        VOLCOR.correction(i) != 0.0) {
      VOLCOR.VCDT = SSTU.DTSTEP(1);
      break;
    }
  }

  std::int32_t thermalVolumeOption = 0;  // kept from an earlier object (see VOLRT below)
  for (int I = 1; I <= NUMOBJ; ++I) {
    MATCUR.IOBCUR = I;
    FLWRAT.IFLOBJ = I;
    View<double> orow = objRow(a.OBJREC, I);
    // O1. Generalized plane strain.
    if (orow(19) > 0.0) {
      RVPW.ZACCS = 0.0;
      RVPW.ZACCK = 0.0;
      RVPW.ZACCF = 0.0;
    }
    // O2.
    if (I <= RGD.extent()) RGD(I) = 1;
    // O3.
    if (objWord(a.OBJTBL, I, kObjState) != 1) continue;
    const std::int32_t type = objWord(a.OBJTBL, I, kObjType);
    if (type == kElastic && I <= RGD.extent()) RGD(I) = 0;
    const bool hyper = I <= HYP.extent() && HYP(I) == 1;
    if (!(type == kPlastic || type == kElastoPlastic || type == kUserObject || hyper)) continue;
    const std::int32_t porous = objWord(a.OBJTBL, I, kObjPorous);
    // O4.
    RVPW.IRIGID = 1;
    {
      // Object publication for the user routines.
      PLADRV.PUBTIM = ADS2.TIMNOW;
      PLADRV.PUBDT = SSTU.DTSTEP(1);
      double b[4] = {10000.0, -10000.0, 10000.0, -10000.0};
      for (int n = objWord(a.OBJTBL, I, kObjFirstNode);
           n >= 1 && n <= objWord(a.OBJTBL, I, kObjLastNode); ++n) {
        b[0] = std::min(b[0], a.RZ(1, n));
        b[1] = std::max(b[1], a.RZ(1, n));
        b[2] = std::min(b[2], a.RZ(2, n));
        b[3] = std::max(b[3], a.RZ(2, n));
      }
      std::copy(b, b + 4, PLADRV.PUBBND);
    }
    double correctionRate = 0.0;
    if (orow(86) > 1e-8) {
      thermalVolumeOption = nearestWord(orow(85));
      if (porous != 1 && VOLCOR.correction(I) != 0.0)
        correctionRate = VOLCOR.correction(I) / SSTU.DTSTEP(1);
    }
    double sumE = 0.0, sumNu = 0.0;
    RVPW.FLWVOL = 0.0;
    RVPW.FLWSGV = 0.0;
    const std::int32_t e1 = objWord(a.OBJTBL, I, kObjFirstElem);
    const std::int32_t e2 = objWord(a.OBJTBL, I, kObjLastElem);

    for (std::int32_t e = e1; e >= 1 && e <= e2; ++e) {
      // E1. Gather.
      MATCUR.IELCUR = e - e1 + 1;
      const std::int32_t m = a.ELMMAT(e);
      double Tbar = 0.0, dTbar = 0.0, xval = 0.0, refMean = 0.0;
      for (int k = 0; k < 4; ++k) {
        const std::int32_t n = a.ELMCON(4 * (e - 1) + k + 1);
        W.XY[2 * k] = a.RZ(1, n);
        W.XY[2 * k + 1] = a.RZ(2, n);
        if (!a.DU.empty()) {
          W.DUE[2 * k] = a.DU(1, n);
          W.DUE[2 * k + 1] = a.DU(2, n);
        }
        for (int d = 1; d <= NDOF; ++d) {
          const std::int64_t slot = static_cast<std::int64_t>(NDOF) * (n - 1) + d;
          W.VEL[NDOF * k + d - 1] = a.URZ(slot);
          W.LM[NDOF * k + d - 1] = a.EQNNUM(slot);
        }
        W.TEMP[k] = a.NODTMP.empty() ? 0.0 : a.NODTMP(n);
        W.DTMP[k] = a.NODDTM.empty() ? 0.0 : a.NODDTM(n);
        W.ST2[k] = a.NODST2.empty() ? 0.0 : a.NODST2(n);
        W.REF[k] = a.NODREF.empty() ? 0.0 : a.NODREF(n);
        Tbar += W.TEMP[k];
        dTbar += W.DTMP[k];
        xval += W.ST2[k];
        refMean += W.REF[k];
      }
      Tbar *= 0.25;
      dTbar *= 0.25;
      xval *= 0.25;
      refMean *= 0.25;
      MATCUR.ELMXVL = xval;
      (void)refMean;
      // E3. Damage and fracture state.
      MATCUR.CURMAT = 0;
      MATCUR.IFRACT = 0;
      if (m != 0) {
        View<double> row = materialRow(a.MATREC, m);
        PHSMTR.NPHASE = nearestWord(row(94));
        double critical = 0.0;
        if (PHSMTR.NPHASE < 1) {
          critical = row(75);
          MATCUR.FRCPCT = row(150);
        } else {
          const std::int32_t t = nearestWord(row(95));
          critical = 0.0;
          MATCUR.FRCPCT = 0.0;
          for (int p = 1; p <= PHSMTR.NPHASE && p <= 100; ++p) {
            const std::int32_t mp = nearestWord(a.TABDAT(a.TABDIR(2 * t - 1) + p - 1));
            PHSMTR.IPHASE(p) = mp;
            View<double> prow = materialRow(a.MATREC, mp);
            const double f = a.VFRACT(mp, e);
            critical += prow(75) * f;
            MATCUR.FRCPCT += prow(150) * f;
          }
        }
        const double D = a.DAMAGE.empty() ? 0.0 : elementValue(a.DAMAGE, e, dmgPerPoint);
        if (nearestWord(row(71)) == 12) {
          MATCUR.IFRACT = 0;
          MATCUR.FRCPCT = 100.0;
        } else if (critical > 0.0 && D >= critical) {
          MATCUR.IFRACT = 1;
        }
        // E4. Material data.
        MATCUR.CURMAT = m;
        PHSMTR.NPHASE = nearestWord(row(94));
        MATCUR.EPMODL = nearestWord(row(105));
        ANIYLD(m, Tbar, xval, a.RELDEN(e), a.MATREC, a.TABDAT, a.TABDIR);
        if (PHSMTR.NPHASE < 1) {
          MATLOD(row, 1);
        } else {
          for (int p = 1; p <= PHSMTR.NPHASE && p <= 100; ++p) {
            const std::int32_t mp = PHSMTR.IPHASE(p);
            if (mp >= 1 && mp <= static_cast<std::int32_t>(MATCUR.PHSFRC.size()))
              MATCUR.PHSFRC[static_cast<std::size_t>(mp - 1)] = a.VFRACT(mp, e);
          }
        }
        // E5. Creep data.
        if (objWord(a.OBJTBL, I, kObjCreep) >= 1) {
          static std::int32_t nrows = 1;
          const double strain = elementValue(a.EFEPS, e, epsPerPoint);
          CRPPRM(row, Tbar, a.TABDAT, a.TABDIR, nrows, strain);
        }
      }
      // E6. Damping reference (once per run).
      if (type == kPlastic || type == kElastoPlastic)
        DMPREF(orow, a.OBJTBL, a.TABDIR, a.TABDAT, I, a.MATREC);
      // E7.
      MATCUR.ELMGRN = (a.ITEM47.empty() || rowLength(item::PRTRAD) <= 0) ? 0.0 : a.ITEM47(1, e);
      if (PLADRV.EFRON == 1 && !a.EFRPAIR.empty()) {
        PLADRV.EFRPAI[0] = a.EFRPAIR(e);
        PLADRV.EFRPAI[1] = a.EFRPAIR(e + NUMEL);
        PLADRV.EFRMEA = 0.5 * (PLADRV.EFRPAI[0] + PLADRV.EFRPAI[1]);
      } else {
        PLADRV.EFRMEA = 0.0;
      }
      // E8.
      if (PLADRV.IDSPSW == 1)
        for (double& v : W.VEL) v *= PLADRV.DSPSCL;
      std::int32_t NEFSTN = 1;
      std::int64_t epsIndex = e;
      if (epsPerPoint) {
        NEFSTN = 4;
        epsIndex = 4 * (static_cast<std::int64_t>(e) - 1) + 1;
      }
      const double* EFSTN = a.EFEPS.at(epsIndex);
      double* ERATE = a.ELMSRC.at((static_cast<std::int64_t>(e) - 1) * a.NSTRCP + 1);
      double* IPR = a.IPRATE.at(4 * (static_cast<std::int64_t>(e) - 1) + 1);
      // E9. Element routine.
      std::fill(W.ESTIF, W.ESTIF + 144, 0.0);
      std::fill(W.ERES, W.ERES + 12, 0.0);
      if (hyper) {
        RVPW.IRIGID = 0;
        if (IGEOTP == 3 || IGEOTP == 5) hyperelasticTorsionStop();
        stopNotAvailable("The hyperelastic element");
      } else if (type == kPlastic && porous == 0) {
        double VOLRT = 0.0;
        if (IGEOTP != 3) {
          VOLRT = (!a.VCFLAG.empty() && a.VCFLAG(e) == 1) ? correctionRate : 0.0;
          if ((thermalVolumeOption == 10 || thermalVolumeOption == 11) && !a.THVOLR.empty())
            VOLRT -= a.THVOLR(e);
        }
        if (IGEOTP == 3) {
          RVPTR3(W.ESTIF, W.ERES, a.TABDAT, W.XY, W.VEL, ERATE, a.EFSTRS(e), a.EPSRAT(e), EFSTN,
                 orow, W.TEMP, IGEOTP, a.ITFORM, I, MATCUR.IELCUR, a.IRESON, a.TABDIR, a.MATREC,
                 IPR, a.IPSTRS, e, NEFSTN, a.NSTRCP);
        } else if (IGEOTP == 5) {
          RVPTR5(W.ESTIF, W.ERES, a.TABDAT, W.XY, W.VEL, ERATE, a.EFSTRS(e), a.EPSRAT(e), EFSTN,
                 orow, W.TEMP, IGEOTP, a.ITFORM, I, MATCUR.IELCUR, a.IRESON, a.TABDIR, a.MATREC,
                 VOLRT, IPR, a.IPSTRS, e, NEFSTN, a.NSTRCP);
        } else {
          RVPELM(W.ESTIF, W.ERES, a.TABDAT, W.XY, W.VEL, ERATE, a.EFSTRS(e), a.EPSRAT(e), EFSTN,
                 orow, W.TEMP, IGEOTP, a.ITFORM, I, MATCUR.IELCUR, a.IRESON, a.TABDIR, a.MATREC,
                 W.DVEL, VOLRT, IPR, a.IPSTRS, e, NEFSTN, a.NSTRCP, W.DUE);
        }
      } else if (type == kPlastic && porous == 1) {
        stopNotAvailable("The porous element");
      } else if (type == kElastoPlastic) {
        RVPW.IRIGID = 0;
        stopNotAvailable("The elasto-plastic element");
      } else if (type == kUserObject) {
        RVPW.IRIGID = 0;
        stopNotAvailable("The user-object element");
      } else {
        continue;  // a plastic object whose porous flag is neither 0 nor 1
      }
      // E10.
      if (PLADRV.IDSPSW == 1)
        for (double& v : W.ESTIF) v *= PLADRV.DSPSCL;
      // E11. Body loads, coefficients formed at the object's first element.
      if (e == e1)
        bodyLoadCoefficients(BL, a.OBJTBL, I, a.MATREC, m, a.TABDAT, a.TABDIR, a.BNDRY, Tbar,
                             a.RELDEN(e), xval);
      addBodyLoads(BL, W.XY, W.ERES, a.RELDEN(e), IGEOTP, e, I);
      // E12. Nodal forces and assembly.
      if (!sensitivity) {
        for (int k = 0; k < 4; ++k) {
          const std::int32_t n = a.ELMCON(4 * (e - 1) + k + 1);
          for (int d = 1; d <= NDOF; ++d)
            a.NODFRC(static_cast<std::int64_t>(NDOF) * (n - 1) + d) -= W.ERES[NDOF * k + d - 1];
        }
      }
      if (DITR.IFULDI == 1 && a.ITFORM == 2) std::fill(W.ERES, W.ERES + nev, 0.0);
      SKYASU(a.SKYMAT, a.SKYLOW, a.RHS, View<double>(W.ESTIF, nev, nev * nev),
             View<double>(W.ERES, 1, nev), a.SKYDIA, View<std::int32_t>(W.LM, 1, nev), nev, 0,
             a.IRESON);
      (void)sumE, (void)sumNu;
    }
    // O6.
    if (type >= kElastoPlastic) {
      const std::int32_t n = e2 - e1 + 1;
      const double r = static_cast<double>(1.0f / static_cast<float>(n > 0 ? n : 1));
      OBJEPM.OBJEMN[static_cast<std::size_t>(I - 1)] = sumE * r;
      OBJEPM.OBJNMN[static_cast<std::size_t>(I - 1)] = sumNu * r;
    }
    if (RVPW.FLWVOL != 0.0) orow(16) = RVPW.FLWSGV / RVPW.FLWVOL;
    if (I <= RGD.extent()) RGD(I) = RVPW.IRIGID;
    if (orow(19) == 2.0 && I <= GpsTables::kObjects && RVPW.ZACCK != 0.0)
      GPSTAB.GPSDEL(I) += (GPSTAB.GPSACC(I) - RVPW.ZACCS) / RVPW.ZACCK;
  }
}

}  // namespace kal
