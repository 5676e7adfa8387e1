/*
 * Checks the element state update and its helper routines on small meshes of unit squares, against
 * stresses, strains and densities worked out by hand. A typical test builds a Grid, declares
 * element ranges as objects, writes rates, point values or displacements into its arrays, runs the
 * update and reads the results back from the same arrays. The Grid constructor also resets the
 * global blocks the update reads, so geometry, switches and flags must be set after construction,
 * and an earlier Grid must have been updated before the next is built. The remaining tests call
 * the effective stress, porous coefficient, stress storing, nodal averaging and switch file
 * routines directly.
 */
#include "fem2d/element/state_update.h"
#include "fem2d/common/driver_blocks.h"
#include "fem2d/common/object_table.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fem2d/common/blocks.h"
#include "fem2d/common/control_blocks.h"
#include "fem2d/driver/switch_files.h"
#include "fem2d/element/object_table.h"
#include "fem2d/element/state_blocks.h"
#include "fem2d/material/blocks.h"
#include "lib2d/units.h"
#include "tests/support/scratch.h"

namespace kal {
namespace {

// The view points into the vector, so the vector must outlive it and must not be resized while it
// is in use. The argument ld is the row length; the total size is taken from the vector.
template <class T>
View<T> view(std::vector<T>& v, std::int64_t ld) {
  return View<T>(v.data(), ld, static_cast<std::int64_t>(v.size()));
}

constexpr int kMatLen = 160;
constexpr int kObjRecLen = 90;
// With four components the two blocks take words 1 to 4 and 5 to 8 and the single value is word 9;
// the tests do not look at the words after that.
constexpr int kResLen = 13;  // blocks of words 54 and 57, value 58 (row length of ELMRES)

// A grid of nx x ny unit squares (nodes row by row, elements counter-clockwise), one
// material, with the arrays of the element state and the shared words reset.
struct Grid {
  // nc is the number of stress and rate components, so it fixes the row length of the stress and
  // rate arrays.
  int nx, ny, nnode, nel, nc = 4;
  std::vector<double> RZ, NODBCV, URZ, ELMSTS, ELMSRC, ELMRES, EFSTRS, EPSRAT, EFEPS, RELDEN;
  std::vector<double> NODTMP, NODDTM, NODST2, MATREC, TABDAT, OBJREC, EPIPST, IPRATE, IPEFEP;
  std::vector<double> NODEPS, NODSTS, PRTRAD, ELMAVS, IPSTRS, HYIPST, RESINC;
  std::vector<std::int32_t> OBJTBL, TABDIR, ELMCON, ELMMAT, NODECT, VCFLAG;

  // Resets global state as well as this object's arrays. A setting made before construction, such
  // as GETP.IGEOTP or STSWCH.ISINTR, is lost.
  Grid(int nx_, int ny_, int nobj, int strsto, int epssto) : nx(nx_), ny(ny_) {
    nnode = (nx + 1) * (ny + 1);
    nel = nx * ny;
    RSCE = {};
    RSCE.NUMNP() = nnode;
    RSCE.NUMEL() = nel;
    RSCE.NUMOBJ() = nobj;
    ADS2 = {};
    ADS2.FEATUR(2) = 1;  // word 54
    ADS2.FEATUR(5) = 1;  // word 57
    ADS2.FEATUR(6) = 1;  // word 58
    // The two storage modes: word 9 for effective strains, word 10 for stresses. They must be in
    // place before state() runs, because the row length of ELMSTS depends on the stress mode.
    ADS2.FEATUR(9) = epssto;
    ADS2.FEATUR(10) = strsto;
    SSTU = {};
    SSTU.DTSTEP(1) = 0.1;
    GETP = {};
    GETP.IGEOTP = 2;
    SMTP = {};
    SMTP.IRUNTP = 1;
    RUNLIM = {};
    VOLCOR = {};
    TIMTAB.NPTS = 0;
    STSWCH = {};
    ORTDAT.IORTHO = 0;
    // Per-object flags are sized here from nobj, so a test that sets OBJFLG.hyp must do it after
    // building the grid.
    OBJFLG.reset(nobj);
    MATCUR = {};
    PTYE = {};
    ANISO = {};
    PORW = {};

    // x runs fastest, so the node in column i and row j, both from 0, has number j (nx + 1) + i +
    // 1.
    for (int j = 0; j <= ny; ++j)
      for (int i = 0; i <= nx; ++i) {
        RZ.push_back(i);
        RZ.push_back(j);
      }
    NODBCV.assign(2 * nnode, 0.0);
    URZ.assign(2 * nnode, 0.0);
    NODECT.assign(nnode, 0);
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i) {
        const int n1 = j * (nx + 1) + i + 1;
        // Corners go counter-clockwise from the lower left. On a 2 x 2 grid element 1 gets nodes
        // 1, 2, 5, 4.
        for (int n : {n1, n1 + 1, n1 + nx + 2, n1 + nx + 1}) {
          ELMCON.push_back(n);
          // Counts the elements meeting at a node, the divisor of a nodal average: on a 2 x 2 grid
          // 4 at the centre node and 1 at a corner of the mesh.
          ++NODECT[n - 1];
        }
      }
    // Sized for the largest layout, four points of nc components per element. In the modes with
    // one row per element only the first nc * nel words are used.
    ELMSTS.assign(4 * nc * nel, 0.0);
    ELMSRC.assign(nc * nel, 0.0);
    ELMRES.assign(kResLen * nel, 0.0);
    EFSTRS.assign(nel, 0.0);
    EPSRAT.assign(nel, 0.0);
    // Also sized for point storage: mode 3 uses four strains per element, while the other modes
    // use the first nel entries.
    EFEPS.assign(4 * nel, 0.0);
    RELDEN.assign(nel, 1.0);
    NODTMP.assign(nnode, 20.0);
    NODDTM.assign(nnode, 0.0);
    NODST2.assign(nnode, 0.0);
    MATREC.assign(kMatLen, 0.0);
    TABDAT.assign(16, 0.0);
    TABDIR = {1, 0, 16, 0};
    OBJREC.assign(kObjRecLen * nobj, 0.0);
    OBJTBL.assign(kObjRowLength * nobj, 0);
    ELMMAT.assign(nel, 1);
    EPIPST.assign(4 * nc * nel, 0.0);
    IPRATE.assign(4 * nel, 0.0);
    IPEFEP.assign(4 * nel, 0.0);
    NODEPS.assign(nnode, 0.0);
    NODSTS.assign(nc * nnode, 0.0);
    PRTRAD.assign(2 * nel, 0.0);
    ELMAVS.assign(nc * nel, 0.0);
    IPSTRS.assign(4 * nc * nel, 0.0);
    HYIPST.assign(4 * nc * nel, 0.0);
    RESINC.assign(kResLen * nel, 0.0);
    VCFLAG.assign(nel, 0);
  }

