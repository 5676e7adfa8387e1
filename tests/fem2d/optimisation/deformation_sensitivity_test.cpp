// The deformation sensitivity solve on the small in-memory upsetting model (top held
// radially, so the flow barrels): with a flow-stress coefficient (K, n, m or Y of the power
// law) or the node coordinates (moving with a field of design velocities) as design
// variable, the design load that the element assembles equals a central
// difference of the assembled residual, the velocity and effective-rate sensitivities equal
// central differences of the engine's own Newton-Raphson solution, the pass leaves the
// element results as they were, and the paths that are not built stop.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "fem2d/common/blocks.h"
#include "fem2d/common/driver_blocks.h"
#include "fem2d/common/items.h"
#include "fem2d/common/object_table.h"
#include "fem2d/common/optimisation_blocks.h"
#include "fem2d/common/solver_blocks.h"
#include "fem2d/common/step_arrays.h"
#include "fem2d/contact/contact_tables.h"
#include "fem2d/element/object_table.h"
#include "fem2d/iteration/assembly.h"
#include "fem2d/iteration/iterations.h"
#include "fem2d/iteration/norms.h"
#include "fem2d/material/blocks.h"
#include "fem2d/optimisation/step_objectives.h"
#include "fem2d/solver/solver_words.h"
#include "fem2d/solver/sparse_input.h"
#include "lib2d/process.h"
#include "lib2d/units.h"
#include "tests/support/listing.h"
#include "tests/support/stop_capture.h"
#include "tests/support/upsetting_model.h"

namespace kal {
namespace {

using test::UpsetModel;
using test::UpsetSetup;

// A design variable: a power-law coefficient (its material word, its place among K, n, m, Y
// and its value in the model, design kind 12), or (word 0) the node coordinates moving
// along a fixed field of design velocities (kind 1, a shape variable, at value 1).
struct Coefficient {
  const char* name;
  int word, place;
  double value;
};
constexpr Coefficient kCoefficients[] = {{"K", 13, 1, 100.0},
                                         {"n", 14, 2, 0.2},
                                         {"m", 15, 3, 0.1},
                                         {"Y", 16, 4, 20.0},
                                         {"shape", 0, 0, 1.0}};

// The design velocities of the shape variable at node (i, j) of the nx x ny block: the axis
// stays where it is.
double shapeVelocity(int i, int j, int k) {
  if (k == 1) return i == 0 ? 0.0 : 0.05 * std::sin(1.0 + i + 2.0 * j);
  return 0.04 * std::cos(0.5 + 2.0 * i - j);
}

// The barrelling block: sigma = K e^n r^m + Y at an effective strain of 0.1.
struct Barrel {
  UpsetModel m;
  std::vector<double> design, coefficients;

  Barrel(int igeo, double delta, const Coefficient& c) : m(setup(igeo)) {
    GASW = {};
    m.holdTopRadially();
    View<double> MAT = ritem(item::MATREC);
    MAT(14) = 0.2;
    MAT(16) = 20.0;
    change(c, delta);
    View<double> EPS = ritem(item::EFEPS);
    for (int e = 1; e <= m.numel; ++e) EPS(e) = 0.1;
    SOLCTL.TOLVEL() = 1e-12;
    SOLCTL.TOLFRC() = 1e-12;
    SOLD.MAXITR = 400;
    SOLD.ITRMTH = 1;
  }
  static UpsetSetup setup(int igeo) {
    UpsetSetup s;
    s.nx = 3;
    s.ny = 3;
    s.igeo = igeo;
    return s;  // the default penalties: prescribed velocities held 1e6 x the volume
  }

