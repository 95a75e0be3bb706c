// A FAT file system (as directories shared with DOS often are) mounted in user space for
// end-to-end tests: no unnamed files, no hard links, names without letter case.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/e2e/pty_session.h"

namespace brind::e2e {

// An image in `dir` mounted with fusefat (needs root, fusefat and mkfs.vfat); unmounted
// when it goes. Remount() unmounts and mounts it again, so that what is read afterwards
// comes from the image, not from what the driver still holds.
class FatImage {
 public:
  explicit FatImage(const TempDir& dir) : image_(dir.File("fat.img")), mount_(dir.File("fat")) {
    if (geteuid() != 0 || std::system("command -v fusefat mkfs.vfat >/dev/null 2>&1") != 0) return;
    mkdir(mount_.c_str(), 0755);
    const std::string make =
        "truncate -s 4M " + image_ + " && mkfs.vfat " + image_ + " >/dev/null 2>&1";
    mounted_ = std::system(make.c_str()) == 0 && Mount();
  }
  ~FatImage() {
    if (mounted_) Unmount();
  }
  FatImage(const FatImage&) = delete;
  FatImage& operator=(const FatImage&) = delete;
  bool Mounted() const { return mounted_; }
  const std::string& path() const { return mount_; }
  bool Remount() {
    Unmount();
    mounted_ = Mount();
    return mounted_;
  }
  // fsck.vfat -n over the image, unmounted meanwhile: whether it finds the file system
  // clean; its report in `report`.
  bool Check(std::string& report) {
    Unmount();
    bool clean = false;
    report.clear();
    if (FILE* pipe = popen(("fsck.vfat -n " + image_ + " 2>&1").c_str(), "r")) {
      char buffer[4096];
      std::size_t n;
      while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) report.append(buffer, n);
      clean = pclose(pipe) == 0 && report.find("free cluster") == std::string::npos;
    }
    mounted_ = Mount();
    return clean;
  }

 private:
  bool Mount() const {
    return std::system(("fusefat -o rw+ " + image_ + " " + mount_ + " >/dev/null 2>&1").c_str()) ==
           0;
  }
  // Also waits for the driver to end: it may still be writing the image.
  void Unmount() const {
    std::system(("fusermount -u " + mount_ + " 2>/dev/null").c_str());
    const std::string running = "pgrep -f 'fusefat -o rw\\+ " + image_ + " ' >/dev/null";
    for (int i = 0; i < 200 && std::system(running.c_str()) == 0; ++i) usleep(10000);
  }

  std::string image_;
  std::string mount_;
  bool mounted_ = false;
};

}  // namespace brind::e2e