  // Element numbers are 1-based and the range includes both ends. The node range is the whole mesh
  // for every object, so objects in a multi-object grid share all nodes and differ by their
  // elements alone.
  void object(int obj, int type, int firstElem, int lastElem, int active = 1, int porous = 0) {
    objWord(view(OBJTBL, 1), obj, kObjState) = active;
    objWord(view(OBJTBL, 1), obj, kObjType) = type;
    objWord(view(OBJTBL, 1), obj, kObjPorous) = porous;
    objWord(view(OBJTBL, 1), obj, kObjFirstNode) = 1;
    objWord(view(OBJTBL, 1), obj, kObjLastNode) = nnode;
    objWord(view(OBJTBL, 1), obj, kObjFirstElem) = firstElem;
    objWord(view(OBJTBL, 1), obj, kObjLastElem) = lastElem;
  }
  // This accessor and those below take 1-based numbers and turn them into a flat index: objrec(3,
  // 2) is OBJREC[90 + 2], word 3 of object 2.
  double& objrec(int w, int obj) { return OBJREC[(obj - 1) * kObjRecLen + w - 1]; }
  double& mat(int w) { return MATREC[w - 1]; }
  double& rate(int i, int e) { return ELMSRC[(e - 1) * nc + i - 1]; }
  double& ipRate(int p, int e) { return IPRATE[(e - 1) * 4 + p - 1]; }
  // Points are stored in order within their element, so component 2 at point 3 of element 2 is
  // IPSTRS[(4 + 2) * 4 + 1] = IPSTRS[25].
  double& ipStress(int i, int p, int e) { return IPSTRS[((e - 1) * 4 + p - 1) * nc + i - 1]; }
  // Element row (row length n_c) and point row of ELMSTS.
  double elem(int i, int e) const { return ELMSTS[(e - 1) * nc + i - 1]; }
  // Meaningful in stress mode 3 alone, where an element owns 16 consecutive words. In that mode
  // elem(i, e) would read point e of element 1 instead of element e.
  double point(int i, int p, int e) const { return ELMSTS[((e - 1) * 4 + p - 1) * nc + i - 1]; }
  double avs(int i, int e) const { return ELMAVS[(e - 1) * nc + i - 1]; }
  double res(int w, int e) const { return ELMRES[(e - 1) * kResLen + w - 1]; }

