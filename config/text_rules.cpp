// Reading a decimal number.
#include "config/text_rules.h"

#include <cstddef>

namespace brind {
namespace {

// Held in 64 bits so that kInt32Max + 1 below does not overflow.
constexpr std::int64_t kInt32Min = -2147483648LL;
constexpr std::int64_t kInt32Max = 2147483647LL;

}  // namespace

std::optional<std::int32_t> ParseDecimal(std::string_view text) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  // Refuses an empty text and a sign standing alone.
  if (i == text.size()) return std::nullopt;
  std::int64_t magnitude = 0;
  for (; i < text.size(); ++i) {
    const char ch = text[i];
    if (ch < '0' || ch > '9') return std::nullopt;
    magnitude = magnitude * 10 + (ch - '0');
    // One above the maximum must pass here, for "-2147483648"; stopping beyond it keeps a long run
    // of digits from overflowing magnitude.
    if (magnitude > kInt32Max + 1) return std::nullopt;  // beyond the range, whatever follows
  }
  const std::int64_t value = negative ? -magnitude : magnitude;
  // Turns away "2147483648" without a minus, which the loop let through.
  if (value < kInt32Min || value > kInt32Max) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

std::optional<std::int32_t> ParseCount(std::string_view text, std::int32_t lowest,
                                       std::int32_t highest) {
  // ParseDecimal would take a sign, so "+5" has to be refused here first.
  if (text.empty() || text[0] < '0' || text[0] > '9') return std::nullopt;
  const std::optional<std::int32_t> value = ParseDecimal(text);
  if (!value || *value < lowest || *value > highest) return std::nullopt;
  return value;
}

}  // namespace brind
