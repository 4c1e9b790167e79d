/*
 * Turns program output into terminal bytes while tracking the cursor column, and edits keyboard
 * lines on the same screen. Text passes through printText, which may start a new line first, then
 * putText, which sends plain runs whole and leaves control characters to putChar. Input shows a
 * prompt, collects a line in readInputLine and picks out its first field. Echo and erasing share
 * column_ with the output, so bytes written to the terminal directly would upset both wrapping and
 * erasing.
 */
#include "console/console.h"

#include "console/number_text.h"
#include "console/run_time_error.h"

namespace oxby {

void Console::putChar(char c) {
  if (c == '\f') {
    terminal_.clearScreen();
    column_ = 1;
    return;
  }
  if (c == '\r' || c == '\n') {
    endLine();
    return;
  }
  terminal_.write(std::string_view(&c, 1));
  // The console, not the terminal, decides the wrap: after column 80 the line ends at once.
  if (++column_ > kScreenWidth) {
    terminal_.write(terminal_.lineEnd());
    column_ = 1;
  }
}

// The same bytes as putChar for each character, with each run of plain characters
// on one line handed to the terminal at once.
void Console::putText(std::string_view text) {
  while (!text.empty()) {
    // column_ is 1 to 80 here, so room is at least 1 and a run of 0 can only mean a control
    // character at the front.
    const std::size_t room = static_cast<std::size_t>(kScreenWidth - column_ + 1);
    std::size_t run = 0;
    while (run < text.size() && run < room && text[run] != '\f' && text[run] != '\r' && text[run] != '\n') ++run;
    if (run == 0) {
      putChar(text.front());
      text.remove_prefix(1);
      continue;
    }
    terminal_.write(text.substr(0, run));
    column_ += static_cast<int>(run);
    if (column_ > kScreenWidth) {
      terminal_.write(terminal_.lineEnd());
      column_ = 1;
    }
    text.remove_prefix(run);
  }
}

void Console::printText(std::string_view item) {
  const int n = static_cast<int>(item.size());
  // An item that would cross the right edge moves whole to the next line: at column 75, 6
  // characters fit (75 + 6 - 1 = 80) and 7 do not. One longer than 80 starts at the cursor and
  // wraps.
  if (n <= kScreenWidth && column_ + n - 1 > kScreenWidth) endLine();
  putText(item);
}

void Console::printNumber(double v) { printText(plainNumberText(v)); }

void Console::endLine() {
  terminal_.write(terminal_.lineEnd());
  column_ = 1;
}

void Console::nextZone() {
  const int c = column_ - 1;
  const int b = 14 - (c % 14);
  // The last zone starts at column 57: from column 43 the sum is 42 + 14 + 14 = 70 and blanks
  // follow, from column 57 it is 84 and the line ends.
  if (c + b + 14 >= kScreenWidth) {
    endLine();
    return;
  }
  for (int i = 0; i < b; ++i) putChar(' ');
}

void Console::clearScreen() {
  putChar('\f');
  endLine();
}

void Console::printLine(std::string_view text) {
  printText(text);
  endLine();
}

void Console::printPrompt(std::string_view prompt, bool questionMark) {
  putText(prompt);
  if (questionMark) putText("? ");
}

void Console::eraseLastChar() {
  if (column_ > 1) {
    terminal_.write("\b \b");
    --column_;
    return;
  }
  // The character stood in column 80 of the row above, where the echo wrapped.
  if (terminal_.isInteractive()) {
    terminal_.write("\x1b[A\x1b[80G \x1b[80G");
  } else {
    terminal_.write("\b \b");
  }
  column_ = kScreenWidth;
}

std::string Console::readInputLine() {
  std::string line;
  for (;;) {
    if (!terminal_.hasKeyReady()) {
      // The hook runs before the flush, so anything it sends to the terminal goes out as well.
      // Both are skipped while keys are already waiting.
      if (beforeKeyboardWait_) beforeKeyboardWait_();
      terminal_.flush();
    }
    const int key = terminal_.readKey();
    switch (key) {
      case kKeyEndOfInput:
        if (line.empty()) throw ProgramExit{};
        endLine();  // a last line without its Enter still counts
        return line;
      case kKeyCtrlD:
        if (line.empty()) throw ProgramExit{};
        break;
      case kKeyEnter:
      case kKeyLineFeed:
        endLine();
        return line;
      case kKeyBackspace:
      case kKeyDelete:
      case kKeyLeft:
        if (!line.empty()) {
          line.pop_back();
          eraseLastChar();
        }
        break;
      case kKeyEsc:
        while (!line.empty()) {
          line.pop_back();
          eraseLastChar();
        }
        break;
      default:
        // Control characters and unknown keys have no meaning of their own.
        if (key >= 32 && key <= 255 && line.size() < kMaxInputLine) {
          // Only codes from 32 up get in, each echoed in one column, so one eraseLastChar for each
          // pop_back keeps line and screen in step.
          line.push_back(static_cast<char>(key));
          putChar(static_cast<char>(key));
        }
        break;
    }
  }
}

namespace {

std::size_t skipFieldBlanks(std::string_view line) {
  std::size_t pos = 0;
  while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t' || line[pos] == '\n')) ++pos;
  return pos;
}

}  // namespace

double numberFieldOf(std::string_view line) { return parseNumberPrefix(line, skipFieldBlanks(line)).value; }

std::string textFieldOf(std::string_view line) {
  std::string_view rest = line.substr(skipFieldBlanks(line));
  if (!rest.empty() && rest.front() == '"') {
    rest.remove_prefix(1);
    // Commas inside the quotes are kept. Without a closing quote, find gives npos and substr takes
    // the whole rest.
    return std::string(rest.substr(0, rest.find('"')));
  }
  return std::string(rest.substr(0, rest.find(',')));
}

double Console::inputNumber(std::string_view prompt, bool questionMark) {
  printPrompt(prompt, questionMark);
  return numberFieldOf(readInputLine());
}

std::string Console::inputText(std::string_view prompt, bool questionMark) {
  printPrompt(prompt, questionMark);
  return textFieldOf(readInputLine());
}

}  // namespace oxby
