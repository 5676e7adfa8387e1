// The driver of the finite-element induction solution (declared in induction_fem.h).
#include <algorithm>
#include <cmath>
#include <vector>

#include "fem2d/common/blocks.h"
#include "fem2d/common/driver_blocks.h"
#include "fem2d/common/run_stop.h"
#include "fem2d/common/solver_blocks.h"
#include "fem2d/electrical/induction_fem.h"
#include "fem2d/electrical/induction_objects.h"
#include "fem2d/material/blocks.h"
#include "fem2d/solver/complex_skyline.h"
#include "fem2d/solver/equation_numbering.h"
#include "lib2d/format.h"
#include "lib2d/freeread.h"
#include "lib2d/units.h"

namespace kal {

namespace {

constexpr int kIdhUnit = 88;
// The counter starts at 1 and rises once a solve is listed, so after counted solve 100 it stands
// at 101 and the test against this limit permits no further repeat.
constexpr int kMaxSolves = 100;  // counted solves of one call

// "IDH.DAT": read when present (its list has no further use); its absence is noted on the
// listing when the run has exactly one object.
void readIdhList(std::int32_t numobj) {
  int status = 0;
  OPNFIL(10, kIdhUnit, "IDH.DAT", "OLD", status);
  if (status != 0) {
    if (numobj == 1) writeFree(IOUT, {"IDH.DAT has not been used"});
    return;
  }
  int n = 0;
  // The first number is the count of those that follow. A list that breaks off just ends the loop,
  // and the file is still closed with KEEP.
  if (readFree(kIdhUnit, {n}) == ReadStatus::Ok) {
    for (int i = 1; i <= n; ++i) {
      int v = 0;
      if (readFree(kIdhUnit, {v}) != ReadStatus::Ok) break;
    }
  }
  OPNFIL(0, kIdhUnit, "IDH.DAT", "KEEP", status);
}

template <class T>
View<T> vw(std::vector<T>& v) {
  // A 1-based window on the vector's own storage: a reallocation of the vector afterwards would
  // leave it dangling.
  return View<T>(v.data(), 1, static_cast<std::int64_t>(v.size()));
}

// The work of one call: numbering, storage and the iteration state.
struct InductionRun {
  const InductionFieldArgs& a;
  View<std::int32_t> EQN, DIAG;
  std::vector<Zval> A, B, ZEL, ZELSV;
  InductionSolves solves = {};
  double unorm = 0.0, dnorm = 0.0;

  // Clears, assembles and solves pass k; the listing line; the evaluation.
  void solvePass(int k) {
    const std::int32_t N = a.NUMNP;
    for (std::int32_t n = 1; n <= N; ++n) a.ZELABS(n) = 0.0;
    // INDELM adds into ZELELM, so without this clearing a repeated solve would pile up the element
    // means.
    for (std::int32_t e = 1; e <= a.NUMEL; ++e) a.ZELELM(e) = 0.0;
    // Cleared before INDINF, which sets entries for power sources only; the sums in
    // inductionPowerOffTarget would otherwise keep values of an earlier pass.
    std::fill(PTYI.PWRTGT.begin(), PTYI.PWRTGT.end(), 0.0);
    std::fill(PTYI.OBJPWR.begin(), PTYI.OBJPWR.end(), Zval(0.0));
    // ZEL still holds the earlier field here and may serve as a coil source, so the new solution
    // is copied in only further down. INDASM has to follow, because INDINF clears the system.
    INDINF(a, vw(A), vw(B), EQN, DIAG, vw(ZEL));
    INDASM(a, vw(A), vw(B), EQN, DIAG);
    ZSKYSL(vw(A), vw(B), DIAG, 0, IOUT);
    ZSKYBS(vw(ZEL), vw(B), EQN, unorm, dnorm, N);
    // B is ordered by equation: a node with equation 3 takes B[2], and a node without an equation
    // gets 0.
    for (std::int32_t n = 1; n <= N; ++n)
      ZEL[std::size_t(n - 1)] = EQN(n) > 0 ? B[std::size_t(EQN(n) - 1)] : 0.0;
    solves.list(k, "(/,' VOLTAGE CALCULATION ',/)", unorm, dnorm);
    INDELM(a, vw(ZEL));
    storePassModuli(a, k);
  }

