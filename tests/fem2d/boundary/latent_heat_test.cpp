// Latent heat of phase transformations on one element of a two-phase mixture: released at
// once as L dF / dt, or spread over the release time of "KAL_LTNH.DAT" by the store
// schedule; solid/liquid pairs in the enthalpy method and single-phase materials add nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "fem2d/boundary/latent_heat.h"
#include "fem2d/common/blocks.h"
#include "fem2d/common/control_blocks.h"
#include "fem2d/common/solidification_blocks.h"
#include "tests/support/scratch.h"

namespace kal {
namespace {

template <class T>
View<T> vec(std::vector<T>& v, std::int64_t ld = 1) {
  return View<T>(v.data(), ld, static_cast<std::int64_t>(v.size()));
}

// Material 1 mixes the phases 2 and 3 (table 1); the pair 2 -> 3 has the constant latent
// heat L and takes the increment of phase 3. One unit-square element, plane geometry.
struct OneElement {
  test::ScratchDir dir;
  std::vector<double> mat = std::vector<double>(300, 0.0), trn = std::vector<double>(9 * 40, 0.0);
  std::vector<double> tab = {2.0, 3.0}, rz = {0, 0, 1, 0, 1, 1, 0, 1}, t = {800, 800, 800, 800};
  std::vector<double> dfrac = {0.0, 0.0, 0.0}, src = std::vector<double>(4, 0.0);
  std::vector<std::int32_t> con = {1, 2, 3, 4}, obj = std::vector<std::int32_t>(20, 0), emat = {1},
                            dir2 = {1, 0, 3, 0};
  LatentHeatArgs a;
  OneElement(double L, int model = 1) {
    RSCE = {};
    RSCE.NMSZLS() = 3;
    SSTU = {};
    SSTU.DTSTEP(1) = 0.5;
    MODEPR = {};
    MODEPR.LHMODE = 1;
    LTNH = {};
    mat[93] = 2, mat[94] = 1;  // material 1: words 94 (phases) and 95 (list table)
    double* pair = &trn[static_cast<std::size_t>(40 * ((3 - 1) * 3 + 2 - 1))];
    pair[0] = 1, pair[2] = 0, pair[3] = L, pair[6] = model, pair[30] = 3;
    obj[6] = 1, obj[7] = 1, obj[12] = 1;
    a.T = vec(t);
    a.DFRAC = vec(dfrac, 3);
    a.MATREC = vec(mat, 100);
    a.ELMCON = vec(con);
    a.OBJTBL = vec(obj);
    a.TRNREC = vec(trn, 40);
    a.ELMMAT = vec(emat);
    a.TABDAT = vec(tab);
    a.TABDIR = vec(dir2);
    a.RZ = vec(rz, 2);
    a.SOURCE = vec(src);
    a.NUMOBJ = 1;
    a.NUMEL = 1;
    a.IGEO = 2;
  }
  // Heat released by one call (rate times dt over the unit area), per node a quarter.
  double call(double dF) {
    dfrac[2] = dF;
    src.assign(4, 0.0);
    a.SOURCE = vec(src);
    LTNHT(a);
    for (double s : src) EXPECT_NEAR(s, src[0], 1e-12);
    return (src[0] + src[1] + src[2] + src[3]) * 0.5;
  }
  ~OneElement() { LTNH = {}; }
};

TEST(Ltnht, ReleasesAtOnceWithoutAReleaseTime) {
  OneElement m(200.0);
  EXPECT_NEAR(m.call(0.1), 20.0, 1e-12);  // L dF
  EXPECT_EQ(LTNH.pending(1), 0.0);
  EXPECT_EQ(m.call(0.0), 0.0);
  EXPECT_EQ(LTNH.TRNDT, 0.5);  // the step's increment when none was set
}

// Release time 4 dt, M = 100 in one call: 25 now and 25 from the store, then 25 and 25.
TEST(Ltnht, StoreScheduleSpreadsTheRelease) {
  OneElement m(100.0);
  test::spit("KAL_LTNH.DAT", "2.0\n");
  EXPECT_NEAR(m.call(1.0), 50.0, 1e-12);
  EXPECT_NEAR(LTNH.pending(1), 50.0, 1e-12);
  EXPECT_NEAR(LTNH.largest(1), 25.0, 1e-12);
  EXPECT_NEAR(m.call(0.0), 25.0, 1e-12);
  EXPECT_NEAR(m.call(0.0), 25.0, 1e-12);
  EXPECT_EQ(LTNH.pending(1), 0.0);
  EXPECT_EQ(LTNH.largest(1), 0.0);
  EXPECT_EQ(m.call(0.0), 0.0);
}

// A release time not above dt releases the pending energy in the next call; a negative
// release time in the file means at once.
TEST(Ltnht, ShortOrInvalidReleaseTime) {
  {
    OneElement m(100.0);
    test::spit("KAL_LTNH.DAT", "0.5\n");
    EXPECT_NEAR(m.call(1.0), 100.0, 1e-12);
    EXPECT_EQ(LTNH.pending(1), 0.0);
  }
  OneElement m(100.0);
  test::spit("KAL_LTNH.DAT", "-3\n");
  EXPECT_NEAR(m.call(1.0), 100.0, 1e-12);
  EXPECT_EQ(LTNH.LTNRTM, 0.0);
}

TEST(Ltnht, SolidLiquidPairsAndSinglePhaseMaterials) {
  {
    OneElement m(100.0, 14);
    MODEPR.LHMODE = 3;  // enthalpy: the latent heat is in the heat capacity
    EXPECT_EQ(m.call(1.0), 0.0);
  }
  {
    OneElement m(100.0, 14);  // source-based: like any pair
    EXPECT_NEAR(m.call(1.0), 100.0, 1e-12);
  }
  OneElement m(100.0);
  m.mat[93] = 0;  // not a mixture
  EXPECT_EQ(m.call(1.0), 0.0);
}

// LTNDST on an axisymmetric element: the nodal values sum to q times the element's volume
// per radian, integral of r dA = 1.5 for the square from r = 1 to 2.
TEST(Ltndst, AxisymmetricVolume) {
  const double XY[8] = {1, 0, 2, 0, 2, 1, 1, 1};
  double F[4];
  LTNDST(3.0, XY, F, 1, 1, 1);
  EXPECT_NEAR(F[0] + F[1] + F[2] + F[3], 4.5, 1e-12);
  EXPECT_GT(F[1], F[0]);  // the outer nodes take more
}

}  // namespace
}  // namespace kal
