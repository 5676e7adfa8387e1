/*
 * Gathers emissivities and environment temperatures edge by edge, hands them to the view-factor
 * system, and later turns that system's stored radiosities into nodal heat loads. RADBND has to
 * run first: it fills RADE and starts the solution that RADEDG then queries for a single edge. The
 * sensitivity pass has the same shape, with RADBNDDX before RADEDGDX, and reuses what RADBND left
 * in RADE. Both passes take their edges from EDGNUM, so index c means the same edge in all
 * per-edge arrays.
 */
#include "fem2d/thermal/radiation.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "fem2d/boundary/condition_windows.h"
#include "fem2d/boundary/view_factors.h"
#include "fem2d/common/blocks.h"
#include "fem2d/common/driver_blocks.h"
#include "fem2d/common/object_table.h"
#include "fem2d/common/run_stop.h"
#include "fem2d/common/stored_words.h"
#include "fem2d/material/tables.h"
#include "fem2d/thermal/blocks.h"
#include "fem2d/thermal/edge_integration.h"
#include "fem2d/thermal/heat_matrices.h"
#include "lib2d/format.h"
#include "lib2d/runsvc.h"

namespace kal {

namespace {

// The per-edge arrays of the view-factor system, kept between calls.
struct RadiationEdges {
  std::vector<double> E1, E2, TE0, TE1;
};
// Lives outside the functions because systemArgs hands out the addresses of its vectors, and
// because RADBNDDX needs the values of the last RADBND call.
RadiationEdges RADE;

// Environment temperature and emissivity of a window edge (thermal type 4) from its
// boundary-condition record, or from the record's user routine (which leaves RADSW).
void windowData(const ThermalBoundaryArgs& a, std::int32_t b, std::int64_t slot, double Tm,
                const UserEdge& user, double& Te, double& e) {
  const std::int64_t ldw = a.BCWIN.ld();
  const std::int64_t row = boundaryRecordRow(a, b, slot, 14);
  // The records are addressed as one flat array with 1-based rows and words: with a row length of
  // 20, word 8 of row 3 is entry 48.
  auto word = [&](int w) { return a.BCWIN((row - 1) * ldw + w); };
  if (const std::int32_t routine = recordRoutine(a, row); routine != 0) {
    Te = userThermal(user, routine, userbc::environment);
    e = userThermal(user, routine, userbc::emissivity);
    return;
  }
  // Word 7 decides how word 8 is read: 0 makes it the temperature itself, another value makes it
  // the number of a table over time. Word 13 does the same for the emissivity in word 14, with
  // kind 2 looking up at the edge's mean temperature.
  Te = nearestWord(word(7)) == 0 ? word(8) : boundaryTable(a, nearestWord(word(8)), a.t);
  e = 0.0;
  switch (nearestWord(word(13))) {
    case 0: e = word(14); break;
    case 1: e = boundaryTable(a, nearestWord(word(14)), a.t); break;
    case 2: e = boundaryTable(a, nearestWord(word(14)), Tm); break;
    case 4: writeFmt(IOUT, "(' GEOMETRY FACTOR IS NOT IMPLEMENTED')"); break;
    default: break;
  }
  // RADBND stores a window edge's emissivity only while RADSW is 1, so the switch has to be on
  // before this function returns.
  if (e != 0.0) HTBC.RADSW = 1;
}

// The view-factor system's arguments of the run (the per-edge data of RADBND).
ViewFactorArgs systemArgs(const ThermalBoundaryArgs& a) {
  ViewFactorArgs v;
  v.IGEOTP = a.IGEOTP;
  v.RZ = a.RZ;
  v.BNDRY = a.BNDRY;
  v.BNDNOD = a.BNDNOD;
  v.OBJTBL = a.OBJTBL;
  v.NUMOBJ = a.NUMOBJ;
  v.TN = a.TN;
  v.DT = a.DT;
  v.offset = absoluteOffset();
  v.SBCONS = HTBC.SBCONS;
  v.E1 = &RADE.E1, v.E2 = &RADE.E2, v.TE0 = &RADE.TE0, v.TE1 = &RADE.TE1;
  v.CNTNOD = a.CNTNOD;
  v.CNTNODld = a.CNTNODld;
  v.Nu = 24;
  // Induction runs: non-conducting objects (role 2) neither radiate nor block.
  if (HTTM.IHEATK() == 2 || HTTM.IHEATK() == 3) {
    v.VFIND = 1;
    v.OBJIND = View<std::int32_t>(INDFLG.data(), 1, static_cast<std::int64_t>(INDFLG.size()));
  }
  v.VFWRIT = DRVSW.VFWRIT;
  return v;
}

// The design change of the environment temperature of every numbered edge in a pass, at both
// levels: the run's environment follows the design variable (kind 8), a window's or a
// boundary-condition record's does not. Emissivities that follow the temperatures would
// change the radiosity matrix: they stop the pass, as do values from user routines.
void environmentChanges(const ThermalBoundaryArgs& a, const std::vector<NumberedEdge>& edges,
                        std::vector<double>& dTE0, std::vector<double>& dTE1) {
  double d0 = 0.0, d1 = 0.0;
  environmentChange(a, d0, d1);
  const std::int64_t ldb = a.BNDRY.ld(), ldm = a.MATREC.ld(), ldw = a.BCWIN.ld();
  dTE0.assign(edges.size(), d0);
  dTE1.assign(edges.size(), d1);
  for (std::size_t c = 0; c < edges.size(); ++c) {
    const NumberedEdge& ed = edges[c];
    const std::int32_t b = ed.record;
    if (a.BNDRY((b - 1) * ldb + 1) == 1.0) continue;
    const std::int32_t b0 = objWord(a.OBJTBL, ed.obj, kObjFirstBdy);
    // The edge's place in EDGTYP is the record's start word plus the record's distance from the
    // object's first one plus the local edge number: start 100, b = 7, b0 = 5 and local 3 give 100
    // + 2 + 3 - 1 = 104.
    const std::int64_t slot = truncWord(a.BNDRY((b - 1) * ldb + 4)) + (b - b0) + ed.local - 1;
    if (codeAt(a.EDGTYP, slot) == 4) {
      const std::int64_t row = boundaryRecordRow(a, b, slot, 14);
      if (recordRoutine(a, row) != 0)
        stopNotAvailable("The design sensitivity of boundary values from user routines");
      if (nearestWord(a.BCWIN((row - 1) * ldw + 13)) == 2) viewFactorEmissivityStop();
      dTE0[c] = dTE1[c] = 0.0;
      continue;
    }
    const double XY[4] = {a.RZ(2 * std::int64_t(ed.A) - 1), a.RZ(2 * std::int64_t(ed.A)),
                          a.RZ(2 * std::int64_t(ed.B) - 1), a.RZ(2 * std::int64_t(ed.B))};
    const double theta = HTBC.THETA;
    // Mean edge temperature at the theta level, formed as in RADBND so that the window is
    // evaluated at the same state. Nodes at 100 and 200 with increments 20 and 40 and theta 0.5
    // give 0.5 * (150 + 180) = 165.
    const double Tm = 0.5 * ((1.0 - theta) * (a.TN(ed.A) + a.TN(ed.B)) +
                             theta * (a.TN(ed.A) + a.DT(ed.A) + a.TN(ed.B) + a.DT(ed.B)));
    double win[4] = {0.0, 0.0, 0.0, 0.0}, slopes[4] = {0.0, 0.0, 0.0, 0.0};
    if (exchangeWindow(a, ed.obj, XY, Tm, winkind::friction, win, slopes)) {
      // Entries 0 and 2 match the environment and the emissivity that RADBND takes from win; a
      // slope in either one stops the pass.
      if (slopes[0] != 0.0 || slopes[2] != 0.0) viewFactorEmissivityStop();
      dTE0[c] = dTE1[c] = 0.0;
      continue;
    }
    // Without the radiation switch RADBND does not read the material's emissivity, so there is no
    // code to check and the run's environment change stands.
    if (HTBC.RADSW != 1) continue;
    const UserEdge user = thermalUserEdge(a, ed.A, ed.B, ed.pos, slot);
    const std::int32_t code = nearestWord(a.MATREC((a.ELMMAT(user.element) - 1) * ldm + 47));
    if (code < 0) stopNotAvailable("The design sensitivity of boundary values from user routines");
    if (code > 0) viewFactorEmissivityStop();
  }
}

}  // namespace

bool RADBND(const ThermalBoundaryArgs& a) {
  const std::vector<NumberedEdge> edges = EDGNUM(a.BNDRY, a.BNDNOD, a.OBJTBL, a.NUMOBJ);
  const std::size_t m = edges.size();
  for (auto* v : {&RADE.E1, &RADE.E2, &RADE.TE0, &RADE.TE1}) v->assign(m, 0.0);
  const double theta = HTBC.THETA;
  const std::int64_t ldb = a.BNDRY.ld(), ldm = a.MATREC.ld();
  double eA = 0.0, eB = 0.0;  // the last evaluated pair
  for (std::size_t c = 0; c < m; ++c) {
    const NumberedEdge& ed = edges[c];
    const std::int32_t b = ed.record;
    double TE0 = HTBC.TENV, TE1 = HTBC.TENV;
    if (a.BNDRY((b - 1) * ldb + 1) == 1.0) {
      // A record of kind 1 carries no heat exchange: it radiates nothing.
      UserEdge bare;
      // The nodes and the time are filled in by hand because this branch leaves before the slot
      // and the element of the edge are worked out.
      bare.nodes[0] = ed.A, bare.nodes[1] = ed.B, bare.time = a.t;
      RADE.E1[c] = RADE.E2[c] = 0.0;
      environmentTemperature(a, bare, RADE.TE0[c], RADE.TE1[c]);
      continue;
    }
    const double T0A = a.TN(ed.A), T0B = a.TN(ed.B);
    const double T1A = T0A + a.DT(ed.A), T1B = T0B + a.DT(ed.B);
    const double TthA = (1.0 - theta) * T0A + theta * T1A, TthB = (1.0 - theta) * T0B + theta * T1B;
    const double Tm = 0.5 * (TthA + TthB);
    const std::int32_t b0 = objWord(a.OBJTBL, ed.obj, kObjFirstBdy);
    const std::int64_t slot = truncWord(a.BNDRY((b - 1) * ldb + 4)) + (b - b0) + ed.local - 1;
    const UserEdge user = thermalUserEdge(a, ed.A, ed.B, ed.pos, slot);
    if (codeAt(a.EDGTYP, slot) == 4) {
      double Te = 0.0, e = 0.0;
      windowData(a, b, slot, Tm, user, Te, e);
      // A window has one environment temperature, which therefore serves both time levels;
      // environmentTemperature can give two.
      TE0 = TE1 = Te;
      if (HTBC.RADSW == 1) eA = eB = e;
    } else {
      environmentTemperature(a, user, TE0, TE1);
      // A window of the object around the edge gives its environment and emissivity.
      const double XY[4] = {a.RZ(2 * std::int64_t(ed.A) - 1), a.RZ(2 * std::int64_t(ed.A)),
                            a.RZ(2 * std::int64_t(ed.B) - 1), a.RZ(2 * std::int64_t(ed.B))};
      double win[4] = {0.0, 0.0, 0.0, 0.0};
      if (exchangeWindow(a, ed.obj, XY, Tm, winkind::friction, win)) {
        TE0 = TE1 = win[0];
        if (win[2] != 0.0) HTBC.RADSW = 1;
        if (HTBC.RADSW == 1) eA = eB = win[2];
      } else if (HTBC.RADSW == 1) {
        const std::int32_t mat = a.ELMMAT(user.element);
        const std::int32_t code = nearestWord(a.MATREC((mat - 1) * ldm + 47));
        if (code == 0) {
          eA = eB = a.MATREC((mat - 1) * ldm + 46);
        } else if (code > 0) {
          // A table is read at the temperature of each end, so the two emissivities of the edge
          // can differ; the other sources give both ends the same value.
          eA = boundaryTable(a, code, TthA);
          eB = boundaryTable(a, code, TthB);
        } else {
          // A negative code carries the routine number: -3 calls routine 3.
          eA = eB = userThermal(user, -code, userbc::emissivity);
        }
      }
    }
    RADE.E1[c] = eA, RADE.E2[c] = eB, RADE.TE0[c] = TE0, RADE.TE1[c] = TE1;
  }
  // The arguments point into RADE, so the loop above must have filled the arrays for the whole
  // edge list before the system is started.
  const ViewFactorArgs v = systemArgs(a);
  return calculate_viewfactors(v, a.VFCALC);
}

void viewFactorEmissivityStop() {
  stopNotAvailable(
      "The design sensitivity of view-factor radiation with emissivities or environments over the "
      "temperature");
}

bool RADBNDDX(const ThermalBoundaryArgs& a) {
  if (!a.SENSXY.empty()) stopNotAvailable("The design sensitivity of view-factor radiation");
  const std::vector<NumberedEdge> edges = EDGNUM(a.BNDRY, a.BNDNOD, a.OBJTBL, a.NUMOBJ);
  std::vector<double> dTE0, dTE1;
  environmentChanges(a, edges, dTE0, dTE1);
  ViewFactorArgs v = systemArgs(a);
  // These are addresses of local vectors: v must not be kept beyond this function.
  v.dTN = a.SENSDT, v.dDT = a.SENSDI, v.dTE0 = &dTE0, v.dTE1 = &dTE1;
  return radiosityDerivatives(v);
}

bool RADEDGDX(const EdgeExchangeDerivative& d, std::int32_t local, std::int32_t b,
              View<double> BNDRY, double* F) {
  // Written as a negated comparison so that a NaN emissivity also counts as not radiating. One
  // positive end is enough to go on.
  if (!(d.E[0] > 0.0) && !(d.E[1] > 0.0)) return false;
  EdgeExchange x;
  if (!viewfactorQuery(BNDRY, b, local, x, true)) return false;
  const double L = edge::length(d.XY), off = absoluteOffset(), th = d.theta, s = HTBC.SBCONS;
  for (int g = 0; g < 2; ++g) {
    const edge::Point p = edge::point(d.XY, d.IGEO, g, L);
    // The offset makes the temperatures absolute for the cubes below. The derivatives get none,
    // since a constant drops out on differentiation.
    const double Te0 = edge::interp(p, d.TE) + off, Te1 = edge::interp(p, d.TE + 2) + off;
    const double dTe0 = edge::interp(p, d.dTE), dTe1 = edge::interp(p, d.dTE + 2);
    // The first term is the exchange with the seen edges. The second covers the unseen share 1 -
    // Fs, 0.2 for Fs = 0.8, and uses d(s Te^4) = 4 s Te^3 dTe for the environment. Theta weighs
    // the new level against the old one in both.
    const double q = -(th * x.S1 + (1.0 - th) * x.S0) -
                     (1.0 - x.Fs) * ((1.0 - th) * (x.J0 - 4.0 * s * std::pow(Te0, 3) * dTe0) +
                                     th * (x.J1 - 4.0 * s * std::pow(Te1, 3) * dTe1));
    F[0] += p.N1 * q * p.w;
    F[1] += p.N2 * q * p.w;
  }
  return true;
}

bool RADEDG(std::int32_t IGEOTP, const double* XY, const double* E, double theta, double* F,
            std::int32_t local, std::int32_t b, View<double> BNDRY, double& Fs, double* J) {
  if (!(E[0] > 0.0) && !(E[1] > 0.0)) return false;
  EdgeExchange x;
  if (!viewfactorQuery(BNDRY, b, local, x)) return false;
  const double L = std::hypot(XY[2] - XY[0], XY[3] - XY[1]);
  for (double xi : {-0.57735026918963, 0.57735026918963}) {
    const double N1 = 0.5 * (1.0 - xi), N2 = 0.5 * (1.0 + xi);
    double w = L / 2.0;
    // For these geometry types the weight also carries the first coordinate at the integration
    // point. With ends at 10 and 12 the first point has N1 = 0.789 and N2 = 0.211, so w is
    // multiplied by about 10.42.
    if (IGEOTP == 1 || IGEOTP == 3) w *= N1 * XY[0] + N2 * XY[2];
    const double q = -(theta * w * x.S1 + (1.0 - theta) * w * x.S0);
    F[0] += N1 * q;
    F[1] += N2 * q;
  }
  // Fs and J are written on success alone; after a false return the caller still has its own
  // values in them.
  Fs = x.Fs;
  J[0] = x.J0;
  J[1] = x.J1;
  return true;
}

}  // namespace kal
