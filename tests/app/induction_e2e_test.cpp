// Induction heating through the engine: a long billet in the uniform axial field of a coil
// tied to its outer face takes the power per length of the Bessel-function solution and
// heats at the skin first; the variant without finite elements stops as not available;
// induction model errors end through the error stop.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <string>
#include <vector>

#include "fem2d/common/item_names.h"
#include "tests/support/bessel.h"
#include "tests/support/engine_run.h"
#include "tests/support/error_stop.h"
#include "tests/support/listing.h"
#include "tests/support/model_builder.h"
#include "tests/support/stored_step.h"

namespace kal::test {
namespace {

using Z = std::complex<double>;
constexpr double kPi = 3.14159265358979;

// The listed power of every temperature step (kW).
std::vector<double> listedPowers(const std::string& listing) {
  std::vector<double> p;
  const std::string key = " TOTAL AMOUNT POWER LOSS IS = ";
  for (std::size_t at = listing.find(key); at != std::string::npos; at = listing.find(key, at + 1))
    p.push_back(std::stod(listing.substr(at + key.size(), 12)));
  return p;
}

// The induced current density of a long cylinder of radius R in the axial field H0 at
// radius r: |H0 k J1(k r) / J0(k R)|, k = (1 - i) / delta.
struct LongCylinder {
  double R, H0, rho, delta;
  double current(double r) const {
    const Z k = Z(1.0, -1.0) / delta;
    return std::abs(H0 * k * besselJ(1, k * r) / besselJ(0, k * R));
  }
  // The axial field strength at radius r: |H0 J0(k r) / J0(k R)|.
  double axialField(double r) const {
    const Z k = Z(1.0, -1.0) / delta;
    return std::abs(H0 * besselJ(0, k * r) / besselJ(0, k * R));
  }
  // Power per length: the integral of |J|^2 rho / 2 over the section.
  double powerPerLength() const {
    double p = 0.0;
    const int n = 20000;
    for (int i = 0; i < n; ++i) {
      const double r = R * (i + 0.5) / n, j = current(r);
      p += j * j * rho / 2.0 * 2.0 * kPi * r * R / n;
    }
    return p;
  }
};

LongCylinder analytic(const CoilBillet& c) {
  const double omega = 2.0 * kPi * c.f, mu0 = 4.0e-10 * kPi;
  return {c.R, c.J * c.t, c.rho, std::sqrt(2.0 * c.rho / (omega * mu0))};
}

// The temperature rise of the billet's nodes (bottom row, r = 0 .. R) after `step`.
std::vector<double> billetRise(const ScratchDir& dir, const ModelSetup& s, int step, double T0) {
  const std::vector<int> numbers = storedStepNumbers(dir / "FOR003");
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    if (numbers[i] != step) continue;
    const std::vector<double> T = readStep(dir / "FOR003", int(i) + 1).real(item::NODTMP);
    std::vector<double> rise;
    for (int n = 0; n <= s.nx; ++n) rise.push_back(T.at(std::size_t(blockNode(s, n, 0) - 1)) - T0);
    return rise;
  }
  ADD_FAILURE() << "step " << step << " not stored";
  return {};
}

// The heat held by a rise linear over each element of the billet's radius: the integral
// of rc dT 2 pi r h dr (N mm).
double heldHeat(const std::vector<double>& rise, const CoilBillet& c) {
  double q = 0.0;
  const double dr = c.R / c.nw;
  for (int e = 0; e < c.nw; ++e)
    for (double g : {-1.0 / std::sqrt(3.0), 1.0 / std::sqrt(3.0)}) {
      const double t = 0.5 * (1.0 + g), r = (e + t) * dr;
      const double d = (1.0 - t) * rise[std::size_t(e)] + t * rise[std::size_t(e + 1)];
      q += c.rc * d * 2.0 * kPi * r * c.h * 0.5 * dr;
    }
  return q;
}

// The coil-billet model of `steps` steps written to the folder with the job's status file.
ModelSetup billetModel(int steps) {
  CoilBillet c;
  c.steps = steps;
  return coilBilletSetup(c);
}
EngineResult runBillet(const ScratchDir& dir, const ModelSetup& s, const char* indh) {
  EXPECT_TRUE(writeDatabase((dir / "FOR003").string(), s));
  if (indh) dir.write("KAL_INDH.DAT", indh);
  dir.write(kJobStatusFileName, "jobID=7\nstatus=Running\n");
  return runEngine(dir.path());
}

// A billet of radius 10 mm in a coil of 1 mm at 10 A/mm^2 and 40 kHz (skin depth 2.5 mm):
// the listed power of every step equals the Bessel-function power of the slice, the
// stored temperatures hold that power over the run (insulated faces, no heat into the
// coil), and the skin heats first: the surface rise far above that of the half radius and
// the centre. Without "KAL_INDH.DAT" the field is solved on the first step only (interval
// 20); with its interval 1 on every step.
TEST(InductionE2E, BilletInACoilHeatsAtTheSkinWithTheBesselPower) {
  struct Case {
    const char* name;
    const char* file;  // "KAL_INDH.DAT" (nullptr: none)
    int solutions;
  };
  const Case cases[] = {{"interval 20", nullptr, 1}, {"every step", "1\n1\n", 2}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ScratchDir dir(ScratchDir::kStay);
    const CoilBillet c;
    const ModelSetup s = coilBilletSetup(c);
    const EngineResult r = runBillet(dir, s, k.file);
    EXPECT_EQ(r.exitCode, 0) << r.listing;
    EXPECT_EQ(dir.read(kJobStatusFileName).find("status=Failed"), std::string::npos);
    EXPECT_NE(r.listing.find("Simulation is completed"), std::string::npos) << r.listing;
    EXPECT_EQ(r.listing.find("ERROR"), std::string::npos) << r.listing;
    EXPECT_EQ(occurrences(r.listing, " VOLTAGE CALCULATION "), k.solutions);
    EXPECT_EQ(dir.read("REMESH.SCR").substr(0, 14), "      0      0");
    EXPECT_EQ(storedStepNumbers(dir / "FOR003"), (std::vector<int>{-1, 1, 2}));
    const LongCylinder a = analytic(c);
    const double exact = a.powerPerLength() * c.h / 1000.0;  // kW
    const std::vector<double> P = listedPowers(r.listing);
    ASSERT_EQ(P.size(), std::size_t(c.steps));
    for (double p : P) EXPECT_NEAR(p, exact, 0.02 * exact);
    // The heat of the run in the stored temperatures: the power of the whole ring.
    const std::vector<double> rise = billetRise(dir, s, c.steps, c.T0);
    ASSERT_EQ(rise.size(), std::size_t(c.nw + 1));
    const double heat = heldHeat(rise, c), given = exact * 1.0e6 * c.steps * c.dt;
    EXPECT_NEAR(heat, given, 0.02 * given);
    // The stored field of the first step: the nodal modulus |E| = rho |J| at the surface and
    // the axial field strength of the billet's outermost element, H0 J0(k r) / J0(k R).
    const StoredStep first = readStep(dir / "FOR003", 2);
    const std::vector<double> E = first.real(item::NODPOT), H = first.real(item::ZMAG);
    ASSERT_GE(E.size(), std::size_t(blockNode(s, c.nw, 0)));
    ASSERT_GE(H.size(), std::size_t(2 * c.nw));
    const double eR = c.rho * a.current(c.R);
    EXPECT_NEAR(E[std::size_t(blockNode(s, c.nw, 0) - 1)], eR, 0.02 * eR);
    const double hOut = a.axialField(c.R * (1.0 - 0.5 / c.nw));
    EXPECT_NEAR(H[std::size_t(2 * c.nw - 1)], hOut, 0.02 * hOut);
    const double surface = rise.back(), half = rise[std::size_t(c.nw / 2)], centre = rise[0];
    EXPECT_GT(surface, 0.0);
    EXPECT_LT(half, 0.1 * surface);
    EXPECT_LT(std::abs(centre), 0.01 * surface);
    // Adiabatic at the skin: the heat density |J(R)|^2 rho / 2 over the run, less what
    // conduction takes inward.
    const double jR = a.current(c.R);
    const double adiabatic = 1000.0 * jR * jR * c.rho / 2.0 * c.steps * c.dt / c.rc;
    EXPECT_LT(surface, adiabatic);
    EXPECT_GT(surface, 0.5 * adiabatic);
    std::printf(
        "billet in a coil (%s): power %.5e kW (Bessel %.5e), heat %.6e (P t %.6e), rise: "
        "surface %.4f (adiabatic %.4f), half radius %.5f, centre %.3e; |E(R)| %.6e (%.6e), "
        "|Hz| %.6e (%.6e)\n",
        k.name, P[0], exact, heat, given, surface, adiabatic, half, centre,
        E[std::size_t(blockNode(s, c.nw, 0) - 1)], eR, H[std::size_t(2 * c.nw - 1)], hOut);
  }
}

// A power-controlled coil (source kind 10, target P for coil and billet together): the
// first solve feeds the coil the share 0.1 of P, the second the share f at which the coil's
// own loss f P and the billet's power, beta J^2 with J^2 = 2 f P / (V rho) (V the coil's
// volume of revolution from its node loop), add up to P: f = 1 / (1 + 2 beta / (V rho)),
// beta the Bessel power of the slice at J = 1. The field is linear, so the second solve
// meets the target and the iteration stops.
TEST(InductionE2E, PowerControlledCoilSharesTheTargetWithTheBillet) {
  ScratchDir dir(ScratchDir::kStay);
  const CoilBillet c;
  ModelSetup s = coilBilletSetup(c);
  const double P = 1.0;  // W
  s.induction.coils[0].sourceKind = 10;
  s.induction.coils[0].source = P;
  const EngineResult r = runBillet(dir, s, nullptr);
  EXPECT_EQ(r.exitCode, 0) << r.listing;
  EXPECT_NE(r.listing.find("Simulation is completed"), std::string::npos) << r.listing;
  EXPECT_EQ(occurrences(r.listing, " VOLTAGE ITERATION "), 1) << r.listing;
  EXPECT_EQ(occurrences(r.listing, " VOLTAGE CALCULATION "), 0);
  const std::size_t at = r.listing.find(" VOLTAGE ITERATION ");
  const std::string solves = r.listing.substr(at, r.listing.find("TOTAL AMOUNT", at) - at);
  EXPECT_NE(solves.find("\n    2 "), std::string::npos) << solves;
  EXPECT_EQ(solves.find("\n    3 "), std::string::npos) << solves;
  CoilBillet unit = c;
  unit.J = 1.0;
  const double beta = analytic(unit).powerPerLength() * c.h;
  const double V = kPi * ((c.R + c.t) * (c.R + c.t) - c.R * c.R) * c.h;
  const double f = 1.0 / (1.0 + 2.0 * beta / (V * c.rho)), billet = (1.0 - f) * P / 1000.0;
  const std::vector<double> listed = listedPowers(r.listing);
  ASSERT_EQ(listed.size(), std::size_t(c.steps));
  EXPECT_NEAR(listed[0], billet, 0.02 * billet);
  std::printf("power-controlled coil: billet %.5e kW (share %.5f of the target: %.5e)\n", listed[0],
              1.0 - f, billet);
}

// Two frequencies of one coil from "KAL_DUAL_INDH.DAT" (mode 1, 40 kHz of weight 0.7 and
// 10 kHz of weight 0.3): two passes, and the Joule heat from the moduli of both, so that the
// billet takes 0.7 P(40 kHz) + 0.3 P(10 kHz) of the Bessel solutions.
TEST(InductionE2E, TwoFrequenciesOfADualFileHeatByTheirWeights) {
  ScratchDir dir(ScratchDir::kStay);
  const CoilBillet c;
  const ModelSetup s = coilBilletSetup(c);
  dir.write("KAL_DUAL_INDH.DAT", "1 1\n2 40000.0 0.7 10000.0 0.3\n");
  const EngineResult r = runBillet(dir, s, nullptr);
  EXPECT_EQ(r.exitCode, 0) << r.listing;
  EXPECT_NE(r.listing.find("Simulation is completed"), std::string::npos) << r.listing;
  const std::size_t at = r.listing.find(" VOLTAGE CALCULATION ");
  ASSERT_NE(at, std::string::npos) << r.listing;
  const std::string passes = r.listing.substr(at, r.listing.find("TOTAL AMOUNT", at) - at);
  EXPECT_NE(passes.find("\n    2 "), std::string::npos) << passes;
  EXPECT_EQ(passes.find("\n    3 "), std::string::npos) << passes;
  CoilBillet low = c;
  low.f = 10000.0;
  const double exact =
      (0.7 * analytic(c).powerPerLength() + 0.3 * analytic(low).powerPerLength()) * c.h / 1000.0;
  const std::vector<double> listed = listedPowers(r.listing);
  ASSERT_EQ(listed.size(), std::size_t(c.steps));
  EXPECT_NEAR(listed[0], exact, 0.02 * exact);
  std::printf("two frequencies, weights 0.7 and 0.3: billet %.5e kW (Bessel %.5e)\n", listed[0],
              exact);
}

// The steps of the induction solutions over a run of five steps: the interval of
// "KAL_INDH.DAT" (second line; a line that cannot be read leaves it), of "HARVEN.DAT" (read
// while no interval is known), and of the run-control parameter table (row 4, replacing
// that of "HARVEN.DAT"); 20 when none gives one. The first step always solves; with
// interval n the steps 1, 1 + n, ... do.
TEST(InductionE2E, SwitchFilesAndRunControlSetTheSolutionInterval) {
  struct Case {
    const char* name;
    const char* indh;    // "KAL_INDH.DAT" (nullptr: none)
    const char* harven;  // "HARVEN.DAT" (nullptr: none)
    int table;           // interval of the run-control parameter table (0: none)
    int solutions;
  };
  const Case cases[] = {
      {"no file", nullptr, nullptr, 0, 1},
      {"switch file, interval 1", "1\n1\n", nullptr, 0, 5},
      {"switch file, interval 2", "1\n2\n", nullptr, 0, 3},
      {"switch file, unreadable interval", "1\nx\n", nullptr, 0, 1},
      {"switch file, interval 0", "5\n0\n", nullptr, 0, 1},
      {"harven file, interval 2", nullptr, "2\n", 0, 3},
      {"harven file and switch file", "1\n1\n", "2\n", 0, 5},
      {"run-control interval 3", nullptr, nullptr, 3, 2},
      {"run-control interval over the harven file", nullptr, "2\n", 3, 2},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ScratchDir dir(ScratchDir::kStay);
    ModelSetup s = billetModel(5);
    if (k.table > 0) {
      // Parameter table: run-control words 77 to 79 (rows, columns, table 1).
      s.runcti[77] = 4, s.runcti[78] = 1, s.runcti[79] = 1;
      s.realItems[item::TABDAT] = {0.0, 0.0, 0.0, double(k.table)};
      s.intItems[item::TABDIR] = {1, 0, 5, 0};
    }
    if (k.harven) dir.write("HARVEN.DAT", k.harven);
    const EngineResult r = runBillet(dir, s, k.indh);
    EXPECT_EQ(r.exitCode, 0) << r.listing;
    EXPECT_NE(r.listing.find("Simulation is completed"), std::string::npos) << r.listing;
    EXPECT_EQ(occurrences(r.listing, " VOLTAGE CALCULATION "), k.solutions) << r.listing;
    EXPECT_EQ(listedPowers(r.listing).size(), 5u);
    EXPECT_EQ(storedStepNumbers(dir / "FOR003").size(), 6u);
  }
}

// The variant of finite and boundary elements, chosen by heating kind 3 or by "KAL_INDH.DAT"
// 0, solves the field on the steps of its interval and the run ends normally.
TEST(InductionE2E, BoundaryElementVariantIsChosenByKindOrSwitchFile) {
  struct Case {
    const char* name;
    int kind;
    const char* file;  // "KAL_INDH.DAT" (nullptr: none)
    int solutions;
  };
  const Case cases[] = {{"heating kind 3", 3, nullptr, 1}, {"switch file 0", 2, "0\n1\n", 2}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ScratchDir dir(ScratchDir::kStay);
    ModelSetup s = billetModel(2);
    s.induction.heatingKind = k.kind;
    const EngineResult r = runBillet(dir, s, k.file);
    EXPECT_EQ(r.exitCode, 0) << r.listing;
    EXPECT_NE(r.listing.find("Simulation is completed"), std::string::npos) << r.listing;
    EXPECT_EQ(dir.read(kJobStatusFileName).find("status=Failed"), std::string::npos);
    EXPECT_EQ(occurrences(r.listing, " VOLTAGE CALCULATION "), k.solutions);
    EXPECT_EQ(storedStepNumbers(dir / "FOR003"), (std::vector<int>{-1, 1, 2}));
    // This variant ties no contact pairs, and the fixture's billet is a body of its own with
    // no boundary-element node: nothing carries the coil's field to it.
    const std::vector<double> P = listedPowers(r.listing);
    ASSERT_EQ(P.size(), std::size_t(2));
    for (double p : P) EXPECT_EQ(p, 0.0);
  }
}

// The power per length of a radial row of nodal field moduli |E| (billet nodes 0 .. nw of
// row j): the integral of |E|^2 / (2 rho) 2 pi r dr, |E| linear over each element (two-point
// rule).
double rowPowerPerLength(const std::vector<double>& E, const ModelSetup& s, int j,
                         const CoilBillet& c) {
  double p = 0.0;
  const double dr = c.R / c.nw;
  for (int e = 0; e < c.nw; ++e) {
    const double a = E.at(std::size_t(blockNode(s, e, j) - 1));
    const double b = E.at(std::size_t(blockNode(s, e + 1, j) - 1));
    for (double g : {-1.0 / std::sqrt(3.0), 1.0 / std::sqrt(3.0)}) {
      const double t = 0.5 * (1.0 + g), v = (1.0 - t) * a + t * b;
      p += v * v / (2.0 * c.rho) * 2.0 * kPi * (e + t) * dr * 0.5 * dr;
    }
  }
  return p;
}

// A billet and a coil as two bodies of finite length L apart by an air gap g, closed by
// boundary elements on every boundary node off the axis (nodal induction code 2): the field
// crosses the unmeshed gap through the closure alone. Segments of length 1 (two gaps).
struct FiniteCoilBillet {
  CoilBillet c;
  double g = 0.5, L = 210.0;  // L = 20 (R + g)
  int ny = 210;
  ModelSetup model() const {
    ModelSetup s = coilBilletSetup(c);
    s.ny = ny, s.height = L;
    s.second = {c.nc, ny, c.R + g, 0.0, c.t, L};
    s.contactPairs.clear();
    s.induction.heatingKind = 3;
    const int N = (c.nw + 1) * (ny + 1) + (c.nc + 1) * (ny + 1);
    std::vector<std::int32_t> codes(std::size_t(3 * N), 0);
    auto mark = [&](int node) { codes[std::size_t(N + node - 1)] = 2; };
    for (int j = 0; j <= ny; ++j) {
      mark(blockNode(s, c.nw, j));
      mark(secondBlockNode(s, 0, j));
      mark(secondBlockNode(s, c.nc, j));
    }
    for (int i = 1; i <= c.nw; ++i) {
      mark(blockNode(s, i, 0));
      mark(blockNode(s, i, ny));
    }
    for (int i = 0; i <= c.nc; ++i) {
      mark(secondBlockNode(s, i, 0));
      mark(secondBlockNode(s, i, ny));
    }
    s.intItems[item::NODHCD] = codes;
    return s;
  }
  // The centre field of the empty coil over the field J t of the infinitely long one:
  // (L / 2t) ln((b + sqrt(b^2 + L^2/4)) / (a + sqrt(a^2 + L^2/4))), a and b its radii.
  double centreFieldRatio() const {
    const double a = c.R + g, b = a + c.t, h = L / 2.0;
    return h / c.t * std::log((b + std::hypot(b, h)) / (a + std::hypot(a, h)));
  }
};

// The billet in a coil of finite length 20 times its inner radius, apart by a thin air gap
// (a twentieth of the radius) and closed by boundary elements, solved by the variant of
// finite and boundary elements: at mid-height the billet takes the power per length of the
// finite-element variant's long slice (the coil tied to the billet's face, natural boundary
// outside: an infinitely long coil) and of the Bessel-function solution within 2 %: the
// finite coil's field at its centre falls short of J t by 1 - the closed-form ratio (0.5 %,
// 1 % in power). The listed power of the whole billet is most of L times that at mid-height;
// the skin heats first.
TEST(InductionE2E, FiniteCoilClosedByBoundaryElementsHeatsTheBilletAsTheLongSlice) {
  const FiniteCoilBillet f;
  const CoilBillet& c = f.c;
  // The long slice by finite elements.
  double slice = 0.0;
  {
    ScratchDir dir(ScratchDir::kStay);
    const ModelSetup s = billetModel(1);
    const EngineResult r = runBillet(dir, s, nullptr);
    ASSERT_EQ(r.exitCode, 0) << r.listing;
    slice = rowPowerPerLength(readStep(dir / "FOR003", 2).real(item::NODPOT), s, 0, c);
  }
  ScratchDir dir(ScratchDir::kStay);
  ModelSetup s = f.model();
  s.stepsToRun = 1;
  const EngineResult r = runBillet(dir, s, nullptr);
  ASSERT_EQ(r.exitCode, 0) << r.listing;
  EXPECT_NE(r.listing.find("Simulation is completed"), std::string::npos) << r.listing;
  EXPECT_EQ(occurrences(r.listing, " VOLTAGE CALCULATION DONE "), 1) << r.listing;
  const StoredStep step = readStep(dir / "FOR003", 2);
  const std::vector<double> E = step.real(item::NODPOT);
  const double mid = rowPowerPerLength(E, s, f.ny / 2, c);
  const double bessel = analytic(c).powerPerLength();
  const double ratio = f.centreFieldRatio();
  EXPECT_NEAR(mid, slice, 0.02 * slice);
  EXPECT_NEAR(mid, bessel, 0.02 * bessel);
  EXPECT_NEAR(slice, bessel, 0.01 * bessel);
  // The listed power: the billet's whole length, less than L times the mid-height power
  // (the field falls off towards the coil's ends) but most of it.
  const std::vector<double> P = listedPowers(r.listing);
  ASSERT_EQ(P.size(), 1u);
  const double whole = mid * f.L / 1000.0;  // kW
  EXPECT_LT(P[0], whole);
  EXPECT_GT(P[0], 0.8 * whole);
  // The skin heats first at mid-height: surface, half radius, centre.
  const std::vector<double> T = step.real(item::NODTMP);
  auto rise = [&](int i) { return T.at(std::size_t(blockNode(s, i, f.ny / 2) - 1)) - c.T0; };
  EXPECT_GT(rise(c.nw), 10.0 * rise(c.nw / 2));
  EXPECT_GT(rise(c.nw / 2), rise(0));
  EXPECT_GT(rise(0), -1e-9);
  std::printf(
      "finite coil by boundary elements: mid-height P' %.6e, long slice by finite elements "
      "%.6e (%+.4f), Bessel %.6e (%+.4f); empty-coil centre field ratio %.5f; listed %.5e kW "
      "of L P' %.5e kW\n",
      mid, slice, mid / slice - 1.0, bessel, mid / bessel - 1.0, ratio, P[0], whole);
}

// The field crosses air gaps of 0.5 to 4 (a twentieth to four tenths of the billet radius)
// outside the mesh through the closure alone: at mid-height the billet takes the power per
// length of the long slice times the square of the empty coil's closed-form centre field ratio
// (the finite coil's end effect, 1 to 1.3 %) within 1.5 %, for every gap alike (segments of
// length 2 along the faces).
TEST(InductionE2E, FiniteCoilPowerDoesNotDependOnTheAirGap) {
  double slice = 0.0;
  {
    ScratchDir dir(ScratchDir::kStay);
    const ModelSetup s = billetModel(1);
    const EngineResult r = runBillet(dir, s, nullptr);
    ASSERT_EQ(r.exitCode, 0) << r.listing;
    slice = rowPowerPerLength(readStep(dir / "FOR003", 2).real(item::NODPOT), s, 0, CoilBillet{});
  }
  for (double gap : {0.5, 1.0, 2.0, 4.0}) {
    SCOPED_TRACE(gap);
    FiniteCoilBillet f;
    f.g = gap;
    f.L = 20.0 * (f.c.R + gap);
    f.ny = int(std::lround(f.L / 2.0));
    ScratchDir dir(ScratchDir::kStay);
    ModelSetup s = f.model();
    s.stepsToRun = 1;
    const EngineResult r = runBillet(dir, s, nullptr);
    ASSERT_EQ(r.exitCode, 0) << r.listing;
    const double mid =
        rowPowerPerLength(readStep(dir / "FOR003", 2).real(item::NODPOT), s, f.ny / 2, f.c);
    const double ratio = f.centreFieldRatio(), expected = slice * ratio * ratio;
    EXPECT_NEAR(mid, expected, 0.015 * expected);
    std::printf(
        "air gap %.1f: mid-height P' %.6e, long slice %.6e times centre ratio^2 %.5f: "
        "%+.4f\n",
        gap, mid, slice, ratio * ratio, mid / expected - 1.0);
  }
}

// Induction model errors end through the error stop with the job status "Failed" before
// any field is solved.
TEST(InductionE2E, ModelErrorsStop) {
  struct Case {
    const char* name;
    int kind;
    const char* file;  // "KAL_INDH.DAT" (nullptr: none)
    int geometry;      // IGEOTP
    double mu0;        // < 0: the builder's
    bool field;        // room for the nodal field moduli
    const char* message;
    const char* report;  // first record of REMESH.SCR
  };
  const Case cases[] = {
      {"plane model", 2, nullptr, 2, -1.0, true, "WRONG GEOMETRY TYPE, NOT AN AXISYMMETRIC CASE",
       "      6   1007\n"},
      {"no vacuum permeability", 2, nullptr, 1, 0.0, true,
       "induction heating needs a positive vacuum permeability", "      5   1012\n"},
      {"no room for the field", 2, nullptr, 1, -1.0, false,
       " field moduli, induction heating needs one per node", "      5   1011\n"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ScratchDir dir(ScratchDir::kStay);
    ModelSetup s = billetModel(1);
    s.induction.heatingKind = k.kind;
    s.geometry = k.geometry;
    if (k.mu0 >= 0.0) s.induction.mu0 = k.mu0;
    if (!k.field) s.realItems[item::NODPOT] = std::vector<double>(3, 0.0);
    const EngineResult r = runBillet(dir, s, k.file);
    expectErrorStop(dir, r, k.message, k.report);
    EXPECT_EQ(occurrences(r.listing, " VOLTAGE CALCULATION "), 0);
  }
}

// The field reaches the billet only through the contact pairs between its outer face and
// the coil, in a heat-treatment run as in a coupled deformation run (whose temperature step
// builds its pairs the same way). The pairs form where the node codes let them: a node
// polyline's face nodes get the mark of the coil in their first free code word, a
// deformable boundary's face nodes carry it from the model (the heat-transfer marks leave
// deformable boundaries alone), and a coil segment whose two nodes both hold a prescribed
// velocity is no master. Where no pair forms the billet takes no power and keeps its
// temperature; where they do, it takes the Bessel power of the slice every step.
TEST(InductionE2E, ContactPairsCarryTheFieldWhereTheNodeCodesLetThemForm) {
  enum Held { supports, coilRadially, billetFace };
  struct Case {
    const char* name;
    int runType;        // 1 coupled deformation run, 2 heat treatment
    int boundaryKind;   // of both blocks: 2 node polyline, 3 deformable
    bool contactCodes;  // the billet's face nodes carry the coil's mark in the model
    Held held;          // prescribed velocities besides the supports
    bool heats;
  };
  const Case cases[] = {
      {"heat treatment, supported blocks", 2, 2, false, supports, true},
      {"coupled, node polylines", 1, 2, false, supports, true},
      {"coupled, deformable boundaries with contact codes", 1, 3, true, supports, true},
      {"coupled, deformable boundaries without contact codes", 1, 3, false, supports, false},
      {"heat treatment, coil held radially", 2, 2, false, coilRadially, false},
      {"coupled, coil held radially, contact codes", 1, 3, true, coilRadially, false},
      {"heat treatment, billet face held both ways", 2, 2, false, billetFace, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ScratchDir dir(ScratchDir::kStay);
    const CoilBillet c;
    ModelSetup s = coilBilletSetup(c);
    s.runcti[1] = k.runType;
    if (k.runType == 1) s.runcti[45] = 1;  // heat transfer in the deformation run
    s.dieWords[{1, 1}] = k.boundaryKind;
    s.dieWords[{2, 1}] = k.boundaryKind;
    // Supports: the billet's axis radially, the bottoms of both blocks axially.
    for (int j = 0; j <= 1; ++j) s.velocities.push_back({blockNode(s, 0, j), 1, 0.0, 1, 0});
    for (int i = 0; i <= c.nw; ++i) s.velocities.push_back({blockNode(s, i, 0), 2, 0.0, 1, 0});
    for (int i = 0; i <= c.nc; ++i)
      s.velocities.push_back({secondBlockNode(s, i, 0), 2, 0.0, 1, 0});
    for (int j = 0; j <= 1; ++j) {
      if (k.contactCodes) s.velocities.push_back({blockNode(s, c.nw, j), 1, 0.0, -2, 0});
      if (k.held == coilRadially)
        for (int i = 0; i <= c.nc; ++i)
          s.velocities.push_back({secondBlockNode(s, i, j), 1, 0.0, 1, 0});
      if (k.held == billetFace)
        for (int d = 1; d <= 2; ++d) s.velocities.push_back({blockNode(s, c.nw, j), d, 0.0, 1, 0});
    }
    const EngineResult r = runBillet(dir, s, nullptr);
    EXPECT_EQ(r.exitCode, 0) << r.listing;
    EXPECT_NE(r.listing.find("Simulation is completed"), std::string::npos) << r.listing;
    EXPECT_EQ(r.listing.find("*** ERROR"), std::string::npos) << r.listing;
    EXPECT_EQ(occurrences(r.listing, " VOLTAGE CALCULATION "), 1);
    EXPECT_EQ(storedStepNumbers(dir / "FOR003"), (std::vector<int>{-1, 1, 2}));
    const double exact = analytic(c).powerPerLength() * c.h / 1000.0;  // kW
    const std::vector<double> P = listedPowers(r.listing);
    ASSERT_EQ(P.size(), std::size_t(c.steps));
    const std::vector<double> rise = billetRise(dir, s, c.steps, c.T0);
    ASSERT_EQ(rise.size(), std::size_t(c.nw + 1));
    const double heat = heldHeat(rise, c), given = exact * 1.0e6 * c.steps * c.dt;
    if (k.heats) {
      for (double p : P) EXPECT_NEAR(p, exact, 0.02 * exact);
      EXPECT_NEAR(heat, given, 0.02 * given);
    } else {
      for (double p : P) EXPECT_EQ(p, 0.0);
      for (double d : rise) EXPECT_NEAR(d, 0.0, 1.0e-9);
    }
    std::printf("%s: power %.5e kW (Bessel %.5e), heat %.6e (P t %.6e)\n", k.name, P[0], exact,
                heat, given);
  }
}

// A hot billet (r 0..1, z 0..1) and a hot ring beside it (r 1.5..2) radiating with view
// factors into a cold environment, no coil. Both conduct so well that each cools as one
// lump: rc V dT/dt = -e sigma A (T^4 - Te^4) in absolute temperatures (T + 273 in the
// builder's unit system).
struct RadiatingPair {
  double T0 = 1200.0, Te = 300.0, e = 0.8, sigma = 5.67e-8, rc = 2000.0, dt = 0.02;
  int steps = 20;
  // The lumped temperature after the run for the ratio A / V by small Runge-Kutta steps.
  double lumped(double AV) const {
    auto rate = [&](double T) {
      return -e * sigma * AV * (std::pow(T + 273.0, 4) - std::pow(Te + 273.0, 4)) / rc;
    };
    double T = T0;
    const int n = 100 * steps;
    const double hs = dt * steps / n;
    for (int k = 0; k < n; ++k) {
      const double k1 = rate(T), k2 = rate(T + 0.5 * hs * k1), k3 = rate(T + 0.5 * hs * k2),
                   k4 = rate(T + hs * k3);
      T += hs * (k1 + 2 * k2 + 2 * k3 + k4) / 6.0;
    }
    return T;
  }
  // The model: heating kind 0 or 2; a ring resistivity of at least 9.9e19 makes the ring a
  // non-conducting object (0: the billet's material).
  ModelSetup model(int heatingKind, double ringResistivity) const {
    CoilBillet c;
    c.R = 1.0, c.h = 1.0, c.nw = 2, c.nc = 1, c.k = 1.0e6, c.rc = rc, c.T0 = T0, c.dt = dt;
    c.steps = steps;
    ModelSetup s = coilBilletSetup(c);
    s.ny = 2;
    s.second = {1, 2, 1.5, 0.0, 0.5, 1.0};
    s.contactPairs.clear();
    s.induction.heatingKind = heatingKind;
    s.induction.coils.clear();
    s.induction.secondBlockResistivity = ringResistivity;
    s.runcti[52] = 1;  // view-factor radiation
    s.runctr[18] = Te;
    s.runctr[23] = sigma;
    s.realItems[item::MATREC][45] = e;
    // Radiating edges (segment code 2): all but the billet's axis (its boundary positions
    // 7, 8 of 9); the ring's seven positions follow.
    std::vector<std::int32_t> seg(16, 2);
    seg[6] = seg[7] = seg[8] = 0;
    s.intItems[item::BNDSEG] = seg;
    return s;
  }
};

// In an induction run an object that does not conduct is left out of the view-factor
// radiation: the billet cools as if alone (A / V = 4: nothing sees its outer face), and
// the left-out ring radiates to the environment alone (A / V = 6), as without view
// factors. Without induction, or with a conducting ring, the two exchange radiation: the
// billet stays well above its lumped law, in both runs alike.
TEST(InductionE2E, NonConductingObjectIsLeftOutOfTheViewFactorRadiation) {
  const RadiatingPair p;
  struct Run {
    const char* name;
    int heatingKind;
    double ringResistivity;
  };
  const Run runs[] = {{"induction, non-conducting ring", 2, 1.0e20},
                      {"no induction", 0, 0.0},
                      {"induction, conducting ring", 2, 0.0}};
  std::vector<std::vector<double>> T;
  for (const Run& k : runs) {
    SCOPED_TRACE(k.name);
    ScratchDir dir(ScratchDir::kStay);
    const ModelSetup s = p.model(k.heatingKind, k.ringResistivity);
    const EngineResult r = runBillet(dir, s, nullptr);
    EXPECT_EQ(r.exitCode, 0) << r.listing;
    EXPECT_NE(r.listing.find("Simulation is completed"), std::string::npos) << r.listing;
    EXPECT_NE(r.listing.find(" Calculate Viewfactor"), std::string::npos) << r.listing;
    EXPECT_EQ(storedStepNumbers(dir / "FOR003").size(), std::size_t(p.steps + 1));
    T.push_back(readStep(dir / "FOR003", p.steps + 1).real(item::NODTMP));
    ASSERT_EQ(T.back().size(), 15u);  // 9 billet nodes, then 6 ring nodes
  }
  const double billet = p.lumped(4.0), ring = p.lumped(6.0), drop = p.T0 - billet;
  for (int n = 0; n < 15; ++n) {
    const bool inBillet = n < 9;
    const double lumped = inBillet ? billet : ring;
    EXPECT_NEAR(T[0][std::size_t(n)], lumped, 0.015 * (p.T0 - lumped)) << n;
    if (inBillet) {
      EXPECT_GT(T[1][std::size_t(n)], billet + 0.1 * drop) << n;
    }
    EXPECT_NEAR(T[2][std::size_t(n)], T[1][std::size_t(n)], 1.0e-9 * p.T0) << n;
  }
  std::printf(
      "radiation beside a non-conducting ring: billet %.3f (lumped %.3f), ring %.3f (lumped "
      "%.3f); without induction: billet %.3f, ring %.3f\n",
      T[0][4], billet, T[0][12], ring, T[1][4], T[1][12]);
}

// The slice of billet and coil closed along the axis by infinite elements: the top edges of
// both blocks carry segment code 5, so that every element reaches from the bottom face (a
// plane of symmetry) to infinity: an infinitely long billet in an infinitely long coil, as
// the finite slice with its insulated faces is. The infinite elements' node lists start
// with their marked edge in the stored steps, and the field inside the billet is uniform
// along the axis and equals that of the finite slice (the radial profile of the Bessel
// solution) at the bottom and the top nodes.
TEST(InductionE2E, InfiniteElementsAlongTheAxisKeepTheFieldOfTheLongBillet) {
  const CoilBillet c;
  std::vector<std::vector<double>> fields;
  for (bool infinite : {false, true}) {
    SCOPED_TRACE(infinite ? "infinite elements" : "finite slice");
    ScratchDir dir(ScratchDir::kStay);
    ModelSetup s = coilBilletSetup(c);
    // Boundary positions: the billet's nw bottom, 1 right, nw top, 1 left and the closing
    // one; then those of the coil.
    const int billetPositions = 2 * c.nw + 3;
    std::vector<std::int32_t> seg(std::size_t(billetPositions + 2 * c.nc + 3), 0);
    if (infinite) {
      for (int i = c.nw + 1; i <= 2 * c.nw; ++i) seg[std::size_t(i)] = 5;
      for (int i = c.nc + 1; i <= 2 * c.nc; ++i) seg[std::size_t(billetPositions + i)] = 5;
    }
    s.intItems[item::BNDSEG] = seg;
    const EngineResult r = runBillet(dir, s, nullptr);
    EXPECT_EQ(r.exitCode, 0) << r.listing;
    EXPECT_NE(r.listing.find("Simulation is completed"), std::string::npos) << r.listing;
    EXPECT_EQ(r.listing.find("*** ERROR"), std::string::npos) << r.listing;
    EXPECT_EQ(occurrences(r.listing, " VOLTAGE CALCULATION "), 1);
    const StoredStep first = readStep(dir / "FOR003", 2);
    // Billet element e (from 1) joins bottom nodes e, e + 1 and top nodes e + nw + 1, e + nw + 2;
    // an infinite one lists its marked (top) edge first, in the boundary's direction.
    const std::vector<std::int32_t> con = first.integer(item::ELMCON, 4 * c.nw);
    ASSERT_EQ(con.size(), std::size_t(4 * c.nw));
    for (int e = 1; e <= c.nw; ++e) {
      const int b1 = blockNode(s, e - 1, 0), b2 = blockNode(s, e, 0);
      const int t1 = blockNode(s, e - 1, 1), t2 = blockNode(s, e, 1);
      const std::vector<std::int32_t> expected = infinite
                                                     ? std::vector<std::int32_t>{t2, t1, b1, b2}
                                                     : std::vector<std::int32_t>{b1, b2, t2, t1};
      EXPECT_EQ(std::vector<std::int32_t>(con.begin() + 4 * (e - 1), con.begin() + 4 * e), expected)
          << e;
    }
    fields.push_back(first.real(item::NODPOT));
    ASSERT_GE(fields.back().size(), std::size_t(blockNode(s, c.nw, 1)));
  }
  // The inner half of the billet, at the bottom and at the top.
  const ModelSetup s = coilBilletSetup(c);
  const double eR = fields[0][std::size_t(blockNode(s, c.nw, 0) - 1)];
  for (int n = 0; n <= c.nw / 2; ++n)
    for (int j = 0; j <= 1; ++j) {
      const std::size_t at = std::size_t(blockNode(s, n, j) - 1);
      EXPECT_NEAR(fields[1][at], fields[0][at], 1.0e-4 * eR) << n << " " << j;
    }
  const std::size_t half = std::size_t(blockNode(s, c.nw / 2, 1) - 1);
  std::printf("infinite elements along the axis: |E| at half radius %.6e (finite slice %.6e)\n",
              fields[1][half], fields[0][half]);
}

// An edge marked for an infinite element whose boundary node is not a node of the element
// the boundary names for it is a model error: the run stops before any field is solved.
TEST(InductionE2E, InfiniteEdgeOfAForeignElementStops) {
  ScratchDir dir(ScratchDir::kStay);
  CoilBillet c;
  c.steps = 1;
  ModelSetup s = coilBilletSetup(c);
  // The element of every boundary position as the builder gives it (billet, then coil:
  // bottom, right side, top, left side, closing position), but element 1 for the billet's
  // top right corner, whose edge is marked.
  const int E1 = c.nw;
  std::vector<std::int32_t> elements, seg;
  for (auto [first, n] : {std::pair<int, int>{0, c.nw}, std::pair<int, int>{E1, c.nc}}) {
    for (int i = 1; i <= n; ++i) elements.push_back(first + i);
    elements.push_back(first + n);
    for (int i = n; i >= 1; --i) elements.push_back(first + i);
    elements.push_back(first + 1);
    elements.push_back(first + 1);
  }
  seg.assign(elements.size(), 0);
  elements[std::size_t(c.nw + 1)] = 1;
  seg[std::size_t(c.nw + 1)] = 5;
  s.intItems[item::BNDELM] = elements;
  s.intItems[item::BNDSEG] = seg;
  const EngineResult r = runBillet(dir, s, nullptr);
  expectErrorStop(dir, r,
                  " *** ERROR: boundary node " + std::to_string(blockNode(s, c.nw, 1)) +
                      " of boundary 1 is not a node of its infinite element 1",
                  "      5   1012\n");
  EXPECT_EQ(occurrences(r.listing, " VOLTAGE CALCULATION "), 0);
}

// The billet's outer face convects (segment code 2, h = 1e-3, environment 1000 degrees
// above the billet) while it touches the coil. An edge in contact takes its boundary
// condition only while induction is solved by finite elements: then the billet holds the
// listed induction heat plus h (Tinf - T) A t through its face (the rise of a fraction of a
// degree leaves the difference at 1000 within 0.1 %); without induction it holds nothing.
TEST(InductionE2E, ContactEdgeTakesItsConvectionOnlyInInductionRuns) {
  struct Case {
    const char* name;
    int heatingKind;
    bool convects;
  };
  const Case cases[] = {{"induction", 2, true}, {"no induction", 0, false}};
  const double h = 1.0e-3, above = 1000.0;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ScratchDir dir(ScratchDir::kStay);
    const CoilBillet c;
    ModelSetup s = coilBilletSetup(c);
    s.induction.heatingKind = k.heatingKind;
    s.runctr[18] = c.T0 + above;
    s.runctr[19] = h;
    // Boundary positions: the billet's nw bottom, its outer face, ...; then the coil's.
    std::vector<std::int32_t> seg(std::size_t(2 * c.nw + 3 + 2 * c.nc + 3), 0);
    seg[std::size_t(c.nw)] = 2;
    s.intItems[item::BNDSEG] = seg;
    const EngineResult r = runBillet(dir, s, nullptr);
    EXPECT_EQ(r.exitCode, 0) << r.listing;
    EXPECT_NE(r.listing.find("Simulation is completed"), std::string::npos) << r.listing;
    const std::vector<double> P = listedPowers(r.listing);
    ASSERT_EQ(P.size(), k.heatingKind == 2 ? std::size_t(c.steps) : 0u);
    double induced = 0.0;
    for (double p : P) induced += p * 1.0e6 * c.dt;
    const std::vector<double> rise = billetRise(dir, s, c.steps, c.T0);
    ASSERT_EQ(rise.size(), std::size_t(c.nw + 1));
    const double face = k.convects ? h * above * 2.0 * kPi * c.R * c.h * c.steps * c.dt : 0.0;
    const double heat = heldHeat(rise, c);
    EXPECT_NEAR(heat - induced, face, 0.01 * face + 1.0e-9);
    std::printf(
        "contact edge (%s): heat %.6e, induced %.6e, through the face %.6e (h dT A t %.6e)\n",
        k.name, heat, induced, heat - induced, face);
  }
}

}  // namespace
}  // namespace kal::test
