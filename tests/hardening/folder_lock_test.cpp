// One program at a time in a data folder: a second copy of the program is turned
// away before it touches anything, and a lock never outlives its process.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <cstdio>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "hardening/program_run.h"
#include "store/data_folder.h"
#include "support/test_session.h"

namespace oxby {
namespace {

// Taking the lock for a moment is the one way to tell that another descriptor, in
// this process or another, holds it.
bool folderInUse(const std::string& folder) {
  return FolderLock::acquire(folder).outcome() == FolderLock::Outcome::InUse;
}

using testing::Folder;
using testing::readFolder;
using testing::runBuiltProgram;
using testing::sampleData;
using testing::TempDir;
using testing::writeFolder;

constexpr const char* kInUse =
    "oxby: this data folder is in use by another copy of OXBY (or oxby-import).\n"
    "oxby: end that one first; nothing was changed.\n";

void writeFile(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Enter at the notice, the screen only, then a month of values for all eight series
// stored as one set, and the exit.
std::string storeOneMonthKeys() {
  std::string keys = "\r1\r1\r";
  for (int s = 0; s < 8; ++s) keys += "12345\rY\r";
  return keys + "1\r7\r";
}

TEST(FolderLock, ASecondCopyIsTurnedAwayWithoutTouchingAnything) {
  TempDir dir;
  const Folder sample = sampleData("2001-2025");
  writeFolder(dir.path(), sample);
  {
    const FolderLock first = FolderLock::acquire(dir.path().string());
    ASSERT_TRUE(first.locked());
    EXPECT_EQ(FolderLock::acquire(dir.path().string()).outcome(), FolderLock::Outcome::InUse);
    const testing::ProgramRun second = runBuiltProgram(dir.path(), storeOneMonthKeys());
    EXPECT_EQ(second.status, 2);
    EXPECT_EQ(second.screen, kInUse) << "nothing but the message: no screen was drawn";
    EXPECT_EQ(readFolder(dir.path()), sample);
  }
  const testing::ProgramRun afterwards = runBuiltProgram(dir.path(), storeOneMonthKeys());
  EXPECT_EQ(afterwards.status, 0);
  EXPECT_NE(readFolder(dir.path()), sample);
}

TEST(FolderLock, AKilledHolderLeavesNoLockBehind) {
  TempDir dir;
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t holder = ::fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    const FolderLock lock = FolderLock::acquire(".");
    const char c = lock.locked() ? 'y' : 'n';
    if (::write(ready[1], &c, 1) != 1) ::_exit(1);
    ::pause();
    ::_exit(0);
  }
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  EXPECT_EQ(c, 'y');
  EXPECT_EQ(FolderLock::acquire(".").outcome(), FolderLock::Outcome::InUse);
  EXPECT_TRUE(folderInUse("."));
  ::kill(holder, SIGKILL);
  ASSERT_EQ(::waitpid(holder, nullptr, 0), holder);
  EXPECT_FALSE(folderInUse("."));
  EXPECT_TRUE(FolderLock::acquire(".").locked());
  ::close(ready[0]);
  ::close(ready[1]);
}

// The lock as a user who does not own the folder: a folder that user can read but
// not write (read-only media) locks as any other; one the user cannot open at all is
// never taken as locked.
TEST(FolderLock, AUserWhoCannotWriteOrReadTheFolder) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs to run as root to act as another user";
  constexpr uid_t kOtherUser = 65534;
  struct Case {
    const char* what;
    mode_t folderMode;
    bool heldByAnother;
    FolderLock::Outcome expected;
  };
  const Case cases[] = {
      {"read-only folder", 0555, false, FolderLock::Outcome::Locked},
      {"read-only folder held by another program", 0555, true, FolderLock::Outcome::InUse},
      {"folder this user cannot read", 0311, false, FolderLock::Outcome::Failed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string folder = dir.path().string();
    std::optional<FolderLock> held;
    if (c.heldByAnother) held.emplace(FolderLock::acquire(folder));
    ASSERT_EQ(::chmod(folder.c_str(), c.folderMode), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (::setuid(kOtherUser) != 0) ::_exit(100);
      ::_exit(static_cast<int>(FolderLock::acquire(folder).outcome()));
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), static_cast<int>(c.expected));
    ::chmod(folder.c_str(), 0700);
    EXPECT_TRUE(std::filesystem::is_empty(folder)) << "nothing is made in the folder";
  }
}

// Nothing a user does to the names in a folder lets a second program in while the
// first one runs, and the lock leaves the folder as it was found: an empty folder
// stays empty, a lock file left by an older version is neither used nor changed, and
// a link in its place is never followed.
TEST(FolderLock, NoNameInTheFolderCarriesTheLock) {
  struct Case {
    const char* what;
    std::function<void()> before;  // what the folder holds when the first program starts
    std::function<void()> during;  // what a user does while it runs
  };
  const Case cases[] = {
      {"an empty folder", [] {}, [] {}},
      {"an old lock file removed",
       [] { writeFile("d/OXBY.LCK", ""); },
       [] { std::filesystem::remove("d/OXBY.LCK"); }},
      {"an old lock file replaced",
       [] { writeFile("d/OXBY.LCK", "old"); },
       [] {
         writeFile("d/other", "");
         std::filesystem::rename("d/other", "d/OXBY.LCK");
       }},
      {"a link in place of the lock file", [] { std::filesystem::create_symlink("../target", "d/OXBY.LCK"); },
       [] { std::filesystem::remove("d/OXBY.LCK"); }},
      {"the folder renamed", [] {}, [] { std::filesystem::rename("d", "e"); std::filesystem::rename("e", "d"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    std::filesystem::create_directory("d");
    c.before();
    const Folder found = readFolder("d");
    const FolderLock first = FolderLock::acquire("d");
    ASSERT_TRUE(first.locked());
    EXPECT_EQ(readFolder("d"), found);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status("target")));
    c.during();
    EXPECT_TRUE(folderInUse("d"));
    EXPECT_EQ(FolderLock::acquire("d").outcome(), FolderLock::Outcome::InUse);
    EXPECT_EQ(FolderLock::acquire(dir.path().string() + "/./d").outcome(), FolderLock::Outcome::InUse);
  }
}

// The lock belongs to the folder, not to the name used for it: a link to the folder
// meets the same lock, and so does the folder under its own name once the link has
// been locked.
TEST(FolderLock, ALinkToTheFolderMeetsTheSameLock) {
  TempDir dir;
  std::filesystem::create_directory("real");
  std::filesystem::create_directory_symlink("real", "link");
  {
    const FolderLock throughLink = FolderLock::acquire("link");
    ASSERT_TRUE(throughLink.locked());
    EXPECT_TRUE(folderInUse("real"));
  }
  EXPECT_FALSE(folderInUse("real"));
  const FolderLock direct = FolderLock::acquire("real");
  ASSERT_TRUE(direct.locked());
  EXPECT_TRUE(folderInUse("link"));
  // A name that is not a folder at all is never taken as one, through a link or not.
  writeFile("file", "");
  std::filesystem::create_symlink("file", "link-to-file");
  const std::pair<const char*, int> refused[] = {{"missing", ENOENT}, {"file", ENOTDIR}, {"link-to-file", ENOTDIR}};
  for (const auto& [name, error] : refused) {
    SCOPED_TRACE(name);
    const FolderLock lock = FolderLock::acquire(name);
    EXPECT_EQ(lock.outcome(), FolderLock::Outcome::Failed);
    EXPECT_EQ(lock.error(), error);
    EXPECT_FALSE(folderInUse(name));
  }
}

// Two copies started together, each storing a month: one may be turned away, but
// every copy that ran stored its month whole, so the series grow together.
TEST(FolderLock, TwoCopiesStartedTogetherNeverMixTheFiles) {
  const Folder sample = sampleData("2001-2025");
  auto lines = [](const std::string& bytes) { return std::count(bytes.begin(), bytes.end(), '\n'); };
  int turnedAway = 0;
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE(round);
    TempDir dir;
    writeFolder(dir.path(), sample);
    testing::ProgramRun runs[2];
    std::thread other([&] { runs[1] = runBuiltProgram(dir.path(), storeOneMonthKeys()); });
    runs[0] = runBuiltProgram(dir.path(), storeOneMonthKeys());
    other.join();
    int stored = 0;
    for (const testing::ProgramRun& run : runs) {
      if (run.status == 2 && run.screen == kInUse) {
        ++turnedAway;
      } else {
        EXPECT_EQ(run.status, 0) << run.screen.substr(0, 200);
        ++stored;
      }
    }
    const Folder found = readFolder(dir.path());
    EXPECT_EQ(found.size(), sample.size()) << "no temporary or marker left";
    for (const auto& [name, bytes] : sample) {
      if (name == "ISTYR") continue;
      EXPECT_EQ(lines(found.at(name)), lines(bytes) + stored) << name;
    }
  }
  std::printf("two copies at once, 10 rounds: %d copies turned away\n", turnedAway);
}

// A report name that leads into another data folder, as a new user could type it,
// leaves that folder's files whole, whether or not another copy works there.
TEST(FolderLock, AReportIntoAnotherCopysFolderEmptiesNothing) {
  TempDir dir;
  const Folder sample = sampleData("2001-2026");
  for (const char* folder : {"one", "two"}) {
    std::filesystem::create_directories(folder);
    writeFolder(folder, sample);
  }
  for (const bool twoHeld : {false, true}) {
    SCOPED_TRACE(twoHeld ? "another copy holds two" : "two is free");
    std::optional<FolderLock> other;
    if (twoHeld) other = FolderLock::acquire("two");
    const testing::ProgramRun run = runBuiltProgram("one", "\r6\r../two/SP500\rreport.txt\r7\r");
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.screen.find("That is one of OXBY's data files. Please choose another name."), std::string::npos);
    EXPECT_EQ(readFolder("two"), sample);
  }
}

