// Column sort, range and stream-pool utilities of the utility library.
//
// A table is stored column after column: column j is LDA consecutive values, entry
// (i, j) at position (j - 1) * LDA + i (1-based).
#pragma once
#include <array>
#include <cstdint>

namespace kal {

// Pool of stream numbers 80 to 100, all free at start; one pool per run.
struct StreamPool {
  int lower = 80;
  int upper = 100;
  std::array<bool, 21> used{};
};
inline StreamPool FSPOOL;

// Takes the lowest free stream number (trace 1 prints it); when all are in use the
// stream argument is left as it was.
void FUT_ALLOC_FS(int& stream, int trace);
// Frees a stream number of the pool (trace 1 prints it); other numbers are ignored.
void FUT_FREE_FS(int stream, int trace);

// Sorts the NCOL columns by key rows 1..NKEY (final order by row NKEY, ties by the rows
// before) and removes columns that repeat the previous one in every key row.
void SRTCLR(double* table, int LDA, int NKEY, int& NCOL);
void SRTCLI(std::int32_t* table, int LDA, int NKEY, int& NCOL);

// Smallest and largest entry of one row over NCOL columns (reset 1 starts from
// 1e20 / -1e20); values that are not numbers change nothing.
void ROWMNX(const double* table, int LDA, int NCOL, int row, double& minimum, double& maximum,
            int reset);
// Smallest and largest Euclidean length of n vectors of the dimension 2 or 3 stored
// one after the other; without reset the incoming minimum and maximum (lengths of an
// earlier call) take part.
void VLNMNX(const double* vectors, int dimension, int n, int unused, double& minimum,
            double& maximum, int reset);

// Arc sweep (word 6 of six-word curve entity records; word 1 = 2.0 marks an arc)
// from degrees to radians and back; other records get word 6 = 0.
void DEG2RD(double* records, int n);
void RD2DEG(double* records, int n);

// flag = 1 when data of the byte-order code must be swapped on this machine, else 0.
void SWPNED(int code, int& flag);

}  // namespace kal
