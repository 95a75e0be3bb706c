// Terminal bytes to PC keys: one table of the sequences terminals send, and the lone-Esc time-out.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "console/backend.h"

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
  // A lone Esc is told from the start of a sequence after this long without more bytes: longer
  // than the gaps between the bytes of one key on a slow or lossy link (up to 50 ms), short
  // enough that Esc alone still acts at once (under 100 ms).
  static constexpr std::int64_t kEscTimeoutMs = 75;

  explicit KeyDecoder(InputEncoding encoding = InputEncoding::kUtf8);

  void SetEncoding(InputEncoding encoding);
  // The time one character takes on the terminal's serial line, in microseconds; 0 (the
  // default) where the terminal is no slow serial line. The time-out grows with it.
  void SetCharacterTime(std::int64_t microseconds);
  // How long an incomplete Esc sequence waits for its next byte.
  std::int64_t EscTimeoutMs() const;
  // Adds bytes read from the terminal at monotonic time nowMs.
  void Add(std::string_view bytes, std::int64_t nowMs);
  // The next decoded key, if any.
  std::optional<PcKey> Next();
  // When an incomplete Esc sequence waits for more bytes: the time at which it is
  // decided without them (call Timeout then), EscTimeoutMs() after the last bytes
  // arrived. A UTF-8 character cut short has no deadline; it waits for its rest.
  std::optional<std::int64_t> Deadline() const;
  // Decides incomplete input whose deadline has passed: a lone Esc becomes 27.
  void Timeout(std::int64_t nowMs);
  // Drops everything typed ahead, decoded or not.
  void Clear();

 private:
  void Decode(bool timedOut);

  InputEncoding encoding_;
  std::string pending_;               // bytes not yet decoded: an incomplete sequence or character
  std::int64_t lastInputMs_ = 0;      // when bytes last arrived; the Esc time-out counts from here
  std::int64_t characterTimeUs_ = 0;  // one character on a slow serial line, else 0
  bool afterCr_ = false;     // the last byte was CR, so an LF now is the rest of that Enter
  bool discarding_ = false;  // inside an overlong sequence, dropped up to its final byte
  std::deque<PcKey> keys_;
};

}  // namespace brind
