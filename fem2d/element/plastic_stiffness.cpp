// The plastic object stiffness driver: per element gather, material and phase data,
// fracture state, element routine, body loads and assembly into the velocity system.
#include "fem2d/element/plastic_stiffness.h"
#include "fem2d/material/properties.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "fem2d/common/blocks.h"
#include "fem2d/common/database_blocks.h"
#include "fem2d/common/die_blocks.h"
#include "fem2d/common/driver_blocks.h"
#include "fem2d/common/items.h"
#include "fem2d/common/object_table.h"
#include "fem2d/common/plasticity_blocks.h"
#include "fem2d/common/run_stop.h"
#include "fem2d/common/step_arrays.h"
#include "fem2d/common/stored_words.h"
#include "fem2d/common/table_helpers.h"
#include "fem2d/element/blocks.h"
#include "fem2d/element/damping_reference.h"
#include "fem2d/element/elastic_constants.h"
#include "fem2d/element/ep_commit.h"
#include "fem2d/element/hyperelastic.h"
#include "fem2d/element/inertia.h"
#include "fem2d/element/object_table.h"
#include "fem2d/element/porous_element.h"
#include "fem2d/element/rvp_element.h"
#include "fem2d/element/state_blocks.h"
#include "fem2d/element/user_channel.h"
#include "fem2d/material/anisotropy.h"
#include "fem2d/material/blocks.h"
#include "fem2d/material/material_record.h"
#include "fem2d/material/parameters.h"
#include "fem2d/solver/skyline.h"
#include "lib2d/format.h"

