// The key decoder: one table of what terminals send, the same bytes split into single reads,
// and the Esc time-out on an injected clock.
#include "terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tests/terminal/decoded_keys.h"

namespace brind {
namespace {

using namespace std::string_view_literals;

// Checks KeyDecoder from the raw bytes of a terminal to the PC keys it gives out, comparing both
// sides as text made by Describe. The table kCases goes through Decode twice, as one read and as a
// read per byte, and must give the same keys both times. The other tests pass their own
// millisecond values to Add and Timeout, so no test has to sleep. Decoded keys stay in the decoder
// until Drain takes them; an unfinished Esc sequence shows as a Deadline until further bytes or
// Timeout settle it.
constexpr PcKey Ext(std::uint8_t scan) {
  return PcKey{0, scan};
}
// The code must not be 0: Describe takes code 0 as the mark of an extended key and would print the
// scan code instead.
constexpr PcKey Ch(std::uint8_t code) {
  return PcKey{code, 0};
}
constexpr PcKey kEscKey = Ch(27);
constexpr PcKey kEnter = Ch(13);

// What is left in the decoder after the last byte. Decode compares it with Deadline: "\x1b[A" is
// complete and leaves none, while "\x1b[1;5" still lacks its final letter and leaves one.
enum class Ends {
  kAtOnce,        // everything decodes as it arrives, nothing waits
  kAfterTimeout,  // the input ends in an incomplete Esc sequence, decided by the time-out
};

// A row of kCases. The last two fields have defaults, so most rows stop after the keys; a row that
// sets `ends` has to spell out the encoding before it.
struct Case {
  const char* family;
  // A plain literal is cut at its first NUL when it becomes a view, so a row with a zero byte
  // needs the sv suffix, as "a\0b"sv has.
  std::string_view bytes;
  // Empty where the bytes must be swallowed without producing a key, such as a cursor position
  // report.
  std::vector<PcKey> keys;
  InputEncoding encoding = InputEncoding::kUtf8;
  Ends ends = Ends::kAtOnce;
};

constexpr InputEncoding kCp437 = InputEncoding::kCp437;
constexpr InputEncoding kUtf8 = InputEncoding::kUtf8;

// clang-format off
const Case kCases[] = {
    // Cursor keys, normal and application mode.
    {"xterm", "\x1b[A", {Ext(72)}},  {"xterm", "\x1b[B", {Ext(80)}},
    {"xterm", "\x1b[C", {Ext(77)}},  {"xterm", "\x1b[D", {Ext(75)}},
    {"xterm", "\x1bOA", {Ext(72)}},  {"xterm", "\x1bOB", {Ext(80)}},
    {"xterm", "\x1bOC", {Ext(77)}},  {"xterm", "\x1bOD", {Ext(75)}},
    // Editing keys.
    {"xterm", "\x1b[H", {Ext(71)}},  {"xterm", "\x1b[F", {Ext(79)}},
    {"xterm", "\x1bOH", {Ext(71)}},  {"xterm", "\x1bOF", {Ext(79)}},
    {"xterm", "\x1b[2~", {Ext(82)}}, {"xterm", "\x1b[3~", {Ext(83)}},
    {"xterm", "\x1b[5~", {Ext(73)}}, {"xterm", "\x1b[6~", {Ext(81)}},
    {"xterm", "\x1b[Z", {Ext(15)}},
    // Function keys.
    {"xterm", "\x1bOP", {Ext(59)}},   {"xterm", "\x1bOQ", {Ext(60)}},
    {"xterm", "\x1bOR", {Ext(61)}},   {"xterm", "\x1bOS", {Ext(62)}},
    {"xterm", "\x1b[15~", {Ext(63)}}, {"xterm", "\x1b[17~", {Ext(64)}},
    {"xterm", "\x1b[18~", {Ext(65)}}, {"xterm", "\x1b[19~", {Ext(66)}},
    {"xterm", "\x1b[20~", {Ext(67)}}, {"xterm", "\x1b[21~", {Ext(68)}},
    {"xterm", "\x1b[23~", {Ext(133)}}, {"xterm", "\x1b[24~", {Ext(134)}},
    // Modifiers as parameters: Shift 2, Alt 3, Ctrl 5; Alt wins over Ctrl, Ctrl over Shift.
    {"xterm", "\x1b[1;2P", {Ext(84)}},   {"xterm", "\x1b[21;2~", {Ext(93)}},
    {"xterm", "\x1b[1;5P", {Ext(94)}},   {"xterm", "\x1b[1;5S", {Ext(97)}},
    {"xterm", "\x1b[21;5~", {Ext(103)}}, {"xterm", "\x1b[1;3P", {Ext(104)}},
    {"xterm", "\x1b[21;3~", {Ext(113)}}, {"xterm", "\x1b[15;2~", {Ext(88)}},
    {"xterm", "\x1b[23;2~", {Ext(135)}}, {"xterm", "\x1b[24;2~", {Ext(136)}},
    {"xterm", "\x1b[23;5~", {Ext(137)}}, {"xterm", "\x1b[24;5~", {Ext(138)}},
    {"xterm", "\x1b[23;3~", {Ext(139)}}, {"xterm", "\x1b[24;3~", {Ext(140)}},
    {"xterm", "\x1b[1;5D", {Ext(115)}},  {"xterm", "\x1b[1;5C", {Ext(116)}},
    {"xterm", "\x1b[1;5F", {Ext(117)}},  {"xterm", "\x1b[6;5~", {Ext(118)}},
    {"xterm", "\x1b[1;5H", {Ext(119)}},  {"xterm", "\x1b[5;5~", {Ext(132)}},
    {"xterm", "\x1b[1;5A", {Ext(141)}},  {"xterm", "\x1b[1;5B", {Ext(145)}},
    {"xterm", "\x1b[2;5~", {Ext(146)}},  {"xterm", "\x1b[3;5~", {Ext(147)}},
    {"xterm", "\x1b[1;3H", {Ext(151)}},  {"xterm", "\x1b[1;3A", {Ext(152)}},
    {"xterm", "\x1b[5;3~", {Ext(153)}},  {"xterm", "\x1b[1;3D", {Ext(155)}},
    {"xterm", "\x1b[1;3C", {Ext(157)}},  {"xterm", "\x1b[1;3F", {Ext(159)}},
    {"xterm", "\x1b[1;3B", {Ext(160)}},  {"xterm", "\x1b[6;3~", {Ext(161)}},
    {"xterm", "\x1b[2;3~", {Ext(162)}},  {"xterm", "\x1b[3;3~", {Ext(163)}},
    {"xterm", "\x1b[1;2A", {Ext(72)}},   {"xterm", "\x1b[1;2H", {Ext(71)}},
    {"xterm", "\x1b[3;2~", {Ext(83)}},   {"xterm", "\x1b[1;6P", {Ext(94)}},
    {"xterm", "\x1b[1;7D", {Ext(155)}},  {"xterm", "\x1b[1;9A", {Ext(152)}},
    {"xterm", "\x1b[1;5R", {Ext(96)}},   {"xterm", "\x1b[1~", {Ext(71)}},
    {"xterm", "\x1b[1;5~", {Ext(119)}},
    // Replies and markers the terminal sends on its own, dropped; pasted text is typed.
    {"xterm", "\x1b[12;40R", {}},  {"xterm", "\x1b[1;1R", {}},  {"xterm", "\x1b[?12;40R", {}},
    {"xterm", "\x1b[I", {}},       {"xterm", "\x1b[O", {}},     {"xterm", "\x1b[>0;95;0c", {}},
    {"xterm", "\x1b[200~hi\r\x1b[201~", {Ch('h'), Ch('i'), kEnter}},
    // Sequences that are no key are dropped whole.
    {"xterm", "\x1b[99~x", {Ch('x')}},  {"xterm", "\x1b[1;5J", {}},   {"xterm", "\x1b[E", {}},
    {"xterm", "\x1b[27;5;9~", {}},      {"xterm", "\x1b[1;20A", {}},  {"xterm", "\x1b[3 q", {}},
    {"xterm", "\x1bOz", {}},            {"xterm", "\x1bO5x", {}},     {"xterm", "\x1b[<0;3;4M", {}},
    // Modifiers in the SS3 form.
    {"xterm", "\x1bO2P", {Ext(84)}},  {"xterm", "\x1bO5S", {Ext(97)}},
    {"xterm", "\x1bO1;5A", {Ext(141)}},

    {"VTE", "\x1b[1;5S", {Ext(97)}},  {"VTE", "\x1b[1;2S", {Ext(87)}},  {"VTE", "\x1b" "d", {Ext(32)}},
    {"VTE", "\x1b[H\x1b[F\x1b[3~", {Ext(71), Ext(79), Ext(83)}},

    {"tmux", "\x1b[1~", {Ext(71)}},  {"tmux", "\x1b[4~", {Ext(79)}},
    {"tmux", "\x1b[1;5D", {Ext(115)}}, {"tmux", "\x1bOA", {Ext(72)}},
    {"screen", "\x1b[1~\x1b[4~\x1bOP", {Ext(71), Ext(79), Ext(59)}},

    {"Linux", "\x1b[[A", {Ext(59)}},  {"Linux", "\x1b[[B", {Ext(60)}},  {"Linux", "\x1b[[C", {Ext(61)}},
    {"Linux", "\x1b[[D", {Ext(62)}},  {"Linux", "\x1b[[E", {Ext(63)}},  {"Linux", "\x1b[[Zx", {Ch('x')}},
    {"Linux", "\x1b[1~", {Ext(71)}},  {"Linux", "\x1b[4~", {Ext(79)}},
    {"Linux", "\x1b[25~", {Ext(86)}}, {"Linux", "\x1b[34~", {Ext(93)}},
    {"Linux", "\x7f", {Ch(8)}},

    {"PuTTY", "\x1b[11~", {Ext(59)}}, {"PuTTY", "\x1b[12~", {Ext(60)}},
    {"PuTTY", "\x1b[13~", {Ext(61)}}, {"PuTTY", "\x1b[14~", {Ext(62)}},
    {"PuTTY", "\x1b[1~\x1b[4~", {Ext(71), Ext(79)}},
    {"PuTTY", "\x1bOT", {Ext(63)}},   {"PuTTY", "\x1bOY", {Ext(68)}},
    {"PuTTY", "\x1b[26~", {Ext(87)}}, {"PuTTY", "\x1b[28~", {Ext(88)}},

    {"rxvt", "\x1b[7~", {Ext(71)}},   {"rxvt", "\x1b[8~", {Ext(79)}},
    {"rxvt", "\x1b[a", {Ext(72)}},    {"rxvt", "\x1b[d", {Ext(75)}},
    {"rxvt", "\x1bOa", {Ext(141)}},   {"rxvt", "\x1bOb", {Ext(145)}},
    {"rxvt", "\x1bOc", {Ext(116)}},   {"rxvt", "\x1bOd", {Ext(115)}},
    {"rxvt", "\x1b[7^", {Ext(119)}},  {"rxvt", "\x1b[8$", {Ext(79)}},
    {"rxvt", "\x1b[2^", {Ext(146)}},  {"rxvt", "\x1b[11^", {Ext(94)}},
    {"rxvt", "\x1b[23$", {Ext(135)}}, {"rxvt", "\x1b[24^", {Ext(138)}},
    {"rxvt", "\x1b[13@", {Ext(96)}},  {"rxvt", "\x1b[99^", {}},
    {"rxvt", "\x1b\x1b[A", {Ext(152)}},   {"rxvt", "\x1b\x1b[5~", {Ext(153)}},
    {"rxvt", "\x1b\x1b[11~", {Ext(104)}}, {"rxvt", "\x1b\x1bOd", {Ext(155)}},
    {"rxvt", "\x1b\x1b[99~", {}},

    // The keypad in application mode (keypad-transmit on): xterm, rxvt-unicode, PuTTY, st.
    {"keypad", "\x1bOq\x1bOp\x1bOy", {Ch('1'), Ch('0'), Ch('9')}},
    {"keypad", "\x1bOt", {Ch('4')}},   {"keypad", "\x1bOn\x1bOl", {Ch('.'), Ch(',')}},
    {"keypad", "\x1bOm\x1bOk", {Ch('-'), Ch('+')}},  {"keypad", "\x1bOj\x1bOo", {Ch('*'), Ch('/')}},
    {"keypad", "\x1bOM", {kEnter}},

    // st with its keypad-transmit mode off.
    {"st", "\x1b[4h\x1b[P", {Ext(82), Ext(83)}},  {"st", "\x1b[4l\x1b[2K", {Ext(82), Ext(83)}},
    {"st", "\x1b[2J\x1b[J", {Ext(71), Ext(117)}},

    {"SyncTERM", "\x1b[H", {Ext(71)}, kCp437},  {"SyncTERM", "\x1b[K", {Ext(79)}, kCp437},
    {"SyncTERM", "\x1b[@", {Ext(82)}, kCp437},  {"SyncTERM", "\x1b[V", {Ext(73)}, kCp437},
    {"SyncTERM", "\x1b[U", {Ext(81)}, kCp437},
    {"SyncTERM", "\x1bOP", {Ext(59)}, kCp437},  {"SyncTERM", "\x1b[17~", {Ext(64)}, kCp437},
    {"SyncTERM", "\x1b[A\x1b[D", {Ext(72), Ext(75)}, kCp437},
    {"SyncTERM", "\x08", {Ch(8)}, kCp437},
    {"SyncTERM", "\x82\xe1\xfe\xff\x80", {Ch(130), Ch(225), Ch(254), Ch(255), Ch(128)}, kCp437},
    {"SyncTERM", "\xc3\xa9", {Ch(195), Ch(169)}, kCp437},  // bytes, not UTF-8
    {"SyncTERM", "\x1b\x82z", {Ch('z')}, kCp437},

    // Alt with letters (either case) and digits.
    {"Alt", "\x1bq", {Ext(16)}}, {"Alt", "\x1bP", {Ext(25)}}, {"Alt", "\x1b" "a", {Ext(30)}},
    {"Alt", "\x1bL", {Ext(38)}}, {"Alt", "\x1bz", {Ext(44)}}, {"Alt", "\x1bM", {Ext(50)}},
    {"Alt", "\x1b" "d", {Ext(32)}}, {"Alt", "\x1b" "D", {Ext(32)}}, {"Alt", "\x1bo", {Ext(24)}},
    {"Alt", "\x1b" "1", {Ext(120)}}, {"Alt", "\x1b" "9", {Ext(128)}}, {"Alt", "\x1b" "0", {Ext(129)}},
    {"Alt", "\x1b-", {Ext(130)}}, {"Alt", "\x1b=", {Ext(131)}},
    {"Alt", "\x1bO", {Ext(24)}, kUtf8, Ends::kAfterTimeout},
    {"Alt", "\x1bO\r", {Ext(24), kEnter}},
    // Esc with a key that has no Alt code: both dropped.
    {"Alt", "\x1b;x", {Ch('x')}}, {"Alt", "\x1b\r", {}}, {"Alt", "\x1b\x7f", {}},
    {"Alt", "\x1b\xc3\xa9x", {Ch('x')}}, {"Alt", "\x1b\x1b" "d", {kEscKey, Ext(32)}},

    // Enter as CR, LF or CR LF; never doubled.
    {"keys", "\r", {kEnter}},      {"keys", "\n", {kEnter}},           {"keys", "\r\n", {kEnter}},
    {"keys", "\r\r", {kEnter, kEnter}},  {"keys", "\n\n", {kEnter, kEnter}},
    {"keys", "\n\r", {kEnter, kEnter}},  {"keys", "\r\n\r\n", {kEnter, kEnter}},
    {"keys", "\ra\n", {kEnter, Ch('a'), kEnter}},
    // Backspace, control keys, characters.
    {"keys", "\x7f", {Ch(8)}},  {"keys", "\x08", {Ch(8)}},  {"keys", "\x03", {Ch(3)}},
    {"keys", "\t\x19\x01\x1c\x1f", {Ch(9), Ch(25), Ch(1), Ch(28), Ch(31)}},
    {"keys", "a\0b"sv, {Ch('a'), Ch('b')}},
    {"keys", " ~Zz", {Ch(' '), Ch('~'), Ch('Z'), Ch('z')}},
    // Esc alone and twice, and sequences cut short.
    {"keys", "\x1b", {kEscKey}, kUtf8, Ends::kAfterTimeout},
    {"keys", "\x1b\x1b", {kEscKey, kEscKey}, kUtf8, Ends::kAfterTimeout},
    {"keys", "\x1b\x1b[", {kEscKey}, kUtf8, Ends::kAfterTimeout},
    {"keys", "\x1b[", {}, kUtf8, Ends::kAfterTimeout},
    {"keys", "\x1b[1;5", {}, kUtf8, Ends::kAfterTimeout},
    {"keys", "x\x1b", {Ch('x'), kEscKey}, kUtf8, Ends::kAfterTimeout},
    {"keys", "\x1b[1\x03", {Ch(3)}},  {"keys", "\x1b[\x1b[A", {Ext(72)}},
    {"keys", "\x1b[[\x03", {Ch(3)}},
    {"keys", "\x1b[" "1111111111111111111111111111111111111111111111111111~a", {Ch('a')}},

    // Typed characters in UTF-8 become code page 437 codes.
    {"UTF-8", "\xc3\xa9", {Ch(130)}},  {"UTF-8", "\xc3\x9f", {Ch(225)}},
    {"UTF-8", "\xe2\x96\xa0", {Ch(254)}},  {"UTF-8", "\xe2\x94\x82", {Ch(179)}},
    {"UTF-8", "\xe2\x8c\x82", {Ch(127)}},
    // The pictures of codes 1 to 31 are dropped: a typed note must not be Enter.
    {"UTF-8", "\xe2\x98\xba", {}},  {"UTF-8", "\xe2\x99\xaa", {}},  {"UTF-8", "\xe2\x86\x90", {}},
    {"UTF-8", "\xc2\xa0", {Ch(255)}},  {"UTF-8", "\xc3\x87x", {Ch(128), Ch('x')}},
    // Characters code page 437 lacks, and malformed UTF-8, are dropped.
    {"UTF-8", "\xe2\x82\xac", {}},  {"UTF-8", "\xf0\x9f\x98\x80", {}},
    {"UTF-8", "\xc2\x9b", {}},      {"UTF-8", "\x82", {}},
    {"UTF-8", "\xc3" "a", {Ch('a')}},  {"UTF-8", "\xe2\x96x", {Ch('x')}},
    {"UTF-8", "\xc0\xaf", {}},  {"UTF-8", "\xe0\x80\xaf", {}},  {"UTF-8", "\xed\xa0\x80", {}},
    {"UTF-8", "\xf4\x90\x80\x80", {}},  {"UTF-8", "\xf5\x80", {}},  {"UTF-8", "\xff", {}},
    {"UTF-8", "\xc3\x1b[A", {Ext(72)}},
};
// clang-format on

using test::Describe;
using test::Drain;
using test::Escaped;

// How Decode splits a row into reads. The expected keys do not depend on it, which is why the
// table has no column for it.
enum class Feed { kWhole, kByteByByte };

// Feeds the case in one read, or a byte per read 1 ms apart, then lets the time-out decide
// what waits. Checks that something waits exactly when the case says so.
std::string Decode(const Case& testCase, Feed feed) {
  // A fresh decoder per row, so that an open sequence or a CR still waiting for its LF cannot
  // affect the next row.
  KeyDecoder decoder(testCase.encoding);
  std::vector<PcKey> keys;
  if (feed == Feed::kWhole) {
    decoder.Add(testCase.bytes, 0);
  } else {
    // The index doubles as the clock: byte i arrives at i ms. Gaps of 1 ms are far below the
    // time-out, so splitting the input must not change its meaning.
    for (std::size_t i = 0; i < testCase.bytes.size(); ++i)
      decoder.Add(testCase.bytes.substr(i, 1), static_cast<std::int64_t>(i));
  }
  // Takes the keys that needed no time-out first, so that those decided by it are appended after
  // them: "x\x1b" gives 120 here and 27 below.
  Drain(decoder, keys);
  const std::optional<std::int64_t> deadline = decoder.Deadline();
  EXPECT_EQ(deadline.has_value(), testCase.ends == Ends::kAfterTimeout);
  if (deadline) {
    // Time is moved to the deadline itself, the earliest moment at which the decoder has to
    // decide.
    decoder.Timeout(*deadline);
    Drain(decoder, keys);
    // One Timeout has to settle everything that waits, even two keys at once: "\x1b\x1b" becomes
    // "27 27" with nothing left over.
    EXPECT_FALSE(decoder.Deadline().has_value());
  }
  // Text instead of the keys themselves, so that a mismatch shows readable codes; no keys at all
  // become an empty string.
  return Describe(keys);
}

// The checks here and in Decode are EXPECTs, so a wrong row is reported and the remaining rows
// still run. The trace carries the bytes because many rows share a family name.
TEST(KeyDecoderTest, DecodesWhatTerminalsSend) {
  for (const Case& testCase : kCases) {
    SCOPED_TRACE(std::string(testCase.family) + " \"" + Escaped(testCase.bytes) + "\"");
    EXPECT_EQ(Decode(testCase, Feed::kWhole), Describe(testCase.keys));
  }
}

// Covers the state kept from one Add to the next: CR and LF in two reads are still one Enter, and
// the two bytes of a UTF-8 letter still one character.
TEST(KeyDecoderTest, DecodesTheSameWhenEveryByteArrivesInItsOwnRead) {
  for (const Case& testCase : kCases) {
    SCOPED_TRACE(std::string(testCase.family) + " \"" + Escaped(testCase.bytes) + "\"");
    EXPECT_EQ(Decode(testCase, Feed::kByteByByte), Describe(testCase.keys));
  }
}

// GoogleTest builds a new fixture object for each test, so `decoder` starts empty every time.
class KeyDecoderTimeTest : public ::testing::Test {
 protected:
  // Takes the keys out of the decoder, so a second call in the same test reports just what was
  // decoded since the first.
  std::string Keys() {
    std::vector<PcKey> keys;
    Drain(decoder, keys);
    return Describe(keys);
  }
  // Made without an encoding; the tests that feed it UTF-8 bytes rely on that being the default.
  KeyDecoder decoder;
};

TEST_F(KeyDecoderTimeTest, LoneEscWaitsForItsDeadline) {
  decoder.Add("\x1b", 100);
  EXPECT_EQ(Keys(), "");
  // An ASSERT, since the times used below mean nothing if the deadline is elsewhere. An absent
  // deadline fails the comparison too.
  ASSERT_EQ(decoder.Deadline(), 100 + KeyDecoder::kEscTimeoutMs);
  // One millisecond early must change nothing, while the deadline itself already counts as
  // expired.
  decoder.Timeout(100 + KeyDecoder::kEscTimeoutMs - 1);
  EXPECT_EQ(Keys(), "");
  decoder.Timeout(100 + KeyDecoder::kEscTimeoutMs);
  EXPECT_EQ(Keys(), "27");
  EXPECT_FALSE(decoder.Deadline().has_value());
}

// Feeds the bytes one at a time, `gapMs` apart, and lets the time-out act at every millisecond
// in between, as the terminal backend would when its wait ends at the deadline.
std::string FeedSpaced(KeyDecoder& decoder, std::string_view bytes, std::int64_t gapMs) {
  std::vector<PcKey> keys;
  std::int64_t now = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Byte i is due at i * gapMs, and the last Timeout before it comes one millisecond earlier.
    // With a gap of 50, Timeout sees 0 to 49 and the second byte is added at 50.
    for (; now < static_cast<std::int64_t>(i) * gapMs; ++now) decoder.Timeout(now);
    decoder.Add(bytes.substr(i, 1), now);
    Drain(decoder, keys);
  }
  Drain(decoder, keys);
  // No Timeout follows the last byte, so a sequence that is still incomplete then is missing from
  // the text.
  return Describe(keys);
}

// Sequences of one key each, with beginnings that mean something else when cut off: "\x1bOP"
// stopped after the O would be Alt O, "0,24", followed by a typed P.
constexpr std::string_view kSpacedSequences[] = {
    "\x1b[D", "\x1b[1;5S", "\x1bOP", "\x1b[[A", "\x1b\x1b[A", "\x1b[21;3~",
    "\033d",  // Esc d, in octal: a hex escape would take the d in
};

TEST_F(KeyDecoderTimeTest, BytesOfOneKeyUpTo50MsApartAreThatKey) {
  for (std::string_view bytes : kSpacedSequences) {
    SCOPED_TRACE(Escaped(bytes));
    // The expected key comes from the decoder itself, fed in one read; kCases is what checks that
    // such a read gives the right key.
    KeyDecoder whole;
    whole.Add(bytes, 0);
    std::vector<PcKey> expected;
    Drain(whole, expected);
    // Guards the comparison below: a sequence that decoded to nothing, or to several keys, would
    // prove nothing about bytes staying together.
    ASSERT_EQ(expected.size(), 1u);
    KeyDecoder spaced;
    EXPECT_EQ(FeedSpaced(spaced, bytes, 50), Describe(expected));
  }
}

TEST_F(KeyDecoderTimeTest, LoneEscActsWithin100Ms) {
  // With the check below this holds the time-out between 51 and 99 ms: longer than the 50 ms gaps
  // fed in the test above, and expired at 1099 for an Esc read at 1000.
  EXPECT_GT(KeyDecoder::kEscTimeoutMs, 50);
  decoder.Add("\x1b", 1000);
  decoder.Timeout(1099);
  EXPECT_EQ(Keys(), "27");
}

TEST_F(KeyDecoderTimeTest, BytesFurtherApartThanTheTimeOutAreSeparateKeys) {
  // The gap is one more than the time-out, so the last Timeout before the second byte falls
  // exactly on the deadline. Esc is then a key of its own, and [ and D arrive as the typed
  // characters 91 and 68.
  EXPECT_EQ(FeedSpaced(decoder, "\x1b[D", KeyDecoder::kEscTimeoutMs + 1), "27 91 68");
}

// On a slow serial line the bytes of one key are spaced by the line itself: the time-out grows
// by five character times (one for the next byte, four that a serial port may hold bytes back).
TEST_F(KeyDecoderTimeTest, SlowSerialLineWaitsLongerForTheNextByte) {
  struct Line {
    const char* name;
    // Microseconds, unlike the other times here; 10 bits at 9600 bit/s take 1041.7, rounded up to
    // 1042.
    std::int64_t characterTimeUs;
    std::int64_t timeoutMs;
  };
  // Five character times are rounded up to whole milliseconds: 5 * 1042 is 5210 us and adds 6 ms,
  // 5 * 8334 is 41670 us and adds 42, 5 * 33334 is 166670 us and adds 167.
  const Line lines[] = {
      {"no serial line", 0, KeyDecoder::kEscTimeoutMs},
      {"9600 bit/s, 10 bits", 1042, KeyDecoder::kEscTimeoutMs + 6},
      {"1200 bit/s, 10 bits", 8334, KeyDecoder::kEscTimeoutMs + 42},
      {"300 bit/s, 10 bits", 33334, KeyDecoder::kEscTimeoutMs + 167},
  };
  for (const Line& line : lines) {
    SCOPED_TRACE(line.name);
    KeyDecoder slow;
    slow.SetCharacterTime(line.characterTimeUs);
    EXPECT_EQ(slow.EscTimeoutMs(), line.timeoutMs);
    // The widest gap that must still hold together, one millisecond under the time-out of this
    // line, so the second byte arrives just before the deadline.
    EXPECT_EQ(FeedSpaced(slow, "\x1b[1;5S", line.timeoutMs - 1), "0,97");
    // A second decoder with nothing fed to it before; its Esc is read at 0, so the deadline equals
    // the time-out itself.
    KeyDecoder lone;
    lone.SetCharacterTime(line.characterTimeUs);
    lone.Add("\x1b", 0);
    EXPECT_EQ(lone.Deadline(), line.timeoutMs);
  }
}

TEST_F(KeyDecoderTimeTest, SequenceSplitAcrossReadsDecodesWhole) {
  decoder.Add("\x1b[", 0);
  // Well before the deadline, so the open "\x1b[" has to survive this call and be completed by the
  // A.
  decoder.Timeout(10);
  decoder.Add("A", 10);
  EXPECT_EQ(Keys(), "0,72");
}

TEST_F(KeyDecoderTimeTest, SlowLinkMovesTheDeadlineWithEachRead) {
  decoder.Add("\x1b", 0);
  decoder.Add("[1", 20);
  // The deadline counts from the latest read, not from the Esc: bytes that came at 20 move it to
  // 20 plus the time-out.
  EXPECT_EQ(decoder.Deadline(), 20 + KeyDecoder::kEscTimeoutMs);
  decoder.Timeout(30);  // past the first byte's deadline, not the last one's
  decoder.Add(";5", 40);
  decoder.Add("S", 60);
  EXPECT_EQ(Keys(), "0,97");
}

// Esc followed by a letter and Alt with that letter send the same bytes, so the time between them
// is all that tells them apart.
TEST_F(KeyDecoderTimeTest, LetterAfterTheTimeOutIsNoAltKey) {
  decoder.Add("\x1b", 0);
  decoder.Timeout(KeyDecoder::kEscTimeoutMs);
  decoder.Add("d", KeyDecoder::kEscTimeoutMs + 5);
  // The Esc was settled as 27 by the time-out, which leaves the d, 5 ms later, as plain character
  // 100.
  EXPECT_EQ(Keys(), "27 100");

  // The same decoder again, now with 10 ms between the bytes: no time-out comes in between, and
  // the pair is Alt D, scan code 32.
  decoder.Add("\x1b", 200);
  decoder.Add("d", 210);
  EXPECT_EQ(Keys(), "0,32");
}

TEST_F(KeyDecoderTimeTest, IncompleteSequenceTimedOutIsDroppedAndInputGoesOn) {
  // Unlike a lone Esc, a sequence already begun yields no key when its time runs out, not even 27.
  // The 5 that follows is then typed text, code 53, and no longer a parameter.
  decoder.Add("\x1b[1;", 0);
  decoder.Timeout(KeyDecoder::kEscTimeoutMs);
  decoder.Add("5", 100);
  EXPECT_EQ(Keys(), "53");
}

TEST_F(KeyDecoderTimeTest, OverlongSequenceIsDroppedUpToItsEndEvenAcrossReads) {
  // Too long to be kept, but its end has not arrived yet. The decoder must go on swallowing in the
  // next read, or the "2;3~" would come out as typed characters; what remains is the x, 120.
  decoder.Add("\x1b[" + std::string(40, '1'), 0);
  decoder.Add("2;3~x", 5);
  EXPECT_EQ(Keys(), "120");

  decoder.Add("\x1b[" + std::string(40, '1'), 10);  // cut off for good
  // A sequence being skipped has a deadline as well. Without one, a sequence whose end never comes
  // would swallow the 7 below and whatever digits follow it.
  ASSERT_TRUE(decoder.Deadline().has_value());
  decoder.Timeout(*decoder.Deadline());
  decoder.Add("7", 100);
  EXPECT_EQ(Keys(), "55");
}

// CR gives its Enter at once, so the decoder has to remember it and drop an LF that follows, here
// 500 ms later. That uses up the CR: the second LF is an Enter of its own, making two in all.
TEST_F(KeyDecoderTimeTest, LfInALaterReadAfterCrIsTheSameEnter) {
  decoder.Add("\r", 0);
  decoder.Add("\n", 500);
  decoder.Add("\n", 600);
  EXPECT_EQ(Keys(), "13 13");
}

TEST_F(KeyDecoderTimeTest, Utf8CharacterSplitAcrossReadsWaitsWithoutDeadline) {
  decoder.Add("\xe2", 0);
  // The first byte of a character could not stand for a key by itself, so there is nothing for a
  // time-out to decide. The other two bytes may take seconds and still complete code 254.
  EXPECT_FALSE(decoder.Deadline().has_value());
  decoder.Add("\x96", 1000);
  decoder.Add("\xa0", 5000);
  EXPECT_EQ(Keys(), "254");
}

TEST_F(KeyDecoderTimeTest, ClearDropsDecodedKeysAndIncompleteInput) {
  // Leaves both kinds of state behind: a and b decoded but not taken, and a sequence still open.
  decoder.Add("ab\x1b[", 0);
  decoder.Clear();
  EXPECT_EQ(Keys(), "");
  EXPECT_FALSE(decoder.Deadline().has_value());
  // Shows that the open sequence is gone too: had "\x1b[" survived, this A would complete cursor
  // up, "0,72", instead of the character 65.
  decoder.Add("A", 1);
  EXPECT_EQ(Keys(), "65");
}

TEST_F(KeyDecoderTimeTest, EncodingCanChangeBetweenReads) {
  decoder.Add("\xc3\xa9", 0);
  // The é is decoded but not yet taken at this point; the change must leave it as 130 and apply to
  // later bytes, where the same pair becomes the two codes 195 and 169.
  decoder.SetEncoding(InputEncoding::kCp437);
  decoder.Add("\xc3\xa9", 1);
  EXPECT_EQ(Keys(), "130 195 169");
}

}  // namespace
}  // namespace brind
