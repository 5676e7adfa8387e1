/*
 * Assembles and evaluates the finite-element system of the azimuthal induction field. INDINF
 * clears the system, walks the elements of the assembled objects, settles coil current or
 * conductivity, lets INDSTF integrate the element matrix and adds it with ZSKYAS; INDASM adds the
 * contact ties and so must come second. After the solve, INDELM turns the nodal field into moduli,
 * element means, field strengths and, under power control, conductor losses. Material values pass
 * through the shared block EMPRW, which elementProperties fills for one element at a time, while
 * frequency and power state pass through PTYI.
 */
#include "fem2d/electrical/induction_fem.h"

#include <algorithm>
#include <cmath>

#include "fem2d/common/blocks.h"
#include "fem2d/common/driver_blocks.h"
#include "fem2d/common/object_record.h"
#include "fem2d/common/object_table.h"
#include "fem2d/common/run_stop.h"
#include "fem2d/common/solver_blocks.h"
#include "fem2d/common/stored_words.h"
#include "fem2d/common/table_helpers.h"
#include "fem2d/electrical/induction_objects.h"
#include "fem2d/electrical/voltage_field.h"
#include "fem2d/element/infinite_elements.h"
#include "fem2d/element/jacobian.h"
#include "fem2d/material/blocks.h"
#include "fem2d/material/em_properties.h"
#include "fem2d/solver/equation_numbering.h"
#include "lib2d/format.h"
#include "lib2d/freeread.h"
#include "lib2d/units.h"

