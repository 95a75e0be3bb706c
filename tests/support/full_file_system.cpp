// A full file system: a 64 KiB tmpfs whose space a filler file takes up.
#include "tests/support/full_file_system.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace brind::test {

FullFileSystem::FullFileSystem() {
  char pattern[] = "/tmp/brind-full-XXXXXX";
  const char* made = mkdtemp(pattern);
  // path_ stays empty here, which tells the destructor that there is nothing to remove.
  if (made == nullptr) return;
  path_ = made;
  // On failure path_ stays set while Mounted() is false, so the directory is still removed at the
  // end.
  if (geteuid() != 0 || mount("tmpfs", path_.c_str(), "tmpfs", 0, "size=64k,mode=0777") != 0)
    return;
  mounted_ = true;
}

void FullFileSystem::Fill() const {
  const int fd = open(Path("FILLER").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  const char block[4096] = {};
  while (write(fd, block, sizeof block) > 0) {
  }
  while (write(fd, block, 1) > 0) {
  }
  close(fd);
}

FullFileSystem::~FullFileSystem() {
  if (path_.empty()) return;
  // Detach before removing, so that remove_all meets a plain directory; MNT_DETACH succeeds even
  // while a file there is open.
  if (mounted_) umount2(path_.c_str(), MNT_DETACH);
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace brind::test
