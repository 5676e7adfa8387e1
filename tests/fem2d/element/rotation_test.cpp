/*
 * Checks that stored strain tensors follow an element's rigid rotation over a step, and that the
 * generalized plane strain increments and the thermal volume rate match hand-computed values. The
 * rotation is tried first on one tensor through ROTELM, then on whole result records through
 * ROTUPD, which gets nodal velocities instead of corner increments. A tensor has four words: two
 * in-plane normal components, a third one that the turn leaves alone, and the engineering shear.
 * The routines take switches, counts and the time step from global blocks such as STSWCH, RSCE and
 * SSTU, so the tests set these before the call.
 */
#include "fem2d/element/rotation.h"
#include "fem2d/common/object_table.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fem2d/common/blocks.h"
#include "fem2d/driver/switch_files.h"
#include "fem2d/element/object_table.h"
#include "fem2d/element/state_blocks.h"
#include "fem2d/material/blocks.h"
#include "lib2d/units.h"
#include "tests/support/scratch.h"

namespace kal {
namespace {

// Wraps a vector without copying it, so writes through the view land in the vector, which must
// outlive it. The leading dimension ld is the record length, and the last argument is the total
// word count, not the number of records.
template <class T>
View<T> view(std::vector<T>& v, std::int64_t ld) {
  return View<T>(v.data(), ld, static_cast<std::int64_t>(v.size()));
}

// Corners as x, y pairs, counter-clockwise from the origin.
const double kSquare[8] = {0.0, 0.0, 1.0, 0.0, 1.0, 1.0, 0.0, 1.0};

// Corner increments that turn the unit square rigidly by angle a about the origin.
void rigidTurn(double a, double* dxy) {
  // The increment is the turned position minus the old one. For a quarter turn the corner (1, 0)
  // moves to (0, 1), which gives (-1, 1).
  for (int k = 0; k < 4; ++k) {
    const double x = kSquare[2 * k], y = kSquare[2 * k + 1];
    dxy[2 * k] = std::cos(a) * x - std::sin(a) * y - x;
    dxy[2 * k + 1] = std::sin(a) * x + std::cos(a) * y - y;
  }
}

TEST(RotateTensor, QuarterTurnSwapsTheNormalComponentsUnlessSwitchedOff) {
  double dxy[8];
  rigidTurn(0.5 * M_PI, dxy);
  // The switch block is global and outlives a test, so it is cleared before use and again at the
  // end.
  STSWCH = {};
  double t[4] = {1.0, 0.0, 0.7, 0.0};
  ROTELM(kSquare, dxy, t, 1, 1);
  EXPECT_NEAR(t[0], 0.0, 1e-12);
  EXPECT_NEAR(t[1], 1.0, 1e-12);
  EXPECT_EQ(t[2], 0.7);
  EXPECT_NEAR(t[3], 0.0, 1e-12);

  // With the switch set the tensor must come back bit for bit, hence the exact comparisons below.
  STSWCH.ICROFF = 1;
  double u[4] = {1.0, 0.0, 0.7, 0.0};
  ROTELM(kSquare, dxy, u, 1, 1);
  EXPECT_EQ(u[0], 1.0);
  EXPECT_EQ(u[1], 0.0);
  EXPECT_EQ(u[3], 0.0);
  STSWCH = {};
}

TEST(RotateTensor, ThirtyDegreesWithShearMatchesRTRt) {
  const double a = M_PI / 6.0;
  double dxy[8];
  rigidTurn(a, dxy);
  // Stretch on top of the rotation leaves the rotation part unchanged: scale by 1.1 in
  // the turned frame's x (a symmetric stretch applied after the turn is not a pure
  // rotation, so only the rigid case is compared).
  STSWCH = {};
  const double t1 = 2.0, t2 = -1.0, g = 0.6;  // engineering shear 0.6, tensor shear 0.3
  double t[4] = {t1, t2, 0.0, g};
  ROTELM(kSquare, dxy, t, 1, 1);
  // The rotation formulas need the tensor shear h = 0.3, half the stored word, and the result is
  // doubled again for the comparison. Here r11 = 1.5 - 0.2598 - 0.25 = 0.990, r22 = 0.5 + 0.2598 -
  // 0.75 = 0.010 and r12 = 1.299 + 0.15 = 1.449, so the fourth word becomes 2.898.
  const double c = std::cos(a), s = std::sin(a), h = 0.5 * g;
  const double r11 = c * c * t1 - 2.0 * c * s * h + s * s * t2;
  const double r22 = s * s * t1 + 2.0 * c * s * h + c * c * t2;
  const double r12 = c * s * (t1 - t2) + (c * c - s * s) * h;
  EXPECT_NEAR(t[0], r11, 1e-12);
  EXPECT_NEAR(t[1], r22, 1e-12);
  EXPECT_NEAR(t[3], 2.0 * r12, 1e-12);
  // The invariants of the in-plane tensor are kept.
  EXPECT_NEAR(t[0] + t[1], t1 + t2, 1e-12);
}

TEST(RotateTensor, CorotationFileSetsTheSwitch) {
  test::ScratchDir scratch;  // a fresh working folder for the switch file
  ASSERT_TRUE(scratch.ok());
  std::string listing;
  setListingSink(&listing);
  STSWCH = {};
  // Starting from 1 shows that RDSWCH clears the switch when the file is absent, rather than just
  // leaving it alone.
  STSWCH.ICROFF = 1;
  RDSWCH();
  EXPECT_EQ(STSWCH.ICROFF, 0);
  std::ofstream("KAL_COROT_OFF.DAT") << "\n";
  RDSWCH();
  EXPECT_EQ(STSWCH.ICROFF, 1);
  // The listing covers both calls, so the exact match also proves that the first one printed
  // nothing.
  EXPECT_EQ(listing, " *INFO: KAL_COROT_OFF.DAT exists\n");
  double dxy[8];
  rigidTurn(0.5 * M_PI, dxy);
  double t[4] = {1.0, 0.0, 0.0, 0.0};
  ROTELM(kSquare, dxy, t, 1, 1);
  EXPECT_EQ(t[0], 1.0);
  // The sink points at a local string and has to be detached before that string is destroyed.
  setListingSink(nullptr);
  STSWCH = {};
}

// One element (the unit square) turned by 90 degrees over a step of dt = 0.5, with the
// result-record blocks of words 53, 54, 57 and the values of 58 and 59 switched on.
struct RotFixture {
  std::vector<double> RZOLD{0.0, 0.0, 1.0, 0.0, 1.0, 1.0, 0.0, 1.0};
  std::vector<double> URZ = std::vector<double>(8, 0.0);
  std::vector<double> ELMSRC{0.1, -0.1, 0.0, 0.2};
  std::vector<double> ELMRES = std::vector<double>(14, 0.0);
  std::vector<double> EFEPS{0.4};
  std::vector<double> EPSTR4 = std::vector<double>(4, 0.0);
  std::vector<std::int32_t> OBJTBL = std::vector<std::int32_t>(kObjRowLength, 0);
  std::vector<std::int32_t> ELMCON{1, 2, 3, 4};
  std::vector<double> RESINC = std::vector<double>(14, 0.0);
  // The current effective rate comes first, the previous one second. The 0.9 is a marker that has
  // to be overwritten when the rates move back.
  std::vector<double> EPEFRT{0.0, 0.9};
  const double dt = 0.5;

