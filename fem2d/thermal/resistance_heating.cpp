/*
 * Collects the model's stored items into argument structures and passes them to the electrical
 * modules. solvePotential adds the temperature system's storage to the common field data and has
 * ELVOLT compute the potential; addJouleHeat then reads the potential item and adds heat to the
 * source vector. For heating kind 1 the potential must therefore be solved before the heat is
 * added. Both functions work on views of shared items and blocks, so results land directly in the
 * model's data.
 */
#include "fem2d/thermal/resistance_heating.h"

#include <algorithm>
#include <vector>

#include "fem2d/common/blocks.h"
#include "fem2d/common/contact_blocks.h"
#include "fem2d/common/control_blocks.h"
#include "fem2d/common/driver_blocks.h"
#include "fem2d/common/items.h"
#include "fem2d/common/solver_blocks.h"
#include "fem2d/electrical/induction_fem.h"
#include "fem2d/electrical/induction_objects.h"
#include "fem2d/electrical/interface_joule.h"
#include "fem2d/electrical/joule_heat.h"
#include "fem2d/electrical/voltage_field.h"
#include "fem2d/thermal/blocks.h"
#include "fem2d/thermal/heat_matrices.h"

namespace kal {

namespace {

template <class T>
View<T> vec(std::vector<T>& v) {
  // The view lies on the vector's own storage: the vector must outlive it and must not be resized
  // while it is in use.
  return View<T>(v.data(), 1, static_cast<std::int64_t>(v.size()));
}

// Column `col` (1-based) of a nodal item of three columns, or zeros when the model has
// no such column.
template <class T>
View<T> column(View<T> v, int col, std::int32_t n, std::vector<T>& zeros) {
  const View<T> c = nodalColumn(v, col, n);
  if (c.extent() == n) return c;
  // The caller owns the substitute vector, since the returned view has to stay valid after this
  // function ends; fieldArgs keeps its two as statics for that reason. The entries are reset to
  // zero whenever the substitute is used.
  zeros.assign(std::size_t(n), T(0));
  return vec(zeros);
}

View<double> potential(std::int32_t numnp) {
  View<double> v = optionalReal(item::NODPOT);
  if (v.extent() < numnp)
    thermalValueStop("resistance heating needs the nodal potential item (one value per node)");
  // A longer item is accepted and cut to the nodes in use: 120 values with 100 nodes give a view
  // of the first 100.
  return View<double>(v.data(), 1, numnp);
}

// The mesh, codes, contact and segment data of the potential field (no system).
VoltageFieldArgs fieldArgs() {
  const std::int32_t numnp = RSCE.NUMNP();
  static std::vector<double> noValues;
  static std::vector<std::int32_t> noCodes;
  VoltageFieldArgs a;
  a.RZ = ritem(item::RZ), a.NODTMP = ritem(item::NODTMP);
  a.NODPOT = potential(numnp);
  a.ELECBV = column(optionalReal(item::NODHBV), 2, numnp, noValues);
  a.ELECCD = column(optionalInt(item::NODHCD), 2, numnp, noCodes);
  a.MATREC = ritem(item::MATREC), a.TABDAT = ritem(item::TABDAT), a.TABDIR = iitem(item::TABDIR);
  a.ELMCON = iitem(item::ELMCON), a.ELMMAT = iitem(item::ELMMAT), a.OBJTBL = iitem(item::OBJTBL);
  a.BNDRY = ritem(item::BNDRY), a.BNDNOD = iitem(item::BNDNOD);
  a.NIFREC = IFNM.NIFREC;
  a.IFPAIR = ritem(item::IFPAIR);
  // Kept at 1 or more, so an item with row length 0 does not give a record length of 0.
  a.pairWords = std::max<std::int64_t>(rowLength(item::IFPAIR), 1);
  a.segments = rowLength(item::SEGECD) > 0;
  if (a.segments) {
    a.SEGECD = iitem(item::SEGECD), a.SEGETB = iitem(item::SEGETB);
    a.SEGECV = ritem(item::SEGECV), a.ELMCUR = ritem(item::ELMCUR);
  }
  a.NUMNP = numnp, a.NUMOBJ = RSCE.NUMOBJ(), a.NUMBDY = RSCE.NUMBDY();
  a.IGEOTP = GETP.IGEOTP;
  a.TIMNOW = ADS2.TIMNOW;
  return a;
}

// The roles and pass moduli of the last induction solution.
void inductionHeatInputs(JouleHeatArgs& a) {
  // These views lie on the blocks' own vectors, so the induction solution must have filled them
  // before ELPOWR runs.
  a.INDFLG = vec(INDFLG);
  a.ZELFRQ = vec(ZELFRQ);
  a.FRQW = vec(PTYI.FRQW);
  a.NFRQ = PTYI.NFRQ, a.NFRQD = PTYI.NFRQD, a.DUALMD = PTYI.DUALMD;
  a.FREQCY = PTYI.FREQCY;
}

}  // namespace

void solvePotential(ThermalSystem& sys) {
  VoltageFieldArgs a = fieldArgs();
  std::vector<double> profile;
  // The vector passed to profileStorage is local to this function, so the matrix view in a is
  // meant for the ELVOLT call below and no longer.
  a.A = sys.profileStorage(profile), a.F = vec(sys.F), a.DIAGAD = vec(sys.DIAG),
  a.EQN = vec(sys.EQN);
  a.NEQ = sys.NEQ;
  a.CNPAIR = sys.CNPAIR;
  a.pressure = optionalReal(item::NODFRC);
  a.pressureRow = rowLength(item::NODFRC) > 0 ? rowLength(item::NODFRC) : 2;
  a.quiet = SOLT.ITHPRP() == 1 && HTBC.HTTBLN <= 1 && HTBC.RADSW == 0;
  ELVOLT(a);
}

void addJouleHeat(View<double> src, View<std::int32_t> CNPAIR) {
  const std::int32_t numnp = RSCE.NUMNP();
  JouleHeatArgs a;
  a.RZ = ritem(item::RZ), a.NODPOT = potential(numnp), a.NODHGN = src;
  a.NODTMP = ritem(item::NODTMP);
  a.ELMCON = iitem(item::ELMCON), a.ELMMAT = iitem(item::ELMMAT), a.OBJTBL = iitem(item::OBJTBL);
  a.TABDIR = iitem(item::TABDIR), a.MATREC = ritem(item::MATREC), a.TABDAT = ritem(item::TABDAT);
  a.STATE = optionalReal(item::RELDEN);
  a.CBCONC = optionalReal(item::NODST2);
  a.VFRACT = phaseFractions();
  a.OBJREC = ritem(item::OBJREC);
  a.BNDRY = ritem(item::BNDRY);
  a.NUMNP = numnp, a.NUMOBJ = RSCE.NUMOBJ(), a.IGEOTP = GETP.IGEOTP;
  a.IHEATK = HTTM.IHEATK(), a.IUNIT = ADS2.IUNITS;
  a.PWRSCL = RCWRDS.ELHVAL(3);
  a.TIMNOW = ADS2.TIMNOW;
  if (HTTM.IHEATK() == 2 || HTTM.IHEATK() == 3) inductionHeatInputs(a);
  ELPOWR(a);
  // Kinds 2 and 3 end here with the heat from ELPOWR; for kind 1 ELIFHT adds its share to the same
  // source vector.
  if (HTTM.IHEATK() != 1) return;
  VoltageFieldArgs f = fieldArgs();
  f.CNPAIR = CNPAIR;
  // The pressure comes from another item than in solvePotential, with a fixed row of two words
  // instead of the item's own row length.
  f.pressure = optionalReal(item::NODTRC);
  f.pressureRow = 2;
  ELIFHT(f, src, ADS2.IUNITS);
}

}  // namespace kal
