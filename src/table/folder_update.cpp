#include "table/folder_update.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <optional>

#include "console/channel_table.h"
#include "console/console.h"
#include "console/file_system.h"
#include "console/run_time_error.h"
#include "console/terminal.h"
#include "model/app_state.h"
#include "store/alignment_check.h"
#include "store/data_folder.h"
#include "store/input_file.h"
#include "store/series_files.h"
#include "table/data_set.h"
#include "table/folder_reader.h"

namespace oxby {

namespace {

constexpr int kCheckedMonths = 12;

[[noreturn]] void fail(std::string message) { throw ToolError{std::move(message)}; }

std::string trimmed(const std::string& text) { return std::string(trimField(text)); }

// The value as its data file line shows it, without the leading blanks.
std::string fileText(float v) { return trimmed(storedValueText(v)); }

std::string slotMonth(const AppState& state, int slot) { return monthText(monthOfSlot(state, slot)); }

// The nine data files, each a plain file as the program itself requires at its start.
bool isGap(const MonthlyTable& table, SeriesId s, MonthKey m) {
  const std::vector<TableGap> gaps = findTableGaps(table);
  return std::find(gaps.begin(), gaps.end(), TableGap{s, m}) != gaps.end();
}

[[noreturn]] void refuseGap(const MonthlyTable& table, SeriesId s, MonthKey m) {
  fail(table.source + ": " + seriesColumnName(s) + " has no value for " + monthText(m) +
       ", a month inside the series (later months have one); --fill-gaps fills it along the line between its "
       "neighbours; nothing was changed");
}

bool inTable(const MonthlyTable& table, MonthKey m) { return m >= table.firstMonth && m <= table.lastMonth(); }

// The folder's last twelve months of every series against the table, to the cent;
// `filled` are the table's cells that were empty and hold a filled value now.
void requireSameHistory(const AppState& state, const MonthlyTable& table, const std::vector<TableGap>& filled,
                        const std::filesystem::path& folder) {
  for (SeriesId s = 1; s <= kSeriesCount; ++s) {
    const int last = state.table.count(s);
    for (int slot = std::max(1, last - kCheckedMonths + 1); slot <= last; ++slot) {
      const MonthKey m = monthOfSlot(state, slot);
      const std::string file = (folder / std::string(seriesInfo(s).fileName)).string();
      if (!inTable(table, m)) {
        fail(file + ": " + monthText(m) + " is not in " + table.source + ", which covers " +
             monthText(table.firstMonth) + " to " + monthText(table.lastMonth()) + "; nothing was changed");
      }
      if (table.field(s, m).empty() && isGap(table, s, m)) refuseGap(table, s, m);
      const std::string folderValue = fileText(state.table.value(s, slot));
      const std::string tableValue = fileText(storedTableValue(table, s, m));
      if (folderValue != tableValue) {
        const bool wasFilled = std::find(filled.begin(), filled.end(), TableGap{s, m}) != filled.end();
        const std::string tableSide = wasFilled ? "empty in " + table.source + " (filled as " + tableValue + ")"
                                              : tableValue + " in " + table.source;
        fail(file + " line " + std::to_string(slot) + ": " + seriesColumnName(s) + " " + monthText(m) + " is " +
             folderValue + " in the folder and " + tableSide +
             "; the folder's history is not the table's, so nothing was changed");
      }
    }
  }
}

// The values of the months after the folder's current month that the table holds
// complete: one array of eight per month, each series at its own lag. A gap inside
// a series ends them there, and is kept in `stoppedAt`.
std::vector<std::array<float, kSeriesCount>> newMonths(const MonthlyTable& table, MonthKey current,
                                                       FolderUpdate& update) {
  std::vector<std::array<float, kSeriesCount>> months;
  for (MonthKey m = current + 1;; ++m) {
    std::array<float, kSeriesCount> values{};
    for (SeriesId s = 1; s <= kSeriesCount; ++s) {
      const MonthKey own = m - seriesInfo(s).lagMonths;
      if (!inTable(table, own)) return months;
      if (table.field(s, own).empty()) {
        if (isGap(table, s, own)) {
          update.stoppedAt = TableGap{s, own};
        } else {
          update.columnEnded = FolderUpdate::ColumnEnd{s, own - 1};
        }
        return months;
      }
      values[static_cast<std::size_t>(s - 1)] = storedTableValue(table, s, own);
    }
    months.push_back(values);
  }
}

// Appends one month to every series. The table holds 400 months; a month that
// finds no room is never dropped without a word: the update stops with what was
// saved before it.
void appendMonth(AppState& state, const std::array<float, kSeriesCount>& values, const std::filesystem::path& folder) {
  for (SeriesId s = 1; s <= kSeriesCount; ++s) {
    const int slot = state.table.count(s) + 1;
    if (!state.table.setCount(s, slot) ||
        !state.table.setValue(s, slot, static_cast<double>(values[static_cast<std::size_t>(s - 1)]))) {
      fail((folder / std::string(seriesInfo(s).fileName)).string() + ": no room for " + slotMonth(state, slot) +
           " (the program holds " + std::to_string(kMaxObservations) +
           " months); the folder holds the data of its last complete save");
    }
  }
}

// Whether the last roll-over changed the start year, so the set it cut is saved.
bool rolledOver(AppState& state) {
  const int startYear = state.calendar.startYear;
  rollOverWindow(state);
  return state.calendar.startYear != startYear;
}

// Appends month after month; at 360 months of the S&P 500 the program's roll-over
// cuts and saves the set, and whatever was appended after the last cut is saved as
// a set at the end. A folder already holding all 400 months the program can take
// (it rolls over at its next start) is rolled over before its next month. Every
// save leaves a folder the program can load.
void appendAndSave(AppState& state, const std::vector<std::array<float, kSeriesCount>>& months,
                   const std::filesystem::path& folder) {
  try {
    bool unsaved = false;
    for (const auto& values : months) {
      if (state.table.count(kSP500) >= kMaxObservations) rolledOver(state);
      appendMonth(state, values, folder);
      unsaved = !rolledOver(state);
    }
    if (unsaved) saveAllSeries(state);
  } catch (const RunTimeError& error) {
    HostFileSystem host;
    fail("cannot save the data files in " + folder.string() + " (error " + std::to_string(error.code) + ")" +
         (hasUnfinishedSave(host, ".") ? "; the new files are complete and oxby finishes the save at its next start"
                                       : "; the folder holds the data of its last complete save"));
  }
}

std::vector<FolderUpdate::Filled> filledFor(const MonthlyTable& table, const std::vector<TableGap>& gaps,
                                            MonthKey from, MonthKey to) {
  std::vector<FolderUpdate::Filled> used;
  for (const TableGap& gap : gaps) {
    const MonthKey asMonth = gap.month + seriesInfo(gap.series).lagMonths;
    if (asMonth >= from && asMonth <= to) used.push_back({gap, table.field(gap.series, gap.month)});
  }
  return used;
}

}  // namespace

FolderUpdate updateDataFolder(const std::filesystem::path& folder, const std::filesystem::path& tablePath,
                              bool fillGaps) {
  return updateDataFolder(folder, readMonthlyTableFile(tablePath), fillGaps);
}

FolderUpdate updateDataFolder(const std::filesystem::path& folder, MonthlyTable table, bool fillGaps) {
  const std::vector<TableGap> gaps = fillGaps ? fillTableGaps(table) : std::vector<TableGap>{};

  const FolderLock lock = FolderLock::acquire(folder.string());
  OpenedDataFolder opened(folder, &lock, "update");
  AppState& state = opened.state();

  FolderUpdate update;
  update.oldStartYear = state.calendar.startYear;
  update.oldCurrent = monthOfSlot(state, state.table.count(kSP500));
  requireSameHistory(state, table, gaps, folder);
  update.tableName = table.source;
  update.tableLast = table.lastMonth();
  const auto months = newMonths(table, update.oldCurrent, update);
  update.monthsAdded = static_cast<int>(months.size());
  update.newCurrent = update.oldCurrent + update.monthsAdded;
  update.filled = filledFor(table, gaps, update.oldCurrent - kCheckedMonths + 1, update.newCurrent);
  appendAndSave(state, months, folder);
  update.newStartYear = state.calendar.startYear;
  return update;
}

std::vector<std::string> folderUpdateLines(const std::string& folder, const FolderUpdate& update) {
  std::vector<std::string> lines;
  for (const FolderUpdate::Filled& f : update.filled) {
    lines.push_back(filledGapLine(f.gap, f.value));
  }
  if (update.stoppedAt) {
    lines.push_back("stopped before " + monthText(update.newCurrent + 1) + ": " +
                    seriesColumnName(update.stoppedAt->series) + " has no value for " +
                    monthText(update.stoppedAt->month) +
                    ", a month inside the series; --fill-gaps fills it along the line between its neighbours");
  }
  if (update.columnEnded) {
    const FolderUpdate::ColumnEnd& end = *update.columnEnded;
    const bool lags = seriesInfo(end.series).lagMonths > 0;
    lines.push_back("stopped before " + monthText(update.newCurrent + 1) + ": " + seriesColumnName(end.series) +
                    " has no value after " + monthText(end.lastValue) + " in " + update.tableName +
                    (lags ? " (consumer prices and unemployment run two months behind the others)" : "") +
                    ", which goes on to " + monthText(update.tableLast));
  } else if (update.monthsAdded == 0 && !update.stoppedAt) {
    lines.push_back("stopped before " + monthText(update.newCurrent + 1) + ": " + update.tableName +
                    " ends with " + monthText(update.tableLast));
  }
  if (update.monthsAdded == 0) {
    lines.push_back(folder + ": nothing was added; the current month stays " + monthText(update.oldCurrent));
    return lines;
  }
  lines.push_back(folder + ": added " + monthText(update.oldCurrent + 1) + " to " + monthText(update.newCurrent) +
                  " (" + std::to_string(update.monthsAdded) + (update.monthsAdded == 1 ? " month" : " months") +
                  "); the current month is " + monthText(update.newCurrent) +
                  " (consumer prices and unemployment to " + monthText(update.newCurrent - seriesInfo(kCPI).lagMonths) + ")");
  if (update.newStartYear != update.oldStartYear) {
    lines.push_back("rolled over: the years " + std::to_string(update.oldStartYear) + " to " +
                    std::to_string(update.newStartYear - 1) + " were dropped; the files now start in January " +
                    std::to_string(update.newStartYear));
  }
  return lines;
}

}  // namespace oxby
