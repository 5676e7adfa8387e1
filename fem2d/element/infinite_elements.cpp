/*
 * Prepares elements that extend to infinity and evaluates their mapping. INFREO walks the boundary
 * lists, ties each marked segment to its element, flags that element and lets INFROT turn its
 * connectivity in place. INFJAC depends on that order, because it puts local edge 1-2 at S = 0 and
 * edge 3-4 at S = -1.
 */
#include "fem2d/element/infinite_elements.h"

#include <string>

#include "fem2d/common/blocks.h"
#include "fem2d/common/die_words.h"
#include "fem2d/common/run_stop.h"
#include "fem2d/common/stored_words.h"
#include "fem2d/element/jacobian.h"
#include "lib2d/units.h"

namespace kal {

namespace {

// The local number (1..4) of node n in element e, 0 when it is none of its nodes.
int localNode(View<std::int32_t> ELMCON, std::int32_t e, std::int32_t n) {
  for (int k = 1; k <= 4; ++k)
    if (ELMCON(4 * std::int64_t(e - 1) + k) == n) return k;
  return 0;
}

}  // namespace

void INFROT(std::int32_t L, std::int32_t* NODES) {
  std::int32_t old[4];
  for (int j = 0; j < 4; ++j) old[j] = NODES[j];
  // Adding 4 before the second remainder keeps the index from going negative. For L = 3, (10, 11,
  // 12, 13) becomes (12, 13, 10, 11).
  for (int j = 1; j <= 4; ++j) NODES[((j - L) % 4 + 4) % 4] = old[j - 1];
}

void INFREO(View<std::int32_t> INFFLG, View<double> BNDRY, View<std::int32_t> BNDNOD,
            View<std::int32_t> BNDELM, View<std::int32_t> BNDSEG, View<std::int32_t> ELMCON,
            std::int32_t NUMBDY) {
  for (std::int32_t b = 1; b <= NUMBDY; ++b) {
    if (BNDRY(dw::kind, b) == 1.0) continue;
    const std::int32_t n = truncWord(BNDRY(dw::nodeCount, b));
    const std::int32_t s0 = truncWord(BNDRY(dw::firstNode, b));
    for (std::int32_t i = s0; i <= s0 + n - 1; ++i) {
      if (i > BNDSEG.extent() || BNDSEG(i) != kInfiniteSegment) continue;
      const std::int32_t e = BNDELM(i), a = BNDNOD(i);
      // The element number is checked against both arrays before ELMCON is read; a bad number ends
      // in the same error as a foreign node.
      const bool known = e >= 1 && e <= INFFLG.extent() && 4 * std::int64_t(e) <= ELMCON.extent();
      const int L = known ? localNode(ELMCON, e, a) : 0;
      if (L == 0) {
        writeLine(IOUT, " *** ERROR: boundary node " + std::to_string(a) + " of boundary " +
                            std::to_string(b) + " is not a node of its infinite element " +
                            std::to_string(e));
        stopOnError(kStopInvalidValue);
      }
      INFFLG(e) = 1;
      // The last position of the list has no next entry of its boundary: flagged only.
      if (i == s0 + n - 1) continue;
      // L % 4 + 1 is the following local node, with 4 wrapping to 1.
      const std::int32_t next = ELMCON(4 * std::int64_t(e - 1) + L % 4 + 1);
      if (next == BNDNOD(i + 1)) INFROT(L, &ELMCON(4 * std::int64_t(e - 1) + 1));
    }
  }
}

void INFJAC(const double* XY, double S, double T, std::int32_t NEL, std::int32_t unused, double* N,
            double* D, double& DXJ, std::int32_t IOBJ, double& R) {
  (void)unused;
  // S must stay below 1, where q vanishes. At S = 0.5, T = 0 the values are 1.5, 1.5, -1, -1: they
  // still sum to 1, but the point lies beyond edge 1-2.
  const double q = 1.0 - S, q2 = q * q;
  const double M[4] = {(1 - T) * (1 + S) / (2 * q), (1 + T) * (1 + S) / (2 * q), -(1 + T) * S / q,
                       -(1 - T) * S / q};
  const double Ms[4] = {(1 - T) / q2, (1 + T) / q2, -(1 + T) / q2, -(1 - T) / q2};
  const double Mt[4] = {-(1 + S) / (2 * q), (1 + S) / (2 * q), -S / q, S / q};
  double xs = 0.0, ys = 0.0, xt = 0.0, yt = 0.0;
  for (int i = 0; i < 4; ++i) {
    xs += Ms[i] * XY[2 * i], ys += Ms[i] * XY[2 * i + 1];
    xt += Mt[i] * XY[2 * i], yt += Mt[i] * XY[2 * i + 1];
  }
  const double det = xs * yt - xt * ys;
  if (det < 0.0) negativeJacobianStop(NEL, IOBJ, det, S, T, false);
  R = 0.0;
  for (int i = 0; i < 4; ++i) {
    N[i] = M[i];
    D[2 * i] = (Ms[i] * yt - Mt[i] * ys) / det;
    D[2 * i + 1] = (Mt[i] * xs - Ms[i] * xt) / det;
    R += M[i] * XY[2 * i];
  }
  // The radius is applied for every geometry, as no type is passed in.
  DXJ = det * R;
}

}  // namespace kal
