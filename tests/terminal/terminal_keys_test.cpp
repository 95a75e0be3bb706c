// The key decoder against key tables nobody here wrote: the key capabilities of the terminfo
// entries of Debian's ncurses-term (a snapshot made by scripts/terminfo-keys), and the key
// sequences that terminals without a useful entry publish in their own manuals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/key_decoder.h"
#include "terminal/terminal_profile.h"
#include "tests/terminal/decoded_keys.h"

namespace brind {
namespace {

using test::Describe;
using test::Escaped;

constexpr PcKey Ext(int scan) {
  return PcKey{0, static_cast<std::uint8_t>(scan)};
}
constexpr PcKey Ch(std::uint8_t code) {
  return PcKey{code, 0};
}

// The keys one read of these bytes gives; " (waits)" when something is left for the time-out.
std::string DecodeWhole(std::string_view bytes) {
  KeyDecoder decoder;
  decoder.Add(bytes, 0);
  std::vector<PcKey> keys;
  test::Drain(decoder, keys);
  return Describe(keys) + (decoder.Deadline() ? " (waits)" : "");
}

// Modifier bits as xterm numbers them: its parameter, and the digit of the extended terminfo
// names (kUP5 is Ctrl-Up), is 1 plus these.
enum Modifier : unsigned { kShift = 1, kAlt = 2, kCtrl = 4 };

// Function key n (1 to 10) on the PC: Alt wins over Ctrl, Ctrl over Shift.
PcKey FunctionKey(int n, unsigned modifiers) {
  if ((modifiers & kAlt) != 0) return Ext(103 + n);
  if ((modifiers & kCtrl) != 0) return Ext(93 + n);
  if ((modifiers & kShift) != 0) return Ext(83 + n);
  return Ext(58 + n);
}

// An editing or cursor key: its terminfo names and its PC scan codes (Shift gives the plain code).
struct EditingKey {
  std::string_view capability;  // the key alone
  std::string_view modified;    // with modifiers: this name alone is Shift, a digit follows others
  int plain, ctrl, alt;
};
constexpr EditingKey kEditingKeys[] = {
    {"khome", "kHOM", 71, 119, 151}, {"kend", "kEND", 79, 117, 159},
    {"kich1", "kIC", 82, 146, 162},  {"kdch1", "kDC", 83, 147, 163},
    {"kcub1", "kLFT", 75, 115, 155}, {"kcuf1", "kRIT", 77, 116, 157},
    {"kcuu1", "kUP", 72, 141, 152},  {"kcud1", "kDN", 80, 145, 160},
};

// How an entry numbers its function keys beyond F10.
enum class Numbering {
  // Twelve keys for each modifier: kf13-kf24 Shift-F1 to F12, then Ctrl, Ctrl-Shift, Alt and
  // Alt-Shift from kf25, kf37, kf49 and kf61.
  kPcStyle,
  // kf11-kf20 are the VT220's F11 to F20, which Shift-F1 to Shift-F10 send as well.
  kVt220,
};

struct Terminal {
  std::string_view name;
  Numbering numbering;
};
constexpr Terminal kTerminals[] = {
    {"xterm", Numbering::kPcStyle},         {"rxvt-unicode", Numbering::kVt220},
    {"linux", Numbering::kVt220},           {"screen", Numbering::kPcStyle},
    {"tmux-256color", Numbering::kPcStyle}, {"putty", Numbering::kVt220},
    {"vt220", Numbering::kVt220},           {"konsole", Numbering::kPcStyle},
    {"gnome", Numbering::kPcStyle},         {"st-256color", Numbering::kPcStyle},
    {"mintty", Numbering::kPcStyle},        {"ansi", Numbering::kPcStyle},
    {"pcansi", Numbering::kPcStyle},        {"st", Numbering::kPcStyle},
    {"vt100", Numbering::kVt220},           {"vt102", Numbering::kVt220},
};

std::optional<int> Number(std::string_view digits) {
  if (digits.empty() || digits.size() > 2) return std::nullopt;
  int value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

std::optional<PcKey> FunctionKeyCapability(int number, Numbering numbering) {
  if (number >= 1 && number <= 10) return FunctionKey(number, 0);
  if (numbering == Numbering::kVt220) {
    if (number >= 11 && number <= 20) return FunctionKey(number - 10, kShift);
    return std::nullopt;
  }
  constexpr unsigned kGroups[] = {0, kShift, kCtrl, kCtrl | kShift, kAlt, kAlt | kShift};
  const int group = (number - 1) / 12;
  const int key = (number - 1) % 12 + 1;
  if (group >= 6 || key > 10) return std::nullopt;  // F11 and F12 are no keys of the programs
  return FunctionKey(key, kGroups[group]);
}

// The PC key of a capability, or nothing for a key the programs do not use.
std::optional<PcKey> ExpectedKey(std::string_view capability, Numbering numbering) {
  if (capability == "kbs") return Ch(8);
  if (capability == "kent") return Ch(13);
  if (capability.starts_with("kf")) {
    const std::optional<int> number = Number(capability.substr(2));
    return number ? FunctionKeyCapability(*number, numbering) : std::nullopt;
  }
  for (const EditingKey& key : kEditingKeys) {
    if (capability == key.capability) return Ext(key.plain);
    if (!capability.starts_with(key.modified)) continue;
    const std::string_view digit = capability.substr(key.modified.size());
    unsigned modifiers = kShift;
    if (!digit.empty()) {
      const std::optional<int> parameter = Number(digit);
      if (!parameter || *parameter < 3 || *parameter > 8) continue;
      modifiers = static_cast<unsigned>(*parameter - 1);
    }
    if ((modifiers & kAlt) != 0) return Ext(key.alt);
    if ((modifiers & kCtrl) != 0) return Ext(key.ctrl);
    return Ext(key.plain);
  }
  return std::nullopt;
}

// A string capability as infocmp writes it, as bytes (terminfo(5)): \E Esc, ^X a control
// character, ^? DEL, a backslash and octal digits, and the other backslash escapes.
std::string Unescape(std::string_view text) {
  std::string bytes;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '^' && i + 1 < text.size()) {
      const char next = text[++i];
      bytes += next == '?' ? '\x7f' : static_cast<char>(next & 0x1F);
      continue;
    }
    if (c != '\\' || i + 1 == text.size()) {
      bytes += c;
      continue;
    }
    const char next = text[++i];
    if (next >= '0' && next <= '7') {
      int value = next - '0';
      for (int n = 0; n < 2 && i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '7'; ++n)
        value = value * 8 + (text[++i] - '0');
      bytes += static_cast<char>(value);
      continue;
    }
    switch (next) {
      case 'E':
      case 'e':
        bytes += '\x1b';
        break;
      case 'n':
      case 'l':
        bytes += '\n';
        break;
      case 'r':
        bytes += '\r';
        break;
      case 't':
        bytes += '\t';
        break;
      case 'b':
        bytes += '\b';
        break;
      case 'f':
        bytes += '\f';
        break;
      case 's':
        bytes += ' ';
        break;
      default:
        bytes += next;  // \\ \^ \, \:
    }
  }
  return bytes;
}

struct Capability {
  std::string terminal;
  std::string name;
  std::string value;  // as infocmp prints it
};

std::vector<Capability> ReadSnapshot() {
  std::ifstream in(BRIND_TERMINFO_KEYS);
  EXPECT_TRUE(in.is_open()) << BRIND_TERMINFO_KEYS;
  std::vector<Capability> capabilities;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line.front() == '#') continue;
    const std::size_t space = line.find(' ');
    const std::size_t equals = line.find('=', space);
    EXPECT_NE(equals, std::string::npos) << line;
    if (equals == std::string::npos) continue;
    capabilities.push_back({line.substr(0, space), line.substr(space + 1, equals - space - 1),
                            line.substr(equals + 1)});
  }
  return capabilities;
}

