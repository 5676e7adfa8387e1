// Contact time of a node against a moving die outline: three quick tests for nodes at or
// behind the surface, then the time against every entity (segment or arc kernel, and the
// rotating-line solve for rotating outlines of lines).
#include "fem2d/dies/die_contact_time.h"

#include <algorithm>
#include <cmath>

#include "fem2d/common/blocks.h"
#include "fem2d/common/driver_blocks.h"
#include "fem2d/common/stored_words.h"
#include "fem2d/dies/motion_kernels.h"
#include "fem2d/geometry/intersections.h"
#include "fem2d/geometry/projections.h"
#include "fem2d/geometry/searches.h"
#include "fem2d/geometry/vectors.h"

namespace kal {

namespace {

constexpr double kZeroTime = 1.0e-8;
// The quarter turn of the rotation tests.
constexpr double kRotationQuarter = 1.5707950592041016;

double dot(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1]; }
// a turned anticlockwise by the exact quarter turn.
void leftNormal(const double* a, double* n) { n[0] = -a[1], n[1] = a[0]; }
bool isType(const double* ent, double type) { return std::fabs(ent[0] - type) <= 1.0e-8; }
bool isLine(const double* ent) { return isType(ent, 1.0); }
bool isArc(const double* ent) { return isType(ent, 2.0); }

double dieTolerance() {
  const double t = contactTolerance();
  return t != 0.0 ? t : geometryTolerance();
}

// Corner approach of entities e1, e2 (both lines): the node moves into the corner region.
void CRNAPP(const double* e1, const double* e2, const double* X, const double* d, double& limit,
            std::int32_t& flag) {
  if (!isLine(e1) || !isLine(e2)) return;
  const double pts[6] = {e1[1], e1[2], e1[3], e1[4], e2[3], e2[4]};
  double foot[2] = {0.0, 0.0}, s = 1.0e8;
  std::int32_t seg = 0, side = 0;
  NEARPT(pts, X, foot, s, seg, 3, side, 0, nullptr, 0);
  if (!(s <= limit)) return;
  limit = std::fabs(s);
  flag = 0;
  if (s > 2.0 * std::sqrt(dot(d, d)) || side == 1) return;
  const std::int32_t k = std::clamp<std::int32_t>(seg, 1, 2);
  const double v[2] = {pts[2 * k] - pts[2 * k - 2], pts[2 * k + 1] - pts[2 * k - 1]};
  double n[2];
  leftNormal(v, n);
  if (dot(n, d) > 0.1) flag = 1;
}

// A node behind entity ent moving further into the die: t := 0.
void BHDAPP(const double* ent, const double* X, const double* d, double& t) {
  double n[2] = {0.0, 0.0};
  if (isLine(ent)) {
    const double dir[2] = {ent[3] - ent[1], ent[4] - ent[2]};
    leftNormal(dir, n);
  } else if (isArc(ent)) {
    n[0] = X[0] - ent[3], n[1] = X[1] - ent[4];
    if (ent[5] > 0.0) n[0] = -n[0], n[1] = -n[1];
  }
  if (dot(d, n) > 0.0) t = 0.0;
}

// Radius and polar angle of v (a radius below 1e-11 gives the angle 1e-10).
void POLARP(const double* v, double& r, double& angle) {
  r = std::sqrt(dot(v, v));
  angle = r < 1.0e-11 ? 1.0e-10 : std::atan2(v[1], v[0]);
}

// Lowers time to the moment X moving with d reaches the circle of radius r about C; nothing
// when the path misses the circle or moves away from C outside it.
void CIRTIM(const double* X, const double* d, const double* C, double r, double& time) {
  const double p[2] = {X[0] - C[0], X[1] - C[1]};
  const double a = dot(d, d), b = 2.0 * dot(p, d), c = dot(p, p) - r * r;
  if (a == 0.0 || (c > 0.0 && b >= 0.0)) return;
  const double D = b * b - 4.0 * a * c;
  if (D < 0.0) return;
  const double t = c > 0.0 ? (-b - std::sqrt(D)) / (2.0 * a) : (-b + std::sqrt(D)) / (2.0 * a);
  if (t < time) time = t;
}

// Newton solve for the line parameter s and time tau at which X + d tau lies on the line
// whose ends (radii rA, rB, polar angles aA, aB about C) turn with omega. Returns false when
// the iteration does not converge or meets a singular system.
bool ROTNEW(const double* C, double rA, double aA, double rB, double aB, double omega,
            const double* X, const double* d, double& s, double& tau) {
  s = 0.5, tau = 0.0;
  for (int it = 0; it < 30; ++it) {
    const double cA = std::cos(aA + omega * tau), sA = std::sin(aA + omega * tau);
    const double cB = std::cos(aB + omega * tau), sB = std::sin(aB + omega * tau);
    const double Pa[2] = {C[0] + rA * cA, C[1] + rA * sA}, Pb[2] = {C[0] + rB * cB, C[1] + rB * sB};
    const double F[2] = {(1 - s) * Pa[0] + s * Pb[0] - X[0] - d[0] * tau,
                         (1 - s) * Pa[1] + s * Pb[1] - X[1] - d[1] * tau};
    const double Js[2] = {Pb[0] - Pa[0], Pb[1] - Pa[1]};
    const double Jt[2] = {omega * ((1 - s) * -rA * sA + s * -rB * sB) - d[0],
                          omega * ((1 - s) * rA * cA + s * rB * cB) - d[1]};
    const double det = Js[0] * Jt[1] - Js[1] * Jt[0];
    if (det == 0.0) return false;
    const double ds = -(F[0] * Jt[1] - F[1] * Jt[0]) / det;
    const double dt = -(Js[0] * F[1] - Js[1] * F[0]) / det;
    s += ds, tau += dt;
    if (std::sqrt(ds * ds + dt * dt) < 1.0e-5) return true;
  }
  return false;
}

// The rotating-line pre-test of a node (step 5): true when t was set to 0.
bool rotatingPenetration(std::int32_t n, const double* ENT, std::int32_t e, const DieMotion& die,
                         const double* X, const double* d, double& t) {
  const double* ent = entityAt(ENT, e);
  double q[2] = {X[0], X[1]}, len = 0.0, D = 0.0, c = 0.0;
  PRJSEG(q, ent + 1, ent + 3, len, D, c, 1);
  const double F[2] = {(1 - c) * ent[1] + c * ent[3], (1 - c) * ent[2] + c * ent[4]};
  double r[2] = {F[0] - die.centre[0], F[1] - die.centre[1]};
  const double rl = std::sqrt(dot(r, r));
  if (rl > 0.0) r[0] /= rl, r[1] /= rl;
  double tn[2] = {(ent[3] - ent[1]) / len, (ent[4] - ent[2]) / len};
  VROT(r, kRotationQuarter);
  VROT(tn, kRotationQuarter);
  const double rel[2] = {die.omega * rl * r[0] - d[0], die.omega * rl * r[1] - d[1]};
  const bool within = c > 0.0 && c < 1.0;
  if (D < 0.0 && within) {
    if (dot(rel, tn) < 0.0) return (t = 0.0, true);
    return false;
  }
  if (D > 0.0 && within) return false;
  if (D > 0.0 && D > t * t * dot(rel, rel)) return false;
  std::int32_t k = c < 1.0e-5 ? e - 1 : e;
  if (k >= n) k -= 1;
  if (k < 1) k = 1;
  const double* a = entityAt(ENT, k);
  double pts[6] = {a[1], a[2], a[3], a[4], 0.0, 0.0};
  std::int32_t npt = 2;
  if (k + 1 <= n) pts[4] = entityAt(ENT, k + 1)[3], pts[5] = entityAt(ENT, k + 1)[4], npt = 3;
  double foot[2] = {0.0, 0.0}, dist = 10000.0;
  std::int32_t seg = 0, side = 0;
  NEARPT(pts, X, foot, dist, seg, npt, side, 0, nullptr, 0);
  if (side < 0) return (t = 0.0, true);
  return false;
}

// The zero time of entity i is dropped when the node leaves the neighbouring entity j.
bool leavesNeighbour(std::int32_t j, std::int32_t n, const double* ENT, const double* X,
                     const double* d) {
  return j >= 1 && j <= n && ENTSID(entityAt(ENT, j), X, d) == 1;
}

}  // namespace

