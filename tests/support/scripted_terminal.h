#pragma once

#include <string>
#include <string_view>

#include "console/key_decoder.h"
#include "console/terminal.h"

namespace oxby::testing {

// A terminal for tests: the keys come from a byte string (escape sequences and CR LF
// decoded as on the host), and every byte written is recorded. Screen clears are
// recorded as form feeds and line ends as LF, as in a transcript through a pipe.
class ScriptedTerminal final : public Terminal {
 public:
  explicit ScriptedTerminal(std::string keys = {})
      : keys_(std::move(keys)), decoder_([this](bool) { return nextByte(); }) {}

  void type(std::string_view more) { keys_ += more; }
  int readKey() override { return decoder_.readKey(); }
  void write(std::string_view bytes) override { screen_ += bytes; }
  void clearScreen() override { screen_ += '\f'; }
  std::string_view lineEnd() const override { return "\n"; }
  bool isInteractive() const override { return false; }

  const std::string& screen() const { return screen_; }
  void clearRecord() { screen_.clear(); }
  bool allKeysUsed() const { return next_ >= keys_.size(); }

 private:
  int nextByte() {
    if (next_ >= keys_.size()) return KeyDecoder::kEnd;
    return static_cast<unsigned char>(keys_[next_++]);
  }

  std::string keys_;
  std::size_t next_ = 0;
  std::string screen_;
  KeyDecoder decoder_;
};

}  // namespace oxby::testing
