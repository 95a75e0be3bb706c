// A small file system with no space left, for tests of a full disk (needs root).
#pragma once

#include <string>

namespace brind::test {

// Mounts a tiny tmpfs on a fresh directory; Fill() then takes up its space.
// Unmounted when it goes.
class FullFileSystem {
 public:
  FullFileSystem();
  ~FullFileSystem();
  FullFileSystem(const FullFileSystem&) = delete;
  FullFileSystem& operator=(const FullFileSystem&) = delete;

  bool Mounted() const { return mounted_; }
  void Fill() const;  // after the files a test needs are in place
  const std::string& path() const { return path_; }
  std::string Path(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
  bool mounted_ = false;
};

}  // namespace brind::test
