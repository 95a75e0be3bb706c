// Placeholder: the terminal backend.
#include "terminal_backend.h"

namespace brind {
std::unique_ptr<TerminalBackend> TerminalBackend::Open(Mode) { return nullptr; }
}  // namespace brind
