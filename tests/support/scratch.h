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

namespace kal::testing {

// Makes a fresh temporary folder the working directory for the lifetime of the object.
class ScratchDir {
 public:
  ScratchDir() {
    char buf[4096];
    old_ = ::getcwd(buf, sizeof buf) ? buf : "/";
    std::string tmpl = (std::filesystem::temp_directory_path() / "kal_svc_XXXXXX").string();
    dir_ = ::mkdtemp(tmpl.data()) ? tmpl : std::string();
    if (!dir_.empty() && ::chdir(dir_.c_str()) != 0) dir_.clear();
  }
  ~ScratchDir() {
    if (::chdir(old_.c_str()) != 0) return;
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }
  bool ok() const { return !dir_.empty(); }
  const std::string& path() const { return dir_; }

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

}  // namespace kal::testing
