// Small test fixtures: a fresh working folder, saved environment variables and whole-file
// reads and writes.
#pragma once
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>

namespace kal::test {

// A fresh folder under the temporary folder (or under `under`), removed with its content
// when the object ends; the one scratch folder of the tests and benchmarks. kEnter makes it
// the working directory for the object's lifetime, kStay leaves the working directory.
class ScratchDir {
 public:
  enum Mode { kEnter, kStay };
  explicit ScratchDir(Mode mode = kEnter,
                      const std::filesystem::path& under = std::filesystem::temp_directory_path()) {
    std::string tmpl = (under / "kal_svc_XXXXXX").string();
    dir_ = ::mkdtemp(tmpl.data()) ? tmpl : std::string();
    if (mode == kEnter && !dir_.empty()) {
      char buf[4096];
      old_ = ::getcwd(buf, sizeof buf) ? buf : "/";
      if (::chdir(dir_.c_str()) != 0) dir_.clear();
    }
  }
  ~ScratchDir() {
    if (!old_.empty() && ::chdir(old_.c_str()) != 0) return;
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  bool ok() const { return !dir_.empty(); }
  const std::string& path() const { return dir_; }
  std::filesystem::path operator/(const std::string& name) const {
    return std::filesystem::path(dir_) / name;
  }
  // Writes a text file in the folder; reads one back ("" when it cannot be read).
  void write(const std::string& name, const std::string& text) const {
    std::ofstream(*this / name, std::ios::binary) << text;
  }
  std::string read(const std::string& name) const {
    std::ifstream f(*this / name, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
  }

 private:
  std::string old_;
  std::string dir_;
};

// Restores the named environment variables to their values at construction.
class SavedEnv {
 public:
  explicit SavedEnv(std::initializer_list<const char*> names) {
    for (const char* n : names) {
      const char* v = ::getenv(n);
      saved_[n] = v ? std::optional<std::string>(v) : std::nullopt;
    }
  }
  ~SavedEnv() {
    for (const auto& [n, v] : saved_) {
      if (v) {
        ::setenv(n.c_str(), v->c_str(), 1);
      } else {
        ::unsetenv(n.c_str());
      }
    }
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

inline std::string env(const char* name) {
  const char* v = ::getenv(name);
  return v ? v : "<unset>";
}

// The whole content of a file ("" when it cannot be read), and a file written anew.
inline std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void spit(const std::filesystem::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << text;
}

inline bool exists(const char* name) { return ::access(name, F_OK) == 0; }

inline void touch(const char* name) {
  if (FILE* f = std::fopen(name, "w")) std::fclose(f);
}

}  // namespace kal::test
