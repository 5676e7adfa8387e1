// Interface coefficients of a boundary pair: the friction law (IFCOEF, CFMODL) read from the
// pair's interface record IFPAIR, with the pair window (IFCOFS) and the segment window
// (IFCOFN) overriding it in that order of priority; the heat-transfer coefficient of the
// record with the heat-transfer window of the contact segment (IFCOHT) overriding it.
#pragma once
#include <cstdint>

#include "fem2d/boundary/condition_windows.h"
#include "fem2d/common/view.h"

namespace kal {

// Words of an IFPAIR record (1-based).
namespace ifw {
inline constexpr int flag = 1;           // 0: no interface
inline constexpr int frictionType = 3;   // 1 shear factor, 2 Coulomb, 3 constant stress, 4 combined
inline constexpr int frictionValue = 4;  // constant friction value
inline constexpr int frictionTable = 5;
inline constexpr int frictionCode = 6;   // 0 constant, 1-8 model code, < 0 user routine
inline constexpr int heatValue = 7;      // constant heat-transfer coefficient
inline constexpr int heatTable = 8;      // its table (0: constant)
inline constexpr int heatCode = 9;       // < 0 user routine, 1 table over time, else pressure
inline constexpr int slidingSpeed = 12;  // reference sliding speed (x 0.001: a0)
inline constexpr int rotationCode = 14;
inline constexpr int rotationValue = 15;
inline constexpr int windowSwitch = 16;  // friction windows of the pair
inline constexpr int firstWindow = 23, lastWindow = 24;
inline constexpr int modelA = 25, modelB = 26, modelN3 = 27;
inline constexpr int second = 34;  // constant of the second coefficient (type 4)
inline constexpr int secondTable = 35, secondCode = 36, secondModelA = 37;
}  // namespace ifw

// The interface record of the ordered pair (b1, b2) in IFPAIR (row length NW, NUMBDY rows).
struct InterfaceRecord {
  const double* w = nullptr;  // word 1
  double operator()(int k) const { return w[k - 1]; }
  std::int32_t code(int k) const;  // rounded to the nearest integer, halves away from zero
};
InterfaceRecord interfaceRecord(View<double> IFPAIR, std::int64_t NW, std::int32_t NUMBDY,
                                std::int32_t b1, std::int32_t b2);

// Regularising sliding velocity a0 of the arctangent friction law of a pair: 0.001 x word 12
// of its interface record (0 gives 1e-4; at least 1e-5), replaced by the "UAINP.DAT"
// override when that exceeds 1e-20.
double regularisingVelocity(const InterfaceRecord& R);
// Its derivative when the reference sliding speed (word 12) changes by ds: 0 where a floor
// or the override of the run decides it.
double regularisingVelocityDerivative(const InterfaceRecord& R, double ds);

// The state of the contact point the laws read: contact pressure (absolute), the time the
// time tables read (TIMNOW, or the local time), the effective strain rate of the element, the
// mean interface temperature, the surface expansion ratio and the sliding speed (pair data).
struct ContactPointState {
  double pressure = 0.0, time = 0.0, strainRate = 0.0;
  double temperature = 0.0, expansion = 1.0, sliding = 0.0;
};

// The friction of a contact point as the friction terms take it.
struct FrictionCoefficients {
  std::int32_t flag = 0, type = 0;
  double value = 0.0, second = 0.0, rotation = 0.0;
};

// CFMODL: value of model code m over table t: tables over time (1), pressure (2), interface
// temperature (3), expansion (4); the laws a (1 - exp(-b p)) (6), a (1 + b rate) (7) and the
// velocity power law a v^b (8, which sets CNTW.IFPWFL and IFPWEX for the first coefficient).
// The parameters are the record's words 25.. (first coefficient) or 37.. (second); for the
// three-variable table (5) over (pressure, interface temperature, expansion) they are the
// point counts of its three axes (TBLIN3 in mode 1). Other codes leave the value.
void CFMODL(const InterfaceRecord& R, View<double> TABDAT, View<std::int32_t> TABDIR,
            std::int32_t t, std::int32_t m, double& value, const ContactPointState& S,
            bool secondCoefficient);

// The boundary-condition windows as the friction reads them (fem2d/boundary/condition_windows.h).
using FrictionWindows = BoundaryWindows;

// What a user friction routine (USRBCC, mechanical domain, quantity 2) receives about the
// contact point besides its two slave nodes: the nodal codes, the contact pair entry (word 1
// the contact type), the coordinates, the step displacements, the nodal user state variables
// with their row length, the temperature changes of the step, the temperatures, the element
// at the contact, the velocities, the current time and NDOF. Empty views go as null.
struct UserPointData {
  View<std::int32_t> NDCODE;
  const std::int32_t* pairEntry = nullptr;
  View<double> RZ, NODBCV, NODUSV, NODDTM, NODTMP, URZ;
  std::int32_t usvRow = 0, element = 0, NDOF = 2;
  double time = 0.0;
};

// The contact point of a pair: slave boundary b1, its slave nodes (one or two) with their
// coordinates, the partner boundary b2 with the nodes of its segment nearest the contact
// point (IFPNOD; 0 for a rigid partner), and the data handed to a user friction routine
// (none: null views and the current time).
struct ContactPoint {
  std::int32_t b1 = 0, count = 1, b2 = 0;
  std::int32_t nodes[2] = {0, 0};
  std::int32_t partner[2] = {0, 0};
  double xy[2][2] = {{0, 0}, {0, 0}};
  const UserPointData* user = nullptr;
};

// The friction value of user routine `routine` (USRBCC with the routine number, mechanical
// domain 1, quantity 2) at the contact point C; only the returned value is used.
double userFriction(const ContactPoint& C, std::int32_t routine);

// IFCOEF for friction followed by the window overrides IFCOFS (the pair's window around the
// contact point) and IFCOFN (the window of the slave segment): a record of flag 0 sets only
// the flag. A negative law code (or a window's user routine word) takes the value from the
// user friction routine of that number (userFriction).
void frictionCoefficients(const InterfaceRecord& R, View<double> TABDAT, View<std::int32_t> TABDIR,
                          const ContactPointState& S, const FrictionWindows& W,
                          const ContactPoint& C, FrictionCoefficients& out);

// Whether the friction of record R reads the pair data: only laws over the interface
// temperature, the expansion or the sliding speed do (a window may name any law).
bool needsPairData(const InterfaceRecord& R, const FrictionWindows& W);

// The heat-transfer coefficient of user routine `routine` (USRBC2, thermal domain 2,
// quantity 2) at the contact point C, preset with `preset`; only the returned value is used.
double userHeatTransfer(const ContactPoint& C, std::int32_t routine, double preset);

// The heat-transfer coefficient of a contact point (IFCOEF kind 2, then IFCOHT): the
// interface flag of the record and, when it is not 0, h from the constant (word 7) or the
// table of word 8 over time (code 1) or the absolute contact pressure (any other code); a
// negative code: the user routine of that number at the contact point C, preset with word 7.
// A pair window has no heat-transfer value. Then the heat-transfer window of the contact
// segment overrides h: a segment of thermal code 4 (BNDSEG) of an object with heat-transfer
// windows (OBJREC 76-77) takes window row OBJREC 76 + BNDWNT - 1 (heatTransferWindow); the
// window's user routine (word 2 > 0, preset with word 18) or its code word 17: 1 the value of
// word 18, 2 the table of word 18 over time, 3 and above over the contact pressure; other
// codes leave h.
struct HeatTransferCoefficient {
  std::int32_t flag = 0;
  double h = 0.0;
};
HeatTransferCoefficient IFCOHT(const InterfaceRecord& R, View<double> TABDAT,
                               View<std::int32_t> TABDIR, const ContactPointState& S,
                               const ContactPoint& C = ContactPoint{},
                               const BoundaryWindows& W = BoundaryWindows{});

// The heat-transfer window (BCWIN row) of the contact point C, 0 when none: first the
// partner's side (object owning b2, when it has heat-transfer windows: every boundary of it
// but rigid ones, for the segment with the partner node C.partner[0] at either end, or with
// both partner nodes for a two-node contact, and thermal code 4), otherwise the slave's side
// (the run of b1 only, the slave node or nodes alike). A row outside the window rows is none.
std::int32_t heatTransferWindow(const BoundaryWindows& W, const ContactPoint& C);

}  // namespace kal
