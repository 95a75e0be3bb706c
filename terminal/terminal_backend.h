// The console backend of a real terminal: the controlling terminal, raw mode, diff rendering, key
// decoding.
#pragma once

#include <memory>

#include "console/backend.h"

namespace brind {

class TerminalBackend : public ConsoleBackend {
 public:
  enum class Mode {
    kInteractive,  // raw mode, keys read: the editor
    kOutputOnly,   // terminal modes untouched, no keys: the converter
  };
  // Opens the controlling terminal (/dev/tty, never standard output). Returns
  // nullptr when the process has none.
  static std::unique_ptr<TerminalBackend> Open(Mode mode);
};

}  // namespace brind
