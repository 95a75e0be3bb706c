// Terminal bytes to PC keys: the table of sequences terminals send, the rules for their modifier
// parameters, UTF-8 or code page 437 characters, and the time-out that tells a lone Esc.
#include "terminal/key_decoder.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <iterator>

#include "config/cp437.h"

namespace brind {
namespace {

constexpr char kEsc = '\x1b';
constexpr PcKey kEscKey{27, 0};
constexpr PcKey kEnter{13, 0};
constexpr PcKey kBackspace{8, 0};

// An extended key: code 0 and the scan code.
constexpr PcKey Ext(std::uint8_t scan) {
  return PcKey{0, scan};
}
// An ordinary key: its character code.
constexpr PcKey Ch(char code) {
  return PcKey{static_cast<std::uint8_t>(code), 0};
}
// A sequence that is recognised and dropped: terminal reports and paste markers.
constexpr PcKey kIgnored{0, 0};

struct Sequence {
  std::string_view bytes;
  PcKey key;
};

// Every sequence with its key, written as the terminals send it (\033 is Esc). Where terminals
// disagree, the target terminals (xterm, rxvt-unicode, PuTTY in its default mode, tmux, GNU
// screen, the Linux console, SyncTERM) win:
// - ESC [ 23 ~ and ESC [ 24 ~ are F11 and F12 (rxvt, PuTTY and the Linux console send them for
//   Shift-F1 and Shift-F2 as well); ESC [ 25 ~ to ESC [ 34 ~ are their Shift-F3 to Shift-F10.
// - ESC [ K, ESC [ @, ESC [ U and ESC [ V are SyncTERM's End, Insert, PgDn and PgUp. PuTTY's SCO
//   function-key mode sends ESC [ U and ESC [ V for F9 and F10, which thus arrive as PgDn and
//   PgUp. Its other keys that collide give way too: F1 (ESC [ M) to mouse reports, F3 (ESC [ O)
//   to focus reports, Shift-F2 (ESC [ Z) to Shift-Tab, Shift-F3 to Shift-F6 (ESC [ a to d) to
//   rxvt's Shift with the cursor keys. Its Ctrl-Shift function keys are not decoded: their range
//   holds ESC [ @ (Insert) and ESC [ [ (the Linux console's F1 to F5).
// - DEL (127) is Backspace, as xterm, VTE, rxvt-unicode, PuTTY and the Linux console send it;
//   SyncTERM, which sends it for Delete, gets Backspace there.
// - ESC [ L is Insert, as the terminfo entry `ansi` gives it (BBS clients and SCO consoles that
//   announce themselves as `ansi` send it).
// - ESC [ P is st's Delete while its keypad-transmit mode is off; PuTTY's SCO F4, which does
//   nothing in the programs, gives way.
// - ESC O p to y and the other application-keypad codes are the VT100 keypad's keys (digits,
//   - , . and xterm's * + /), as terminals send them once keypad-transmit mode is on; older
//   SyncTERM's F5 (ESC O t), which does nothing in the programs, gives way to the 4. ESC O X,
//   xterm's keypad =, stays PuTTY's F9 in its VT100+ mode.
// Modified forms (ESC [ 1 ; m X, ESC [ n ; m ~, ESC O m X, rxvt's ESC [ n ^ / $ / @, and Esc
// before a whole sequence for Alt) are derived from these entries by the rules further down.
// clang-format off
constexpr Sequence kSequences[] = {
    // Cursor keys: normal mode (all), application mode (xterm, VTE, tmux, screen, PuTTY, rxvt).
    {"\033[A", Ext(72)},  {"\033OA", Ext(72)},   // Up
    {"\033[B", Ext(80)},  {"\033OB", Ext(80)},   // Down
    {"\033[C", Ext(77)},  {"\033OC", Ext(77)},   // Right
    {"\033[D", Ext(75)},  {"\033OD", Ext(75)},   // Left
    // rxvt: Shift with a cursor key (the plain key) and Ctrl with a cursor key.
    {"\033[a", Ext(72)},  {"\033[b", Ext(80)},  {"\033[c", Ext(77)},  {"\033[d", Ext(75)},
    {"\033Oa", Ext(141)}, {"\033Ob", Ext(145)}, {"\033Oc", Ext(116)}, {"\033Od", Ext(115)},

    // Editing keys. xterm and VTE: ESC [ H / F (ESC O H / F in application mode); VT220, the
    // Linux console, PuTTY, tmux and screen: ESC [ 1 ~ to ESC [ 6 ~; rxvt: ESC [ 7 ~ and 8 ~;
    // ANSI-BBS (SyncTERM): ESC [ H, K, @, V, U.
    {"\033[H", Ext(71)},  {"\033OH", Ext(71)},  {"\033[1~", Ext(71)}, {"\033[7~", Ext(71)},  // Home
    {"\033[F", Ext(79)},  {"\033OF", Ext(79)},  {"\033[4~", Ext(79)}, {"\033[8~", Ext(79)},  // End
    {"\033[K", Ext(79)},                                                                     // End
    {"\033[2~", Ext(82)}, {"\033[@", Ext(82)},  {"\033[L", Ext(82)},  // Insert
    {"\033[3~", Ext(83)},                        // Delete
    // st with its keypad-transmit mode off: Insert, Delete and their Shift and Ctrl forms
    // (Ctrl-Insert is ESC [ L above; Ctrl-Delete, ESC [ M, is the start of a mouse report).
    {"\033[4h", Ext(82)}, {"\033[4l", Ext(82)},  // Insert, Shift-Insert
    {"\033[P", Ext(83)},  {"\033[2K", Ext(83)},  // Delete, Shift-Delete
    {"\033[2J", Ext(71)}, {"\033[J", Ext(117)},  // Shift-Home, Ctrl-End
    {"\033[5~", Ext(73)}, {"\033[V", Ext(73)},   // PgUp
    {"\033[6~", Ext(81)}, {"\033[U", Ext(81)},   // PgDn
    {"\033[Z", Ext(15)},                         // Shift-Tab
    {"\033OM", kEnter},                          // Enter on the keypad in application mode
    // The rest of the keypad in application mode: 0 to 9, - , . and xterm's * + /.
    {"\033Op", Ch('0')}, {"\033Oq", Ch('1')}, {"\033Or", Ch('2')}, {"\033Os", Ch('3')},
    {"\033Ot", Ch('4')}, {"\033Ou", Ch('5')}, {"\033Ov", Ch('6')}, {"\033Ow", Ch('7')},
    {"\033Ox", Ch('8')}, {"\033Oy", Ch('9')}, {"\033Om", Ch('-')}, {"\033Ol", Ch(',')},
    {"\033On", Ch('.')}, {"\033Oj", Ch('*')}, {"\033Ok", Ch('+')}, {"\033Oo", Ch('/')},

    // Function keys. F1 to F4: ESC O P to S (xterm, VTE, tmux, screen, older SyncTERM), ESC [ 11 ~
    // to 14 ~ (VT220, PuTTY, rxvt, SyncTERM); F1 to F5 on the Linux console: ESC [ [ A to E; F5 to
    // F12 in PuTTY's VT100+ mode: ESC O T to ESC O [.
    {"\033OP", Ext(59)},   {"\033[11~", Ext(59)}, {"\033[[A", Ext(59)},                       // F1
    {"\033OQ", Ext(60)},   {"\033[12~", Ext(60)}, {"\033[[B", Ext(60)},                       // F2
    {"\033OR", Ext(61)},   {"\033[13~", Ext(61)}, {"\033[[C", Ext(61)},                       // F3
    {"\033OS", Ext(62)},   {"\033[14~", Ext(62)}, {"\033[[D", Ext(62)},                       // F4
    {"\033[15~", Ext(63)}, {"\033[[E", Ext(63)},  {"\033OT", Ext(63)},                       // F5
    {"\033[17~", Ext(64)}, {"\033OU", Ext(64)},                                               // F6
    {"\033[18~", Ext(65)}, {"\033OV", Ext(65)},                                               // F7
    {"\033[19~", Ext(66)}, {"\033OW", Ext(66)},                                               // F8
    {"\033[20~", Ext(67)}, {"\033OX", Ext(67)},                                               // F9
    {"\033[21~", Ext(68)}, {"\033OY", Ext(68)},                                               // F10
    {"\033[23~", Ext(133)}, {"\033OZ", Ext(133)},                                            // F11
    {"\033[24~", Ext(134)}, {"\033O[", Ext(134)},                                            // F12
    // Shift-F3 to Shift-F10 as rxvt, PuTTY and the Linux console send them.
    {"\033[25~", Ext(86)}, {"\033[26~", Ext(87)}, {"\033[28~", Ext(88)}, {"\033[29~", Ext(89)},
    {"\033[31~", Ext(90)}, {"\033[32~", Ext(91)}, {"\033[33~", Ext(92)}, {"\033[34~", Ext(93)},
    // PuTTY's SCO function-key mode: F1 to F12 are ESC [ M to X, with Shift ESC [ Y to j, with
    // Ctrl ESC [ k to v; those that other keys take are left out (see above).
    {"\033[N", Ext(60)},  {"\033[Q", Ext(63)},  {"\033[R", Ext(64)},                        // F2-F6
    {"\033[S", Ext(65)},  {"\033[T", Ext(66)},  {"\033[W", Ext(133)}, {"\033[X", Ext(134)},  // F7-F12
    {"\033[Y", Ext(84)},  {"\033[e", Ext(90)},  {"\033[f", Ext(91)},  {"\033[g", Ext(92)},   // Shift
    {"\033[h", Ext(93)},  {"\033[i", Ext(135)}, {"\033[j", Ext(136)},
    {"\033[k", Ext(94)},  {"\033[l", Ext(95)},  {"\033[m", Ext(96)},  {"\033[n", Ext(97)},   // Ctrl
    {"\033[o", Ext(98)},  {"\033[p", Ext(99)},  {"\033[q", Ext(100)}, {"\033[r", Ext(101)},
    {"\033[s", Ext(102)}, {"\033[t", Ext(103)}, {"\033[u", Ext(137)}, {"\033[v", Ext(138)},

    // Alt with a letter or digit: Esc, then the key. Capital letters are looked up in lower case.
    {"\033q", Ext(16)}, {"\033w", Ext(17)}, {"\033e", Ext(18)}, {"\033r", Ext(19)},
    {"\033t", Ext(20)}, {"\033y", Ext(21)}, {"\033u", Ext(22)}, {"\033i", Ext(23)},
    {"\033o", Ext(24)}, {"\033p", Ext(25)},
    {"\033a", Ext(30)}, {"\033s", Ext(31)}, {"\033d", Ext(32)}, {"\033f", Ext(33)},
    {"\033g", Ext(34)}, {"\033h", Ext(35)}, {"\033j", Ext(36)}, {"\033k", Ext(37)},
    {"\033l", Ext(38)},
    {"\033z", Ext(44)}, {"\033x", Ext(45)}, {"\033c", Ext(46)}, {"\033v", Ext(47)},
    {"\033b", Ext(48)}, {"\033n", Ext(49)}, {"\033m", Ext(50)},
    {"\0331", Ext(120)}, {"\0332", Ext(121)}, {"\0333", Ext(122)}, {"\0334", Ext(123)},
    {"\0335", Ext(124)}, {"\0336", Ext(125)}, {"\0337", Ext(126)}, {"\0338", Ext(127)},
    {"\0339", Ext(128)}, {"\0330", Ext(129)}, {"\033-", Ext(130)}, {"\033=", Ext(131)},

    // Reports and markers the terminal may send on its own: focus in and out, the brackets
    // around pasted text (the text itself is typed).
    {"\033[I", kIgnored}, {"\033[O", kIgnored}, {"\033[200~", kIgnored}, {"\033[201~", kIgnored},
};
// clang-format on

constexpr auto kSortedSequences = [] {
  std::array<Sequence, std::size(kSequences)> sorted{};
  std::copy(std::begin(kSequences), std::end(kSequences), sorted.begin());
  std::sort(sorted.begin(), sorted.end(),
            [](const Sequence& a, const Sequence& b) { return a.bytes < b.bytes; });
  return sorted;
}();

constexpr bool SequencesAreUnique() {
  for (std::size_t i = 0; i + 1 < kSortedSequences.size(); ++i) {
    if (kSortedSequences[i].bytes == kSortedSequences[i + 1].bytes) return false;
  }
  return true;
}
static_assert(SequencesAreUnique(), "a sequence is listed twice");

// The scan codes of a key alone and with Shift, Ctrl and Alt (Alt wins over Ctrl, Ctrl over
// Shift, as on the PC).
struct Variants {
  std::uint8_t plain, shift, ctrl, alt;
};
// clang-format off
constexpr Variants kVariants[] = {
    {59, 84, 94, 104},  {60, 85, 95, 105},  {61, 86, 96, 106},  {62, 87, 97, 107},   // F1-F4
    {63, 88, 98, 108},  {64, 89, 99, 109},  {65, 90, 100, 110}, {66, 91, 101, 111},  // F5-F8
    {67, 92, 102, 112}, {68, 93, 103, 113},                                          // F9-F10
    {133, 135, 137, 139}, {134, 136, 138, 140},                                      // F11-F12
    {71, 71, 119, 151},  // Home
    {72, 72, 141, 152},  // Up
    {73, 73, 132, 153},  // PgUp
    {75, 75, 115, 155},  // Left
    {77, 77, 116, 157},  // Right
    {79, 79, 117, 159},  // End
    {80, 80, 145, 160},  // Down
    {81, 81, 118, 161},  // PgDn
    {82, 82, 146, 162},  // Insert
    {83, 83, 147, 163},  // Delete
};
// clang-format on

// Modifier bits as xterm encodes them: the parameter m is 1 plus these.
enum Modifier : unsigned {
  kShift = 1,
  kAlt = 2,
  kCtrl = 4,
  kMeta = 8,  // taken as Alt
};

constexpr std::size_t kMaxSequence = 32;       // longer input after Esc is no key
constexpr std::int64_t kSerialCharacters = 5;  // character times added to the Esc time-out

bool IsParameter(char c) {
  return c >= 0x30 && c <= 0x3F;
}
bool IsIntermediate(char c) {
  return c >= 0x20 && c <= 0x2F;
}
bool IsFinal(char c) {
  return c >= 0x40 && c <= 0x7E;
}
bool IsDigits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<PcKey> Lookup(std::string_view bytes) {
  const auto* found = std::lower_bound(
      kSortedSequences.begin(), kSortedSequences.end(), bytes,
      [](const Sequence& entry, std::string_view wanted) { return entry.bytes < wanted; });
  if (found == kSortedSequences.end() || found->bytes != bytes) return std::nullopt;
  return found->key;
}

// Looks up introducer, number and final byte joined, such as ESC [ 15 ~.
std::optional<PcKey> LookupJoined(std::string_view introducer, std::string_view number,
                                  char final) {
  std::array<char, 16> text{};
  if (introducer.size() + number.size() + 1 > text.size()) return std::nullopt;
  auto* end = std::copy(introducer.begin(), introducer.end(), text.begin());
  end = std::copy(number.begin(), number.end(), end);
  *end++ = final;
  return Lookup(std::string_view(text.data(), static_cast<std::size_t>(end - text.begin())));
}

// The keys that take modifiers as ESC [ 1 ; m X, ESC O m X or ESC O 1 ; m X: xterm's cursor keys,
// Home, End and F1 to F4, named by the final byte of their SS3 form. Other final bytes (the SCO
// and ANSI-BBS keys) come without modifiers; ESC [ 1 ; 5 P is Ctrl-F1, not Ctrl with SCO F4.
std::optional<PcKey> ModifiableKey(char final) {
  constexpr std::string_view kFinals = "ABCDFHPQRS";
  if (kFinals.find(final) == std::string_view::npos) return std::nullopt;
  return LookupJoined("\033O", "", final);
}

// A found entry as a key to deliver: reports are dropped.
std::optional<PcKey> Deliverable(std::optional<PcKey> key) {
  if (!key || *key == kIgnored) return std::nullopt;
  return key;
}

// The extended key with the modifiers applied; keys without variants stay as they are.
std::optional<PcKey> WithModifiers(std::optional<PcKey> key, unsigned modifiers) {
  key = Deliverable(key);
  if (!key || key->code != 0) return std::nullopt;
  for (const Variants& row : kVariants) {
    const std::uint8_t scan = key->scan;
    if (scan != row.plain && scan != row.shift && scan != row.ctrl && scan != row.alt) continue;
    if ((modifiers & (kAlt | kMeta)) != 0) return Ext(row.alt);
    if ((modifiers & kCtrl) != 0) return Ext(row.ctrl);
    if ((modifiers & kShift) != 0) return Ext(row.shift);
    return key;
  }
  return key;
}

// The modifier parameter m (2 to 16) as modifier bits. Other values are no modifier: a cursor
// position report such as ESC [ 1 ; 40 R is thus no key.
std::optional<unsigned> ModifierBits(std::string_view parameter) {
  if (!IsDigits(parameter) || parameter.size() > 2) return std::nullopt;
  unsigned value = 0;
  for (char c : parameter) value = value * 10 + static_cast<unsigned>(c - '0');
  if (value < 2 || value > 16) return std::nullopt;
  return value - 1;
}

struct NumberAndModifiers {
  std::string_view number;
  unsigned modifiers;
};

// Parameters of the form n ; m.
std::optional<NumberAndModifiers> SplitModifiers(std::string_view parameters) {
  const std::size_t semicolon = parameters.find(';');
  if (semicolon == std::string_view::npos) return std::nullopt;
  const std::string_view number = parameters.substr(0, semicolon);
  if (!number.empty() && !IsDigits(number)) return std::nullopt;
  const std::optional<unsigned> modifiers = ModifierBits(parameters.substr(semicolon + 1));
  if (!modifiers) return std::nullopt;
  return NumberAndModifiers{number, *modifiers};
}

// What the bytes at the front of the input make: their length and the key, if any (none: they
// are dropped whole). No match at all means the bytes so far begin something longer.
struct Match {
  std::size_t length;
  std::optional<PcKey> key;
};

// The key of a whole CSI sequence: ESC [, parameters, intermediates, final byte.
std::optional<PcKey> CsiKey(std::string_view sequence, std::string_view parameters,
                            bool hasIntermediates, char final) {
  if (const std::optional<PcKey> key = Lookup(sequence)) return Deliverable(key);
  if (hasIntermediates) return std::nullopt;
  // xterm, VTE, tmux: ESC [ n ; m ~ and ESC [ 1 ; m X.
  if (const std::optional<NumberAndModifiers> split = SplitModifiers(parameters)) {
    if (final == '~')
      return WithModifiers(LookupJoined("\033[", split->number, '~'), split->modifiers);
    if (!split->number.empty() && split->number != "1") return std::nullopt;
    return WithModifiers(ModifiableKey(final), split->modifiers);
  }
  // rxvt: ESC [ n ^ with Ctrl, ESC [ n $ with Shift, ESC [ n @ with both.
  if (!IsDigits(parameters)) return std::nullopt;
  const std::optional<PcKey> base = LookupJoined("\033[", parameters, '~');
  if (final == '^') return WithModifiers(base, kCtrl);
  if (final == '$') return WithModifiers(base, kShift);
  if (final == '@') return WithModifiers(base, kCtrl | kShift);
  return std::nullopt;
}

std::optional<Match> MatchCsi(std::string_view in) {
  if (in.size() < 3) return std::nullopt;
  if (in[2] == '[') {  // the Linux console's F1 to F5: ESC [ [ A to E
    if (in.size() < 4) return std::nullopt;
    if (!IsFinal(in[3])) return Match{3, std::nullopt};
    return Match{4, Deliverable(Lookup(in.substr(0, 4)))};
  }
  std::size_t end = 2;
  while (end < in.size() && IsParameter(in[end])) ++end;
  const std::string_view parameters = in.substr(2, end - 2);
  // rxvt ends Shift with an editing or function key with $ where the final byte stands.
  if (end < in.size() && in[end] == '$' && IsDigits(parameters))
    return Match{end + 1, CsiKey(in.substr(0, end + 1), parameters, false, '$')};
  const std::size_t intermediates = end;
  while (end < in.size() && IsIntermediate(in[end])) ++end;
  if (end == in.size()) return std::nullopt;
  // A byte that cannot be part of the sequence ends it unfinished; it is decoded on its own.
  if (!IsFinal(in[end])) return Match{end, std::nullopt};
  return Match{end + 1, CsiKey(in.substr(0, end + 1), parameters, end > intermediates, in[end])};
}

std::optional<Match> MatchSs3(std::string_view in) {
  std::size_t end = 2;
  while (end < in.size() && IsParameter(in[end])) ++end;
  if (end == in.size()) return std::nullopt;
  if (!IsFinal(in[end])) {
    // ESC O and no sequence: Alt-O (capital O), then the byte on its own.
    return Match{end, end == 2 ? Lookup("\033o") : std::nullopt};
  }
  const std::string_view parameters = in.substr(2, end - 2);
  const char final = in[end];
  if (const std::optional<PcKey> key = Lookup(in.substr(0, end + 1)))
    return Match{end + 1, Deliverable(key)};
  // Modifiers in the SS3 form some terminals send: ESC O m X, ESC O 1 ; m X.
  std::optional<unsigned> modifiers = ModifierBits(parameters);
  if (!modifiers) {
    const std::optional<NumberAndModifiers> split = SplitModifiers(parameters);
    if (split && (split->number.empty() || split->number == "1")) modifiers = split->modifiers;
  }
  if (!modifiers) return Match{end + 1, std::nullopt};
  return Match{end + 1, WithModifiers(ModifiableKey(final), *modifiers)};
}

struct Utf8Char {
  std::size_t length;
  std::optional<char32_t> codePoint;  // none: malformed, dropped
};

// One UTF-8 character at the front of the input; nothing while its rest is still to come.
// Overlong forms, surrogates and values beyond U+10FFFF are malformed; a malformed character
// ends before the first byte that does not fit, so that byte is decoded afresh.
std::optional<Utf8Char> DecodeUtf8(std::string_view in) {
  const auto lead = static_cast<unsigned char>(in[0]);
  std::size_t more = 0;
  char32_t value = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead < 0x80) return Utf8Char{1, lead};
  if (lead >= 0xC2 && lead <= 0xDF) {
    more = 1;
    value = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    more = 2;
    value = lead & 0x0Fu;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    more = 3;
    value = lead & 0x07u;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return Utf8Char{1, std::nullopt};
  }
  for (std::size_t i = 1; i <= more; ++i) {
    if (i >= in.size()) return std::nullopt;
    const auto next = static_cast<unsigned char>(in[i]);
    if (next < low || next > high) return Utf8Char{i, std::nullopt};
    low = 0x80;
    high = 0xBF;
    value = (value << 6) | (next & 0x3Fu);
  }
  return Utf8Char{more + 1, value};
}

// Esc and what follows it.
std::optional<Match> MatchEscape(std::string_view in, InputEncoding encoding) {
  if (in.size() < 2) return std::nullopt;
  const char second = in[1];
  if (second == '[') return MatchCsi(in);
  if (second == 'O') return MatchSs3(in);
  if (second == kEsc) {
    // Esc before a whole sequence is Alt with its key (rxvt's Alt-Up is ESC ESC [ A); before
    // anything else the first Esc is the Esc key.
    if (in.size() < 3) return std::nullopt;
    if (in[2] != '[' && in[2] != 'O') return Match{1, kEscKey};
    const std::optional<Match> inner = MatchEscape(in.substr(1), encoding);
    if (!inner) return std::nullopt;
    return Match{inner->length + 1, WithModifiers(inner->key, kAlt)};
  }
  if (static_cast<unsigned char>(second) >= 0x80) {
    // Alt with a character beyond ASCII has no PC code: dropped with the whole character.
    if (encoding == InputEncoding::kCp437) return Match{2, std::nullopt};
    const std::optional<Utf8Char> character = DecodeUtf8(in.substr(1));
    if (!character) return std::nullopt;
    return Match{character->length + 1, std::nullopt};
  }
  // Alt with a letter or digit; after Esc any other byte has no Alt code and goes with it.
  const char lower =
      second >= 'A' && second <= 'Z' ? static_cast<char>(second - 'A' + 'a') : second;
  const std::array<char, 2> alt{kEsc, lower};
  return Match{2, Deliverable(Lookup(std::string_view(alt.data(), alt.size())))};
}

// An escape sequence whose rest did not come in time.
Match DecideIncomplete(std::string_view in) {
  if (in.size() == 1 || in[1] == kEsc) return Match{1, kEscKey};
  if (in.size() == 2 && in[1] == 'O') return Match{2, Lookup("\033o")};  // Alt-O
  return Match{in.size(), std::nullopt};
}

std::optional<Match> MatchInput(std::string_view in, InputEncoding encoding) {
  const auto byte = static_cast<unsigned char>(in[0]);
  if (byte == kEsc) return MatchEscape(in, encoding);
  if (byte == '\r' || byte == '\n') return Match{1, kEnter};
  if (byte == 0x7F || byte == 0x08) return Match{1, kBackspace};
  // Code 0 would read as the start of an extended key.
  if (byte == 0) return Match{1, std::nullopt};
  if (byte < 0x80 || encoding == InputEncoding::kCp437) return Match{1, PcKey{byte, 0}};
  const std::optional<Utf8Char> character = DecodeUtf8(in);
  if (!character) return std::nullopt;
  if (!character->codePoint) return Match{character->length, std::nullopt};
  const std::optional<std::uint8_t> code = UnicodeToCp437(*character->codePoint);
  // The pictures of codes 1 to 31 would arrive as control keys (a typed or
  // pasted note would be Enter): no field takes them, so they are dropped.
  if (!code || *code < 32) return Match{character->length, std::nullopt};
  return Match{character->length, PcKey{*code, 0}};
}

}  // namespace

