#include "output/output_destination.h"

#include <array>
#include <cctype>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "console/channel_table.h"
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

constexpr std::array<std::string_view, 8> kDeviceNames{"KYBD:", "SCRN:", "NULL:", "LPT1:",
                                                       "LPT2:", "LPT3:", "COM1:", "COM2:"};

bool sameLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

bool namesDevice(std::string_view name) {
  if (name.size() < 5) return false;
  for (std::string_view device : kDeviceNames) {
    if (sameLetters(name.substr(0, 5), device)) return true;
  }
  return false;
}

// Every name the program itself writes in its folder: the nine data files, the
// temporaries a save writes them as, the marker of a set save and its temporary, and
// the lock file.
std::vector<std::string> workingFileNames() {
  std::vector<std::string> names;
  auto addWithTemporary = [&](std::string_view name) {
    names.emplace_back(name);
    names.push_back(temporaryFileName(name));
  };
  addWithTemporary(kStartYearFileName);
  for (SeriesId s = 1; s <= kSeriesCount; ++s) addWithTemporary(seriesInfo(s).fileName);
  addWithTemporary(kSaveSetFileName);
  names.emplace_back(kLockFileName);
  return names;
}

bool isWorkingFileName(std::string_view name) {
  for (const std::string& working : workingFileNames()) {
    if (sameLetters(name, working)) return true;
  }
  return false;
}

std::filesystem::path canonicalFolder(const std::filesystem::path& folder) {
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(folder.empty() ? "." : folder, ec);
  if (ec) return {};
  const std::filesystem::path canonical = std::filesystem::weakly_canonical(absolute, ec);
  return ec ? std::filesystem::path{} : canonical;
}

// Where a name leads once every link on the way is followed, a link at the end
// included even when its target does not exist yet (opening it for output would
// create the target).
std::filesystem::path resolvedPath(const std::filesystem::path& typed) {
  constexpr int kMaxLinks = 40;
  std::filesystem::path path = typed;
  for (int hop = 0; hop < kMaxLinks; ++hop) {
    const std::filesystem::path folder = canonicalFolder(path.parent_path());
    path = folder / path.filename();
    std::error_code ec;
    if (!std::filesystem::is_symlink(std::filesystem::symlink_status(path, ec))) break;
    const std::filesystem::path target = std::filesystem::read_symlink(path, ec);
    if (ec) break;
    path = target.is_absolute() ? target : folder / target;
  }
  return path;
}

// Opening a file for output empties it, so a name that leads to one of the files the
// program writes in the current folder would wipe out the user's history or break a
// save under way: by its name in any letter case, through any path to this folder,
// through a link, or as another name of the same file.
bool leadsToWorkingFile(std::string_view typed) {
  if (namesDevice(typed)) return false;
  std::string_view name = typed;
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  if (name.empty()) return false;

  const std::filesystem::path path{std::string(name)};
  const std::filesystem::path here = canonicalFolder({});
  for (const std::filesystem::path& candidate : {path, resolvedPath(path)}) {
    if (isWorkingFileName(candidate.filename().string()) && canonicalFolder(candidate.parent_path()) == here) {
      return true;
    }
  }

  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return false;
  for (const std::string& working : workingFileNames()) {
    std::error_code e;
    const std::filesystem::path p{working};
    if (std::filesystem::exists(p, e) && std::filesystem::equivalent(path, p, e) && !e) return true;
  }
  return false;
}

int readChoice(Console& console) {
  for (;;) {
    const int choice = toWholeNumber(console.inputNumber(kChoicePrompt));
    if (choice >= 1 && choice <= 6) return choice;
  }
}

std::string readDestinationName(Console& console) {
  for (;;) {
    std::string name = console.inputText(kNamePrompt);
    if (!leadsToWorkingFile(name)) return name;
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
    const std::string name = readDestinationName(console);
    channels.openChannel(ChannelTable::kReportChannel, name, ChannelMode::Output);
    state.output.copyOn = true;
  }

  console.printLine(" ");
}

}  // namespace oxby
