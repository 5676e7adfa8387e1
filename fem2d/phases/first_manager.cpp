#include "fem2d/phases/first_manager.h"

#include <algorithm>
#include <vector>

#include "fem2d/common/object_table.h"
#include "fem2d/common/solidification_blocks.h"
#include "fem2d/common/stored_words.h"
#include "fem2d/material/blocks.h"
#include "fem2d/material/material_record.h"
#include "fem2d/material/properties.h"
#include "fem2d/phases/kinetics.h"
#include "fem2d/phases/phase_data.h"

namespace kal {

namespace {

constexpr int kSubsteps = 10;

// An active transformation of the element: parent i, product j, number k and its
// competition class (0 alone, 1 shares its parent, 2 shares its product).
struct Active {
  std::int32_t i = 0, j = 0, k = 0, cls = 0;
};

// The working data of one element and sub-step, indexed by transformation number.
struct ElementWork {
  std::vector<Active> pairs;  // in pair order
  double X[kMaxTransformations + 1] = {}, dX[kMaxTransformations + 1] = {};
  double S[kMaxTransformations + 1] = {}, Snew[kMaxTransformations + 1] = {};
  std::int32_t started[kMaxTransformations + 1] = {};
  bool growing(std::int32_t k) const { return S[k] >= 1.0 && S[k] < 2.0; }
};

// The element under work: its arrays, number and state of the kinetics.
struct ElementPass {
  const PhaseStepArgs& a;
  std::int32_t e;
  ElementState st;
  double& vf(std::int32_t m) const { return a.VFRACT(m, e); }
  double& ref(std::int32_t m) const { return a.VFRREF(m, e); }
};

// The active transformations of the phase list (word 1 = 1) and their classes.
void listPairs(const ElementPass& p, ElementWork& w) {
  const PhaseStepArgs& a = p.a;
  const std::int64_t limit = std::min(a.TRNINC.ld(), a.TRNSTA.ld());
  w.pairs.clear();
  for (std::int32_t ii = 1; ii <= std::min<std::int32_t>(PHSMTR.NPHASE, 100); ++ii)
    for (std::int32_t jj = 1; jj <= std::min<std::int32_t>(PHSMTR.NPHASE, 100); ++jj) {
      const std::int32_t i = PHSMTR.IPHASE(ii), j = PHSMTR.IPHASE(jj);
      if (i == j) continue;
      View<double> rec = pairRecord(a.TRNREC, i, j, a.NMSZLS);
      if (nearestWord(rec(kPairActive)) != 1) continue;
      w.pairs.push_back({i, j, transformationNumber(rec, i, j, limit), 0});
    }
  for (Active& x : w.pairs)
    for (const Active& y : w.pairs)
      if (x.k != y.k && x.i == y.i) x.cls = 1;
  for (Active& x : w.pairs)
    for (const Active& y : w.pairs)
      if (x.k != y.k && x.j == y.j) x.cls = 2;
}

// Fraction of transformation k relative to the parent's reference.
double relativeFraction(const ElementPass& p, const Active& t) {
  const double r = p.ref(t.i);
  if (r <= 0.0) return 0.0;
  return t.cls == 2 ? (r - p.vf(t.i)) / r : (p.vf(t.j) - p.ref(t.j)) / r;
}

// Volume inc moved from parent to product (fractions kept at 0 or above; TRNINC too when
// asked).
void moveVolume(const ElementPass& p, const Active& t, double inc, bool clampIncrement) {
  double& moved = p.a.TRNINC(t.k, p.e);
  p.vf(t.j) += inc;
  moved += inc;
  p.vf(t.i) -= inc;
  if (p.vf(t.j) < 0.0) p.vf(t.j) = 0.0;
  if (p.vf(t.i) < 0.0) p.vf(t.i) = 0.0;
  if (clampIncrement && moved < 0.0) moved = 0.0;
}

void evaluate(ElementPass& p, ElementWork& w, const Active& t) {
  p.st.d = p.a.GRNSTA.empty() ? 0.0 : p.a.GRNSTA(t.i, p.e);
  KINDRV(t.k, p.st, w.X[t.k], w.dX[t.k], w.S[t.k], w.Snew[t.k], w.started[t.k]);
}

// What the resolution decided: whether to restart, and the keep and feeding lists.
struct Resolution {
  bool restart = false;
  bool classZeroStarted = false;
  std::vector<std::int32_t> keep, feeding;  // A and B, transformation numbers
  static bool has(const std::vector<std::int32_t>& v, std::int32_t k) {
    return std::find(v.begin(), v.end(), k) != v.end();
  }
};

Resolution resolve(ElementWork& w) {
  Resolution r;
  std::vector<const Active*> G0, N0, N1;
  std::int32_t g2 = 0, m2 = 0;
  for (const Active& t : w.pairs) {
    if (t.cls == 0 && w.growing(t.k)) G0.push_back(&t);
    if (t.cls == 2 && w.growing(t.k)) ++g2;
    if (w.started[t.k] == 0) continue;
    if (t.cls == 0) N0.push_back(&t);
    if (t.cls == 1) N1.push_back(&t);
    if (t.cls == 2) ++m2;
  }
  // Of the class-1 transformations that start together only the first keeps its start.
  for (std::size_t n = 1; n < N1.size(); ++n) {
    const std::int32_t k = N1[n]->k;
    w.started[k] = 0, w.Snew[k] = w.S[k], w.dX[k] = 0.0;
  }
  for (const Active& t : w.pairs) w.S[t.k] = w.Snew[t.k];
  r.classZeroStarted = !N0.empty();
  if (!N0.empty()) {
    if (G0.empty()) {
      r.restart = true;
    } else {
      for (const Active* L : G0)
        for (const Active* P : N0)
          if (L->j == P->i && !Resolution::has(r.feeding, L->k)) r.feeding.push_back(L->k);
      if (!r.feeding.empty()) {
        r.restart = true;
        for (const Active* L : G0)
          if (!Resolution::has(r.feeding, L->k)) r.keep.push_back(L->k);
      }
    }
  }
  if (!N1.empty()) r.restart = true;  // exactly one class-1 start remains
  if (m2 > 0 && g2 == 0) r.restart = true;
  return r;
}

// A restart: the increments of the growing transformations are applied, the references
// re-based, the transformations that fed a new one stopped, and the new ones evaluated
// again from X = 0.
void restart(ElementPass& p, ElementWork& w, const Resolution& r) {
  for (const Active& t : w.pairs) {
    if (w.started[t.k] != 0 || !w.growing(t.k) || !(w.dX[t.k] > 0.0)) continue;
    moveVolume(p, t, p.ref(t.i) * w.dX[t.k], false);
    w.dX[t.k] = 0.0;
  }
  for (const Active& t : w.pairs) {
    const bool notStarted = w.started[t.k] == 0 && w.S[t.k] > 0.0 && w.S[t.k] < 2.0;
    if (!r.classZeroStarted || !Resolution::has(r.keep, t.k)) {
      p.ref(t.i) = p.vf(t.i);
      w.X[t.k] = 0.0, w.dX[t.k] = 0.0;
    }
    if (notStarted && (!r.classZeroStarted || Resolution::has(r.feeding, t.k))) w.S[t.k] = 2.0;
  }
  for (const Active& t : w.pairs) {
    if (w.started[t.k] == 0) continue;
    w.Snew[t.k] = w.S[t.k];
    std::int32_t again = 0;
    p.st.d = p.a.GRNSTA.empty() ? 0.0 : p.a.GRNSTA(t.i, p.e);
    KINDRV(t.k, p.st, w.X[t.k], w.dX[t.k], w.S[t.k], w.Snew[t.k], again);
    w.S[t.k] = w.Snew[t.k];
  }
}

// One element and sub-step: every active transformation evaluated, starts resolved.
void KINLOP(ElementPass& p, ElementWork& w) {
  std::fill(std::begin(w.started), std::end(w.started), 0);
  for (const Active& t : w.pairs) {
    w.Snew[t.k] = w.S[t.k];
    if (p.vf(t.i) <= double(1.0e-11f)) {
      w.started[t.k] = 0;
      continue;
    }
    if (w.S[t.k] != 2.0) evaluate(p, w, t);
  }
  const Resolution r = resolve(w);
  if (r.restart) restart(p, w, r);
}

// Sub-step s of element e.
void elementSubstep(const PhaseStepArgs& a, std::int32_t e, std::int32_t s, ElementWork& w) {
  View<double> row = materialRow(a.MATREC, a.ELMMAT(e));
  if (nearestWord(row(kMixturePhases)) == 0) return;
  MATPHS(row, a.TABDIR, a.TABDAT);
  ElementPass p{a, e, {}};
  const double Tend = cornerMean(a.T, a.ELMCON, e), dT = cornerMean(a.DT, a.ELMCON, e);
  p.st.c = cornerMean(a.C, a.ELMCON, e);
  p.st.dT = dT;
  p.st.T = Tend - dT + dT * double((float(s) - 0.5f) / 10.0f);
  p.st.dt = a.dt / kSubsteps;
  p.st.se = a.SE(e), p.st.sm = a.SM(e), p.st.eps = a.EPS(e);
  if (!a.USRROW.empty()) p.st.userRow = a.USRROW.at(1 + (e - 1) * a.USRROW.ld());
  p.st.userLength = static_cast<std::int32_t>(a.USRROW.empty() ? 0 : a.USRROW.ld());
  KINSET({a.TRNREC, a.TABDAT, a.TABDIR, p.st.c, p.st.se, p.st.sm, p.st.T, s});
  listPairs(p, w);
  for (const Active& t : w.pairs) {
    w.X[t.k] = relativeFraction(p, t);
    w.S[t.k] = a.TRNSTA(t.k, e);
    w.dX[t.k] = 0.0;
  }
  KINLOP(p, w);
  for (const Active& t : w.pairs) {
    a.TRNSTA(t.k, e) = w.S[t.k];
    if (w.growing(t.k) && w.dX[t.k] > 0.0) moveVolume(p, t, p.ref(t.i) * w.dX[t.k], true);
  }
}

}  // namespace

void PHSTRN(const PhaseStepArgs& a) {
  if (a.IPHASE == 0) return;
  for (std::int64_t n = 1; n <= a.TRNINC.extent(); ++n) a.TRNINC(n) = 0.0;
  LTNH.TRNDT = a.dt;
  ElementWork w;
  for (std::int32_t s = 1; s <= kSubsteps; ++s)
    for (std::int32_t obj = 1; obj <= a.NUMOBJ; ++obj) {
      const std::int32_t e0 = objWord(a.OBJTBL, obj, kObjFirstElem);
      const std::int32_t e1 = objWord(a.OBJTBL, obj, kObjLastElem);
      if (e0 < 1) continue;
      for (std::int32_t e = e0; e <= e1; ++e) elementSubstep(a, e, s, w);
    }
}

}  // namespace kal
