// Where the built program stops with its fatal error report, standard error says in
// plain words what went wrong and what to do; the screen is what it always was.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "hardening/program_run.h"
#include "shell/fatal_error_advice.h"
#include "store/sample_sets.h"
#include "support/test_session.h"

namespace oxby {
namespace {

using testing::TempDir;

struct Ending {
  int status = -1;
  std::string screen;  // standard output
  std::string advice;  // standard error
};

// The program started in the current folder, its keys from a file.
Ending runWithKeys(const TempDir& dir, const std::string& keys) {
  dir.write("keys.txt", keys);
  const std::string command = std::string("'") + OXBY_BINARY + "' < keys.txt > screen.txt 2> advice.txt";
  const int raw = std::system(command.c_str());
  Ending end;
  end.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  end.screen = dir.read("screen.txt");
  end.advice = dir.read("advice.txt");
  return end;
}

// The screen ends with the report's line, as it did before the program said more.
void expectScreenEndsWithReport(const std::string& screen, const std::string& report) {
  const std::string last = "\n" + report + "\n";
  ASSERT_GE(screen.size(), last.size());
  EXPECT_EQ(screen.substr(screen.size() - last.size()), last);
  EXPECT_EQ(screen.find("oxby:"), std::string::npos);
}

TEST(FatalErrorAdvice, AFolderWithoutDataFilesIsToldHowToStartFromTheNewestSampleSet) {
  TempDir dir;
  const Ending end = runWithKeys(dir, "\r1\r");
  EXPECT_EQ(end.status, 1);
  expectScreenEndsWithReport(end.screen, "Error 53  at pgm-ctr: 7401 ");
  const std::string folder = std::filesystem::current_path().string();
  // A program run from its build folder points to the sets of its source tree, which
  // are there to copy.
  const std::string set = std::string(OXBY_SOURCE_DIR) + "/data/2001-2026";
  EXPECT_EQ(end.advice, "oxby: the folder " + folder +
                            " holds none of the nine data files (SP500 ... ISTYR).\n"
                            "oxby: start from the newest sample set: cp " +
                            shellWord(set) + "/* .\n");
  EXPECT_TRUE(std::filesystem::is_regular_file(set + "/ISTYR"));
  EXPECT_EQ(newestSampleSetFolder(), set);
  const std::string help = std::string("'") + OXBY_BINARY + "' --help > help.txt";
  ASSERT_EQ(std::system(help.c_str()), 0);
  EXPECT_NE(dir.read("help.txt").find("  cp " + shellWord(set) + "/* .\n"), std::string::npos) << dir.read("help.txt");
}

// Eight of the nine files missing is a folder that lacks them, not an empty one: the
// advice names the eight and does not send the user to copy a sample set over the
// one that is there.
TEST(FatalErrorAdvice, AFolderWithSomeDataFilesIsToldWhichAreMissing) {
  const std::vector<std::string> all = {"SP500", "PRIME", "TBILL", "TBOND", "CPI", "UNEMP", "SPDIVM", "SPPEM", "ISTYR"};
  for (std::size_t kept = 0; kept < all.size(); ++kept) {
    SCOPED_TRACE("only " + all[kept] + " is there");
    std::vector<std::string> missing = all;
    missing.erase(missing.begin() + static_cast<std::ptrdiff_t>(kept));
    std::string list;
    for (const std::string& name : missing) list += (list.empty() ? "" : ", ") + name;
    EXPECT_EQ(fatalErrorAdvice(RunTimeError{53, 7401}, "/home/a", missing, "/x/2001-2026"),
              "oxby: error 53: the folder /home/a lacks the data files " + list + " (see ERRORS in man oxby).\n");
  }
  TempDir dir;
  dir.write("ISTYR", " 2001 \r\n");
  const Ending end = runWithKeys(dir, "\r1\r");
  EXPECT_EQ(end.status, 1);
  EXPECT_EQ(end.advice.rfind("oxby: error 53: the folder ", 0), 0U) << end.advice;
  EXPECT_EQ(end.advice.find("cp "), std::string::npos) << end.advice;
}

TEST(FatalErrorAdvice, AMissingPrinterPortIsNamedWithItsHostDevice) {
  if (std::filesystem::exists("/dev/lp0")) GTEST_SKIP() << "this computer has a printer port";
  const std::string advice =
      "oxby: error 24 on LPT1: (/dev/lp0): the printer is missing or takes nothing.\n"
      "oxby: at menu choice 9, printer options, choose 1 (screen only) or 6 (a file).\n";
  struct Case {
    std::string what;
    std::string keys;
  };
  const std::vector<Case> cases = {
      {"the usual printer setup, then a forecast", "\r2\r2\r"},
      {"the registration form with the copy off", "\r1\r10\r\r"},
  };
  // Neither a print spooler (none on this PATH) nor the port's device.
  const std::string path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
  ::setenv("PATH", "/nonexistent", 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    testing::writeFolder(dir.path(), testing::sampleData("2001-2026"));
    const Ending end = runWithKeys(dir, c.keys);
    EXPECT_EQ(end.status, 1);
    expectScreenEndsWithReport(end.screen, "Error 24  at pgm-ctr: 7402 ");
    EXPECT_EQ(end.advice, advice);
  }
  ::setenv("PATH", path.c_str(), 1);
}

TEST(FatalErrorAdvice, EveryOtherErrorIsExplainedInOneLine) {
  struct Case {
    std::string what;
    std::string keys;
    std::string missing;  // a data file taken out of the folder first
    std::string report;
    std::string advice;
  };
  const std::vector<Case> cases = {
      {"an empty file name at printer options", "\r6\r\r", "", "Error 64  at pgm-ctr: 7401 ",
       "oxby: error 64: the file name is empty, too long or not allowed (see ERRORS in man oxby).\n"},
      {"a report copied to the keyboard", "\r6\rKYBD:\r2\r", "", "Error 54  at pgm-ctr: 7402 ",
       "oxby: error 54: the device cannot be used that way: KYBD: takes no report (see ERRORS in man oxby).\n"},
      {"one data file missing", "\r1\r", "CPI", "Error 53  at pgm-ctr: 7401 ",
       "oxby: error 53: the folder @FOLDER@ lacks the data file CPI (see ERRORS in man oxby).\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    testing::writeFolder(dir.path(), testing::sampleData("2001-2026"));
    if (!c.missing.empty()) std::filesystem::remove(dir.path() / c.missing);
    const Ending end = runWithKeys(dir, c.keys);
    EXPECT_EQ(end.status, 1);
    expectScreenEndsWithReport(end.screen, c.report);
    std::string expected = c.advice;
    if (const std::size_t at = expected.find("@FOLDER@"); at != std::string::npos) {
      expected.replace(at, 8, std::filesystem::current_path().string());
    }
    EXPECT_EQ(end.advice, expected);
  }
}

// A sample set in a folder whose name needs quoting is quoted, so the line can be
// pasted as it stands; a code the report does not know still gets a line.
TEST(FatalErrorAdvice, TheCopyCommandCanBePastedAsItStands) {
  const std::vector<std::string> none = {"SP500", "PRIME", "TBILL", "TBOND", "CPI", "UNEMP", "SPDIVM", "SPPEM", "ISTYR"};
  EXPECT_NE(fatalErrorAdvice(RunTimeError{53, 7401}, "/home/a", none, "/home/a/my data/it's/2001-2026")
                .find("cp '/home/a/my data/it'\\''s/2001-2026'/* .\n"),
            std::string::npos);
  EXPECT_EQ(fatalErrorAdvice(RunTimeError{99, 1}, "/home/a", {}, "/x"), "oxby: error 99 (see ERRORS in man oxby).\n");
  // A control byte in the path is written as \xHH inside $'...', which the shell
  // turns back into the byte: nothing raw reaches the terminal, and bash copies from
  // the folder that is there.
  const std::string odd = "/tmp/a\x1b]0;t\x07\nb's\\";
  EXPECT_EQ(shellWord(odd), "$'/tmp/a\\x1B]0;t\\x07\\x0Ab\\'s\\\\'");
  if (std::filesystem::exists("/bin/bash")) {
    TempDir dir;
    dir.write("word.txt", "printf %s " + shellWord(odd) + " > back.txt\n");
    ASSERT_EQ(std::system("/bin/bash word.txt"), 0);
    EXPECT_EQ(dir.read("back.txt"), odd);
  }
}

// The sample set the program points to is the newest one it ships with.
TEST(FatalErrorAdvice, PointsToTheNewestSampleSetShipped) {
  // A set's folder is named after its first and last year: 2001-2026.
  auto isSetName = [](const std::string& name) {
    return name.size() == 9 && name[4] == '-' && name.find_first_not_of("0123456789-") == std::string::npos;
  };
  std::string newest;
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(OXBY_SOURCE_DIR) / "data")) {
    const std::string name = entry.path().filename().string();
    if (!entry.is_directory() || !isSetName(name)) continue;
    if (newest.empty() || name.substr(5) > newest.substr(5)) newest = name;
  }
  EXPECT_EQ(kNewestSampleSet, newest);
}

}  // namespace
}  // namespace oxby
