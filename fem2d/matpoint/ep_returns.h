// Return mappings of the elasto-plastic integration point over one step: EPRETH
// (rate-independent, Hill yield, isotropic and kinematic hardening, consistent tangent),
// EPRETC (von Mises with creep) and EPRETR (rate-dependent von Mises).
#pragma once
#include <cstdint>

#include "fem2d/common/view.h"
#include "fem2d/matpoint/ep_kernels.h"

namespace kal {

// The arguments of one point, in the order of the returns. Vectors hold nc values (room
// for six); D is nc x nc by columns.
struct EpPoint {
  View<double> MATREC, TABDAT;  // material rows and table store
  View<std::int32_t> TABDIR;
  std::int32_t ipnum = 1;    // point 1..4; below 2 the element-level values are formed
  double* stress = nullptr;  // start stress in, updated stress out (current frame)
  double* eps = nullptr;     // effective plastic (inelastic) strain
  double* state = nullptr;   // scalar state (creep codes 1 and 2)
  double* alpha = nullptr;   // back stress
  double* creep = nullptr;   // creep strain increment
  double T0 = 0, T1 = 0;     // element mean temperatures at start and end of the step
  double Tref = 0;           // reference temperature of thermal expansion
  double* ratlim = nullptr;  // limiting strain rate of the flow stress (set to 0)
  std::int32_t mode = 0;     // 3: stress only (EPRETC, EPRETR)
  double* dplas = nullptr;   // plastic strain increment
  double* rate = nullptr;    // strain rate of the point
  double* o1 = nullptr;      // elastic strain of the updated stress
  double* o2 = nullptr;      // inelastic (creep) strain increment
  double* o3 = nullptr;      // transformation-plasticity strain
  double* q1 = nullptr;      // thermal strain increment
  double* q2 = nullptr;      // volumetric transformation strain
  double* deps = nullptr;    // strain increment of the step (unrotated), rotated back
  double* D = nullptr;       // constitutive matrix
  std::int32_t nc = 4;
  // The element's mean effective strain rate (PLADRV.EFRMEA of the element routine): the
  // rate of a rate-dependent flow stress in EPRETH (rate flag RATSET 1).
  double elementRate = 0.0;
  // Out: 0 when the plastic correction did not converge; the caller cuts the step.
  std::int32_t converged = 1;
};

void EPRETH(EpPoint& a);
void EPRETC(EpPoint& a);
void EPRETR(EpPoint& a);

// The constitutive update of one point (EPCNST): chooses the return by the anisotropy, model,
// creep and rate-dependence words of the current material. Vectors as in EpPoint; Tstart
// and Tend are the four nodal temperatures at the start and the end of the step, of which
// the returns take the means.
struct EpDispatchArgs {
  View<double> MATREC, TABDAT;
  View<std::int32_t> TABDIR;
  std::int32_t ipnum = 1, mode = 2, nc = 4;
  double *stress, *eps, *state, *tns, *rate2, *rate1, *rate, *o1, *o2, *o3, *q1, *q2, *deps, *D;
  const double* Tstart = nullptr;  // four nodal start temperatures
  const double* Tend = nullptr;    // four nodal end temperatures
  double Tref = 0.0, ratlim = 0.0;
  double elementRate = 0.0;  // see EpPoint
  std::int32_t converged = 1;
};
void EPCNST(EpDispatchArgs& a);

// Newton return of EPRETC with isotropic hardening (EPNWTI) and with creep on the yield
// surface (EPNWTC). flag 1 on convergence.
struct NewtonReturn {
  double sy = 0, H = 0, e0 = 0, qtr = 0, G = 0, dp = 0;
  double eps = 0;  // effective strain out
  double DT = 0, F = 0;
  double dEc = 0;  // creep strain increment on the yield surface (EPNWTC)
  std::int32_t flag = 0;
};
void EPNWTI(NewtonReturn& n, const FlowArgs& flow);
void EPNWTC(NewtonReturn& n, const FlowArgs& flow);

// Message of a return that did not converge, counted in EPRUN.NOCONV (listed for the
// first ten of the run).
void reportNoConvergence(const char* which, std::int32_t ipnum);

}  // namespace kal
