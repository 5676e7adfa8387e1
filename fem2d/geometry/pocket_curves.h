// Curve routines of the trapped-pocket geometry (and the volume objective): whether a die
// outline reaches a symmetry line (PKTBND, PKTHIT), the entity of an outline nearest to a
// point (NRSTEN), and die polygons between two anchor points along entities (PKTSEG, PKTDSC)
// or along a node polyline (PKTCPY).
//
// An entity list is NE consecutive CRVENT records, closed: entity NE is followed by entity 1.
// A polyline is a vector of (x, y) pairs; point k (1-based) is (pts[2k-2], pts[2k-1]).
#pragma once
#include <cstdint>
#include <vector>

#include "fem2d/common/view.h"

namespace kal {

using Polyline = std::vector<double>;

// HIT = the first entity visited that reaches the line x = C (D = 1) or y = C (D = 2); 0 when
// none does. Order O = 1 visits S, S-1, ..., 1, NE, ..., S+1; O = 2 visits S, S+1, ..., NE,
// 1, ..., S-1. A line reaches it when C lies between its end coordinates (ends included), an
// arc when one of its BNDDSC chords does.
void PKTHIT(std::int32_t NE, const double* ENT, std::int32_t S, double C, std::int32_t D,
            std::int32_t O, std::int32_t& HIT);

// PKTHIT (from entity 1, upwards) over the outline of die record B: its entities for kinds 1
// and 2, its node segments taken as lines for kind 3; HIT = 0 for any other kind.
void PKTBND(View<std::int32_t> BNDNOD, View<double> RZ, View<double> BNDRY, View<double> CRVARR,
            double C, std::int32_t B, std::int32_t D, std::int32_t& HIT);

// The entity of the NE at ENT nearest to P (NEAREST, 0 when none) and its signed distance
// DIST (unsigned when the foot lies beyond the ends of a line). Axisymmetric runs (IGEO 1)
// pass over lines on the axis and lengthen lines ending at it (axisLine) by the tolerance:
// twice the contact tolerance, else the geometric tolerance, else 1e-5.
void NRSTEN(std::int32_t NE, const double* ENT, const double* P, std::int32_t& NEAREST,
            std::int32_t IGEO, double& DIST);

// Polyline from P1 along entities E1 to E2 (wrapping past NE) to P2: the BNDDSC points of the
// entities, the first replaced by P1 and the last by P2; points of an end arc that lie
// beyond the anchor are moved onto it.
void PKTSEG(const double* ENT, std::int32_t NE, std::int32_t E1, std::int32_t E2, const double* P1,
            const double* P2, Polyline& PTS);

// As PKTSEG with P1 and P2 as extra first and last points, and the entity that reaches the
// line x = C (D = 1) or y = C (D = 2) cut there: E1 when SIDE is 1, E2 when SIDE is 2.
void PKTDSC(const double* ENT, std::int32_t NE, std::int32_t E1, std::int32_t E2, const double* P1,
            const double* P2, Polyline& PTS, double C, std::int32_t D, std::int32_t SIDE);

// Polyline from P1 along segments J1 to J2 (wrapping) of the node list of ND positions from
// FD to P2: the segment nodes, the first replaced by P1 and the last by P2.
void PKTCPY(View<double> RZ, View<std::int32_t> BNDNOD, std::int32_t FD, std::int32_t ND,
            std::int32_t J1, std::int32_t J2, const double* P1, const double* P2, Polyline& PTS);

// The ND-1 segments of the node list from position FD as line entities (sweep 0).
std::vector<double> segmentEntities(View<double> RZ, View<std::int32_t> BNDNOD, std::int32_t FD,
                                    std::int32_t ND);

}  // namespace kal
