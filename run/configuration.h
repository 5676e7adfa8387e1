// Key=value configuration files with an optional section of named shared-folder groups.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kal {

// One key=value line of a configuration file.
class ConfigureItem {
 public:
  ConfigureItem(const char* name, const char* value);
  virtual ~ConfigureItem();
  ConfigureItem(const ConfigureItem&) = default;
  ConfigureItem& operator=(const ConfigureItem&) = default;

  // selector 0 sets the name, 1 the value; a null text makes the field null.
  void setText(int selector, const char* text);
  void setName(const char* text) { setText(0, text); }
  void setValue(const char* text) { setText(1, text); }
  // The stored texts, or null.
  const char* getName() const { return name_ ? name_->c_str() : nullptr; }
  const char* getValue() const { return value_ ? value_->c_str() : nullptr; }
  // True when the name equals the text exactly (case-sensitive).
  bool isNamed(const char* text) const;

  // Trims blanks, tabs, carriage returns and line feeds in place: writes a NUL after
  // the last kept character and returns the first one; null for null or nothing left.
  static char* trimBlanks(char* text);
  // Makes an item from one line ("key = value # comment"), or returns nothing when the
  // line is a comment, has no "=", or has an empty key or value. The line is changed.
  static std::optional<ConfigureItem> parseLine(char* line);

 private:
  std::optional<std::string> value_;
  std::optional<std::string> name_;
};

// One "SharePoint=before@after" entry of a folder group.
struct SharedFolderEntry {
  std::string before;
  std::string after;
};

// A named group of the "[Shared Folders]" section.
struct SharedFolderGroup {
  std::string name;
  std::vector<SharedFolderEntry> entries;
};

// A configuration file held in memory: its items in file order, its folder groups,
// the path it was resolved to and the time it was last parsed.
class KALConfiguration {
 public:
  static constexpr std::size_t kPathSize = 260;    // paths of up to 259 characters
  static constexpr std::size_t kLinePiece = 1023;  // longest piece of a line read at once

  explicit KALConfiguration(const char* fileName = nullptr);
  virtual ~KALConfiguration();
  KALConfiguration(const KALConfiguration&) = delete;
  KALConfiguration& operator=(const KALConfiguration&) = delete;

  // Resolves the name to a path (a name holding ":" or "/" is a path; any other name
  // lies in the folder of "KAL_CFG_DIR"), remembers it and reads the file.
  void resolveAndLoad(const char* name);
  // Re-reads the file when it changed since it was parsed, then returns the first
  // item of that name, or null.
  const ConfigureItem* findItem(const char* name);
  // Copies the value of the named item into buffer (cut to size - 1 characters and
  // terminated) and returns 0; -1 when there is no such item. The loopback host
  // name ("localhost" or "Localhost") is returned as the local host name.
  int getValue(const char* name, char* buffer, std::size_t size);
  // Replaces the value of the first item of that name (returns 0) or appends a new
  // item (an empty value for a null value; returns -1).
  int setValue(const char* name, const char* value);
  void addItem(const char* name, const char* value);
  void clearItems();
  void clearGroups();
  // Writes the file to the remembered path / to path: returns 0, or -1 when it cannot
  // be written or the path holds something other than a regular file. The text is
  // written whole to a temporary file in the same folder (created exclusively) and
  // renamed over the old file, so a reader never sees half a file.
  int save();
  int saveTo(const char* path);

  // The text that save writes: items, then the folder section when there are groups.
  std::string writeItems() const;

  const std::vector<ConfigureItem>& items() const { return items_; }
  const std::vector<SharedFolderGroup>& groups() const { return groups_; }
  const std::string& path() const { return path_; }
  // True when the last load found something other than a regular file at the path (a
  // pipe, a device, a folder): it was not read, and save leaves it alone.
  bool unusable() const { return unusable_; }
  std::int64_t loadTime() const { return loadTime_; }

  // Parses a whole file image (as read from disk); replaces items and groups.
  void parseBuffer(const std::string& data);
  // The value of "KAL_CFG_DIR", or empty when unset or 3 characters or fewer.
  static std::string getConfigDir();
  // The local host name cut before its first ".", else the node name, else "MOXT".
  static std::string localHostName();

 private:
  // Reads one piece of a line from data at pos into line (at most kLinePiece
  // characters; a carriage return ends the text); returns the characters consumed.
  static std::size_t readLine(const std::string& data, std::size_t pos, std::string& line);
  bool isModified();
  void loadConfigureFromFile();
  void readStream(int fd);
  std::size_t parseSharedFolders(const std::string& data, std::size_t pos);
  std::size_t parseGroup(const std::string& data, std::size_t pos);
  void writeGroup(std::string& out, const SharedFolderGroup& group) const;
  ConfigureItem* lookup(const char* name);

  std::vector<ConfigureItem> items_;
  std::vector<SharedFolderGroup> groups_;
  std::string path_;
  std::int64_t loadTime_ = 0;
  bool unusable_ = false;
};

}  // namespace kal
