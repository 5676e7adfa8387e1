// The checked flow stress FLWCHK and the dispatcher FLWSTR.
#include "fem2d/material/flow_stress.h"

#include <cmath>
#include <cstdlib>

#include "fem2d/common/blocks.h"
#include "fem2d/common/optimisation_blocks.h"
#include "fem2d/common/run_stop.h"
#include "fem2d/common/stored_words.h"
#include "fem2d/material/blocks.h"
#include "fem2d/material/material_record.h"
#include "fem2d/material/tables.h"
#include "lib2d/format.h"
#include "lib2d/units.h"
#include "user_routine/user_blocks.h"
#include "user_routine/user_hooks.h"

namespace kal {

namespace {

// Single-precision 0.05: the flow-stress share of a fractured element without a percentage.
constexpr double kFractureShare = 0.05000000074505806;

// First position of table t when t names a table; otherwise `pos` keeps its value.
void lookUp(View<std::int32_t> TABDIR, std::int32_t t, std::int32_t& pos) {
  if (t >= 1 && tableExists(TABDIR, t)) pos = tableStart(TABDIR, t);
}

}  // namespace

// Reads the model number and coefficients from PTYP, so MATLOD must have loaded the material
// first. FLWCHK calls it once per material, just before it cuts the table store at FLWSTA.IPTAB.
void findFlowTables(View<std::int32_t> TABDIR) {
  const std::int32_t model = PTYP.FLWMDL;
  auto c = [](int k) { return PTYP.FLWCOF(k + 1); };
  switch (model) {
    case 14: lookUp(TABDIR, nearestWord(c(5)), FLWSTA.IPTAB); break;
    case 6: {
      // Position 1 hands the whole store to FLWSTR, which then cuts it at LYLD0 and LHRD0. Both
      // are positions in the full store, so another start here would shift them.
      FLWSTA.IPTAB = 1;
      const std::int32_t ty = nearestWord(c(7));
      const std::int32_t th = nearestWord(c(8));
      if (ty >= 1) {
        lookUp(TABDIR, ty, FLWSTA.LYLD0);
        // The start of the next table marks the end of this one. FLWF06 takes half the distance as
        // the number of pairs: starts 101 and 121 give 10 pairs.
        lookUp(TABDIR, ty + 1, FLWSTA.LYLD1);
      }
      if (th >= 1) {
        lookUp(TABDIR, th, FLWSTA.LHRD0);
        lookUp(TABDIR, th + 1, FLWSTA.LHRD1);
      }
      break;
    }
    case 2:
    case 3:
    case 7:
    case 8: lookUp(TABDIR, nearestWord(c(4)), FLWSTA.IPTAB); break;
    default:  // models 0, 1, 13, 15 and the models without a table
      // Models 13 and 15 find their own tables through TABDIR and index from the start of the
      // store, so they also need position 1.
      FLWSTA.IPTAB = 1;
      break;
  }
}

void FLWCHK(double& SIG, double& DSDE, double& DSDR, double& EPS, double RATE, double TEMP,
            double RATLIM, View<double> TABDAT, View<std::int32_t> TABDIR, View<double> MATREC) {
  // The phase loop adds onto these zeros, and model 12 writes no outputs, so its stress arrives at
  // the checks as zero.
  SIG = 0.0;
  DSDE = 0.0;
  DSDR = 0.0;
  const std::int32_t nphase = PHSMTR.NPHASE;
  if (nphase <= 0) {
    MATLOD(materialRow(MATREC, MATCUR.CURMAT), 1);
    findFlowTables(TABDIR);
    FLWSTR(SIG, DSDE, DSDR, EPS, RATE, TEMP, RATLIM, TABDAT.tail(FLWSTA.IPTAB, 1), MATREC, TABDIR);
  } else {
    const std::int32_t n = nphase < 100 ? nphase : 100;
    for (std::int32_t i = 1; i <= n; ++i) {
      const std::int32_t m = PHSMTR.IPHASE(i);
      const double f = MATCUR.phaseFraction(m);
      // An absent phase is skipped before its material is loaded. The others add up by fraction:
      // 0.7 at 100 and 0.3 at 200 give 130.
      if (f == 0.0) continue;
      MATLOD(materialRow(MATREC, m), 1);
      findFlowTables(TABDIR);
      // These two words make the grain-size tables read the row of this phase instead of
      // MATCUR.CURMAT. They must be set before FLWSTR, and PHSMOD is cleared after it so that
      // later calls use the current material again.
      FLWSTA.PHSMAT = m;
      FLWSTA.PHSMOD = 2;
      double s = 0.0, dsde = 0.0, dsdr = 0.0;
      FLWSTR(s, dsde, dsdr, EPS, RATE, TEMP, RATLIM, TABDAT.tail(FLWSTA.IPTAB, 1), MATREC, TABDIR);
      SIG += f * s;
      DSDE += f * dsde;
      DSDR += f * dsdr;
      FLWSTA.PHSMOD = 0;
    }
  }

  if (MATCUR.IFRACT == 1) {
    // FRCPCT is a percentage, so 20 leaves a fifth of the stress. The slopes take the same factor
    // to stay consistent with SIG.
    const double share = MATCUR.FRCPCT > 0.0 ? MATCUR.FRCPCT / 100.0 : kFractureShare;
    SIG *= share;
    DSDE *= share;
    DSDR *= share;
  }

  // A NaN fails this comparison too and goes on to the replacement below.
  if (SIG > 0.0) return;

  // The count runs on across calls: five full reports, one closing line at the sixth, then
  // silence.
  ++FLWSTA.NILLFS;
  if (FLWSTA.NILLFS <= 5) {
    writeLine(IOUT, "");
    writeFmt(IOUT,
             "(/' Error:--illegal flow stress detected at ',        'element #',I7,' of Obj.',I3)",
             {MATCUR.IELCUR, MATCUR.IOBCUR});
    if (nphase <= 0) {
      writeFmt(IOUT, "('Strain, str. rate, temp. & flow stress are:',4D16.6 )",
               {EPS, RATE, TEMP, SIG});
    }
    // A zero (or undefined) value is replaced; a negative one is kept.
    if (SIG == 0.0 || std::isnan(SIG)) SIG = kFlowFloor;
  } else {
    if (FLWSTA.NILLFS == 6) writeLine(IOUT, " More illegal flow stresses .....");
    // Beyond the reports a non-positive value never reaches the element.
    if (!(SIG > 0.0)) SIG = kFlowFloor;
  }
  // The slopes belong to the rejected stress, so they are dropped with it.
  DSDE = 0.0;
  DSDR = 0.0;
}

void FLWSTR(double& SIG, double& DSDE, double& DSDR, double& EPS, double RATE, double TEMP,
            double RATLIM, View<double> TABLE, View<double> MATREC, View<std::int32_t> TABDIR) {
  double rate = RATE;  // the model routines see a copy of the caller's rate
  const std::int32_t model = PTYP.FLWMDL;
  switch (model) {
    case 0:
    case 1: FLWF01(SIG, DSDE, DSDR, EPS, rate, TEMP, RATLIM); break;
    case 2: FLWF02(SIG, DSDE, DSDR, EPS, rate, TEMP, RATLIM, TABLE); break;
    case 3: FLWF03(SIG, DSDE, DSDR, EPS, rate, TEMP, RATLIM, TABLE); break;
    case 4: FLWF04(SIG, DSDE, DSDR, EPS, rate, TEMP, RATLIM); break;
    case 5: FLWF05(SIG, DSDE, DSDR, EPS, rate, TEMP, RATLIM); break;
    case 6:
      FLWF06(SIG, DSDE, EPS, TEMP, TABLE.tail(FLWSTA.LYLD0, 1), TABLE.tail(FLWSTA.LHRD0, 1));
      DSDR = 0.0;
      break;
    case 7: FLWF07(SIG, DSDE, DSDR, EPS, rate, TEMP, RATLIM, TABLE); break;
    case 8: FLWF08(SIG, DSDE, DSDR, EPS, rate, TEMP, RATLIM, TABLE); break;
    case 9: FLWF09(SIG, DSDE, DSDR, EPS, rate, TEMP, RATLIM); break;
    case 10: FLWF10(SIG, DSDE, DSDR, EPS, rate, TEMP, RATLIM); break;
    case 11: FLWF11(SIG, DSDE, DSDR, EPS, rate, TEMP, RATLIM); break;
    case 12: break;  // no routine: the outputs keep their values
    case 13: FLWF13(SIG, DSDE, DSDR, EPS, rate, TEMP, RATLIM, 1, MATREC, TABLE, TABDIR); break;
    case 14: FLWF14(SIG, DSDE, DSDR, EPS, rate, TEMP, RATLIM, TABLE); break;
    case 15: FLWF13(SIG, DSDE, DSDR, EPS, rate, TEMP, RATLIM, 2, MATREC, TABLE, TABDIR); break;
    default: {
      // Model -3 calls user routine 3. Widening before taking the absolute value matters because
      // the most negative 32-bit integer has no positive counterpart; the result is then capped at
      // the largest one.
      const long long num = std::llabs(static_cast<long long>(model));
      double temp = TEMP;
      USRMTR(static_cast<std::int32_t>(num > 2147483647LL ? 2147483647LL : num), SIG, DSDE, DSDR,
             EPS, &rate, temp);
      FLWSNS.SFLWDP = 0.0;
      FLWSNS.SFLWDT = 0.0;
      if (FLWSNS.formingDerivatives()) {
        const std::int32_t kind = OPTIM1.IOPT(2);
        const std::int32_t idv = OPTIM1.IDV;
        // Kinds 11 and 12 accept every design variable, kinds 15 and 16 only those numbered up to
        // IOPT(18). The range test below then guards the 1-based index into DVVAL.
        const bool named =
            kind == 11 || kind == 12 || ((kind == 15 || kind == 16) && idv <= OPTIM1.IOPT(18));
        if (named && idv >= 1 && static_cast<std::size_t>(idv) <= FLWSNS.DVVAL.size()) {
          FLWSNS.SFLWDP = FLWSNS.DVVAL[idv - 1];
        }
        if (OPTIM1.IOPT(9) == 1) FLWSNS.SFLWDT = FLWSNS.DTSTOR;
      }
      break;
    }
  }

  // Runs only while IFLMSG is 0. The first bad stress is printed and raised to the floor here, so
  // FLWCHK gets a positive value; later ones pass through unchanged for FLWCHK to handle.
  if (SIG <= 0.0 && FLWSTA.IFLMSG == 0) {
    writeFmt(IOUT, "('Check the Flow Stress of Element number : ',I8)", {ELMCOM.IELEM});
    writeFmt(IOUT, "('                   Local element number : ',I8)", {ELMCOM.ILOCAL});
    writeFmt(IOUT, "('TEMPERATURE : ',E15.8)", {TEMP});
    writeFmt(IOUT, "('EFFECTIVE PLASTIC STRAIN : ',E15.8)", {EPS});
    writeFmt(IOUT, "('EFFECTIVE PLASTIC STRAIN RATE: ',E15.8)", {rate});
    writeFmt(IOUT, "('FLOW STRESS : ',F15.8)", {SIG});
    FLWSTA.IFLMSG = 1;
    SIG = kFlowFloor;
    DSDE = 0.0;
    DSDR = 0.0;
  }
}

}  // namespace kal