namespace kal {

void elementNodes(const InductionFieldArgs& a, std::int32_t e, std::int32_t* nodes, double* XY) {
  for (int i = 0; i < 4; ++i) {
    // Four node words per element: element 3 starts at word 9.
    const std::int32_t n = a.ELMCON(4 * std::int64_t(e - 1) + i + 1);
    nodes[i] = n;
    XY[2 * i] = a.RZ(2 * std::int64_t(n) - 1);
    XY[2 * i + 1] = a.RZ(2 * std::int64_t(n));
  }
}

void elementProperties(const InductionFieldArgs& a, std::int32_t e, std::int32_t& remembered) {
  const EmState s = elementEmState(a.ELMCON, e, a.NODTMP, a.CBCONC, a.STATE, a.HABS);
  EMPROP(s, a.MATREC, remembered, a.ELMMAT(e), a.TABDAT, a.TABDIR, fractionRow(a.VFRACT, e));
}

View<double> objectRow(const InductionFieldArgs& a, std::int32_t k) {
  const std::int64_t ld = a.OBJREC.ld();
  return View<double>(a.OBJREC.at(1 + ld * (k - 1)), 1, ld);
}

namespace {

constexpr Zval kI(0.0, 1.0);
constexpr double kGaussPoints[2] = {-kInductionGauss, kInductionGauss};

// Packed position of (a, b), a <= b, of an n-node element (1-based).
int packed(int a, int b, int n) {
  // For n = 4, the pair (2, 3) gives 4 - 0 + 2 = 6, after the four entries of row 1 and the entry
  // (2, 2); (3, 2) gives the same place.
  const int r = std::min(a, b), c = std::max(a, b);
  return (r - 1) * n - (r - 1) * (r - 2) / 2 + (c - r + 1);
}

bool assembled(const InductionFieldArgs& a, std::int32_t k) {
  const std::int32_t e1 = objWord(a.OBJTBL, k, kObjFirstElem);
  return objWord(a.OBJTBL, k, kObjThermal) != 0 && e1 != 0 &&
         objWord(a.OBJTBL, k, kObjLastElem) - e1 + 1 != 0;
}

// The coil source of object k: current density J, power share C with P, or voltage per
// length C with E (Part of the pass assembly).
struct CoilSource {
  double J = 0.0, P = 0.0, E = 0.0, C = 0.0;
};
CoilSource coilSource(const InductionFieldArgs& a, std::int32_t k) {
  CoilSource s;
  View<double> row = objectRow(a, k);
  const std::int32_t K = nearestWord(row(orec::coilSourceKind));
  const double V = row(orec::heatingSource);
  // For the timed kinds V is a table number, looked up at the current time, not the source value
  // itself.
  auto timed = [&] { return tableValue(a.TABDAT, a.TABDIR, nearestWord(V), ADS2.TIMNOW); };
  const auto i = static_cast<std::size_t>(k - 1);
  switch (K) {
    case 0: s.J = V; break;
    case 1: s.J = timed(); break;
    case 10:
    case 11:
      s.P = K == 10 ? V : timed();
      // C is twice the power density, so that J = sqrt(C / rho) is an amplitude. P = 1000 and
      // COILV = 0.01 give 200000, and PWRFAC 0.1 brings it to 20000. With rho = 2e-8, J is 1e6,
      // and the mean loss rho J^2 / 2 times the volume is 100, the coil's share of P.
      if (s.P > 0.0 && PTYI.COILV[i] > 0.0) s.C = 2.0 * s.P / PTYI.COILV[i];
      // The full target is kept beside the scaled share set next. INDINF comes here once per
      // element, so both must be assignments and not sums.
      PTYI.PWRTGT[i] = s.P;
      PTYI.OBJPWR[i].real(s.P * PTYI.PWRFAC);
      s.C *= PTYI.PWRFAC;
      PTYI.PWRCTL = 1;
      break;
    case 20:
    case 21:
      s.E = K == 20 ? V : timed();
      if (s.E > 0.0 && PTYI.COILL[i] > 0.0) s.C = s.E / PTYI.COILL[i];
      break;
    default: break;
  }
  return s;
}

// A voltage-fed coil without a positive resistivity and turn length takes no current: it
// would heat nothing while its source says otherwise.
[[noreturn]] void stopOnUnfedVoltageCoil(std::int32_t k) {
  writeFmt(IOUT,
           "(/,' *** ERROR: induction coil object',I5,' has a source voltage but carries no ',"
           "'current (its resistivity and turn length must be positive)')",
           {k});
  stopOnError(kStopInvalidValue);
}

}  // namespace

void INDJAC(const double* XY, double S, double T, std::int32_t NEL, std::int32_t IGEOTP, double* N,
            double* D, double& DXJ, double& R) {
  N[0] = (1.0 - S) * (1.0 - T) / 4.0;
  N[1] = (1.0 + S) * (1.0 - T) / 4.0;
  N[2] = (1.0 + S) * (1.0 + T) / 4.0;
  N[3] = (1.0 - S) * (1.0 + T) / 4.0;
  const double dS[4] = {-(1.0 - T) / 4.0, (1.0 - T) / 4.0, (1.0 + T) / 4.0, -(1.0 + T) / 4.0};
  const double dT[4] = {-(1.0 - S) / 4.0, -(1.0 + S) / 4.0, (1.0 + S) / 4.0, (1.0 - S) / 4.0};
  double j11 = 0.0, j12 = 0.0, j21 = 0.0, j22 = 0.0;
  R = 0.0;
  for (int k = 0; k < 4; ++k) {
    j11 += dS[k] * XY[2 * k];
    j12 += dS[k] * XY[2 * k + 1];
    j21 += dT[k] * XY[2 * k];
    j22 += dT[k] * XY[2 * k + 1];
    R += N[k] * XY[2 * k];
  }
  DXJ = j11 * j22 - j12 * j21;
  if (DXJ <= 0.0) {
    writeFmt(IOUT,
             "(/,' SORRY, NEGATIVE JACOBIAN DETECTED AT ELEMENT NO. ',I5,/,' DXJ,S,T  =  ',"
             "3F15.7)",
             {NEL, DXJ, S, T});
    STOPC.ISTOP = 3;
  }
  // A zero determinant gives zero derivatives instead of a division by zero, so the work can go on
  // after the report.
  const double inv = DXJ != 0.0 ? 1.0 / DXJ : 0.0;
  for (int k = 0; k < 4; ++k) {
    D[2 * k] = (j22 * dS[k] - j12 * dT[k]) * inv;
    D[2 * k + 1] = (-j21 * dS[k] + j11 * dT[k]) * inv;
  }
  // Done last, since the derivatives need the plain determinant. The factor R makes it the volume
  // weight per radian.
  if (IGEOTP == 1) DXJ *= R;
}

void INDSTF(const InductionElementArgs& a, Zval* EK, Zval* EF) {
  std::fill_n(EK, 10, Zval(0.0));
  std::fill_n(EF, 4, Zval(0.0));
  const double w = PTYI.OMEGC;
  // Reads EMPRW, so elementProperties must have run last for this very element.
  const double nu = 1.0 / (EMPRW.PMEAB * a.AMU0);
  const double eps = w * w * EMPRW.PERMIT * a.EPS0;
  for (double s : kGaussPoints) {
    for (double t : kGaussPoints) {
      double N[4], D[8], det = 0.0, r = 0.0;
      if (a.INF == 1) {
        INFJAC(a.XY, s, t, a.NEL, 0, N, D, det, a.IOBJ, r);
      } else {
        INDJAC(a.XY, s, t, a.NEL, a.IGEOTP, N, D, det, r);
      }
      Zval J = 0.0;
      for (int k = 0; k < 4; ++k) J += N[k] * a.SRC[k];
      double curl[4];
      // The axisymmetric curl term (1/r) d(rN)/dr = dN/dr + N/r. Gauss points lie inside the
      // element, so in an ordinary element r stays above 0 even when one side is on the axis.
      for (int k = 0; k < 4; ++k) curl[k] = D[2 * k] + N[k] / r;
      for (int p = 0; p < 4; ++p) {
        EF[p] += kI * w * N[p] * det * J;
        for (int q = p; q < 4; ++q) {
          const double nn = N[p] * N[q];
          // The real part is the curl stiffness less the displacement-current term; the eddy
          // currents make the imaginary part. The matrix is symmetric, so q starts at p.
          const double re =
              det * ((curl[p] * curl[q] + D[2 * p + 1] * D[2 * q + 1]) * nu - eps * nn);
          EK[packed(p + 1, q + 1, 4) - 1] += Zval(re, det * a.SIGMA * w * nn);
        }
      }
    }
  }
}

void ZSKYAS(View<Zval> A, View<Zval> B, const Zval* EK, const Zval* EF, View<std::int32_t> DIAG,
            const std::int32_t* LM, int n) {
  for (int i = 1; i <= n; ++i) {
    const std::int32_t ei = LM[i - 1];
    if (ei <= 0) continue;
    B(ei) += EF[i - 1];
    for (int j = 1; j <= n; ++j) {
      const std::int32_t ej = LM[j - 1];
      // The loops visit both (i, j) and (j, i), and this test keeps the one that falls in the
      // column of ei. Two local nodes sharing an equation pass both times, as the diagonal then
      // needs.
      if (ej <= 0 || ej > ei) continue;
      // A column runs from its diagonal upward: ei = 5 and ej = 3 go to DIAG(5) + 2. The profile
      // must already reach that far, or the value lands in another column.
      A(DIAG(ei) + (ei - ej)) += EK[packed(i, j, n) - 1];
    }
  }
}

void INDINF(const InductionFieldArgs& a, View<Zval> A, View<Zval> B, View<std::int32_t> EQN,
            View<std::int32_t> DIAG, View<Zval> ZEL) {
  const std::int32_t neq = CNEQ.NEQ();
  for (std::int32_t j = 1; j <= neq; ++j) B(j) = 0.0;
  for (std::int32_t p = 1; p < DIAG(neq + 1); ++p) A(p) = 0.0;
  PTYI.reserveObjects(a.NUMOBJ);
  // Reset with each assembly, so that inductionPowerOffTarget judges the coils of the last one
  // only.
  unpoweredCoil = 0;
  std::int32_t unfedVoltageCoil = 0;
  for (std::int32_t k = 1; k <= a.NUMOBJ; ++k) {
    std::int32_t iflag = 0;
    OMEGAF(objectRow(a, k), a.TABDAT, a.TABDIR, iflag, k);
    if (!assembled(a, k)) continue;
    std::int32_t remembered = 0;
    const bool coil = INDFLG[static_cast<std::size_t>(k - 1)] == kCoil;
    for (std::int32_t e = objWord(a.OBJTBL, k, kObjFirstElem);
         e <= objWord(a.OBJTBL, k, kObjLastElem); ++e) {
      CoilSource src = coilSource(a, k);
      std::int32_t nodes[4], lm[4];
      double XY[8];
      Zval S[4];
      elementNodes(a, e, nodes, XY);
      for (int i = 0; i < 4; ++i) {
        lm[i] = EQN(nodes[i]);
        // The field as it stands drives the element, unless the test below finds the pass
        // frequency and replaces it by the coil current.
        S[i] = iflag == 1 ? ZEL(nodes[i]) : Zval(0.0);
      }
      elementProperties(a, e, remembered);
      const double rho = EMPRW.RESIST;
      // A resistivity of 1e10 or more counts as an insulator without eddy currents.
      double sigma = rho < 1e10 ? 1.0 / rho : 0.0;
      if (coil) {
        // The coil current is imposed, so the coil's own conductivity must not add eddy currents
        // to it.
        sigma = 0.0;
        // A coil of resistivity 0 carries no current from a power or voltage source.
        if (src.P > 1e-20) {
          src.J = rho > 0.0 ? std::sqrt(src.C / rho) : 0.0;
          // The negated test also catches a NaN. The coil is only noted here;
          // inductionPowerOffTarget stops the run after the solve.
          if (!(src.J > 0.0)) unpoweredCoil = k;
        }
        if (src.E > 1e-20) {
          src.J = rho > 0.0 ? src.C / rho : 0.0;
          if (!(src.J > 0.0)) unfedVoltageCoil = k;
        }
      }
      // The frequencies are compared exactly: a rounding difference would leave ZEL as the source
      // in place of J.
      if (iflag == 1 && (PTYI.NFRQ < 2 || PTYI.FREQCY == PTYI.OMEGC)) {
        sigma = 0.0;
        // With DUALMD 2 the weight goes onto the current, and accumulatePass then adds the fields
        // unweighted.
        const double J = PTYI.NFRQ >= 2 && PTYI.DUALMD == 2 ? src.J * PTYI.FRQWC : src.J;
        std::fill_n(S, 4, Zval(J));
      }
      InductionElementArgs ea;
      ea.XY = XY, ea.SRC = S, ea.IGEOTP = a.IGEOTP, ea.NEL = e, ea.IOBJ = k;
      ea.INF = e <= a.INFFLG.extent() ? a.INFFLG(e) : 0;
      ea.SIGMA = sigma, ea.AMU0 = a.AMU0, ea.EPS0 = a.EPS0;
      Zval EK[10], EF[4];
      INDSTF(ea, EK, EF);
      ZSKYAS(A, B, EK, EF, DIAG, lm, 4);
    }
  }
  // The stop waits until the loops are done and names the last such coil.
  if (unfedVoltageCoil > 0) stopOnUnfedVoltageCoil(unfedVoltageCoil);
}

void INDASM(const InductionFieldArgs& a, View<Zval> A, View<Zval> B, View<std::int32_t> EQN,
            View<std::int32_t> DIAG) {
  constexpr double kPenalty = 1e10;
  const ScalarPairArgs sa{a.BNDRY, a.RZ, a.BDYNOD, EQN, a.NUMNP, a.IGEOTP};
  std::vector<double> K;
  std::vector<std::int32_t> LM;
  std::vector<Zval> EK, EF;
  for (std::int32_t k = 1; k <= a.NIFREC; ++k) {
    const View<std::int32_t> pair(a.CNPAIR.at(7 * std::int64_t(k - 1) + 1), 1, 7);
    if (pair(1) == -1 || !scalarPairElement(sa, pair, kPenalty, K, LM)) continue;
    EK.assign(K.size(), 0.0);
    // The same penalty on both parts makes the factor K (1 + i). EF stays zero because a tie
    // brings no load of its own.
    for (std::size_t i = 0; i < K.size(); ++i) EK[i] = Zval(K[i], K[i]);
    EF.assign(LM.size(), 0.0);
    ZSKYAS(A, B, EK.data(), EF.data(), DIAG, LM.data(), static_cast<int>(LM.size()));
  }
}

void INDPWR(const InductionFieldArgs& a, View<Zval> ZEL, double h) {
  // For IUNIT 2 this factor and the 1055000 below cancel, their product being 1 up to rounding.
  const double c = a.IUNIT == 2 ? 9.47867298578199e-07 : 1.0;
  for (std::int32_t k = 1; k <= a.NUMOBJ; ++k) {
    const std::int32_t state = objWord(a.OBJTBL, k, kObjState);
    if (state == 0 || state == 2) continue;
    for (std::int32_t n = objWord(a.OBJTBL, k, kObjFirstNode);
         n >= 1 && n <= objWord(a.OBJTBL, k, kObjLastNode); ++n)
      a.ZELABS(n) = std::abs(ZEL(n));
  }
  for (std::int32_t k = 1; k <= a.NUMOBJ; ++k) {
    // Only source-free conductors are summed; the share of a power-fed coil is already in the real
    // part of OBJPWR.
    if (objWord(a.OBJTBL, k, kObjState) == 0 || objectRow(a, k)(orec::heatingSource) != 0.0 ||
        INDFLG[static_cast<std::size_t>(k - 1)] == kCoil || !assembled(a, k))
      continue;
    double P = 0.0;
    for (std::int32_t e = objWord(a.OBJTBL, k, kObjFirstElem);
         e <= objWord(a.OBJTBL, k, kObjLastElem); ++e) {
      std::int32_t nodes[4], remembered = 0;
      double XY[8];
      elementNodes(a, e, nodes, XY);
      elementProperties(a, e, remembered);
      const double rho = EMPRW.RESIST;
      if (rho == 0.0) continue;
      double u = 0.0;
      // A negative resistivity leaves u at 0 and so adds no loss. Otherwise u is the mean of the
      // four moduli, not the modulus of the mean.
      if (rho >= 0.0)
        for (int i = 0; i < 4; ++i) u += 0.25 * std::abs(ZEL(nodes[i]));
      double vol = 0.0;
      for (double s : kGaussPoints)
        for (double t : kGaussPoints) {
          double N[4], D[8], det = 0.0;
          JACQ4(XY, s, t, e, a.IGEOTP, N, D, det, k);
          vol += det;
        }
      P += u * u * h * c / rho * vol;
    }
    P *= 2.0 * kPiVolume;
    if (a.IUNIT != 1) P *= 1055000.0;
    PTYI.OBJPWR[static_cast<std::size_t>(k - 1)].imag(P);
  }
}

void storeElementField(const InductionFieldArgs& a, std::int32_t e, std::int32_t k,
                       const ElementCurl& c) {
  PTYI.FREQCY = PTYI.OMEGC;
  Zval Hr = 0.0, Hz = 0.0;
  if (PTYI.OMEGC > 0.0 && EMPRW.PMEAB > 0.0) {
    const double f = PTYI.OMEGC * EMPRW.PMEAB * a.AMU0;
    Hr = kI * c.Sz / f * c.scale;
    Hz = kI * c.Sr / f * c.scale;
  }
  a.ZMAG(1, e) = std::abs(Hr);
  a.ZMAG(2, e) = std::abs(Hz);
  // std::norm is the squared modulus: |H_r| = 3 and |H_z| = 4 give 5.
  a.HABS(e) = std::sqrt(std::norm(Hr) + std::norm(Hz));
  if (DBGW.IDBGCD == 21 && k == 1 && e == objWord(a.OBJTBL, 1, kObjFirstElem)) {
    const Zval p1 = c.printSums ? c.Sz : Hr, p2 = c.printSums ? c.Sr : Hz;
    writeFree(IOUT, {"ZMAG(N", e, a.ZMAG(1, e), a.ZMAG(2, e)});
    writeFree(IOUT, {"Z1 Z3 ZI ", p1.real(), p1.imag(), p2.real(), p2.imag(), 0.0, 1.0});
    writeFree(IOUT, {"FREQCY PMEAB AMU0", PTYI.FREQCY, EMPRW.PMEAB, a.AMU0});
  }
}

namespace {

// The field strength of element e from the nodal field U (four values).
void elementField(const InductionFieldArgs& a, std::int32_t e, std::int32_t k,
                  const std::int32_t* nodes, const double* XY, View<Zval> ZEL) {
  // The sums over the four Gauss points are scaled by 0.25, a plain mean that is not weighted by
  // the determinant.
  Zval Sz = 0.0, Sr = 0.0;
  for (double s : kGaussPoints)
    for (double t : kGaussPoints) {
      double N[4], D[8], det = 0.0, r = 0.0;
      INDJAC(XY, s, t, e, a.IGEOTP, N, D, det, r);
      for (int i = 0; i < 4; ++i) {
        Sz += D[2 * i + 1] * ZEL(nodes[i]);
        Sr += (D[2 * i] + N[i] / r) * ZEL(nodes[i]);
      }
    }
  storeElementField(a, e, k, {Sz, Sr, 0.25, false});
}

}  // namespace

bool evaluatedObjectModuli(const InductionFieldArgs& a, std::int32_t k, View<Zval> ZEL) {
  const std::int32_t state = objWord(a.OBJTBL, k, kObjState);
  if (state == 0 || state == 2) return false;
  std::int32_t iflag = 0;
  OMEGAF(objectRow(a, k), a.TABDAT, a.TABDIR, iflag, k);
  // The test n >= 1 ends the loop at once for an object whose first-node word is 0.
  for (std::int32_t n = objWord(a.OBJTBL, k, kObjFirstNode);
       n >= 1 && n <= objWord(a.OBJTBL, k, kObjLastNode); ++n)
    a.ZELABS(n) = std::abs(ZEL(n));
  return true;
}

void INDELM(const InductionFieldArgs& a, View<Zval> ZEL) {
  if (PTYI.PWRCTL > 0) INDPWR(a, ZEL, 0.5);
  for (std::int32_t k = 1; k <= a.NUMOBJ; ++k) {
    if (!evaluatedObjectModuli(a, k, ZEL)) continue;
    const std::int32_t e1 = objWord(a.OBJTBL, k, kObjFirstElem);
    const std::int32_t e2 = objWord(a.OBJTBL, k, kObjLastElem);
    for (std::int32_t e = std::max(e1, 1); e <= e2; ++e) {
      std::int32_t nodes[4];
      double XY[8];
      elementNodes(a, e, nodes, XY);
      for (int i = 0; i < 4; ++i) a.ZELELM(e) += 0.25 * ZEL(nodes[i]);
    }
    std::int32_t remembered = 0;
    for (std::int32_t e = std::max(e1, 1); e <= e2; ++e) {
      std::int32_t nodes[4];
      double XY[8];
      elementNodes(a, e, nodes, XY);
      // Has to precede elementField, which needs the permeability of this element from EMPRW.
      elementProperties(a, e, remembered);
      elementField(a, e, k, nodes, XY, ZEL);
    }
  }
}

}  // namespace kal
