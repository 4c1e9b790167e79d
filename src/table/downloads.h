#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "table/monthly_table.h"

namespace oxby {

// Reading the files the public data services offer for download, as they come:
//
// - a date and a value: two columns, whatever the header names them, or no header
//   at all; dates YYYY-MM-DD or YYYY-MM, "." or an empty field (or NA) for a month
//   without a value; one row a month, or one row a day for a daily close file;
// - a price history: Date and further columns among which Close (any letter case),
//   one row a month or a trading day;
// - the stock-market data sheet, as the .xls workbook (its sheet "Data") or saved
//   as CSV: title rows above the row of column names Date, P, D and E among
//   others, Date written YYYY.MM (the sheet holds the month as a number, so
//   October may be YYYY.1), notes below the data in the workbook.
//
// Line ends LF or CR LF; fields may be in double quotes. Faults are refused as
// "FILE:LINE:COLUMN: what is wrong".

// One text line after another of a file read whole, within the bounds of the
// tools' input files (a device or a file that never ends is refused).
class BoundedLines {
 public:
  // Throws ToolError when the file cannot be read or passes the bounds.
  explicit BoundedLines(const std::string& path);

  // The next line without its line end; false at the end of the file.
  bool next(std::string& line);
  int lineNumber() const { return line_; }

 private:
  std::string bytes_;
  std::size_t at_ = 0;
  int line_ = 0;
};

// A column asked for that the download's header does not have, for a caller that
// names the place that asked for it.
struct MissingDownloadColumn : ToolError {
  std::string column;
  std::string columns;  // the columns the file has after its date, for the message
};

// "FILE:LINE:COLUMN: what" as an ToolError.
[[noreturn]] void refuseAt(std::string_view file, int line, int column, const std::string& what);

// The fields of one CSV line, blanks and double quotes around each removed.
std::vector<std::string> splitDownloadFields(std::string_view line);

// A value as the download writes it, with where it stands.
struct DownloadCell {
  std::string text;  // decimal text as written; empty when the month has no value
  int line = 0;
  int column = 0;
};

// The months of some columns of one download.
struct DownloadColumns {
  std::string file;
  std::vector<std::string> names;  // the columns asked for, in that order
  std::vector<int> columnNumbers;  // their 1-based columns in the file
  // Month -> one cell per column asked for. With month-end reading, the cells of
  // the month's last row; a daily file's last month is left out, as it may not
  // have ended when the file was made.
  std::map<MonthKey, std::vector<DownloadCell>> months;
};

// Reads the columns `names` of the download at `path` (a column is found by its
// header name, letter case aside; in a file of a date and a value it is the value).
// A workbook is known by its first bytes, whatever its name. With `monthEnd` a
// day without a value leaves the month to the day before. Without `monthEnd` every month has at most one
// row. Throws ToolError naming the file, line and column for an unknown layout,
// a missing column, a date that is not one, a date out of order or repeated, a
// value that is not a number, or one not above 0.
DownloadColumns readDownloadColumns(const std::string& path, std::string_view shownName,
                                    const std::vector<std::string>& names, bool monthEnd);

// The decimal text rounded half up to two decimals ("13.470000267" -> "13.47",
// "9.8" -> "9.80"); empty for text that is not a plain positive decimal.
std::string roundedToCents(std::string_view decimalText);

}  // namespace oxby
