// The zone tests of the mushy zone (ZCHGL, ZCHGB with the pure-material widening), the
// per-object solid/liquid set-up SOLLIQ with its listing and the switch to the enthalpy
// method, and the element scans LTNSRC (nodes leaving their zone) and LTNENT (elements
// moving back against the transformation direction) on one element of a two-phase
// mixture.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fem2d/common/blocks.h"
#include "fem2d/common/control_blocks.h"
#include "fem2d/common/solidification_blocks.h"
#include "fem2d/phases/zone_codes.h"
#include "fem2d/thermal/mushy_zone.h"
#include "fem2d/thermal/solidification.h"
#include "lib2d/units.h"
#include "tests/support/stop_capture.h"

namespace kal {
namespace {

template <class T>
View<T> vec(std::vector<T>& v, std::int64_t ld = 1) {
  return View<T>(v.data(), ld, static_cast<std::int64_t>(v.size()));
}

// Material 1 mixes the phases 2 (liquid) and 3 (solid), table 1; the pair 2 -> 3 is the
// solid/liquid model with the temperatures of table 2 (values 3 and 4) and the constant
// latent heat L; its increment is that of phase 3. One unit-square element.
struct OneElement {
  std::vector<double> mat = std::vector<double>(300, 0.0), trn = std::vector<double>(9 * 40, 0.0);
  std::vector<double> tab = {2.0, 3.0, 0.0, 0.0, 1400.0, 1450.0};
  std::vector<double> T = std::vector<double>(4, 1460.0), dT = std::vector<double>(4, 0.0);
  std::vector<double> dfrac = {0.0, 0.0, 1.0};
  std::vector<std::int32_t> con = {1, 2, 3, 4}, obj = std::vector<std::int32_t>(20, 0), emat = {1},
                            dir = {1, 0, 3, 0, 7, 0}, flags = std::vector<std::int32_t>(4, 7);
  std::string listing;
  SolidScanArgs a;
  OneElement(double L, double Ts = 1400.0, double Tl = 1450.0) {
    setListingSink(&listing);
    RSCE = {};
    RSCE.NMSZLS() = 3;
    MODEPR = {};
    MODEPR.LHMODE = 3;
    MODEPR.SPHOPT = 2;
    SOLID = {};
    tab[4] = Ts, tab[5] = Tl;
    mat[93] = 2, mat[94] = 1;
    double* pair = &trn[static_cast<std::size_t>(40 * ((3 - 1) * 3 + 2 - 1))];
    pair[0] = 1, pair[2] = 0, pair[3] = L, pair[6] = 14, pair[7] = 2, pair[30] = 3;
    obj[6] = 1, obj[7] = 1, obj[12] = 1;
    a.T = vec(T), a.DT = vec(dT), a.DFRAC = vec(dfrac, 3), a.MATREC = vec(mat, 100);
    a.ELMCON = vec(con), a.OBJTBL = vec(obj), a.ELMMAT = vec(emat), a.TRNREC = vec(trn, 40);
    a.TABDAT = vec(tab), a.TABDIR = vec(dir), a.NUMOBJ = 1;
  }
  ~OneElement() { setListingSink(nullptr); }
  void set(double t, double d) {
    for (double& v : T) v = t;
    for (double& v : dT) v = d;
  }
};

TEST(ZoneCodes, TablesOfBothDirections) {
  EXPECT_EQ(TZNTRN(1460, -30, 0, 0, 1400, 1450, 2), -4);  // liquid -> mushy
  EXPECT_EQ(TZNTRN(1460, -30, 0, 0, 1450, 1400, 1), 1);
  EXPECT_EQ(TZNTRN(1430, -40, 0, 0, 1400, 1450, 1), 4);  // mushy -> solid
  EXPECT_EQ(TZNTRN(1390, 70, 0, 0, 1400, 1450, 2), 2);   // solid -> liquid
  EXPECT_EQ(TZNTRN(1400, 10, 0, 0, 1400, 1450, 1), 3);   // the solidus counts as mushy
  EXPECT_EQ(TZNTRN(1460, 100, 0, 0, 1400, 1450, 1), 0);
  EXPECT_EQ(TZNTRN(1460, -10, 1000, 3, 1400, 1450, 1), 2);  // mode 3: minus the reference
  EXPECT_EQ(TZNTR2(1430, 30, 0, 0, 1400, 1450, -0.5, 1), -1);
  EXPECT_EQ(TZNTR2(1430, 20.2, 0, 0, 1400, 1450, -0.5, 1), 3);
}

// The zone tests: a crossing against the given limits; the widened solidus and liquidus
// of a pure material (AMZRNG 0 -> width 4.0, and AMZRNG becomes 4.0).
TEST(ZoneChange, LimitsAndPureMaterialWidening) {
  SOLID = {};
  EXPECT_EQ(ZCHGL(1460, -30, 0, 0, 1400, 1450, 1), 1);
  EXPECT_EQ(ZCHGL(1460, -5, 0, 0, 1400, 1450, 1), 0);
  EXPECT_EQ(ZCHGL(1430, 10, 0, 0, 1400, 1450, 2), 0);  // stays mushy
  SOLID.TLIQ = SOLID.TSOL = 1000.0;
  SOLID.AMZRNG = 0.0;
  EXPECT_EQ(ZCHGB(1002.5, -1.0, 0, 0), 1);  // 1001.5 lies in 998 .. 1002
  EXPECT_EQ(SOLID.AMZRNG, 4.0);
  EXPECT_EQ(ZCHGB(1002.5, -0.4, 0, 0), 0);
  EXPECT_EQ(ZCHGB(997.0, 10.0, 0, 0), 1);
  SOLID.AMZRNG = 10.0;
  EXPECT_EQ(ZCHGB(1004.0, -1.0, 0, 0), 0);  // stays inside 995 .. 1005
  double hi = 0, lo = 0;
  mushyLimits(hi, lo);
  EXPECT_EQ(hi, 1005.0);
  EXPECT_EQ(lo, 995.0);
}

// LTNSRC with the default options (adjusted limits, node test): 1460 - 30 enters the mushy
// zone and flags the node; 1460 - 5 stays liquid. Element test only (SPHOPT 1): all four
// corners are flagged. Objects outside phase transformation and plain materials add
// nothing.
TEST(Ltnsrc, FlagsNodesThatLeaveTheirZone) {
  {
    OneElement m(2.7e5);
    m.set(1460, -30);
    EXPECT_EQ(LTNSRC(m.a, vec(m.flags), 1.0), 1);
    EXPECT_EQ(m.flags, (std::vector<std::int32_t>{1, 1, 1, 1}));
    m.set(1460, -5);
    EXPECT_EQ(LTNSRC(m.a, vec(m.flags), 1.0), 0);
    EXPECT_EQ(m.flags, (std::vector<std::int32_t>{0, 0, 0, 0}));
    m.set(1460, -60);
    EXPECT_EQ(LTNSRC(m.a, vec(m.flags), 0.5), 1);  // the factor scales the increment
    m.set(1460, -10);
    m.dT[1] = -40;  // one node only
    EXPECT_EQ(LTNSRC(m.a, vec(m.flags), 1.0), 1);
    EXPECT_EQ(m.flags, (std::vector<std::int32_t>{0, 1, 0, 0}));
    MODEPR.SPHOPT = 1;
    m.set(1460, -30);
    m.dT[0] = 0;
    EXPECT_EQ(LTNSRC(m.a, vec(m.flags), 1.0), 1);
    EXPECT_EQ(m.flags, (std::vector<std::int32_t>{1, 1, 1, 1}));
  }
  OneElement m(2.7e5);
  m.set(1460, -30);
  m.obj[12] = 0;
  EXPECT_EQ(LTNSRC(m.a, vec(m.flags), 1.0), 0);
  m.obj[12] = 1, m.mat[93] = 0;
  EXPECT_EQ(LTNSRC(m.a, vec(m.flags), 1.0), 0);
  m.mat[93] = 2;
  // Pure material: a node moving from 1001 to 999.5 stays inside the widened zone 998 ..
  // 1002 but passes the melting point: it is flagged, or its latent heat would be lost.
  OneElement p(2.7e5, 1000.0, 1000.0);
  p.set(1001.0, -1.5);
  EXPECT_EQ(LTNSRC(p.a, vec(p.flags), 1.0), 1);
  EXPECT_EQ(p.flags, (std::vector<std::int32_t>{1, 1, 1, 1}));
  OneElement z(0.0);  // no latent heat: the pair does not count
  z.set(1460, -30);
  EXPECT_EQ(LTNSRC(z.a, vec(z.flags), 1.0), 0);
}

// LTNENT (source-based, positive latent heat, a positive increment of the phase): trial
// temperatures 1430 rising by 30 leave the mushy zone back to the liquid side; falling by
// 40 into the solid side is the forward direction.
TEST(Ltnent, FindsMovesBackAgainstTheDirection) {
  OneElement m(2.7e5);
  MODEPR.LHMODE = 1;
  m.set(1430, 30);
  EXPECT_EQ(LTNENT(m.a), 1);
  EXPECT_EQ(SOLID.AMZADJ, 0.0);  // the temporary adjustment is taken back
  m.set(1430, -40);
  EXPECT_EQ(LTNENT(m.a), 0);
  m.set(1430, 30);
  m.dfrac[2] = 0.0;  // no increment of its phase: the pair does not count
  EXPECT_EQ(LTNENT(m.a), 0);
}

// SOLLIQ gives the object its liquidus, solidus and direction with a listing block; a pure
// material in a source-based run switches to the enthalpy method once, with the warning.
TEST(Solliq, ObjectSetUpAndSwitchToEnthalpy) {
  {
    OneElement m(-2.7e5, 1450.0, 1400.0);
    MODEPR.LHMODE = 1;
    SOLID.option(9) = 0;
    SOLLIQ(m.a);
    EXPECT_EQ(SOLID.TLIQ, 1450.0);
    EXPECT_EQ(SOLID.TSOL, 1400.0);
    EXPECT_EQ(SOLID.OBJTLQ[0], 1450.0);
    EXPECT_EQ(SOLID.OBJDIR[0], 2);
    EXPECT_EQ(SOLID.SLDDIR, 2);
    EXPECT_EQ(m.listing,
              "\n"
              "  Solid/Liquid phase transformation [Object            1 ]:\n"
              "     1. Solidus/Liquidus Temperature -    1400.0000000 /    1450.0000000\n"
              "     2. Specific Latent Heat [L*DENSITY] -   270000.0000000\n"
              "     3. Latent Heat Method [0-Enthalpy, 1-Source Based] -              1\n");
  }
  OneElement m(2.7e5, 1420.0, 1420.0);
  MODEPR.LHMODE = 1;
  SOLLIQ(m.a);
  EXPECT_EQ(MODEPR.LHMODE, 3);
  EXPECT_NE(m.listing.find("   4. Pure Material\n       4.1. AMZ temperature range -        "
                           "4.0000000\n"),
            std::string::npos)
      << m.listing;
  EXPECT_NE(m.listing.find("\n Warning: Multiple relationships (or Pure Material)\n"
                           "  -Latent Heat Method has been changed to Enthalpy\n\n"),
            std::string::npos)
      << m.listing;
  m.listing.clear();
  SOLLIQ(m.a);
  EXPECT_EQ(m.listing.find("Warning"), std::string::npos);
}

// The solid/liquid model reads its interval from values 3 and 4 of its data list (maximum
// fraction and exponent come first); a list of three values is a model error.
TEST(Solliq, TheIntervalIsValuesThreeAndFourOfTheDataList) {
  {
    OneElement m(-2.7e5, 1450.0, 1400.0);
    m.tab[2] = 0.5, m.tab[3] = 2.0;  // maximum fraction and exponent: not temperatures
    SOLLIQ(m.a);
    EXPECT_EQ(SOLID.TLIQ, 1450.0);
    EXPECT_EQ(SOLID.TSOL, 1400.0);
  }
  OneElement m(-2.7e5, 1450.0, 1400.0);
  m.dir = {1, 0, 3, 0, 6, 0};
  m.a.TABDIR = View<std::int32_t>(m.dir.data(), 1, 6);
  test::StopCapture stop(1);
  EXPECT_THROW(SOLLIQ(m.a), ProcessEnd);
  EXPECT_NE(stop.listing.find("table           2 holds fewer than four values"), std::string::npos)
      << stop.listing;
  EXPECT_EQ(STOPC.ISTCOD, kStopInvalidValue);
}

}  // namespace
}  // namespace kal
