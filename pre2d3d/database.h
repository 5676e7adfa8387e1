// The simulation database "FOR003": operations, size query, kind and version, step
// save, conversion of old kinds and the dynamic arrays.
//
// Every routine returns a status word (0 = success) and prints no ERRMSG text; the
// caller prints. Arrays are passed as views: their extent is the room the routine may
// fill, and a size read from the file that does not fit gives a read status.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "fem2d/common/database_blocks.h"
#include "fem2d/common/view.h"

namespace kal {

// The dispatcher. IOP: 0 header and index, 1 step table (10 words per entry), 2 step
// header, 3 step data, 4 save a step, 5 dynamic arrays; IOP >= 30 loads step data with
// real item selector IOP-30 (integer items none), IOP <= -30 with integer item selector
// -(IOP+30) (real items none); any other value acts as 0.
void DBOPER(int IUNIT, int IOP, int& INDEX, int& STEPNO, int& HSIZE, View<double> HEADER,
            int& ISIZE, View<std::int32_t> IARRAY, int& RSIZE, View<double> RARRAY, int& ISTAT);

// Opens NAME on unit 3 read-only, reads the header and the first 16 step-header values
// of step STEPNO and returns the work-array sizes, the step-header length and the step
// version. STEPNO 0: the database version, and the sizes of a step numbered 0 when the
// table holds one (so that a start step 0 is sized like any other).
void DBSIZE(std::string_view NAME, int STEPNO, int& NINT, int& NREAL, int& HSIZE, int& VERSN,
            int& ISTAT);

// Kind and version of the open file (records 1 and 2); empties the block cache.
void DBKIND(int IUNIT, int& ISTAT);
// The database version from the kind and the header's version text (0 and the message
// "Error on getting DB Version" for an unknown kind).
int DBVERS();
// Operation 0.
void DBHEAD(int IUNIT, int& ISTAT);
// Operation 1: entries 1..N (N = 0: NSTEP, returned), words 1-10 each.
void DBSTBL(int IUNIT, int& N, View<std::int32_t> TABLE, int& ISTAT);
// Step-table block access: MODE 1 reads the block of entry I into the cache (101 on
// failure), MODE 2 writes the cache as the block of entry I (111 on failure).
void DBSBLK(int MODE, int IUNIT, int I, int& IBLOCK, int& IPOS, int& ISTAT);
// Operation 4.
void DBSAVE(int IUNIT, int& INDEX, int STEPNO, int HSIZE, View<double> HEADER, int ISIZE,
            View<std::int32_t> IARRAY, int RSIZE, View<double> RARRAY, int& ISTAT);
// Converts an old-kind database in place to the unified kind.
void DBCONV(int IUNIT, int& ISTAT);

// Dynamic arrays.
void DBDYNL(int IUNIT, int& INDEX, int STEPNO, int& ISTAT);
void DBDYNS(int IUNIT, int IPOS, std::int32_t& IREC, int& ISTAT);
void DYNSET(int NINT, int NREAL, const std::int32_t* ILEN, const std::int32_t* RLEN);
void DYNINF(int& NINT, int& MAXINT, int& NREAL, int& MAXREAL);
// MODE 1 gets, any other mode puts (attributes, and the values when N equals the
// length). Status 1: I beyond the arrays, 2: no storage, 3: N differs from the length.
void DYNIGP(int MODE, int I, std::int32_t* VALUES, int& N, std::int32_t* ATTR, int& ISTAT);
void DYNRGP(int MODE, int I, double* VALUES, int& N, std::int32_t* ATTR, int& ISTAT);
void DYNFRE();

// Routines for the owner of the file (the engine does not call them).
void DBOPNK(std::string_view NAME, int& IFLAG, int& ISTAT);
void DBNEW2(std::string_view NAME, int& IFLAG, int& ISTAT);
void DBNEW3(std::string_view NAME, int& IFLAG, int& ISTAT);
void DBWMAG(std::string_view NAME, int IDIM, int& ISTAT);
void DBSETH(std::string_view TITLE, std::string_view T2, std::string_view T3, std::string_view T4,
            std::string_view T5, const std::int32_t* IWORDS);
void DBSETS(int MESHNO, int STEPNO, int KEEP, int SIMNO, int SIMMODE, int DIMSTEP, int VERSTEP);
void DBSIPT(const std::int32_t* A, int N);
void DBSRPT(const std::int32_t* A, int N);
void DBIDRI();
void DBIDRR();

// The status of a save whose data could not be flushed to disk.
inline constexpr int kSaveFlushFailed = 117;

// The text of the part that failed for a save status (empty for 0 and unknown codes).
std::string_view saveStatusText(int status);
// The code under which the error printer (ERRMSG) names the part that failed for a save
// status: the save's 111 (file header), 113 (integer part) and 114 (real part) are the
// printer's 113, 114 and 115; other statuses (a failed open, 101) pass as they are.
std::int32_t saveErrorCode(int status);

// Test seams. The n-th transfer that changes the file from now on (a record write or
// the flush of a save) fails (0 = no fault).
void setDatabaseWriteFault(int n);
// A crash after the given number of records: the writes up to it are done (a transfer
// that crosses it is cut at the record), every later write and flush fails without
// touching the file (-1 = no crash).
void setDatabaseCrashAfter(std::int64_t records);
// Bench seams: false leaves out the flush of every save (true by default); a non-null
// seconds adds up the time spent in the flushes.
void setDatabaseSync(bool on);
void setDatabaseSyncTimer(double* seconds);

}  // namespace kal