// Capabilities the decoder does not take as their key: why, and what it gives instead. A
// capability listed here must still decode so, which keeps the list true.
struct Refused {
  std::string_view terminal;
  std::string_view capability;
  PcKey instead;
  std::string_view reason;
};
constexpr std::string_view kF11 = "the bytes of F11 in every entry; F11 wins";
constexpr std::string_view kF12 = "the bytes of F12 in every entry; F12 wins";
// The VT100 has F1 to F4 only (PF1 to PF4); its description names keypad keys kf5 to kf10.
constexpr std::string_view kKeypad = "a key of the VT100's keypad, which it has no F5-F10 for";
constexpr Refused kRefused[] = {
    {"rxvt-unicode", "kf11", Ext(133), kF11}, {"rxvt-unicode", "kf12", Ext(134), kF12},
    {"linux", "kf11", Ext(133), kF11},        {"linux", "kf12", Ext(134), kF12},
    {"putty", "kf11", Ext(133), kF11},        {"putty", "kf12", Ext(134), kF12},
    {"vt220", "kf11", Ext(133), kF11},        {"vt220", "kf12", Ext(134), kF12},
    {"vt100", "kf5", Ch('4'), kKeypad},       {"vt100", "kf6", Ch('5'), kKeypad},
    {"vt100", "kf7", Ch('6'), kKeypad},       {"vt100", "kf8", Ch(','), kKeypad},
    {"vt100", "kf9", Ch('7'), kKeypad},       {"vt100", "kf10", Ch('8'), kKeypad},
    {"vt102", "kf5", Ch('4'), kKeypad},       {"vt102", "kf6", Ch('5'), kKeypad},
    {"vt102", "kf7", Ch('6'), kKeypad},       {"vt102", "kf8", Ch(','), kKeypad},
    {"vt102", "kf9", Ch('7'), kKeypad},       {"vt102", "kf10", Ch('8'), kKeypad},
};

