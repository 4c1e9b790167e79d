// The process killed outright (SIGKILL) in the middle of saving the data files: at
// every step of a store of monthly data, of a window roll-over and of a baseline
// adjustment, and at random moments of the built program. The next start always
// finds either the old or the new files, byte for byte.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <random>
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
#include "table/folder_files.h"

namespace oxby {
namespace {

using testing::Folder;
using testing::readFolder;
using testing::runBuiltProgram;
using testing::TempDir;
using testing::writeFolder;

constexpr const char* kStartKeys = "\r1\r";
constexpr const char* kStartAndExit = "\r1\r7\r";

// Passes every call on and records its kind; at call number `killAt` (from 1) the
// process kills itself before the call is made.
class KillingFileSystem final : public FileSystem {
 public:
  explicit KillingFileSystem(FileSystem& inner, int killAt = -1) : inner_(inner), killAt_(killAt) {}
  const std::vector<FileCall>& calls() const { return calls_; }

  int open(const std::string& p, int f, int m, int& fd) override { return step(FileCall::Open), inner_.open(p, f, m, fd); }
  int read(int fd, char* b, std::size_t n, std::size_t& got) override {
    return step(FileCall::Read), inner_.read(fd, b, n, got);
  }
  int write(int fd, std::string_view b, std::size_t& w) override { return step(FileCall::Write), inner_.write(fd, b, w); }
  int fsync(int fd) override { return step(FileCall::Fsync), inner_.fsync(fd); }
  int close(int fd) override { return step(FileCall::Close), inner_.close(fd); }
  int rename(const std::string& a, const std::string& b) override { return step(FileCall::Rename), inner_.rename(a, b); }
  int unlink(const std::string& p) override { return step(FileCall::Unlink), inner_.unlink(p); }
  FileInfo inspect(const std::string& p) override { return inner_.inspect(p); }
  int listFolder(const std::string& f, std::map<std::string, FileKind>& e) override { return inner_.listFolder(f, e); }
  int changeMode(int fd, int m) override { return step(FileCall::ChangeMode), inner_.changeMode(fd, m); }
  bool exists(const std::string& p) override { return inner_.exists(p); }
  int setSerialLine(int fd) override { return step(FileCall::SerialLine), inner_.setSerialLine(fd); }

 private:
  void step(FileCall call) {
    calls_.push_back(call);
    if (static_cast<int>(calls_.size()) == killAt_) ::raise(SIGKILL);
  }

  FileSystem& inner_;
  int killAt_;
  std::vector<FileCall> calls_;
};

int runInProcess(const std::string& keys, FileSystem& files) {
  testing::ScriptedTerminal terminal(keys);
  Console console(terminal);
  ChannelTable channels(console, testing::testDeviceTable(), files);
  return runProgram(console, channels);
}

// The steps worth a kill: every call but the writes, and of the writes the first and
// last of each file and a spread of the ones between.
std::vector<int> killPoints(const std::vector<FileCall>& calls) {
  std::vector<int> points;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    const bool write = calls[i] == FileCall::Write;
    const bool edge = write && (i == 0 || calls[i - 1] != FileCall::Write || i + 1 == calls.size() ||
                                calls[i + 1] != FileCall::Write);
    if (!write || edge || i % 199 == 0) points.push_back(static_cast<int>(i) + 1);
  }
  points.push_back(static_cast<int>(calls.size()) + 1);  // after the last call: nothing is cut
  return points;
}

struct Scenario {
  const char* what;
  Folder before;
  std::string keys;
};

// After the kill and the next start: which set the folder holds.
enum class Found { Old, New, Neither };

void killAtEveryStep(const Scenario& scenario, bool nextStartRedoesTheSave) {
  HostFileSystem host;
  Folder after;
  std::vector<FileCall> calls;
  {
    TempDir dir;
    writeFolder(dir.path(), scenario.before);
    KillingFileSystem counting(host);
    ASSERT_EQ(runInProcess(scenario.keys, counting), 0);
    after = readFolder(dir.path());
    calls = counting.calls();
  }
  ASSERT_NE(after, scenario.before);

  int oldSeen = 0;
  int newSeen = 0;
  const std::vector<int> points = killPoints(calls);
  std::printf("%s: %zu file calls, killed at %zu of them\n", scenario.what, calls.size(), points.size());
  for (int killAt : points) {
    SCOPED_TRACE(std::string(scenario.what) + ", killed at file call " + std::to_string(killAt));
    TempDir dir;
    writeFolder(dir.path(), scenario.before);
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      KillingFileSystem killing(host, killAt);
      ::_exit(runInProcess(scenario.keys, killing));
    }
    int raw = 0;
    ASSERT_EQ(::waitpid(child, &raw, 0), child);
    const bool cut = killAt <= static_cast<int>(calls.size());
    if (cut) {
      ASSERT_TRUE(WIFSIGNALED(raw) && WTERMSIG(raw) == SIGKILL);
    } else {
      ASSERT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0);
    }

    const testing::ProgramRun next = runBuiltProgram(dir.path(), kStartAndExit);
    ASSERT_EQ(next.status, 0) << next.screen;
    const Folder found = readFolder(dir.path());
    const Found which = found == after ? Found::New : found == scenario.before ? Found::Old : Found::Neither;
    ASSERT_NE(which, Found::Neither) << "a mixed or damaged set of files";
    if (nextStartRedoesTheSave) {
      ASSERT_EQ(which, Found::New);
    } else {
      // Once the new set has been seen, a later kill never brings the old one back.
      ASSERT_FALSE(which == Found::Old && newSeen > 0);
    }
    (which == Found::New ? newSeen : oldSeen) += 1;
  }
  if (!nextStartRedoesTheSave) {
    EXPECT_GT(oldSeen, 0);
    EXPECT_GT(newSeen, 0);
  }
}

