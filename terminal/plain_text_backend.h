// A console backend for a program without a terminal: its lines as plain text.
#pragma once

#include "console/backend.h"

namespace brind {

// Writes each finished row of the screen once, as a line of plain text on a file
// descriptor (standard output): trailing blanks dropped, no colours, the glyphs in
// the locale's character set (UTF-8, else ASCII pictures). Has no keys.
class PlainTextBackend final : public ConsoleBackend {
 public:
  explicit PlainTextBackend(int fd);
  void Present(const ScreenState& screen) override;
  std::optional<PcKey> WaitKey(int timeoutMs) override;
  void Shutdown() override;

 private:
  void WriteRows(const ScreenState& screen, int lastRow);

  int fd_;
  bool utf8_;
  int written_ = 0;  // rows already written, from the top
  ScreenState last_;
  bool presented_ = false;
};

}  // namespace brind
