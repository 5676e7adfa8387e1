// The die wear of a step: the nodal contact record WEARRC of every boundary node (contact
// area, partner temperature, sliding speed, contact stresses) and the wear results WEARRS
// (real item 28: interface temperature, sliding speed, normal stress, wear rate of the step,
// accumulated wear depth) of the objects whose pair record asks for wear.
#pragma once
#include <cstdint>
#include <vector>

#include "fem2d/common/step_arrays.h"
#include "fem2d/common/view.h"
#include "fem2d/contact/contact_tables.h"

namespace kal {

// Words of an interface record (IFPAIR) read by the wear.
namespace ifw {
inline constexpr double wearFlag = 2.0;  // word 1: the first object of the pair wears
inline constexpr int wearModel = 32;     // 1 Archard, 2 Usui, < 0 user wear routine -code
inline constexpr int wearTable = 33;     // table whose first values are the coefficients
}  // namespace ifw

// Words of a node's wear result (WEARRS).
namespace wrs {
inline constexpr int temperature = 1;  // interface temperature (node and partner mean)
inline constexpr int sliding = 2;      // sliding speed, absolute
inline constexpr int pressure = 3;     // normal contact stress
inline constexpr int rate = 4;         // wear rate of the step
inline constexpr int depth = 5;        // accumulated wear depth
}  // namespace wrs

// Archard: c4 |p|^c1 v^c2 / H^c3 (c = c1..c4).
double archardRate(const double c[4], double p, double v, double H);
// Usui: |p| c1 v exp(-c2 / T), T the absolute interface temperature. At T <= 0 (no
// temperature in a unit system without offset) the factor is its limit for T -> 0+: 0 for
// c2 > 0, 1 for c2 = 0 (and 0 for a negative c2).
double usuiRate(const double c[2], double p, double v, double T);

// WEARAR: adds the tributary length (radius-weighted when IGEOTP is 1 or 3) of every
// segment of every boundary node run into word 1 of its two end nodes' records.
void WEARAR(const ContactData& M, View<double> R, std::int32_t IGEOTP);

// What WEARCK reads and writes.
struct WearArgs {
  ContactData M;
  View<double> NODTMP;
  View<double> R;  // WEARRC, 5 words per node
  View<double> W;  // WEARRS, row length C per node
  View<double> TABDAT;
  View<std::int32_t> TABDIR;
  View<double> hardness;  // element hardness (word 1 of each row)
  View<std::int32_t> ELMCON;
  std::int32_t numel = 0;  // elements the hardness item and ELMCON hold
  double dt = 0.0;         // time increment of the step
  double offset = 0.0;     // absolute-temperature offset
  // Partner boundary of each node's record (nodes 0..NUMNP, 0: none), as wearContactValues
  // returns it.
  std::vector<std::int32_t> partner;
};

// WEARCK: the wear of every object i wearing against an object j (pair record of their first
// boundaries with word 1 = 2): words 1 to 3 of every node of i from its contact record, and
// the wear rate (word 4) and depth (word 5) of the nodes whose record comes from a
// boundary of j, by the model of the pair. A node is worn once a step, by its own partner.
void WEARCK(WearArgs& a);

// WEARPP: the contact record of every node (areas, then the contact values), then the wear
// when real item 28 has a row length. The deformation step loop passes its step arrays, the
// thermal step manager its boundary rows.
void WEARPP(StepArrays& A);
void WEARPP(View<double> BNDRY);
// The nodal contact record of the last WEARPP (5 x NUMNP values).
View<double> wearContactRecord();

}  // namespace kal
