// Spring-loaded dies (movement type 5): rigid dies on a spring along their direction (words
// 11, 12), standing still or riding on a carrier die (word 48). The spring data of a run,
// the set-up, the per-pass update, the compression update after a step, the velocity copy
// after the solution and the small frame and distance routines.
#pragma once
#include <cstdint>

#include "fem2d/common/view.h"

namespace kal {

inline constexpr int kMaxSpringRows = 99;  // die-control rows of a run with spring dies

// Spring states (SPRSTS word 3).
namespace spr {
inline constexpr std::int32_t blocked = -2;  // at its maximum, back at its origin, or blocked
inline constexpr std::int32_t free = -1;     // spring not loaded
inline constexpr std::int32_t none = 0;      // not a spring die
inline constexpr std::int32_t loaded = 1;    // 2, 3, 4: loaded with damping level 1, 2, 3
}  // namespace spr

// SPRDAT: the spring data of a run (rebuilt by SPRCHK at every start of the step loop).
//   SPRFRC(5, d): 1 stiffness of the current compression, 2 largest spring force, 3 current
//                 spring force, 4 compression before the last end-of-step update, 5 force at
//                 the last direction check;
//   SPRGAP(d, j): contact allowance of the die pair; SPRSTS(5, d): 1 touch flag, 2 locking
//                 flag, 3 state, 4 state at the last direction check, 5 event count;
//   SPRCON(d): -J when die d rests on die J; SPRORG(2, d): origin of a die without carrier;
//   SPRMOV(d): 1 when the carrier moved along the axis at set-up (no damping);
//   SPRTEV, SPRLIM, SPRHIT: time, partner and applied contact of each die's next event;
//   DMPLVL damping flag, SPRPEN tie penalty, SPRDTO the step at the last direction check,
//   SPRCHG count of direction checks that reversed a spring; FCONT(2, d) the contact force
//   in the spring frame kept by the direction check; INCNO the increment number of the step
//   (0 at a new step, +1 at every pass of the step loop's restart point).
struct SpringData {
  double SPRFRC_[5 * kMaxSpringRows] = {};
  double SPRGAP_[kMaxSpringRows * kMaxSpringRows] = {};
  std::int32_t SPRSTS_[5 * kMaxSpringRows] = {};
  std::int32_t SPRCON_[kMaxSpringRows] = {};
  double SPRORG_[2 * kMaxSpringRows] = {};
  std::int32_t SPRMOV_[kMaxSpringRows] = {};
  double SPRTEV_[kMaxSpringRows] = {};
  std::int32_t SPRLIM_[kMaxSpringRows] = {};
  std::int32_t SPRHIT_[kMaxSpringRows] = {};
  double FCONT_[2 * kMaxSpringRows] = {};
  std::int32_t DMPLVL = 0;
  double SPRPEN = 1000000000.0;
  double SPRDTO = 0.0;
  std::int32_t SPRCHG = 0;
  std::int32_t INCNO = 0;
  std::int32_t INCSTP = 0;  // the step number INCNO counts the passes of

  double& SPRFRC(int i, int d) { return SPRFRC_[5 * (d - 1) + i - 1]; }
  double& SPRGAP(int d, int j) { return SPRGAP_[kMaxSpringRows * (j - 1) + d - 1]; }
  std::int32_t& SPRSTS(int i, int d) { return SPRSTS_[5 * (d - 1) + i - 1]; }
  std::int32_t& state(int d) { return SPRSTS(3, d); }
  std::int32_t& SPRCON(int d) { return SPRCON_[d - 1]; }
  double& SPRORG(int i, int d) { return SPRORG_[2 * (d - 1) + i - 1]; }
  std::int32_t& SPRMOV(int d) { return SPRMOV_[d - 1]; }
  double& SPRTEV(int d) { return SPRTEV_[d - 1]; }
  std::int32_t& SPRLIM(int d) { return SPRLIM_[d - 1]; }
  std::int32_t& SPRHIT(int d) { return SPRHIT_[d - 1]; }
  double& FCONT(int i, int d) { return FCONT_[2 * (d - 1) + i - 1]; }
};
inline SpringData SPRDAT;

// Spring frame about C with the axis (c, s): mode 1 B := (lateral, axial) of A - C, any
// larger mode back (B := the point of frame components A). N points of two values each.
void ROTPTS(const double* A, double* B, const double* C, const double* axis, std::int32_t N,
            std::int32_t mode);
// Axis snapping: a component below 1e-7 beside a non-zero one is set to 0 and the axis
// scaled to unit length; otherwise out = axis.
void SPRAXS(const double* axis, double* out);
// Smallest signed distance (switch 0: the nearest-entity search NRENTS) or contact time
// along dir (switch not 0) from the tested points of die D's outline (nd entities at entD)
// to die J's outline (nj at entJ); starts at 1000000.0.
double SPRDST(const double* entD, const double* entJ, const double* dir, std::int32_t nd,
              std::int32_t nj, std::int32_t sw);

// The arrays of the set-up and the per-pass update.
struct SpringArrays {
  View<double> BNDRY;   // die-control records
  View<double> BDYPAR;  // boundary-pair table (40 words a pair)
  View<double> CRVENT;  // curve entities
  View<double> URZDIE;  // die section of URZ (NDOF + 1 values a row)
  View<double> OBJHDR;  // per-object load and velocity rows of the step header
  View<double> TABDAT;
  View<std::int32_t> OBJTBL, NODCOD, BDYNOD, TABDIR;
  std::int32_t NUMBDY = 0;
  std::int32_t NDOF = 2;
};

// Counts a pass of the step loop's restart point for the increment number INCNO (back to 0
// at a new step number).
void springPass(std::int32_t stepNo);

// Set-up of the spring data from the records; once per start of the step loop. More than
// 99 rows with a spring die end the program (three lines, plain stop).
void SPRCHK(const SpringArrays& a);
// Spring stiffness K of die d at its current compression (linear or table law) into
// SPRFRC(1, d), and the largest force into SPRFRC(2, d).
void springStiffness(View<double> BNDRY, std::int32_t d, View<double> TABDAT,
                     View<std::int32_t> TABDIR);
// Axial compression of die d: the axial frame component of its displacement about its
// origin (the carrier's displacement, or SPRORG); lateral (out) the lateral component.
double springCompression(View<double> BNDRY, std::int32_t d, double* lateral = nullptr);
// Resting-partner check over the spring dies; message 900 and a run stop on a die locked at
// its maximum displacement. stopText: the first text of message 900.
void restingPartners(View<double> BNDRY, const char* stopText, bool limitMessage);
// End-of-step compression update.
void SPRDSP(View<double> BNDRY);
// Copies the solved velocities of the spring dies into their words 21, 22.
void SPRVEL(View<double> BNDRY, View<double> URZDIE);

// Separation after the step: a die resting on J whose tie pulls it away by more than 1e-4
// (axial velocity difference times the tie penalty) leaves J, at most twice per die.
void SPRSEP(View<double> BNDRY, View<std::int32_t> OBJTBL, View<double> URZDIE);
// Restores the state of the last direction check of every spring die without an event
// partner (before a zero-time event is solved again).
void SPRSTA(View<double> BNDRY);

}  // namespace kal
