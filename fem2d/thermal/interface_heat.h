// Heat transfer across the contact interfaces of one temperature iteration: the node flags
// that keep contacting edges out of the environment exchange (IFMARK), the material
// properties of the two sides at a contact point (IFTPRP) and the conductance h ∫ N N^T of
// every contact pair (IFCHTC), built with the interface element kernels of fem2d/contact.
#pragma once
#include <cstdint>
#include <vector>

#include "fem2d/common/view.h"
#include "fem2d/contact/interface_coefficients.h"
#include "fem2d/contact/interface_elements.h"  // HTCTP1 .. HTCTP5
#include "fem2d/solver/matrix_store.h"

namespace kal {

// The material data of the elements along the boundaries, as the side properties read them.
// RELDEN (per element) and X3 (per node) are the extra property arguments; an empty view
// means 1 resp. 0. VFRACT holds the phase fractions, VFRACT.ld() per element.
struct SideMaterials {
  View<double> MATREC, TABDAT, RELDEN, X3, VFRACT;
  View<std::int32_t> TABDIR, ELMMAT, BNDELM;
};

// Side properties of a contact point: conductivities and heat capacities of the slave and
// master sides, the slave-side element and the master temperature at the contact point.
struct SideProperties {
  double KS = 0.0, KM = 0.0, CS = 0.0, CM = 0.0, TM = 0.0;
  std::int32_t slaveElement = 0;
};

struct InterfaceHeatArgs {
  MatrixStore A;   // matrix of the temperature system (profile or sparse pattern)
  View<double> F;  // right-hand side of the temperature system
  // A second profile of the shape of A (a profile then) that receives the same (symmetric)
  // terms, the unsymmetric storage of the steady-state mode; empty: none.
  View<double> A2;
  View<double> RZ, TN;
  View<std::int32_t> IFNFLG;  // node flags, written by IFMARK
  View<std::int32_t> EQN;     // temperature equation per node
  View<std::int32_t> CNPAIR;  // 7 words per pair
  std::int32_t NIFREC = 0;
  View<double> BNDRY;  // BNDRY.ld() words per boundary
  View<std::int32_t> BNDNOD, BNDSEG, NODCTN;
  View<double> IFPAIR;
  std::int64_t pairWords = 1;
  View<double> OBJREC;  // OBJREC.ld() words per object
  View<std::int32_t> OBJTBL;
  View<double> NODTRC;  // two words per node, the second the contact pressure (may be empty)
  View<double> TABDAT;
  View<std::int32_t> TABDIR;
  SideMaterials mat;   // for the side properties (an empty MATREC: no properties)
  UserPointData user;  // what a user heat-transfer routine receives (pair and element set here)
  BoundaryWindows windows;  // heat-transfer windows of the contact segments (none: empty)
  std::int32_t NUMBDY = 0, NUMNP = 0, NUMOBJ = 0, IGEOTP = 2;
  double time = 0.0;  // the time the heat-transfer tables read
  // A design-sensitivity pass (OPTIM1 pass word 1): the design derivatives of the start
  // temperatures, one per node. Only F is assembled then: -K dT per pair and, with the
  // interface coefficient as design variable (kind 22), -dK T* of the pairs it names, T* =
  // TN + THETA DT (DT: the increments of the substep; empty: 0) and the die's temperature.
  View<double> SENSDT;
  View<double> DT;
  // In a pass of a run with deformation: the design derivatives of the node coordinates, two
  // per node (empty otherwise). A pair whose nodes move adds the change of its conductance with
  // the geometry (-dK T*). A record coefficient tabled over the contact pressure of a slave
  // segment or a slave node on a rigid die of lines and arcs (CRVENT) adds -dK T* of its
  // change with the pressure: NODTRC is the normal nodal force over the node's contact weight
  // (NODCTW, or for a node pair's node without one the weight of its segments to its free
  // neighbours, by the node codes of user.NDCODE; along the tangent NODTAN, which on an arc
  // turns as the node moves across it), and SENSFN holds the design derivatives of the nodal
  // forces (two per node; empty: not formed).
  // Every other coefficient over the pressure, a window or a user routine stops the pass as
  // not available.
  View<double> SENSXY;
  View<double> SENSFN, NODCTW, NODTAN, CRVENT;
};

// Node flags: nodes of code-2/4 segments get 2 (a flag 1 stays), then the slave nodes of
// every pair get minus the master boundary while they hold 2 (and the master-run nodes of
// segment pairs minus the slave boundary); NODCTN is cleared.
void IFMARK(const InterfaceHeatArgs& a);

// Side properties of a contact pair (its CNPAIR record) with the node list of PAIRND in IFVL.
// The rigid-die types 4 and 5 give the slave element and no properties; TM is then the mean
// slave temperature.
SideProperties IFTPRP(View<double> RZ, View<double> TN, View<std::int32_t> pair, View<double> BNDRY,
                      const SideMaterials& mat);

// Heat partition of a contact (the share of the slave side): 0.5 on rigid dies, else
// k_s / (k_s + k_m) of the side elements (0.5 when both are 0). Node list in IFVL as for
// IFTPRP.
double IFPROP(View<double> RZ, View<double> TN, View<std::int32_t> pair, View<double> BNDRY,
              const SideMaterials& mat);

// The element of one pair: its node list (mesh nodes, or NUMNP + boundary for a die's
// reference node), the packed upper triangle K and the right-hand side F, sized to the list.
struct InterfaceElement {
  std::vector<std::int32_t> nodes;
  std::vector<double> K, F;
  void resize(int n);
};

// IFMARK, then the interface conductance of every pair into A and F. A node of the pair
// without a temperature equation keeps its temperature: its coupling moves to the right-hand
// side (the reference node of a rigid die at the die's temperature). A rigid-die pair whose
// die boundary no object holds is skipped with a warning. In a design-sensitivity pass
// (SENSDT given) the flags and A stay and F receives -K SENSDT of every pair (the die's
// temperature held); an interface heat-transfer coefficient as design variable (kind 22)
// stops the run as not available.
void IFCHTC(const InterfaceHeatArgs& a);

// Receives the temperature system after the interface terms; changes nothing.
void IFCNOP(const MatrixStore& A, View<double> F, View<double> RZ);

}  // namespace kal
