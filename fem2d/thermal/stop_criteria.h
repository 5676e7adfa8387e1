// The user's stop criteria of a run (STPCRT) and the four routines that serve them: the
// distance between the two criterion objects (OBJDST), all boundary nodes of an object in
// contact (ALLCNT), contact and speed of an object's boundary nodes (OBJVEL) and the
// contact-length ratio of an object (CNTARA).
#pragma once
#include <cstdint>

#include "fem2d/common/view.h"

namespace kal {

// The arrays and words the stop criteria read. Node arrays carry NDOF values per node
// (URZ, NODCOD: the row length of their item), RZ two per node; OBJHDR is the object part
// of the step header (the entry of object k from (k - 1) x its row length + 1).
struct StopCriteriaArgs {
  View<double> URZ;                 // nodal velocities
  View<double> OBJREC;              // per-object real records, one row per object
  View<double> OBJHDR;              // object entries of the step header
  View<double> BNDRY;               // die-control rows
  std::int32_t NUMOBJ = 0;          // number of objects
  double maxStrain = 0.0;           // largest effective strain of the step
  std::int32_t energy = 0;          // 5: hammer energy used up, 7: screw-press energy used up
  View<std::int32_t> NODCOD;        // node codes: 0 free, 1 prescribed, -b in contact with b
  View<std::int32_t> BNDNOD;        // boundary node lists
  View<std::int32_t> OBJTBL;        // object table
  std::int32_t velocityObject = 0;  // object of the velocity criterion (0: off)
  View<double> NODTMP;              // nodal temperatures
  std::int32_t dwell = 0;           // dwell state: 1 dwelling, -1 dwell time ended, 0 otherwise
  View<double> RZ;                  // nodal coordinates
  std::int32_t mode = 0;            // 1 at the step-loop set-up, 0 after a written step
  View<std::int32_t> TABDIR;        // table directory
  View<double> TABDAT;              // table store
};

// Tests the stop criteria of RUNLIM in their order of priority. When one fires: its
// message on the listing, ISTOP := 0, ISTCOD := its code (101 to 114) and stopFlag := 1
// (never cleared here); at most one fires per call.
void STPCRT(const StopCriteriaArgs& a, std::int32_t& stopFlag);

// Distance of the two criterion objects' reference points into RUNLIM (current, smallest
// and previous distance); with fewer than two points nothing changes.
void OBJDST(View<double> RZ, View<double> OBJREC, View<std::int32_t> OBJTBL);

// The distance of a point difference (dx, dy) by the distance component of RUNLIM (0
// Euclidean, 1 |dx|, 2 |dy|); false for any other component.
bool criterionDistance(double dx, double dy, double& d);

// result := 1 when every node listed on the boundaries of the object (type 1 or above 2)
// has code 1 or a contact code on either degree of freedom and more than 4 nodes are
// listed, else 0.
void ALLCNT(View<double> BNDRY, View<std::int32_t> OBJTBL, View<std::int32_t> BNDNOD,
            View<std::int32_t> NODCOD, std::int32_t& result, std::int32_t object);

// result := 1 when at most one listed boundary node of the object is free (both codes 0)
// and more than 4 are listed; else -1 when lowRate is 1 and all listed nodes stand still
// (speeds within 1e-8 of each other and at most 1e-8); else 0.
void OBJVEL(View<double> URZ, View<double> BNDRY, View<std::int32_t> OBJTBL,
            View<std::int32_t> BNDNOD, View<std::int32_t> NODCOD, std::int32_t& result,
            std::int32_t object, std::int32_t lowRate);

// ratio := contact length / (1e-10 + total length) over the boundary segments of the object
// (self-contact, axis and held segments as the criterion counts them).
void CNTARA(std::int32_t object, View<std::int32_t> OBJTBL, View<double> BNDRY,
            View<std::int32_t> BNDNOD, View<std::int32_t> NODCOD, View<double> RZ, double& ratio);

}  // namespace kal