std::string storeOneMonthKeys() {
  std::string keys = "1\r";
  for (int s = 0; s < 8; ++s) keys += "12345\rY\r";
  return keys + "1\r";
}

// A consistent history of `months` months from January of `startYear`.
Folder historyOf(int startYear, int months) {
  const char* names[] = {"SP500", "PRIME", "TBILL", "TBOND", "CPI", "UNEMP", "SPDIVM", "SPPEM"};
  Folder files;
  files["ISTYR"] = " " + std::to_string(startYear) + " \r\n";
  for (int s = 0; s < 8; ++s) {
    const int count = (s == 4 || s == 5) ? months - 2 : months;
    std::string lines;
    char line[32];
    for (int i = 1; i <= count; ++i) {
      std::snprintf(line, sizeof line, "%9.2f\r\n", 10.0 * (s + 1) + 0.25 * i);
      lines += line;
    }
    files[names[s]] = lines;
  }
  return files;
}

TEST(KillDuringSave, StoreOfMonthlyData) {
  killAtEveryStep({"data entry", testing::sampleData("2001-2025"), kStartKeys + storeOneMonthKeys() + "7\r"}, false);
}

TEST(KillDuringSave, BaselineAdjustment) {
  killAtEveryStep({"baseline adjustment", testing::sampleData("2001-2025"), std::string(kStartKeys) + "6\r3\r100\r1000\r\r7\r"},
                  false);
}

// The roll-over runs at every start while the history holds 360 months, so the start
// after a kill finishes it and always leaves the rolled-over files.
TEST(KillDuringSave, WindowRollOver) {
  killAtEveryStep({"roll-over", historyOf(1960, 390), kStartAndExit}, true);
}

// oxby-import killed at every call of its save: the program's next start finds the
// old nine files or the new ones, never a mix, and nothing left beside them.
TEST(KillDuringSave, Import) {
  HostFileSystem host;
  const Folder before = testing::sampleData("2001-2025");
  const Folder after = historyOf(1980, 100);
  const std::vector<std::pair<std::string, std::string>> files(after.begin(), after.end());
  std::vector<FileCall> calls;
  {
    TempDir dir;
    writeFolder(dir.path(), before);
    KillingFileSystem counting(host);
    saveImportedFiles(counting, dir.path(), files);
    ASSERT_EQ(readFolder(dir.path()), after);
    calls = counting.calls();
  }
  int newSeen = 0;
  for (int killAt = 1; killAt <= static_cast<int>(calls.size()); ++killAt) {
    SCOPED_TRACE("import killed at file call " + std::to_string(killAt));
    TempDir dir;
    writeFolder(dir.path(), before);
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      KillingFileSystem killing(host, killAt);
      saveImportedFiles(killing, dir.path(), files);
      ::_exit(0);
    }
    int raw = 0;
    ASSERT_EQ(::waitpid(child, &raw, 0), child);
    ASSERT_TRUE(WIFSIGNALED(raw) && WTERMSIG(raw) == SIGKILL);
    const testing::ProgramRun next = runBuiltProgram(dir.path(), kStartAndExit);
    ASSERT_EQ(next.status, 0) << next.screen;
    const Folder found = readFolder(dir.path());
    ASSERT_TRUE(found == before || found == after) << "a mixed or damaged set of files";
    ASSERT_FALSE(found == before && newSeen > 0) << "the old files came back";
    newSeen += found == after ? 1 : 0;
  }
  EXPECT_GT(newSeen, 0);
}

// The built program itself, killed at random moments of a run that stores a month.
TEST(KillDuringSave, BuiltProgramKilledAtRandomMoments) {
  const Folder before = testing::sampleData("2001-2025");
  const std::string keys = kStartKeys + storeOneMonthKeys() + "7\r";
  TempDir full;
  writeFolder(full.path(), before);
  timespec t0{};
  timespec t1{};
  ::clock_gettime(CLOCK_MONOTONIC, &t0);
  ASSERT_EQ(runBuiltProgram(full.path(), keys).status, 0);
  ::clock_gettime(CLOCK_MONOTONIC, &t1);
  const Folder after = readFolder(full.path());
  const long runUs = (t1.tv_sec - t0.tv_sec) * 1000000L + (t1.tv_nsec - t0.tv_nsec) / 1000L;

  std::mt19937 random(20240917);
  std::uniform_int_distribution<long> moment(0, runUs);
  int oldFound = 0;
  int newFound = 0;
  int cutInTheMiddle = 0;
  for (int i = 0; i < 30; ++i) {
    const long killAfter = moment(random);
    SCOPED_TRACE("killed after " + std::to_string(killAfter) + " us");
    TempDir dir;
    writeFolder(dir.path(), before);
    testing::RunOptions options;
    options.killAfterUs = killAfter;
    runBuiltProgram(dir.path(), keys, options);
    const Folder left = readFolder(dir.path());
    if (left != before && left != after) ++cutInTheMiddle;
    ASSERT_EQ(runBuiltProgram(dir.path(), kStartAndExit).status, 0);
    const Folder found = readFolder(dir.path());
    ASSERT_TRUE(found == before || found == after) << "a mixed or damaged set of files";
    ++(found == after ? newFound : oldFound);
  }
  std::printf("30 kills: %d left the old files, %d the new, %d cut a save in the middle\n", oldFound, newFound,
              cutInTheMiddle);
}

}  // namespace
}  // namespace oxby
