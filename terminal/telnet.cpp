// The telnet layer: commands out of the data, options answered, NAWS read, 255 doubled.
#include "terminal/telnet.h"

#include <utility>

namespace brind {
namespace {

using namespace telnet;

// A sub-negotiation longer than this is skipped past what is kept: NAWS needs 5 bytes.
constexpr std::size_t kSubKept = 16;

// What the door does itself, and what it accepts the caller doing.
bool WeMay(std::uint8_t option) {
  return option == kEcho || option == kSga || option == kBinary;
}
bool TheyMay(std::uint8_t option) {
  return option == kBinary || option == kNaws || option == kSga;
}

void Send(std::string& out, std::uint8_t verb, std::uint8_t option) {
  out += static_cast<char>(kIac);
  out += static_cast<char>(verb);
  out += static_cast<char>(option);
}

}  // namespace

void TelnetSession::Start(std::string& out) {
  for (std::uint8_t option : {kEcho, kSga, kBinary}) {
    ours_[option] = Side::kWantYes;
    Send(out, kWill, option);
  }
  for (std::uint8_t option : {kBinary, kNaws}) {
    theirs_[option] = Side::kWantYes;
    Send(out, kDo, option);
  }
}

void TelnetSession::Escape(std::string_view data, std::string& out) {
  for (char ch : data) {
    out += ch;
    if (static_cast<std::uint8_t>(ch) == kIac) out += ch;
  }
}

// An answer only where the option's state changes, so that two sides never echo each
// other's requests back and forth.
void TelnetSession::Command(std::uint8_t verb, std::uint8_t option, std::string& replies) {
  const bool aboutUs = verb == kDo || verb == kDont;
  Side& side = aboutUs ? ours_[option] : theirs_[option];
  const bool enable = verb == kDo || verb == kWill;
  if (enable) {
    if (side != Side::kNo) {
      side = Side::kYes;  // the answer to our request, or a repeat
      return;
    }
    if (aboutUs ? WeMay(option) : TheyMay(option)) {
      side = Side::kYes;
      Send(replies, aboutUs ? kWill : kDo, option);
    } else {
      Send(replies, aboutUs ? kWont : kDont, option);
    }
    return;
  }
  const Side was = std::exchange(side, Side::kNo);
  if (was == Side::kYes) Send(replies, aboutUs ? kWont : kDont, option);
}

void TelnetSession::EndSub() {
  if (sub_.size() >= 5 && static_cast<std::uint8_t>(sub_[0]) == kNaws) {
    auto at = [&](std::size_t i) { return static_cast<int>(static_cast<std::uint8_t>(sub_[i])); };
    const WindowSize size{at(1) << 8 | at(2), at(3) << 8 | at(4)};
    if (size.columns > 0 && size.rows > 0) size_ = size;  // 0: the client does not know
  }
  sub_.clear();
}

void TelnetSession::Take(std::string_view bytes, std::string& keys, std::string& replies) {
  for (char ch : bytes) {
    const auto byte = static_cast<std::uint8_t>(ch);
    switch (state_) {
      case State::kData:
        if (byte == kIac) {
          state_ = State::kIac;
          break;
        }
        if (afterCr_ && (byte == 0 || byte == '\n')) {
          afterCr_ = false;  // the rest of an Enter
          break;
        }
        afterCr_ = byte == '\r';
        keys += ch;
        break;
      case State::kIac:
        state_ = State::kData;
        if (byte == kIac) {
          afterCr_ = false;
          keys += ch;  // a doubled 255: the data byte itself
        } else if (byte >= kWill) {
          verb_ = byte;
          state_ = State::kOption;
        } else if (byte == kSb) {
          sub_.clear();
          state_ = State::kSub;
        } else if (byte == kIp || byte == kBrk) {
          interrupted_ = true;
        }
        // NOP, data mark, go-ahead and the editing commands carry nothing for the door.
        break;
      case State::kOption:
        state_ = State::kData;
        Command(verb_, byte, replies);
        break;
      case State::kSub:
        if (byte == kIac) {
          state_ = State::kSubIac;
        } else if (sub_.size() < kSubKept) {
          sub_ += ch;
        }
        break;
      case State::kSubIac:
        if (byte == kIac) {
          if (sub_.size() < kSubKept) sub_ += ch;
          state_ = State::kSub;
          break;
        }
        EndSub();
        state_ = State::kData;
        if (byte != kSe) {
          // A command inside an unfinished sub-negotiation ends it, and counts.
          state_ = State::kIac;
          const char again[] = {static_cast<char>(byte)};
          Take(std::string_view(again, 1), keys, replies);
        }
        break;
    }
  }
}

}  // namespace brind
