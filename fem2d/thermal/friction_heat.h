// Friction heat of sliding contact (IFCHGN): for every contact pair the friction shear stress
// times the sliding speed, integrated over the contact with the arctangent law of the
// friction terms, added to the nodal heat sources and split between the two sides: by the
// conductivities (IFPROP) for pairs of meshed objects, half to the slave for rigid dies.
#pragma once
#include <cstdint>

#include "fem2d/common/view.h"
#include "fem2d/contact/contact_tables.h"
#include "fem2d/contact/interface_coefficients.h"
#include "fem2d/contact/pair_data.h"
#include "fem2d/thermal/heat_matrices.h"
#include "fem2d/thermal/interface_heat.h"

namespace kal {

struct FrictionHeatArgs {
  View<std::int32_t> CNPAIR;  // 7 words per pair
  std::int32_t NIFREC = 0;
  View<double> RZ, URZ, TN;  // URZ: NDOF per node, then NDOF + 1 per reference node
  View<double> CRVENT, IFPAIR, BNDRY, TABDAT;
  View<std::int32_t> BNDNOD, TABDIR;
  View<double> NODTRC;  // two words per node: tangential, normal (negative in compression)
  View<double> NODFRC;  // nodal forces, frcRow per node
  View<double> NODTAN;  // unit contact tangent per node (read by a sensitivity pass)
  std::int64_t frcRow = 2, pairWords = 1;
  View<double> EFSTRS, EPSRAT;  // per element
  View<double> Q;               // nodal heat sources, added to
  SideMaterials mat;
  std::int32_t NUMBDY = 0, NUMNP = 0, NDOF = 2, IGEOTP = 2;
  double cw = 1.0;  // heat conversion factor
  double fr = 0.0;  // friction-heat reduction fraction
  // The slave side's share of the heat of every pair; negative: by the conductivities of the
  // two sides (IFPROP).
  double partition = -1.0;
  double time = 0.0;
  // The contact data and inputs of the pair data that laws over the interface temperature,
  // the expansion or the sliding speed read (none: those laws see a state of zeros).
  const ContactData* contact = nullptr;
  PairDataInputs pairData;
  FrictionWindows windows;  // the boundary-condition windows of the run (none: empty)
  UserPointData user;       // what a user friction routine receives (pair and element set here)
  // A temperature sensitivity pass: the design data whose column IDV + 6 NDV receives the
  // derivatives of the heat instead of Q (none: the heat itself). Built for slave segments
  // (shear factor, constant shear stress or, on lines, a pressure law) and slave nodes on rigid
  // dies of lines and arcs that do not turn (an arc's tangent turns as the node moves relative to
  // the die; on an arc, of the friction-value and die-speed kinds, the friction value of one die
  // and the tabled die speed) and on meshed masters (segments and runs: the columns, breakpoints
  // and projections move with the nodes of both sides), with in-plane velocities and a constant
  // friction value: the weights follow the nodes' design velocities, the shear stress the slave
  // element's flow stress (or, under a pressure law, the contact pressure: the nodal force
  // sensitivities over the contact weights, less the traction times the weights' change over the
  // weights), the sliding speed the velocity sensitivities and a node's tangential force its nodal
  // force sensitivities (the sliding speed of both sides, not held), and with the friction value
  // as the design variable (kinds 14, 16) its change adds the heat per unit value (kind 16 also
  // the flow stress's own derivative);
  // other pairs with friction stop the pass as not available.
  const DeformationHeatDesign* design = nullptr;
};

// The law of the pair being integrated: shear stress tau, regularising velocity a0, the
// master's rotation (omega about centre, flag), the pair's rotation speed about the axis
// (omegaA) and the radius weighting.
struct FrictionHeatLaw {
  double tau = 0.0, a0 = 1.0e-4, omega = 0.0, omegaA = 0.0;
  double centre[2] = {0.0, 0.0};
  bool rotates = false, radial = false;
};

// One straight piece of interface Pa -> Pb with the relative tangential velocity columns at
// its ends (N rows, dotted with the velocities vel) and end weights (V, W); with a third
// velocity component (`third`) its relative values wa, wb at the ends.
struct SlidingPiece {
  const double *Pa = nullptr, *Pb = nullptr;
  const double *colA = nullptr, *colB = nullptr, *vel = nullptr;
  int N = 0;
  double V = 0.0, W = 1.0;
  int typeWord = 0;
  bool third = false;
  double wa = 0.0, wb = 0.0;
};

// Friction heat of one piece (Simpson's rule, weights (L/6)(2/pi)(1, 4, 1), radius-weighted
// when the law says so): h = |w tau atan(u/a0) u| at each point, u the sliding speed (with
// the third relative component, or the pair's rotation about the axis, added in
// quadrature); the
// share phi = V (1 - s) + W s of it goes to Q2, the rest to Q1.
void SLDVEL(const SlidingPiece& piece, const FrictionHeatLaw& law, double& Q1, double& Q2);

// The friction heat of every contact pair into a.Q.
void IFCHGN(const FrictionHeatArgs& a);

}  // namespace kal
