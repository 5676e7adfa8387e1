// Microstructure model 1: the recrystallisation state of an element. While the element
// deforms (strain rate at or above the threshold) dynamic recrystallisation may progress;
// once it stops, metadynamic or static recrystallisation continues from the strain of the
// deformation; a fully recrystallised or untouched element grows its grains. The laws use
// the coefficient sets that GRNPRM leaves in GRNDAT for the element.
#pragma once
#include <cstdint>

#include "fem2d/phases/microstructure.h"

namespace kal {

// The 16 words of an element's state row (GRNSTA, model 1).
struct RxState {
  double X = 0.0;     // 1 recrystallised fraction
  double d = 0.0;     // 2 mean grain size
  double d0 = 0.0;    // 3 grain size of the deformed material (nothing happens while <= 0)
  double Xd = 0.0;    // 4 fraction recrystallised dynamically
  double Xm = 0.0;    // 5 ... metadynamically
  double Xs = 0.0;    // 6 ... statically
  double dd = 0.0;    // 7 dynamically recrystallised grain size
  double dm = 0.0;    // 8 metadynamically recrystallised grain size
  double ds = 0.0;    // 9 statically recrystallised grain size
  double code = 0.0;  // 10 what the last update did: 0 nothing, 1 static, 2 metadynamic,
                      //    3 dynamic, 4 grain growth
  double flag = 0.0;  // 11 1 after a deforming update
  double eps = 0.0;   // 12 strain of the current deformation
  double tdef = 0.0;  // 13 time under deformation
  double rbar = 0.0;  // 14 strain-weighted mean strain rate of the deformation
  double Tbar = 0.0;  // 15 strain-weighted mean temperature of the deformation
  double ep = 0.0;    // 16 peak strain of the last deforming update
  void load(const double* row);
  void store(double* row) const;
};

// What the laws read besides the state: the element, the arrays of its particles and the
// phase count of its material's phase list.
struct RxContext {
  const MicrostructureArgs* a = nullptr;
  std::int32_t e = 0;    // the element
  std::int32_t NPH = 0;  // phases of the element's material
  double dt = 0.0;       // the time increment of the step
};

// Model 1 for element e of material m.
void MSVUPD(const MicrostructureArgs& a, std::int32_t e, std::int32_t m);
// The deformation history: returns the current Tbar and rbar (updated when the element
// deforms).
void RXSTRN(const RxContext& x, RxState& s, double rate, double T, double& Tbar, double& rbar);
// Recrystallisation and growth of one update.
void RXUPDT(const RxContext& x, RxState& s, double rate, double T);
// Dynamic recrystallisation at the absolute temperature Tba.
void RXKDEF(const RxContext& x, RxState& s, double Tba, std::int32_t& code);
// Metadynamic (RXKPS1) and static (RXKPS2) recrystallisation at the absolute temperature Ta.
void RXKPS1(const RxContext& x, RxState& s, double Ta, std::int32_t& code);
void RXKPS2(const RxContext& x, RxState& s, double Ta, std::int32_t& code);
// Grain growth, option 1 (set 9 law) and option 2 (particle-pinned growth).
void RXGGR1(const RxContext& x, RxState& s, double Ta, std::int32_t& code);
void RXGGR2(const RxContext& x, RxState& s, double Ta, std::int32_t& code);
// Size s (micrometres) grown against the pinning of the element's precipitates over the step
// at the absolute temperature theta.
double pinnedGrowth(const RxContext& x, double s, double theta);

}  // namespace kal
