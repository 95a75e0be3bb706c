// What a terminal's name (TERM) says of its family, and how a value from the environment is
// compared with a known one.
#pragma once

#include <initializer_list>
#include <string_view>

namespace brind {

// Whether the terminal's name begins with one of the families' names ("xterm" for
// "xterm-256color").
bool StartsWithAny(std::string_view term, std::initializer_list<std::string_view> families);

// SyncTERM and the BBS clients that announce the DOS ANSI family (ansi, ansi-bbs, pcansi, ...):
// code page 437 whatever the locale says, eight colours and an ANSI-BBS emulation.
bool IsBbsClient(std::string_view term);

// Whether `text`, with its capital ASCII letters made small, is `lowercase`: "UTF8" and
// "utf8" equal "utf8". Only `text` is changed, so `lowercase` must hold no capitals.
bool EqualsLowercase(std::string_view text, std::string_view lowercase);

}  // namespace brind
