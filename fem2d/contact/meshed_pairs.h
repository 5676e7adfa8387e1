// Contact pairs against a master carried by mesh nodes: the nodal-pair check PAIRCK with
// its nodal search SLFPAR and segment check SLFCHK, the tracking of node and segment pairs
// along the master (TRKND1, TRKRUN, RUNNBR, RUNCRN) and the corner entries (CRNPAR).
#pragma once
#include <cstdint>
#include <vector>

#include "fem2d/contact/contact_tables.h"

namespace kal {

// Master position after / before p on a closed list of N positions (N repeats position 1).
inline std::int32_t nextPosition(std::int32_t p, std::int32_t N) { return p + 1 >= N ? 1 : p + 1; }
inline std::int32_t prevPosition(std::int32_t p, std::int32_t N) { return p <= 1 ? N - 1 : p - 1; }

// One boundary pair for PAIRCK.
struct NodalPairs {
  std::int32_t S = 0, Mb = 0;     // slave and master boundaries
  std::int32_t mode = 1;          // 1 deformation, 2 heat transfer
  std::int32_t otherFlagged = 0;  // other boundaries the slave is searched against
};

// Pairs of the contacting slave nodes against the master's segments: types 1, 2, 3,
// appended behind NIFREC; contacting nodes are moved onto the master in the deformation
// mode (unless CNTW.IEPCON).
void PAIRCK(const ContactData& M, const DetectionTables& T, const PairTable& P,
            std::int32_t& NIFREC, const NodalPairs& c);

// Nearest master segment of slave node n (position p): its first position (0: none), the
// foot point and the unit direction of the segment; coinciding: the master position whose
// node the foot point meets within 1e-9 (0: none).
struct SegmentHit {
  std::int32_t segment = 0;
  double foot[2] = {0.0, 0.0};
  double dir[2] = {0.0, 0.0};
  std::int32_t coinciding = 0;
};
SegmentHit SLFPAR(const ContactData& M, const DetectionTables& T, const NodalPairs& c,
                  std::int32_t n, double searchTol);

// Tracking of one pair on a meshed master: type 1 (TRKND1), types 2 and 3 (TRKRUN), the
// corner adjustment of type 3 (RUNCRN).
void TRKND1(const ContactData& M, const PairTable& P, std::int64_t r, double tau);
void TRKRUN(const ContactData& M, const DetectionTables& T, const PairTable& P, std::int64_t r,
            double tau);
void RUNCRN(const ContactData& M, const PairTable& P, std::int64_t r);
// The neighbour test of the run tracking: 1 unless the NODTCH record names another boundary.
std::int32_t RUNNBR(const std::int32_t* record, std::int32_t boundary, std::int32_t direction);

// Corner entries (-2) of the runs of slave J on meshed master I, appended behind NIFTOT.
void CRNPAR(const ContactData& M, const PairTable& P, std::vector<ContactRun>& runs, std::int32_t J,
            std::int32_t I);

}  // namespace kal
