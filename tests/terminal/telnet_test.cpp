// The telnet layer: one table of what callers send (and, split byte by byte, the same), the
// answers to option requests, NAWS, and 255 doubled on the way out.
#include "terminal/telnet.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace brind {
namespace {

using namespace std::string_view_literals;

// One row of the table. The string literals carry the sv suffix because several rows hold NUL
// bytes: "\r\0a"sv is three bytes, where a view made from a plain char pointer would end after the
// CR.
struct Case {
  std::string_view name;
  std::string_view bytes;  // from the caller, after the door's opening requests
  std::string_view keys;   // the data the key decoder gets
  // Only what Take adds; the requests written by Start go to a string of their own and are not
  // compared here.
  std::string_view replies;
  // Nothing here means that no size may be reported, as for a NAWS of zeros. Otherwise two
  // big-endian pairs, width first: 00 64 00 1E is 100 by 30.
  std::optional<WindowSize> size = std::nullopt;
  bool interrupted = false;
};

// IAC 255, SB 250, SE 240; WILL 251, WONT 252, DO 253, DONT 254.
const Case kCases[] = {
    {"plain keys"sv, "ab\x1b[A"sv, "ab\x1b[A"sv, ""sv},
    {"a doubled 255 is the byte 255"sv, "x\xff\xffy"sv, "x\xffy"sv, ""sv},
    {"NOP, go-ahead and data mark carry nothing"sv,
     "a\xff\xf1"
     "b\xff\xf9\xff\xf2"
     "c"sv,
     "abc"sv, ""sv},
    {"CR NUL is CR"sv, "\r\0a"sv, "\ra"sv, ""sv},
    {"CR LF is CR"sv, "\r\na"sv, "\ra"sv, ""sv},
    {"a lone LF stays"sv, "\na"sv, "\na"sv, ""sv},
    {"CR CR NUL"sv, "\r\r\0"sv, "\r\r"sv, ""sv},
    {"NUL not after CR stays"sv, "a\0b"sv, "a\0b"sv, ""sv},
    {"a 255 between CR and NUL ends the Enter"sv, "\r\xff\xff\0"sv, "\r\xff\0"sv, ""sv},
    {"NAWS"sv, "\xff\xfa\x1f\x00\x64\x00\x1e\xff\xf0"sv, ""sv, ""sv, WindowSize{100, 30}},
    {"NAWS with a doubled 255"sv, "\xff\xfa\x1f\x00\xff\xff\x00\x30\xff\xf0z"sv, "z"sv, ""sv,
     WindowSize{255, 48}},
    {"NAWS of zero: unknown"sv, "\xff\xfa\x1f\x00\x00\x00\x00\xff\xf0"sv, ""sv, ""sv},
    {"the last of two sizes"sv,
     "\xff\xfa\x1f\x00\x50\x00\x19\xff\xf0\xff\xfa\x1f\x00\x84\x00\x2b\xff\xf0"sv, ""sv, ""sv,
     WindowSize{132, 43}},
    {"another sub-negotiation is skipped"sv,
     "a\xff\xfa\x18\x00xterm-256color-very-long-name\xff\xf0"
     "b"sv,
     "ab"sv, ""sv},
    {"a sub-negotiation cut by a command"sv, "\xff\xfa\x18xy\xff\xfd\x18z"sv, "z"sv,
     "\xff\xfc\x18"sv},
    {"our requests answered: nothing more"sv,
     "\xff\xfd\x01\xff\xfd\x03\xff\xfd\x00\xff\xfb\x00\xff\xfb\x1f"sv, ""sv, ""sv},
    {"a repeated DO is no new request"sv, "\xff\xfd\x01\xff\xfd\x01"sv, ""sv, ""sv},
    {"DO of something else: refused"sv, "\xff\xfd\x18"sv, ""sv, "\xff\xfc\x18"sv},
    {"WILL of something else: refused"sv, "\xff\xfb\x18\xff\xfb\x27"sv, ""sv,
     "\xff\xfe\x18\xff\xfe\x27"sv},
    {"the caller's go-ahead suppression accepted"sv, "\xff\xfb\x03"sv, ""sv, "\xff\xfd\x03"sv},
    {"DONT ECHO after it was on: WONT"sv, "\xff\xfd\x01\xff\xfe\x01"sv, ""sv, "\xff\xfc\x01"sv},
    {"DONT ECHO while asking: no answer"sv, "\xff\xfe\x01"sv, ""sv, ""sv},
    {"DONT of an option never on: nothing"sv, "\xff\xfe\x18\xff\xfc\x18"sv, ""sv, ""sv},
    {"WONT BINARY after it was on: DONT"sv, "\xff\xfb\x00\xff\xfc\x00"sv, ""sv, "\xff\xfe\x00"sv},
    {"interrupt process"sv, "a\xff\xf4"sv, "a"sv, ""sv, std::nullopt, true},
    {"break"sv, "\xff\xf3"sv, ""sv, ""sv, std::nullopt, true},
};

// Runs after all bytes of a row are in and asks for the size once, so a row with two NAWS reports
// expects just the last, 132 by 43.
void Expect(const Case& c, const std::string& keys, const std::string& replies,
            TelnetSession& session) {
  EXPECT_EQ(keys, c.keys);
  EXPECT_EQ(replies, c.replies);
  EXPECT_EQ(session.TakeSize(), c.size);
  EXPECT_EQ(session.Interrupted(), c.interrupted);
}

TEST(Telnet, WhatCallersSend) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    {
      TelnetSession session;
      std::string opening;
      // The rows count on these requests being pending: DO ECHO (FF FD 01) is then the answer to
      // our WILL and expects no reply, while DO 18, never offered, expects WONT.
      session.Start(opening);
      std::string keys;
      std::string replies;
      session.Take(c.bytes, keys, replies);
      Expect(c, keys, replies, session);
    }
    {
      SCOPED_TRACE("one byte at a time");
      // A new session, since options switched on or a size left by the first pass would change the
      // answers.
      TelnetSession session;
      std::string opening;
      session.Start(opening);
      std::string keys;
      std::string replies;
      // Each view covers one byte, NUL included, and points at the loop's copy, which lasts for
      // this call only. The session has to remember a CR or a half-read command between calls,
      // while keys and replies grow across them.
      for (char ch : c.bytes) session.Take(std::string_view(&ch, 1), keys, replies);
      Expect(c, keys, replies, session);
    }
  }
}

// Compares the whole string, so the order of the requests counts too.
TEST(Telnet, TheOpeningRequests) {
  TelnetSession session;
  std::string out;
  session.Start(out);
  // WILL ECHO, WILL SGA, WILL BINARY, DO BINARY, DO NAWS.
  EXPECT_EQ(out, "\xff\xfb\x01\xff\xfb\x03\xff\xfb\x00\xff\xfd\x00\xff\xfd\x1f"sv);
}

TEST(Telnet, EveryByte255GoesOutDoubled) {
  std::string out;
  // The literals are split before the b because it is a hex digit, and "\xffb" would be read as
  // one escape. Two 255s become four; 254 stays single.
  TelnetSession::Escape(
      "a\xff\xff"
      "b\xfe",
      out);
  EXPECT_EQ(out,
            "a\xff\xff\xff\xff"
            "b\xfe");
}

}  // namespace
}  // namespace brind
