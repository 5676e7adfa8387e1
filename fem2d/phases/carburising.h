// Carburising: one step of the carbon diffusion in every object that takes part in the
// temperature solution (CARBSL). The nodal carbon content is advanced in incremental form
// with the time-integration weight theta; the diffusivity follows the material's model over
// temperature and carbon (averaged over the phases of a mixture), so the step is iterated;
// prescribed carbon, fluxes and surface mass transfer come in through the carbon codes of
// the nodes and the boundary segments (carbon_surface.h). The system borrows the numbering,
// profile and storage of the temperature system.
#pragma once
#include <cstdint>

#include "fem2d/boundary/condition_windows.h"
#include "fem2d/common/view.h"

namespace kal {

// Words of the material record: the diffusivity model (1 a table over temperature and
// carbon, 2 D0(T) exp(Q(T) c), 3 D0(c) exp(Q(c) / T), else a constant), the table sizes and
// the constant or table number.
inline constexpr int kDiffusivityModel = 54, kDiffusivityNX = 55, kDiffusivityNY = 56;
inline constexpr int kDiffusivityValue = 57;

// Everything the carbon step reads and writes.
struct CarbonArgs {
  // The borrowed temperature system: matrix, right-hand side, diagonal addresses (NEQ + 1),
  // equation number per node, the number of equations and the largest column height.
  View<double> A, F;
  View<std::int32_t> DIAG, EQN;
  std::int32_t NEQ = 0, maxHeight = 0;
  View<double> CBCONC;                              // nodal carbon content (advanced by the step)
  View<double> DC;                                  // nodal increment (work)
  View<double> CAP;                                 // nodal capacity (work)
  View<double> NODTMP, RZ, MATREC, TABDAT, VFRACT;  // VFRACT: NMSZLS per element (may be empty)
  View<std::int32_t> ELMCON, ELMMAT, OBJTBL, TABDIR;
  View<std::int32_t> CODES;   // carbon code per node (1 prescribed, 2 transfer, 3 flux)
  View<std::int32_t> NODCTB;  // time table of each node's carbon value (0: none)
  View<double> FLUX;          // carbon boundary value of each node (code 3)
  // Surface terms: die-control rows, boundary node lists and their elements, object records,
  // the segment code, table or window, and constant flux, the windows of the model and the
  // nodal boundary values handed to a user routine.
  View<double> BNDRY, OBJREC, SEGCBV, NODBCV;
  View<std::int32_t> BNDNOD, BNDELM, SEGCBC, SEGCTB;
  BoundaryWindows windows;
  double* CBNCTL = nullptr;  // the four carbon run-control words (words 2 may be rewritten)
  double envTable = 0.0, coefTable = 0.0;  // the table numbers of words 2 and 4 from the start
  std::int32_t NUMNP = 0, NUMEL = 0, NUMOBJ = 0, NMSZLS = 0, IGEOTP = 1, NDOF = 2;
  double THETA = 1.0, dt = 0.0, t = 0.0;  // weight, time increment, boundary-condition time
  std::int32_t TSOLVR = 1;  // 0 conjugate gradients, 1 skyline, others skyline with a notice
  std::int32_t maxIterations = 1;
  double tolerance = 0.0;               // relative error bound of the iteration
  std::int32_t TLINSW = 0, BCNLFL = 0;  // with BCTLEN the single-pass test
  std::int32_t BCTLEN = 0;              // points of the last carbon boundary table read
};

// The carbon step: iterates the increment to convergence and adds it to CBCONC.
void CARBSL(CarbonArgs& a);
// Prescribed increments (code 1) and flux values (code 3) from the nodes' time tables at t.
void CBNBND(CarbonArgs& a);
// Zeroes the system and assembles the element diffusion matrices and nodal capacities at
// the carbon of the current increment.
void CBNASM(CarbonArgs& a);
// The diffusivity of element e at temperature T and carbon c: its material's, or the
// fraction-weighted sum over the phases of a mixture.
double CBNELD(const CarbonArgs& a, std::int32_t e, double T, double c);
// The diffusivity of one material record at (T, c).
double DIFFCF(View<double> row, double T, double c, View<double> TABDAT, View<std::int32_t> TABDIR);
// Element matrix KE (packed 4 x 4) of diffusivity D, zero vector FE and lumped capacities CE
// of the 4-node element XY (element e of object obj).
void CBNELM(const double* XY, double D, std::int32_t e, std::int32_t obj, std::int32_t IGEOTP,
            double* KE, double* FE, double* CE);

}  // namespace kal
