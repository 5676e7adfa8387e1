// One elasto-plastic element with its storage, temperatures and object row, for the element
// tests of the built-in and the user element.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "../matpoint/ep_point.h"
#include "fem2d/element/ep_element.h"

namespace kal::test {

// A distorted quadrilateral, counter-clockwise, away from the axis.
inline constexpr double kX0[8] = {12.0, 11.5, 9.8, 12.3, 10.2, 9.9, 12.6, 10.4};

struct OneElement {
  std::vector<double> st = std::vector<double>(28 * 4, 0.0);
  double ek[64] = {}, re[8] = {}, efs = 0.0, efr = 0.0;
  double xy[8] = {}, du[8] = {}, vel[8] = {}, temp[4] = {20, 20, 20, 20}, dtemp[4] = {};
  std::vector<double> orow = std::vector<double>(100, 0.0);
  std::int32_t igeotp = 2, flag = 0;

  View<double> arr(int off, int len) { return View<double>(st.data() + off, 1, len); }
  EpArrays arrays() {
    // Offsets of the ten arrays for n = 4 (one element of four components).
    return {arr(0, 16), arr(16, 4),  arr(20, 16), arr(36, 4),  arr(40, 16),
            arr(56, 4), arr(60, 16), arr(76, 16), arr(92, 16), arr(108, 4)};
  }
  EpElementArgs args(MaterialModel& model) {
    EpElementArgs a;
    a.ek = ek, a.re = re, a.MATREC = model.MATREC(), a.TABDAT = model.TABDAT();
    a.TABDIR = model.TABDIR(), a.XY = xy, a.DU = du, a.VEL = vel;
    a.OBJREC = View<double>(orow.data(), 1, 100), a.TEMP = temp, a.DTEMP = dtemp;
    a.EFSTR = &efs, a.EFRATE = &efr, a.S = arrays(), a.IGEOTP = igeotp, a.flag = flag;
    efr = 0.0;
    return a;
  }
  // The built-in element.
  bool run(MaterialModel& model) { return EPSTF(args(model)); }
  // Iterate stress of point p (1..4), component c (1..4).
  double sigma(int p, int c) const { return st[20 + 4 * (p - 1) + c - 1]; }
};

// The n x n element matrix of `el` (as `run` left it) against central differences of the
// residual of `run` over the n nodal velocities, within 1e-4 of the matrix's largest entry;
// with `nonZero` that entry must not be zero (a fatal failure).
template <class Element, class Run>
void expectMatrixIsResidualDerivative(const Element& el, int n, Run run, bool nonZero = false) {
  const std::vector<double> ek(el.ek, el.ek + n * n);
  double big = 0.0;
  for (double v : ek) big = std::max(big, std::fabs(v));
  if (nonZero) {
    ASSERT_GT(big, 0.0);
  }
  const double h = 1e-7;
  for (int j = 0; j < n; ++j) {
    Element plus = el, minus = el;
    plus.vel[j] += h, minus.vel[j] -= h;
    run(plus), run(minus);
    for (int i = 0; i < n; ++i)
      EXPECT_NEAR(ek[static_cast<std::size_t>(n * j + i)], -(plus.re[i] - minus.re[i]) / (2 * h),
                  1e-4 * big)
          << "(" << i << "," << j << ")";
  }
}

}  // namespace kal::test
