// ShortString<N>: a length-prefixed string of single code page 437 bytes, kept as stored.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace brind {

// One length byte, then N bytes of which the first `length` are the characters.
// The bytes behind the characters are not part of the value but are kept as read,
// so that a record written back differs only where a value changed. The length
// byte is kept as read too, even above N (a damaged file); every reader of the
// characters goes through Chars(), which never reaches past the N bytes.
template <std::size_t N>
struct ShortString {
  static_assert(N >= 1 && N <= 255, "a ShortString holds 1 to 255 characters");
  static constexpr std::size_t kCapacity = N;
  static constexpr std::size_t kEncodedSize = N + 1;

  std::uint8_t length = 0;              // as stored; may exceed N in a damaged file
  std::array<std::uint8_t, N> bytes{};  // the characters, then whatever was behind them

  ShortString() = default;
  // Builds a value from a text, keeping its first N characters; the tail stays zero.
  constexpr ShortString(std::string_view text) { Assign(text); }  // NOLINT: implicit by design

  // The number of characters that can really be read: the length, at most N.
  constexpr std::size_t Length() const { return std::min<std::size_t>(length, N); }

  // The characters as a view of the stored bytes.
  std::string_view Chars() const { return {reinterpret_cast<const char*>(bytes.data()), Length()}; }

  // Stores the first N characters of text; the bytes behind them stay as they were.
  constexpr void Assign(std::string_view text) {
    const std::size_t n = std::min(text.size(), N);
    for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(text[i]);
    length = static_cast<std::uint8_t>(n);
  }

  // Appends one character when there is room; returns whether it was stored.
  constexpr bool Append(std::uint8_t ch) {
    const std::size_t n = Length();
    if (n >= N) return false;
    bytes[n] = ch;
    length = static_cast<std::uint8_t>(n + 1);
    return true;
  }

  // The character at 1-based position pos (1 to Length()).
  constexpr std::uint8_t At(std::size_t pos) const { return bytes[pos - 1]; }

  // Equal as stored: the length byte and every byte, the tail included.
  bool operator==(const ShortString&) const = default;
  // Equal in value: the characters only.
  friend bool operator==(const ShortString& a, std::string_view b) { return a.Chars() == b; }
};

// The working text of the field editors and conversions.
using Text = ShortString<255>;

}  // namespace brind
