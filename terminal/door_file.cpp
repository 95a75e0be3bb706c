// The drop file's eleven lines, each checked before anything is opened.
#include "terminal/door_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "config/text_rules.h"
#include "termrules/shown_text.h"

namespace brind {
namespace {

constexpr int kLineCount = 11;
// Eleven lines at the longest and their line ends: what more a file holds is not read.
constexpr std::size_t kReadLimit = (kDoorLineLimit + 2) * kLineCount + 2;
// Nine nines stay below 2147483647, so a value up to this bound fits the `int` fields of
// `DoorCall`.
constexpr int kLargest = 999999999;

// A line's number and what it holds, as the messages name it.
constexpr const char* kLineNames[kLineCount] = {
    "comm type", "comm handle",    "baud rate",    "BBS name",  "user record", "real name",
    "handle",    "security level", "minutes left", "emulation", "node number"};

// The result is a view into the same characters, not a copy; text of only spaces and tabs comes
// back empty.
std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

std::string LineLabel(int index) {
  return "line " + std::to_string(index + 1) + " (" + kLineNames[index] + ")";
}

}  // namespace

DoorFile ParseDoorFile(std::string_view bytes) {
  DoorFile file;
  std::string_view lines[kLineCount];
  int count = 0;
  while (count < kLineCount && !bytes.empty()) {
    const std::size_t end = bytes.find('\n');
    std::string_view line = bytes.substr(0, end);
    // A last line without a line end is still taken whole, and emptying `bytes` then ends the
    // loop. A line end at the very end of the file starts no further line.
    bytes = end == std::string_view::npos ? std::string_view{} : bytes.substr(end + 1);
    // The CR goes before the length check, so that 255 characters followed by CR LF still pass.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.size() > kDoorLineLimit) {
      file.error =
          LineLabel(count) + " is longer than " + std::to_string(kDoorLineLimit) + " characters";
      return file;
    }
    lines[count++] = line;
  }
  if (count < kLineCount) {
    file.error = "has " + std::to_string(count) + " of the 11 lines of DOOR32.SYS";
    return file;
  }

  DoorCall& call = file.call;
  std::optional<std::string> bad;
  // Only the first bad line is kept for the message, and parsing goes on. A bad value yields
  // `lowest`, which keeps the enum casts below within their enumerators: comm type '7' gives 0 and
  // sets `bad`.
  auto number = [&](int index, int lowest, int highest) {
    const std::string_view text = Trimmed(lines[index]);
    const std::optional<std::int32_t> value = ParseCount(text, lowest, highest);
    if (!value && !bad)
      bad = LineLabel(index) + ": '" + WithControlsAsQuestionMarks(text.substr(0, 20)) +
            "' is no number from " + std::to_string(lowest) + " to " + std::to_string(highest);
    return value.value_or(lowest);
  };
  call.comm = static_cast<CommType>(number(0, 0, 2));
  call.handle = number(1, 0, kLargest);
  file.connectionKnown = !bad.has_value();
  call.baud = number(2, 0, kLargest);
  call.bbs = lines[3];
  call.userRecord = number(4, 0, kLargest);
  call.realName = lines[5];
  call.alias = lines[6];
  call.securityLevel = number(7, 0, 65535);
  call.minutesLeft = number(8, 0, kLargest);
  call.emulation = static_cast<Emulation>(number(9, 0, 4));
  call.node = number(10, 0, 65535);
  if (bad) file.error = *bad;
  return file;
}

DoorFile ReadDoorFile(const std::string& path) {
  const std::string shown = WithControlsAsQuestionMarks(path);
  DoorFile error;
  // Non-blocking, so that a FIFO in its place cannot hold the door; only a regular file is read.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    error.error = shown + ": cannot read it: " + std::strerror(errno);
    return error;
  }
  // The open descriptor is examined, not the path, so the file checked is the one read.
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    error.error = shown + ": is no regular file";
    return error;
  }
  std::string bytes(kReadLimit, '\0');
  std::size_t have = 0;
  // A read may return less than asked, so it repeats until end of file or the limit. With 257
  // bytes for each full line, the limit cannot cut into eleven lines of permitted length.
  while (have < bytes.size()) {
    const ssize_t n = read(fd, bytes.data() + have, bytes.size() - have);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // `close` may change `errno`, so it is saved first.
      const int err = errno;
      close(fd);
      error.error = shown + ": cannot read it: " + std::strerror(err);
      return error;
    }
    if (n == 0) break;
    have += static_cast<std::size_t>(n);
  }
  close(fd);
  bytes.resize(have);
  DoorFile file = ParseDoorFile(bytes);
  if (!file.error.empty()) file.error = shown + ": " + file.error;
  return file;
}

}  // namespace brind
