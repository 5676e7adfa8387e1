// Friction and contact-penalty terms of the pairs on rigid curves: a slave node on the curve
// (types 4 and -4, FRCTP4) and a slave segment on the curve (type 5, FRCTP5), built into a
// small element that IFCSTF assembles, and the nodal contact weights and tractions of the
// traction pass (TRCNOD, TRCWSG).
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "fem2d/common/view.h"
#include "fem2d/contact/contact_tables.h"
#include "fem2d/contact/friction_terms.h"

namespace kal {

// The element of one pair: node list, velocities, equation numbers, matrix and vector.
struct PairElement {
  static constexpr int kMax = 50;
  int m = 0, N = 0;
  std::array<std::int32_t, 25> NL{};
  std::array<double, kMax> v{}, r{};
  std::array<std::int32_t, kMax> LM{};
  std::array<double, kMax * kMax> K{};
  std::array<double, kMax * 24> G{};  // geometry columns (N rows each)
  // The circumferential element of runs with a third velocity component (Nc > 0): the
  // third velocities and equations, matrix, vector and the scalar columns (Nc rows each).
  static constexpr int kMaxC = 25;
  int Nc = 0;
  std::array<double, kMaxC> vc{}, rc{};
  std::array<std::int32_t, kMaxC> LMc{};
  std::array<double, kMaxC * kMaxC> Kc{};
  std::array<double, kMaxC * 12> gc{};
  ElementSystem system() {
    return {View<double>(K.data(), 1, N * N), View<double>(r.data(), 1, N), N};
  }
  ElementSystem circumferential() {
    return {View<double>(Kc.data(), 1, Nc * Nc), View<double>(rc.data(), 1, Nc), Nc};
  }
  View<double> vel() { return View<double>(v.data(), 1, N); }
  View<double> velc() { return View<double>(vc.data(), 1, Nc); }
  View<double> column(int c, int n) { return View<double>(G.data() + n * (c - 1), 1, n); }
  View<double> columnc(int c) { return View<double>(gc.data() + Nc * (c - 1), 1, Nc); }
  void clear();  // K, r and, with Nc > 0, Kc and rc
};

// What the rigid-pair routines read besides the contact data: the die reference slots of
// URZ and EQNNUM (NDOF + 1 per boundary after the mesh slots), the nodal tangents, forces
// and their row length, the edge nodes of segment chains, the slave element's effective
// stress, the rotation of the master and the geometry type.
struct RigidPairInputs {
  const ContactData* M = nullptr;
  View<double> URZref, NODTAN, NODFRC;
  View<std::int32_t> EQNNUM, EQNref;
  std::int64_t frcRow = 2;
  const std::vector<std::int32_t>* edges = nullptr;
  double sbar = 0.0;
  bool rotates = false;
  double centre[2] = {0.0, 0.0};
  std::int32_t IGEOTP = 2;
  bool traction = false;
};

// Gathers the third velocity and its equation of mesh node n into circumferential entry k.
void gatherThird(const RigidPairInputs& in, std::int32_t n, int k, PairElement& E);

// Builds the element of a node pair (record r of types 4, -4); in traction mode only writes
// the unit tangent of the slave node into NODTAN. Returns false when nothing is assembled.
bool FRCTP4(const PairTable& P, std::int64_t r, const RigidPairInputs& in, const FrictionLaw& L,
            PairElement& E);
// Builds the element of a segment pair on a rigid curve (type 5); in traction mode only
// writes the tangents of the two slave nodes. Returns false when nothing is assembled.
bool FRCTP5(const PairTable& P, std::int64_t r, const RigidPairInputs& in, const FrictionLaw& L,
            PairElement& E);
// Builds the element of a node on a meshed master segment (types 1, -1).
bool FRCTP1(const PairTable& P, std::int64_t r, const RigidPairInputs& in, const FrictionLaw& L,
            PairElement& E);
// Builds the element of a slave segment on one master segment (type 2) or a run of master
// nodes (type 3, up to ten master nodes).
bool FRCTP2(const PairTable& P, std::int64_t r, const RigidPairInputs& in, const FrictionLaw& L,
            PairElement& E);
// Builds the tie of a slave node to a master corner node (type -2): both velocity components
// bound by the penalty.
bool TIEPEN(const PairTable& P, std::int64_t r, const RigidPairInputs& in, const FrictionLaw& L,
            PairElement& E);
// The master run of a segment pair of types 2 and 3: its positions in the master list. A
// run longer than kMaxRunNodes stops the run as not available before anything is built.
std::vector<std::int32_t> masterRun(const PairTable& P, std::int64_t r, std::int32_t nM);

// The sticking test of a slave node: its two codes name the same master, or the first is
// the imposed-sticking code and the second names a master.
bool sticks(const ContactData& M, std::int32_t n);
// Previous and next positions of slave position q in a closed list of n positions.
void neighbours(std::int32_t q, std::int32_t n, std::int32_t& prev, std::int32_t& next);

// Direct iteration: moves the terms of the degrees of freedom without an equation to the
// right-hand side (residual mode 2 only), for the circumferential element too.
void PRSRHS(PairElement& E, std::int32_t residualMode);

}  // namespace kal
