/*
 * Integrates boundary terms over straight two-node edges and ties edges to the mesh. The
 * integrating kernels compute the edge length once, take shape values and weights from the shared
 * two-point rule, and sum into small local arrays. EDGLOD gets its load from the matrix of EDGMAT,
 * while EDGINT and EDGINTDW interpolate nodal values at each point. ADDNOD scatters local vectors
 * into global ones, and EDGELM searches the connectivity for the element behind an edge.
 */
#include "fem2d/boundary/edge_kernels.h"

#include "fem2d/common/blocks.h"
#include "fem2d/common/run_stop.h"
#include "lib2d/format.h"

namespace kal {

void EDGMAT(const double* XY, double* M, std::int32_t IGEO) {
  const double L = edge::length(XY);
  M[0] = M[1] = M[2] = M[3] = 0.0;
  // Two points integrate cubics exactly, which covers N N^T times a linear radius. Without radius
  // weighting an edge of length 6 gives 2 on the diagonal and 1 off it.
  for (int g = 0; g < 2; ++g) {
    const edge::Point p = edge::point(XY, IGEO, g, L);
    M[0] += p.N1 * p.N1 * p.w;
    M[2] += p.N1 * p.N2 * p.w;
    M[1] += p.N1 * p.N2 * p.w;
    M[3] += p.N2 * p.N2 * p.w;
  }
}

void EDGLOD(std::int32_t IGEO, const double* XY, const double* V, double* P, double* F) {
  P[0] = P[1] = P[2] = 0.0;
  F[0] = F[1] = 0.0;
  if (V[0] == 0.0 && V[1] == 0.0) return;
  double M[4];
  EDGMAT(XY, M, IGEO);
  F[0] = M[0] * V[0] + M[2] * V[1];
  F[1] = M[1] * V[0] + M[3] * V[1];
}

void EDGINT(std::int32_t IGEO, const double* XY, const double* A, const double* TA,
            const double* TB, const double* TC, double* S, double* F, double theta) {
  S[0] = S[1] = S[2] = 0.0;
  F[0] = F[1] = 0.0;
  const double L = edge::length(XY);
  for (int g = 0; g < 2; ++g) {
    const edge::Point p = edge::point(XY, IGEO, g, L);
    const double a1 = edge::interp(p, A), a2 = edge::interp(p, A + 2);
    const double ta = edge::interp(p, TA), tb = edge::interp(p, TB), tc = edge::interp(p, TC);
    // With both coefficients 2, both environments 100 and tc = 40, q is 120 for any theta. S below
    // takes a2 without theta, so that factor is left to the caller.
    const double q = (1.0 - theta) * a1 * (ta - tc) + theta * a2 * (tb - tc);
    F[0] += p.N1 * q * p.w;
    F[1] += p.N2 * q * p.w;
    S[0] += p.N1 * p.N1 * a2 * p.w;
    S[1] += p.N1 * p.N2 * a2 * p.w;
    S[2] += p.N2 * p.N2 * a2 * p.w;
  }
}

void EDGINTDW(std::int32_t IGEO, const double* XY, const double* dXY, const double* A,
              const double* TA, const double* TB, const double* TC, const double* U,
              const double* FLUX, double* F, double theta) {
  const double L = edge::length(XY);
  // weightChange divides by L. F is added to and not cleared here, so the caller must initialise
  // it.
  if (!(L > 0.0)) return;
  for (int g = 0; g < 2; ++g) {
    const edge::Point p = edge::point(XY, IGEO, g, L);
    const double dw = edge::weightChange(XY, dXY, IGEO, g, L);
    const double a1 = edge::interp(p, A), a2 = edge::interp(p, A + 2);
    const double ta = edge::interp(p, TA), tb = edge::interp(p, TB), tc = edge::interp(p, TC);
    const double u = edge::interp(p, U);
    // The end temperature is tc + u, hence tb - tc - u at the new level.
    const double q = (1.0 - theta) * a1 * (ta - tc) + theta * a2 * (tb - tc - u) +
                     (FLUX != nullptr ? edge::interp(p, FLUX) : 0.0);
    F[0] += p.N1 * q * dw;
    F[1] += p.N2 * q * dw;
  }
}

void ADDNOD(const double* V, View<double> G, std::int32_t n, const std::int32_t* IDX) {
  for (std::int32_t i = 0; i < n; ++i) G(IDX[i]) += V[i];
}

std::int32_t EDGELM(std::int32_t N1, std::int32_t N2, View<std::int32_t> ELMCON,
                    std::int32_t NUMEL) {
  for (std::int32_t e = 1; e <= NUMEL; ++e) {
    for (int k = 1; k <= 4; ++k) {
      const std::int32_t a = ELMCON(4 * std::int64_t(e - 1) + k);
      // k % 4 + 1 wraps corner 4 back to corner 1, so the closing side is tested too.
      const std::int32_t b = ELMCON(4 * std::int64_t(e - 1) + (k % 4) + 1);
      if ((a == N1 && b == N2) || (a == N2 && b == N1)) return e;
    }
  }
  writeFmt(IOUT, "('FAIL TO FIND ELEMENT WITH EDGE NODES ',2I5)", {N1, N2});
  stopOnError(kStopDamagedDatabase);
}

}  // namespace kal
