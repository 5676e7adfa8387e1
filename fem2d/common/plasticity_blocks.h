// Shared blocks of the elasto-plastic material point: the integration-point work block,
// the elastic constants of the element over the step, the run words of the returns and
// the creep working block. One instance each per run; the returns are not re-entrant.
#pragma once
#include <cstdint>

#include "fem2d/common/view.h"

namespace kal {

// IPKIN: kinematics of the element under integration and of its current point.
struct IpkinBlock {
  double SHPTAB[3][4][4] = {};  // N_k, dN_k/ds, dN_k/dt of node k at point p ([kind][p][k])
  Words<double, 8> CORNER;      // r1-r2, r3-r4, r1-r4, r2-r3, z1-z2, z3-z4, z1-z4, z2-z3
  std::int32_t IPNUM = 0;       // current point 1..4
  Words<double, 12> SHPCUR;     // N_k, dN_k/ds, dN_k/dt of the current point
  Words<double, 4> JAC;         // dr/ds, dz/ds, dr/dt, dz/dt
  double RDET = 0.0;            // reciprocal of the Jacobian determinant
  Words<double, 4> JACINV;      // inverse Jacobian
  double RADIUS = 0.0, RRAD = 0.0;
  Words<double, 12> BTERM;  // dN_k/dr, dN_k/dz, N_k/r
  Words<double, 8> DUSTEP;  // displacement increment of the step
  Words<double, 8> DUTOT;   // displacement from the reference configuration of the step
  Words<double, 4> FGRAD;   // F11, F22, F12, F21
  // Rotations R11, R22, R12, R21: current coordinates, mid-step, end of step.
  Words<double, 4> ROTN{{1.0, 1.0, 0.0, 0.0}};
  Words<double, 4> ROTH{{1.0, 1.0, 0.0, 0.0}};
  Words<double, 4> ROTE{{1.0, 1.0, 0.0, 0.0}};
  Words<double, 4> DEPS;  // rotated strain increment of the point
  double VOLRAT = 0.0, WGTIP = 0.0;
  Words<double, 4> SIGNEW;  // updated stress of the point
  double DOUT33 = 0.0;      // out-of-plane tangent modulus of the point
  Words<double, 8> BBAR;
  Words<double, 13> BBSUM;
  Words<double, 36> KPACK;  // packed upper triangle of the element matrix
  Words<double, 8> FINT;
  double DVMEAN = 0.0;
  double WORKAC = 0.0;  // work accumulator of the stress rotations
};
inline IpkinBlock IPKIN;

// Elastic constants and the temperature rates of lambda + 2G, lambda and G (plane-stress
// moduli above geometry type 3), from ELCONS.
struct ElasticConstants {
  double a1 = 0, a2 = 0, G2 = 0, G = 0, w = 0, lam = 0, lam2G = 0, invE = 0, mnuE = 0;
  double r11 = 0, r12 = 0, rG = 0;
};

// EPSTEP: element-level values of the returns, computed at the first point of an element
// and reused by its other points: temperatures of the step, elastic constants, thermal
// strain increment, the creep time/temperature factor and the end time of the step.
struct EpStepBlock {
  double T0 = 0, T1 = 0, DT = 0, TM = 0;
  ElasticConstants EC;
  double ALPHAS = 0, DETH = 0;
  double CRPF = 0, TEND = 0;
};
inline EpStepBlock EPSTEP;

// ELPBLK: elastic constants of the current element over the step and their temperature
// rates; DALPHX: the change of the third property argument over the step and the rate of
// the expansion coefficient with respect to it.
struct ElpBlock {
  double E = 0.0, NU = 0.0, ALPHA = 0.0;
  double DE = 0.0, DNU = 0.0, DALPHA = 0.0;
  double DX3 = 0.0, DADX3 = 0.0;  // DALPHX
  double ALPREF = 0.0;            // expansion coefficient at the extra temperature argument
};
inline ElpBlock ELPBLK;

// EPRUN: run words of the elasto-plastic returns, set once per run by the step loop.
//   EXPFAC  directional thermal-expansion factors ("KAL_DirThm.DAT")
//   CNSFLG  1 Newton returns with the consistent tangent; 0 when "CNSI.DAT" exists
//   CKIN, GKIN, BKIN  kinematic hardening C, GAMMA, Beta ("KAL_CGAMMA.DAT")
//   ELONLY  both 1: the points respond elastically
//   NOCONV  returns of the run that did not converge (the step is cut after each)
struct EpRunBlock {
  Words<double, 3> EXPFAC{{1.0, 1.0, 1.0}};
  std::int32_t CNSFLG = 1;
  double CKIN = 0.0, GKIN = 0.0, BKIN = 1.0;
  Words<std::int32_t, 2> ELONLY;
  std::int32_t NOCONV = 0;
};
inline EpRunBlock EPRUN;

// EPTRN: phase-transformation data of the current element, prepared by the plastic object
// driver. Entry i of the transformation list (0 inactive, else the product phase) with its
// fraction increment DF, dilatation BETA, transformation-plasticity flag TPFLG, coefficient
// TPK and current fraction FRAC; the phase list with a weight per phase number (the change
// of the phase's fraction in the step); the material rows, the table store and the two
// further state arguments at which the elastic moduli of the phases are evaluated.
struct EpTransformationBlock {
  static constexpr int kMax = 20;
  std::int32_t NTRN = 0;
  Words<std::int32_t, kMax> LIST;
  Words<double, kMax> DF, BETA, TPK, FRAC;
  Words<std::int32_t, kMax> TPFLG;
  std::int32_t NPHS = 0;
  Words<std::int32_t, kMax> PHASES;
  Words<double, 100> WEIGHT;  // by phase number
  View<double> MATREC, TABDAT;
  View<std::int32_t> TABDIR;
  double X2 = 0.0, X3 = 0.0;
};
inline EpTransformationBlock EPTRN;

// CRPBLK: the creep working block of the point under integration.
struct CrpBlock {
  double R0 = 0.0, H0 = 0.0, R = 0.0, HR = 0.0;
  double DRQ = 0.0, DRK = 0.0, DHQ = 0.0, DHK = 0.0;
  double Q0 = 0.0, QN = 0.0, K0 = 0.0, KN = 0.0, QTR = 0.0;
  double G3 = 0.0, DT = 0.0, G3DT = 0.0, HC = 0.0, F = 0.0;
  double UDRV = 0.0;  // derivative word of the last user creep call
};
inline CrpBlock CRPBLK;

}  // namespace kal
