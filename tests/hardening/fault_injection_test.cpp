// The program under host faults: each ends it through the fatal error report with
// its code and a non-zero status, and no data file is lost or changed.
#include <cerrno>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/channel_table.h"
#include "console/console.h"
#include "console/file_system.h"
#include "hardening/program_run.h"
#include "shell/shell.h"
#include "support/scripted_terminal.h"
#include "support/test_session.h"

namespace oxby {
namespace {

using testing::fatalErrorCode;
using testing::Folder;
using testing::readFolder;
using testing::runBuiltProgram;
using testing::sampleData;
using testing::TempDir;
using testing::writeFolder;

// Enter at the notice, then the screen-only destination: the data files are read next.
constexpr const char* kStartKeys = "\r1\r";

// Menu choice 1 with a month of values for all eight series, each confirmed, then
// choice 1 of the closing menu: the eight series files are stored as one set.
std::string storeOneMonthKeys() {
  std::string keys = "1\r";
  for (int s = 0; s < 8; ++s) keys += "12345\rY\r";
  return keys + "1\r";
}

TEST(FaultInjection, AMissingDataFileStopsTheStartWithError53) {
  const Folder sample = sampleData("2001-2025");
  ASSERT_EQ(sample.size(), 9u);
  for (const auto& [missing, bytes] : sample) {
    SCOPED_TRACE(missing);
    TempDir dir;
    Folder files = sample;
    files.erase(missing);
    writeFolder(dir.path(), files);
    const testing::ProgramRun run = runBuiltProgram(dir.path(), kStartKeys);
    EXPECT_EQ(fatalErrorCode(run.screen), 53) << run.screen;
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(readFolder(dir.path()), files) << "nothing is created in place of the missing file";
  }
}

TEST(FaultInjection, ReportDestinationsTheHostCannotTake) {
  struct Case {
    const char* what;
    std::string keys;
    int code;
  };
  const std::vector<Case> cases = {
      {"a folder that does not exist", "\r6\rno-such-folder/report.txt\r", 76},
      // The full medium shows at the first line copied: the order form is copied.
      {"a full medium", "\r6\r/dev/full\r10\r\r", 61},
      {"an empty name", "\r6\r\r", 64},
      {"the keyboard device", "\r6\rKYBD:\r10\r\r", 54},
  };
  const Folder sample = sampleData("2001-2025");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    writeFolder(dir.path(), sample);
    const testing::ProgramRun run = runBuiltProgram(dir.path(), c.keys);
    EXPECT_EQ(fatalErrorCode(run.screen), c.code) << run.screen;
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(readFolder(dir.path()), sample);
  }
}

TEST(FaultInjection, ASerialPortThatDoesNotExistIsError68) {
  TempDir dir;
  testing::ScriptedTerminal terminal(std::string(kStartKeys).replace(1, 1, "5"));
  Console console(terminal);
  DeviceTable devices = testing::testDeviceTable();
  devices.createFiles = false;
  devices.com[0] = "/dev/oxby-no-such-serial-port";
  ChannelTable channels(console, devices);
  EXPECT_EQ(runProgram(console, channels), 1);
  EXPECT_EQ(fatalErrorCode(terminal.screen()), 68) << terminal.screen();
  EXPECT_FALSE(channels.isOpen(ChannelTable::kReportChannel));
}

// Counts the file calls of each kind and passes them on.
class CountingFileSystem final : public FileSystem {
 public:
  explicit CountingFileSystem(FileSystem& inner) : inner_(inner) {}
  int count(FileCall call) const { return counts_.count(call) ? counts_.at(call) : 0; }

