#include "store/data_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "console/file_system.h"
#include "console/run_time_error.h"
#include "hardening/program_run.h"
#include "shell/shell.h"
#include "store/series_files.h"
#include "support/test_session.h"

namespace oxby {
namespace {

using testing::Folder;
using testing::readFolder;
using testing::TempDir;
using testing::TestSession;
using testing::writeFolder;

// A consistent history from January of `startYear`: consumer prices and
// unemployment two months shorter; `base` tells one set from another.
struct History {
  int startYear;
  int months;
  float base;

  std::vector<float> values(SeriesId s) const {
    std::vector<float> v;
    const int n = months - seriesInfo(s).lagMonths;
    for (int i = 1; i <= n; ++i) v.push_back(base + static_cast<float>(s * 10 + i) + 0.25f);
    return v;
  }
  Folder files() const {
    Folder f{{"ISTYR", startYearFileText(startYear)}};
    for (SeriesId s = 1; s <= kSeriesCount; ++s) f[std::string(seriesInfo(s).fileName)] = seriesFileText(values(s));
    return f;
  }
  void fill(AppState& state) const {
    state.calendar.startYear = static_cast<std::int16_t>(startYear);
    for (SeriesId s = 1; s <= kSeriesCount; ++s) {
      const std::vector<float> v = values(s);
      state.table.setCount(s, static_cast<int>(v.size()));
      for (std::size_t i = 0; i < v.size(); ++i) state.table.setValue(s, static_cast<int>(i) + 1, v[i]);
    }
  }
};

const History kBefore{1970, 7, 0};
const History kAfter{1970, 8, 300};

// The program's state on a file system that records every call and can fail one.
struct RecordedSession {
  explicit RecordedSession(std::string keys = {})
      : session(std::move(keys)), files(host), channels(session.console, testing::testDeviceTable(), files),
        state(session.console, channels) {}

  TestSession session;
  HostFileSystem host;
  FaultyFileSystem files;
  ChannelTable channels;
  AppState state;
};

int programExitOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const ProgramExit& exit) {
    return exit.status;
  }
  return -1;
}

int errorCodeOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const RunTimeError& e) {
    return e.code;
  }
  return 0;
}

// ---- The order of the durable steps ----------------------------------------------

// What a power cut could lose, read off the recorded calls of one set save (or of
// the recovery that finishes one): each file is synced after its last write and
// before its rename; the folder is synced after the new files are complete and
// before the marker appears, after the marker appears and before the first file is
// renamed, after the last rename and before the marker is removed, and once more
// after; the marker goes last.
std::vector<std::string> durableOrderFaults(const std::vector<FileOperation>& ops, const std::string& folder,
                                            bool recovery) {
  const std::string marker = folder == "." ? "SAVESET" : folder + "/SAVESET";
  std::vector<std::string> faults;
  auto find = [&](auto pred, std::size_t from = 0) {
    for (std::size_t i = from; i < ops.size(); ++i) {
      if (pred(ops[i])) return static_cast<long>(i);
    }
    return -1L;
  };
  auto folderSyncBetween = [&](long a, long b) {
    const long f = find([&](const FileOperation& op) { return op.call == FileCall::Fsync && op.path == folder; },
                        static_cast<std::size_t>(a + 1));
    return f >= 0 && f < b;
  };

  long markerAppears = -1;
  long firstRename = -1;
  long lastRename = -1;
  long lastFileSync = -1;
  for (std::size_t i = 0; i < ops.size(); ++i) {
    const FileOperation& op = ops[i];
    if (op.call != FileCall::Rename) continue;
    if (op.to == marker) {
      markerAppears = static_cast<long>(i);
    } else {
      if (firstRename < 0) firstRename = static_cast<long>(i);
      lastRename = static_cast<long>(i);
    }
    if (recovery) continue;
    long lastWrite = -1;
    long synced = -1;
    for (std::size_t j = 0; j < i; ++j) {
      if (ops[j].path != op.path) continue;
      if (ops[j].call == FileCall::Write) lastWrite = static_cast<long>(j);
      if (ops[j].call == FileCall::Fsync) synced = static_cast<long>(j);
    }
    if (synced < 0 || synced < lastWrite) faults.push_back(op.path + " renamed before it was synced");
    if (op.to != marker) lastFileSync = std::max(lastFileSync, synced);
  }
  const long markerRemoved = find([&](const FileOperation& op) { return op.call == FileCall::Unlink && op.path == marker; });

  if (!recovery) {
    if (markerAppears < 0) return {"no marker appeared"};
    if (!folderSyncBetween(lastFileSync, markerAppears)) faults.push_back("no folder sync before the marker appears");
    if (!folderSyncBetween(markerAppears, firstRename)) faults.push_back("no folder sync between the marker and the renames");
    if (firstRename < markerAppears) faults.push_back("a file renamed before the marker appeared");
  }
  if (markerRemoved < 0) return {"the marker was not removed"};
  if (markerRemoved < lastRename) faults.push_back("the marker removed before the last rename");
  if (!folderSyncBetween(lastRename, markerRemoved)) faults.push_back("no folder sync between the renames and the marker's removal");
  if (!folderSyncBetween(markerRemoved, static_cast<long>(ops.size()))) faults.push_back("no folder sync after the marker's removal");
  const long changeAfter = find(
      [&](const FileOperation& op) {
        return op.call == FileCall::Write || op.call == FileCall::Rename || op.call == FileCall::Unlink;
      },
      static_cast<std::size_t>(markerRemoved + 1));
  if (changeAfter >= 0) faults.push_back("a change after the marker's removal: " + ops[static_cast<std::size_t>(changeAfter)].path);
  return faults;
}

