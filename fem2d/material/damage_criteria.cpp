/*
 * Turns the stress, rate and time increment of one step into an updated damage record, with one
 * kernel per criterion. Kernels that need principal or mean stresses get them through small
 * wrappers around PRNMAX, PRNMIN and MEANST. With IGEOTP 3 the principal stresses come from the
 * characteristic cubic solved by PRNCUB, otherwise from an in-plane formula. DMGC00 to DMGC08 add
 * an increment to D[0], DMGC09 and DMGC17 overwrite it, DMGC10 keeps a running maximum, and DMGC11
 * and DMGC12 rebuild it from its old state. D carries the history, so the caller must keep it from
 * step to step.
 */
#include "fem2d/material/damage_criteria.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "fem2d/common/blocks.h"
#include "fem2d/material/tables.h"

namespace kal {

namespace {

// First principal stress, minimum principal stress and mean stress of S.
double maxPrincipal(const double* S) {
  double s = 0.0;
  PRNMAX(S, s);
  return s;
}
double minPrincipal(const double* S) {
  double s = 0.0;
  PRNMIN(S, s);
  return s;
}
double meanStress(const double* S) {
  double s = 0.0;
  MEANST(S, s);
  return s;
}

// Coefficients of the characteristic cubic of a six-component stress; false when the
// stress is zero.
bool cubicOf(const double* S, double& A, double& B, double& C) {
  bool zero = true;
  // An all-zero stress is reported as false, and principalSix then returns its zeros without
  // solving a cubic.
  for (int i = 0; i < 6; ++i) zero = zero && S[i] == 0.0;
  if (zero) return false;
  const double s1 = S[0], s2 = S[1], s3 = S[2], s4 = S[3], s5 = S[4], s6 = S[5];
  // A is minus the trace, B the second invariant and C minus the determinant, so the roots of x^3
  // + A x^2 + B x + C are the principal stresses. S[3], S[4] and S[5] are the 12, 23 and 13
  // shears; swapping two of them changes C.
  A = -(s1 + s2 + s3);
  B = s1 * s3 + s2 * s3 + s1 * s2 - (s5 * s5 + s4 * s4 + s6 * s6);
  C = s3 * s4 * s4 + s1 * s5 * s5 + s2 * s6 * s6 - s1 * s2 * s3 - 2.0 * s4 * s5 * s6;
  return true;
}

// The n (x, y) pairs of table k split into an x list and a y list.
void splitPairs(View<double> TABDAT, View<std::int32_t> TABDIR, std::int32_t k, std::int32_t n,
                std::vector<double>& x, std::vector<double>& y) {
  // A negative pair count gives empty lists instead of a huge size after the cast.
  x.assign(static_cast<std::size_t>(std::max(n, 0)), 0.0);
  y.assign(x.size(), 0.0);
  const std::int32_t p = tableStart(TABDIR, k);
  for (std::int32_t i = 0; i < n; ++i) {
    // Pairs are interleaved: with p = 11 and n = 3, x comes from words 11, 13, 15 and y from 12,
    // 14, 16.
    x[static_cast<std::size_t>(i)] = TABDAT(p + 2 * i);
    y[static_cast<std::size_t>(i)] = TABDAT(p + 2 * i + 1);
  }
}

}  // namespace

// ----- Principal and mean stresses -----------------------------------------------------

void PRNCUB(double A, double B, double C, double& SMAX, double& SMID, double& SMIN,
            std::int32_t& IERR) {
  SMAX = 0.0;
  SMID = 0.0;
  SMIN = 0.0;
  IERR = 0;
  // Trigonometric solution for three real roots. Normal stresses 3, 2, 1 without shear give A =
  // -6, B = 11, C = -6, hence Q = 1/3, R = 0 and theta = pi/2; the three roots come out as 1, 3, 2
  // and are sorted below.
  const double Q = (A * A - 3.0 * B) / 9.0;
  const double R = (2.0 * A * A * A - 9.0 * A * B + 27.0 * C) / 54.0;
  if (Q > 0.0) {
    double t = R / std::sqrt(Q * Q * Q);
    if (std::fabs(t) > 1.0) {
      // Rounding can push the cosine slightly past 1, as happens near a double root. An excess up
      // to 1e-6 is clamped so that acos stays defined; a larger one means the roots are not all
      // real.
      if (std::fabs(t) - 1.0 > 1.0e-6) {
        IERR = 1;
        return;
      }
      t = t > 1.0 ? 1.0 : -1.0;
    }
    constexpr double pi = 3.1415926535898;
    const double theta = std::acos(t);
    const double g = -2.0 * std::sqrt(Q);
    const double x[3] = {g * std::cos(theta / 3.0) - A / 3.0,
                         g * std::cos(theta / 3.0 + 2.0 * pi / 3.0) - A / 3.0,
                         g * std::cos(theta / 3.0 - 2.0 * pi / 3.0) - A / 3.0};
    int imax = 0, imin = 0;
    double big = -1.0e8, small = 1.0e8;
    for (int i = 0; i < 3; ++i) {
      // The strict comparisons keep the first index of a repeated root, so its twin is left over
      // as the middle value.
      if (x[i] > big) {
        big = x[i];
        imax = i + 1;
      }
      if (x[i] < small) {
        small = x[i];
        imin = i + 1;
      }
    }
    SMAX = big;
    SMIN = small;
    for (int i = 0; i < 3; ++i) {
      if (i + 1 != imax && i + 1 != imin) {
        SMID = x[i];
        break;
      }
    }
  } else if (Q == 0.0) {
    // With Q zero the roots are taken as one triple root at -A/3, the mean of the normal stresses.
    SMAX = SMID = SMIN = -A / 3.0;
  } else {
    IERR = 1;  // complex roots (or not a number)
  }
}

namespace {

// The three principal stresses of a six-component state (torsion geometry): largest and
// smallest, both 0 when the cubic cannot be set up or has complex roots.
void principalSix(const double* S, double& smax, double& smin) {
  smax = smin = 0.0;
  double A = 0.0, B = 0.0, C = 0.0;
  if (!cubicOf(S, A, B, C)) return;
  double smid = 0.0;
  std::int32_t ierr = 0;
  PRNCUB(A, B, C, smax, smid, smin, ierr);
  // PRNCUB already returns zeros with IERR 1, so callers see a zero stress rather than an error.
  if (ierr == 1) smax = smin = 0.0;
}

}  // namespace

void PRNMAX(const double* S, double& SMAX) {
  if (GETP.IGEOTP == 3) {
    double smin = 0.0;
    principalSix(S, SMAX, smin);
    return;
  }
  // Diameter of Mohr's circle in the plane. S = (10, 2, 0, 3) gives r = sqrt(36 + 64) = 10 and an
  // in-plane maximum of 11; the third normal stress replaces it only if larger.
  const double r = std::sqrt(4.0 * S[3] * S[3] + (S[0] - S[1]) * (S[0] - S[1]));
  SMAX = (S[0] + S[1] + r) / 2.0;
  if (S[2] > SMAX) SMAX = S[2];
}

void PRNMIN(const double* S, double& SMIN) {
  if (GETP.IGEOTP == 3) {
    double smax = 0.0;
    principalSix(S, smax, SMIN);
    return;
  }
  // Same circle, lower end: S = (10, 2, 0, 3) gives an in-plane minimum of 1, which the third
  // normal stress 0 then undercuts.
  const double r = std::sqrt(4.0 * S[3] * S[3] + (S[0] - S[1]) * (S[0] - S[1]));
  SMIN = (S[0] + S[1] - r) / 2.0;
  if (S[2] < SMIN) SMIN = S[2];
}

void MEANST(const double* S, double& SM) { SM = 0.3333333333 * ((S[0] + S[1]) + S[2]); }

// ----- Criteria ------------------------------------------------------------------------

void DMGC00(const double* S, double SBAR, double RATE, double* D, double RLIM, double DT) {
  // The negated form also returns when RATE is not a number, so such a rate cannot enter the
  // record; the other rate-limited kernels use the same test.
  if (!(RATE > RLIM)) return;
  const double s1 = maxPrincipal(S);
  if (s1 < 0.0 || SBAR == 0.0) return;
  // With s1 = 200, SBAR = 400, RATE = 0.5 and DT = 0.1 the damage grows by 0.025.
  D[0] += s1 / SBAR * RATE * DT;
}

void DMGC01(const double* S, double SBAR, double RATE, double* D, double RLIM, double DT) {
  (void)SBAR;
  if (!(RATE > RLIM)) return;
  const double s1 = maxPrincipal(S);
  if (s1 < 0.0) return;
  D[0] += s1 * RATE * DT;
}

void DMGC02(const double* S, double SBAR, double RATE, double* D, double RLIM, double DT,
            double C72) {
  if (!(RATE > RLIM)) return;
  // The factor is the single-precision value of the square root of 3. C72 = 1 makes a zero and is
  // skipped as a divisor; C72 above 1 makes a negative and is rejected by the 2/a test.
  const double a = 1.7320507764816284 * (1.0 - C72);
  if (a == 0.0 || SBAR == 0.0) return;
  if (2.0 / a < 0.0) return;
  const double s1 = maxPrincipal(S), s3 = minPrincipal(S);
  const double x = (s1 + s3) * a / (2.0 * SBAR);
  // sinh has the sign of its argument, so with a and SBAR positive the next test drops states
  // where s1 + s3 is compressive. For C72 = 0, s1 = 300, s3 = -100 and SBAR = 346.41, x is 0.5 and
  // g is about 1.756.
  const double sh = std::sinh(x);
  if (sh < 0.0) return;
  const double y = (s1 - s3) / SBAR;
  if (y < 0.0) return;
  const double g = (2.0 / a) * sh + y;
  if (g < 0.0) return;
  D[0] += g * RATE * DT;
}

void DMGC03(const double* S, double SBAR, double RATE, double* D, double RLIM, double DT) {
  (void)S;
  if (!(RATE > RLIM)) return;
  if (SBAR < 0.0) return;
  D[0] += SBAR * RATE * DT;
}

void DMGC04(const double* S, double SBAR, double RATE, double* D, double RLIM, double DT,
            double C72) {
  if (!(RATE > RLIM)) return;
  const double sm = meanStress(S);
  // At zero mean stress the exponential is 1, so the damage grows by the plain strain increment
  // RATE * DT.
  if (sm < 0.0 || SBAR == 0.0) return;
  D[0] += std::exp(C72 * sm / SBAR) * RATE * DT;
}

void DMGC05(const double* S, double SBAR, double RATE, double* D, double RLIM, double DT,
            double C72, std::int32_t CODE) {
  if (!(RATE > RLIM)) return;
  const double sm = meanStress(S);
  if (SBAR * C72 == 0.0) return;
  const double b = 1.0 + sm / (SBAR * C72);
  // The zero-divisor test above holds for both codes, but code 15 skips the sign tests, so strong
  // compression can lower the damage: sm = -300, SBAR = 400 and C72 = 0.5 give b = -0.5.
  if (CODE != 15 && (sm < 0.0 || b < 0.0)) return;
  D[0] += b * RATE * DT;
}

void DMGC06(const double* S, double SBAR, double RATE, double* D, double RLIM, double DT,
            std::int32_t CODE) {
  if (!(RATE > RLIM)) return;
  const double sm = meanStress(S);
  // Code 16 lets compression through, which subtracts: sm = -100, SBAR = 400 and RATE * DT = 0.04
  // change D[0] by -0.01. No floor at zero is applied here.
  if (CODE != 16 && sm < 0.0) return;
  if (SBAR == 0.0) return;
  D[0] += sm / SBAR * RATE * DT;
}

void DMGC07(const double* S, double SBAR, double RATE, double* D, double RLIM, double DT, double C1,
            double C2) {
  (void)SBAR;
  if (!(RATE > RLIM)) return;
  const double sm = meanStress(S);
  if (sm < 0.0) return;
  // C2 acts as a threshold that C1 * sm + RATE must reach. C1 = 0.01, sm = 100, RATE = 0.5 and C2
  // = 1 give g = 0.5.
  const double g = C1 * sm + RATE - C2;
  if (g < 0.0) return;
  D[0] += g * RATE * DT;
}

void DMGC08(const double* S, double SBAR, double RATE, double* D, double RLIM, double DT) {
  (void)SBAR;
  if (!(RATE > RLIM)) return;
  const double s1 = maxPrincipal(S), sm = meanStress(S);
  if (s1 < 0.0 || s1 - sm < 0.0 || s1 - sm == 0.0) return;
  // In uniaxial tension sm is a third of s1, so the factor is about 1 and the damage grows by the
  // strain increment.
  D[0] += 2.0 * s1 / (3.0 * (s1 - sm)) * RATE * DT;
}

void DMGC09(const double* S, double SBAR, double RATE, double* D, double RLIM, double DT) {
  (void)DT;
  if (!(RATE > RLIM)) return;
  const double s1 = maxPrincipal(S);
  if (s1 < 0.0 || SBAR < 0.0 || SBAR == 0.0) return;
  // Assignment, not a sum: the value may fall from step to step, and the returns above keep the
  // previous one.
  D[0] = RATE / SBAR * s1;
}

void DMGC10(const double* S, double SBAR, double SC, double* D, double RLIM, double DT) {
  (void)SBAR, (void)RLIM, (void)DT;
  const double s1 = maxPrincipal(S);
  if (s1 < 0.0 || SC == 0.0) return;
  // A history maximum, so repeating a step with the same stress leaves it unchanged. Neither the
  // rate limit nor DT has a part in it.
  D[0] = std::max(D[0], s1 / SC);
}

void DMGC11(const double* S, double* D, double RLIM, double DT, double EPS, double RATE, double W75,
            std::int32_t ISET, View<double> TABDAT, View<std::int32_t> TABDIR) {
  (void)RLIM, (void)W75;
  // Nine consecutive words of the table are the parameters, loaded into P[1] to P[9]; P[0] stays
  // unset and must not be read.
  const std::int32_t p0 = tableStart(TABDIR, ISET);
  double P[10];
  for (int i = 1; i <= 9; ++i) P[i] = TABDAT(p0 + i - 1);

  // 1. State of the record and the mean stress (single precision).
  float N = static_cast<float>(D[1]);
  float R = static_cast<float>(D[3]);
  float F = static_cast<float>(D[2]);
  const float sm = static_cast<float>(0.3333333432674408 * (S[0] + S[1] + S[2]));

  // 2. Void volume fraction of the old state.
  const float fv0 = 4.0f * N / 3.0f * 3.14159f * R * R * R;

  // 3. Nucleation.
  const float p3 = static_cast<float>(P[3]), p4 = static_cast<float>(P[4]),
              p5 = static_cast<float>(P[5]);
  // Mean strain of a normal distribution whose width is p4 and whose amplitude is p5. Tension
  // lowers it, so voids nucleate at a smaller strain.
  const float epsN = static_cast<float>((P[1] + static_cast<double>(p3) * P[2]) *
                                        static_cast<double>(1.0f - sm / (3.0f * p3)));
  const double z = (EPS - static_cast<double>(epsN)) / static_cast<double>(p4);
  const float ex = std::exp(static_cast<float>(-0.5 * z * z));
  const float A = p5 / (2.5066273f * p4) * ex;
  N = static_cast<float>(static_cast<double>(A) * RATE * DT + static_cast<double>(N));
  // N is capped at the amplitude P[5], so nucleation cannot exceed the available sites.
  if (static_cast<double>(N) > P[5]) N = p5;

  // 4. Growth.
  if (fv0 < 1.0f) {
    const float n = static_cast<float>(static_cast<std::int32_t>(P[7]));
    const float q = 0.33333334f + sm * 2.0f / 30.0f;
    const float J = 1.7320508f / (2.0f * (1.0f - n));
    const float K = std::sinh(0.8660254f * (1.0f - n) * q);
    float Rg = static_cast<float>(std::exp(EPS * static_cast<double>(J * K)) *
                                  static_cast<double>(static_cast<float>(P[6])));
    // The candidate radius is limited to 0.001 and taken over only when R is not already larger,
    // so voids do not shrink when the mean stress drops.
    if (Rg >= 0.001f) Rg = 0.001f;
    if (!(R > Rg)) R = Rg;
  }

  // 5. Void volume fraction of the new state.
  double fv = static_cast<double>(4.188787f * (R * R * R) * N);
  if (fv > 1.0) fv = 1.0;

  // 6. Coalescence switch.
  const float h =
      static_cast<float>(EPS * P[8] + static_cast<double>(static_cast<float>(fv + F)) + P[9]);
  double a = 0.0, b = 0.0;
  if (!(h < 0.0f)) {
    a = 1.0;
    b = 3.0;
  }

  // 7. Coalescence term.
  F = static_cast<float>(fv * a * DT + b * RATE) + F;
  if (F > 1.0f) F = 1.0f;

  // 8. The record.
  float d1 = static_cast<float>(fv + F);
  if (d1 > 1.0f) d1 = 1.0f;
  D[0] = d1;
  D[1] = N;
  D[2] = F;
  D[3] = R;
}

void DMGC12(const double* S, double* D, double SBAR, double RATE, double RLIM, double DT,
            std::int32_t ITAB, View<double> TABDAT, View<std::int32_t> TABDIR) {
  // This test stands before the rate limit, so tiny values are cleared even in a step that is too
  // slow. A record that starts at 0 therefore stays at 0 in this kernel.
  if (!(D[0] >= 1.0e-6)) {  // below the threshold, or not a number
    D[0] = 0.0;
    return;
  }
  if (!(RATE > RLIM)) return;
  const std::int32_t n = tableLength(TABDIR, ITAB) / 2;
  std::vector<double> x, y;
  splitPairs(TABDAT, TABDIR, ITAB, n, x, y);
  double r = 0.0;
  std::int32_t status = 0;
  // The lists are passed swapped, y as abscissa, to find the curve's x for the current damage; the
  // later call with x and y in order goes back from the shifted x to a damage.
  LINTAB(D[0], r, y.data(), x.data(), n, 2, status);
  if (status == -1) return;
  const double sm = meanStress(S);
  if (sm > 0.0 || SBAR == 0.0) return;
  // Here sm is zero or negative, so with SBAR positive the point moves to larger x: sm = -100,
  // SBAR = 400 and RATE * DT = 0.04 shift it by 0.01.
  const double rr = r - sm * RATE * DT / SBAR;
  double d = D[0];
  LINTAB(rr, d, x.data(), y.data(), n, 1, status);
  D[0] = d > 0.0 ? d : 0.0;
}

void DMGC17(double RATE, double RLIM, double* D, const double* ELMRES, std::int32_t ITAB,
            View<double> TABDAT, View<std::int32_t> TABDIR, std::int32_t NPTS,
            std::int32_t NSTRCP) {
  if (!(RATE > RLIM)) return;
  std::int32_t m = 0;
  // Each of the four switches set to 1 puts one slice of NSTRCP words ahead of the wanted one.
  // With NSTRCP = 4 and two switches on, V is filled from ELMRES[8] to ELMRES[11].
  for (int k = 1; k <= 4; ++k) m += ADS2.FEATUR(k) == 1 ? 1 : 0;
  double V[6] = {};
  // V has six places, so at most six are copied; components that are not supplied stay zero for
  // the six-component principal stresses.
  const std::int32_t nc = std::clamp<std::int32_t>(NSTRCP, 0, 6);
  for (std::int32_t i = 0; i < nc; ++i) V[i] = ELMRES[NSTRCP * m + i];
  const double p1 = maxPrincipal(V), p3 = minPrincipal(V);
  if (p1 < 0.0) return;
  if (NPTS < 2) return;  // no limit curve: the damage keeps its value
  std::vector<double> x, y;
  splitPairs(TABDAT, TABDIR, ITAB, NPTS, x, y);
  double L = 0.0;
  std::int32_t status = 0;
  LINTAB(p3, L, x.data(), y.data(), NPTS, 1, status);
  if (L == 0.0) return;
  // The damage is the present ratio to the limit at p3, replacing the old value rather than adding
  // to it.
  D[0] = p1 / L;
}

}  // namespace kal
