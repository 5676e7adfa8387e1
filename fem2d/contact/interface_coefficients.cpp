// Interface coefficients of a boundary pair: the friction law of the pair record.
#include "fem2d/contact/interface_coefficients.h"

#include <cmath>
#include <cstdlib>

#include "fem2d/boundary/user_boundary.h"
#include "fem2d/common/blocks.h"
#include "fem2d/common/contact_blocks.h"
#include "fem2d/common/die_words.h"
#include "fem2d/common/object_record.h"
#include "fem2d/common/object_table.h"
#include "fem2d/common/run_stop.h"
#include "fem2d/common/stored_words.h"
#include "fem2d/common/table_helpers.h"
#include "fem2d/element/plastic_stiffness.h"
#include "user_routine/user_hooks.h"

namespace kal {

namespace {
// The single-precision square root of 3 that scales a constant shear stress (type 3).
constexpr double kSqrt3f_ = static_cast<double>(1.7320508f);

double tableValue(View<double> TABDAT, View<std::int32_t> TABDIR, std::int32_t t, double x,
                  double value) {
  if (t <= 0) return value;  // no table to read: the value stays
  return kal::tableValue(TABDAT, TABDIR, t, x);
}
}  // namespace

namespace {
// The contact point as the user routines receive it: arguments 2..13 (the slave nodes, the
// nodal codes, the pair entry, the coordinates, the boundary values, the nodal user state
// with its row length, the temperature changes, the temperatures, the element, the
// velocities), the time (14) and NDOF (18), pointing into this object.
struct ContactPointArgs {
  std::int32_t n1 = 0, n2 = 0, row = 0, element = 0, ndof = 2;
  double time = 0.0;
  UserBoundaryPoint p;
  explicit ContactPointArgs(const ContactPoint& C) {
    UserPointData none;
    none.time = ADS2.TIMNOW;
    const UserPointData& U = C.user != nullptr ? *C.user : none;
    auto ptr = [](auto view) -> void* { return view.empty() ? nullptr : view.data(); };
    n1 = C.nodes[0], n2 = C.count == 2 ? C.nodes[1] : C.nodes[0];
    row = U.usvRow, element = U.element, ndof = U.NDOF, time = U.time;
    void* const values[12] = {
        &n1,           &n2,           ptr(U.NDCODE), const_cast<std::int32_t*>(U.pairEntry),
        ptr(U.RZ),     ptr(U.NODBCV), ptr(U.NODUSV), &row,
        ptr(U.NODDTM), ptr(U.NODTMP), &element,      ptr(U.URZ)};
    for (int k = 0; k < 12; ++k) p.values[k] = values[k];
    p.time = &time;
    p.extra = &ndof;
  }
  ContactPointArgs(const ContactPointArgs&) = delete;
  ContactPointArgs& operator=(const ContactPointArgs&) = delete;
};
}  // namespace

double userFriction(const ContactPoint& C, std::int32_t routine) {
  ContactPointArgs A(C);
  return userBoundaryValue(A.p, routine, userbc::mechanical, userbc::friction);
}

double userHeatTransfer(const ContactPoint& C, std::int32_t routine, double preset) {
  ContactPointArgs A(C);
  void* const* v = A.p.values;
  std::int32_t num = routine, domain = userbc::thermal, quantity = userbc::convection;
  double value = preset;
  double xy[4] = {C.xy[0][0], C.xy[0][1], C.xy[1][0], C.xy[1][1]};
  USRBC2(value, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11], A.p.time,
         num, domain, quantity, A.p.extra, xy);
  return value;
}

std::int32_t InterfaceRecord::code(int k) const { return nearestWord((*this)(k)); }

InterfaceRecord interfaceRecord(View<double> IFPAIR, std::int64_t NW, std::int32_t NUMBDY,
                                std::int32_t b1, std::int32_t b2) {
  return InterfaceRecord{IFPAIR.at(1 + NW * (b1 - 1) + NW * NUMBDY * (b2 - 1))};
}

