// A console backend in memory for tests: scripted keys in, presented screens recorded.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "console/backend.h"

namespace brind {

class MemoryBackend final : public ConsoleBackend {
 public:
  explicit MemoryBackend(std::uint8_t startAttribute = 0x07) : startAttribute_(startAttribute) {}

  // Keys as GetKey returns them: a 0 byte is followed by the scan code. Each arrives while
  // the program waits for it.
  void AddKeys(std::string_view codes);
  void AddKey(PcKey key) { keys_.push_back({key, false}); }
  // Keys that arrive together (a paste): the first while the program waits for it, the
  // others already there behind it (KeyReady).
  void AddBurst(std::string_view codes);
  std::size_t KeysLeft() const { return keys_.size(); }

  std::uint8_t StartAttribute() override { return startAttribute_; }
  void Present(const ScreenState& screen) override;
  // The next scripted key; with none left the input has ended, which is Ctrl-Break.
  std::optional<PcKey> WaitKey(int timeoutMs) override;
  bool KeyReady() override { return !keys_.empty() && keys_.front().arrived; }
  void DropTypeAhead() override { keys_.clear(); }
  void WriteLine(std::string_view text) override { lines_.emplace_back(text); }
  void Beep() override { ++beeps_; }
  void Shutdown() override { ++shutdowns_; }

  int presents() const { return static_cast<int>(history_.size()); }
  // The time-out of every wait for a key, in order (-1: without limit).
  const std::vector<int>& waits() const { return waits_; }
  int beeps() const { return beeps_; }
  int shutdowns() const { return shutdowns_; }
  const ScreenState& lastPresented() const { return history_.empty() ? empty_ : history_.back(); }
  // Every screen presented, in order: what the user saw at each wait.
  const std::vector<ScreenState>& presented() const { return history_; }
  // The lines written before anything was drawn.
  const std::vector<std::string>& lines() const { return lines_; }

 private:
  struct ScriptedKey {
    PcKey key;
    bool arrived;  // already there when the key before it was taken
  };
  void Script(std::string_view codes, bool burst);

  std::uint8_t startAttribute_;
  std::deque<ScriptedKey> keys_;
  std::vector<ScreenState> history_;
  std::vector<std::string> lines_;
  std::vector<int> waits_;
  ScreenState empty_;
  int beeps_ = 0;
  int shutdowns_ = 0;
};

}  // namespace brind
