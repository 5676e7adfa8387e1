/*
 * Connects the steady-state calculations to the step's global items. The functions gather views
 * and control values into argument structures and choose the routine by IPRMOD, NALEST and ALEOPT.
 * The temperature stage and the geometry update share AdvancedMesh, which keeps advanced positions
 * beside the stored mesh so that temperatures can be remapped between them. SteadyRun in the step
 * arrays carries the state from call to call, including the convergence flags and norms that
 * steadyStepReport reads.
 */
#include "fem2d/steady/machining_steps.h"

#include <algorithm>
#include <vector>

#include "fem2d/common/blocks.h"
#include "fem2d/common/driver_blocks.h"
#include "fem2d/common/items.h"
#include "fem2d/element/state_blocks.h"
#include "fem2d/steady/state_transport.h"
#include "fem2d/steady/streamline_strain.h"
#include "fem2d/steady/surface_lines.h"
#include "fem2d/steady/temperature_remap.h"
#include "fem2d/thermal/increment_services.h"
#include "fem2d/thermal/step_manager.h"
#include "fem2d/thermal/temperature_iteration.h"
#include "lib2d/format.h"
#include "lib2d/units.h"

namespace kal {

namespace {

// Falls back to two velocities per node when the item reports no row length.
std::int32_t nodalDofs() { return rowLength(item::URZ) > 0 ? rowLength(item::URZ) : 2; }

// The positions of the step: a copy of RZ advanced by the geometric update, and the location
// arrays of the remap (natural coordinates and element of each mesh node).
struct AdvancedMesh {
  // These vectors own the storage behind the views handed out below, so the views are valid only
  // while this object lives and the vectors keep their size.
  std::vector<double> coordinates, location;
  std::vector<std::int32_t> elements;