std::int32_t ENTSID(const double* ent, const double* X, const double* d) {
  double s = 0.0;
  if (isLine(ent)) {
    s = (ent[4] - ent[2]) * d[0] - (ent[3] - ent[1]) * d[1];
  } else {
    double r[2] = {X[0] - ent[3], X[1] - ent[4]};
    if (ent[5] < 0.0) r[0] = -r[0], r[1] = -r[1];
    s = dot(r, d);
  }
  return s >= 1.0e-6 ? 1 : 2;
}

void RAYSEG(const double* A, const double* B, const double* X, const double* d, double& t,
            std::int32_t& hit) {
  if (d[0] == 0.0 && d[1] == 0.0) return;
  const double len = pointDistance(A, B);
  if (len < 1.0e-9) return;
  const double u[2] = {(B[0] - A[0]) / len, (B[1] - A[1]) / len};
  double n[2];
  leftNormal(u, n);
  const double s = dot(n, d);
  if (s < 1.0e-5) return;
  const double AX[2] = {A[0] - X[0], A[1] - X[1]};
  const double tau = dot(n, AX) / s;
  const double at[2] = {X[0] + tau * d[0] - A[0], X[1] + tau * d[1] - A[1]};
  const double along = dot(at, u), E = geometryTolerance();
  if (along < -E || along > len + E) return;
  if (std::fabs(t) > std::fabs(tau)) {
    t = tau;
    hit = 1;
  }
}

