// Post-step update of the element state: stresses, effective strain, relative density,
// the element result record and the nodal copies, object by object after a converged
// deformation step; the von Mises helper EFFSTR; the porous coefficients.
//
// Element-state layout (e element, p integration point 1..4, n node, n_c components):
//   ELMSTS   element row e (row length = the item's row length), or with STRSTO 3 the
//            point rows 4(e-1)+p of n_c components; NODSTS its nodal part (STRSTO 2);
//   EFEPS    EFEPS(e), or with EPSSTO 3 EFEPS(4(e-1)+p); NODEPS its nodal part (EPSSTO 2);
//   IPRATE, IPEFEP   (p, e) with row length 4;
//   IPSTRS, HYIPST, EPIPST   (i, 4(e-1)+p) with row length n_c;
//   ELMAVS, ELMSRC   (i, e); ELMRES, RESINC, item 47   (w, e) with their own row lengths.
#pragma once
#include <cstdint>

#include "fem2d/common/view.h"
#include "fem2d/material/properties.h"

namespace kal {

// The arrays of the element state that the update routines read and write.
struct ElementState {
  View<double> MATREC, TABDAT, OBJREC, RZ, NODBCV, URZ;
  View<double> ELMSTS, ELMSRC, ELMRES, EFSTRS, EPSRAT, EFEPS, RELDEN;
  View<double> NODTMP, NODDTM, NODST2;
  View<std::int32_t> OBJTBL, TABDIR, ELMCON, ELMMAT;
  View<double> EPIPST;  // committed integration-point stresses of the elasto-plastic storage
  View<double> IPRATE, IPEFEP, NODEPS, NODSTS;
  View<std::int32_t> NODECT, VCFLAG;
  View<double> PRTRAD;  // work-array item 47
  View<double> ELMAVS, IPSTRS, HYIPST;
  std::int32_t NC = 4;  // number of stress components n_c
  View<double> RESINC;
};

// The arguments of STRUPD by name: the arrays of the element state, and the words of its
// argument list that the update does not read (ITEM51, RWORK, NDOF, IWORK, EPSOLD). The
// list in the step loop's order: MATREC, TABDAT, OBJREC, RZ, NODBCV, URZ, ELMSTS, ELMSRC,
// ELMRES, EFSTRS, EPSRAT, EFEPS, ITEM51, RELDEN, NODTMP, NODDTM, NODST2, RWORK, OBJTBL,
// TABDIR, ELMCON, ELMMAT, NDOF, NSTSLN, EPIPST, IWORK, EPSOLD, IPRATE, IPEFEP, NODEPS,
// NODSTS, NODECT, VCFLAG, PRTRAD, ELMAVS, IPSTRS, HYIPST, NC, RESINC.
struct StateUpdateArgs : ElementState {
  View<double> ITEM51;       // work-array item 51 (not read)
  View<double> RWORK;        // the real work array (not read; EPIPST is passed by itself)
  std::int32_t NDOF = 2;     // the step loop's copy of NDOF (not read)
  std::int32_t NSTSLN = 0;   // the row length of ELMSTS (0: the view's own)
  View<std::int32_t> IWORK;  // not read
  View<double> EPSOLD;       // the step loop's previous effective strain rates (not read)
};

// The post-step update of every active object.
void STRUPD(const StateUpdateArgs& a);

// The same update on a set of arrays.
void updateElementState(const ElementState& st);

// Update routines of one object (elements OBJTBL words 7..8 of object obj).
void RVPUPD(const ElementState& st, int obj);
void PORUPD(const ElementState& st, int obj);
void ELAUPD(const ElementState& st, int obj, double T0);
void EPNODS(const ElementState& st, int obj);
void HYPUPD(const ElementState& st, int obj);
// Effective stress of every active object from ELMAVS (rigid objects that are not
// hyperelastic and porous plastic objects excepted).
void EFSOBJ(const ElementState& st);

// E(i) = von Mises stress of stress row i of S (rows of w values), i = 1..n: the third
// invariant form with s4 only when w is 4, with s4, s5, s6 for every other w.
void EFFSTR(const double* S, double* E, std::int32_t n, std::int32_t w);

// Positions of an element's stresses in ELMSTS: the element row (row length of the item)
// and point row p (rows of n_c values, 4(e-1)+p).
inline std::int64_t elementStressPos(View<double> ELMSTS, std::int64_t e) {
  return (e - 1) * ELMSTS.ld() + 1;
}
inline std::int64_t pointStressPos(std::int64_t e, int p, int nc) {
  return (4 * (e - 1) + p - 1) * static_cast<std::int64_t>(nc) + 1;
}
// Writes the n_c stresses s of element e into its own rows of ELMSTS: the element row, or
// each of its four point rows when the stress storage word is 3.
void storeElementStress(View<double> ELMSTS, std::int64_t e, int nc, const double* s);

// Porous coefficients of the element whose relative density is PORW.RDENS (the material
// being MATCUR.CURMAT): PORA1..PORA4 and the sintering stress SINTST.
void PORCOF(View<double> MATREC);
// Sintering stress S of the sintering model of material MATCUR.CURMAT at density R.
void PORMDL(double& S, double R, View<double> MATREC);

// Orthotropic elasticity of "ORTHO.DAT" (ORTDAT): the group of material m (the last group
// that names it, 0 when none), its nine constants (E1, E2, E3, v12, v13, v23, G12, G13,
// G23) at temperature T, and the stiffness (normal block and D44) of such constants, with
// compliances of 1e8 for a zero E1 or E2.
int orthotropicGroup(std::int32_t m);
void orthotropicConstants(int g, double T, double* c);
void orthotropicStiffness(const double* c, double D[3][3], double& D44);

}  // namespace kal