namespace {
// The parameters of a law: a and b (codes 6 to 8) or the three axis point counts of the
// three-variable table (code 5).
struct ModelParameters {
  double a = 0.0, b = 0.0, c = 0.0;
};

// The model evaluator (CFMODL from the record, CFMODW from a window).
void modelValue(const ModelParameters& q, View<double> TABDAT, View<std::int32_t> TABDIR,
                std::int32_t t, std::int32_t m, double& value, const ContactPointState& S,
                bool first) {
  const double a = q.a, b = q.b;
  switch (m) {
    case 1: value = tableValue(TABDAT, TABDIR, t, S.time, value); return;
    case 2: value = tableValue(TABDAT, TABDIR, t, std::fabs(S.pressure), value); return;
    case 3: value = tableValue(TABDAT, TABDIR, t, S.temperature, value); return;
    case 4: value = tableValue(TABDAT, TABDIR, t, S.expansion, value); return;
    case 5:
      if (t > 0)
        value = tableValue3(TABDAT, TABDIR, t, std::fabs(S.pressure), S.temperature, S.expansion,
                            nearestWord(q.a), nearestWord(q.b), nearestWord(q.c));
      return;
    case 8: {
      double v = std::fabs(S.sliding);
      if (v < 1e-8 && b < 0.0) v = 1e-8;
      value = a * std::pow(v, b);
      if (first) {
        CNTW.IFPWFL = 1.0;
        CNTW.IFPWEX = b;
      }
      return;
    }
    case 6: value = a * (1.0 - std::exp(-b * std::fabs(S.pressure))); return;
    case 7: value = a * (1.0 + b * S.strainRate); return;
    default: return;
  }
}
}  // namespace

void CFMODL(const InterfaceRecord& R, View<double> TABDAT, View<std::int32_t> TABDIR,
            std::int32_t t, std::int32_t m, double& value, const ContactPointState& S,
            bool secondCoefficient) {
  const int pa = secondCoefficient ? ifw::secondModelA : ifw::modelA;
  modelValue({R(pa), R(pa + 1), R(pa + 2)}, TABDAT, TABDIR, t, m, value, S, !secondCoefficient);
}

namespace {

constexpr double kSqrt3f = static_cast<double>(1.7320508f);

// The three law parameters of window w from word k on (CFMODW).
ModelParameters windowParameters(const FrictionWindows& W, std::int32_t w, int k) {
  return {W.word(w, k), W.word(w, k + 1), W.word(w, k + 2)};
}

// IFCOFS: the friction of the pair's window around the contact point.
void pairWindow(const InterfaceRecord& R, View<double> TABDAT, View<std::int32_t> TABDIR,
                const ContactPointState& S, const FrictionWindows& W, const ContactPoint& C,
                FrictionCoefficients& out) {
  if (R.code(ifw::windowSwitch) == 0 || W.count <= 0) return;
  double P[2] = {0.0, 0.0};
  for (int k = 0; k < C.count; ++k) P[0] += C.xy[k][0] / C.count, P[1] += C.xy[k][1] / C.count;
  const std::int32_t w = BCWFND(P, W, R.code(ifw::firstWindow), R.code(ifw::lastWindow), 1);
  if (w == 0) return;
  auto code = [&](int k) { return nearestWord(W.word(w, k)); };
  out.type = code(7);
  if (code(10) < 0) {
    out.value = userFriction(C, -code(10));
    return;
  }
  if (code(10) == 0) {
    out.value = W.word(w, 8) * (out.type == 3 ? kSqrt3f : 1.0);
    return;
  }
  modelValue(windowParameters(W, w, 11), TABDAT, TABDIR, code(9), code(10), out.value, S, true);
  if (out.type != 4) return;
  if (code(15) < 0)
    out.second = userFriction(C, -code(15));
  else if (code(15) == 0)
    out.second = W.word(w, 14);
  else
    modelValue(windowParameters(W, w, 16), TABDAT, TABDIR, code(14), code(15), out.second, S,
               false);
}

// The object that owns boundary b: the last one whose boundary range holds it; 0 when none.
std::int32_t lastOwner(const BoundaryWindows& W, std::int32_t b) {
  std::int32_t k = 0;
  for (std::int32_t j = 1; j <= W.NUMOBJ; ++j)
    if (objWord(W.OBJTBL, j, kObjFirstBdy) <= b && b <= objWord(W.OBJTBL, j, kObjLastBdy)) k = j;
  return k;
}

// The code position (in the segment codes and window indices) of the segment of boundary b,
// owned by object k, at the contact nodes: for one node the first segment with the node at
// either end and code `wanted`; for two nodes the first segment of the two in either order,
// which must carry the code. 0 when there is none.
std::int32_t codedSegment(const BoundaryWindows& W, View<std::int32_t> codes, std::int32_t wanted,
                          std::int32_t k, std::int32_t b, const std::int32_t nodes[2],
                          std::int32_t count) {
  auto bnd = [&](int w) { return truncWord(W.BNDRY(w + W.bndRow * (b - 1))); };
  const std::int32_t n = bnd(dw::nodeCount), first = bnd(dw::firstNode);
  const std::int32_t base = first + (b - objWord(W.OBJTBL, k, kObjFirstBdy));
  for (std::int32_t j = 1; j <= n - 1; ++j) {
    const std::int32_t a = W.BNDNOD(first + j - 1), c = W.BNDNOD(first + j);
    const std::int32_t pos = base + j - 1;
    if (count == 1) {
      if ((a == nodes[0] || c == nodes[0]) && codes(pos) == wanted) return pos;
    } else if ((a == nodes[0] && c == nodes[1]) || (a == nodes[1] && c == nodes[0])) {
      return codes(pos) == wanted ? pos : 0;
    }
  }
  return 0;
}

// IFCOFN: the friction of the kind-7 window of the slave segment (mechanical segment code 9).
void segmentWindow(View<double> TABDAT, View<std::int32_t> TABDIR, const ContactPointState& S,
                   const FrictionWindows& W, const ContactPoint& C, FrictionCoefficients& out) {
  if (W.count <= 0 || W.SEGCOD.extent() == 0 || W.BNDWNM.extent() == 0) return;
  const std::int32_t k = lastOwner(W, C.b1);
  if (k == 0) return;
  const std::int32_t at = codedSegment(W, W.SEGCOD, 9, k, C.b1, C.nodes, C.count);
  if (at <= 0 || W.BNDWNM(at) == 0) return;
  const std::int32_t w =
      W.BNDWNM(at) + truncWord(W.OBJREC(orec::firstFrictionWindow + W.objRow * (k - 1))) - 1;
  if (w < 1 || w > W.count) return;
  auto code = [&](int c) { return nearestWord(W.word(w, c)); };
  if (code(2) != 0) {
    out.value = userFriction(C, std::abs(code(2)));
    out.type = code(14);
    return;
  }
  if (code(1) != 7) return;
  out.type = code(14);
  if (code(9) == 0)
    out.value = W.word(w, 10) * (out.type == 3 ? kSqrt3f : 1.0);
  else if (code(9) > 0)
    modelValue(windowParameters(W, w, 11), TABDAT, TABDIR, code(10), code(9), out.value, S, true);
}

}  // namespace

