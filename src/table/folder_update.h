#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "table/monthly_table.h"
#include "table/table_gaps.h"

namespace oxby {

// Bringing a working folder up to date from the monthly table: every month after
// the folder's current month that the table holds complete is appended (six series
// to that month, consumer prices and unemployment to two months before it, as the
// files keep them).
//
// Before anything changes, the folder's last twelve months of each series must be
// the table's to the cent: a typed number that differs, or a folder with another
// history, is refused. The files are saved as one set under the folder's lock, and
// when the S&P 500 reaches 360 months the program's own roll-over drops the oldest
// five years, so the folder never holds more than the program can load.

struct FolderUpdate {
  MonthKey oldCurrent = 0;  // the folder's current month before
  MonthKey newCurrent = 0;  // and after
  int monthsAdded = 0;
  struct Filled {
    TableGap gap;
    std::string value;  // as filled, two decimals
  };
  std::vector<Filled> filled;  // gaps of the table the folder took filled
  std::optional<TableGap> stoppedAt;  // a gap that ended the new months, without filling
  // Where a column of the table ends before the table does: its last month with a
  // value, which ended the new months there.
  struct ColumnEnd {
    SeriesId series = 0;
    MonthKey lastValue = 0;
  };
  std::optional<ColumnEnd> columnEnded;
  std::string tableName;  // the table as named to the update, for the reason it stopped
  MonthKey tableLast = 0;  // the table's last month
  int oldStartYear = 0;
  int newStartYear = 0;  // later than oldStartYear after a roll-over
};

// A gap inside a series that a new month needs ends the new months before it unless
// `fillGaps` fills the table's gaps first. Throws ToolError, with nothing
// changed, for a table that cannot be read, a gap among the months compared
// (unless `fillGaps`), a folder that another copy of the program holds,
// that holds an unfinished save, whose files are missing, cannot be read or do not
// line up, or whose last twelve months differ from the table (naming the first
// series and month that differ); and when the save fails.
FolderUpdate updateDataFolder(const std::filesystem::path& folder, const std::filesystem::path& tablePath,
                              bool fillGaps);
// The same from a table already read (the one refresh rebuilds in memory).
FolderUpdate updateDataFolder(const std::filesystem::path& folder, MonthlyTable table, bool fillGaps);

// What the update did, in lines for the user.
std::vector<std::string> folderUpdateLines(const std::string& folder, const FolderUpdate& update);

}  // namespace oxby