namespace kal {

PlasticStiffnessArgs plasticStiffnessArgs(StepArrays& A, View<double> RHS,
                                          const MatrixStore& SKYMAT, std::int32_t NDOF) {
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
  a.SNSELM = OPTIM1.PASCOF;
  a.SNSNOD = OPTIM1.PASNOD;
  a.SNSMAT = OPTIM1.PASELM;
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
  a.HYIPST = A.SA_IPS2;
  return a;
}

void OBJPUB(View<double> URZDIE, const double* RZ, std::int32_t NNODE, std::int32_t NUMBDY,
            std::int32_t NDOF) {
  PLADRV.PUBTIM = ADS2.TIMNOW;
  PLADRV.PUBDT = SSTU.DTSTEP(1);
  double b[4] = {10000.0, -10000.0, 10000.0, -10000.0};
  for (std::int32_t n = 0; n < NNODE; ++n) {
    const double x = RZ[2 * n], y = RZ[2 * n + 1];
    b[0] = std::min(b[0], x);
    b[1] = std::max(b[1], x);
    b[2] = std::min(b[2], y);
    b[3] = std::max(b[3], y);
  }
  std::copy(b, b + 4, PLADRV.PUBBND);
  const std::int32_t ndie = NUMBDY > 0 ? NUMBDY : 0;
  PLADRV.PUBDVL.assign(2 * static_cast<std::size_t>(ndie), 0.0);
  for (std::int32_t k = 1; k <= ndie; ++k) {
    const std::int64_t slot = std::int64_t(k - 1) * (NDOF + 1);
    for (int d = 1; d <= 2; ++d)
      if (slot + d <= URZDIE.extent())
        PLADRV.PUBDVL[static_cast<std::size_t>(2 * (k - 1) + d - 1)] = URZDIE(slot + d);
  }
}

namespace {

inline double objRec(View<double> OBJREC, int obj, int w) { return OBJREC(w, obj); }

// The object's real record as a view of its own row.
inline View<double> objRow(View<double> OBJREC, int obj) {
  return View<double>(OBJREC.at((static_cast<std::int64_t>(obj) - 1) * OBJREC.ld() + 1), 1,
                      OBJREC.ld());
}

// Word 1 of an element's value, stored per element (rows of the view's row length) or per
// integration point (four records of `rec` words per element, record 4(e-1)+p): the
// element's row, or the mean of its four point records.
inline double elementValue(View<double> v, std::int64_t e, bool perPoint, std::int64_t rec) {
  if (!perPoint) return v(1 + (e - 1) * v.ld());
  double s = 0.0;
  for (int p = 1; p <= 4; ++p) s += v(1 + (4 * (e - 1) + p - 1) * rec);
  return s * 0.25;
}

[[noreturn]] void hyperelasticTorsionStop() {
  writeFmt(IOUT, "(/,'Error: Hyperelasticity has not been implemented', 1x,'for torsion')", {});
  stopUnsupported();
}

// What the steps of one call share.
struct CallWords {
  bool sensitivity = false;    // a design-sensitivity pass: NODFRC is not touched
  bool epsPerPoint = false;    // effective strain per integration point (EPSSTO 3)
  bool dmgPerPoint = false;    // damage per integration point (DMGSTO 3)
  std::int64_t dmgRecord = 1;  // damage record length: NDMG, or NDMG / 4 per point
  // The thermal-volume option of the last object with volume correction; an object without
  // it keeps the option of an earlier one.
  std::int32_t thermalVolumeOption = 0;
};

// What the steps of one object share.
struct ObjectPass {
  int I = 0;
  std::int32_t type = 0, porous = 0;
  bool hyper = false;
  View<double> orow;
  std::int32_t e1 = 0, e2 = 0;
  std::int32_t userRoutine = 0;  // OBJREC word 74, truncated
  double correctionRate = 0.0;
  // Sums of the elements' mid-step Young's modulus and Poisson's ratio (elasto-plastic).
  double sumE = 0.0, sumNu = 0.0;
};

// What the steps of one element share.
struct ElementPass {
  std::int32_t e = 0, m = 0;
  double Tbar = 0.0;  // mean node temperature
  double xval = 0.0;  // mean second nodal state value (ELMXVL)
};

// Call steps 1 and 2: the per-call words and the volume-correction time word.
void startCall(const PlasticStiffnessArgs& a, CallWords& call) {
  const std::int32_t NUMOBJ = RSCE.NUMOBJ();
  call.sensitivity = FLWSNS.formingDerivatives();
  call.epsPerPoint = EPSSTO() == 3;
  call.dmgPerPoint = DMGSTO() == 3;
  call.dmgRecord = call.dmgPerPoint ? a.DAMAGE.ld() / 4 : a.DAMAGE.ld();
  if (static_cast<std::int32_t>(OBJEPM.OBJEMN.size()) < NUMOBJ) {
    OBJEPM.OBJEMN.resize(static_cast<std::size_t>(NUMOBJ), 0.0);
    OBJEPM.OBJNMN.resize(static_cast<std::size_t>(NUMOBJ), 0.0);
  }
  if (a.NMSZLS > 0 && static_cast<std::int32_t>(MATCUR.PHSFRC.size()) < a.NMSZLS)
    MATCUR.PHSFRC.resize(static_cast<std::size_t>(a.NMSZLS), 0.0);

  RVPW.IRIGID = 1;
  RVPW.GPSFZ = 0.0;
  RVPW.GPSAZ = 0.0;
  PTYP.FLWMDL = 0;
  PHSMTR.NPHASE = 0;
  MATCUR.CURMAT = 0;

  VOLCOR.VCDT = 0.0;
  for (int i = 1; i <= NUMOBJ; ++i) {
    if (objRec(a.OBJREC, i, 86) > 1e-8 && objWord(a.OBJTBL, i, kObjPorous) != 1 &&
        VOLCOR.correction(i) != 0.0) {
      VOLCOR.VCDT = SSTU.DTSTEP(1);
      break;
    }
  }
}

// Object steps O1 to O4: the generalized-plane-strain accumulators, the no-flow flag, the
// choice of the objects this driver assembles, the publication for the user routines and
// the object's volume-correction rate. False when the object is skipped.
bool startObject(const PlasticStiffnessArgs& a, CallWords& call, int I, ObjectPass& o) {
  View<std::int32_t> HYP = OBJFLG.HYPFLG();
  View<std::int32_t> RGD = OBJFLG.OBJRGD();
  MATCUR.IOBCUR = I;
  FLWRAT.IFLOBJ = I;
  o.I = I;
  o.orow = objRow(a.OBJREC, I);
  // O1. Generalized plane strain: the out-of-plane accumulators start at zero.
  if (o.orow(19) > 0.0) {
    RVPW.ZACCS = 0.0;
    RVPW.ZACCK = 0.0;
    RVPW.ZACCF = 0.0;
  }
  // O2. The user-routine number; the object counts as not flowing until a point flows.
  o.userRoutine = truncWord(o.orow(74));
  if (I <= RGD.extent()) RGD(I) = 1;
  // O3. Active objects of the types this driver assembles.
  if (objWord(a.OBJTBL, I, kObjState) != 1) return false;
  o.type = objWord(a.OBJTBL, I, kObjType);
  if (o.type == kElastic && I <= RGD.extent()) RGD(I) = 0;
  o.hyper = I <= HYP.extent() && HYP(I) == 1;
  if (!(o.type == kPlastic || o.type == kElastoPlastic || o.type == kUserObject || o.hyper))
    return false;
  o.porous = objWord(a.OBJTBL, I, kObjPorous);
  // O4. Object words, the publication for the user routines, the volume-correction rate.
  RVPW.IRIGID = 1;
  STFW.NCRPRW = 1;
  const std::int32_t n1 = objWord(a.OBJTBL, I, kObjFirstNode);
  const std::int32_t n2 = objWord(a.OBJTBL, I, kObjLastNode);
  const std::int64_t dieStart = std::int64_t(a.NDOF) * RSCE.NUMNP() + 1;
  OBJPUB(dieStart <= a.URZ.extent() ? a.URZ.tail(dieStart, a.NDOF + 1) : View<double>(),
         n1 >= 1 ? a.RZ.at(2 * std::int64_t(n1 - 1) + 1) : nullptr,
         n1 >= 1 && n2 >= n1 ? n2 - n1 + 1 : 0, RSCE.NUMBDY(), a.NDOF);
  o.correctionRate = 0.0;
  if (o.orow(86) > 1e-8) {
    call.thermalVolumeOption = nearestWord(o.orow(85));
    if (o.porous != 1 && VOLCOR.correction(I) != 0.0)
      o.correctionRate = VOLCOR.correction(I) / SSTU.DTSTEP(1);
  }
  o.sumE = 0.0;
  o.sumNu = 0.0;
  RVPW.FLWVOL = 0.0;
  RVPW.FLWSGV = 0.0;
  o.e1 = objWord(a.OBJTBL, I, kObjFirstElem);
  o.e2 = objWord(a.OBJTBL, I, kObjLastElem);
  return true;
}

// Element step E1: the element working set and the element means.
void gatherElement(const PlasticStiffnessArgs& a, const ObjectPass& o, ElementPass& el) {
  const std::int32_t e = el.e;
  MATCUR.IELCUR = e - o.e1 + 1;
  double Tbar = 0.0, xval = 0.0, refMean = 0.0;
  for (int k = 0; k < 4; ++k) {
    const std::int32_t n = a.ELMCON(4 * (e - 1) + k + 1);
    STFW.XY[2 * k] = a.RZ(1, n);
    STFW.XY[2 * k + 1] = a.RZ(2, n);
    if (!a.DU.empty()) {
      STFW.DUE[2 * k] = a.DU(1, n);
      STFW.DUE[2 * k + 1] = a.DU(2, n);
    }
    for (int d = 1; d <= a.NDOF; ++d) {
      const std::int64_t slot = static_cast<std::int64_t>(a.NDOF) * (n - 1) + d;
      STFW.VEL[a.NDOF * k + d - 1] = a.URZ(slot);
      STFW.LM[a.NDOF * k + d - 1] = a.EQNNUM(slot);
    }
    STFW.TEMP[k] = a.NODTMP.empty() ? 0.0 : a.NODTMP(n);
    STFW.DTMP[k] = a.NODDTM.empty() ? 0.0 : a.NODDTM(n);
    STFW.ST2[k] = a.NODST2.empty() ? 0.0 : a.NODST2(n);
    STFW.REF[k] = a.NODREF.empty() ? 0.0 : a.NODREF(n);
    Tbar += STFW.TEMP[k];
    xval += STFW.ST2[k];
    refMean += STFW.REF[k];
  }
  el.Tbar = Tbar * 0.25;
  el.xval = xval * 0.25;
  MATCUR.ELMXVL = el.xval;
  PLADRV.REFMEA = refMean * 0.25;
}

// Element step E2 (design-sensitivity pass): from each node's row of the sensitivity node
// table, with s the current design variable and n their number, the design velocities
// (slots 2s - 1, 2s), the sensitivity solution (slots 2(n + s) - 1, 2(n + s)) and, when
// the temperature sensitivities are carried, the temperature derivative (slot s + 4n); from
// the element's row of the element sensitivities its strain sensitivity (slot s).
void gatherSensitivities(const PlasticStiffnessArgs& a, const CallWords& call, std::int32_t e) {
  std::fill(STFW.DVEL, STFW.DVEL + 8, 0.0);
  std::fill(STFW.DSOL, STFW.DSOL + 8, 0.0);
  std::fill(RVPSNS.DTDNOD, RVPSNS.DTDNOD + 4, 0.0);
  RVPSNS.DEPSDP = 0.0;
  if (!call.sensitivity || a.SNSNOD.empty()) return;
  const std::int64_t s = OPTIM1.IDV, n = OPTIM1.NDV();
  // The strain sensitivity the earlier steps have integrated (column s of the element row).
  if (!a.SNSMAT.empty() && a.SNSMAT.ld() >= s && (e - 1) * a.SNSMAT.ld() + s <= a.SNSMAT.extent())
    RVPSNS.DEPSDP = a.SNSMAT(s, e);
  for (int k = 0; k < 4; ++k) {
    const std::int32_t node = a.ELMCON(4 * (e - 1) + k + 1);
    STFW.DVEL[2 * k] = a.SNSNOD(2 * s - 1, node);
    STFW.DVEL[2 * k + 1] = a.SNSNOD(2 * s, node);
    STFW.DSOL[2 * k] = a.SNSNOD(2 * (n + s) - 1, node);
    STFW.DSOL[2 * k + 1] = a.SNSNOD(2 * (n + s), node);
    if (OPTIM1.IOPT(9) == 1) RVPSNS.DTDNOD[k] = a.SNSNOD(s + 4 * n, node);
  }
}

// Element step E12 in the first design-sensitivity pass: the element's row of the
// coefficient table := the centre derivatives CTRDSG and the rate derivatives DEFRDX, and
// for the flow-stress design kinds slot s + 2n of its row of the element sensitivities :=
// the design derivative of the flow stress.
void storeElementSensitivities(const PlasticStiffnessArgs& a, std::int32_t e) {
  if (OPTIM1.ISENS != 1) return;
  if (!a.SNSELM.empty()) {
    for (int j = 0; j < 3; ++j) a.SNSELM(j + 1, e) = RVPSNS.CTRDSG[j];
    for (int j = 0; j < 16; ++j) a.SNSELM(j + 4, e) = RVPSNS.DEFRDX[j];
  }
  const std::int32_t kind = OPTIM1.IOPT(2);
  if (!a.SNSMAT.empty() && (kind == 11 || kind == 12 || kind == 15 || kind == 16))
    a.SNSMAT(OPTIM1.IDV + 2 * OPTIM1.NDV(), e) = FLWSNS.SFLWDP;
}

// Element step E12 in the second design-sensitivity pass: the design derivative of the
// element's nodal forces, ESTIF DSOL minus the design load alone, added to slots q - 1, q of
// each node's row of the sensitivity node table (q = 2s + 8n, or 2s + 4n for the kinds
// whose rows carry no temperature columns).
void addForceSensitivities(const PlasticStiffnessArgs& a, std::int32_t e) {
  if (OPTIM1.ISENS != 2 || a.SNSNOD.empty()) return;
  const std::int64_t q = OPTIM1.forceColumn(OPTIM1.IDV);
  const int nev = 4 * a.NDOF;
  for (int k = 0; k < 4; ++k) {
    const std::int32_t node = a.ELMCON(4 * (e - 1) + k + 1);
    for (int d = 0; d < 2; ++d) {
      const int row = a.NDOF * k + d;
      double f = -RVPSNS.DLOAD[row];
      for (int j = 0; j < 8; ++j) f += STFW.ESTIF[row * nev + j] * STFW.DSOL[j];
      a.SNSNOD(q - 1 + d, node) += f;
    }
  }
}

// Element step E3: the element's phases, critical damage and fracture state.
void fractureState(const PlasticStiffnessArgs& a, const CallWords& call, const ElementPass& el) {
  EPTRN.NTRN = 0, EPTRN.NPHS = 0;
  MATCUR.CURMAT = 0;
  MATCUR.IFRACT = 0;
  if (el.m == 0) return;
  View<double> row = materialRow(a.MATREC, el.m);
  PHSMTR.NPHASE = nearestWord(row(kMixturePhases));
  double critical = 0.0;
  if (PHSMTR.NPHASE < 1) {
    critical = row(75);
    MATCUR.FRCPCT = row(150);
  } else {
    // A mixture: the phases' values weighted by the element's phase fractions.
    const std::int32_t t = nearestWord(row(kPhaseListTable));
    MATCUR.FRCPCT = 0.0;
    for (int p = 1; p <= PHSMTR.NPHASE && p <= 100; ++p) {
      const std::int32_t mp = nearestWord(a.TABDAT(tableStart(a.TABDIR, t) + p - 1));
      PHSMTR.IPHASE(p) = mp;
      View<double> prow = materialRow(a.MATREC, mp);
      const double f = a.VFRACT(mp, el.e);
      critical += prow(75) * f;
      MATCUR.FRCPCT += prow(150) * f;
    }
  }
  double D = 0.0;
  if (!a.DAMAGE.empty() && call.dmgRecord >= 1)
    D = elementValue(a.DAMAGE, el.e, call.dmgPerPoint, call.dmgRecord);
  if (nearestWord(row(71)) == 12) {
    MATCUR.IFRACT = 0;  // this damage criterion never fractures an element
    MATCUR.FRCPCT = 100.0;
  } else if (critical > 0.0 && D >= critical) {
    MATCUR.IFRACT = 1;
  }
}

// Element step E4 for a mixture: the transformation table of the element read by the
// transformation strains and the elastic moduli of the material point (EPTRN): per
// transformation number its product, the two transformation properties at the element's
// temperature and state value, the product fraction and the step's increment; per phase
// the change of its fraction in the step.
void transformationTable(const PlasticStiffnessArgs& a, const ElementPass& el) {
  EPTRN.MATREC = a.MATREC, EPTRN.TABDAT = a.TABDAT, EPTRN.TABDIR = a.TABDIR;
  EPTRN.X2 = a.RELDEN(el.e), EPTRN.X3 = MATCUR.ELMXVL;
  EPTRN.NPHS = std::min<std::int32_t>(PHSMTR.NPHASE, EpTransformationBlock::kMax);
  for (std::int32_t p = 1; p <= EPTRN.NPHS; ++p) {
    EPTRN.PHASES(p) = PHSMTR.IPHASE(p);
    if (PHSMTR.IPHASE(p) >= 1 && PHSMTR.IPHASE(p) <= EPTRN.WEIGHT.size())
      EPTRN.WEIGHT(PHSMTR.IPHASE(p)) = 0.0;
  }
  for (std::int32_t t = 1; t <= EpTransformationBlock::kMax; ++t) EPTRN.LIST(t) = 0;
  const std::int64_t inc = a.TRNINC.ld();
  forEachActivePhasePair(
      materialRow(a.MATREC, el.m), a.TRNREC, a.TABDAT, a.TABDIR,
      [&](std::int32_t i, std::int32_t j, View<double> rec) {
        const std::int32_t t = nearestWord(rec(kPairPhase));
        if (t < 1 || t > EpTransformationBlock::kMax) return;
        EPTRN.NTRN = std::max(EPTRN.NTRN, t);
        EPTRN.LIST(t) = j;
        TRNPRA(el.Tbar, el.xval, a.TRNREC, i, j, a.TABDAT, a.TABDIR, a.NMSZLS, EPTRN.BETA(t));
        TRNPRB(el.Tbar, el.xval, a.TRNREC, i, j, a.TABDAT, a.TABDIR, a.NMSZLS, EPTRN.TPFLG(t),
               EPTRN.TPK(t));
        EPTRN.FRAC(t) = a.VFRACT(j, el.e);
        const std::int64_t at = t + (el.e - 1) * inc;
        const double d = t <= inc && at <= a.TRNINC.extent() ? a.TRNINC(at) : 0.0;
        EPTRN.DF(t) = d;
        if (d > 0.0) {
          if (i <= EPTRN.WEIGHT.size()) EPTRN.WEIGHT(i) = -d;
          if (j <= EPTRN.WEIGHT.size()) EPTRN.WEIGHT(j) = d;
        }
      });
}

// Element step E4: the element's material data (reloaded for every element), its
// anisotropy coefficients and its phase fractions.
void materialData(const PlasticStiffnessArgs& a, const ElementPass& el) {
  View<double> row = materialRow(a.MATREC, el.m);
  MATCUR.CURMAT = el.m;
  PHSMTR.NPHASE = nearestWord(row(kMixturePhases));
  MATCUR.EPMODL = nearestWord(row(105));
  ANIYLD(el.m, el.Tbar, el.xval, a.RELDEN(el.e), a.MATREC, a.TABDAT, a.TABDIR);
  if (PHSMTR.NPHASE < 1) {
    MATLOD(row, 1);
    return;
  }
  for (int p = 1; p <= PHSMTR.NPHASE && p <= 100; ++p) {
    const std::int32_t mp = PHSMTR.IPHASE(p);
    if (mp >= 1 && mp <= static_cast<std::int32_t>(MATCUR.PHSFRC.size()))
      MATCUR.PHSFRC[static_cast<std::size_t>(mp - 1)] = a.VFRACT(mp, el.e);
  }
  transformationTable(a, el);
}

// Element step E5: the creep data of an object that creeps, at the element's temperature
// and effective strain.
void creepData(const PlasticStiffnessArgs& a, const CallWords& call, const ObjectPass& o,
               const ElementPass& el) {
  if (objWord(a.OBJTBL, o.I, kObjCreep) < 1) return;
  const double strain = elementValue(a.EFEPS, el.e, call.epsPerPoint, 1);
  CRPPRM(materialRow(a.MATREC, el.m), el.Tbar, a.TABDAT, a.TABDIR, STFW.NCRPRW, strain);
}

// Element step E6: the element packed into the user channel for the user routines that the
// element routine reaches (flow stress, creep), the object sums of the elastic constants
// of an elasto-plastic element, and the one-time damping reference.
void userChannelAndReferences(const PlasticStiffnessArgs& a, ObjectPass& o, const ElementPass& el) {
  USRSTV(el.e, o.e1, o.I, 0, o.userRoutine, a.NSTRCP);
  if (o.type == kElastoPlastic) {
    // The element's mid-step elastic constants (ELPBLK and PTYE).
    double dT = 0.0;
    for (int k = 0; k < 4; ++k) dT += 0.25 * STFW.DTMP[k];
    ELPSTP(MATCUR.CURMAT, el.Tbar - dT, el.Tbar, 0.0, a.RELDEN(el.e), MATCUR.ELMXVL, a.MATREC,
           a.TABDAT, a.TABDIR, o.type);
    o.sumE += PTYE.EMOD;
    o.sumNu += PTYE.POISNU;
  }
  if (o.type == kPlastic || o.type == kElastoPlastic)
    DMPREF(o.orow, a.OBJTBL, a.TABDIR, a.TABDAT, o.I, a.MATREC);
}

// Element step E7: the element words read by the constitutive routines (grain size and the
// strain-rate pair of "KAL_EFRATEON.DAT").
void publishElementWords(const PlasticStiffnessArgs& a, std::int32_t e) {
  const std::int64_t ld = rowLength(item::PRTRAD);
  const bool rows = !a.ITEM47.empty() && ld > 0 && ld * e <= a.ITEM47.extent();
  MATCUR.ELMGRN = rows ? a.ITEM47(1, e) : 0.0;
  MATCUR.GRNROW = rows ? View<double>(a.ITEM47.at(ld * (e - 1) + 1), 1, ld) : View<double>();
  publishRatePair(a.EFRPAIR, e);
}

// Element step E9 for a dense plastic object: the rigid-viscoplastic element of the
// geometry type, with the volumetric-rate term of the volume correction and the thermal
// volume rate.
void rigidViscoplasticElement(const PlasticStiffnessArgs& a, const CallWords& call,
                              const ObjectPass& o, std::int32_t e) {
  RvpElementArgs r;
  r.ESTIF = STFW.ESTIF, r.ERES = STFW.ERES, r.TABDAT = a.TABDAT, r.XY = STFW.XY;
  r.VEL = STFW.VEL;
  r.ERATE = a.ELMSRC.at((static_cast<std::int64_t>(e) - 1) * a.NSTRCP + 1);
  r.EFSTR = &a.EFSTRS(e), r.EFRATE = &a.EPSRAT(e);
  // The effective strain from the element's entry, or its first point's.
  r.NEFSTN = call.epsPerPoint ? 4 : 1;
  r.EFSTN = a.EFEPS.at(call.epsPerPoint ? 4 * (static_cast<std::int64_t>(e) - 1) + 1 : e);
  r.OBJREC = o.orow, r.TEMP = STFW.TEMP, r.IGEOTP = a.IGEOTP, r.ITFORM = a.ITFORM;
  r.IOBJ = o.I, r.NEL = MATCUR.IELCUR, r.IRESON = a.IRESON, r.TABDIR = a.TABDIR;
  r.MATREC = a.MATREC, r.DVEL = STFW.DVEL;
  r.IPRATE = a.IPRATE.at(4 * (static_cast<std::int64_t>(e) - 1) + 1);
  r.IPSTRS = a.IPSTRS, r.IELM = e, r.NSTRCP = a.NSTRCP, r.XYREF = STFW.DUE;
  if (a.IGEOTP != 3) {
    r.VOLRT = (!a.VCFLAG.empty() && a.VCFLAG(e) == 1) ? o.correctionRate : 0.0;
    if ((call.thermalVolumeOption == 10 || call.thermalVolumeOption == 11) && !a.THVOLR.empty())
      r.VOLRT -= a.THVOLR(e);
  }
  if (a.IGEOTP == 3)
    RVPTR3(r);
  else if (a.IGEOTP == 5)
    RVPTR5(r);
  else
    RVPELM(r);
}

// Element step E9 for a porous plastic object: the porous element at the element's relative
// density.
void porousElement(const PlasticStiffnessArgs& a, const CallWords& call, const ObjectPass& o,
                   std::int32_t e) {
  // The porous element has two velocity components per node; a third one (geometry 3 or
  // 5) would be assembled into the wrong equations.
  if (a.IGEOTP == 3 || a.IGEOTP == 5)
    stopNotAvailable("The porous element with a third velocity component");
  PorousElementArgs r;
  r.ESTIF = STFW.ESTIF, r.ERES = STFW.ERES, r.TABDAT = a.TABDAT, r.TABDIR = a.TABDIR;
  r.XY = STFW.XY, r.VEL = STFW.VEL;
  r.ERATE = a.ELMSRC.at((static_cast<std::int64_t>(e) - 1) * a.NSTRCP + 1);
  r.EFSTR = &a.EFSTRS(e), r.EFRATE = &a.EPSRAT(e);
  r.NEFSTN = call.epsPerPoint ? 4 : 1;
  r.EFSTN = a.EFEPS.at(call.epsPerPoint ? 4 * (static_cast<std::int64_t>(e) - 1) + 1 : e);
  r.RELDEN = a.RELDEN(e), r.TEMP = STFW.TEMP, r.OBJREC = o.orow, r.IGEOTP = a.IGEOTP;
  r.ITFORM = a.ITFORM, r.IOBJ = o.I, r.NEL = MATCUR.IELCUR, r.IRESON = a.IRESON;
  r.IPRATE = a.IPRATE.at(4 * (static_cast<std::int64_t>(e) - 1) + 1);
  r.IPSTRS = a.IPSTRS, r.IELM = e, r.NSTRCP = a.NSTRCP, r.MATREC = a.MATREC;
  PORELM(r);
}

// Element step E9 for a hyperelastic object (any type).
void hyperelasticElement(const PlasticStiffnessArgs& a, const ObjectPass& o, std::int32_t e) {
  HyperElementArgs h;
  h.ESTIF = STFW.ESTIF, h.ERES = STFW.ERES, h.MATREC = a.MATREC, h.TABDAT = a.TABDAT;
  h.TABDIR = a.TABDIR, h.XY = STFW.XY, h.DU = STFW.DUE, h.VEL = STFW.VEL, h.OBJREC = o.orow;
  h.TEMP = STFW.TEMP, h.DTMP = STFW.DTMP, h.EFSTR = &a.EFSTRS(e), h.RELDEN = a.RELDEN(e);
  h.ELMXVL = MATCUR.ELMXVL, h.IGEOTP = a.IGEOTP, h.ITFORM = a.ITFORM, h.IOBJ = o.I;
  h.IELM = e, h.NEL = MATCUR.IELCUR, h.IRESON = a.IRESON, h.MAT = a.ELMMAT(e);
  h.RESINC = a.RESINC, h.HYIPST = a.HYIPST, h.NSTRCP = a.NSTRCP;
  HYPSTF(h);
}

// The element's row of the step's result increments (STPLP.NSNAP words) and its four point
// strain-rate words, for the elasto-plastic and user elements.
void elementOutputRows(const PlasticStiffnessArgs& a, std::int32_t e, EpElementCall& c) {
  const std::int64_t n = STPLP.NSNAP;
  if (n > 0 && a.RESINC.extent() >= n * e) c.EPOUT = a.RESINC.at(n * (e - 1) + 1);
  if (a.IPRATE.extent() >= 4LL * e)
    c.ELRTIP = a.IPRATE.at(4 * (static_cast<std::int64_t>(e) - 1) + 1);
}

// The call of the elasto-plastic and user elements: the element's work arrays, records and
// result rows.
EpElementCall epElementCall(const PlasticStiffnessArgs& a, const ObjectPass& o, std::int32_t e) {
  EpElementCall c;
  c.ESTIF = STFW.ESTIF, c.ERES = STFW.ERES, c.MATREC = a.MATREC, c.TABDAT = a.TABDAT;
  c.TABDIR = a.TABDIR, c.XY = STFW.XY, c.DU = STFW.DUE, c.VEL = STFW.VEL, c.NDOF = a.NDOF;
  c.OBJREC = o.orow, c.TEMP = STFW.TEMP, c.DTEMP = STFW.DTMP, c.EFSTR = &a.EFSTRS(e);
  c.EFRATE = &a.EPSRAT(e), c.IGEOTP = a.IGEOTP, c.IOBJ = o.I, c.IELM = e, c.IRESON = a.IRESON;
  elementOutputRows(a, e, c);
  return c;
}

// Element step E9 for an elasto-plastic object: the elasto-plastic element (ep_commit.h).
void elastoPlasticElement(const PlasticStiffnessArgs& a, const ObjectPass& o, std::int32_t e) {
  epElement(epElementCall(a, o, e));
}

// Element step E9 for a user object: the user-object element (ep_commit.h) with the
// element's user state row, its nodes' rows of item 25 and its orientation.
void userObjectElement(const PlasticStiffnessArgs& a, const ObjectPass& o, std::int32_t e) {
  if (a.IGEOTP == 3) stopNotAvailable("The user-object element with torsion");
  EpElementCall c = epElementCall(a, o, e);
  const std::int32_t L = rowLength(item::ELMUSV), L25 = rowLength(item::NODUSV);
  if (L > 0 && a.ITEM40.extent() >= std::int64_t(L) * e) {
    c.USTATE = a.ITEM40.at(std::int64_t(L) * (e - 1) + 1);
    c.L = L;
  }
  static std::vector<double> rows;
  rows.assign(static_cast<std::size_t>(4 * std::max<std::int32_t>(L25, 0)), 0.0);
  for (int k = 0; k < 4 && L25 > 0; ++k) {
    const std::int64_t n = a.ELMCON(4 * (e - 1) + k + 1);
    for (std::int32_t w = 1; w <= L25 && std::int64_t(L25) * n <= a.ITEM25.extent(); ++w)
      rows[static_cast<std::size_t>(k * L25 + w - 1)] = a.ITEM25(std::int64_t(L25) * (n - 1) + w);
  }
  c.NODROWS = rows.data(), c.L25 = L25;
  const View<double> rot = itemStart(item::ELMROT) > 0 ? ritem(item::ELMROT) : View<double>();
  const std::int64_t lr = std::max<std::int32_t>(rowLength(item::ELMROT), 1);
  c.ANGLE = rot.extent() >= lr * e ? rot(lr * (e - 1) + 1) : 0.0;
  c.MAT = MATCUR.CURMAT, c.STEP = DBIS.StepNo();
  epUserElement(c);
}

// Element step E9: the element routine chosen by the object's type, porous and hyperelastic
// flags. False for a plastic object whose porous flag is neither 0 nor 1 (no terms).
bool elementRoutine(const PlasticStiffnessArgs& a, const CallWords& call, const ObjectPass& o,
                    std::int32_t e) {
  std::fill(STFW.ESTIF, STFW.ESTIF + 144, 0.0);
  std::fill(STFW.ERES, STFW.ERES + 12, 0.0);
  if (o.hyper) {
    RVPW.IRIGID = 0;
    if (a.IGEOTP == 3 || a.IGEOTP == 5) hyperelasticTorsionStop();
    hyperelasticElement(a, o, e);
    return true;
  }
  if (o.type == kPlastic && o.porous == 0) {
    rigidViscoplasticElement(a, call, o, e);
    return true;
  }
  if (o.type == kPlastic && o.porous == 1) {
    porousElement(a, call, o, e);
    return true;
  }
  if (o.type == kElastoPlastic) {
    RVPW.IRIGID = 0;
    elastoPlasticElement(a, o, e);
    return true;
  }
  if (o.type == kUserObject) {
    RVPW.IRIGID = 0;
    userObjectElement(a, o, e);
    return true;
  }
  return false;
}

// Element step E12: the element vector into the nodal forces (outside a sensitivity pass)
// and matrix and vector into the skyline system (the direct iteration of "MDIR1.DAT"
// assembles no element vectors).
void assembleElement(const PlasticStiffnessArgs& a, const CallWords& call, std::int32_t e) {
  const int nev = 4 * a.NDOF;
  if (call.sensitivity) {
    storeElementSensitivities(a, e);
    addForceSensitivities(a, e);
  } else {
    for (int k = 0; k < 4; ++k) {
      const std::int32_t n = a.ELMCON(4 * (e - 1) + k + 1);
      for (int d = 1; d <= a.NDOF; ++d)
        a.NODFRC(static_cast<std::int64_t>(a.NDOF) * (n - 1) + d) -= STFW.ERES[a.NDOF * k + d - 1];
    }
  }
  if (DITR.IFULDI == 1 && a.ITFORM == 2) std::fill(STFW.ERES, STFW.ERES + nev, 0.0);
  a.SKYMAT.add(a.RHS, View<double>(STFW.ESTIF, nev, nev * nev), View<double>(STFW.ERES, 1, nev),
               View<std::int32_t>(STFW.LM, 1, nev), nev, a.IRESON);
}

// Element steps E1 to E12 for element e of object o.
void elementTerms(const PlasticStiffnessArgs& a, const CallWords& call, ObjectPass& o,
                  std::int32_t e) {
  ElementPass el;
  el.e = e;
  el.m = a.ELMMAT(e);
  gatherElement(a, o, el);
  gatherSensitivities(a, call, e);
  fractureState(a, call, el);
  if (el.m != 0) {
    materialData(a, el);
    creepData(a, call, o, el);
  }
  userChannelAndReferences(a, o, el);
  publishElementWords(a, e);
  // E8. Incremental displacements: the element velocities enter the element routine scaled.
  if (PLADRV.IDSPSW == 1)
    for (double& v : STFW.VEL) v *= PLADRV.DSPSCL;
  if (!elementRoutine(a, call, o, e)) return;
  // E10. ... and the element matrix leaves it scaled back.
  if (PLADRV.IDSPSW == 1)
    for (double& v : STFW.ESTIF) v *= PLADRV.DSPSCL;
  // E11. Body loads, with the coefficients formed at the object's first element.
  if (e == o.e1)
    bodyLoadCoefficients(STFW.BL, a.OBJTBL, o.I, a.MATREC, el.m, a.TABDAT, a.TABDIR, a.BNDRY,
                         el.Tbar, a.RELDEN(e), el.xval);
  BodyLoadElement bel;
  bel.XY = STFW.XY, bel.ERES = STFW.ERES, bel.RELDEN = a.RELDEN(e), bel.IGEOTP = a.IGEOTP;
  bel.NEL = e, bel.IOBJ = o.I;
  addBodyLoads(STFW.BL, bel);
  assembleElement(a, call, e);
}

// Object step O6: the object means of the elastic constants, the mean flow stress of the
// flowing elements, the no-flow flag and the out-of-plane increment of a force-controlled
// generalized-plane-strain object.
void finishObject(const ObjectPass& o) {
  View<std::int32_t> RGD = OBJFLG.OBJRGD();
  if (o.type >= kElastoPlastic) {
    const std::int32_t n = o.e2 - o.e1 + 1;
    const double r = static_cast<double>(1.0f / static_cast<float>(n > 0 ? n : 1));
    OBJEPM.OBJEMN[static_cast<std::size_t>(o.I - 1)] = o.sumE * r;
    OBJEPM.OBJNMN[static_cast<std::size_t>(o.I - 1)] = o.sumNu * r;
  }
  if (RVPW.FLWVOL != 0.0) o.orow(16) = RVPW.FLWSGV / RVPW.FLWVOL;
  if (o.I <= RGD.extent()) RGD(o.I) = RVPW.IRIGID;
  if (o.orow(19) == 2.0 && o.I >= 1 && RVPW.ZACCK != 0.0)
    GPSTAB.GPSDEL(o.I) += (GPSTAB.GPSACC(o.I) - RVPW.ZACCS) / RVPW.ZACCK;
  if (o.orow(19) > 0.0) {
    RVPW.GPSFZ += RVPW.ZACCF;
    RVPW.GPSAZ += RVPW.ZACCK;
  }
}

}  // namespace

void publishRatePair(View<double> EFRPAIR, std::int32_t e) {
  const std::int64_t numel = RSCE.NUMEL();
  if (LPSW.EFRATE_ON == 1 && e >= 1 && e + numel <= EFRPAIR.extent()) {
    PLADRV.EFRPAI[0] = EFRPAIR(e);
    PLADRV.EFRPAI[1] = EFRPAIR(e + numel);
    PLADRV.EFRMEA = 0.5 * (PLADRV.EFRPAI[0] + PLADRV.EFRPAI[1]);
  } else {
    PLADRV.EFRMEA = 0.0;
  }
}

void STFPLA(const PlasticStiffnessArgs& a) {
  CallWords call;
  startCall(a, call);
  for (int I = 1; I <= RSCE.NUMOBJ(); ++I) {
    ObjectPass o;
    if (!startObject(a, call, I, o)) continue;
    for (std::int32_t e = o.e1; e >= 1 && e <= o.e2; ++e) elementTerms(a, call, o, e);
    finishObject(o);
  }
}

}  // namespace kal
