/*
 * Moves the start year and the eight series between the data files and the tables in AppState.
 * Loads and single-file saves share one data channel, closed before it is opened in case an
 * earlier operation threw halfway, and closed again after use. Saves of several files build all
 * their texts first and hand them to the set save as one unit. At start-up the folder is checked
 * and a cut-off save finished before the load opens a data file, and the alignment check runs once
 * everything is in memory.
 */
#include "store/series_files.h"

#include <string>
#include <vector>

#include "console/channel_table.h"
#include "console/file_system.h"
#include "console/host_errors.h"
#include "console/number_text.h"
#include "console/run_time_error.h"
#include "model/app_state.h"
#include "store/alignment_check.h"
#include "store/data_folder.h"
#include "store/input_file.h"

namespace oxby {

namespace {

// Locations of the fatal error report for the data files.
constexpr int kLocSaveSet = 2103;
constexpr int kLocFinishSet = 2104;

constexpr int kData = ChannelTable::kDataChannel;
// Member 0 of a saved set is the start-year file, members 1 to 8 the series.
constexpr int kStartYearMember = 0;

// Index 0 of a series stands for the month before its first, so the stored values start at index
// 1. A series with a count of 0 gives the text of an empty list.
std::string memberText(const AppState& state, int member) {
  if (member == kStartYearMember) return startYearFileText(state.calendar.startYear);
  std::vector<float> values;
  for (int i = 1; i <= state.table.count(member); ++i) values.push_back(state.table.value(member, i));
  return seriesFileText(values);
}

void saveMember(AppState& state, int member) {
  ChannelTable& ch = state.channels;
  ch.closeChannel(kData);
  ch.openChannel(kData, dataFileName(member), ChannelMode::Replace);
  ch.writeText(kData, memberText(state, member));
  ch.closeChannel(kData);
}

// Only the Host kind carries a system error number to translate. The other kinds mean the set save
// refused a file, and they are reported as access denied.
int errorCodeFor(const SetSaveError& error) {
  if (error.kind == SetSaveError::Kind::Host) return errorCodeForHostError(error.error, HostAccess::File);
  return kErrAccessDenied;
}

// All texts are taken from memory before the folder is touched, so the files of one set show the
// same state of the tables.
void saveSet(AppState& state, const std::vector<int>& members) {
  state.channels.closeChannel(kData);
  DataFileSet files;
  for (int m : members) files.emplace_back(dataFileName(m), memberText(state, m));
  try {
    saveDataFileSet(state.channels.fileSystem(), ".", files);
  } catch (const SetSaveError& error) {
    throw RunTimeError{errorCodeFor(error), kLocSaveSet};
  }
}

}  // namespace

// Call this only while the data files are untouched, because the text promises that. A ProgramExit
// from the pause is swallowed so that the exit code is 2 either way.
void refuseToStart(AppState& state, const std::vector<std::string>& reason) {
  Console& c = state.console;
  c.printLine(" ");
  for (const std::string& line : reason) c.printLine(line);
  c.printLine("No file has been changed.");
  c.printLine(" ");
  try {
    c.inputText("Press Enter to end the program.");
  } catch (const ProgramExit&) {
    // The keyboard input ended; the program ends the same way.
  }
  throw ProgramExit{2};
}

namespace {

// A save replaces a data file with a new file of the same name, so a link would be
// replaced by a copy and its target would stop being updated without a word. A named
// pipe, a device or a folder holds no stored data, and reading a pipe could wait for
// ever for a writer that never comes.
void refuseUnusableDataFiles(AppState& state, const FolderListing& here) {
  // Runs from member 0, the start-year file, to the last series. The first unusable file ends the
  // start, so one file is reported at a time.
  for (int m = kStartYearMember; m <= kSeriesCount; ++m) {
    const std::string name = dataFileName(m);
    const FileKind kind = here.kindOf(name);
    if (kind == FileKind::Link) {
      refuseToStart(state, {"The data file " + name + " is a symbolic link.",
                            "The program keeps its data files in this folder and saves them here, which",
                            "would cut the link: put a copy of the file in its place, then start again."});
    }
    if (kind == FileKind::Folder || kind == FileKind::Other) {
      refuseToStart(state, {"The file " + name + " " + std::string(kNotAPlainFile) + ".",
                            "The program reads its data only from plain files, so it cannot start."});
    }
  }
}

[[noreturn]] void refuseOverlongSeries(AppState& state, SeriesId s) {
  refuseToStart(state, {"The file " + std::string(seriesInfo(s).fileName) + " holds more than 400 values.",
                        "The data table holds at most 400 months, so the program cannot start."});
}

}  // namespace

// The calendar is assigned last: a failed open or read leaves the start year as it was.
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
  // Reading stops at the limit and `more` tells whether the file goes on, so a file of exactly 400
  // values loads and one of 401 is refused.
  const std::vector<double> values = ch.readFieldsToEnd(kData, kMaxObservations, more);
  if (more) {
    ch.closeChannel(kData);
    refuseOverlongSeries(state, s);
  }
  ch.closeChannel(kData);
  // The table is changed only after the whole file has been read, so a refused file leaves the
  // series in memory alone.
  state.table.setCount(s, static_cast<int>(values.size()));
  state.table.setValues(s, values);
}

void saveSeries(AppState& state, SeriesId s) { saveMember(state, s); }

void saveStartYear(AppState& state) { saveMember(state, kStartYearMember); }

// The members are written out here and in saveRolledOverData, so both lists must follow any change
// of kSeriesCount.
void saveAllSeries(AppState& state) { saveSet(state, {1, 2, 3, 4, 5, 6, 7, 8}); }

// The first value of a series belongs to January of the start year. Storing shifted series beside
// the old year would move their months, hence one set.
void saveRolledOverData(AppState& state) { saveSet(state, {kStartYearMember, 1, 2, 3, 4, 5, 6, 7, 8}); }

void prepareDataFolder(AppState& state) {
  state.channels.closeChannel(kData);
  // One listing serves both steps. The unusable files are refused first, before finishing a save
  // can rename anything over them.
  const FolderListing here(state.channels.fileSystem(), ".");
  refuseUnusableDataFiles(state, here);
  try {
    finishInterruptedSave(state.channels.fileSystem(), ".", here);
  } catch (const SetSaveError& error) {
    // A failing system call is a run-time error; the other kinds mean a file that the user must
    // move away, so they end the start with a message.
    if (error.kind == SetSaveError::Kind::Host) throw RunTimeError{errorCodeFor(error), kLocFinishSet};
    refuseToStart(state, {"The file " + error.file + " is not one this program wrote in a save.",
                          "It stands where the program keeps an unfinished save, so the program",
                          "cannot tell which data files are whole: move it away, then start again."});
  }
}

void loadAllData(AppState& state) {
  prepareDataFolder(state);
  loadDataFiles(state);
}

void loadDataFiles(AppState& state) {
  loadStartYear(state);
  for (SeriesId s = 1; s <= kSeriesCount; ++s) loadSeries(state, s);
  checkAlignment(state);
}

}  // namespace oxby
