// Interface coefficients of a boundary pair: the friction law of the pair record.
#include "fem2d/contact/interface_coefficients.h"

#include <cmath>

#include "fem2d/common/run_stop.h"
#include "fem2d/element/plastic_stiffness.h"

namespace kal {

namespace {
// The single-precision square root of 3 that scales a constant shear stress (type 3).
constexpr double kSqrt3f = static_cast<double>(1.7320508f);

double tableValue(View<double> TABDAT, View<std::int32_t> TABDIR, std::int32_t t, double x,
                  double value) {
  if (t <= 0) return value;  // no table to read: the value stays
  TBLVAL(TABDAT, TABDIR, t, value, x);
  return value;
}
}  // namespace

std::int32_t InterfaceRecord::code(int k) const {
  return static_cast<std::int32_t>(std::lround((*this)(k)));
}

InterfaceRecord interfaceRecord(View<double> IFPAIR, std::int64_t NW, std::int32_t NUMBDY,
                                std::int32_t b1, std::int32_t b2) {
  return InterfaceRecord{IFPAIR.at(1 + NW * (b1 - 1) + NW * NUMBDY * (b2 - 1))};
}

void CFMODL(const InterfaceRecord& R, View<double> TABDAT, View<std::int32_t> TABDIR,
            std::int32_t t, std::int32_t m, double& value, const ContactPointState& S,
            bool secondCoefficient) {
  const int pa = secondCoefficient ? ifw::secondModelA : ifw::modelA;
  const double a = R(pa), b = R(pa + 1);
  switch (m) {
    case 1: value = tableValue(TABDAT, TABDIR, t, S.time, value); return;
    case 2: value = tableValue(TABDAT, TABDIR, t, std::fabs(S.pressure), value); return;
    case 3:
    case 4:
    case 5:
    case 8:
      stopNotAvailable(
          "Friction laws over the interface temperature, the surface expansion or the sliding "
          "speed");
    case 6: value = a * (1.0 - std::exp(-b * std::fabs(S.pressure))); return;
    case 7: value = a * (1.0 + b * S.strainRate); return;
    default: return;
  }
}

void frictionCoefficients(const InterfaceRecord& R, View<double> TABDAT, View<std::int32_t> TABDIR,
                          const ContactPointState& S, FrictionCoefficients& out) {
  out.flag = R.code(ifw::flag);
  if (out.flag == 0) return;
  // Rotation speed of the pair.
  out.rotation = 0.0;
  const std::int32_t rc = R.code(ifw::rotationCode);
  if (rc == 0) out.rotation = R(ifw::rotationValue);
  if (rc == 1) out.rotation = tableValue(TABDAT, TABDIR, R.code(ifw::rotationValue), S.time, 0.0);
  // The record's law.
  const std::int32_t code = R.code(ifw::frictionCode), table = R.code(ifw::frictionTable);
  if (code < 0) stopNotAvailable("User friction routines");
  out.type = R.code(ifw::frictionType);
  if (code == 0 && table == 0) {
    out.value = R(ifw::frictionValue);
    if (out.type == 3) out.value *= kSqrt3f;
  } else if (code > 0) {
    CFMODL(R, TABDAT, TABDIR, table, code, out.value, S, false);
  }
  if (out.type == 4) {
    const std::int32_t c2 = R.code(ifw::secondCode), t2 = R.code(ifw::secondTable);
    if (c2 < 0) stopNotAvailable("User friction routines");
    if (c2 == 0 && t2 == 0)
      out.second = R(ifw::second);
    else if (c2 > 0)
      CFMODL(R, TABDAT, TABDIR, t2, c2, out.second, S, true);
  }
  // Pair windows, then the windows of the slave segment.
  if (R.code(ifw::windowSwitch) != 0) stopNotAvailable("The boundary-condition windows");
}

}  // namespace kal
