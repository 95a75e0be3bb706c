// DOOR32.SYS, the drop file a BBS writes for a door: the caller's connection and the call.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace brind {

// Line 1: how the caller is connected.
enum class CommType : std::uint8_t {
  kLocal = 0,   // our standard input and output: a pseudo-terminal the BBS made
  kSerial = 1,  // a serial line, as an inherited terminal descriptor
  kTelnet = 2,  // a telnet connection, as an inherited stream socket
};

// Line 10: what the caller's terminal understands. 2 (Avatar), 3 (RIP) and 4 (the richest
// graphics) are ANSI terminals with more on top.
enum class Emulation : std::uint8_t {
  kAscii = 0,
  kAnsi = 1,
  kAvatar = 2,
  kRip = 3,
  kMaxGraphics = 4
};

// The eleven lines, in this order: comm type, handle, baud rate, the BBS's name and version,
// the user's record number, real name, handle, security level, minutes left, emulation, node.
struct DoorCall {
  CommType comm = CommType::kLocal;
  int handle = -1;  // the inherited descriptor of types 1 and 2
  int baud = 0;
  std::string bbs;
  int userRecord = 0;
  std::string realName;
  std::string alias;
  int securityLevel = 0;
  int minutesLeft = 0;
  Emulation emulation = Emulation::kAnsi;
  int node = 0;
};

// The longest line taken, without its line end: longer ones are no DOOR32.SYS.
inline constexpr std::size_t kDoorLineLimit = 255;

// A drop file as read: the call, or why the file is refused in words, and then how far it was
// read, so that a caller whose connection it names can be told too.
struct DoorFile {
  DoorCall call;
  std::string error;  // "line 8 (security level): '-3' is no number from 0 to 65535"; empty: good
  bool connectionKnown = false;  // lines 1 and 2 were read: `call` names the connection
};

// The lines of a drop file's contents (CR LF or LF line ends; lines after the eleventh are
// ignored, as BBSes add their own).
DoorFile ParseDoorFile(std::string_view bytes);

// Reads the drop file at `path` (a regular file, never a device) and parses it; the error's
// words begin with the file's name.
DoorFile ReadDoorFile(const std::string& path);

}  // namespace brind
