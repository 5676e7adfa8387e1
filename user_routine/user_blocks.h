// Data that the engine hands to the user routines through shared blocks.
#pragma once
#include <cstdint>

#include "fem2d/common/view.h"

namespace kal {

// ELMCOM: the user data channel. Before a user state-variable update the element or node
// packer copies the data of one element or one node into it.
//   IUPDRQ  update-request word: 1 when the packer asks for a user update
//   IELEM   the current element number (element mode), 0 in node mode
//   INODE   the current node number (node mode), 0 in element mode
//   ILOCAL, IMAT, IOBJ, ISTEP  the element's number within its object, its material, the
//           object and the step number
//   SVOELM, SVNELM  old and new element state variables (positions 1..kStateSize)
//   SVONOD, SVNNOD  old and new nodal state variables (positions 1..kStateSize)
struct ElmcomBlock {
  static constexpr int kStateSize = 1500;
  std::int32_t IUPDRQ = 0;
  std::int32_t IELEM = 0;
  std::int32_t INODE = 0;
  std::int32_t ILOCAL = 0;
  std::int32_t IMAT = 0;
  std::int32_t IOBJ = 0;
  std::int32_t ISTEP = 0;
  Words<double, kStateSize> SVOELM;
  Words<double, kStateSize> SVNELM;
  Words<double, kStateSize> SVONOD;
  Words<double, kStateSize> SVNNOD;
};
inline ElmcomBlock ELMCOM;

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

}  // namespace kal
