#include "fem2d/thermal/heat_matrices.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "fem2d/common/blocks.h"
#include "fem2d/common/control_blocks.h"
#include "fem2d/common/object_table.h"
#include "fem2d/common/optimisation_blocks.h"
#include "fem2d/common/run_stop.h"
#include "fem2d/common/solidification_blocks.h"
#include "fem2d/element/blocks.h"
#include "fem2d/element/jacobian.h"
#include "fem2d/material/blocks.h"
#include "fem2d/solver/skyline.h"
#include "fem2d/thermal/property_mixing.h"
#include "lib2d/format.h"

namespace kal {

namespace {

void corners(const HeatElementArgs& a, std::int32_t e, std::int32_t* nodes, double* XY) {
  for (int k = 0; k < 4; ++k) {
    nodes[k] = a.ELMCON(4 * std::int64_t(e - 1) + k + 1);
    XY[2 * k] = a.RZ(2 * std::int64_t(nodes[k]) - 1);
    XY[2 * k + 1] = a.RZ(2 * std::int64_t(nodes[k]));
  }
}

double elementDensity(const HeatElementArgs& a, std::int32_t e) {
  return e <= a.RELDEN.extent() ? a.RELDEN(e) : 1.0;
}

double meanState(const HeatElementArgs& a, const std::int32_t* nodes) {
  if (a.X3.extent() < a.NUMNP) return 0.0;  // no state value in the model
  double s = 0.0;
  for (int k = 0; k < 4; ++k) s += a.X3(nodes[k]);
  return 0.25 * s;
}

// The mean theta-weighted temperature of the corners at which the element's properties are
// taken: the increments of the run's solve, or those the run took them at (PROPDT).
double propertyTemperature(const HeatElementArgs& a, const std::int32_t* nodes) {
  const View<double>& DT = a.PROPDT.empty() ? a.DT : a.PROPDT;
  double tm = 0.0;
  for (int k = 0; k < 4; ++k) tm += a.TN(nodes[k]) + a.THETA * DT(nodes[k]);
  return 0.25 * tm;
}

View<double> fractions(const HeatElementArgs& a, std::int32_t e) {
  const std::int64_t ld = a.VFRACT.ld();
  if (a.VFRACT.empty() || std::int64_t(e) * ld > a.VFRACT.extent()) return View<double>();
  return View<double>(a.VFRACT.at(1 + (e - 1) * ld), ld, ld);
}

// Effective capacity of element e with latent heat (enthalpy method): the secant of the
// enthalpy between the start and the theta-weighted temperatures, for the element means and
// for each node (NODCAP); a pure material keeps the larger of the element value and the
// node mean, a mushy range integrates the node values (LHTZON 2).
bool enthalpyProperties(const HeatElementArgs& a, std::int32_t e, std::int32_t obj,
                        const std::int32_t* nodes, double* NODCAP) {
  double Tt[4], Tn[4], X3[4], tm = 0.0, tn = 0.0;
  std::int32_t flags[4];
  const int slot = obj - 1;
  const bool listed = obj <= SolidBlock::kMaxObjects;
  // A pure material keeps its latent heat in the nodal store of the temperature iteration
  // (held at the melting point): its elements take the plain capacity.
  const bool pure = listed && SOLID.OBJDIR[slot] != 0 &&
                    std::fabs(SOLID.OBJTLQ[slot] - SOLID.OBJTSL[slot]) <= 1.0e-10;
  bool flag = ENTHW.LHTZON == 1 && !pure;
  for (int k = 0; k < 4; ++k) {
    Tn[k] = a.TN(nodes[k]);
    Tt[k] = Tn[k] + a.THETA * a.DT(nodes[k]);
    X3[k] = a.X3.extent() >= a.NUMNP ? a.X3(nodes[k]) : 0.0;
    flags[k] = !pure && nodes[k] <= a.SLFLAG.extent() && a.SLFLAG(nodes[k]) != 0 ? 1 : 0;
    if (ENTHW.LHTZON == 1 && flags[k] == 0) flag = false;
    if (ENTHW.LHTZON != 1 && flags[k] == 1) flag = true;
    tm += 0.25 * Tt[k], tn += 0.25 * Tn[k];
  }
  ENTHW.TLIQ = listed ? SOLID.OBJTLQ[slot] : SOLID.TLIQ;
  ENTHW.TSOL = listed ? SOLID.OBJTSL[slot] : SOLID.TSOL;
  ENTHW.SLDLHT = SOLID.SLDLHT;
  ENTHW.LHTZON = std::fabs(ENTHW.TLIQ - ENTHW.TSOL) <= 1.0e-10 ? 3 : 2;
  std::int32_t mout = 0;
  const std::int32_t m = a.ELMMAT(e);
  const double rel = elementDensity(a, e);
  ENTHCP(tm, rel, tn, meanState(a, nodes), a.MATREC, mout, m, a.TABDAT, a.TABDIR, fractions(a, e),
         flag ? 1 : 0);
  const double k = PTYT.CONDK, c = PTYT.HEATCP;
  double HOLD[4], HNEW[4];
  ENTHAV(Tt, rel, Tn, X3, a.MATREC, mout, m, a.TABDAT, a.TABDIR, fractions(a, e), flags, NODCAP,
         HOLD, HNEW);
  PTYT.CONDK = k;
  if (ENTHW.LHTZON == 3 && PTYT.HEATCP < c) PTYT.HEATCP = c;
  return pure;
}

}  // namespace

bool elementThermalProperties(const HeatElementArgs& a, std::int32_t e, std::int32_t obj,
                              const std::int32_t* nodes, double* NODCAP) {
  const double tm = propertyTemperature(a, nodes);
  std::int32_t mout = 0;
  bool pure = false;
  if (NODCAP != nullptr && MODEPR.LHMODE == 3)
    pure = enthalpyProperties(a, e, obj, nodes, NODCAP);
  else
    THPMIX(tm, elementDensity(a, e), meanState(a, nodes), a.MATREC, mout, a.ELMMAT(e), a.TABDAT,
           a.TABDIR, fractions(a, e));
  if (!(PTYT.CONDK >= 0.0) || !(PTYT.HEATCP >= 0.0) || !std::isfinite(PTYT.CONDK) ||
      !std::isfinite(PTYT.HEATCP)) {
    thermalValueStop("element " + std::to_string(e) + " of object " + std::to_string(obj) +
                     " (material " + std::to_string(a.ELMMAT(e)) + ") has conductivity " +
                     std::to_string(PTYT.CONDK) + " and heat capacity " +
                     std::to_string(PTYT.HEATCP) + " at " + std::to_string(tm) +
                     "; both must be finite and not negative");
  }
  if (PTYT.CONDK == 0.0 && PTYT.HEATCP == 0.0)
    thermalValueStop("element " + std::to_string(e) + " of object " + std::to_string(obj) +
                     " (material " + std::to_string(a.ELMMAT(e)) +
                     ") has neither conductivity nor heat capacity");
  return pure;
}

bool heatObject(View<std::int32_t> OBJTBL, std::int32_t j) {
  const std::int32_t e1 = objWord(OBJTBL, j, kObjFirstElem), e2 = objWord(OBJTBL, j, kObjLastElem);
  return objWord(OBJTBL, j, kObjThermal) != 0 && e1 != 0 && e2 >= e1;
}

namespace {

void remeshListOf(std::int32_t j) {
  STOPC.IRMLST[0] = 1;
  STOPC.IRMLST[1] = j;
}

}  // namespace

void thermalValueStop(const std::string& text) {
  writeFmt(IOUT, "(/,' *** ERROR: ',A)", {text});
  stopOnError(kStopInvalidValue);
}

double porousConductivityFactor(double relden) {
  if (PTYT.ICONDA == 1) return 1.0;
  // A density above 1 counts as dense.
  const double P = relden < 1.0 ? 1.0 - relden : 0.0;
  const double s = std::pow(P, double(0.3333333432674408f));
  return 1.0 / ((1.0 + s / ((1.0 - s * s) * (1.0 - s))) * (1.0 - s));
}

namespace {

// Conductivity and volumetric capacity of an element at the properties left in PTYT.
void elementCoefficients(double relden, std::int32_t obj, double& k, double& c) {
  k = PTYT.CONDK * porousConductivityFactor(relden);
  const double rho = PTYT.IHCAPA == 1 ? 1.0 : relden;
  c = PTYT.HEATCP * rho;
  // No capacity in the machining mode except for the tool (object 1).
  if (SMTP.IPRMOD == 3 && obj != 1) c = 0.0;
}

}  // namespace

void HTCELMDX(const double* XY, const double* DXY, double* dK, double* dC, double relden,
              std::int32_t IGEOTP, std::int32_t elem, std::int32_t obj) {
  for (int i = 0; i < 16; ++i) dK[i] = 0.0;
  for (int i = 0; i < 4; ++i) dC[i] = 0.0;
  double k = 0.0, c = 0.0;
  elementCoefficients(relden, obj, k, c);
  for (int i = 0; i < 8; ++i) RVPSNS.DVELEM[i] = DXY[i];
  const double g = kGaussPt, w = kGaussWt * kGaussWt;
  for (double S : {-g, g}) {
    for (double T : {-g, g}) {
      double N[4], D[8], DXJ = 0.0;
      JACQ4(XY, S, T, elem, IGEOTP, N, D, DXJ, obj);
      const double DV = w * DXJ, dDV = w * RVPSNS.DDXJ;
      const double* dD = RVPSNS.DDSHP;
      for (int n = 0; n < 4; ++n) {
        dC[n] += dDV * N[n] * c;
        for (int m = 0; m < 4; ++m) {
          const double gg = D[2 * m] * D[2 * n] + D[2 * m + 1] * D[2 * n + 1];
          const double dg = dD[2 * n] * D[2 * m] + dD[2 * n + 1] * D[2 * m + 1] +
                            dD[2 * m] * D[2 * n] + dD[2 * m + 1] * D[2 * n + 1];
          dK[4 * n + m] += k * (dDV * gg + DV * dg);
        }
      }
    }
  }
}

void HTCELM(const double* XY, double* KE, double* FE, double* CE, double relden,
            std::int32_t IGEOTP, std::int32_t elem, std::int32_t obj, const double* NODCAP) {
  for (int i = 0; i < 10; ++i) KE[i] = 0.0;
  for (int i = 0; i < 4; ++i) FE[i] = CE[i] = 0.0;
  const double rho = PTYT.IHCAPA == 1 ? 1.0 : relden;
  double k = 0.0, c = 0.0;
  elementCoefficients(relden, obj, k, c);
  const double g = kGaussPt;
  // A mushy range integrates the capacity of node p at the p-th point of the loop.
  const bool byPoint = NODCAP != nullptr && MODEPR.LHMODE == 3 && ENTHW.LHTZON == 2 && c != 0.0;
  int p = 0;
  for (double S : {-g, g}) {
    for (double T : {-g, g}) {
      double N[4], DSHP[8], DXJ = 0.0;
      JACQ4(XY, S, T, elem, IGEOTP, N, DSHP, DXJ, obj);
      const double cp = byPoint ? NODCAP[p] * rho : c;
      HTCKRN(N, DSHP, k, kGaussWt * DXJ * kGaussWt, CE, cp, KE);
      ++p;
    }
  }
}

namespace {

// The pseudo-load of one element in a design-sensitivity pass: FE = -K dT (K the packed
// conduction matrix), added to F through the element's equations.
void addConductionPseudoLoad(const HeatElementArgs& a, const double* KE, const std::int32_t* nodes,
                             const std::int32_t* LM) {
  for (int n = 0; n < 4; ++n) {
    double fe = 0.0;
    for (int m = 0; m < 4; ++m)
      fe -= KE[m <= n ? packedQ4(m, n) : packedQ4(n, m)] * a.SENSDT(nodes[m]);
    if (LM[n] > 0) a.F(LM[n]) += fe;
  }
}

// A pass term with a derivative of the capacities: the capacities of the enthalpy method
// follow the temperatures node by node and have none (stop naming `feature`); the term
// divides by the substep's length.
void requireCapacityDerivative(const HeatElementArgs& a, const char* feature) {
  if (MODEPR.LHMODE == 3) stopNotAvailable(feature);
  if (!(a.SENSDTS > 0.0))
    thermalValueStop(
        "the design sensitivity of the temperatures needs a substep of positive "
        "length; it is " +
        std::to_string(a.SENSDTS));
}

// A pass over object j whose phases transform: the phase fractions follow the temperatures,
// and the pass has no derivative of them.
void requireFixedPhases(const HeatElementArgs& a, std::int32_t j) {
  if (HTTM.IPHASE() >= 1 && objWord(a.OBJTBL, j, kObjPhase) == 1)
    stopNotAvailable("The design sensitivity of phase transformations");
}

// The pass of a run with deformation: -dK (TN + theta DT) - dC DT / dt of an element whose
// nodes move along SENSXY.
void addMovingMeshPseudoLoad(const HeatElementArgs& a, const double* XY, std::int32_t e,
                             std::int32_t obj, const std::int32_t* nodes, const std::int32_t* LM) {
  double DXY[8];
  bool moves = false;
  for (int k = 0; k < 4; ++k) {
    DXY[2 * k] = a.SENSXY(2 * std::int64_t(nodes[k]) - 1);
    DXY[2 * k + 1] = a.SENSXY(2 * std::int64_t(nodes[k]));
    moves = moves || DXY[2 * k] != 0.0 || DXY[2 * k + 1] != 0.0;
  }
  if (!moves) return;
  requireCapacityDerivative(a, "The design sensitivity of latent heat on a moving mesh");
  double dK[16], dC[4];
  HTCELMDX(XY, DXY, dK, dC, elementDensity(a, e), a.IGEOTP, e, obj);
  for (int n = 0; n < 4; ++n) {
    if (LM[n] <= 0) continue;
    double fe = -dC[n] * a.DT(nodes[n]) / a.SENSDTS;
    for (int m = 0; m < 4; ++m) fe -= dK[4 * n + m] * (a.TN(nodes[m]) + a.THETA * a.DT(nodes[m]));
    a.F(LM[n]) += fe;
  }
}

// The pass with properties that follow the temperature: the slopes k', c' of the
// conductivity and capacity (a mixture's from its phases' rows, a volumetric capacity's with
// its density) at the element's property temperature tm (a central difference, exact on the
// segments of piecewise linear tables) give -(K' T(theta) + C' DT / dt) dtm, dtm the mean of
// SENSDT + theta SENSDI over the nodes; the mean of SENSDT alone when the run took the
// properties at the prescribed increments (PROPDT). PTYT is kept.
void addPropertySlopePseudoLoad(const HeatElementArgs& a, const double* XY, std::int32_t e,
                                std::int32_t obj, const std::int32_t* nodes,
                                const std::int32_t* LM) {
  const bool iterated = a.PROPDT.empty();
  const double tm = propertyTemperature(a, nodes);
  double dtm = 0.0;
  for (int k = 0; k < 4; ++k) {
    const double di = iterated && nodes[k] <= a.SENSDI.extent() ? a.SENSDI(nodes[k]) : 0.0;
    dtm += 0.25 * (a.SENSDT(nodes[k]) + a.THETA * di);
  }
  const double rel = elementDensity(a, e), x3 = meanState(a, nodes);
  const View<double> vf = fractions(a, e);
  const auto kept = PTYT;
  std::int32_t mout = 0;
  const double h = 1.0e-4 * std::max(1.0, std::fabs(tm));
  THPMIX(tm + h, rel, x3, a.MATREC, mout, a.ELMMAT(e), a.TABDAT, a.TABDIR, vf);
  const double kp = PTYT.CONDK, cp = PTYT.HEATCP;
  THPMIX(tm - h, rel, x3, a.MATREC, mout, a.ELMMAT(e), a.TABDAT, a.TABDIR, vf);
  const double ks = (kp - PTYT.CONDK) / (2.0 * h), cs = (cp - PTYT.HEATCP) / (2.0 * h);
  PTYT = kept;
  if (ks == 0.0 && cs == 0.0) return;
  requireCapacityDerivative(
      a, "The design sensitivity of latent heat with temperature-dependent properties");
  if (iterated && a.incrementTerms != nullptr) *a.incrementTerms = true;
  PTYT.CONDK = ks, PTYT.HEATCP = cs;
  double KE[10], FE[4], CE[4];
  HTCELM(XY, KE, FE, CE, rel, a.IGEOTP, e, obj);
  PTYT = kept;
  const bool recorded = iterated && a.slopeLoads != nullptr;
  for (int n = 0; n < 4; ++n) {
    double r = 0.0;
    if (LM[n] > 0) {
      r = CE[n] * a.DT(nodes[n]) / a.SENSDTS;
      for (int m = 0; m < 4; ++m)
        r += KE[m <= n ? packedQ4(m, n) : packedQ4(n, m)] *
             (a.TN(nodes[m]) + a.THETA * a.DT(nodes[m]));
      a.F(LM[n]) -= r * dtm;
    }
    if (!recorded) continue;
    a.slopeLoads->nodes.push_back(nodes[n]);
    a.slopeLoads->LM.push_back(LM[n]);
    a.slopeLoads->load.push_back(r);
  }
}

}  // namespace

void addPropertySlopeIncrements(const PropertySlopeLoads& s, View<double> dInc, double theta,
                                View<double> F) {
  for (std::size_t e = 0; e + 4 <= s.load.size(); e += 4) {
    double dtm = 0.0;
    for (std::size_t k = e; k < e + 4; ++k)
      dtm += 0.25 * theta * (s.nodes[k] <= dInc.extent() ? dInc(s.nodes[k]) : 0.0);
    for (std::size_t k = e; k < e + 4; ++k)
      if (s.LM[k] > 0) F(s.LM[k]) -= s.load[k] * dtm;
  }
}

void HTCSTF(const HeatElementArgs& a) {
  const bool pass = !a.SENSDT.empty() && OPTIM1.formingDerivatives() && OPTIM1.ISENS == 1;
  if (pass && a.slopeLoads != nullptr) *a.slopeLoads = {};
  for (std::int64_t i = 1; i <= a.NEQ; ++i) a.F(i) = 0.0;
  for (std::int64_t i = 1; i <= a.NUMNP; ++i) a.CAP(i) = 0.0;
  for (std::int64_t i = 1; i <= a.LATCAP.extent(); ++i) a.LATCAP(i) = 0.0;
  if (a.NEQ >= 1 && !pass) a.A.clear();
  for (std::int32_t j = 1; j <= a.NUMOBJ; ++j) {
    remeshListOf(j);
    if (!heatObject(a.OBJTBL, j)) continue;
    if (pass) requireFixedPhases(a, j);
    for (std::int32_t e = objWord(a.OBJTBL, j, kObjFirstElem);
         e <= objWord(a.OBJTBL, j, kObjLastElem); ++e) {
      std::int32_t nodes[4];
      double XY[8];
      corners(a, e, nodes, XY);
      double NODCAP[4] = {0.0, 0.0, 0.0, 0.0};
      const bool pure = elementThermalProperties(a, e, j, nodes, NODCAP);
      const double c = PTYT.HEATCP;
      double KE[10], FE[4], CE[4];
      HTCELM(XY, KE, FE, CE, elementDensity(a, e), a.IGEOTP, e, j, NODCAP);
      std::int32_t LM[4];
      for (int k = 0; k < 4; ++k) LM[k] = a.EQN(nodes[k]);
      if (pass) {
        addConductionPseudoLoad(a, KE, nodes, LM);
        addPropertySlopePseudoLoad(a, XY, e, j, nodes, LM);
        if (!a.SENSXY.empty()) addMovingMeshPseudoLoad(a, XY, e, j, nodes, LM);
        continue;
      }
      for (int k = 0; k < 4; ++k) a.CAP(nodes[k]) += CE[k];
      // The node's latent heat: its lumped capacity share times L / c.
      if (pure && c > 0.0 && a.LATCAP.extent() >= a.NUMNP && a.MELTTM.extent() >= a.NUMNP)
        for (int k = 0; k < 4; ++k) {
          a.LATCAP(nodes[k]) += CE[k] * std::fabs(SOLID.SLDLHT) / c;
          a.MELTTM(nodes[k]) = SOLID.OBJTSL[j - 1];
        }
      a.A.addPacked(a.F, View<double>(KE, 10, 10), View<double>(FE, 4, 4),
                    View<std::int32_t>(LM, 4, 4), 4);
    }
  }
}

void FLXELM(const double* XY, double* grad, const double* Ttheta, std::int32_t elem,
            std::int32_t obj, std::int32_t IGEOTP) {
  double N[4], DSHP[8], DXJ = 0.0;
  JACQ4(XY, 0.0, 0.0, elem, IGEOTP, N, DSHP, DXJ, obj);
  const double V = 4.0 * DXJ;
  for (int i = 0; i < 2; ++i) {
    double s = 0.0;
    for (int k = 0; k < 4; ++k) s += Ttheta[k] * DSHP[2 * k + i];
    grad[i] = -V * s;
  }
}

void ELMFLX(const HeatElementArgs& a, View<double> GRAD) {
  for (std::int32_t j = 1; j <= a.NUMOBJ; ++j) {
    if (!heatObject(a.OBJTBL, j)) continue;
    for (std::int32_t e = objWord(a.OBJTBL, j, kObjFirstElem);
         e <= objWord(a.OBJTBL, j, kObjLastElem); ++e) {
      std::int32_t nodes[4];
      double XY[8], Tt[4];
      corners(a, e, nodes, XY);
      for (int k = 0; k < 4; ++k) Tt[k] = a.TN(nodes[k]) + a.THETA * a.DT(nodes[k]);
      elementThermalProperties(a, e, j, nodes);
      double g[2];
      FLXELM(XY, g, Tt, e, j, a.IGEOTP);
      if (GRAD.extent() >= 2 * std::int64_t(e)) {
        GRAD(2 * std::int64_t(e) - 1) = g[0];
        GRAD(2 * std::int64_t(e)) = g[1];
      }
    }
  }
}

void HGNELM(const double* XY, double sigma, double rate, double* QE, std::int32_t IGEOTP,
            std::int32_t elem, std::int32_t obj, double HTWFAC, const double* change) {
  const double q = PTYP.FLWCOF(1) * rate * sigma * HTWFAC;
  const double Q = std::fabs(q);
  double dQ = 0.0;
  if (change != nullptr) {
    const double dq = HTWFAC * PTYP.FLWCOF(1) * (change[0] * rate + change[1] * sigma);
    dQ = Q > 0.0 ? q * dq / Q : 0.0;
  }
  for (int k = 0; k < 4; ++k) QE[k] = 0.0;
  const double g = kGaussPt;
  for (double S : {-g, g}) {
    for (double T : {-g, g}) {
      double N[4], DSHP[8], DXJ = 0.0;
      JACQ4(XY, S, T, elem, IGEOTP, N, DSHP, DXJ, obj);
      const double DV = kGaussWt * DXJ * kGaussWt;
      const double dDV = kGaussWt * RVPSNS.DDXJ * kGaussWt;
      for (int k = 0; k < 4; ++k)
        QE[k] += change != nullptr ? N[k] * (dQ * DV + Q * dDV) : N[k] * Q * DV;
    }
  }
}

namespace {

// The design change (dsigma, drate) of element e and the design velocities of its nodes
// into RVPSNS.DVELEM, for design variable k of n.
void elementDesignChange(const DeformationHeatDesign& d, std::int32_t e, const std::int32_t* nodes,
                         double* change) {
  const std::int64_t k = OPTIM1.IDV, n = OPTIM1.NDV();
  for (int j = 0; j < 4; ++j) {
    RVPSNS.DVELEM[2 * j] = d.SENNOD(2 * k - 1, nodes[j]);
    RVPSNS.DVELEM[2 * j + 1] = d.SENNOD(2 * k, nodes[j]);
  }
  const double drate = d.SENELM(k + n, e);
  change[0] = d.EC(1, e) * drate + d.EC(2, e) * d.SENELM(k, e);
  change[1] = drate;
}

}  // namespace

void WRKHGN(View<double> Q, View<double> EFSTRS, View<double> EPSRAT, View<double> RZ,
            View<std::int32_t> OBJTBL, View<std::int32_t> ELMCON, View<double> OBJREC,
            std::int32_t NUMOBJ, std::int32_t IGEOTP, double HTWFAC,
            const DeformationHeatDesign* design) {
  const std::int64_t ld = OBJREC.ld() > 0 ? OBJREC.ld() : 1;
  const bool pass = design != nullptr && OPTIM1.formingDerivatives() && OPTIM1.ISENS == 1;
  for (std::int32_t j = 1; j <= NUMOBJ; ++j) {
    remeshListOf(j);
    const std::int32_t type = objWord(OBJTBL, j, kObjType);
    if (type == kRigid || type == kElastic) continue;
    const std::int32_t e1 = objWord(OBJTBL, j, kObjFirstElem),
                       e2 = objWord(OBJTBL, j, kObjLastElem);
    if (e1 < 1) continue;
    const double limit = OBJREC((j - 1) * ld + 3);
    for (std::int32_t e = e1; e <= e2; ++e) {
      if (!(EPSRAT(e) >= limit)) continue;
      double XY[8];
      std::int32_t nodes[4];
      for (int k = 0; k < 4; ++k) {
        nodes[k] = ELMCON(4 * std::int64_t(e - 1) + k + 1);
        XY[2 * k] = RZ(2 * std::int64_t(nodes[k]) - 1);
        XY[2 * k + 1] = RZ(2 * std::int64_t(nodes[k]));
      }
      double QE[4];
      if (pass) {
        double change[2];
        elementDesignChange(*design, e, nodes, change);
        HGNELM(XY, EFSTRS(e), EPSRAT(e), QE, IGEOTP, e, j, HTWFAC, change);
        const std::int64_t c = OPTIM1.IDV + 6 * std::int64_t(OPTIM1.NDV());
        for (int k = 0; k < 4; ++k) design->SENNOD(c, nodes[k]) += QE[k];
        continue;
      }
      HGNELM(XY, EFSTRS(e), EPSRAT(e), QE, IGEOTP, e, j, HTWFAC);
      for (int k = 0; k < 4; ++k) Q(nodes[k]) += QE[k];
    }
  }
}

void ROTCSV(double* V, const double* CS, std::int32_t IDIR) {
  const double a = V[0], b = V[1], c = CS[0], s = CS[1];
  if (IDIR == 2) {
    V[0] = c * a + s * b;
    V[1] = c * b - s * a;
  } else {
    V[0] = c * a - s * b;
    V[1] = c * b + s * a;
  }
}

}  // namespace kal
