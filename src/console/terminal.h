#pragma once

#include <string_view>

namespace oxby {

// Keys as the line editor sees them: a byte 0 to 255, or one of these codes.
enum Key : int {
  kKeyEndOfInput = -1,  // the keyboard input has ended (a pipe closed)
  kKeyCtrlD = 4,
  kKeyBackspace = 8,
  kKeyLineFeed = 10,
  kKeyEnter = 13,
  kKeyEsc = 27,
  kKeyDelete = 127,
  kKeyLeft = 1000,   // ESC [ D or ESC O D
  kKeyIgnored = 1001,  // any other escape sequence, swallowed whole
};

// The size of the screen in characters; 0 where it is not known (not a terminal).
struct ScreenSize {
  int columns = 0;
  int rows = 0;
};

// The byte stream under the console: a real terminal, a pipe, or a test script.
class Terminal {
 public:
  virtual ~Terminal() = default;
  // The next key, waiting for it; kKeyEndOfInput when input has ended. A CR
  // directly followed by LF arrives as one Enter.
  virtual int readKey() = 0;
  // Bytes for the screen, written as they are.
  virtual void write(std::string_view bytes) = 0;
  // The screen clear: the ANSI clear-and-home sequence on a terminal, the
  // form-feed byte elsewhere, so transcripts stay exact.
  virtual void clearScreen() = 0;
  // What ends a screen line: CR LF on a raw terminal, LF elsewhere.
  virtual std::string_view lineEnd() const = 0;
  // True when the screen is a real terminal (cursor movement works).
  virtual bool isInteractive() const = 0;
  // Makes everything written so far visible.
  virtual void flush() {}
  // True when the next key has been read ahead already, so readKey will not wait.
  virtual bool hasKeyReady() const { return false; }
  virtual ScreenSize screenSize() const { return {}; }
};

}  // namespace oxby