  explicit RotFixture(int type) {
    RSCE = {};
    RSCE.NUMNP() = 4;
    RSCE.NUMEL() = 1;
    RSCE.NUMOBJ() = 1;
    ADS2 = {};
    // Word w is switched by entry w - 52. Words 55 and 56 stay off, so block 57 follows block 54
    // directly and the record has 4 + 4 + 4 + 1 + 1 = 14 words.
    for (int w : {53, 54, 57, 58, 59}) ADS2.FEATUR(w - 52) = 1;
    SSTU = {};
    SSTU.DTSTEP(1) = dt;
    STSWCH = {};
    OBJFLG.reset(1);
    MATCUR = {};
    objWord(view(OBJTBL, 1), 1, kObjState) = 1;
    objWord(view(OBJTBL, 1), 1, kObjType) = type;
    objWord(view(OBJTBL, 1), 1, kObjFirstElem) = 1;
    objWord(view(OBJTBL, 1), 1, kObjLastElem) = 1;
    double dxy[8];
    rigidTurn(0.5 * M_PI, dxy);
    // Dividing by dt turns the increments into velocities, so that velocity times step gives the
    // quarter turn again: node 2 gets (-2, 2).
    for (int k = 0; k < 8; ++k) URZ[k] = dxy[k] / dt;
    // Block 53 (1..4), block 54 (5..8), block 57 (9..12), value 58 (13), value 59 (14).
    ELMRES[0] = 1.0;
    ELMRES[4] = 5.0;
    ELMRES[8] = 1.0;
    ELMRES[12] = 0.25;
    ELMRES[13] = 0.5;
  }
  void run() {
    ROTUPD(view(RZOLD, 2), view(URZ, 2), view(ELMSRC, 4), view(ELMRES, 14), view(EFEPS, 1),
           view(EPSTR4, 4), view(OBJTBL, kObjRowLength), view(ELMCON, 4), 2, 4, view(RESINC, 14),
           view(EPEFRT, 1));
  }
};

TEST(RotationUpdate, PlasticObjectTurnsItsStrainBlocksAndAddsTheIncrements) {
  for (int off : {0, 1}) {
    RotFixture f(kPlastic);
    // Must come after the fixture is built, because its constructor clears STSWCH.
    STSWCH.ICROFF = off;
    f.run();
    // The turn moves the stored 1 from the first component to the second, and the step then adds
    // 0.5 * (0.1, -0.1, 0, 0.2). This gives 0.05 and 0.95 with rotation, 1.05 and -0.05 without.
    const double t1 = off ? 1.0 : 0.0, t2 = off ? 0.0 : 1.0;
    // Block 53 and block 57: rotated (unless switched off), then + dt r.
    for (int b : {0, 8}) {
      EXPECT_NEAR(f.ELMRES[b + 0], t1 + 0.05, 1e-12) << b;
      EXPECT_NEAR(f.ELMRES[b + 1], t2 - 0.05, 1e-12) << b;
      EXPECT_NEAR(f.ELMRES[b + 2], 0.0, 1e-12);
      EXPECT_NEAR(f.ELMRES[b + 3], 0.1, 1e-12);
    }
    EXPECT_EQ(f.ELMRES[4], 5.0);  // block 54 untouched
    EXPECT_EQ(f.ELMRES[12], 0.25);
    EXPECT_EQ(f.ELMRES[13], 0.5);
    EXPECT_EQ(f.EPEFRT[0], 0.0);  // only elasto-plastic objects keep rates
  }
}

TEST(RotationUpdate, ElastoPlasticObjectTakesItsIncrementsAndKeepsItsRates) {
  RotFixture f(kElastoPlastic);
  MATCUR.EPMODL = 1;
  // RESINC: block 54 (1..4), block 57 (5..8), value 58 (9), value 59 (10).
  for (int k = 0; k < 4; ++k) f.RESINC[k] = 0.01 * (k + 1);
  f.RESINC[4] = 0.5;
  f.RESINC[8] = 0.125;
  f.RESINC[9] = 0.0625;
  f.run();
  // RESINC has no slot for block 53, so this block still takes its increment from the strain
  // rates, as in a plastic object.
  EXPECT_NEAR(f.ELMRES[0], 0.05, 1e-12);  // block 53: rotated (1,0,0) -> (0,1,0), + dt r
  EXPECT_NEAR(f.ELMRES[1], 1.0 - 0.05, 1e-12);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(f.ELMRES[4 + k], 0.01 * (k + 1));  // replaced
  EXPECT_NEAR(f.ELMRES[8], 0.0 + 0.5, 1e-12);  // block 57: rotated, + RESINC
  EXPECT_NEAR(f.ELMRES[9], 1.0, 1e-12);
  EXPECT_EQ(f.ELMRES[12], 0.25 + 0.125);
  EXPECT_EQ(f.ELMRES[13], 0.5 + 0.0625);
  // Effective rate sqrt(2/3 (0.01 + 0.01 + 0.5 * 0.04)), the previous value moved back.
  const double rbar = std::sqrt(2.0 / 3.0 * 0.04);
  EXPECT_NEAR(f.EPEFRT[0], rbar, 1e-15);
  EXPECT_EQ(f.EPEFRT[1], 0.0);
  // All four words receive the old effective strain plus the step's share: 0.4 + 0.5 * 0.1633 =
  // 0.4816.
  for (double v : f.EPSTR4) EXPECT_NEAR(v, 0.4 + 0.5 * rbar, 1e-15);
}

TEST(RotationUpdate, ElasticRigidAndHyperelasticObjectsAreSkipped) {
  for (int type : {kRigid, kElastic, kPlastic}) {
    RotFixture f(type);
    // The plastic type alone would be updated, as the earlier test shows; the flag is what makes
    // ROTUPD skip it. It is set here because the constructor resets OBJFLG.
    if (type == kPlastic) OBJFLG.hyp[0] = 1;
    const std::vector<double> before = f.ELMRES;
    f.run();
    EXPECT_EQ(f.ELMRES, before) << type;
  }
}

// ---------------------------------------------------------------------------------------

TEST(GeneralizedPlaneStrain, IncrementIsSetBeforeAndFoldedAfterTheSolution) {
  RSCE = {};
  RSCE.NUMOBJ() = 150;  // objects beyond 100 keep their own entries
  SSTU = {};
  SSTU.DTSTEP(1) = 0.5;
  GPSTAB = {};
  std::vector<double> rec(90 * 150, 0.0);
  View<double> OBJREC = view(rec, 90);
  OBJREC(19, 1) = 1.0;
  OBJREC(20, 1) = 0.01;
  OBJREC(19, 2) = 2.0;
  OBJREC(20, 2) = 0.2;
  // The value is not rounded to mode 1; otherwise the increment of object 3 would be 5.0 * 0.5 =
  // 2.5 instead of 0.
  OBJREC(19, 3) = 1.4;  // neither mode
  OBJREC(20, 3) = 5.0;
  OBJREC(19, 150) = 1.0;
  OBJREC(20, 150) = 1.0;
  GPSINC(OBJREC);
  // Mode 1 puts rate times step into GPSDEL, here 1.0 * 0.5. Mode 2 leaves GPSDEL at zero and adds
  // to GPSACC, 0.2 * 0.5 = 0.1.
  EXPECT_DOUBLE_EQ(GPSTAB.GPSDEL(150), 0.5);
  EXPECT_EQ(GPSTAB.GPSDEL(100), 0.0);
  EXPECT_DOUBLE_EQ(GPSTAB.GPSDEL(1), 0.005);
  EXPECT_EQ(GPSTAB.GPSDEL(2), 0.0);
  EXPECT_DOUBLE_EQ(GPSTAB.GPSACC(2), 0.1);
  EXPECT_EQ(GPSTAB.GPSDEL(3), 0.0);
  // GPSUPD moves the pending increment into the total and zeroes it, which is why a repeated call
  // cannot count the same step twice.
  GPSUPD();
  EXPECT_DOUBLE_EQ(GPSTAB.GPSTOT(1), 0.005);
  EXPECT_EQ(GPSTAB.GPSDEL(1), 0.0);
  EXPECT_DOUBLE_EQ(GPSTAB.GPSTOT(150), 0.5);
  GPSUPD();  // a step without GPSINC adds nothing
  EXPECT_DOUBLE_EQ(GPSTAB.GPSTOT(1), 0.005);
  GPSINC(OBJREC);
  // GPSACC grows with each GPSINC call, from 0.1 to 0.2, and the GPSUPD calls in between do not
  // change it.
  EXPECT_DOUBLE_EQ(GPSTAB.GPSACC(2), 0.2);
}

// ---------------------------------------------------------------------------------------

struct ThermalCase {
  double dT, word86;
  double thvelm, word86After;
};

TEST(ThermalVolumeRate, TangentExpansionOfTheStep) {
  // alpha = 1e-5 constant, Tr = 20, T0 = 100, T1 = T0 + dT, dt = 0.5, element volume 2.
  const double at = 1e-5 / (1.0 + (0.6 * 300.0 - 20.0) * 1e-5);  // dT = 100: Tm = 180
  const ThermalCase cases[] = {
      {100.0, 1.0, 3.0 * at * 100.0 / 0.5, 1.0 + 3.0 * at * 100.0 * 2.0},
      {100.0, 0.0, 3.0 * at * 100.0 / 0.5, 0.0},  // no accumulation when word 86 is 0
      {1.0e-13, 1.0, 0.0, 1.0},                   // no temperature change
  };
  // With at = 9.984e-6 the first case expects a rate of 3 * at * 100 / 0.5 = 5.990e-3. Word 86
  // grows by the volume change 3 * at * 100 * 2, the same number because 1 / dt and the element
  // volume are both 2.
  for (const ThermalCase& c : cases) {
    RSCE = {};
    RSCE.NUMOBJ() = 1;
    RSCE.NUMEL() = 1;
    SSTU = {};
    SSTU.DTSTEP(1) = 0.5;
    PTYE = {};
    std::vector<std::int32_t> OBJTBL(kObjRowLength, 0);
    objWord(view(OBJTBL, 1), 1, kObjType) = kPlastic;
    objWord(view(OBJTBL, 1), 1, kObjFirstElem) = 1;
    objWord(view(OBJTBL, 1), 1, kObjLastElem) = 1;
    std::vector<double> OBJREC(90, 0.0);
    OBJREC[84] = 10.0;
    OBJREC[85] = c.word86;
    std::vector<double> MATREC(160, 0.0);
    MATREC[32] = 200000.0;
    MATREC[34] = 0.3;
    MATREC[36] = 1e-5;
    MATREC[88] = 20.0;
    // NODTMP holds the temperature at the end of the step and NODDTM its change, so the starting
    // temperature is their difference, 100 in each case.
    std::vector<double> NODTMP(4, 100.0 + c.dT), NODDTM(4, c.dT), NODST2(4, 0.0);
    // THVELM starts at -1 so that an expected rate of 0 proves the routine wrote the entry.
    std::vector<double> RELDEN{1.0}, ELMVOL{2.0}, THVELM{-1.0};
    std::vector<std::int32_t> ELMCON{1, 2, 3, 4}, ELMMAT{1}, TABDIR{1, 0, 1, 0};
    std::vector<double> TABDAT{0.0};
    ThermalVolumeRateArgs a;
    a.OBJTBL = view(OBJTBL, kObjRowLength), a.TABDIR = view(TABDIR, 1), a.ELMCON = view(ELMCON, 4);
    a.MATREC = view(MATREC, 160), a.TABDAT = view(TABDAT, 1), a.OBJREC = view(OBJREC, 90);
    a.NODTMP = view(NODTMP, 1), a.NODDTM = view(NODDTM, 1), a.NODST2 = view(NODST2, 1);
    a.RELDEN = view(RELDEN, 1), a.ELMMAT = view(ELMMAT, 1), a.ELMVOL = view(ELMVOL, 1);
    a.THVELM = view(THVELM, 1);
    THVRAT(a);
    EXPECT_NEAR(THVELM[0], c.thvelm, 1e-15) << c.dT;
    EXPECT_NEAR(OBJREC[85], c.word86After, 1e-15) << c.dT;
  }
}

}  // namespace
}  // namespace kal
