// Bessel functions of the first kind of a complex argument, for the analytic solutions of
// induction in a long cylinder.
#pragma once
#include <complex>

namespace kal::test {

// J_n(z) by its power series (|z| up to about 30).
inline std::complex<double> besselJ(int n, std::complex<double> z) {
  std::complex<double> term = n == 0 ? std::complex<double>(1.0) : z / 2.0, sum = term;
  for (int m = 1; m < 200; ++m) {
    term *= -(z * z / 4.0) / double(m * (m + n));
    sum += term;
    if (std::abs(term) < 1e-18 * std::abs(sum)) break;
  }
  return sum;
}

}  // namespace kal::test