KeyDecoder::KeyDecoder(InputEncoding encoding) : encoding_(encoding) {}

void KeyDecoder::SetEncoding(InputEncoding encoding) {
  encoding_ = encoding;
  Decode(false);
}

void KeyDecoder::Add(std::string_view bytes, std::int64_t nowMs) {
  if (bytes.empty()) return;
  pending_.append(bytes);
  lastInputMs_ = nowMs;
  Decode(false);
}

std::optional<PcKey> KeyDecoder::Next() {
  if (keys_.empty()) return std::nullopt;
  const PcKey key = keys_.front();
  keys_.pop_front();
  return key;
}

void KeyDecoder::SetCharacterTime(std::int64_t microseconds) {
  characterTimeUs_ = std::max<std::int64_t>(0, microseconds);
}

std::int64_t KeyDecoder::EscTimeoutMs() const {
  // A serial port reports received bytes only after up to four character times of quiet, and
  // the next byte itself takes one more: on a slow line the wait grows by five characters.
  return kEscTimeoutMs + (kSerialCharacters * characterTimeUs_ + 999) / 1000;
}

std::optional<std::int64_t> KeyDecoder::Deadline() const {
  const bool waiting = discarding_ || (!pending_.empty() && pending_.front() == kEsc);
  if (!waiting) return std::nullopt;
  return lastInputMs_ + EscTimeoutMs();
}

