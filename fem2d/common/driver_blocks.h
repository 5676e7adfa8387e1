// Shared words that the simulation driver sets once per run from the control files of the
// working directory, and that the step loops and the subsystems read.
#pragma once
#include <cstdint>
#include <vector>

#include "fem2d/common/view.h"

namespace kal {

// DBGW: the debug word of "DEBUG.INI" (step loops and iterations) and the debug code of
// "KAL_DEBUG.DAT" (7 MUMPS timing, 70 keeps the MUMPS output, 21 induction frequencies).
struct DbgwBlock {
  std::int32_t IDEBUG = 0;
  std::int32_t IDBGCD = 0;
};
inline DbgwBlock DBGW;

// INDFLG: the induction role of each object (0 conductor, 1 coil, 2 non-conducting), set by
// the induction object classification every step of an induction run and read by the
// induction solution, the Joule heat and the contact-status update. At least 100 entries.
inline std::vector<std::int32_t> INDFLG = std::vector<std::int32_t>(100, 0);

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

// TIMTAB: the global time table of the macroscopic loading (filled by the driver at start, at
// most 1000 points): times, mean stress, temperature, four stress values (the first three
// normal stresses) and the nine components of the velocity gradient L (component
// 3(i - 1) + j is L(i, j)). Each column is stored point after point.
inline constexpr int kMaxTimePoints = 1000;
struct TimeTableBlock {
  std::int32_t NPTS = 0;
  bool HASTMP = false;  // the temperature column was read ("temp_mean.txt")
  double TIMES[kMaxTimePoints] = {};
  double SMEAN[kMaxTimePoints] = {};
  double TEMP[kMaxTimePoints] = {};
  double STRESS[4][kMaxTimePoints] = {};
  double VELGRD[9][kMaxTimePoints] = {};
  // Value of stress column c (1..4) and gradient component c (1..9) at point p (1..NPTS).
  double& stress(int c, int p) { return STRESS[c - 1][p - 1]; }
  double& grad(int c, int p) { return VELGRD[c - 1][p - 1]; }
  // Number of points that may be used (NPTS bounded by the table size).
  int points() const { return NPTS < 0 ? 0 : (NPTS > kMaxTimePoints ? kMaxTimePoints : NPTS); }
};
inline TimeTableBlock TIMTAB;

// LPSW: switch words of the deformation step loop's own files and the run-start values the loop
// keeps.
struct LoopSwitchBlock {
  static constexpr int kFloatObjects = 30;
  std::int32_t IRIGID = 0;                    // 1 when "RIGID.DAT" exists (unit 98 stays open)
  std::int32_t ICONSI = 1;                    // consistency treatment; 0 when "CNSI.DAT" exists
  std::int32_t EFRATE_ON = 0;                 // 1 when "KAL_EFRATEON.DAT" exists
  Words<std::int32_t, kFloatObjects> IFLOAT;  // floating flag per object ("FLOAT.DAT")
  std::int32_t ISTRT0 = 0;                    // start option of the run (stored with every step)
  double STKRUN = 0.0;                        // primary-die stroke at the run start
  double TIMRUN = 0.0;                        // TIMNOW at the run start
  std::int32_t ITSCOD = 0;                    // time-step controller code (5 hammer, 7 screw press)
};
inline LoopSwitchBlock LPSW;

}  // namespace kal
