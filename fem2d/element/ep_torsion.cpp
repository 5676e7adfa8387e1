// The elasto-plastic element of geometry 3 (EPSTFT, with its point loop EPINTT): three
// velocity components per node and six stress components per point; the strain increment
// comes straight from the six-row strain-displacement matrix of JACTR3 at the mid-step
// node positions, without rotations or mean dilatation. With keepMatrix false (the
// re-evaluation of a shortened increment, EPSTTS) the matrix is evaluated at the node
// coordinates and neither matrix nor residual is returned.
#include <algorithm>
#include <cmath>

#include "fem2d/common/blocks.h"
#include "fem2d/common/object_record.h"
#include "fem2d/common/plasticity_blocks.h"
#include "fem2d/element/ep_element.h"
#include "fem2d/element/jacobian.h"
#include "fem2d/element/plastic_stiffness.h"
#include "fem2d/element/state_update.h"
#include "fem2d/material/blocks.h"
#include "fem2d/material/material_record.h"
#include "fem2d/matpoint/ep_returns.h"

namespace kal {

namespace {

// Evaluates the 12-term residual and 12 x 12 matrix of a four-node element and updates its point
// state. EPSTFT first fills the local blocks with weights and strain-displacement matrices, gather
// adds the stored state, and EPINTT sends the four points through EPCNST while summing force and
// stiffness. Then scatter writes the updated state to the storage and outputRow averages the
// selected results. Stress, strain and state are read from IPSIG, IPEQP, IPSTV and IPTNS but
// written to their N-suffixed counterparts, so repeated evaluations start from the same stored
// values.
constexpr int kNc = 6;
constexpr double kA = 0.57735026918963;

// The element's local state (point p, component c at [p][c]).
struct TorsionBlocks {
  double sig[4][kNc] = {}, tns[4][kNc] = {}, rate1[4][kNc] = {}, rate2[4][kNc] = {};
  double o1[4][kNc] = {}, o2[4][kNc] = {}, o3[4][kNc] = {}, deps[4][kNc] = {};
  double eqp[4] = {}, stv[4] = {}, q1[4] = {}, q2[4] = {}, w[4] = {};
  // Six rows by twelve velocity terms, stored by columns: row c of term k is at k * 6 + c.
  double B[4][72] = {};
  // F sums the internal force before its sign is reversed; K holds just the upper triangle, with
  // entry (i, j), i <= j, at j * 12 + i.
  double F[12] = {}, K[144] = {};
};

// One-based position of component c at point p of element e. For e = 2, p = 3, c = 4 it gives (1 *
// 4 + 2) * 6 + 4 = 40.
std::int64_t tensorAt(std::int64_t e, int p, int c) { return ((e - 1) * 4 + p - 1) * kNc + c; }

void gather(const EpElementArgs& a, TorsionBlocks& t) {
  for (int p = 1; p <= 4; ++p) {
    for (int c = 1; c <= kNc; ++c) {
      t.sig[p - 1][c - 1] = a.S.IPSIG(tensorAt(a.IELM, p, c));
      t.tns[p - 1][c - 1] = a.S.IPTNS(tensorAt(a.IELM, p, c));
    }
    t.eqp[p - 1] = a.S.IPEQP(4 * (std::int64_t(a.IELM) - 1) + p);
    t.stv[p - 1] = a.stepCount >= 1 ? a.S.IPSTV(4 * (std::int64_t(a.IELM) - 1) + p) : 0.0;
  }
}

void scatter(const EpElementArgs& a, const TorsionBlocks& t) {
  for (int p = 1; p <= 4; ++p) {
    for (int c = 1; c <= kNc; ++c) {
      a.S.IPSIGN(tensorAt(a.IELM, p, c)) = t.sig[p - 1][c - 1];
      a.S.IPRATE(tensorAt(a.IELM, p, c)) = t.rate1[p - 1][c - 1];
      a.S.IPTNSN(tensorAt(a.IELM, p, c)) = t.tns[p - 1][c - 1];
    }
    a.S.IPEQPN(4 * (std::int64_t(a.IELM) - 1) + p) = t.eqp[p - 1];
    a.S.IPSTVN(4 * (std::int64_t(a.IELM) - 1) + p) = t.stv[p - 1];
  }
  for (int c = 1; c <= kNc; ++c) {
    double m = 0.0;
    for (int p = 0; p < 4; ++p) m += 0.25 * t.rate2[p][c - 1];
    a.S.ELRATE((std::int64_t(a.IELM) - 1) * kNc + c) = m;
  }
}

// The element's output row (six components per selected group).
void outputRow(const EpElementArgs& a, const TorsionBlocks& t) {
  if (a.sel == nullptr || a.EPOUT == nullptr) return;
  const double(*groups[4])[kNc] = {t.o1, t.o2, t.o3, t.deps};
  // Selected groups are packed without gaps. With sel = {1, 0, 0, 1, 1, 0}, o1 fills words 0..5,
  // deps words 6..11 and the q1 mean word 12.
  int pos = 0;
  for (int g = 0; g < 4; ++g) {
    if (a.sel[g] != 1) continue;
    for (int c = 0; c < kNc; ++c)
      a.EPOUT[pos++] =
          0.25 * (groups[g][0][c] + groups[g][1][c] + groups[g][2][c] + groups[g][3][c]);
  }
  const double* rows[2] = {t.q1, t.q2};
  for (int g = 0; g < 2; ++g)
    if (a.sel[4 + g] == 1)
      a.EPOUT[pos++] = 0.25 * (rows[g][0] + rows[g][1] + rows[g][2] + rows[g][3]);
}

// EPINTT: the four points.
bool EPINTT(const EpElementArgs& a, TorsionBlocks& t, std::int32_t mode, double Tref) {
  const double dt = SSTU.DTSTEP(1);
  double Ts[4];
  for (int k = 0; k < 4; ++k) Ts[k] = a.TEMP[k] - a.DTEMP[k];
  bool converged = true;
  double rateSum = 0.0;
  for (int p = 1; p <= 4; ++p) {
    IPKIN.IPNUM = p;
    double* d = t.deps[p - 1];
    for (int c = 0; c < kNc; ++c) {
      double s = 0.0;
      for (int k = 0; k < 12; ++k) s += t.B[p - 1][k * kNc + c] * a.VEL[k];
      d[c] = dt * s;
    }
    t.q1[p - 1] = t.q2[p - 1] = 0.0;
    // The four points start from the same element rate, because EFRATE is replaced by the point
    // mean after the loop.
    double rate = *a.EFRATE, D[36] = {};
    if (a.ELRTIP != nullptr) a.ELRTIP[p - 1] = *a.EFRATE;
    EpDispatchArgs c;
    c.MATREC = a.MATREC, c.TABDAT = a.TABDAT, c.TABDIR = a.TABDIR, c.ipnum = p, c.mode = mode;
    c.nc = kNc, c.stress = t.sig[p - 1], c.eps = t.eqp + p - 1, c.state = t.stv + p - 1;
    c.tns = t.tns[p - 1], c.rate2 = t.rate2[p - 1], c.rate1 = t.rate1[p - 1], c.rate = &rate;
    c.o1 = t.o1[p - 1], c.o2 = t.o2[p - 1], c.o3 = t.o3[p - 1], c.q1 = t.q1 + p - 1;
    c.q2 = t.q2 + p - 1, c.deps = d, c.D = D, c.Tstart = Ts, c.Tend = a.TEMP, c.Tref = Tref;
    c.ratlim = a.OBJREC(orec::limitRate), c.elementRate = PLADRV.EFRMEA;
    EPCNST(c);
    if (c.converged == 0) converged = false;
    rateSum += rate;
    // Dividing by the step length turns the step amounts into rates before scatter stores them, so
    // dt must not be zero.
    for (int k = 0; k < kNc; ++k) t.rate1[p - 1][k] /= dt, t.rate2[p - 1][k] /= dt;
    const double w = t.w[p - 1];
    const double* Bp = t.B[p - 1];
    for (int k = 0; k < 12; ++k) {
      double f = 0.0;
      for (int m = 0; m < kNc; ++m) f += t.sig[p - 1][m] * Bp[k * kNc + m];
      t.F[k] += w * f;
    }
    for (int j = 0; j < 12; ++j) {
      double DB[kNc];
      for (int m = 0; m < kNc; ++m) {
        DB[m] = 0.0;
        for (int n = 0; n < kNc; ++n) DB[m] += D[n * kNc + m] * Bp[j * kNc + n];
      }
      // Summing i <= j is enough because EPSTFT mirrors the triangle; this relies on a symmetric
      // D.
      for (int i = 0; i <= j; ++i) {
        double v = 0.0;
        for (int m = 0; m < kNc; ++m) v += Bp[i * kNc + m] * DB[m];
        t.K[j * 12 + i] += w * v;
      }
    }
  }
  *a.EFRATE = rateSum / 4;
  return converged;
}

}  // namespace

bool EPSTFT(const EpElementArgs& a) {
  // Flag 0 selects mode 2 and flag 1 mode 3; with another flag the mode of the previous call stays
  // in force.
  static std::int32_t EPMODE = 2;
  if (a.flag == 0) EPMODE = 2;
  if (a.flag == 1) EPMODE = 3;
  const double dt = SSTU.DTSTEP(1);
  // Coordinates come in pairs but velocities in triples, hence the strides 2 and 3. The third
  // velocity component does not move the node in the section.
  double xm[8];
  for (int k = 0; k < 4; ++k)
    for (int c = 0; c < 2; ++c)
      xm[2 * k + c] = a.XY[2 * k + c] + (a.keepMatrix ? 0.5 * dt * a.VEL[3 * k + c] : 0.0);
  static TorsionBlocks t;
  // The static block is cleared for the new element, since F and K are accumulated; this has to
  // precede the B matrices and gather.
  t = TorsionBlocks{};
  const double S[4] = {-kA, -kA, kA, kA}, T[4] = {-kA, kA, -kA, kA};
  for (int p = 0; p < 4; ++p) {
    double shp[4], factor = 0.0;
    JACTR3(xm, View<double>(), S[p], T[p], factor, shp, t.B[p], a.IGEOTP, 1, a.IOBJ, a.IELM);
    t.w[p] = factor;
  }
  gather(a, t);
  const double Tref = MATCUR.CURMAT >= 1 ? materialRow(a.MATREC, MATCUR.CURMAT)(89) : 0.0;
  const bool converged = EPINTT(a, t, EPMODE, Tref);
  scatter(a, t);
  outputRow(a, t);
  double eff[4];
  EFFSTR(&t.sig[0][0], eff, 4, kNc);
  *a.EFSTR = 0.25 * (eff[0] + eff[1] + eff[2] + eff[3]);
  // The re-evaluation leaves here with the state, output row and effective stress already written,
  // and ek and re untouched.
  if (!a.keepMatrix) return converged;
  for (int i = 0; i < 12; ++i) a.re[i] = -t.F[i];
  // The unknowns are velocities and a displacement increment is dt times a velocity, so the
  // stiffness carries the factor dt.
  for (int j = 0; j < 12; ++j)
    for (int i = 0; i <= j; ++i) a.ek[j * 12 + i] = a.ek[i * 12 + j] = dt * t.K[j * 12 + i];
  return converged;
}

}  // namespace kal