  // The views refer to the Grid's own vectors, so the update writes straight into them and no
  // copying back is needed.
  ElementState state() {
    ElementState st;
    st.MATREC = view(MATREC, kMatLen);
    st.TABDAT = view(TABDAT, 1);
    st.OBJREC = view(OBJREC, kObjRecLen);
    st.RZ = view(RZ, 2);
    st.NODBCV = view(NODBCV, 2);
    st.URZ = view(URZ, 2);
    // One row is one element in either layout: 16 words with point storage, 4 otherwise. The mode
    // is read when the view is made, so changing it later would leave a wrong row length.
    st.ELMSTS = view(ELMSTS, STRSTO() == 3 ? 4 * nc : nc);
    st.ELMSRC = view(ELMSRC, nc);
    st.ELMRES = view(ELMRES, kResLen);
    st.EFSTRS = view(EFSTRS, 1);
    st.EPSRAT = view(EPSRAT, 1);
    st.EFEPS = view(EFEPS, 1);
    st.RELDEN = view(RELDEN, 1);
    st.NODTMP = view(NODTMP, 1);
    st.NODDTM = view(NODDTM, 1);
    st.NODST2 = view(NODST2, 1);
    st.OBJTBL = view(OBJTBL, kObjRowLength);
    st.TABDIR = view(TABDIR, 1);
    st.ELMCON = view(ELMCON, 4);
    st.ELMMAT = view(ELMMAT, 1);
    st.EPIPST = view(EPIPST, nc);
    st.IPRATE = view(IPRATE, 4);
    st.IPEFEP = view(IPEFEP, 4);
    st.NODEPS = view(NODEPS, 1);
    st.NODSTS = view(NODSTS, nc);
    st.NODECT = view(NODECT, 1);
    st.VCFLAG = view(VCFLAG, 1);
    st.PRTRAD = view(PRTRAD, 2);
    st.ELMAVS = view(ELMAVS, nc);
    st.IPSTRS = view(IPSTRS, nc);
    st.HYIPST = view(HYIPST, nc);
    st.NC = nc;
    st.RESINC = view(RESINC, kResLen);
    return st;
  }
  void update() { updateElementState(state()); }
};

// Hand values below use flow stress 150 at an effective rate of 1, so that 2/3 s/r = 100
// (to the single-precision factor, 3e-6 relative).
constexpr double kTolSp = 1e-4;

// ---------------------------------------------------------------------------------------

TEST(EffectiveStress, MatchesVonMisesForTextbookStates) {
  struct Case {
    std::vector<double> s;
    int w;
    double expected;
  };
  // The expected values follow sqrt(((s1-s2)^2 + (s2-s3)^2 + (s3-s1)^2) / 2 + 3 t^2). For the
  // plane strain row that is sqrt((100^2 + 50^2 + 50^2) / 2) = sqrt(7500). Widths 6 and 16 must
  // give the same result for the same six components.
  const Case cases[] = {
      {{250.0, 0.0, 0.0, 0.0}, 4, 250.0},                           // uniaxial
      {{0.0, 0.0, 0.0, 10.0}, 4, 10.0 * std::sqrt(3.0)},            // pure shear
      {{-70.0, -70.0, -70.0, 0.0}, 4, 0.0},                         // hydrostatic
      {{100.0, 0.0, 50.0, 0.0}, 4, std::sqrt(7500.0)},              // plane strain, nu = 1/2
      {{0.0, 0.0, 0.0, 0.0, 10.0, 0.0}, 6, 10.0 * std::sqrt(3.0)},  // torsional shear
      {{0.0, 0.0, 0.0, 0.0, 10.0, 0.0}, 16, 10.0 * std::sqrt(3.0)},
  };
  for (const Case& c : cases) {
    // Starts at a value no effective stress can have, so an output that is never written fails
    // even in the hydrostatic case, where 0 is expected.
    double e = -1.0;
    EFFSTR(c.s.data(), &e, 1, c.w);
    EXPECT_NEAR(e, c.expected, 1e-9) << "w=" << c.w;
  }
  // Two rows at once, row length 4.
  const double rows[8] = {250.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 10.0};
  double e[2];
  EFFSTR(rows, e, 2, 4);
  EXPECT_NEAR(e[0], 250.0, 1e-9);
  EXPECT_NEAR(e[1], 10.0 * std::sqrt(3.0), 1e-9);
}

// Homogeneous plane-strain flow on a 2 x 2 mesh in every storage mode: stresses from the
// rate field, von Mises effective stress, effective strain in element, point and nodal form.
struct StorageCase {
  int strsto, epssto;
};
class RvpStorage : public ::testing::TestWithParam<StorageCase> {};

TEST_P(RvpStorage, StressEffectiveStressAndStrainMatchHandValues) {
  const StorageCase sc = GetParam();
  Grid g(2, 2, 1, sc.strsto, sc.epssto);
  g.object(1, kPlastic, 1, 4);
  g.objrec(3, 1) = 1e-3;
  // The normal rates set below sum to zero, so even this large penalty must add no mean stress; a
  // wrong volumetric rate would show up strongly.
  g.objrec(4, 1) = 1e5;
  for (int e = 1; e <= 4; ++e) {
    // With 2/3 s/r = 100 these rates give normal stresses -100, 100 and 0. The shear stress uses
    // half that factor: 150 / 3 * 0.3 = 15.
    g.rate(1, e) = -1.0;
    g.rate(2, e) = 1.0;
    g.rate(4, e) = 0.3;
    g.EPSRAT[e - 1] = 1.0;
    g.EFSTRS[e - 1] = 150.0;
    for (int p = 1; p <= 4; ++p) {
      // Point rates differ from the element rate of 1 on purpose, so the strain checks can tell
      // which of the two was integrated. Over the step of 0.1 the point increments are 0.05, 0.1,
      // 0.15 and 0.2.
      g.ipRate(p, e) = 0.5 * p;  // 0.5, 1.0, 1.5, 2.0
      g.ipStress(1, p, e) = -10.0 * p;
      g.ipStress(2, p, e) = 10.0 * p;
      g.ipStress(4, p, e) = p;
    }
  }
  // The starting strain of 0.5 must fill the layout in use: four values per element in mode 3,
  // otherwise one value for each of the four elements.
  if (sc.epssto == 3)
    std::fill(g.EFEPS.begin(), g.EFEPS.end(), 0.5);
  else
    std::fill(g.EFEPS.begin(), g.EFEPS.begin() + 4, 0.5);
  g.update();

  // The mean stress is zero, so the normal part reduces to 1.5 times the sum of squares:
  // sqrt(30000 + 675), about 175.14. The element average is used in all modes, even when the
  // points hold other stresses.
  const double vm = std::sqrt(1.5 * (100.0 * 100.0 * 2.0) + 3.0 * 15.0 * 15.0);
  for (int e = 1; e <= 4; ++e) {
    // Element averages and effective stress in every mode.
    EXPECT_NEAR(g.avs(1, e), -100.0, kTolSp);
    EXPECT_NEAR(g.avs(2, e), 100.0, kTolSp);
    EXPECT_NEAR(g.avs(3, e), 0.0, kTolSp);
    EXPECT_NEAR(g.avs(4, e), 15.0, 1e-9);
    EXPECT_NEAR(g.EFSTRS[e - 1], vm, 1e-3);
    if (sc.strsto == 3) {
      for (int p = 1; p <= 4; ++p) {
        EXPECT_NEAR(g.point(1, p, e), -10.0 * p, 1e-9);  // isochoric: no mean stress
        EXPECT_NEAR(g.point(2, p, e), 10.0 * p, 1e-9);
        EXPECT_NEAR(g.point(4, p, e), p, 1e-9);
      }
    } else {
      EXPECT_NEAR(g.elem(1, e), -100.0, kTolSp);
      EXPECT_NEAR(g.elem(4, e), 15.0, 1e-9);
    }
    // Effective strain.
    if (sc.epssto == 3) {
      for (int p = 1; p <= 4; ++p)
        EXPECT_NEAR(g.EFEPS[4 * (e - 1) + p - 1], 0.5 + 0.1 * 0.5 * p, 1e-12) << e << p;
    } else {
      // Here the element rate counts: 0.5 + 0.1 * 1 = 0.6. The increments in IPEFEP come from the
      // point rates whatever the storage mode.
      EXPECT_NEAR(g.EFEPS[e - 1], 0.5 + 0.1, 1e-12);
    }
    for (int p = 1; p <= 4; ++p) EXPECT_NEAR(g.IPEFEP[4 * (e - 1) + p - 1], 0.05 * p, 1e-12);
  }
  // Corners run around the element while points run row by row, so corner 3 pairs with point 4 and
  // corner 4 with point 3. The centre value is 0.1 * 5 / 4 = 0.125.
  if (sc.epssto == 2) {
    // The centre node (5) is corner 3 of element 1, 4 of element 2, 2 of element 3 and
    // 1 of element 4: points 4, 2, 3 and 1, a quarter of each increment.
    EXPECT_NEAR(g.NODEPS[4], 0.1 * (2.0 + 1.0 + 1.5 + 0.5) / 4.0, 1e-12);
    // Corner node 1 belongs to element 1 alone (its point 1).
    EXPECT_NEAR(g.NODEPS[0], 0.1 * 0.5, 1e-12);
  } else {
    for (double v : g.NODEPS) EXPECT_EQ(v, 0.0);
  }
}

// The mixed pairs show that stress and strain storage are chosen independently. Mode 0 is checked
// with the same expectations as one value per element.
INSTANTIATE_TEST_SUITE_P(EveryMode, RvpStorage,
                         ::testing::Values(StorageCase{1, 1}, StorageCase{2, 2}, StorageCase{3, 3},
                                           StorageCase{1, 3}, StorageCase{3, 1}, StorageCase{0, 0}),
                         [](const auto& info) {
                           // "Stress1Strain3": the storage modes of stresses and strains.
                           return "Stress" + std::to_string(info.param.strsto) + "Strain" +
                                  std::to_string(info.param.epssto);
                         });

TEST(RvpUpdate, VolumetricPenaltyAndVolumeCorrectionGiveTheMeanStress) {
  for (int strsto : {1, 3}) {
    Grid g(2, 1, 1, strsto, 1);
    g.object(1, kPlastic, 1, 2);
    // The penalty multiplies the volumetric rate 0.1 + 0.2 + 0.3 = 0.6, which gives a mean stress
    // of 60 for element 1.
    g.objrec(4, 1) = 100.0;  // penalty
    for (int e = 1; e <= 2; ++e) {
      g.rate(1, e) = 0.1;
      g.rate(2, e) = 0.2;
      g.rate(3, e) = 0.3;
      g.EPSRAT[e - 1] = 1.0;
      g.EFSTRS[e - 1] = 150.0;
      for (int p = 1; p <= 4; ++p) g.ipStress(1, p, e) = 1.0;
    }
    // Element 2 takes the volume correction -VCORR/VCDT = -0.3 off its volumetric rate.
    g.VCFLAG[1] = 1;
    VOLCOR.VCDT = 0.1;
    VOLCOR.VCORR = {0.03};
    g.update();
    // m = 0.2: s = 60 + 100 (r - 0.2); with the correction m = 0.3: s = 90 + 100 (r - 0.3).
    EXPECT_NEAR(g.avs(1, 1), 50.0, kTolSp);
    EXPECT_NEAR(g.avs(2, 1), 60.0, kTolSp);
    EXPECT_NEAR(g.avs(3, 1), 70.0, kTolSp);
    EXPECT_NEAR(g.avs(1, 2), 70.0, kTolSp);
    EXPECT_NEAR(g.avs(3, 2), 90.0, kTolSp);
    if (strsto == 3) {
      // With point storage the mean stress is added to the stored point deviator, which is 1 in
      // the first component and 0 in the third.
      EXPECT_NEAR(g.point(1, 2, 1), 1.0 + 60.0, 1e-9);  // point deviator + 3 kappa m
      EXPECT_NEAR(g.point(3, 4, 2), 90.0, 1e-9);
    }
  }
}

TEST(RvpUpdate, PlaneStressUniaxialTensionCarriesTheFlowStress) {
  Grid g(1, 1, 1, 1, 1);
  GETP.IGEOTP = 4;
  g.object(1, kPlastic, 1, 1);
  // The flow rule alone gives 100, -50 and -50. Plane stress needs a zero third stress, so 50 is
  // added to all three: 150, 0 and 0, which is the flow stress in pure tension.
  g.rate(1, 1) = 1.0;
  g.rate(2, 1) = -0.5;
  g.rate(3, 1) = -0.5;
  g.rate(4, 1) = 0.0;
  g.EPSRAT[0] = 1.0;
  g.EFSTRS[0] = 150.0;
  g.update();
  EXPECT_NEAR(g.elem(1, 1), 150.0, 1e-3);
  EXPECT_NEAR(g.elem(2, 1), 0.0, 1e-9);
  EXPECT_EQ(g.elem(3, 1), 0.0);
  EXPECT_NEAR(g.EFSTRS[0], 150.0, 1e-3);
}

TEST(RvpUpdate, IsotropicHillCoefficientsReproduceIsotropicStresses) {
  Grid iso(1, 1, 1, 1, 1);
  iso.object(1, kPlastic, 1, 1);
  iso.objrec(4, 1) = 10.0;
  const double r[4] = {0.1, 0.2, 0.3, 0.3};
  for (int i = 1; i <= 4; ++i) iso.rate(i, 1) = r[i - 1];
  iso.EPSRAT[0] = 1.0;
  iso.EFSTRS[0] = 150.0;
  iso.update();
  // Kept as the reference before the second grid resets the shared blocks. The mean stress is 10 *
  // 0.6 = 6, so the normal stresses are about -4, 6 and 16 and the shear is 15.
  const std::vector<double> expected(iso.ELMAVS.begin(), iso.ELMAVS.begin() + 4);

  Grid g(1, 1, 1, 1, 1);
  g.object(1, kPlastic, 1, 1);
  g.objrec(4, 1) = 10.0;
  for (int i = 1; i <= 4; ++i) g.rate(i, 1) = r[i - 1];
  g.EPSRAT[0] = 1.0;
  g.EFSTRS[0] = 150.0;
  // Hill coefficients F = G = H = 0.5, L = M = N = 1.5 (stored doubled: 3).
  g.mat(134) = 1.0;
  g.mat(135) = 1.0;
  g.mat(136) = 6.0;
  g.mat(138) = 1.0;
  g.mat(139) = 1.0;
  const double hill[6] = {0.5, 0.5, 0.5, 1.5, 1.5, 1.5};
  // The coefficients start at index 1 of the table store; the material words set above lead the
  // update to them.
  for (int i = 0; i < 6; ++i) g.TABDAT[1 + i] = hill[i];
  g.update();
  // Proves that the anisotropic branch ran. Without this check the comparison below would also
  // pass if the coefficients were ignored.
  EXPECT_EQ(ANISO.IANISO, 1);
  for (int i = 1; i <= 4; ++i) EXPECT_NEAR(g.avs(i, 1), expected[i - 1], 1e-4) << i;
}

TEST(RvpUpdate, ZeroRateElementsGetZeroStressAndKeepTheirStrain) {
  for (int strsto : {1, 3}) {
    Grid g(2, 1, 1, strsto, 1);
    g.object(1, kPlastic, 1, 2);
    // Element 1 is given old stresses, a nonzero rate component and point stresses of 5, all of
    // which must be ignored because its effective rate is 0.
    g.objrec(3, 1) = 0.01;  // limiting rate
    // Element 1 does not flow; element 2 flows exactly at the limiting rate.
    for (int i = 1; i <= 4; ++i) g.ELMSTS[i - 1] = 7.0;
    g.rate(1, 1) = 0.2;
    g.EFSTRS[0] = 150.0;
    g.EPSRAT[0] = 0.0;
    g.EFEPS[0] = 0.3;
    g.rate(1, 2) = -0.01;
    g.rate(2, 2) = 0.01;
    g.EPSRAT[1] = 0.01;
    g.EFSTRS[1] = 150.0;
    g.EFEPS[1] = 0.3;
    for (int p = 1; p <= 4; ++p) g.ipStress(1, p, 1) = 5.0;
    g.update();
    for (int i = 1; i <= 4; ++i) {
      EXPECT_EQ(g.avs(i, 1), 0.0);
      if (strsto == 3)
        for (int p = 1; p <= 4; ++p) EXPECT_EQ(g.point(i, p, 1), 0.0);
      else
        EXPECT_EQ(g.elem(i, 1), 0.0);
    }
    EXPECT_EQ(g.EFEPS[0], 0.3);
    // A rate equal to the limit still counts as flow, so element 2 grows to 0.301; a strict
    // comparison in the update would leave it at 0.3.
    EXPECT_NEAR(g.EFEPS[1], 0.3 + 0.1 * 0.01, 1e-15);
  }
}

TEST(RvpUpdate, NoMovementStepClearsStressesAndRates) {
  Grid g(1, 1, 1, 3, 1);
  g.object(1, kPlastic, 1, 1);
  // Set after the Grid, which clears it. The rates and point stresses below would otherwise
  // produce a stress; the step must leave stresses, strain rates and effective stress at zero.
  RUNLIM.NOMOVE() = 1;
  g.rate(1, 1) = 1.0;
  g.EPSRAT[0] = 1.0;
  g.EFSTRS[0] = 150.0;
  for (int p = 1; p <= 4; ++p) g.ipStress(1, p, 1) = 3.0;
  g.update();
  for (double v : g.ELMSTS) EXPECT_EQ(v, 0.0);
  EXPECT_EQ(g.rate(1, 1), 0.0);
  EXPECT_EQ(g.EPSRAT[0], 0.0);
  EXPECT_EQ(g.EFSTRS[0], 0.0);
}

// Point strains of an object that does not start at element 1 land in its own rows.
TEST(RvpUpdate, PointStrainsStayInTheElementsOwnRows) {
  Grid g(4, 1, 2, 3, 3);
  // The inactive object owns entries 0 to 7 of EFEPS and the active one entries 8 to 15. Indexing
  // relative to the object's first element would write into the first block and fail below.
  g.object(1, kPlastic, 1, 2, /*active=*/0);
  g.object(2, kPlastic, 3, 4);
  for (int e = 1; e <= 4; ++e) {
    g.rate(1, e) = -1.0;
    g.rate(2, e) = 1.0;
    g.EPSRAT[e - 1] = 1.0;
    g.EFSTRS[e - 1] = 150.0;
    for (int p = 1; p <= 4; ++p) g.ipRate(p, e) = 1.0;
  }
  g.update();
  for (int k = 0; k < 8; ++k) EXPECT_EQ(g.EFEPS[k], 0.0) << k;
  for (int k = 8; k < 16; ++k) EXPECT_NEAR(g.EFEPS[k], 0.1, 1e-15) << k;
  for (int i = 1; i <= 4; ++i)
    for (int p = 1; p <= 4; ++p) EXPECT_EQ(g.point(i, p, 1), 0.0);
  // Zero because the point stresses were left at zero and the flow is isochoric; the element rates
  // alone would have given -100.
  EXPECT_NEAR(g.point(1, 1, 3), 0.0, 1e-12);
}

TEST(RvpUpdate, RigidObjectsAreLeftAloneAndHyperelasticObjectsUseTheirPointStresses) {
  Grid g(2, 1, 2, 1, 1);
  g.object(1, kRigid, 1, 1);
  g.object(2, kPlastic, 2, 2);
  // The flag array counts from 0, so this marks object 2. Its type stays plastic, which means the
  // flag has to take priority over the flow rule.
  OBJFLG.hyp[1] = 1;
  g.ELMSTS[0] = 11.0;
  g.EFSTRS[0] = 12.0;
  g.EPSRAT[0] = 1.0;
  g.rate(1, 1) = 1.0;
  g.EPSRAT[1] = 1.0;
  g.EFSTRS[1] = 150.0;
  g.rate(1, 2) = 1.0;
  for (int p = 1; p <= 4; ++p) g.HYIPST[(4 + p - 1) * 4] = 10.0 * p;  // s1 of element 2
  g.RESINC[kResLen + 0] = 0.5;                                        // block of word 54
  g.RESINC[kResLen + 4] = 0.25;                                       // block of word 57
  g.RESINC[kResLen + 8] = 0.125;                                      // value of word 58
  const std::vector<double> before = g.ELMSTS;
  g.update();
  EXPECT_EQ(g.ELMSTS[0], 11.0);
  EXPECT_EQ(g.EFSTRS[0], 12.0);
  EXPECT_EQ(g.EFEPS[0], 0.0);
  // (10 + 20 + 30 + 40) / 4 = 25, whereas the flow rule would give 100 * (1 - 1/3), about 66.7.
  // The effective strain stays 0 although the element has a rate of 1.
  EXPECT_EQ(g.elem(1, 2), 25.0);  // the mean of the point values, not the flow rule
  EXPECT_NEAR(g.EFSTRS[1], 25.0, 1e-12);
  EXPECT_EQ(g.EFEPS[1], 0.0);
  EXPECT_EQ(g.res(1, 2), 0.5);
  EXPECT_EQ(g.res(5, 2), 0.25);
  EXPECT_EQ(g.res(9, 2), 0.125);
}

// ---------------------------------------------------------------------------------------

TEST(PorousUpdate, DensityStressAndStrainMatchHandValues) {
  for (int strsto : {1, 3}) {
    Grid g(1, 1, 1, strsto, 2);
    g.object(1, kPlastic, 1, 1, 1, /*porous=*/1);
    g.objrec(3, 1) = 1.0;  // a limit above every rate: porous strain grows regardless
    g.RELDEN[0] = 0.8;
    for (int i = 1; i <= 3; ++i) g.rate(i, 1) = -0.1;
    g.rate(4, 1) = 0.02;
    g.EPSRAT[0] = 0.2;
    g.EFSTRS[0] = 50.0;
    for (int p = 1; p <= 4; ++p) g.ipRate(p, 1) = 0.2;
    g.update();
    // With the limiting rate 1 the stress ratio is 50 / max(0.2, 1) = 50.
    const double scale = 0.2;
    if (strsto != 3) {
      for (int i = 1; i <= 3; ++i) EXPECT_NEAR(g.elem(i, 1), -68.33333333333336 * scale, 1e-9);
      EXPECT_NEAR(g.elem(4, 1), 1.8981481481481481 * scale, 1e-12);
    }
    EXPECT_NEAR(g.avs(1, 1), -68.33333333333336 * scale, 1e-9);
    // The density follows the volumetric rate exponentially: 0.8 * exp(0.3 * 0.1), where -0.3 is
    // the sum of the normal rates and 0.1 the step.
    EXPECT_NEAR(g.RELDEN[0], 0.8243636271628136, 1e-14);
    EXPECT_NEAR(g.EFEPS[0], 0.013409861678775906, 1e-14);
    // Every node is a corner of this one element: the point increments themselves.
    EXPECT_NEAR(g.NODEPS[0], 0.013409861678775906, 1e-14);
    // The effective stress of a porous object is not replaced by von Mises.
    EXPECT_EQ(g.EFSTRS[0], 50.0);
  }
}

TEST(PorousUpdate, DensityStopsAtTheLimitAndStaysThere) {
  Grid g(2, 1, 1, 1, 1);
  g.object(1, kPlastic, 1, 2, 1, 1);
  // The second density is the limit itself, 0.9999 in single precision. Element 1 would reach
  // about 1.35 in compression and is cut back to the limit. Element 2 would fall to about 0.74 in
  // dilatation, but once at the limit it must not move.
  g.RELDEN = {0.99989, 0.9998999834060669};
  for (int e = 1; e <= 2; ++e) {
    const double v = e == 1 ? -3.0 : 3.0;  // compression, then dilatation
    for (int i = 1; i <= 3; ++i) g.rate(i, e) = v / 3.0;
    g.EPSRAT[e - 1] = 1.0;
    g.EFSTRS[e - 1] = 1.0;
  }
  g.update();
  EXPECT_EQ(g.RELDEN[0], 0.9998999834060669);
  EXPECT_EQ(g.RELDEN[1], 0.9998999834060669);
}

TEST(PorousCoefficients, DensityCapAndSinteringModel) {
  MATCUR = {};
  MATCUR.CURMAT = 1;
  std::vector<double> mat(kMatLen, 0.0);
  View<double> MATREC = view(mat, kMatLen);
  PORW.RDENS = 0.9999;
  PORCOF(MATREC);
  const double a1 = PORW.PORA1, a4 = PORW.PORA4;
  // A density above the cap must give the same coefficients as 0.9999.
  PORW.RDENS = 1.2;
  PORCOF(MATREC);
  EXPECT_EQ(PORW.PORA1, a1);
  EXPECT_EQ(PORW.PORA4, a4);
  EXPECT_EQ(PORW.SINTST, 0.0);
  PORW.RDENS = 0.8;
  PORCOF(MATREC);
  EXPECT_NEAR(3.0 / PORW.PORA1, 1.0 + 0.2 / 1.44, 1e-14);
  // Word 155 selects the model and the next two words are its parameters. At density 0.8 the
  // expected result is 0.64 * 3 * 4 / 2 = 3.84; with the model word at 0 it was 0.
  mat[154] = 2.0;  // model 2: R^2 3 P1 / P2
  mat[155] = 4.0;
  mat[156] = 2.0;
  PORCOF(MATREC);
  EXPECT_NEAR(PORW.SINTST, 0.64 * 3.0 * 4.0 / 2.0, 1e-14);
}

// ---------------------------------------------------------------------------------------

// One elastic element stretched from the unit square by u = 0.001 X.
struct ElasticCase {
  // Geometry and stress storage mode, followed by the expected normal stresses and the expected
  // third strain.
  int igeo, strsto;
  double s1, s2, s3, eps3;
};
class ElasticStretch : public ::testing::TestWithParam<ElasticCase> {};

TEST_P(ElasticStretch, StressesStrainsAndResultRecordMatchHandValues) {
  const ElasticCase ec = GetParam();
  Grid g(1, 1, 1, ec.strsto, 1);
  GETP.IGEOTP = ec.igeo;
  g.object(1, kElastic, 1, 1);
  g.mat(33) = 200000.0;
  g.mat(35) = 0.3;
  for (int n = 1; n <= 4; ++n) {
    // X must be read before RZ is overwritten: NODBCV gets the displacement and RZ the deformed
    // position, so the undeformed shape is their difference.
    const double X = g.RZ[2 * (n - 1)];
    g.NODBCV[2 * (n - 1)] = 0.001 * X;
    g.RZ[2 * (n - 1)] = X + 0.001 * X;
    if (ec.igeo == 4) {  // free lateral contraction
      const double Y = g.RZ[2 * (n - 1) + 1];
      g.NODBCV[2 * (n - 1) + 1] = -0.0003 * Y;
      g.RZ[2 * (n - 1) + 1] = Y - 0.0003 * Y;
    }
  }
  g.update();
  const double* s = ec.strsto == 3 ? &g.ELMSTS[0] : &g.ELMSTS[0];
  EXPECT_NEAR(g.avs(1, 1), ec.s1, 1e-6);
  EXPECT_NEAR(g.avs(2, 1), ec.s2, 1e-6);
  EXPECT_NEAR(g.avs(3, 1), ec.s3, 1e-6);
  EXPECT_NEAR(g.avs(4, 1), 0.0, 1e-9);
  if (ec.strsto == 3) {
    for (int p = 1; p <= 4; ++p) {
      EXPECT_NEAR(g.point(1, p, 1), ec.s1, 1e-6) << p;
      EXPECT_NEAR(g.point(2, p, 1), ec.s2, 1e-6) << p;
    }
  } else {
    EXPECT_NEAR(s[0], ec.s1, 1e-6);
    EXPECT_NEAR(s[1], ec.s2, 1e-6);
  }
  // Two of the three stresses are equal in these cases, so this is their difference from the
  // first: about 153.85 in plane strain and 200 in plane stress.
  const double vm =
      std::sqrt(0.5 * ((ec.s1 - ec.s2) * (ec.s1 - ec.s2) + (ec.s2 - ec.s3) * (ec.s2 - ec.s3) +
                       (ec.s3 - ec.s1) * (ec.s3 - ec.s1)));
  EXPECT_NEAR(g.EFSTRS[0], vm, 1e-6);
  // Result record: word 54 block (1..4), word 57 block (5..8), word 58 value (9).
  EXPECT_NEAR(g.res(1, 1), 0.001, 1e-12);
  EXPECT_NEAR(g.res(3, 1), ec.eps3, 1e-12);
  EXPECT_NEAR(g.res(5, 1), 0.001, 1e-12);
  EXPECT_NEAR(g.res(7, 1), ec.eps3, 1e-12);
  EXPECT_EQ(g.res(9, 1), 0.0);
}

INSTANTIATE_TEST_SUITE_P(
    Geometries, ElasticStretch,
    ::testing::Values(
        // Plane strain: s1 = E (1-v) / ((1+v)(1-2v)) e, s2 = s3 = E v / ((1+v)(1-2v)) e.
        ElasticCase{2, 1, 269.23076923076923, 115.38461538461539, 115.38461538461539, 0.0},
        ElasticCase{2, 3, 269.23076923076923, 115.38461538461539, 115.38461538461539, 0.0},
        // Plane stress uniaxial: s1 = E e, thickness strain -v e.
        ElasticCase{4, 1, 200.0, 0.0, 0.0, -0.0003}),
    [](const auto& info) {
      // "PlaneStrainStress1": the geometry and the stress storage mode.
      return std::string(info.param.igeo == 2 ? "PlaneStrain" : "PlaneStress") + "Stress" +
             std::to_string(info.param.strsto);
    });

TEST(ElasticUpdate, SinteringSwitchAccumulatesInTheElementsOwnRows) {
  for (int strsto : {1, 3}) {
    Grid g(2, 1, 1, strsto, 1);
    g.object(1, kElastic, 2, 2);  // the object's only element is element 2
    g.mat(33) = 200000.0;
    g.mat(35) = 0.3;
    // These are the corners of element 2, whose left edge lies at x = 1. Measuring X from there
    // holds that edge still and stretches the element by 0.001.
    for (int n : {2, 3, 5, 6}) {
      const double X = g.RZ[2 * (n - 1)] - 1.0;
      g.NODBCV[2 * (n - 1)] = 0.001 * X;
      g.RZ[2 * (n - 1)] += 0.001 * X;
    }
    STSWCH.ISINTR = 1;
    g.update();
    // The same displacements are applied again without resetting anything, so with the switch on
    // the stress must double to about 538.46.
    g.update();
    EXPECT_NEAR(g.avs(1, 2), 2.0 * 269.23076923076923, 1e-6);
    if (strsto == 3) {
      for (int p = 1; p <= 4; ++p) EXPECT_NEAR(g.point(1, p, 2), 2.0 * 269.23076923076923, 1e-6);
    } else {
      EXPECT_NEAR(g.elem(1, 2), 2.0 * 269.23076923076923, 1e-6);
    }
    for (int i = 1; i <= 4; ++i) {
      EXPECT_EQ(g.avs(i, 1), 0.0);
      // In stress mode 3 this reads the first point of element 1, which must be untouched as well.
      EXPECT_EQ(g.elem(i, 1), 0.0);
    }
  }
}

TEST(ElasticUpdate, StoreElementStressUsesTheElementsOwnRows) {
  // Room for three elements in point storage, so a write that spills into the neighbour on either
  // side of element 2 is caught.
  std::vector<double> sts(4 * 4 * 3, 0.0);
  const double s[4] = {1.0, 2.0, 3.0, 4.0};
  ADS2 = {};
  ADS2.FEATUR(10) = 3;
  // The view's row length has to match the mode. Mode 3 copies the four components to all four
  // points, indices 16 to 31; mode 1 below writes one row, indices 4 to 7.
  storeElementStress(view(sts, 16), 2, 4, s);
  for (int k = 0; k < 48; ++k) EXPECT_EQ(sts[k], (k >= 16 && k < 32) ? s[k % 4] : 0.0) << k;
  std::fill(sts.begin(), sts.end(), 0.0);
  ADS2.FEATUR(10) = 1;
  storeElementStress(view(sts, 4), 2, 4, s);
  for (int k = 0; k < 48; ++k) EXPECT_EQ(sts[k], (k >= 4 && k < 8) ? s[k % 4] : 0.0) << k;
}

// ---------------------------------------------------------------------------------------

TEST(ElastoPlasticNodes, NodalStressesAverageTheCornerPoints) {
  Grid g(2, 2, 1, 2, 1);
  g.object(1, kElastoPlastic, 1, 4);
  for (int e = 1; e <= 4; ++e)
    for (int p = 1; p <= 4; ++p) g.EPIPST[((e - 1) * 4 + p - 1) * 4] = 100.0 * e + p;
  g.NODSTS[4 * 4] = 999.0;  // stale value at the centre node is cleared first
  EPNODS(g.state(), 1);
  // Centre node 5: point 4 of element 1, 2 of element 2, 3 of element 3, 1 of element 4.
  EXPECT_NEAR(g.NODSTS[4 * 4], (104.0 + 202.0 + 303.0 + 401.0) / 4.0, 1e-12);
  EXPECT_NEAR(g.NODSTS[0], 101.0, 1e-12);
}

TEST(StateSwitches, SinteringFileSetsTheSwitch) {
  test::ScratchDir scratch;  // a fresh working folder for the switch file
  ASSERT_TRUE(scratch.ok());
  std::string listing;
  setListingSink(&listing);
  STSWCH = {};
  // Starts switched on, so the check after the first read proves that a missing file turns the
  // switch off rather than leaving it alone.
  STSWCH.ISINTR = 1;
  RDSWCH();
  EXPECT_EQ(STSWCH.ISINTR, 0);
  EXPECT_EQ(listing, "");
  std::ofstream("KAL_SINTER.DAT") << "\n";
  RDSWCH();
  EXPECT_EQ(STSWCH.ISINTR, 1);
  EXPECT_EQ(listing, " INFO: KAL_SINTER.DAT exists\n");
  // The sink points to a local string, so it must be detached before the test returns. The switch
  // is global and is cleared as well, so it does not carry over.
  setListingSink(nullptr);
  STSWCH = {};
}

}  // namespace
}  // namespace kal
