// The locale's characters through the C library's multibyte conversions; code page 437
// through the record's glyph table.
#include "brindcfg/locale_text.h"

#include <climits>
#include <cstdio>
#include <cwchar>
#include <cwctype>

#include "config/cp437.h"
#include "termrules/locale_charset.h"
#include "termrules/shown_text.h"

// wchar_t holds Unicode code points (glibc): the conversions below rely on it.
static_assert(sizeof(wchar_t) == 4 && __STDC_ISO_10646__ > 0);

namespace brind {
namespace {

// The kind of the locale's character set, worked out once for each text written.
CharsetKind CurrentCharset() {
  return CharsetIsUtf8() ? CharsetKind::kUtf8 : CharsetKind::kEightBit;
}

// A code page 437 character in a JSON string. Every glyph of the table lies in
// the Basic Multilingual Plane, so one \uXXXX is always enough.
void AppendJsonChar(std::string& out, unsigned char byte, CharsetKind charset) {
  char hex[8];
  if (byte == '"' || byte == '\\') {
    out += '\\';
    out += static_cast<char>(byte);
  } else if (byte < 0x20) {
    std::snprintf(hex, sizeof hex, "\\u%04x", byte);
    out += hex;
  } else if (byte < 0x7F) {
    out += static_cast<char>(byte);
  } else if (const char32_t code = Cp437ToUnicode(byte); charset == CharsetKind::kUtf8) {
    out += EncodeLocale(code).value_or("?");  // every glyph has its UTF-8
  } else {
    std::snprintf(hex, sizeof hex, "\\u%04x", static_cast<unsigned>(code));
    out += hex;
  }
}

}  // namespace

std::vector<LocaleChar> DecodeLocale(std::string_view text) {
  std::vector<LocaleChar> chars;
  std::mbstate_t state{};
  std::size_t at = 0;
  while (at < text.size()) {
    wchar_t wide = 0;
    const std::size_t n = std::mbrtowc(&wide, text.data() + at, text.size() - at, &state);
    if (n == static_cast<std::size_t>(-1) || n == static_cast<std::size_t>(-2)) {
      // No character starts here (or the text ends inside one): one stray byte.
      chars.push_back({0, false, text.substr(at, 1)});
      state = std::mbstate_t{};
      ++at;
      continue;
    }
    const std::size_t length = n == 0 ? 1 : n;  // 0: the character NUL, one byte
    chars.push_back({static_cast<char32_t>(wide), true, text.substr(at, length)});
    at += length;
  }
  return chars;
}

std::optional<std::string> EncodeLocale(char32_t code) {
  char bytes[MB_LEN_MAX];
  std::mbstate_t state{};
  const std::size_t n = std::wcrtomb(bytes, static_cast<wchar_t>(code), &state);
  if (n == static_cast<std::size_t>(-1)) return std::nullopt;
  return std::string(bytes, n);
}

std::string HexEscape(unsigned char byte) {
  char text[8];
  std::snprintf(text, sizeof text, "\\x%02x", byte);
  return text;
}

std::string Printable(std::string_view raw) {
  std::string out;
  const CharsetKind charset = CurrentCharset();
  for (const LocaleChar& ch : DecodeLocale(raw)) {
    if (ch.valid && (ch.code == U' ' || std::iswprint(static_cast<wint_t>(ch.code))) &&
        MayReachTerminal(ch.code, ch.raw, charset)) {
      out += ch.raw;
      continue;
    }
    for (char c : ch.raw) out += HexEscape(static_cast<unsigned char>(c));
  }
  return out;
}

std::string Excerpt(std::string_view raw) {
  constexpr std::size_t kShownBytes = 40;
  if (raw.size() <= kShownBytes + 20) return Printable(raw);
  std::size_t cut = 0;
  for (const LocaleChar& ch : DecodeLocale(raw.substr(0, kShownBytes + MB_LEN_MAX))) {
    if (cut + ch.raw.size() > kShownBytes) break;
    cut += ch.raw.size();
  }
  return Printable(raw.substr(0, cut)) + "... (" + std::to_string(raw.size()) + " bytes)";
}

std::string FormatCp437(std::string_view cp437, TextForm form) {
  std::string out;
  const CharsetKind charset = CurrentCharset();
  if (form != TextForm::kShown) out += '"';
  for (char c : cp437) {
    const auto byte = static_cast<unsigned char>(c);
    if (form == TextForm::kJson) {
      AppendJsonChar(out, byte, charset);
      continue;
    }
    if (form == TextForm::kQuoted && (byte == '"' || byte == '\\')) {
      out += '\\';
      out += c;
      continue;
    }
    const char32_t code = Cp437ToUnicode(byte);
    const std::optional<std::string> encoded = byte < 0x20 ? std::nullopt : EncodeLocale(code);
    if (encoded && MayReachTerminal(code, *encoded, charset)) {
      out += *encoded;
    } else {
      out += HexEscape(byte);
    }
  }
  if (form != TextForm::kShown) out += '"';
  return out;
}

}  // namespace brind
