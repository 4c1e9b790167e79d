#include "output/output_destination.h"

#include <sys/stat.h>

#include <array>
#include <cctype>
#include <string>
#include <string_view>

#include "console/channel_table.h"
#include "console/number_text.h"
#include "shell/actions.h"
#include "shell/app_state.h"
#include "shell/series_catalogue.h"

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

bool isDataFileName(std::string_view name) {
  if (sameLetters(name, kStartYearFileName)) return true;
  for (SeriesId s = 1; s <= kSeriesCount; ++s) {
    if (sameLetters(name, seriesInfo(s).fileName)) return true;
  }
  return false;
}

// Two names lead to the same file or folder when the host gives them one identity.
bool sameEntry(const std::string& a, const std::string& b) {
  struct stat first{};
  struct stat second{};
  return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

// Opening a file for output empties it, so a name that leads to one of the nine data
// files in the current folder would wipe out the user's history: by its name in any
// letter case and through any path to this folder, or through a link to the file.
bool leadsToDataFile(std::string_view typed) {
  if (namesDevice(typed)) return false;
  std::string_view name = typed;
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  if (name.empty()) return false;

  const std::string path(name);
  const std::size_t slash = path.rfind('/');
  const std::string_view fileName = slash == std::string::npos ? name : name.substr(slash + 1);
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  if (isDataFileName(fileName) && sameEntry(folder, ".")) return true;

  if (sameEntry(path, std::string(kStartYearFileName))) return true;
  for (SeriesId s = 1; s <= kSeriesCount; ++s) {
    if (sameEntry(path, std::string(seriesInfo(s).fileName))) return true;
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
    if (!leadsToDataFile(name)) return name;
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
