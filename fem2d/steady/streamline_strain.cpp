/*
 * Carries effective strain along the velocity field by solving one linear system per plastic
 * object. SSPROF lays out the profile, nodalSource turns element strain rates into nodal ones,
 * assembleElement adds the upwind-weighted matrices, prescribeInflow holds the entry nodes at
 * zero, and the solution replaces the right-hand side in B. writeStrains then takes it back to
 * EFEPS, and strainSettled compares its peak with the norm kept in the run. The order matters: the
 * storage needs the profile length, and the inflow rows must be set after the last element is
 * added.
 */
#include "fem2d/steady/streamline_strain.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "fem2d/common/blocks.h"
#include "fem2d/common/driver_blocks.h"
#include "fem2d/common/object_table.h"
#include "fem2d/steady/steady_elements.h"
#include "fem2d/steady/unsymmetric_profile.h"
#include "fem2d/thermal/blocks.h"
#include "fem2d/thermal/geometry_update.h"
#include "lib2d/format.h"
#include "lib2d/units.h"

namespace kal {

namespace {

constexpr double kGauss = 0.57735026918963;
// Gauss point k lies next to corner k.
constexpr double kPointS[4] = {-kGauss, kGauss, kGauss, -kGauss};
constexpr double kPointT[4] = {-kGauss, -kGauss, kGauss, kGauss};

template <class T>
View<T> vec(std::vector<T>& v) {
  return View<T>(v.data(), 1, static_cast<std::int64_t>(v.size()));
}

// One plastic object: its node and element ranges and the system of its nodal strains.
struct StrainObject {
  std::int32_t obj = 0, firstNode = 0, nn = 0, firstElem = 0, ne = 0;
  std::vector<std::int32_t> JD, EQ, CODE;
  // B is the assembled right-hand side before the solve and the nodal strains after it. AL and AU
  // hold the lower rows and upper columns, both addressed through JD and both of length S.
  std::vector<double> AU, AL, B, Q;
  std::int64_t S = 0;
};

// Local numbers start at 1 while k starts at 0. With firstElem 11, e 3 and k 2 the corner is word
// 4 * 12 + 3 = 51 of ELMCON; if that holds node 105 and firstNode is 101, the result is 5.
std::int32_t localCorner(const StrainArgs& a, const StrainObject& o, std::int32_t e, int k) {
  return a.ELMCON(4 * std::int64_t(o.firstElem + e - 2) + k + 1) - o.firstNode + 1;
}

// The nodal source: the strain rates of the elements around each node, averaged.
void nodalSource(const StrainArgs& a, StrainObject& o) {
  std::vector<std::int32_t> count(static_cast<std::size_t>(o.nn), 0);
  for (std::int32_t e = 1; e <= o.ne; ++e)
    for (int k = 0; k < 4; ++k) {
      const std::size_t n = static_cast<std::size_t>(localCorner(a, o, e, k) - 1);
      o.Q[n] += a.EPSRAT(o.firstElem + e - 1);
      count[n] += 1;
    }
  // A plain mean without area weights: rates 2 and 4 give a node 3. A node that no element touches
  // keeps 0, which avoids a division by 0.
  for (std::size_t n = 0; n < o.Q.size(); ++n)
    if (count[n] > 0) o.Q[n] /= count[n];
}

// The element of local number e into the profiles and the right-hand side.
void assembleElement(const StrainArgs& a, StrainObject& o, std::int32_t e, double SSCOND) {
  std::int32_t local[4], LM[4];
  double XY[8], V[8], Qe[4];
  for (int k = 0; k < 4; ++k) {
    local[k] = localCorner(a, o, e, k);
    const std::int64_t n = o.firstNode + local[k] - 1;
    LM[k] = o.EQ[static_cast<std::size_t>(local[k] - 1)];
    XY[2 * k] = a.RZ(2 * n - 1), XY[2 * k + 1] = a.RZ(2 * n);
    V[2 * k] = a.URZ((n - 1) * a.NDOF + 1), V[2 * k + 1] = a.URZ((n - 1) * a.NDOF + 2);
    Qe[k] = o.Q[static_cast<std::size_t>(local[k] - 1)];
  }
  // EK2 stays zero: SSASMU takes two matrices, and this equation has just the convection one.
  ElementMatrix EK = {}, EK2 = {};
  double RE[4] = {0.0, 0.0, 0.0, 0.0};
  for (int p = 0; p < 4; ++p) {
    double DER[12], det = 0.0, W[4], DN[8], dV = 0.0;
    GEOW.ICUREL = e;
    SHPJAC(kPointS[p], kPointT[p], XY, DER, det);
    double N[4], v[2] = {0.0, 0.0}, q = 0.0;
    for (int b = 0; b < 4; ++b) {
      N[b] = DER[3 * b + 2];
      v[0] += N[b] * V[2 * b], v[1] += N[b] * V[2 * b + 1];
      q += N[b] * Qe[b];
    }
    SSJAC2(XY, V, kPointS[p], kPointT[p], e, o.obj, a.IGEOTP, SSCOND, W, DN, dV);
    for (int i = 0; i < 4; ++i) {
      // Row i is weighted with W and column b carries v . grad N, so EK[i][b] and EK[b][i] differ
      // in general, which is why both AL and AU are kept. The source term takes the same W, so
      // both sides of the equation are weighted alike.
      for (int b = 0; b < 4; ++b) EK[i][b] += W[i] * (v[0] * DN[2 * b] + v[1] * DN[2 * b + 1]) * dV;
      RE[i] += W[i] * q * dV;
    }
  }
  SSASMU(vec(o.AL), vec(o.AU), vec(o.B), EK, EK2, RE, vec(o.JD), LM, 4);
}

// Strain 0 where material enters: a node whose x or y velocity code or whose temperature code
// is exactly 1.
void prescribeInflow(const StrainArgs& a, StrainObject& o) {
  for (std::int32_t i = 1; i <= o.nn; ++i) {
    const std::int64_t n = o.firstNode + i - 1;
    // The extent test lets the thermal code table be shorter than the node list; nodes beyond it
    // are judged by their velocity codes alone.
    const bool held = a.NODCOD((n - 1) * a.NDOF + 1) == 1 || a.NODCOD((n - 1) * a.NDOF + 2) == 1 ||
                      (n <= a.TMPCOD.extent() && a.TMPCOD(n) == 1);
    o.CODE[static_cast<std::size_t>(i - 1)] = held ? 1 : 0;
    if (held) o.B[static_cast<std::size_t>(i - 1)] = 0.0;
  }
  // B is passed both as right-hand side and as table of prescribed values, so the held entries
  // have to be zeroed first.
  SSFIXP(vec(o.AL), vec(o.AU), vec(o.B), vec(o.JD), o.nn, vec(o.B), vec(o.CODE), vec(o.EQ), 2, 0);
}

// The nodal strains (cut at 0) back into the element values; returns the largest.
double writeStrains(const StrainArgs& a, const StrainObject& o) {
  const std::int32_t p = a.strainPoints;
  double largest = 0.0;
  auto nodal = [&](std::int32_t e, int k) {
    return std::max(o.B[static_cast<std::size_t>(localCorner(a, o, e, k) - 1)], 0.0);
  };
  for (std::int32_t e = 1; e <= o.ne; ++e) {
    const std::int64_t g = o.firstElem + e - 1;
    if (p == 1) {
      double s = 0.0;
      // Corners are cut at 0 before the mean is taken: -0.1, 0.2, 0.4 and 0.6 give 0.25 * 1.2 =
      // 0.3, not 0.275.
      for (int k = 0; k < 4; ++k) s += nodal(e, k);
      a.EFEPS(g) = 0.25 * s;
      largest = std::max(largest, a.EFEPS(g));
    } else if (p > 1) {
      for (int k = 0; k < p && k < 4; ++k) {
        // Point k takes the value of the corner it lies next to, without interpolation. Element 3
        // with four points fills words 9 to 12.
        a.EFEPS((g - 1) * p + k + 1) = nodal(e, k);
        largest = std::max(largest, nodal(e, k));
      }
    }
  }
  return largest;
}

// The strain flag of the steady-state test from the largest strain m of the object.
void strainSettled(const StrainArgs& a, double m, SteadyRun& run) {
  const double change = std::fabs(m - run.SSNORM(2)) / m * 100.0;
  // SSETOL is a fraction: 0.01 makes tol 1 percent, so a peak that goes from 0.498 to 0.5, a
  // change of 0.4 percent, sets the flag. The flag is raised here but not cleared.
  const double tol = ALEW.SSETOL * 100.0;
  if (tol > change) run.SSCONV(2) = 1;
  run.SSNORM(2) = m;
  const bool perPoint = a.damagePoints == 4 || a.strainPoints == 4;
  if (a.debug > 0 && !perPoint)
    writeFree(IOUT, {"STEADY_STRAIN ICNV2", run.SSCONV(2), run.SSNORM(2), change, tol});
}

void objectStrains(const StrainArgs& a, std::int32_t k, SteadyRun& run) {
  StrainObject o;
  o.obj = k;
  o.firstNode = objWord(a.OBJTBL, k, kObjFirstNode);
  o.nn = objWord(a.OBJTBL, k, kObjLastNode) - o.firstNode + 1;
  o.firstElem = objWord(a.OBJTBL, k, kObjFirstElem);
  o.ne = objWord(a.OBJTBL, k, kObjLastElem) - o.firstElem + 1;
  if (o.nn < 1 || o.ne < 1) return;
  o.JD.assign(static_cast<std::size_t>(o.nn + 1), 0);
  o.EQ.assign(static_cast<std::size_t>(o.nn + 1), 0);
  o.CODE.assign(static_cast<std::size_t>(o.nn + 1), 0);
  SSPROF(vec(o.JD), vec(o.EQ), a.ELMCON, o.firstElem, o.ne, o.firstNode, o.nn, o.S);
  o.AU.assign(static_cast<std::size_t>(o.S), 0.0);
  o.AL.assign(static_cast<std::size_t>(o.S), 0.0);
  o.B.assign(static_cast<std::size_t>(o.nn), 0.0);
  o.Q.assign(static_cast<std::size_t>(o.nn), 0.0);
  nodalSource(a, o);
  for (std::int32_t e = 1; e <= o.ne; ++e) assembleElement(a, o, e, run.SSCOND);
  prescribeInflow(a, o);
  solveUnsymmetric(vec(o.AL), vec(o.AU), vec(o.B), vec(o.JD), o.nn);
  strainSettled(a, writeStrains(a, o), run);
}

}  // namespace

void SSCOLH(View<std::int32_t> EQ, View<std::int32_t> H, const std::int32_t* corners, int n) {
  // The smallest equation m of the element sets the top of its columns: equations 3, 4, 9 and 8
  // give heights 1, 2, 7 and 6. The maximum with H keeps the tallest need of the elements seen so
  // far.
  std::int32_t m = static_cast<std::int32_t>(H.extent());
  for (int k = 0; k < n; ++k)
    if (const std::int32_t e = EQ(corners[k]); e != 0) m = std::min(m, e);
  for (int k = 0; k < n; ++k)
    if (const std::int32_t e = EQ(corners[k]); e != 0) H(e) = std::max(H(e), e - m + 1);
}

void SSPROF(View<std::int32_t> JD, View<std::int32_t> EQ, View<std::int32_t> ELMCON,
            std::int32_t e1, std::int32_t ne, std::int32_t firstNode, std::int32_t nn,
            std::int64_t& S) {
  for (std::int32_t i = 1; i <= nn; ++i) JD(i) = 0, EQ(i) = i;
  // H shares the storage of JD, so the heights build up in the words that become addresses below.
  const View<std::int32_t> H(JD.data(), 1, nn);
  for (std::int32_t e = e1; e < e1 + ne; ++e) {
    std::int32_t corners[4];
    for (int k = 0; k < 4; ++k)
      corners[k] = ELMCON(4 * std::int64_t(e - 1) + k + 1) - firstNode + 1;
    SSCOLH(EQ, H, corners, 4);
  }
  S = 0;
  for (std::int32_t i = 1; i <= nn; ++i) S += JD(i);
  JD(nn + 1) = static_cast<std::int32_t>(S + 1);
  // Going down from the end, JD(i) still holds its height when JD(i + 1) is already an address.
  // Heights 1, 2, 2, 4 give S = 9 and JD = 1, 2, 4, 6, 10.
  for (std::int32_t i = nn; i >= 1; --i) JD(i) = JD(i + 1) - JD(i);
}

void SSSTRN(const StrainArgs& a, SteadyRun& run, std::int32_t pass) {
  if (pass != 1) return;
  for (std::int32_t k = 1; k <= a.NUMOBJ; ++k) {
    if (objWord(a.OBJTBL, k, kObjType) != 1) continue;
    GEOW.ICUROB = k;
    objectStrains(a, k, run);
  }
}

}  // namespace kal
