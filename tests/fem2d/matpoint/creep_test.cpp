// Creep of the elasto-plastic point: Norton creep at constant stress, stress relaxation
// against its closed form, the schemes of the laws with a state variable and the failed
// creep return.
#include "fem2d/matpoint/creep.h"

#include <gtest/gtest.h>

#include <cmath>

#include "ep_point.h"
#include "fem2d/common/driver_blocks.h"
#include "fem2d/common/items.h"
#include "fem2d/common/run_stop.h"
#include "fem2d/material/blocks.h"
#include "lib2d/format.h"
#include "tests/support/stop_capture.h"
#include "user_routine/user_blocks.h"

namespace kal::test {
namespace {

const Return withCreep = [](EpPoint& a) { EPRETC(a); };

constexpr double kA = 1e-15, kN = 4.0;  // Norton law A q^n (code 4 with P3 = 0)

class CreepTest : public EpPointTest {
 protected:
  void SetUp() override {
    EpPointTest::SetUp();
    model.addTable({0.0});
    CRPDAT.CRPMDL = 4;
    CRPDAT.CRPCOF(1) = kA, CRPDAT.CRPCOF(2) = kN, CRPDAT.CRPCOF(3) = 0.0;
    ADS2.IUNITS = 1;
  }

  // Normal strain increments (shear 0) that give the stress `target` at the end of the
  // step: Newton with a difference Jacobian.
  void stressControlled(PointState& s, const double target[3], double de[3]) {
    for (int it = 0; it < 30; ++it) {
      PointState t = s;
      const double d[4] = {de[0], de[1], de[2], 0.0};
      call(withCreep, t, d);
      double r[3], J[3][3];
      for (int i = 0; i < 3; ++i) r[i] = t.stress[i] - target[i];
      if (std::fabs(r[0]) + std::fabs(r[1]) + std::fabs(r[2]) < 1e-10 * kS0) {
        s = t;
        return;
      }
      for (int j = 0; j < 3; ++j) {
        PointState u = s;
        double dj[4] = {de[0], de[1], de[2], 0.0};
        const double h = 1e-9;
        dj[j] += h;
        call(withCreep, u, dj);
        for (int i = 0; i < 3; ++i) J[i][j] = (u.stress[i] - t.stress[i]) / h;
      }
      // Solve J x = r by Cramer's rule.
      auto det3 = [](double M[3][3]) {
        return M[0][0] * (M[1][1] * M[2][2] - M[1][2] * M[2][1]) -
               M[0][1] * (M[1][0] * M[2][2] - M[1][2] * M[2][0]) +
               M[0][2] * (M[1][0] * M[2][1] - M[1][1] * M[2][0]);
      };
      const double D = det3(J);
      for (int c = 0; c < 3; ++c) {
        double M[3][3];
        for (int i = 0; i < 3; ++i)
          for (int j = 0; j < 3; ++j) M[i][j] = j == c ? r[i] : J[i][j];
        de[c] -= det3(M) / D;
      }
    }
    ADD_FAILURE() << "no stress-controlled state";
  }
};

TEST_F(CreepTest, NortonCreepAtConstantStressHasTheRateOfTheLaw) {
  const double sigma = 120.0, target[3] = {sigma, 0.0, 0.0};
  PointState s;
  double de[3] = {sigma / kE, -kNu * sigma / kE, -kNu * sigma / kE};
  SSTU.DTSTEP(1) = 1e-12;  // loading: no time to creep
  stressControlled(s, target, de);
  const double dt = 50.0;
  SSTU.DTSTEP(1) = dt;
  for (int i = 0; i < 3; ++i) {
    double d[3] = {0.0, 0.0, 0.0};
    stressControlled(s, target, d);
    EXPECT_NEAR(d[0] / dt, kA * std::pow(sigma, kN), 1e-7 * kA * std::pow(sigma, kN));
    EXPECT_NEAR(d[1], -0.5 * d[0], 1e-7 * d[0]);  // creep keeps the volume
  }
}

// Relaxation at fixed strain: q' = -3G A q^n, so q^(1-n) = q0^(1-n) + (n-1) 3G A t. The
// implicit update converges to it at first order in the step.
TEST_F(CreepTest, StressRelaxationMatchesTheClosedForm) {
  const double G = kE / (2 * (1 + kNu)), t = 2000.0;
  auto relax = [&](int steps, double& q0) {
    PointState s;
    SSTU.DTSTEP(1) = 1e-12;
    const double load[4] = {6e-4, -3e-4, -3e-4, 0.0};
    call(withCreep, s, load);
    auto q = [&] {
      const double* x = s.stress;
      return std::sqrt(0.5 * ((x[0] - x[1]) * (x[0] - x[1]) + (x[1] - x[2]) * (x[1] - x[2]) +
                              (x[0] - x[2]) * (x[0] - x[2])));
    };
    q0 = q();
    SSTU.DTSTEP(1) = t / steps;
    const double zero[4] = {};
    for (int i = 0; i < steps; ++i) call(withCreep, s, zero);
    return q();
  };
  double q0 = 0.0;
  const double q100 = relax(100, q0), q200 = relax(200, q0);
  const double exact = std::pow(std::pow(q0, 1 - kN) + (kN - 1) * 3 * G * kA * t, 1 / (1 - kN));
  ASSERT_LT(exact, 0.8 * q0);  // the stress relaxes markedly
  const double e100 = std::fabs(q100 - exact) / exact, e200 = std::fabs(q200 - exact) / exact;
  EXPECT_LT(e200, 2e-3);
  EXPECT_NEAR(e100 / e200, 2.0, 0.2);
}

TEST_F(CreepTest, ThresholdLawWithoutHardeningHasItsClosedForm) {
  CRPDAT.CRPMDL = 1;
  CRPDAT.CRPCOF(1) = 2e-3, CRPDAT.CRPCOF(2) = 1.0;
  CRPBLK = {};
  CRPBLK.K0 = 80.0, CRPBLK.QTR = 150.0, CRPBLK.G3 = 3000.0, CRPBLK.DT = 0.5;
  CRPBLK.G3DT = 1500.0, CRPBLK.HC = 0.0;
  std::int32_t ok = 0;
  CRPRES(ok);
  const double f = 3000.0 * 0.5 * 2e-3;
  EXPECT_EQ(ok, 1);
  EXPECT_DOUBLE_EQ(CRPBLK.QN, 80.0 * (f + 150.0) / (80.0 + f));
  EXPECT_EQ(CRPLAW(70.0, 80.0, 0.0), 0.0);  // below the threshold no creep
  CRPDAT.CRPCOF(1) = 0.0;
  CRPRES(ok);
  EXPECT_DOUBLE_EQ(CRPBLK.QN, 150.0);
}

TEST_F(CreepTest, StateLawSolvesBothResiduals) {
  CRPDAT.CRPMDL = 2;
  CRPDAT.CRPCOF(1) = 1e-3, CRPDAT.CRPCOF(2) = 3.0;
  CrpBlock& b = CRPBLK;
  b = {};
  b.Q0 = 100.0, b.K0 = 100.0, b.QTR = 160.0, b.G3 = 3000.0, b.DT = 0.2, b.G3DT = 600.0;
  b.HC = 500.0;
  b.R0 = CRPLAW(b.Q0, b.K0, 0.0);
  b.H0 = CRPHRT(b.Q0, b.K0, b.R0, b.HC);
  std::int32_t ok = 0;
  CRPRES(ok);
  ASSERT_EQ(ok, 1);
  const double R = CRPLAW(b.QN, b.KN, 0.0);
  EXPECT_NEAR(b.QN, b.QTR - b.G3DT * R, 1e-5 * b.QTR);
  EXPECT_NEAR(b.KN, b.K0 + b.DT * b.HC * R, 1e-5 * b.K0);
  EXPECT_LT(b.QN, b.QTR);
  EXPECT_GT(b.KN, b.K0);
}

// Without creep the plastic path of the return is the radial return: exact for linear
// hardening, with the Newton return and with the one-step estimate ("CNSI.DAT").
TEST_F(CreepTest, PlasticPathFollowsLinearHardening) {
  CRPDAT.CRPMDL = 0;
  for (std::int32_t cns : {1, 0}) {
    EPRUN.CNSFLG = cns;
    PointState s;
    double e = 0.0;
    for (int i = 0; i < 20; ++i) {
      uniaxial(withCreep, s, 5e-4);
      e += 5e-4;
      const double sig = linearHardeningStress(e);
      ASSERT_NEAR(s.stress[0], sig, 1e-6 * sig) << cns << " " << i;
    }
    EXPECT_NEAR(s.eps, e - s.stress[0] / kE, 1e-9) << cns;
  }
}

// Kinematic hardening on the plastic path (a creep law too slow to matter): the back
// stress takes the hardening and the stress follows the linear-hardening curve.
TEST_F(CreepTest, KinematicPlasticPathShiftsTheSurface) {
  MATCUR.EPMODL = 1;
  CRPDAT.CRPCOF(1) = 1e-40;
  PointState s;
  double e = 0.0;
  for (int i = 0; i < 20; ++i) {
    uniaxial(withCreep, s, 5e-4);
    e += 5e-4;
  }
  const double sig = linearHardeningStress(e);
  EXPECT_NEAR(s.stress[0], sig, 1e-6 * sig);
  EXPECT_NEAR(s.alpha[0] - s.alpha[1], kH * s.eps, 1e-6 * sig);
  EXPECT_NEAR(s.stress[3], 0.0, 1e-12);
}

// Creep on the yield surface (code 4 above yield): the strain beyond the elastic part is
// the plastic increment plus the creep of the step at the flow stress.
TEST_F(CreepTest, CreepOnTheYieldSurfaceAddsTheRateOfTheLaw) {
  CRPDAT.CRPCOF(1) = 1e-12;
  SSTU.DTSTEP(1) = 0.5;
  PointState s;
  const double de[4] = {6e-3, -3e-3, -3e-3, 0.0};
  call(withCreep, s, de);
  const double G = kE / (2 * (1 + kNu)), qtr = 3 * G * 6e-3;
  const double* x = s.stress;
  const double q = std::sqrt(0.5 * ((x[0] - x[1]) * (x[0] - x[1]) + (x[1] - x[2]) * (x[1] - x[2]) +
                                    (x[0] - x[2]) * (x[0] - x[2])));
  // The equivalent strain of the step is shared by elasticity, plasticity and creep.
  EXPECT_NEAR(q, qtr - 3 * G * (s.eps), 1e-6 * qtr);
  // The returned stress is the flow stress after the plastic part dp, and the creep part
  // is dt A q^n at that stress.
  const double dp = (q - kS0) / kH, creep = 0.5 * 1e-12 * std::pow(q, kN);
  EXPECT_GT(creep, 0.1 * s.eps);
  EXPECT_NEAR(s.eps, dp + creep, 1e-8);
}

TEST_F(CreepTest, PlaneStressCreepKeepsTheThirdStressZeroAndTheVolume) {
  GETP.IGEOTP = 4;
  PointState s;
  SSTU.DTSTEP(1) = 100.0;
  const double de[4] = {5e-4, -1e-4, 0.0, 2e-4};
  const PointOut o = call(withCreep, s, de);
  EXPECT_EQ(s.stress[2], 0.0);
  EXPECT_GT(o.o2[0], 0.0);
  EXPECT_NEAR(o.o2[0] + o.o2[1] + o.o2[2], 0.0, 1e-18);
}

// A grain-size creep table over the temperature (code 7, linear): at a constant tabulated
// rate a held strain relaxes the equivalent stress by 3G dt R per step.
TEST_F(CreepTest, GrainSizeTableRateRelaxesAtItsTabulatedRate) {
  const double R = 2e-6, dt = 10.0, G = kE / (2 * (1 + kNu));
  CRPDAT.CRPMDL = 7;
  model.word(m, 59) = 1;
  model.word(m, 62) = model.addTable({2, 1, 0});  // two points over the temperature
  model.word(m, 63) = model.addTable({0.0, 1000.0});
  model.word(m, 64) = model.addTable({R, R});
  PointState s;
  SSTU.DTSTEP(1) = 1e-12;
  const double load[4] = {4e-4, -2e-4, -2e-4, 0.0}, zero[4] = {};
  call(withCreep, s, load);
  auto q = [&] { return s.stress[0] - s.stress[1]; };
  const double q0 = q(), e0 = s.eps;
  SSTU.DTSTEP(1) = dt;
  call(withCreep, s, zero);
  EXPECT_NEAR(q(), q0 - 3 * G * dt * R, 1e-6);
  EXPECT_NEAR(s.eps - e0, dt * R, 1e-15);
}

// On the yield surface the grain-size table is evaluated at the point itself: the plastic
// part plus dt R.
TEST_F(CreepTest, GrainSizeTableOnTheYieldSurface) {
  const double R = 1e-3, dt = 0.5;
  CRPDAT.CRPMDL = 8;  // logarithmic interpolation
  model.word(m, 59) = 1;
  model.word(m, 62) = model.addTable({2, 2, 0});  // over the effective strain
  model.word(m, 63) = model.addTable({0.0, 1.0});
  model.word(m, 64) = model.addTable({R, R});
  SSTU.DTSTEP(1) = dt;
  PointState s;
  const double de[4] = {6e-3, -3e-3, -3e-3, 0.0};
  call(withCreep, s, de);
  const double q = s.stress[0] - s.stress[1];
  EXPECT_NEAR(s.eps, (q - kS0) / kH + dt * R, 1e-8);
  EXPECT_GT(q, kS0);
}

// Axis codes 3 and 5 of a grain-size creep table take the two values of the element's
// hardness record that the element packer placed in the user channel: the rate is the
// bilinear table value there.
TEST_F(CreepTest, GrainSizeTableOverTheTwoElementValuesOfTheUserChannel) {
  CRPDAT.CRPMDL = 7;
  model.word(m, 59) = 2;
  model.word(m, 62) = model.addTable({2, 3, 0, 2, 5, 0});
  model.word(m, 63) = model.addTable({0.0, 100.0, 0.0, 10.0});
  model.word(m, 64) = model.addTable({1e-6, 3e-6, 2e-6, 8e-6});  // first variable fastest
  ELMCOM = {};
  ELMCOM.HRDVAL(1) = 25.0, ELMCOM.HRDVAL(2) = 4.0;
  std::vector<double> X;
  CRPAXS(500.0, 0.1, model.MATREC(), model.TABDAT(), model.TABDIR(), X);
  ASSERT_EQ(X.size(), 2u);
  EXPECT_EQ(X[0], 25.0);
  EXPECT_EQ(X[1], 4.0);
  grainSizeRate(500.0, 0.1, model.MATREC(), model.TABDAT(), model.TABDIR());
  const double lo = 1e-6 + 0.25 * (3e-6 - 1e-6), hi = 2e-6 + 0.25 * (8e-6 - 2e-6);
  EXPECT_NEAR(CRPBLK.R, lo + 0.4 * (hi - lo), 1e-18);
}

// Axis code 7 of a grain-size creep table: the grain size of material slot m, found through
// the material list in the element's grain-size row. When the run has grain sizes but the
// slot has none, the listing names the slot and the value stays as it was; a run without
// grain sizes sets nothing and says nothing.
TEST_F(CreepTest, GrainSizeAxisOfAMaterialSlot) {
  CRPDAT.CRPMDL = 7;
  model.word(m, 59) = 1;
  model.word(m, 62) = model.addTable({2, 7, 3});
  MSZL = {};
  MSZL.MSZLST(3) = 2;
  std::vector<double> row = {11.0, 42.0};
  MATCUR.GRNROW = View<double>(row.data(), 1, 2);
  const std::int32_t saved = rowLength(item::PRTRAD);
  rowLength(item::PRTRAD) = 2;
  std::vector<double> X;
  CRPAXS(500.0, 0.1, model.MATREC(), model.TABDAT(), model.TABDIR(), X);
  ASSERT_EQ(X.size(), 1u);
  EXPECT_EQ(X[0], 42.0);
  MSZL.MSZLST(3) = 0;
  listing.clear();
  CRPAXS(500.0, 0.1, model.MATREC(), model.TABDAT(), model.TABDIR(), X);
  EXPECT_EQ(X[0], 42.0);
  const FmtArg line[2] = {"*ERROR : SIZE IS NOT DEFINED FOR MATERIAL ", 3};
  EXPECT_NE(listing.find(freeLine(line)), std::string::npos) << listing;
  rowLength(item::PRTRAD) = 0;
  listing.clear();
  X = {7.0};
  CRPAXS(500.0, 0.1, model.MATREC(), model.TABDAT(), model.TABDIR(), X);
  EXPECT_EQ(X[0], 7.0);
  EXPECT_EQ(listing, "");
  rowLength(item::PRTRAD) = saved;
  MATCUR.GRNROW = View<double>();
  MSZL = {};
}

// A creep return that does not converge ends the run as a failed step, with its lines.
TEST_F(CreepTest, FailedCreepReturnStopsTheRunAsAFailure) {
  test::StopCapture cap(3);
  // Code 3 with a steep square-root law: the Newton step overshoots below zero stress.
  CRPDAT.CRPMDL = 3;
  CRPDAT.CRPCOF(1) = 0.0, CRPDAT.CRPCOF(2) = 1.0, CRPDAT.CRPCOF(3) = 1.0;
  CRPDAT.CRPCOF(4) = 433.0, CRPDAT.CRPCOF(5) = 0.5;
  PointState s;
  s.stress[0] = 150.0;
  SSTU.DTSTEP(1) = 1.0;
  const double zero[4] = {};
  try {
    call(withCreep, s, zero);
    FAIL() << "the run went on";
  } catch (const ProcessEnd&) {
  }
  EXPECT_EQ(STOPC.ISTCOD, kStopStressFailure);
  EXPECT_EQ(STOPC.ISTOP, kErrorStopState);
  EXPECT_NE(cap.listing.find("Stress calculation failed"), std::string::npos);
}

}  // namespace
}  // namespace kal::test