void ROTVEL(const double* A, const double* B, const double* C, double omega, double* v) {
  double a[2] = {(A[0] - C[0]) * omega, (A[1] - C[1]) * omega};
  double b[2] = {(B[0] - C[0]) * omega, (B[1] - C[1]) * omega};
  VROT(a, kRotationQuarter);
  VROT(b, kRotationQuarter);
  v[0] = a[0], v[1] = a[1], v[2] = b[0], v[3] = b[1];
}

void ROTLIN(const double* A, const double* B, const double* C, double omega, const double* X,
            const double* d, double& t, std::int32_t& hit) {
  if (omega == 0.0) return;
  const double a[2] = {A[0] - C[0], A[1] - C[1]}, b[2] = {B[0] - C[0], B[1] - C[1]};
  double rA = 0.0, aA = 0.0, rB = 0.0, aB = 0.0;
  POLARP(a, rA, aA);
  POLARP(b, rB, aB);
  double tA = 2.0 * t, tB = 2.0 * t;
  CIRTIM(X, d, C, rA, tA);
  CIRTIM(X, d, C, rB, tB);
  if (tA > t && tB > t) return;
  double s = 0.0, tau = 0.0;
  if (!ROTNEW(C, rA, aA, rB, aB, omega, X, d, s, tau)) return;
  if (s < -1.0e-5 || s > 1.0 + 1.0e-5 || tau < 0.0 || tau > t) return;
  t = tau;
  hit = 1;
}

