/*
 * Assembles, constrains, checks and solves an unsymmetric system held in two profiles that share
 * the addresses SKYDIA. Elements are added first, then the penalties, and the solve comes last
 * because it replaces the profiles by their factors. A residual therefore needs profiles that have
 * not been factorised.
 */
#include "fem2d/steady/unsymmetric_profile.h"

#include "fem2d/common/blocks.h"
#include "fem2d/solver/unsymmetric.h"
#include "lib2d/units.h"

namespace kal {

namespace {
constexpr double kPenalty = 1.0e9;
}  // namespace

void SSASMU(View<double> lower, View<double> upper, View<double> F, const ElementMatrix& K,
            const ElementMatrix& C, const double* RE, View<std::int32_t> SKYDIA,
            const std::int32_t* LM, int n) {
  for (int d = 0; d < n; ++d) {
    const std::int32_t ed = LM[d];
    if (ed <= 0) continue;
    F(ed) += RE[d];
    for (int h = 0; h < n; ++h) {
      const std::int32_t eh = LM[h];
      // Each pair is stored under its larger equation number. For ed = 5 and eh = 3 the address is
      // SKYDIA(5) + 2, where lower gets M(5, 3) and upper M(3, 5).
      if (eh <= 0 || eh > ed) continue;
      const std::int64_t at = SKYDIA(ed) + (ed - eh);
      lower(at) += K[d][h] + C[d][h];
      upper(at) += K[h][d] + C[h][d];
    }
  }
}

void SSFIXP(View<double> lower, View<double> upper, View<double> F, View<std::int32_t> SKYDIA,
            std::int32_t numnp, View<double> values, View<std::int32_t> codes,
            View<std::int32_t> EQN, std::int32_t mode, std::int32_t zeroFlag) {
  for (std::int32_t n = 1; n <= numnp; ++n) {
    const std::int32_t e = EQN(n);
    if (codes(n) != 1 || e <= 0) continue;
    const std::int64_t D = SKYDIA(e);
    if (mode == 1) {
      F(e) = 0.0;
      if (zeroFlag == 1) continue;
      lower(D) *= kPenalty;
      upper(D) *= kPenalty;
      continue;
    }
    lower(D) *= kPenalty;
    upper(D) *= kPenalty;
    // Uses the diagonal already enlarged: a diagonal of 2 and a value of 500 give F = 1.0e12 over
    // 2.0e9, so the solution comes out very near 500.
    F(e) = values(n) * lower(D);
  }
}

void unsymmetricResidual(View<double> lower, View<double> upper, View<double> x, View<double> y,
                         View<std::int32_t> SKYDIA, std::int32_t NEQ) {
  for (std::int32_t j = 1; j <= NEQ; ++j) {
    // The height counts the diagonal, so k stops one short of it. The last column needs SKYDIA(NEQ
    // + 1).
    const std::int64_t D = SKYDIA(j), height = SKYDIA(j + 1) - D;
    y(j) -= lower(D) * x(j);
    for (std::int64_t k = 1; k < height; ++k) {
      const std::int32_t i = j - static_cast<std::int32_t>(k);
      y(i) -= upper(D + k) * x(j);  // M(i, j)
      y(j) -= lower(D + k) * x(i);  // M(j, i)
    }
  }
}

void solveUnsymmetric(View<double> lower, View<double> upper, View<double> F,
                      View<std::int32_t> SKYDIA, std::int32_t NEQ) {
  // The solver takes the entries above the diagonal in its first profile and those below it
  // in its second.
  UCLSOL(upper, lower, F, SKYDIA, NEQ, 0, IOUT);
}

}  // namespace kal
