#include "fem2d/thermal/temperature_sensitivity.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <vector>

#include "fem2d/common/blocks.h"
#include "fem2d/common/items.h"
#include "fem2d/common/optimisation_blocks.h"
#include "fem2d/common/run_stop.h"
#include "fem2d/common/solver_blocks.h"
#include "fem2d/common/stored_words.h"
#include "fem2d/geometry/measuring_points.h"
#include "fem2d/solver/affine_fixed_point.h"
#include "fem2d/solver/cg.h"
#include "fem2d/solver/skyline.h"
#include "fem2d/solver/solver_instance.h"
#include "fem2d/solver/solver_words.h"
#include "fem2d/thermal/blocks.h"
#include "fem2d/thermal/heat_matrices.h"
#include "fem2d/thermal/step_manager.h"
#include "lib2d/format.h"
#include "lib2d/units.h"

namespace kal {

namespace {

TemperatureSensitivityWork work;

template <class T>
View<T> vec(std::vector<T>& v) {
  return View<T>(v.data(), 1, static_cast<std::int64_t>(v.size()));
}

// Solves the pseudo-load in sys.F with the copy of the substep's matrix by the temperature
// solver code; returns the solution in equation order.
std::vector<double> solvePseudoLoad(ThermalSystem& sys, std::vector<double>& copy, View<double> DT,
                                    View<std::int32_t> codes) {
  const std::int32_t numnp = RSCE.NUMNP();
  const std::int32_t t = SOLT.TSOLVR();
  ++work.solves;
  std::vector<double> zero(static_cast<std::size_t>(numnp), 0.0);
  if (t < 2 || t == 3) {
    FIXPEN(sys.matrix(), vec(sys.F), numnp, vec(zero), codes, vec(sys.EQN), 1, 1);
    if (t < 2)
      SKYSOL(vec(copy), vec(sys.F), vec(sys.DIAG), sys.NEQ, 2);
    else
      SPRSOL(sys.solver(), sys.matrixOf(copy), vec(sys.F));
    return std::vector<double>(sys.F.begin(), sys.F.begin() + sys.NEQ);
  }
  std::vector<double> x(static_cast<std::size_t>(sys.NEQ), 0.0);
  double r = 0.0;
  for (std::int32_t i = 0; i < sys.NEQ; ++i) r += sys.F[i] * sys.F[i];
  if (std::sqrt(r) == 0.0) return x;
  std::vector<std::int32_t> slot(static_cast<std::size_t>(sys.NEQ), 0);
  for (std::int32_t n = 1; n <= numnp; ++n)
    if (sys.EQN[n - 1] > 0) slot[sys.EQN[n - 1] - 1] = n;
  FIXELM(vec(sys.A), vec(sys.F), vec(zero), vec(slot), codes, vec(sys.DIAG), sys.NEQ, sys.maxHeight,
         1);
  for (std::int32_t n = 1; n <= numnp; ++n)
    if (sys.EQN[n - 1] > 0) x[sys.EQN[n - 1] - 1] = DT(n);
  std::vector<double> p(x.size()), q(x.size()), res(x.size());
  CGSOLV(vec(copy), vec(sys.F), vec(x), vec(p), vec(res), vec(q), sys.NEQ, vec(sys.DIAG));
  return x;
}

}  // namespace

View<double> temperatureSensitivities(const ThermalSystem& sys, std::int32_t columns) {
  const std::int64_t first = OPTIM1.RSECT(99), ld = OPTIM1.RSECTN(99);
  const std::int64_t n = ld * RSCE.NUMNP();
  if (ld < columns || first < 1 || first - 1 + n > sys.DESIGN.extent()) {
    writeFmt(IOUT,
             "(/,' *** ERROR: THE NODAL SENSITIVITIES OF THE DESIGN-DATA RECORD (',I6,"
             "' VALUES PER NODE FROM POSITION',I12,')',/,'     DO NOT FIT',I4,"
             "' COLUMNS IN THE RECORD OF',I12,' VALUES')",
             {static_cast<long long>(ld), static_cast<long long>(first), columns,
              static_cast<long long>(sys.DESIGN.extent())});
    stopOnError(kStopDamagedDatabase);
  }
  return View<double>(sys.DESIGN.at(first), ld, n);
}

namespace {

bool firstCall = true;  // no call of the run has got past the optimisation flag yet

// A real section of the design-data record: n values from RSECT(k), checked.
View<double> section(const ThermalSystem& sys, int k, std::int64_t n) {
  const std::int64_t first = OPTIM1.RSECT(k);
  if (n <= 0) return View<double>();
  if (first < 1 || first - 1 + n > sys.DESIGN.extent()) {
    writeFmt(IOUT,
             "(/,' *** ERROR: REAL SECTION',I4,' OF THE DESIGN-DATA RECORD OF FOR015',/,"
             "'     (',I12,' VALUES FROM POSITION',I12,') LIES OUTSIDE THE RECORD OF',I12,"
             "' VALUES')",
             {k, static_cast<long long>(n), static_cast<long long>(first),
              static_cast<long long>(sys.DESIGN.extent())});
    stopOnError(kStopDamagedDatabase);
  }
  return View<double>(sys.DESIGN.at(first), 1, n);
}

// Objective 61: the measuring points of real section 7 (x, y, element, s, t) located in the
// mesh; a point of the table that no element holds and no boundary of an active object
// reaches ends the run (an error of the model data).
View<double> locatedPoints(const ThermalSystem& sys) {
  auto& O = OPTIM1;
  const std::int32_t n = std::max(O.IOPT(7), 0);
  View<double> Q(section(sys, 7, 5 * std::int64_t(n)).data(), 5, 5 * std::int64_t(n));
  View<std::int32_t> ELMCON = iitem(item::ELMCON), BNDNOD = iitem(item::BNDNOD);
  View<double> BNDRY = ritem(item::BNDRY);
  std::vector<std::int32_t> bndelm = boundaryElements(ELMCON, BNDNOD, BNDRY, RSCE.NUMEL());
  const MeshPoints M{ritem(item::RZ),
                     BNDRY,
                     ELMCON,
                     iitem(item::OBJTBL),
                     BNDNOD,
                     View<std::int32_t>(bndelm.data(), 1, static_cast<std::int64_t>(bndelm.size())),
                     RSCE.NUMEL(),
                     RSCE.NUMOBJ()};
  EXPLOC(n, Q, M);
  for (std::int32_t t = 1; t <= std::min(n, O.OPTI08.rows); ++t) {
    const std::int32_t p = O.OPTI08(3, t);
    if (p >= 1 && p <= n && nearestWord(Q(3, p)) != 0) continue;
    writeFree(IOUT, {"EXPERIMENTAL POINT OUTSIDE BOUNDARY : ", p});
    stopOnError(kStopInvalidValue);
  }
  return Q;
}

// The value at a measuring place of a nodal column: the node's (objective 60) or the
// bilinear interpolation at the located point (61).
struct MeasuringPlace {
  std::int32_t nodes[4] = {0, 0, 0, 0};
  double N[4] = {1.0, 0.0, 0.0, 0.0};
  int count = 1;
  template <class Value>
  double at(Value v) const {
    double x = 0.0;
    for (int j = 0; j < count; ++j) x += N[j] * v(nodes[j]);
    return x;
  }
};
MeasuringPlace place(View<double> Q, std::int32_t word3) {
  MeasuringPlace m;
  if (Q.empty()) {
    m.nodes[0] = word3;
    return m;
  }
  const std::int32_t e = nearestWord(Q(3, word3));
  const double s = Q(4, word3), t = Q(5, word3);
  View<std::int32_t> ELMCON = iitem(item::ELMCON);
  m.count = 4;
  const double N[4] = {(1 - s) * (1 - t) / 4, (1 + s) * (1 - t) / 4, (1 + s) * (1 + t) / 4,
                       (1 - s) * (1 + t) / 4};
  for (int j = 0; j < 4; ++j) m.nodes[j] = ELMCON(j + 1, e), m.N[j] = N[j];
  return m;
}

// Objectives 60 and 61: the measured temperatures against the computed ones.
void measuredTemperatures(const ThermalSystem& sys, const SubstepTemperatures& s) {
  auto& O = OPTIM1;
  if (!(O.IOPT(2) >= 20 && O.IOPT(2) <= 29 && (O.IOPT(6) == 60 || O.IOPT(6) == 61))) return;
  const View<double> Q = O.IOPT(6) == 61 ? locatedPoints(sys) : View<double>();
  const std::int32_t ndv = O.NDV();
  const bool sens = O.IOPT(3) == 1;
  const std::int32_t a = SMTP.IRUNTP == 2 ? 0 : 4 * ndv, b = SMTP.IRUNTP == 2 ? ndv : 5 * ndv;
  const double t1 = s.t0 + s.dt;
  const std::int32_t points = std::min(O.IOPT(7), O.OPTI08.rows);
  const std::int64_t stride = O.RSECTN(6);
  std::int64_t N = 0, reach = 0;
  for (std::int32_t t = 1; t <= points; ++t) {
    const std::int32_t n = std::max(O.OPTI08(2, t), 0);
    N += n;
    if (n > 0) reach = std::max(reach, 3 * ((t - 1) * stride + n));
  }
  View<double> s6 = section(sys, 6, reach);
  View<double> s8 = O.RSECTN(8) > 0 ? section(sys, 8, points) : View<double>();
  View<double> s9 = O.RSECTN(8) > 0 && sens
                        ? section(sys, 9, points + std::int64_t(O.RSECTN(9)) * (ndv - 1))
                        : View<double>();
  View<double> s13 = O.IOPT(16) == 2 && sens
                         ? section(sys, 13, N + std::int64_t(O.RSECTN(13)) * (ndv - 1))
                         : View<double>();
  View<double> SENNOD = sens && ndv > 0 ? temperatureSensitivities(sys, b + ndv) : View<double>();
  std::int64_t r = 0;
  for (std::int32_t t = 1; t <= points; ++t) {
    const MeasuringPlace at = place(Q, O.OPTI08(3, t));
    for (std::int32_t j = 1; j <= O.OPTI08(2, t); ++j) {
      ++r;
      const std::int64_t p = 3 * ((t - 1) * stride + j - 1);
      const double tau = s6(p + 1), Tm = s6(p + 2);
      const bool taken = firstCall ? (s.t0 <= tau && tau <= t1) : (s.t0 < tau && tau <= t1);
      if (!taken) continue;
      const double T0 = at.at([&](std::int32_t n) { return s.TN(n); });
      const double T1 = T0 + at.at([&](std::int32_t n) { return s.DT(n); });
      const double f = t1 - s.t0 > 0.0 ? (tau - s.t0) / (t1 - s.t0) : 0.0;
      const double Tc = T0 + f * (T1 - T0), C = Tc - Tm;
      O.OBJVAL(0) += C * C / double(N);
      if (!s8.empty()) s8(t) += C * C / double(N);
      s6(p + 3) = Tc;
      if (!sens) continue;
      for (std::int32_t k = 1; k <= ndv; ++k) {
        const double sa = at.at([&](std::int32_t n) { return SENNOD(a + k, n); });
        const double sb = at.at([&](std::int32_t n) { return SENNOD(b + k, n); });
        const double s0 = sa - sb, sigma = s0 + f * (sa - s0), g = C * sigma / double(N);
        O.OBJVAL(k) += g;
        if (!s9.empty()) s9(t + std::int64_t(O.RSECTN(9)) * (k - 1)) += g;
        if (O.IOPT(16) == 1) writeFree(kTraceUnit, {sigma});
        if (!s13.empty()) s13(r + std::int64_t(O.RSECTN(13)) * (k - 1)) = sigma;
      }
    }
  }
  View<double> s1 = section(sys, 1, 1 + (sens ? ndv : 0));
  s1(1) = O.OBJVAL(0);
  for (std::int32_t k = 1; sens && k <= ndv; ++k) s1(1 + k) = O.OBJVAL(k);
}

// The temperature columns of design variable k: accumulated (c1), substep (c2), heat source
// of this substep (c3) and of the previous one (c4).
struct TemperatureColumns {
  std::int32_t c1, c2, c3, c4;
};
TemperatureColumns temperatureColumns(std::int32_t k, std::int32_t ndv, bool deforming) {
  const std::int32_t o = deforming ? 4 * ndv : 0;
  return {o + k, o + ndv + k, o + 2 * ndv + k, o + 3 * ndv + k};
}

// A run with deformation: at the first substep of a step the heat-source derivative of the
// last step becomes the previous one; the current restarts from the derivatives of the
// deformation and friction heat. The heat sources of a step stay over its substeps (the
// temperature iteration takes the previous step's as the previous sources at every substep),
// so later substeps keep the previous column.
void heatSourceColumns(ThermalSystem& sys, View<double> SENNOD, const TemperatureColumns& c,
                       bool firstOfStep) {
  const std::int32_t numnp = RSCE.NUMNP(), ndv = OPTIM1.NDV();
  for (std::int32_t n = 1; n <= numnp; ++n) {
    if (firstOfStep) SENNOD(c.c4, n) = SENNOD(c.c3, n);
    SENNOD(c.c3, n) = 0.0;
  }
  if (!(HTTM.IDHGSW() == 1 || SMTP.IRUNTP == 3)) return;
  const std::int64_t ld = OPTIM1.RSECTN(100), numel = RSCE.NUMEL();
  if (ld < 2 * ndv || sys.COEF.extent() < 19 * numel) {
    writeFmt(IOUT,
             "(/,' *** ERROR: THE ELEMENT SENSITIVITIES (',I6,' VALUES PER ELEMENT) OR THE',"
             "' ELEMENT COEFFICIENTS',/,'     OF THE RUN DO NOT HOLD',I4,' DESIGN VARIABLES')",
             {static_cast<long long>(ld), ndv});
    stopOnError(kStopDamagedDatabase);
  }
  const View<double> s100 = section(sys, 100, ld * numel);
  const DeformationHeatDesign d{SENNOD, View<double>(s100.data(), ld, ld * numel),
                                View<double>(sys.COEF.data(), 19, 19 * numel)};
  heatSourceDerivatives(sys.CNPAIR, d);
}

// Solves for the derivatives of the increments of design variable k (column c2): solve
// (dInc) assembles the pseudo-load with the estimate dInc, solves it into the column and
// returns true when the load depends on dInc. That load is affine in dInc, so the
// derivatives are the fixed point of dInc -> solve(dInc), found by GMRES on it; it is
// settled when a solve changes no value by more than 1e-13 of the largest, and the column
// keeps the settled values. With `product` (M v: the solve of the load's part that follows
// dInc alone) the full load is assembled once, at dInc = 0, and GMRES takes the products.
template <class Solve>
void incrementDerivatives(ThermalSystem& sys, std::int32_t k, std::int32_t c2, View<double> d0,
                          Solve solve, const LinearMap* product) {
  const std::int32_t numnp = RSCE.NUMNP();
  View<double> SENNOD = temperatureSensitivities(sys, c2);
  AffineFixedPoint p;
  p.n = numnp;
  p.maxEvaluations = 200;
  p.tolerance = 1e-13;
  for (std::int32_t n = 1; n <= numnp; ++n) p.floor = std::max(p.floor, std::fabs(d0(n)));
  std::vector<double> answer;
  const AffineMap g = [&](const std::vector<double>& x, std::vector<double>& gx) {
    std::vector<double> dInc(x);
    const bool again = solve(vec(dInc));
    for (std::int32_t n = 1; n <= numnp; ++n) gx[n - 1] = SENNOD(c2, n);
    return again;
  };
  const AffineFixedPointResult r = product != nullptr
                                       ? solveAffineFixedPoint(p, g, *product, answer)
                                       : solveAffineFixedPoint(p, g, answer);
  if (r.settled) {
    for (std::int32_t n = 1; n <= numnp; ++n) SENNOD(c2, n) = answer[n - 1];
    return;
  }
  writeFmt(IOUT,
           "(/,' *** ERROR: THE TEMPERATURE SENSITIVITY OF DESIGN VARIABLE',I4,"
           "' DOES NOT SETTLE IN',I4,' PASSES')",
           {k, r.evaluations});
  stopOnError(kStopInvalidValue);
}

// The nodal values of a solution x in equation order: 0 at nodes of code 1 and without an
// equation.
template <class Put>
void nodalValues(const ThermalSystem& sys, const std::vector<double>& x, View<std::int32_t> codes,
                 Put put) {
  for (std::int32_t n = 1; n <= RSCE.NUMNP(); ++n) {
    const std::int32_t e = sys.EQN[n - 1];
    put(n, codes(n) == 1 || e <= 0 ? 0.0 : x[e - 1]);
  }
}

// The sensitivity solve of every design variable.
void sensitivitySolve(ThermalSystem& sys, const SubstepTemperatures& s,
                      const TemperaturePseudoLoad& pseudoLoad,
                      const TemperatureIncrementLoad& increments) {
  View<double> DT = s.DT;
  View<std::int32_t> codes = s.codes;
  const bool deforming = SMTP.IRUNTP != 2;
  // The Joule heat of the heating kinds changes with the mesh; its derivative is not formed.
  if (deforming && HTTM.IHEATK() >= 1 && HTTM.IHEATK() <= 3)
    stopNotAvailable("The design sensitivity of resistance and induction heating with deformation");
  // The kinds whose nodal force sensitivities follow the velocity sensitivities keep them in
  // the columns that a deforming run's temperature sensitivities take: each would overwrite
  // the other.
  if (deforming && OPTIM1.narrowForceColumns() && OPTIM1.NDV() > 0)
    stopNotAvailable(
        "The temperature design sensitivity of design kinds 13 and 31 with deformation");
  const std::int32_t ndv = OPTIM1.NDV(), numnp = RSCE.NUMNP();
  // The matrix as the temperature solve left it, once for all design variables.
  std::vector<double> copy(sys.A.begin(), sys.A.begin() + sys.matrixLength());
  if (ndv == 0) return;
  // Every solve of the pass has the matrix `copy`: a sparse direct solver factorises it once.
  std::optional<KeptFactorScope> keepFactor;
  if (SOLT.TSOLVR() == 3) keepFactor.emplace(sys.solver());
  View<double> SENNOD = temperatureSensitivities(sys, (deforming ? 8 : 2) * ndv);
  std::vector<double> d0(static_cast<std::size_t>(numnp));
  std::vector<double> dxy(deforming ? 2 * static_cast<std::size_t>(numnp) : 0);
  const double theta = HTBC.THETA;
  // M v: the solve of the load's part that follows the increment derivatives v.
  const LinearMap product = [&](const std::vector<double>& v, std::vector<double>& Mv) {
    std::vector<double> dInc(v);
    increments(vec(dInc));
    nodalValues(sys, solvePseudoLoad(sys, copy, DT, codes), codes,
                [&](std::int32_t n, double x) { Mv[n - 1] = x; });
  };
  OPTIM1.ISENS = 1;
  for (std::int32_t k = 1; k <= ndv; ++k) {
    OPTIM1.IDV = k;
    const TemperatureColumns c = temperatureColumns(k, ndv, deforming);
    const std::int32_t c1 = c.c1, c2 = c.c2;
    if (deforming) heatSourceColumns(sys, SENNOD, c, s.firstOfStep);
    for (std::int32_t n = 1; n <= numnp; ++n) d0[n - 1] = SENNOD(c1, n);
    for (std::int32_t n = 1; n <= numnp && deforming; ++n) {
      dxy[2 * (n - 1)] = SENNOD(2 * k - 1, n);
      dxy[2 * (n - 1) + 1] = SENNOD(2 * k, n);
    }
    incrementDerivatives(
        sys, k, c2, vec(d0),
        [&](View<double> dInc) {
          const bool again = pseudoLoad(vec(d0), dInc, deforming ? vec(dxy) : View<double>());
          for (std::int32_t n = 1; n <= numnp && deforming; ++n) {
            const std::int32_t e = sys.EQN[n - 1];
            if (e > 0) sys.F[e - 1] += theta * SENNOD(c.c3, n) + (1.0 - theta) * SENNOD(c.c4, n);
          }
          nodalValues(sys, solvePseudoLoad(sys, copy, DT, codes), codes,
                      [&](std::int32_t n, double x) { SENNOD(c2, n) = x; });
          return again;
        },
        increments ? &product : nullptr);
    for (std::int32_t n = 1; n <= numnp && OPTIM1.IOPT(9) == 1; ++n) SENNOD(c1, n) += SENNOD(c2, n);
  }
}

}  // namespace

TemperatureSensitivityWork& temperatureSensitivityWork() { return work; }

void resetTemperatureSensitivity() { firstCall = true; }

TemperatureSensitivityState keepTemperatureSensitivity(const ThermalSystem& sys) {
  TemperatureSensitivityState s;
  if (OPTIM1.IOPT(1) == 0) return s;
  s.design.assign(sys.DESIGN.data(), sys.DESIGN.data() + sys.DESIGN.extent());
  s.objective = OPTIM1.OBJVALS;
  s.first = firstCall;
  return s;
}

void restoreTemperatureSensitivity(ThermalSystem& sys, const TemperatureSensitivityState& s) {
  if (OPTIM1.IOPT(1) == 0) return;
  std::copy(s.design.begin(), s.design.end(), sys.DESIGN.data());
  OPTIM1.OBJVALS = s.objective;
  firstCall = s.first;
}

void SENTMP(ThermalSystem& sys, const SubstepTemperatures& s,
            const TemperaturePseudoLoad& pseudoLoad, const TemperatureIncrementLoad& increments) {
  if (OPTIM1.IOPT(1) == 0) return;
  OPTIM1.ISENS = 0;
  if (OPTIM1.IOPT(1) > 0 && OPTIM1.IOPT(3) == 1) {
    const auto t0 = std::chrono::steady_clock::now();
    sensitivitySolve(sys, s, pseudoLoad, increments);
    work.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    work.variables += OPTIM1.NDV();
  }
  OPTIM1.ISENS = 0;
  measuredTemperatures(sys, s);
  firstCall = false;
}

}  // namespace kal