  // positionsOnly: the copy alone moves (the step's own update comes later in the step).
  AdvancedMesh(StepArrays& A, bool positionsOnly) {
    const std::int64_t n = 2 * static_cast<std::int64_t>(std::max(RSCE.NUMNP(), 0));
    View<double> RZ = ritem(item::RZ);
    // The copy must be taken before GEOUPD, which is given it as the positions to advance.
    coordinates.assign(&RZ(1), &RZ(1) + n);
    location.assign(static_cast<std::size_t>(n), 0.0);
    elements.assign(static_cast<std::size_t>(n), 0);
    GEOUPD(A, advanced(), SSTU.DTSTEP(1), positionsOnly);
  }
  View<double> advanced() {
    return View<double>(coordinates.data(), 2, static_cast<std::int64_t>(coordinates.size()));
  }
  // TMPUPD_ST on the mesh of RZ as it stands.
  double remap(SteadyRun& run, std::int32_t iteration) {
    RemapArgs a;
    a.advanced = advanced();
    a.RZ = ritem(item::RZ);
    a.OBJTBL = iitem(item::OBJTBL);
    a.ELMCON = iitem(item::ELMCON);
    a.NODTMP = ritem(item::NODTMP);
    a.location = View<double>(location.data(), 2, static_cast<std::int64_t>(location.size()));
    a.elements = View<std::int32_t>(elements.data(), 1, static_cast<std::int64_t>(elements.size()));
    a.iteration = iteration;
    double measure = 0.0;
    TMPUPD_ST(a, run, measure);
    return measure;
  }
};

}  // namespace

ChipModel chipModel(StepArrays& A) {
  ChipModel m;
  m.RZ = ritem(item::RZ);
  m.URZ = ritem(item::URZ);
  m.BNDRY = A.BNDRY;
  m.OBJTBL = iitem(item::OBJTBL);
  m.ELMCON = iitem(item::ELMCON);
  m.NODCOD = iitem(item::NODCOD);
  m.BNDNOD = iitem(item::BNDNOD);
  m.NUMOBJ = RSCE.NUMOBJ();
  m.NDOF = nodalDofs();
  return m;
}

// The first stage of a run with IPRMOD 3 may take up to 1000 passes; other stages are limited to
// NALEST. Only the first stage can stop early: with measures 12, 7 and 4.2 it ends after the third
// pass. Later stages run all their passes whatever the measure.
void aleTemperatureStage(StepArrays& A) {
  SteadyRun& run = A.steady;
  AdvancedMesh mesh(A, true);
  const bool first = !run.remap.stageDone;
  const std::int32_t passes = first && SMTP.IPRMOD == 3 ? 1000 : ALEW.NALEST;
  for (std::int32_t pass = 1; pass <= passes; ++pass) {
    std::int32_t scratch = 0;
    HITMGR(A.RWORK, A.HWORK, A.IWORK, A.NODBLK, A.CNTBK1, A.CNTBK2, A.RSCR, A.ISCR, A.RUNA,
           A.OSCREC, A.OBJRCS, A.DESIGN, A.RUNC, scratch, A.GASINT, A.GASREL, A.INDBLK);
    // The remap stands left of && so that it is carried out in every pass; with the operands
    // exchanged, later stages would skip it.
    if (mesh.remap(run, pass) < 5.0 && first) break;
  }
  run.remap.stageDone = true;
}

void steadyGeometry(StepArrays& A) {
  SteadyRun& run = A.steady;
  // Without an ALE interval the chip correction is the whole update, and no temperatures are
  // remapped.
  if (ALEW.NALEST <= 0) {
    SSFREE(chipModel(A), run);
    return;
  }
  // Built before the surface correction, so the advanced copy starts from the uncorrected
  // coordinates. The remap at the end reads RZ again and so works on the mesh as corrected; the
  // order of these steps must stay.
  AdvancedMesh mesh(A, false);
  if (SMTP.IPRMOD == 3)
    SSFRE2(chipModel(A), run);
  else
    SSLINE(chipModel(A), mesh.advanced(), run);
  // Iteration 0 sets this call apart from the temperature stage, whose passes count from 1. The
  // returned measure is not needed here.
  mesh.remap(run, 0);
}

// Runs with IPRMOD 3 integrate strain through SSSTRN, unless an ALE interval is combined with
// ALEOPT 3. That combination, and other values of IPRMOD with an ALE interval, go to SSADVE.
// Without an interval those other runs do nothing here.
void steadyQuantities(StepArrays& A) {
  if (SMTP.IPRMOD == 3 && !(ALEW.NALEST > 0 && ALEW.ALEOPT == 3)) {
    StrainArgs s;
    s.RZ = ritem(item::RZ);
    s.URZ = ritem(item::URZ);
    s.NDOF = nodalDofs();
    s.EPSRAT = ritem(item::EPSRAT);
    s.EFEPS = ritem(item::EFEPS);
    s.OBJTBL = iitem(item::OBJTBL);
    s.ELMCON = iitem(item::ELMCON);
    s.NUMOBJ = RSCE.NUMOBJ();
    s.NODCOD = iitem(item::NODCOD);
    s.TMPCOD = optionalInt(item::NODHCD);
    s.IGEOTP = GETP.IGEOTP;
    s.damagePoints = DMGSTO() == 3 ? 4 : 1;
    s.strainPoints = EPSSTO() == 3 ? 4 : 1;
    s.debug = DBGW.IDBGCD;
    SSSTRN(s, A.steady, 1);
    SSSTRN(s, A.steady, 2);
    return;
  }
  if (ALEW.NALEST <= 0) return;
  TransportArgs a;
  a.RZ = ritem(item::RZ);
  a.URZ = ritem(item::URZ);
  a.NDOF = nodalDofs();
  a.OBJTBL = iitem(item::OBJTBL);
  a.ELMCON = iitem(item::ELMCON);
  a.NODCOD = iitem(item::NODCOD);
  a.EPSRAT = ritem(item::EPSRAT);
  a.EFEPS = ritem(item::EFEPS);
  a.DAMAGE = ritem(item::DAMAGE);
  a.damageWords = rowLength(item::DAMAGE);
  // The volume fractions are passed on only if both the count and the item are present; otherwise
  // these two arguments keep their defaults.
  if (RSCE.NMSZLS() > 0 && itemValues(item::VFRACT) > 0) {
    a.VFRACT = ritem(item::VFRACT);
    a.NMSZLS = RSCE.NMSZLS();
  }
  a.DT = SSTU.DTSTEP(1);
  SSADVE(a, A.steady);
}

// True only when all three flags are exactly 1. Otherwise the norms are still written, and the
// flags too unless ALEOPT is 3 with SSECHK other than 1.
bool steadyStepReport(StepArrays& A) {
  const SteadyRun& run = A.steady;
  const std::int32_t t = run.SSCONV(1), s = run.SSCONV(2), f = run.SSCONV(3);
  auto norms = [&] { writeFmt(IOUT, "(3F20.5)", {run.SSNORM(1), run.SSNORM(2), run.SSNORM(3)}); };
  if (t == 1 && s == 1 && f == 1) {
    writeLine(IOUT, "");
    writeFree(IOUT, {"Convergence norms for Thermal,strain and Free_surf"});
    norms();
    writeLine(IOUT, "");
    writeFree(IOUT, {"Steady state thermal solution has converged"});
    writeFree(IOUT, {"Steady state strain solution has converged"});
    writeFree(IOUT, {"Steady state chip free surface computations have converged"});
    writeLine(IOUT, "");
    writeFmt(IOUT, "(//,'******Message*******',/,' Steady state solution has converged  ')");
    return true;
  }
  const bool last = STPLP.ISTEPR == STPLP.NSTPRN;
  // Writes one message per quantity whose flag meets the given condition, and only at the last
  // step, so earlier steps do not fill the output with them.
  auto notConverged = [&](bool when(std::int32_t)) {
    if (!last) return;
    if (when(t))
      writeFmt(IOUT,
               "(/,' STEADY STATE SOLUTION DID NOT                          CONVERGE FOR "
               "TEMPERATURE ',/)");
    if (when(s))
      writeFmt(IOUT,
               "(/,' STEADY STATE SOLUTION DID NOT                          CONVERGE FOR "
               "STRAIN ',/)");
    if (when(f))
      writeFmt(IOUT,
               "(/,' STEADY STATE SOLUTION DID NOT                          CONVERGE FOR "
               "FREE SURFACE ',/)");
  };
  // This condition catches any flag other than 1, while the later call catches 0 alone. With
  // ALEOPT 3 only the later one can report, and only if SSECHK is 1.
  if (ALEW.ALEOPT != 3) notConverged([](std::int32_t flag) { return flag != 1; });
  writeLine(IOUT, "");
  writeFree(IOUT, {"Convergence norms for Thermal, strain and Free_surf"});
  norms();
  writeLine(IOUT, "");
  if (ALEW.ALEOPT != 3 || ALEW.SSECHK == 1) {
    writeFree(IOUT, {"Convergence flags for Thermal, strain and Free_surf"});
    writeFree(IOUT, {"      0 = not converged,       1 = converged"});
    writeFmt(IOUT, "(3I20)", {t, s, f});
    writeLine(IOUT, "");
    notConverged([](std::int32_t flag) { return flag == 0; });
  }
  return false;
}

}  // namespace kal
