// The 2.5D rolling module: a plate passing a roll gap, computed as a march of cross
// sections. The model is one section of the plate across the rolling direction; the rolls
// are rigid objects whose outlines are the roll profiles as the section cuts them. Each step
// of the deformation loop moves the section one slice towards the plane of the roll axes:
// the profiles are recut, the rolls close on the plate in its thickness direction over a
// time step that follows the circular roll surface, the out-of-plane strain rate (Z-rate) of
// the plate is iterated until the rolling-direction forces balance, and the section's
// rolling force and torque are listed and stored with the step.
//
// The step loop calls, only while IROL25 > 0 (except the set-up): ROL25S at the set-up; then
// ROL25P, ROL25D and ROL25N(0); ROL25T at every step head; ROL25Z after every converged
// direct-iteration solution; ROL25R after the state updates of an increment; ROL25I and
// ROL25N(1) at the step advance.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "fem2d/common/view.h"

namespace kal {

// Words of a roll's entry of ROLDAT (one entry per die-control record).
namespace rdw {
inline constexpr int kWords = 15;
inline constexpr int radius = 1;      // roll radius R at the first contact node
inline constexpr int omega = 2;       // angular speed
inline constexpr int friction = 3;    // rolling-direction friction factor
inline constexpr int centreX = 5;     // no value; listed as the first roll-centre value
inline constexpr int centre = 6;      // roll centre RY (thickness coordinate of the axis)
inline constexpr int angle = 12;      // contact angle theta0 of the first contact
inline constexpr int surface = 13;    // thickness coordinate Y0 of the plate at the first contact
inline constexpr int reduction = 14;  // reduction d: depth of the first contact into the plate
inline constexpr int distance = 15;   // first-contact distance L ahead of the roll-axis plane
}  // namespace rdw

// Words of a roll's entry of IGPSRL.
namespace rgw {
inline constexpr int kWords = 3;
inline constexpr int record = 1;     // its own die-control record (0: not a roll)
inline constexpr int segments = 2;   // number of profile segments in ROLSEG
inline constexpr int thickness = 3;  // thickness index IY (1 or 2)
}  // namespace rgw

// Words of PASDAT and of a section's row of GPSOUT.
namespace pdw {
inline constexpr int start = 1;        // start time of the pass
inline constexpr int passTime = 2;     // ZTIME = |theta0 / omega| of the control roll
inline constexpr int sectionTime = 3;  // ZTIME / NSEC
}  // namespace pdw
namespace gow {
inline constexpr int kWords = 7;
inline constexpr int force = 1;     // summed contact force of the deforming object's nodes
inline constexpr int friction = 2;  // its rolling-direction friction force
inline constexpr int length = 3;    // DZ25 of the section
inline constexpr int zrate = 4;     // the Z-rate
inline constexpr int velocity = 5;  // VZ
inline constexpr int distance = 6;  // ZC
inline constexpr int position = 7;  // rolling-direction position (end-of-pass evaluation)
}  // namespace gow

inline constexpr int kRollingUnit = 22;          // unit of the module's control files
inline constexpr int kMaxRollSegments = 1000;    // profile segments of one roll
inline constexpr int kMaxSectionSolutions = 50;  // solutions of one section (step loop)
inline constexpr int kHeaderTorque = 23;         // step-header words of an object's row:
inline constexpr int kHeaderPosition = 24;       //   incremental torque, -ZC,
inline constexpr int kHeaderForce = 101;         //   accumulated rolling force
inline constexpr int kHeaderTorqueSum = 102;     //   and accumulated torque
inline constexpr int kHeaderRowLength = 10;      // step-header values: row length NP
inline constexpr int kHeaderFixedLength = 13;    //   and fixed length NF of the layout
// Unit and file of the end-of-pass positions, and of the debug profile coordinates.
inline constexpr int kPassUnit = 20;
inline constexpr const char* kPassFile = "KAL_25DPASS.OUT";
inline constexpr int kDebugUnit = 71;
inline constexpr const char* kDebugFile = "KAL_25DBUG.OUT";

// ROLMOD: the words and tables of the module, one set per run (tests reset it with
// ROLMOD = {}). The generalized-plane-strain factor GPSFM is RVPW.ZFACT and the section
// sums GPSFZ, GPSAZ are RVPW.GPSFZ, RVPW.GPSAZ (fem2d/element/blocks.h), where the element
// routines use and fill them.
struct RollingModule {
  std::int32_t NSEC = 20;         // sections of the pass
  std::int32_t ISEC = 0;          // current section (raised at every step head)
  std::int32_t NROLL = 0;         // roll entries
  std::int32_t ICROLL = 0;        // die-control record of the control roll (0: none)
  std::int32_t IRGTYP = 1;        // 1: profiles recut from the roll shape, else shifted
  std::int32_t JRGTYP = 1;        // 2: torque-controlled roll (no Z-rate iteration)
  std::int32_t MSLICE = 1;        // 1: all rolls synchronised on the control roll
  std::int32_t INOD25 = 1;        // 1: two edge nodes held until every roll grips
  std::int32_t IDBG25 = 0;        // 1: debug output
  Words<std::int32_t, 3> NFIX25;  // the two held nodes (word 1 < 0: never), their direction
  double TOL25 = 1.0e-4;          // iteration tolerance (read and listed only)
  double DZ25 = 0.0;              // length of the current slice in the rolling direction
  double GPSFZ0 = 0.0;            // out-of-plane force of the previous section
  double GPSFF0 = 0.0;            // its rolling-direction friction force
  std::int32_t NBNODE = 0;        // boundary nodes of the workpiece
  double endTime = 0.0;           // end time of the pass
  // Running values of the section information.
  double VZ = 0.0, work = 0.0, DFINT = 0.0;
  // Tables, made by the set-up for the die-control records 1..nrec.
  std::int32_t nrec = 0;
  std::vector<double> ROLSEG;        // per record kMaxRollSegments x (x1, y1, x2, y2)
  std::vector<double> ROLDAT;        // per record rdw::kWords
  std::vector<std::int32_t> IGPSRL;  // per record rgw::kWords
  Words<double, 7> PASDAT;
  std::vector<double> GPSOUT;  // per section gow::kWords
  // History of the Z-rate iteration of the current step, by solution count: the Z-rate
  // before the update, the residual and the secant slope.
  std::vector<std::array<double, 3>> history;

