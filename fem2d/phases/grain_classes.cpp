/*
 * Advances a microstructure of up to six grain classes at every node by one step and derives a
 * dislocation density and flow stress for every element. CAUPDT checks the row lengths, CACOEF
 * loads the material's coefficients and property tables into the shared GRNDAT block, and CASTEP
 * then reads them, so that order must hold. For each node CASTEP updates densities, advances two
 * progress variables of class 1, lets classes 2 and 5 nucleate and grow at its expense, and stores
 * the result. GRNSTA carries the state from step to step; NODUSV and ELMUSV receive the output.
 */
#include "fem2d/phases/grain_classes.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "fem2d/common/blocks.h"
#include "fem2d/common/run_stop.h"
#include "fem2d/common/stored_words.h"
#include "fem2d/common/table_helpers.h"
#include "fem2d/material/material_record.h"
#include "lib2d/format.h"
#include "lib2d/freeread.h"

namespace kal {

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kSlowRate = 0.005f;      // below: no storage or recovery, no class-2 nuclei
constexpr float kParticleRate = 1.001f;  // above: class-5 nuclei
constexpr float kLeastDensity = 0.01f;   // dislocation density floor and of new volume
constexpr float kActiveShare = 0.01f;    // share of a class whose density evolves
constexpr int kRecordValues = 64;        // values of a coefficient record
constexpr int kLineLength = 80;          // a line of the run title

// Indices of the property tables in GRNDAT.P.
enum Table { P1 = 0, P2, P3, P4, P5, P6, P7, P8 };

// An empty class gets radius 0 and therefore area 0, which keeps it out of the surface terms
// without a separate test.
float radiusOf(float V) { return V > 0.0f ? std::pow(3.0f * V / (4.0f * kPi), 1.0f / 3.0f) : 0.0f; }
float areaOf(float r) { return 4.0f * kPi * r * r; }

// Mode 0 returns the constant. A tabled property starts from p.value, which for a table is its
// point count, and CALINT replaces it as long as there are points. With exactlyOne any mode but 1
// counts as constant; otherwise every mode from 1 up is tabled.
double lookup(const ClassProperty& p, double T, bool exactlyOne) {
  if (p.mode == 0) return p.value;
  if (exactlyOne ? p.mode != 1 : p.mode < 1) return p.value;
  double v = p.value;
  if (!p.x.empty()) CALINT(static_cast<std::int32_t>(p.x.size()), p.x.data(), p.y.data(), T, v);
  return v;
}

// Callers carry on as if their check had passed, so this must not return.
[[noreturn]] void classDataStop(const std::string& text) {
  writeFmt(IOUT, "(/,' *** ERROR: ',A)", {text});
  stopOnError(kStopInvalidValue);
}

// The 64 values of a coefficient record from TABDAT(first) on (0 beyond the store).
std::vector<double> record(View<double> TABDAT, std::int64_t first) {
  // One entry more than the record has values, so that R[k] is value k and entry 0 stays unused.
  std::vector<double> R(kRecordValues + 1, 0.0);
  for (int k = 1; k <= kRecordValues; ++k)
    if (first + k - 1 >= 1 && first + k - 1 <= TABDAT.extent()) R[k] = TABDAT(first + k - 1);
  return R;
}

// Turns a material word into the position of the table it names in TABDAT. A table that does not
// exist ends the run here, before anything is read through its start.
std::int64_t recordStart(const MicrostructureArgs& a, View<double> row, int word, std::int32_t m) {
  const std::int32_t t = nearestWord(row(word));
  if (!tableExists(a.TABDIR, t))
    classDataStop("the grain-class model of material " + std::to_string(m) + " names table " +
                  std::to_string(t) + " (material word " + std::to_string(word) +
                  "), which the model does not hold");
  return tableStart(a.TABDIR, t);
}

// Property tables k0..k0 + 2 of a record: modes R(26..28), values R(29), R(32), R(35), the
// points of the tabled ones one table after the other from R(38).
void loadTriple(const std::vector<double>& R, int k0, std::int32_t m) {
  // The tables share one run of points: if the first holds 4, it fills R(38..45) and the next
  // tabled one begins at R(46). Together the three have room for 13 points.
  int next = 38;
  for (int i = 0; i < 3; ++i) {
    ClassProperty& p = GRNDAT.P[static_cast<std::size_t>(k0 + i)];
    const std::int32_t mode = nearestWord(R[static_cast<std::size_t>(26 + i)]);
    // Any other mode leaves this property as GRNDAT already holds it and uses up no points.
    if (mode != 0 && mode != 1) continue;
    p.mode = mode;
    p.value = R[static_cast<std::size_t>(29 + 3 * i)];
    p.x.clear(), p.y.clear();
    if (mode == 0) continue;
    // For a tabled property the value slot holds the number of points instead of a constant.
    const std::int32_t n = nearestWord(p.value);
    if (n < 1 || next + 2 * n - 1 > kRecordValues)
      classDataStop("the property tables of the grain-class model of material " +
                    std::to_string(m) + " hold more points than their record");
    for (std::int32_t j = 0; j < n; ++j, next += 2) {
      p.x.push_back(R[static_cast<std::size_t>(next)]);
      p.y.push_back(R[static_cast<std::size_t>(next + 1)]);
    }
  }
}

// The title's first three lines read as three numbers: the critical value and the volume
// of the cell system.
void titleValues(std::string_view title, float& ecrit, float& vtot) {
  int line = 0;
  float third = 0.0f;
  const ReadStatus st = readFreeFrom(
      [&](std::string& rec) {
        // Hands the title over in slices of 80 characters, blank beyond its end, and reports the
        // end of input after the third.
        if (line >= 3) return false;
        const std::size_t at = static_cast<std::size_t>(line++) * kLineLength;
        rec = at < title.size() ? std::string(title.substr(at, kLineLength)) : std::string();
        return true;
      },
      {ecrit, vtot, third});
  // The volume is divided among the nodes later, so it must be positive; the negated comparison
  // also rejects a NaN.
  if (st != ReadStatus::Ok || !(vtot > 0.0f))
    classDataStop(
        "the grain-class model reads the critical value and the volume of the cell system "
        "from the first three lines of the run title; they do not hold them");
}

// One node's six classes and the words of the update.
struct NodeClasses {
  // Indexed by class from 1, entry 0 unused. N is the volume the whole class occupies and V the
  // mean volume of one grain, so nu = N / V is the number of grains; r and A belong to a sphere of
  // volume V, and S is the boundary area of the class.
  float V[7] = {}, N[7] = {}, rho[7] = {}, r[7] = {}, A[7] = {}, nu[7] = {}, S[7] = {};
  // Used once class 1 is consumed. With N and nu at 0 the later growth loop skips it; its density
  // and grain area are left as they were.
  void emptyMatrix() { V[1] = r[1] = nu[1] = N[1] = S[1] = 0.0f; }
};

struct UpdateWords {
  const MicrostructureArgs* a = nullptr;
  std::int32_t NCLS = 0, NNOD = 0;
  float taylor = 0.0f, storageDiv = 0.0f, recovery = 0.0f;
  float A0 = 0.0f, V0 = 0.0f, share = 0.0f;  // share = VTOT / NNOD
  float mobility = 0.0f;                     // the last mobility looked up
  double dt = 0.0;
};

// Classes 1, 2 and 5 own diagnostic words 1 to 9, 11 to 19 and 21 to 29; -1 tells the caller that
// a class has no such block.
int diagBase(int c) { return c == 1 ? 0 : c == 2 ? 10 : c == 5 ? 20 : -1; }

// Step 4: densities, class stresses, radii, areas, grain counts and boundary areas.
void classDensities(const UpdateWords& u, NodeClasses& k, View<double> row, View<double> diag,
                    float rate, float Va) {
  for (int c = 1; c <= 6; ++c) {
    const int w = kClassWords * (c - 1);
    k.V[c] = static_cast<float>(row(w + 1));
    k.N[c] = static_cast<float>(row(w + 3));
    k.rho[c] = static_cast<float>(row(w + 10));
    k.r[c] = radiusOf(k.V[c]);
    const int b = diagBase(c);
    // A class with 1 percent of the available volume or less keeps its stored density, which still
    // enters its stress below.
    if (k.N[c] / Va > kActiveShare) {
      float storage = 0.0f, recovery = 0.0f;
      if (rate >= kSlowRate) {
        const float dtRate = static_cast<float>(u.dt * rate);
        // Recovery grows with the density and storage with its root, so they balance at one
        // density. With a recovery word of 0.5, storageDiv 2 and dtRate 0.1, a density of 1 gains
        // and loses 0.05, while a density of 4 gains 0.1, loses 0.2 and falls to 3.9.
        recovery = u.recovery * k.rho[c] * dtRate;
        storage = dtRate * std::sqrt(k.rho[c]) / u.storageDiv;
      }
      k.rho[c] = std::max(k.rho[c] + storage - recovery, kLeastDensity);
      row(w + 10) = k.rho[c];
      if (b >= 0) {
        diag(b + 1) = diag(b + 4) = k.rho[c];
        diag(b + 2) = storage, diag(b + 3) = recovery;
      }
    }
    // Class 6 gets no dislocation stress. SIGMA0 is the value in GRNDAT on entry, because CASTEP
    // looks up the new one only after all nodes are done.
    const float sigma = k.N[c] > 0.0f && c != 6
                            ? u.taylor * std::sqrt(k.rho[c]) + static_cast<float>(GRNDAT.SIGMA0)
                            : 0.0f;
    if (b >= 0) diag(b + 5) = sigma;
    k.A[c] = areaOf(k.r[c]);
    if (k.N[c] > 0.0f) {
      k.nu[c] = k.V[c] > 0.0f ? k.N[c] / k.V[c] : 0.0f;
      k.S[c] = k.nu[c] > 0.0f ? 0.5f * k.nu[c] * k.A[c] : 0.0f;
    }
  }
}

// Step 6, one progress variable of class 1: internal variable word wPhi, progress word wZ,
// coefficients G (G4 or G5) and the term M. Returns q; writes the diagnostics from dBase.
float progress(const UpdateWords& u, View<double> row, View<double> diag,
               const Words<double, 12>& G, int wPhi, int wZ, float M, float RT, float rate,
               float Stot, int dBase) {
  const float phi = static_cast<float>(row(wPhi)), Z = static_cast<float>(row(wZ));
  const float rr = static_cast<float>(G(1)) * std::exp(static_cast<float>(G(2)) / RT) * rate;
  // Nothing is released until the progress variable Z has passed 1; beyond that, q rises with the
  // excess, the strain rate and phi.
  const float q = Z <= 1.0f ? 0.0f
                            : (static_cast<float>(G(5)) * Stot + static_cast<float>(G(4))) * rate *
                                  (Z - 1.0f) * phi;
  const float phiNew = phi + rr - q;
  // M acts as a critical strain: with M = 0.2, strain increments of 0.02 each add 0.1, so Z gains
  // 1 in ten steps if nothing is taken off.
  const float inc = static_cast<float>(u.dt * rate) / M;
  const float dec = phiNew > 0.0f ? Z * q / phiNew : 0.0f;
  const float Znew = Z + inc - dec;
  row(wPhi) = phiNew, row(wZ) = Znew;
  // The offsets 0 to 3 and 8 to 11 let two calls interleave: base 60 fills words 60 to 63 and 68
  // to 71, base 64 fills 64 to 67 and 72 to 75. Another base may overwrite one of them.
  diag(dBase + 0) = Z, diag(dBase + 1) = inc, diag(dBase + 2) = dec, diag(dBase + 3) = Znew;
  diag(dBase + 8) = phi, diag(dBase + 9) = rr, diag(dBase + 10) = q, diag(dBase + 11) = phiNew;
  return q;
}

// Steps 8 and 11: the mean grain volume of a nucleating class after dN nuclei of volume V0.
void meanVolume(NodeClasses& k, int c, float Nprev, float dN, float V0) {
  // N[c] must already include the nuclei while V[c] is still the old mean. The mean is weighted by
  // volume: 9 units of grains of volume 3 plus one nucleus of volume 1 give 0.9 * 3 + 0.1 * 1 =
  // 2.8.
  k.V[c] = k.N[c] > 0.0f ? (Nprev / k.N[c]) * k.V[c] + (dN * V0 / k.N[c]) * V0 : 0.0f;
  k.r[c] = radiusOf(k.V[c]);
}

// Steps 12 and 13: class c (2 or 5) grows into class 1 with mobility m, the other
// recrystallised class o taking part in the share; new volume enters at density 0.01.
void growInto(const UpdateWords& u, NodeClasses& k, View<double> row, int c, int o, float m,
              float Nprev) {
  const float total = k.N[1] + k.N[2] + k.N[5];
  // The volume swept by the class's boundaries, scaled by the share not already belonging to class
  // c: N of 6, 3 and 1 in classes 1, 2 and 5 give class 2 a factor of (1 + 6) / 10 = 0.7.
  const float dV =
      total > 0.0f ? ((k.N[o] + k.N[1]) / total) * k.A[c] * m * k.nu[c] * static_cast<float>(u.dt)
                   : 0.0f;
  // Growth can take no more than class 1 has left, so the transfer keeps the sum of the volumes
  // and N[1] never ends below 0 here.
  if (dV >= k.N[1]) {
    k.N[c] += k.N[1];
    k.emptyMatrix();
  } else {
    k.N[1] -= dV;
    k.N[c] += dV;
    k.nu[1] = k.V[1] > 0.0f ? k.N[1] / k.V[1] : 0.0f;
  }
  // The grain count is unchanged by growth, so the added volume raises the mean grain volume.
  k.V[c] = k.nu[c] > 0.0f ? k.N[c] / k.nu[c] : 0.0f;
  k.r[c] = radiusOf(k.V[c]);
  k.A[c] = areaOf(k.r[c]);
  k.S[c] = k.nu[c] * k.A[c];
  if (k.N[c] > 0.0f) {
    // Nprev dates from before nucleation, so nuclei and swept volume both count as new. If the
    // class doubles from 2 to 4 at density 1, the result is 0.5 + 0.5 * 0.01 = 0.505.
    const float f = Nprev / k.N[c];
    k.rho[c] = k.rho[c] * f + (1.0f - f) * kLeastDensity;
    // Densities go to the row here because storeNode writes only volumes.
    row(kClassWords * (c - 1) + 10) = k.rho[c];
  }
}

// Steps 7 to 14 of one node.
void nucleateAndGrow(UpdateWords& u, NodeClasses& k, View<double> row, View<double> diag, float T,
                     float rate, float qA, float qB) {
  // CASTEP has already run progress, so these are the updated variables as long as class 1 exists.
  // ZB controls class 2 and ZA class 5.
  const float ZA = static_cast<float>(row(7)), ZB = static_cast<float>(row(8));
  const float N2prev = k.N[2], N5prev = k.N[5];
  const float dtRate = static_cast<float>(u.dt * rate);
  double value = 0.0;
  float dN2 = 0.0f, dN5 = 0.0f;
  if (ZB > 1.0f && rate > kSlowRate) {
    CAPRP2(T, value, 2);
    dN2 = dtRate * k.S[1] * qB * static_cast<float>(value) / u.A0;
    // A0 and V0 were fixed by CASTEP before the node loop, so the radius looked up here does not
    // alter the nuclei of this step.
    CAPRP2(T, GRNDAT.R0, 1);
    const float dV = u.V0 * dN2;
    // The nuclei are cut out of class 1 at its present mean grain volume, so its grain count falls
    // in proportion.
    if (k.V[1] > 0.0f) k.nu[1] -= dV / k.V[1];
    k.S[1] = k.A[1] * k.nu[1];
    k.N[1] -= dV;
    if (k.S[1] <= 0.0f || k.N[1] <= 0.0f) k.emptyMatrix();
    k.nu[2] += dN2, k.N[2] += dV, k.S[2] += dN2 * u.A0;
    diag(40) = 1.0, diag(34) = dN2;
  }
  meanVolume(k, 2, N2prev, dN2, u.V0);
  k.r[6] = radiusOf(k.V[6]);
  diag(33) = k.r[6];
  // Total surface of the class-6 particles, their number N / V times the area of one; class 5
  // nucleates on it, and with no particles the nucleus count is 0.
  const float Spart = k.V[6] > 0.0f ? areaOf(k.r[6]) * k.N[6] / k.V[6] : 0.0f;
  if (ZA > 1.0f && rate > kParticleRate) {
    CAPRP5(T, value, 2);
    dN5 = dtRate * qA * Spart * static_cast<float>(value) / u.A0;
    CAPRP5(T, GRNDAT.R0, 1);
    diag(49) = dN5;
    // Caps the nuclei at what class 1 can supply: N[1] = 2 and V0 = 0.5 allow 4. Word 49 keeps the
    // number before the cap, word 36 the one used.
    if (k.N[1] < u.V0 * dN5) dN5 = k.N[1] / u.V0;
    diag(36) = dN5;
    const float dV = u.V0 * dN5;
    k.N[1] -= dV;
    if (k.N[1] <= 0.0f)
      k.emptyMatrix();
    else if (k.V[1] > 0.0f)
      k.nu[1] -= dV / k.V[1];
    k.nu[5] += dN5, k.N[5] += dV, k.S[5] += dN5 * u.A0;
    diag(45) = 1.0;
  }
  meanVolume(k, 5, N5prev, dN5, u.V0);
  // Class 2 grows before class 5, so class 5 competes for what is then left of class 1.
  if (ZB > 1.0f) {
    CAPRP2(T, value, 3);
    u.mobility = static_cast<float>(value);
    growInto(u, k, row, 2, 5, u.mobility, N2prev);
  }
  if (ZA > 1.0f) {
    CAPRP5(T, value, 3);
    u.mobility = static_cast<float>(value);
    growInto(u, k, row, 5, 2, u.mobility, N5prev);
  }
  for (int c = 1; c <= u.NCLS; ++c) {
    if (!(k.N[c] > 0.0f)) continue;
    if (c == 1) CAPRP1(T, value, 3);
    if (c == 2) CAPRP2(T, value, 3);
    if (c == 5) CAPRP5(T, value, 3);
    // The other classes have no lookup of their own and grow with the mobility that was looked up
    // last.
    if (c == 1 || c == 2 || c == 5) u.mobility = static_cast<float>(value);
    // Coarsening adds no volume to the class: N stays, the mean grain grows and the count is
    // recomputed to match.
    k.V[c] += u.mobility * k.A[c] * static_cast<float>(u.dt);
    k.r[c] = radiusOf(k.V[c]);
    k.A[c] = areaOf(k.r[c]);
    k.nu[c] = k.V[c] > 0.0f ? k.N[c] / k.V[c] : 0.0f;
  }
}

// Step 15: the state and the diagnostics of the node.
void storeNode(const UpdateWords& u, const NodeClasses& k, View<double> row, View<double> diag,
               float Va, float eps, float rate, float T) {
  // The fixed word numbers assume ten words per class and must change together with kClassWords,
  // which classDensities uses for the same fields.
  row(1) = row(2) = k.V[1], row(3) = k.N[1];
  row(11) = row(12) = k.V[2], row(13) = k.N[2];
  row(41) = row(42) = k.V[5], row(43) = k.N[5];
  float mean = 0.0f;
  // Mean grain diameter weighted by volume share; the last class is left out, which with six
  // classes is the particles. Shares of 0.75 and 0.25 with radii 10 and 2 give 16.
  for (int c = 1; c <= u.NCLS - 1; ++c) mean += k.N[c] / Va * 2.0f * k.r[c];
  for (int c : {1, 2, 5}) {
    const int b = diagBase(c);
    diag(b + 6) = k.N[c] / Va;
    diag(b + 7) = k.nu[c];
    diag(b + 8) = k.nu[c] > 0.0f ? 2.0f * k.r[c] : 0.0f;
    diag(b + 9) = c == 5 || k.nu[c] > 0.0f ? k.V[c] : 0.0f;
  }
  diag(41) = k.N[1], diag(42) = k.N[2], diag(43) = k.N[5];
  diag(46) = k.A[1], diag(47) = k.A[2];
  diag(50) = eps, diag(51) = rate, diag(52) = T, diag(53) = mean;
  diag(54) = k.V[1], diag(55) = k.V[2], diag(56) = k.V[5];
}

// Per node: the means of the effective strain, stress and strain rate over the elements of
// the run that have the node as a corner (counted once per such corner).
struct NodeMeans {
  std::vector<double> eps, sig, rate;
  std::vector<std::int32_t> count;
};

NodeMeans nodeMeans(const MicrostructureArgs& a, std::int32_t NNOD) {
  NodeMeans m;
  // One entry more than there are nodes, so that node numbers index directly.
  const std::size_t n = static_cast<std::size_t>(NNOD) + 1;
  m.eps.assign(n, 0.0), m.sig.assign(n, 0.0), m.rate.assign(n, 0.0), m.count.assign(n, 0);
  for (std::int32_t e = 1; e <= a.NUMEL; ++e)
    for (int c = 1; c <= 4; ++c) {
      const std::int32_t node = a.ELMCON(4 * std::int64_t(e - 1) + c);
      if (node < 1 || node > NNOD) continue;
      const std::size_t i = static_cast<std::size_t>(node);
      m.eps[i] += a.EFEPS(e), m.sig[i] += a.EFSTRS(e), m.rate[i] += a.EPSRAT(e);
      ++m.count[i];
    }
  // A node without elements keeps zeros. Its strain rate of 0 then means no storage, recovery or
  // nucleation in CASTEP.
  for (std::size_t i = 1; i < n; ++i)
    if (m.count[i] > 0) {
      m.eps[i] /= m.count[i], m.sig[i] /= m.count[i], m.rate[i] /= m.count[i];
    }
  return m;
}

}  // namespace

