// Trapped gas and lubricant pockets: the data the pocket routines share (GASBLK, the
// per-segment arrays PKTND and PKTRL, the pocket table PKTTAB), the pressure law that gives
// each pocket of a detection pass its pressure, and the pressure loads of the velocity
// iterations (GASLOD, PKTLOD, GASSEG). The detection pass itself lives with the contact
// routines (fem2d/contact/trapped_pockets.h); the pocket file "KAL_GAS.INI" beside this
// header (pocket_file.h).
//
// Rows of PKTND and PKTRL: row i stands for the boundary segment from position i to i + 1 of
// the boundary-node lists BNDNOD (NUMBNP rows; the driver allocates them with the run when
// the pocket mode GASMOD is at least 1). A boundary with n positions from f is closed (its
// position f + n - 1 repeats the node of f); its segment rows are f to f + n - 2.
#pragma once
#include <cstdint>
#include <vector>

#include "fem2d/common/step_arrays.h"
#include "fem2d/common/view.h"

namespace kal {

// Words of a PKTND row.
namespace pnd {
inline constexpr int kWords = 4;
inline constexpr int status = 1;    // 0 free, -b on die b, 1 x-line, 2 y-line, >= 10 stretch label
inline constexpr int pocket = 2;    // pocket number of this pass (0: none)
inline constexpr int previous = 3;  // pocket number at the previous pass
inline constexpr int dieSide = 4;   // pocket whose die side runs along this segment
}  // namespace pnd

// Words of a PKTRL row: p, V, T of this pass and p0, V0, T0 of the previous one.
namespace prl {
inline constexpr int kWords = 6;
inline constexpr int p = 1, V = 2, T = 3, p0 = 4, V0 = 5, T0 = 6;
}  // namespace prl

// The per-segment pocket arrays: PKTND(w, row), PKTRL(w, row).
struct PocketArrays {
  View<std::int32_t> ND;
  View<double> RL;
  std::int32_t rows() const { return static_cast<std::int32_t>(ND.extent() / pnd::kWords); }
};
PocketArrays pocketArrays(View<std::int32_t> PKTND, View<double> PKTRL);

// One row of the pocket table: anchor positions A and B of the stretch and its object.
struct PocketEntry {
  std::int32_t A = 0, B = 0, object = 0;
};

// The gas data of the run. The pocket table and the die of each pocket grow with the pocket
// numbers of a pass (every free stretch takes a number, pocket or not); the gas forces are
// kept for every die record 1 to NUMBDY.
struct GasBlock {
  double BLKMOD = 0.0;                 // bulk modulus of the lubricant (mode 2)
  double PATM = 0.0;                   // ambient pressure, set by every pass with a free stretch
  std::vector<double> GASFRC;          // gas force (x, y) of each die record
  std::vector<std::int32_t> PKTDIE;    // die record closing pocket P (index P - 1)
  std::vector<PocketEntry> PKTTAB;     // pocket table (index P - 1); A = 0: no pocket
  std::int32_t startStep = 0;          // the only step number a pocket file is read back from
  PocketEntry& entry(std::int32_t P);  // row P, the table grown to hold it
  std::int32_t& die(std::int32_t P);
  void clearPass();  // empties PKTTAB and PKTDIE
};
inline GasBlock GASBLK;

// Ambient pressure of the unit system (IUNITS 2: English units).
double ambientPressure();

// The pressure law (gas for GASMOD other than 2, lubricant for 2) for the pockets
// NTOT + 1 to NTOT + N of the boundary whose segment rows are f to l: from the previous
// pass's p0, V0, T0 carried by the segments (continued, merged or split pockets) or the
// restored or ambient pressure; writes PATM and PKTRL word 1 of each pocket's rows.
void updatePocketPressures(const PocketArrays& pk, std::int32_t f, std::int32_t l,
                           std::int32_t NTOT, std::int32_t N, std::int32_t GASMOD);

// Absolute-temperature offset of the pocket gas temperatures: 460.0 in English units
// (IUNITS 2), else 273.0.
double gasTemperatureOffset();

// Gas temperature (absolute) around the segment of boundary-list row `row`: its own pocket's
// when it lies in one, else that of the pocket whose die side runs along it (the first row
// carrying that pocket number). False when neither applies.
bool pocketGasTemperature(const PocketArrays& pk, std::int64_t row, double& T);

// What the pocket loads of one node boundary record read and write.
struct PocketLoad {
  PocketArrays pk;
  View<double> RZ, NODANG, NODTRC;                    // NODANG may be empty (no node frames)
  View<std::int32_t> BNDNOD, NODCOD, EQNNUM, EDGBCT;  // EDGBCT may be empty
  View<double> RHS;
  std::int32_t NDOF = 2, GASMOD = 0;
  std::int32_t fd = 0, nd = 0;  // first position and positions of the record
  std::int64_t slot = 0;        // edge slot of its first segment
};

// The pocket loads of one record into RHS (GASLOD's work), summed into forces(., die) of
// the die that closes each pocket.
void PKTLOD(const PocketLoad& L, View<double> forces);

// GASSEG's work on one record: the net pressure into NODTRC(2, node) of the nodes of its
// pocket segments that touch no die (a die-side segment only where the value is 0; a node
// shared by two segments keeps the later one's).
void pocketTractions(const PocketLoad& L);

// The trapped-gas force (x, y) of every die-control record, kept by the pocket loads: value
// j of record b is forces(j, b).
View<double> gasForces(std::int32_t numbdy);

}  // namespace kal
