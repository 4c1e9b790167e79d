// The forecast report, byte for byte, against reports computed apart from the
// program for many data sets: the constant and trend sets, random histories,
// crashes, inverted yield curves, flat data, windows of the sample data and sets
// that reach every allocation outcome. Each case folder holds the nine data files,
// copy.txt (what the report file receives) and screen.txt (the screen with the copy
// off). regenerate.sh rebuilds the expected files.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "console/channel_table.h"
#include "forecast/forecast_report.h"
#include "output/output_destination.h"
#include "store/series_files.h"
#include "support/test_session.h"

namespace oxby {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::TempDir;
using testing::TestSession;

const char* const kDataFiles[] = {"ISTYR", "SP500", "PRIME", "TBILL", "TBOND", "CPI", "UNEMP", "SPDIVM", "SPPEM"};

fs::path casesRoot() { return fs::path(OXBY_SOURCE_DIR) / "tests" / "reference" / "cases"; }

std::vector<fs::path> caseFolders() {
  std::vector<fs::path> folders;
  for (const fs::directory_entry& entry : fs::directory_iterator(casesRoot()))
    if (entry.is_directory()) folders.push_back(entry.path());
  std::sort(folders.begin(), folders.end());
  return folders;
}

void copyDataFiles(const fs::path& folder, const TempDir& dir) {
  for (const char* name : kDataFiles) dir.write(name, readFile(folder / name));
}

// The first line where the two texts part, so a failure names the report line.
std::string firstDifference(const std::string& expected, const std::string& actual) {
  std::istringstream e(expected), a(actual);
  std::string el, al;
  for (int line = 1;; ++line) {
    const bool moreE = static_cast<bool>(std::getline(e, el));
    const bool moreA = static_cast<bool>(std::getline(a, al));
    if (!moreE && !moreA) return "texts differ only in their line ends";
    if (!moreE || !moreA || el != al)
      return "line " + std::to_string(line) + "\n  expected: [" + (moreE ? el : "<end>") + "]\n  actual:   [" +
             (moreA ? al : "<end>") + "]";
  }
}

TEST(ReportReference, EveryCaseHasItsFiles) {
  const std::vector<fs::path> folders = caseFolders();
  EXPECT_GE(folders.size(), 40u);
  for (const fs::path& folder : folders) {
    for (const char* name : kDataFiles) EXPECT_TRUE(fs::exists(folder / name)) << folder << " " << name;
    EXPECT_TRUE(fs::exists(folder / "copy.txt")) << folder;
    EXPECT_TRUE(fs::exists(folder / "screen.txt")) << folder;
  }
}

// The copy as menu choice 9 (a file name under choice 6) and then choice 2 leave it.
TEST(ReportReference, ReportCopyMatchesByteForByte) {
  for (const fs::path& folder : caseFolders()) {
    SCOPED_TRACE(folder.filename().string());
    TempDir dir;
    copyDataFiles(folder, dir);
    TestSession s("6\rREPORT.TXT\r");
    loadAllData(s.state);
    chooseOutputDestination(s.state);
    ASSERT_TRUE(s.state.output.copyOn);
    runForecast(s.state);
    s.channels.closeChannel(ChannelTable::kReportChannel);
    EXPECT_TRUE(s.terminal.allKeysUsed());

    const std::string expected = readFile(folder / "copy.txt");
    const std::string actual = dir.read("REPORT.TXT");
    EXPECT_TRUE(expected == actual) << firstDifference(expected, actual);
    for (const char* name : kDataFiles)
      EXPECT_EQ(dir.read(name), readFile(folder / name)) << name << " was changed by the report";
  }
}

// The screen of the same report with the copy off: both pauses and the closing one.
TEST(ReportReference, ScreenMatchesWithTheCopyOff) {
  for (const fs::path& folder : caseFolders()) {
    SCOPED_TRACE(folder.filename().string());
    TempDir dir;
    copyDataFiles(folder, dir);
    TestSession s("\r\r\r");
    loadAllData(s.state);
    s.terminal.clearRecord();
    runForecast(s.state);
    EXPECT_TRUE(s.terminal.allKeysUsed());

    const std::string expected = readFile(folder / "screen.txt");
    EXPECT_TRUE(expected == s.screen()) << firstDifference(expected, s.screen());
  }
}

// The built program through a pipe, as a user would make the copy: Enter at the
// notice, screen only at start-up, then menu choice 9 with a file, choice 2, exit.
TEST(ReportReference, ProgramThroughAPipeWritesTheSameCopy) {
  const std::string keys = "\r1\r9\r6\rREPORT.TXT\r2\r7\r";
  for (const fs::path& folder : caseFolders()) {
    SCOPED_TRACE(folder.filename().string());
    TempDir dir;
    copyDataFiles(folder, dir);
    const std::string command = std::string("'") + OXBY_BINARY + "' > /dev/null 2>&1";
    FILE* program = ::popen(command.c_str(), "w");
    ASSERT_NE(program, nullptr);
    ASSERT_EQ(std::fwrite(keys.data(), 1, keys.size(), program), keys.size());
    ASSERT_EQ(::pclose(program), 0);

    const std::string expected = readFile(folder / "copy.txt");
    const std::string actual = dir.read("REPORT.TXT");
    EXPECT_TRUE(expected == actual) << firstDifference(expected, actual);
  }
}

}  // namespace
}  // namespace oxby
