#include "output/output_destination.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/channel_table.h"
#include "console/file_system.h"
#include "console/number_text.h"
#include "model/app_state.h"
#include "model/series_catalogue.h"
#include "store/data_folder.h"

namespace oxby {

namespace {

constexpr std::string_view kChoicePrompt = "Please choose 1-6. ";
constexpr std::string_view kNamePrompt = "Please enter device name or filename. ";
constexpr std::string_view kDataFileRefusal = "That is one of OXBY's data files. Please choose another name.";

constexpr std::array<std::string_view, 6> kMenuLines{
    "1  Output to screen only, no printer.",
    "2  LPT1:  (This is the usual printer setup.)",
    "3  LPT2:",
    "4  LPT3:",
    "5  COM1:",
    "6  Other device or filename",
};

// The device behind choices 2 to 5.
constexpr std::array<std::string_view, 4> kChoiceDevices{"LPT1:", "LPT2:", "LPT3:", "COM1:"};

bool isWorkingFileName(std::string_view name) {
  for (const std::string& working : workingFileNames()) {
    if (sameNameInAnyCase(name, working)) return true;
  }
  return false;
}

// What a path names, links followed: the file's identity, kind and names.
std::optional<struct statx> statusOf(const std::string& path) {
  struct statx info {};
  if (::statx(AT_FDCWD, path.c_str(), 0, STATX_TYPE | STATX_INO | STATX_NLINK, &info) != 0) return std::nullopt;
  return info;
}

bool sameFile(const struct statx& a, const struct statx& b) {
  return a.stx_dev_major == b.stx_dev_major && a.stx_dev_minor == b.stx_dev_minor && a.stx_ino == b.stx_ino;
}

// A working file's name in the current folder, whichever way the folder is reached
// (another path, a link, a mount of it elsewhere).
bool namesWorkingFileHere(const std::string& path) {
  if (!isWorkingFileName(lastNameOf(path))) return false;
  const auto folder = statusOf(folderOf(path));
  const auto here = statusOf(".");
  return folder && here && sameFile(*folder, *here);
}

// Where a name leads once every link at its end is followed, a link to a file not
// made yet included (opening it for output would create the target).
std::string resolvedPath(const std::string& typed) {
  constexpr int kMaxLinks = 40;
  std::string path = typed;
  for (int hop = 0; hop < kMaxLinks; ++hop) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) break;
    char target[PATH_MAX];
    const ssize_t n = ::readlink(path.c_str(), target, sizeof target - 1);
    if (n <= 0) break;
    const std::string next(target, static_cast<std::size_t>(n));
    path = next.front() == '/' ? next : folderOf(path) + "/" + next;
  }
  return path;
}

// Opening a file for output empties it, so a name that leads to one of the files the
// program writes in the current folder would wipe out the user's history or break a
// save under way. The name is judged first (in any letter case, through any path to
// this folder, through a link to a file not made yet), and the file it opens is
// judged again by its identity before anything in it changes (another name of the
// same file, a name ending in blanks, a mount): no form of a name gets past both.
bool leadsToWorkingFile(std::string_view typed) {
  if (ChannelTable::namesDevice(typed)) return false;
  std::string_view name = typed;
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  if (name.empty()) return false;

  const std::string path{name};
  if (namesWorkingFileHere(path)) return true;
  const std::string resolved = resolvedPath(path);
  return resolved != path && namesWorkingFileHere(resolved);
}

// Where the open file lies, as the system names it now: every link, "..", "/proc"
// path and mount on the way was followed by the open itself. Nothing when the system
// does not say (no /proc), or for what is no file in a folder (a pipe).
std::optional<std::string> pathOfOpenFile(int fd) {
  char target[PATH_MAX];
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
  if (n <= 0 || target[0] != '/') return std::nullopt;
  return std::string(target, static_cast<std::size_t>(n));
}

// A folder holds a data set when one of the nine data files or the marker of a set
// save is there besides the file opened: a lone file named SP500 is no data set.
bool holdsDataSet(const std::string& folder, const ChannelTable::OpenedFile& opened) {
  for (const std::string& name : workingFileNames()) {
    if (dataFileMember(name) < 0 && name != kSaveSetFileName) continue;
    struct stat file {};
    if (::lstat((folder + "/" + name).c_str(), &file) != 0) continue;
    if (file.st_dev != opened.status.st_dev || file.st_ino != opened.status.st_ino) return true;
  }
  return false;
}

// Another copy of OXBY (or a companion tool) works in the folder: whatever this one
// wrote there could meet a save of that one.
bool heldByAnotherCopy(const std::string& folder) {
  return FolderLock::acquire(folder).outcome() == FolderLock::Outcome::InUse;
}

// A report file is judged by the file the open reached, before anything in it
// changes: one of the working files of this folder; a file with another name as
// well, which may be a data file of some folder under that name; a file in a folder
// another copy holds; or a working file of any other folder that holds a data set.
// Gives the path under which a file this open made is removed again.
std::optional<std::string> refusedReportFile(const ChannelTable::OpenedFile& opened, const std::string& typed) {
  if (const std::optional<std::string> working = workingFileIdentity(".", opened.status)) return working;
  if (S_ISREG(opened.status.st_mode) && opened.status.st_nlink > 1) return typed;
  const std::string path = pathOfOpenFile(opened.fd).value_or(resolvedPath(typed));
  const std::string folder = folderOf(path);
  const auto there = statusOf(folder);
  const auto here = statusOf(".");
  if (there && here && sameFile(*there, *here)) return std::nullopt;
  if (heldByAnotherCopy(folder)) return path;
  if (workingFileIdentity(folder, opened.status) && holdsDataSet(folder, opened)) return path;
  return std::nullopt;
}

int readChoice(Console& console) {
  for (;;) {
    const int choice = toWholeNumber(console.inputNumber(kChoicePrompt));
    if (choice >= 1 && choice <= 6) return choice;
  }
}

void openNamedDestination(Console& console, ChannelTable& channels) {
  for (;;) {
    const std::string name = console.inputText(kNamePrompt);
    if (!leadsToWorkingFile(name) &&
        channels.openOutputChannelUnless(ChannelTable::kReportChannel, name,
                                         [&name](const ChannelTable::OpenedFile& opened) {
                                           return refusedReportFile(opened, name);
                                         })) {
      return;
    }
    console.printLine(kDataFileRefusal);
  }
}

}  // namespace

void chooseOutputDestination(AppState& state) {
  Console& console = state.console;
  ChannelTable& channels = state.channels;

  console.clearScreen();
  console.printLine(" ");
  console.printLine("PRINTER OPTIONS:");
  console.printLine(" ");
  for (std::string_view line : kMenuLines) console.printLine(line);
  console.printLine(" ");

  const int choice = readChoice(console);

  channels.closeChannel(ChannelTable::kReportChannel);
  // copyOn is set only once the channel is open, so a failed open never leaves the
  // copy on over a closed channel.
  state.output.copyOn = false;
  if (choice >= 2 && choice <= 5) {
    channels.openChannel(ChannelTable::kReportChannel, kChoiceDevices[static_cast<std::size_t>(choice - 2)],
                         ChannelMode::Output);
    state.output.copyOn = true;
  } else if (choice == 6) {
    openNamedDestination(console, channels);
    state.output.copyOn = true;
  }

  console.printLine(" ");
}

}  // namespace oxby
