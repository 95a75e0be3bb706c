// The telnet protocol of a door's connection (RFC 854): a pure decoder and encoder. Bytes from
// the caller in; the keys' bytes, the caller's window size and the answers to send out.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace brind {

namespace telnet {
inline constexpr std::uint8_t kSe = 240;   // end of a sub-negotiation
inline constexpr std::uint8_t kBrk = 243;  // break
inline constexpr std::uint8_t kIp = 244;   // interrupt process
inline constexpr std::uint8_t kSb = 250;   // start of a sub-negotiation
inline constexpr std::uint8_t kWill = 251;
inline constexpr std::uint8_t kWont = 252;
inline constexpr std::uint8_t kDo = 253;
inline constexpr std::uint8_t kDont = 254;
inline constexpr std::uint8_t kIac = 255;  // "interpret as command"

inline constexpr std::uint8_t kBinary = 0;  // RFC 856
inline constexpr std::uint8_t kEcho = 1;    // RFC 857
inline constexpr std::uint8_t kSga = 3;     // suppress go-ahead, RFC 858
inline constexpr std::uint8_t kNaws = 31;   // negotiate about window size, RFC 1073
}  // namespace telnet

// The caller's window as NAWS reports it.
struct WindowSize {
  int columns = 0;
  int rows = 0;
  bool operator==(const WindowSize&) const = default;
};

class TelnetSession {
 public:
  // The options the door asks for at the start: it echoes and suppresses go-aheads, binary
  // both ways (code page 437 bytes), and the caller's window size.
  void Start(std::string& out);
  // Takes bytes from the caller: their data (the keys' bytes, commands taken out, CR NUL and
  // CR LF as CR) is appended to `keys`, answers to the caller's requests to `replies`.
  void Take(std::string_view bytes, std::string& keys, std::string& replies);
  // The window size last reported since the previous call, if any.
  std::optional<WindowSize> TakeSize() { return std::exchange(size_, std::nullopt); }
  // Whether the caller sent an interrupt (IP) or a break (BRK): Ctrl-Break.
  bool Interrupted() const { return interrupted_; }
  // Appends data for the caller: every byte 255 doubled, so that it is no command.
  static void Escape(std::string_view data, std::string& out);

 private:
  // Where an option stands on one side (RFC 1143's states, the queue aside).
  enum class Side : std::uint8_t { kNo, kYes, kWantYes };
  enum class State : std::uint8_t { kData, kIac, kOption, kSub, kSubIac };

  void Command(std::uint8_t verb, std::uint8_t option, std::string& replies);
  void EndSub();

  State state_ = State::kData;
  std::uint8_t verb_ = 0;           // WILL, WONT, DO or DONT, awaiting its option
  bool afterCr_ = false;            // the last data byte was CR: NUL or LF after it is dropped
  std::array<Side, 256> ours_{};    // what we do (WILL/WONT)
  std::array<Side, 256> theirs_{};  // what the caller does (DO/DONT)
  std::string sub_;                 // a sub-negotiation's first bytes; the rest is skipped
  std::optional<WindowSize> size_;
  bool interrupted_ = false;
};

}  // namespace brind
