/*
 * Advances the nodal carbon content by one time step, solving for increments rather than new
 * values. CARBSL clears DC, lets CBNBND fill in prescribed increments and fluxes, then iterates:
 * CBNASM builds the element terms at the carbon of the current increment, the surface terms and
 * the time scheme follow, and one of two solvers returns new increments. The passes share A, F,
 * CAP and DC and work on them in place, so their order is binding. CBCONC stays at its start value
 * until the loop has ended.
 */
#include "fem2d/phases/carburising.h"

#include <cmath>
#include <string>
#include <vector>

#include "fem2d/boundary/edge_kernels.h"
#include "fem2d/boundary/step_helpers.h"
#include "fem2d/common/blocks.h"
#include "fem2d/common/object_table.h"
#include "fem2d/common/run_stop.h"
#include "fem2d/common/stored_words.h"
#include "fem2d/common/table_helpers.h"
#include "fem2d/element/jacobian.h"
#include "fem2d/element/scalar_kernels.h"
#include "fem2d/material/blocks.h"
#include "fem2d/material/material_record.h"
#include "fem2d/material/properties.h"
#include "fem2d/material/tables.h"
#include "fem2d/phases/carbon_surface.h"
#include "fem2d/solver/cg.h"
#include "fem2d/solver/skyline.h"
#include "lib2d/format.h"