void frictionCoefficients(const InterfaceRecord& R, View<double> TABDAT, View<std::int32_t> TABDIR,
                          const ContactPointState& S, const FrictionWindows& W,
                          const ContactPoint& C, FrictionCoefficients& out) {
  out.flag = R.code(ifw::flag);
  if (out.flag == 0) return;
  // Rotation speed of the pair.
  out.rotation = 0.0;
  const std::int32_t rc = R.code(ifw::rotationCode);
  if (rc == 0) out.rotation = R(ifw::rotationValue);
  if (rc == 1) out.rotation = tableValue(TABDAT, TABDIR, R.code(ifw::rotationValue), S.time, 0.0);
  // The record's law.
  const std::int32_t code = R.code(ifw::frictionCode), table = R.code(ifw::frictionTable);
  out.type = R.code(ifw::frictionType);
  if (code < 0) {
    out.value = userFriction(C, -code);
  } else if (code == 0 && table == 0) {
    out.value = R(ifw::frictionValue);
    if (out.type == 3) out.value *= kSqrt3f_;
  } else if (code > 0) {
    CFMODL(R, TABDAT, TABDIR, table, code, out.value, S, false);
  }
  if (code >= 0 && out.type == 4) {
    const std::int32_t c2 = R.code(ifw::secondCode), t2 = R.code(ifw::secondTable);
    if (c2 < 0)
      out.second = userFriction(C, -c2);
    else if (c2 == 0 && t2 == 0)
      out.second = R(ifw::second);
    else if (c2 > 0)
      CFMODL(R, TABDAT, TABDIR, t2, c2, out.second, S, true);
  }
  // Pair windows, then the windows of the slave segment.
  pairWindow(R, TABDAT, TABDIR, S, W, C, out);
  segmentWindow(TABDAT, TABDIR, S, W, C, out);
}