TEST(DataFolder, EverySetSaveSyncsEachStepBeforeTheNext) {
  struct Case {
    const char* what;
    std::string folder;
    std::function<void(RecordedSession&)> save;
  };
  const std::vector<Case> cases = {
      {"store of monthly data", ".", [](RecordedSession& r) { saveAllSeries(r.state); }},
      {"window roll-over", ".", [](RecordedSession& r) { saveRolledOverData(r.state); }},
      {"nine files by name into a folder", "data",
       [](RecordedSession& r) {
         const Folder after = kAfter.files();
         saveDataFileSet(r.files, "data", DataFileSet(after.begin(), after.end()));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    std::filesystem::create_directory(c.folder);
    writeFolder(c.folder, kBefore.files());
    RecordedSession r;
    kAfter.fill(r.state);
    c.save(r);
    EXPECT_EQ(durableOrderFaults(r.files.operations(), c.folder, false), std::vector<std::string>{});
    const Folder found = readFolder(c.folder);
    EXPECT_EQ(found.count("ISTYR.TMP") + found.count("SAVESET") + found.count("SAVESET.TMP"), 0u);
  }
}

// A failure once the marker is in place: the program ends through the fatal error
// report, the marker and the files not yet renamed stay, and the next start
// finishes the set (in the same durable order) before it reads the data. A marker
// whose rename reported a failure may be in place all the same.
TEST(DataFolder, AFailureAfterTheMarkerIsFinishedByTheNextStart) {
  // The calls of a save that goes through, to place each fault on.
  std::vector<FileOperation> clean;
  {
    TempDir dir;
    writeFolder(".", kBefore.files());
    RecordedSession r;
    kAfter.fill(r.state);
    saveAllSeries(r.state);
    clean = r.files.operations();
  }
  // The nth call of its kind that matches.
  auto nthOf = [&](FileCall call, const std::function<bool(std::size_t)>& match) {
    int nth = 0;
    for (std::size_t i = 0; i < clean.size(); ++i) {
      if (clean[i].call != call) continue;
      ++nth;
      if (match(i)) return nth;
    }
    return -1;
  };
  std::size_t markerAppears = 0;
  while (clean[markerAppears].to != "SAVESET") ++markerAppears;
  auto folderSyncAfter = [&](std::size_t from) {
    return nthOf(FileCall::Fsync, [&](std::size_t i) { return i > from && clean[i].path == "."; });
  };
  std::size_t lastRename = markerAppears;
  for (std::size_t i = markerAppears; i < clean.size(); ++i) {
    if (clean[i].call == FileCall::Rename) lastRename = i;
  }

  struct Case {
    const char* what;
    FileCall call;
    int error;
    int nth;
    int code;
    bool doneAnyway = false;  // the call takes place, and then reports the error
  };
  const std::vector<Case> cases = {
      {"the marker's rename reports a failure but took place", FileCall::Rename, EIO,
       nthOf(FileCall::Rename, [&](std::size_t i) { return i == markerAppears; }), kErrDiskMediaError, true},
      {"the first file's rename refused", FileCall::Rename, EACCES,
       nthOf(FileCall::Rename, [&](std::size_t i) { return i > markerAppears; }), kErrAccessDenied},
      {"the last file's rename refused", FileCall::Rename, EACCES,
       nthOf(FileCall::Rename, [&](std::size_t i) { return i == lastRename; }), kErrAccessDenied},
      {"the folder sync after the marker fails", FileCall::Fsync, EIO, folderSyncAfter(markerAppears), kErrDiskMediaError},
      {"the folder sync after the renames fails", FileCall::Fsync, EIO, folderSyncAfter(lastRename), kErrDiskMediaError},
      {"the marker's removal refused", FileCall::Unlink, EACCES,
       nthOf(FileCall::Unlink, [&](std::size_t i) { return clean[i].path == "SAVESET"; }), kErrAccessDenied},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_GT(c.nth, 0);
    TempDir dir;
    writeFolder(".", kBefore.files());
    {
      RecordedSession r;
      kAfter.fill(r.state);
      if (c.doneAnyway) {
        r.files.failRenameAfterDoing(c.error, c.nth);
      } else {
        r.files.failOn(c.call, c.error, c.nth);
      }
      EXPECT_EQ(errorCodeOf([&] { saveAllSeries(r.state); }), c.code);
    }
    const Folder left = readFolder(".");
    EXPECT_EQ(left.count("SAVESET"), 1u) << "the marker stays for the next start";
    EXPECT_NE(left, kAfter.files());

    RecordedSession next;
    loadAllData(next.state);
    EXPECT_EQ(readFolder("."), kAfter.files()) << "the next start finishes the set and removes the temporaries";
    EXPECT_EQ(durableOrderFaults(next.files.operations(), ".", true), std::vector<std::string>{});
    EXPECT_EQ(next.state.table.count(kSP500), kAfter.months);
  }
}

// A set save replaces each file in the folder by a rename: one that stands under a
// data file's name as a link (or a folder) would be cut off from what it leads to,
// so the save is refused before anything is written.
// A working file is the file under its name, links not followed: a link left under a
// temporary's name (which the next save removes, never writes through) does not make
// the user's file it leads to a working file, so a report there is not refused.
TEST(DataFolder, AWorkingNameThatIsALinkIsNotTheFileItLeadsTo) {
  TempDir dir;
  dir.write("SP500", " 285.4 \r\n");
  dir.write("report.txt", "A REPORT\r\n");
  std::filesystem::create_symlink("report.txt", "CPI.TMP");
  std::filesystem::create_symlink("report.txt", "SAVESET.TMP");
  struct stat file {};
  ASSERT_EQ(::stat("report.txt", &file), 0);
  EXPECT_EQ(workingFileIdentity(".", file), std::nullopt);
  ASSERT_EQ(::lstat("CPI.TMP", &file), 0);
  EXPECT_EQ(workingFileIdentity(".", file), std::optional<std::string>("CPI.TMP"));
  ASSERT_EQ(::stat("SP500", &file), 0);
  EXPECT_EQ(workingFileIdentity(".", file), std::optional<std::string>("SP500"));
}

TEST(DataFolder, ASetSaveRefusesALinkOrAFolderInPlaceOfADataFile) {
  struct Case {
    const char* what;
    std::function<void()> arrange;
  };
  const std::vector<Case> cases = {
      {"a link to a file",
       [] {
         std::filesystem::rename("data/PRIME", "prime-elsewhere");
         std::filesystem::create_symlink("../prime-elsewhere", "data/PRIME");
       }},
      {"a link to nothing",
       [] {
         std::filesystem::remove("data/PRIME");
         std::filesystem::create_symlink("../prime-elsewhere", "data/PRIME");
       }},
      {"a folder",
       [] {
         std::filesystem::remove("data/PRIME");
         std::filesystem::create_directory("data/PRIME");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    std::filesystem::create_directory("data");
    writeFolder("data", kBefore.files());
    c.arrange();
    const Folder before = readFolder(".");
    const Folder filesBefore = readFolder("data");
    HostFileSystem host;
    const Folder after = kAfter.files();
    try {
      saveDataFileSet(host, "data", DataFileSet(after.begin(), after.end()));
      ADD_FAILURE() << "the save went through";
    } catch (const SetSaveError& e) {
      EXPECT_EQ(e.kind, SetSaveError::Kind::NotPlainFile);
      EXPECT_EQ(e.file, "data/PRIME");
    }
    EXPECT_EQ(readFolder("."), before);
    EXPECT_EQ(readFolder("data"), filesBefore);
    EXPECT_EQ(std::filesystem::is_symlink("data/PRIME"), std::string(c.what) != "a folder");
  }
}

// ---- What the start-up refuses ---------------------------------------------------

// Only the exact form a set save writes is taken for a marker. Anything else (a
// report someone saved under that name, a damaged file) stops the start with a
// message naming the file, and nothing in the folder is changed.
TEST(DataFolder, AMarkerInAnyOtherFormStopsTheStart) {
  struct Case {
    const char* what;
    std::string marker;
    std::string refusedFile;  // empty: taken, and the pending file installed
  };
  const std::vector<Case> cases = {
      {"a report", "REPORT LINE\r\n", "SAVESET"},
      {"empty", "", "SAVESET"},
      {"a member twice", " 1 \r\n 1 \r\n", "SAVESET"},
      {"members out of order", " 2 \r\n 1 \r\n", "SAVESET"},
      {"a member past the last file", " 9 \r\n", "SAVESET"},
      {"a number without its blanks", "1\r\n", "SAVESET"},
      {"LF line ends", " 1 \n", "SAVESET"},
      {"a line cut short", " 0 \r\n 1 \r", "SAVESET"},
      {"more after the members", " 0 \r\n 1 \r\nX", "SAVESET"},
      {"a long file", std::string(100000, ' '), "SAVESET"},
      {"the exact form", " 0 \r\n 1 \r\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    Folder files = kBefore.files();
    files["SP500.TMP"] = seriesFileText({1.0f, 2.0f});
    files["SAVESET"] = c.marker;
    writeFolder(".", files);
    TestSession s("\r");
    const int status = programExitOf([&] { prepareDataFolder(s.state); });
    if (c.refusedFile.empty()) {
      EXPECT_EQ(status, -1);
      Folder expected = kBefore.files();
      expected["SP500"] = files["SP500.TMP"];
      EXPECT_EQ(readFolder("."), expected);
      continue;
    }
    EXPECT_EQ(status, 2);
    EXPECT_NE(s.screen().find("The file " + c.refusedFile + " is not one this program wrote in a save.\n"),
              std::string::npos)
        << s.screen();
    EXPECT_NE(s.screen().find("No file has been changed."), std::string::npos);
    EXPECT_EQ(readFolder("."), files);
  }
}

TEST(DataFolder, StartUpRefusesWhatASaveWouldBreak) {
  struct Case {
    const char* what;
    std::function<void()> arrange;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"a data file that is a link",
       [] {
         std::filesystem::rename("PRIME", "prime-elsewhere");
         std::filesystem::create_symlink("prime-elsewhere", "PRIME");
       },
       "The data file PRIME is a symbolic link.\n"},
      {"a marker that is a folder", [] { std::filesystem::create_directory("SAVESET"); },
       "The file SAVESET is not one this program wrote in a save.\n"},
      {"a pending file that is a folder",
       [] {
         testing::writeFolder(".", {{"SAVESET", " 3 \r\n"}});
         std::filesystem::create_directory("TBILL.TMP");
       },
       "The file TBILL.TMP is not one this program wrote in a save.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    writeFolder(".", kBefore.files());
    c.arrange();
    std::vector<std::string> before;
    for (const auto& entry : std::filesystem::directory_iterator(".")) before.push_back(entry.path().string());
    const Folder files = readFolder(".");
    TestSession s("\r");
    EXPECT_EQ(programExitOf([&] { loadAllData(s.state); }), 2);
    EXPECT_NE(s.screen().find(c.message), std::string::npos) << s.screen();
    EXPECT_EQ(readFolder("."), files);
    std::vector<std::string> after;
    for (const auto& entry : std::filesystem::directory_iterator(".")) after.push_back(entry.path().string());
    EXPECT_EQ(after.size(), before.size());
  }
}

// A folder listing as a file system that ignores letter case gives it: what is under
// a name the listing holds only in other letters, or next to a name outside ASCII,
// is asked of the file system itself; a name the listing lacks otherwise is missing.
TEST(DataFolder, AListingAsksTheFileSystemWhereLetterCaseMayFold) {
  class Listed final : public FileSystem {
   public:
    std::map<std::string, FileKind> entries;
    int listError = 0;
    std::vector<std::string> asked;

    int listFolder(const std::string&, std::map<std::string, FileKind>& e) override {
      e = entries;
      return listError;
    }
    FileInfo inspect(const std::string& path) override {
      asked.push_back(path);
      return {FileKind::Link, 0777};
    }
    int open(const std::string&, int, int, int&) override { return ENOSYS; }
    int read(int, char*, std::size_t, std::size_t&) override { return ENOSYS; }
    int write(int, std::string_view, std::size_t&) override { return ENOSYS; }
    int fsync(int) override { return ENOSYS; }
    int close(int) override { return ENOSYS; }
    int rename(const std::string&, const std::string&) override { return ENOSYS; }
    int unlink(const std::string&) override { return ENOSYS; }
    bool exists(const std::string&) override { return false; }
    int changeMode(int, int) override { return ENOSYS; }
    int setSerialLine(int) override { return ENOSYS; }
  };
  Listed fs;
  fs.entries = {{"SP500", FileKind::Plain}, {"cpi.tmp", FileKind::Plain}, {"notes.txt", FileKind::Plain}};
  {
    const FolderListing listing(fs, "data");
    EXPECT_EQ(listing.kindOf("SP500"), FileKind::Plain);
    EXPECT_EQ(listing.kindOf("PRIME"), FileKind::Missing);
    EXPECT_EQ(listing.kindOf("SP500.TMP"), FileKind::Missing);
    EXPECT_TRUE(fs.asked.empty());
    EXPECT_EQ(listing.kindOf("CPI.TMP"), FileKind::Link);  // the file system's answer
    EXPECT_EQ(fs.asked, std::vector<std::string>{"data/CPI.TMP"});
  }
  fs.asked.clear();
  fs.entries["Å¿p500"] = FileKind::Plain;  // a long s, which folds to s
  {
    const FolderListing listing(fs, "data");
    EXPECT_EQ(listing.kindOf("PRIME"), FileKind::Link);
    EXPECT_EQ(listing.kindOf("SP500"), FileKind::Plain);
    EXPECT_EQ(fs.asked, std::vector<std::string>{"data/PRIME"});
  }
  fs.asked.clear();
  fs.listError = EACCES;  // a folder that can be entered but not read
  {
    const FolderListing listing(fs, ".");
    EXPECT_EQ(listing.kindOf("SP500"), FileKind::Link);
    EXPECT_EQ(fs.asked, std::vector<std::string>{"SP500"});
  }
}

// An interrupted set save is finished before the printer dialogue can open a file:
// the report file is opened only after the marker is gone.
TEST(DataFolder, AnInterruptedSaveIsFinishedBeforeThePrinterDialogue) {
  TempDir dir;
  Folder files = kBefore.files();
  files["PRIME.TMP"] = kAfter.files()["PRIME"];
  files["SAVESET"] = " 2 \r\n";
  writeFolder(".", files);
  RecordedSession r;
  testing::ScriptedTerminal terminal("\r6\rreport.txt\r7\r");
  Console console(terminal);
  ChannelTable channels(console, testing::testDeviceTable(), r.files);
  EXPECT_EQ(runProgram(console, channels), 0);
  const std::vector<FileOperation>& ops = r.files.operations();
  long markerRemoved = -1;
  long reportOpened = -1;
  for (std::size_t i = 0; i < ops.size(); ++i) {
    if (ops[i].call == FileCall::Unlink && ops[i].path == "SAVESET") markerRemoved = static_cast<long>(i);
    if (ops[i].call == FileCall::Open && ops[i].path == "report.txt" && reportOpened < 0) reportOpened = static_cast<long>(i);
  }
  EXPECT_GE(markerRemoved, 0);
  EXPECT_GT(reportOpened, markerRemoved);
  Folder expected = kBefore.files();
  expected["PRIME"] = files["PRIME.TMP"];
  expected["report.txt"] = readFolder(".")["report.txt"];
  EXPECT_EQ(readFolder("."), expected);
}

// A roll-over adds five years to the start year at each cut; one that would pass
// 32767 is refused before any cut is made, and so is one from a start year that
// could not be read (a year outside -32768 to 32767 reads as -32768).
TEST(DataFolder, ARollOverPastTheLastStartYearIsRefused) {
  struct Case {
    int startYear;
    int months;
    int rolledTo;  // 0: refused
    const char* istyr = nullptr;  // ISTYR as written, when not the start year itself
  };
  const Case cases[] = {
      {32767, 360, 0},
      {32763, 360, 0},
      {32762, 360, 32767},
      {32762, 399, 32767},
      {0, 360, 0, " 32768 \r\n"},
      {0, 400, 0, " 99999 \r\n"},
      {0, 359, 0, " 99999 \r\n"},  // no cut to make: the start goes on
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.istyr ? c.istyr : std::to_string(c.startYear));
    TempDir dir;
    const History history{c.startYear, c.months, 0};
    Folder files = history.files();
    if (c.istyr) files["ISTYR"] = c.istyr;
    writeFolder(".", files);
    TestSession s("\r");
    const int status = programExitOf([&] { loadAllData(s.state); });
    if (c.months < 360) {
      EXPECT_EQ(status, -1);
      EXPECT_EQ(readFolder("."), files);
    } else if (c.rolledTo == 0) {
      EXPECT_EQ(status, 2);
      EXPECT_NE(s.screen().find(c.istyr ? "ISTYR reads as -32768" : "would then pass 32767"), std::string::npos)
          << s.screen();
      EXPECT_EQ(readFolder("."), files);
    } else {
      EXPECT_EQ(status, -1);
      EXPECT_EQ(s.state.calendar.startYear, c.rolledTo);
      EXPECT_EQ(s.state.table.count(kSP500), c.months - 60);
    }
  }
}

// ---- Permission bits ---------------------------------------------------------------

TEST(DataFolder, ASaveKeepsTheFilesPermissionBits) {
  struct Case {
    const char* what;
    std::function<void(AppState&)> save;
  };
  const std::vector<Case> cases = {
      {"one series (the editor)", [](AppState& state) { saveSeries(state, kSP500); }},
      {"the set (data entry)", [](AppState& state) { saveAllSeries(state); }},
  };
  for (const Case& c : cases) {
    for (const int mode : {0444, 0640, 0604}) {
      SCOPED_TRACE(std::string(c.what) + " " + std::to_string(mode));
      TempDir dir;
      writeFolder(".", kBefore.files());
      ASSERT_EQ(::chmod("SP500", static_cast<mode_t>(mode)), 0);
      TestSession s;
      kAfter.fill(s.state);
      c.save(s.state);
      struct stat info {};
      ASSERT_EQ(::stat("SP500", &info), 0);
      EXPECT_EQ(info.st_mode & 07777, static_cast<mode_t>(mode));
      EXPECT_EQ(readFolder(".")["SP500"], kAfter.files()["SP500"]);
    }
  }
}

}  // namespace
}  // namespace oxby
