// The run stop and its stop report "REMESH.SCR": the report written at every orderly
// end of a run, the report of the previous run and the remesh list.
#pragma once
#include <cstdint>
#include <string_view>

#include "fem2d/common/view.h"

namespace kal {

inline constexpr int kStopReportUnit = 99;
inline constexpr const char* kStopReportFile = "REMESH.SCR";
inline constexpr const char* kRemeshWithdrawFile = "RMSTOP.DAT";
inline constexpr int kMaxRemeshObjects = 200;  // capacity of the remesh lists
// The stop state of an error stop (a database that cannot be read or written, a rolling
// set-up error): it is never reported as the normal end, and the job status says
// kFailedJobStatus.
inline constexpr int kErrorStopState = 5;
// The stop on a model error (a stand-in, a missing time increment, a bad property value).
inline constexpr int kModelErrorStopState = 6;
// Both error states: never turned into the normal end, job status kFailedJobStatus.
inline constexpr bool isErrorStop(int state) {
  return state == kErrorStopState || state == kModelErrorStopState;
}
inline constexpr const char* kFailedJobStatus = "Failed";
// The stop code of an elasto-plastic stress return that failed (a creep return that does
// not converge): an error stop of the step.
inline constexpr std::int32_t kStopStressFailure = 1014;
// The stop codes of model errors met during the run, each an error stop:
// a work array or the memory cannot hold what the model needs;
inline constexpr std::int32_t kStopNoRoom = 1015;
// the equations of a solve without numerical damping are singular (a zero pivot);
inline constexpr std::int32_t kStopSingularSystem = 1016;
// the dies cannot move as they are set up (two driven boundaries of a pair, a spring die
// locked at its maximum displacement).
inline constexpr std::int32_t kStopDieSetUp = 1017;
// The stop code of a file of the run that could not be written (the trapped-gas pocket
// file): an error stop that keeps the steps already stored.
inline constexpr std::int32_t kStopFileWrite = 1018;

// Ends the run through the run stop after the listing line
// " <feature> is not available in this build" (stop state 6, stop code 1007).
[[noreturn]] void stopNotAvailable(std::string_view feature);

// The stop on a model that this build cannot compute, after the caller's own listing
// lines: stop state 6, stop code 1007, then the run stop.
[[noreturn]] void stopUnsupported();

// Ends the run: settles the stop state of STOPC, writes the stop report, sets the job
// status "Remeshing" when the report asks for a remesh, prints the message of the stop
// code and ends the process through FSTOP. Never returns.
[[noreturn]] void STOPRM();

// The run's stop on an error (SIMTOP installs it for errorStop): the stop state of an
// error stop, the given stop code, then the run stop with its report, job status and
// message. Used by the start-up checks, a bounds failure and every routine that meets a
// model or input error later in the run (after listing its own message).
[[noreturn]] void stopOnError(int code);

// STOPRM with the simulation number of the current step and the number of steps still
// to run given explicitly (STOPRM takes them from the current-step words).
[[noreturn]] void stopRun(std::int32_t simNo, std::int32_t stepsLeft);

// Reads the previous run's stop report into IOLDRM and deletes it.
//   stepList: ten words per stored step (word 1 MeshNo, word 2 StepNo);
//   position: 1-based position of the start step in that list;
//   remeshRepeat (out): 1; meshChanged (out): 1 when the step before the start step
//   has another MeshNo; previousStep (out): StepNo of the step before, 0 at position 1.
void RDRMSC(View<std::int32_t> stepList, const int& position, int& remeshRepeat, int& meshChanged,
            int& previousStep);

// Fills the remesh list IRMLST with every meshed plastic or elasto-plastic object of
// the object table (20 words per object).
void RMLIST(View<std::int32_t> OBJTBL);

// Start-up: takes the stop report an earlier run left in the working directory (its
// remesh list is kept for RDRMSC) and deletes it, so that it is never read as this
// run's outcome.
void removeOldStopReport();

// Start-up, after removeOldStopReport: writes the stop report of this run at the largest
// size a report can take, as the report of an error stop (state 5, code 0, count 0), so
// that the run stop can write it in place on a full disk and a run that ends without an
// orderly stop (killed) does not leave a report that reads as success. A process end
// without the run stop (a global stop, a user abort) removes it again.
void reserveStopReport();

}  // namespace kal
