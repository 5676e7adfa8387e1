// The microstructure update of a temperature step (GRNUPD): for every element of every
// active object the model of its material's code GRNMDL: 1 the recrystallisation state
// model (recrystallisation.h), 2 the grain-class model of the whole object
// (grain_classes.h), 4 grain growth with a two-variable rate table (GRGTB2), 5 two-
// population growth with an Arrhenius mobility (GRGARR). The coefficient sets of model 1
// (GRNPRM, GRNSET, GRNROW), the grain-boundary energy (GRNTAB) and the shared block GRNDAT
// through which the driver and the models exchange the values of the element in hand.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "fem2d/common/view.h"

namespace kal {

// Words of the material record read by the microstructure models.
inline constexpr int kGrainModel = 110;       // GRNMDL
inline constexpr int kSetTypeWord = 111;      // type code of set k: 111 + 2 (k - 1)
inline constexpr int kSetRowsWord = 112;      // rows of set k: 112 + 2 (k - 1)
inline constexpr int kStrainRetention = 129;  // STRRET
inline constexpr int kThresholdTemp = 130;    // recrystallisation threshold temperature
inline constexpr int kSetTable = 131;         // table of the nine coefficient sets
inline constexpr int kBoundaryEnergy = 160;   // table of the grain-boundary energy record
inline constexpr int kMobilityFactor = 161, kMobilityEnergy = 162;

// A property table of the grain-class model: mode 0 a constant, 1 points (x, y).
struct ClassProperty {
  std::int32_t mode = 0;
  double value = 0.0;
  std::vector<double> x, y;
};

// GRNDAT: the values of the element being updated.
struct GrndatBlock {
  static constexpr int kSets = 9;
  Words<std::int32_t, kSets> ITYPE;       // type code of each coefficient set
  std::array<Words<double, 9>, kSets> C;  // the coefficients of each set
  Words<double, 9> SCRTCH;                // scratch list of the set evaluation
  double STRRET = 0.0;                    // strain retention factor
  double TABSMN = 0.0;                    // absolute recrystallisation threshold temperature
  double RGAS = 0.0;                      // gas constant of the unit system
  double OFFSET = 0.0;                    // absolute-temperature offset of the unit system
  double GBMOB0 = 0.0, GBQMOB = 0.0;      // grain-boundary mobility factor and energy
  double GBENRG = 0.0;                    // grain-boundary energy at the element temperature
  std::int32_t IELGRN = 0;                // the element being updated
  double OBJRAT = 0.0;                    // limiting strain rate of the element's object
  // The grain-class model: coefficient records G4, G5, the user coefficients, the property
  // tables P1..P8, the nucleus radius and the friction stress of the last update.
  Words<double, 12> G4, G5, UCOEF;
  std::array<ClassProperty, 8> P;
  double R0 = 2.5;
  double SIGMA0 = 0.0;
  // Coefficient j of set k.
  double c(int k, int j) const { return C[static_cast<std::size_t>(k - 1)](j); }
};
inline GrndatBlock GRNDAT;

// The arrays of the microstructure models (one row per element unless said otherwise).
struct MicrostructureArgs {
  View<double> GRNSTA;  // microstructure state rows (ld: its row length; per node for model 2)
  View<double> MATREC, OBJREC, TRNREC, TABDAT;
  View<double> NODTMP;                 // nodal temperatures
  View<double> EFEPS, EPSRAT, EFSTRS;  // effective strain, strain rate and stress per element
  View<double> PRTRAD;                 // grain-size rows (ld: its row length)
  View<double> VFRACT;                 // phase fractions, NMSZLS per element (may be empty)
  View<double> NODUSV;  // node diagnostics of model 2 (real item 25, ld: its row length)
  View<double> ELMUSV;  // element user rows (real item 40, ld: its row length)
  View<std::int32_t> TABDIR, ELMCON, OBJTBL, ELMMAT;
  std::int32_t NUMOBJ = 0, NUMEL = 0, NMSZLS = 0, IUNITS = 1;
  double dt = 0.0;         // the time increment of the step
  std::string_view title;  // the run title (ten 80-character lines)
};

// Advances the microstructure of every object whose object-table word 1 is 1 by one step.
void GRNUPD(const MicrostructureArgs& a);

// The nine coefficient sets and the grain-boundary data of material m into GRNDAT, at the
// element's temperature T and strain rate `rate`, and the strain-weighted means Tbar and
// rbar of its current deformation (sets 2, 7 and 8).
void GRNPRM(const MicrostructureArgs& a, std::int32_t m, double T, double rate, double Tbar,
            double rbar);
// One coefficient set of `rows` rows of N columns from TABDAT(first): the N - 1 coefficients
// into `result` (untouched when the set is not evaluated); returns the number of reals the
// set takes (0 for a type other than 0, 1 and 2 with more than one row).
std::int32_t GRNSET(View<double> TABDAT, std::int32_t type, std::int32_t rows, std::int64_t first,
                    std::int32_t N, double T, double rate, double* result);
// The coefficients of the rows of one set at the key x: the row whose key is x, else linear
// between the nearest keys below and above, else the nearest row (no extrapolation).
void GRNROW(View<double> TABDAT, std::int32_t rows, std::int64_t first, std::int32_t N, double x,
            double* result);
// Grain-boundary energy of n (temperature, energy) points at T, clamped to the end points.
double GRNTAB(std::int32_t n, const double* temps, const double* energies, double T);

// Model 4 for row e of GRNSTA (word 3 d, word 4 d0): d^3 grows by K dt, K from the rate table.
void GRGTB2(const MicrostructureArgs& a, std::int32_t m, std::int32_t e, double T, double rate);
// Model 5 for row e of GRNSTA (words 1..4: a, b, c, f) in sub-steps of 0.01 time units.
void GRGARR(const MicrostructureArgs& a, std::int32_t m, std::int32_t e, double T);

// The unit-system constants of the microstructure models: the absolute-temperature offset
// and the gas constant (SI unless the unit word is 2, English).
double grainOffset(std::int32_t IUNITS);
double grainGasConstant(std::int32_t IUNITS);

// Stops the run when the rows of an item are shorter than a model needs.
void requireRowLength(View<double> v, std::int64_t need, std::int64_t rows, const char* what,
                      std::int32_t model);

}  // namespace kal
