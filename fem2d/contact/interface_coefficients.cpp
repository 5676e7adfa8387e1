// Interface coefficients of a boundary pair: the friction law of the pair record.
#include "fem2d/contact/interface_coefficients.h"

#include <cmath>
#include <cstdlib>

#include "fem2d/boundary/user_boundary.h"
#include "fem2d/common/blocks.h"
#include "fem2d/common/contact_blocks.h"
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

// IFCOFN: the friction of the kind-7 window of the slave segment (mechanical segment code 9).
void segmentWindow(View<double> TABDAT, View<std::int32_t> TABDIR, const ContactPointState& S,
                   const FrictionWindows& W, const ContactPoint& C, FrictionCoefficients& out) {
  View<std::int32_t> BNDNOD = W.BNDNOD;
  if (W.count <= 0 || W.SEGCOD.extent() == 0 || W.BNDWNM.extent() == 0) return;
  std::int32_t k = 0;
  for (std::int32_t j = 1; j <= W.NUMOBJ; ++j)
    if (objWord(W.OBJTBL, j, kObjFirstBdy) <= C.b1 && C.b1 <= objWord(W.OBJTBL, j, kObjLastBdy))
      k = j;
  if (k == 0) return;
  auto bnd = [&](int w) { return truncWord(W.BNDRY(w + W.bndRow * (C.b1 - 1))); };
  const std::int32_t n = bnd(3), first = bnd(4);
  const std::int32_t base = first + (C.b1 - objWord(W.OBJTBL, k, kObjFirstBdy));
  std::int32_t at = 0;
  for (std::int32_t j = 1; j <= n - 1 && at == 0; ++j) {
    const std::int32_t a = BNDNOD(first + j - 1), b = BNDNOD(first + j);
    const std::int32_t pos = base + j - 1;
    if (C.count == 1) {
      if ((a == C.nodes[0] || b == C.nodes[0]) && W.SEGCOD(pos) == 9) at = pos;
    } else if ((a == C.nodes[0] && b == C.nodes[1]) || (a == C.nodes[1] && b == C.nodes[0])) {
      at = W.SEGCOD(pos) == 9 ? pos : -1;
    }
  }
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

HeatTransferCoefficient IFCOHT(const InterfaceRecord& R, View<double> TABDAT,
                               View<std::int32_t> TABDIR, const ContactPointState& S,
                               const ContactPoint& C) {
  HeatTransferCoefficient out;
  out.flag = R.code(ifw::flag);
  if (out.flag == 0) return out;
  const std::int32_t code = R.code(ifw::heatCode), t = R.code(ifw::heatTable);
  out.h = R(ifw::heatValue);
  if (code < 0) {
    out.h = userHeatTransfer(C, -code, out.h);
    return out;
  }
  if (t != 0) out.h = tableValue(TABDAT, TABDIR, t, code == 1 ? S.time : std::fabs(S.pressure));
  return out;
}

double regularisingVelocity(const InterfaceRecord& R) {
  double a0 = 0.001 * R(ifw::slidingSpeed);
  if (std::fabs(a0) <= 0.0) a0 = 1.0e-4;
  if (std::fabs(a0) <= 1.0e-5) a0 = 1.0e-5;
  if (CNTW.UAINPV > static_cast<double>(1e-20f)) a0 = CNTW.UAINPV;
  return a0;
}

bool needsPairData(const InterfaceRecord& R, const FrictionWindows& W) {
  auto reads = [](std::int32_t code) { return code == 3 || code == 4 || code == 5 || code == 8; };
  return W.count > 0 || reads(R.code(ifw::frictionCode)) || reads(R.code(ifw::secondCode));
}

}  // namespace kal
