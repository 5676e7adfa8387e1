#include "fem2d/thermal/thermal_boundary.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "fem2d/boundary/condition_windows.h"
#include "fem2d/boundary/trapped_gas.h"
#include "fem2d/common/blocks.h"
#include "fem2d/common/die_words.h"
#include "fem2d/common/driver_blocks.h"
#include "fem2d/common/items.h"
#include "fem2d/common/object_record.h"
#include "fem2d/common/object_table.h"
#include "fem2d/common/optimisation_blocks.h"
#include "fem2d/common/run_stop.h"
#include "fem2d/common/stored_words.h"
#include "fem2d/common/table_helpers.h"
#include "fem2d/material/blocks.h"
#include "fem2d/material/material_record.h"
#include "fem2d/material/properties.h"
#include "fem2d/material/tables.h"
#include "fem2d/solver/skyline.h"
#include "fem2d/thermal/blocks.h"
#include "fem2d/thermal/edge_integration.h"
#include "fem2d/thermal/heat_matrices.h"
#include "fem2d/thermal/property_mixing.h"
#include "fem2d/thermal/radiation.h"
#include "lib2d/format.h"

namespace kal {

namespace {

double valueAt(View<double> v, std::int64_t i) { return i >= 1 && i <= v.extent() ? v(i) : 0.0; }

// Points of table t (0 for a table outside the directory).
std::int32_t tablePoints(View<std::int32_t> TABDIR, std::int32_t t) {
  if (t < 1 || !tableExists(TABDIR, t)) return 0;
  return tableLength(TABDIR, t) / 2;
}

double tabled(const ThermalBoundaryArgs& a, std::int32_t t, double x) {
  return boundaryTable(a, t, x);
}

// Radiation of one edge: with view factors the exchange with the other edges (RADEDG) and
// with the environment through the unseen part of its view; without them, or when the
// radiosities could not be solved, with the environment alone.
void edgeRadiation(const ThermalBoundaryArgs& a, const double* XY, const double* E,
                   const double* TE, const double* T0, const double* T1, double* F, std::int32_t b,
                   std::int32_t l) {
  const double theta = HTBC.THETA;
  double phi = 0.0, J[2] = {0.0, 0.0};
  if (HTBC.VFSW == 1 && b > 0) {
    if (!(E[0] > 0.0 || E[1] > 0.0)) return;
    if (RADEDG(a.IGEOTP, XY, E, theta, F, l, b, a.BNDRY, phi, J)) {
      EDGHTM(a.IGEOTP, XY, E, theta, TE, T0, T1, F, phi, J, HTBC.SBCONS, 1);
      return;
    }
  }
  EDGHTM(a.IGEOTP, XY, E, theta, TE, T0, T1, F, 0.0, J, HTBC.SBCONS, 0);
}

// A design-sensitivity pass of the boundary terms.
bool sensitivityPass(const ThermalBoundaryArgs& a) {
  return !a.SENSDT.empty() && OPTIM1.formingDerivatives() && OPTIM1.ISENS == 1;
}

[[noreturn]] void userValueStop() {
  stopNotAvailable("The design sensitivity of boundary values from user routines");
}

// The slope of boundary table t at x (0 for a table of fewer than two points).
double boundarySlope(const ThermalBoundaryArgs& a, std::int32_t t, double x) {
  return tablePoints(a.TABDIR, t) >= 2 ? tableSlope(a.TABDAT, a.TABDIR, t, x) : 0.0;
}

// The pass's edge term follows the derivative of the increments (radiation, a table over the
// surface temperature): the caller repeats the solve until that derivative settles.
void markIncrementTerms(const ThermalBoundaryArgs& a) {
  if (a.incrementTerms != nullptr) *a.incrementTerms = true;
}

// The design derivatives of the start and new-level temperatures of nodes n1 and n2 in a
// pass: (dT0 n1, n2, dT1 n1, n2), the new level adding the derivative of the increments.
void nodeDerivatives(const ThermalBoundaryArgs& a, std::int32_t n1, std::int32_t n2, double* dT) {
  const std::int32_t n[2] = {n1, n2};
  for (int i = 0; i < 2; ++i) {
    dT[i] = a.SENSDT(n[i]);
    dT[2 + i] = dT[i] + valueAt(a.SENSDI, n[i]);
  }
}

// The radiation values of an edge in a pass: emissivity e per node times the Stefan-
// Boltzmann constant and its derivative through de per node.
void radiationDerivative(const ThermalBoundaryArgs& a, const double* e, const double* de,
                         EdgeExchangeDerivative& d) {
  if (HTBC.RADSW != 1) return;
  for (int i = 0; i < 2; ++i) d.E[i] = e[i] * HTBC.SBCONS, d.dE[i] = de[i] * HTBC.SBCONS;
  if (d.E[0] != 0.0 || d.E[1] != 0.0 || d.dE[0] != 0.0 || d.dE[1] != 0.0) markIncrementTerms(a);
}

// The edge's pseudo-load into F (S stays zero). With view factors (record b and local edge l
// given) an edge with a radiosity radiates through the radiosities, not to the environment;
// one with no emissivity radiates nothing.
void edgeDerivativeLoad(const ThermalBoundaryArgs& a, EdgeExchangeDerivative& d, double* S,
                        double* F, std::int32_t b = 0, std::int32_t l = 0) {
  S[0] = S[1] = S[2] = 0.0;
  F[0] = F[1] = 0.0;
  const bool radiating = d.E[0] != 0.0 || d.E[1] != 0.0 || d.dE[0] != 0.0 || d.dE[1] != 0.0;
  if (HTBC.VFSW == 1 && b > 0 && radiating) {
    // Without emission the edge radiates nothing, as in the temperature solve.
    const bool viaRadiosities = !(d.E[0] > 0.0 || d.E[1] > 0.0) || RADEDGDX(d, l, b, a.BNDRY, F);
    if (viaRadiosities && (d.dE[0] != 0.0 || d.dE[1] != 0.0)) viewFactorEmissivityStop();
    if (viaRadiosities)
      for (int i = 0; i < 2; ++i) d.E[i] = d.dE[i] = 0.0;
  }
  exchangeDerivative(d, F);
}

// An edge of nodes with start and new-level temperatures T0, T1 and derivatives dT (as
// nodeDerivatives gives them).
EdgeExchangeDerivative edgeState(const ThermalBoundaryArgs& a, const double* XY, const double* T0,
                                 const double* T1, const double* dT) {
  EdgeExchangeDerivative d;
  d.IGEO = a.IGEOTP, d.XY = XY, d.theta = HTBC.THETA;
  for (int i = 0; i < 2; ++i) {
    d.T0[i] = T0[i], d.T1[i] = T1[i];
    d.dT0[i] = dT[i], d.dT1[i] = dT[2 + i];
  }
  return d;
}

// The pass of a run with deformation: the change of an edge's exchange (d: its coefficients,
// environment, radiating emissivities and temperatures) and flux through the design velocities
// of its nodes, added to F.
void movingEdgeLoad(const ThermalBoundaryArgs& a, std::int32_t n1, std::int32_t n2,
                    const EdgeExchangeDerivative& d, double flux, double* F) {
  if (a.SENSXY.empty()) return;
  const double v[4] = {a.SENSXY(2 * std::int64_t(n1) - 1), a.SENSXY(2 * std::int64_t(n1)),
                       a.SENSXY(2 * std::int64_t(n2) - 1), a.SENSXY(2 * std::int64_t(n2))};
  if (v[0] == 0.0 && v[1] == 0.0 && v[2] == 0.0 && v[3] == 0.0) return;
  const double U[2] = {d.T1[0] - d.T0[0], d.T1[1] - d.T0[1]}, Q[2] = {flux, flux};
  EDGINTDW(a.IGEOTP, d.XY, v, d.A, d.TE, d.TE + 2, d.T0, U, Q, F, d.theta);
  EDGHTMDW(a.IGEOTP, d.XY, v, d.E, d.theta, d.TE, d.T0, d.T1, F);
}

void assemble(const ThermalBoundaryArgs& a, double* S, double* F, std::int32_t n1,
              std::int32_t n2) {
  std::int32_t LM[2] = {a.EQN(n1), a.EQN(n2)};
  const View<std::int32_t> lm(LM, 2, 2);
  a.A.addPacked(a.F, View<double>(S, 3, 3), View<double>(F, 2, 2), lm, 2);
  if (a.A2.empty()) return;
  // The second profile takes the matrix alone (the loads are in F already).
  double none[2] = {0.0, 0.0};
  SKYASM(a.A2, a.F, View<double>(S, 3, 3), View<double>(none, 2, 2), a.A.diagad(), lm, 2);
}

// The slope over the mean edge temperature Tm of the emissivity THPMIX gives material m: that
// of its table (word 47 positive), or the phase fractions vf's mix of those of its phases.
double emissivitySlope(const ThermalBoundaryArgs& a, std::int32_t m, View<double> vf, double Tm) {
  auto slope = [&](View<double> row) {
    const std::int32_t t = nearestWord(row(47));
    return t > 0 ? tableSlope(a.TABDAT, a.TABDIR, t, Tm) : 0.0;
  };
  const View<double> row = materialRow(a.MATREC, m);
  const std::int32_t n = MATPHS(row, a.TABDIR, a.TABDAT);
  if (n == 0) return slope(row);
  double s = 0.0;
  for (std::int32_t i = 1; i <= n; ++i) {
    const std::int32_t ph = PHSMTR.IPHASE(i);
    const double f = ph >= 1 && ph <= vf.extent() ? vf(ph) : 0.0;
    if (f != 0.0) s += f * slope(materialRow(a.MATREC, ph));
  }
  return s;
}

// Emissivity of the edge's material at the mean edge temperature (THPMIX leaves it in
// PTYT.THPRP3) and its code: a negative table word names a user routine. With `slope` also
// the emissivity's slope over the mean edge temperature.
void edgeMaterial(const ThermalBoundaryArgs& a, std::int64_t pos, std::int32_t n1, std::int32_t n2,
                  double Tm, std::int32_t& ecod, double& eval, double* slope = nullptr) {
  std::int32_t e = codeAt(a.BNDELM, pos);
  if (e < 1) e = EDGELM(n1, n2, a.ELMCON, a.NUMEL);
  const std::int32_t m = a.ELMMAT(e);
  View<double> vf;
  const std::int64_t ld = a.VFRACT.ld();
  if (!a.VFRACT.empty() && std::int64_t(e) * ld <= a.VFRACT.extent())
    vf = View<double>(a.VFRACT.at(1 + (e - 1) * ld), ld, ld);
  std::int32_t mout = 0;
  THPMIX(Tm, 1.0, 0.0, a.MATREC, mout, m, a.TABDAT, a.TABDIR, vf);
  eval = PTYT.THPRP3;
  const std::int64_t ldm = a.MATREC.ld();
  const std::int32_t w47 = nearestWord(a.MATREC((m - 1) * ldm + 47));
  ecod = w47 < 0 ? w47 : 0;
  if (slope != nullptr) *slope = emissivitySlope(a, m, vf, Tm);
}

// Environment temperature of edge l of record b inside a trapped pocket or along the die
// side of one: the pocket's gas temperature (false when the edge sees no pocket).
bool pocketEnvironment(const ThermalBoundaryArgs& a, std::int32_t b, std::int32_t l, double& TE) {
  if (a.GASMOD < 1 || b < 1 || l < 1) return false;
  const std::int64_t pos = truncWord(a.BNDRY((b - 1) * a.BNDRY.ld() + dw::firstNode)) + l - 1;
  double T = 0.0;
  if (!pocketGasTemperature(a.pockets, pos, T)) return false;
  TE = T - gasTemperatureOffset();
  return true;
}

// Heat exchange of a type-4 edge with the boundary-condition record of its value code:
// environment temperature, convection coefficient, emissivity and heat flux, each a value
// or a table (over time, or over the mean edge temperature where the record says so).
// In a pass dValues holds the derivatives of the coefficient and the emissivity.
void edgeExchange(const ThermalBoundaryArgs& a, std::int32_t b, std::int32_t l, const double* XY,
                  const double* T0, const double* T1, const double* values, std::int32_t n1,
                  std::int32_t n2, const double* dValues = nullptr);

void recordEdge(const ThermalBoundaryArgs& a, std::int32_t b, std::int32_t l, std::int64_t p,
                std::int64_t slot, const double* XY, const double* T0, const double* T1, double Tm,
                std::int32_t n1, std::int32_t n2) {
  const std::int64_t ldw = a.BCWIN.ld();
  const std::int64_t row = boundaryRecordRow(a, b, slot, 16);
  auto word = [&](int w) { return a.BCWIN((row - 1) * ldw + w); };
  const std::int32_t kind = OPTIM1.IOPT(2);
  const bool pass = sensitivityPass(a);
  if (pass && recordRoutine(a, row) != 0) userValueStop();
  if (pass && (kind == 21 || kind == 24) && nearestWord(word(kind == 21 ? 9 : 15)) != 0)
    stopNotAvailable("The design sensitivity of tabled boundary coefficients and fluxes");
  if (const std::int32_t routine = recordRoutine(a, row); routine != 0) {
    const UserEdge user = thermalUserEdge(a, n1, n2, p, slot);
    const double values[4] = {userThermal(user, routine, userbc::environment),
                              userThermal(user, routine, userbc::convection),
                              userThermal(user, routine, userbc::emissivity),
                              userThermal(user, routine, userbc::heatFlux)};
    edgeExchange(a, b, l, XY, T0, T1, values, n1, n2);
    return;
  }
  auto overTime = [&](int codeWord, double t) {
    const std::int32_t code = nearestWord(word(codeWord));
    return code == 0 ? word(codeWord + 1) : tabled(a, nearestWord(word(codeWord + 1)), t);
  };
  const double TE = overTime(7, a.t);  // one value at both levels
  auto byCode = [&](int codeWord, double t) {
    const std::int32_t code = nearestWord(word(codeWord));
    if (code == 1) return tabled(a, nearestWord(word(codeWord + 1)), t);
    if (code == 2) return tabled(a, nearestWord(word(codeWord + 1)), Tm);
    return word(codeWord + 1);
  };
  // In a pass: the derivative of a value tabled over the mean edge temperature.
  double dTm = 0.0;
  if (pass) {
    double dT[4];
    nodeDerivatives(a, n1, n2, dT);
    const double th = HTBC.THETA;
    dTm = 0.5 * ((1.0 - th) * (dT[0] + dT[1]) + th * (dT[2] + dT[3]));
  }
  auto derivative = [&](int codeWord) {
    if (!pass || nearestWord(word(codeWord)) != 2) return 0.0;
    const double slope = boundarySlope(a, nearestWord(word(codeWord + 1)), Tm);
    if (slope != 0.0) markIncrementTerms(a);
    return slope * dTm;
  };
  const double h = byCode(9, a.t);
  double e = 0.0, de = 0.0;
  const std::int32_t ecode = nearestWord(word(13));
  if (ecode == 4) {
    writeFmt(IOUT, "(' GEOMETRY FACTOR IS NOT IMPLEMENTED')");
  } else if (ecode >= 0 && ecode <= 2) {
    e = byCode(13, a.t);
    de = derivative(13);
  }
  const double q = overTime(15, a.t);
  if (e != 0.0 && HTBC.SBCONS != 0.0) HTBC.RADSW = 1;
  const double values[4] = {TE, h, e, q}, dValues[2] = {derivative(9), de};
  edgeExchange(a, b, l, XY, T0, T1, values, n1, n2, dValues);
}

void edgeExchange(const ThermalBoundaryArgs& a, std::int32_t b, std::int32_t l, const double* XY,
                  const double* T0, const double* T1, const double* values, std::int32_t n1,
                  std::int32_t n2, const double* dValues) {
  double env = values[0];
  pocketEnvironment(a, b, l, env);  // a pocket's gas replaces the record's environment
  const double TEo = env, TEn = env, h = values[1], e = values[2], q = values[3];
  double S[3], F[2];
  const double A[4] = {h, h, h, h}, TA[2] = {TEo, TEo}, TB[2] = {TEn, TEn};
  if (sensitivityPass(a)) {
    // The record's values are no design variables: they change with the temperatures alone.
    double dT[4];
    nodeDerivatives(a, n1, n2, dT);
    EdgeExchangeDerivative d = edgeState(a, XY, T0, T1, dT);
    const double dh = dValues != nullptr ? dValues[0] : 0.0;
    const double de = dValues != nullptr ? dValues[1] : 0.0;
    for (int k = 0; k < 4; ++k) d.A[k] = h, d.dA[k] = dh, d.TE[k] = k < 2 ? TEo : TEn;
    const double es[2] = {e, e}, des[2] = {de, de};
    radiationDerivative(a, es, des, d);
    edgeDerivativeLoad(a, d, S, F, b, l);
    movingEdgeLoad(a, n1, n2, d, q, F);
    assemble(a, S, F, n1, n2);
    return;
  }
  EDGINT(a.IGEOTP, XY, A, TA, TB, T0, S, F, HTBC.THETA);
  if (HTBC.RADSW == 1 && e != 0.0) {
    const double E[2] = {e * HTBC.SBCONS, e * HTBC.SBCONS}, TE[4] = {TEo, TEo, TEn, TEn};
    edgeRadiation(a, XY, E, TE, T0, T1, F, b, l);
  }
  assemble(a, S, F, n1, n2);
  if (q != 0.0) {
    const double V[2] = {q, q};
    double P[3];
    EDGLOD(a.IGEOTP, XY, V, P, F);
    assemble(a, P, F, n1, n2);
  }
}

}  // namespace

bool exchangeWindow(const ThermalBoundaryArgs& a, std::int32_t obj, const double* XY, double Tm,
                    std::int32_t kind, double* win, double* slopes) {
  if (a.windows.count <= 0 || obj < 1) return false;
  const std::int64_t ldo = a.OBJREC.ld();
  if (ldo < orec::exchangeLast) return false;
  const std::int32_t first = truncWord(a.OBJREC((obj - 1) * ldo + orec::exchangeFirst));
  const std::int32_t last = truncWord(a.OBJREC((obj - 1) * ldo + orec::exchangeLast));
  if (first < 1 || last < 1) return false;
  const double P[2] = {0.5 * (XY[0] + XY[2]), 0.5 * (XY[1] + XY[3])};
  std::int32_t w = 0;
  ENVHTX(a.t, P, a.windows, a.TABDAT, a.TABDIR, first, last, w, Tm, win, kind);
  if (w != 0 && slopes != nullptr)
    exchangeWindowSlopes(a.windows, w, a.t, Tm, a.TABDAT, a.TABDIR, slopes);
  return w != 0;
}

std::int32_t codeAt(View<std::int32_t> v, std::int64_t i) {
  return i >= 1 && i <= v.extent() ? v(i) : 0;
}

std::int64_t boundaryRecordRow(const ThermalBoundaryArgs& a, std::int32_t b, std::int64_t slot,
                               std::int64_t minWords) {
  const std::int32_t j = BNDOBJ(b, a.OBJTBL, a.NUMOBJ);
  const std::int64_t ldo = a.OBJREC.ld(), ldw = a.BCWIN.ld();
  const std::int64_t row =
      nearestWord(a.OBJREC((j - 1) * ldo + orec::firstHeatWindow)) - 1 + codeAt(a.EDGCOD, slot);
  if (row < 1 || ldw < minWords || row * ldw > a.BCWIN.extent())
    thermalValueStop("the heat-exchange edge of boundary record " + std::to_string(b) +
                     " names boundary-condition record " + std::to_string(row) +
                     ", which the model does not hold");
  return row;
}

std::int32_t recordRoutine(const ThermalBoundaryArgs& a, std::int64_t row) {
  return std::abs(truncWord(a.BCWIN((row - 1) * a.BCWIN.ld() + 2)));
}

UserEdge thermalUserEdge(const ThermalBoundaryArgs& a, std::int32_t n1, std::int32_t n2,
                         std::int64_t pos, std::int64_t slot) {
  UserEdge u;
  u.nodes[0] = n1, u.nodes[1] = n2;
  u.element = codeAt(a.BNDELM, pos);
  if (u.element < 1) u.element = EDGELM(n1, n2, a.ELMCON, a.NUMEL);
  u.work = codeAt(a.EDGCOD, pos);
  u.status = codeAt(a.EDGTYP, slot);
  const std::int32_t n[2] = {n1, n2};
  const std::int64_t ld = rowLength(item::NODBCV);
  for (int i = 0; i < 2; ++i) {
    u.xy[2 * i] = a.RZ(2 * std::int64_t(n[i]) - 1), u.xy[2 * i + 1] = a.RZ(2 * std::int64_t(n[i]));
    u.T0[i] = a.TN(n[i]);
    u.T1[i] = a.TN(n[i]) + a.DT(n[i]);
    if (ld >= 2 && itemValues(item::NODBCV) >= ld * n[i]) {
      const View<double> v = ritem(item::NODBCV);
      u.bcv[2 * i] = v(ld * (n[i] - 1) + 1), u.bcv[2 * i + 1] = v(ld * (n[i] - 1) + 2);
    }
  }
  u.time = a.t;
  u.ndof = rowLength(item::URZ) > 0 ? rowLength(item::URZ) : 2;
  return u;
}

double userThermal(const UserEdge& e, std::int32_t routine, std::int32_t quantity) {
  return userEdgeValue(e, routine, userbc::thermal, quantity);
}

void environmentTemperature(const ThermalBoundaryArgs& a, const UserEdge& user, double& TE0,
                            double& TE1) {
  TE0 = TE1 = HTBC.TENV;
  const std::int32_t k = HTBC.TENVTB;
  if (k == 0) return;
  if (tableExists(a.TABDIR, k) && tableStart(a.TABDIR, k) < 0) {
    HTBC.TENV = userThermal(user, -tableStart(a.TABDIR, k), userbc::environment);
    TE0 = TE1 = HTBC.TENV;
    return;
  }
  TE0 = tabled(a, k, a.t);
  TE1 = tabled(a, k, a.t + a.dt);
  HTBC.TENV = HTBC.THETA * TE1 + (1.0 - HTBC.THETA) * TE0;
}

double boundaryTable(const ThermalBoundaryArgs& a, std::int32_t t, double x) {
  const std::int32_t n = tablePoints(a.TABDIR, t);
  if (n < 1) return 0.0;
  if (n < 2) return a.TABDAT(tableStart(a.TABDIR, t) + 1);
  return tableValue(a.TABDAT, a.TABDIR, t, x);
}

void environmentChange(const ThermalBoundaryArgs& a, double& d0, double& d1) {
  const std::int32_t k = HTBC.TENVTB;
  if (k != 0 && tableExists(a.TABDIR, k) && tableStart(a.TABDIR, k) < 0) userValueStop();
  d0 = d1 = 0.0;
  if (OPTIM1.IOPT(2) != 8 || a.incrementTermsOnly) return;
  d0 = d1 = 1.0;
  if (k == 0) return;
  const bool held = tablePoints(a.TABDIR, k) >= 1;
  d0 = held ? tableOrdinateWeight(a.TABDAT, a.TABDIR, k, a.t, OPTIM1.IDV) : 0.0;
  d1 = held ? tableOrdinateWeight(a.TABDAT, a.TABDIR, k, a.t + a.dt, OPTIM1.IDV) : 0.0;
}

namespace {

// The change of the constant convection coefficient with the design variable of the pass: 1
// when its row of the coefficient design table names no table (the constant coefficient is
// the design variable), else 0.
double constantCoefficientChange() {
  OptTable& T = OPTIM1.DVBCT1;
  const std::int32_t k = OPTIM1.IDV;
  return k >= 1 && k <= T.rows && T(3, k) == 0 ? 1.0 : 0.0;
}

// The coefficient derivatives of a type-2 edge in a pass: a table over the surface
// temperature follows the temperature derivatives; with the constant coefficient as design
// variable (kind 21) the constant moves by its change. The ordinates of a table as design
// variables are not named by the design data.
void coefficientDerivative(const ThermalBoundaryArgs& a, const std::int32_t* nodeCodes,
                           EdgeExchangeDerivative& d) {
  const std::int32_t kind = OPTIM1.IOPT(2);
  if (kind == 21 && (nodeCodes[0] != 0 || nodeCodes[1] != 0 || HTBC.HTCCOD != 0))
    stopNotAvailable("The design sensitivity of tabled boundary coefficients and fluxes");
  for (int i = 0; i < 2; ++i) {
    const std::int32_t c = nodeCodes[i] != 0 ? nodeCodes[i] : HTBC.HTCCOD;
    if (c == 0) {
      d.dA[i] = d.dA[2 + i] =
          kind == 21 && !a.incrementTermsOnly ? constantCoefficientChange() : 0.0;
      continue;
    }
    if (c < 0) userValueStop();
    const double s0 = boundarySlope(a, c, d.T0[i]), s1 = boundarySlope(a, c, d.T1[i]);
    d.dA[i] = s0 * d.dT0[i];
    d.dA[2 + i] = s1 * d.dT1[i];
    if (s1 != 0.0) markIncrementTerms(a);
  }
}

// The environment derivatives of a type-2 edge in a pass at the start and the new level.
void environmentDerivative(const ThermalBoundaryArgs& a, EdgeExchangeDerivative& d) {
  double d0 = 0.0, d1 = 0.0;
  environmentChange(a, d0, d1);
  d.dTE[0] = d.dTE[1] = d0;
  d.dTE[2] = d.dTE[3] = d1;
}

// The emissivity of a type-2 edge per node and its derivative in a pass: a table over the
// theta-mixed surface temperature follows the temperature derivatives; the material's
// emissivity eval changes by deval.
void emissivityDerivative(const ThermalBoundaryArgs& a, std::int32_t ecod, double eval,
                          double deval, EdgeExchangeDerivative& d) {
  if (ecod < 0) userValueStop();
  const double th = d.theta;
  double e[2] = {eval, eval}, de[2] = {deval, deval};
  for (int i = 0; ecod > 0 && i < 2; ++i) {
    const double T = (1.0 - th) * d.T0[i] + th * d.T1[i];
    e[i] = tabled(a, ecod, T);
    de[i] = boundarySlope(a, ecod, T) * ((1.0 - th) * d.dT0[i] + th * d.dT1[i]);
  }
  radiationDerivative(a, e, de, d);
}

// The derivatives of a type-2 edge under a heat-exchange window (values win, their slopes
// over the mean edge temperature winSlopes): the window's values change with that
// temperature alone; none of them is a design variable.
void windowDerivative(const ThermalBoundaryArgs& a, const double* win, const double* winSlopes,
                      EdgeExchangeDerivative& d) {
  const double th = d.theta;
  const double dTm = 0.5 * ((1.0 - th) * (d.dT0[0] + d.dT0[1]) + th * (d.dT1[0] + d.dT1[1]));
  for (double& v : d.dA) v = winSlopes[1] * dTm;
  if (winSlopes[1] != 0.0) markIncrementTerms(a);
  const double e[2] = {win[2], win[2]}, de[2] = {winSlopes[2] * dTm, winSlopes[2] * dTm};
  radiationDerivative(a, e, de, d);
}

// The pseudo-load of a type-2 edge (coefficients A, environment TEo and TEn, a pocket's gas
// when `pocket`, a window's values win and slopes winSlopes when win is given) in a pass
// with the temperature derivatives dT. A pocket's gas or a window's environment is no design
// variable.
struct EdgeOverrides {
  std::int32_t b = 0, l = 0;  // record and local edge for view factors (0: none)
  bool pocket = false;
  const double* win = nullptr;
  const double* winSlopes = nullptr;
};
EdgeExchangeDerivative edgePseudoLoad(const ThermalBoundaryArgs& a, const double* XY,
                                      const double* T0, const double* T1, const double* dT,
                                      const double* A, double TEo, double TEn,
                                      const EdgeOverrides& over, std::int32_t ecod, double eval,
                                      const std::int32_t* nodeCodes, double* S, double* F) {
  EdgeExchangeDerivative d = edgeState(a, XY, T0, T1, dT);
  for (int k = 0; k < 4; ++k) d.A[k] = A[k], d.TE[k] = k < 2 ? TEo : TEn;
  if (over.win != nullptr) {
    windowDerivative(a, over.win, over.winSlopes, d);
  } else {
    coefficientDerivative(a, nodeCodes, d);
    if (!over.pocket) environmentDerivative(a, d);
    emissivityDerivative(a, ecod, eval, dT[4], d);
  }
  edgeDerivativeLoad(a, d, S, F, over.b, over.l);
  return d;
}

}  // namespace

void EDGHTB(const ThermalBoundaryArgs& a, const double* XY, const double* T0, const double* T1,
            double* S, double* F, std::int32_t ecod, double eval, const std::int32_t* nodeCodes,
            std::int32_t b, std::int32_t l, std::int32_t obj, const UserEdge* user,
            const double* dT) {
  const double theta = HTBC.THETA;
  UserEdge bare;  // what a user routine learns of an edge the caller does not describe
  for (int k = 0; k < 4; ++k) bare.xy[k] = XY[k];
  for (int i = 0; i < 2; ++i) bare.T0[i] = T0[i], bare.T1[i] = T1[i];
  bare.time = a.t;
  const UserEdge& edge = user != nullptr ? *user : bare;
  // 1. Convection coefficient per node and level.
  double A[4];
  for (int i = 0; i < 2; ++i) {
    std::int32_t c = nodeCodes[i];
    if (c == 0 && HTBC.HTCCOD == 0) {
      A[i] = A[2 + i] = HTBC.HTCVAL;
      continue;
    }
    if (c == 0) c = HTBC.HTCCOD;
    if (c < 0) {
      // One value for both nodes and levels. The configured HTCVAL stays for the edges of
      // code 0; a coefficient that may follow the temperatures keeps the iteration going.
      const double h = userThermal(edge, -c, userbc::convection);
      for (double& v : A) v = h;
      HTBC.HTTBLN = std::max(HTBC.HTTBLN, 2);
      break;
    }
    // The largest table of the iteration decides whether one solve is enough.
    HTBC.HTTBLN = std::max(HTBC.HTTBLN, tablePoints(a.TABDIR, c));
    A[i] = tabled(a, c, T0[i]);
    A[2 + i] = tabled(a, c, T1[i]);
  }
  // 2. Environment temperature.
  double TEo = HTBC.TENV, TEn = HTBC.TENV;
  environmentTemperature(a, edge, TEo, TEn);
  // 3. A heat-exchange window of the object around the edge's midpoint.
  double win[4] = {0.0, 0.0, 0.0, 0.0};
  const double Tm = 0.5 * ((1.0 - theta) * (T0[0] + T0[1]) + theta * (T1[0] + T1[1]));
  const bool pass = dT != nullptr && sensitivityPass(a);
  double winSlopes[4] = {0.0, 0.0, 0.0, 0.0};
  const bool window =
      exchangeWindow(a, obj, XY, Tm, winkind::heatExchange, win, pass ? winSlopes : nullptr);
  if (window) {
    TEo = TEn = win[0];
    for (double& h : A) h = win[1];
    if (win[2] != 0.0) HTBC.RADSW = 1;
  }
  // 4. Inside a trapped pocket, or along a pocket's die side: the pocket's gas temperature.
  double gas = 0.0;
  const bool pocket = pocketEnvironment(a, b, l, gas);
  if (pocket) TEo = TEn = gas;
  if (pass) {
    EdgeOverrides over;
    over.b = b, over.l = l;
    over.pocket = pocket;
    if (window) over.win = win, over.winSlopes = winSlopes;
    const EdgeExchangeDerivative d =
        edgePseudoLoad(a, XY, T0, T1, dT, A, TEo, TEn, over, ecod, eval, nodeCodes, S, F);
    if (user != nullptr)
      movingEdgeLoad(a, user->nodes[0], user->nodes[1], d, window ? win[3] : 0.0, F);
    return;
  }
  // 5. Convection.
  const double TA[2] = {TEo, TEo}, TB[2] = {TEn, TEn};
  EDGINT(a.IGEOTP, XY, A, TA, TB, T0, S, F, theta);
  // 6. Radiation.
  if (HTBC.RADSW == 1) {
    double e[2];
    const double eUser = !window && ecod < 0 ? userThermal(edge, -ecod, userbc::emissivity) : 0.0;
    for (int i = 0; i < 2; ++i) {
      if (window) {
        e[i] = win[2];
      } else if (ecod > 0) {
        e[i] = tabled(a, ecod, (1.0 - theta) * T0[i] + theta * T1[i]);
      } else if (ecod < 0) {
        e[i] = eUser;
      } else {
        e[i] = eval;
      }
    }
    const double E[2] = {e[0] * HTBC.SBCONS, e[1] * HTBC.SBCONS};
    const double TE[4] = {TEo, TEo, TEn, TEn};
    edgeRadiation(a, XY, E, TE, T0, T1, F, b, l);
  }
  // 7. The window's heat flux.
  if (window) {
    const double V[2] = {win[3], win[3]};
    EDGACC(a.IGEOTP, XY, V, F);
  }
}

namespace {

// Calls f(j, b0, b) for each boundary b of each object j in the run (b0 its first boundary).
template <class Visit>
void forEachLiveBoundary(const ThermalBoundaryArgs& a, Visit f) {
  for (std::int32_t j = 1; j <= a.NUMOBJ; ++j) {
    if (objWord(a.OBJTBL, j, kObjState) == 0) continue;
    const std::int32_t b0 = objWord(a.OBJTBL, j, kObjFirstBdy);
    const std::int32_t bl = objWord(a.OBJTBL, j, kObjLastBdy);
    if (b0 < 1) continue;
    for (std::int32_t b = b0; b <= bl; ++b) f(j, b0, b);
  }
}

}  // namespace

void THBCND(const ThermalBoundaryArgs& a) {
  const bool pass = sensitivityPass(a);
  if (HTBC.VFSW == 1 && !pass) RADBND(a);
  if (pass && HTBC.VFSW == 1) RADBNDDX(a);
  const std::int64_t ldb = a.BNDRY.ld();
  const double theta = HTBC.THETA;
  forEachLiveBoundary(a, [&](std::int32_t j, std::int32_t b0, std::int32_t b) {
    const std::int64_t r = (b - 1) * ldb;
    if (a.BNDRY(r + dw::kind) == 1.0) return;
    const std::int32_t count = truncWord(a.BNDRY(r + dw::nodeCount)),
                       p = truncWord(a.BNDRY(r + dw::firstNode));
    for (std::int32_t e = 1; e <= count - 1; ++e) {
      const std::int64_t pos = p + e - 1;
      const std::int64_t slot = p + (b - b0) + e - 1;
      const std::int32_t n1 = a.BNDNOD(pos), n2 = a.BNDNOD(pos + 1);
      const std::int32_t c1 = a.NODTHC(n1), c2 = a.NODTHC(n2);
      // Contact edges take part only while induction is solved by finite elements.
      if (c1 < 0 && c2 < 0 && !(HTTM.IHEATK() == 2 && DRVSW.INDSW == 1)) continue;
      const double XY[4] = {a.RZ(2 * std::int64_t(n1) - 1), a.RZ(2 * std::int64_t(n1)),
                            a.RZ(2 * std::int64_t(n2) - 1), a.RZ(2 * std::int64_t(n2))};
      const double T0[2] = {a.TN(n1), a.TN(n2)};
      const double T1[2] = {T0[0] + a.DT(n1), T0[1] + a.DT(n2)};
      const double Tm = 0.5 * ((1.0 - theta) * (T0[0] + T0[1]) + theta * (T1[0] + T1[1]));
      const std::int32_t type = codeAt(a.EDGTYP, slot);
      double S[3] = {0, 0, 0}, F[2] = {0, 0};
      if (type == 2) {
        std::int32_t ecod = 0;
        double eval = 0.0, slope = 0.0;
        edgeMaterial(a, pos, n1, n2, Tm, ecod, eval, pass ? &slope : nullptr);
        if (eval != 0.0 && HTBC.SBCONS != 0.0) HTBC.RADSW = 1;
        const std::int32_t ctb = codeAt(a.EDGCOD, pos);
        const std::int32_t codes[2] = {ctb, ctb};
        const UserEdge user = thermalUserEdge(a, n1, n2, pos, slot);
        double dT[5] = {0.0, 0.0, 0.0, 0.0, 0.0};
        if (pass) nodeDerivatives(a, n1, n2, dT);
        dT[4] = slope * 0.5 * ((1.0 - theta) * (dT[0] + dT[1]) + theta * (dT[2] + dT[3]));
        EDGHTB(a, XY, T0, T1, S, F, ecod, eval, codes, b, e, j, &user, dT);
        assemble(a, S, F, n1, n2);
      } else if (type == 3) {
        // A flux of fixed edges has no design derivative unless it is the design variable.
        if (pass && OPTIM1.IOPT(2) == 24)
          stopNotAvailable("The design sensitivity of tabled boundary coefficients and fluxes");
        if (pass && a.SENSXY.empty()) continue;
        const std::int32_t code = codeAt(a.EDGCOD, slot);
        double q = valueAt(a.EDGVAL, slot);
        if (code > 0) q = tabled(a, code, a.t);
        if (code < 0)
          q = userThermal(thermalUserEdge(a, n1, n2, pos, slot), -code, userbc::heatFlux);
        const double V[2] = {q, q};
        double P[3] = {0.0, 0.0, 0.0};
        if (pass) {
          EdgeExchangeDerivative none;  // a flux alone: no exchange
          none.IGEO = a.IGEOTP, none.XY = XY, none.theta = theta;
          movingEdgeLoad(a, n1, n2, none, q, F);
        } else {
          EDGLOD(a.IGEOTP, XY, V, P, F);
        }
        assemble(a, P, F, n1, n2);
      } else if (type == 4) {
        recordEdge(a, b, e, pos, slot, XY, T0, T1, Tm, n1, n2);
      } else {
        // Edges marked by their nodal codes take part only without view factors, outside
        // an optimisation run and without trapped-gas pockets.
        if (HTBC.VFSW == 1 || OPTIM1.IOPT(1) != 0 || a.GASMOD >= 1) continue;
        if (c1 == 0 || c2 == 0 || (c1 < 2 && c2 < 2)) continue;
        const std::int32_t n = c1 >= 2 ? n1 : n2;
        const std::int32_t code = c1 >= 2 ? c1 : c2;
        if (code == 2) {
          std::int32_t ecod = 0;
          double eval = 0.0;
          edgeMaterial(a, pos, n1, n2, Tm, ecod, eval);
          const std::int32_t ctb = codeAt(a.NODCTB, n);
          const std::int32_t codes[2] = {ctb, ctb};
          const UserEdge user = thermalUserEdge(a, n1, n2, pos, slot);
          EDGHTB(a, XY, T0, T1, S, F, ecod, eval, codes, 0, 0, j, &user);
        } else if (code == 3) {
          const double q = valueAt(a.NODFLX, n);
          const double V[2] = {q, q};
          EDGLOD(a.IGEOTP, XY, V, S, F);
        }
        assemble(a, S, F, n1, n2);
      }
    }
  });
  // Contact and convection marks of the heat-exchange edges are spent.
  forEachLiveBoundary(a, [&](std::int32_t, std::int32_t, std::int32_t b) {
    const std::int64_t r = (b - 1) * ldb;
    const std::int32_t count = truncWord(a.BNDRY(r + dw::nodeCount)),
                       p = truncWord(a.BNDRY(r + dw::firstNode));
    if (count < 1) return;
    for (std::int64_t pos = p; pos <= p + count - 2; ++pos) {
      const std::int32_t type = codeAt(a.EDGTYP, pos);
      if (type != 2 && type != 4) continue;
      for (std::int64_t q : {pos, pos + 1}) {
        std::int32_t& c = a.NODTHC(a.BNDNOD(q));
        if (c < 0 || c == 2) c = 0;
      }
    }
  });
}

}  // namespace kal
