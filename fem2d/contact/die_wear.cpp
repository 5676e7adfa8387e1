// The die wear of a step: contact record, wear models and the accumulated wear depth.
#include "fem2d/contact/die_wear.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "fem2d/common/blocks.h"
#include "fem2d/common/item_values.h"
#include "fem2d/common/items.h"
#include "fem2d/common/object_table.h"
#include "fem2d/common/table_helpers.h"
#include "fem2d/contact/contact_update.h"
#include "fem2d/contact/interface_coefficients.h"
#include "fem2d/contact/wear_record.h"
#include "fem2d/geometry/blocks.h"
#include "lib2d/format.h"
#include "user_routine/user_hooks.h"

namespace kal {

double archardRate(const double c[4], double p, double v, double H) {
  return c[3] * std::pow(std::fabs(p), c[0]) * std::pow(v, c[1]) / std::pow(H, c[2]);
}

double usuiRate(const double c[2], double p, double v, double T) {
  const double factor = T > 0.0 ? std::exp(-c[1] / T) : (c[1] == 0.0 ? 1.0 : 0.0);
  return std::fabs(p) * c[0] * v * factor;
}

void WEARAR(const ContactData& M, View<double> R, std::int32_t IGEOTP) {
  for (std::int32_t b = 1; b <= M.NUMBDY; ++b) {
    if (M.bnd.firstNode(b) < 1) continue;
    for (std::int32_t p = 1; p <= M.bnd.nodeCount(b) - 1; ++p) {
      const std::int32_t n1 = M.node(b, p), n2 = M.node(b, p + 1);
      const double seg[4] = {M.xy(n1)[0], M.xy(n1)[1], M.xy(n2)[0], M.xy(n2)[1]};
      double w1 = 0.0, w2 = 0.0;
      SEGGAU(seg, -1.0, 1.0, w1, w2, IGEOTP);
      R(1, n1) += w1;
      R(1, n2) += w2;
    }
  }
}

namespace {

// One object pair of the wear: object i wears against object j by model m (1 Archard,
// 2 Usui, < 0 user routine -m) with coefficients c.
struct WearPair {
  std::int32_t i = 0, j = 0, m = 0;
  double c[4] = {0.0, 0.0, 0.0, 0.0};
};

// The first n values of table t (0 where the table does not hold them).
void coefficients(const WearArgs& a, std::int32_t t, int n, double c[4]) {
  if (!tableExists(a.TABDIR, t)) return;
  const std::int32_t start = tableStart(a.TABDIR, t), length = tableLength(a.TABDIR, t);
  for (int k = 0; k < n && k < length; ++k)
    if (start + k >= 1 && start + k <= a.TABDAT.extent()) c[k] = a.TABDAT(start + k);
}

void checkCoefficients(const WearPair& w) {
  const bool archard =
      w.m == 1 && (w.c[0] == 0.0 || w.c[1] == 0.0 || w.c[2] == 0.0 || w.c[3] == 0.0);
  const bool usui = w.m == 2 && (w.c[0] == 0.0 || w.c[1] == 0.0);
  if (!archard && !usui) return;
  writeFree(IOUT, {archard ? "Check the Archard s wear model" : "Check the Usui s  wear model"});
  writeFree(IOUT, {"coefficients defined for object pair ", w.i, w.j});
}

// The hardness word of element e, nullptr when the hardness item does not hold it.
double* hardnessOf(const WearArgs& a, std::int32_t e) {
  const std::int64_t at = 1 + a.hardness.ld() * (std::int64_t(e) - 1);
  return e >= 1 && e <= a.numel && at <= a.hardness.extent() ? &a.hardness(at) : nullptr;
}

// Element range of object i, clipped to the elements held.
std::pair<std::int32_t, std::int32_t> elements(const WearArgs& a, std::int32_t i) {
  return {std::max(objWord(a.M.OBJTBL, i, kObjFirstElem), 1),
          std::min(objWord(a.M.OBJTBL, i, kObjLastElem), a.numel)};
}

// Zero hardness of object i's elements becomes 1.0, with the message.
void defaultHardness(const WearArgs& a, std::int32_t i) {
  bool any = false;
  const auto [first, last] = elements(a, i);
  for (std::int32_t e = first; e <= last; ++e) {
    double* h = hardnessOf(a, e);
    if (h && *h == 0.0) *h = 1.0, any = true;
    if (!h) any = true;
  }
  if (!any) return;
  writeFree(IOUT, {"Hardness is not defined for object ", i});
  writeFree(IOUT, {"Defaults to 1.0 for the elements"});
  writeFree(IOUT, {"with zero hardness"});
}

// Mean hardness of the elements of object i at each node (nodes 0..NUMNP). A node of no
// element of i gets the mean over the object's elements (1.0 when it has none).
std::vector<double> nodeHardness(const WearArgs& a, std::int32_t i) {
  const std::size_t n = std::size_t(std::max(a.M.NUMNP, 0)) + 1;
  std::vector<double> sum(n, 0.0), count(n, 0.0);
  double total = 0.0, elementsSeen = 0.0;
  const auto [first, last] = elements(a, i);
  for (std::int32_t e = first; e <= last; ++e) {
    const double* h = hardnessOf(a, e);
    const double H = h ? *h : 1.0;
    total += H, elementsSeen += 1.0;
    if (4 * std::int64_t(e) > a.ELMCON.extent()) continue;
    for (int k = 1; k <= 4; ++k) {
      const std::int32_t node = a.ELMCON(k, e);
      bool repeated = false;
      for (int l = 1; l < k; ++l) repeated = repeated || a.ELMCON(l, e) == node;
      if (node < 1 || node > a.M.NUMNP || repeated) continue;
      sum[std::size_t(node)] += H, count[std::size_t(node)] += 1.0;
    }
  }
  const double fallback = elementsSeen > 0.0 ? total / elementsSeen : 1.0;
  for (std::size_t k = 0; k < n; ++k) sum[k] = count[k] > 0.0 ? sum[k] / count[k] : fallback;
  return sum;
}

double temperature(const WearArgs& a, std::int32_t X) {
  return X <= a.NODTMP.extent() ? a.NODTMP(X) : 0.0;
}

// True when node X's record comes from a boundary of object j.
bool ownPartner(const WearArgs& a, std::int32_t X, std::int32_t j) {
  const std::int32_t P = std::size_t(X) < a.partner.size() ? a.partner[std::size_t(X)] : 0;
  return P >= 1 && P >= objWord(a.M.OBJTBL, j, kObjFirstBdy) &&
         P <= objWord(a.M.OBJTBL, j, kObjLastBdy);
}

// The word of node X's wear result, 0 (read) or left (written) beyond the row length.
double resultWord(const WearArgs& a, int word, std::int32_t X) {
  return word <= a.W.ld() ? a.W(word, X) : 0.0;
}
void setResultWord(const WearArgs& a, int word, std::int32_t X, double v) {
  if (word <= a.W.ld()) a.W(word, X) = v;
}

// Wear rate and accumulated depth of node X by the pair's model at sliding speed v and
// pressure p; the user routine returns both, Archard and Usui add rate x dt to the depth.
void modelWear(const WearArgs& a, const WearPair& w, double H, std::int32_t X, double v, double p) {
  double rate = resultWord(a, wrs::rate, X), depth = resultWord(a, wrs::depth, X);
  if (w.m == 1) {
    rate = archardRate(w.c, p, v, H);
    depth += a.dt * rate;
  } else if (w.m == 2) {
    rate = usuiRate(w.c, p, v, a.offset + resultWord(a, wrs::temperature, X));
    depth += a.dt * rate;
  } else if (w.m < 0) {
    std::int32_t code = w.m;
    double T = temperature(a, X), Tpart = a.R(2, X), vs = v, pr = p, tau = a.R(4, X),
           area = a.R(1, X), dt = a.dt;
    USRWER(code, T, Tpart, vs, pr, tau, area, dt, rate, depth);
  } else {
    return;
  }
  setResultWord(a, wrs::rate, X, rate);
  setResultWord(a, wrs::depth, X, depth);
}

// The wear result of node X of the pair: the contact words, then the wear when the node
// slides against a boundary of the pair's partner and has not worn yet in this step.
void wearNode(const WearArgs& a, const WearPair& w, const std::vector<double>& H, std::int32_t X,
              std::vector<char>& worn) {
  const double Tp = a.R(2, X);
  if (Tp != 0.0) setResultWord(a, wrs::temperature, X, 0.5 * (temperature(a, X) + Tp));
  setResultWord(a, wrs::pressure, X, a.R(5, X));
  setResultWord(a, wrs::sliding, X, std::fabs(a.R(3, X)));
  if (a.R(3, X) == 0.0 || worn[std::size_t(X)] || !ownPartner(a, X, w.j)) return;
  worn[std::size_t(X)] = 1;
  modelWear(a, w, H.empty() ? 1.0 : H[std::size_t(X)], X, std::fabs(a.R(3, X)), a.R(5, X));
}

void wearPair(WearArgs& a, WearPair& w, const InterfaceRecord& rec, std::vector<char>& worn) {
  const bool holdsModel = a.M.pairWords >= ifw::wearTable;
  w.m = holdsModel ? rec.code(ifw::wearModel) : 0;
  const std::int32_t t = holdsModel ? rec.code(ifw::wearTable) : 0;
  coefficients(a, t, w.m == 1 ? 4 : (w.m == 2 ? 2 : 0), w.c);
  checkCoefficients(w);
  defaultHardness(a, w.i);
  const std::vector<double> H = w.m == 1 ? nodeHardness(a, w.i) : std::vector<double>();
  const ContactData& M = a.M;
  for (std::int32_t b = objWord(M.OBJTBL, w.i, kObjFirstBdy);
       b >= 1 && b <= objWord(M.OBJTBL, w.i, kObjLastBdy) && b <= M.NUMBDY; ++b) {
    if (M.bnd.firstNode(b) < 1) continue;
    for (std::int32_t p = 1; p <= M.bnd.nodeCount(b); ++p) {
      const std::int32_t X = M.node(b, p);
      if (X >= 1 && X <= M.NUMNP) wearNode(a, w, H, X, worn);
    }
  }
}

bool meshed(const ContactData& M, std::int32_t o) { return objWord(M.OBJTBL, o, kObjState) == 1; }

}  // namespace

void WEARCK(WearArgs& a) {
  const std::int64_t C = a.W.ld();
  const ContactData& M = a.M;
  if (C < 1 || a.W.extent() < C * std::int64_t(M.NUMNP)) return;
  for (std::int32_t X = 1; X <= M.NUMNP; ++X)
    for (int k = 1; k <= 4 && k <= C; ++k) a.W(k, X) = 0.0;
  std::vector<char> worn(std::size_t(std::max(M.NUMNP, 0)) + 1, 0);
  for (std::int32_t i = 1; i <= M.NUMOBJ; ++i) {
    if (!meshed(M, i)) continue;
    for (std::int32_t j = 1; j <= M.NUMOBJ; ++j) {
      const std::int32_t bi = objWord(M.OBJTBL, i, kObjFirstBdy);
      const std::int32_t bj = objWord(M.OBJTBL, j, kObjFirstBdy);
      if (!meshed(M, j) || bi < 1 || bj < 1 || bi > M.NUMBDY || bj > M.NUMBDY) continue;
      const InterfaceRecord rec = interfaceRecord(M.IFPAIR, M.pairWords, M.NUMBDY, bi, bj);
      if (rec(ifw::flag) != ifw::wearFlag) continue;
      WearPair w;
      w.i = i, w.j = j;
      wearPair(a, w, rec, worn);
    }
  }
}

namespace {
std::vector<double> wearRecord;  // WEARRC of the last call
}  // namespace

View<double> wearContactRecord() {
  return View<double>(wearRecord.data(), 5, static_cast<std::int64_t>(wearRecord.size()));
}

void WEARPP(StepArrays& A) { WEARPP(A.BNDRY); }

void WEARPP(View<double> BNDRY) {
  const std::int32_t numnp = std::max(RSCE.NUMNP(), 0);
  wearRecord.assign(std::size_t(5) * std::size_t(numnp), 0.0);
  WearArgs a;
  a.M = contactData(BNDRY);
  a.R = wearContactRecord();
  a.NODTMP = ritem(item::NODTMP);
  if (a.M.NUMBDY > 0) {
    WEARAR(a.M, a.R, GETP.IGEOTP);
    WearRecordInputs in;
    in.NODTMP = a.NODTMP;
    in.frcRow = rowLength(item::NODFRC) > 0 ? rowLength(item::NODFRC) : 2;
    a.partner = wearContactValues(a.M, in, a.R);
  }
  const std::int32_t C = rowLength(item::WEARRS);
  if (C <= 0) return;
  View<double> W = ritem(item::WEARRS);
  a.W = View<double>(W.data(), C, std::min<std::int64_t>(W.extent(), std::int64_t(C) * numnp));
  a.TABDAT = ritem(item::TABDAT);
  a.TABDIR = iitem(item::TABDIR);
  a.numel = RSCE.NUMEL();
  const std::int64_t hrow = rowLength0(item::HRDREC);
  View<double> HRD = ritem(item::HRDREC);
  a.hardness = View<double>(HRD.data(), std::max<std::int64_t>(hrow, 1),
                            hrow > 0 ? std::min<std::int64_t>(HRD.extent(), hrow * a.numel) : 0);
  View<std::int32_t> EC = iitem(item::ELMCON);
  a.ELMCON = View<std::int32_t>(EC.data(), 4, EC.extent());
  a.dt = SSTU.DTSTEP(1);
  a.offset = absoluteOffset();
  WEARCK(a);
}

}  // namespace kal
