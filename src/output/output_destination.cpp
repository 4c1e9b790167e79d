#include "output/output_destination.h"

#include <array>
#include <cctype>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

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

bool isCurrentFolder(const std::filesystem::path& folder) {
  if (folder.empty()) return true;
  std::error_code ec;
  const std::filesystem::path here = std::filesystem::weakly_canonical(std::filesystem::current_path(ec), ec);
  if (ec) return false;
  const std::filesystem::path there = std::filesystem::weakly_canonical(std::filesystem::absolute(folder, ec), ec);
  return !ec && here == there;
}

// Opening a file for output empties it, so a name that leads to one of the nine data
// files in the current folder would wipe out the user's history: by its name in any
// letter case and through any path to this folder, or through a link to the file.
bool leadsToDataFile(std::string_view typed) {
  if (namesDevice(typed)) return false;
  std::string_view name = typed;
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  if (name.empty()) return false;

  const std::filesystem::path path{std::string(name)};
  if (isDataFileName(path.filename().string()) && isCurrentFolder(path.parent_path())) return true;

  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return false;
  auto sameFile = [&](std::string_view dataFile) {
    std::error_code e;
    const std::filesystem::path p{std::string(dataFile)};
    return std::filesystem::exists(p, e) && std::filesystem::equivalent(path, p, e) && !e;
  };
  if (sameFile(kStartYearFileName)) return true;
  for (SeriesId s = 1; s <= kSeriesCount; ++s) {
    if (sameFile(seriesInfo(s).fileName)) return true;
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