const Refused* FindRefused(std::string_view terminal, std::string_view capability) {
  for (const Refused& refused : kRefused) {
    if (refused.terminal == terminal && refused.capability == capability) return &refused;
  }
  return nullptr;
}

TEST(TerminfoKeysTest, EveryKeyOfEveryEntryDecodesToItsPcKey) {
  const std::vector<Capability> snapshot = ReadSnapshot();
  std::set<std::string> named;
  for (const Capability& capability : snapshot) named.insert(capability.terminal);
  EXPECT_EQ(named.size(), std::size(kTerminals)) << "the snapshot holds other terminals";

  std::size_t refusedSeen = 0;
  for (const Terminal& terminal : kTerminals) {
    SCOPED_TRACE(std::string(terminal.name));
    int checked = 0;
    for (const Capability& capability : snapshot) {
      if (capability.terminal != terminal.name) continue;
      const std::optional<PcKey> expected = ExpectedKey(capability.name, terminal.numbering);
      if (!expected) continue;
      ++checked;
      SCOPED_TRACE(capability.name + "=" + capability.value);
      const std::string decoded = DecodeWhole(Unescape(capability.value));
      if (const Refused* refused = FindRefused(terminal.name, capability.name)) {
        EXPECT_EQ(decoded, Describe({refused->instead})) << refused->reason;
        ++refusedSeen;
        continue;
      }
      EXPECT_EQ(decoded, Describe({*expected})) << Escaped(Unescape(capability.value));
    }
    // Every entry has at least the four cursor keys, Backspace and Home.
    EXPECT_GE(checked, 6);
  }
  EXPECT_EQ(refusedSeen, std::size(kRefused))
      << "a refused capability is no longer in the snapshot";
}

// The value of one capability of one entry in the snapshot; empty where it has none.
std::string SnapshotValue(const std::vector<Capability>& snapshot, std::string_view terminal,
                          std::string_view name) {
  for (const Capability& capability : snapshot) {
    if (capability.terminal == terminal && capability.name == name) return capability.value;
  }
  return "";
}

// What a key's bytes become with keypad-transmit mode off, by the modes smkx sets: with the
// cursor keys' mode (ESC [ ? 1 h, DECCKM) off, ESC O A to D, H and F are ESC [ A to D, H and F
// (the VT100's manual, xterm's control sequences); with the keypad's (ESC =, DECKPAM) off, its
// Enter is CR. st changes more (its key table in config.def.h, tried in st): below.
struct ModeOff {
  std::string_view capability;
  std::string_view bytes;
};
constexpr ModeOff kStModeOff[] = {
    {"kich1", "\x1b[4h"}, {"kIC", "\x1b[4l"},  {"kdch1", "\x1b[P"}, {"kDC", "\x1b[2K"},
    {"khome", "\x1b[H"},  {"kHOM", "\x1b[2J"}, {"kEND", "\x1b[K"},
};

std::string KeypadOff(std::string_view terminal, std::string_view capability, std::string bytes,
                      std::string_view smkx) {
  if (terminal == "st" || terminal == "st-256color") {
    for (const ModeOff& off : kStModeOff) {
      if (off.capability == capability) return std::string(off.bytes);
    }
  }
  if (smkx.find("\x1b[?1h") != std::string_view::npos && bytes.size() == 3 &&
      bytes.starts_with("\x1bO") && std::string_view("ABCDHF").find(bytes[2]) != std::string::npos)
    bytes[1] = '[';
  if (smkx.find("\x1b=") != std::string_view::npos && bytes == "\x1bOM") bytes = "\r";
  return bytes;
}

