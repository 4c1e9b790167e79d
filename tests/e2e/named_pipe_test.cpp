// Reports copied into pipes, and named pipes where the program expects a file: the
// program never waits in an open, reports a pipe whose reader has gone through the
// fatal error report, and leaves the terminal and the data files as they were.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "e2e/pty_session.h"
#include "hardening/program_run.h"
#include "support/test_session.h"

namespace oxby {
namespace {

using testing::fatalErrorCode;
using testing::Folder;
using testing::PtySession;
using testing::readFolder;
using testing::runBuiltProgram;
using testing::sameTerminalSettings;
using testing::sampleData;
using testing::TempDir;
using testing::writeFolder;

// How long a silent program is waited for before the test calls it a hang.
constexpr int kPatienceMs = 10000;

void makeFifo(const std::filesystem::path& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << path; }

// Enter at the notice, then printer options choice 6 with the given name.
void chooseReportFile(PtySession& session, const std::string& name) {
  ASSERT_TRUE(session.waitFor("Press Enter to begin.", kPatienceMs));
  session.type("\r");
  ASSERT_TRUE(session.waitFor("Please choose 1-6. ", kPatienceMs));
  session.type("6\r");
  ASSERT_TRUE(session.waitFor("Please enter device name or filename. ", kPatienceMs));
  session.type(name + "\r");
}

void expectEndedWithFatalError(PtySession& session, int code) {
  EXPECT_EQ(session.wait(kPatienceMs), 1) << session.output();
  EXPECT_EQ(fatalErrorCode(session.output()), code) << session.output();
  EXPECT_TRUE(sameTerminalSettings(session.settings(), session.initialSettings()));
  const std::size_t off = session.output().rfind("\x1b[?7l");
  EXPECT_NE(session.output().find("\x1b[?7h", off), std::string::npos) << "auto-wrap left off";
}

// The folder's files once the report pipe is gone (reading a pipe would wait).
Folder filesBesideThePipe(const std::filesystem::path& folder) {
  std::filesystem::remove(folder / "REPORT");
  return readFolder(folder);
}

// The reader of the report pipe goes away while the program runs; the next copied
// line fails with the device error code instead of ending the program unreported.
TEST(NamedPipe, ReportPipeWhoseReaderHasGoneEndsThroughTheFatalErrorReport) {
  TempDir folder;
  writeFolder(folder.path(), sampleData("2001-2025"));
  makeFifo(folder.path() / "REPORT");
  const int reader = ::open((folder.path() / "REPORT").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);

  PtySession session(OXBY_BINARY, folder.path());
  chooseReportFile(session, "REPORT");
  ASSERT_TRUE(session.waitFor("1 TO 10? ", kPatienceMs)) << session.output();
  ::close(reader);
  session.type("2\r");
  expectEndedWithFatalError(session, 57);
  EXPECT_EQ(filesBesideThePipe(folder.path()), sampleData("2001-2025"));
}

// Nobody reads the pipe: the open fails at once (the drive is not ready).
TEST(NamedPipe, ReportPipeWithoutAReaderFailsAtTheOpen) {
  TempDir folder;
  writeFolder(folder.path(), sampleData("2001-2025"));
  makeFifo(folder.path() / "REPORT");
  PtySession session(OXBY_BINARY, folder.path());
  chooseReportFile(session, "REPORT");
  expectEndedWithFatalError(session, 71);
  EXPECT_EQ(filesBesideThePipe(folder.path()), sampleData("2001-2025"));
}

// A data file that is a named pipe (or a folder) stops the start-up with a message
// naming it, with the keys coming from a pipe too; no file is changed and the pipe
// stays a pipe.
TEST(NamedPipe, DataFileThatIsNotAPlainFileStopsTheStartUp) {
  struct Case {
    std::string name;
    bool folder;  // a folder of that name instead of a named pipe
  };
  for (const Case& c : {Case{"ISTYR", false}, Case{"SP500", false}, Case{"SPPEM", false}, Case{"CPI", true}}) {
    SCOPED_TRACE(c.name);
    TempDir folder;
    Folder files = sampleData("2001-2025");
    files.erase(c.name);
    writeFolder(folder.path(), files);
    const std::filesystem::path odd = folder.path() / c.name;
    if (c.folder) {
      std::filesystem::create_directory(odd);
    } else {
      makeFifo(odd);
    }

    testing::RunOptions options;
    options.patienceMs = kPatienceMs;
    const testing::ProgramRun run = runBuiltProgram(folder.path(), "\r1\r\r", options);
    EXPECT_FALSE(run.hung);
    EXPECT_EQ(run.status, 2) << run.screen;
    EXPECT_NE(run.screen.find("The file " + c.name + " is not a plain file (a named pipe, a device or a folder).\n"
                              "The program reads its data only from plain files, so it cannot start.\n"
                              "No file has been changed.\n"),
              std::string::npos)
        << run.screen;
    EXPECT_EQ(std::filesystem::is_fifo(odd), !c.folder);
    EXPECT_EQ(std::filesystem::is_directory(odd), c.folder);
    std::filesystem::remove(odd);
    EXPECT_EQ(readFolder(folder.path()), files);
  }
}

}  // namespace
}  // namespace oxby