// Linear interpolation that does not need sorted points: it searches for the nearest abscissa on
// either side of x. Outside the points the end value holds, and with p = 0 value is left alone.
// For (100, 1) and (200, 3), x = 150 gives 2 and x = 50 gives 1. Of equal abscissas the first one
// counts.
void CALINT(std::int32_t p, const double* xs, const double* ys, double x, double& value) {
  double below = -1.0e11, above = 1.0e11;
  std::int32_t ib = -1, ia = -1;
  for (std::int32_t i = 0; i < p; ++i) {
    if (xs[i] == x) {
      value = ys[i];
      return;
    }
    if (xs[i] < x && xs[i] > below) below = xs[i], ib = i;
    if (xs[i] > x && xs[i] < above) above = xs[i], ia = i;
  }
  if (ib >= 0 && ia >= 0)
    value = ys[ib] + (ys[ia] - ys[ib]) * (x - below) / (above - below);
  else if (ia >= 0)
    value = ys[ia];
  else if (ib >= 0)
    value = ys[ib];
}

// Class 1 has a mobility only; any other selector leaves value unchanged.
void CAPRP1(double T, double& value, std::int32_t selector) {
  if (selector == 3) value = lookup(GRNDAT.P[P7], T, false);
}
// Selector 1 gives the nucleus radius, 2 the nucleation factor and 3 the mobility, from P1 to P3.
// CAPRP5 does the same with P4 to P6, and both ignore other selectors.
void CAPRP2(double T, double& value, std::int32_t selector) {
  if (selector >= 1 && selector <= 3) value = lookup(GRNDAT.P[P1 + selector - 1], T, false);
}
void CAPRP5(double T, double& value, std::int32_t selector) {
  if (selector >= 1 && selector <= 3) value = lookup(GRNDAT.P[P4 + selector - 1], T, false);
}
void CAFRIC(double T, double& value, std::int32_t selector) {
  if (selector == 1) value = lookup(GRNDAT.P[P8], T, true);
}

