#include "store/series_files.h"

#include <fcntl.h>

#include <string>
#include <vector>

#include "console/channel_table.h"
#include "console/file_system.h"
#include "console/format_string.h"
#include "console/host_errors.h"
#include "console/number_text.h"
#include "console/run_time_error.h"
#include "shell/actions.h"
#include "shell/app_state.h"
#include "store/alignment_check.h"

namespace oxby {

namespace {

// Locations of the fatal error report for the data files.
constexpr int kLocSaveSet = 2103;
constexpr int kLocFinishSet = 2104;

constexpr int kData = ChannelTable::kDataChannel;
constexpr std::string_view kValuePicture = "######.##";
// Member 0 of a saved set is the start-year file, members 1 to 8 the series.
constexpr int kStartYearMember = 0;

std::string fileNameOf(int member) {
  return std::string(member == kStartYearMember ? kStartYearFileName : seriesInfo(member).fileName);
}

void syncFolder(FileSystem& fs, int location) {
  int fd = -1;
  int e = fs.open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0, fd);
  if (e == 0) {
    e = fs.fsync(fd);
    fs.close(fd);
  }
  if (e != 0) throw RunTimeError{errorCodeForHostError(e, HostAccess::File), location};
}

void writeMember(AppState& state, int member) {
  ChannelTable& ch = state.channels;
  if (member == kStartYearMember) {
    ch.writeNumber(kData, state.calendar.startYear);
    ch.endLine(kData);
    return;
  }
  for (int i = 1; i <= state.table.count(member); ++i) {
    ch.writeText(kData, formatLine(kValuePicture, {state.table.at(member, i)}));
    ch.endLine(kData);
  }
}

void saveMember(AppState& state, int member) {
  state.channels.closeChannel(kData);
  state.channels.openChannel(kData, fileNameOf(member), ChannelMode::Replace);
  writeMember(state, member);
  state.channels.closeChannel(kData);
}

// Every member is written beside its old file and synced; only then does the marker
// appear (itself through a rename, so it is whole or absent). From that moment the
// new set is the data: the renames that follow are finished at the next start if
// they are cut off here.
void saveSet(AppState& state, const std::vector<int>& members) {
  ChannelTable& ch = state.channels;
  FileSystem& fs = ch.fileSystem();
  ch.closeChannel(kData);
  try {
    for (int m : members) {
      ch.openChannel(kData, fileNameOf(m), ChannelMode::Staged);
      writeMember(state, m);
      ch.closeChannel(kData);
    }
    syncFolder(fs, kLocSaveSet);
    ch.openChannel(kData, kSaveSetFileName, ChannelMode::Replace);
    for (int m : members) {
      ch.writeNumber(kData, m);
      ch.endLine(kData);
    }
    ch.closeChannel(kData);
  } catch (const RunTimeError&) {
    // Once the marker is there the temporaries belong to it; removing some of them
    // would let the next start mix old and new files.
    if (!fs.exists(std::string(kSaveSetFileName))) {
      for (int m : members) fs.unlink(ChannelTable::temporaryName(fileNameOf(m)));
    }
    throw;
  }
  for (int m : members) {
    const std::string name = fileNameOf(m);
    if (int e = fs.rename(ChannelTable::temporaryName(name), name)) {
      throw RunTimeError{errorCodeForHostError(e, HostAccess::File), kLocSaveSet};
    }
  }
  syncFolder(fs, kLocSaveSet);
  if (int e = fs.unlink(std::string(kSaveSetFileName))) {
    throw RunTimeError{errorCodeForHostError(e, HostAccess::File), kLocSaveSet};
  }
  syncFolder(fs, kLocSaveSet);
}

[[noreturn]] void refuseOverlongSeries(AppState& state, SeriesId s) {
  Console& c = state.console;
  c.printLine(" ");
  c.printText("The file ");
  c.printText(seriesInfo(s).fileName);
  c.printText(" holds more than 400 values.");
  c.endLine();
  c.printLine("The data table holds at most 400 months, so the program cannot start.");
  c.printLine("No file has been changed.");
  c.printLine(" ");
  try {
    c.inputText("Press Enter to end the program.");
  } catch (const ProgramExit&) {
    // The keyboard input ended; the program ends the same way.
  }
  throw ProgramExit{2};
}

}  // namespace

