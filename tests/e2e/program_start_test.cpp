// How the built program starts: its command-line answers, and the warning on a
// terminal too small for its screens.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "e2e/pty_session.h"
#include "hardening/program_run.h"
#include "support/test_session.h"

namespace oxby {
namespace {

using testing::PtySession;
using testing::readFolder;
using testing::TempDir;

// Runs the binary through the shell once per case, with the two output streams in separate files,
// so that a text sent to the wrong stream fails the case.
TEST(ProgramStart, CommandLineArguments) {
  struct Case {
    std::string arguments;
    int status;
    std::vector<std::string> out;  // texts standard output holds
    std::vector<std::string> err;  // texts standard error holds
  };
  const std::string usage = "usage: oxby [-h | --help | --version]\nTry 'oxby --help' for more information.\n";
  // "--he" shows that a shortened long option is accepted. "-hx" fails as a whole although -h is
  // valid, and "--refit=240" is reported without its value. A stray argument is refused before or
  // after an option, and a repeated option is refused like two different ones.
  const std::vector<Case> cases = {
      {"--help", 0, {"usage: oxby", "nine data files in the current folder", "ISTYR", "man oxby"}, {}},
      {"-h", 0, {"usage: oxby", "newest sample", "/2001-2026/* .\n"}, {}},
      {"--he", 0, {"usage: oxby"}, {}},
      {"--version", 0, {"oxby " OXBY_VERSION "\n"}, {}},
      {"-x", 2, {}, {"oxby: unknown option '-x'\n" + usage}},
      {"-hx", 2, {}, {"oxby: unknown option '-x'\n" + usage}},
      {"--refit=240", 2, {}, {"oxby: unknown option '--refit'\n" + usage}},
      {"--help=all", 2, {}, {"oxby: option '--help' takes no value\n" + usage}},
      {"SP500", 2, {}, {"oxby: unexpected argument 'SP500'\n" + usage}},
      {"''", 2, {}, {"oxby: unexpected argument ''\n" + usage}},
      {"--version extra", 2, {}, {"oxby: unexpected argument 'extra'\n" + usage}},
      {"extra --version", 2, {}, {"oxby: unexpected argument 'extra'\n" + usage}},
      {"--help --version", 2, {}, {"each given alone\n" + usage}},
      {"-h -h", 2, {}, {"each given alone\n" + usage}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("oxby " + c.arguments);
    TempDir dir;  // an empty folder: the answers need no data files and make none
    // The path is quoted, but the arguments are left for the shell to split: "--version extra"
    // becomes two arguments and '' becomes one empty argument. With /dev/null as input, a read
    // gets end of input at once and cannot stall the test.
    const std::string command = std::string("'") + OXBY_BINARY + "' " + c.arguments + " > out.txt 2> err.txt < /dev/null";
    const int raw = std::system(command.c_str());
    // std::system returns a wait status, not the exit code: an exit with 2 arrives as 512 on
    // Linux. WEXITSTATUS has a meaning only once WIFEXITED holds.
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), c.status);
    const std::string out = dir.read("out.txt");
    const std::string err = dir.read("err.txt");
    for (const std::string& text : c.out) EXPECT_NE(out.find(text), std::string::npos) << text << " in\n" << out;
    // The error output must end with the text, whatever precedes it. Taking the smaller size keeps
    // the start of substr from wrapping below zero when the output is shorter than the text.
    for (const std::string& text : c.err) EXPECT_EQ(err.substr(err.size() - std::min(err.size(), text.size())), text);
    // An empty list means that the stream must stay empty, not that it goes unchecked.
    if (c.out.empty()) {
      EXPECT_EQ(out, "");
    }
    if (c.err.empty()) {
      EXPECT_EQ(err, "");
    }
    EXPECT_EQ(readFolder(dir.path()).size(), 2u) << "only the two output files";
  }
}

// An answer that cannot be written is an error the user is told of, not a silent 0.
TEST(ProgramStart, AnAnswerThatCannotBeWrittenFails) {
  // Every write to /dev/full fails with ENOSPC, whose message is the one expected at the end of
  // the error line.
  for (const std::string arguments : {"--help", "--version", "-h"}) {
    SCOPED_TRACE(arguments);
    TempDir dir;
    const std::string command = std::string("'") + OXBY_BINARY + "' " + arguments + " > /dev/full 2> err.txt";
    const int raw = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 1);
    EXPECT_EQ(dir.read("err.txt"), "oxby: cannot write to standard output: No space left on device\n");
  }
}

// A terminal of 70 columns gets one line and a wait for Enter before the first
// screen; one of 80 by 25 goes straight to it.
TEST(ProgramStart, ASmallTerminalIsToldWhyTheScreensLookBroken) {
  const std::string warning = "The screen is 70 by 25; OXBY needs 80 by 25. Press Enter. ";
  {
    // The folder is declared before the session, so the session is destroyed first and its program
    // is gone before the folder object is.
    TempDir dir;
    testing::writeFolder(dir.path(), testing::sampleData("2001-2025"));
    PtySession s(OXBY_BINARY, dir.path(), 70, 25);
    ASSERT_TRUE(s.waitFor(warning));
    EXPECT_EQ(s.output().find("Press Enter to begin."), std::string::npos) << "the notice waits for the Enter";
    s.type("\r");
    ASSERT_TRUE(s.waitFor("Press Enter to begin."));
    s.type("\r");
    ASSERT_TRUE(s.waitFor("Please choose 1-6. "));
    s.type("1\r");
    ASSERT_TRUE(s.waitFor("1 TO 10? "));
    s.type("7\r");
    EXPECT_EQ(s.wait(), 0);
  }
  {
    TempDir dir;
    testing::writeFolder(dir.path(), testing::sampleData("2001-2025"));
    // One row short is enough for the warning. The program is left waiting for Enter here, and the
    // session's destructor kills it.
    PtySession s(OXBY_BINARY, dir.path(), 80, 24);
    ASSERT_TRUE(s.waitFor("The screen is 80 by 24; OXBY needs 80 by 25. Press Enter. "));
  }
  {
    TempDir dir;
    testing::writeFolder(dir.path(), testing::sampleData("2001-2025"));
    PtySession s(OXBY_BINARY, dir.path(), 132, 50);
    ASSERT_TRUE(s.waitFor("Press Enter to begin."));
    // The warning would come before the first screen, so once that screen's prompt has arrived its
    // absence is certain.
    EXPECT_EQ(s.output().find("OXBY needs"), std::string::npos);
  }
}

}  // namespace
}  // namespace oxby