void CACOEF(const MicrostructureArgs& a, std::int32_t m) {
  const View<double> row = materialRow(a.MATREC, m);
  const std::int64_t s119 = recordStart(a, row, kClassBoundaryTable, m);
  const std::int64_t s121 = recordStart(a, row, kClassParticleTable, m);
  const std::int64_t s113 = recordStart(a, row, kClassMobilityTable, m);
  const std::int64_t s123 = recordStart(a, row, kClassUserTable, m);
  std::vector<double> R = record(a.TABDAT, s119 + 2);
  for (int k = 1; k <= 12; ++k) GRNDAT.G4(k) = R[static_cast<std::size_t>(k)];
  // Reads the same table as the coefficients but from one value earlier: coefficient k is value k
  // + 1 of this record, so the twelve end at value 13, clear of the modes at 26.
  loadTriple(record(a.TABDAT, s119 + 1), P1, m);
  R = record(a.TABDAT, s121 + 2);
  for (int k = 1; k <= 12; ++k) GRNDAT.G5(k) = R[static_cast<std::size_t>(k)];
  loadTriple(record(a.TABDAT, s121 + 1), P4, m);
  // P7: mode R(27), value R(34), points from R(37).
  R = record(a.TABDAT, s113 + 1);
  ClassProperty& p7 = GRNDAT.P[P7];
  const std::int32_t mode7 = nearestWord(R[27]);
  if (mode7 == 0 || mode7 == 1) {
    p7.mode = mode7, p7.value = R[34];
    p7.x.clear(), p7.y.clear();
    const std::int32_t n = mode7 == 1 ? nearestWord(R[34]) : 0;
    // With points from R(37) on, the record has room for 14.
    if (mode7 == 1 && (n < 1 || 37 + 2 * n - 1 > kRecordValues))
      classDataStop("the class-1 mobility table of material " + std::to_string(m) +
                    " holds more points than its record");
    for (std::int32_t j = 0; j < n; ++j) {
      p7.x.push_back(R[static_cast<std::size_t>(37 + 2 * j)]);
      p7.y.push_back(R[static_cast<std::size_t>(38 + 2 * j)]);
    }
  }
  R = record(a.TABDAT, s123 + 2);
  for (int k = 1; k <= 12; ++k) GRNDAT.UCOEF(k) = R[static_cast<std::size_t>(k)];
  // P8, the friction stress: mode word 13; the constant or the point count in word 15; the
  // points from the start of the table of word 19.
  ClassProperty& p8 = GRNDAT.P[P8];
  // Unlike the other properties, P8 is replaced whatever its mode; CAFRIC treats any mode but 1 as
  // a constant.
  p8.mode = nearestWord(row(kClassFrictionMode));
  p8.value = row(kClassFrictionValue);
  p8.x.clear(), p8.y.clear();
  if (p8.mode == 1) {
    const std::int32_t n = truncWord(row(kClassFrictionValue));
    const std::int64_t s19 = recordStart(a, row, kClassFrictionTable, m);
    for (std::int32_t j = 0; j < n; ++j) {
      p8.x.push_back(a.TABDAT(s19 + 2 * j));
      p8.y.push_back(a.TABDAT(s19 + 2 * j + 1));
    }
  }
  static constexpr const char* kLabels[12] = {
      "uKGV: ",  "uQGV: ",  "uFV: ",  "uKNV: ",  "uKNB: ",   "uKCV: ",
      "uKGVS: ", "uQGVS: ", "uFVS: ", "uKNVS: ", "uKNBS : ", "uKCVS: "};
  for (int k = 1; k <= 12; ++k) writeFree(IOUT, {kLabels[k - 1], GRNDAT.UCOEF(k)});
}

