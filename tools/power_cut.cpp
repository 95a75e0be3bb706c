// Cuts the power under an ext4 file system, as far as the kernel can show it:
//
//   brind_power_cut MOUNTPOINT
//
// shuts the file system down at once without flushing its journal
// (EXT4_IOC_SHUTDOWN with EXT4_GOING_FLAGS_NOLOGFLUSH): what a program had not flushed
// is lost, as on a power failure; what it had flushed is there after a remount. Needs
// root. Ends with 0 once done, 1 with the reason otherwise.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iostream>

namespace {

// From the kernel's fs/ext4/ext4.h, which no header installs.
constexpr unsigned long kShutdown = _IOR('X', 125, std::uint32_t);
constexpr std::uint32_t kNoLogFlush = 0x2;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: brind_power_cut MOUNTPOINT\n";
    return 2;
  }
  const int fd = open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    std::cerr << "brind_power_cut: cannot open " << argv[1] << ": " << std::strerror(errno) << "\n";
    return 1;
  }
  std::uint32_t flags = kNoLogFlush;
  if (ioctl(fd, kShutdown, &flags) != 0) {
    std::cerr << "brind_power_cut: cannot shut " << argv[1] << " down: " << std::strerror(errno)
              << "\n";
    close(fd);
    return 1;
  }
  close(fd);
  return 0;
}
