// The element of one contact pair for a scalar field (temperature, electric potential):
// h N N^T over the contact, N the jump across the interface at a contact point, for a slave
// node on a meshed master segment (HTCTP1), a slave segment on a run of master nodes
// (HTCTP2) and a slave node or segment against a rigid die (HTCTP4, HTCTP5); the interface
// weight of a slave node and the packed outer product they are built from.
#pragma once
#include <cstdint>

#include "fem2d/common/view.h"
#include "fem2d/contact/contact_tables.h"

namespace kal {

// Adds c * w * v_i * v_j to every entry (i <= j) of the packed upper triangle K (n x n).
void OUTPRD(double* K, int n, double c, const double* v, double w);

// Type 1: slave node P[0] on the master segment P[1] -> P[2], weight w: K = h w N N^T with
// N = (1, -(1 - xi)/2, -(1 + xi)/2). A master segment of zero length prints its message and
// leaves K at 0 (false).
bool HTCTP1(double h, double w, const double P[6], double K[6]);

// Types 2 and 3: slave segment P1 -> P2 against the master run P3 .. Pn (n points, x and y
// each): Simpson's rule of h N N^T over the pieces of the slave segment between its
// breakpoints. type 2 takes exactly one master segment (n = 4).
bool HTCTP2(double h, int type, const double* P, int n, bool radial, double* K);

// The design derivatives of the elements of HTCTP1 (weight w changing by dw) and of HTCTP2 for
// type 2 (n = 4) when the points P move by dP (h held): the local coordinates of the slave
// points on the master segment and the weights change. dK packed as K, cleared first.
void HTCTP1DX(double h, double w, double dw, const double P[6], const double dP[6], double dK[6]);
void HTCTP2DX(double h, const double P[8], const double dP[8], bool radial, double dK[10]);
// The same of HTCTP2 for type 3 (the slave segment on the run P3 .. Pn): the breakpoints along
// the slave segment move with it and with the master nodes, the columns with both.
void HTCTP3DX(double h, const double* P, const double* dP, int n, bool radial, double* dK);

// The packed element (3 words) and right-hand side (2) of a slave node against a rigid die
// of value Tr with coefficient h and edge weight w: K = h w N N^T, N = (1, -1).
void HTCTP4(double h, double w, double Tr, double K[3], double F[2]);

// The element (6 words) and right-hand side (3) of the slave segment P1-P2 against a rigid die
// of value Tr: Simpson's rule of h N N^T over the segment (radius-weighted when `radial`),
// N interpolating (1, 0, -1) at P1 and (0, 1, -1) at P2.
void HTCTP5(double h, const double P1[2], const double P2[2], bool radial, double Tr, double K[6],
            double F[3]);

// The interface weight of the slave node at position q of boundary S: SEGWGT of its previous
// and next list entries (the closed list wraps: before the first entry the one at n - 1,
// after the last the one at 2).
double slaveNodeWeight(const BoundaryRows& B, View<std::int32_t> BNDNOD, View<double> RZ,
                       std::int32_t S, std::int32_t q, bool radial);
// Its design derivative when the nodes move by dXY (two per node).
double slaveNodeWeightDX(const BoundaryRows& B, View<std::int32_t> BNDNOD, View<double> RZ,
                         View<double> dXY, std::int32_t S, std::int32_t q, bool radial);

}  // namespace kal