std::int32_t heatTransferWindow(const BoundaryWindows& W, const ContactPoint& C) {
  if (W.count <= 0 || W.BNDSEG.extent() == 0 || W.BNDWNT.extent() == 0) return 0;
  // Whether object k has heat-transfer windows (words 76 and 77 equal and below 1: none).
  auto windows = [&](std::int32_t k) {
    if (k == 0 || W.objRow < orec::lastHeatWindow) return false;
    const std::int32_t first = nearestWord(W.OBJREC(orec::firstHeatWindow + W.objRow * (k - 1)));
    const std::int32_t last = nearestWord(W.OBJREC(orec::lastHeatWindow + W.objRow * (k - 1)));
    return !(last < 1 && first == last);
  };
  // The window row of the segment at code position pos of object k (0 outside the rows).
  auto row = [&](std::int32_t k, std::int32_t pos) {
    const std::int32_t w =
        nearestWord(W.OBJREC(orec::firstHeatWindow + W.objRow * (k - 1))) + W.BNDWNT(pos) - 1;
    return w >= 1 && w <= W.count ? w : 0;
  };
  constexpr std::int32_t kWindowCode = 4;
  // The partner's side first: any of its boundaries with a node run.
  const std::int32_t kp = lastOwner(W, C.b2);
  if (windows(kp) && C.partner[0] > 0) {
    for (std::int32_t b = objWord(W.OBJTBL, kp, kObjFirstBdy);
         b <= objWord(W.OBJTBL, kp, kObjLastBdy); ++b) {
      if (b < 1 || nearestWord(W.BNDRY(dw::kind + W.bndRow * (b - 1))) == 1) continue;
      const std::int32_t pos = codedSegment(W, W.BNDSEG, kWindowCode, kp, b, C.partner, C.count);
      if (pos > 0) return row(kp, pos);
    }
  }
  // Then the slave's own run.
  const std::int32_t ks = lastOwner(W, C.b1);
  if (!windows(ks)) return 0;
  const std::int32_t pos = codedSegment(W, W.BNDSEG, kWindowCode, ks, C.b1, C.nodes, C.count);
  return pos > 0 ? row(ks, pos) : 0;
}

HeatTransferCoefficient IFCOHT(const InterfaceRecord& R, View<double> TABDAT,
                               View<std::int32_t> TABDIR, const ContactPointState& S,
                               const ContactPoint& C, const BoundaryWindows& W) {
  HeatTransferCoefficient out;
  out.flag = R.code(ifw::flag);
  if (out.flag == 0) return out;
  // The pair record.
  const std::int32_t code = R.code(ifw::heatCode), t = R.code(ifw::heatTable);
  out.h = R(ifw::heatValue);
  if (code < 0)
    out.h = userHeatTransfer(C, -code, out.h);
  else if (t != 0)
    out.h = tableValue(TABDAT, TABDIR, t, code == 1 ? S.time : std::fabs(S.pressure));
  // The window of the contact segment.
  const std::int32_t w = heatTransferWindow(W, C);
  if (w == 0) return out;
  const std::int32_t user = nearestWord(W.word(w, 2)), wcode = nearestWord(W.word(w, 17));
  const double value = W.word(w, 18);
  if (user > 0)
    out.h = userHeatTransfer(C, user, value);
  else if (wcode == 1)
    out.h = value;
  else if (wcode >= 2)
    out.h = tableValue(TABDAT, TABDIR, nearestWord(value),
                       wcode == 2 ? S.time : std::fabs(S.pressure), out.h);
  return out;
}

double regularisingVelocity(const InterfaceRecord& R) {
  double a0 = 0.001 * R(ifw::slidingSpeed);
  if (std::fabs(a0) <= 0.0) a0 = 1.0e-4;
  if (std::fabs(a0) <= 1.0e-5) a0 = 1.0e-5;
  if (CNTW.UAINPV > static_cast<double>(1e-20f)) a0 = CNTW.UAINPV;
  return a0;
}

double regularisingVelocityDerivative(const InterfaceRecord& R, double ds) {
  const double a0 = 0.001 * R(ifw::slidingSpeed);
  if (std::fabs(a0) <= 1.0e-5 || CNTW.UAINPV > static_cast<double>(1e-20f)) return 0.0;
  return 0.001 * ds;
}

bool needsPairData(const InterfaceRecord& R, const FrictionWindows& W) {
  auto reads = [](std::int32_t code) { return code == 3 || code == 4 || code == 5 || code == 8; };
  return W.count > 0 || reads(R.code(ifw::frictionCode)) || reads(R.code(ifw::secondCode));
}

}  // namespace kal
