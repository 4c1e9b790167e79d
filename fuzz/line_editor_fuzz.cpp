// The line editor under any keystrokes. Each line it returns is what the editing keys
// leave (at most 255 characters, no control character), the cursor stays on the
// 80-column screen, and the end of the input ends the program as the exit choice does.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/key_decoder.h"
#include "console/run_time_error.h"
#include "console/terminal.h"
#include "support/scripted_terminal.h"

using namespace oxby;

namespace {

// What the lines should be: the keys decoded the same way, then the editing table.
struct ExpectedLines {
  explicit ExpectedLines(std::string_view bytes)
      : bytes_(bytes), decoder_([this](bool) {
          return next_ < bytes_.size() ? static_cast<unsigned char>(bytes_[next_++]) : KeyDecoder::kEnd;
        }) {}

  // The next line, or false when the input ends first on an empty line.
  bool next(std::string& line) {
    line.clear();
    for (;;) {
      const int key = decoder_.readKey();
      if (key == kKeyEndOfInput) return !line.empty();
      if (key == kKeyCtrlD && line.empty()) return false;
      if (key == kKeyEnter || key == kKeyLineFeed) return true;
      if (key == kKeyBackspace || key == kKeyDelete || key == kKeyLeft) {
        if (!line.empty()) line.pop_back();
      } else if (key == kKeyEsc) {
        line.clear();
      } else if (key >= 32 && key <= 255 && line.size() < Console::kMaxInputLine) {
        line.push_back(static_cast<char>(key));
      }
    }
  }

  std::string_view bytes_;
  std::size_t next_ = 0;
  KeyDecoder decoder_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view all(reinterpret_cast<const char*>(data), size);
  // The first byte places the cursor before the first prompt, so lines start at any column.
  const std::string_view keys = all.substr(1);
  testing::ScriptedTerminal terminal{std::string(keys)};
  Console console(terminal);
  console.printText(std::string(data[0] % 80, 'x'));

  ExpectedLines expected(keys);
  std::string want;
  // Every key is read once, so there can be no more lines than keys.
  for (std::size_t lines = 0; lines <= keys.size() + 1; ++lines) {
    bool ended = false;
    std::string got;
    try {
      switch (lines % 3) {
        case 0: got = console.readInputLine(); break;
        case 1:
          if (!std::isfinite(console.inputNumber("1 TO 10? "))) std::abort();
          got = "?";
          break;
        default: console.inputText("", true); got = "?"; break;
      }
    } catch (const ProgramExit& exit) {
      if (exit.status != 0) std::abort();
      ended = true;
    }
    const bool more = expected.next(want);
    if (ended == more) std::abort();
    if (ended) return 0;
    if (got != "?" && got != want) std::abort();
    if (console.column() != 1) std::abort();  // Enter ends the screen line
  }
  std::abort();  // the input never ended
}