  bool tables() const { return nrec > 0; }
  double& roldat(int w, std::int32_t k);
  std::int32_t& igpsrl(int w, std::int32_t k);
  double& rolseg(int w, int s, std::int32_t k);  // word w (1..4) of segment s of record k
  double& gpsout(int w, std::int32_t section);   // grows the history to the section
  void makeTables(std::int32_t numbdy);          // zeroed tables, PASDAT(1) = TIMNOW
};
inline RollingModule ROLMOD;

// The pass as the control roll sees it (ROLDAT words 12, 13, 1, 14 and 2 of ICROLL, the
// pass and section times of PASDAT): the contact angle at the end of section i, the
// thickness coordinate of the roll surface at a contact angle, the length of plate between
// the ends of sections i - 1 and i, the distance of the end of section i from the roll-axis
// plane (ZC), and the time span of section i (the roll closing at d / ZTIME along the
// circle).
struct PassGeometry {
  double theta0 = 0.0, Y0 = 0.0, R = 0.0, d = 0.0, omega = 0.0;
  double ztime = 0.0, dts = 0.0;
  double angle(double i) const;
  double surface(double theta) const;
  double slice(double i) const;
  double axisDistance(double i) const;
  double span(double i) const;
};
PassGeometry controlPass();

// The die-control record of object i when it is an active rigid object with a record of the
// module's tables (0 otherwise), and the angular speed of record k: ROLDAT word 2 when set,
// else the die's own (BNDRY word 32).
std::int32_t rigidRecord(View<std::int32_t> OBJTBL, std::int32_t i);
double rollSpeed(View<double> BNDRY, std::int32_t k);

// Rolling set-up at the step-loop set-up: mode word IROL25 (run-control integer word 87) and
// section count (word 88 when positive), the roll entries of the rigid objects, the
// module's tables and its six control files. NSTPRN receives NSEC when the mode is on.
// error (out) is 1 when the stored mode word is not 0 and an active object of a type above
// 1 exists (the caller stops the run). A roll without speed becomes torque-controlled; with
// it the direct iteration gives way to Newton-Raphson.
void ROL25S(std::int32_t& NSTPRN, std::int32_t& error);

// Widens the object rows of the step header HWORK to the 102 values the step summary writes,
// within the room HWORK holds: the rows move apart, the new values are 0, header values 10
// and 13 and the layout words of HEAD name the new layout. False (nothing changed) when the
// room is too small; true also when the rows are wide enough already.
bool widenHeaderRows(View<double> HWORK);

// Rewrites the outlines of dies that the database holds as point lists (real dynamic arrays
// of kind 3, sub-kind 2) as line entities.
void ROL25P();
// target(1..n) := source(1..n).
void ROL25C(const double* source, double* target, std::int32_t n);
// The roll profiles into ROLSEG, the workpiece prepared, the first contact of every roll,
// the control roll (ICROLL, 0 when no roll touches the plate), the pass and section times,
// the speeds of the rolls and the summary of the pass.
void ROL25D();

// Recuts the roll profiles for the next section and gives the rolls their closing speed;
// finished 0 at the set-up, 1 after a converged step.
void ROL25N(std::int32_t finished);
// Step head: the next section, its time step and the held edge nodes.
void ROL25T();

// The Z-rate iteration after a converged direct-iteration solution: converged (out, set to
// 0 by the caller) 1 when no further solution is needed; count the solutions of the step.
void ROL25Z(std::int32_t& converged, std::int32_t count);
// Section information at the step advance: held nodes released, the running force balance,
// the section history and, at the end of the pass, the evaluation of the positions.
void ROL25I();
// Step summary after the state updates: rolling force and torque of every rigid object into
// the step header's object rows (OBJHDR), the roll centres back into the die records and the
// remaining section count into run-control word 88.
void ROL25R(View<double> OBJHDR);

}  // namespace kal
