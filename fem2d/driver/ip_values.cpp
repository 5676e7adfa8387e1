/*
 * Sets the start values of the integration-point arrays and takes over saved stresses on a
 * restart. IPINIT first spreads the element values to four points per element, then, in storage or
 * damage mode 2, overwrites them with values interpolated from the nodes through SHPN4. It also
 * counts the elements at each node and last calls STSRST, which replaces stresses in IPSIG only
 * after the whole file has been read and matched. Sizes and mode words come from the shared blocks
 * RSCE and ADS2, so these must be filled before the call.
 */
#include "fem2d/driver/ip_values.h"

#include <vector>

#include "fem2d/common/blocks.h"
#include "fem2d/common/database_blocks.h"
#include "fem2d/common/object_table.h"
#include "lib2d/freeread.h"
#include "lib2d/units.h"

namespace kal {

namespace {

constexpr int kStorageModeWord = 9;  // feature word 9 = run-control word 61 (ISTMOD)
constexpr int kDamageModeWord = 8;   // feature word 8 = run-control word 60 (IDMMOD)
constexpr int kRestartUnit = 31;

// Integration-point coordinates in point order.
constexpr double kPointS[4] = {-kGauss4, -kGauss4, kGauss4, kGauss4};
// t runs fastest here while the corners of SHPN4 go round the element, so point 2 at (-g, +g) lies
// nearest corner 4, not corner 2.
constexpr double kPointT[4] = {-kGauss4, kGauss4, -kGauss4, kGauss4};

}  // namespace

void SHPN4(double s, double t, std::int32_t, std::int32_t, double* N) {
  N[0] = 0.25 * (1.0 - s) * (1.0 - t);
  N[1] = 0.25 * (1.0 + s) * (1.0 - t);
  N[2] = 0.25 * (1.0 + s) * (1.0 + t);
  N[3] = 0.25 * (1.0 - s) * (1.0 + t);
}

void IPINIT(View<double> IPEPS, View<double> ELMEPS, View<double> NODEPS, View<double> IPDMG,
            View<double> ELMDMG, View<double> NODDMG, View<double> IPSIG, View<double>,
            View<double>, View<std::int32_t> ELMCON, View<std::int32_t> OBJTBL,
            View<std::int32_t> NODCNT, View<double> NODCPY, std::int32_t D) {
  const std::int32_t numel = RSCE.NUMEL();
  const std::int32_t numnp = RSCE.NUMNP();
  const std::int32_t istmod = ADS2.FEATUR(kStorageModeWord);
  const std::int32_t idmmod = ADS2.FEATUR(kDamageModeWord);

  // 1. Effective strain.
  for (std::int32_t e = 1; e <= numel; ++e)
    for (int p = 1; p <= 4; ++p)
      IPEPS(4 * (e - 1) + p) = istmod == 3 ? ELMEPS(4 * (e - 1) + p) : ELMEPS(e);

  // 2. Damage records.
  for (std::int32_t e = 1; e <= numel; ++e)
    for (int p = 1; p <= 4; ++p)
      for (std::int32_t w = 1; w <= D; ++w) {
        // The element index is widened to 64 bits before the products, so they are not formed in
        // 32 bits. With D = 2, element 3, point 2, word 1 gives (2*4 + 1)*2 + 1 = 19.
        const std::int64_t ip = (static_cast<std::int64_t>(e - 1) * 4 + (p - 1)) * D + w;
        // In mode 3 ELMDMG already holds a record per point and shares the index of IPDMG;
        // otherwise the one record of the element goes to all four points.
        IPDMG(ip) = idmmod == 3 ? ELMDMG(ip) : ELMDMG(static_cast<std::int64_t>(e - 1) * D + w);
      }

  // 3. Elements at each node.
  for (std::int32_t n = 1; n <= numnp; ++n) NODCNT(n) = 0;
  for (std::int32_t e = 1; e <= numel; ++e)
    for (int c = 1; c <= 4; ++c) {
      const std::int32_t node = ELMCON(4 * (e - 1) + c);
      if (node >= 1 && node <= numnp) NODCNT(node) += 1;
    }

  // 4.-5. Interpolation from the nodes.
  if (istmod == 2 || idmmod == 2) {
    for (std::int32_t e = 1; e <= numel; ++e) {
      std::int32_t nodes[4];
      for (int c = 0; c < 4; ++c) nodes[c] = ELMCON(4 * (e - 1) + c + 1);
      for (int p = 1; p <= 4; ++p) {
        double N[4];
        SHPN4(kPointS[p - 1], kPointT[p - 1], 0, 0, N);
        if (istmod == 2) {
          double v = 0.0;
          for (int c = 0; c < 4; ++c) v += N[c] * NODEPS(nodes[c]);
          IPEPS(4 * (e - 1) + p) = v;
        }
        if (idmmod == 2) {
          for (std::int32_t w = 1; w <= D; ++w) {
            const std::int64_t ip = (static_cast<std::int64_t>(e - 1) * 4 + (p - 1)) * D + w;
            double v = 0.0;
            for (int c = 0; c < 4; ++c)
              v += N[c] * NODDMG(static_cast<std::int64_t>(nodes[c] - 1) * D + w);
            IPDMG(ip) = v;
          }
        }
      }
    }
  }
  for (std::int32_t n = 1; n <= numnp; ++n) NODCPY(n) = istmod == 2 ? NODEPS(n) : 0.0;

  // 6. Restart stresses.
  STSRST(IPSIG, ELMCON, OBJTBL, 1);
}

void STSRST(View<double> IPSIG, View<std::int32_t>, View<std::int32_t> OBJTBL, std::int32_t mode) {
  if (mode != 1) return;
  const std::int32_t nobj = RSCE.NUMOBJ();
  bool anyEp = false;
  for (std::int32_t k = 1; k <= nobj; ++k)
    if (objWord(OBJTBL, k, kObjType) == 3) anyEp = true;
  // Without an object of type 3 the file is not opened, and so not deleted either.
  if (!anyEp) return;

  int status = 0;
  OPNFIL(1, kRestartUnit, "KAL_STS4E.DAT", "OLD ", status);
  if (status != 0) return;
  int s = 0, n = 0;
  bool ok =
      readFree(kRestartUnit, {s, n}) == ReadStatus::Ok && n == RSCE.NUMEL() && s == -DBIS.StepNo();
  if (ok) {
    // Read into a copy first: a file cut short must not leave the stresses half replaced.
    std::vector<std::pair<std::int64_t, double>> values;
    for (std::int32_t k = 1; k <= nobj && ok; ++k) {
      if (objWord(OBJTBL, k, kObjType) != 3) continue;
      const std::int32_t e1 = objWord(OBJTBL, k, kObjFirstElem),
                         e2 = objWord(OBJTBL, k, kObjLastElem);
      for (std::int32_t e = e1; e <= e2 && ok; ++e) {
        // One element number out of range rejects the whole file, since ok stays false and nothing
        // is copied.
        if (e < 1 || e > RSCE.NUMEL()) {
          ok = false;
          break;
        }
        for (int p = 1; p <= 4 && ok; ++p) {
          // Element 2, point 3 starts at position 16 + 8 + 1 = 25 of IPSIG.
          double v[4] = {0, 0, 0, 0};
          ok = readFree(kRestartUnit, {v[0], v[1], v[2], v[3]}) == ReadStatus::Ok;
          for (int c = 0; c < 4 && ok; ++c)
            values.emplace_back(16LL * (e - 1) + 4LL * (p - 1) + c + 1, v[c]);
        }
      }
    }
    if (ok)
      for (const auto& [pos, v] : values) IPSIG(pos) = v;
  }
  OPNFIL(0, kRestartUnit, "", "DELETE", status);
}

}  // namespace kal
