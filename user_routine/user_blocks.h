// Data that the engine hands to the user routines through shared blocks.
#pragma once
#include <cstdint>

#include "fem2d/common/view.h"

namespace kal {

// ELMCOM: the user data channel. Before a user routine runs, the element packer USRSTV or
// the node packer USRSTN copies the data of one element or one node into it.
//   IUPDRQ  update-request word: 1 when the packer asks for a user update
//   IELEM   the current element number (element mode), 0 in node mode
//   INODE   the current node number (node mode), 0 in element mode
//   ILOCAL, IMAT, IOBJ, ISTEP  the element's number within its object, its material, the
//           object and the step number
//   SVOELM, SVNELM  old and new element state variables (positions 1..kStateSize)
//   SVONOD, SVNNOD  old and new nodal state variables (positions 1..kStateSize)
//   NSTATE  the state variables the run stores per element (or node) in this call: the
//           packers set it to the row length of the state item
struct ElmcomBlock {
  static constexpr int kStateSize = 1500;
  static constexpr int kRowSize = 100;  // values kept of one element row of items 41, 42, 46, 47
  std::int32_t IUPDRQ = 0;
  std::int32_t NSTATE = kStateSize;
  std::int32_t IELEM = 0;
  std::int32_t INODE = 0;
  std::int32_t ILOCAL = 0;
  std::int32_t IMAT = 0;
  std::int32_t IOBJ = 0;
  std::int32_t ISTEP = 0;

  // Element mode (USRSTV). NCOMP components of the element's stresses (item 30) and strain
  // rates (item 31).
  std::int32_t NCOMP = 0;
  Words<double, 6> ESTRES;
  Words<double, 6> ERATES;
  // Corner k = 1..4: node number, temperature, temperature change of the step (item 59),
  // second state value (item 27), coordinates and velocities (two per corner).
  Words<std::int32_t, 4> CNODE;
  Words<double, 4> CTEMP;
  Words<double, 4> CDTEMP;
  Words<double, 4> CSTAT2;
  Words<double, 8> CXY;
  Words<double, 8> CVEL;
  // Nodal copies at the corners (update calls, storage word 2 of each quantity): damage,
  // effective strain and four stress components per corner.
  Words<double, 4> CDAMG;
  Words<double, 4> CEPS;
  Words<double, 16> CSTRES;
  // Deformation gradients dx/dX at the element centre, at the end and at the start of the
  // step (update calls; F11, F21, F12, F22).
  Words<double, 4> DEFGRD;
  Words<double, 4> DEFGR0;
  // Element values: effective strain rate, effective stress, effective strain, relative
  // density, the two values of item 44 and the damage.
  double ERATE = 0.0, EFSTR = 0.0, EFEPS = 0.0, RDENS = 0.0;
  Words<double, 2> HRDVAL;
  double DAMAGE = 0.0;
  // Phase, grain and microstructure rows of the element: NPHFRM -1 none copied, 0 single
  // material (items 46 and 47), positive a phase mixture (also items 41 and 42). Each row
  // holds NROW(i) values (at most kRowSize) for items 46, 47, 41, 42 in that order.
  std::int32_t NPHFRM = -1;
  Words<std::int32_t, 4> NROW;
  Words<double, kRowSize> GRNVAL;
  Words<double, kRowSize> MICVAL;
  Words<double, kRowSize> PHSVAL;
  Words<double, kRowSize> TRNVAL;
  // Grain data of the element (GRNLOD, before the end-of-step update): the element's row
  // of the grain-size item 47 (GRNNRW values, at most kRowSize) and value 3 of its row of
  // the microstructure item 46 (GRNSIZ).
  std::int32_t GRNNRW = 0;
  Words<double, kRowSize> GRNROW;
  double GRNSIZ = 0.0;
  // The element's tensor state (item 51, the back stress; STVLOD): its row of up to six
  // components, zeros when the run has no such state.
  Words<double, 6> ETNSTA;
  // Velocity gradients L(a, b) = sum over corners of dN/dx_a v_b at the four points
  // (g, g), (-g, g), (-g, -g), (g, -g) and the centre: (L11, L21, L12, L22) per point.
  Words<double, 20> VELGRD;
  // Nodal state variables of the four corners: slot k at (k - 1) x kStateSize + i.
  Words<double, 4 * kStateSize> SVCORN;

  // Node mode (USRSTN): coordinates, velocities, accumulated displacements, temperature,
  // temperature change, second state value, the five values of the die-wear contact
  // record, and the nodal copies of damage, effective strain and stresses (storage word 2).
  Words<double, 2> NXY;
  Words<double, 2> NVEL;
  Words<double, 2> NDISP;
  double NTEMP = 0.0, NDTEMP = 0.0, NSTAT2 = 0.0;
  Words<double, 5> NWEAR;
  double NDAMG = 0.0, NEPS = 0.0;
  Words<double, 6> NSTRES;

  Words<double, kStateSize> SVOELM;
  Words<double, kStateSize> SVNELM;
  Words<double, kStateSize> SVONOD;
  Words<double, kStateSize> SVNNOD;
};
inline ElmcomBlock ELMCOM;

// FAVG: element averages of the deformation gradient, left by the elasto-plastic point loop
// of the element under evaluation for the user routines it calls (flow stress and the
// like). 3 x 3 by columns, F(i, j) at i + 3 (j - 1); the in-plane 2 x 2 part is filled, the
// other entries are 0.
//   FAVGN  the average over the reference element of the gradient of the current
//          coordinates with respect to the reference coordinates
//   FAVGE  the average of the gradient at the end of the step, weighted by its determinant
struct FavgBlock {
  Words<double, 9> FAVGN;
  Words<double, 9> FAVGE;
};
inline FavgBlock FAVG;

// MSHDAT: the words CALMSH sets before it calls the user mesh hook for one object.
//   DIEVAL  words 19..24 of the primary die's record (displacement, velocity, load)
//   IOBJ, NODE1, NODE2, NNODE, ELEM1, ELEM2, NELEM  the object, its node and element
//           ranges and counts
//   OBJ74, OBJ2, OBJ3  object-record words 74, 2 and 3 (word 2 is also the first die-process
//           value, DIEW.DPRVAL(1))
//   IBDY3, IBDY4  BNDRY word 3 of the object's first die record, word 4 of its last
//   IELOFS  the element offset of the object's effective-strain values
struct MshdatBlock {
  Words<double, 6> DIEVAL;
  std::int32_t IOBJ = 0, NODE1 = 0, NODE2 = 0, NNODE = 0, ELEM1 = 0, ELEM2 = 0, NELEM = 0;
  double OBJ74 = 0.0, OBJ2 = 0.0, OBJ3 = 0.0;
  std::int32_t IBDY3 = 0, IBDY4 = 0, IELOFS = 0;
};
inline MshdatBlock MSHDAT;

// UOBJPT: the point of a user object under update, written by the user-object element
// before it calls the user elastic-material hook USRMAT: the element, the integration point
// (1..4) and the step number.
struct UobjptBlock {
  std::int32_t IELEM = 0;
  std::int32_t IPOINT = 0;
  std::int32_t ISTEP = 0;
};
inline UobjptBlock UOBJPT;

}  // namespace kal