void CAUPDT(const MicrostructureArgs& a, std::int32_t e, std::int32_t m, std::int32_t e1,
            std::int32_t NNOD) {
  (void)e, (void)e1;
  // CASTEP addresses these rows by fixed word numbers without checks of its own, so their lengths
  // have to be verified first.
  requireRowLength(a.GRNSTA, kClassRowWords, NNOD, "the microstructure state (real item 46)", 2);
  requireRowLength(a.NODUSV, kClassDiagnosticWords, NNOD, "the node values (real item 25)", 2);
  requireRowLength(a.ELMUSV, kClassElementWords, a.NUMEL, "the element user rows (real item 40)",
                   2);
  CACOEF(a, m);
  CASTEP(a, m, NNOD);
}

void CASTEP(const MicrostructureArgs& a, std::int32_t m, std::int32_t NNOD) {
  float ecrit = 0.0f, vtot = 0.0f;
  titleValues(a.title, ecrit, vtot);
  writeFree(IOUT, {"ecrit: ", ecrit});
  const View<double> mat = materialRow(a.MATREC, m);
  UpdateWords u;
  u.a = &a;
  u.NNOD = NNOD;
  u.NCLS = nearestWord(mat(kClassCount));
  if (u.NCLS < 1 || u.NCLS > 6)
    classDataStop("the grain-class model of material " + std::to_string(m) + " has " +
                  std::to_string(u.NCLS) + " classes; it keeps 1 to 6");
  u.taylor = static_cast<float>(mat(kClassTaylorC) * mat(kClassTaylorA) * mat(kClassTaylorB));
  u.storageDiv = static_cast<float>(mat(kClassStorage) * mat(kClassTaylorB));
  u.recovery = static_cast<float>(mat(kClassRecovery));
  const float r0 = static_cast<float>(GRNDAT.R0);
  u.A0 = areaOf(r0);
  u.V0 = 4.0f / 3.0f * kPi * r0 * r0 * r0;
  // Every node stands for an equal part of the cell system: a volume of 1000 over 50 nodes gives
  // 20 each.
  u.share = vtot / static_cast<float>(NNOD);
  u.dt = a.dt;
  const NodeMeans means = nodeMeans(a, NNOD);
  float Va = 0.0f, lastT = 0.0f, lastN6 = 0.0f, sumN1 = 0.0f, sumN2 = 0.0f;
  for (std::int32_t n = 1; n <= NNOD; ++n) {
    View<double> row(a.GRNSTA.at(std::int64_t(n - 1) * a.GRNSTA.ld() + 1), 1, kClassRowWords);
    View<double> diag(a.NODUSV.at(std::int64_t(n - 1) * a.NODUSV.ld() + 1), 1,
                      kClassDiagnosticWords);
    const std::size_t i = static_cast<std::size_t>(n);
    if (means.count[i] == 0) writeFree(IOUT, {"NUMOCS = 0 "});
    const float T = static_cast<float>(a.NODTMP(n));
    const float RT = (T + 273.0f) * 8.314f;
    const float eps = static_cast<float>(means.eps[i]), rate = static_cast<float>(means.rate[i]);
    const float MA = static_cast<float>(GRNDAT.G5(6) * GRNDAT.G5(9)) *
                     std::exp(static_cast<float>(GRNDAT.G5(8)) / RT);
    const float MB = static_cast<float>(GRNDAT.G4(6) * GRNDAT.G4(9)) *
                     std::exp(static_cast<float>(GRNDAT.G4(8)) / RT);
    diag(38) = MA, diag(39) = MB;
    NodeClasses k;
    // Word 53 is the class-6 volume, so Va is what remains for the other classes and the base of
    // their shares.
    Va = u.share - static_cast<float>(row(53));
    classDensities(u, k, row, diag, rate, Va);
    float Stot = 0.0f;
    // Needs the areas from classDensities and must precede nucleation, so both progress variables
    // see the same boundary area.
    for (int c = 1; c <= u.NCLS; ++c) Stot += k.S[c];
    float qA = 0.0f, qB = 0.0f;
    // Once class 1 is used up its progress variables stand still, and qA = qB = 0 rules out
    // further nuclei.
    if (k.V[1] > 0.0f) {
      qA = progress(u, row, diag, GRNDAT.G5, 5, 7, MA, RT, rate, Stot, 60);
      qB = progress(u, row, diag, GRNDAT.G4, 6, 8, MB, RT, rate, Stot, 64);
      diag(44) = qB;
    }
    nucleateAndGrow(u, k, row, diag, T, rate, qA, qB);
    storeNode(u, k, row, diag, Va, eps, rate, T);
    lastT = T, lastN6 = k.N[6];
    sumN1 += k.N[1], sumN2 += k.N[2];
    if (a.ELMUSV.ld() >= 2) a.ELMUSV(1, 1) = k.N[1] / Va, a.ELMUSV(2, 1) = k.N[2] / Va;
  }
  // Every element of the run: the mean dislocation density and the flow stress.
  double sigma0 = GRNDAT.SIGMA0;
  CAFRIC(lastT, sigma0, 1);
  // Kept in GRNDAT for the class stresses of the next CASTEP.
  GRNDAT.SIGMA0 = sigma0;
  const float f6 = lastN6 / u.share;
  const float uKGV = static_cast<float>(GRNDAT.UCOEF(1));
  for (std::int32_t e = 1; e <= a.NUMEL; ++e) {
    float rho = 0.0f;
    for (int corner = 1; corner <= 4; ++corner) {
      const std::int32_t node = a.ELMCON(4 * std::int64_t(e - 1) + corner);
      if (node < 1 || node > NNOD) continue;
      for (int c = 1; c <= u.NCLS; ++c) {
        if (c == 6) continue;
        const float Nc = static_cast<float>(a.GRNSTA(kClassWords * (c - 1) + 3, node));
        // Reads the rows that the node loop has just stored. A corner with shares 0.8 and 0.2 at
        // densities 2 and 0.01 contributes 1.602; the sum over the corners is then divided by 4.
        rho += Nc / Va * static_cast<float>(a.GRNSTA(kClassWords * (c - 1) + 10, node));
      }
    }
    rho /= 4.0f;
    a.ELMUSV(3, e) = rho;
    // Rule of mixtures between particles and matrix: f6 = 0.1, uKGV = 500 and a matrix stress of
    // 100 give 50 + 90 = 140.
    a.ELMUSV(4, e) =
        uKGV * f6 + (1.0f - f6) * (u.taylor * std::sqrt(rho) + static_cast<float>(sigma0));
  }
  const float volume = vtot - lastN6 * static_cast<float>(NNOD);
  // A second pass over the nodes, because the sums are complete only after the first; each node
  // receives the same two overall shares.
  for (std::int32_t n = 1; n <= NNOD; ++n) {
    a.NODUSV(57, n) = sumN1 / volume;
    a.NODUSV(58, n) = sumN2 / volume;
  }
}

}  // namespace kal
