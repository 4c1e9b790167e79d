#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "model/series_catalogue.h"
#include "table/monthly_table.h"

namespace oxby {

// Blanks inside the series of a monthly table: a month with no value for a series
// that has a value both in an earlier and in a later month. A series that starts
// late or stops early has no gap there; only a hole in the middle is one (consumer
// prices and unemployment in October 2025, when the surveys were not taken).

struct TableGap {
  SeriesId series = 1;
  MonthKey month = 0;
  friend bool operator==(const TableGap&, const TableGap&) = default;
};

// "cpi 2025-10": the series by its column name and the month.
std::string gapText(const TableGap& gap);
// The line that tells a user a gap was filled, and with what.
std::string filledGapLine(const TableGap& gap, std::string_view value);

// Every gap of the table, series by series in the order of the catalogue, months
// in order within a series.
std::vector<TableGap> findTableGaps(const MonthlyTable& table);

// The gaps of the table within the months `first` to `last` that a data set of
// those months reads (consumer prices and unemployment end two months earlier).
std::vector<TableGap> findTableGaps(const MonthlyTable& table, MonthKey first, MonthKey last);

// Fills every gap by a straight line between the nearest months with a value on
// either side, rounded half up to two decimals and written with two decimals, as
// the table's own values are. Returns the filled gaps in the order findTableGaps
// gives them. Throws ToolError, naming the file, line and column, when a value
// next to a gap is not a number.
std::vector<TableGap> fillTableGaps(MonthlyTable& table);

// The gaps a data set of the months `first` to `last` reads. Without `fill` the
// first one is refused (ToolError naming the series and the month); with it,
// every gap of the table is filled and those the data set reads are returned.
std::vector<TableGap> settleGaps(MonthlyTable& table, MonthKey first, MonthKey last, bool fill);

}  // namespace oxby