  bool powerOffTarget() const { return inductionPowerOffTarget(solves.counter <= kMaxSolves); }
  bool fieldUnconverged() const { return inductionFieldUnconverged(dnorm, solves.counter); }
};

// Adds the field ZEL of frequency pass k into ZELSV (weighted by FRQW(k) unless the
// frequencies add plainly); the debug lines of the pass.
void accumulatePass(int k, const std::vector<Zval>& ZEL, std::vector<Zval>& ZELSV) {
  // With DUALMD 2, INDINF has already multiplied the coil current by FRQWC, so a weight here would
  // count twice.
  const bool plain = PTYI.NFRQD < 2 || PTYI.DUALMD == 2;
  const auto i = std::size_t(k - 1);
  for (std::size_t n = 0; n < ZEL.size(); ++n) ZELSV[n] += plain ? ZEL[n] : PTYI.FRQW[i] * ZEL[n];
  if (DBGW.IDBGCD == 21 && !ZEL.empty()) {
    writeFree(IOUT, {"ZEL(1)  ", k, ZEL[0].real(), ZEL[0].imag()});
    writeFree(IOUT, {"ZELSV(1)", k, ZELSV[0].real(), ZELSV[0].imag()});
  }
}

void iterate(InductionRun& r) {
  const InductionFieldArgs& a = r.a;
  const std::int32_t N = a.NUMNP;
  readIdhList(a.NUMOBJ);
  for (std::int32_t n = 1; n <= N; ++n) a.ZELABS(n) = 0.0;
  std::fill(r.ZEL.begin(), r.ZEL.end(), Zval(0.0));
  for (std::int32_t e = 1; e <= a.NUMEL; ++e) a.ZELELM(e) = 0.0;
  InductionPassSteps steps;
  steps.solve = [&r](int k) { r.solvePass(k); };
  // The power test runs first and updates PWRFAC; the field test is reached only when the power
  // asks for no repeat.
  steps.repeat = [&r] { return r.powerOffTarget() || r.fieldUnconverged(); };
  steps.evaluate = [&r] { INDELM(r.a, vw(r.ZEL)); };
  runInductionPasses(a, inductionFirstSolution, r.ZEL, r.ZELSV, steps);
}

}  // namespace

bool inductionPowerOffTarget(bool mayRepeat) {
  constexpr double kPowerTolerance = 0.004999999888241291;  // relative power mismatch
  if (PTYI.PWRCTL <= 0) return false;
  double ST = 0.0, SR = 0.0, SI = 0.0;
  for (std::size_t i = 0; i < PTYI.PWRTGT.size(); ++i) {
    ST += PTYI.PWRTGT[i];
    SR += PTYI.OBJPWR[i].real();
    SI += PTYI.OBJPWR[i].imag();
  }
  // Such a coil still enters SR with its nominal share, so the sums alone would not show that it
  // carries no current.
  if (unpoweredCoil > 0 && ST > 0.0) {
    writeFmt(IOUT,
             "(/,' *** ERROR: induction coil object',I5,' has a target power but carries no ',"
             "'current (its resistivity and coil volume must be positive)')",
             {unpoweredCoil});
    stopOnError(kStopInvalidValue);
  }
  const double S = SR + SI;
  // SR is the coils' share and SI the conductors' loss. With target 1000 and PWRFAC 0.1, SR is
  // 100; if SI is 500, S = 600 misses by 40 % and PWRFAC becomes 1/6. The coil current goes with
  // the root of PWRFAC, so in a linear problem both parts grow by 5/3 and the next sum is 1000.
  if (S > 0.0) PTYI.PWRFAC = SR / S;
  const bool off = ST > 0.0 && std::abs(S - ST) / ST > kPowerTolerance;
  if (off && !mayRepeat)
    writeFmt(IOUT,
             "(/,' *** WARNING: induction power',1PE13.5,' misses the target',1PE13.5,"
             "' by more than 0.5 % at the limit of',I4,' solves',/)",
             {S, ST, kMaxSolves});
  return off && mayRepeat;
}

bool inductionFieldUnconverged(double dnorm, int counter) {
  constexpr double kFieldTolerance = 0.005;  // change of the field iteration
  return EMPRW.FLDITR == 1 && dnorm >= kFieldTolerance && counter <= kMaxSolves;
}

void runInductionPasses(const InductionFieldArgs& a, bool& firstSolution, std::vector<Zval>& ZEL,
                        std::vector<Zval>& ZELSV, const InductionPassSteps& steps) {
  const std::int32_t N = a.NUMNP;
  // Later solutions skip this and start from the PWRFAC that the previous one left.
  if (firstSolution) {
    PTYI.PWRCTL = 0;
    PTYI.PWRFAC = 0.10000000149011612;
    firstSolution = false;
  }
  EMPRW.FLDITR = 0;
  const int NP = PTYI.NFRQ >= 2 ? PTYI.NFRQ : 1;
  if (PTYI.NFRQ >= 2) {
    ZELSV.assign(std::size_t(N), Zval(0.0));
    std::fill(ZELFRQ.begin(), ZELFRQ.end(), 0.0);
  }
  for (;;) {
    for (int k = 1; k <= NP; ++k) {
      const auto i = std::size_t(k - 1);
      // A table shorter than the pass number leaves FRQWC or OMEGC as it was.
      if (i < PTYI.FRQW.size()) PTYI.FRQWC = PTYI.FRQW[i];
      if (i < PTYI.FRQTAB.size()) PTYI.OMEGC = PTYI.FRQTAB[i];
      // A single frequency iterates here. With several, one pass holds only part of the field, so
      // the repeat test waits for the superposed one.
      do {
        steps.solve(k);
      } while (PTYI.NFRQ == 1 && steps.repeat());
      if (PTYI.NFRQ < 2) continue;
      accumulatePass(k, ZEL, ZELSV);
      // The next pass must not take this frequency's field as a coil source.
      std::fill(ZEL.begin(), ZEL.end(), Zval(0.0));
    }
    if (PTYI.NFRQ < 2) return;
    // The evaluation works on the sum of the passes. ZELELM still holds the last pass and is added
    // to, hence the clearing; ZEL keeps the sum for the caller or the next round.
    ZEL = ZELSV;
    for (std::int32_t e = 1; e <= a.NUMEL; ++e) a.ZELELM(e) = 0.0;
    steps.evaluate();
    std::fill(ZELSV.begin(), ZELSV.end(), Zval(0.0));
    if (!steps.repeat()) return;
  }
}

void InductionSolves::list(int k, const char* plainHeading, double unorm, double dnorm) {
  if (EMPRW.FLDITR == 0 && PTYI.PWRCTL == 0) {
    if (k == 1) writeFmt(IOUT, plainHeading);
    writeFmt(IOUT, "(I5,2E20.10)", {k, unorm, dnorm});
  } else {
    if (firstSolve) writeFmt(IOUT, "(/,' VOLTAGE ITERATION ',/)");
    writeFmt(IOUT, "(I5,2E20.10)", {counter, unorm, dnorm});
    ++counter;
  }
  firstSolve = false;
}

void storePassModuli(const InductionFieldArgs& a, int k) {
  const std::int32_t N = a.NUMNP;
  // The passes lie one after another: with NUMNP = 100, node 5 of pass 2 goes to index 104.
  for (std::int32_t n = 1; n <= N; ++n)
    ZELFRQ[std::size_t(k - 1) * std::size_t(N) + std::size_t(n - 1)] = a.ZELABS(n);
}

void numberInductionEquations(const InductionFieldArgs& a, std::vector<std::int32_t>& eqn,
                              std::vector<std::int32_t>& diag) {
  eqn.assign(std::size_t(a.NUMNP) + 1, 0);
  // One entry more than there are nodes, because DIAG(neq + 1) is read as the end of the profile
  // even when each node has an equation.
  diag.assign(std::size_t(a.NUMNP) + 1, 0);
  EQNUMB(a.NODORD, vw(eqn), View<std::int32_t>(), View<std::int32_t>(), View<std::int32_t>(),
         a.BNDRY, 1, a.NUMNP, a.NUMNP, a.OBJTBL, a.BDYNOD, a.CNPAIR, a.NUMOBJ, 2);
  ComplexProfileArgs p;
  p.BNDRY = a.BNDRY, p.BDYNOD = a.BDYNOD, p.ELMCON = a.ELMCON, p.NUMEL = a.NUMEL;
  p.EQN = View<std::int32_t>(eqn.data(), 1, a.NUMNP), p.DIAG = vw(diag);
  p.NUMNP = a.NUMNP, p.NUMBDY = a.NUMBDY, p.ND = 1;
  ZCOLHT(p);
}

void startInductionSolution(const InductionFieldArgs& a) {
  if (a.IGEOTP != 1) {
    writeFree(IOUT, {"WRONG GEOMETRY TYPE, NOT AN AXISYMMETRIC CASE"});
    stopUnsupported();
  }
  INDFRQ(a.OBJREC, a.NUMOBJ, a.TABDAT, a.TABDIR);
  PTYI.reserveObjects(a.NUMOBJ);
  // The moduli of every pass; sized again when the frequency count or the mesh changes.
  const std::size_t nz = std::size_t(a.NUMNP) * std::size_t(std::max(1, PTYI.NFRQ));
  if (ZELFRQ.size() != nz) ZELFRQ.assign(nz, 0.0);
}

void INDFEM(const InductionFieldArgs& a) {
  startInductionSolution(a);
  InductionRun r{a, a.EQNNUM, a.SKYDIA, {}, {}, {}, {}};
  // Declared outside the branch below so that the views set on them stay valid through iterate.
  std::vector<std::int32_t> eqn, diag;
  bool infinite = false;
  for (std::int32_t e = 1; e <= std::min<std::int64_t>(a.NUMEL, a.INFFLG.extent()); ++e)
    infinite = infinite || a.INFFLG(e) == 1;
  if (infinite) {
    numberInductionEquations(a, eqn, diag);
    r.EQN = vw(eqn);
    r.DIAG = vw(diag);
  }
  const std::int32_t neq = CNEQ.NEQ();
  // The addresses in use run from 1 to DIAG(neq + 1) - 1, the range that INDINF clears.
  r.A.assign(std::size_t(r.DIAG(neq + 1)), Zval(0.0));
  r.B.assign(std::size_t(std::max(a.NUMNP, neq)), Zval(0.0));
  r.ZEL.assign(std::size_t(a.NUMNP), Zval(0.0));
  iterate(r);
}

}  // namespace kal
