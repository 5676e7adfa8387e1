// Shared data blocks of the material subsystem: the working blocks that the loader fills
// from one material row, the words the element drivers publish before a flow-stress
// evaluation, and the state of the flow-stress, creep and anisotropy routines.
#pragma once
#include <cstdint>
#include <vector>

#include "fem2d/common/optimisation_blocks.h"
#include "fem2d/common/view.h"

namespace kal {

// PTYP: flow-stress data of the material last loaded with selector 1.
// FLWCOF(1) = word 11, FLWCOF(2..11) = words 13..22, FLWCOF(12) = word 23,
// FLWCOF(13..15) = words 79..81; coefficient ck of a model is FLWCOF(k + 1).
struct PtypBlock {
  Words<double, 15> FLWCOF;
  std::int32_t FLWMDL = 0;
};
inline PtypBlock PTYP;

// PTYE: elastic data of the material last loaded.
struct PtyeBlock {
  double EMOD = 0.0;
  double POISNU = 0.0;  // the stored ratio, never capped
  double GMOD = 0.0;
  double BMOD = 0.0;
  double TEXPAN = 0.0;
  std::int32_t IEMODT = 0;
  std::int32_t IPOIST = 0;
  std::int32_t ITEXPT = 0;
};
inline PtyeBlock PTYE;

// PTYT: thermal properties of the material last evaluated by THMPRP.
struct PtytBlock {
  double CONDK = 0.0;
  double HEATCP = 0.0;
  double THPRP3 = 0.0;  // third thermal property (thermal boundary conditions)
  std::int32_t ICONDT = 0;
  std::int32_t IHCAPT = 0;
  std::int32_t ICONDA = 0;
  std::int32_t IHCAPA = 0;
};
inline PtytBlock PTYT;

// PHSMTR: the phases of the element's material (NPHASE = 0 for a single material) and
// the density words of the property routines.
struct PhsmtrBlock {
  std::int32_t NPHASE = 0;
  Words<std::int32_t, 100> IPHASE;  // material numbers of the phases
  double DENSTY = 0.0;              // mass density
  std::int32_t IDENST = 0;          // density table number
};
inline PhsmtrBlock PHSMTR;

// The electromagnetic properties of the last EMPMAT or EMPROP call: relative permeability,
// relative permittivity, resistivity, and the field-iteration flag of the induction
// solution (1 once a permeability over the field strength was evaluated; the induction
// drivers clear it).
struct ElectromagneticWords {
  double PMEAB = 0.0;
  double PERMIT = 0.0;
  double RESIST = 0.0;
  std::int32_t FLDITR = 0;
};
inline ElectromagneticWords EMPRW;

// Words the element drivers set before they ask for a flow stress.
struct MaterialCallWords {
  std::int32_t CURMAT = 0;     // the element's material
  std::vector<double> PHSFRC;  // phase volume fractions by material number (index m - 1)
  std::int32_t IFRACT = 0;     // 1: the element has fractured
  double FRCPCT = 0.0;         // flow stress of a fractured element in percent
  std::int32_t IELCUR = 0;     // element index within its object (messages)
  std::int32_t IOBCUR = 0;     // object number (messages)
  double ELMXVL = 0.0;         // the element's mean state value
  double ELMGRN = 0.0;         // the element's first microstructure value (grain size)
  View<double> GRNROW;         // the element's grain-size row (real item 47; empty: none)
  std::int32_t EPEVAL = 0;     // 1 while the elasto-plastic integration evaluates
  std::int32_t EPMODL = 0;     // elasto-plastic model word of the current material

  // Phase fraction of material m; a material outside the list has fraction 0.
  double phaseFraction(std::int32_t m) const {
    return (m >= 1 && static_cast<std::size_t>(m) <= PHSFRC.size()) ? PHSFRC[m - 1] : 0.0;
  }
};
inline MaterialCallWords MATCUR;

// State of the flow-stress evaluation.
struct FlowStressState {
  std::int32_t NILLFS = 0;  // non-positive flow stresses in this iteration
  std::int32_t PHSMAT = 0;  // phase under evaluation
  std::int32_t PHSMOD = 0;  // 2 while one phase of a mixture is evaluated
  std::int32_t LYLD0 = 1, LYLD1 = 1, LHRD0 = 1, LHRD1 = 1;  // model 6 table positions
  std::int32_t IPTAB = 1;   // first position of the flow-stress table last looked up
  std::int32_t IFLMSG = 0;  // once-per-run flag of the flow-stress check message
};
inline FlowStressState FLWSTA;

// Rate-dependence record of the tabulated flow stress, per object (1..200).
struct FlowRateRecord {
  static constexpr int kObjects = 200;
  Words<std::int32_t, kObjects> IFLCHK;  // 0: the table is not yet examined
  Words<std::int32_t, kObjects> IFLRAT;  // 1: interpolate in the rate
  std::int32_t IFLOBJ = 1;               // object whose elements are evaluated
};
inline FlowRateRecord FLWRAT;

// Design-sensitivity words read and written by the flow-stress routines (the switches, the
// pass and the current design variable are the words of OPTIM1).
struct FlowSensitivityWords {
  std::vector<double> DVVAL;      // design-variable values (index i - 1)
  Words<std::int32_t, 4> IDVACT;  // activity flags of K, n, m, Y
  double DTSTOR = 0.0;            // stored temperature derivative (user routines)
  double SFLWDP = 0.0;            // d(flow stress)/d(design variable)
  double SFLWDT = 0.0;            // d(flow stress)/d(temperature)

  bool formingDerivatives() const { return OPTIM1.formingDerivatives(); }
};
inline FlowSensitivityWords FLWSNS;

// Creep data words of the current element.
struct CreepDataBlock {
  std::int32_t CRPMDL = 0;
  Words<double, 2> CRPARG;
  Words<double, 5> CRPCOF;
};
inline CreepDataBlock CRPDAT;

// Anisotropy words of the current element: F, G, H, 2L, 2M, 2N. The coefficients start
// as the isotropic Hill values, so that a switch set by a material whose anisotropy data
// cannot be loaded leaves the von Mises behaviour rather than zero coefficients.
struct AnisotropyBlock {
  std::int32_t IANISO = 0;
  Words<double, 6> ANICOF{{0.5, 0.5, 0.5, 3.0, 3.0, 3.0}};
};
inline AnisotropyBlock ANISO;

// The hardness of the last evaluation of HDNMIX: a phase of an unknown hardness kind keeps
// it. One value per run; tests reset it with HDNSTA = {}.
struct HardnessState {
  double previous = 0.0;
};
inline HardnessState HDNSTA;

// The state arguments of the last thermal-property and density look-up: a table of an
// unknown argument kind keeps the previous one. Tests reset them with PRPARG = {}.
struct PropertyArguments {
  double thermal = 0.0;
  double density = 0.0;
};
inline PropertyArguments PRPARG;

}  // namespace kal
