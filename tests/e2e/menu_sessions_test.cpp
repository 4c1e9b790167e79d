// One session per main menu choice on a real pseudo-terminal, typed as a person
// types (slips corrected with Backspace, Esc and the Left arrow), reading the screen
// as it comes; every session ends with the terminal as it was before.
#include <gtest/gtest.h>

#include <string>

#include "e2e/pty_session.h"
#include "hardening/program_run.h"
#include "support/test_session.h"

namespace oxby {
namespace {

using testing::Folder;
using testing::PtySession;
using testing::readFolder;
using testing::sameTerminalSettings;
using testing::TempDir;

constexpr std::string_view kMenuPrompt = "1 TO 10? ";

// From the notice to the main menu. With a report file, the copy goes there.
void startUp(PtySession& s, const std::string& reportFile = "") {
  // A failed ASSERT leaves only this helper, not the test that called it, and works only in a
  // function that returns void.
  ASSERT_TRUE(s.waitFor("Press Enter to begin."));
  // Both letters are erased again, so the program gets a bare Enter.
  s.type("ok\x7f\x7f\r");
  ASSERT_TRUE(s.waitFor("Please choose 1-6. "));
  if (reportFile.empty()) {
    s.type("3\x1b[D1\r");  // a 3, taken back with the Left arrow
  } else {
    s.type("6\r");
    ASSERT_TRUE(s.waitFor("Please enter device name or filename. "));
    s.type("wrong name\x1b" + reportFile + "\r");  // Esc clears the whole line
  }
  ASSERT_TRUE(s.waitFor("NOW READING IN DATA FILES."));
  ASSERT_TRUE(s.waitFor(kMenuPrompt));
}

// Answers the pauses (and the what-if values) until the main menu is back.
void untilTheMenu(PtySession& s) {
  // The limit turns a program that repeats a pause forever into a failure instead of an endless
  // test.
  for (int answered = 0; answered < 200; ++answered) {
    // The result is the place of the prompt in this list, 0 for the menu and 3 for a what-if
    // value; a negative one means that none came.
    const int seen = s.waitForAny({kMenuPrompt, "Press Enter to continue.", "Press Enter to return to menu.",
                                   "Please enter the next value. "});
    ASSERT_GE(seen, 0) << "no prompt came; the screen ends:\n" << s.output().substr(s.output().size() - 600);
    if (seen == 0) return;
    // Two letters O typed for zeros are erased, "3OO" to "3", and the value becomes 300. The
    // literal is split because a hex escape takes every hex digit after it: "\x0800" would be one
    // character.
    s.type(seen == 3 ? "3OO\x08\x08" "00\r" : "\r");
  }
  FAIL() << "the main menu never came back";
}

// The main menu must be waiting for a choice. The settings are compared only after the program has
// ended, because it may restore them as late as its exit.
void exitAndCheckTerminal(PtySession& s) {
  s.type("7\r");
  EXPECT_EQ(s.wait(), 0);
  EXPECT_TRUE(sameTerminalSettings(s.settings(), s.initialSettings()));
}

// A folder of sample data and its contents before the program starts. Tests declare it ahead of
// their PtySession, so the session is destroyed first and the folder outlives it.
struct Session {
  TempDir dir;
  Folder before;
  Session() {
    testing::writeFolder(dir.path(), testing::sampleData("2001-2025"));
    before = readFolder(dir.path());
  }
};

// Ends a session that chose nothing that stores data: every file is as it was.
void exitLeavingTheFilesAsTheyWere(PtySession& s, const Session& f) {
  // The program has to be gone before the folder is read, so that a write on its way out is
  // noticed too.
  exitAndCheckTerminal(s);
  EXPECT_EQ(readFolder(f.dir.path()), f.before);
}

TEST(MenuSessions, InputMonthlyDataStoresTheMonth) {
  Session f;
  PtySession s(OXBY_BINARY, f.dir.path());
  startUp(s);
  s.type("1\r");
  ASSERT_TRUE(s.waitFor("INPUT MONTHLY DATA AND STORE IT"));
  // One value for each data file except ISTYR, which holds no series to type in and must come out
  // unchanged.
  for (int series = 0; series < 8; ++series) {
    ASSERT_TRUE(s.waitFor("\r\n? "));
    // The x is erased, which leaves 12345. The split keeps "45" out of the hex escape.
    s.type("123x\x7f" "45\r");
    ASSERT_TRUE(s.waitFor("Are you sure  12345.00 is correct?"));
    ASSERT_TRUE(s.waitFor("Y OR N? "));
    s.type("Y\r");
  }
  ASSERT_TRUE(s.waitFor("1) STORE THE NEW DATA AND RETURN TO MENU."));
  ASSERT_TRUE(s.waitFor("Please choose 1 to 4? "));
  s.type("1\r");
  ASSERT_TRUE(s.waitFor(kMenuPrompt));
  exitAndCheckTerminal(s);
  const Folder after = readFolder(f.dir.path());
  // Storing adds exactly one line at the end and leaves the earlier months byte for byte as they
  // were.
  EXPECT_EQ(after.at("SP500"), f.before.at("SP500") + " 12345.00\r\n");
  EXPECT_EQ(after.at("ISTYR"), f.before.at("ISTYR"));
}

TEST(MenuSessions, ForecastRunsToTheEndOfTheAllocationReport) {
  Session f;
  PtySession s(OXBY_BINARY, f.dir.path());
  startUp(s);
  s.type("x\x08" "2\r");
  ASSERT_TRUE(s.waitFor("Press Enter to continue."));
  s.type("\r");
  untilTheMenu(s);
  exitAndCheckTerminal(s);
  // untilTheMenu does not tell which pauses it answered, so the closing one of the report is
  // looked for in the whole output.
  EXPECT_NE(s.output().find("Press Enter to return to menu."), std::string::npos);
  EXPECT_EQ(readFolder(f.dir.path()), f.before);
}

TEST(MenuSessions, WhatIfLeavesTheFilesAlone) {
  Session f;
  PtySession s(OXBY_BINARY, f.dir.path());
  startUp(s);
  s.type("3\r");
  ASSERT_TRUE(s.waitFor("HOW MANY MONTHS OF DATA DO YOU WANT TO ADD? "));
  // Esc drops the 2, so one month is added; its values are typed by untilTheMenu.
  s.type("2\x1b" "1\r");
  ASSERT_TRUE(s.waitFor("Here are the numbers from last month."));
  untilTheMenu(s);
  exitLeavingTheFilesAsTheyWere(s, f);
}

TEST(MenuSessions, EditFilesLeftAtOnce) {
  Session f;
  PtySession s(OXBY_BINARY, f.dir.path());
  startUp(s);
  s.type("4\r");
  ASSERT_TRUE(s.waitFor("CHOOSE A FILE TO EDIT.  ENTER 0 TO EXIT NOW."));
  ASSERT_TRUE(s.waitFor("1 TO 8? "));
  // The 9, outside the range, is taken back with the Left arrow before Enter, so the program sees
  // only the 0 that exits.
  s.type("9\x1b[D0\r");
  ASSERT_TRUE(s.waitFor(kMenuPrompt));
  exitLeavingTheFilesAsTheyWere(s, f);
}

TEST(MenuSessions, HistoricalForecastOfAnEarlierMonth) {
  Session f;
  PtySession s(OXBY_BINARY, f.dir.path());
  startUp(s);
  s.type("5\r");
  ASSERT_TRUE(s.waitFor("Which year are you interested in? "));
  // "2O" loses its letter and becomes 2010, a year inside the sample data.
  s.type("2O\x7f" "010\r");
  ASSERT_TRUE(s.waitFor("Please choose (1 to 12) "));
  // Erasing the 3 turns the invalid 13 into month 1.
  s.type("13\x08\r");
  untilTheMenu(s);
  exitLeavingTheFilesAsTheyWere(s, f);
}

TEST(MenuSessions, AdjustBaselineLeftAtOnce) {
  Session f;
  PtySession s(OXBY_BINARY, f.dir.path());
  startUp(s);
  s.type("6\r");
  ASSERT_TRUE(s.waitFor("Please choose 1,2, or 3? "));
  s.type("1\r");
  ASSERT_TRUE(s.waitFor(kMenuPrompt));
  exitLeavingTheFilesAsTheyWere(s, f);
}

TEST(MenuSessions, ExitClearsTheScreen) {
  Session f;
  PtySession s(OXBY_BINARY, f.dir.path());
  startUp(s);
  s.type("77\x7f\r");
  EXPECT_EQ(s.wait(), 0);
  // The search starts at the last menu prompt, since a clearing of the screen before that would
  // prove nothing about the exit.
  EXPECT_NE(s.output().find("\x1b[2J", s.output().rfind(kMenuPrompt)), std::string::npos);
  EXPECT_TRUE(sameTerminalSettings(s.settings(), s.initialSettings()));
}

TEST(MenuSessions, HelpPageAndBack) {
  Session f;
  PtySession s(OXBY_BINARY, f.dir.path());
  startUp(s);
  s.type("8\r");
  ASSERT_TRUE(s.waitFor("Please Choose (1 to 9) "));
  s.type("1\r");
  // The number of pages is left open: each pause gets an Enter until the help menu is back, with a
  // limit against a pause that never ends.
  for (int pages = 0;; ++pages) {
    ASSERT_LT(pages, 20);
    const int seen = s.waitForAny({"Please Choose (1 to 9) ", "Press"});
    ASSERT_GE(seen, 0);
    if (seen == 0) break;
    s.type("\r");
  }
  s.type("9\r");
  ASSERT_TRUE(s.waitFor(kMenuPrompt));
  exitAndCheckTerminal(s);
}

TEST(MenuSessions, PrinterOptionsToAFileAndBack) {
  Session f;
  PtySession s(OXBY_BINARY, f.dir.path());
  startUp(s);
  s.type("9\r");
  ASSERT_TRUE(s.waitFor("PRINTER OPTIONS:"));
  ASSERT_TRUE(s.waitFor("Please choose 1-6. "));
  s.type("0\r");  // refused: the prompt again
  ASSERT_TRUE(s.waitFor("Please choose 1-6. "));
  s.type("6\r");
  ASSERT_TRUE(s.waitFor("Please enter device name or filename. "));
  s.type("copy.txt\r");
  ASSERT_TRUE(s.waitFor(kMenuPrompt));
  exitAndCheckTerminal(s);
  // No report was copied in this session, so choosing the file is enough to create it.
  EXPECT_TRUE(std::filesystem::exists(f.dir.path() / "copy.txt"));
}

TEST(MenuSessions, RegistrationFormIntoTheReportFile) {
  Session f;
  PtySession s(OXBY_BINARY, f.dir.path());
  startUp(s, "form.txt");
  s.type("10\r");
  ASSERT_TRUE(s.waitFor("Please prepare your printer, then press Enter."));
  s.type("\r");
  ASSERT_TRUE(s.waitFor(kMenuPrompt));
  exitAndCheckTerminal(s);
  const std::string form = readFolder(f.dir.path()).at("form.txt");
  // rfind with position 0 can match only at the start, so this checks how the form begins; the
  // next line checks that it ends with a form feed.
  EXPECT_EQ(form.rfind(" \r\n OXBY Registration form\r\n", 0), 0u) << form;
  EXPECT_EQ(form.substr(form.size() - 3), "\f\r\n");
}

// The fatal error report ends the program; the terminal is restored all the same.
TEST(MenuSessions, TerminalRestoredAfterTheFatalErrorReport) {
  // startUp cannot be used here, because it waits for a main menu that this session never reaches.
  Session f;
  PtySession s(OXBY_BINARY, f.dir.path());
  ASSERT_TRUE(s.waitFor("Press Enter to begin."));
  s.type("\r");
  ASSERT_TRUE(s.waitFor("Please choose 1-6. "));
  s.type("6\r");
  ASSERT_TRUE(s.waitFor("Please enter device name or filename. "));
  // The folder in this name does not exist, so the file cannot be created and the program stops
  // with error 76.
  s.type("no-such-folder/copy.txt\r");
  ASSERT_TRUE(s.waitFor("Error 76  at pgm-ctr: "));
  EXPECT_EQ(s.wait(), 1);
  EXPECT_TRUE(sameTerminalSettings(s.settings(), s.initialSettings()));
}

}  // namespace
}  // namespace oxby
