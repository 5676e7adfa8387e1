// A material point driven by strain histories for the return-mapping tests: one
// elasto-plastic material with the linear-hardening flow stress (model 6), its state, and
// a uniaxial-stress driver that finds the lateral strains of zero lateral stress.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "../material/material_fixture.h"
#include "fem2d/common/blocks.h"
#include "fem2d/common/driver_blocks.h"
#include "fem2d/common/plasticity_blocks.h"
#include "fem2d/material/blocks.h"
#include "fem2d/matpoint/ep_kernels.h"
#include "fem2d/matpoint/ep_returns.h"

namespace kal::test {

inline constexpr double kE = 200000.0, kNu = 0.3, kS0 = 200.0, kH = 2000.0;

struct PointState {
  double stress[6] = {}, eps = 0.0, state = 0.0, alpha[6] = {}, creep[6] = {};
};

struct PointOut {
  double D[36] = {}, dplas[6] = {}, rate = 0.0, o1[6] = {}, o2[6] = {}, o3[6] = {};
  double q1 = 0.0, q2 = 0.0, ratlim = 0.0;
  std::int32_t converged = 1;
};

using Return = std::function<void(EpPoint&)>;

class EpPointTest : public MaterialTest {
 protected:
  void SetUp() override {
    MaterialTest::SetUp();
    GETP = {};
    GETP.IGEOTP = 1;
    IPKIN = {};
    ELPBLK = {};
    ELPBLK.E = kE;
    ELPBLK.NU = kNu;
    EPRUN = {};
    EPSTEP = {};
    CRPBLK = {};
    DRVSW = {};
    HTTM = {};
    SSTU = {};
    SSTU.DTSTEP(1) = 1.0;
    m = model.addMaterial();
    model.word(m, 12) = 6;  // yield stress plus linear hardening, constants
    model.coef(m, 3) = kS0;
    model.coef(m, 5) = kH;
    MATCUR.CURMAT = m;
  }

  // One call of the return with the strain increment de (nc values).
  PointOut call(const Return& ret, PointState& s, const double* de, int nc = 4) {
    PointOut o;
    double d[6] = {};
    for (int k = 0; k < nc; ++k) d[k] = de[k];
    EpPoint a;
    a.MATREC = model.MATREC(), a.TABDAT = model.TABDAT(), a.TABDIR = model.TABDIR();
    a.ipnum = 1, a.stress = s.stress, a.eps = &s.eps, a.state = &s.state, a.alpha = s.alpha;
    a.creep = s.creep, a.T0 = T0, a.T1 = T1, a.Tref = 20.0, a.ratlim = &o.ratlim;
    a.dplas = o.dplas, a.rate = &o.rate, a.o1 = o.o1, a.o2 = o.o2, a.o3 = o.o3, a.q1 = &o.q1;
    a.q2 = &o.q2, a.deps = d, a.D = o.D, a.nc = nc, a.elementRate = elementRate;
    ret(a);
    o.converged = a.converged;
    return o;
  }

  // Uniaxial stress in component 1: a strain increment d11 with the lateral strains
  // (components 2 and 3, equal by symmetry) that leave zero lateral stress.
  PointOut uniaxial(const Return& ret, PointState& s, double d11) {
    double x = -kNu * d11;
    PointOut o;
    for (int it = 0; it < 50; ++it) {
      PointState t = s;
      const double de[4] = {d11, x, x, 0.0};
      o = call(ret, t, de);
      const double r = t.stress[1];
      if (std::fabs(r) < 1e-11 * kS0) {
        s = t;
        return o;
      }
      x -= r / (mat(o.D, 4, 2, 2) + mat(o.D, 4, 2, 3));
    }
    ADD_FAILURE() << "no uniaxial stress state";
    return o;
  }

  MaterialModel model;
  int m = 0;
  double T0 = 20.0, T1 = 20.0;  // element temperatures of the step
  double elementRate = 0.0;     // the element's mean effective strain rate
};

// Closed form of uniaxial tension with linear isotropic hardening.
inline double linearHardeningStress(double e) {
  const double ey = kS0 / kE;
  return e <= ey ? kE * e : (kS0 + kH * e) / (1.0 + kH / kE);
}

}  // namespace kal::test
