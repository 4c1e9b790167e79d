#include "table/folder_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "console/channel_table.h"
#include "console/console.h"
#include "console/file_system.h"
#include "console/run_time_error.h"
#include "console/terminal.h"
#include "model/app_state.h"
#include "store/data_folder.h"
#include "store/input_file.h"
#include "store/series_files.h"
#include "table/folder_files.h"

namespace oxby {

namespace {

[[noreturn]] void fail(std::string message) { throw ToolError{std::move(message)}; }

// The program's own reader, roll-over and set save work in the current folder and
// talk to a console; a tool runs them in the data folder with a console that keeps
// what they would show, for a message when one of them stops.
class QuietTerminal final : public Terminal {
 public:
  int readKey() override { return kKeyEndOfInput; }
  void write(std::string_view bytes) override { shown_ += bytes; }
  void clearScreen() override {}
  std::string_view lineEnd() const override { return "\n"; }
  bool isInteractive() const override { return false; }
  const std::string& shown() const { return shown_; }

 private:
  std::string shown_;
};

// Works in `folder` until destroyed, then goes back.
class InFolder {
 public:
  explicit InFolder(const std::filesystem::path& folder) {
    back_ = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (back_ < 0 || ::chdir(folder.c_str()) != 0) {
      const int error = errno;
      if (back_ >= 0) ::close(back_);
      fail("cannot work in " + folder.string() + ": " + std::strerror(error));
    }
  }
  ~InFolder() {
    if (::fchdir(back_) != 0) {
      // The work is over; a folder that vanished meanwhile leaves nothing to return to.
    }
    ::close(back_);
  }
  InFolder(const InFolder&) = delete;
  InFolder& operator=(const InFolder&) = delete;

 private:
  int back_ = -1;
};

// The first line with something on it of what the program showed.
std::string firstShownLine(std::string_view shown) {
  while (!shown.empty()) {
    const std::size_t end = shown.find('\n');
    const std::string_view line = trimField(shown.substr(0, end));
    if (!line.empty()) return std::string(line);
    shown.remove_prefix(end == std::string_view::npos ? shown.size() : end + 1);
  }
  return "the data files cannot be loaded.";
}

void requireDataFiles(const std::filesystem::path& folder) {
  HostFileSystem host;
  const FolderListing listing(host, folder.string());
  for (int member = 0; member <= kSeriesCount; ++member) {
    const std::string name = dataFileName(member);
    const std::string path = (folder / name).string();
    switch (listing.kindOf(name)) {
      case FileKind::Plain: break;
      case FileKind::Missing:
        fail(path + ": missing; " + folder.string() +
             " is not a data folder of the program (its nine data files), nothing was changed");
      case FileKind::Link:
        fail(path + " is a symbolic link; the program keeps its data files in the folder itself, and a save would "
                    "cut the link; nothing was changed");
      case FileKind::Folder:
      case FileKind::Other: fail(path + " " + std::string(kNotAPlainFile) + "; nothing was changed");
    }
  }
}

void settled(const FolderLock* lock, const std::filesystem::path& folder, std::string_view again) {
  if (lock) requireToolLock(*lock, folder);
  HostFileSystem host;
  if (hasUnfinishedSave(host, folder.string())) refuseUnfinishedSave(folder, again);
}

void loadFolder(AppState& state, const QuietTerminal& terminal, const std::filesystem::path& folder) {
  try {
    loadStartYear(state);
    for (SeriesId s = 1; s <= kSeriesCount; ++s) loadSeries(state, s);
  } catch (const RunTimeError& error) {
    fail("cannot read the data files in " + folder.string() + " (error " + std::to_string(error.code) +
         "); start oxby there to see which; nothing was changed");
  } catch (const ProgramExit&) {
    fail(folder.string() + ": " + firstShownLine(terminal.shown()) + " Nothing was changed.");
  }
}

// The table's months are YYYY-MM from the year 1 on; a start year before it (or one
// that could not be read, which reads as -32768) can never match them.
void requireTableYears(const AppState& state, const std::filesystem::path& folder) {
  if (state.calendar.startYear >= 1) return;
  fail((folder / std::string(kStartYearFileName)).string() + ": the start year reads as " +
       std::to_string(state.calendar.startYear) + " (a year outside -32768 to 32767 reads as -32768); a table's " +
       "months start in the year 1, so nothing was changed");
}

// The six series end on the same month, consumer prices and unemployment two
// months before it.
void requireAligned(const AppState& state, const std::filesystem::path& folder) {
  const int slots = state.table.count(kSP500);
  for (SeriesId s = 1; s <= kSeriesCount; ++s) {
    if (state.table.count(s) + seriesInfo(s).lagMonths == slots && state.table.count(s) > 0) continue;
    if (state.table.count(s) == 0) {
      fail((folder / std::string(seriesInfo(s).fileName)).string() + ": holds no value; nothing was changed");
    }
    fail(folder.string() + ": the data files do not line up: " + std::string(seriesInfo(kSP500).fileName) +
         " ends " + monthText(monthOfSlot(state, slots)) + ", " + std::string(seriesInfo(s).fileName) + " ends " +
         monthText(monthOfSlot(state, state.table.count(s))) +
         " (consumer prices and unemployment end two months before the others); start oxby there to repair "
         "them; nothing was changed");
  }
}

}  // namespace

struct OpenedDataFolder::Parts {
  QuietTerminal terminal;
  Console console{terminal};
  ChannelTable channels{console};
  AppState state{console, channels};
  InFolder inFolder;
  explicit Parts(const std::filesystem::path& folder) : inFolder(folder) {}
};

OpenedDataFolder::OpenedDataFolder(const std::filesystem::path& folder, const FolderLock* lock, std::string_view again) {
  requireDataFiles(folder);
  settled(lock, folder, again);
  parts_ = std::make_unique<Parts>(folder);
  loadFolder(parts_->state, parts_->terminal, folder);
  requireTableYears(parts_->state, folder);
  requireAligned(parts_->state, folder);
}

OpenedDataFolder::~OpenedDataFolder() = default;

AppState& OpenedDataFolder::state() { return parts_->state; }
const AppState& OpenedDataFolder::state() const { return parts_->state; }

MonthKey monthOfSlot(const AppState& state, int slot) { return monthKey(state.calendar.startYear, 1) + slot - 1; }

}  // namespace oxby
