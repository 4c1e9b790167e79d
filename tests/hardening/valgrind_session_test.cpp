// One whole session of the normal build under valgrind: start-up, a forecast with
// its allocation report, a month of data entered and stored, and the exit. Any
// invalid read or write, use of an uninitialised value or leak fails it. It runs the
// program linked against the shared C library, which valgrind watches; the program
// users get carries its own copy of the library, which valgrind cannot follow.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "hardening/program_run.h"
#include "support/test_session.h"

namespace oxby {
namespace {

TEST(ValgrindSession, StartForecastDataEntryExitIsClean) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer build is checked by its own sanitizers";
#else
  ASSERT_EQ(::access("/usr/bin/valgrind", X_OK), 0) << "valgrind is needed for this test";
  testing::TempDir dir;
  const testing::Folder sample = testing::sampleData("2001-2025");
  testing::writeFolder(dir.path(), sample);

  // The forecast pauses take the Enters after "2"; those left over are empty answers
  // at the main menu, which asks again.
  std::string keys = "\r1\r2\r" + std::string(30, '\r') + "1\r";
  for (int s = 0; s < 8; ++s) keys += "12345\rY\r";
  keys += "1\r7\r";

  testing::RunOptions options;
  options.patienceMs = 120000;
  options.program = OXBY_CHECKED_BINARY;
  options.launcher = {"/usr/bin/valgrind", "--error-exitcode=99", "--leak-check=full", "--errors-for-leak-kinds=definite,indirect",
                      "--track-origins=yes", "--quiet"};
  const testing::ProgramRun run = testing::runBuiltProgram(dir.path(), keys, options);
  EXPECT_EQ(run.status, 0) << run.screen.substr(run.screen.size() > 4000 ? run.screen.size() - 4000 : 0);
  // Valgrind's lines begin "==PID==".
  bool report = false;
  for (std::size_t at = run.screen.find("=="); at != std::string::npos; at = run.screen.find("==", at + 2)) {
    report = report || (at + 2 < run.screen.size() && std::isdigit(static_cast<unsigned char>(run.screen[at + 2])));
  }
  EXPECT_FALSE(report) << "a valgrind report:\n" << run.screen;
  EXPECT_NE(run.screen.find("Press Enter to return to menu."), std::string::npos) << "the forecast ran to its end";
  EXPECT_EQ(testing::readFolder(dir.path()).at("SP500"), sample.at("SP500") + " 12345.00\r\n");
#endif
}

}  // namespace
}  // namespace oxby
