// Ductile damage accumulation after an accepted increment: the walk over the deforming
// objects, their elements and integration points, the choice of the stress, strain and
// rate that each criterion receives, and the nodal damage field of storage word 2.
#include "fem2d/element/damage.h"

#include <algorithm>
#include <vector>

#include "fem2d/common/blocks.h"
#include "fem2d/common/items.h"
#include "fem2d/common/object_record.h"
#include "fem2d/common/object_table.h"
#include "fem2d/common/stored_words.h"
#include "fem2d/element/state_blocks.h"
#include "fem2d/element/state_update.h"
#include "fem2d/element/user_channel.h"
#include "fem2d/material/damage_criteria.h"
#include "fem2d/material/material_record.h"
#include "fem2d/material/properties.h"
#include "user_routine/user_hooks.h"

namespace kal {

namespace {

// The element state and material data of the current run, with the step's words.
struct DamageData {
  View<double> MATREC, TABDAT, OBJREC, NODTMP, ELMSTS, ELMRES, EFSTRS, EPSRAT, EFEPS, DMG;
  View<std::int32_t> TABDIR, OBJTBL, ELMCON, ELMMAT;
  std::int32_t NC = 0;
  double DT = 0.0;

  explicit DamageData(double dt, std::int32_t nc)
      : MATREC(ritem(item::MATREC)),
        TABDAT(ritem(item::TABDAT)),
        OBJREC(ritem(item::OBJREC)),
        NODTMP(ritem(item::NODTMP)),
        ELMSTS(ritem(item::ELMSTS)),
        ELMRES(ritem(item::ELMRES)),
        EFSTRS(ritem(item::EFSTRS)),
        EPSRAT(ritem(item::EPSRAT)),
        EFEPS(ritem(item::EFEPS)),
        DMG(ritem(item::DAMAGE)),
        TABDIR(iitem(item::TABDIR)),
        OBJTBL(iitem(item::OBJTBL)),
        ELMCON(iitem(item::ELMCON)),
        ELMMAT(iitem(item::ELMMAT)),
        NC(std::clamp(nc, 0, 6)),
        DT(dt) {}
};

// Objects whose elements carry damage: plastic (1), elasto-plastic (3) and the further types.
bool deforming(std::int32_t type) { return type == 1 || type >= 3; }

// The working values of one element.
struct ElementWords {
  std::int32_t e = 0;       // element
  std::int32_t m = 0;       // material
  std::int32_t code = 0;    // criterion code
  double T = 0.0;           // mean temperature of the four nodes
  double rlim = 0.0;        // limiting strain rate of the object
  std::vector<double> res;  // copy of the element result record
};

void elementWords(const DamageData& d, std::int32_t e, ElementWords& w) {
  w.e = e;
  w.m = d.ELMMAT(e);
  w.T = 0.25 * (((d.NODTMP(d.ELMCON(1, e)) + d.NODTMP(d.ELMCON(2, e))) + d.NODTMP(d.ELMCON(3, e))) +
                d.NODTMP(d.ELMCON(4, e)));
  w.code = nearestWord(d.MATREC(71, w.m));
}

// Copy of the element's result record, long enough for the slice that criterion 17 reads
// (words beyond the record read as zero).
void copyResult(const DamageData& d, std::int32_t e, ElementWords& w) {
  const std::int64_t ld = rowLength(item::ELMRES);
  const std::int64_t need = std::max<std::int64_t>(ld, 5 * std::int64_t(std::max(d.NC, 1)));
  w.res.assign(static_cast<std::size_t>(need), 0.0);
  for (std::int64_t i = 1; i <= ld; ++i)
    w.res[static_cast<std::size_t>(i - 1)] = d.ELMRES(i + (e - 1) * ld);
}

// Critical stress of criterion 10 for the element's material at T: a material made of
// phases takes its phases' values weighted by the element's volume fractions when its own
// value is not positive.
double criticalStress(const DamageData& d, const ElementWords& w) {
  MATPHS(materialRow(d.MATREC, w.m), d.TABDIR, d.TABDAT);
  View<double> fractions;
  const std::int64_t ld = rowLength(item::VFRACT);
  if (ld > 0 && itemValues(item::VFRACT) >= ld * w.e)
    fractions = View<double>(ritem(item::VFRACT).at(ld * (w.e - 1) + 1), 1, ld);
  double sc = 0.0;
  std::int32_t loaded = 0;
  PRPMIX(w.T, d.MATREC, loaded, w.m, d.TABDAT, d.TABDIR, fractions, sc);
  return sc;
}

// The damage record of criterion 11, which keeps four words: a record shorter than that
// is worked on a copy so that its neighbours are never touched.
void criterion11(const DamageData& d, const double* S, double* D, std::int32_t nrec, double rlim,
                 double eps, double rate, View<double> row) {
  const std::int32_t iset = nearestWord(row(73));
  if (nrec >= 4) {
    DMGC11(S, D, rlim, d.DT, eps, rate, row(75), iset, d.TABDAT, d.TABDIR);
    return;
  }
  double buf[4] = {};
  std::copy(D, D + std::max(nrec, 0), buf);
  DMGC11(S, buf, rlim, d.DT, eps, rate, row(75), iset, d.TABDAT, d.TABDIR);
  std::copy(buf, buf + std::max(nrec, 0), D);
}

// Which codes a pass hands on: all of them (element pass and point records of storage
// word 3), or only the point criteria 0..12, 15 and 16 (storage word 2).
enum class Pass { All, Points };

// Runs the criterion of the element's code on one damage record.
void dispatch(const DamageData& d, const ElementWords& w, Pass pass, double* S, double sbar,
              double rate, double* D, std::int32_t nrec, double eps, double rate11) {
  const std::int32_t c = w.code;
  const double rlim = w.rlim, dt = d.DT;
  View<double> row = materialRow(d.MATREC, w.m);
  switch (c) {
    case 0: DMGC00(S, sbar, rate, D, rlim, dt); return;
    case 1: DMGC01(S, sbar, rate, D, rlim, dt); return;
    case 2: DMGC02(S, sbar, rate, D, rlim, dt, row(72)); return;
    case 3: DMGC03(S, sbar, rate, D, rlim, dt); return;
    case 4: DMGC04(S, sbar, rate, D, rlim, dt, row(72)); return;
    case 5:
    case 15: DMGC05(S, sbar, rate, D, rlim, dt, row(72), c); return;
    case 6:
    case 16: DMGC06(S, sbar, rate, D, rlim, dt, c); return;
    case 7: DMGC07(S, sbar, rate, D, rlim, dt, row(72), row(73)); return;
    case 8: DMGC08(S, sbar, rate, D, rlim, dt); return;
    case 9: DMGC09(S, sbar, rate, D, rlim, dt); return;
    case 10: {
      const double sc = criticalStress(d, w);
      if (sc > 0.0) DMGC10(S, sbar, sc, D, rlim, dt);
      return;
    }
    case 11: criterion11(d, S, D, nrec, rlim, eps, rate11, row); return;
    case 12: DMGC12(S, D, sbar, rate, rlim, dt, nearestWord(row(72)), d.TABDAT, d.TABDIR); return;
    case 17:
      if (pass == Pass::All)
        DMGC17(rate, rlim, D, w.res.data(), nearestWord(row(73)), d.TABDAT, d.TABDIR,
               nearestWord(row(72)), d.NC);
      return;
    default: break;
  }
  if (c < 0 && pass == Pass::All) {
    double sigma = sbar, r = rate, lim = rlim, step = dt;
    std::int32_t num = c;
    if (DMGUSR != nullptr)
      DMGUSR(S, sigma, r, D[0], lim, step, num);
    else
      USRDMG(S, sigma, r, D[0], lim, step, num);
  }
  // 13, 14 and codes above 17: no criterion, the record keeps its value.
}

// S := the NC values from p.
void loadStress(const DamageData& d, const double* p, double* S) {
  std::fill(S, S + 6, 0.0);
  std::copy(p, p + d.NC, S);
}

// The element pass: one damage record per element.
// Every element of the deforming objects, with the user channel packed (call flag 0, so no
// user state routine runs) and the element's working values in w.
template <class Body>
void forEachDeformingElement(const DamageData& d, ElementWords& w, Body body) {
  for (std::int32_t j = 1; j <= RSCE.NUMOBJ(); ++j) {
    if (!deforming(objWord(d.OBJTBL, j, kObjType))) continue;
    w.rlim = d.OBJREC(orec::limitRate, j);
    const std::int32_t num = truncWord(d.OBJREC(orec::userRoutine, j));
    const std::int32_t e1 = objWord(d.OBJTBL, j, kObjFirstElem),
                       e2 = objWord(d.OBJTBL, j, kObjLastElem);
    if (e1 < 1) continue;
    for (std::int32_t e = e1; e <= e2; ++e) {
      USRSTV(e, e1, j, 0, num, d.NC);
      elementWords(d, e, w);
      body(e);
    }
  }
}

void elementPass(const DamageData& d, View<double> ELMAVS, std::int32_t ndmg) {
  ElementWords w;
  double S[6];
  forEachDeformingElement(d, w, [&](std::int32_t e) {
    if (STRSTO() == 3)
      loadStress(d, &ELMAVS(1 + std::int64_t(e - 1) * d.NC), S);
    else
      loadStress(d, &d.ELMSTS(elementStressPos(d.ELMSTS, e)), S);
    double eps = d.EFEPS(e);
    if (EPSSTO() == 3) IPAVRG(&d.EFEPS(1), 1, e, 4, &eps);
    copyResult(d, e, w);
    dispatch(d, w, Pass::All, S, d.EFSTRS(e), d.EPSRAT(e), &d.DMG(1 + std::int64_t(e - 1) * ndmg),
             ndmg, eps, d.EPSRAT(e));
  });
}

}  // namespace

void IPAVRG(const double* A, std::int32_t NC, std::int32_t IE, std::int32_t NP, double* OUT) {
  if (NC <= 0 || NP <= 0) return;
  const std::int64_t first = std::int64_t(NP) * (IE - 1);
  for (std::int32_t j = 0; j < NC; ++j) {
    double s = 0.0;
    for (std::int32_t g = 1; g <= NP; ++g) s += A[(first + g - 1) * NC + j];
    OUT[j] = s / NP;
  }
}

void DMGIPT(double DT, View<double> IPRATE, View<double> IPDMG, View<double> NODDMG,
            View<std::int32_t> NODECT, View<double> ELMAVS, View<double> EPIPST, std::int32_t NC) {
  const DamageData d(DT, NC);
  const std::int32_t ndmg = rowLength(item::DAMAGE);
  if (ndmg <= 0) return;
  ElementWords w;
  double S[6];
  std::vector<double> W;
  for (std::int32_t j = 1; j <= RSCE.NUMOBJ(); ++j) {
    const std::int32_t type = objWord(d.OBJTBL, j, kObjType);
    if (!deforming(type)) continue;
    w.rlim = d.OBJREC(orec::limitRate, j);
    const std::int32_t e1 = objWord(d.OBJTBL, j, kObjFirstElem),
                       e2 = objWord(d.OBJTBL, j, kObjLastElem);
    if (e1 < 1 || e2 < e1) continue;
    if (EPSSTO() == 0)
      for (std::int32_t e = e1; e <= e2; ++e)
        for (int p = 1; p <= 4; ++p) IPRATE(p + std::int64_t(e - 1) * 4) = d.EPSRAT(e);

    // Damage of the four points of every element.
    for (std::int32_t e = e1; e <= e2; ++e) {
      elementWords(d, e, w);
      for (int p = 1; p <= 4; ++p) {
        const std::int64_t rec = 4 * std::int64_t(e - 1) + p;
        if (type == 3)
          loadStress(d, &EPIPST(1 + (rec - 1) * d.NC), S);
        else
          loadStress(d, &ELMAVS(1 + std::int64_t(e - 1) * d.NC), S);
        const double eps = EPSSTO() == 3 ? d.EFEPS(rec) : d.EFEPS(e);
        dispatch(d, w, Pass::Points, S, d.EFSTRS(e), IPRATE(p + std::int64_t(e - 1) * 4),
                 &IPDMG(1 + (rec - 1) * ndmg), ndmg, eps, d.EPSRAT(e));
      }
    }

    // Nodal average of the point records: corner k takes the point IPNODE[k].
    const std::int32_t n1 = objWord(d.OBJTBL, j, kObjFirstNode),
                       n2 = objWord(d.OBJTBL, j, kObjLastNode);
    if (n1 < 1 || n2 < n1) continue;
    W.assign(static_cast<std::size_t>(ndmg) * static_cast<std::size_t>(n2 - n1 + 1), 0.0);
    for (std::int32_t e = e1; e <= e2; ++e) {
      for (int k = 1; k <= 4; ++k) {
        const std::int32_t n = d.ELMCON(k, e);
        if (n < n1 || n > n2) continue;  // a node of another object: not this object's field
        const std::int64_t rec = 4 * std::int64_t(e - 1) + IPNODE[k];
        const double cnt = NODECT(n);
        for (std::int32_t i = 1; i <= ndmg; ++i)
          W[static_cast<std::size_t>(n - n1) * ndmg + (i - 1)] += IPDMG(i + (rec - 1) * ndmg) / cnt;
      }
    }
    const std::int32_t c = nearestWord(d.MATREC(71, d.ELMMAT(e2)));
    const bool follow = c == 15 || c == 16;
    for (std::int32_t n = n1; n <= n2; ++n) {
      for (std::int32_t i = 1; i <= ndmg; ++i) {
        const double v = W[static_cast<std::size_t>(n - n1) * ndmg + (i - 1)];
        double& nd = NODDMG(i + std::int64_t(n - 1) * ndmg);
        if (follow || v > nd) nd = v;
      }
    }
    W.clear();
  }
}

void DMGALT(double DT, std::int32_t NREC, std::int32_t NC) {
  if (NREC <= 0) return;
  const DamageData d(DT, NC);
  ElementWords w;
  double S[6];
  forEachDeformingElement(d, w, [&](std::int32_t e) {
    copyResult(d, e, w);
    for (int p = 1; p <= 4; ++p) {
      const std::int64_t rec = 4 * std::int64_t(e - 1) + p;
      if (STRSTO() == 3)
        loadStress(d, &d.ELMSTS(pointStressPos(e, p, d.NC)), S);
      else
        loadStress(d, &d.ELMSTS(elementStressPos(d.ELMSTS, e)), S);
      const double eps = EPSSTO() == 3 ? d.EFEPS(rec) : d.EFEPS(e);
      dispatch(d, w, Pass::All, S, d.EFSTRS(e), d.EPSRAT(e), &d.DMG(1 + (rec - 1) * NREC), NREC,
               eps, d.EPSRAT(e));
    }
  });
}

void DMGACC(double DT, View<double> IPRATE, View<double> IPDMG, View<double> NODDMG,
            View<std::int32_t> NODECT, View<double> ELMAVS, std::int32_t NC) {
  const std::int32_t ndmg = rowLength(item::DAMAGE);
  if (ndmg <= 0) return;  // no damage records
  if (DMGSTO() == 3) {
    DMGALT(DT, ndmg / 4, NC);
    return;
  }
  const DamageData d(DT, NC);
  elementPass(d, ELMAVS, ndmg);
  if (DMGSTO() == 2) DMGIPT(DT, IPRATE, IPDMG, NODDMG, NODECT, ELMAVS, ritem(item::IPSTRS), NC);
}

}  // namespace kal
