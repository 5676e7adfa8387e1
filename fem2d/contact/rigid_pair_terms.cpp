// Friction and contact-penalty elements of the pairs on rigid curves.
#include "fem2d/contact/rigid_pair_terms.h"

#include <cmath>

#include "fem2d/common/stored_words.h"
#include "fem2d/geometry/searches.h"

namespace kal {

// Only the leading entries for the current N and Nc are zeroed, so both sizes must be set first.
// The geometry columns, velocities and equation numbers are kept.
void PairElement::clear() {
  for (int i = 0; i < N; ++i) r[std::size_t(i)] = 0.0;
  for (int i = 0; i < N * N; ++i) K[std::size_t(i)] = 0.0;
  for (int i = 0; i < Nc; ++i) rc[std::size_t(i)] = 0.0;
  for (int i = 0; i < Nc * Nc; ++i) Kc[std::size_t(i)] = 0.0;
}

void gatherThird(const RigidPairInputs& in, std::int32_t n, int k, PairElement& E) {
  const std::int64_t slot = std::int64_t(in.M->NDOF) * (n - 1) + 3;
  E.vc[std::size_t(k)] = in.M->URZ(slot);
  E.LMc[std::size_t(k)] = in.EQNNUM(slot);
}

namespace {

// Gathers the velocities and equations of a mesh node into entries k, k + 1.
void gatherNode(const RigidPairInputs& in, std::int32_t n, int k, PairElement& E) {
  for (int c = 0; c < 2; ++c) {
    const std::int64_t slot = std::int64_t(in.M->NDOF) * (n - 1) + 1 + c;
    E.v[std::size_t(k + c)] = in.M->URZ(slot);
    E.LM[std::size_t(k + c)] = in.EQNNUM(slot);
  }
}
// Gathers the reference node of master boundary b (Vx, Vy, omega) into entries k .. k + 2.
void gatherReference(const RigidPairInputs& in, std::int32_t b, int k, PairElement& E) {
  for (int c = 0; c < 3; ++c) {
    // Each boundary has NDOF + 1 reference values: with NDOF = 2, boundary 3 uses slots 7, 8 and
    // 9.
    const std::int64_t slot = std::int64_t(in.M->NDOF + 1) * (b - 1) + 1 + c;
    E.v[std::size_t(k + c)] = in.URZref(slot);
    E.LM[std::size_t(k + c)] = in.EQNref(slot);
  }
}

// Unit tangent of the master curve at node n with the curve's entity forced; written to
// NODTAN(n) and t.
void curveTangent(const RigidPairInputs& in, std::int32_t master, std::int32_t n,
                  std::int32_t entity, double t[2]) {
  const ContactData& M = *in.M;
  double p[2] = {M.xy(n)[0], M.xy(n)[1]};
  std::int32_t K = entity, J = -entity;
  double dist = 0.0;
  NRENTY(M.bnd.entityCount(master), M.entities(master), p, t, K, J, in.IGEOTP == 1 ? 1 : 0, dist);
  in.NODTAN(2 * std::int64_t(n) - 1) = t[0];
  in.NODTAN(2 * std::int64_t(n)) = t[1];
}

// Circumferential speed of master b at node n into circumferential entry k (no equation):
// the master's rate (word 4 of its reference slot) times the radius of n, the rate itself in
// plane geometry with an out-of-plane velocity (geometry 5).
void masterThird(const RigidPairInputs& in, std::int32_t b, std::int32_t n, int k, PairElement& E) {
  const double rate = in.URZref(std::int64_t(in.M->NDOF + 1) * (b - 1) + 4);
  E.vc[std::size_t(k)] = in.IGEOTP == 5 ? rate : rate * in.M->xy(n)[0];
  // Equation number 0 marks the rate as given rather than solved for, so PRSRHS later moves its
  // contribution to the right-hand side.
  E.LMc[std::size_t(k)] = 0;
}

// Lever arm of node n about the rotation centre, left at zero for a master that does not rotate.
void offset(const RigidPairInputs& in, std::int32_t n, double d[2]) {
  d[0] = d[1] = 0.0;
  if (!in.rotates) return;
  d[0] = in.M->xy(n)[0] - in.centre[0];
  d[1] = in.M->xy(n)[1] - in.centre[1];
}

}  // namespace

bool sticks(const ContactData& M, std::int32_t n) {
  const std::int32_t c1 = M.code(n, 1), c2 = M.code(n, 2);
  // Codes (-3, -3) stick, while (-3, -5) only touch two boundaries. CODPR2 turns equal codes away,
  // so the release pass does not undo this form of sticking.
  return (c1 == c2 && c1 < 0) || (c1 == kStickCode && c2 < 0);
}

// The last position repeats the first, so the wrap steps over it: with n = 5, positions 1 and 5
// both get prev 4 and next 2.
void neighbours(std::int32_t q, std::int32_t n, std::int32_t& prev, std::int32_t& next) {
  prev = q == 1 ? n - 1 : q - 1;
  next = q + 1 > n ? 2 : q + 1;
}

// The five unknowns are the slave's two velocities followed by the master's Vx, Vy and omega. The
// normal penalty goes in first, then friction, then the sticking penalty, all added to the same
// matrix and vector.
bool FRCTP4(const PairTable& P, std::int64_t r, const RigidPairInputs& in, const FrictionLaw& L,
            PairElement& E) {
  const ContactData& M = *in.M;
  const std::int32_t S = P(r, cnp::slave), Mb = P(r, cnp::master), q = P(r, 4);
  const std::int32_t nS = M.bnd.nodeCount(S);
  std::int32_t prev = 0, next = 0;
  neighbours(q, nS, prev, next);
  const std::int32_t s = M.node(S, q), a = M.node(S, prev), b = M.node(S, next);
  const double w =
      SEGWGT(M.xy(a)[0], M.xy(a)[1], M.xy(b)[0], M.xy(b)[1], in.IGEOTP != 2 && in.IGEOTP < 4);
  E.m = 2;
  E.N = 5;
  E.Nc = M.NDOF == 3 ? 2 : 0;
  E.NL[0] = s;
  E.NL[1] = Mb;
  gatherNode(in, s, 0, E);
  gatherReference(in, Mb, 2, E);
  if (E.Nc > 0) {
    // The slave's circumferential velocity relative to the master's.
    gatherThird(in, s, 0, E);
    masterThird(in, Mb, s, 1, E);
    // The column forms slave minus master: third velocities 12 and 10 give a slip of 2.
    E.gc[0] = 1.0, E.gc[1] = -1.0;
  }
  double t[2] = {0.0, 0.0}, d[2];
  curveTangent(in, Mb, s, P(r, 5), t);
  // The tangent is already in NODTAN here, which is all that traction mode needs; the element has
  // not been cleared or filled.
  if (in.traction) return false;
  offset(in, s, d);
  View<double> gt = E.column(1, 5), gn = E.column(2, 5);
  IFGEO4(t, d, gt, gn);
  E.clear();
  const ElementSystem K = E.system();
  IFINTP(E.vel(), K, gn, L);
  // Record types other than nodeOnRigid keep the normal penalty alone, without friction or
  // sticking.
  if (P(r, cnp::type) != cnp::nodeOnRigid) return true;
  const double sbar = L.type == 3 ? 1.0 : in.sbar;
  if (L.mu != 0.0) {
    const std::int32_t one[1] = {s};
    // A pressure switch of 1 passes zero pressure to the friction terms and skips the pressure
    // calculation.
    const double p =
        L.pressureSwitch == 1 ? 0.0 : CNTPRS(1, one, in.NODTAN, in.NODFRC, in.frcRow, w, *in.edges);
    FRCNOD(E.vel(), K, gt, gn, sbar, w, p, L);
    if (E.Nc > 0)
      FRCND3(E.vel(), 5, E.velc(), E.circumferential(), E.columnc(1), gn, sbar, w, p, L);
  }
  if (sticks(M, s)) {
    // Sticking reuses the penalty of the normal direction with the tangential column, so sliding
    // is resisted in the same way as penetration.
    IFINTP(E.vel(), K, gt, L);
    if (E.Nc > 0) IFINTP(E.velc(), E.circumferential(), E.columnc(1), L);
  }
  return true;
}

// The seven unknowns are the two velocities of s1, those of s2, then the master's three. Columns 1
// and 2 of G are the tangential ones at s1 and s2, columns 3 and 4 the normal ones.
bool FRCTP5(const PairTable& P, std::int64_t r, const RigidPairInputs& in, const FrictionLaw& L,
            PairElement& E) {
  const ContactData& M = *in.M;
  const std::int32_t S = P(r, cnp::slave), Mb = P(r, cnp::master);
  const std::int32_t s1 = M.node(S, P(r, 4)), s2 = M.node(S, P(r, 5));
  E.m = 3;
  E.N = 7;
  E.Nc = M.NDOF == 3 ? 4 : 0;
  E.NL[0] = s1;
  E.NL[1] = s2;
  E.NL[2] = Mb;
  gatherNode(in, s1, 0, E);
  gatherNode(in, s2, 2, E);
  gatherReference(in, Mb, 4, E);
  if (E.Nc > 0) {
    gatherThird(in, s1, 0, E);
    gatherThird(in, s2, 1, E);
    masterThird(in, Mb, s1, 2, E);
    masterThird(in, Mb, s2, 3, E);
    // Only four of the eight entries are set below, so the rest must be zeroed first. The second
    // column starts at index 4, which puts s2 at 5 and its master speed at 7.
    E.gc = {};
    E.gc[0] = 1.0, E.gc[2] = -1.0;  // s1 against the master
    E.gc[5] = 1.0, E.gc[7] = -1.0;  // s2 against the master
  }
  double t1[2], t2[2], d1[2], d2[2];
  curveTangent(in, Mb, s1, P(r, 6), t1);
  curveTangent(in, Mb, s2, P(r, 7), t2);
  if (in.traction) return false;
  offset(in, s1, d1);
  offset(in, s2, d2);
  IFGEO5(t1, t2, d1, d2, View<double>(E.G.data(), 1, 28));
  E.clear();
  Interval I{M.xy(s1)[0], M.xy(s1)[1], M.xy(s2)[0], M.xy(s2)[1]};
  I.radiusWeighted = in.IGEOTP != 2 && in.IGEOTP < 4;
  I.axisymmetric = in.IGEOTP == 1;
  // On the axis, rounding can leave a tiny negative radius such as -3e-12; taking absolute values
  // keeps the radii from being negative.
  if (std::fabs(I.x1) < 1e-10 && std::fabs(I.x2) < 1e-10)
    I.x1 = std::fabs(I.x1), I.x2 = std::fabs(I.x2);
  std::array<double, 7> gn{};
  View<double> GN(gn.data(), 1, 7);
  double A = 0.0;
  SEGNRM(E.column(3, 7), E.column(4, 7), GN, A, 7, I);
  // Written as a negated comparison so that a NaN is rejected along with a vanishing A, before the
  // divisions by its root.
  if (!(A > static_cast<double>(1e-16f))) return false;
  const ElementSystem K = E.system();
  for (double& g : gn) g /= std::sqrt(A);
  IFINTP(E.vel(), K, GN, L);
  // The second division turns the penalty's g / sqrt(A) into g / A for the friction terms: with A
  // = 4 an entry of 8 becomes 4, then 2. The normal penalty must therefore come between the two
  // loops.
  for (double& g : gn) g /= std::sqrt(A);
  const ElementSystem C = E.circumferential();
  if (L.mu != 0.0) {
    // Laws 1 and 3 need neither the normal column nor a contact pressure; the other types take
    // both through FRCSGC.
    if (L.type == 1 || L.type == 3) {
      const double sbar = L.type == 3 ? 1.0 : in.sbar;
      FRCSGS(E.vel(), K, E.column(1, 7), E.column(2, 7), sbar, I, L);
      if (E.Nc > 0) FRCSGS(E.velc(), C, E.columnc(1), E.columnc(2), sbar, I, L);
    } else {
      const std::int32_t two[2] = {s1, s2};
      const double p = L.pressureSwitch == 1
                           ? 0.0
                           : CNTPRS(2, two, in.NODTAN, in.NODFRC, in.frcRow, A, *in.edges);
      FRCSGC(E.vel(), 7, E.vel(), K, E.column(1, 7), E.column(2, 7), GN, in.sbar, p, I, L);
      if (E.Nc > 0)
        FRCSGC(E.vel(), 7, E.velc(), C, E.columnc(1), E.columnc(2), GN, in.sbar, p, I, L);
    }
  }
  // Each end is tested by itself, so a segment with one sticking node ties only that node's
  // tangential motion.
  for (int j = 1; j <= 2; ++j) {
    if (!sticks(M, j == 1 ? s1 : s2)) continue;
    IFINTP(E.vel(), K, E.column(j, 7), L);
    if (E.Nc > 0) IFINTP(E.velc(), C, E.columnc(j), L);
  }
  return true;
}

namespace {
// r -= K v over the entries without an equation (v of the others set to 0).
template <std::size_t NV, std::size_t NK>
void prescribedToRight(int n, std::array<double, NV>& v, const std::array<std::int32_t, NV>& LM,
                       const std::array<double, NK>& K, std::array<double, NV>& r) {
  // This overwrites the gathered velocities, so the terms that read them must be built before. A
  // given velocity of 0.2 with a matrix entry of 10 lowers the right-hand side by 2.
  for (int i = 0; i < n; ++i)
    if (LM[std::size_t(i)] != 0) v[std::size_t(i)] = 0.0;
  for (int b = 0; b < n; ++b) {
    double s = 0.0;
    for (int a = 0; a < n; ++a) s += K[std::size_t(a + n * b)] * v[std::size_t(a)];
    r[std::size_t(b)] -= s;
  }
}
}  // namespace

void PRSRHS(PairElement& E, std::int32_t residualMode) {
  if (residualMode != 2) return;
  prescribedToRight(E.N, E.v, E.LM, E.K, E.r);
  if (E.Nc > 0) prescribedToRight(E.Nc, E.vc, E.LMc, E.Kc, E.rc);
}

}  // namespace kal
