// Shared words of the element subsystem: the words the rigid-viscoplastic element kernels
// publish for the plastic object driver, the user routines and the post-step update, the
// centre-Jacobian words, and the design-sensitivity arrays of the element.
#pragma once
#include <cstdint>

#include "fem2d/common/view.h"

namespace kal {

// Words written by the rigid-viscoplastic element kernels.
struct RvpElementWords {
  std::int32_t IRIGID = 1;  // no-flow word of the current object (cleared by a flowing point)
  double FLWVOL = 0.0;      // volume of the flowing elements
  double FLWSGV = 0.0;      // sum of flow stress x volume over the flowing elements
  std::int32_t IPNUM = 0;   // point being evaluated (1..4, 5 = element centre)
  Words<double, 2> IPCOOR;  // its coordinates
  double ZRATE = 0.0;       // prescribed out-of-plane strain rate of the element
  double ZACCK = 0.0;       // out-of-plane accumulators of the generalized-plane-strain
  double ZACCS = 0.0;       //   and 2.5D rolling section advance
  double ZACCF = 0.0;
  double ZFACT = 3.0;      // factor of the 2.5D rolling set-up (GPSFM)
  double GPSFZ = 0.0;      // out-of-plane force of the section (ZACCF summed over the
  double GPSAZ = 0.0;      //   objects of an assembly) and its Z-rate derivative (ZACCK)
  std::int32_t MIDON = 0;  // 1: evaluate the element in the mid-step configuration
};
inline RvpElementWords RVPW;

// Centre Jacobian of a four-node element (CENJAC): the caller sets the corner coordinates,
// CENJAC leaves the determinant, the scaled inverse-Jacobian terms and the centre
// derivatives of the four shape functions.
struct CenjacWords {
  Words<double, 4> XC;  // corner x (or r)
  Words<double, 4> YC;  // corner y (or z)
  double DET = 0.0;     // a*b - c*d, a negative value replaced by 1.0e-8 (single precision)
  double AI = 0.0, BI = 0.0, CI = 0.0, DI = 0.0;  // a h/4, b h/4, c h/4, d h/4 with h = 1/DET
  Words<double, 4> DNDX;                          // centre dN/dx
  Words<double, 4> DNDY;                          // centre dN/dy
};
inline CenjacWords CJAC;

// Design-sensitivity data of the rigid-viscoplastic element (formed only in a sensitivity
// pass of the optimisation mode).
struct RvpSensitivityData {
  double DJACDX[5][8] = {};        // [q][n]: d(determinant)/dX(n) of point q
  double DBMTDX[5][8][8][4] = {};  // [q][n][m][i]: dBMAT(i, m)/dX(n)
  double DVOLDX[8] = {};           // d(element volume)/dX(n)
  double DCBDX[8][8] = {};         // [n][m]: dCBAR(m)/dX(n)
  double CTRDSG[3] = {};           // dS/dRATE, dS/dEPS, dS/dT at the centre
  double DEFRDX[16] = {};          // d(effective rate)/d(coordinates), then /d(velocities)
  double DTDNOD[4] = {};           // design derivatives of the node temperatures
  double DVELEM[8] = {};           // design velocities of the element's nodes (XY order)
  double DDXJ = 0.0;               // design derivative of DXJ (JACQ4)
  double DDSHP[8] = {};            // design derivatives of DSHP (JACQ4)
  double DLOAD[12] = {};           // the element's design load alone (added to its ERES)
  double DEPSDP = 0.0;             // design derivative of the element's start-of-step strain
};
inline RvpSensitivityData RVPSNS;

// The plain determinant of the last JACOBJ evaluation, printed after a flagged corner. Tests
// reset it with JACSTA = {}.
struct JacobianState {
  double lastDet = 0.0;
};
inline JacobianState JACSTA;

}  // namespace kal
