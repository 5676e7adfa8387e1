// Nearest searches: the nearest entity of a rigid curve (NRENTY), the nearest point of a
// polyline (NEARPT, PNTPOL) and the nearest separable segment of a boundary (NRBSEG).
#pragma once
#include <cstdint>

#include "fem2d/common/view.h"

namespace kal {

// The line from a to b as the axisymmetric searches see it, within the axis tolerance tolx:
// a line ending on the axis (x = 0) is lengthened across it (by its distance from the far
// end plus tolx), a line near the axis is moved to x = -tolx .. -2 tolx. Returns false when
// the line is passed over (shorter than 1e-15 or lying on the axis).
bool axisLine(double* a, double* b, double tolx);

// Nearest entity of the NE entities at ENT to point P, searched from entity K (J = -j forces
// entity j). P becomes the foot point, TANG the unit tangent there in the direction of travel,
// J the chosen entity and DIST the signed distance found by the search (1.0E7 when forced).
// IGEO = 1 (axisymmetric) treats lines on and ending at the axis x = 0 specially. SENS holds
// the design derivatives of the line end points (four doubles per row) read in a sensitivity
// solve; DFOOT and DTANG of the optimisation words are set from them.
// When no entity qualifies, J = 0, DIST = 1.0E7, P stays and TANG = (0, 0).
void NRENTY(std::int32_t NE, const double* ENT, double* P, double* TANG, std::int32_t& K,
            std::int32_t& J, std::int32_t IGEO, double& DIST, View<double> SENS = {});

// The design derivatives (dA.x, dA.y, dB.x, dB.y) of the end points of entity `entity` of
// the curve of `object` for design variable idv: the row of SENS of the last design block of
// that object (GEOOPT block table). False when no block belongs to the object.
bool entityDesignRow(View<double> SENS, std::int32_t entity, std::int32_t object, std::int32_t idv,
                     double dAB[4]);
// Design derivatives of the foot point (parameter T along the line of length len and unit
// direction t) and of the unit direction, from the end-point derivatives dAB.
void lineDesignDerivatives(const double dAB[4], const double t[2], double T, double len,
                           double dfoot[2], double dtang[2]);

// Nearest point of the polyline of NPT points (two doubles each in PTS, or PTS point INDEX(k)
// when IUSEIDX != 0; closed when ICLOSED = 1) to P within the search radius DIST. Out: FOOT,
// DIST (absolute), ISEG (the caller sets 0; segment, or the nearest node when it is a node),
// ISIDE (+1 right, -1 left, 0 on the polyline).
void NEARPT(const double* PTS, const double* P, double* FOOT, double& DIST, std::int32_t& ISEG,
            std::int32_t NPT, std::int32_t& ISIDE, std::int32_t ICLOSED, const std::int32_t* INDEX,
            std::int32_t IUSEIDX);

// As NEARPT, leaving out (when the points come through INDEX) segments whose two nodes are
// both prescribed in the same direction (NCODE: NDOF codes per node, row length NDOF).
void PNTPOL(const double* PTS, const double* P, double* FOOT, double& DIST, std::int32_t& ISEG,
            std::int32_t NPT, std::int32_t& ISIDE, std::int32_t ICLOSED, const std::int32_t* INDEX,
            std::int32_t IUSEIDX, View<std::int32_t> NCODE);

// Nearest segment of the closed boundary node list BND (NB entries, the last repeating the
// first) to P among the segments that may separate from rigid boundary IDIE, leaving out the
// segments of node IEXCL (at position ISTART). P becomes the foot point, TDIR the unit
// direction of the segment, ISEG its first position (or a neighbouring position of ISTART).
// When no segment qualifies, ISEG = 0 and P and TDIR stay.
void NRBSEG(std::int32_t NB, const std::int32_t* BND, View<std::int32_t> NCODE, const double* RZ,
            double* P, double* TDIR, std::int32_t IEXCL, std::int32_t ISTART, std::int32_t IDIE,
            double SPARE, std::int32_t& ISEG);

// Nearest entity of a rigid outline to point P (moved onto it), the search of pair building,
// node release, node separation and the spring-loaded dies. mode 1 (deformation) leaves out
// short lines whose two ends touch another outline; entEnd: the ENTEND records of the
// outline's entities (record 1 = its first entity; null: no entity end is marked); Lr the
// reference length (the search tolerance is at most 0.01 Lr).
struct NearestEntity {
  std::int32_t count = 0;       // entities of the outline
  const double* ent = nullptr;  // its first entity
  const std::int32_t* entEnd = nullptr;
  std::int32_t master = 0;  // the outline's boundary
  std::int32_t mode = 1;
  double Lr = 0.0;
};
// Returns the entity (0: none, distance unchanged), with the unit tangent at the foot point
// and the distance (signed on the entity, unsigned beyond a line's ends).
std::int32_t NRENTS(const NearestEntity& s, double* P, double* tangent, double& distance);

}  // namespace kal
