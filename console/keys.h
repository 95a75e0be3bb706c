// The key codes the programs act on: GetKey's character codes, and the scan codes that follow a 0.
#pragma once

#include <cstdint>

namespace brind::key {

inline constexpr std::uint8_t kExtended = 0;  // an extended key: its scan code comes next
inline constexpr std::uint8_t kBackspace = 8;
inline constexpr std::uint8_t kEnter = 13;
inline constexpr std::uint8_t kCtrlY = 25;
inline constexpr std::uint8_t kEsc = 27;
inline constexpr std::uint8_t kSpace = 32;

// Scan codes.
inline constexpr std::uint8_t kHome = 71;
inline constexpr std::uint8_t kLeft = 75;
inline constexpr std::uint8_t kRight = 77;
inline constexpr std::uint8_t kEnd = 79;
inline constexpr std::uint8_t kInsert = 82;
inline constexpr std::uint8_t kDelete = 83;

}  // namespace brind::key
