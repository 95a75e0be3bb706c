// Terminal bytes to PC keys: one table of the sequences that terminals send, and a time-out for a lone Esc.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "backend.h"

namespace brind {

enum class InputEncoding {
  kUtf8,   // typed characters arrive as UTF-8 and are mapped to code page 437
  kCp437,  // bytes 128 to 255 are the code page 437 codes themselves
};

// A pure decoder: bytes in (with the time they arrived), PC keys out. It does
// no I/O; the terminal backend feeds it and asks it when to give up waiting
// for the rest of a sequence.
class KeyDecoder {
 public:
  // A lone Esc is told from the start of a sequence after this long without more bytes.
  static constexpr std::int64_t kEscTimeoutMs = 25;

  explicit KeyDecoder(InputEncoding encoding = InputEncoding::kUtf8);

  void SetEncoding(InputEncoding encoding);
  // Adds bytes read from the terminal at monotonic time nowMs.
  void Add(std::string_view bytes, std::int64_t nowMs);
  // The next decoded key, if any.
  std::optional<PcKey> Next();
  // When incomplete input waits for more bytes: the time at which it is decided
  // without them (call Timeout then).
  std::optional<std::int64_t> Deadline() const;
  // Decides incomplete input whose deadline has passed: a lone Esc becomes 27.
  void Timeout(std::int64_t nowMs);
  // Drops everything typed ahead, decoded or not.
  void Clear();

 private:
  void Decode(bool timedOut);

  InputEncoding encoding_;
  std::string pending_;  // bytes not yet decoded
  std::int64_t pendingSince_ = 0;
  std::deque<PcKey> keys_;
};

}  // namespace brind
