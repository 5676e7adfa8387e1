// The job-status file shared with an outside job monitor: progress, run state and the
// monitor's stop and abort requests.
#pragma once
#include <cstddef>

namespace kal {

class KALConfiguration;

inline constexpr const char* kJobStatusFile = "KALTRO_RUNNING_JOB_STATUS.TXT";

// The record of the job-status file; every field is a NUL-terminated text of the
// given width (terminator included). Longer values are cut to the field.
struct JOBREC {
  char processID[50];
  char jobID[50];
  char machineAddress[200];
  char title[200];
  char databaseName[200];
  char userName[50];
  char totalSteps[50];
  char currentStep[50];
  char OprNo[50];
  char status[50];
};

// Holds the job-status record in memory and reads and writes the file in the working
// directory through a fresh configuration object for every read and every write.
class CKLTProcessMonitor {
 public:
  static constexpr std::size_t kPathSize = 260;

  CKLTProcessMonitor();
  virtual ~CKLTProcessMonitor();
  CKLTProcessMonitor(const CKLTProcessMonitor&) = delete;
  CKLTProcessMonitor& operator=(const CKLTProcessMonitor&) = delete;

  void clearFields();
  // The current directory into buffer: 0, or -1 for a missing buffer, a size that is
  // not positive, or a directory that cannot be had or does not fit.
  static int getCurrentDir(char* buffer, int size);
  // Rebuilds the path from the current directory and re-reads the file.
  void refreshStatus();
  // Reads the record; a path that holds something other than a regular file (a pipe, a
  // device, a folder) leaves the record empty and is listed once while it stays so.
  void readStatusFile();
  // Writes the ten keys (and any folder section the file holds); returns 0. A status
  // "Stopped" or "Aborting" found in the file is kept and taken into the record. Nothing
  // is written when the path holds something other than a regular file.
  int writeStatusFile();
  const char* getStatus() const { return rec_.status; }
  void setTotalSteps(const char* text);
  void setCurrentStep(const char* text);
  void setOprNo(const char* text);
  void setStatus(const char* text);

  const JOBREC& record() const { return rec_; }
  const char* path() const { return path_; }

 private:
  // False (and listed once) when the configuration object found no regular file.
  bool usable(const KALConfiguration& cfg);

  JOBREC rec_;
  char path_[kPathSize];
  bool unusableListed_ = false;
};

// The one job-status object of the run.
CKLTProcessMonitor& processMonitor();

// Functions over the one object.
int update_job_progress(int lastStep, int currentStep, int oprNo);
int update_job_status(const char* text);
// The status of a run that ended on an error: written into the file whatever status it
// holds (also the empty one of a file that the engine's own step reports created), except
// a monitor's "Stopped" or "Aborting"; nothing when there is no file. 0 when written, -1
// when not.
int update_job_failed(const char* text);
int job_stop_requested();
int job_abort_requested();

// Copies length characters of a fixed-length text field into buffer (160 characters)
// and terminates it; trailing blanks stay. A longer field is cut to 159 characters.
inline constexpr int kStatusTextSize = 160;
void fstring_to_c(const char* field, char* buffer, int length);

// Bridges of the step loops and the driver. report_job_step writes the progress and
// sets result to -1 when the monitor asks the run to abort or stop (otherwise result
// is left as the caller set it). report_job_status writes the status text of the
// given length: result 0 when written, -1 when not.
void report_job_step(const int& currentStep, const int& lastStep, const int& oprNo, int& result);
void report_job_status(const char* status, const int& length, int& result);

}  // namespace kal
