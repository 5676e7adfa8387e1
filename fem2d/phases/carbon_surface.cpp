/*
 * Adds the surface terms to the carbon equation system, one boundary edge at a time. CBNSRF walks
 * the boundary rows of each object with a nonzero state, gathers an edge into a CarbonEdge and
 * branches on its segment code, or on the codes of its two nodes when that code is not 2, 3 or 4.
 * The branches end in assemble, which adds a packed 2 x 2 matrix and a load vector to a.A and a.F.
 * The calls also leave results in a.BCTLEN and a.CBNCTL[1], which outlive the edge.
 */
#include "fem2d/phases/carbon_surface.h"

#include <cstdlib>
#include <string>

#include "fem2d/boundary/edge_kernels.h"
#include "fem2d/boundary/user_boundary.h"
#include "fem2d/common/blocks.h"
#include "fem2d/common/die_words.h"
#include "fem2d/common/object_record.h"
#include "fem2d/common/object_table.h"
#include "fem2d/common/run_stop.h"
#include "fem2d/common/stored_words.h"
#include "fem2d/common/table_helpers.h"
#include "fem2d/solver/skyline.h"
#include "lib2d/format.h"

namespace kal {

namespace {

// Carbon segment codes and node codes.
constexpr std::int32_t kTransfer = 2, kFlux = 3, kWindow = 4;
// Object-record word of the first boundary-condition window row of the object.
constexpr int kFirstCarbonWindow = 78;
// Window word of the user routine number.
constexpr int kWindowRoutine = 2;

// Indices count from 1, and one outside the view gives 0, so an empty or short array reads as no
// code, no table or no element.
std::int32_t intAt(View<std::int32_t> v, std::int64_t i) {
  return i >= 1 && i <= v.extent() ? v(i) : 0;
}
double realAt(View<double> v, std::int64_t i) { return i >= 1 && i <= v.extent() ? v(i) : 0.0; }

std::int32_t tablePoints(View<std::int32_t> TABDIR, std::int32_t t) {
  return tableExists(TABDIR, t) ? tableLength(TABDIR, t) / 2 : 0;
}

// The edge as a user routine sees it: its nodes, element, carbon at the start and predicted.
UserEdge userEdge(const CarbonArgs& a, const CarbonEdge& g) {
  UserEdge u;
  u.nodes[0] = g.nodes[0], u.nodes[1] = g.nodes[1];
  u.element = intAt(a.BNDELM, g.position);
  if (u.element < 1) u.element = EDGELM(g.nodes[0], g.nodes[1], a.ELMCON, a.NUMEL);
  u.work = intAt(a.SEGCTB, g.segment);
  u.status = intAt(a.SEGCBC, g.segment);
  const std::int64_t ld = a.NODBCV.ld();
  for (int i = 0; i < 2; ++i) {
    u.xy[2 * i] = g.XY[2 * i], u.xy[2 * i + 1] = g.XY[2 * i + 1];
    u.T0[i] = g.c[i];
    u.T1[i] = g.cp[i];
    // Copied only if the view holds the node's whole row: with 3 words per node, node 4 reads
    // words 10 and 11 and needs an extent of 12.
    if (ld >= 2 && a.NODBCV.extent() >= ld * g.nodes[i]) {
      u.bcv[2 * i] = a.NODBCV(ld * (g.nodes[i] - 1) + 1);
      u.bcv[2 * i + 1] = a.NODBCV(ld * (g.nodes[i] - 1) + 2);
    }
  }
  u.time = a.t;
  u.ndof = a.NDOF;
  return u;
}

double user(const CarbonArgs& a, const CarbonEdge& g, std::int32_t routine, std::int32_t quantity) {
  return userEdgeValue(userEdge(a, g), routine, userbc::carbon, quantity);
}

void assemble(CarbonArgs& a, const CarbonEdge& g, double* S, double* F) {
  std::int32_t LM[2] = {a.EQN(g.nodes[0]), a.EQN(g.nodes[1])};
  SKYASM(a.A, a.F, View<double>(S, 1, 3), View<double>(F, 1, 2), a.DIAG,
         View<std::int32_t>(LM, 1, 2), 2);
}

void addFlux(CarbonArgs& a, const CarbonEdge& g, double v) {
  const double V[2] = {v, v};
  double S[3], F[2];
  EDGLOD(a.IGEOTP, g.XY, V, S, F);
  assemble(a, g, S, F);
}

// The mean over the edge's nodes of the carbon at the time weight.
double meanCarbon(const CarbonArgs& a, const CarbonEdge& g) {
  // With THETA 0.5, start values 0.2 and 0.4 and predicted values 0.4 and 0.6, this gives 0.5 *
  // (0.3 + 0.5) = 0.4.
  return 0.5 * ((1.0 - a.THETA) * (g.c[0] + g.c[1]) + a.THETA * (g.cp[0] + g.cp[1]));
}

// Segment code 4: the window row of the object named by the segment's window index.
void windowSegment(CarbonArgs& a, const CarbonEdge& g, std::int32_t obj) {
  // SEGCTB counts from 1 within the object's windows: a first row of 5 and an index of 2 give row
  // 6.
  const std::int64_t row = nearestWord(a.OBJREC((obj - 1) * a.OBJREC.ld() + kFirstCarbonWindow)) -
                           1 + intAt(a.SEGCTB, g.segment);
  if (row < 1 || row > a.windows.count) {
    writeFmt(IOUT, "(/,' *** ERROR: ',A)",
             {"the carbon segment " + std::to_string(g.segment) + " of object " +
              std::to_string(obj) + " names boundary-condition record " + std::to_string(row) +
              ", which the model does not hold"});
    stopOnError(kStopInvalidValue);
  }
  const std::int32_t w = static_cast<std::int32_t>(row);
  double v[3] = {0.0, 0.0, 0.0};
  const std::int32_t routine = std::abs(truncWord(a.windows.word(w, kWindowRoutine)));
  if (routine >= 1) {
    v[0] = user(a, g, routine, userbc::carbonPotential);
    v[1] = user(a, g, routine, userbc::transfer);
    v[2] = user(a, g, routine, userbc::windowFlux);
  } else {
    carbonWindowValues(a.windows, w, a.t, meanCarbon(a, g), a.TABDAT, a.TABDIR, v);
  }
  // H holds both nodes at the old level, then both at the new one; a window has one coefficient
  // for all four and one carbon potential for both levels.
  const double H[4] = {v[1], v[1], v[1], v[1]}, E[2] = {v[0], v[0]};
  double S[3], F[2];
  EDGINT(a.IGEOTP, g.XY, H, E, E, g.c, S, F, a.THETA);
  assemble(a, g, S, F);
  addFlux(a, g, v[2]);
}

// The transfer coefficient of node i of the edge at the old (level 0) and new (level 1)
// carbon.
void coefficients(CarbonArgs& a, const CarbonEdge& g, double* H) {
  const std::int32_t kind = nearestWord(a.CBNCTL[2]);
  const std::int32_t m = nearestWord(a.coefTable);
  for (int i = 0; i < 2; ++i) {
    double& old = H[i];
    double& now = H[2 + i];
    // With kind 0 the edge's table entry matters only when coefTable is negative: a nonzero entry
    // then reaches the user routine below. With m at 0 or above, the later test on kind gives the
    // same constant.
    if (kind == 0 && g.tables[i] == 0) {
      old = now = a.CBNCTL[3];
      continue;
    }
    if (m < 0) {
      old = now = user(a, g, -m, userbc::transfer);
      continue;
    }
    if (kind < 1 || kind > 3 || !tableExists(a.TABDIR, m)) {
      // No table of the coefficient: the constant of the run-control words.
      old = now = a.CBNCTL[3];
      continue;
    }
    // CARBSL reads this count for its single-pass test, where 2 points or more force the
    // iteration. Each table read overwrites it, so the last one counts.
    a.BCTLEN = tablePoints(a.TABDIR, m);
    if (kind == 1) {
      old = now = tableValue(a.TABDAT, a.TABDIR, m, g.Tm);
    } else if (kind == 2) {
      // The predicted carbon contains the current increment, so the new-level coefficient changes
      // from one iteration to the next.
      old = tableValue(a.TABDAT, a.TABDIR, m, g.c[i]);
      now = tableValue(a.TABDAT, a.TABDIR, m, g.cp[i]);
    } else {
      old = now = tableValue(a.TABDAT, a.TABDIR, m, a.t);
    }
  }
}

}  // namespace

void CBNSF2(CarbonArgs& a, const CarbonEdge& g, double* S, double* F) {
  double H[4];
  coefficients(a, g, H);
  double eo = a.CBNCTL[1], en = a.CBNCTL[1];
  if (nearestWord(a.CBNCTL[0]) != 0) {
    const std::int32_t m = nearestWord(a.envTable);
    if (m < 0) {
      eo = en = user(a, g, -m, userbc::carbonPotential);
    } else if (tableExists(a.TABDIR, m)) {
      eo = tableValue(a.TABDAT, a.TABDIR, m, a.t);
      en = tableValue(a.TABDAT, a.TABDIR, m, a.t + a.dt);
      // The control word is overwritten with the weighted value: THETA 0.75 with 0.8 old and 1.0
      // new stores 0.95. The table number must therefore come from envTable, as this word no
      // longer holds it when the next edge arrives.
      a.CBNCTL[1] = a.THETA * en + (1.0 - a.THETA) * eo;
    }
  }
  if (a.windows.count > 0) {
    const double P[2] = {0.5 * (g.XY[0] + g.XY[2]), 0.5 * (g.XY[1] + g.XY[3])};
    double v[4] = {eo, H[0], 0.0, 0.0};
    std::int32_t window = 0;
    ENVHTX(a.t, P, a.windows, a.TABDAT, a.TABDIR, 1, a.windows.count, window, meanCarbon(a, g), v,
           winkind::carbon);
    // A window found at the edge's midpoint overrides the environment and all four coefficients
    // from above, at both time levels; otherwise those stand.
    if (window != 0) {
      eo = en = v[0];
      for (int k = 0; k < 4; ++k) H[k] = v[1];
    }
  }
  const double EO[2] = {eo, eo}, EN[2] = {en, en};
  EDGINT(a.IGEOTP, g.XY, H, EO, EN, g.c, S, F, a.THETA);
}

void CBNSRF(CarbonArgs& a) {
  const std::int64_t ldb = a.BNDRY.ld();
  for (std::int32_t obj = 1; obj <= a.NUMOBJ; ++obj) {
    if (objWord(a.OBJTBL, obj, kObjState) == 0) continue;
    const std::int32_t b0 = objWord(a.OBJTBL, obj, kObjFirstBdy);
    const std::int32_t bl = objWord(a.OBJTBL, obj, kObjLastBdy);
    for (std::int32_t b = b0; b >= 1 && b <= bl; ++b) {
      const std::int64_t r = (b - 1) * ldb;
      if (a.BNDRY(r + dw::kind) == 1.0) continue;
      const std::int32_t count = truncWord(a.BNDRY(r + dw::nodeCount));
      const std::int32_t s = truncWord(a.BNDRY(r + dw::firstNode));
      for (std::int32_t i = 1; i <= count - 1; ++i) {
        CarbonEdge g;
        g.position = s + i - 1;
        // Segments are numbered one further than node positions for each earlier boundary row of
        // the object: in its third row, with first node position 11, the first edge has position
        // 11 and segment 13.
        g.segment = s + (b - b0) + i - 1;
        g.nodes[0] = a.BNDNOD(g.position), g.nodes[1] = a.BNDNOD(g.position + 1);
        for (int k = 0; k < 2; ++k) {
          const std::int32_t n = g.nodes[k];
          g.XY[2 * k] = a.RZ(2 * std::int64_t(n) - 1), g.XY[2 * k + 1] = a.RZ(2 * std::int64_t(n));
          g.c[k] = a.CBCONC(n);
          // CBCONC keeps the start-of-step carbon until CARBSL finishes, so adding the current
          // increment gives the prediction.
          g.cp[k] = a.CBCONC(n) + a.DC(n);
        }
        g.Tm = 0.5 * (a.NODTMP(g.nodes[0]) + a.NODTMP(g.nodes[1]));
        const std::int32_t type = intAt(a.SEGCBC, g.segment);
        double S[3] = {0, 0, 0}, F[2] = {0, 0};
        if (type == kTransfer) {
          g.tables[0] = g.tables[1] = intAt(a.SEGCTB, g.segment);
          CBNSF2(a, g, S, F);
          assemble(a, g, S, F);
        } else if (type == kFlux) {
          const std::int32_t t = intAt(a.SEGCTB, g.segment);
          const double v = t == 0  ? realAt(a.SEGCBV, g.segment)
                           : t > 0 ? tableValue(a.TABDAT, a.TABDIR, t, a.t)
                                   : user(a, g, -t, userbc::segmentFlux);
          addFlux(a, g, v);
        } else if (type == kWindow) {
          windowSegment(a, g, obj);
        } else {
          // By the carbon codes of the nodes: the values of the first node, or of the second
          // when only the second has a code of 2 or more.
          const std::int32_t ca = a.CODES(g.nodes[0]), cc = a.CODES(g.nodes[1]);
          if (ca < 2 && cc < 2) continue;
          const std::int32_t n = ca < 2 ? g.nodes[1] : g.nodes[0];
          // Transfer needs code 2 at both nodes. A flux is read at n, so codes 1 and 3 load the
          // whole edge with the second node's FLUX.
          if (ca == kTransfer && cc == kTransfer) {
            g.tables[0] = g.tables[1] = intAt(a.NODCTB, n);
            CBNSF2(a, g, S, F);
            assemble(a, g, S, F);
          } else if (ca == kFlux || (cc == kFlux && ca < 2)) {
            addFlux(a, g, a.FLUX(n));
          }
        }
      }
    }
  }
}

}  // namespace kal
