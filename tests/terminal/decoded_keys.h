// What the key decoder's tests compare: input bytes and PC keys written as readable text.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/key_decoder.h"

namespace brind::test {

// Printable bytes as they are, the others as \xNN.
inline std::string Escaped(std::string_view bytes) {
  std::string text;
  for (char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F) {
      text += c;
      continue;
    }
    char hex[8];
    std::snprintf(hex, sizeof hex, "\\x%02x", byte);
    text += hex;
  }
  return text;
}

// Keys as GetKey returns them: "27" for a character code, "0,72" for an extended key.
inline std::string Describe(const std::vector<PcKey>& keys) {
  std::string text;
  for (const PcKey& key : keys) {
    if (!text.empty()) text += ' ';
    text += key.code == 0 ? "0," + std::to_string(key.scan) : std::to_string(key.code);
  }
  return text;
}

inline void Drain(KeyDecoder& decoder, std::vector<PcKey>& keys) {
  while (const std::optional<PcKey> key = decoder.Next()) keys.push_back(*key);
}

}  // namespace brind::test