  int open(const std::string& p, int f, int m, int& fd) override { return ++counts_[FileCall::Open], inner_.open(p, f, m, fd); }
  int read(int fd, char* b, std::size_t n, std::size_t& got) override {
    return ++counts_[FileCall::Read], inner_.read(fd, b, n, got);
  }
  int write(int fd, std::string_view b, std::size_t& w) override { return ++counts_[FileCall::Write], inner_.write(fd, b, w); }
  int fsync(int fd) override { return ++counts_[FileCall::Fsync], inner_.fsync(fd); }
  int close(int fd) override { return ++counts_[FileCall::Close], inner_.close(fd); }
  int rename(const std::string& a, const std::string& b) override { return ++counts_[FileCall::Rename], inner_.rename(a, b); }
  int unlink(const std::string& p) override { return ++counts_[FileCall::Unlink], inner_.unlink(p); }
  FileInfo inspect(const std::string& p) override { return inner_.inspect(p); }
  int listFolder(const std::string& f, std::map<std::string, FileKind>& e) override { return inner_.listFolder(f, e); }
  int changeMode(int fd, int m) override { return ++counts_[FileCall::ChangeMode], inner_.changeMode(fd, m); }
  bool exists(const std::string& p) override { return inner_.exists(p); }
  int setSerialLine(int fd) override { return ++counts_[FileCall::SerialLine], inner_.setSerialLine(fd); }

 private:
  FileSystem& inner_;
  std::map<FileCall, int> counts_;
};

// Runs the program in-process on the current folder with the keys, through `files`.
int runInProcess(const std::string& keys, FileSystem& files, std::string* screen = nullptr) {
  testing::ScriptedTerminal terminal(keys);
  Console console(terminal);
  ChannelTable channels(console, testing::testDeviceTable(), files);
  const int status = runProgram(console, channels);
  if (screen != nullptr) *screen = terminal.screen();
  return status;
}

// Faults the host cannot produce for a root user, placed on the file calls of a
// store of monthly data. Before the set is complete the program ends with the code
// and every old file stays as it was, with nothing left beside them; once it is
// complete (its marker written) the next start finishes it. Either way the next
// start reads a whole set.
TEST(FaultInjection, AFailedStoreLeavesAWholeSet) {
  const Folder sample = sampleData("2001-2025");
  const std::string keys = kStartKeys + storeOneMonthKeys() + "7\r";
  HostFileSystem host;

  // The store without a fault: the new set, and how many calls of each kind it makes
  // (the start-up load only opens and reads).
  Folder stored;
  CountingFileSystem loadOnly(host);
  CountingFileSystem counted(host);
  {
    TempDir dir;
    writeFolder(dir.path(), sample);
    ASSERT_EQ(runInProcess(std::string(kStartKeys) + "7\r", loadOnly), 0);
    ASSERT_EQ(runInProcess(keys, counted), 0);
    stored = readFolder(dir.path());
    ASSERT_NE(stored, sample);
  }
  const int writes = counted.count(FileCall::Write);
  const int loadOpens = loadOnly.count(FileCall::Open);
  ASSERT_GE(writes, 9) << "each of the eight files and the marker";

  struct Case {
    const char* what;
    FileCall call;
    int error;
    int nth;
    std::size_t partial;
    int code;
    bool newSet;
  };
  const std::vector<Case> cases = {
      {"the first write refused", FileCall::Write, EACCES, 1, 0, 75, false},
      {"the medium full in the middle of the set", FileCall::Write, ENOSPC, writes / 2, 4, 61, false},
      {"the medium full on the marker's write", FileCall::Write, ENOSPC, writes, 1, 61, false},
      {"the first file refused at its open", FileCall::Open, EACCES, loadOpens + 1, 0, 75, false},
      {"a sync that fails on the medium", FileCall::Fsync, EIO, 3, 0, 72, false},
      {"the marker's rename refused", FileCall::Rename, EACCES, 1, 0, 75, false},
      {"a file's rename refused after the marker", FileCall::Rename, EACCES, 4, 0, 75, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    writeFolder(dir.path(), sample);
    FaultyFileSystem files(host);
    files.failOn(c.call, c.error, c.nth, c.partial);
    std::string screen;
    EXPECT_EQ(runInProcess(keys, files, &screen), 1);
    EXPECT_EQ(fatalErrorCode(screen), c.code) << screen.substr(screen.size() - 200);
    if (!c.newSet) {
      EXPECT_EQ(readFolder(dir.path()), sample);
    }

    const testing::ProgramRun next = runBuiltProgram(dir.path(), std::string(kStartKeys) + "7\r");
    EXPECT_EQ(next.status, 0) << next.screen;
    EXPECT_EQ(readFolder(dir.path()), c.newSet ? stored : sample);
  }
}

}  // namespace
}  // namespace oxby
