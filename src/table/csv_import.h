#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/series_catalogue.h"

namespace oxby {

class FileSystem;
class FolderLock;

// Turning a table of monthly values (one row per month, one column per series) into
// the nine data files the program reads, for a chosen range of months.
//
// The table is CSV with a header row naming its columns: "month" (YYYY-MM) and one
// column per series, named by the series file name in lower case (sp500, prime,
// tbill, tbond, cpi, unemp, spdivm, sppem). Columns may come in any order and extra
// columns are ignored; a row has no more fields than the header, since a field put
// in would move every value after it to another column. Months run one after
// another without gaps; an empty field means the month has no value for that
// series, which is refused only when the chosen range needs it.

// What the table reader found wrong, for a caller that words the fault its own way.
enum class TableFault {
  Other,
  NotAMonth,       // the month field is not YYYY-MM
  MonthOutOfStep,  // a month that does not follow the row before it
  ShortRow,        // a row with fewer fields than the header names columns for
  LongRow,         // a row with more fields than the header has
  NoMonths,        // a header and no rows
};

// Bad input: the message names the place (file, line and column) and the fault.
// Faults of the table itself also say what they are: the line (0 when the fault has
// no line), the field at fault as written, and for a short row how many fields it has.
struct ImportError {
  std::string message;
  TableFault fault = TableFault::Other;
  int line = 0;
  std::string field{};
  int fieldCount = 0;
};

// A month as a running number: year * 12 + (month - 1).
using MonthKey = int;
MonthKey monthKey(int year, int month);
int yearOfKey(MonthKey m);
int monthOfKey(MonthKey m);  // 1 to 12
// "YYYY-MM"; throws ImportError naming `what` when the text is not a month.
MonthKey parseMonth(std::string_view text, std::string_view what);
std::string monthText(MonthKey m);

// The column of series s in the table: its file name in lower case ("sp500").
std::string seriesColumnName(SeriesId s);

// The text without the blanks and tabs around it, nor the CR of a CR LF line end.
std::string_view trimField(std::string_view text);

struct MonthlyTable {
  struct Row {
    int line = 0;  // line number in the file, for messages
    std::array<std::string, kSeriesCount> fields;  // as written, blanks trimmed
    int fieldCount = 0;  // fields in the row, extra ones included
  };
  MonthKey firstMonth = 0;
  std::vector<Row> rows;  // row k is firstMonth + k
  std::array<int, kSeriesCount> columnOf{};  // 1-based column number of each series
  std::string source;  // the file name, for messages

  MonthKey lastMonth() const { return firstMonth + static_cast<int>(rows.size()) - 1; }
  // The row of month m and one series' field in it; m within the table.
  const Row& row(MonthKey m) const { return rows[static_cast<std::size_t>(m - firstMonth)]; }
  Row& row(MonthKey m) { return rows[static_cast<std::size_t>(m - firstMonth)]; }
  const std::string& field(SeriesId s, MonthKey m) const { return row(m).fields[static_cast<std::size_t>(s - 1)]; }
  std::string& field(SeriesId s, MonthKey m) { return row(m).fields[static_cast<std::size_t>(s - 1)]; }
};

// Reads the table; throws ImportError for a missing column, a row with too few
// fields or more fields than the header, a month that is not YYYY-MM, or months
// that do not follow one another.
MonthlyTable parseMonthlyTable(std::string_view text, std::string_view source);

// Reads the table file through the bounded reader (a device that never ends is refused).
MonthlyTable readMonthlyTableFile(const std::filesystem::path& path);

// The data set of one range: six series from `first` to `last`, consumer prices and
// unemployment two months shorter (they are published two months late).
struct DataSet {
  int startYear = 0;
  std::array<std::vector<float>, kSeriesCount> series;
};

// Fewer months than this: the program cuts five years off at every start once
// the S&P 500 series reaches 360 months.
inline constexpr int kMaxImportMonths = 359;

// The value of series s in month m of the table as a data file stores it. Throws
// ImportError, naming the line and column, for a value that is missing, not a
// number, not above 0, too large for the data files or written there as 0.00.
float storedTableValue(const MonthlyTable& table, SeriesId s, MonthKey m);

// Throws ImportError for a first month that is not a January, a range outside the
// table, longer than kMaxImportMonths or too short to give every series a month, and
// for a needed value that is missing, not a number, not above 0 or too large for
// the data files.
DataSet buildDataSet(const MonthlyTable& table, MonthKey first, MonthKey last);

// The nine files of a data set, by file name, with exactly the bytes the program
// writes: "######.##" lines and the start year in the plain number format, CR LF.
std::vector<std::pair<std::string, std::string>> dataSetFiles(const DataSet& data);

// Writes any set of files into `folder` (made if missing) through temporary files
// (".NAME.tmp-" and six letters or digits): every file is written and synced
// first, then each one is renamed over the old one and the folder is synced, so
// no file is ever left half-written. Throws ImportError on any failure, after
// removing the temporaries. The files get `mode` less the user's umask. (The data
// files of a data folder go through the set save of store/data_folder.h instead.)
inline constexpr unsigned kPrivateFileMode = 0600;
inline constexpr unsigned kSharedFileMode = 0666;
void writeDataSetFiles(const std::filesystem::path& folder,
                       const std::vector<std::pair<std::string, std::string>>& files,
                       unsigned mode = kPrivateFileMode);
// The same through the given file system (tests place faults on it and read the
// order of its calls). `beforeReplacing`, when given, runs once every temporary is
// written and synced, before the first rename; should it throw, the temporaries
// are removed and nothing is renamed.
void writeDataSetFiles(FileSystem& fs, const std::filesystem::path& folder,
                       const std::vector<std::pair<std::string, std::string>>& files, unsigned mode,
                       const std::function<void()>& beforeReplacing = {});
// The plain files in `folder` named as the temporaries of `name` are: what a run
// killed while writing it left behind.
std::vector<std::filesystem::path> staleTemporaries(const std::filesystem::path& folder, std::string_view name);
// True when `entry` is named as a temporary of the file `name` is: ".NAME.tmp-" and
// six letters or digits.
bool isTemporaryOf(std::string_view entry, std::string_view name);

// Saves the nine data files into `folder` (made if missing) under the folder lock,
// as one set: after a stop at any moment the folder holds the old files or the new
// ones. Throws ImportError when the folder is in use, holds an unfinished save of
// the program, or the save fails.
void saveImportedFiles(const std::filesystem::path& folder, const std::vector<std::pair<std::string, std::string>>& files);
// What a tool that writes a data folder says and does (ImportError) when the folder
// is held by another program or cannot be locked, or holds an unfinished save of the
// program; `again` names what the user does again once oxby has finished it.
void requireToolLock(const FolderLock& lock, const std::filesystem::path& folder);
[[noreturn]] void refuseUnfinishedSave(const std::filesystem::path& folder, std::string_view again);

// The same through the given file system (tests place faults and kills on it).
void saveImportedFiles(FileSystem& fs, const std::filesystem::path& folder,
                       const std::vector<std::pair<std::string, std::string>>& files);

}  // namespace oxby
