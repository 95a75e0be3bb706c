// The console backend of a real terminal: the controlling terminal, raw mode, diff rendering, key
// decoding.
#pragma once

#include <memory>
#include <string_view>

#include "console/backend.h"

namespace brind {

class TerminalBackend : public ConsoleBackend {
 public:
  enum class Mode {
    kInteractive,  // raw mode, keys read: the editor
    kOutputOnly,   // terminal modes untouched, no keys: the converter
  };
  // Opens the controlling terminal (/dev/tty, never a redirected standard output); without
  // one, the terminal that standard input and output both are. Returns nullptr when there is
  // none, with the reason in words in `whyNot` where given.
  static std::unique_ptr<TerminalBackend> Open(Mode mode, std::string_view* whyNot = nullptr);
};

}  // namespace brind