// A lock that is given up (its holder destroyed, or another lock put in its place)
// frees the folder at once, for the next copy in the same process or another.
TEST(FolderLock, ALockGivenUpFreesTheFolderAtOnce) {
  TempDir dir;
  std::filesystem::create_directories("a");
  std::filesystem::create_directories("b");
  {
    const FolderLock lock = FolderLock::acquire("a");
    ASSERT_TRUE(lock.locked());
  }
  EXPECT_FALSE(folderInUse("a"));
  FolderLock lock = FolderLock::acquire("a");
  ASSERT_TRUE(lock.locked());
  lock = FolderLock::acquire("b");
  EXPECT_TRUE(lock.locked());
  EXPECT_FALSE(folderInUse("a"));
  EXPECT_TRUE(folderInUse("b"));
}

// A program the holder starts (a print spooler, a shell) does not take the lock with
// it: once the holder has ended, the folder is free although the child runs on.
TEST(FolderLock, AChildOfTheHolderDoesNotHoldTheFolder) {
  TempDir dir;
  std::optional<FolderLock> lock = FolderLock::acquire(".");
  ASSERT_TRUE(lock->locked());
  int started[2];
  ASSERT_EQ(::pipe2(started, O_CLOEXEC), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::execl("/bin/sleep", "sleep", "30", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // The pipe closes when the child has started the other program.
  ::close(started[1]);
  char byte = 0;
  while (::read(started[0], &byte, 1) > 0) {
  }
  ::close(started[0]);
  lock.reset();
  const bool inUse = folderInUse(".");
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  EXPECT_FALSE(inUse) << "the child kept the folder's descriptor open";
}

}  // namespace
}  // namespace oxby
