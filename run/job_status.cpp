/*
 * Keeps a running job and an outside monitor in step through one key=value file in the working
 * directory. The update and request functions share one monitor object: each calls refreshStatus
 * first, which rebuilds the path and reloads the record, and then either changes fields and writes
 * or only tests the status. Both sides write the same file, so writeStatusFile loads it again just
 * before saving, and a "Stopped" or "Aborting" found there replaces the status about to be
 * written.
 */
#include "run/job_status.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "lib2d/format.h"
#include "lib2d/units.h"
#include "run/configuration.h"

namespace kal {

namespace {

// Copies text into a field of width n, cut to n - 1 characters and terminated.
template <std::size_t N>
void copyField(char (&field)[N], const char* text) {
  // For a 50-byte field, a text of 60 characters keeps its first 49 and the terminator goes into
  // field[49].
  std::size_t len = std::strlen(text);
  if (len > N - 1) len = N - 1;
  std::memcpy(field, text, len);
  field[len] = '\0';
}

// The job's own status texts must not replace these two; the match is exact, so "stopped" does not
// count.
bool isMonitorRequest(const char* status) {
  return std::strcmp(status, "Stopped") == 0 || std::strcmp(status, "Aborting") == 0;
}

// What identifies one state of a file: a change by another program changes it.
struct FileIdentity {
  bool exists = false;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  long long sec = 0;
  long nsec = 0;
  bool operator==(const FileIdentity&) const = default;
};

// A path that cannot be queried gives the default value, so two looks at a missing file compare
// equal and do not count as a change.
FileIdentity identify(const char* path) {
  FileIdentity id;
  struct stat st;
  if (::stat(path, &st) == 0) {
    id = {true,
          st.st_dev,
          st.st_ino,
          st.st_size,
          static_cast<long long>(st.st_mtim.tv_sec),
          st.st_mtim.tv_nsec};
  }
  return id;
}

// The file written over in place, for when no new file can be written beside it (a
// full disk): the old file's space holds the new text. A missing file stays missing.
void rewriteInPlace(const char* path, const std::string& text) {
  // Without O_TRUNC the old bytes keep their disk space until the new ones overwrite them.
  int fd = ::open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return;
  std::size_t done = 0;
  while (done < text.size()) {
    // A write may take fewer bytes than asked; the explicit offset lets the next pass go on from
    // there.
    ssize_t n = ::pwrite(fd, text.data() + done, text.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  // The file is shortened only after a complete write: 300 new bytes over an old 340 leave 40
  // stale ones to cut off.
  if (done == text.size()) {
    if (::ftruncate(fd, static_cast<off_t>(done)) != 0) { /* the old tail stays */
    }
  }
  ::close(fd);
}

}  // namespace

CKLTProcessMonitor::CKLTProcessMonitor() {
  // Emptied first because refreshStatus can return early, and writeStatusFile takes an empty path
  // as nowhere to write.
  path_[0] = '\0';
  clearFields();
  refreshStatus();
}

CKLTProcessMonitor::~CKLTProcessMonitor() = default;

void CKLTProcessMonitor::clearFields() { std::memset(&rec_, 0, sizeof rec_); }

int CKLTProcessMonitor::getCurrentDir(char* buffer, int size) {
  if (buffer == nullptr || size <= 0) return -1;
  if (::getcwd(buffer, static_cast<std::size_t>(size)) == nullptr) {
    buffer[0] = '\0';
    return -1;
  }
  return 0;
}

void CKLTProcessMonitor::refreshStatus() {
  char dir[kPathSize];
  // On this return and the next, the earlier path and record stay as they were.
  if (getCurrentDir(dir, static_cast<int>(sizeof dir)) != 0) return;
  std::size_t len = std::strlen(dir);
  // The slash and the 29-character file name add 30, so the longest directory accepted has 229
  // characters: 259 in all, plus the terminator.
  if (len + 30 >= kPathSize) return;
  std::string path = std::string(dir) + "/" + kJobStatusFile;
  copyField(path_, path.c_str());
  readStatusFile();
}

bool CKLTProcessMonitor::usable(const KALConfiguration& cfg) {
  if (!cfg.unusable()) {
    // Re-arms the message, so a path that becomes unusable again later is listed again.
    unusableListed_ = false;
    return true;
  }
  if (!unusableListed_) {
    writeFree(kListingUnit, {std::string("The job-status file ") + path_ +
                             " is not a regular file: it is neither read nor written"});
    unusableListed_ = true;
  }
  return false;
}

void CKLTProcessMonitor::readStatusFile() {
  KALConfiguration cfg(path_);
  // Cleared before the check, so an unusable path cannot leave values of an earlier read in the
  // record.
  clearFields();
  if (!usable(cfg)) return;
  cfg.getValue("processID", rec_.processID, sizeof rec_.processID);
  cfg.getValue("jobID", rec_.jobID, sizeof rec_.jobID);
  cfg.getValue("machineAddress", rec_.machineAddress, sizeof rec_.machineAddress);
  cfg.getValue("title", rec_.title, sizeof rec_.title);
  cfg.getValue("databaseName", rec_.databaseName, sizeof rec_.databaseName);
  cfg.getValue("userName", rec_.userName, sizeof rec_.userName);
  cfg.getValue("totalSteps", rec_.totalSteps, sizeof rec_.totalSteps);
  cfg.getValue("currentStep", rec_.currentStep, sizeof rec_.currentStep);
  cfg.getValue("OprNo", rec_.OprNo, sizeof rec_.OprNo);
  cfg.getValue("status", rec_.status, sizeof rec_.status);
}

int CKLTProcessMonitor::writeStatusFile() {
  if (path_[0] == '\0') return 0;  // no path was ever built: nowhere to write
  // The monitor may write the file at any time. The file is read right before it is
  // written; when it changed meanwhile, the write is built again from the new file.
  for (int attempt = 0; attempt < 3; ++attempt) {
    // Taken before the load, so a change made during the read also shows in the comparison before
    // saving.
    FileIdentity before = identify(path_);
    KALConfiguration cfg(path_);
    if (!usable(cfg)) break;
    char fileStatus[sizeof rec_.status] = {};
    cfg.getValue("status", fileStatus, sizeof fileStatus);
    if (isMonitorRequest(fileStatus)) copyField(rec_.status, fileStatus);
    // Drops only the items; folder groups loaded with them stay in cfg and are written out again.
    cfg.clearItems();
    cfg.setValue("processID", rec_.processID);
    cfg.setValue("jobID", rec_.jobID);
    cfg.setValue("machineAddress", rec_.machineAddress);
    cfg.setValue("title", rec_.title);
    cfg.setValue("databaseName", rec_.databaseName);
    cfg.setValue("userName", rec_.userName);
    cfg.setValue("totalSteps", rec_.totalSteps);
    cfg.setValue("currentStep", rec_.currentStep);
    cfg.setValue("OprNo", rec_.OprNo);
    cfg.setValue("status", rec_.status);
    // Attempts 0 and 1 start over when the file changed; attempt 2 saves regardless, so constant
    // changes cannot hold up the job.
    if (identify(path_) != before && attempt < 2) continue;
    // The configuration object remembers no path when the file did not resolve;
    // the job-status path always holds "/", so it does resolve.
    if (cfg.saveTo(path_) != 0) rewriteInPlace(path_, cfg.writeItems());
    break;
  }
  return 0;
}

void CKLTProcessMonitor::setTotalSteps(const char* text) {
  if (text) copyField(rec_.totalSteps, text);
}
void CKLTProcessMonitor::setCurrentStep(const char* text) {
  if (text) copyField(rec_.currentStep, text);
}
void CKLTProcessMonitor::setOprNo(const char* text) {
  if (text) copyField(rec_.OprNo, text);
}
void CKLTProcessMonitor::setStatus(const char* text) {
  if (text) copyField(rec_.status, text);
}

// Built on the first call, when the constructor already reads the file.
CKLTProcessMonitor& processMonitor() {
  static CKLTProcessMonitor monitor;
  return monitor;
}

int update_job_progress(int lastStep, int currentStep, int oprNo) {
  CKLTProcessMonitor& m = processMonitor();
  // Needed because the write stores all ten keys: those not set below must carry the file's
  // present values.
  m.refreshStatus();
  m.setTotalSteps(std::to_string(lastStep).c_str());
  m.setCurrentStep(std::to_string(currentStep).c_str());
  // Zero or a negative number keeps the OprNo read from the file.
  if (oprNo > 0) m.setOprNo(std::to_string(oprNo).c_str());
  m.writeStatusFile();
  return 0;
}

int update_job_status(const char* text) {
  CKLTProcessMonitor& m = processMonitor();
  m.refreshStatus();
  const char* s = m.getStatus();
  // An empty status is refused too, so this call does not start a status where the file has none.
  if (s[0] == '\0' || isMonitorRequest(s)) return -1;
  m.setStatus(text);
  m.writeStatusFile();
  return 0;
}

int update_job_failed(const char* text) {
  CKLTProcessMonitor& m = processMonitor();
  m.refreshStatus();
  // Existence is tested here because writeStatusFile would create a missing file.
  if (m.path()[0] == '\0' || !identify(m.path()).exists || isMonitorRequest(m.getStatus()))
    return -1;
  m.setStatus(text);
  m.writeStatusFile();
  return 0;
}

int job_abort_requested() {
  CKLTProcessMonitor& m = processMonitor();
  m.refreshStatus();
  return std::strcmp(m.getStatus(), "Aborting") == 0 ? 1 : 0;
}

int job_stop_requested() {
  CKLTProcessMonitor& m = processMonitor();
  m.refreshStatus();
  return std::strcmp(m.getStatus(), "Stopped") == 0 ? 1 : 0;
}

void fstring_to_c(const char* field, char* buffer, int length) {
  if (buffer == nullptr) return;
  // A null field or negative length gives an empty text. A length of 200 is cut to 159, and a NUL
  // inside the field ends the copy sooner: length 20 with a NUL at index 7 copies 7 characters.
  int n = field == nullptr || length < 0 ? 0 : length;
  if (n > kStatusTextSize - 1) n = kStatusTextSize - 1;
  if (n > 0) n = static_cast<int>(::strnlen(field, static_cast<std::size_t>(n)));
  if (n > 0) std::memcpy(buffer, field, static_cast<std::size_t>(n));
  buffer[n] = '\0';
}

void report_job_step(const int& currentStep, const int& lastStep, const int& oprNo, int& result) {
  update_job_progress(lastStep, currentStep, oprNo);
  // Each test reads the file again, so a request made just after the progress write is still seen.
  if (job_abort_requested() == 1 || job_stop_requested() == 1) result = -1;
}

void report_job_status(const char* status, const int& length, int& result) {
  char text[kStatusTextSize];
  // The status text need not be terminated, so it is copied by length first.
  fstring_to_c(status, text, length);
  result = update_job_status(text);
}

}  // namespace kal
