// Hardness prediction after each thermal step: the cooling-time method (the element's
// temperature passes up through T_low and T_high and back down; the cooling time from
// T_high to T_low gives the hardness through the material's tables, HDNCTT and HDNCTL) and
// the mixture method (fraction-weighted per-phase hardness, HDNMIX).
//
// HRDREC (RWORK item 44) holds two words per element: word 1 the hardness, or while the
// cooling-time method tracks the element the state 0, -1, -2, -3, -4; word 2 the time value
// of the tracking. Object record words: 57 the method, 59 and 60 the two temperatures.
// Material words: 90 kind of the phase hardness, 91 its constant or table, 92 and 93 the
// axis lengths of its two-variable table, 94 the phase count, 96 the cooling-time table,
// 97 and 98 the axis lengths and 99 the number of the two-variable hardness table.
#pragma once
#include <cstdint>
#include <functional>

#include "fem2d/common/view.h"

namespace kal {

// The arrays of the hardness prediction by name.
struct HardnessArgs {
  View<double> NODTMP;        // nodal temperatures at the end of the step
  View<double> NODDTM;        // nodal temperature changes over the step
  View<double> NODST2;        // the second nodal state field
  View<double> RELDEN;        // relative density per element
  View<double> VFRACT;        // phase fractions: (material, element), NMSZLS per element
  View<double> HRDREC;        // (word, element), two words per element
  View<std::int32_t> ELMCON;  // four nodes per element
  View<std::int32_t> OBJTBL;
  View<double> OBJREC;  // one row per object
  View<double> MATREC;
  View<std::int32_t> ELMMAT;  // element material numbers
  View<double> TABDAT;
  View<std::int32_t> TABDIR;
  std::int32_t NMSZLS = 0;  // number of materials (rows of VFRACT per element)
  double TIMNOW = 0.0;      // time at the end of the step
  double DTMAX = 0.0;       // the step's time increment
  // Packs element e of object j into the user channel before its hardness is evaluated
  // (call flag 0); empty: nothing to pack.
  std::function<void(std::int32_t e, std::int32_t j)> pack;
};

// True when some element would get a hardness (needs OBJTBL, OBJREC, MATREC, ELMMAT):
// an object of method 1 to 3, or of method 0 with an element whose material has hardness
// data.
bool hardnessAsked(const HardnessArgs& a);
// The hardness of every element of the objects that ask for it.
void HDNUPD(const HardnessArgs& a);
// Advances the cooling-time tracking of element e over ten sub-steps of the step.
void HDNCTT(const HardnessArgs& a, double Thigh, double Tlow, std::int32_t e);
// Turns a finished cooling time (state -4) of element e into its hardness.
void HDNCTL(const HardnessArgs& a, std::int32_t e);
// The mixture hardness of element e.
void HDNMIX(const HardnessArgs& a, std::int32_t e);

}  // namespace kal
