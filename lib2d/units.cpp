#include "lib2d/units.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <vector>

namespace kal {

namespace {

enum class Access { Text, Unformatted, Direct };

struct Unit {
  Access access = Access::Text;
  bool readOnly = false;
  std::string name;
  int fd = -1;
  // Sequential units: a read buffer and the write position.
  std::vector<char> rbuf;
  std::size_t rpos = 0;
  off_t pos = 0;           // file offset of the next transfer
  bool lastWrite = false;  // the last transfer was a write: truncate there on close
  bool eof = false;
  bool overlong = false;  // a record longer than kMaxLineLength was met: nothing more is read
};

std::map<int, Unit>& table() {
  static std::map<int, Unit> units;
  return units;
}

std::string* g_sink = nullptr;
std::string g_stdoutBuf;
int g_listingError = 0;  // the first failed write of the listing

void flushStdout() {
  if (g_stdoutBuf.empty()) return;
  std::size_t done = 0;
  while (done < g_stdoutBuf.size()) {
    ssize_t n = ::write(1, g_stdoutBuf.data() + done, g_stdoutBuf.size() - done);
    if (n <= 0) {
      if (n < 0 && errno == EINTR) continue;
      if (g_listingError == 0) g_listingError = n < 0 && errno != 0 ? errno : EIO;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  g_stdoutBuf.clear();
}

std::set<std::string, std::less<>> g_listedOnce;  // the lines of listOnce in this listing

// Whether an open of the name may create the file: a sequential unit that is written, with
// a status other than "OLD".
bool createsSequentialFile(int mode, bool readOnly, const std::string& status) {
  return mode >= 1 && mode <= 3 && !readOnly && status != "OLD";
}

// Refuses what is no regular file: a folder (EISDIR), a pipe or a device (ENXIO, listed).
int refuseIrregular(const std::string& name, const struct stat& st) {
  if (S_ISDIR(st.st_mode)) return EISDIR;
  listOnce(" *WARNING: " + name + " is not a regular file (a pipe or a device); it is not used");
  return ENXIO;
}

// The checked open of a unit's file: never blocking, and connected only to a regular file;
// a pipe or device at the name is not even opened (opening a device may act on it).
// Returns the descriptor, or -1 with errno set (ENXIO for a pipe or device, listed; EISDIR
// for a folder).
int openRegular(const std::string& name, int flags) {
  struct stat st;
  if (::stat(name.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    errno = refuseIrregular(name, st);
    return -1;
  }
  const int fd = ::open(name.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0644);
  if (fd < 0) return -1;
  const bool known = ::fstat(fd, &st) == 0;
  if (known && S_ISREG(st.st_mode)) return fd;
  ::close(fd);  // the name changed between the look and the open
  errno = known ? refuseIrregular(name, st) : EIO;
  return -1;
}

Unit* find(int unit) {
  auto it = table().find(unit);
  return it == table().end() ? nullptr : &it->second;
}

std::string upperTrim(std::string_view s) {
  std::string t = fieldText(s);
  std::size_t b = t.find_first_not_of(' ');
  t = b == std::string::npos ? std::string() : t.substr(b);
  for (char& c : t) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return t;
}

bool writeAll(int fd, const void* data, std::size_t n, off_t off) {
  const char* p = static_cast<const char*>(data);
  while (n > 0) {
    ssize_t w = ::pwrite(fd, p, n, off);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += w;
    n -= static_cast<std::size_t>(w);
    off += w;
  }
  return true;
}

// Reads exactly n bytes at off; returns the bytes read (short at end of file) or -1.
ssize_t readAll(int fd, void* data, std::size_t n, off_t off) {
  char* p = static_cast<char*>(data);
  std::size_t got = 0;
  while (got < n) {
    ssize_t r = ::pread(fd, p + got, n - got, off + static_cast<off_t>(got));
    if (r < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (r == 0) break;
    got += static_cast<std::size_t>(r);
  }
  return static_cast<ssize_t>(got);
}

void closeUnit(int unit, bool remove) {
  Unit* u = find(unit);
  if (!u) return;
  if (u->fd >= 0) {
    if (u->access != Access::Direct && u->lastWrite) {
      if (::ftruncate(u->fd, u->pos) != 0) { /* keep the file as it is */
      }
    }
    ::close(u->fd);
  }
  if (remove) ::unlink(u->name.c_str());
  table().erase(unit);
}

// Fills the read buffer of a sequential unit from its current position.
bool fill(Unit& u) {
  if (u.rpos < u.rbuf.size()) return true;
  u.rbuf.resize(65536);
  ssize_t r = readAll(u.fd, u.rbuf.data(), u.rbuf.size(), u.pos);
  if (r <= 0) {
    u.rbuf.clear();
    u.rpos = 0;
    return false;
  }
  u.rbuf.resize(static_cast<std::size_t>(r));
  u.rpos = 0;
  return true;
}

}  // namespace

std::string fieldText(std::string_view field) {
  std::size_t n = field.size();
  while (n > 0 && (field[n - 1] == ' ' || field[n - 1] == '\0')) --n;
  std::size_t nul = field.substr(0, n).find('\0');
  if (nul != std::string_view::npos) n = nul;
  return std::string(field.substr(0, n));
}

bool fileExists(std::string_view name) {
  struct stat st;
  return ::stat(fieldText(name).c_str(), &st) == 0;
}

bool unitConnected(int unit) { return unit == kListingUnit || find(unit) != nullptr; }

void OPNFIL(int MODE, int IUNIT, std::string_view FNAME, std::string_view STATUS, int& IOSTAT) {
  if (MODE < 0 || MODE > 10) return;
  if (MODE >= 7 && MODE <= 9) {
    IOSTAT = 0;
    return;
  }
  std::string status = upperTrim(STATUS);
  if (MODE == 0) {
    IOSTAT = 0;
    if (IUNIT == kListingUnit) {
      flushStdout();
      return;
    }
    closeUnit(IUNIT, status == "DELETE");
    return;
  }
  std::string name = fieldText(FNAME);
  if (MODE <= 6 && status == "OLD" && !fileExists(name)) {
    IOSTAT = kStatusFileMissing;
    return;
  }
  if (IUNIT == kListingUnit) {  // the listing stays standard output
    IOSTAT = 0;
    return;
  }
  if (find(IUNIT)) closeUnit(IUNIT, false);

  Unit u;
  u.name = name;
  u.readOnly = (MODE == 5 || MODE == 10);
  u.access = MODE == 3                  ? Access::Unformatted
             : (MODE >= 4 && MODE <= 6) ? Access::Direct
                                        : Access::Text;
  int flags = u.readOnly ? O_RDONLY : O_RDWR;
  if (createsSequentialFile(MODE, u.readOnly, status)) {
    // An output file is never written through a link planted at its name.
    struct stat st;
    if (::lstat(name.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) ::unlink(name.c_str());
    flags |= O_NOFOLLOW;
  }
  if (status == "OLD") {
    // must exist (tested above for modes 1-6; mode 10 relies on the open itself)
  } else if (status == "NEW") {
    if (!u.readOnly) flags |= O_CREAT | O_EXCL;
  } else if (status == "REPLACE") {
    if (!u.readOnly) flags |= O_CREAT | O_TRUNC;
  } else if (status == "SCRATCH") {
    flags |= O_CREAT | O_TRUNC;
  } else {  // UNKNOWN and anything else
    if (!u.readOnly) flags |= O_CREAT;
  }
  u.fd = openRegular(name, flags);
  if (u.fd < 0 && !u.readOnly && (errno == EACCES || errno == EROFS) &&
      (status == "OLD" || status == "UNKNOWN") && fileExists(name)) {
    // As a Fortran runtime does: a file that may only be read is opened for reading.
    u.fd = openRegular(name, (flags & ~(O_RDWR | O_CREAT | O_TRUNC | O_EXCL)) | O_RDONLY);
    if (u.fd >= 0) u.readOnly = true;
  }
  if (u.fd < 0) {
    IOSTAT = errno != 0 ? errno : 1;
    if (IOSTAT == kStatusFileMissing) IOSTAT = ENOENT;
    return;
  }
  table()[IUNIT] = std::move(u);
  IOSTAT = 0;
}

std::string unitFileName(int unit) {
  const Unit* u = find(unit);
  return u ? u->name : std::string();
}

int listingWriteError() { return g_listingError; }

void setListingSink(std::string* sink) {
  flushStdout();
  g_sink = sink;
  g_listedOnce.clear();
}

void listOnce(std::string_view text) {
  if (!g_listedOnce.emplace(text).second) return;
  writeLine(kListingUnit, text);
}

void writeText(int unit, std::string_view text) {
  if (unit == kListingUnit) {
    std::string& out = g_sink ? *g_sink : g_stdoutBuf;
    out.append(text);
    if (!g_sink) flushStdout();  // a prompt is seen before the answer is read
    return;
  }
  Unit* u = find(unit);
  if (!u || u->readOnly || u->access == Access::Direct) return;
  if (writeAll(u->fd, text.data(), text.size(), u->pos)) u->pos += static_cast<off_t>(text.size());
  u->rbuf.clear();
  u->rpos = 0;
  u->lastWrite = true;
}

int writeLine(int unit, std::string_view text) {
  if (unit == kListingUnit) {
    std::string& out = g_sink ? *g_sink : g_stdoutBuf;
    out.append(text);
    out.push_back('\n');
    if (!g_sink && g_stdoutBuf.size() > 1 << 16) flushStdout();
    return 0;
  }
  Unit* u = find(unit);
  if (!u || u->readOnly || u->access == Access::Direct) return EBADF;
  std::string rec(text);
  rec.push_back('\n');
  int status = 0;
  if (writeAll(u->fd, rec.data(), rec.size(), u->pos)) {
    u->pos += static_cast<off_t>(rec.size());
  } else {
    status = errno != 0 ? errno : EIO;
  }
  u->rbuf.clear();
  u->rpos = 0;
  u->lastWrite = true;
  return status;
}

int readLine(int unit, std::string& line) {
  Unit* u = find(unit);
  if (!u || u->access != Access::Text) return EBADF;
  line.clear();
  if (u->overlong) return EOVERFLOW;
  if (u->lastWrite) return -1;  // positioned after the last written record
  bool any = false;
  for (;;) {
    if (!fill(*u)) return any ? 0 : -1;
    any = true;
    const char* b = u->rbuf.data() + u->rpos;
    std::size_t avail = u->rbuf.size() - u->rpos;
    const void* nl = std::memchr(b, '\n', avail);
    std::size_t take = nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - b) : avail;
    if (line.size() + take > kMaxLineLength) {
      // A record without end (a file of one endless line) is not taken into memory.
      u->overlong = true;
      line.clear();
      listOnce(" *WARNING: " + u->name + " holds a line longer than " +
               std::to_string(kMaxLineLength) + " characters; it is read no further");
      return EOVERFLOW;
    }
    line.append(b, take);
    std::size_t adv = take + (nl ? 1 : 0);
    u->rpos += adv;
    u->pos += static_cast<off_t>(adv);
    if (u->rpos >= u->rbuf.size()) {
      u->rbuf.clear();
      u->rpos = 0;
    }
    if (nl) return 0;
  }
}

void rewindUnit(int unit) {
  Unit* u = find(unit);
  if (!u || u->access == Access::Direct) return;
  if (u->lastWrite && ::ftruncate(u->fd, u->pos) != 0) { /* keep */
  }
  u->pos = 0;
  u->rbuf.clear();
  u->rpos = 0;
  u->lastWrite = false;
}

int writeUnformatted(int unit, const void* data, std::size_t nbytes) {
  Unit* u = find(unit);
  if (!u || u->readOnly || u->access != Access::Unformatted) return EBADF;
  if (nbytes > 0x7fffffffu) return EFBIG;
  std::uint32_t len = static_cast<std::uint32_t>(nbytes);
  std::vector<char> rec(nbytes + 8);
  std::memcpy(rec.data(), &len, 4);
  if (nbytes) std::memcpy(rec.data() + 4, data, nbytes);
  std::memcpy(rec.data() + 4 + nbytes, &len, 4);
  if (!writeAll(u->fd, rec.data(), rec.size(), u->pos)) return errno ? errno : EIO;
  u->pos += static_cast<off_t>(rec.size());
  u->lastWrite = true;
  return 0;
}

int readUnformatted(int unit, void* data, std::size_t capacity, std::size_t& got) {
  got = 0;
  Unit* u = find(unit);
  if (!u || u->access != Access::Unformatted) return EBADF;
  if (u->lastWrite) return -1;
  std::uint32_t len = 0, tail = 0;
  ssize_t r = readAll(u->fd, &len, 4, u->pos);
  if (r == 0) return -1;
  if (r != 4) return EIO;
  if (len > capacity) return EOVERFLOW;
  if (len && readAll(u->fd, data, len, u->pos + 4) != static_cast<ssize_t>(len)) return EIO;
  if (readAll(u->fd, &tail, 4, u->pos + 4 + static_cast<off_t>(len)) != 4 || tail != len)
    return EIO;
  u->pos += 8 + static_cast<off_t>(len);
  got = len;
  return 0;
}

int readRecords(int unit, std::int64_t rec, void* data, std::int64_t nrec) {
  Unit* u = find(unit);
  if (!u || u->access != Access::Direct || rec < 1 || nrec < 0) return EBADF;
  if (nrec == 0) return 0;
  std::size_t n = static_cast<std::size_t>(nrec) * kRecordBytes;
  ssize_t r = readAll(u->fd, data, n, static_cast<off_t>((rec - 1) * kRecordBytes));
  if (r < 0) return errno ? errno : EIO;
  if (static_cast<std::size_t>(r) != n) {
    std::memset(static_cast<char*>(data) + r, 0, n - static_cast<std::size_t>(r));
    return -1;  // past the end of the file, or a short record
  }
  return 0;
}

int writeRecords(int unit, std::int64_t rec, const void* data, std::size_t nbytes) {
  Unit* u = find(unit);
  if (!u || u->access != Access::Direct || u->readOnly || rec < 1) return EBADF;
  off_t off = static_cast<off_t>((rec - 1) * kRecordBytes);
  std::size_t whole = nbytes / kRecordBytes * kRecordBytes;
  if (whole && !writeAll(u->fd, data, whole, off)) return errno ? errno : EIO;
  std::size_t rest = nbytes - whole;
  if (rest) {
    char last[kRecordBytes] = {};
    std::memcpy(last, static_cast<const char*>(data) + whole, rest);
    if (!writeAll(u->fd, last, kRecordBytes, off + static_cast<off_t>(whole)))
      return errno ? errno : EIO;
  }
  return 0;
}

std::int64_t recordCount(int unit) {
  Unit* u = find(unit);
  if (!u || u->access != Access::Direct) return -1;
  struct stat st;
  if (::fstat(u->fd, &st) != 0) return -1;
  return st.st_size / kRecordBytes;
}

int syncUnit(int unit) {
  Unit* u = find(unit);
  if (!u || u->fd < 0) return EBADF;
  while (::fdatasync(u->fd) != 0) {
    if (errno != EINTR) return errno != 0 ? errno : EIO;
  }
  return 0;
}

std::FILE* openInputFile(std::string_view name) {
  const int fd = openRegular(fieldText(name), O_RDONLY);
  if (fd < 0) return nullptr;
  std::FILE* f = ::fdopen(fd, "r");
  if (f == nullptr) ::close(fd);
  return f;
}

int replaceFile(std::string_view name, std::string_view text) {
  const std::string target = fieldText(name), tmp = target + ".tmp";
  if (::unlink(tmp.c_str()) != 0 && errno != ENOENT) return errno;
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return errno != 0 ? errno : EIO;
  int status = writeAll(fd, text.data(), text.size(), 0) ? 0 : (errno != 0 ? errno : EIO);
  if (::close(fd) != 0 && status == 0) status = errno != 0 ? errno : EIO;
  if (status == 0 && ::rename(tmp.c_str(), target.c_str()) != 0) status = errno != 0 ? errno : EIO;
  if (status != 0) ::unlink(tmp.c_str());
  return status;
}

void flushAllUnits() { flushStdout(); }

void closeAllUnits() {
  std::vector<int> open;
  for (auto& [k, v] : table()) open.push_back(k);
  for (int k : open) closeUnit(k, false);
}

}  // namespace kal
