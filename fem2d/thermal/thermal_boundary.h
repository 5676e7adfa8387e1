// Thermal boundary conditions of one temperature iteration: convection and radiation to
// the environment and prescribed heat flux on the boundary edges of every object.
#pragma once
#include <cstdint>

#include "fem2d/boundary/condition_windows.h"
#include "fem2d/boundary/trapped_gas.h"
#include "fem2d/boundary/user_boundary.h"
#include "fem2d/common/view.h"
#include "fem2d/solver/matrix_store.h"

namespace kal {

struct ThermalBoundaryArgs {
  MatrixStore A;   // matrix of the temperature system (profile or sparse pattern)
  View<double> F;  // right-hand side
  // A second profile of the shape of A (a profile then) that receives the same (symmetric)
  // edge matrices, the unsymmetric storage of the steady-state mode; empty: none.
  View<double> A2;
  View<double> BNDRY;         // boundary records, BNDRY.ld() words each
  View<std::int32_t> BNDNOD;  // boundary node lists
  View<double> RZ;
  View<double> TN, DT;  // start temperatures and current increments per node
  View<double> TABDAT;
  View<std::int32_t> TABDIR;
  View<double> MATREC;
  View<std::int32_t> BNDELM;  // element of each boundary position (may be empty)
  View<std::int32_t> ELMMAT, ELMCON;
  View<double> VFRACT;
  View<std::int32_t> EQN;  // temperature equation per node
  View<std::int32_t> OBJTBL;
  View<double> OBJREC;
  View<double> BCWIN;         // boundary-condition records, BCWIN.ld() words each
  BoundaryWindows windows;    // the heat-exchange windows (none: count 0)
  View<std::int32_t> EDGTYP;  // thermal edge type per edge slot (BNDSEG)
  View<std::int32_t> EDGCOD;  // value code / convection table per slot (BNDWNT)
  View<double> EDGVAL;        // edge value per slot (may be empty: 0)
  View<std::int32_t> NODTHC;  // nodal thermal code (reset at the end of the call)
  View<std::int32_t> NODCTB;  // nodal convection-table code (may be empty: 0)
  View<double> NODFLX;        // nodal flux value (may be empty: 0)
  std::int32_t NUMOBJ = 0, NUMEL = 0, IGEOTP = 2;
  double t = 0.0, dt = 0.0;  // evaluation time and step
  // View-factor radiation: the computation flag (1 compute the view factors, -1 reuse
  // them) and the contact word per node (the first of CNTNODld words; may be empty).
  std::int32_t VFCALC = 1;
  View<std::int32_t> CNTNOD;
  std::int64_t CNTNODld = 1;
  // Trapped-gas pockets: the mode and the pocket arrays, one row per boundary-list position
  // (an edge in a pocket or along a pocket's die side sees the pocket's gas temperature).
  std::int32_t GASMOD = 0;
  PocketArrays pockets;
  // A design-sensitivity pass (OPTIM1 pass word 1): the design derivatives of the start
  // temperatures, one per node. Only F is assembled then, with the pseudo-loads.
  View<double> SENSDT;
  // In a pass: the current estimate of the design derivatives of the increments, one per node
  // (empty: 0), and the flag set when a pseudo-load depends on them (radiation, a value
  // tabled over the surface temperature): the pass is then repeated until they settle.
  View<double> SENSDI;
  bool* incrementTerms = nullptr;
  // In a pass: the terms that follow SENSDI alone. The caller gives SENSDT as zeros and no
  // SENSXY; the changes of the environment and coefficient with the design variable are left
  // out, so that F receives the part of the pseudo-load that is linear in SENSDI.
  bool incrementTermsOnly = false;
  // In a pass of a run with deformation: the design derivatives of the node coordinates, two
  // per node (empty otherwise); the edges' exchange and flux change with their length and radius.
  View<double> SENSXY;
};

// Value of table t at x; a table with a single point gives that point's value, a table
// outside the directory 0.
double boundaryTable(const ThermalBoundaryArgs& a, std::int32_t t, double x);

// In a design-sensitivity pass: the change of the run's environment temperature (HTBC) at the
// start (d0) and the new level (d1) with the design variable: with the environment
// temperature as design variable (kind 8) 1, or the weight of ordinate IDV of its table over
// time; else 0 (also in a pass of the increment terms alone). An environment from a user
// routine stops as not available.
void environmentChange(const ThermalBoundaryArgs& a, double& d0, double& d1);

// Adds every thermal boundary term of the current iteration into A and F, then resets the
// negative and convection (2) codes of the nodes of type-2 and type-4 edges. In a design-
// sensitivity pass (SENSDT given) the convection edges add their pseudo-loads to F: the
// derivative of the edge's exchange (convection and radiation with the environment) through
// the start temperatures, the new-level temperatures (SENSDT + SENSDI) and the values tabled
// over them, and through the design variable: the environment temperature (kind 8: the
// constant, or ordinate IDV of its table over time) or the constant convection coefficient
// (kind 21, a row of OPTIM1.DVBCT1 without a table) of type-2 edges. The values of a
// heat-exchange window, a pocket's gas and a boundary-condition record change with the
// temperatures alone. With view factors (a run without deformation) the edges that have a
// radiosity take the derivative of their exchange through the radiosities (RADBNDDX,
// RADEDGDX). User boundary routines and tabled coefficients and fluxes as design variables
// stop as not available.
void THBCND(const ThermalBoundaryArgs& a);

// Convection and radiation of one edge with the environment: S (packed 3) and F (2).
// T0, T1: start and new-level temperatures of the two nodes; ecod/eval the emissivity code
// and value; nodeCodes the two nodes' convection-table codes.
// With view-factor radiation, record b and local edge l name the edge for RADEDG. A
// heat-exchange window of object obj's range around the edge's midpoint overrides the
// environment temperature, the coefficient and the emissivity and adds its heat flux.
// A user routine (negative convection code, environment table of negative start or negative
// emissivity code) receives `user`, or without it the edge's coordinates, temperatures and
// time alone. In a design-sensitivity pass dT gives the design derivatives of T0 and T1
// (node 1, node 2 of each) and, fifth, that of eval: F receives the edge's pseudo-load and S
// stays zero.
void EDGHTB(const ThermalBoundaryArgs& a, const double* XY, const double* T0, const double* T1,
            double* S, double* F, std::int32_t ecod, double eval, const std::int32_t* nodeCodes,
            std::int32_t b = 0, std::int32_t l = 0, std::int32_t obj = 0,
            const UserEdge* user = nullptr, const double* dT = nullptr);

// The window of `kind` in object obj's heat-exchange range (OBJREC words 61 and 62, both
// positive) around the midpoint of edge XY, asked at the edge temperature Tm: false when
// there is none; else its environment temperature, transfer coefficient, emissivity and heat
// flux in win (ENVHTX) and, when slopes is given, their slopes over Tm.
bool exchangeWindow(const ThermalBoundaryArgs& a, std::int32_t obj, const double* XY, double Tm,
                    std::int32_t kind, double* win, double* slopes = nullptr);

// A code of an integer view, 0 outside it.
std::int32_t codeAt(View<std::int32_t> v, std::int64_t i);

// The boundary-condition record (row of BCWIN) that gives the heat exchange of the type-4
// edge in position slot of boundary b: the object's first heat window plus the edge's value
// code. A row the model does not hold (or a record shorter than minWords words) stops the run.
std::int64_t boundaryRecordRow(const ThermalBoundaryArgs& a, std::int32_t b, std::int64_t slot,
                               std::int64_t minWords);

// The number of the user routine that supplies every quantity of boundary-condition record
// `row` (word 2, truncated, taken by its magnitude); 0 when the record holds its own values.
std::int32_t recordRoutine(const ThermalBoundaryArgs& a, std::int64_t row);

// The edge of nodes n1 and n2 (first node at boundary position pos, edge slot `slot`) as the
// user boundary routine receives it: its element, its value code at position pos (work
// word) and its thermal type (status word), the coordinates, the nodes' boundary values
// (NODBCV, when the model holds them), their start and new-level temperatures, the time.
UserEdge thermalUserEdge(const ThermalBoundaryArgs& a, std::int32_t n1, std::int32_t n2,
                         std::int64_t pos, std::int64_t slot);

// The user routine's value of thermal quantity `quantity` (userbc::environment ..
// userbc::heatFlux) for edge e.
double userThermal(const UserEdge& e, std::int32_t routine, std::int32_t quantity);

// Environment temperature of the run at the start (TE0) and the end (TE1) of the step by the
// code TENVTB: the constant TENV; a table over time, whose theta mix becomes TENV; or, for a
// table of negative start, the user routine of number -start, whose value becomes TENV and
// both levels. `user` describes the edge the value is asked for.
void environmentTemperature(const ThermalBoundaryArgs& a, const UserEdge& user, double& TE0,
                            double& TE1);

}  // namespace kal
