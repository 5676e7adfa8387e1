// Shared words that the simulation driver sets once per run from the control files of the
// working directory, and that the step loops and the subsystems read.
#pragma once
#include <cstdint>

#include "fem2d/common/view.h"

namespace kal {

// DBGW: the debug word of "DEBUG.INI" (step loops and iterations) and the debug code of
// "KAL_DEBUG.DAT" (7 MUMPS timing, 70 keeps the MUMPS output, 21 induction frequencies).
struct DbgwBlock {
  std::int32_t IDEBUG = 0;
  std::int32_t IDBGCD = 0;
};
inline DbgwBlock DBGW;

// DRVSW: run-wide feature switches of the driver.
//   ISTRIN  initial-stress switch: 1 when "KAL_STRINT.DAT" exists (import/export of "STRS.DAT")
//   VFINTV, VFWRIT  the two view-factor words of "KAL_VIEW.DAT"
//   INDSW   induction switch
//   ISYNC   synchronised-temperature switch: 1 when "KAL_SYN.DAT" exists
//   ICNVAR  constitutive variant word: 10 when "KAL_RAT.DAT" exists; ICNVR2 its companion
//   IVCTRL  control word of the velocity iterations and the plastic element stiffness
struct DrvswBlock {
  std::int32_t ISTRIN = 0;
  std::int32_t VFINTV = 0;
  std::int32_t VFWRIT = 0;
  std::int32_t INDSW = 0;
  std::int32_t ISYNC = 0;
  std::int32_t ICNVAR = 0;
  std::int32_t ICNVR2 = 0;
  std::int32_t IVCTRL = 0;
};
inline DrvswBlock DRVSW;

// GASW: trapped gas of "KAL_GAS.DAT": GASMOD 0 off, 1 on, 2 on with the given value GASVAL.
struct GaswBlock {
  std::int32_t GASMOD = 0;
  double GASVAL = 0.0;
};
inline GaswBlock GASW;

// ALEW: the ALE words. NALEST the ALE step interval, ALEOPT the second ALE word, SSETOL,
// SSTTOL and FSDTOL the first, second and third ALE reals, SSECHK the flag.
struct AlewBlock {
  std::int32_t NALEST = 0;
  std::int32_t ALEOPT = 0;
  double SSETOL = 0.05;
  double SSTTOL = 0.1;
  double FSDTOL = 0.05;
  std::int32_t SSECHK = 0;
};
inline AlewBlock ALEW;

// ARCL: the arc-length switch ARCLN and the three values of "KAL_ARCLEN.DAT".
struct ArclBlock {
  std::int32_t ARCLN = 0;
  Words<double, 3> ARCVAL;
};
inline ArclBlock ARCL;

// HYPR: the hyperelastic data of "HYPERELAST.DAT". IHYPER 1 when the file exists; the
// per-object flags are OBJFLG.HYPFLG (fem2d/element/object_table.h); HYPMDL the model
// word, NHYPCF the number of coefficients read, HYPCOF the coefficients.
struct HyprBlock {
  static constexpr int kMaxObjects = 200;
  static constexpr int kMaxCoefficients = 7;
  std::int32_t IHYPER = 0;
  std::int32_t HYPMDL = 0;
  std::int32_t NHYPCF = 0;
  Words<double, kMaxCoefficients> HYPCOF;
};
inline HyprBlock HYPR;

// MSZL: the material list of the step loop, indexed by material number 1..kMaxMaterials.
// MSZLST(m) the running number of material m among the materials whose record word 67 is
// 1, 6, 7 or 10 (0 for the others); MSZTYP(m) the word-67 code when it is 6, 7 or 10.
struct MszlBlock {
  static constexpr int kMaxMaterials = 500;
  Words<std::int32_t, kMaxMaterials> MSZLST;
  Words<std::int32_t, kMaxMaterials> MSZTYP;
};
inline MszlBlock MSZL;

// DRAL: the driver's run arrays reserved through RMALLOC: the base word the blocks are
// addressed from and the running totals of the run in 4-byte words: raised by RMALLOC for
// every block reserved (allocated), lowered by RFREE for every block given back (released).
struct DralBlock {
  std::int32_t base[1] = {};
  std::int64_t allocated = 0;
  std::int64_t released = 0;
};
inline DralBlock DRAL;

// IELAST: 1 when at least one active object is elastic and no active object is plastic,
// elasto-plastic or a user object (rigid objects allowed), else 0.
inline std::int32_t IELAST = 0;

}  // namespace kal