// With keypad-transmit mode on (smkx sent, as the programs do) every key sends what the
// description lists, checked above; with it off (a terminal that ignores the mode, or one
// reset meanwhile) the keys send their other forms, which decode to the same PC keys.
TEST(TerminfoKeysTest, KeysDecodeTheSameWithKeypadModeOnAndOff) {
  const std::vector<Capability> snapshot = ReadSnapshot();
  for (std::string_view terminal :
       {"st", "st-256color", "xterm", "vt100", "putty", "rxvt-unicode"}) {
    SCOPED_TRACE(std::string(terminal));
    const std::string smkx = Unescape(SnapshotValue(snapshot, terminal, "smkx"));
    ASSERT_FALSE(smkx.empty()) << "no smkx in the snapshot";
    const Numbering numbering =
        std::find_if(std::begin(kTerminals), std::end(kTerminals), [&](const Terminal& t) {
          return t.name == terminal;
        })->numbering;
    int changed = 0;
    for (const Capability& capability : snapshot) {
      if (capability.terminal != terminal) continue;
      const std::optional<PcKey> expected = ExpectedKey(capability.name, numbering);
      if (!expected || FindRefused(terminal, capability.name) != nullptr) continue;
      const std::string on = Unescape(capability.value);
      const std::string off = KeypadOff(terminal, capability.name, on, smkx);
      if (off == on) continue;
      ++changed;
      SCOPED_TRACE(capability.name + " off: " + Escaped(off));
      EXPECT_EQ(DecodeWhole(off), Describe({*expected}));
    }
    // The cursor keys or Enter at least change with the mode.
    EXPECT_GE(changed, 1);
  }
}

// The keypad-transmit strings the programs send are those of the terminal's description, and
// every description with a cursor style (Ss) gets DECSCUSR.
TEST(TerminfoKeysTest, KeypadStringsAndCursorStylesAsTheDescriptionsGiveThem) {
  const std::vector<Capability> snapshot = ReadSnapshot();
  for (const Terminal& terminal : kTerminals) {
    SCOPED_TRACE(std::string(terminal.name));
    const TerminalProfile profile = ChooseProfile({.term = terminal.name});
    EXPECT_EQ(profile.keypad.on, Unescape(SnapshotValue(snapshot, terminal.name, "smkx")));
    EXPECT_EQ(profile.keypad.off, Unescape(SnapshotValue(snapshot, terminal.name, "rmkx")));
    if (!SnapshotValue(snapshot, terminal.name, "Ss").empty()) {
      EXPECT_EQ(profile.cursorSequences, CursorSequences::kDecscusr);
    }
  }
}

TEST(TerminfoKeysTest, CapabilitiesAreReadAsTerminfoWritesThem) {
  EXPECT_EQ(Unescape("\\E[3\\^"), "\x1b[3^");
  EXPECT_EQ(Unescape("^?^H\\EOA"), "\x7f\b\x1bOA");
  EXPECT_EQ(Unescape("\\e\\,\\:\\\\\\s\\033x\\177"), "\x1b,:\\ \x1bx\x7f");
  EXPECT_EQ(ExpectedKey("kf28", Numbering::kPcStyle), FunctionKey(4, kCtrl));
  EXPECT_EQ(ExpectedKey("kf61", Numbering::kPcStyle), FunctionKey(1, kAlt));
  EXPECT_EQ(ExpectedKey("kf15", Numbering::kVt220), FunctionKey(5, kShift));
  EXPECT_EQ(ExpectedKey("kf11", Numbering::kVt220), FunctionKey(1, kShift));
  EXPECT_EQ(ExpectedKey("kf21", Numbering::kVt220), std::nullopt);
  EXPECT_EQ(ExpectedKey("kf11", Numbering::kPcStyle), std::nullopt);
  EXPECT_EQ(ExpectedKey("kLFT", Numbering::kPcStyle), Ext(75));
  EXPECT_EQ(ExpectedKey("kDC7", Numbering::kPcStyle), Ext(163));
  EXPECT_EQ(ExpectedKey("kNXT5", Numbering::kPcStyle), std::nullopt);
}

// A key as a terminal's manual gives it. Where the bytes mean another key to a target terminal,
// that meaning wins (see the table of the decoder), and `instead` is what they give.
struct DocumentedKey {
  std::string_view terminal;
  std::string_view key;
  std::string_view bytes;
  PcKey pcKey;
  std::string_view givesWayTo = {};  // the other meaning of the bytes, when it wins
  std::vector<PcKey> instead = {};
};