namespace kal {

namespace {

// 1 / sqrt(3), the point of the two-point Gauss rule, whose weights are both 1.
constexpr double kGaussPoint = 0.57735026918963;
constexpr std::int32_t kPrescribed = 1, kFlux = 3;

template <class T>
View<T> vec(std::vector<T>& v) {
  return View<T>(v.data(), 1, static_cast<std::int64_t>(v.size()));
}

[[noreturn]] void carbonDataStop(const std::string& text) {
  writeFmt(IOUT, "(/,' *** ERROR: ',A)", {text});
  stopOnError(kStopInvalidValue);
}

// For models 1 to 3 this word is a table number; for the others DIFFCF returns the same word as
// the diffusivity itself.
std::int32_t diffusivityTable(View<double> row) { return nearestWord(row(kDiffusivityValue)); }

// The increment of the iteration solved by conjugate gradients: the prescribed increments
// eliminated, the current increments as the start vector. Returns the solution by equation.
std::vector<double> conjugateGradients(CarbonArgs& a) {
  // The inverse of EQN: the node of each equation, or 0 where no node has it.
  std::vector<std::int32_t> slot(static_cast<std::size_t>(a.NEQ), 0);
  for (std::int32_t n = 1; n <= a.NUMNP; ++n)
    if (a.EQN(n) > 0) slot[static_cast<std::size_t>(a.EQN(n) - 1)] = n;
  FIXELM(a.A, a.F, a.DC, vec(slot), a.CODES, a.DIAG, a.NEQ, a.maxHeight, 0);
  std::vector<double> x(static_cast<std::size_t>(a.NEQ), 0.0), p(x), r(x), q(x);
  for (std::int32_t n = 1; n <= a.NUMNP; ++n)
    if (a.EQN(n) > 0) x[static_cast<std::size_t>(a.EQN(n) - 1)] = a.DC(n);
  CGSOLV(a.A, a.F, vec(x), vec(p), vec(r), vec(q), a.NEQ, a.DIAG);
  return x;
}

// ... by the skyline solver: the prescribed increments by penalty.
std::vector<double> skyline(CarbonArgs& a) {
  if (a.TSOLVR != 1)
    writeFree(IOUT, {"Switching to Skyline Solver       for Carburizing Iteration"});
  FIXPEN(a.A, a.F, a.DIAG, a.NUMNP, a.DC, a.CODES, a.EQN, 2, 0);
  SKYSOL(a.A, a.F, a.DIAG, a.NEQ, 0);
  std::vector<double> x(static_cast<std::size_t>(a.NEQ));
  // The solution comes back in F, which CBNASM clears on the next iteration, so it is copied out.
  for (std::int32_t i = 1; i <= a.NEQ; ++i) x[static_cast<std::size_t>(i - 1)] = a.F(i);
  return x;
}

}  // namespace

void CARBSL(CarbonArgs& a) {
  // This must come before CBNBND, whose prescribed increments it would otherwise wipe out.
  for (std::int32_t n = 1; n <= a.NUMNP; ++n) a.DC(n) = 0.0;
  CBNBND(a);
  a.BCTLEN = 0;
  std::vector<double> c(static_cast<std::size_t>(a.NEQ), 0.0), previous(a.NUMNP, 0.0);
  for (std::int32_t k = 1; k <= a.maxIterations; ++k) {
    CBNASM(a);
    // F := -K c.
    for (std::int32_t n = 1; n <= a.NUMNP; ++n)
      if (a.EQN(n) > 0) c[static_cast<std::size_t>(a.EQN(n) - 1)] = a.CBCONC(n);
    // The product has to be formed here, while A holds only the element diffusion terms; CBNSRF
    // and SKYSCL both change the system afterwards.
    SKYMVP(a.A, vec(c), a.F, a.DIAG, a.NEQ, 2);
    CBNSRF(a);
    SKYSCL(a.A, a.CAP, a.DIAG, a.NEQ, a.NUMNP, a.EQN, a.dt, a.THETA);
    for (std::int32_t n = 1; n <= a.NUMNP; ++n) previous[static_cast<std::size_t>(n - 1)] = a.DC(n);
    std::vector<double> x = a.TSOLVR == 0 ? conjugateGradients(a) : skyline(a);
    // Tested only after CBNSRF, because the coefficient lookups there set BCTLEN. One pass is
    // enough when no coefficient table of 2 or more points was read and both flags agree.
    const bool singlePass = a.TLINSW == 1 && a.BCTLEN < 2 && a.BCNLFL == 0;
    double norm = 0.0, error = 0.0;
    if (!singlePass) TMPNRM(vec(previous), vec(x), a.CBCONC, a.EQN, norm, error, a.NUMNP);
    // Nodes of code 1 keep the exact increment from CBNBND instead of the solver's value, which
    // the penalty method meets only approximately.
    for (std::int32_t n = 1; n <= a.NUMNP; ++n)
      if (a.EQN(n) > 0 && a.CODES(n) != kPrescribed)
        a.DC(n) = x[static_cast<std::size_t>(a.EQN(n) - 1)];
    if (singlePass) break;
    if (k == 1)
      writeFmt(IOUT,
               "(/,' CARBURIZING ITERATION ',//,' ITERATION     CARBURIZING    RELATIVE "
               "CARBURIZING ',/,'   NUMBER         NORM            ERROR NORM         ',/)");
    writeFmt(IOUT, "(I5,2E20.10)", {k, norm, error});
    // If the bound is never met, the loop ends after maxIterations and the last increments are
    // still added below.
    if (error < a.tolerance) break;
  }
  for (std::int32_t n = 1; n <= a.NUMNP; ++n) a.CBCONC(n) += a.DC(n);
}

void CBNBND(CarbonArgs& a) {
  if (a.NODCTB.empty()) return;
  for (std::int32_t obj = 1; obj <= a.NUMOBJ; ++obj) {
    if (objWord(a.OBJTBL, obj, kObjThermal) == 0) continue;
    const std::int32_t first = objWord(a.OBJTBL, obj, kObjFirstNode);
    const std::int32_t last = objWord(a.OBJTBL, obj, kObjLastNode);
    if (first == last) continue;
    for (std::int32_t n = first; n >= 1 && n <= last; ++n) {
      const std::int32_t m = a.NODCTB(n);
      if (m == 0) continue;
      if (!tableExists(a.TABDIR, m))
        carbonDataStop("the carbon value of node " + std::to_string(n) + " follows table " +
                       std::to_string(m) + ", which the model does not hold");
      const double v = tableValue(a.TABDAT, a.TABDIR, m, a.t);
      // DC holds a change, not a value: a table value of 0.8 at a node with carbon 0.5 gives 0.3.
      // The flux below is stored as read.
      if (a.CODES(n) == kPrescribed) a.DC(n) = v - a.CBCONC(n);
      if (a.CODES(n) == kFlux) a.FLUX(n) = v;
    }
  }
}

void CBNASM(CarbonArgs& a) {
  for (std::int32_t i = 1; i <= a.NEQ; ++i) a.F(i) = 0.0;
  for (std::int32_t n = 1; n <= a.NUMNP; ++n) a.CAP(n) = 0.0;
  // DIAG(NEQ + 1) is one past the last matrix word, so the loop clears the whole profile; without
  // equations there is nothing to clear.
  if (a.NEQ >= 1)
    for (std::int64_t i = 1; i < a.DIAG(a.NEQ + 1); ++i) a.A(i) = 0.0;
  for (std::int32_t obj = 1; obj <= a.NUMOBJ; ++obj) {
    if (objWord(a.OBJTBL, obj, kObjThermal) == 0) continue;
    const std::int32_t e1 = objWord(a.OBJTBL, obj, kObjFirstElem);
    const std::int32_t e2 = objWord(a.OBJTBL, obj, kObjLastElem);
    if (e1 == 0 || e2 < e1) continue;
    for (std::int32_t e = e1; e <= e2; ++e) {
      std::int32_t nodes[4], LM[4];
      double XY[8], T = 0.0, c = 0.0;
      for (int k = 0; k < 4; ++k) {
        nodes[k] = a.ELMCON(4 * std::int64_t(e - 1) + k + 1);
        XY[2 * k] = a.RZ(2 * std::int64_t(nodes[k]) - 1);
        XY[2 * k + 1] = a.RZ(2 * std::int64_t(nodes[k]));
        LM[k] = a.EQN(nodes[k]);
        T += 0.25 * a.NODTMP(nodes[k]);
        // The element mean at the time weight: c + THETA * DC equals (1 - THETA) * c + THETA * (c
        // + DC). Through it the matrix depends on the increment being solved for.
        c += 0.25 * (a.CBCONC(nodes[k]) + a.THETA * a.DC(nodes[k]));
      }
      const double D = CBNELD(a, e, T, c);
      double KE[10], FE[4], CE[4];
      CBNELM(XY, D, e, obj, a.IGEOTP, KE, FE, CE);
      // CAP is indexed by node and the matrix by equation; SKYSCL later joins them through EQN.
      ADDNOD(CE, a.CAP, 4, nodes);
      SKYASM(a.A, a.F, View<double>(KE, 1, 10), View<double>(FE, 1, 4), a.DIAG,
             View<std::int32_t>(LM, 1, 4), 4);
    }
  }
}

double CBNELD(const CarbonArgs& a, std::int32_t e, double T, double c) {
  const View<double> row = materialRow(a.MATREC, a.ELMMAT(e));
  const std::int32_t n = MATPHS(row, a.TABDIR, a.TABDAT);
  if (n == 0) return DIFFCF(row, T, c, a.TABDAT, a.TABDIR);
  if (a.VFRACT.empty())
    carbonDataStop("the diffusivity of the mixture material " + std::to_string(a.ELMMAT(e)) +
                   " needs the phase fractions (real item 41), which the model does not hold");
  double D = 0.0;
  for (std::int32_t i = 1; i <= n; ++i) {
    const std::int32_t m = PHSMTR.IPHASE(i);
    if (m < 1 || m > a.NMSZLS) continue;
    const double f = a.VFRACT(m, e);
    // Fractions 0.25 and 0.75 with diffusivities 4 and 8 give 1 + 6 = 7. A phase with fraction 0
    // is not evaluated, so its missing table cannot stop the run.
    if (f != 0.0) D += f * DIFFCF(materialRow(a.MATREC, m), T, c, a.TABDAT, a.TABDIR);
  }
  return D;
}

double DIFFCF(View<double> row, double T, double c, View<double> TABDAT,
              View<std::int32_t> TABDIR) {
  const std::int32_t model = nearestWord(row(kDiffusivityModel));
  if (model < 1 || model > 3) return row(kDiffusivityValue);
  const std::int32_t t = diffusivityTable(row);
  if (!tableExists(TABDIR, t))
    carbonDataStop("the diffusivity of material " + std::to_string(nearestWord(row(1))) +
                   " follows table " + std::to_string(t) + ", which the model does not hold");
  const std::int32_t NX = nearestWord(row(kDiffusivityNX)), NY = nearestWord(row(kDiffusivityNY));
  if (model == 1) return tableValue2(TABDAT, TABDIR, t, T, c, NX, NY);
  // Rows of (variable, D0, Q): the variable is T for model 2, c for model 3.
  const double x = model == 2 ? T : c;
  const double* table = TABDAT.at(tableStart(TABDIR, t));
  double D0 = 0.0, Q = 0.0;
  TABCOL(D0, 2, x, NY, table, NX);
  TABCOL(Q, 3, x, NY, table, NX);
  // Q enters with its stored sign: in model 3, D0 = 2, Q = -1000 and T = 1000 give 2 * exp(-1),
  // about 0.74, and only a negative Q lets D grow with temperature. T is used without an offset
  // and must not be 0.
  return model == 2 ? D0 * std::exp(Q * c) : D0 * std::exp(Q / T);
}

void CBNELM(const double* XY, double D, std::int32_t e, std::int32_t obj, std::int32_t IGEOTP,
            double* KE, double* FE, double* CE) {
  for (int i = 0; i < 10; ++i) KE[i] = 0.0;
  for (int i = 0; i < 4; ++i) FE[i] = CE[i] = 0.0;
  // Four Gauss points add up in KE and CE, hence the clearing above; D is constant over the
  // element, and FE stays zero.
  for (double S : {-kGaussPoint, kGaussPoint}) {
    for (double T : {-kGaussPoint, kGaussPoint}) {
      double N[4], DSHP[8], DXJ = 0.0;
      JACQ4(XY, S, T, e, IGEOTP, N, DSHP, DXJ, obj);
      HTCKRN(N, DSHP, D, DXJ, CE, 1.0, KE);
    }
  }
}

}  // namespace kal
