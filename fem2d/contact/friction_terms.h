// The element kernels of the friction and contact-penalty terms: the penalty on a relative
// velocity (IFINTP), the arctangent friction law of a node (FRCNOD, FRCMAG) and of a segment
// interval (FRCSGC pressure law, FRCSGS shear-factor law), the mean normal of an interval
// (SEGNRM), the contact pressure from the nodal reactions (CNTPRS), the segment weight
// (SEGWGT) and the geometry columns of rigid-curve pairs (IFGEO4, IFGEO5). Matrices are full
// n x n, column by column; vectors and columns are 1-based views of the element buffers.
#pragma once
#include <cstdint>
#include <vector>

#include "fem2d/common/view.h"

namespace kal {

// The law of the pair being assembled: penalty number P, regularising velocity a0,
// pressure-source switch (1: the pressure is P |v_n|), friction type and value mu, the cap
// factor e of type 4, the rate-derivative flag and value, the residual mode (1 tangent with
// residual terms, 2 secant without) and the stiffness switch (1: right-hand side only).
struct FrictionLaw {
  double P = 1.0e12, a0 = 1.0e-4;
  std::int32_t pressureSwitch = 0;
  std::int32_t type = 1;
  double mu = 0.0, capE = 0.0;
  double rateFlag = 0.0, rateValue = 0.0;
  std::int32_t residualMode = 2, stiffnessSwitch = 0;
};

// A full n x n element matrix (by columns) and its vector.
struct ElementSystem {
  View<double> K, r;
  int n = 0;
  double& k(int i, int j) const { return K(i + std::int64_t(n) * (j - 1)); }
};

// Penalty term 1/2 P (g.v)^2: residual mode 1 adds -P (g.v) g to r; the stiffness switch 0
// adds P g g^T to K.
void IFINTP(View<double> v, const ElementSystem& E, View<double> g, const FrictionLaw& L);

// Friction shear stress of the law at pressure p (or P |vn| with the pressure switch); cap
// is set to 1 when the shear flow stress k (times e for type 4) limits it.
double FRCMAG(const FrictionLaw& L, double p, double vn, double k, std::int32_t& cap);

// Friction of a node pair: tangential row gt, normal row gn, effective stress sbar, weight w,
// contact pressure p.
void FRCNOD(View<double> v, const ElementSystem& E, View<double> gt, View<double> gn, double sbar,
            double w, double p, const FrictionLaw& L);

// Circumferential friction of a node pair (runs with a third velocity component): the
// circumferential sliding speed gc.vc against the law of the pair, with the in-plane
// velocities v (N entries) and normal row gn giving the normal speed of the penalty-pressure
// form. The shear stress is mu p (or mu P |v_n|), mu k for the shear-factor law (type 1),
// capped at k = sbar / sqrt(3) for every type. The element C is the circumferential one; in
// residual mode 1 its matrix also takes F gc gc^T (F the friction force) beside the tangent.
void FRCND3(View<double> v, int N, View<double> vc, const ElementSystem& C, View<double> gc,
            View<double> gn, double sbar, double w, double p, const FrictionLaw& L);

// One interval of a segment pair: its end points, the radius weighting and the two
// tangential columns at its ends.
struct Interval {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  bool radiusWeighted = false, axisymmetric = false;
  double length() const;
};

// Pressure law along an interval (Simpson's rule, five points when the sliding reverses).
// vIn: the in-plane velocities (n entries of GN), vf: the velocities of the friction
// direction (size E.n); entries below 1e-17 in magnitude are replaced by 1e-17 in vf.
void FRCSGC(View<double> vIn, int nIn, View<double> vf, const ElementSystem& E, View<double> Ga,
            View<double> Gb, View<double> GN, double sbar, double p, const Interval& I,
            const FrictionLaw& L);
// Shear-factor law along an interval: tau = mu sbar / sqrt(3), no cap, no pressure.
void FRCSGS(View<double> vf, const ElementSystem& E, View<double> Ga, View<double> Gb, double sbar,
            const Interval& I, const FrictionLaw& L);
// Adds the interval's weighted normal rows (start column Ga, end column Gb) to GN and its
// weight to A (Simpson's rule); clears GN when A stays at or below 1e-16.
void SEGNRM(View<double> Ga, View<double> Gb, View<double> GN, double& A, int n, const Interval& I);

// Contact pressure of `count` nodes (1 or 2) from their nodal forces and tangents over the
// weight w; an inner node of a segment chain (not an edge node) gives half its force. A
// weight that is not positive gives 0.
double CNTPRS(int count, const std::int32_t* nodes, View<double> NODTAN, View<double> NODFRC,
              std::int64_t frcRow, double w, const std::vector<std::int32_t>& edgeNodes);

// Segment weight: the length, times the mean radius when radiusWeighted.
double SEGWGT(double x1, double y1, double x2, double y2, bool radiusWeighted);
// Its design derivative when the end points a and b move by da and db.
double SEGWGTDX(const double a[2], const double b[2], const double da[2], const double db[2],
                bool radiusWeighted);

// Columns of a node on a rigid curve (5 rows: slave x, y, reference Vx, Vy, omega):
// tangent t at the foot, offset d from the rotation centre. gt and gn are written.
void IFGEO4(const double t[2], const double d[2], View<double> gt, View<double> gn);
// Columns of a segment on a rigid curve (7 rows): G holds 4 columns of 7 (tangential s1,
// tangential s2, normal s1, normal s2).
void IFGEO5(const double t1[2], const double t2[2], const double d1[2], const double d2[2],
            View<double> G);

// Columns of meshed-master pairs over the points P (x, y pairs in node-list order); G has N
// rows. Vector mode (C = 2, two rows per node): type 1: P1 the slave node on master segment
// P2 -> P3 (2 columns); type 2: slave segment P1 -> P2 on master segment P3 -> P4 (4
// columns); type 3: slave segment on the master run P3 .. Pn (2 (n - 2) columns) with the
// breakpoints xi along the slave segment (n - 2 values). Scalar mode (C = 1, one row per
// node): the tangential columns' node factors only (1, 2 and n - 2 columns), the slave-minus-
// master difference of a nodal value such as the circumferential velocity. A zero-length
// master segment prints its message and leaves G at 0 (false).
bool IFGEO1(const double* P, View<double> G, int N, int C = 2);
bool IFGEO2(const double* P, View<double> G, int N, int C = 2);
bool IFGEO3(const double* P, int n, View<double> G, int N, double* xi, int C = 2);

// Simpson's rule of h N N^T along the segment P1 -> P2 into the packed upper triangle K
// (n x n, row by row): N interpolates linearly between the columns Va (at P1) and Vb (at P2);
// the weights L/6 (1, 4, 1) are radius-weighted when `radiusWeighted`.
void SEGSMP(double* K, const double* Va, const double* Vb, int n, double h, const double P1[2],
            const double P2[2], bool radiusWeighted);
// The design derivative of SEGSMP's matrix when P1 and P2 move by dP1 and dP2 (h and the
// columns held), into the packed dK (cleared first).
void SEGSMPDX(double* dK, const double* Va, const double* Vb, int n, double h, const double P1[2],
              const double P2[2], const double dP1[2], const double dP2[2], bool radiusWeighted);

}  // namespace kal
