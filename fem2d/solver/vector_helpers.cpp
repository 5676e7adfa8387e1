/*
 * Copies, clears and multiplies vectors, and holds the kernels that run on four doubles at a time.
 * The View routines go element by element in index order, while the kernels split a run into wide
 * blocks, narrower blocks and a scalar tail. Block sizes and the order of the reductions fix how
 * the sums are rounded, so changing either changes the last bits of the results.
 */
#include "fem2d/solver/vector_helpers.h"

#include <cstring>

namespace kal {

// Copies upward from index 1, so overlapping ranges come out right only when the destination
// starts at or before the source.
void VCOPY(View<double> source, View<double> destination, std::int64_t n) {
  for (std::int64_t i = 1; i <= n; ++i) destination(i) = source(i);
}

// One running sum, rounded after each term; dotContiguous groups the terms differently and may
// differ in the last bits.
double VDOT(View<double> x, View<double> y, std::int64_t n) {
  double s = 0.0;
  for (std::int64_t i = 1; i <= n; ++i) s += x(i) * y(i);
  return s;
}

void VZERO(View<double> x, std::int64_t n) {
  for (std::int64_t i = 1; i <= n; ++i) x(i) = 0.0;
}

namespace {
// Compilers without 32-byte registers at hand split this type into smaller ones but keep its four
// lanes, so both target clones add the same terms in the same order. Adding fma to the targets
// could fuse product and sum and change the rounding.
typedef double V4 __attribute__((vector_size(32)));
}  // namespace

// Unaligned load of four doubles into a V4 variable.
#define KAL_LOAD4(v, p) std::memcpy(&(v), (p), sizeof(V4))

// Four vectors of four partial sums (lane l of vector m sums the terms i = 16q + 4m + l),
// then a fixed pairwise reduction and the scalar tail in index order.
__attribute__((target_clones("avx2", "default"))) double dotContiguous(const double* x,
                                                                       const double* y,
                                                                       std::int64_t n) {
  // For n = 39 the first loop takes terms 0 to 31, the second 32 to 35 and the scalar tail 36 to
  // 38.
  std::int64_t i = 0;
  double s = 0.0;
  V4 x0, x1, x2, x3, y0, y1, y2, y3;
  if (n >= 16) {
    V4 s0 = {0.0, 0.0, 0.0, 0.0}, s1 = s0, s2 = s0, s3 = s0;
    for (; i + 16 <= n; i += 16) {
      KAL_LOAD4(x0, x + i);
      KAL_LOAD4(y0, y + i);
      KAL_LOAD4(x1, x + i + 4);
      KAL_LOAD4(y1, y + i + 4);
      KAL_LOAD4(x2, x + i + 8);
      KAL_LOAD4(y2, y + i + 8);
      KAL_LOAD4(x3, x + i + 12);
      KAL_LOAD4(y3, y + i + 12);
      s0 += x0 * y0;
      s1 += x1 * y1;
      s2 += x2 * y2;
      s3 += x3 * y3;
    }
    const V4 t = (s0 + s1) + (s2 + s3);
    s = (t[0] + t[1]) + (t[2] + t[3]);
  }
  if (i + 4 <= n) {
    V4 s0 = {0.0, 0.0, 0.0, 0.0};
    for (; i + 4 <= n; i += 4) {
      KAL_LOAD4(x0, x + i);
      KAL_LOAD4(y0, y + i);
      s0 += x0 * y0;
    }
    s += (s0[0] + s0[1]) + (s0[2] + s0[3]);
  }
  for (; i < n; ++i) s += x[i] * y[i];
  return s;
}
// Each of the four sums has its own lanes, so the runs do not affect each other. From 16 terms on
// the grouping differs from that of dotContiguous, and the two may then differ in the last bits.
__attribute__((target_clones("avx2", "default"))) void dotContiguous4(
    const double* x, const double* y0, const double* y1, const double* y2, const double* y3,
    std::int64_t n, double* out) {
  std::int64_t i = 0;
  V4 s0 = {0.0, 0.0, 0.0, 0.0}, s1 = s0, s2 = s0, s3 = s0;
  V4 xv, a0, a1, a2, a3;
  if (n >= 8) {
    // Two sets of partial sums, so that consecutive additions do not wait on each other.
    V4 t0 = s0, t1 = s0, t2 = s0, t3 = s0, xw, b0, b1, b2, b3;
    for (; i + 8 <= n; i += 8) {
      KAL_LOAD4(xv, x + i);
      KAL_LOAD4(xw, x + i + 4);
      KAL_LOAD4(a0, y0 + i);
      KAL_LOAD4(b0, y0 + i + 4);
      KAL_LOAD4(a1, y1 + i);
      KAL_LOAD4(b1, y1 + i + 4);
      KAL_LOAD4(a2, y2 + i);
      KAL_LOAD4(b2, y2 + i + 4);
      KAL_LOAD4(a3, y3 + i);
      KAL_LOAD4(b3, y3 + i + 4);
      s0 += xv * a0;
      t0 += xw * b0;
      s1 += xv * a1;
      t1 += xw * b1;
      s2 += xv * a2;
      t2 += xw * b2;
      s3 += xv * a3;
      t3 += xw * b3;
    }
    s0 += t0;
    s1 += t1;
    s2 += t2;
    s3 += t3;
  }
  // Runs at most once, since fewer than eight terms are left.
  for (; i + 4 <= n; i += 4) {
    KAL_LOAD4(xv, x + i);
    KAL_LOAD4(a0, y0 + i);
    KAL_LOAD4(a1, y1 + i);
    KAL_LOAD4(a2, y2 + i);
    KAL_LOAD4(a3, y3 + i);
    s0 += xv * a0;
    s1 += xv * a1;
    s2 += xv * a2;
    s3 += xv * a3;
  }
  double r0 = (s0[0] + s0[1]) + (s0[2] + s0[3]);
  double r1 = (s1[0] + s1[1]) + (s1[2] + s1[3]);
  double r2 = (s2[0] + s2[1]) + (s2[2] + s2[3]);
  double r3 = (s3[0] + s3[1]) + (s3[2] + s3[3]);
  for (; i < n; ++i) {
    r0 += x[i] * y0[i];
    r1 += x[i] * y1[i];
    r2 += x[i] * y2[i];
    r3 += x[i] * y3[i];
  }
  // Stored after the last read, so out may overlap the inputs.
  out[0] = r0;
  out[1] = r1;
  out[2] = r2;
  out[3] = r3;
}
#undef KAL_LOAD4

// Divides rather than multiplying by 1 / d, which would round twice. Each block is loaded before
// it is stored, so out may be x itself. For n = 7 the blocks are 4, 2 and 1; d is not tested for
// zero.
__attribute__((target_clones("avx2", "default"))) void divideContiguous(const double* x, double d,
                                                                        double* out,
                                                                        std::int64_t n) {
  typedef double Pair __attribute__((vector_size(16)));
  const Pair dd = {d, d};
  std::int64_t i = 0;
  const V4 d4 = {d, d, d, d};
  for (; i + 4 <= n; i += 4) {
    V4 v;
    std::memcpy(&v, x + i, sizeof v);
    v = v / d4;
    std::memcpy(out + i, &v, sizeof v);
  }
  for (; i + 2 <= n; i += 2) {
    Pair v;
    std::memcpy(&v, x + i, sizeof v);
    v = v / dd;
    std::memcpy(out + i, &v, sizeof v);
  }
  for (; i < n; ++i) out[i] = x[i] / d;
}

}  // namespace kal
