/*
 * Gathers model items, control words and step data into argument structs and hands them to the
 * carbon, grain-size and microstructure routines. Required items that are too short stop the run
 * with a message naming them, while optional ones become empty views. Carburising borrows the
 * storage of the temperature system; the grain steps take the element values of the current step
 * and run the size row before the microstructure update. Local vectors back some of the views, so
 * they have to live until the routine called last returns.
 */
#include "fem2d/thermal/microstructure_steps.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "fem2d/boundary/condition_windows.h"
#include "fem2d/common/blocks.h"
#include "fem2d/common/control_blocks.h"
#include "fem2d/common/item_values.h"
#include "fem2d/common/items.h"
#include "fem2d/common/run_stop.h"
#include "fem2d/common/solver_blocks.h"
#include "fem2d/element/state_blocks.h"
#include "fem2d/phases/carburising.h"
#include "fem2d/phases/grain_size.h"
#include "fem2d/phases/microstructure.h"
#include "fem2d/thermal/blocks.h"
#include "lib2d/format.h"

namespace kal {

namespace {

template <class T>
View<T> vec(std::vector<T>& v) {
  return View<T>(v.data(), 1, static_cast<std::int64_t>(v.size()));
}

// Does not return, so callers go on without testing the result of a required lookup.
[[noreturn]] void missing(const std::string& what) {
  writeFmt(IOUT, "(/,' *** ERROR: ',A)", {what});
  stopOnError(kStopDamagedDatabase);
}

// Rows of ld values for n rows of a real item (empty when the item holds fewer and it is
// optional; a required one stops the run naming it).
View<double> rows(item::RealItem k, std::int64_t ld, std::int64_t n, const char* what,
                  bool required) {
  View<double> v = optionalReal(k);
  // The size test counts whole rows: 100 rows of 3 need 300 values, and 299 are refused. A row
  // length below 1 is refused as well. The view returned spans the whole item, not just the n rows
  // asked for.
  if (ld >= 1 && v.extent() >= ld * n) return View<double>(v.data(), ld, v.extent());
  if (required) missing(std::string("the model holds no ") + what);
  return View<double>();
}

// Per element: the effective strain (the mean of the four points when it is kept per
// integration point).
std::vector<double> elementStrains() {
  const std::int32_t numel = RSCE.NUMEL();
  std::vector<double> eps(static_cast<std::size_t>(numel), 0.0);
  const View<double> EP = optionalReal(item::EFEPS);
  // Per-point storage puts element e at 4(e - 1) + 1 to 4e, so element 2 reads values 5 to 8;
  // strains of 0.1, 0.2, 0.3 and 0.4 give 0.25. Values past the end of the item count as zero.
  const bool points = EPSSTO() == 3;
  for (std::int32_t e = 1; e <= numel; ++e) {
    double& x = eps[static_cast<std::size_t>(e - 1)];
    if (points) {
      for (int p = 1; p <= 4; ++p)
        if (4 * (e - 1) + p <= EP.extent()) x += 0.25 * EP(4 * (e - 1) + p);
    } else if (e <= EP.extent()) {
      x = EP(e);
    }
  }
  return eps;
}

View<double> elementValues(item::RealItem k, const char* what) {
  return rows(k, 1, RSCE.NUMEL(), what, true);
}

}  // namespace

void carburisingStep(ThermalSystem& sys) {
  const std::int32_t numnp = RSCE.NUMNP();
  CarbonArgs a;
  // Declared outside the call so that any storage profileStorage places in it lasts until CARBSL
  // returns.
  std::vector<double> profile;
  a.A = sys.profileStorage(profile), a.F = vec(sys.F), a.DIAG = vec(sys.DIAG), a.EQN = vec(sys.EQN);
  a.NEQ = sys.NEQ, a.maxHeight = sys.maxHeight;
  // The carbon content is required for every node, so a model without it stops here, before any of
  // the carbon step is done.
  a.CBCONC = rows(item::NODST2, 1, numnp, "carbon content (real item 27) for every node", true);
  // Both arrays start at zero and exist only for this call; cap is copied from dc to get the same
  // length.
  std::vector<double> dc(static_cast<std::size_t>(numnp), 0.0), cap(dc);
  a.DC = vec(dc), a.CAP = vec(cap);
  a.NODTMP = ritem(item::NODTMP), a.RZ = ritem(item::RZ), a.MATREC = ritem(item::MATREC);
  a.TABDAT = ritem(item::TABDAT), a.TABDIR = iitem(item::TABDIR);
  // Optional: without enough phase fractions the carbon step receives an empty view, and the empty
  // name is never printed.
  a.VFRACT = rows(item::VFRACT, RSCE.NMSZLS(), RSCE.NUMEL(), "", false);
  a.ELMCON = iitem(item::ELMCON), a.ELMMAT = iitem(item::ELMMAT), a.OBJTBL = iitem(item::OBJTBL);
  a.CODES = nodalColumn(optionalInt(item::NODHCD), 3, numnp);
  a.FLUX = nodalColumn(optionalReal(item::NODHBV), 3, numnp);
  // Codes and values are needed together, so the lack of either column stops the run.
  if (a.CODES.empty() || a.FLUX.empty())
    missing(
        "the carbon codes and values of the nodes (third columns of integer item 12 and "
        "real item 24)");
  // The carbon tables of the nodes: the third column of integer item 13 when it has three,
  // else its only column.
  const View<std::int32_t> tables = optionalInt(item::NODTTB);
  // With 500 nodes an item of 1500 values supplies its third column and one of 500 its first.
  a.NODCTB = tables.extent() >= 3 * std::int64_t(numnp) ? nodalColumn(tables, 3, numnp)
                                                        : nodalColumn(tables, 1, numnp);
  a.BNDRY = ritem(item::BNDRY), a.OBJREC = ritem(item::OBJREC);
  a.SEGCBV = optionalReal(item::SEGCBV), a.NODBCV = optionalReal(item::NODBCV);
  a.BNDNOD = iitem(item::BNDNOD), a.BNDELM = optionalInt(item::BNDELM);
  a.SEGCBC = optionalInt(item::SEGCBC), a.SEGCTB = optionalInt(item::SEGCTB);
  a.windows = modelWindows();
  a.CBNCTL = RCWRDS.CBNCTL.data();
  a.envTable = RCWRDS.CBNCPY(1), a.coefTable = RCWRDS.CBNCPY(2);
  a.NUMNP = numnp, a.NUMEL = RSCE.NUMEL(), a.NUMOBJ = RSCE.NUMOBJ(), a.NMSZLS = RSCE.NMSZLS();
  a.IGEOTP = GETP.IGEOTP;
  // Falls back to two words per node when the model gives no row length for URZ.
  a.NDOF = rowLength(item::URZ) > 0 ? rowLength(item::URZ) : 2;
  a.THETA = HTBC.THETA, a.dt = SSTU.DTSTEP(1);
  a.t = ADS2.ILOCTM == 1 ? ADS2.TLOCAL : ADS2.TIMNOW;
  a.TSOLVR = SOLT.TSOLVR(), a.maxIterations = SOLT.words(4), a.tolerance = SOLCTL.words(1);
  a.TLINSW = SOLT.ITHPRP(), a.BCNLFL = HTBC.RADSW;
  CARBSL(a);
}

void grainSteps() {
  const std::int32_t numel = RSCE.NUMEL(), nm = RSCE.NMSZLS();
  const std::int64_t r47 = rowLength(item::PRTRAD);
  // The size row is driven by the presence of item 47 alone and does not depend on IGRAIN, which
  // is tested only afterwards.
  if (r47 > 0) {
    GrainSizeArgs g;
    // Once the item has a row length, rows for every element are compulsory; a partly filled item
    // stops the run.
    g.PRTRAD =
        rows(item::PRTRAD, r47, numel, "grain-size row (real item 47) for every element", true);
    g.MATREC = ritem(item::MATREC), g.OBJREC = ritem(item::OBJREC), g.TRNREC = ritem(item::TRNREC);
    g.TABDAT = ritem(item::TABDAT), g.NODTMP = ritem(item::NODTMP);
    g.EPSRAT = elementValues(item::EPSRAT, "strain rate (real item 34) for every element");
    g.VFRACT = rows(item::VFRACT, nm, numel, "", false);
    g.TRNINC = rows(item::TRNINC, rowLength(item::TRNINC), numel, "", false);
    g.TABDIR = iitem(item::TABDIR), g.ELMCON = iitem(item::ELMCON);
    g.OBJTBL = iitem(item::OBJTBL), g.ELMMAT = iitem(item::ELMMAT);
    g.NUMOBJ = RSCE.NUMOBJ(), g.NMSZLS = nm, g.dt = SSTU.DTSTEP(1);
    GRSIZE(g);
  }
  if (HTTM.IGRAIN() == 0) return;
  // m.EFEPS points into this vector, so it must stay alive and keep its size until GRNUPD has
  // returned.
  std::vector<double> eps = elementStrains();
  MicrostructureArgs m;
  m.GRNSTA = optionalReal(item::GRNSTA);
  // Rebuilt to carry the model's row length, with a negative one raised to 0. Unlike the views
  // made by rows, it is not measured against the number of elements.
  m.GRNSTA = View<double>(m.GRNSTA.data(), std::max<std::int64_t>(rowLength(item::GRNSTA), 0),
                          m.GRNSTA.extent());
  m.MATREC = ritem(item::MATREC), m.OBJREC = ritem(item::OBJREC), m.TRNREC = ritem(item::TRNREC);
  m.TABDAT = ritem(item::TABDAT), m.NODTMP = ritem(item::NODTMP);
  m.EFEPS = vec(eps);
  m.EPSRAT = elementValues(item::EPSRAT, "strain rate (real item 34) for every element");
  m.EFSTRS = elementValues(item::EFSTRS, "effective stress (real item 33) for every element");
  // When item 47 has no rows, r47 is below 1 and this becomes an empty view instead of a stop.
  m.PRTRAD = rows(item::PRTRAD, r47, numel, "", false);
  m.VFRACT = rows(item::VFRACT, nm, numel, "", false);
  // User variables may be absent or of any length, so they go through with their own row length
  // and extent and without a size check.
  auto held = [](item::RealItem k) {
    const View<double> v = optionalReal(k);
    return View<double>(v.data(), std::max<std::int64_t>(rowLength(k), 0), v.extent());
  };
  m.NODUSV = held(item::NODUSV), m.ELMUSV = held(item::ELMUSV);
  m.TABDIR = iitem(item::TABDIR), m.ELMCON = iitem(item::ELMCON);
  m.OBJTBL = iitem(item::OBJTBL), m.ELMMAT = iitem(item::ELMMAT);
  m.NUMOBJ = RSCE.NUMOBJ(), m.NUMEL = numel, m.NMSZLS = nm, m.IUNITS = ADS2.IUNITS;
  m.dt = SSTU.DTSTEP(1);
  // The title refers to the characters of RUNTXT without copying them, over the full length of the
  // buffer.
  m.title = std::string_view(RUNTXT.data(), RUNTXT.size());
  GRNUPD(m);
}

}  // namespace kal