// SyncTERM's manual, "Sequences sent by SyncTERM" (in cterm.adoc, which replaced cterm.txt).
const DocumentedKey kSyncTerm[] = {
    {"SyncTERM", "Left Arrow", "\x1b[D", Ext(75)},
    {"SyncTERM", "Right Arrow", "\x1b[C", Ext(77)},
    {"SyncTERM", "Up Arrow", "\x1b[A", Ext(72)},
    {"SyncTERM", "Down Arrow", "\x1b[B", Ext(80)},
    {"SyncTERM", "Home", "\x1b[H", Ext(71)},
    {"SyncTERM", "End", "\x1b[K", Ext(79)},
    {"SyncTERM", "Select", "\x1b[K", Ext(79)},
    {"SyncTERM", "Insert", "\x1b[@", Ext(82)},
    {"SyncTERM", "Delete", "\x7f", Ext(83), "Backspace in xterm, VTE, rxvt, PuTTY, Linux", {Ch(8)}},
};
// Its function keys: F1 to F10 as ESC [ n ~, with Shift, Alt and Control as ESC [ n ; m ~.
constexpr std::string_view kSyncTermFunctionKeys[] = {"11", "12", "13", "14", "15",
                                                      "17", "18", "19", "20", "21"};

// PuTTY's manual, "Changing the action of the function keys and keypad". Its ESC [ n ~ and VT400
// modes send the function keys of the `putty` terminfo entry (checked above); Alt with a key
// sends Esc before it.
const DocumentedKey kPutty[] = {
    {"PuTTY Linux mode", "F1", "\x1b[[A", Ext(59)},
    {"PuTTY Linux mode", "F2", "\x1b[[B", Ext(60)},
    {"PuTTY Linux mode", "F3", "\x1b[[C", Ext(61)},
    {"PuTTY Linux mode", "F4", "\x1b[[D", Ext(62)},
    {"PuTTY Linux mode", "F5", "\x1b[[E", Ext(63)},
    {"PuTTY Linux mode", "F6", "\x1b[17~", Ext(64)},
    {"PuTTY Xterm R6 mode", "F1", "\x1bOP", Ext(59)},
    {"PuTTY Xterm R6 mode", "F4", "\x1bOS", Ext(62)},
    {"PuTTY Xterm R6 mode", "F5", "\x1b[15~", Ext(63)},
    {"PuTTY VT400 mode", "F1", "\x1b[11~", Ext(59)},
    {"PuTTY VT100+ mode", "F1", "\x1bOP", Ext(59)},
    {"PuTTY VT100+ mode", "F2", "\x1bOQ", Ext(60)},
    {"PuTTY VT100+ mode", "F3", "\x1bOR", Ext(61)},
    {"PuTTY VT100+ mode", "F4", "\x1bOS", Ext(62)},
    {"PuTTY VT100+ mode", "F5", "\x1bOT", Ext(63)},
    {"PuTTY VT100+ mode", "F6", "\x1bOU", Ext(64)},
    {"PuTTY VT100+ mode", "F7", "\x1bOV", Ext(65)},
    {"PuTTY VT100+ mode", "F8", "\x1bOW", Ext(66)},
    {"PuTTY VT100+ mode", "F9", "\x1bOX", Ext(67)},
    {"PuTTY VT100+ mode", "F10", "\x1bOY", Ext(68)},
    {"PuTTY ESC[n~ mode", "Alt-F6", "\x1b\x1b[17~", Ext(109)},
    {"PuTTY ESC[n~ mode", "Alt-Left", "\x1b\x1b[D", Ext(155)},
    // SCO mode: F1 to F12 are ESC [ M to X, with Shift ESC [ Y to j, with Ctrl ESC [ k to v.
    {"PuTTY SCO mode", "F1", "\x1b[M", Ext(59), "a mouse report (xterm, rxvt, tmux)"},
    {"PuTTY SCO mode", "F2", "\x1b[N", Ext(60)},
    {"PuTTY SCO mode", "F3", "\x1b[O", Ext(61), "focus out (xterm, rxvt, tmux)"},
    {"PuTTY SCO mode", "F4", "\x1b[P", Ext(62), "st's Delete with its keypad mode off", {Ext(83)}},
    {"PuTTY SCO mode", "F5", "\x1b[Q", Ext(63)},
    {"PuTTY SCO mode", "F6", "\x1b[R", Ext(64)},
    {"PuTTY SCO mode", "F7", "\x1b[S", Ext(65)},
    {"PuTTY SCO mode", "F8", "\x1b[T", Ext(66)},
    {"PuTTY SCO mode", "F9", "\x1b[U", Ext(67), "SyncTERM's PgDn", {Ext(81)}},
    {"PuTTY SCO mode", "F10", "\x1b[V", Ext(68), "SyncTERM's PgUp", {Ext(73)}},
    {"PuTTY SCO mode", "Shift-F1", "\x1b[Y", Ext(84)},
    {"PuTTY SCO mode", "Shift-F2", "\x1b[Z", Ext(85), "Shift-Tab", {Ext(15)}},
    {"PuTTY SCO mode", "Shift-F3", "\x1b[a", Ext(86), "rxvt's Shift-Up", {Ext(72)}},
    {"PuTTY SCO mode", "Shift-F4", "\x1b[b", Ext(87), "rxvt's Shift-Down", {Ext(80)}},
    {"PuTTY SCO mode", "Shift-F5", "\x1b[c", Ext(88), "rxvt's Shift-Right", {Ext(77)}},
    {"PuTTY SCO mode", "Shift-F6", "\x1b[d", Ext(89), "rxvt's Shift-Left", {Ext(75)}},
    {"PuTTY SCO mode", "Shift-F7", "\x1b[e", Ext(90)},
    {"PuTTY SCO mode", "Shift-F8", "\x1b[f", Ext(91)},
    {"PuTTY SCO mode", "Shift-F9", "\x1b[g", Ext(92)},
    {"PuTTY SCO mode", "Shift-F10", "\x1b[h", Ext(93)},
    {"PuTTY SCO mode", "Ctrl-F1", "\x1b[k", Ext(94)},
    {"PuTTY SCO mode", "Ctrl-F2", "\x1b[l", Ext(95)},
    {"PuTTY SCO mode", "Ctrl-F3", "\x1b[m", Ext(96)},
    {"PuTTY SCO mode", "Ctrl-F4", "\x1b[n", Ext(97)},
    {"PuTTY SCO mode", "Ctrl-F5", "\x1b[o", Ext(98)},
    {"PuTTY SCO mode", "Ctrl-F6", "\x1b[p", Ext(99)},
    {"PuTTY SCO mode", "Ctrl-F7", "\x1b[q", Ext(100)},
    {"PuTTY SCO mode", "Ctrl-F8", "\x1b[r", Ext(101)},
    {"PuTTY SCO mode", "Ctrl-F9", "\x1b[s", Ext(102)},
    {"PuTTY SCO mode", "Ctrl-F10", "\x1b[t", Ext(103)},
};

