// Heat transfer across the contact interfaces of one temperature iteration: the node flags
// that keep contacting edges out of the environment exchange (IFMARK) and the conductance
// h (T_die - T) of every slave node or segment against a rigid die of fixed temperature
// (IFCHTC with the element routines HTCTP4 and HTCTP5).
#pragma once
#include <cstdint>

#include "fem2d/common/view.h"

namespace kal {

// Adds c * w * v_i * v_j to every entry (i <= j) of the packed upper triangle K (n x n).
void OUTPRD(double* K, int n, double c, const double* v, double w);

struct InterfaceHeatArgs {
  View<double> A, F;  // skyline matrix and right-hand side of the temperature system
  View<std::int32_t> DIAGAD;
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
  std::int32_t NUMBDY = 0, NUMNP = 0, NUMOBJ = 0, IGEOTP = 2;
  double time = 0.0;  // the time the heat-transfer tables read
};

// Node flags: nodes of code-2/4 segments get 2 (a flag 1 stays), then the slave nodes of
// every pair get minus the master boundary while they hold 2; NODCTN is cleared.
void IFMARK(const InterfaceHeatArgs& a);

// The packed element (3 words) and right-hand side (2) of a slave node against a rigid die
// of temperature Tr with coefficient h and edge weight w: K = h w N N^T, N = (1, -1).
void HTCTP4(double h, double w, double Tr, double K[3], double F[2]);

// The element (6 words) and right-hand side (3) of the slave segment P1-P2 against a rigid die
// of temperature Tr: Simpson's rule of h N N^T over the segment (radius-weighted when
// `radial`), N interpolating (1, 0, -1) at P1 and (0, 1, -1) at P2.
void HTCTP5(double h, const double P1[2], const double P2[2], bool radial, double Tr, double K[6],
            double F[3]);

// IFMARK, then the interface conductance of every pair against a rigid die into A and F.
// Pairs between meshed objects stop the run as not available.
void IFCHTC(const InterfaceHeatArgs& a);

}  // namespace kal