void DIETIM(std::int32_t n, const DieMotion& die, const double* ENT, const double* X,
            const double* V, double& t) {
  // 1.
  const double T = dieTolerance();
  const double d[2] = {V[0] - die.vel[0], V[1] - die.vel[1]};
  const double L = std::sqrt(dot(d, d));
  const double w = die.omega;
  if (std::sqrt(L * L + w * w) < 1.0e-8 || n < 1) return;
  // 2. Nearest entity and signed distance.
  double foot[2] = {X[0], X[1]}, tang[2] = {0.0, 0.0}, P = 0.0;
  std::int32_t k = 1, e = 0;
  NRENTY(n, ENT, foot, tang, k, e, GETP.IGEOTP, P);
  // 3. Corner test.
  double limit = 1.0001 * std::fabs(P);
  for (std::int32_t i = 1; i < n; ++i) {
    std::int32_t flag = 0;
    CRNAPP(entityAt(ENT, i), entityAt(ENT, i + 1), X, d, limit, flag);
    if (flag == 1) return (void)(t = 0.0);
  }
  // 4. Behind the surface.
  if (P < 0.0 && e > 0) {
    BHDAPP(entityAt(ENT, e), X, d, t);
    if (ALEW.NALEST > 0 && ALEW.ALEOPT > 0) t = 0.0;
    if (t == 0.0) return;
  }
  // 5. Rotation.
  bool rotPath = false;
  if (w != 0.0) {
    rotPath = true;
    for (std::int32_t i = 1; i <= n; ++i)
      if (nearestWord(entityAt(ENT, i)[0]) == 2) rotPath = false;
    if (rotPath && e > 0 && rotatingPenetration(n, ENT, e, die, X, d, t)) return;
  }
  // 6. Entity by entity.
  for (std::int32_t i = 1; i <= n; ++i) {
    const double* ent = entityAt(ENT, i);
    if (isLine(ent)) {
      const double *A = ent + 1, *B = ent + 3;
      if (GETP.IGEOTP == 1 && A[0] <= 0.0 && B[0] <= 0.0) continue;
      double vseg[4] = {0.0, 0.0, 0.0, 0.0};
      if (w != 0.0) ROTVEL(A, B, die.centre, w, vseg);
      double tau = t;
      std::int32_t flag = 0;
      TCTSEG(A, 2, vseg, X, d, tau, flag);
      if (tau == 0.0 && P > 0.0 && w == 0.0) {
        tau = t;
        std::int32_t hit = 0;
        RAYSEG(A, B, X, d, tau, hit);
        if (tau <= 0.0) tau = t;
      }
      std::int32_t rotHit = 0;
      if (rotPath && L > 0.0) {
        ROTLIN(A, B, die.centre, w, X, d, tau, rotHit);
        if (tau <= 0.0) tau = t;
      }
      if (rotHit == 0 && std::fabs(tau) <= kZeroTime) {
        double q[2] = {X[0], X[1]}, len = 0.0, D = 0.0, c = 0.0;
        PRJSEG(q, A, B, len, D, c, 1);
        const bool drop = (c * len < T && leavesNeighbour(i - 1, n, ENT, X, d)) ||
                          ((1.0 - c) * len < T && leavesNeighbour(i + 1, n, ENT, X, d));
        if (drop) continue;
      }
      if (t > std::fabs(tau)) t = tau;
    } else if (isArc(ent)) {
      double tau = t;
      std::int32_t hit = 0;
      ARCTIM(ent + 1, ent + 3, ent[5], X, d, tau, T, hit);
      if (tau < 0.0) tau = t;
      if (std::fabs(tau) <= kZeroTime) {
        double q[2] = {X[0], X[1]}, D = 0.0, a = 0.0;
        PRJARC(q, ent + 1, ent + 3, ent[5], D, a, 1);
        const bool drop = (std::fabs(a) < 1.0e-4 && leavesNeighbour(i - 1, n, ENT, X, d)) ||
                          (std::fabs(ent[5] - a) < 1.0e-4 && leavesNeighbour(i + 1, n, ENT, X, d));
        if (drop) continue;
      }
      if (t > tau) t = tau;
    } else {
      continue;
    }
    if (t == 0.0) return;
  }
}

}  // namespace kal
