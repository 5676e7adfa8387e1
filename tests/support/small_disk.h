// A small disk for a test: a tmpfs of a few pages mounted on a fresh folder, so that a
// test can run out of space for real. Mounting needs the right to mount (root in the
// build container); where it is refused, mounted() is false and the test skips.
#pragma once
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kal::test {

class SmallDisk {
 public:
  explicit SmallDisk(std::uint64_t bytes) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "kal_disk_XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) return;
    path_ = tmpl;
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    mounted_ = ::mount("tmpfs", path_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
  }
  ~SmallDisk() {
    if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool mounted() const { return mounted_; }
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  std::uint64_t freeBytes() const {
    struct statvfs s;
    if (::statvfs(path_.c_str(), &s) != 0) return 0;
    return static_cast<std::uint64_t>(s.f_bavail) * s.f_frsize;
  }
  // Writes the file "FILLER" until no more than `leave` bytes are free (0: the disk is
  // full). Returns the free bytes left.
  std::uint64_t fillLeaving(std::uint64_t leave) {
    int fd = ::open((path_ / "FILLER").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return freeBytes();
    const std::vector<char> page(4096, 'x');
    while (freeBytes() > leave) {
      if (::write(fd, page.data(), page.size()) <= 0) break;
    }
    ::close(fd);
    return freeBytes();
  }

 private:
  std::filesystem::path path_;
  bool mounted_ = false;
};

}  // namespace kal::test
