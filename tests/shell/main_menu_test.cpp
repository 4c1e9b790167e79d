/*
 * Runs the main menu, the start-up screens and the fatal error report against a scripted terminal
 * and compares the text they show. The menu loops until an action ends the program, which reaches
 * the test as a ProgramExit exception. The start-up test calls the notice first, since that is
 * what takes the typed answer, and then the title screen.
 */
#include <gtest/gtest.h>

#include "console/fatal_error_report.h"
#include "console/run_time_error.h"
#include "shell/shell.h"
#include "support/test_session.h"

namespace oxby {
namespace {

using testing::TestSession;

constexpr const char* kMenu =
    "\f\n"
    "          ECONOMETRIC MODEL TO PREDICT THE STOCK MARKET\n"
    " \n"
    "             A program of OXBY Software, Springfield\n"
    " \n \n \n"
    "                     CHOOSE AN OPTION 1 TO 10.\n"
    " \n"
    "1  INPUT MONTHLY DATA\n"
    "2  ECONOMETRIC FORECASTS\n"
    "3  PLAY WHAT IF GAMES\n"
    "4  EDIT FILES\n"
    "5  HISTORICAL FORECASTS\n"
    "6  ADJUST FILE TO NEW BASELINE\n"
    "7  EXIT THE PROGRAM\n"
    "8  HELP\n"
    "9  PRINTER OPTIONS\n"
    "10 PRINT REGISTRATION FORM\n"
    " \n";

TEST(MainMenu, OutOfRangeAnswersRepeatOnlyThePrompt) {
  // 10.6 rounds to 11 and is refused, as are empty and non-numeric answers. The final 7 is the
  // exit choice, which ends the loop.
  TestSession s("0\r11\r-3\r\rabc\r10.6\r99999999\r7\r");
  EXPECT_THROW(runMainMenu(s.state), ProgramExit);
  EXPECT_EQ(s.screen(), std::string(kMenu) +
                            "1 TO 10? 0\n1 TO 10? 11\n1 TO 10? -3\n1 TO 10? \n1 TO 10? abc\n"
                            "1 TO 10? 10.6\n1 TO 10? 99999999\n1 TO 10? 7\n");
}

TEST(MainMenu, ChoicesRoundHalvesToEven) {
  // Each answer is taken at once; what the chosen action shows follows it (here the
  // keys end there, which ends the program).
  for (const char* answer : {"0.6", "2.5", "10.4", "7.4"}) {
    TestSession s(std::string(answer) + "\r");
    EXPECT_THROW(runMainMenu(s.state), ProgramExit);
    const std::string expected = std::string(kMenu) + "1 TO 10? " + answer + "\n";
    // Only the beginning is compared, because the chosen action may add output of its own.
    EXPECT_EQ(s.screen().substr(0, expected.size()), expected);
  }
}

TEST(StartUp, NoticeAndTitleScreen) {
  TestSession s("anything\r");
  showStartupNotice(s.state);
  showTitleScreen(s.state);
  // Ten spaces, two bars and 58 columns between them make 70 characters; the top line has no bars
  // and one more leading space, so it has 69.
  const std::string bar = "          |" + std::string(58, ' ') + "|\n";
  const std::string& screen = s.screen();
  EXPECT_EQ(screen.substr(0, 8), "\f\n \n \n \n");
  EXPECT_NE(screen.find("           " + std::string(58, '_') + "\n" + bar), std::string::npos);
  EXPECT_NE(screen.find("          |                  Press Enter to begin.                   |\n"
                        "          |" + std::string(58, '_') + "|\n anything\n"),
            std::string::npos);
  EXPECT_NE(screen.find("          |               OXBY Software                              |\n"), std::string::npos);
  // Every line of the box is 70 characters but the top line, which is 69.
  std::size_t boxStart = screen.find("           _");
  // The echoed answer starts the line after the box, so the loop below stops exactly at the end of
  // the last box line.
  std::size_t boxEnd = screen.find(" anything");
  int lines = 0;
  for (std::size_t at = boxStart; at < boxEnd;) {
    std::size_t end = screen.find('\n', at);
    // The line feed is not counted, as end points at it.
    EXPECT_EQ(end - at, lines == 0 ? 69u : 70u) << screen.substr(at, end - at);
    at = end + 1;
    ++lines;
  }
  EXPECT_EQ(lines, 17);
  // The form feed in the searched text shows that the title starts on a cleared screen, not below
  // the notice.
  EXPECT_NE(screen.find("\f\n          ECONOMETRIC MODEL TO PREDICT THE STOCK MARKET\n \n"
                        "              A program of OXBY Software, Springfield\n \n \n"),
            std::string::npos);
}

TEST(FatalErrorReport, CodeAndLocationOnALineOfTheirOwn) {
  TestSession s;
  // Leaves the cursor in mid-line, so the report has to break the line before it starts.
  s.console.printText("partial");
  showFatalErrorReport(s.console, RunTimeError{53, 4711});
  // Each number is printed with a space on both sides, which gives two spaces after 53 and one
  // before the line end.
  EXPECT_EQ(s.screen(), "partial\nError 53  at pgm-ctr: 4711 \n");
}

}  // namespace
}  // namespace oxby
