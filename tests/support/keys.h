// Keys as the tests type them: PC keys for the memory console, and the bytes an xterm sends
// for them, for the programs in a pseudo-terminal.
#pragma once

#include <string>

namespace brind::test {

// PC keys as MemoryBackend::AddKeys takes them: a character code, or a 0 and the scan code
// of an extended key. Written out here, not taken from console/keys.h, so that a wrong code
// in the programs cannot agree with itself in the tests.
namespace pc {

inline std::string Ext(char scan) {
  return std::string{'\0', scan};
}

inline const std::string kBackspace = "\b";
inline const std::string kEnter = "\r";
inline const std::string kCtrlY = "\x19";
inline const std::string kEsc = "\x1b";
inline const std::string kAltD = Ext(32);  // its scan code is the code of Space
inline const std::string kF1 = Ext(59);
inline const std::string kF7 = Ext(65);
inline const std::string kHome = Ext(71);
inline const std::string kUp = Ext(72);
inline const std::string kLeft = Ext(75);
inline const std::string kRight = Ext(77);
inline const std::string kEnd = Ext(79);
inline const std::string kInsert = Ext(82);
inline const std::string kDelete = Ext(83);
inline const std::string kCtrlF8 = Ext(101);

}  // namespace pc

// The bytes an xterm sends for some of those keys.
namespace xterm {

inline const std::string kBackspace = "\x7f";
inline const std::string kEnter = "\r";
inline const std::string kCtrlY = "\x19";
inline const std::string kEsc = "\x1b";
inline const std::string kHome = "\x1b[H";
inline const std::string kEnd = "\x1b[F";
inline const std::string kInsert = "\x1b[2~";

}  // namespace xterm

}  // namespace brind::test
