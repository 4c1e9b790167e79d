#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "model/series_catalogue.h"
#include "table/tool_error.h"

namespace oxby {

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

// A month as a running number: year * 12 + (month - 1).
using MonthKey = int;
MonthKey monthKey(int year, int month);
int yearOfKey(MonthKey m);
int monthOfKey(MonthKey m);  // 1 to 12
// "YYYY-MM"; throws ToolError naming `what` when the text is not a month.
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

// Reads the table; throws ToolError for a missing column, a row with too few
// fields or more fields than the header, a month that is not YYYY-MM, or months
// that do not follow one another.
MonthlyTable parseMonthlyTable(std::string_view text, std::string_view source);

// Reads the table file through the bounded reader (a device that never ends is refused).
MonthlyTable readMonthlyTableFile(const std::filesystem::path& path);

}  // namespace oxby
