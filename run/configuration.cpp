#include "run/configuration.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "lib2d/format.h"
#include "lib2d/units.h"

namespace kal {

namespace {

bool isBlankOrTab(char c) { return c == ' ' || c == '\t'; }

// Cuts a line at its first "#" and removes leading and trailing blanks and tabs.
std::string trimmedLine(const std::string& line) {
  std::string t = line.substr(0, line.find('#'));
  std::size_t b = 0;
  while (b < t.size() && isBlankOrTab(t[b])) ++b;
  std::size_t e = t.size();
  while (e > b && isBlankOrTab(t[e - 1])) --e;
  return t.substr(b, e - b);
}

bool writeAllFd(int fd, const std::string& text) {
  const char* p = text.data();
  std::size_t n = text.size();
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------------
// ConfigureItem

ConfigureItem::ConfigureItem(const char* name, const char* value) {
  setName(name);
  setValue(value);
}

ConfigureItem::~ConfigureItem() = default;

void ConfigureItem::setText(int selector, const char* text) {
  std::optional<std::string>& field = selector == 0 ? name_ : value_;
  if (text == nullptr) {
    field.reset();
  } else {
    field = std::string(text);
  }
}

bool ConfigureItem::isNamed(const char* text) const {
  if (!name_ || text == nullptr) return false;
  return *name_ == text;
}

char* ConfigureItem::trimBlanks(char* text) {
  if (text == nullptr) return nullptr;
  auto skip = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (*text != '\0' && skip(*text)) ++text;
  if (*text == '\0') return nullptr;
  char* end = text + std::strlen(text);
  while (end > text && skip(end[-1])) --end;
  *end = '\0';
  return text;
}

std::optional<ConfigureItem> ConfigureItem::parseLine(char* line) {
  char* t = trimBlanks(line);
  if (t == nullptr || *t == '#') return std::nullopt;
  if (char* hash = std::strchr(t, '#')) *hash = '\0';
  char* eq = std::strchr(t, '=');
  if (eq == nullptr) return std::nullopt;
  *eq = '\0';
  char* key = trimBlanks(t);
  char* value = trimBlanks(eq + 1);
  if (key == nullptr || value == nullptr) return std::nullopt;
  return ConfigureItem(key, value);
}

// ---------------------------------------------------------------------------------
// KALConfiguration

KALConfiguration::KALConfiguration(const char* fileName) {
  if (fileName != nullptr) resolveAndLoad(fileName);
}

KALConfiguration::~KALConfiguration() {
  clearItems();
  clearGroups();
}

std::string KALConfiguration::getConfigDir() {
  const char* v = std::getenv("KAL_CFG_DIR");
  if (v == nullptr || std::strlen(v) <= 3) return std::string();
  return std::string(v);
}

void KALConfiguration::resolveAndLoad(const char* name) {
  if (name == nullptr) return;
  std::string path;
  if (std::strchr(name, ':') != nullptr || std::strchr(name, '/') != nullptr) {
    path = name;
  } else {
    std::string dir = getConfigDir();
    if (dir.empty()) return;
    path = dir + "/" + name;
  }
  // A path that does not fit the remembered path is refused rather than cut, so
  // that no other file is ever read or written in its place.
  if (path.size() >= kPathSize) return;
  path_ = path;
  loadConfigureFromFile();
}

// Only a regular file is read. The open never blocks, so a pipe or a device in the
// file's place is seen and refused (unusable()) rather than waited on.
void KALConfiguration::loadConfigureFromFile() {
  if (path_.empty()) return;
  unusable_ = false;
  int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    unusable_ = true;
    return;
  }
  readStream(fd);
}

void KALConfiguration::readStream(int fd) {
  std::string data;
  std::size_t capacity = 500;
  data.reserve(capacity);
  char chunk[500];
  for (;;) {
    ssize_t r = ::read(fd, chunk, sizeof chunk);
    if (r < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (r == 0) break;
    if (data.size() + static_cast<std::size_t>(r) > capacity) {
      while (data.size() + static_cast<std::size_t>(r) > capacity) capacity *= 2;
      data.reserve(capacity);
    }
    data.append(chunk, static_cast<std::size_t>(r));
  }
  ::close(fd);
  parseBuffer(data);
}

std::size_t KALConfiguration::readLine(const std::string& data, std::size_t pos,
                                       std::string& line) {
  line.clear();
  std::size_t i = pos;
  std::size_t count = 0;
  bool ended = false;  // a carriage return ends the text of the line
  while (i < data.size() && count < kLinePiece) {
    char c = data[i++];
    if (c == '\n') break;
    ++count;
    if (c == '\r') ended = true;
    if (!ended) {
      if (c == '\0') {
        ended = true;
      } else {
        line.push_back(c);
      }
    }
  }
  return i - pos;
}

void KALConfiguration::parseBuffer(const std::string& data) {
  loadTime_ = static_cast<std::int64_t>(std::time(nullptr));
  clearItems();
  clearGroups();
  std::string line;
  std::size_t pos = 0;
  while (pos < data.size()) {
    pos += readLine(data, pos, line);
    std::string t = trimmedLine(line);
    if (t.empty()) continue;
    if (t == "[Shared Folders]") {
      pos = parseSharedFolders(data, pos);
      continue;
    }
    std::vector<char> buf(t.begin(), t.end());
    buf.push_back('\0');
    if (auto item = ConfigureItem::parseLine(buf.data())) items_.push_back(std::move(*item));
  }
}

// The section runs to "[Shared Folders Finished]"; when that line is missing it runs
// to the end of the data. Parsing resumes with the line after the finishing line.
std::size_t KALConfiguration::parseSharedFolders(const std::string& data, std::size_t pos) {
  std::string line;
  while (pos < data.size()) {
    pos += readLine(data, pos, line);
    if (line.empty()) continue;
    if (line == "[Shared Folders Finished]") break;
    if (line == "[Group Start]") pos = parseGroup(data, pos);
  }
  return pos;
}

std::size_t KALConfiguration::parseGroup(const std::string& data, std::size_t pos) {
  std::optional<SharedFolderGroup> group;
  std::string line;
  while (pos < data.size()) {
    pos += readLine(data, pos, line);
    if (line == "[Group End]") break;
    std::vector<char> buf(line.begin(), line.end());
    buf.push_back('\0');
    auto item = ConfigureItem::parseLine(buf.data());
    if (!item) continue;
    if (item->isNamed("GroupName")) {
      group = SharedFolderGroup{item->getValue(), {}};
    } else if (item->isNamed("SharePoint") && line.rfind("SharePoint", 0) == 0) {
      if (!group) {
        // An entry outside a named group cannot be placed: it is ignored.
        writeFree(kListingUnit, {std::string("Configuration file ") + path_ +
                                 ": SharePoint line before GroupName ignored"});
        continue;
      }
      std::string value = item->getValue();
      std::size_t at = value.find('@');
      SharedFolderEntry e;
      e.before = value.substr(0, at);
      if (at != std::string::npos) e.after = value.substr(at + 1);
      group->entries.push_back(std::move(e));
    }
  }
  if (group) groups_.push_back(std::move(*group));
  return pos;
}

bool KALConfiguration::isModified() {
  if (path_.empty()) return false;
  struct stat st;
  if (::stat(path_.c_str(), &st) != 0) return false;
  std::int64_t stamp = static_cast<std::int64_t>(st.st_mtim.tv_sec);
  if (loadTime_ == 0 || loadTime_ < stamp) {
    loadTime_ = stamp;
    return true;
  }
  return false;
}

ConfigureItem* KALConfiguration::lookup(const char* name) {
  if (name == nullptr) return nullptr;
  for (ConfigureItem& item : items_) {
    if (item.isNamed(name)) return &item;
  }
  return nullptr;
}

const ConfigureItem* KALConfiguration::findItem(const char* name) {
  if (isModified()) {
    // A time stamp ahead of the clock (another machine's) must not make every later
    // lookup read the file again: the load time never falls behind the stamp read.
    const std::int64_t stamp = loadTime_;
    loadConfigureFromFile();
    if (loadTime_ < stamp) loadTime_ = stamp;
  }
  return lookup(name);
}

std::string KALConfiguration::localHostName() {
  char host[256] = {};
  if (::gethostname(host, sizeof host - 1) == 0 && host[0] != '\0') {
    std::string h(host);
    return h.substr(0, h.find('.'));
  }
  struct utsname u;
  if (::uname(&u) == 0 && u.nodename[0] != '\0') return std::string(u.nodename);
  return "MOXT";
}

int KALConfiguration::getValue(const char* name, char* buffer, std::size_t size) {
  const ConfigureItem* item = findItem(name);
  if (item == nullptr) return -1;
  std::string value = item->getValue() ? item->getValue() : "";
  if (value == "localhost" || value == "Localhost") value = localHostName();
  if (buffer != nullptr && size > 0) {
    std::size_t n = value.size() < size - 1 ? value.size() : size - 1;
    std::memcpy(buffer, value.data(), n);
    buffer[n] = '\0';
  }
  return 0;
}

// Changes the items as they are in memory: an edit in progress is never replaced by
// a re-read of the file.
int KALConfiguration::setValue(const char* name, const char* value) {
  if (ConfigureItem* item = lookup(name)) {
    item->setValue(value ? value : "");
    return 0;
  }
  addItem(name, value ? value : "");
  return -1;
}

void KALConfiguration::addItem(const char* name, const char* value) {
  items_.emplace_back(name, value);
}

void KALConfiguration::clearItems() { items_.clear(); }

void KALConfiguration::clearGroups() { groups_.clear(); }

void KALConfiguration::writeGroup(std::string& out, const SharedFolderGroup& group) const {
  out += "[Group Start]\n";
  out += "GroupName=" + group.name + "\n";
  for (const SharedFolderEntry& e : group.entries)
    out += "SharePoint=" + e.before + "@" + e.after + "\n";
  out += "[Group End]\n";
}

std::string KALConfiguration::writeItems() const {
  std::string out;
  for (const ConfigureItem& item : items_) {
    out += item.getName() ? item.getName() : "";
    out += '=';
    out += item.getValue() ? item.getValue() : "";
    out += '\n';
  }
  if (!groups_.empty()) {
    out += "[Shared Folders]\n";
    for (const SharedFolderGroup& g : groups_) writeGroup(out, g);
    out += "[Shared Folders Finished]\n";
  }
  return out;
}

int KALConfiguration::save() { return saveTo(path_.c_str()); }

int KALConfiguration::saveTo(const char* path) {
  if (path == nullptr || *path == '\0') return -1;
  std::string target(path);
  // Only a regular file is replaced: a pipe or a device in its place is left alone.
  struct stat st;
  const bool exists = ::stat(target.c_str(), &st) == 0;
  if (exists && !S_ISREG(st.st_mode)) return -1;
  // The temporary file gets a fresh name and is created exclusively (never through a
  // link that someone placed under that name).
  std::string tmpl = target + ".XXXXXX";
  std::vector<char> name(tmpl.begin(), tmpl.end());
  name.push_back('\0');
  int fd = ::mkostemp(name.data(), O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return -1;
  // Keep the permissions of the file being replaced; a new file is readable by all.
  mode_t mode = exists ? (st.st_mode & 07777) : 0644;
  if (::fchmod(fd, mode) != 0) { /* the temporary file keeps its own permissions */
  }
  bool ok = writeAllFd(fd, writeItems());
  ok = ::close(fd) == 0 && ok;
  if (!ok || ::rename(name.data(), target.c_str()) != 0) {
    ::unlink(name.data());
    return -1;
  }
  return 0;
}

}  // namespace kal
