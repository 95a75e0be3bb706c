// The console backend of a door: the caller's connection handed over by the BBS, a telnet
// socket or a serial line, shown in the BBS family's terminal profile.
#pragma once

#include <memory>
#include <string_view>

#include "console/backend.h"
#include "terminal/terminal_profile.h"

namespace brind {

enum class DoorLine : std::uint8_t {
  kTelnet,  // a connected stream socket speaking telnet
  kSerial,  // a terminal device, in raw mode while the door runs
};

class DoorBackend : public ConsoleBackend {
 public:
  // Takes over `fd` (inherited from the BBS; checked to be what `line` says before). Output
  // never blocks the door: what a slow caller has not taken yet waits, and screens presented
  // meanwhile go out as one update once it has. The end of the connection is Ctrl-Break,
  // after which nothing more is written.
  static std::unique_ptr<DoorBackend> Open(int fd, DoorLine line, const TerminalProfile& profile);

  // Sends one line (and a line end) to the caller also after Shutdown, waiting briefly for a
  // slow one: the words of the program's end.
  virtual void SendLine(std::string_view text) = 0;
  // The connection is gone (carrier lost): nothing more is written to it.
  virtual bool Gone() const = 0;
};

}  // namespace brind
