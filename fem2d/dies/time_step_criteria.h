// Criteria of the time-step controller: each takes the candidate increment and a flag as
// its last two arguments (DTCONT keeps its own argument order), may only lower the
// candidate, and sets the flag to 1 only on a strict decrease.
//
// DTSTRN, DTVOLC, DTDIST, DTGEOM, DTCONT, HAMDTS, SCRDTS and the spring limit SPRDTS.
#pragma once
#include <cstdint>
#include <vector>

#include "fem2d/common/view.h"

namespace kal {

// TSTW: words of the time-step control that no other block carries yet.
//   IROTDF  rotating-die flag: 1 when nodes stuck to a rotating die were given the die's
//           rotation velocities in this pass (set by the increment before TIMSTP)
//   NSPAIR  number of (spring die, rigid die) pairs with contact switched on
// The step limits DSTMAX, VCHELM, VCHOBJ and the contact tolerance CNTTOL are words of the
// step block STEP, loaded at start-up.
//   DTRES   result of the last time-step judgement (-1: an event at once), read by the
//           spring update
struct TimeStepWordsBlock {
  std::int32_t IROTDF = 0;
  std::int32_t NSPAIR = 0;
  std::int32_t DTRES = 0;
};
inline TimeStepWordsBlock TSTW;

// Effective-strain increment: the candidate is lowered to DSTMAX / rate of the fastest
// element of every deforming object (EPSRAT one value per element).
void DTSTRN(View<double> EPSRAT, View<std::int32_t> OBJTBL, std::int32_t NUMOBJ, double& candidate,
            std::int32_t& flag);

// Volume change of an element or an object over the candidate increment (RZ two per node,
// URZ with row length NDOF, ELMCON four per element).
void DTVOLC(View<double> RZ, View<double> URZ, View<std::int32_t> ELMCON, View<std::int32_t> OBJTBL,
            std::int32_t NUMOBJ, double& candidate, std::int32_t& flag);

// Distance target of the distance stop criterion: the time at which the two reference
// points of its objects reach the target distance.
void DTDIST(View<double> RZ, View<double> OBJREC, View<double> BNDRY, View<std::int32_t> OBJTBL,
            std::int32_t NUMOBJ, double& candidate, std::int32_t& flag);

// Contact time of free nodes against dies and boundaries; flag 0, 1 (lowered) or -1 (a node
// reaches its target inside the increment: the node is put into contact). Node times go to
// DTNODE with their target in NODBDY; die outlines are measured by DIETIM, node boundaries
// of meshed bodies (and self-contact) by BDYTIM.
void DTCONT(View<double> BNDRY, View<double> BDYPAR, View<double> CRVENT, View<double> RZ,
            View<double> URZ, View<double> DTNODE, View<std::int32_t> OBJTBL,
            View<std::int32_t> BDYNOD, View<std::int32_t> NODCOD, View<std::int32_t> NODBDY,
            double& candidate, std::int32_t NUMBDY, std::int32_t NUMNP, std::int32_t NUMOBJ,
            std::int32_t& flag, std::int32_t NDOF, View<std::int32_t> NODSMK, double CTDTSW,
            View<std::int32_t> ELMCON, std::int32_t NUMEL, View<std::int32_t> BDYELM);

// Axis marks (1 per node in marks, indexed by node number) of the boundary nodes lying with
// both list neighbours on the axis (geometry types 1 and 3 only).
void AXSMRK(View<double> BNDRY, View<double> RZ, View<std::int32_t> OBJTBL,
            View<std::int32_t> BDYNOD, std::int32_t NUMOBJ, std::vector<std::int32_t>& marks);

// Sliding error of the contact nodes of the NIFREC contact-pair records CNPAIR (7 words
// each): the earliest time at which a slave node, walked along its master, leaves the band
// of the contact tolerance CNTTOL (0: no limit); written to DTNODE of that node.
void DTGEOM(View<double> BNDRY, View<double> RZ, View<double> URZ, View<double> CRVENT,
            View<double> DTNODE, View<std::int32_t> BDYNOD, View<std::int32_t> NODCOD,
            View<std::int32_t> CNPAIR, std::int32_t NIFREC, double& candidate, std::int32_t& flag);

// The walk of DTGEOM along die entities (ENT, n of them, the die moving with dieVel) from
// entity e: the time at which X moving with V leaves the band of half-width T (or the
// accumulated time when the walk ends at the outline's end or turns back); 0 without
// relative motion.
double DIESLD(const double* ENT, std::int32_t n, const double* dieVel, const double* X,
              const double* V, std::int32_t e, double limit, double T);
// The walk along the segments of a closed node list (n entries, the last repeating the
// first) from segment k; returns the time at which the node leaves the band, or `time`
// when that is not before it (or the walk gives no result).
double BDYWLK(View<double> RZ, View<double> URZ, View<std::int32_t> list, std::int32_t n,
              const double* X, const double* V, std::int32_t k, double T, double time);

// Hammer and screw-press limits (DIEFRC: the die-force section of NODFRC, x force, y force
// and moment per die): the step may use no more than the remaining energy (word 10) at the
// power of the die forces over the efficiency. HAMDTS clears the flag on entry; SCRDTS
// leaves it as it is unless it lowers the candidate.
void HAMDTS(View<double> BNDRY, View<double> DIEFRC, double& candidate, std::int32_t& flag,
            View<double> TABDAT, View<std::int32_t> TABDIR);
void SCRDTS(View<double> BNDRY, View<double> DIEFRC, double& candidate, std::int32_t& flag,
            View<double> TABDAT, View<std::int32_t> TABDIR);

// Spring-die events (URZDIE: the die-velocity section of URZ); clears the flag itself;
// flag 1 lowered, -1 an event at once.
void SPRDTS(View<double> BNDRY, View<double> BDYPAR, View<std::int32_t> OBJTBL, View<double> CRVENT,
            View<double> URZDIE, std::int32_t NUMBDY, double& candidate, std::int32_t& flag);

}  // namespace kal
