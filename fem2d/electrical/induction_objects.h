// The shared induction data of a run: the frequencies to solve (single and dual-frequency
// objects, "KAL_DUAL_INDH.DAT"), the angular frequency of one object, and the induction
// role of every object (coil, conductor, non-conductor) with the cross-section of a coil.
#pragma once
#include <array>
#include <complex>
#include <cstdint>
#include <vector>

#include "fem2d/common/driver_blocks.h"
#include "fem2d/common/view.h"

namespace kal {

// Angular frequencies are 2 f pi with pi in single precision; the coil volumes use pi in
// double precision.
inline constexpr double kPiFrequency = 3.1415927410125732;
inline constexpr double kPiVolume = 3.1415926535898;

// Induction roles of the objects.
enum InductionRole : std::int32_t { kConductor = 0, kCoil = 1, kNonConducting = 2 };

// PTYI: the induction data shared by both induction variants and the Joule heat.
struct InductionData {
  static constexpr int kDualObjects = 1000;  // object indices of the dual tables
  std::vector<double> FRQTAB;                // distinct angular frequencies to solve (NFRQ entries)
  std::vector<double> FRQW;                  // weight of each entry (dual-frequency lists only)
  std::int32_t NFRQ = 0;
  std::int32_t NFRQD = 0;   // NFRQ when the list came from dual-frequency data, else 0
  std::int32_t DUALMD = 0;  // dual mode: 0 none, 1 or 2
  std::array<std::array<double, 2>, kDualObjects> DUALF{};  // per object: f1, f2 in Hz
  std::array<std::array<double, 2>, kDualObjects> DUALW{};  // per object: w1, w2
  double FREQCY = 0.0;  // angular frequency of the object last evaluated by OMEGAF
  double OMEGC = 0.0;   // angular frequency of the pass being solved
  double FRQWC = 0.0;   // weight of the pass being solved
  // Per object (grown to the number of objects, at least 100 entries; the roles INDFLG in
  // driver_blocks.h grow with them).
  std::vector<double> COILL = std::vector<double>(100, 0.0);   // mean turn length V / A
  std::vector<double> COILV = std::vector<double>(100, 0.0);   // volume of revolution
  std::vector<double> PWRTGT = std::vector<double>(100, 0.0);  // target power of a coil
  // Real part: power fed to a power-controlled coil; imaginary: Joule power of a
  // source-free conductor.
  std::vector<std::complex<double>> OBJPWR = std::vector<std::complex<double>>(100);
  double PWRFAC = 0.0;      // power-split factor of power-controlled coils
  std::int32_t PWRCTL = 0;  // 1 once a coil with a power source was met

  // Makes room for n objects in the per-object arrays.
  void reserveObjects(std::int32_t n);
};
inline InductionData PTYI;

// Rebuilds the frequency list of PTYI from the objects' frequency words (OBJREC.ld() words
// per object), their time tables at TIMNOW, the dual-frequency tables of objects of mode 2
// and 3 and the file "KAL_DUAL_INDH.DAT" (read on unit 51 when it exists).
void INDFRQ(View<double> OBJREC, std::int32_t NUMOBJ, View<double> TABDAT,
            View<std::int32_t> TABDIR);

// PTYI.FREQCY := the angular frequency of object `obj` (its OBJREC row `row`) at TIMNOW;
// IFLAG 1 when the object has a frequency. In a dual-frequency list the object has a
// frequency only in the pass (PTYI.OMEGC) of one of its own two.
void OMEGAF(View<double> row, View<double> TABDAT, View<std::int32_t> TABDIR, std::int32_t& IFLAG,
            std::int32_t obj);

struct InductionObjectArgs {
  View<std::int32_t> OBJTBL, ELMMAT, ELMCON, BDYNOD, TABDIR;
  View<double> OBJREC;  // OBJREC.ld() words per object
  View<double> TABDAT, MATREC, RZ, CRVENT, BNDRY;
  View<double> STATE;   // element state value (real item 36; empty: 0)
  View<double> NODTMP;  // nodal temperatures
  View<double> CBCONC;  // nodal carbon content (real item 27; empty: 0)
  View<double> VFRACT;  // phase fractions, VFRACT.ld() per element (empty: none)
  View<double> HABS;    // field-strength magnitude per element (empty: 0)
  std::int32_t NUMOBJ = 0, IHEATK = 0;
};

// The induction role of every object into INDFLG, with COILL and COILV of the coils.
// Heating kinds other than induction (2, 3) clear INDFLG and COILL.
void INDOBJ(const InductionObjectArgs& a);

// Area A and volume of revolution V of the cross-section of object `obj`: the node loops of
// a deformable object, the outlines of a rigid one.
void COILGM(const InductionObjectArgs& a, std::int32_t obj, double& V, double& A);

}  // namespace kal
