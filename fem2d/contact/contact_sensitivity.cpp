#include "fem2d/contact/contact_sensitivity.h"

#include <cmath>

#include "fem2d/common/object_table.h"
#include "fem2d/common/optimisation_blocks.h"
#include "fem2d/contact/contact_update.h"
#include "fem2d/geometry/searches.h"

namespace kal {

bool contactSensitivityPass() { return OPTIM1.IOPT(3) == 1 && OPTIM1.ISENS == 1; }

void rigidFootSensitivity(const double* entity, const double X[2], const double F[2],
                          const double t[2], const double* dAB, double dX[2]) {
  const double along = dX[0] * t[0] + dX[1] * t[1];
  if (entity[0] != 1.0) {
    dX[0] = along * t[0], dX[1] = along * t[1];
    return;
  }
  const double ax = entity[1], ay = entity[2];
  const double lx = entity[3] - ax, ly = entity[4] - ay;
  const double len = std::sqrt(lx * lx + ly * ly);
  const double T = ((F[0] - ax) * lx + (F[1] - ay) * ly) / (len * len);
  const double zero[4] = {0.0, 0.0, 0.0, 0.0};
  double D[2], dt[2];
  lineDesignDerivatives(dAB != nullptr ? dAB : zero, t, T, len, D, dt);
  const double Dt = D[0] * t[0] + D[1] * t[1];
  const double turn = (X[0] - F[0]) * dt[0] + (X[1] - F[1]) * dt[1];
  dX[0] = D[0] - Dt * t[0] + (along + turn) * t[0];
  dX[1] = D[1] - Dt * t[1] + (along + turn) * t[1];
}

void footSensitivities(const ContactData& M, std::int32_t n, std::int32_t Mb, std::int32_t e,
                       const double X[2], const double F[2], const double t[2]) {
  if (M.SENNOD.empty()) return;
  const double* entity = M.entities(Mb) + 6 * std::int64_t(e - 1);
  const std::int32_t object = boundaryOwner(M, Mb);
  for (std::int32_t k = 1; k <= OPTIM1.NDV(); ++k) {
    double dAB[4];
    const bool moves = !M.SENENT.empty() && entityDesignRow(M.SENENT, e, object, k, dAB);
    double dX[2] = {M.SENNOD(2 * k - 1, n), M.SENNOD(2 * k, n)};
    rigidFootSensitivity(entity, X, F, t, moves ? dAB : nullptr, dX);
    M.SENNOD(2 * k - 1, n) = dX[0];
    M.SENNOD(2 * k, n) = dX[1];
  }
}

}  // namespace kal