void KeyDecoder::Timeout(std::int64_t nowMs) {
  const std::optional<std::int64_t> deadline = Deadline();
  if (!deadline || nowMs < *deadline) return;
  discarding_ = false;
  Decode(true);
}

void KeyDecoder::Clear() {
  pending_.clear();
  keys_.clear();
  discarding_ = false;
}

void KeyDecoder::Decode(bool timedOut) {
  std::size_t done = 0;
  while (done < pending_.size()) {
    const std::string_view rest = std::string_view(pending_).substr(done);
    const char byte = rest.front();
    if (discarding_) {
      if (IsParameter(byte) || IsIntermediate(byte)) {
        ++done;
        continue;
      }
      discarding_ = false;
      if (IsFinal(byte)) {
        ++done;
        continue;
      }
    }
    if (byte == '\n' && afterCr_) {  // CR LF is one Enter
      afterCr_ = false;
      ++done;
      continue;
    }
    afterCr_ = byte == '\r';
    std::optional<Match> match = MatchInput(rest, encoding_);
    if (!match) {
      if (byte != kEsc) break;  // a character whose rest is still to come: no time-out
      if (timedOut) {
        match = DecideIncomplete(rest);
      } else if (rest.size() >= kMaxSequence) {
        discarding_ = true;  // no key is this long; drop it up to its final byte
        match = Match{rest.size(), std::nullopt};
      } else {
        break;
      }
    }
    if (match->key) keys_.push_back(*match->key);
    done += match->length;
  }
  pending_.erase(0, done);
}

}  // namespace brind