void ExpectDocumented(const DocumentedKey& documented) {
  SCOPED_TRACE(std::string(documented.terminal) + " " + std::string(documented.key) + " \"" +
               Escaped(documented.bytes) + "\"");
  if (documented.givesWayTo.empty()) {
    EXPECT_EQ(DecodeWhole(documented.bytes), Describe({documented.pcKey}));
    return;
  }
  EXPECT_EQ(DecodeWhole(documented.bytes), Describe(documented.instead))
      << "gives way to " << documented.givesWayTo;
}

TEST(DocumentedKeysTest, SyncTermKeysAsItsManualGivesThem) {
  for (const DocumentedKey& documented : kSyncTerm) ExpectDocumented(documented);
  for (int n = 1; n <= 10; ++n) {
    const std::string number(kSyncTermFunctionKeys[n - 1]);
    ExpectDocumented({"SyncTERM", "F" + number, "\x1b[" + number + "~", FunctionKey(n, 0)});
  }
}

TEST(DocumentedKeysTest, SyncTermModifiedFunctionKeys) {
  struct Modified {
    const char* parameter;
    unsigned modifiers;
  };
  constexpr Modified kModified[] = {{"2", kShift}, {"3", kAlt}, {"5", kCtrl}};
  for (const Modified& modified : kModified) {
    for (int n = 1; n <= 10; ++n) {
      const std::string bytes =
          "\x1b[" + std::string(kSyncTermFunctionKeys[n - 1]) + ";" + modified.parameter + "~";
      SCOPED_TRACE(Escaped(bytes));
      EXPECT_EQ(DecodeWhole(bytes), Describe({FunctionKey(n, modified.modifiers)}));
    }
  }
}

TEST(DocumentedKeysTest, PuttyFunctionKeyModesAsItsManualGivesThem) {
  for (const DocumentedKey& documented : kPutty) ExpectDocumented(documented);
}

}  // namespace
}  // namespace brind