  // The design variable moved by delta from its value.
  void change(const Coefficient& c, double delta) {
    if (c.word > 0) {
      ritem(item::MATREC)(c.word) += delta;
      return;
    }
    View<double> RZ = ritem(item::RZ);
    for (int j = 0; j <= m.s.ny; ++j)
      for (int i = 0; i <= m.s.nx; ++i)
        for (int k = 1; k <= 2; ++k) RZ(k, m.node(i, j)) += delta * shapeVelocity(i, j, k);
  }
  // The converged field, with the element results of one more assembly at it.
  void solve() {
    std::int32_t result = 2;
    CNRITR(m.A, result, 2, 1, 0);
    ASSERT_EQ(result, 1);
    std::vector<double> r = residual();
    (void)r;
  }
  // The right-hand side ITRASM assembles at the current field (no matrix).
  std::vector<double> residual() {
    std::vector<double> R(static_cast<std::size_t>(2 * m.numnp) + 1, 0.0);
    std::vector<double> K(static_cast<std::size_t>(CNEQ.PRFLEN()) + 1, 0.0);
    ITRASM(m.A, View<double>(R.data(), 1, 2 * m.numnp),
           MatrixStore::profile(View<double>(K.data(), 1, CNEQ.PRFLEN()), iitem(item::SKYDIA),
                                CNEQ.NEQ()),
           1, 1, 2);
    R.resize(static_cast<std::size_t>(CNEQ.NEQ()));
    return R;
  }
  // The optimisation words of a run with one design variable of kind `kind` (the
  // coefficient at `place` active) and the record sections of the sensitivities.
  void designRun(const Coefficient& c, std::int32_t ndv = 1) {
    designRun(c.word > 0 ? 12 : 1, c.place, ndv);
    shapeDesign(c);
  }
  // The design velocities of the shape variable in columns 1, 2 of the nodal rows.
  void shapeDesign(const Coefficient& c) {
    if (c.word > 0) return;
    for (int j = 0; j <= m.s.ny; ++j)
      for (int i = 0; i <= m.s.nx; ++i)
        for (int k = 1; k <= 2; ++k)
          design[static_cast<std::size_t>(rowLength * (m.node(i, j) - 1) + k - 1)] =
              shapeVelocity(i, j, k);
  }
  // `row` values per node: 4 for the coordinates and velocities, more for the force
  // columns of the second assembly.
  void designRun(std::int32_t kind, int place, std::int32_t ndv = 1, int row = 4,
                 int elementRow = 3) {
    OPTIM1 = {};
    OPTIM1.IOPT(1) = 1;
    OPTIM1.IOPT(2) = kind;
    OPTIM1.IOPT(3) = 1;
    OPTIM1.IOPT(4) = ndv;
    OPTIM1.zeroObjective();
    OPTIM1.RSECT(99) = 1;
    OPTIM1.RSECTN(99) = row;
    OPTIM1.RSECT(100) = 1 + row * m.numnp;
    OPTIM1.RSECTN(100) = elementRow;  // the flow-stress derivatives from column 2 ndv + 1
    rowLength = row;
    elementLength = elementRow;
    if (place > 0) FLWSNS.IDVACT(place) = 1;
    design.assign(static_cast<std::size_t>(row * m.numnp + elementRow * m.numel), 0.0);
    coefficients.assign(static_cast<std::size_t>(19 * m.numel), 0.0);
    m.A.DESIGN = View<double>(design.data(), 1, static_cast<std::int64_t>(design.size()));
    m.A.OBJRCS =
        View<double>(coefficients.data(), 1, static_cast<std::int64_t>(coefficients.size()));
  }
  double nodal(int column, int node) const {
    return design[static_cast<std::size_t>(rowLength * (node - 1) + column - 1)];
  }
  double element(int column, int e) const {
    return design[static_cast<std::size_t>(rowLength * m.numnp + elementLength * (e - 1) + column -
                                           1)];
  }
  int rowLength = 4, elementLength = 3;
};

std::vector<double> items(item::RealItem k, int n) {
  View<double> v = ritem(k);
  return std::vector<double>(v.data(), v.data() + n);
}

double largest(const std::vector<double>& v) {
  double a = 0.0;
  for (double x : v) a = std::max(a, std::fabs(x));
  return a;
}

// The design load rs - r0 (the residual of the sensitivity pass less the ordinary one)
// against the central difference of the residuals fd[0], fd[1] at +-h, to `tolerance` times
// the largest difference.
void expectDesignLoad(const std::vector<double>& r0, const std::vector<double>& rs,
                      const std::vector<double> fd[2], double h, double tolerance) {
  std::vector<double> diff(r0.size());
  for (std::size_t i = 0; i < r0.size(); ++i) diff[i] = (fd[0][i] - fd[1][i]) / (2.0 * h);
  const double scale = largest(diff);
  ASSERT_GT(scale, 0.0);
  for (std::size_t i = 0; i < r0.size(); ++i)
    EXPECT_NEAR(rs[i] - r0[i], diff[i], tolerance * scale) << "equation " << i + 1;
}

class DeformationSensitivity : public test::ListingTest {};

// The element's design load (sensitivity pass minus ordinary residual) equals the central
// difference of the assembled residual at a fixed velocity field.
TEST_F(DeformationSensitivity, DesignLoadIsTheDerivativeOfTheResidual) {
  for (int igeo : {1, 2})
    for (const Coefficient& c : kCoefficients) {
      SCOPED_TRACE(std::string(c.name) + (igeo == 1 ? " axisymmetric" : " plane strain"));
      Barrel b(igeo, 0.0, c);
      b.solve();
      const std::vector<double> v = items(item::URZ, 2 * b.m.numnp);
      const double h = 1e-5 * c.value;
      std::vector<double> fd[2];
      for (int s = 0; s < 2; ++s) {
        b.change(c, s == 0 ? h : -h);
        fd[s] = b.residual();
        b.change(c, s == 0 ? -h : h);
      }
      const std::vector<double> r0 = b.residual();
      b.designRun(c);
      OPTIM1.ISENS = 1;
      OPTIM1.IDV = 1;
      OPTIM1.PASNOD = View<double>(b.design.data(), 4, 4 * b.m.numnp);
      const std::vector<double> rs = b.residual();
      OPTIM1.ISENS = 0;
      expectDesignLoad(r0, rs, fd, h, 1e-6);
      EXPECT_EQ(items(item::URZ, 2 * b.m.numnp), v);
    }
}

// The strain sensitivity that earlier steps left in column 1 of the element rows enters
// the design load through the hardening of the flow stress: the load equals the central
// difference of the residual with the start-of-step strains moved along it.
TEST_F(DeformationSensitivity, StrainSensitivityLoadIsTheDerivativeOfTheResidual) {
  for (int igeo : {1, 2}) {
    SCOPED_TRACE(igeo == 1 ? "axisymmetric" : "plane strain");
    const Coefficient& none = kCoefficients[4];  // the shape kind, without design velocities
    Barrel b(igeo, 0.0, none);
    b.solve();
    const int ne = b.m.numel;
    auto strainChange = [&](int e) { return 0.5 + 0.1 * e; };
    View<double> EPS = ritem(item::EFEPS);
    const double h = 1e-6;
    std::vector<double> fd[2];
    for (int s = 0; s < 2; ++s) {
      for (int e = 1; e <= ne; ++e) EPS(e) += (s == 0 ? h : -h) * strainChange(e);
      fd[s] = b.residual();
      for (int e = 1; e <= ne; ++e) EPS(e) -= (s == 0 ? h : -h) * strainChange(e);
    }
    const std::vector<double> r0 = b.residual();
    b.designRun(1, 0);
    for (int e = 1; e <= ne; ++e)
      b.design[static_cast<std::size_t>(4 * b.m.numnp + 3 * (e - 1))] = strainChange(e);
    OPTIM1.ISENS = 1;
    OPTIM1.IDV = 1;
    OPTIM1.PASNOD = View<double>(b.design.data(), 4, 4 * b.m.numnp);
    OPTIM1.PASELM = View<double>(b.design.data() + 4 * b.m.numnp, 3, 3 * ne);
    const std::vector<double> rs = b.residual();
    OPTIM1.ISENS = 0;
    OPTIM1.PASNOD = OPTIM1.PASELM = View<double>();
    expectDesignLoad(r0, rs, fd, h, 1e-5);
  }
}

// Velocity and element sensitivities against central differences of two full solutions;
// the pass leaves velocities, forces and element results bit for bit as they were.
TEST_F(DeformationSensitivity, SolveMatchesDifferencesOfTheSolution) {
  for (int igeo : {1, 2})
    for (const Coefficient& c : kCoefficients) {
      if (c.place == 1) continue;  // K scales the stresses alone: the field barely moves
      SCOPED_TRACE(std::string(c.name) + (igeo == 1 ? " axisymmetric" : " plane strain"));
      const double h = 1e-4 * c.value;
      std::vector<double> v[2], rate[2];
      for (int s = 0; s < 2; ++s) {
        Barrel b(igeo, s == 0 ? h : -h, c);
        b.solve();
        v[s] = items(item::URZ, 2 * b.m.numnp);
        rate[s] = items(item::EPSRAT, b.m.numel);
      }
      Barrel b(igeo, 0.0, c);
      b.solve();
      const int np = b.m.numnp, ne = b.m.numel;
      const std::vector<item::RealItem> kept = {item::URZ,    item::NODFRC, item::EFSTRS,
                                                item::EPSRAT, item::ELMSRC, item::EFEPS};
      std::vector<std::vector<double>> before;
      for (item::RealItem k : kept) before.push_back(items(k, k == item::ELMSRC ? 4 * ne : 2 * np));
      b.designRun(c);
      const std::int64_t solves = ITRW.NSOLVE;
      SENDEF(b.m.A);
      EXPECT_EQ(ITRW.NSOLVE, solves + 1);
      EXPECT_EQ(OPTIM1.ISENS, 0);
      EXPECT_EQ(OPTIM1.IDV, 2);
      for (std::size_t k = 0; k < kept.size(); ++k)
        EXPECT_EQ(items(kept[k], kept[k] == item::ELMSRC ? 4 * ne : 2 * np), before[k])
            << "item " << kept[k];

      std::vector<double> dv(static_cast<std::size_t>(2 * np)), fdv(dv.size());
      for (int n = 1; n <= np; ++n)
        for (int k = 1; k <= 2; ++k) {
          dv[static_cast<std::size_t>(2 * n + k - 3)] = b.nodal(2 + k, n);
          fdv[static_cast<std::size_t>(2 * n + k - 3)] =
              (v[0][static_cast<std::size_t>(2 * n + k - 3)] -
               v[1][static_cast<std::size_t>(2 * n + k - 3)]) /
              (2.0 * h);
        }
      const double scale = largest(fdv);
      ASSERT_GT(scale, 0.0);
      for (std::size_t i = 0; i < dv.size(); ++i)
        EXPECT_NEAR(dv[i], fdv[i], 2e-6 * scale) << "slot " << i + 1;
      // The coordinate columns are not touched.
      for (int j = 0; j <= b.m.s.ny; ++j)
        for (int i = 0; i <= b.m.s.nx; ++i)
          for (int k = 1; k <= 2; ++k)
            EXPECT_EQ(b.nodal(k, b.m.node(i, j)), c.word > 0 ? 0.0 : shapeVelocity(i, j, k));

      std::vector<double> de(static_cast<std::size_t>(ne)), fde(de.size());
      for (int e = 1; e <= ne; ++e) {
        de[static_cast<std::size_t>(e - 1)] = b.element(2, e);
        fde[static_cast<std::size_t>(e - 1)] =
            (rate[0][static_cast<std::size_t>(e - 1)] - rate[1][static_cast<std::size_t>(e - 1)]) /
            (2.0 * h);
      }
      const double escale = largest(fde);
      ASSERT_GT(escale, 0.0);
      for (int e = 1; e <= ne; ++e)
        EXPECT_NEAR(de[static_cast<std::size_t>(e - 1)], fde[static_cast<std::size_t>(e - 1)],
                    2e-6 * escale)
            << "element " << e;
    }
}

// The sensitivity solve of a run whose velocity system goes through a sparse solver, in its
// sparse pattern (SPOOLES and MUMPS), gives the skyline run's velocity and rate
// sensitivities.
TEST_F(DeformationSensitivity, SparseSolversGiveTheSkylineSensitivities) {
  struct Route {
    const char* name;
    std::int32_t msolvr, mumps;
  };
  const Coefficient& c = kCoefficients[4];  // the shape variable
  std::vector<double> ref;
  for (const Route r : {Route{"skyline", 0, 0}, Route{"SPOOLES", 3, 0}, Route{"MUMPS", 3, 1}}) {
    SCOPED_TRACE(r.name);
    Barrel b(2, 0.0, c);
    SOLD.MSOLVR = r.msolvr;
    MPSFLG = {};
    MPSFLG.deformation() = r.mumps;
    b.m.numberEquations(0);
    ASSERT_EQ(SOLLAY.SPARSE, r.msolvr == 3 ? 1 : 0);
    b.solve();
    b.designRun(c);
    SENDEF(b.m.A);
    std::vector<double> s;
    for (int n = 1; n <= b.m.numnp; ++n)
      for (int k = 3; k <= 4; ++k) s.push_back(b.nodal(k, n));
    for (int e = 1; e <= b.m.numel; ++e) s.push_back(b.element(2, e));
    if (ref.empty()) {
      ref = s;
      ASSERT_GT(largest(ref), 0.0);
      continue;
    }
    for (std::size_t i = 0; i < s.size(); ++i) EXPECT_NEAR(s[i], ref[i], 1e-9 * largest(ref)) << i;
  }
  SOLD.MSOLVR = 0;
  MPSFLG = {};
}

// Two design variables (m and Y) through the sparse solvers: one factorisation serves both
// variables' solves, and the velocity and rate sensitivities are the skyline run's.
TEST_F(DeformationSensitivity, SparseSolversFactoriseOnceForAllVariables) {
  struct Route {
    const char* name;
    std::int32_t msolvr, mumps;
  };
  std::vector<double> ref;
  for (const Route r : {Route{"skyline", 0, 0}, Route{"SPOOLES", 3, 0}, Route{"MUMPS", 3, 1}}) {
    SCOPED_TRACE(r.name);
    Barrel b(1, 0.0, kCoefficients[2]);
    SOLD.MSOLVR = r.msolvr;
    MPSFLG = {};
    MPSFLG.deformation() = r.mumps;
    b.m.numberEquations(0);
    b.solve();
    b.designRun(11, 3, 2, 12, 6);
    FLWSNS.IDVACT(4) = 1;
    const LinearSolveTimes before = SOLVE_TIMES;
    SENDEF(b.m.A);
    FLWSNS.IDVACT(3) = FLWSNS.IDVACT(4) = 0;
    std::vector<double> s;
    for (int n = 1; n <= b.m.numnp; ++n)
      for (int k = 5; k <= 8; ++k) s.push_back(b.nodal(k, n));
    for (int e = 1; e <= b.m.numel; ++e)
      for (int k = 3; k <= 4; ++k) s.push_back(b.element(k, e));
    if (ref.empty()) {
      ref = s;
      ASSERT_GT(largest(ref), 0.0);
      continue;
    }
    EXPECT_EQ(SOLVE_TIMES.factorisations - before.factorisations, 1);
    EXPECT_EQ(SOLVE_TIMES.keptSolves - before.keptSolves, 1);
    for (std::size_t i = 0; i < s.size(); ++i) EXPECT_NEAR(s[i], ref[i], 1e-9 * largest(ref)) << i;
  }
  SOLD.MSOLVR = 0;
  MPSFLG = {};
}

// The second assembly of a pass: the nodal force sensitivities (narrow columns 5, 6 for the
// flow-stress kind 11; wide columns 9, 10 when the temperature columns are carried, here
// with the shape variable) equal central differences of the nodal forces of two full
// solutions; the pass leaves the solution, the forces and the element results bit for bit and
// the velocity sensitivities as a pass without the second assembly gives them.
TEST_F(DeformationSensitivity, SecondPassForcesMatchDifferencesOfTheForces) {
  for (int igeo : {1, 2})
    for (const Coefficient& c : kCoefficients) {
      SCOPED_TRACE(std::string(c.name) + (igeo == 1 ? " axisymmetric" : " plane strain"));
      const double h = 1e-3 * c.value;  // the forces at free nodes are solver noise
      const int np = (Barrel::setup(igeo).nx + 1) * (Barrel::setup(igeo).ny + 1);
      std::vector<double> f[2];
      for (int s = 0; s < 2; ++s) {
        Barrel b(igeo, s == 0 ? h : -h, c);
        b.solve();
        f[s] = items(item::NODFRC, 2 * np);
      }
      // The first pass alone, for its velocity sensitivities.
      std::vector<double> firstPass;
      {
        Barrel b(igeo, 0.0, c);
        b.solve();
        b.designRun(c);
        SENDEF(b.m.A);
        for (int n = 1; n <= np; ++n)
          for (int k = 3; k <= 4; ++k) firstPass.push_back(b.nodal(k, n));
      }
      Barrel b(igeo, 0.0, c);
      b.solve();
      const int ne = b.m.numel;
      const std::vector<item::RealItem> kept = {item::URZ,    item::NODFRC, item::EFSTRS,
                                                item::EPSRAT, item::ELMSRC, item::EFEPS};
      std::vector<std::vector<double>> before;
      for (item::RealItem k : kept) before.push_back(items(k, k == item::ELMSRC ? 4 * ne : 2 * np));
      const bool flow = c.word > 0;
      b.designRun(flow ? 11 : 1, c.place, 1, flow ? 6 : 10);
      if (!flow) OPTIM1.IOPT(9) = 1;
      b.shapeDesign(c);
      ASSERT_TRUE(OPTIM1.secondPass());
      const int q = flow ? 6 : 10;
      EXPECT_EQ(OPTIM1.forceColumn(1), q);
      // Stale values in the force columns are cleared by the pass.
      for (int n = 1; n <= np; ++n)
        b.design[static_cast<std::size_t>(b.rowLength * (n - 1) + q - 1)] = 7.0;
      SENDEF(b.m.A);
      EXPECT_EQ(OPTIM1.ISENS, 0);
      for (std::size_t k = 0; k < kept.size(); ++k)
        EXPECT_EQ(items(kept[k], kept[k] == item::ELMSRC ? 4 * ne : 2 * np), before[k])
            << "item " << kept[k];
      std::vector<double> velocities;
      for (int n = 1; n <= np; ++n)
        for (int k = 3; k <= 4; ++k) velocities.push_back(b.nodal(k, n));
      EXPECT_EQ(velocities, firstPass);

      std::vector<double> df(static_cast<std::size_t>(2 * np)), fdf(df.size());
      for (std::size_t i = 0; i < df.size(); ++i) {
        const int n = static_cast<int>(i / 2) + 1, k = static_cast<int>(i % 2);
        df[i] = b.nodal(q - 1 + k, n);
        fdf[i] = (f[0][i] - f[1][i]) / (2.0 * h);
      }
      const double scale = largest(fdf);
      ASSERT_GT(scale, 0.0);
      for (std::size_t i = 0; i < df.size(); ++i)
        EXPECT_NEAR(df[i], fdf[i], 5e-6 * scale) << "slot " << i + 1;
    }
}

// Two flow-stress variables at once (m, then Y, kind 11): each variable's force columns
// (9, 10 and 11, 12 of rows of 12) equal the central differences of the forces in its own
// coefficient, and each pass clears and fills only its own.
TEST_F(DeformationSensitivity, SecondPassOfTwoVariablesFillsEachItsOwnColumns) {
  const Coefficient& m = kCoefficients[2];
  const Coefficient& Y = kCoefficients[3];
  for (int igeo : {1, 2}) {
    SCOPED_TRACE(igeo == 1 ? "axisymmetric" : "plane strain");
    const int np = (Barrel::setup(igeo).nx + 1) * (Barrel::setup(igeo).ny + 1);
    std::vector<double> fd[2];
    for (int v = 0; v < 2; ++v) {
      const Coefficient& c = v == 0 ? m : Y;
      const double h = 1e-3 * c.value;
      std::vector<double> f[2];
      for (int s = 0; s < 2; ++s) {
        Barrel b(igeo, s == 0 ? h : -h, c);
        b.solve();
        f[s] = items(item::NODFRC, 2 * np);
      }
      for (std::size_t i = 0; i < f[0].size(); ++i) fd[v].push_back((f[0][i] - f[1][i]) / (2 * h));
    }
    Barrel b(igeo, 0.0, m);
    b.solve();
    b.designRun(11, 3, 2, 12, 6);
    FLWSNS.IDVACT(4) = 1;
    ASSERT_EQ(OPTIM1.forceColumn(1), 10);
    ASSERT_EQ(OPTIM1.forceColumn(2), 12);
    SENDEF(b.m.A);
    for (int v = 0; v < 2; ++v) {
      SCOPED_TRACE(v == 0 ? "m" : "Y");
      const double scale = largest(fd[v]);
      ASSERT_GT(scale, 0.0);
      for (int n = 1; n <= np; ++n)
        for (int k = 0; k < 2; ++k)
          EXPECT_NEAR(b.nodal(9 + 2 * v + k, n), fd[v][static_cast<std::size_t>(2 * n - 2 + k)],
                      5e-6 * scale)
              << "node " << n;
    }
    FLWSNS.IDVACT(3) = FLWSNS.IDVACT(4) = 0;
  }
}

// Without design variables nothing is assembled and the pass word ends 0; a run without the
// sensitivity switch returns at once.
TEST_F(DeformationSensitivity, NoDesignVariablesNoAssembly) {
  for (int ndv : {0, -1}) {
    Barrel b(1, 0.0, kCoefficients[3]);
    b.designRun(12, 4, 0);
    if (ndv < 0) OPTIM1.IOPT(3) = 0;
    const std::int64_t solves = ITRW.NSOLVE;
    const std::vector<double> before = items(item::NODFRC, 2 * b.m.numnp);
    SENDEF(b.m.A);
    EXPECT_EQ(ITRW.NSOLVE, solves);
    EXPECT_EQ(OPTIM1.ISENS, 0);
    EXPECT_EQ(largest(b.design), 0.0);
    EXPECT_EQ(items(item::NODFRC, 2 * b.m.numnp), before);
  }
}

// What is not built stops as not available; sensitivity rows too short for the design
// variables are a damaged record.
TEST_F(DeformationSensitivity, PathsNotBuiltStop) {
  struct Case {
    const char* name;
    std::int32_t kind;
    int rowLength;
    const char* text;
    int code;
    int model;  // 1 contact pairs, 2 an elastic object, 3 a porous object, 4 die springs
  };
  const Case cases[] = {
      {"short rows", 12, 3, "ARE TOO SHORT FOR", kStopDamagedDatabase, 0},
      {"no force columns", 11, 5, "ARE TOO SHORT FOR", kStopDamagedDatabase, 0},
      {"die velocity, no force columns", 31, 5, "ARE TOO SHORT FOR", kStopDamagedDatabase, 0},
      {"contact record of no type", 12, 4, "The contact design sensitivity of pair type 0", 0, 1},
      {"elastic object", 12, 4, "elastic, porous and user objects", 0, 2},
      {"porous object", 12, 4, "elastic, porous and user objects", 0, 3},
      {"springs", 12, 4, "The design sensitivity of die springs", 0, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::StopCapture stop(5);
    IFNM = {};
    SPRW = {};
    Barrel b(1, 0.0, kCoefficients[3]);
    b.designRun(c.kind, 4);
    OPTIM1.RSECTN(99) = c.rowLength;
    View<std::int32_t> OT = iitem(item::OBJTBL);
    if (c.model == 1) IFNM.NIFREC = 1;
    if (c.model == 2) objWord(OT, 1, kObjType) = kElastic;
    if (c.model == 3) objWord(OT, 1, kObjPorous) = 1;
    if (c.model == 4) SPRW.SPRNUM = 1;
    std::vector<std::int32_t> pairs(7, 0);  // one record of the pair table
    b.m.A.RUNA = View<std::int32_t>(pairs.data(), 1, 7);
    int code = -1;
    try {
      SENDEF(b.m.A);
    } catch (const ProcessEnd& e) {
      code = e.code;
    }
    EXPECT_NE(code, -1);
    EXPECT_NE(stop.listing.find(c.text), std::string::npos) << stop.listing;
    if (c.code == 0) {
      EXPECT_NE(stop.listing.find("is not available in this build"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace kal
