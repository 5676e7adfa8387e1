/*
 * Links the object drivers to the elasto-plastic element routines and turns a converged step into
 * stored history. The adapters pack a gathered call and the scratch-array views into element
 * arguments; the element routine starts from the committed point arrays and writes the iterate
 * ones (names ending in N), so a step can be iterated repeatedly from the same start. EPCOMT then
 * copies iterate over committed and derives element and node results, stresses before rates. It
 * must run once per step, because strains accumulate there.
 */
#include "fem2d/element/ep_commit.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "fem2d/common/blocks.h"
#include "fem2d/common/items.h"
#include "fem2d/common/object_table.h"
#include "fem2d/common/step_arrays.h"
#include "fem2d/element/state_blocks.h"
#include "fem2d/element/state_update.h"
#include "fem2d/material/blocks.h"
#include "fem2d/matpoint/ep_storage.h"
#include "fem2d/matpoint/ip_start.h"

namespace kal {

namespace {

constexpr double kTwoThirdsSp = 0.6666666865348816;
constexpr double kThirdSp = 0.3333333432674408;
// Node k of an element takes the strain rate of point kPointOfNode[k].
constexpr int kPointOfNode[4] = {1, 3, 4, 2};

// The start is 1-based, and a range outside the scratch array yields an empty view: with nRSCR =
// 100, start 91 allows len 10 but not 11.
View<double> scratch(std::int32_t start, std::int64_t len) {
  if (start < 1 || start - 1 + len > WORK.nRSCR) return View<double>();
  return View<double>(WORK.RSCR + (start - 1), 1, len);
}

// Effective value of a rate vector (nc components, engineering shears).
double effectiveRate(const double* r, int nc = 4) {
  double shear = 0.0;
  // Half the squared engineering shear counts the tensor shear twice; rates 1, -0.5, -0.5 without
  // shear give an effective rate of 1.
  for (int c = 3; c < nc; ++c) shear += 0.5 * r[c] * r[c];
  return std::sqrt(kTwoThirdsSp * (r[0] * r[0] + r[1] * r[1] + r[2] * r[2] + shear));
}

// Effective value with the anisotropy coefficients of the element when ANIFLG is 1.
double effectiveRateOfElement(const double* r, int nc) {
  if (ANISO.IANISO != 1) return effectiveRate(r, nc);
  const double c1 = ANISO.ANICOF(1), c2 = ANISO.ANICOF(2), c3 = ANISO.ANICOF(3);
  // With c1 = c2 = c3 = 0.5 and c6 = 3, d is 0.75 and the weights become 2/3 and 1/3, the
  // isotropic formula.
  const double c6 = ANISO.ANICOF(6), d = c1 * c3 + c2 * c3 + c1 * c2;
  double shear = 0.0;
  for (int c = 3; c < nc; ++c) shear += r[c] * r[c] / c6;
  return std::sqrt(c1 / d * r[0] * r[0] + c2 / d * r[1] * r[1] + c3 / d * r[2] * r[2] + shear);
}

// Scales the stress row x to the effective stress target about its pressure.
void scaleToEffective(double* x, double target, double se, int nc) {
  // Only the deviator is stretched, so the pressure survives: (30, 0, 0) with se 30 and target 33
  // has p = 10 and k = 1.1, giving (32, -1, -1). The caller must rule out se = 0.
  const double k = target / se, p = (x[0] + x[1] + x[2]) * kThirdSp;
  for (int c = 0; c < 3; ++c) x[c] = (x[c] - p) * k + p;
  for (int c = 3; c < nc; ++c) x[c] *= k;
}

// Steps 1 to 5 of the commit for element e: the committed state, the stored point
// plastic strains and the element stresses.
void commitStress(const ElementState& st, const EpArrays& S, std::int64_t e, double* r) {
  const int nc = st.NC;
  for (std::int64_t p = 1; p <= 4; ++p) {
    const std::int64_t q = 4 * (e - 1) + p;
    S.IPEQP(q) = S.IPEQPN(q);
    S.IPSTV(q) = S.IPSTVN(q);
    for (int c = 1; c <= nc; ++c) {
      // Tensors are packed by component, then point, then element: e = 2, p = 3, nc = 4, c = 1 is
      // word 25.
      const std::int64_t t = (q - 1) * nc + c;
      S.IPSIG(t) = S.IPSIGN(t);
      S.IPTNS(t) = S.IPTNSN(t);
    }
    if (!st.IPEFEP.empty()) st.IPEFEP(q) = S.IPEQP(q);
  }
  double sig[6] = {}, tns[6] = {};
  for (int c = 1; c <= nc; ++c) {
    // Reads the stresses committed just above, and leaves the point mean of IPRATE in r for
    // commitRates; r must arrive zeroed.
    for (std::int64_t p = 1; p <= 4; ++p) {
      const std::int64_t t = (4 * (e - 1) + p - 1) * nc + c;
      sig[c - 1] += 0.25 * S.IPSIG(t), tns[c - 1] += 0.25 * S.IPTNS(t);
      r[c - 1] += 0.25 * S.IPRATE(t);
    }
  }
  const bool perPoint = STRSTO() == 3;
  if (perPoint) {
    for (int p = 1; p <= 4; ++p) {
      double* row = st.ELMSTS.at(pointStressPos(e, p, nc));
      for (int c = 1; c <= nc; ++c) row[c - 1] = S.IPSIG((4 * (e - 1) + p - 1) * nc + c);
    }
  } else {
    double* row = st.ELMSTS.at(elementStressPos(st.ELMSTS, e));
    for (int c = 0; c < nc; ++c) row[c] = sig[c];
  }
  const View<double> eltns =
      itemStart(item::ELTNS) > 0 && elementTensorStateStored(ritem(item::ELTNS), nc)
          ? ritem(item::ELTNS)
          : View<double>();
  for (int c = 1; c <= nc; ++c) {
    st.ELMAVS(c, e) = sig[c - 1];
    if (!eltns.empty()) eltns(c, e) = tns[c - 1];
  }
  double se = 0.0;
  EFFSTR(sig, &se, 1, nc);
  // Opposing deviators cancel in the mean, so its effective stress can fall below that of the
  // points; the rescale brings it to EFSTRS. A zero se is skipped because it would be the divisor.
  if (GETP.IGEOTP >= 4 || !(se > 0.0)) return;
  if (perPoint) {
    scaleToEffective(st.ELMAVS.at(1 + (e - 1) * st.ELMAVS.ld()), st.EFSTRS(e), se, nc);
  } else {
    double* row = st.ELMSTS.at(elementStressPos(st.ELMSTS, e));
    scaleToEffective(row, st.EFSTRS(e), se, nc);
    for (int c = 1; c <= nc; ++c) st.ELMAVS(c, e) = row[c - 1];
  }
}

// Steps 6 to 9: strain rates and effective strains of element e.
void commitRates(const ElementState& st, const EpArrays& S, std::int64_t e, double* r) {
  const int nc = st.NC;
  const std::int32_t crp = CRPDAT.CRPMDL;
  for (int c = 1; c <= nc; ++c) {
    if (crp != 1) r[c - 1] += S.ELRATE((e - 1) * nc + c);
    st.ELMSRC(c, e) = r[c - 1];
  }
  st.EPSRAT(e) = effectiveRateOfElement(r, nc);
  const double dt = SSTU.DTSTEP(1);
  if (EPSSTO() == 3) {
    for (int p = 1; p <= 4; ++p) st.EFEPS(4 * (e - 1) + p) = S.IPEQP(4 * (e - 1) + p);
  } else {
    // Adds this step's increment, whereas the branch above copies a total; a second commit would
    // count the step twice.
    st.EFEPS(1 + (e - 1) * st.EFEPS.ld()) += dt * st.EPSRAT(e);
  }
  if (EPSSTO() != 2) return;
  for (int k = 1; k <= 4; ++k) {
    const int m = kPointOfNode[k - 1];
    double q4[4];
    for (int c = 1; c <= 4; ++c) {
      q4[c - 1] = S.IPRATE((4 * (e - 1) + m - 1) * nc + c);
      // Model 2 includes ELRATE in the element rate above but not in the nodal one.
      if (crp != 1 && crp != 2) q4[c - 1] += S.ELRATE((e - 1) * nc + c);
    }
    const double q = effectiveRate(q4);
    if (!st.IPRATE.empty()) st.IPRATE(4 * (e - 1) + m) = q;
    const std::int64_t n = st.ELMCON(k, e);
    st.NODEPS(n) += dt * q / st.NODECT(n);
  }
}

}  // namespace

EpArrays epStorage() {
  const std::int64_t n = static_cast<std::int64_t>(epComponents()) * RSCE.NUMEL();
  EpArrays S;
  const EpStorageBlock& W = EPSTRG;
  S.IPSIG = scratch(itemStart(item::IPSTRS), 4 * n);
  // Scalar arrays need four words per element and get nc, which suffices while nc is at least 4.
  S.IPEQP = scratch(W.words(1), n), S.IPSIGN = scratch(W.words(2), 4 * n);
  S.IPEQPN = scratch(W.words(3), n), S.IPRATE = scratch(W.words(4), 4 * n);
  S.IPSTV = scratch(W.words(5), n), S.IPSTVN = scratch(W.words(6), 4 * n);
  S.IPTNS = scratch(W.words(7), 4 * n), S.IPTNSN = scratch(W.words(8), 4 * n);
  S.ELRATE = scratch(W.words(9), n);
  return S;
}

namespace {

// The element arguments of a call of the plastic object driver, on the storage S.
EpElementArgs elementArgs(const EpElementCall& c, const EpArrays& S) {
  EpElementArgs a;
  a.ek = c.ESTIF, a.re = c.ERES, a.MATREC = c.MATREC, a.TABDAT = c.TABDAT, a.TABDIR = c.TABDIR;
  a.XY = c.XY, a.DU = c.DU, a.VEL = c.VEL, a.ndof = c.NDOF, a.OBJREC = c.OBJREC;
  a.TEMP = c.TEMP, a.DTEMP = c.DTEMP, a.EFSTR = c.EFSTR, a.EFRATE = c.EFRATE;
  a.S = S, a.IGEOTP = c.IGEOTP, a.IOBJ = c.IOBJ, a.IELM = c.IELM;
  a.flag = c.IRESON, a.stepCount = STPLP.ISTEPR;
  // The output row: the selection words 54 to 59 are the feature words 2 to 7.
  if (c.EPOUT != nullptr) a.sel = ADS2.FEATUR.data() + 1, a.EPOUT = c.EPOUT;
  a.ELRTIP = c.ELRTIP;
  return a;
}

}  // namespace

bool epElement(const EpElementCall& c) {
  const EpElementArgs a = elementArgs(c, epStorage());
  return c.IGEOTP == 3 ? EPSTFT(a) : EPSTF(a);
}

bool epFreshElement(const EpElementCall& c) {
  // The ten arrays of one element (point tensors of up to six components), all zero; the
  // element is element 1 of that storage.
  constexpr int nc = 6;
  // Holds 142 words: five point tensors of 24, four point scalars of 4 and 6 for ELRATE. The total
  // must match the take calls below.
  static double store[4 * 4 * nc + 4 * 4 + nc + 4 * nc];
  std::fill(std::begin(store), std::end(store), 0.0);
  double* p = store;
  auto take = [&p](std::int64_t n) {
    View<double> v(p, 1, n);
    p += n;
    return v;
  };
  EpArrays S;
  S.IPSIG = take(4 * nc), S.IPEQP = take(4), S.IPSIGN = take(4 * nc), S.IPEQPN = take(4);
  S.IPRATE = take(4 * nc), S.IPSTV = take(4), S.IPSTVN = take(4), S.IPTNS = take(4 * nc);
  S.IPTNSN = take(4 * nc), S.ELRATE = take(nc);
  EpElementArgs a = elementArgs(c, S);
  // The storage holds a single element, so the caller's element number would index past its end.
  // Null output pointers keep this trial element out of the step's results.
  a.IELM = 1, a.sel = nullptr, a.EPOUT = nullptr, a.ELRTIP = nullptr;
  return c.IGEOTP == 3 ? EPSTFT(a) : EPSTF(a);
}

bool epUserElement(const EpElementCall& c) {
  EpUserArgs u;
  u.base = elementArgs(c, epStorage());
  u.state = c.USTATE, u.L = c.L, u.nodeRows = c.NODROWS, u.L25 = c.L25, u.angle = c.ANGLE;
  u.material = c.MAT, u.stepNo = c.STEP;
  return EPSTFU(u);
}

void EPCOMT(const ElementState& st, int obj) {
  const std::int64_t first = objWord(st.OBJTBL, obj, kObjFirstElem);
  const std::int64_t last = objWord(st.OBJTBL, obj, kObjLastElem);
  const EpArrays S = epStorage();
  for (std::int64_t e = first; e >= 1 && e <= last; ++e) {
    // Fresh zeros for each element, since commitStress adds into r and commitRates continues from
    // that sum; the order of the two calls matters.
    double r[6] = {};
    commitStress(st, S, e, r);
    commitRates(st, S, e, r);
  }
}

}  // namespace kal
