// The view-factor system: the numbering of the boundary edges of the meshed objects, the
// pairs of edges that see each other, their view factors (view_factor_kernels), the
// radiosity equations of all edges at the start-of-step and end-of-step temperature levels
// and the per-edge queries of the net exchange.
#pragma once
#include <cstdint>
#include <vector>

#include "fem2d/common/radiation_blocks.h"
#include "fem2d/common/view.h"

namespace kal {

// The edges of every BNDRY record of every object whose object-table word 1 is 1, record
// after record, in node-list order. The one enumeration of the edges that the radiation
// routines and the view-factor system share. The run stops with a message when a record
// lies outside BNDRY or its nodes outside BNDNOD.
std::vector<NumberedEdge> EDGNUM(View<double> BNDRY, View<std::int32_t> BNDNOD,
                                 View<std::int32_t> OBJTBL, std::int32_t NUMOBJ);

// The arguments of calculate_viewfactors. Per-edge arrays (E1, E2, TE0, TE1) are in EDGNUM
// order; CNTNOD (contact word per node, -b: touching record b) and OBJIND (per object;
// 2 leaves the object out) may be empty.
struct ViewFactorArgs {
  std::int32_t IGEOTP = 2;
  View<double> RZ;
  View<double> BNDRY;  // BNDRY.ld() words per record
  View<std::int32_t> BNDNOD;
  View<std::int32_t> OBJTBL;
  std::int32_t NUMOBJ = 0;
  View<double> TN, DT;  // start temperatures and increments per node
  double offset = 0.0;  // absolute-temperature offset
  double SBCONS = 0.0;
  const std::vector<double>* E1 = nullptr;
  const std::vector<double>* E2 = nullptr;
  const std::vector<double>* TE0 = nullptr;
  const std::vector<double>* TE1 = nullptr;
  View<std::int32_t> CNTNOD;  // one word per node
  std::int64_t CNTNODld = 1;  // words per node in CNTNOD (the contact word is the first)
  View<std::int32_t> OBJIND;
  std::int32_t Nu = 24;
  std::int32_t VFIND = 0;
  std::int32_t VFWRIT = 0;
  // A design-sensitivity pass: the derivatives of the start temperatures and of the
  // increments per node (dDT may be empty), and of the environment temperatures per edge.
  View<double> dTN, dDT;
  const std::vector<double>* dTE0 = nullptr;
  const std::vector<double>* dTE1 = nullptr;
};

// Tests set this to put every edge to the blocking test of every visible pair, in place of
// the candidates of the bounding-box tree, for comparison.
inline bool viewFactorsScanAllBlockers = false;

// System mode: with VFCALC 1 the view factors are computed (areas, visibility, blocking,
// factors, sums; "VIEWFACT.DAT" when VFWRIT is 1), with -1 the stored ones are reused;
// then the radiosity equations are built and solved at both temperature levels. Returns
// false when the radiosity system could not be solved (a zero pivot with damping on):
// the caller then radiates to the environment only. The edge set must stay the one of the
// first call; another set stops the run with a message.
bool calculate_viewfactors(const ViewFactorArgs& a, std::int32_t VFCALC);

// The design derivatives of the radiosities at both levels (a.dTN, a.dDT, a.dTE0, a.dTE1 given)
// with the factor of the last solved system: its matrix stays (fixed edges and emissivities),
// its right-hand sides change with the mean edge temperatures and the environment. False
// when the last system call solved no radiosities.
bool radiosityDerivatives(const ViewFactorArgs& a);

// Edge query of edge `local` of record b: S0 and S1 get the net exchange sums with all
// visible edges (sum of F (J(i) - J(k))); Fs the edge's view-factor sum and J its radiosity
// pair. False when the edge is not numbered, belongs to an object left out of the system
// (OBJIND 2: it has no radiosity) or the system has no solution.
struct EdgeExchange {
  double S0 = 0.0, S1 = 0.0, Fs = 0.0, J0 = 0.0, J1 = 0.0;
};
// With `derivative` the same of the radiosity derivatives of the last radiosityDerivatives.
bool viewfactorQuery(View<double> BNDRY, std::int32_t b, std::int32_t local, EdgeExchange& out,
                     bool derivative = false);

// Data of the last system-mode call for tests and the benchmark: the number of edges, the
// view factor F(i, k) the queries use, the view-factor sum and the radiosities of edge i.
std::int32_t viewFactorEdgeCount();
double viewFactor(std::int32_t i, std::int32_t k);
double viewFactorSum(std::int32_t i);
double radiosity(std::int32_t i, int level);

// Clears the whole system (a new run in the same process).
void resetViewFactors();

}  // namespace kal
