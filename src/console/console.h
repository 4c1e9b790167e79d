#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "console/terminal.h"

namespace oxby {

// The 80-column screen and the keyboard line editor. The console keeps its own
// cursor column and applies the screen rules itself; the terminal only carries bytes.
class Console {
 public:
  static constexpr int kScreenWidth = 80;
  static constexpr std::size_t kMaxInputLine = 255;

  explicit Console(Terminal& terminal) : terminal_(terminal) {}

  // Output side.
  void printText(std::string_view item);
  void printNumber(double v);
  void endLine();
  void nextZone();
  void clearScreen();
  // A whole line: the text, then a line end. A blank line is printLine(" ").
  void printLine(std::string_view text);
  int column() const { return column_; }

  // Input side. Each shows the prompt (plus "? " with the question mark option),
  // reads one line with the line editor, ends the line and takes the first item.
  double inputNumber(std::string_view prompt, bool questionMark = false);
  std::string inputText(std::string_view prompt, bool questionMark = false);
  // The line editor alone. Throws ProgramExit when the keyboard input has ended
  // before anything was typed on the line.
  std::string readInputLine();

  Terminal& terminal() { return terminal_; }

  // Called before the program waits for a key, so that output held back elsewhere
  // (the report copy) is complete while the user reads the screen. Empty: nothing.
  void setBeforeKeyboardWait(std::function<void()> hook) { beforeKeyboardWait_ = std::move(hook); }

 private:
  void printPrompt(std::string_view prompt, bool questionMark);
  void putChar(char c);
  void putText(std::string_view text);
  void eraseLastChar();

  Terminal& terminal_;
  int column_ = 1;  // the column where the next character goes, 1 to 80
  std::function<void()> beforeKeyboardWait_;
};

// The first numeric field of an input line (blanks, tabs and line feeds skipped).
double numberFieldOf(std::string_view line);
// The first text field of an input line: quoted, or up to the first comma.
std::string textFieldOf(std::string_view line);

}  // namespace oxby
