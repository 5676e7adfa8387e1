// Complex profile (skyline) systems of the induction fields: the profile of a freshly
// numbered system, the symmetric (not Hermitian) L D L-transpose solver, its unsymmetric
// L D U counterpart, and the change of a nodal complex field between two solves.
//
// The layout is that of the real skyline solvers: column j is stored from its diagonal
// upward, entry (i, j), i <= j, at DIAG(j) + (j - i); DIAG has NEQ + 1 entries, DIAG(1) = 1
// and DIAG(NEQ + 1) = profile length + 1. No entry is conjugated anywhere.
#pragma once
#include <complex>
#include <cstdint>

#include "fem2d/common/view.h"

namespace kal {

using Zval = std::complex<double>;

// The profile of the complex system numbered in EQN (ND slots per mesh node; a reference
// node above NUMNP has ND + 1 slots after all mesh-node slots). Elements (ELMCON, four nodes
// each) couple their equations; every pair of entries of the boundary node lists BDYNOD (up
// to the largest last position of the NUMBDY loops of BNDRY; 0 and -1 are empty) is coupled
// too, so that any contact pair found later fits. Every numbered equation keeps at least
// its diagonal. Writes DIAG (NEQ + 1 entries) and the CNEQ words.
struct ComplexProfileArgs {
  View<double> BNDRY;
  View<std::int32_t> BDYNOD;
  View<std::int32_t> ELMCON;
  int NUMEL = 0;
  View<std::int32_t> EQN;
  View<std::int32_t> DIAG;
  int NUMNP = 0;
  int NUMBDY = 0;
  int ND = 1;
};
void ZCOLHT(const ComplexProfileArgs& a);

// Factorises the complex symmetric profile A in place (NEQ = CNEQ word 2) and/or solves
// with it; B is overwritten by the solution. Mode 0 factorises and solves, 1 factorises
// only, 2 and above solve with the factor of an earlier call. A zero pivot writes the stop
// message to unit `lunit` and ends the run as a failure.
void ZSKYSL(View<Zval> A, View<Zval> B, View<std::int32_t> DIAG, int mode, int lunit);

// The unsymmetric form: A holds the diagonal and the upper entries M(i, j), i < j, at the
// address of row i of column j, AL the lower entries M(j, i) at the same address. Modes as
// for ZSKYSL; after factorisation A holds D and the unit upper factor, AL the unit lower
// factor. A zero pivot writes the stop message to IOUT and ends the run as a failure.
void ZUCLSOL(View<Zval> A, View<Zval> AL, View<Zval> B, View<std::int32_t> DIAG, int NEQ, int mode);

// UNORM: the norm of the nodal field ZEL (NUMNP nodes); DNORM: the norm of its change to
// the solution X over the nodes with an equation (EQN), relative to UNORM when UNORM is at
// least 1e-5, absolute otherwise.
void ZSKYBS(View<Zval> ZEL, View<Zval> X, View<std::int32_t> EQN, double& UNORM, double& DNORM,
            int NUMNP);

// Complex quotient by the scaled (Smith) form: the divisor's component of larger modulus
// divides first.
inline Zval smithDivide(Zval a, Zval d) {
  const double dr = d.real(), di = d.imag();
  if (std::abs(dr) >= std::abs(di)) {
    const double r = di / dr, den = dr + di * r;
    return {(a.real() + a.imag() * r) / den, (a.imag() - a.real() * r) / den};
  }
  const double r = dr / di, den = di + dr * r;
  return {(a.real() * r + a.imag()) / den, (a.imag() * r - a.real()) / den};
}

}  // namespace kal
