// Substepping of the elasto-plastic stresses: the point state of every element of the
// elasto-plastic objects re-evaluated from the committed state with the converged
// velocities over the shortened increment.
#include "fem2d/element/substepping.h"
#include "fem2d/material/properties.h"

#include <algorithm>

#include "fem2d/common/blocks.h"
#include "fem2d/common/items.h"
#include "fem2d/common/object_table.h"
#include "fem2d/common/plasticity_blocks.h"
#include "fem2d/common/run_stop.h"
#include "fem2d/common/step_arrays.h"
#include "fem2d/common/stored_words.h"
#include "fem2d/element/elastic_constants.h"
#include "fem2d/element/ep_commit.h"
#include "fem2d/element/ep_element.h"
#include "fem2d/element/object_table.h"
#include "fem2d/element/plastic_stiffness.h"
#include "fem2d/element/user_channel.h"
#include "fem2d/material/blocks.h"
#include "fem2d/material/material_record.h"
#include "fem2d/matpoint/ep_storage.h"
#include "lib2d/format.h"

namespace kal {

namespace {

// The gathered values of one element.
struct Gathered {
  // Coordinates and displacement increments take two words per corner; VEL has room for four
  // corners of three velocity components.
  double XY[8] = {}, DU[8] = {}, VEL[12] = {}, TEMP[4] = {}, DTEMP[4] = {};
  double Tm = 0.0, dTm = 0.0, Fm = 0.0;
};

// Node arrays are read with 1-based positions and written to 0-based local arrays. The centre
// means Tm, dTm and Fm build up as quarter sums over the four corners, so g must arrive zeroed.
void gather(std::int32_t e, std::int32_t ndof, Gathered& g) {
  View<double> RZ = ritem(item::RZ), DU = ritem(item::NODBCV), URZ = ritem(item::URZ);
  View<double> T = ritem(item::NODTMP), dT = ritem(item::NODDTM), X = ritem(item::NODST2);
  View<std::int32_t> ELMCON = iitem(item::ELMCON);
  const std::int64_t ldu = std::max<std::int32_t>(rowLength(item::NODBCV), 2);
  for (int k = 0; k < 4; ++k) {
    // ELMCON holds four node numbers per element: element 3 with k = 0 reads position 4 * 2 + 0 +
    // 1 = 9. The cast makes the product 64-bit.
    const std::int64_t n = ELMCON(4 * (static_cast<std::int64_t>(e) - 1) + k + 1);
    for (int d = 0; d < 2; ++d) {
      g.XY[2 * k + d] = RZ(2 * (n - 1) + d + 1);
      g.DU[2 * k + d] = DU((n - 1) * ldu + d + 1);
    }
    for (int d = 0; d < std::min<std::int32_t>(ndof, 3); ++d)
      g.VEL[ndof * k + d] = URZ(ndof * (n - 1) + d + 1);
    // An item that is not allocated counts as zero at every corner.
    g.TEMP[k] = T.empty() ? 0.0 : T(n);
    g.DTEMP[k] = dT.empty() ? 0.0 : dT(n);
    g.Tm += 0.25 * g.TEMP[k], g.dTm += 0.25 * g.DTEMP[k];
    g.Fm += 0.25 * (X.empty() ? 0.0 : X(n));
  }
}

// Step 2.3: the element's material words.
void materialWords(std::int32_t e, std::int32_t m) {
  // Cleared before the early return, so that an element without a material does not keep the
  // fracture flag and material number of the element before it.
  MATCUR.IFRACT = 0;
  MATCUR.CURMAT = 0;
  if (m == 0) return;
  View<double> row = materialRow(ritem(item::MATREC), m);
  View<double> D = ritem(item::DAMAGE);
  // Word 1 of the element's damage row: with four words per row, element 3 reads position 1 + 2 *
  // 4 = 9.
  const double damage =
      D.empty() ? 0.0
                : D(1 + (static_cast<std::int64_t>(e) - 1) * std::max<std::int64_t>(D.ld(), 1));
  // Word 75 is the damage limit, and zero or less switches the test off. Reaching the limit is
  // enough: limit 0.5 with damage 0.5 sets the flag.
  if (nearestWord(row(71)) != 12 && row(75) > 0.0 && row(75) <= damage) MATCUR.IFRACT = 1;
  MATCUR.FRCPCT = row(150);
  PHSMTR.NPHASE = nearestWord(row(kMixturePhases));
  MATCUR.CURMAT = m;
  if (PHSMTR.NPHASE < 1) MATLOD(row, 1);
}

// Steps 2 and 3 for object k: every element re-evaluated, then the object means.
void object(std::int32_t k, View<double> EFEPS_OLD, View<double> RESINC, View<double> ELRTIP,
            View<double> EFRPAIR, std::int32_t& flag) {
  View<std::int32_t> OBJTBL = iitem(item::OBJTBL), ELMMAT = iitem(item::ELMMAT);
  View<double> OBJREC = ritem(item::OBJREC), EFSTRS = ritem(item::EFSTRS);
  View<double> EPSRAT = ritem(item::EPSRAT), RELDEN = ritem(item::RELDEN);
  View<double> MATREC = ritem(item::MATREC), TABDAT = ritem(item::TABDAT);
  View<std::int32_t> TABDIR = iitem(item::TABDIR);
  const std::int32_t e1 = objWord(OBJTBL, k, kObjFirstElem), e2 = objWord(OBJTBL, k, kObjLastElem);
  const std::int32_t ndof = std::max<std::int32_t>(rowLength(item::URZ), 2);
  View<double> orow(OBJREC.at((static_cast<std::int64_t>(k) - 1) * OBJREC.ld() + 1), 1,
                    OBJREC.ld());
  const EpArrays S = epStorage();
  double sumE = 0.0, sumNu = 0.0;
  // The test e >= 1 skips an object whose first element word is zero, as position e - 1 would fall
  // before the arrays.
  for (std::int32_t e = e1; e >= 1 && e <= e2; ++e) {
    Gathered g;
    gather(e, ndof, g);
    // EPSRAT(e) is handed to the element routine by address below, so the previous rate has to be
    // back in place before that call. Without saved rates the current value stays.
    EPSRAT(e) = EFEPS_OLD.empty() ? EPSRAT(e) : EFEPS_OLD(e);
    const std::int32_t m = ELMMAT(e);
    materialWords(e, m);
    MATCUR.IELCUR = e - e1 + 1;
    MATCUR.IOBCUR = k;
    // The element for the user hooks, with no user routine run.
    USRSTV(e, e1, k, 0, 0, epComponents());
    publishRatePair(EFRPAIR, e);
    // The step runs from the mean temperature at its start, Tm - dTm, to the one at its end, Tm. E
    // and NU are summed straight after the call because ELPBLK is shared and the next element
    // overwrites it.
    ELPSTP(m, g.Tm - g.dTm, g.Tm, 0.0, RELDEN(e), g.Fm, MATREC, TABDAT, TABDIR, kElastoPlastic);
    sumE += ELPBLK.E, sumNu += ELPBLK.NU;
    flag = 1;
    // Scratch room for a 12 by 12 matrix and its right-hand side; neither is used after the call.
    double ek[144], re[12];
    EpElementArgs a;
    a.ek = ek, a.re = re, a.MATREC = MATREC, a.TABDAT = TABDAT, a.TABDIR = TABDIR;
    a.XY = g.XY, a.DU = g.DU, a.VEL = g.VEL, a.ndof = std::min<std::int32_t>(ndof, 3);
    a.OBJREC = orow, a.TEMP = g.TEMP;
    a.DTEMP = g.DTEMP, a.EFSTR = &EFSTRS(e), a.EFRATE = &EPSRAT(e), a.S = S;
    a.IGEOTP = GETP.IGEOTP, a.IOBJ = k, a.IELM = e, a.flag = 0, a.stepCount = STPLP.ISTEPR;
    a.keepMatrix = false;
    // The output row is attached only when it fits completely: with n = 6, element 3 starts at
    // position 13 and needs an extent of at least 18.
    const std::int64_t n = STPLP.NSNAP;
    if (n > 0 && RESINC.extent() >= n * e)
      a.sel = ADS2.FEATUR.data() + 1, a.EPOUT = RESINC.at(n * (e - 1) + 1);
    if (ELRTIP.extent() >= 4LL * e)
      a.ELRTIP = ELRTIP.at(4 * (static_cast<std::int64_t>(e) - 1) + 1);
    if (GETP.IGEOTP == 3)
      EPSTFT(a);
    else
      EPSTF(a);
  }
  const std::int32_t nel = e2 - e1 + 1;
  // The reciprocal is formed in single precision and then widened, so three elements give
  // 0.33333334 and not the double value. Changing it to double shifts the means in their last
  // digits.
  const double r = static_cast<double>(1.0f / static_cast<float>(nel > 0 ? nel : 1));
  // The tables only grow, which keeps the means of objects already stored.
  if (OBJEPM.OBJEMN.size() < static_cast<std::size_t>(k)) OBJEPM.OBJEMN.resize(k, 0.0);
  if (OBJEPM.OBJNMN.size() < static_cast<std::size_t>(k)) OBJEPM.OBJNMN.resize(k, 0.0);
  OBJEPM.OBJEMN[static_cast<std::size_t>(k - 1)] = sumE * r;
  OBJEPM.OBJNMN[static_cast<std::size_t>(k - 1)] = sumNu * r;
}

}  // namespace

// Runs each active elasto-plastic object that is not flagged hyperelastic through object(), which
// works on the shared items and blocks, then checks once for failed stress returns.
void EPSUBS(double DTSOLV, View<double> EFEPS_OLD, View<double> RESINC, View<double> ELRTIP,
            View<double> EFRPAIR, std::int32_t& flag) {
  (void)DTSOLV;
  flag = 0;
  // NOCONV may already be above zero on entry; the count is kept so that only failures added by
  // this pass stop the run.
  const std::int32_t failedReturns = EPRUN.NOCONV;
  View<std::int32_t> OBJTBL = iitem(item::OBJTBL);
  View<std::int32_t> HYP = OBJFLG.HYPFLG();
  for (std::int32_t k = 1; k <= RSCE.NUMOBJ(); ++k) {
    if (objWord(OBJTBL, k, kObjState) != 1 || objWord(OBJTBL, k, kObjType) != kElastoPlastic)
      continue;
    // An object number beyond the extent of the flag array counts as not hyperelastic.
    if (k <= HYP.extent() && HYP(k) == 1) continue;
    object(k, EFEPS_OLD, RESINC, ELRTIP, EFRPAIR, flag);
  }
  // The velocities converged over the longer increment; a return that fails over the
  // shortened one leaves points off their yield surface, which must not be committed.
  if (EPRUN.NOCONV > failedReturns) {
    writeFmt(IOUT,
             "(/,' *** The elasto-plastic stresses of the shortened increment',F12.8,"
             "' could not be re-evaluated')",
             {SSTU.DTSTEP(1)});
    stopOnError(kStopStressFailure);
  }
}

}  // namespace kal
