/*
 * Feeds a Console scripted keys and compares everything that reaches the terminal, so layout, line
 * editing and prompts are judged by what the user would see. Output and the echo of typed keys go
 * into one record that starts with each new Screen, so an expected text covers all that was shown
 * since then. A line has to be read before its echo can be compared. Columns count from 1 and a
 * row holds 80.
 */
#include "console/console.h"

#include <gtest/gtest.h>

#include "console/run_time_error.h"
#include "support/scripted_terminal.h"

namespace oxby {
namespace {

using testing::ScriptedTerminal;

// The terminal must stay declared before the console: members are built in declaration order, and
// the console's constructor is handed the terminal.
struct Screen {
  explicit Screen(std::string keys = {}) : terminal(std::move(keys)), console(terminal) {}
  ScriptedTerminal terminal;
  Console console;
};

TEST(ConsoleOutput, ItemsThatWouldPassColumn80StartANewLine) {
  Screen s;
  s.console.printText(std::string(19, 'a'));
  s.console.printText(std::string(70, 'b'));
  EXPECT_EQ(s.terminal.screen(), std::string(19, 'a') + "\n" + std::string(70, 'b'));
  EXPECT_EQ(s.console.column(), 71);
}

// An item of 81 characters fits on no row, so it is not moved: 61 of them fill columns 20 to 80
// and the other 20 go on the next row.
TEST(ConsoleOutput, LongItemRunsOnAfterColumn80) {
  Screen s;
  s.console.printText(std::string(19, 'a'));
  s.console.printText(std::string(81, 'b'));
  EXPECT_EQ(s.terminal.screen(), std::string(19, 'a') + std::string(61, 'b') + "\n" + std::string(20, 'b'));
}

// Filling column 80 already ends the row, and printLine then adds its own line end, hence two.
TEST(ConsoleOutput, ExactlyEightyCharactersThenEndLineLeavesAnEmptyLine) {
  Screen s;
  s.console.printLine(std::string(80, 'x'));
  EXPECT_EQ(s.terminal.screen(), std::string(80, 'x') + "\n\n");
}

TEST(ConsoleOutput, ClearScreenPutsTextOnRowTwo) {
  Screen s;
  s.console.clearScreen();
  s.console.printLine("hello");
  EXPECT_EQ(s.terminal.screen(), "\f\nhello\n");
}

TEST(ConsoleOutput, AFormFeedInsideALineStartsTheColumnsAgain) {
  Screen s;
  s.console.printText(std::string(40, 'a'));
  s.console.clearScreen();
  s.console.printText(std::string(70, 'b'));  // from column 1 of row 2: no move
  s.console.printText(std::string(10, 'c'));  // columns 71 to 80, then the line ends
  EXPECT_EQ(s.terminal.screen(), std::string(40, 'a') + "\f\n" + std::string(70, 'b') + std::string(10, 'c') + "\n");
}

// Zones start every 14 columns, at 1, 15, 29, 43 and 57. After " 1 " the column is 4, so 11 blanks
// lead to 15; at column 15 itself a whole zone of 14 blanks is passed.
TEST(ConsoleOutput, NextZoneMovesToTheNextFourteenColumnZone) {
  struct Case {
    std::string before;
    std::string expected;
  };
  const Case cases[] = {
      {" 1 ", " 1 " + std::string(11, ' ')},
      {" 10 ", " 10 " + std::string(10, ' ')},
      {std::string(14, 'a'), std::string(14, 'a') + std::string(14, ' ')},
      {std::string(49, 'a'), std::string(49, 'a') + std::string(7, ' ')},  // column 50 to 57
      {std::string(55, 'a'), std::string(55, 'a') + " "},                  // column 56 to 57
      {std::string(56, 'a'), std::string(56, 'a') + "\n"},  // from column 57 the line ends
      {std::string(60, 'a'), std::string(60, 'a') + "\n"},  // no full zone left
  };
  for (const Case& c : cases) {
    Screen s;
    s.console.printText(c.before);
    s.console.nextZone();
    EXPECT_EQ(s.terminal.screen(), c.expected) << c.before.size();
  }
}

TEST(LineEditor, EditingKeys) {
  struct Case {
    std::string keys;
    std::string line;
    std::string echo;
  };
  // Erasing one character echoes as back, blank, back. The literal after \x7f is split because c
  // is a hex digit and would otherwise be read as part of the escape.
  const Case cases[] = {
      {"abc\r", "abc", "abc\n"},
      {"abc\n", "abc", "abc\n"},
      {"ab\bc\r", "ac", "ab\b \bc\n"},
      {"ab\x7f" "c\r", "ac", "ab\b \bc\n"},
      {"ab\x1b[Dc\r", "ac", "ab\b \bc\n"},
      {"ab\x1bOD" "c\r", "ac", "ab\b \bc\n"},
      {"ab\x1b" "c\r", "c", "ab\b \b\b \bc\n"},    // lone Esc clears the line
      {"\b\x1b\r", "", "\n"},                       // nothing to erase: nothing on the screen
      {"a\x1b[A\x1b[15~b\r", "ab", "ab\n"},        // other sequences are swallowed whole
      {"a\tb\x01\r", "ab", "ab\n"},                 // control characters mean nothing
  };
  for (const Case& c : cases) {
    Screen s(c.keys);
    EXPECT_EQ(s.console.readInputLine(), c.line) << c.keys;
    EXPECT_EQ(s.terminal.screen(), c.echo) << c.keys;
  }
}

// If the line feed of the first Enter were left waiting, the second read would return an empty
// line.
TEST(LineEditor, CrLfIsOneEnter) {
  Screen s("1\r\n2\r\n");
  EXPECT_EQ(s.console.readInputLine(), "1");
  EXPECT_EQ(s.console.readInputLine(), "2");
}

TEST(LineEditor, KeepsAtMost255Characters) {
  Screen s(std::string(300, '7') + "\r");
  EXPECT_EQ(s.console.readInputLine(), std::string(255, '7'));
}

TEST(LineEditor, EndOfInputEndsTheProgram) {
  Screen s("12");
  EXPECT_EQ(s.console.readInputLine(), "12");  // a last line without Enter still counts
  EXPECT_THROW(s.console.readInputLine(), ProgramExit);
  Screen ctrlD("\x04");
  EXPECT_THROW(ctrlD.console.readInputLine(), ProgramExit);
}

TEST(LineInput, PromptsAndQuestionMark) {
  Screen s("5\r7\r");
  EXPECT_EQ(s.console.inputNumber("", true), 5);
  EXPECT_EQ(s.console.inputNumber("1 TO 10? "), 7);
  EXPECT_EQ(s.terminal.screen(), "? 5\n1 TO 10? 7\n");
}

// Prompts and the echo are never moved to a new line: they run on to the next row
// after column 80. Erasing across that break goes back up on a real terminal.
class CursorTerminal final : public Terminal {
 public:
  explicit CursorTerminal(std::string keys) : script(std::move(keys)) {}
  int readKey() override { return script.readKey(); }
  void write(std::string_view bytes) override { script.write(bytes); }
  void clearScreen() override { script.clearScreen(); }
  std::string_view lineEnd() const override { return "\r\n"; }
  bool isInteractive() const override { return true; }
  ScriptedTerminal script;
};

TEST(LineInput, PromptAndEchoRunOnPastColumn80) {
  Screen s("abcd\r");
  s.console.printText(std::string(70, 'x'));
  EXPECT_EQ(s.console.inputText("Which one? Y/N "), "abcd");  // columns 71 to 85
  EXPECT_EQ(s.terminal.screen(), std::string(70, 'x') + "Which one?\n Y/N abcd\n");

  // The prompt takes columns 71 to 76 and abcd 77 to 80, which ends the row. The first backspace
  // erases e in place; the second goes up a row to column 80, blanks the d and returns to column
  // 80. Z fills that column again, so one of the last two line ends comes from the full row and
  // the other from Enter.
  CursorTerminal t("abcde\b\bZ\r");
  Console c(t);
  c.printText(std::string(70, 'x'));
  EXPECT_EQ(c.inputText("123456"), "abcZ");  // "d" stands in column 80, "e" on the next row
  EXPECT_EQ(t.script.screen(), std::string(70, 'x') + "123456abcd\r\ne\b \b\x1b[A\x1b[80G \x1b[80GZ\r\n\r\n");
}

// Blanks before a field are dropped and those after it stay; a comma ends an unquoted field. An
// opening quote protects commas even without a closing one, and a quote further in is plain text.
TEST(LineInput, TextFields) {
  EXPECT_EQ(textFieldOf("  yes"), "yes");
  EXPECT_EQ(textFieldOf("yes "), "yes ");
  EXPECT_EQ(textFieldOf("a,b"), "a");
  EXPECT_EQ(textFieldOf("\"a,b\""), "a,b");
  EXPECT_EQ(textFieldOf("\"a,b"), "a,b");
  EXPECT_EQ(textFieldOf(""), "");
  EXPECT_EQ(textFieldOf("   "), "");
  EXPECT_EQ(textFieldOf("a\"b"), "a\"b");
}

}  // namespace
}  // namespace oxby
