// Writing all of a buffer to a descriptor, across short writes and signals.
#pragma once

#include <string_view>

namespace brind {

// Writes every byte, retrying after EINTR and short writes; false when the
// descriptor fails for good. For blocking descriptors (standard output and error).
bool WriteFully(int fd, std::string_view bytes);

}  // namespace brind
