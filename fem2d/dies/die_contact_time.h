// Contact time of a node against a die outline of line and arc entities that translates
// with the die velocity and rotates with an angular velocity about a centre.
#pragma once
#include <cstdint>

namespace kal {

// The die's motion: translation velocity, angular velocity (anticlockwise positive) and
// rotation centre.
struct DieMotion {
  double vel[2] = {0.0, 0.0};
  double omega = 0.0;
  double centre[2] = {0.0, 0.0};
};

// Lowers t (the time to beat) to the time after which the node at X moving with V reaches
// the outline of n entities at ENT (CRVENT words); 0 when it is already at or behind the
// surface and moving into the die. Only t is written.
void DIETIM(std::int32_t n, const DieMotion& die, const double* ENT, const double* X,
            const double* V, double& t);

// Kernels of DIETIM, open for the tests.
// Side of direction d against an entity: 1 when it points out of the die, else 2.
std::int32_t ENTSID(const double* ent, const double* X, const double* d);
// Crossing time of the ray X + d t with the fixed line A-B; lowers t (hit := 1).
void RAYSEG(const double* A, const double* B, const double* X, const double* d, double& t,
            std::int32_t& hit);
// Time for X moving with d to meet the line A-B rotating with omega about C; lowers t
// (hit := 1) when the meeting lies within [0, t].
void ROTLIN(const double* A, const double* B, const double* C, double omega, const double* X,
            const double* d, double& t, std::int32_t& hit);
// Velocities omega x (P - C) of the two ends of a line, four values.
void ROTVEL(const double* A, const double* B, const double* C, double omega, double* v);

}  // namespace kal