void loadStartYear(AppState& state) {
  ChannelTable& ch = state.channels;
  ch.closeChannel(kData);
  ch.openChannel(kData, kStartYearFileName, ChannelMode::Input);
  const double year = ch.readNumberField(kData);
  ch.closeChannel(kData);
  state.calendar.startYear = toWholeNumber(year);
}

void loadSeries(AppState& state, SeriesId s) {
  ChannelTable& ch = state.channels;
  ch.closeChannel(kData);
  ch.openChannel(kData, seriesInfo(s).fileName, ChannelMode::Input);
  bool more = false;
  const std::vector<double> values = ch.readFieldsToEnd(kData, kMaxObservations, more);
  if (more) {
    ch.closeChannel(kData);
    refuseOverlongSeries(state, s);
  }
  ch.closeChannel(kData);
  state.table.setCount(s, static_cast<int>(values.size()));
  for (std::size_t i = 0; i < values.size(); ++i) {
    state.table.setValue(s, static_cast<int>(i) + 1, static_cast<double>(static_cast<float>(values[i])));
  }
}

void saveSeries(AppState& state, SeriesId s) { saveMember(state, s); }

void saveStartYear(AppState& state) { saveMember(state, kStartYearMember); }

void saveAllSeries(AppState& state) { saveSet(state, {1, 2, 3, 4, 5, 6, 7, 8}); }

void saveRolledOverData(AppState& state) { saveSet(state, {kStartYearMember, 1, 2, 3, 4, 5, 6, 7, 8}); }

void finishInterruptedSave(AppState& state) {
  ChannelTable& ch = state.channels;
  FileSystem& fs = ch.fileSystem();
  const std::string marker(kSaveSetFileName);
  ch.closeChannel(kData);
  if (fs.exists(marker)) {
    std::vector<int> members;
    ch.openChannel(kData, marker, ChannelMode::Input);
    while (!ch.atEnd(kData)) {
      const int m = toWholeNumber(ch.readNumberField(kData));
      if (m >= kStartYearMember && m <= kSeriesCount) members.push_back(m);
    }
    ch.closeChannel(kData);
    for (int m : members) {
      const std::string name = fileNameOf(m);
      const std::string temporary = ChannelTable::temporaryName(name);
      if (!fs.exists(temporary)) continue;  // renamed before the cut
      if (int e = fs.rename(temporary, name)) {
        throw RunTimeError{errorCodeForHostError(e, HostAccess::File), kLocFinishSet};
      }
    }
    syncFolder(fs, kLocFinishSet);
    if (int e = fs.unlink(marker)) throw RunTimeError{errorCodeForHostError(e, HostAccess::File), kLocFinishSet};
    syncFolder(fs, kLocFinishSet);
  }
  // No marker: whatever temporaries are left belong to a save that never finished.
  for (int m = kStartYearMember; m <= kSeriesCount; ++m) {
    const std::string temporary = ChannelTable::temporaryName(fileNameOf(m));
    if (fs.exists(temporary)) fs.unlink(temporary);
  }
  const std::string markerTemporary = ChannelTable::temporaryName(marker);
  if (fs.exists(markerTemporary)) fs.unlink(markerTemporary);
}

void loadAllData(AppState& state) {
  finishInterruptedSave(state);
  loadStartYear(state);
  for (SeriesId s = 1; s <= kSeriesCount; ++s) loadSeries(state, s);
  checkAlignment(state);
}

}  // namespace oxby
